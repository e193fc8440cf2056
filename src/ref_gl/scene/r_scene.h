// The scene the client game and the user interface describe, the view being drawn, and the draw
// lists that a view fills and sorts before anything reaches the back end. The client fills it for
// its modules; the view calls the world, the models and the back end.
#pragma once

#include "gameshared/q_collision.h"
#include "ref_gl/r_local.h"
#include "ref_gl/shaders/r_shader.h"

struct model_s;
struct skinfile_t;
struct fog_s;
struct surface_t;

// The scene records (refdef_t, entity_t, ...) are in r_public.h: the modules fill them too.

constexpr int MAX_ENTITIES = 2048;  // slot 0 is the world entity
constexpr int MAX_DLIGHTS = 32;
constexpr int MAX_POLYS = 2048;
constexpr int MAX_LIGHTSTYLES = 256;
constexpr int MAX_POLY_VERTS = 3000;

extern entity_t r_entities[MAX_ENTITIES];
extern entity_t *r_worldent;
extern int r_numEntities;
extern dlight_t r_dlights[MAX_DLIGHTS];
extern int r_numDlights;
extern poly_t r_polys[MAX_POLYS];
extern int r_numPolys;
extern lightstyle_t r_lightStyles[MAX_LIGHTSTYLES];
extern model_s *r_worldmodel;
extern uint32_t r_entShadowBits[MAX_ENTITIES];

// Speed counters, reset at every scene.
extern int c_brush_polys, c_world_leafs, c_world_verts, c_world_tris, c_world_vbos;
extern int r_world_node, r_draw_meshes, r_sort_meshes, r_add_entities, r_add_polys, r_mark_leaves;
// Microseconds of the views' front end (frame set-up, leaf marking, world walk, entities, sorting)
// and back end (GL set-up, clear, drawing the lists), taken like the others only with r_speeds.
extern uint64_t r_front_usec, r_back_usec;
extern char r_speeds_msg[1024];

// The scene calls the modules reach (R_ClearScene ... R_RenderScene) are declared in r_public.h.
void R_UpdateHWGamma( void );
void R_UpdateSwapInterval( void );
void R_ApplySoftwareGamma( void );
void R_PolyBlend( void );
bool R_WarmUp( const refdef_t *fd );
// Draws the whole world of a newly registered map into one pixel, without dynamic lights and with
// them, so that the driver builds the code of the map's programs while the map loads rather than
// in the frames where its surfaces first come into view; from the end of a registration.
void R_WarmUpPrograms( void );
void R_LightBounds( const vec3_t origin, float intensity, vec3_t mins, vec3_t maxs );

// The hardware gamma ramp for the current r_gamma and r_overbrightbits (256 entries), shared by the
// three colour channels.
void R_BuildGammaRamp( float gamma, int overbrightBits, uint16_t *ramp );

// ---- draw lists ----

struct meshbuffer_t {
	int infokey;
	uint32_t shaderkey;
	uint32_t sortkey;
	uint32_t dlightbits; // batch key: model handle or light bits
	uint32_t shadowbits;
	int vboIndex;
	uint32_t numVerts;
	uint32_t numElems;
	uint32_t firstVBOVert;
	uint32_t firstVBOElem;
};

struct meshsortrec_t {
	uint32_t index;
	uint32_t shaderkey;
	uint32_t sortkey;
	uint32_t dlightbits;
};

struct meshlist_t {
	int num_opaque_meshes;
	int max_opaque_meshes;
	meshbuffer_t *meshbuffer_opaque;
	int max_opaque_sort;
	meshsortrec_t *sort_opaque;
	int num_translucent_meshes;
	int max_translucent_meshes;
	meshbuffer_t *meshbuffer_translucent;
	int max_translucent_sort;
	meshsortrec_t *sort_translucent;
	int num_portal_opaque_meshes;
	int num_portal_translucent_meshes;
	meshbuffer_t **surfmbuffers;
	// One entry per world surface: the next surface drawn by the same vertex-buffer mesh buffer
	// in this view (MB_CHAIN_END after the last), or MB_NOT_CHAINED; a buffer's chain starts at
	// the surface of its info key. Emptied with the surface table.
	int *surfchain;
	// For the surface that starts a chain: the last surface of that chain, where the next one
	// joins, so that the chain keeps the front-to-back order of the world walk.
	int *surfchaintail;
	// One entry per world surface: the dynamic lights that reach it in this view. Its buffer's
	// batch key holds the lights of all its surfaces; the draw gives the light sum only to the
	// surfaces a light reaches. Emptied with the surface table.
	uint32_t *surflightbits;
};
constexpr int MB_NOT_CHAINED = -1, MB_CHAIN_END = -2;

enum {
	MB_MODEL = 0, // world and brush surfaces, model meshes, outlines, planar shadows
	MB_SPRITE = 1,
	MB_POLY = 2,
	MB_CORONA = 3
};

constexpr int MB_ENTITY_SHIFT = 20;
constexpr uint32_t MB_ENTITY_MASK = MAX_ENTITIES - 1; // 11 bits: every entity the scene takes
constexpr int MB_FOG_SHIFT = 2;
constexpr int MB_STYLE_SHIFT = 10;
constexpr int MB_DISTANCE_SHIFT = 12;
constexpr int MIN_OPAQUE_MESHES = 2048;
constexpr int MIN_TRANSLUCENT_MESHES = 1024;

inline int MB_Kind( uint32_t sortkey ) { return sortkey & 3; }
inline int MB_EntityNum( uint32_t sortkey ) { return ( sortkey >> MB_ENTITY_SHIFT ) & MB_ENTITY_MASK; }
inline int MB_ShaderNum( uint32_t shaderkey ) { return shaderkey & ( MAX_SHADERS - 1 ); }
// The distance field of a model mesh or sprite: nearer gives larger values and sorts later.
uint32_t R_PackDistance( float distance );
// The distance field of an opaque world vertex-buffer mesh buffer: the rank of its first
// surface in the front-to-back world walk, so that nearer buffers draw first and hide the
// pixels of the ones behind them before those are shaded.
uint32_t R_PackWalkRank( int rank );

extern meshlist_t r_worldlist, r_portallist, r_skyportallist, r_shadowlist;
extern meshlist_t *r_currentlist;
extern int r_numlistsurfaces;
extern mempool_t *r_meshlistmempool;

meshbuffer_t *R_AddMeshToList( int type, const fog_s *fog, const shader_s *shader, int infokey,
	const mesh_t *mesh, uint16_t numVertexes, uint16_t numElems );
void R_AddModelMeshToList( unsigned int modhandle, const mesh_vbo_t *vbo, const fog_s *fog,
	const shader_s *shader, int meshnum, float distance, int numVerts, int numElems );
int R_MBCmp( const void *a, const void *b );
void R_SortMeshes( void );
void R_DrawMeshes( void );
int R_BatchMeshBuffer( const meshsortrec_t *recs, const meshbuffer_t *buffers, int i, int count );
bool R_MeshOverflow2( const meshbuffer_t *a, const meshbuffer_t *b );
void R_ClearMeshList( meshlist_t *meshlist );
void R_InitMeshLists( void );
void R_FreeMeshLists( void );
void R_AllocWorldMeshLists( void );
int R_ReAllocMeshList( meshbuffer_t **mb, int minMeshes, int maxMeshes );
void R_DrawTriangleOutlines( bool showTris, bool showNormals );

// What the world and model code answers to the draw lists.
int R_FogNum( const fog_s *fog );
int R_WorldSurfaceCount( void );
void R_AddModelMeshOutline( unsigned int modhandle, const fog_s *fog, int meshnum );
// Draws the kind-0 buffers starting at record i; returns the first record not drawn.
int R_DrawModelMeshBuffers( const meshsortrec_t *recs, const meshbuffer_t *buffers, int i, int count );

// ---- the view being drawn ----

enum {
	PASS_MIRROR = 0x1,
	PASS_PORTAL = 0x2,
	PASS_ENVMAP = 0x4,
	PASS_SKYDRAWN = 0x8,
	PASS_SKYPORTAL = 0x10,
	PASS_KEEPVIEWCLUSTER = 0x20,
	PASS_SHADOWMAP = 0x40,
	PASS_FLIPFRONTFACE = 0x80,
	PASS_SHADOWWORLDVISIBLE = 0x100,
	PASS_CLIPPLANE = 0x200,
	PASS_TRIANGLEOUTLINES = 0x400,
	PASS_SHOWNORMALS = 0x800,
	PASS_PVSCULLENTITIES = 0x1000,
	PASS_NOVIS = 0x2000,
	PASS_FACEPLANECULL = 0x4000,
	PASS_NOENTITIES = 0x8000,
	PASS_LIGHTMAPONLY = 0x10000,
	PASS_DRAWFLAT = 0x20000
};
constexpr unsigned int PASS_SECONDARY_MASK = 0x57;

struct viewstate_t {
	unsigned int params; // PASS_ flags
	refdef_t refdef;
	int scissor[4];
	int viewport[4];
	meshlist_t *meshlist;
	uint32_t shadowBits;
	void *shadowGroup;
	entity_t *currententity;
	model_s *currentmodel;
	entity_t *previousentity;
	vec3_t viewOrigin;
	vec3_t viewAxis[3];
	plane_t frustum[6];
	float farClip;
	unsigned int clipFlags;
	vec3_t visMins, visMaxs;
	mat4x4_t objectMatrix;
	mat4x4_t worldviewMatrix;
	mat4x4_t modelviewMatrix;
	mat4x4_t projectionMatrix;
	mat4x4_t worldviewProjectionMatrix;
	float skyMins[2][6], skyMaxs[2][6];
	float lod_dist_scale_for_fov;
	fog_s *fog_eye;
	float fog_dist_to_eye[256];
	vec3_t lodOrigin;
	vec3_t pvsOrigin;
	plane_t clipPlane;
	plane_t portalPlane;
};

extern viewstate_t ri, prevRI;
// The state the last R_RenderView reached before the caller's `ri` came back: nested views
// (shadow maps) read what their view found.
extern viewstate_t r_finishedView;
extern int r_framecount;
extern int r_viewcluster, r_oldviewcluster, r_viewarea;
extern float r_farclip_min, r_farclip_bias;

constexpr int MAX_CATEGORY_ENTITIES = MAX_ENTITIES; // every entity may be of one kind
constexpr int MAX_DEBUG_BOUNDS = 1024;
extern entity_t *r_bmodelentities[MAX_CATEGORY_ENTITIES];
extern int r_numbmodelentities;
extern entity_t *r_nullentities[MAX_CATEGORY_ENTITIES];
extern int r_numnullentities;
extern uint8_t r_entVisBits[MAX_ENTITIES / 8];
extern shader_s *r_outlineShader;
extern vec3_t r_debug_bounds[MAX_DEBUG_BOUNDS][2];
extern int r_num_debug_bounds;


void R_SetupFrame( void );
void R_SetupViewMatrices( void );
void R_SetupFrustum( void );
void R_SetupGL( void );
void R_EndGL( void );
void R_Clear( int bitMask );
void R_SetupProjectionMatrix( const refdef_t *rd, mat4x4_t m );
void R_SetupModelviewMatrix( const refdef_t *rd, mat4x4_t m );
float R_FarClip( void );
void R_CategorizeEntities( void );
void R_CullEntities( void );
void R_DrawEntities( void );
void R_DrawNullEntities( void );
void R_DrawNullModel( void );
void R_InitOutlines( void );
void R_ShutdownOutlines( void );
void R_AddDebugBounds( const vec3_t mins, const vec3_t maxs );
void R_ClearDebugBounds( void );
void R_DrawDebugBounds( void );
void R_RenderDebugSurface( void );
// Colour writes and user clip plane 0 go through these so that a view can put them back.
void R_EnableColorWrites( bool on );
void R_EnableClipPlane( bool on );
// The view's scissor: where the current scissor and the view rectangle overlap.
void R_IntersectScissor( const int *scissor, const refdef_t *fd, int *out );

// ---- culling and occlusion queries ----

constexpr int MAX_OCCLUSION_QUERIES = 4608;
enum { OQ_ENTITY = 0, OQ_CUSTOM = 1, OQ_SHADOWGROUP = 2, OQ_PLANARSHADOW = 3 };

bool R_CullBox( const vec3_t mins, const vec3_t maxs, unsigned int clipflags );
bool R_CullSphere( const vec3_t centre, float radius, unsigned int clipflags );
bool R_VisCullBox( const vec3_t mins, const vec3_t maxs );
bool R_VisCullSphere( const vec3_t centre, float radius );
int R_CullModel( const entity_t *e, const vec3_t mins, const vec3_t maxs, float radius );
bool R_CullSprite( const entity_t *e );
int R_GetOcclusionQueryNum( int type, int key );
bool R_OcclusionQueryIssued( int query );
shader_s *R_OcclusionShader( void );
void R_InitOcclusionQueries( void );
void R_ShutdownOcclusionQueries( void );
void R_BeginOcclusionPass( void );
void R_EndOcclusionPass( void );
void R_AddOccludingSurface( const mesh_t *mesh, bool hasVBO, const shader_s *shader );
int R_IssueOcclusionQuery( int query, entity_t *e, const vec3_t mins, const vec3_t maxs );
unsigned int R_GetOcclusionQueryResult( int query, bool wait );
bool R_GetOcclusionQueryResultBool( int type, int key, bool wait );
void R_RenderOccludingSurfaces( void );

// ---- entity transforms, screen, fog, custom colours, sprites ----

constexpr int NUM_CUSTOMCOLORS = 16;

void R_TransformEntityBBox( const entity_t *e, const vec3_t mins, const vec3_t maxs, vec3_t corners[8],
	bool local );
void R_TransformToScreen_Vec3( const vec3_t in, vec3_t out );
bool R_ScissorForBounds( vec3_t corners[8], int *x, int *y, int *w, int *h );
bool R_ScissorForEntity( const entity_t *e, const vec3_t mins, const vec3_t maxs, int *x, int *y, int *w, int *h );
void R_TransformVectorToScreen( const refdef_t *rd, const vec3_t in, vec2_t out );
fog_s *R_FogForSphere( const vec3_t centre, float radius );
void R_InitCustomColors( void );
void R_ShutdownCustomColors( void );
void R_SetCustomColor( int num, int r, int g, int b );
int R_GetCustomColor( int num );
void R_AddSpritePolyToList( entity_t *e );
bool R_PushSprite( const meshbuffer_t *mb, float rotation, float a, float b, float c, float d );
void R_PushCorona( const meshbuffer_t *mb );
void R_PushFlareSurf( const meshbuffer_t *mb );
const mesh_t *R_SpriteMesh( void );

// ---- what the world, models, polys, portals, shadows and bloom answer to the scene ----

void R_ClearSkeletalCache( void );
bool R_AliasModelLerpTag( orientation_t *orient, const model_s *mod, int oldframe, int frame, float lerpfrac,
	const char *name );
bool R_GlobalFogDistance( float *dist );
void R_WorldClearColor( uint8_t *rgb );
void R_SetupWorldFrame( void );
void R_MarkLeaves( void );
void R_DrawWorld( void );
bool R_WorldVisCullBox( const vec3_t mins, const vec3_t maxs );
bool R_WorldVisCullSphere( const vec3_t centre, float radius );
fog_s *R_WorldFogForSphere( const vec3_t centre, float radius );
void R_ClearSurfOcclusionQueryKeys( void );
void R_SurfIssueOcclusionQueries( void );
void R_CategorizeModelEntity( entity_t *e );
bool R_CullModelEntity( entity_t *e );
void R_AddModelEntityToList( entity_t *e );
void R_AddBrushModelToList( entity_t *e );
void R_DrawCoronas( void );
void R_AddPolysToList( void );
void R_DrawPortals( void );
void R_ClearShadowmaps( void );
void R_CullShadowmapGroups( void );
void R_DrawShadowmaps( void );
bool R_EntityInShadowGroup( int entnum );
shader_s *R_PlanarShadowShader( void );
// True when the entity's planar shadow is not drawn.
bool R_CullPlanarShadow( const entity_t *e, const vec3_t mins, const vec3_t maxs, bool occlusionQuery );
bool R_ShadowGroupDoneByEnclosingView( void );
void R_NarrowShadowmapFov( void );
// The world and the scene's brush models along a segment: the surface hit (null for none), the
// trace in tr.
surface_t *R_TraceLine( trace_t *tr, const vec3_t start, const vec3_t end, int surfumask );
void R_BloomBlend( const refdef_t *fd );

// ---- the world walk and its surfaces ----

#include "ref_gl/world/r_world.h"

void R_RenderView( const refdef_t *fd );
void R_Set2DMode( bool enable );
void R_LoadIdentity( void );
void R_TranslateForEntity( const entity_t *e );
void R_RotateForEntity( const entity_t *e );
bool R_PushSpritePoly( const meshbuffer_t *mb );
bool R_SpriteOverflow( void );
void R_PushPoly( const meshbuffer_t *mb );

// ---- 2D drawing ----

void R_DrawRotatedStretchPic( int x, int y, int w, int h, float s1, float t1, float s2, float t2,
	float angle, const float *color, const shader_s *shader );
void R_DrawStretchRaw( int x, int y, int w, int h, int cols, int rows, const uint8_t *data );
void R_SetScissorRegion( int x, int y, int w, int h );

// ---- tangent vectors ----

void R_BuildTangentVectors( int numVertexes, const vec4_t *xyzArray, const vec4_t *normalsArray,
	const vec2_t *stArray, int numTris, const elem_t *elems, vec4_t *sVectorsArray );

// ---- the back end ----

// Fills the back end's view record from `ri` and the current entity; called before every mesh
// buffer the scene hands over.
void R_ShareViewWithBackend( void );

#include "ref_gl/backend/r_backend.h"
#include "ref_gl/scene/r_shadow.h"
