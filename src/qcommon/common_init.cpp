// Engine start-up in its fixed order, the common shutdown and the orderly quit.
// Every error during start-up is fatal: a drop error is caught here and ends the process.
#include "qcommon/common_local.h"
#include "qcommon/net/http.h"
#include "client/client.h"
#include "matchmaker/mm_public.h"
#include "qcommon/collision/collision.h"
#include "qcommon/net/network.h"
#include "qcommon/modules.h"
#include "server/server.h"

cvar_t *dedicated;
cvar_t *developer;
cvar_t *tv_server;
cvar_t *mm_server;
cvar_t *versioncvar;
cvar_t *revisioncvar;

static cvar_t *com_introPlayed3;

static bool dynvars_initialized;
static bool commands_intialized;
// Set by the common shutdown, so that a shutdown reached again from inside it stops; a new
// start clears it.
static bool com_isdown;

void Com_FormatUptime( uint64_t us, char *out, size_t size ) {
	// hours are not wrapped: a server up for 100 hours shows three digits
	Q_snprintfz( out, size, "%02llu:%02d:%02d.%06d", (unsigned long long)( us / 3600000000ULL ),
		(int)( ( us / 60000000ULL ) % 60 ), (int)( ( us / 1000000ULL ) % 60 ), (int)( us % 1000000ULL ) );
}

static dynvar_get_status_t Com_Sys_Uptime_f( void **val ) {
	static char uptime[64];
	Com_FormatUptime( Sys_Microseconds(), uptime, sizeof( uptime ) );
	*val = uptime;
	return DYNVAR_GET_OK;
}

static void Com_Quit_f( void ) {
	Com_Quit();
}

void Qcommon_InitCommands( void ) {
	assert( !commands_intialized );
	Cmd_AddCommand( "irc_connect", Irc_Connect_f );
	Cmd_AddCommand( "irc_disconnect", Irc_Disconnect_f );
	if( dedicated->integer )
		Cmd_AddCommand( "quit", Com_Quit_f );
	commands_intialized = true;
}

void Qcommon_ShutdownCommands( void ) {
	if( !commands_intialized )
		return;
	Cmd_RemoveCommand( "irc_connect" );
	Cmd_RemoveCommand( "irc_disconnect" );
	if( dedicated && dedicated->integer )
		Cmd_RemoveCommand( "quit" );
	commands_intialized = false;
}

static void Com_CreateDynvars( void ) {
	Dynvar_Create( "sys_uptime", true, Com_Sys_Uptime_f, DYNVAR_READONLY );
	Dynvar_Create( "frametick", false, DYNVAR_WRITEONLY, DYNVAR_READONLY );
	Dynvar_Create( "quit", false, DYNVAR_WRITEONLY, DYNVAR_READONLY );
	Dynvar_Create( "irc_connected", false, Irc_GetConnected_f, Irc_SetConnected_f );
}

static void Com_QueueStartupScripts( void ) {
	Cbuf_AddText( "exec default.cfg\n" );
	if( !dedicated->integer ) {
		Cbuf_AddText( "exec config.cfg\n" );
		Cbuf_AddText( "exec autoexec.cfg\n" );
	} else if( mm_server->integer ) {
		Cbuf_AddText( "exec mmaker_autoexec.cfg\n" );
	} else if( tv_server->integer ) {
		Cbuf_AddText( "exec tvserver_autoexec.cfg\n" );
	} else {
		Cbuf_AddText( "exec dedicated_autoexec.cfg\n" );
	}
}

static void Com_RegisterStartupCvars( void ) {
	host_speeds = Cvar_Get( "host_speeds", "0", 0 );
	log_stats = Cvar_Get( "log_stats", "0", 0 );
	developer = Cvar_Get( "developer", "0", 0 );
	timescale = Cvar_Get( "timescale", "1.0", CVAR_CHEAT );
	fixedtime = Cvar_Get( "fixedtime", "0", CVAR_CHEAT );
	const char *logname = tv_server->integer ? "tvconsole.log" : dedicated->integer ? "zvrconsole.log" : "";
	logconsole = Cvar_Get( "logconsole", logname, CVAR_ARCHIVE );
	logconsole_append = Cvar_Get( "logconsole_append", "1", CVAR_ARCHIVE );
	logconsole_flush = Cvar_Get( "logconsole_flush", "0", CVAR_ARCHIVE );
	logconsole_timestamp = Cvar_Get( "logconsole_timestamp", "0", CVAR_ARCHIVE );
	com_showtrace = Cvar_Get( "com_showtrace", "0", 0 );
	com_introPlayed3 = Cvar_Get( "com_introPlayed3", "0", CVAR_ARCHIVE );
	// no public IRC network of our own: an operator sets one
	Cvar_Get( "irc_server", "", CVAR_ARCHIVE );
	Cvar_Get( "irc_port", "6667", CVAR_ARCHIVE );
	Cvar_Get( "irc_nick", "ArdvexPlayer", CVAR_ARCHIVE );
	Cvar_Get( "irc_user", "ArdvexUser", CVAR_ARCHIVE );
	Cvar_Get( "irc_password", "", CVAR_CREDENTIAL );
	Cvar_Get( "gamename", APPLICATION, CVAR_READONLY );
	versioncvar = Cvar_Get( "version", APP_VERSION_FULL, CVAR_READONLY | CVAR_SERVERINFO );
	revisioncvar = Cvar_Get( "revision", SVN_RevString(), CVAR_READONLY );
}

static void Qcommon_InitSteps( int argc, char **argv ) {
	com_isdown = false;
	Com_ScriptModule_AllowLoad();
	Memory_Init();
	COM_InitArgv( argc, argv );
	Swap_Init();
	Cbuf_Init();
	Cmd_PreInit();
	Cvar_PreInit();
	Dynvar_PreInit();
	Cmd_Init();
	Cvar_Init();
	Dynvar_Init();
	dynvars_initialized = true;
	zvrcurl_init();
	Key_Init();

	// the command line's +set groups first, so that they reach the file system's cvars
	Cbuf_AddEarlyCommands( false );
	Cbuf_Execute();

	Com_CreateDynvars();
	Sys_InitDynvars();
	CL_InitDynvars();

	tv_server = Cvar_Get( "tv_server", "0", CVAR_NOSET );
	dedicated = Cvar_Get( "dedicated", "0", CVAR_NOSET );
	mm_server = Cvar_Get( "mm_server", "0", CVAR_READONLY );

	FS_Init();
	Com_QueueStartupScripts();
	// the command line again, after the scripts, so that it wins over them
	Cbuf_AddEarlyCommands( true );
	Cbuf_Execute();

	// the scripts may have changed the game folder, where the module copies lie
	Com_RemoveStaleModuleFolders();

	Memory_InitCommands();
	Qcommon_InitCommands();
	Com_RegisterStartupCvars();

	Sys_Init();
	NET_Init();
	Netchan_Init();
	CM_Init();
	// the script module is loaded by the first script that needs it (Com_asGetAngelExport)
	MM_Init();
	SV_Init();
	CL_Init();
	SCR_EndLoadingPlaque();

	if( Cbuf_AddLateCommands() ) {
		SCR_EndLoadingPlaque();
	} else if( !dedicated->integer && !com_introPlayed3->integer ) {
		Cvar_ForceSet( com_introPlayed3->name, "1" );
		Cbuf_AddText( "cinematic intro.roq\n" );
	}

	Com_Printf( "\n====== %s Initialized ======\n", APPLICATION );
	Cbuf_Execute();
}

void Qcommon_Init( int argc, char **argv ) {
	try {
		Qcommon_InitSteps( argc, argv );
	} catch( const ComDropError & ) {
		Com_FailStartup();
	}
}

void Com_QuitSteps( void ) {
	if( dynvars_initialized ) {
		dynvar_t *quit = Dynvar_Lookup( "quit" );
		if( quit ) {
			Dynvar_CallListeners( quit, nullptr );
			Dynvar_Destroy( quit );
		}
	}
	SV_Shutdown( "Server quit\n" );
	CL_Shutdown();
	MM_Shutdown();
	Com_CloseConsoleLog();
}

void Com_Quit( void ) {
	Com_QuitSteps();
	Sys_Quit();
}

// Forgets every cvar handle: the records go with the cvar system.
static void Com_ForgetCvars( void ) {
	dedicated = developer = tv_server = mm_server = versioncvar = revisioncvar = nullptr;
	host_speeds = log_stats = timescale = fixedtime = com_showtrace = com_introPlayed3 = nullptr;
}

void Qcommon_Shutdown( void ) {
	if( com_isdown ) {
		printf( "Recursive shutdown\n" );
		return;
	}
	com_isdown = true;

	Com_ScriptModule_Shutdown();
	CM_Shutdown();
	Netchan_Shutdown();
	NET_Shutdown();
	Key_Shutdown();
	Qcommon_ShutdownCommands();
	Memory_ShutdownCommands();

	Com_CloseStatsLog();
	Com_CloseConsoleLog();
	Com_ForgetConsoleLog();

	FS_Shutdown();
	zvrcurl_cleanup();
	Dynvar_Shutdown();
	dynvars_initialized = false;
	Com_ForgetFrameState();
	Com_ForgetCvars(); // the records go now: prints during the cvar shutdown must not read them
	Cvar_Shutdown();
	Cmd_Shutdown();
	Cbuf_Shutdown();
	Memory_Shutdown();
}
