// The renderer's services that the client, the engine core and the IRC binding call directly,
// and the scene records and services the client hands on to the client game and user-interface
// modules; the renderer has no function table. The renderer is ref_gl/ and its folders: the core
// here (window, extensions, GL state, buffers, screenshots, bloom), images/, shaders/, backend/,
// models/, world/ and scene/.
#pragma once

#include "gameshared/q_shared.h"

struct shader_s; // a shader, by handle
typedef shader_s shader_t;
struct model_s;  // a model, by handle
typedef model_s model_t;
struct skinfile_t;
struct dvis_t;   // visibility rows laid out as the collision model keeps them
typedef uint8_t byte_vec4_t[4];
typedef vec_t bonepose_t[8];  // a dual quaternion: rotation, then the dual part of the translation

// ---- scene records ----


enum {
	ENTKIND_MODEL = 0,
	ENTKIND_SPRITE = 1,
	ENTKIND_PORTALSURFACE = 2
};

enum {
	ENTFX_MINLIGHT = 0x1,
	ENTFX_FULLBRIGHT = 0x2,
	ENTFX_NOSHADOW = 0x8,
	ENTFX_VIEWERMODEL = 0x10,
	ENTFX_WEAPONMODEL = 0x20,
	ENTFX_FLIPFACES = 0x40,
	ENTFX_NOLOD = 0x80,
	ENTFX_PLANARSHADOW = 0x100,
	ENTFX_OCCLUSIONTEST = 0x200
};

enum {
	SCENEFLAG_UNDERWATER = 0x1,
	SCENEFLAG_NOWORLDMODEL = 0x2,
	SCENEFLAG_BLOOM = 0x4,
	SCENEFLAG_AREASUNCHANGED = 0x8,
	SCENEFLAG_PVSCULLENTITIES = 0x10,
	SCENEFLAG_SKYPORTAL = 0x20,
	SCENEFLAG_NOFOVADJUST = 0x40,
	SCENEFLAG_WORLDOUTLINES = 0x80,
	SCENEFLAG_CROSSINGWATER = 0x100
};

struct skyportal_t {
	float fov;
	float scale;
	vec3_t vieworg;
	vec3_t viewanglesOffset;
	int noEnts;
};

struct refdef_t {
	int x, y, width, height;
	float fov_x, fov_y;
	vec3_t vieworg;
	vec3_t viewaxis[3];
	float blend[4];
	unsigned int time;
	int rdflags;
	skyportal_t skyportal;
	uint8_t *areabits;
};

struct entity_t {
	int rtype;
	int renderfx;
	model_s *model;
	vec3_t axis[3];
	vec3_t origin, origin2, lightingOrigin;
	int frame;
	void *boneposes;
	int oldframe;
	void *oldboneposes;
	float backlerp;
	skinfile_t *customSkin;
	shader_s *customShader;
	unsigned int shaderTime;
	uint8_t shaderRGBA[4];
	float scale;
	float radius;
	float rotation;
	float outlineHeight;
	uint8_t outlineColor[4];
};

struct dlight_t {
	vec3_t origin;
	vec3_t color;
	vec3_t mins, maxs;
	float intensity;
	const shader_s *shader;
};

struct poly_s {
	int numverts;
	vec3_t *verts;
	vec2_t *stcoords;
	byte_vec4_t *colors;
	shader_s *shader;
	int fognum;
	vec3_t normal;
};
typedef poly_s poly_t;

struct lightstyle_t {
	float rgb[3];
};

struct orientation_t {
	vec3_t axis[3];
	vec3_t origin;
};

// One clipped piece of a decal; its points are in the caller's vertex array.
struct fragment_t {
	int32_t firstvert;
	int32_t numverts;
	int32_t fognum;  // fog volume + 1, or -1 without fog
	vec3_t normal;
};

// ---- the window and registration ----

// R_Init results besides 0: no GL library or core function, and no window or mode.
constexpr int R_INIT_NO_GL = 3;
constexpr int R_INIT_NO_WINDOW = 5;

int R_Init( void *hinstance, void *wndproc, void *parentWindow, int x, int y, int width, int height,
	int fullscreen, int wideScreen, bool verbose );
int R_SetMode( int x, int y, int width, int height, int fullscreen, int wideScreen );
void R_BeginRegistration( void );
void R_EndRegistration( void );
void R_Shutdown( bool verbose );
// A demo's AVI dump: its start and end (the client's demo player) and one picture of it (the
// client's frame).
void R_BeginAviDemo( void );
void R_WriteAviFrame( int frame, bool scissor );
void R_StopAviDemo( void );

// One frame of drawing: 2D pictures and scenes go between the two calls.
void R_BeginFrame( float cameraSeparation, int forceClear );
void R_EndFrame( void );

void GLimp_Shutdown( void );
shader_s *R_RegisterPic( const char *name );
void R_DrawStretchPic( int x, int y, int w, int h, float s1, float t1, float s2, float t2,
	const float *color, const shader_s *shader );
void R_DrawStretchPoly( const poly_s *poly, float x_offset, float y_offset );


// ---- frames and scenes ----

void R_BeginFrame( float cameraSeparation, int forceClear );
void R_EndFrame( void );
void R_ClearScene( void );
void R_AddEntityToScene( const entity_t *ent );
void R_AddLightToScene( const vec3_t org, float intensity, float r, float g, float b,
	const shader_s *shader );
void R_AddPolyToScene( const poly_t *poly );
void R_AddLightStyleToScene( int style, float r, float g, float b );
void R_RenderScene( const refdef_t *fd );
const char *R_SpeedsMessage( char *out, size_t size );
int R_GetClippedFragments( const vec3_t origin, float radius, const vec3_t axis[3], int maxfverts, vec3_t *fverts,
	int maxfragments, fragment_t *fragments );
void R_TransformVectorToScreen( const refdef_t *rd, const vec3_t in, vec2_t out );
void R_SetCustomColor( int num, int r, int g, int b );
void R_LightForOrigin( const vec3_t origin, vec3_t dir, vec4_t ambient, vec4_t diffuse, float radius );

// ---- models, skins, pictures ----

void R_RegisterWorldModel( const char *name, const dvis_t *visData );
model_t *R_RegisterModel( const char *name );
void R_ModelBounds( const model_t *model, vec3_t mins, vec3_t maxs );
void R_ModelFrameBounds( const model_t *model, int frame, vec3_t mins, vec3_t maxs );
bool R_LerpTag( orientation_t *orient, const model_t *mod, int oldframe, int frame, float lerpfrac,
	const char *name );
int R_SkeletalGetNumBones( const model_t *mod, int *numFrames );
int R_SkeletalGetBoneInfo( const model_t *mod, int bone, char *name, size_t nameSize, int *flags );
void R_SkeletalGetBonePose( const model_t *mod, int bone, int frame, bonepose_t bonepose );
shader_t *R_RegisterSkin( const char *name );
shader_t *R_RegisterRawPic( const char *name, int width, int height, uint8_t *data );
shader_t *R_RegisterLevelshot( const char *name, shader_t *defaultShader, bool *usedDefault );
shader_t *R_RegisterVideo( const char *name );
skinfile_t *R_RegisterSkinFile( const char *name );
void R_GetShaderDimensions( const shader_t *shader, int *width, int *height, int *depth );

// ---- 2D drawing ----

void R_DrawRotatedStretchPic( int x, int y, int w, int h, float s1, float t1, float s2, float t2,
	float angle, const float *color, const shader_s *shader );
void R_DrawStretchRaw( int x, int y, int w, int h, int cols, int rows, const uint8_t *data );
void R_SetScissorRegion( int x, int y, int w, int h );
