// Stand-ins for the renderer modules that are not built yet. Their start-up, shutdown and
// registration entries have nothing to set up or free; their services and commands refuse.
#include "ref_gl/r_model_entity.h"

// Modules without anything to start, stop or free yet.

// ---- the world, models, polys, portals, shadows and bloom as the scene asks for them ----
// Without a world model (none can be registered yet) the world's answers are those of an empty
// scene; whatever needs a module that is missing says so once.

// No shadow-map view runs before the shadow groups exist.
uint32_t R_ShadowGroupBit( void ) {
	R_NotBuiltOnce( "shadows" );
	return 0;
}

const uint8_t *R_ShadowGroupVis( void ) {
	R_NotBuiltOnce( "shadows" );
	return nullptr;
}

void R_PushFlareSurf( const meshbuffer_t *mb ) {
	R_NotBuiltOnce( "flares" );
}

void R_RenderDebugSurface( void ) {
	if( r_worldmodel && !( ri.refdef.rdflags & SCENEFLAG_NOWORLDMODEL ) &&
		( r_speeds->integer == 4 || r_speeds->integer == 5 ) )
		R_NotBuiltOnce( "world" );
}
