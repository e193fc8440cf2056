// Entry of our client game layer: the export table, start and shutdown, the configstrings and
// every new snapshot (entities, events, game commands, the prediction's reference).
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "modules/cgame/cg_local.h"

cgame_imports_t cgi;
cg_state_t cg;
cvar_t *cg_predict, *cg_showMiss, *cg_showfps, *cg_showHelp;
// 1: the player asks to join the match at the first snapshot that shows him a spectator, once
// (a start that puts the player straight into the match sets it; the game keeps him in it from
// one match to the next)
static cvar_t *cg_joinmatch;

static cgame_exports_t cg_export;

void CG_Printf( const char *format, ... ) {
	char msg[2048];
	va_list argptr;
	va_start( argptr, format );
	vsnprintf( msg, sizeof( msg ), format, argptr );
	va_end( argptr );
	cgi.Print( msg );
}

void CG_Error( const char *format, ... ) {
	char msg[1024];
	va_list argptr;
	va_start( argptr, format );
	vsnprintf( msg, sizeof( msg ), format, argptr );
	va_end( argptr );
	cgi.Error( msg );
	abort();   // the engine's error slot never returns
}

int CG_MatchState( void ) {
	return gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE];
}

bool CG_ViewingOwnPlayer( void ) {
	return cg.frame && cg.frame->playerState.POVnum == cg.playerNum + 1;
}

static int CG_API( void ) {
	return CGAME_API_VERSION;
}

static void CG_Init( const char *serverName, unsigned int playerNum, int vidWidth, int vidHeight, bool demoplaying,
	const char *demoName, bool pure, unsigned int snapFrameTime, int protocol, int sharedSeed ) {
	memset( &cg, 0, sizeof( cg ) );
	memset( cg_entities, 0, sizeof( cg_entities ) );
	cg.playerNum = playerNum;
	cg.vidWidth = vidWidth;
	cg.vidHeight = vidHeight;
	cg.snapFrameTime = snapFrameTime ? snapFrameTime : 1;
	cg.demoPlaying = demoplaying;

	cg_predict = cgi.Cvar_Get( "cg_predict", "1", 0 );
	cg_showMiss = cgi.Cvar_Get( "cg_showMiss", "0", 0 );
	cg_showfps = cgi.Cvar_Get( "cg_showfps", "0", CVAR_ARCHIVE );
	cg_showHelp = cgi.Cvar_Get( "cg_showHelp", "1", CVAR_ARCHIVE );
	cg_joinmatch = cgi.Cvar_Get( "cg_joinmatch", "0", 0 );

	CG_InitGameShared();
	CG_RegisterMedia();
	CG_RegisterConfigString( CS_WORLDMODEL );
	for( int i = 0; i < MAX_MODELS; i++ )
		CG_RegisterConfigString( CS_MODELS + i );
	for( int i = 0; i < MAX_SOUNDS; i++ )
		CG_RegisterConfigString( CS_SOUNDS + i );
	for( int i = 0; i < MAX_IMAGES; i++ )
		CG_RegisterConfigString( CS_IMAGES + i );
	for( int i = 0; i < MAX_SKINFILES; i++ )
		CG_RegisterConfigString( CS_SKINFILES + i );
	for( int i = 0; i < MAX_LIGHTSTYLES; i++ )
		CG_RegisterConfigString( CS_LIGHTS + i );
	CG_RegisterConfigString( CS_MAXCLIENTS );
	CG_ClearAnnouncer();
	CG_ClearEffects();
	CG_ClearMessages();
	CG_ResetPrediction();
	CG_ResetSpectatorInput();

	CG_InitCommands();
}

static void CG_Reset( void ) {
	cg.frame = cg.oldFrame = nullptr;
	memset( cg_entities, 0, sizeof( cg_entities ) );
	CG_ClearEffects();
	CG_ClearMessages();
	CG_ResetPrediction();
	CG_ResetSpectatorInput();
}

static void CG_Shutdown( void ) {
	CG_ShutdownCommands();
	memset( &cg, 0, sizeof( cg ) );
}

static void CG_ConfigString( int number, const char *value ) {
	if( number >= CS_GAMECOMMANDS && number < CS_GAMECOMMANDS + MAX_GAMECOMMANDS )
		CG_RegisterGameCommand( number - CS_GAMECOMMANDS );
	else
		CG_RegisterConfigString( number );
}

// The menu over the match offers what applies: Ready to a player in the warmup (the hint on
// screen sends him there), joining (a team in team games) to a spectator, spectating to a
// player, and neither over a demo. It is told the facts; the menu chooses its items from them.
static void CG_EscapeKey( void ) {
	if( !cg.frame || cg.demoPlaying ) {
		cgi.Cbuf_ExecuteText( EXEC_APPEND, cg.demoPlaying ? "menu_open game demo 1\n" : "menu_open game\n" );
		return;
	}
	const int team = cg.frame->playerState.stats[STAT_REALTEAM];
	const bool ready = CG_MatchState() == MATCH_STATE_WARMUP && team > TEAM_SPECTATOR;
	const bool teams = ( gs.gameState.stats[GAMESTATE_STAT_FLAGS] & MATCHFLAG_TEAM_BASED ) != 0;
	cgi.Cbuf_ExecuteText( EXEC_APPEND, va( "menu_open game team %i%s%s\n", team, teams ? " teams 1" : "",
		ready ? " ready 1" : "" ) );
}

static void CG_GetEntitySpatilization( int entNum, vec3_t origin, vec3_t velocity ) {
	if( origin && !CG_EntityOrigin( entNum, origin ) )
		VectorClear( origin );
	if( velocity ) {
		if( entNum >= 0 && entNum < MAX_EDICTS )
			VectorCopy( cg_entities[entNum].velocity, velocity );
		else
			VectorClear( velocity );
	}
}

static float CG_SetSensitivityScale( const float sens ) {
	return 1.0f;
}

static void CG_JoinMatchOnce( const snapshot_t *frame ) {
	if( cg.demoPlaying || !cg_joinmatch || !cg_joinmatch->integer ||
		frame->playerState.stats[STAT_REALTEAM] != TEAM_SPECTATOR )
		return;
	cgi.Cvar_Set( "cg_joinmatch", "0" );
	cgi.Cbuf_ExecuteText( EXEC_APPEND, "cmd join\n" );
}

static void CG_NewSnapshot( snapshot_t *newSnapshot, snapshot_t *previousSnapshot ) {
	// a previous frame of another level or older than the entities' records cannot be blended
	if( previousSnapshot && ( !previousSnapshot->valid || previousSnapshot->serverTime > newSnapshot->serverTime ) )
		previousSnapshot = nullptr;
	cg.oldFrame = previousSnapshot;
	cg.frame = newSnapshot;
	cg.newSnapshot = true;
	gs.gameState = newSnapshot->gameState;

	CG_UpdateEntities( newSnapshot, previousSnapshot );
	CG_PredictionNewSnapshot();
	CG_FireEntityEvents( newSnapshot );
	CG_FirePlayerStateEvents( &newSnapshot->playerState );
	CG_ExecuteGameCommands( newSnapshot );
	CG_JoinMatchOnce( newSnapshot );
}

extern "C" __attribute__( ( visibility( "default" ) ) ) cgame_exports_t *GetCGameAPI( cgame_imports_t *imports ) {
	cgi = *imports;

	cg_export.API = CG_API;
	cg_export.Init = CG_Init;
	cg_export.Reset = CG_Reset;
	cg_export.Shutdown = CG_Shutdown;
	cg_export.ConfigString = CG_ConfigString;
	cg_export.EscapeKey = CG_EscapeKey;
	cg_export.GetEntitySpatilization = CG_GetEntitySpatilization;
	cg_export.SetSensitivityScale = CG_SetSensitivityScale;
	cg_export.unused8 = nullptr;
	cg_export.RenderView = CG_RenderView;
	cg_export.NewSnapshot = CG_NewSnapshot;
	return &cg_export;
}
