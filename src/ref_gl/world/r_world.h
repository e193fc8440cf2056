// The world of a view: the walk of the map's tree from the view's cluster, the culls of single
// surfaces and brush models, the surfaces that go into the draw list, and what the walk asks of
// the sky, the dynamic lights, the shadow groups and the traces. Called by the view (scene/);
// the map loaders and lightmaps that fill the world record are declared in models/r_model.h.
// Included by r_scene.h, whose scene records it uses: include r_scene.h.
#pragma once

// ---- the world walk and its surfaces ----
struct surface_t;
struct bspnode_t;
struct trace_t;
constexpr int MAX_SURF_QUERIES = 480;
extern int r_pvsframecount;
extern surface_t *r_debug_surface;

void R_RecursiveWorldNode( bspnode_t *node, unsigned int clipflags, uint32_t dlightbits );
void R_MarkLeafSurfaces( surface_t **mark, unsigned int clipflags, uint32_t dlightbits );
meshbuffer_t *R_AddSurfaceToList( surface_t *surf, unsigned int clipflags );
bool R_CullSurface( const surface_t *surf, unsigned int clipflags );
float R_BrushModelBBox( const entity_t *e, vec3_t mins, vec3_t maxs, bool *rotated );
bool R_CullBrushModel( const entity_t *e );
void R_CalcDistancesToFogVolumes( void );
int R_SurfOcclusionQueryKey( const entity_t *e, const surface_t *surf );
surface_t *R_TraceLine( trace_t *tr, const vec3_t start, const vec3_t end, int surfumask );

// What the world walk asks of the sky, the dynamic lights, the shadow groups and the traces.
void R_ClearSky( void );
bool R_AddSkySurface( const surface_t *surf );
bool R_DrawSky( shader_s *shader );
bool R_SurfPotentiallyLit( const surface_t *surf );
uint32_t R_AddSurfDlighbits( const surface_t *surf, uint32_t dlightbits );
uint32_t R_ShadowGroupBit( void );           // the bit of the shadow-map view's group
const uint8_t *R_ShadowGroupVis( void );     // its cluster row, or null
surface_t *R_TransformedTraceLine( trace_t *tr, const vec3_t start, const vec3_t end, entity_t *test,
	int surfumask );
void R_DrawAliasModel( const meshbuffer_t *mb );
void R_DrawSkeletalModel( const meshbuffer_t *mb );
