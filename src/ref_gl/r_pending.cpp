// Stand-ins for the renderer modules that are not built yet. Their start-up, shutdown and
// registration entries have nothing to set up or free; their services and commands refuse.
#include "ref_gl/r_backend.h"

#define R_NOT_BUILT_COMMAND( name ) \
	void name( void ) { \
		Com_Printf( "%s: not built yet\n", Cmd_Argv( 0 ) ); \
	}

R_NOT_BUILT_COMMAND( Mod_Modellist_f )
R_NOT_BUILT_COMMAND( R_EnvShot_f )

#undef R_NOT_BUILT_COMMAND

// Modules without anything to start, stop or free yet.

void R_InitMeshLists( void ) {}
void R_FreeMeshLists( void ) {}
void R_InitModels( void ) {}
void R_ShutdownModels( void ) {}
void R_FreeUnusedModels( void ) {}
void R_ClearScene( void ) {}
void R_InitSkeletalCache( void ) {}
void R_ShutdownSkeletalCache( void ) {}
void R_InitOcclusionQueries( void ) {}
void R_ShutdownOcclusionQueries( void ) {}
void R_InitCoronas( void ) {}
void R_ShutdownCoronas( void ) {}
void R_InitOutlines( void ) {}
void R_ShutdownOutlines( void ) {}
void R_InitShadows( void ) {}
void R_ShutdownShadows( void ) {}
void R_InitCustomColors( void ) {}
void R_ShutdownCustomColors( void ) {}

void R_DrawStretchPic( int x, int y, int w, int h, float s1, float t1, float s2, float t2,
	const float *color, const shader_s *shader ) {
	Com_Error( ERR_DROP, "R_DrawStretchPic: the renderer is not built yet" );
}

void R_DrawStretchPoly( const poly_s *poly, float x_offset, float y_offset ) {
	Com_Error( ERR_DROP, "R_DrawStretchPoly: the renderer is not built yet" );
}

// The map's configuration, filled by the model code once it loads maps: none has deluxe maps yet.
mapconfig_t mapConfig;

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
