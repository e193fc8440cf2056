// The server's interface and records: process constants (svc), the game set-up (svs), the
// current map (sv), client slots, and the functions the engine core and the server files call.
// The game module reaches the server only through the import table of game/g_public.h.
#pragma once

#include "qcommon/qcommon.h"
#include "qcommon/net/network.h"
#include "qcommon/collision/collision.h"
#include "qcommon/net/snap.h"
#include "game/g_public.h"

//
// Limits
//

constexpr int MAX_CLIENTS = 256;                // highest sv_maxclients
constexpr int MAX_CONFIGSTRINGS = 2080;
constexpr int MAX_CONFIGSTRING_CHARS = 64;      // terminator included
constexpr int MAX_MODELS = 256, MAX_SOUNDS = 256, MAX_IMAGES = 256, MAX_SKINFILES = 256;
constexpr int MAX_RELIABLE_COMMANDS = 64;       // ring of unacknowledged server commands
constexpr int MAX_GAMECOMMANDS = 64;
constexpr int CMD_BACKUP = 64;                  // ring of received user commands
constexpr int CMD_MASK = CMD_BACKUP - 1;
constexpr int UPDATE_BACKUP = 32;               // snapshot frames kept per client
constexpr int UPDATE_MASK = UPDATE_BACKUP - 1;
constexpr int LATENCY_COUNTS = 16;
// A challenge is valid in its bucket of time and the next one.
constexpr unsigned SV_CHALLENGE_BUCKET_MSEC = 5000;
constexpr int MAX_SNAP_ENTITIES_PER_CLIENT = 2048;   // entries of the shared ring per client slot
constexpr int MAX_FATVIS_BYTES = 32768;
constexpr int MAX_MASTERS = 8;
constexpr int MIN_EDICT_SIZE = 180;             // smallest entity record the game may report
constexpr int SERVER_PROTOCOL = APP_PROTOCOL_VERSION;
constexpr int MAX_UCMD_MSEC = 200;
constexpr int GAME_FRAME_MSEC = 16;             // the game always steps in at most this much

//
// Configstring indices the server reads or writes
//

constexpr int CS_HOSTNAME = 0;
constexpr int CS_TVSERVER = 1;
constexpr int CS_MAXCLIENTS = 2;
constexpr int CS_MODMANIFEST = 3;
constexpr int SERVER_PROTECTED_CONFIGSTRINGS = 5;   // 0..4 belong to the server
constexpr int CS_SKYBOX = 8;
constexpr int CS_MATCHUUID = 24;
constexpr int CS_WORLDMODEL = 30;
constexpr int CS_MAPCHECKSUM = 31;
constexpr int CS_MODELS = 32;
constexpr int CS_SOUNDS = CS_MODELS + MAX_MODELS;
constexpr int CS_IMAGES = CS_SOUNDS + MAX_SOUNDS;
constexpr int CS_SKINFILES = CS_IMAGES + MAX_IMAGES;
constexpr int CS_LIGHTS = CS_SKINFILES + MAX_SKINFILES;
static_assert( CS_LIGHTS == 1056, "configstring layout" );

// The client-to-server opcodes, the server data flags and the drop types are in qcommon/net/snap.h.

//
// Records
//

enum sv_client_state_t {
	CS_FREE = 0,        // free slot
	CS_ZOMBIE = 1,      // dropped; kept sv_zombietime seconds
	CS_CONNECTING = 2,  // accepted, or told to restart the handshake
	CS_CONNECTED = 3,   // loading configstrings and baselines
	CS_SPAWNED = 4,     // in the game
};

// One snapshot frame of one client; built and written by the snapshot code.
struct client_snapshot_t {
	bool allentities;
	bool multipov;
	bool relay;
	int clientarea;
	int numareas;
	int areabytes;
	uint8_t *areabits;
	int numplayers;
	int ps_size;
	player_state_t *ps;
	int num_entities;
	int first_entity;
	unsigned int sentTimeStamp;
	unsigned int UcmdExecuted;
	game_state_t gameState;
};

// The ring of entity states shared by all clients' snapshot frames.
struct client_entities_t {
	unsigned int num_entities;      // slots
	unsigned int next_entities;     // states ever added; slot = next % num_entities
	entity_state_t *entities;
};

struct client_s;

// Where the game module's entity array lies; filled through SV_LocateEntities.
struct game_edicts_t {
	edict_t *edicts;
	struct client_s *clients;
	int edict_size;
	int num_edicts;
	int max_edicts;
	int max_clients;
};

struct game_command_t {
	unsigned int framenum;          // due from this snapshot frame on
	char command[MAX_STRING_CHARS];
};

// The file being sent: read chunk by chunk from an open file, never held whole.
struct client_download_t {
	char *name;
	int file;                       // open while chunks are sent; 0 before the first
	int size;
	unsigned int timeout;
	bool chunkPending;              // a chunk waits for the client's next message
	int chunkOffset;
};

// At most burst events at once, refilled at burst per periodMs.
struct sv_rate_t {
	unsigned burst;
	unsigned periodMs;
};

// One event costs periodMs of credit; credit grows by burst per millisecond, up to
// burst * periodMs, so integer arithmetic keeps the exact rate.
struct sv_tokenbucket_t {
	bool started;                   // a bucket seen for the first time is full
	unsigned last;                  // when credit was last added
	uint64_t credit;
};

// Replies a client's commands asked for, sent with its next message of the per-frame path.
struct client_pending_t {
	bool serverdata;                // "new"
	bool baselines;                 // "baselines", from baselinesStart on
	int baselinesStart;
	bool newAnswered;               // "new" was answered for newSpawnCount at newTime
	int newSpawnCount;
	unsigned int newTime;
};

// Readable datagrams from other ports of the client's host, counted while the client's own port
// is quiet: a NAT that gave the client a new port (or gives each datagram one), or someone else
// on its host.
struct client_portchange_t {
	unsigned count;
	int32_t sequence;               // the highest counted, so that none counts twice
	unsigned int heardAt;           // the client's lastPacketReceivedTime when counting began
};

// The large text rings and the userinfo come last: the fields every frame reads of every slot
// then share a few pages at the record's start.
struct client_s {
	sv_client_state_t state;
	bool reliable;                  // only the server demo's pseudo-client
	bool mv;

	unsigned int reliableSequence;
	unsigned int reliableAcknowledge;
	unsigned int reliableSent;

	int gameCommandCount;

	unsigned int clientCommandExecuted;
	unsigned int UcmdTime;
	unsigned int UcmdExecuted;
	unsigned int UcmdReceived;
	usercmd_t usercmds[CMD_BACKUP];

	unsigned int lastPacketSentTime;
	unsigned int lastPacketReceivedTime;   // of the last legible message
	unsigned int illegibleMessages;        // since the last legible one
	const char *illegibleReason;           // of the last illegible one (a static text)
	unsigned int lastconnect;
	int lastframe;                  // -1: none acknowledged, the next frame goes whole
	bool nodelta;
	int nodelta_frame;
	unsigned int lastSentFrameNum;
	int frame_latency[LATENCY_COUNTS];
	int ping;
	int rate;

	edict_t *edict;
	char name[MAX_CONFIGSTRING_CHARS];

	client_snapshot_t snapshots[UPDATE_BACKUP];
	client_download_t download;
	client_pending_t pending;
	sv_tokenbucket_t commandBudget; // string commands per second
	int64_t rateCredit;             // reply bytes the client's rate still allows (may run below 0)
	unsigned int rateTime;
	unsigned int reliableResendTime; // when unacknowledged commands were last written again
	netchan_t netchan;
	client_portchange_t portChange;
	bool tv;
	int mm_session;

	char userinfo[MAX_INFO_STRING];
	char reliableCommands[MAX_RELIABLE_COMMANDS][MAX_STRING_CHARS];
	game_command_t gameCommands[MAX_GAMECOMMANDS];
};
typedef struct client_s client_t;

struct fatvis_t {
	const vec_t *skyorg;            // the sky portal's origin during one build, else null
	uint8_t pvs[MAX_FATVIS_BYTES];
};

// The server demo's recording state; the pseudo-client receives every broadcast command.
struct server_demo_t {
	int file;                       // 0: not recording
	client_t client;
};

struct server_constant_t {
	int nextHeartbeat;
	unsigned int accTime;           // game milliseconds not yet stepped; survives maps
	unsigned int lastActivity;
	unsigned int snapFrameTime;
	bool autostarted;
	bool defaultmapqueued;          // the default map's command waits in the command buffer
	bool mapstarted;                // a map has been spawned in this process
	bool gamedropped;               // the game went down without the operator stopping it
};

struct server_static_t {
	bool initialized;
	unsigned int realtime;
	unsigned int gametime;
	socket_t socket_udp;
	socket_t socket_udp6;
	socket_t socket_loopback;
	// The last idle wait ran its whole time with nothing to read on the UDP sockets: the next
	// read of them is skipped (a datagram arriving after it wakes the next wait at once).
	bool udpQuiet;
	char mapcmd[MAX_STRING_CHARS];
	int spawncount;
	client_t *clients;
	client_entities_t client_entities;
	server_demo_t demo;
	purelist_t *purelist;
	cmodel_state_t *cms;
	fatvis_t fatvis;
	char *motd;
	// Why others cannot join this listen server ("" when they can, or when its player was told).
	char unjoinable[MAX_STRING_CHARS];
	bool unjoinableOverIPv4;   // the IPv6 socket opened: only IPv4 players are kept out
};

struct server_t {
	server_state_t state;
	unsigned int nextSnapTime;
	// Real milliseconds by which the snapshots sent run ahead of one each
	// NETCHAN_SERVER_MSEC_PER_SEQUENCE; real time pays it back.
	unsigned int snapAheadMsec;
	unsigned int framenum;
	char mapname[MAX_CONFIGSTRING_CHARS];
	char configstrings[MAX_CONFIGSTRINGS][MAX_CONFIGSTRING_CHARS];
	entity_state_t baselines[MAX_EDICTS];
	int num_mv_clients;
	game_edicts_t gi;
};

extern server_constant_t svc;
extern server_static_t svs;
extern server_t sv;
extern game_exports_t *ge;
extern mempool_t *sv_mempool;
extern msg_t tmpMessage;

extern cvar_t *sv_cheats, *sv_ip, *sv_port, *sv_ip6, *sv_port6, *rcon_password, *sv_hostname;
extern cvar_t *sv_timeout, *sv_zombietime, *sv_showRcon, *sv_showChallenge, *sv_showInfoQueries;
extern cvar_t *sv_highchars, *sv_uploads_baseurl, *sv_uploads_demos_baseurl, *sv_uploads;
extern cvar_t *sv_uploads_from_server, *sv_autoUpdate, *sv_pure, *sv_public, *sv_iplimit;
extern cvar_t *sv_lastAutoUpdate, *sv_pure_forcemodulepk3, *sv_defaultmap, *sv_reconnectlimit;
extern cvar_t *sv_maxclients, *sv_maxmvclients, *sv_modmanifest, *sv_demodir, *sv_maxrate;
extern cvar_t *sv_compresspackets, *sv_skilllevel, *sv_masterservers, *sv_debug_serverCmd;
extern cvar_t *sv_MOTD, *sv_MOTDFile, *sv_MOTDString, *sv_pps, *sv_fps;
// Base address of the update service, ending in "/autoupdate/1.0/"; empty: no automatic update.
extern cvar_t *sv_autoUpdateUrl;
// Addresses (blank or comma separated, ports ignored) whose connect may claim to be a TV relay.
extern cvar_t *sv_tvrelays;
extern cvar_t *sv_developer, *sv_dedicated, *sv_host_speeds;  // the engine core's own

//
// Called by the engine core
//

// Once from start-up; registers the operator commands and the server cvars.
void SV_Init( void );
// From quitting and fatal errors; does nothing when the server was never started.
void SV_Shutdown( const char *finalmsg );
// Takes a running game down (drop errors, "killserver", restarts); nothing when none is set up.
void SV_ShutdownGame( const char *finalmsg, bool reconnect );
// Once for each game set up on a listen server whose IPv4 socket did not open: what others
// cannot do and the system's reason; false when they can join, or when it was told already.
bool SV_TakeUnjoinableNotice( const char **headline, const char **reason );
// Once per engine frame, before the client frame.
void SV_Frame( unsigned realmsec, unsigned gamemsec );

//
// State, frame and packets
//

void SV_UpdateActivity( void );
void SV_UserinfoChanged( client_t *client );
// A client's userinfo: a valid info string (no key twice) without control bytes, which would
// reach names and the status reply (a line feed in a name forges a player line).
bool SV_UserinfoValid( const char *userinfo );
void SV_CalcPings( void );
bool SV_ProcessPacket( netchan_t *netchan, msg_t *msg );
void SV_ReadPackets( void );
void SV_CheckTimeouts( void );
// One call per frame: steps the game and says whether a snapshot frame ran.
bool SV_RunGameFrame( unsigned msec );
// The snapshot interval in ms for an sv_pps value, with the value the cvar is forced to ("" keeps it).
unsigned SV_SnapFrameTimeForPps( float pps, const char **forced );
// Rate for a userinfo "rate" text (null when missing) and the sv_maxrate bound (0 none).
int SV_RateForUserinfo( const char *rate, bool lan, int maxrate );

//
// Map start, configstrings, baselines and the pure list
//

// Brings sv_maxclients into 1 .. MAX_CLIENTS, with a warning that says what it became.
void SV_ClampMaxClients( void );
void SV_Map( const char *level, bool devmap );
// Why the last map command started no map (empty after one that started), without a newline.
const char *SV_MapFailure( void );
void SV_ClearMapFailure( void );
void SV_InitGame( void );
void SV_SpawnServer( const char *server, bool devmap );
void SV_CreateBaseline( void );
void SV_SetServerConfigStrings( void );
void SV_FinalMessage( const char *message, bool reconnect );
int SV_FindIndex( const char *name, int start, int max, bool create );
int SV_ModelIndex( const char *name );
int SV_SoundIndex( const char *name );
int SV_ImageIndex( const char *name );
int SV_SkinIndex( const char *name );
void SV_AddPureFile( const char *filename );
void SV_AddPurePak( const char *pakname );
void SV_ReloadPureList( void );
void SV_PureList_f( void );
// The entity record of a number in the game's array (stepping by the reported record size).
edict_t *SV_EDICT_NUM( int n );
int SV_NUM_FOR_EDICT( const edict_t *ent );

//
// Game module binding
//

void SV_InitGameProgs( void );
void SV_ShutdownGameProgs( void );
// Fills the 77-slot import table handed to the game module.
void SV_FillGameImports( game_imports_t *import );
void SV_LocateEntities( edict_t *edicts, int edict_size, int num_edicts, int max_edicts );
// The pool "Game Progs" of the loaded module's allocations.
mempool_t *SV_GameProgsPool( void );
// Copies a game print with the control bytes dropped (and high bytes folded without highchars).
size_t SV_FilterGamePrint( const char *msg, char *out, size_t outsize, bool highchars );

//
// Client slots and client commands
//

bool SV_ClientConnect( const socket_t *socket, const netadr_t *address, client_t *client, char *userinfo,
	int qport, int challenge, bool fakeClient, bool tvClient, unsigned int ticket_id, int session_id );
void SV_DropClient( client_t *drop, int type, const char *format, ... ) Q_PRINTF_FMT( 3, 4 );
void SV_ClientResetCommandBuffers( client_t *client );
// False when the message was empty, or illegible before any of its commands ran: the caller
// discards it as if it had never come.
bool SV_ParseClientMessage( client_t *client, msg_t *msg );
// Reads the message through without running any of it: true when it is legible to its end and
// carries what a client sends in one state or another: a move, or an acknowledgement of the
// commands it was sent.
bool SV_ClientMessageSpeaks( client_t *client, msg_t *msg );
void SV_ExecuteClientThinks( int clientNum );
void SV_ExecuteUserCommand( client_t *client, const char *s );
// True for a "new" repeated while its server data waits to go out or went out a moment ago.
bool SV_CommandRepeatsNew( const client_t *client, const char *text );
// The replies of "new" and "baselines", written into the client's next message.
void SV_WriteServerData( client_t *client, msg_t *msg );
void SV_WriteBaselines( client_t *client, msg_t *msg );
bool SV_IsFakeClient( const client_t *client );

//
// Reliable commands and sending
//

void SV_SendServerCommand( client_t *cl, const char *format, ... ) Q_PRINTF_FMT( 2, 3 );
void SV_BroadcastCommand( const char *format, ... ) Q_PRINTF_FMT( 1, 2 );
void SV_AddServerCommand( client_t *client, const char *cmd );
void SV_AddGameCommand( client_t *client, const char *cmd );
void SV_InitClientMessage( client_t *client, msg_t *msg, uint8_t *data, size_t size );
void SV_AddReliableCommandsToMessage( client_t *client, msg_t *msg );
bool SV_SendMessageToClient( client_t *client, msg_t *msg );
bool SV_Netchan_Transmit( netchan_t *netchan, msg_t *msg );
bool SV_SendClientsFragments( void );
void SV_SendClientMessages( void );
bool SV_SendClientDatagram( client_t *client );
void SV_ResetClientFrameCounters( void );

//
// Connectionless commands
//

void SV_ConnectionlessPacket( const socket_t *socket, const netadr_t *address, msg_t *msg );
int SVC_FakeConnect( const char *fakeUserinfo, const char *fakeSocketType, const char *fakeIP );
char *SV_LongInfoString( bool fullStatus );
char *SV_ShortInfoString( void );
bool Rcon_Validate( void );
// The challenge for an address and a time bucket; the one handed out now; whether a challenge
// given back now is one of the address's (this bucket's or the previous one's).
int SV_ChallengeForBucket( const netadr_t *address, unsigned bucket );
int SV_MakeChallenge( const netadr_t *address, unsigned now );
bool SV_ChallengeValid( const netadr_t *address, int challenge, unsigned now );
// A hash keyed with the server's random secret (made once per process).
uint64_t SV_KeyedHash( const void *data, size_t len );
void SV_FlushRedirect( int sv_redirected, const char *outputbuf, const void *extra );
// Forgets the per-address rate limits (a new game set-up starts them afresh).
void SV_ResetQueryLimits( void );

//
// Operator commands
//

void SV_InitOperatorCommands( void );
void SV_ShutdownOperatorCommands( void );
client_t *SV_FindPlayer( const char *s );

//
// Services of later work: snapshots, masters, downloads, updates, demos, matchmaking, MOTD
//

void SV_BuildClientFrameSnap( client_t *client );
void SV_WriteFrameSnapToClient( client_t *client, msg_t *msg );
void SNAP_FreeClientFrames( client_t *client );

void SV_InitMaster( void );
// Adds one master by address text ("host" or "host:port"); needs sv_public.
void SV_AddMaster_f( const char *address );
void SV_MasterHeartbeat( void );

void SV_BeginDownload_f( client_t *client );
void SV_NextDownload_f( client_t *client );
// Ends an active download: closes its file and frees its name.
void SV_ClearDownload( client_t *client );
// Writes the chunk the client asked for last, if any; false when the file could not be read
// (the download then ends).
bool SV_WriteDownloadChunk( client_t *client, msg_t *msg );
// Sends a refusal with its reason (null for none).
void SV_DenyDownload( client_t *client, const char *reason );
bool SV_GameAllowDownload( client_t *client, const char *requestname, const char *uploadname );
// True for a name below the base or the current game folder.
bool SV_IsInGameFolder( const char *name );
// True for a name below the server demo folder with the demo extension.
bool SV_IsDemoDownloadRequest( const char *request );

void SV_CheckAutoUpdate( void );
void SV_AutoUpdateFromWeb( bool checkOnly );
// Fetches one file from a web base address into the write folder; true when it is in place.
bool SV_WebDownload( const char *baseUrl, const char *filename, bool overwrite, bool silent );
int SV_WebDownloadProgress( float fraction );
void SV_Download_f( void );
void SV_AutoUpdate_f( void );
void SV_AutoUpdateCheck_f( void );

void SV_Demo_WriteSnap( void );
void SV_Demo_Stop( bool cancel, bool silent );
void SV_Demo_Start_f( void );
void SV_Demo_Stop_f( void );
void SV_Demo_Cancel_f( void );
void SV_Demo_Purge_f( void );
void SV_DemoList_f( client_t *client );
void SV_DemoGet_f( client_t *client );

void SV_MM_Init( void );
void SV_MM_Shutdown( bool logout );
void SV_MM_Frame( void );
bool SV_MM_Initialized( void );
int SV_MM_ClientConnect( const netadr_t *address, char *userinfo, unsigned int ticket, int session );
void SV_MM_ClientDisconnect( client_t *client );
void SV_MM_GetMatchUUID( void ( *callback )( const char *uuid ) );
void SV_MM_SendQuery( stat_query_t *query );
void SV_MM_GameState( bool gameon );

void SV_MOTD_Update( void );
// Replaces the message: at most 1024 characters, carriage returns removed; empty clears it.
void SV_MOTD_SetMOTD( const char *motd );
void SV_MOTD_LoadFromFile( void );
void SV_MOTD_Get_f( client_t *client );
