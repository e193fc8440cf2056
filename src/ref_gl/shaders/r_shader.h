// Shaders: the table and its records, the script cache, the parse state shared by the keyword
// readers, and the skin files that map a model's meshes to shaders. Called by the scene, the
// models, the world and the back end; the client names shaders through r_public.h.
#pragma once

#include <cctype>

#include "ref_gl/r_local.h"

// ---- services of the sky code and the map configuration that shaders use ----

struct skydome_s;
struct shader_s;
skydome_s *R_CreateSkydome( float skyheight, shader_s **farboxShaders, shader_s **nearboxShaders );
void R_FreeSkydome( skydome_s *skydome );
void R_TouchSkydome( skydome_s *skydome );

// The current map's lighting configuration as far as shaders read it.
struct mapconfig_t {
	bool deluxeMaps;            // lightmaps alternate colour and direction maps
	bool deluxeMappingEnabled;  // and the shaders use them
	bool lightmapsPacking;
	bool forceClear;
	int overbrightBits;
	int lightmapShift;
	float mapLightColorScale;
	float lightingIntensity;
	vec3_t ambient;
	uint8_t outlineColor[4];
	uint8_t environmentColor[4];  // clears the screen; no loader sets it yet
	bool writeSkyDepth;           // sky surfaces also fill the depth buffer after the sky
	bool checkWaterCrossing;      // at a water surface the cluster across it is seen too
	bool polygonOffsetSubmodels;  // meshes of entities other than the world get a polygon offset
};
extern mapconfig_t mapConfig;

// ---- the shader records ----

constexpr int MAX_SHADERS = 4096;
constexpr int SHADERS_HASH_SIZE = 128;
constexpr int SHADERCACHE_HASH_SIZE = 128;
constexpr int MAX_SHADER_PASSES = 8;
constexpr int MAX_SHADER_DEFORMVS = 8;
constexpr int MAX_SHADER_TCMODS = 8;
constexpr int MAX_SHADER_IMAGES = 16;
constexpr int MAX_SHADER_ANIM_FRAMES = 16;
constexpr int SHADER_SORTKEY_SHIFT = 26;

enum shadertype_t {
	SHADERTYPE_SCRIPT = 0,
	SHADERTYPE_WORLD,
	SHADERTYPE_VERTEXLIT,
	SHADERTYPE_CORONA,
	SHADERTYPE_SKIN,
	SHADERTYPE_PIC,
	SHADERTYPE_RAWPIC,
	SHADERTYPE_SKYBOX_FAR,
	SHADERTYPE_SKYBOX_NEAR,
	SHADERTYPE_PLANAR_SHADOW,
	SHADERTYPE_OCCLUSION,
	SHADERTYPE_OUTLINE,
	SHADERTYPE_VIDEO
};

enum {
	SHADER_SORT_NONE = 0,
	SHADER_SORT_PORTAL = 1,
	SHADER_SORT_SKY = 2,
	SHADER_SORT_OPAQUE = 3,
	SHADER_SORT_DECAL = 4,
	SHADER_SORT_SEETHROUGH = 5,
	SHADER_SORT_BANNER = 6,
	SHADER_SORT_UNDERWATER = 8,
	SHADER_SORT_ADDITIVE = 9,
	SHADER_SORT_NEAREST = 16
};

enum {
	SHADER_DEPTHWRITE = 0x1,
	SHADER_SKY = 0x2,
	SHADER_CULL_FRONT = 0x4,
	SHADER_CULL_BACK = 0x8,
	SHADER_VIDEOMAP = 0x10,
	SHADER_MATERIAL = 0x20,
	SHADER_DEFORMV_NORMAL = 0x40,
	SHADER_ENTITY_MERGABLE = 0x80,
	SHADER_NO_DEPTH_TEST = 0x100,
	SHADER_AUTOSPRITE = 0x200,
	SHADER_NO_MODULATIVE_DLIGHTS = 0x400,
	SHADER_LIGHTMAP = 0x800,
	SHADER_PORTAL = 0x1000,
	SHADER_PORTAL_CAPTURE = 0x2000,
	SHADER_PORTAL_CAPTURE2 = 0x4000,
	SHADER_NO_FILTERING = 0x8000,
	SHADER_ALL_DETAIL = 0x10000,
	SHADER_NO_DRAWFLAT = 0x20000
};

// Pass flags above the 17 state bits of a pass.
enum : unsigned int {
	SHADERPASS_MARK_BEGIN = 0x20000,
	SHADERPASS_LIGHTMAP = SHADERPASS_MARK_BEGIN,
	SHADERPASS_DETAIL = 0x40000,
	SHADERPASS_NOCOLORARRAY = 0x80000,
	SHADERPASS_DLIGHT = 0x100000,
	SHADERPASS_PORTALMAP = 0x400000,
	SHADERPASS_PLANARSHADOW = 0x800000,
	SHADERPASS_GRAYSCALE = 0x1000000,
	SHADERPASS_BLEND_REPLACE = 0x2000000,
	SHADERPASS_BLEND_MODULATE = 0x4000000,
	SHADERPASS_BLEND_ADD = 0x8000000,
	SHADERPASS_BLEND_DECAL = 0x10000000,
	SHADERPASS_BLENDMODE = SHADERPASS_BLEND_REPLACE | SHADERPASS_BLEND_MODULATE | SHADERPASS_BLEND_ADD
		| SHADERPASS_BLEND_DECAL
};

enum {
	RGB_GEN_UNKNOWN = 0,
	RGB_GEN_IDENTITY,
	RGB_GEN_IDENTITY_LIGHTING,
	RGB_GEN_CONST,
	RGB_GEN_WAVE,
	RGB_GEN_ENTITY,
	RGB_GEN_ONE_MINUS_ENTITY,
	RGB_GEN_VERTEX,
	RGB_GEN_ONE_MINUS_VERTEX,
	RGB_GEN_LIGHTING_DIFFUSE,
	RGB_GEN_EXACT_VERTEX,
	RGB_GEN_LIGHTING_DIFFUSE_ONLY,
	RGB_GEN_LIGHTING_AMBIENT_ONLY,
	RGB_GEN_FOG,
	RGB_GEN_CUSTOMCOLOR,
	RGB_GEN_OUTLINE,
	RGB_GEN_ENVIRONMENT
};

enum {
	ALPHA_GEN_UNKNOWN = 0,
	ALPHA_GEN_IDENTITY,
	ALPHA_GEN_CONST,
	ALPHA_GEN_PORTAL,
	ALPHA_GEN_VERTEX,
	ALPHA_GEN_ONE_MINUS_VERTEX,
	ALPHA_GEN_ENTITY,
	ALPHA_GEN_SPECULAR,
	ALPHA_GEN_WAVE,
	ALPHA_GEN_DOT,
	ALPHA_GEN_ONE_MINUS_DOT,
	ALPHA_GEN_OUTLINE,
	ALPHA_GEN_SHADOW
};

enum {
	TC_GEN_NONE = 0,
	TC_GEN_BASE,
	TC_GEN_LIGHTMAP,
	TC_GEN_ENVIRONMENT,
	TC_GEN_VECTOR,
	TC_GEN_REFLECTION,
	TC_GEN_FOG,
	TC_GEN_CELLSHADE,
	TC_GEN_SVECTORS,
	TC_GEN_PROJECTION,
	TC_GEN_SHADOWMAP,
	TC_GEN_NORMAL
};

enum {
	TC_MOD_NONE = 0,
	TC_MOD_SCALE,
	TC_MOD_SCROLL,
	TC_MOD_ROTATE,
	TC_MOD_TRANSFORM,
	TC_MOD_TURB,
	TC_MOD_STRETCH
};

enum {
	DEFORMV_NONE = 0,
	DEFORMV_WAVE,
	DEFORMV_NORMAL,
	DEFORMV_BULGE,
	DEFORMV_MOVE,
	DEFORMV_AUTOSPRITE,
	DEFORMV_AUTOSPRITE2,
	DEFORMV_PROJECTION_SHADOW,
	DEFORMV_AUTOPARTICLE,
	DEFORMV_OUTLINE
};

enum {
	SHADER_FUNC_NONE = 0,
	SHADER_FUNC_SIN,
	SHADER_FUNC_TRIANGLE,
	SHADER_FUNC_SQUARE,
	SHADER_FUNC_SAWTOOTH,
	SHADER_FUNC_INVERSESAWTOOTH,
	SHADER_FUNC_NOISE,
	SHADER_FUNC_RAMP = 8
};

// GLSL program types the parser gives passes.
enum {
	GLSL_PROGRAM_TYPE_NONE = 0,
	GLSL_PROGRAM_TYPE_MATERIAL = 1,
	GLSL_PROGRAM_TYPE_DISTORTION = 2,
	GLSL_PROGRAM_TYPE_TURBULENCE = 5,
	GLSL_PROGRAM_TYPE_PLANAR_SHADOW = 8,
	GLSL_PROGRAM_TYPE_CELLSHADE = 9
};

constexpr const char *DEFAULT_GLSL_MATERIAL_PROGRAM = "*r_defaultMaterialProgram";
constexpr const char *DEFAULT_GLSL_DISTORTION_PROGRAM = "*r_defaultDistortionProgram";
constexpr const char *DEFAULT_GLSL_TURBULENCE_PROGRAM = "*r_defaultTurbulenceProgram";
constexpr const char *DEFAULT_GLSL_PLANAR_SHADOW_PROGRAM = "*r_defaultPlanarShadowProgram";
constexpr const char *DEFAULT_GLSL_CELLSHADE_PROGRAM = "*r_defaultCellshadeProgram";

// The mesh feature a polygonoffset shader asks for: the (-1, -2) offset of decals.
constexpr meshfeatures_t MF_POLYGONOFFSET_DECAL = 0x4000;

struct shaderfunc_t {
	uint16_t type;
	float args[4]; // base, amplitude, phase, frequency
};

struct colorgen_t {
	uint16_t type;
	float *args;
	shaderfunc_t *func;
};

struct deformv_t {
	uint16_t type;
	float args[4];
	shaderfunc_t func;
};

struct tcmod_t {
	uint16_t type;
	float args[6];
};

struct shaderpass_t {
	unsigned int flags; // state bits and pass flags
	colorgen_t rgbgen;
	colorgen_t alphagen;
	uint16_t tcgen;
	float *tcgenVec;
	uint16_t numtcmods;
	tcmod_t *tcmods;
	int cin;
	const char *program;
	uint16_t program_type;
	float anim_fps;
	uint16_t anim_numframes;
	image_t *images[MAX_SHADER_IMAGES];
};

struct shader_s {
	char *name; // also the start of the shader's one memory block; null for a free slot
	int registrationSequence;
	int flags;
	int features;
	unsigned int sort;
	int sortkey;
	int type;
	uint16_t numpasses;
	shaderpass_t *passes;
	uint16_t numdeforms;
	deformv_t *deforms;
	uint8_t fog_color[4];
	float fog_dist;
	float fog_clearDist;
	float glossExponent;
	float offsetmappingScale;
	shader_s *prev, *next;
};
typedef shader_s shader_t;

extern shader_t r_shaders[MAX_SHADERS];
extern skydome_s *r_skydomes[MAX_SHADERS];
extern mempool_t *r_shadersmempool;
extern image_t *r_defaultImage;

// ---- the registry ----

shader_t *R_LoadShader( const char *name, int type, bool forceDefault, int addFlags, int ignoreType,
	const char *text );
shader_t *R_RegisterShader( const char *name );
shader_t *R_RegisterSkin( const char *name );
shader_t *R_RegisterRawPic( const char *name, int width, int height, uint8_t *data );
shader_t *R_RegisterLevelshot( const char *name, shader_t *defaultShader, bool *usedDefault );
shader_t *R_RegisterVideo( const char *name );
void R_RemapShader( const char *from, const char *to, int timeOffset );
void R_GetShaderDimensions( const shader_t *shader, int *width, int *height, int *depth );
void R_UploadCinematicShader( const shader_t *shader );
void R_TouchShader( shader_t *shader );
void R_FreeShader( shader_t *shader );
// The length of the short name written to out (at most size - 1 characters).
size_t R_ShaderShortName( const char *name, char *out, size_t size );

// ---- the parser, shared by the keyword files ----

typedef void ( *shaderkeyfunc_t )( shader_t *shader, shaderpass_t *pass, const char **ptr );
struct shaderkey_t {
	const char *keyword;
	shaderkeyfunc_t func;
};

extern const shaderkey_t shaderkeys[];
extern const shaderkey_t shaderpasskeys[];

struct shadercache_t {
	char *name;
	char *buffer;
	const char *filename;
	size_t offset; // of the text after the name
	bool downloaded; // the script came from a downloaded search path
	shadercache_t *hash_next;
};

// Parse state of the shader being built.
extern shaderpass_t r_currentPasses[MAX_SHADER_PASSES];
extern deformv_t r_currentDeforms[MAX_SHADER_DEFORMVS];
extern float r_currentRGBgenArgs[MAX_SHADER_PASSES][3];
extern shaderfunc_t r_currentRGBgenFuncs[MAX_SHADER_PASSES];
extern float r_currentAlphagenArgs[MAX_SHADER_PASSES][2];
extern shaderfunc_t r_currentAlphagenFuncs[MAX_SHADER_PASSES];
extern float r_currentTcGen[MAX_SHADER_PASSES][8];
extern tcmod_t r_currentTcmods[MAX_SHADER_PASSES][MAX_SHADER_TCMODS];
extern bool r_shaderNoMipMaps, r_shaderNoPicMip, r_shaderNoCompress, r_shaderNoFiltering;
extern bool r_shaderPolygonOffset, r_shaderHasDistanceRamp, r_shaderHasDlightPass, r_shaderHasLightmapPass;
extern bool r_shaderDisableVBO;
extern unsigned int r_shaderAllDetail;

// The scale that keeps a script colour as bright as it looks with overbright bits.
float Shader_ColorScale( void );
const char *Shader_ParseString( const char **ptr );
float Shader_ParseFloat( const char **ptr );
void Shader_ParseVector( const char **ptr, float *v, unsigned int size );
void Shader_ParseFunc( const char **ptr, shaderfunc_t *func );
void Shader_SkipLine( const char **ptr );
void Shader_SkipBlock( const char **ptr );
unsigned int Shader_GetCache( const char *name, shadercache_t **cache );
int Shader_SetImageFlags( shader_t *shader );
image_t *Shader_FindImage( shader_t *shader, const char *name, int flags, float bumpScale );
bool Shaderpass_LoadMaterial( image_t **normalmap, image_t **glossmap, image_t **decalmap, const char *name,
	int addFlags, float bumpScale );
bool Shader_Parsetok( shader_t *shader, shaderpass_t *pass, const shaderkey_t *keys, const char *token,
	const char **ptr );
void Shader_Readpass( shader_t *shader, const char **ptr );
void Shader_Finish( int type, shader_t *shader );
void Shader_SetBlendmode( shaderpass_t *pass );
void Shader_SetFeatures( shader_t *shader );
bool Shader_ParseConditions( const char **ptr, shader_t *shader );
bool Shader_SkipConditionBlock( const char **ptr );
void Shader_If( shader_t *shader, shaderpass_t *pass, const char **ptr );
void Shader_Endif( shader_t *shader, shaderpass_t *pass, const char **ptr );
void Shader_Template( shader_t *shader, shaderpass_t *pass, const char **ptr );
// Forgets the template expansions of the shader being built.
void Shader_ResetTemplates( void );
void Shader_FreeTemplateBuffers( void );
// Reads the script text of a shader, from its opening brace, into the parse state and finishes it.
void Shader_ParseScript( shader_t *shader, int type, const char *text );

// ---- skin files ----

constexpr int MAX_SKINFILES = 256;

struct skinpair_t {
	char *meshname;
	shader_t *shader;
};

struct skinfile_t {
	char *name;
	int registrationSequence;
	skinpair_t *pairs;
	int numpairs;
};

extern skinfile_t r_skinfiles[MAX_SKINFILES];
extern int r_numskinfiles;

skinfile_t *R_RegisterSkinFile( const char *name );
shader_t *R_FindShaderForSkinFile( const skinfile_t *skinfile, const char *meshname );
// Counts the mesh/shader pairs of a skin text; fills pairs when given (room for the count).
int SkinFile_ParseBuffer( const char *buffer, skinpair_t *pairs );
