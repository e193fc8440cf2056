// One engine frame: game milliseconds from real ones, the HTTP client, the file system, the
// dedicated console, the server, the client and the matchmaker. A drop error ends the frame.
#include "qcommon/common_local.h"
#include "qcommon/net/http.h"
#include "client/client.h"
#include "matchmaker/mm_public.h"
#include "server/server.h"

#include <cmath>

cvar_t *host_speeds;
cvar_t *log_stats;
cvar_t *timescale;
cvar_t *fixedtime;
cvar_t *com_showtrace;

unsigned int time_before_game, time_after_game;
int c_traces, c_brush_traces, c_pointcontents;
int log_stats_file;

unsigned int Com_GameMsec( unsigned int msec, int fixed, float scale, float *extratime ) {
	if( fixed >= 1 )
		return (unsigned int)fixed;
	if( !( scale >= 0.0f ) )
		return msec; // negative or not a number
	float scaled = scale * (float)msec + *extratime;
	unsigned int gamemsec = (unsigned int)scaled;
	*extratime = scaled - (float)gamemsec;
	return gamemsec;
}

void Com_CloseStatsLog( void ) {
	if( log_stats_file ) {
		FS_FCloseFile( log_stats_file );
		log_stats_file = 0;
	}
}

static void Com_UpdateStatsLog( void ) {
	if( !log_stats->modified )
		return;
	log_stats->modified = false;
	if( log_stats->integer && !log_stats_file ) {
		if( FS_FOpenFile( "stats.log", &log_stats_file, FS_WRITE ) != -1 ) {
			const char *header = "entities,dlights,parts,frame time\n";
			FS_Write( header, strlen( header ), log_stats_file );
		} else {
			log_stats_file = 0;
		}
	} else {
		Com_CloseStatsLog();
	}
}

static void Com_ReadDedicatedConsole( void ) {
	if( !dedicated->integer )
		return;
	while( const char *line = Sys_ConsoleInput() ) {
		Cbuf_AddText( line );
		Cbuf_AddText( "\n" );
	}
	Cbuf_Execute();
}

// The frame's carried state; the dynvar goes with the dynvars at shutdown.
static float extratime;
static uint64_t fc;
static dynvar_t *frametick;

void Com_ForgetFrameState( void ) {
	extratime = 0.0f;
	fc = 0;
	frametick = nullptr;
}

static void Com_RunFrameSteps( unsigned int realmsec ) {
	Com_UpdateStatsLog();
	unsigned int gamemsec = Com_GameMsec( realmsec, fixedtime->integer, timescale->value, &extratime );

	if( com_showtrace->integer ) {
		Com_Printf( "%4i traces %4i brush traces %4i points\n", c_traces, c_brush_traces, c_pointcontents );
		c_traces = c_brush_traces = c_pointcontents = 0;
	}

	zvrcurl_perform();
	FS_Frame();
	Com_ReadDedicatedConsole();
	(void)rand(); // advances the standard generator once per frame

	bool speeds = host_speeds->integer != 0;
	unsigned int time_before = speeds ? Sys_Milliseconds() : 0;
	SV_Frame( realmsec, gamemsec );
	// An error the script module reported inside the game's calls is raised here, in engine
	// code, never through the script library's frames.
	Com_ScriptModule_RaisePendingError();
	unsigned int time_between = speeds ? Sys_Milliseconds() : 0;
	CL_Frame( (int)realmsec, (int)gamemsec );
	Com_ScriptModule_RaisePendingError();
	unsigned int time_after = speeds ? Sys_Milliseconds() : 0;
	if( speeds ) {
		int all = (int)( time_after - time_before );
		int sv = (int)( time_between - time_before );
		int cl = (int)( time_after - time_between );
		int gm = (int)( time_after_game - time_before_game );
		int rf = (int)( time_after_ref - time_before_ref );
		Com_Printf( "all:%3i sv:%3i gm:%3i cl:%3i rf:%3i\n", all, sv - gm, gm, cl - rf, rf );
	}

	MM_Frame( (int)realmsec );

	if( !frametick )
		frametick = Dynvar_Lookup( "frametick" );
	if( frametick )
		Dynvar_CallListeners( frametick, &fc );
	fc++;
}

void Qcommon_Frame( unsigned int realmsec ) {
	try {
		Com_RunFrameSteps( realmsec );
	} catch( const ComDropError & ) {
		Com_FinishDropError();   // the next frame starts afresh
	}
}
