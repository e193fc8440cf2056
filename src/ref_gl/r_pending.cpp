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

// The sky: nothing of it is projected or drawn yet.
void R_ClearSky( void ) {}

bool R_AddSkySurface( const surface_t *surf ) {
	R_NotBuiltOnce( "sky" );
	return false;
}

bool R_DrawSky( shader_s *shader ) {
	R_NotBuiltOnce( "sky" );
	return false;
}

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

bool R_AddShadowCaster( entity_t *e ) {
	if( r_shadows->integer == 3 )
		R_NotBuiltOnce( "shadows" );
	return false;
}

bool R_CullPlanarShadow( const entity_t *e, const vec3_t mins, const vec3_t maxs, bool occlusionQuery ) {
	R_NotBuiltOnce( "shadows" );
	return true;
}

shader_t *R_PlanarShadowShader( void ) {
	R_NotBuiltOnce( "shadows" );
	return nullptr;
}
