// Stand-ins for the renderer modules that are not built yet. Their start-up, shutdown and
// registration entries have nothing to set up or free; their services and commands refuse.
#include "ref_gl/r_scene.h"
#include "gameshared/q_collision.h"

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

bool R_AliasModelLerpTag( orientation_t *orient, const model_s *mod, int oldframe, int frame, float lerpfrac,
	const char *name ) {
	R_NotBuiltOnce( "R_LerpTag" );
	return false;
}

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

void R_DrawAliasModel( const meshbuffer_t *mb ) {
	R_NotBuiltOnce( "models" );
}

void R_DrawSkeletalModel( const meshbuffer_t *mb ) {
	R_NotBuiltOnce( "models" );
}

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

// Dynamic lights reach no surface until they are built.
bool R_SurfPotentiallyLit( const surface_t *surf ) {
	R_NotBuiltOnce( "dynamic lights" );
	return false;
}

uint32_t R_AddSurfDlighbits( const surface_t *surf, uint32_t dlightbits ) {
	R_NotBuiltOnce( "dynamic lights" );
	return 0;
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

// Traces against the faces of the world and of brush models come with the decal code.
surface_t *R_TransformedTraceLine( trace_t *tr, const vec3_t start, const vec3_t end, entity_t *test,
	int surfumask ) {
	R_NotBuiltOnce( "R_TransformedTraceLine" );
	memset( tr, 0, sizeof( *tr ) );
	tr->fraction = 1;
	VectorCopy( end, tr->endpos );
	tr->ent = -1;
	return nullptr;
}

void R_BloomBlend( const refdef_t *fd ) {
	if( r_bloom->integer && ( fd->rdflags & SCENEFLAG_BLOOM ) )
		R_NotBuiltOnce( "bloom" );
}
