// The client's own records and the functions its files share: the persistent record cls
// (start-up to shutdown), the per-connection record cl (wiped by CL_ClearState) and the
// baselines. Only files of client/ include this header; other areas use client.h.
#pragma once

#include "client/client.h"
#include "gameshared/gamedefs/gs_enums.h"
#include "qcommon/net/network.h"
#include "qcommon/net/snap.h"
#include "qcommon/collision/collision.h"
#include "matchmaker/mm_rating.h"
#include "qcommon/net/asyncstream.h"

struct shader_s;

constexpr int CL_MAX_RELIABLE_COMMANDS = 64;    // ring of reliable command lines, slot = number & 63
constexpr int CL_MAX_RELIABLE_CHARS = 1024;
constexpr int CL_CMD_BACKUP = 64;               // user command ring, slot = number & 63
constexpr int CL_CMD_MASK = CL_CMD_BACKUP - 1;
constexpr int CL_SNAPSHOT_ALLOC = 64;           // snapshots allocated; the ring uses SNAP_UPDATE_BACKUP
constexpr int CL_MAX_TIMEDELTAS = 8;            // server time delta samples, slot = frame & 7
constexpr int CL_TIMEDELTA_MASK = CL_MAX_TIMEDELTAS - 1;
constexpr int CL_TIMEDEMO_SLOTS = 100;          // frame-time histogram, whole milliseconds
constexpr int CL_REJECT_CHARS = 80;
constexpr int CL_DEMO_METADATA_SIZE = 16384;

// A name the precache chain already tried (each once per chain).
struct cl_download_list_t {
	char *filename;
	cl_download_list_t *next;
};

// Download state: the request, the transfer over the game channel or the web, its file.
struct cl_download_t {
	char *requestname;              // zone copy; a download is active while this is set
	bool requestnext;               // the precache chain goes on when this one is done
	bool requestpak;
	unsigned int timeout;           // ms clock by which the next answer must arrive; 0 = none
	unsigned int timestart;
	char *name;                     // as the server named it (game directory first)
	char *tempname;                 // name + ".tmp"
	int size;
	unsigned int checksum;
	double percent;                 // 0..1
	int success_count;
	cl_download_list_t *list;
	int filenum;                    // open temporary file; 0 = none
	int offset;
	int retries;
	int baseoffset;                 // bytes already there when a resumed transfer started
	bool web;
	bool pending_disconnect;
	bool pending_reconnect;
	bool cancelled;
};

// Demo recording and playback state; zeroed as a whole when a playback starts and ends.
struct cl_demo_t {
	char *name;
	bool recording;
	bool waiting;                   // a recording waits for the first full snapshot
	bool playing;
	bool paused;
	int file;
	char *filename;
	unsigned int localtime;         // calendar seconds of the recording's first snapshot
	int time;
	int duration;
	int basetime;
	bool play_jump;
	bool play_ignore_next_frametime;
	bool avi;
	bool avi_video;
	bool avi_audio;
	bool pending_avi;
	int avi_frame;
	char meta_data[CL_DEMO_METADATA_SIZE];   // key NUL value NUL pairs
	int meta_data_realsize;
};

// The playing cinematic; cleared as a whole when playback stops.
struct cl_cinematic_t {
	int handle;                     // the module's; 0 when none plays
	int width, height;              // of the last frame
	bool keepRatio;
	bool allowConsole;
	bool redraw;                    // the module says the frame changed
	bool paused;
	unsigned int startTime;         // raw-sample clock, ms
	unsigned int lastTime, curTime;
	unsigned int playTime;          // ms of unpaused playback
	uint8_t *pic;                   // owned by the module; null at the end of the file
	int aspectNumerator, aspectDenominator;
};

// Lives from client start-up to shutdown and survives connections.
struct cl_persistent_t {
	clstate_t state;
	keydest_t key_dest;
	keydest_t old_key_dest;

	int framecount;
	unsigned int realtime;          // ms since the last CL_ClearState
	unsigned int gametime;          // ms after timescale, pauses and demo jumps
	float frametime;                // s
	float realframetime;            // s

	socket_t socket_loopback;
	socket_t socket_udp;
	socket_t socket_udp6;

	bool cgame_active;
	int media_random_seed;
	bool media_initialized;
	unsigned int disable_screen;    // ms clock of the suspension, or 1 until the plaque first ends

	char *servername;               // zone copy; kept after a disconnect for "reconnect"
	socket_type_t servertype;
	netadr_t serveraddress;
	unsigned int connect_time;
	int connect_count;
	socket_t *socket;               // one of the three above
	int reliable;                   // only ever set by demo playback
	bool mv;
	netadr_t rconaddress;

	bool rejected;
	int rejecttype;
	char rejectmessage[CL_REJECT_CHARS];

	netchan_t netchan;
	int challenge;

	cl_download_t download;
	cl_demo_t demo;

	// console media
	shader_s *whiteShader;
	shader_s *consoleShader;
	mufont_t *fontSystemSmall;      // also the console font
	mufont_t *fontSystemMedium;
	mufont_t *fontSystemBig;

	unsigned int reliable_sequence;
	unsigned int reliable_sent;
	unsigned int reliable_acknowledge;
	char reliable_commands[CL_MAX_RELIABLE_COMMANDS][CL_MAX_RELIABLE_CHARS];
	int last_executed_server_command;
	int ucmd_acknowledged;
	int ucmd_head;
	int ucmd_sent;
	unsigned int last_packet_sent_time;
	unsigned int last_packet_received_time;

	bool pure;
	bool sv_tv;
	purelist_t *purelist;

	int mm_session;
	unsigned int mm_ticket;
	rating_t *ratings;
};

struct cl_timedemo_t {
	int frames;
	unsigned int start;
	int counts[CL_TIMEDEMO_SLOTS];
};

// Belongs to one connection; CL_ClearState wipes it.
struct cl_session_t {
	int timeoutcount;
	cl_timedemo_t timedemo;

	int cmd_num;
	usercmd_t *cmds;                // CL_CMD_BACKUP entries, zone
	int *cmd_time;                  // CL_CMD_BACKUP entries, zone
	bool input_refreshed;

	int received_snap_num;
	int pending_snap_num;
	int current_snap_num;
	int previous_snap_num;
	int suppress_count;
	snapshot_t *snapshots;          // CL_SNAPSHOT_ALLOC entries, zone; the ring uses SNAP_UPDATE_BACKUP
	uint8_t *frame_areabits;        // SNAP_UPDATE_BACKUP x (areas x row size) bytes, zone

	cmodel_state_t *cms;            // the client's own collision map; null until CL_LoadMap

	vec3_t viewangles;

	int server_time_deltas[CL_MAX_TIMEDELTAS];
	int new_server_time_delta;
	int server_time_delta;          // server time = game time + this
	unsigned int server_time;
	unsigned int snap_frame_time;

	cl_cinematic_t cin;

	int servercount;                // -1 after CL_ResetServerCount
	int playernum;
	char servermessage[1024];
	char configstrings[MAX_CONFIGSTRINGS][MAX_CONFIGSTRING_CHARS];
};

extern cl_persistent_t cls;
extern cl_session_t cl;
extern entity_state_t cl_baselines[MAX_EDICTS];
extern bool cl_initialized;

//
// State and lifecycle
//
void CL_ClearState( void );
void CL_SetClientState( clstate_t state );
void CL_SetKeyDest( keydest_t key_dest );
void CL_SetOldKeyDest( keydest_t key_dest );
void CL_ResetServerCount( void );
void CL_InitMedia( void );
void CL_ShutdownMedia( void );
void CL_RestartMedia( void );
void CL_S_Restart( bool soundOnly );
void CL_S_Restart_f( void );
void CL_ShutdownLocal( void );

//
// Keys and bindings (provided by the keys and bindings code)
//
const char *Key_GetBindingBuf( int binding );
const char *Key_KeynumToString( int keynum );
int Key_StringToKeynum( const char *str );
void Key_SetBinding( int keynum, const char *binding );
bool Key_IsDown( int keynum );
void Key_ClearStates( void );

//
// Screen (provided by the screen and fonts code)
//
void SCR_UpdateScreen( void );
void SCR_DrawClampString( int x, int y, const char *str, int xmin, int ymin, int xmax, int ymax, mufont_t *font,
	const float *color );

//
// Video modes (provided by the video code)
//
bool VID_GetModeInfo( int *width, int *height, bool *wideScreen, int mode );
void VID_FlashWindow( int count );
void *VID_GetWindowHandle( void );
// The platform's clipboard and browser; the text is released with CL_FreeClipboardData.
char *CL_GetClipboardData( bool primary );
void CL_SetClipboardData( const char *data );
void CL_FreeClipboardData( char *data );
void CL_OpenURLInBrowser( const char *url );
// The millisecond clock the client's timers read (Sys_Milliseconds); a test gives its own
// source, and null restores the system's.
unsigned int CL_Milliseconds( void );
void CL_SetMillisecondsSource( unsigned int ( *source )( void ) );

//
// Client frame, packets and time synchronisation
//
// The minimum milliseconds before the next drawn frame under a frame-rate cap of maxfps (0 or
// less: every engine frame); the fraction of 1000 / maxfps is carried in *rounding.
unsigned int CL_FrameCapMsec( float maxfps, float *rounding );
// The milliseconds between two packets for a packet rate of pps; snapFrameTime (0 when unknown)
// shortens a longer interval, never below the fastest rate a server takes.
float CL_PacketIntervalMsec( float pps, bool multiview, unsigned int snapFrameTime );
// True, with *lastPacketTime set to realtime, when the interval has passed since *lastPacketTime;
// the fraction of the interval is carried in *rounding on every call.
bool CL_PacketIntervalReached( unsigned int realtime, float interval, unsigned int *lastPacketTime, float *rounding );
bool CL_MaxPacketsReached( void );
// True while the ring of reliable commands has room for one more.
bool CL_ReliableRoom( void );
void CL_AddReliableCommand( const char *cmd );
void CL_UpdateClientCommandsToServer( msg_t *msg );
void CL_ForwardToServer_f( void );
void CL_ReadPackets( void );
bool CL_ProcessPacket( netchan_t *netchan, msg_t *msg );
void CL_NetFrame( int realmsec, int gamemsec );
void CL_SendMessagesToServer( bool sendNow );
void CL_Netchan_Transmit( msg_t *msg );
// Sends a sequenced message now, or after the test's delay.
void CL_TransmitOrDelay( msg_t *msg );
// For tests: holds the sequenced packets back by msec both ways, as a slow link does; 0 ends it
// (held packets are dropped).
void CL_SetTestPacketDelay( unsigned int msec );
// Counts the frames past the time-out; the sixth ends the connection.
void CL_CheckTimeout( void );
void CL_UpdateSnapshot( void );
void CL_AdjustServerTime( unsigned int gamemsec );
int CL_SmoothTimeDeltas( void );
void CL_RestartTimeDeltas( int newTimeDelta );
// The time sample of a parsed snapshot frame.
void CL_TimeDeltaSample( const snapshot_t *frame );
void CL_TimedemoStats( void );
void CL_LogStats( void );

//
// Connection
//
constexpr int CL_SERVER_PORT = 44400;           // an address without a port gets the server's
constexpr unsigned int CL_CHALLENGE_RESEND_MSEC = 3000;
void CL_Connect_Cmd_f( socket_type_t socketType );
void CL_Connect_f( void );
void CL_Connect( const char *servername, socket_type_t type, const netadr_t *address );
void CL_CheckForResend( void );
void CL_SendConnectPacket( void );
void CL_ConnectionlessPacket( const socket_t *socket, const netadr_t *address, msg_t *msg );
void CL_Disconnect_SendCommand( void );
void CL_Disconnect_f( void );
void CL_ServerDisconnect_f( void );
[[noreturn]] void CL_Quit( void );
void CL_Quit_f( void );
void CL_Reconnect_f( void );
void CL_ServerReconnect_f( void );
void CL_Changing_f( void );
void CL_Rcon_f( void );
void CL_SetNext_f( void );
void CL_ExecuteNext( void );
void CL_ShowIP_f( void );
void CL_ShowServerIP_f( void );
// Runs the connect-failure menu command; the server's texts cannot add arguments to it.
void CL_ConnectFailedMenu( int dropreason, int droptype, const char *message );
// True while a download of a file is requested or running.
bool CL_DownloadActive( void );

//
// Server messages
//
void CL_ParseServerMessage( msg_t *msg );
void CL_ParseServerCommand( msg_t *msg );
void CL_ParseServerData( msg_t *msg );
void CL_ParseBaseline( msg_t *msg );
void CL_ParseFrame( msg_t *msg );
void CL_ParseConfigstringCommand( void );
void CL_UpdateConfigString( int idx, const char *s );
void CL_ClearConfigstrings( void );
void CL_Multiview_f( void );
void CL_CvarInfoRequest_f( void );
void CL_Precache_f( void );
unsigned int CL_LoadMap( const char *name );

//
// Client commands, cvars, configuration and update check
//
extern cvar_t *cl_stereo_separation, *cl_stereo, *cl_maxfps, *cl_sleep, *cl_pps, *cl_compresspackets;
extern cvar_t *cl_extrapolationTime, *cl_extrapolate, *cl_shownet, *cl_timeout, *cl_timedemo;
extern cvar_t *cl_demoavi_video, *cl_demoavi_audio, *cl_demoavi_fps, *cl_demoavi_scissor;
extern cvar_t *cl_rcon_password, *cl_rcon_address, *cl_debug_serverCmd, *cl_debug_timeDelta;
extern cvar_t *cl_downloads, *cl_downloads_from_web, *cl_downloads_from_web_timeout;
extern cvar_t *cl_download_allow_modules, *cl_download_maxsize, *cl_checkForUpdate, *cl_updateUrl;
// The engine core's cvars the frame reads.
extern cvar_t *cl_host_speeds, *cl_log_stats, *cl_timescale;
void CL_InitLocal( void );
void CL_WriteConfig_f( void );
void CL_Userinfo_f( void );
void CL_CheckForUpdate( void );
size_t CL_CheckForUpdateReadCb( const void *buf, size_t numb, float percentage, const char *contentType,
	void *privatep );
void CL_CheckForUpdateDoneCb( int status, const char *contentType, void *privatep );
void CL_InitAsyncStream( void );
void CL_ShutdownAsyncStream( void );
int CL_AsyncStreamRequest( const char *url, const char *referer, int timeout, int resumeFrom,
	async_stream_read_cb_t read_cb, async_stream_done_cb_t done_cb, void *privatep, bool urlencodeUnsafe );
// A GET from an address the server named, with its unsafe characters encoded and held to the HTTP
// client's peer limits; allowLocal lets it reach loopback and link-local hosts.
int CL_AsyncStreamPeerRequest( const char *url, const char *referer, int timeout, int resumeFrom,
	async_stream_read_cb_t read_cb, async_stream_done_cb_t done_cb, bool allowLocal );
// Ends the pending requests that report to done_cb at once, through it with status -2.
void CL_AsyncStreamCancel( async_stream_done_cb_t done_cb );
void *CL_AsyncStream_Alloc( size_t size, const char *filename, int fileline );
void CL_AsyncStream_Free( void *data, const char *filename, int fileline );

//
// Server (the server's interface; server.h cannot join the shared game definitions here)
//
void SV_ShutdownGame( const char *finalmsg, bool reconnect );

//
// Console (provided by the console code)
//
void Con_PrintSilent( const char *txt );

//
// User commands (provided by the input code)
//
void CL_UpdateCommandInput( void );

//
// Connection (provided by the connection code)
//
void CL_Quit( void );
char *CL_GetClipboardData( bool primary );
void CL_FreeClipboardData( char *data );
void CL_OpenURLInBrowser( const char *url );

//
// Downloads (provided by the downloads code)
//
bool CL_DownloadRequest( const char *filename, bool requestpak );

//
// Demos (provided by the demo code)
//
size_t CL_ReadDemoMetaData( const char *demo, char *meta_data, size_t meta_data_size );

//
// Matchmaking login (provided by the matchmaking code)
//
bool CL_MM_Login( const char *user, const char *password );
bool CL_MM_Logout( bool force );
int CL_MM_GetLoginState( void );
int CL_MM_GetLastErrorMessage( char *buffer, size_t buffer_size );
int CL_MM_GetProfileURL( char *buffer, size_t buffer_size, bool rml );
int CL_MM_GetBaseWebURL( char *buffer, size_t buffer_size );

//
// Client game module (the module bridges)
//
struct sfx_s;
void CL_GameModule_Init( void );
void CL_GameModule_Reset( void );
void CL_GameModule_Shutdown( void );
void CL_GameModule_ConfigString( int number, const char *value );
void CL_GameModule_EscapeKey( void );
void CL_GameModule_GetEntitySpatilization( int entnum, vec3_t origin, vec3_t velocity );
float CL_GameModule_SetSensitivityScale( float sens );
bool CL_GameModule_NewSnapshot( int pendingSnapshot );
void CL_GameModule_RenderView( float stereo_separation );

//
// User-interface module (the module bridges)
//
void CL_UIModule_Init( void );
void CL_UIModule_Shutdown( void );
void CL_UIModule_Refresh( bool backGround, bool showCursor );
void CL_UIModule_UpdateConnectScreen( bool backGround );
// Screen and fonts, keys and bindings, console, user commands from input, video modes
#include "client/cl_screen_local.h"
#include "client/cl_keys_local.h"
#include "client/cl_console_local.h"
#include "client/cl_input_local.h"
#include "client/cl_vid_local.h"

// Clipboard (provided by the client state code)
char *CL_GetClipboardData( bool primary );
void CL_SetClipboardData( const char *data );
void CL_FreeClipboardData( char *data );

// Client game bridge (provided by the client game module code)
void CL_GameModule_Init( void );
void CL_GameModule_EscapeKey( void );
void CL_GameModule_RenderView( float stereo_separation );
float CL_GameModule_SetSensitivityScale( const float sensitivity );

// User-interface bridge (provided by the user-interface module code)
void CL_UIModule_Keydown( int key );
void CL_UIModule_Keyup( int key );
void CL_UIModule_CharEvent( wchar_t key );
void CL_UIModule_MouseMove( int dx, int dy );
void CL_UIModule_ForceMenuOff( void );
void CL_UIModule_AddToServerList( const char *adr, const char *info );

//
// Sound module and Mumble link (the module bridges)
//
void CL_SoundModule_Init( bool verbose );
void CL_SoundModule_Shutdown( bool verbose );
void CL_SoundModule_BeginRegistration( void );
void Con_Init( void );
void Con_Shutdown( void );
void Con_Close( void );
void Con_SetMessageModeCvar( void );

//
// Keys and bindings (provided by the key code)
//
void Key_ClearStates( void );
void Key_WriteBindings( int file );

//
// User commands from input (provided by the input code)
//
void CL_InitInput( void );
void CL_ShutdownInput( void );
void CL_UserInputFrame( void );
void CL_UpdateCommandInput( void );
void CL_NewUserCommand( int realMsec );
void CL_WriteUcmdsToMessage( msg_t *msg );

//
// Video modes (provided by the video code)
//
void VID_Init( void );
void VID_Shutdown( void );
void VID_Restart( bool verbose, bool soundRestart );
void VID_CheckChanges( void );
// True from a renderer's shutdown in a video restart until it runs again: its failed start ends
// the program, and on the way out nothing may be registered with it.
bool VID_RendererDown( void );

//
// Screen (provided by the screen and fonts code)
//
void SCR_InitScreen( void );
void SCR_UpdateScreen( void );
void SCR_RunConsole( int msec );
void SCR_RegisterConsoleMedia( void );
void SCR_ShutDownConsoleMedia( void );
void CL_AddNetgraph( void );

//
// Cinematics (provided by the cinematics code)
//
void CL_InitCinematics( void );
void CL_ShutdownCinematics( void );
void SCR_RunCinematic( void );
void SCR_StopCinematic( void );

//
// Client game module (provided by the client game bridge)
//
void CL_GameModule_Init( void );
void CL_GameModule_Shutdown( void );
void CL_GameModule_Reset( void );
void CL_GameModule_ConfigString( int number, const char *value );
// False when no module took the snapshot.
bool CL_GameModule_NewSnapshot( int pendingSnapshot );

//
// User-interface module (provided by the user-interface bridge)
//
void CL_UIModule_Init( void );
void CL_UIModule_Shutdown( void );
void CL_UIModule_ForceMenuOff( void );

//
// Sound module and Mumble (provided by the sound bridge)
//
void CL_SoundModule_Init( bool verbose );
void CL_SoundModule_Shutdown( bool verbose );
void CL_SoundModule_EndRegistration( void );
void CL_SoundModule_StopAllSounds( void );
void CL_SoundModule_Clear( void );
void CL_SoundModule_Update( const vec3_t origin, const vec3_t velocity, const vec3_t forward, const vec3_t right,
	const vec3_t up, const char *identity, bool avidump );
void CL_SoundModule_SetAttenuationModel( void );
sfx_s *CL_SoundModule_RegisterSound( const char *name );
void CL_SoundModule_StartFixedSound( sfx_s *sfx, const vec3_t origin, int channel, float fvol, float attenuation );
void CL_SoundModule_StartRelativeSound( sfx_s *sfx, int entnum, int channel, float fvol, float attenuation );
void CL_SoundModule_StartGlobalSound( sfx_s *sfx, int channel, float fvol );
void CL_SoundModule_StartLocalSound( const char *name );
void CL_SoundModule_AddLoopSound( sfx_s *sfx, int entnum, float fvol, float attenuation );
void CL_SoundModule_RawSamples( unsigned int samples, unsigned int rate, unsigned short width,
	unsigned short channels, const uint8_t *data, bool music );
unsigned int CL_SoundModule_GetRawSamplesTime( void );
void CL_SoundModule_StartBackgroundTrack( const char *intro, const char *loop );
void CL_SoundModule_StopBackgroundTrack( void );
void CL_SoundModule_BeginAviDemo( void );
void CL_SoundModule_StopAviDemo( void );
// The name with the first sound extension whose file exists; a temporary-pool copy to free.
char *CL_SetSoundExtension( const char *name );

void CL_Mumble_Init( void );
void CL_Mumble_Link( void );
void CL_Mumble_Unlink( void );
void CL_Mumble_Shutdown( void );
void CL_Mumble_Update( const vec3_t origin, const vec3_t forward, const vec3_t right, const vec3_t up,
	const char *identity );

//
// Cinematics (the module bridges)
//
void CL_InitCinematics( void );
void CL_ShutdownCinematics( void );
void SCR_PlayCinematic( const char *name, int flags );
void SCR_RunCinematic( void );
bool SCR_DrawCinematic( void );
void SCR_PauseCinematic( void );
void SCR_StopCinematic( void );
void SCR_FinishCinematic( void );
bool SCR_AllowCinematicConsole( void );
// Where a w x h frame of the given pixel aspect goes in a W x H window: x, y, width, height.
void SCR_CinematicRect( int W, int H, int w, int h, int num, int den, bool keepRatio, int rect[4] );
void CL_Mumble_Init( void );
void CL_Mumble_Shutdown( void );
void CL_Mumble_Unlink( void );

//
// Matchmaking login (provided by the matchmaking code)
//
void CL_MM_Init( void );
void CL_MM_Shutdown( bool logout );
void CL_MM_Frame( void );
bool CL_MM_WaitForLogin( void );
// True when logged in, so that a connection asks for a ticket.
bool CL_MM_Initialized( void );
// True when a ticket request for the server went out.
bool CL_MM_Connect( const netadr_t *address );
// True while no login is in progress.
bool CL_MM_CanConnect( void );
// Step one of a login with the given user and password; false when it did not go out.
bool CL_MM_LoginReal( const char *user, const char *password );

//
// Server browser (provided by the server browser code)
//
void CL_InitServerList( void );
void CL_ShutDownServerList( void );
void CL_ParseGetServersResponse( const socket_t *socket, const netadr_t *address, msg_t *msg, bool extended );
void CL_ParseStatusMessage( const socket_t *socket, const netadr_t *address, msg_t *msg );
void CL_ParseGetInfoResponse( const socket_t *socket, const netadr_t *address, msg_t *msg );
void CL_ParseGetStatusResponse( const socket_t *socket, const netadr_t *address, msg_t *msg );
void CL_GetServers_f( void );
void CL_QueryGetInfoMessage_f( void );
void CL_QueryGetStatusMessage_f( void );
void CL_PingServer_f( void );

//
// Demos (provided by the demo code)
//
void CL_Record_f( void );
void CL_Stop_f( void );
void CL_PlayDemo_f( void );
void CL_PlayDemoToAvi_f( void );
void CL_PauseDemo_f( void );
void CL_DemoJump_f( void );
void CL_ReadDemoPackets( void );
void CL_ReadDemoMessage( void );
void CL_DemoCompleted( void );
void CL_WriteDemoMessage( msg_t *msg );
void CL_BeginDemoAviDump( void );
void CL_StopDemoAviDump( void );
// Starts playing a demo: a name below demos/ (".ad15" added when it has none), an "http://"
// address or an absolute path.
void CL_StartDemo( const char *demoname );
void CL_PauseDemo( bool paused );
// The metadata record that opens a demo; its sizes are checked against the record.
void CL_ParseDemoInfo( msg_t *msg );
// "demos/<name>" with back-slashes made slashes and ".ad15" added when the name has none; a
// temporary-pool string of the name's length + 12 bytes.
char *CL_DemoPath( const char *name );
// A "demojump" time, [+|-][minutes:]seconds, in milliseconds (clamped to an int); false when the
// text is no such time.
bool CL_ParseDemoJumpTime( const char *text, int *msec, bool *relative );

//
// Downloads and the precache chain (provided by the download code)
//
void CL_ParseDownload( msg_t *msg );
void CL_InitDownload_f( void );
void CL_DownloadStatus_f( void );
void CL_DownloadCancel_f( void );
void CL_CheckDownloadTimeout( void );
void CL_StopServerDownload( void );
void CL_DownloadDone( void );
void CL_FreeDownloadList( void );
void CL_RequestNextDownload( void );
// Starts the precache chain at the map stage with the pure index at 0, keeping the spawn count
// for the final "begin", and runs it (CL_RequestNextDownload).
void CL_BeginPrecache( int spawncount );
// True when nothing has to wait for the file: present, not to be downloaded, or refused.
bool CL_CheckOrDownloadFile( const char *filename );
// Ends a running web transfer at once (a drop error, a new connection, the shutdown): the
// temporary file goes and the chain does not go on.
void CL_AbortWebDownload( void );
// The user's disconnect during a web transfer: the transfer ends with its next data, or once the
// chunk time-out passes without any, and the disconnect follows.
void CL_DeferDisconnectForWebDownload( void );
void CL_UIModule_Refresh( bool backGround, bool showCursor );
void CL_UIModule_UpdateConnectScreen( bool backGround );
void CL_UIModule_ForceMenuOff( void );

// Sound bridge (provided by the sound module code)
void CL_SoundModule_Init( bool verbose );
void CL_SoundModule_Shutdown( bool verbose );
void CL_SoundModule_StopAllSounds( void );

// Cinematics (provided by the cinematics code)
bool SCR_DrawCinematic( void );
