// Stand-ins for the renderer modules that are not built yet. Their start-up, shutdown and
// registration entries have nothing to set up or free; their services and commands refuse.
#include "ref_gl/r_scene.h"

// Modules without anything to start, stop or free yet.
void R_InitSkeletalCache( void ) {}
void R_ShutdownSkeletalCache( void ) {}
void R_InitCoronas( void ) {}
void R_ShutdownCoronas( void ) {}
void R_InitShadows( void ) {}
void R_ShutdownShadows( void ) {}

// ---- the world, models, polys, portals, shadows and bloom as the scene asks for them ----
// Without a world model (none can be registered yet) the world's answers are those of an empty
// scene; whatever needs a module that is missing says so once.

void R_ClearSkeletalCache( void ) {}

bool R_AliasModelLerpTag( orientation_t *orient, const model_s *mod, int oldframe, int frame, float lerpfrac,
	const char *name ) {
	R_NotBuiltOnce( "R_LerpTag" );
	return false;
}

bool R_GlobalFogDistance( float *dist ) {
	return false;
}

void R_WorldClearColor( uint8_t *rgb ) {}

void R_SetupWorldFrame( void ) {
	R_NotBuiltOnce( "world" );
}

void R_MarkLeaves( void ) {
	if( r_worldmodel && !( ri.refdef.rdflags & SCENEFLAG_NOWORLDMODEL ) )
		R_NotBuiltOnce( "world" );
}

void R_DrawWorld( void ) {
	if( r_worldmodel && !( ri.refdef.rdflags & SCENEFLAG_NOWORLDMODEL ) )
		R_NotBuiltOnce( "world" );
}

bool R_WorldVisCullBox( const vec3_t mins, const vec3_t maxs ) {
	R_NotBuiltOnce( "world" );
	return false;
}

bool R_WorldVisCullSphere( const vec3_t centre, float radius ) {
	R_NotBuiltOnce( "world" );
	return false;
}

fog_s *R_WorldFogForSphere( const vec3_t centre, float radius ) {
	return nullptr;
}

int R_FogNum( const fog_s *fog ) {
	R_NotBuiltOnce( "fog" );
	return 0;
}

int R_WorldSurfaceCount( void ) {
	return 0;
}

void R_ClearSurfOcclusionQueryKeys( void ) {}
void R_SurfIssueOcclusionQueries( void ) {}

void R_CategorizeModelEntity( entity_t *e ) {
	R_NotBuiltOnce( "models" );
}

bool R_CullModelEntity( entity_t *e ) {
	R_NotBuiltOnce( "models" );
	return true;
}

void R_AddModelEntityToList( entity_t *e ) {
	R_NotBuiltOnce( "models" );
}

void R_AddBrushModelToList( entity_t *e ) {
	R_NotBuiltOnce( "models" );
}

int R_DrawModelMeshBuffers( const meshsortrec_t *recs, const meshbuffer_t *buffers, int i, int count ) {
	R_NotBuiltOnce( "models" );
	return i + 1;
}

void R_PushFlareSurf( const meshbuffer_t *mb ) {
	R_NotBuiltOnce( "flares" );
}

void R_DrawCoronas( void ) {
	if( r_numDlights )
		R_NotBuiltOnce( "coronas" );
}

void R_AddPolysToList( void ) {
	if( r_numPolys )
		R_NotBuiltOnce( "polys" );
}

void R_PushPoly( const meshbuffer_t *mb ) {
	R_NotBuiltOnce( "polys" );
}

void R_ClearShadowmaps( void ) {}

void R_CullShadowmapGroups( void ) {}

void R_DrawShadowmaps( void ) {
	if( r_shadows->integer >= 2 )
		R_NotBuiltOnce( "shadows" );
}

bool R_EntityInShadowGroup( int entnum ) {
	return false;
}

bool R_ShadowGroupDoneByEnclosingView( void ) {
	return true;
}

void R_NarrowShadowmapFov( void ) {
	R_NotBuiltOnce( "shadows" );
}

void R_RenderDebugSurface( void ) {
	if( r_worldmodel && !( ri.refdef.rdflags & SCENEFLAG_NOWORLDMODEL ) &&
		( r_speeds->integer == 4 || r_speeds->integer == 5 ) )
		R_NotBuiltOnce( "world" );
}
