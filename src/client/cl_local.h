// The client's own records and the functions its core shares: the persistent record cls
// (start-up to shutdown), the per-connection record cl (wiped by CL_ClearState) and the
// baselines, with the interfaces of the client's areas (one header in each subfolder). Only
// files of client/ and its subfolders include this header; other areas use client.h.
#pragma once

#include "client/client.h"
#include "gameshared/gamedefs/gs_enums.h"
#include "qcommon/net/network.h"
#include "qcommon/net/snap.h"
#include "qcommon/collision/collision.h"
#include "matchmaker/mm_rating.h"
#include "qcommon/net/asyncstream.h"
#include "client/console/cl_console.h"
#include "client/input/cl_keys.h"
#include "client/input/cl_input.h"
#include "client/screen/cl_screen.h"
#include "client/screen/cl_vid.h"
#include "client/download/cl_download.h"
#include "client/demo/cl_demo.h"
#include "client/browser/cl_browser.h"
#include "client/modules/cl_modules.h"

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
constexpr int CL_QUEUED_GAMECOMMANDS = 256;     // game commands received and not yet run
constexpr size_t CL_QUEUED_GAMECOMMANDS_DATA = 65536;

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

// The game commands of the received snapshots, oldest first, until a snapshot of their frame or
// a later one takes them to the client game: a snapshot passed over, or gone from the ring before
// its turn, loses none.
struct cl_gamecommand_queue_t {
	int count;
	unsigned int frames[CL_QUEUED_GAMECOMMANDS];            // the frame each came new in
	snap_gamecommand_t commands[CL_QUEUED_GAMECOMMANDS];    // their texts in data
	size_t dataHead;
	char data[CL_QUEUED_GAMECOMMANDS_DATA];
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
	cl_gamecommand_queue_t gamecommands;   // live only: a demo hands each snapshot its own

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
void CL_ShutdownLocal( void );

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
// Stamps the arrival of a packet of the server's for the time-out.
void CL_NotePacketReceived( void );
// Counts the frames past the time-out; the sixth ends the connection.
void CL_CheckTimeout( void );
void CL_UpdateSnapshot( void );
void CL_AdjustServerTime( unsigned int gamemsec );
int CL_SmoothTimeDeltas( void );
void CL_RestartTimeDeltas( int newTimeDelta );
// The time sample of a parsed snapshot frame.
void CL_TimeDeltaSample( const snapshot_t *frame );
// Queues the new game commands of a parsed snapshot frame.
void CL_QueueGameCommands( const snapshot_t *frame );
// Puts the queued game commands up to the snapshot's frame in place of its own, as many as it
// holds; returns how many, to be forgotten once the client game took the snapshot.
int CL_GiveQueuedGameCommands( snapshot_t *snap );
void CL_ForgetQueuedGameCommands( int count );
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
extern cvar_t *cl_download_maxtotal;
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
// The address with its unsafe characters percent-encoded (an IPv6 literal host kept whole), in a
// temporary block the caller frees.
char *CL_EncodeUnsafeChars( const char *url );
int CL_AsyncStreamRequest( const char *url, const char *referer, int timeout, int resumeFrom,
	async_stream_read_cb_t read_cb, async_stream_done_cb_t done_cb, void *privatep, bool urlencodeUnsafe );
// A GET of a file from an address the server named, with its unsafe characters encoded and held to
// the HTTP client's peer limits: no host beyond the reach, at most maxBytes of body.
int CL_AsyncStreamPeerRequest( const char *url, const char *referer, int timeout, int resumeFrom,
	async_stream_read_cb_t read_cb, async_stream_done_cb_t done_cb, zvrcurl_reach_t reach, uint32_t maxBytes );
// Ends the pending requests that report to done_cb at once, through it with status -2.
void CL_AsyncStreamCancel( async_stream_done_cb_t done_cb );
void *CL_AsyncStream_Alloc( size_t size, const char *filename, int fileline );
void CL_AsyncStream_Free( void *data, const char *filename, int fileline );

//
// Server (the server's interface; server.h cannot join the shared game definitions here)
//
void SV_ShutdownGame( const char *finalmsg, bool reconnect );
bool SV_TakeUnjoinableNotice( const char **headline, const char **reason );

