// The GLSL program table, its feature tables and the built-in sources.
#pragma once

#include "ref_gl/backend/r_backend.h"

constexpr int GLSL_PROGRAMS_HASH_SIZE = 64;
constexpr int MAX_GLSL_DLIGHTS = 32;
constexpr int MAX_DEFINES_STRINGS = 255;

// One feature row: bits, the #define text they add, the suffix they add to the program's name.
struct glsl_feature_t {
	uint64_t bits;
	const char *define;
	const char *suffix;
};

enum {
	GLSL_EYEORIGIN, GLSL_LIGHTDIR, GLSL_LIGHTORIGIN, GLSL_LIGHTAMBIENT, GLSL_LIGHTDIFFUSE, GLSL_GLOSSINTENSITY,
	GLSL_GLOSSEXPONENT, GLSL_OFFSETMAPPINGSCALE, GLSL_OUTLINEHEIGHT, GLSL_OUTLINECUTOFF, GLSL_FRONTPLANE,
	GLSL_TEXTUREPARAMS, GLSL_PROJDISTANCE, GLSL_TURBAMPLITUDE, GLSL_TURBPHASE, GLSL_ENTDIST, GLSL_ENTITYCOLOR,
	GLSL_CONSTCOLOR, GLSL_OVERBRIGHTSCALE, GLSL_FOGPLANE, GLSL_EYEPLANE, GLSL_EYEFOGDIST, GLSL_SHADERTIME,
	GLSL_REFLECTIONMATRIX, GLSL_PLANENORMAL, GLSL_PLANEDIST, GLSL_WALLCOLOR, GLSL_FLOORCOLOR,
	GLSL_UNIFORM_COUNT
};

struct glsl_program_t {
	char *name;       // base name, without the feature suffixes
	char *fullName;   // with them, as listed
	int type;
	uint64_t features;
	const char *string;
	char *deformsKey;
	glsl_program_t *hashNext;
	GLhandleARB object, vertexShader, fragmentShader;
	int loc[GLSL_UNIFORM_COUNT]; // -1 = absent
	int deluxemapOffset[MAX_LIGHTMAPS];
	int lsColor[MAX_LIGHTMAPS];
	int dynamicLightsRadius[MAX_GLSL_DLIGHTS];
	int dynamicLightsPosition[MAX_GLSL_DLIGHTS];
	int dynamicLightsDiffuse[MAX_GLSL_DLIGHTS];
	int *dualQuatsLocations;     // 2 x maxGLSLBones, or null
};

extern glsl_program_t r_glslprograms[MAX_GLSL_PROGRAMS];

extern const char *const r_defaultMaterialProgram;
extern const char *const r_defaultDistortionGLSLProgram;
extern const char *const r_defaultShadowmapGLSLProgram;
extern const char *const r_defaultOutlineGLSLProgram;
extern const char *const r_defaultTurbulenceProgram;
extern const char *const r_defaultDynamicLightsProgram;
extern const char *const r_defaultQ3AShaderProgram;
extern const char *const r_defaultPlanarShadowProgram;
extern const char *const r_defaultCellshadeProgram;
extern const char *const r_GLSLWaveFuncs;

const glsl_feature_t *R_ProgramFeatureTable( int type );
// The #define texts of the matching rows, null-terminated, or null when none matches; each
// matching row's suffix is appended to name when it is given.
const char **R_ProgramFeatures2Defines( const glsl_feature_t *table, uint64_t features, char *name, size_t size );
const char *R_GLSLBuildDeformv( const deformv_t *deforms, int count );
const char *R_GLSLBonesString( void );
const glsl_program_t *R_GLSLProgramByNumber( int elem );
void R_PrecacheGLSLPrograms( void );
void R_StoreGLSLPrecacheList( void );

// ---- uniform updates ----

void R_UpdateProgramUniforms( int elem, const vec3_t eyeOrigin, const vec3_t lightOrigin, const vec3_t lightDir,
	const vec4_t ambient, const vec4_t diffuse, const superlightstyle_t *superLightStyle, bool frontPlane,
	int texWidth, int texHeight, float param1, float param2, float glossExponent, const uint8_t *constColor,
	int overbrightBits, float shaderTime, const uint8_t *entityColor );
void R_UpdateProgramFogParams( int elem, const uint8_t *fogColor, float fogStart, float fogEnd, const vec4_t fogPlane,
	const vec4_t eyePlane, float eyeFogDist );
int R_UpdateProgramLightsParams( int elem, const vec3_t entOrigin, const mat3_t entAxis, unsigned int dlightbits );
void R_UpdateProgramQ3AParams( int elem, float shaderTime, const vec3_t eyeOrigin, const vec3_t entDist,
	const uint8_t *constColor, int overbrightBits );
void R_UpdateProgramCellshadeParams( int elem, float shaderTime, const vec3_t eyeOrigin, const vec3_t entDist,
	const uint8_t *constColor, int overbrightBits, const uint8_t *entityColor, const mat4x4_t reflectionMatrix );
void R_UpdateProgramPlanarShadowParams( int elem, float shaderTime, const vec3_t planeNormal, float planeDist,
	const vec3_t lightDir );
// dualQuats: 8 floats per bone, the real part first.
void R_UpdateProgramBonesParams( int elem, int numBones, const float *dualQuats );
void R_UpdateDrawFlatParams( int elem, const vec3_t wallColor, const vec3_t floorColor );

// ---- feature words of the GLSL drawing ----

uint64_t R_BonesTransformsToProgramFeatures( void );
unsigned int R_RGBAlphaGenToProgramFeatures( int rgbgen, int alphagen );
uint64_t R_DlightbitsToProgramFeatures( void );
