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
