// The back end: the vertex arrays meshes are pushed into, the per-buffer state, deforms, texture
// coordinates, colours and pass stacking, and the GLSL programs the passes may name (r_program.h).
// Called by the scene's draw lists and the draw functions of the models and the world.
#pragma once

#include "ref_gl/shaders/r_shader.h"
#include "ref_gl/r_math.h"
#include "ref_gl/models/r_model.h"
#include "ref_gl/scene/r_scene.h"

constexpr int MAX_ARRAY_VERTS = 4096;
constexpr int MAX_ARRAY_ELEMENTS = MAX_ARRAY_VERTS * 6;

// ---- what the scene code hands the back end ----

// Bone transforms of GPU skinning for one mesh buffer (what R_RenderMeshBuffer's bones point at).
struct backend_bones_t {
	int numBones;            // first field: 0 = none
	const float *dualQuats;  // 8 floats per bone, the real part first
	int maxWeights;          // influences per vertex, 1..4
};

// The entity a mesh buffer belongs to, as far as the back end reads it (copied from the scene's entity_t).
struct backend_entity_t {
	bool world;              // the world entity
	uint8_t color[4];
	int shaderTime;          // milliseconds
	vec3_t origin;
	mat3_t axis;             // rows: forward, left, up
	vec3_t lightingOrigin;
	float scale;
	int renderfx;
	int rtype;               // 1 = sprite
	bool brushModel;         // no model or a brush model
	bool skeletalModel;
	bool hasModel;
	float modelRadius;
	float outlineHeight;
	uint8_t outlineColor[4];
	int customColor;
};

// The view the back end draws into: R_ShareViewWithBackend fills it from `ri` before each mesh buffer.
struct backend_view_t {
	bool worldModel;         // a world model is loaded and drawn
	unsigned int params;     // PASS_ view flags
	unsigned int shadowBits;
	unsigned int time;       // view time, milliseconds
	float farClip;
	vec3_t viewOrigin;
	mat3_t viewAxis;
	mat4x4_t modelviewMatrix;
	mat4x4_t worldviewProjectionMatrix;
	mat4x4_t objectMatrix;
	mat4x4_t worldviewMatrix;
	const backend_entity_t *currentEntity; // null = none
	fog_t *fogs;
	int numfogs;
	fog_t *fogInView;       // fog volume the view is inside, or null
	superlightstyle_t *superLightStyles;
	int numSuperLightStyles;
	image_t **lightmapImages;
	int numLightmapImages;
	float lightingIntensity; // the map's lighting intensity, 0 = none
	uint8_t environmentColor[4];
	bool drawFlat;           // r_drawflat for this view
	bool lightmapOnly;       // r_lightmap for this view
};

extern backend_view_t r_backView;

// Services of the scene code the back end calls.
void R_AddDynamicLights( unsigned int dlightbits, glstatebits_t state );
void R_PlanarShadowPass( glstatebits_t state );
void R_LightForEntity( const backend_entity_t *e, uint8_t *bArray );
void R_LightForOrigin( const vec3_t origin, vec3_t dir, vec4_t ambient, vec4_t diffuse, float radius );
void R_DrawNormals( void );

// ---- arrays ----

extern vec4_t inVertsArray[MAX_ARRAY_VERTS];
extern vec4_t inNormalsArray[MAX_ARRAY_VERTS];
extern vec4_t inSVectorsArray[MAX_ARRAY_VERTS];
extern vec2_t inCoordsArray[MAX_ARRAY_VERTS];
extern vec2_t inLightmapCoordsArray[MAX_LIGHTMAPS][MAX_ARRAY_VERTS];
extern byte_vec4_t inColorsArray[MAX_LIGHTMAPS][MAX_ARRAY_VERTS];
extern byte_vec4_t colorArrayCopy[MAX_ARRAY_VERTS];
extern elem_t inElemsArray[MAX_ARRAY_ELEMENTS];
extern vec2_t tUnitCoordsArray[MAX_TEXTURE_UNITS][MAX_ARRAY_VERTS];

extern vec4_t *vertsArray;
extern vec4_t *normalsArray;
extern vec4_t *sVectorsArray;
extern vec2_t *coordsArray;
extern vec2_t *lightmapCoordsArray[MAX_LIGHTMAPS];
extern byte_vec4_t *colorArray;
extern elem_t *elemsArray;

struct backend_counters_t {
	unsigned int vertCount;
	unsigned int elemCount;
	unsigned int colorCount;
	unsigned int frameVerts, frameTris;
	unsigned int frameVBOVerts, frameVBOTris;
	unsigned int frameDraws;
	unsigned int frameCopyBytes;
};

struct backend_state_t {
	int identityByte;
	int overbrightShift;
	const meshbuffer_t *meshBuffer;
	mesh_vbo_t *meshVBO;
	const void *bones;       // first field: bone count
	void *shadowGroup;
	unsigned int dlightBits;
	unsigned int shadowBits;
	shader_t *currentShader;
	float shaderTime;
	glstatebits_t stateBits;
	glstatebits_t passMask;
	int glslDrawn;
	int dlightPassesAllowed;
	int lightmapDrawn;
	int unitLightmapStyle[MAX_TEXTURE_UNITS];
	superlightstyle_t *lightStyle;
	vec3_t portalTriangle[3];
	int passCount;
	shaderpass_t *unitPasses[MAX_TEXTURE_UNITS];
	uint8_t entityRGBA[4];
	fog_t *passFog;
	fog_t *vertexFog;
	// The elements of a static vertex buffer's draw were pushed (R_PushVBOElements): the draw
	// takes them, over the buffer's vertices vboFirstVert to vboLastVert, instead of its range.
	bool vboElements;
	unsigned int vboFirstVert, vboLastVert, vboVertCount;
};

extern backend_counters_t r_backacc;
extern backend_state_t r_back;
extern meshfeatures_t r_features;
extern bool r_arraysLocked, r_bufferBound, r_triangleOutlines, r_normalsEnabled, r_bonesEnabled;

// ---- mesh pushing and drawing ----

void R_BackendInit( void );
void R_BackendShutdown( void );
void R_BackendStartFrame( void );
void R_BackendEndFrame( void );
void R_BackendResetCounters( void );
void R_BackendSetPassMask( glstatebits_t mask );
void R_BackendResetPassMask( void );
void R_BackendCleanUpTextureUnits( void );
void R_BackendBeginTriangleOutlines( void );
void R_BackendEndTriangleOutlines( void );
void R_CleanUpTextureUnits( int last );
// Refuses (false, a developer message) a push that would go past the arrays.
bool R_PushMesh( const mesh_t *mesh, bool noBatch, meshfeatures_t features );
// After a static vertex buffer's mesh is pushed in place: adds the elements of one of the
// buffer's surfaces (its own elements, shifted to its first vertex in the buffer). False, and
// the buffer's range is drawn as before, when they would not fit in the arrays.
bool R_PushVBOElements( const elem_t *elems, unsigned int numElems, unsigned int firstVert, unsigned int numVerts );
void R_RenderMeshBuffer( const meshbuffer_t *mb, const void *bones );
void R_LockArrays( int numVerts );
void R_UnlockArrays( void );
void R_FlushArrays( void );
void R_DrawElements( void );
void R_ClearArrays( void );
void R_SetShaderState( void );
void R_DrawTriangles( void );
// Every copy into the arrays goes through here, so r_speeds can count the bytes.
void R_BackendMemcpy( void *dst, const void *src, size_t size );

// ---- wave tables, deforms, texture coordinates ----

constexpr int FTABLE_SIZE = 4096;
constexpr int FTABLE_MASK = FTABLE_SIZE - 1;
constexpr int NOISE_SIZE = 256;

extern float r_sintable[FTABLE_SIZE];
extern float r_triangletable[FTABLE_SIZE];
extern float r_squaretable[FTABLE_SIZE];
extern float r_sawtoothtable[FTABLE_SIZE];
extern float r_inversesawtoothtable[FTABLE_SIZE];
extern float r_sintableByte[256];
extern float r_noisetable[NOISE_SIZE];
extern int r_noiseperm[NOISE_SIZE];

void R_BackendInitTables( void );
void R_BackendInitNoise( void );
float R_FastSin( float x );
const float *R_TableForFunc( unsigned int func );
float R_BackendGetNoiseValue( float x, float y, float z, float t );
void R_LatLongToNorm( const uint8_t latlong[2], vec3_t out );
void R_DeformVertices( void );
bool R_VertexTCBase( const shaderpass_t *pass, int unit, mat4x4_t matrix, uint64_t *programFeatures );
void R_ApplyTCMods( const shaderpass_t *pass, mat4x4_t result );
void R_TransformFogPlanes( const fog_t *fog, vec3_t fogNormal, float *fogDist, vec3_t vpnNormal, float *vpnDist );
// The view's signed distance to the fog's plane, and the axis (0..2) the plane's normal is, or 3.
float R_ViewFogPlaneDistance( const fog_t *fog );
int R_FogPlaneAxis( const vec3_t N );
void R_VertexTCCellshadeMatrix( mat4x4_t matrix );
void GL_DisableAllTexGens( void );

// ---- colours ----

void R_ModifyColor( const shaderpass_t *pass, bool forceAlpha, bool single );
void R_RGBGenVertexLightstyled( byte_vec4_t *out );
float R_DistanceRamp( float d0, float d1, float a0, float a1 );
// 0 for 0 and below (a negative component is black), 255 from 255/256 up.
uint8_t R_FloatToByte( float f );

// ---- passes ----

extern shaderpass_t r_dlightsPass, r_fogPass, r_drawFlatPass, r_triOutlinesPass;
extern shaderpass_t r_lightmapPasses[MAX_TEXTURE_UNITS + 1];
extern float r_lightmapPassesArgs[MAX_TEXTURE_UNITS + 1][3];
extern shaderpass_t r_GLSLpasses[3]; // dynamic lights, shadow maps, outlines
extern float r_triOutlinesColor[4];

void R_BackendInitPasses( void );
void R_AccumulatePass( shaderpass_t *pass, int lightmapStyle );
void R_RenderAccumulatedPasses( void );
void R_AccumulateDynamicLightPasses( void );
void R_SetupLightmapMode( void );
void R_RenderMeshGeneric( void );
void R_RenderMeshCombined( void );
void R_RenderMeshMultitextured( void );
GLenum R_ShaderpassBlendmode( unsigned int passFlags );
void R_BindShaderpass( const shaderpass_t *pass, image_t *image, int unit, uint64_t *programFeatures );
image_t *R_ShaderpassTex( const shaderpass_t *pass, int unit );
// Stacks the shader's passes and the extra ones for the current mesh buffer (outline: the pass or null).
void R_StackShaderPasses( bool drawFlat, bool lightmapOnly, shaderpass_t *outlinePass );

// ---- GLSL programs ----

// The types the shader parser does not name itself.
enum {
	GLSL_PROGRAM_TYPE_SHADOWMAP = 3,
	GLSL_PROGRAM_TYPE_OUTLINE = 4,
	GLSL_PROGRAM_TYPE_DYNAMIC_LIGHTS = 6,
	GLSL_PROGRAM_TYPE_Q3A_SHADER = 7,
	GLSL_PROGRAM_TYPE_MAXTYPE = 10
};

constexpr int MAX_GLSL_PROGRAMS = 1024;

void R_InitGLSLPrograms( void );
void R_ShutdownGLSLPrograms( void );
int R_RegisterGLSLProgram( int type, const char *name, const char *string, const char *deformsKey,
	const deformv_t *deforms, int numDeforms, uint64_t features );
int R_FindGLSLProgram( const char *name );
int R_GetProgramObject( int elem );
void R_RenderMeshGLSLProgrammed( int programType );
// The Q3A program's feature of the world's common surface: its base texture times its lightmap
// in one pass (LightmapTexture0 on unit 4), dynamic lights added to the light.
constexpr uint64_t GLSL_Q3A_LIGHTMAPPED = 0x400000000ull;
// Draws a lightmap pass and a base pass that it multiplies (or that multiplies it) in one GLSL
// pass; the colour of the first of the two passes, the dynamic lights on the lightmap.
void R_RenderMeshGLSLLightmapped( const shaderpass_t *base, const shaderpass_t *lightmap, bool lightmapFirst );
void R_ProgramList_f( void );
void R_ProgramDump_f( void );
