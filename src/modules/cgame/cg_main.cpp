// Entry of our client game layer: the export table, the models named by configstrings and the
// game commands of every new snapshot. It does the least the client's bridge needs; a later
// layer predicts movement, plays events and draws a full heads-up display.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "modules/cgame/cg_local.h"

cgame_imports_t cgi;
cg_state_t cg;

static cgame_exports_t cg_export;

[[noreturn]] void Sys_Error( const char *format, ... ) {
	char msg[1024];
	va_list argptr;
	va_start( argptr, format );
	vsnprintf( msg, sizeof( msg ), format, argptr );
	va_end( argptr );
	cgi.Error( msg );
	abort();
}

static void CG_Printf( const char *format, ... ) {
	char msg[2048];
	va_list argptr;
	va_start( argptr, format );
	vsnprintf( msg, sizeof( msg ), format, argptr );
	va_end( argptr );
	cgi.Print( msg );
}

void CG_RegisterConfigString( int index ) {
	char name[MAX_CONFIGSTRING_CHARS];
	cgi.GetConfigString( index, name, sizeof( name ) );
	if( index == CS_WORLDMODEL ) {
		if( name[0] ) {
			cgi.R_RegisterWorldModel( name );
			cg.worldRegistered = true;
		}
	} else if( index >= CS_MODELS && index < CS_MODELS + MAX_MODELS ) {
		cg.models[index - CS_MODELS] = name[0] ? cgi.R_RegisterModel( name ) : nullptr;
	}
}

static int CG_API( void ) {
	return CGAME_API_VERSION;
}

static void CG_Init( const char *serverName, unsigned int playerNum, int vidWidth, int vidHeight, bool demoplaying,
	const char *demoName, bool pure, unsigned int snapFrameTime, int protocol, int sharedSeed ) {
	memset( &cg, 0, sizeof( cg ) );
	cg.playerNum = playerNum;
	cg.vidWidth = vidWidth;
	cg.vidHeight = vidHeight;
	cg.snapFrameTime = snapFrameTime;
	CG_RegisterConfigString( CS_WORLDMODEL );
	for( int i = 0; i < MAX_MODELS; i++ )
		CG_RegisterConfigString( CS_MODELS + i );
	cg.font = cgi.SCR_RegisterFont( cgi.Cvar_String( "con_fontSystemSmall" ) );
}

static void CG_Reset( void ) {
	cg.frame = cg.oldFrame = nullptr;
}

static void CG_Shutdown( void ) {
	memset( &cg, 0, sizeof( cg ) );
}

static void CG_ConfigString( int number, const char *value ) {
	CG_RegisterConfigString( number );
}

static void CG_EscapeKey( void ) {
	cgi.Cbuf_ExecuteText( EXEC_APPEND, "menu_open game\n" );
}

static void CG_GetEntitySpatilization( int entNum, vec3_t origin, vec3_t velocity ) {
	if( origin && !CG_EntityOrigin( entNum, origin ) )
		VectorClear( origin );
	if( velocity )
		VectorClear( velocity );
}

static float CG_SetSensitivityScale( const float sens ) {
	return 1.0f;
}

// Game commands of the frame meant for this player: to everyone, or with its bit in the mask.
static void CG_PrintGameCommands( const snapshot_t *frame ) {
	const unsigned int player = cg.playerNum;
	for( int i = 0; i < frame->numgamecommands; i++ ) {
		const snap_gamecommand_t &command = frame->gamecommands[i];
		const bool mine = player < SNAP_TARGET_BYTES * 8 && ( command.targets[player >> 3] & ( 1 << ( player & 7 ) ) );
		if( !command.all && !mine )
			continue;
		if( command.commandOffset < 0 || command.commandOffset >= MAX_GAMECOMMANDS_DATA )
			continue;
		CG_Printf( "%s\n", frame->gamecommandsData + command.commandOffset );
	}
}

static void CG_NewSnapshot( snapshot_t *newSnapshot, snapshot_t *previousSnapshot ) {
	cg.oldFrame = previousSnapshot;
	cg.frame = newSnapshot;
	CG_PrintGameCommands( newSnapshot );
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
