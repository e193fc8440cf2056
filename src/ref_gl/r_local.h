// The renderer core's shared state: the GL configuration and state cache, its cvars, the state
// word of a pass, and the vertex buffer, frame buffer and texture-unit services.
// The renderer's private header: its files in ref_gl/ and every folder below include it,
// directly or through another header; outside the renderer only the platform's window layer
// (unix/unix_glw.cpp) does.
#pragma once

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "qcommon/qcommon.h"
#include "ref_gl/qgl.h"
#include "ref_gl/r_glimp.h"
#include "ref_gl/r_math.h"
#include "ref_gl/r_mesh.h"
#include "ref_gl/r_public.h"

// ---- configuration ----

constexpr int MAX_TEXTURE_UNITS = 8;
constexpr const char *GL_DRIVERNAME = "libGL.so.1";

// One byte per extension, in the order the configuration keeps them.
struct glextinfo_t {
	bool compiled_vertex_array, draw_range_elements, multitexture, texture_cube_map, texture_env_add,
		texture_env_combine, texture_edge_clamp, texture_filter_anisotropic, texture3D,
		texture_non_power_of_two, texture_compression, vertex_buffer_object, GLSL, depth_texture, shadow,
		occlusion_query, framebuffer_object, vertex_shader, fragment_shader, shader_objects,
		shading_language_100, bgra, gpu_memory_info, meminfo;
};

struct glconfig_t {
	const char *rendererString;
	const char *vendorString;
	const char *versionString;
	const char *extensionsString;
	const char *glwExtensionsString;
	const char *shadingLanguageVersionString;
	int shadingLanguageVersion; // x 100: "1.20" gives 120
	int maxTextureSize;
	int maxTextureUnits;
	int maxTextureCubemapSize;
	int maxTextureSize3D;
	int maxTextureFilterAnisotropic;
	int maxVaryingFloats;
	int maxVertexUniformComponents;
	int maxFragmentUniformComponents;
	int maxGLSLBones;
	glextinfo_t ext;
};

// ---- the state word of a pass ----

typedef uint32_t glstatebits_t;

constexpr glstatebits_t GLSB_SRC_ZERO = 0x1;
constexpr glstatebits_t GLSB_SRC_ONE = 0x2;
constexpr glstatebits_t GLSB_SRC_DST_COLOR = 0x3;
constexpr glstatebits_t GLSB_SRC_ONE_MINUS_DST_COLOR = 0x4;
constexpr glstatebits_t GLSB_SRC_SRC_ALPHA = 0x5;
constexpr glstatebits_t GLSB_SRC_ONE_MINUS_SRC_ALPHA = 0x6;
constexpr glstatebits_t GLSB_SRC_DST_ALPHA = 0x7;
constexpr glstatebits_t GLSB_SRC_ONE_MINUS_DST_ALPHA = 0x8;
constexpr glstatebits_t GLSB_SRCBLEND_MASK = 0xf;
constexpr glstatebits_t GLSB_DST_ZERO = 0x10;
constexpr glstatebits_t GLSB_DST_ONE = 0x20;
constexpr glstatebits_t GLSB_DST_SRC_COLOR = 0x30;
constexpr glstatebits_t GLSB_DST_ONE_MINUS_SRC_COLOR = 0x40;
constexpr glstatebits_t GLSB_DST_SRC_ALPHA = 0x50;
constexpr glstatebits_t GLSB_DST_ONE_MINUS_SRC_ALPHA = 0x60;
constexpr glstatebits_t GLSB_DST_DST_ALPHA = 0x70;
constexpr glstatebits_t GLSB_DST_ONE_MINUS_DST_ALPHA = 0x80;
constexpr glstatebits_t GLSB_DSTBLEND_MASK = 0xf0;
constexpr glstatebits_t GLSB_BLEND_TEXENV = 0x100;
constexpr glstatebits_t GLSB_ALPHA_GT0 = 0x200;
constexpr glstatebits_t GLSB_ALPHA_LT128 = 0x400;
constexpr glstatebits_t GLSB_ALPHA_GE128 = 0x600;
constexpr glstatebits_t GLSB_ALPHAFUNC_MASK = 0x600;
constexpr glstatebits_t GLSB_NO_COLOR_WRITE = 0x800;
constexpr glstatebits_t GLSB_DEPTH_WRITE = 0x1000;
constexpr glstatebits_t GLSB_DEPTH_EQUAL = 0x2000;
constexpr glstatebits_t GLSB_POLYGON_OFFSET = 0x4000;
constexpr glstatebits_t GLSB_NO_DEPTH_TEST = 0x8000;
constexpr glstatebits_t GLSB_STENCIL_TEST = 0x10000;

// What the renderer believes GL's state is; valid for the one GL context.
struct glstate_t {
	glstatebits_t state;
	int width, height;
	int fullScreen;
	int wideScreen;
	int currentTMU;
	int *currentTextures;    // bound GL texture name per unit; -1 = unknown
	int *currentEnvModes;    // texture environment per unit; -1 = unknown
	int *texIdentityMatrix;  // the unit's texture matrix is identity
	int *genSTEnabled;       // bits of the enabled coordinate generations S, T, R, Q
	int *texCoordArrayMode;  // 0, GL_TEXTURE_COORD_ARRAY or GL_TEXTURE_CUBE_MAP_ARB
	GLuint currentArrayVBO;
	GLuint currentElemArrayVBO;
	int faceCull;            // 0 = culling off
	int frontFace;
	int scissor[4];          // x, y from the top, width, height
	float cameraSeparation;
	bool stereoEnabled;
	bool stencilEnabled;
	bool in2DMode;
	float polygonOffset[2];  // factor, units
	bool hwGamma;
	uint16_t originalGammaRamp[3 * 256];
	uint32_t vertexAttribEnabled;
	GLuint currentProgram;   // GLSL program object in use; 0 = fixed function
	bool warmupPending;      // the next scene with a world renders one invisible view first
};

// What the current 3D view asked of GL beyond its draw calls, for r_speeds-like figures: state
// changes that reached GL (those the cache let through, texture units, programs, array set-ups)
// and uniform uploads. Zeroed with the back end's counters.
struct glcounters_t {
	unsigned int stateChanges;
	unsigned int uniforms;
};
extern glcounters_t r_glcounters;
inline void GL_CountState( unsigned int n = 1 ) {
	r_glcounters.stateChanges += n;
}

// The front end's record; the renderer core keeps its registration sequence.
struct refrontend_t {
	int registrationSequence; // 0 never names a sequence
	vec3_t wallColor, floorColor;
};

extern glconfig_t glConfig;
extern glstate_t glState;
extern refrontend_t r_front;
extern float gldepthmin, gldepthmax;

// ---- cvars: variable, name, default, flags, in registration order ----

#define R_CVARS( X ) \
	X( r_norefresh, "r_norefresh", "0", 0 ) \
	X( r_fullbright, "r_fullbright", "0", CVAR_LATCH_VIDEO ) \
	X( r_lightmap, "r_lightmap", "0", 0 ) \
	X( r_drawentities, "r_drawentities", "1", CVAR_CHEAT ) \
	X( r_drawworld, "r_drawworld", "1", CVAR_CHEAT ) \
	X( r_novis, "r_novis", "0", 0 ) \
	X( r_nocull, "r_nocull", "0", 0 ) \
	X( r_lerpmodels, "r_lerpmodels", "1", 0 ) \
	X( r_speeds, "r_speeds", "0", 0 ) \
	X( r_drawelements, "r_drawelements", "1", 0 ) \
	X( r_showtris, "r_showtris", "0", CVAR_CHEAT ) \
	X( r_lockpvs, "r_lockpvs", "0", CVAR_CHEAT ) \
	X( r_clear, "r_clear", "0", CVAR_ARCHIVE ) \
	X( r_nobind, "r_nobind", "0", 0 ) \
	X( r_picmip, "r_picmip", "0", CVAR_ARCHIVE | CVAR_LATCH_VIDEO ) \
	X( r_skymip, "r_skymip", "0", CVAR_ARCHIVE | CVAR_LATCH_VIDEO ) \
	X( r_polyblend, "r_polyblend", "1", 0 ) \
	X( r_bloom, "r_bloom", "0", CVAR_ARCHIVE ) \
	X( r_bloom_alpha, "r_bloom_alpha", "0.2", CVAR_ARCHIVE ) \
	X( r_bloom_diamond_size, "r_bloom_diamond_size", "8", CVAR_ARCHIVE ) \
	X( r_bloom_intensity, "r_bloom_intensity", "1.3", CVAR_ARCHIVE ) \
	X( r_bloom_darken, "r_bloom_darken", "4", CVAR_ARCHIVE ) \
	X( r_bloom_sample_size, "r_bloom_sample_size", "320", CVAR_ARCHIVE | CVAR_LATCH_VIDEO ) \
	X( r_bloom_fast_sample, "r_bloom_fast_sample", "0", CVAR_ARCHIVE | CVAR_LATCH_VIDEO ) \
	X( r_ignorehwgamma, "r_ignorehwgamma", "0", CVAR_ARCHIVE | CVAR_LATCH_VIDEO ) \
	X( r_overbrightbits, "r_overbrightbits", "0", CVAR_ARCHIVE | CVAR_LATCH_VIDEO ) \
	X( r_mapoverbrightbits, "r_mapoverbrightbits", "2", CVAR_ARCHIVE | CVAR_LATCH_VIDEO ) \
	X( r_detailtextures, "r_detailtextures", "1", CVAR_ARCHIVE ) \
	X( r_flares, "r_flares", "0", CVAR_ARCHIVE ) \
	X( r_flaresize, "r_flaresize", "40", CVAR_ARCHIVE ) \
	X( r_flarefade, "r_flarefade", "3", CVAR_ARCHIVE ) \
	X( r_dynamiclight, "r_dynamiclight", "1", CVAR_ARCHIVE ) \
	X( r_coronascale, "r_coronascale", "0.2", 0 ) \
	X( r_subdivisions, "r_subdivisions", "5", CVAR_ARCHIVE | CVAR_LATCH_VIDEO ) \
	X( r_faceplanecull, "r_faceplanecull", "1", CVAR_ARCHIVE ) \
	X( r_shownormals, "r_shownormals", "0", CVAR_CHEAT ) \
	X( r_draworder, "r_draworder", "0", CVAR_CHEAT ) \
	X( r_fastsky, "r_fastsky", "0", CVAR_ARCHIVE ) \
	X( r_portalonly, "r_portalonly", "0", 0 ) \
	X( r_portalmaps, "r_portalmaps", "1", CVAR_ARCHIVE | CVAR_LATCH_VIDEO ) \
	X( r_portalmaps_maxtexsize, "r_portalmaps_maxtexsize", "512", CVAR_ARCHIVE ) \
	X( r_allow_software, "r_allow_software", "0", 0 ) \
	X( r_lighting_bumpscale, "r_lighting_bumpscale", "8", CVAR_ARCHIVE | CVAR_LATCH_VIDEO ) \
	X( r_lighting_deluxemapping, "r_lighting_deluxemapping", "1", CVAR_ARCHIVE | CVAR_LATCH_VIDEO ) \
	X( r_lighting_useblankbumpmap, "r_lighting_useblankbumpmap", "1", CVAR_ARCHIVE | CVAR_LATCH_VIDEO ) \
	X( r_lighting_diffuse2heightmap, "r_lighting_diffuse2heightmap", "0", CVAR_ARCHIVE | CVAR_LATCH_VIDEO ) \
	X( r_lighting_specular, "r_lighting_specular", "1", CVAR_ARCHIVE | CVAR_LATCH_VIDEO ) \
	X( r_lighting_glossintensity, "r_lighting_glossintensity", "1", CVAR_ARCHIVE ) \
	X( r_lighting_glossexponent, "r_lighting_glossexponent", "48", CVAR_ARCHIVE ) \
	X( r_lighting_models_followdeluxe, "r_lighting_models_followdeluxe", "1", CVAR_ARCHIVE | CVAR_LATCH_VIDEO ) \
	X( r_lighting_ambientscale, "r_lighting_ambientscale", "1.0", 0 ) \
	X( r_lighting_directedscale, "r_lighting_directedscale", "1.0", 0 ) \
	X( r_lighting_packlightmaps, "r_lighting_packlightmaps", "1", CVAR_ARCHIVE | CVAR_LATCH_VIDEO ) \
	X( r_lighting_maxlmblocksize, "r_lighting_maxlmblocksize", "2048", CVAR_ARCHIVE | CVAR_LATCH_VIDEO ) \
	X( r_lighting_vertexlight, "r_lighting_vertexlight", "0", CVAR_ARCHIVE | CVAR_LATCH_VIDEO ) \
	X( r_lighting_maxglsldlights, "r_lighting_maxglsldlights", "8", CVAR_ARCHIVE | CVAR_READONLY ) \
	X( r_lighting_grayscale, "r_lighting_grayscale", "0", CVAR_ARCHIVE | CVAR_LATCH_VIDEO ) \
	X( r_offsetmapping, "r_offsetmapping", "2", CVAR_ARCHIVE ) \
	X( r_offsetmapping_scale, "r_offsetmapping_scale", "0.02", CVAR_ARCHIVE ) \
	X( r_offsetmapping_reliefmapping, "r_offsetmapping_reliefmapping", "0", CVAR_ARCHIVE ) \
	X( r_occlusion_queries, "r_occlusion_queries", "0", CVAR_ARCHIVE ) \
	X( r_occlusion_queries_finish, "r_occlusion_queries_finish", "1", CVAR_ARCHIVE ) \
	X( r_shadows, "cg_shadows", "1", CVAR_ARCHIVE ) \
	X( r_shadows_alpha, "r_shadows_alpha", "0.4", CVAR_ARCHIVE ) \
	X( r_shadows_nudge, "r_shadows_nudge", "1", CVAR_ARCHIVE ) \
	X( r_shadows_projection_distance, "r_shadows_projection_distance", "128", CVAR_CHEAT ) \
	X( r_shadows_maxtexsize, "r_shadows_maxtexsize", "128", CVAR_ARCHIVE ) \
	X( r_shadows_pcf, "r_shadows_pcf", "4", CVAR_ARCHIVE ) \
	X( r_shadows_self_shadow, "r_shadows_self_shadow", "0", CVAR_ARCHIVE ) \
	X( r_shadows_dither, "r_shadows_dither", "1", CVAR_ARCHIVE ) \
	X( r_outlines_world, "r_outlines_world", "1.8", CVAR_ARCHIVE ) \
	X( r_outlines_scale, "r_outlines_scale", "1", CVAR_ARCHIVE ) \
	X( r_outlines_cutoff, "r_outlines_cutoff", "712", CVAR_ARCHIVE ) \
	X( r_lodbias, "r_lodbias", "0", CVAR_ARCHIVE ) \
	X( r_lodscale, "r_lodscale", "5.0", CVAR_ARCHIVE ) \
	X( r_gamma, "r_gamma", "1.0", CVAR_ARCHIVE ) \
	X( r_colorbits, "r_colorbits", "0", CVAR_ARCHIVE | CVAR_LATCH_VIDEO ) \
	X( r_texturebits, "r_texturebits", "0", CVAR_ARCHIVE | CVAR_LATCH_VIDEO ) \
	X( r_texturemode, "r_texturemode", "GL_LINEAR_MIPMAP_LINEAR", CVAR_ARCHIVE ) \
	X( r_texturefilter, "r_texturefilter", "1", CVAR_ARCHIVE ) \
	X( r_stencilbits, "r_stencilbits", "8", CVAR_ARCHIVE | CVAR_LATCH_VIDEO ) \
	X( r_screenshot_jpeg, "r_screenshot_jpeg", "1", CVAR_ARCHIVE ) \
	X( r_screenshot_jpeg_quality, "r_screenshot_jpeg_quality", "90", CVAR_ARCHIVE ) \
	X( r_screenshot_fmtstr, "r_screenshot_fmtstr", "zvr_%y%m%d_%H%M%S", CVAR_ARCHIVE ) \
	X( r_swapinterval, "r_swapinterval", "0", CVAR_ARCHIVE ) \
	X( r_temp1, "r_temp1", "0", 0 ) \
	X( r_drawflat, "r_drawflat", "0", CVAR_ARCHIVE ) \
	X( r_wallcolor, "r_wallcolor", "255 255 255", CVAR_ARCHIVE ) \
	X( r_floorcolor, "r_floorcolor", "255 153 0", CVAR_ARCHIVE ) \
	X( r_maxglslbones, "r_maxglslbones", "100", CVAR_LATCH_VIDEO ) \
	X( gl_finish, "gl_finish", "0", CVAR_ARCHIVE ) \
	X( gl_cull, "gl_cull", "1", 0 ) \
	X( gl_driver, "gl_driver", GL_DRIVERNAME, CVAR_ARCHIVE | CVAR_LATCH_VIDEO ) \
	X( gl_drawbuffer, "gl_drawbuffer", "GL_BACK", 0 ) \
	X( gl_extensions, "gl_extensions", "1", CVAR_ARCHIVE | CVAR_LATCH_VIDEO | CVAR_READONLY )

#define R_DECLARE_CVAR( var, name, value, flags ) extern cvar_t *var;
R_CVARS( R_DECLARE_CVAR )
#undef R_DECLARE_CVAR

// ---- start-up (inside the renderer) ----

void R_Register( void );
void R_SetDefaultState( void );
void R_SetDefaultTexState( void );
void R_SetGLDefaults( void );
// Steps of start-up once GL is bound and the window is up: configuration, defaults, modules.
void R_StartWithGL( bool verbose );
// The six strings of the configuration, each empty where the driver gives none.
void R_ReadGLStrings( void );
void R_RegisterGLExtensions( void );
void R_FinalizeGLExtensions( void );
void R_InitVolatileAssets( void );
void R_DestroyVolatileAssets( void );
void R_GfxInfo_f( void );
void R_PrintGLExtensionsInfo( void );
void R_PrintMemoryInfo( void );

// ---- GL state cache ----

void GL_SetState( glstatebits_t state );
void GL_Cull( int cull );
void GL_PolygonOffset( float factor, float units );
void GL_DepthRange( float depthmin, float depthmax );
void GL_FrontFace( int front );
void GL_BindBuffer( GLenum target, GLuint buffer );
void GL_EnableVertexAttrib( int index, bool enable );
// Makes the GLSL program object (0: none, fixed function) current unless it already is. Every
// drawing without a program (fixed-function passes, immediate mode) asks for 0 first.
void GL_UseProgram( GLuint object );
void GL_Scissor( int x, int y, int w, int h );
void GL_Viewport( int x, int y, int w, int h );
bool GL_IsAlphaBlending( glstatebits_t blendsrc, glstatebits_t blenddst );

// ---- images: the registry, readers, upload and texture units ----

#include "ref_gl/images/r_image.h"

// ---- screenshots and AVI frames ----

// The last view rendered with a world, as the scene code leaves it.
struct r_lastview_t {
	int x, y, width, height;
	vec3_t vieworg;
};
extern r_lastview_t r_lastRefdef;

void R_ScreenShot( const char *name, bool silent );
bool WriteTGA( const char *name, uint8_t *buffer, int width, int height, bool isBGR );
bool WriteJPG( const char *name, const uint8_t *rgb, int width, int height, int quality );
void R_BeginAviDemo( void );
void R_WriteAviFrame( int frame, bool scissor );

// ---- cinematic textures ----

constexpr int MAX_CINEMATICS = 256;

unsigned int R_StartCinematic( const char *name );
void R_RunAllCinematics( void );
image_t *R_UploadCinematic( unsigned int id );
void R_TouchCinematic( unsigned int id );
void R_FreeCinematic( unsigned int id );
void R_CinList_f( void );

// ---- vertex buffer objects ----

constexpr int MAX_MESH_VERTEX_BUFFER_OBJECTS = 8192;

enum vbo_tag_t { VBO_TAG_NONE = 0, VBO_TAG_WORLD = 1, VBO_TAG_MODEL = 2 };

struct mesh_vbo_t {
	int index;                 // 1-based slot number; 0 = free
	int registrationSequence;
	int tag;
	GLuint vertexId;
	GLuint elemId;
	void *owner;
	int numVerts, numElems;
	int size;                  // bytes of both buffers
	int normalsOffset;
	int sVectorsOffset;        // 0 = absent, as for all the offsets below
	int stOffset;
	int lmstOffset[MAX_LIGHTMAPS];
	int colorsOffset[MAX_LIGHTMAPS];
	int bonesIndicesOffset;
	int bonesWeightsOffset;
};

extern int r_num_active_vbos;

void R_InitVBO( void );
mesh_vbo_t *R_CreateStaticMeshVBO( void *owner, int numVerts, int numElems, meshfeatures_t features, int tag );
void R_ReleaseMeshVBO( mesh_vbo_t *vbo );
void R_TouchMeshVBO( mesh_vbo_t *vbo );
mesh_vbo_t *R_VBOByIndex( int index );
int R_GetNumberOfActiveVBOs( void );
meshfeatures_t R_UploadVBOVertexData( mesh_vbo_t *vbo, int vertsOffset, const mesh_t *mesh );
void R_UploadVBOElemData( mesh_vbo_t *vbo, int vertsOffset, int elemsOffset, const mesh_t *mesh );
void R_UploadVBOElemTrifanData( mesh_vbo_t *vbo, int vertsOffset, int elemsOffset, int numVerts );
meshfeatures_t R_UploadVBOBonesData( mesh_vbo_t *vbo, int vertsOffset, int numVerts,
	const uint8_t *bonesIndices, const uint8_t *bonesWeights );
void R_FreeVBOsByTag( int tag );
void R_FreeUnusedVBOs( void );
void R_ShutdownVBO( void );

// ---- frame buffer objects ----

constexpr int MAX_FRAMEBUFFER_OBJECTS = 1024;

struct framebuffer_object_t {
	int registrationSequence;
	GLuint objectID;       // 0 = slot free
	GLuint renderBufferAttachment;
	image_t *textureAttachment;
};

void R_InitFBObjects( void );
int R_RegisterFBObject( void );
void R_TouchFBObject( int object );
int R_ActiveFBObject( void );
bool R_UseFBObject( int object );
bool R_CheckFBObjectStatus( void );
bool R_AttachTextureToFBOject( int object, image_t *texture, bool depthTexture );
void R_DeleteFBObject( framebuffer_object_t *fbo );
void R_FreeUnusedFBObjects( void );
void R_ShutdownFBObjects( void );
// The slot of a number in 1..count; for checks of the table's state.
framebuffer_object_t *R_FBObjectSlot( int object );
int R_NumFBObjects( void );

// ---- services of the modules built later ----

void R_InitGLSLPrograms( void );
void R_ShutdownGLSLPrograms( void );
void R_ProgramList_f( void );
void R_ProgramDump_f( void );
void R_BackendInit( void );
void R_BackendShutdown( void );
void R_BackendCleanUpTextureUnits( void );
void R_BackendResetPassMask( void );
void R_InitMeshLists( void );
void R_FreeMeshLists( void );
void R_WarmUpPrograms( void );
void R_InitImages( void );
void R_ShutdownImages( void );
void R_FreeUnusedImages( void );
void R_ImageList_f( void );
void R_InitCinematics( void );
void R_ShutdownCinematics( void );
void R_FreeUnusedCinematics( void );
void R_InitShaders( bool silent );
void R_ShutdownShaders( void );
void R_FreeUnusedShaders( void );
void R_ShaderList_f( void );
void R_ShaderDump_f( void );
void R_InitSkinFiles( void );
void R_ShutdownSkinFiles( void );
void R_FreeUnusedSkinFiles( void );
void R_InitModels( void );
void R_ShutdownModels( void );
void R_FreeUnusedModels( void );
void Mod_Modellist_f( void );
void R_ClearScene( void );
void R_ScreenShot_f( void );
void R_EnvShot_f( void );
void R_StopAviDemo( void );
void R_InitSkeletalCache( void );
void R_ShutdownSkeletalCache( void );
void R_InitOcclusionQueries( void );
void R_ShutdownOcclusionQueries( void );
void R_InitCoronas( void );
void R_ShutdownCoronas( void );
void R_InitOutlines( void );
void R_ShutdownOutlines( void );
void R_InitShadows( void );
void R_ShutdownShadows( void );
void R_InitCustomColors( void );
void R_ShutdownCustomColors( void );
