// Server start-up with every server cvar, and its shutdown.
// The three records svc, svs and sv hold all server state.
#include "server/server.h"

#include <cmath>

// Defines the server's global records and cvars, and starts and stops the server as a whole.
// SV_Init registers the cvars, then turns sv_pps into the snapshot interval and checks sv_fps
// against it, so those steps depend on their order. svc is cleared at start-up, while
// SV_ShutdownGame wipes svs and sv, and each map spawn wipes most of sv again. SV_Shutdown ends
// any running game before it frees the server's memory pool.
server_constant_t svc;
server_static_t svs;
server_t sv;
game_exports_t *ge;
mempool_t *sv_mempool;
// Shared scratch message: SV_FinalMessage rebuilds it for each client in turn, so its contents do
// not last beyond one send.
msg_t tmpMessage;
static uint8_t tmpMessageData[MAX_MSGLEN];
// Set as the last step of SV_Init, so SV_Shutdown does nothing before start-up is complete or when
// called a second time.
static bool sv_initialized;

cvar_t *sv_cheats, *sv_ip, *sv_port, *sv_ip6, *sv_port6, *rcon_password, *sv_hostname;
cvar_t *sv_timeout, *sv_zombietime, *sv_showRcon, *sv_showChallenge, *sv_showInfoQueries;
cvar_t *sv_highchars, *sv_uploads_baseurl, *sv_uploads_demos_baseurl, *sv_uploads;
cvar_t *sv_uploads_from_server, *sv_autoUpdate, *sv_pure, *sv_public, *sv_iplimit;
cvar_t *sv_lastAutoUpdate, *sv_pure_forcemodulepk3, *sv_defaultmap, *sv_reconnectlimit;
cvar_t *sv_tvrelays;
cvar_t *sv_maxclients, *sv_maxmvclients, *sv_modmanifest, *sv_demodir, *sv_maxrate;
cvar_t *sv_compresspackets, *sv_skilllevel, *sv_masterservers, *sv_debug_serverCmd;
cvar_t *sv_MOTD, *sv_MOTDFile, *sv_MOTDString, *sv_pps, *sv_fps;
cvar_t *sv_developer, *sv_dedicated, *sv_host_speeds;

constexpr unsigned SNAP_MSEC_MIN = 10, SNAP_MSEC_MAX = 200;
// a client's channel lets the server's sequence run ahead in a silence at this rate at most
static_assert( SNAP_MSEC_MIN >= NETCHAN_SERVER_MSEC_PER_SEQUENCE, "snapshots faster than the client's channel allows" );

// 1000 / pps, clamped while still a float so that zero, negative, huge or NaN rates never
// reach an integer conversion.
unsigned SV_SnapFrameTimeForPps( float pps, const char **forced ) {
	// The default of 20 gives 50 ms. The division is done in float, so a rate of 0 gives infinity
	// instead of a trap.
	const float msec = 1000.0f / pps;
	*forced = "";
	// The bound is 201 and not 200 because the conversion below drops the fraction: 200.8 still
	// becomes a valid 200. A rate of 0 or NaN ends here, with the slowest interval and a forced
	// rate of 5.
	if( std::isnan( msec ) || msec <= -1.0f || msec >= (float)( SNAP_MSEC_MAX + 1 ) ) {
		*forced = "5";
		return SNAP_MSEC_MAX;
	}
	const unsigned result = (unsigned)(int)msec;
	// A rate of 300 gives 3.33 ms, cut to 3, and so becomes 10 ms with a forced rate of 100.
	if( result < SNAP_MSEC_MIN ) {
		*forced = "100";
		return SNAP_MSEC_MIN;
	}
	return result;
}

// The game frame interval only guards the reported rate: a rate slower than the snapshots
// is reported as the default snapshot rate.
static void SV_CheckReportedFps( void ) {
	const float msec = 1000.0f / sv_fps->value;
	// 4294967296 is 2 to the 32nd, the first value an unsigned can not hold. With snapshots every
	// 50 ms, an sv_fps of 62 gives 16 ms and stays, while 10 gives 100 ms and is replaced.
	const bool slower = std::isnan( msec ) || msec <= -1.0f || msec >= 4294967296.0f ||
		(unsigned)(int64_t)msec > svc.snapFrameTime;
	if( slower )
		Cvar_ForceSet( "sv_fps", sv_pps->dvalue );
}

// Brings the count to the nearest limit: 0 becomes 1, and anything too high becomes MAX_CLIENTS.
// SV_InitGame calls it again before sizing the client arrays, because a latched value may have
// taken effect since start-up.
void SV_ClampMaxClients( void ) {
	const cvar_flag_t flags = CVAR_ARCHIVE | CVAR_SERVERINFO | CVAR_LATCH;
	const int asked = sv_maxclients->integer;
	if( asked >= 1 && asked <= MAX_CLIENTS )
		return;
	char given[MAX_STRING_CHARS];
	// The text is copied first because the next call replaces the cvar's string, and the warning
	// shows both.
	Q_strncpyz( given, sv_maxclients->string, sizeof( given ) );
	Cvar_FullSet( "sv_maxclients", va( "%i", asked < 1 ? 1 : MAX_CLIENTS ), flags, true );
	Com_Printf( "^3WARNING: sv_maxclients \"%s\" is out of range (1 to %i): it is now %s\n", given, MAX_CLIENTS,
		sv_maxclients->string );
}

static void SV_ClampSkillLevel( void ) {
	if( sv_skilllevel->integer > 2 )
		Cvar_ForceSet( "sv_skilllevel", "2" );
	if( sv_skilllevel->integer < 0 )
		Cvar_ForceSet( "sv_skilllevel", "0" );
}

static void SV_RegisterCvars( void ) {
	// Several defaults and flags below depend on this, so SV_Init has to register "dedicated"
	// before calling here.
	const bool isDedicated = sv_dedicated->integer != 0;

	sv_cheats = Cvar_Get( "sv_cheats", "0", CVAR_SERVERINFO | CVAR_LATCH );
	Cvar_Get( "protocol", va( "%i", SERVER_PROTOCOL ), CVAR_SERVERINFO | CVAR_NOSET );
	sv_ip = Cvar_Get( "sv_ip", "", CVAR_ARCHIVE | CVAR_LATCH );
	sv_port = Cvar_Get( "sv_port", "44400", CVAR_ARCHIVE | CVAR_LATCH );
	sv_ip6 = Cvar_Get( "sv_ip6", "::", CVAR_ARCHIVE | CVAR_LATCH );
	sv_port6 = Cvar_Get( "sv_port6", "44400", CVAR_ARCHIVE | CVAR_LATCH );
	// A secret: never printed, archived or put into an info string.
	rcon_password = Cvar_Get( "rcon_password", "", CVAR_CREDENTIAL );
	sv_hostname = Cvar_Get( "sv_hostname", "Ardvex server", CVAR_ARCHIVE | CVAR_SERVERINFO );
	sv_timeout = Cvar_Get( "sv_timeout", "125", 0 );
	sv_zombietime = Cvar_Get( "sv_zombietime", "2", 0 );
	Cvar_Get( "sv_enforcetime", "1", 0 );
	Cvar_Get( "sv_showclamp", "0", 0 );
	sv_showRcon = Cvar_Get( "sv_showRcon", "1", 0 );
	sv_showChallenge = Cvar_Get( "sv_showChallenge", "0", 0 );
	sv_showInfoQueries = Cvar_Get( "sv_showInfoQueries", "0", 0 );
	sv_highchars = Cvar_Get( "sv_highchars", "1", 0 );
	sv_uploads_baseurl = Cvar_Get( "sv_uploads_baseurl", "", CVAR_ARCHIVE );
	sv_uploads_demos_baseurl = Cvar_Get( "sv_uploads_demos_baseurl", "", CVAR_ARCHIVE );
	sv_uploads = Cvar_Get( "sv_uploads", "1", isDedicated ? CVAR_READONLY : CVAR_ARCHIVE );
	sv_uploads_from_server = Cvar_Get( "sv_uploads_from_server", "1", isDedicated ? CVAR_READONLY : CVAR_ARCHIVE );
	sv_autoUpdate = Cvar_Get( "sv_autoUpdate", isDedicated ? "1" : "0", isDedicated ? CVAR_ARCHIVE : CVAR_READONLY );
	sv_pure = Cvar_Get( "sv_pure", isDedicated ? "1" : "0", CVAR_ARCHIVE | CVAR_SERVERINFO | CVAR_LATCH );
	sv_public = Cvar_Get( "sv_public", isDedicated ? "1" : "0", isDedicated ? CVAR_ARCHIVE | CVAR_LATCH : CVAR_ARCHIVE );
	sv_iplimit = Cvar_Get( "sv_iplimit", "3", CVAR_ARCHIVE );
	sv_lastAutoUpdate = Cvar_Get( "sv_lastAutoUpdate", "0", CVAR_ARCHIVE | CVAR_READONLY );
	// No update service exists for this system: an operator names one.
	sv_autoUpdateUrl = Cvar_Get( "sv_autoUpdateUrl", "", CVAR_ARCHIVE );
	sv_pure_forcemodulepk3 = Cvar_Get( "sv_pure_forcemodulepk3", "", CVAR_LATCH );
	sv_defaultmap = Cvar_Get( "sv_defaultmap", "adm1", CVAR_ARCHIVE );
	sv_reconnectlimit = Cvar_Get( "sv_reconnectlimit", "3", CVAR_ARCHIVE );
	// Only the operator makes a peer a TV relay (which sees every entity and every view).
	sv_tvrelays = Cvar_Get( "sv_tvrelays", "", CVAR_ARCHIVE );
	sv_maxclients = Cvar_Get( "sv_maxclients", "8", CVAR_ARCHIVE | CVAR_SERVERINFO | CVAR_LATCH );
	sv_maxmvclients = Cvar_Get( "sv_maxmvclients", "4", CVAR_ARCHIVE | CVAR_SERVERINFO );

	sv_modmanifest = Cvar_Get( "sv_modmanifest", "", CVAR_READONLY );
	// Empties the value whatever was set earlier; SV_InitGameProgs fills it from the module's
	// manifest.
	Cvar_ForceSet( "sv_modmanifest", "" );
	SV_ClampMaxClients();

	sv_demodir = Cvar_Get( "sv_demodir", "", CVAR_NOSET );
	// The pattern matches as soon as one character is not a digit, a letter, an underscore or an
	// at sign: "cup_1" is kept, "cup/1" is cleared.
	if( sv_demodir->string[0] && Com_GlobMatch( "*[^0-9a-zA-Z_@]*", sv_demodir->string, false ) ) {
		Com_Printf( "Invalid demo prefix string: %s\n", sv_demodir->string );
		Cvar_ForceSet( "sv_demodir", "" );
	}

	sv_maxrate = Cvar_Get( "sv_maxrate", "0", CVAR_DEVELOPER );
	sv_compresspackets = Cvar_Get( "sv_compresspackets", "1", CVAR_DEVELOPER );
	sv_skilllevel = Cvar_Get( "sv_skilllevel", "1", CVAR_ARCHIVE | CVAR_SERVERINFO | CVAR_LATCH );
	SV_ClampSkillLevel();

	// This system has no public master servers of its own: an operator names them.
	sv_masterservers = Cvar_Get( "masterservers", "", CVAR_LATCH );
	sv_debug_serverCmd = Cvar_Get( "sv_debug_serverCmd", "0", CVAR_ARCHIVE );
	sv_MOTD = Cvar_Get( "sv_MOTD", "0", CVAR_ARCHIVE );
	sv_MOTDFile = Cvar_Get( "sv_MOTDFile", "", CVAR_ARCHIVE );
	sv_MOTDString = Cvar_Get( "sv_MOTDString", "", CVAR_ARCHIVE );
	SV_MOTD_Update();
	// Ties the scratch message to its storage, which must happen before any message is built in
	// it.
	MSG_Init( &tmpMessage, tmpMessageData, sizeof( tmpMessageData ) );

	sv_pps = Cvar_Get( "sv_pps", "20", isDedicated ? CVAR_SERVERINFO | CVAR_NOSET : CVAR_SERVERINFO );
	sv_fps = Cvar_Get( "sv_fps", "62", CVAR_NOSET );
}

void SV_Init( void ) {
	assert( !sv_initialized );

	memset( &svc, 0, sizeof( svc ) );
	sv_dedicated = Cvar_Get( "dedicated", "0", 0 );
	sv_developer = Cvar_Get( "developer", "0", 0 );
	sv_host_speeds = Cvar_Get( "host_speeds", "0", 0 );

	SV_InitOperatorCommands();
	// SV_InitGame takes the client slots and snapshot entities from this pool, so it has to exist
	// before a game starts.
	sv_mempool = _Mem_AllocPool( NULL, "Server", 0, __FILE__, __LINE__ );

	SV_RegisterCvars();

	const char *forced;
	svc.snapFrameTime = SV_SnapFrameTimeForPps( sv_pps->value, &forced );
	// An empty string means the rate was usable; otherwise the cvar is corrected so that it agrees
	// with the interval in use.
	if( forced[0] )
		Cvar_ForceSet( "sv_pps", forced );
	// Compares against svc.snapFrameTime, so it can only run once that is set.
	SV_CheckReportedFps();

	Com_Printf( "Game running at %i fps. Server transmit at %i pps\n", sv_fps->integer, sv_pps->integer );

	SV_InitMaster();
	SV_MM_Init();
	ML_Init();
	sv_initialized = true;
}

void SV_Shutdown( const char *finalmsg ) {
	if( !sv_initialized )
		return;

	ML_Shutdown();
	SV_MM_Shutdown( true );
	// Must come before the pool is freed, as it still frees blocks from sv_mempool and empties it.
	// Passing false tells clients to disconnect instead of reconnecting.
	SV_ShutdownGame( finalmsg, false );
	SV_ShutdownOperatorCommands();
	Mem_FreePool( &sv_mempool );
	sv_initialized = false;
}

// SV_SpawnServer calls this too, so a new map counts as activity.
void SV_UpdateActivity( void ) {
	svc.lastActivity = Sys_Milliseconds();
}
