// The client's own records and the functions its files share: the persistent record cls
// (start-up to shutdown), the per-connection record cl (wiped by CL_ClearState) and the
// baselines. Only files of client/ include this header; other areas use client.h.
#pragma once

#include "client/client.h"
#include "gameshared/gs_enums.h"
#include "qcommon/network.h"
#include "qcommon/snap.h"
#include "qcommon/collision.h"
#include "matchmaker/mm_rating.h"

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

	// cinematic playback state: the cinematics code defines its record
	struct cl_cinematic_s *cin;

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
void CL_ShutdownLocal( void );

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
void CL_UIModule_Refresh( bool backGround, bool showCursor );
void CL_UIModule_UpdateConnectScreen( bool backGround );
void CL_UIModule_ForceMenuOff( void );

// Sound bridge (provided by the sound module code)
void CL_SoundModule_Init( bool verbose );
void CL_SoundModule_Shutdown( bool verbose );
void CL_SoundModule_StopAllSounds( void );

// Cinematics (provided by the cinematics code)
bool SCR_DrawCinematic( void );
