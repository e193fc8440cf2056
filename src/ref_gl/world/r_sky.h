// The sky box around the eye, the portal and mirror views, the cube-map views of the environment
// shot, and light bloom: what the world walk, the draw lists, the shaders and the scene call.
#pragma once

#include "ref_gl/scene/r_scene.h"
#include "ref_gl/models/r_model.h"

// ---- sky ----

constexpr int SKY_GRIDSIZE = 9;                    // vertices along a side of the dome
constexpr int SKY_NUMVERTS = SKY_GRIDSIZE * SKY_GRIDSIZE;
constexpr int SKY_MAXELEMS = ( SKY_GRIDSIZE - 1 ) * ( SKY_GRIDSIZE - 1 ) * 6;
constexpr int SKY_MAX_CLIP_VERTS = 64;

struct skydome_s {
	mesh_t *meshes;                 // six sides: +x, -x, +y, -y, up, down
	vec2_t *sphereStCoords[5];      // cloud coordinates; the bottom has none
	vec2_t *linearStCoords[6];      // box image coordinates
	float skyHeight;
	shader_t *farboxShaders[6];
	shader_t *nearboxShaders[6];
};
typedef skydome_s skydome_t;

extern elem_t r_skydome_elems[6][SKY_MAXELEMS];
extern meshbuffer_t r_skydome_mbuffer;
extern fog_t *r_skyfog;
extern const surface_t *r_warpface;
extern bool r_warpfacevis;

void R_AddSkydomeToFarclip( const skydome_t *skydome );
void R_ClearSky( void );
bool R_AddSkySurface( const surface_t *surf );
bool R_DrawSky( shader_t *shader );
// The point of a box side at (s, t) and distance from the eye.
void MakeSkyVec( float s, float t, float dist, int side, vec3_t out );
// Clips a polygon (vertices relative to the eye) against the six side boundaries and widens the
// covered rectangles of the sides it reaches.
void ClipSkyPolygon( int nump, vec3_t *vecs, int stage );
// Writes the elements of the covered cells of each side and grows the bounds by their corners;
// false when no side is covered.
bool R_SkyCoveredCells( const skydome_t *skydome, int *numElems, vec3_t mins, vec3_t maxs );

// ---- portals, mirrors, the sky portal, cube-map views ----

constexpr int MAX_PORTAL_CAPTURES = 256;

extern const meshbuffer_t *r_portal_mb;
extern entity_t *r_portal_ent;
extern shader_t *r_portal_shader;
extern plane_t r_portal_plane, r_original_portal_plane;
extern vec3_t r_portal_mins, r_portal_maxs, r_portal_centre;

const char *R_PortalKeyForPlane( const plane_t *plane );
int R_AddPortalSurface( const meshbuffer_t *mb );
int R_DrawPortalSurface( image_t **captures );
// The sky portal's eye: its own origin, moved by the scale times the viewer's offset from the
// world's centre.
void R_SkyPortalOrigin( const skyportal_t *skyportal, const vec3_t worldCentre, const vec3_t viewOrigin, vec3_t out );
bool R_DrawSkyPortal( const skyportal_t *skyportal, const vec3_t mins, const vec3_t maxs );
void R_DrawCubemapView( const vec3_t origin, const vec3_t angles, int size );
// The mirrored eye: origin and axis reflected in the plane, the left axis negated.
void R_MirrorView( const plane_t *plane, const vec3_t origin, const vec3_t axis[3], vec3_t outOrigin,
	vec3_t outAxis[3] );
// The eye moved through a camera portal: A faces into the portal plane, B is the camera's own
// facing, E the portal entity's axis.
void R_CameraPortalView( const plane_t *plane, const entity_t *ent, const vec3_t origin, const vec3_t axis[3],
	vec3_t outOrigin, vec3_t outAxis[3] );

// The whole refdef of the last scene drawn with a world (the cube-map views start from it).
extern refdef_t r_lastWorldRefdef;

// ---- bloom ----

struct bloomstate_t {
	int size;                           // side of the sample square; 0 = textures not made
	int screenWidth, screenHeight;      // the screen texture
	int downsampleSize;                 // 0: no downsampling texture
	int backupWidth, backupHeight;
	int windowWidth, windowHeight;      // the window the textures were made for
};
extern bloomstate_t r_bloomstate;

void R_InitBloomTextures( void );
void R_TouchBloomTextures( void );
// The sizes the textures get for a window, without making them (r_bloom may be turned off and
// r_bloom_sample_size corrected as a side effect, as when the textures are made).
void R_BloomSizes( int windowWidth, int windowHeight, bool npot, int maxTextureSize, bloomstate_t *out );
// The kernel a diamond size setting gives (4, 6 or 8; the setting is corrected) and its scale.
int R_BloomKernel( const float **kernel, float *scale );
