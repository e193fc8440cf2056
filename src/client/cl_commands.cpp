// The client's own cvars and its 24 console commands, and the player colour made up on a
// first start.
#include "client/cl_local.h"

#include <ctime>

// CL_InitLocal sets the disconnected state, registers the cvars, then the commands, and last makes
// sure the player has a colour. CL_ShutdownLocal walks the same command table to take the commands
// away again, so a new row is handled at both ends. The pointers here start out null and are
// filled during registration, so code that reads through them must run after CL_InitLocal. Cvars
// registered without keeping the result are reached by name, as "color" is below.
cvar_t *cl_stereo_separation, *cl_stereo, *cl_maxfps, *cl_sleep, *cl_pps, *cl_compresspackets;
cvar_t *cl_extrapolationTime, *cl_extrapolate, *cl_shownet, *cl_timeout, *cl_timedemo;
cvar_t *cl_demoavi_video, *cl_demoavi_audio, *cl_demoavi_fps, *cl_demoavi_scissor;
cvar_t *cl_rcon_password, *cl_rcon_address, *cl_debug_serverCmd, *cl_debug_timeDelta;
cvar_t *cl_downloads, *cl_downloads_from_web, *cl_downloads_from_web_timeout;
cvar_t *cl_download_maxtotal;
cvar_t *cl_download_allow_modules, *cl_download_maxsize, *cl_checkForUpdate, *cl_updateUrl;
cvar_t *cl_host_speeds, *cl_log_stats, *cl_timescale;

struct cl_command_t {
	const char *name;
	xcommand_t func;
};

// Each row ties a console name to its handler. The row order carries no meaning, but the names
// must be distinct, since removal goes by name alone.
static const cl_command_t cl_commands[] = {
	{ "s_restart", CL_S_Restart_f },
	{ "cmd", CL_ForwardToServer_f },
	{ "requestservers", CL_GetServers_f },
	{ "getinfo", CL_QueryGetInfoMessage_f },
	{ "getstatus", CL_QueryGetStatusMessage_f },
	{ "userinfo", CL_Userinfo_f },
	{ "disconnect", CL_Disconnect_f },
	{ "record", CL_Record_f },
	{ "stop", CL_Stop_f },
	{ "quit", CL_Quit_f },
	{ "connect", CL_Connect_f },
	{ "reconnect", CL_Reconnect_f },
	{ "rcon", CL_Rcon_f },
	{ "writeconfig", CL_WriteConfig_f },
	{ "showip", CL_ShowIP_f },
	{ "demo", CL_PlayDemo_f },
	{ "demoavi", CL_PlayDemoToAvi_f },
	{ "next", CL_SetNext_f },
	{ "pingserver", CL_PingServer_f },
	{ "demopause", CL_PauseDemo_f },
	{ "demojump", CL_DemoJump_f },
	{ "showserverip", CL_ShowServerIP_f },
	{ "downloadstatus", CL_DownloadStatus_f },
	{ "downloadcancel", CL_DownloadCancel_f },
};
// Adding or dropping a row stops the build until this number is changed too.
static_assert( sizeof( cl_commands ) / sizeof( cl_commands[0] ) == 24, "the client registers 24 commands" );

// Defaults are given as text, whatever type the cvar is read as. Where the result is dropped, the
// call is there to make the name exist with its default and flags.
static void CL_RegisterVideoAndInputCvars( void ) {
	cl_stereo_separation = Cvar_Get( "cl_stereo_separation", "0.4", CVAR_ARCHIVE );
	cl_stereo = Cvar_Get( "cl_stereo", "0", CVAR_ARCHIVE );
	cl_maxfps = Cvar_Get( "cl_maxfps", "125", CVAR_ARCHIVE );
	cl_sleep = Cvar_Get( "cl_sleep", "0", CVAR_ARCHIVE );
	cl_pps = Cvar_Get( "cl_pps", "40", CVAR_ARCHIVE );
	cl_compresspackets = Cvar_Get( "cl_compresspackets", "1", CVAR_ARCHIVE );
	cl_extrapolationTime = Cvar_Get( "cl_extrapolationTime", "0", CVAR_DEVELOPER );
	cl_extrapolate = Cvar_Get( "cl_extrapolate", "1", CVAR_ARCHIVE );
	Cvar_Get( "cl_yawspeed", "140", 0 );
	Cvar_Get( "cl_pitchspeed", "150", 0 );
	Cvar_Get( "cl_anglespeedkey", "1.5", 0 );
	Cvar_Get( "cl_run", "1", CVAR_ARCHIVE );
	Cvar_Get( "sensitivity", "3", CVAR_ARCHIVE );
	Cvar_Get( "m_accel", "0", CVAR_ARCHIVE );
	Cvar_Get( "m_accelStyle", "0", CVAR_ARCHIVE );
	Cvar_Get( "m_accelOffset", "0", CVAR_ARCHIVE );
	Cvar_Get( "m_accelPow", "2", CVAR_ARCHIVE );
	Cvar_Get( "m_filter", "1", CVAR_ARCHIVE );
	Cvar_Get( "m_filterStrength", "0.5", CVAR_ARCHIVE );
	Cvar_Get( "m_pitch", "0.022", CVAR_ARCHIVE );
	Cvar_Get( "m_yaw", "0.022", CVAR_ARCHIVE );
	Cvar_Get( "m_sensCap", "0", CVAR_ARCHIVE );
}

static void CL_RegisterNetworkCvars( void ) {
	// no master servers of our own: an operator or player sets them
	Cvar_Get( "masterservers", "", 0 );
	cl_shownet = Cvar_Get( "cl_shownet", "0", 0 );
	cl_timeout = Cvar_Get( "cl_timeout", "120", 0 );
	// The console name has no "cl_" in front, unlike the pointer; the same goes for the rcon
	// cvars, "host_speeds", "log_stats" and "timescale".
	cl_timedemo = Cvar_Get( "timedemo", "0", CVAR_CHEAT );
	cl_demoavi_video = Cvar_Get( "cl_demoavi_video", "1", CVAR_ARCHIVE );
	cl_demoavi_audio = Cvar_Get( "cl_demoavi_audio", "0", CVAR_ARCHIVE );
	// The default has a fraction, so reading this cvar as an integer would turn 30.3 into 30.
	cl_demoavi_fps = Cvar_Get( "cl_demoavi_fps", "30.3", CVAR_ARCHIVE );
	cl_demoavi_scissor = Cvar_Get( "cl_demoavi_scissor", "0", CVAR_ARCHIVE );
	// a secret: never printed, archived or reported (the cvar system knows its name)
	cl_rcon_password = Cvar_Get( "rcon_password", "", CVAR_CREDENTIAL );
	cl_rcon_address = Cvar_Get( "rcon_address", "", 0 );
	// CL_UpdateConfigString reads this pointer without a null test, so it must be registered
	// before any configstring arrives.
	cl_debug_serverCmd = Cvar_Get( "cl_debug_serverCmd", "0", CVAR_CHEAT | CVAR_ARCHIVE );
	cl_debug_timeDelta = Cvar_Get( "cl_debug_timeDelta", "0", CVAR_ARCHIVE );
	cl_downloads = Cvar_Get( "cl_downloads", "1", CVAR_ARCHIVE );
	cl_downloads_from_web = Cvar_Get( "cl_downloads_from_web", "1", CVAR_ARCHIVE );
	cl_downloads_from_web_timeout = Cvar_Get( "cl_downloads_from_web_timeout", "600", CVAR_ARCHIVE );
	// off: a module pack from a server would be native code of that server's choosing
	cl_download_allow_modules = Cvar_Get( "cl_download_allow_modules_10", "0", CVAR_ARCHIVE );
	// bytes; a server that announces more is refused before anything is written
	cl_download_maxsize = Cvar_Get( "cl_download_maxsize", "536870912", CVAR_ARCHIVE );
	// bytes the download folder may hold (2 GiB); an offer that would pass it is refused
	cl_download_maxtotal = Cvar_Get( "cl_download_maxtotal", "2147483648", CVAR_ARCHIVE );
	cl_checkForUpdate = Cvar_Get( "cl_checkForUpdate", "1", CVAR_ARCHIVE );
	// no update service of our own: empty, the check says once that it is off
	cl_updateUrl = Cvar_Get( "cl_updateUrl", "", CVAR_ARCHIVE );
}

static void CL_RegisterPlayerCvars( void ) {
	// The password is marked as user info like the name and model, but unlike them not for
	// archiving.
	Cvar_Get( "password", "", CVAR_USERINFO );
	Cvar_Get( "rate", "60000", CVAR_DEVELOPER );
	Cvar_Get( "name", "player", CVAR_ARCHIVE | CVAR_USERINFO );
	Cvar_Get( "clan", "", CVAR_ARCHIVE | CVAR_USERINFO );
	Cvar_Get( "model", "zoruda", CVAR_ARCHIVE | CVAR_USERINFO );
	Cvar_Get( "skin", "default", CVAR_ARCHIVE | CVAR_USERINFO );
	Cvar_Get( "hand", "0", CVAR_ARCHIVE | CVAR_USERINFO );
	Cvar_Get( "handicap", "0", CVAR_ARCHIVE | CVAR_USERINFO );
	Cvar_Get( "fov", "100", CVAR_ARCHIVE | CVAR_USERINFO );
	Cvar_Get( "zoomfov", "30", CVAR_ARCHIVE | CVAR_USERINFO );
	Cvar_Get( "zoomsens", "0", CVAR_ARCHIVE );
	// These two are marked read-only: they report a download's name and progress and are not
	// settings for the player.
	Cvar_Get( "cl_download_name", "", CVAR_READONLY );
	Cvar_Get( "cl_download_percent", "0", CVAR_READONLY );
	// The default is no readable colour, and that is how CL_MakePlayerColor knows it has one to
	// make.
	Cvar_Get( "color", "", CVAR_ARCHIVE | CVAR_USERINFO );
}

// A first start gets a colour from the clock, brightened when too dark.
static void CL_MakePlayerColor( void ) {
	// -1 means the text gave no colour. Any colour that can be read is kept, so a player's own
	// choice is not replaced.
	if( COM_ReadColorRGBString( Cvar_String( "color" ) ) != -1 )
		return;
	time_t now = time( nullptr );
	struct tm local;
	localtime_r( &now, &local );
	// The product is 0 in the first second of a minute, in the first minute of an hour and on
	// Sundays; t is then 0 and the validation below starts from black. The unsigned arithmetic may
	// wrap, which does no harm, as only the low bits are used.
	const uint32_t t = (uint32_t)now * (uint32_t)( local.tm_sec * local.tm_min * local.tm_wday );
	// The low 24 bits are kept, 8 for each of the three channels.
	const int rgb = COM_ValidatePlayerColor( (int)( t & 0xFFFFFF ) );
	// Stored as three decimal numbers, such as "255 128 0", the form in which the cvar is read
	// back at the next start.
	Cvar_Set( "color", va( "%i %i %i", COLOR_R( rgb ), COLOR_G( rgb ), COLOR_B( rgb ) ) );
}

void CL_InitLocal( void ) {
	cls.state = CLSTATE_DISCONNECTED;   // without the entry actions
	// The common code keeps its own copy of the client state. Setting cls.state directly does not
	// update it, so both are set together here and at shutdown.
	Com_SetClientState( CLSTATE_DISCONNECTED );

	// The cvars come before the commands, so that no handler can be called while the pointers are
	// still null.
	CL_RegisterVideoAndInputCvars();
	CL_RegisterNetworkCvars();
	CL_RegisterPlayerCvars();
	cl_host_speeds = Cvar_Get( "host_speeds", "0", 0 );
	cl_log_stats = Cvar_Get( "log_stats", "0", 0 );
	cl_timescale = Cvar_Get( "timescale", "1.0", CVAR_CHEAT );

	for( const cl_command_t &c : cl_commands )
		Cmd_AddCommand( c.name, c.func );

	// This must follow CL_RegisterPlayerCvars, which creates the "color" cvar it reads and sets.
	CL_MakePlayerColor();
}

// Only the state and the commands are undone. The cvars stay registered and the pointers keep
// their values.
void CL_ShutdownLocal( void ) {
	cls.state = CLSTATE_UNINITIALIZED;
	Com_SetClientState( CLSTATE_UNINITIALIZED );
	for( const cl_command_t &c : cl_commands )
		Cmd_RemoveCommand( c.name );
}
