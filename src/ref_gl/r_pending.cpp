// Stand-ins for the renderer modules that are not built yet. Their start-up, shutdown and
// registration entries have nothing to set up or free; their services and commands refuse.
#include "ref_gl/r_model_entity.h"

#define R_NOT_BUILT_COMMAND( name ) \
	void name( void ) { \
		Com_Printf( "%s: not built yet\n", Cmd_Argv( 0 ) ); \
	}

R_NOT_BUILT_COMMAND( R_EnvShot_f )

#undef R_NOT_BUILT_COMMAND

// Modules without anything to start, stop or free yet.
void R_InitSkeletalCache( void ) {}
void R_ShutdownSkeletalCache( void ) {}
void R_InitCoronas( void ) {}
void R_ShutdownCoronas( void ) {}
void R_InitShadows( void ) {}
void R_ShutdownShadows( void ) {}

// Sky domes come with the sky code; until then a sky shader has no dome.
skydome_s *R_CreateSkydome( float skyheight, shader_s **farboxShaders, shader_s **nearboxShaders ) {
	static bool warned;
	if( !warned )
		Com_Printf( "R_CreateSkydome: not built yet\n" );
	warned = true;
	return nullptr;
}
void R_FreeSkydome( skydome_s *skydome ) {}
void R_TouchSkydome( skydome_s *skydome ) {}

// ---- the world, models, polys, portals, shadows and bloom as the scene asks for them ----
// Without a world model (none can be registered yet) the world's answers are those of an empty
// scene; whatever needs a module that is missing says so once.

void R_ClearSkeletalCache( void ) {}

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

void R_AddBrushModelToList( entity_t *e ) {
	R_NotBuiltOnce( "models" );
}

bool R_CullBrushModel( entity_t *e ) {
	R_NotBuiltOnce( "brush models" );
	return true;
}

int R_DrawBrushMeshBuffers( const meshsortrec_t *recs, const meshbuffer_t *buffers, int i, int count ) {
	R_NotBuiltOnce( "world surfaces" );
	return i + 1;
}

bool R_CullSkeletalModel( entity_t *e ) {
	R_NotBuiltOnce( "skeletal models" );
	return true;
}

void R_AddSkeletalModelToList( entity_t *e ) {
	R_NotBuiltOnce( "skeletal models" );
}

void R_DrawSkeletalModel( const meshbuffer_t *mb ) {
	R_NotBuiltOnce( "skeletal models" );
}

bool R_AddShadowCaster( entity_t *e ) {
	if( r_shadows->integer == 3 )
		R_NotBuiltOnce( "shadows" );
	return false;
}

bool R_CullPlanarShadow( entity_t *e, const vec3_t mins, const vec3_t maxs, bool occlusionQuery ) {
	R_NotBuiltOnce( "shadows" );
	return true;
}

shader_t *R_PlanarShadowShader( void ) {
	R_NotBuiltOnce( "shadows" );
	return nullptr;
}

uint32_t R_ShadowGroupBit( void ) {
	R_NotBuiltOnce( "shadows" );
	return 0;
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

void R_DrawPortals( void ) {
	if( ri.meshlist->num_portal_opaque_meshes || ri.meshlist->num_portal_translucent_meshes )
		R_NotBuiltOnce( "portals" );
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

void R_BloomBlend( const refdef_t *fd ) {
	if( r_bloom->integer && ( fd->rdflags & SCENEFLAG_BLOOM ) )
		R_NotBuiltOnce( "bloom" );
}
