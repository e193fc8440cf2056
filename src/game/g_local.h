// The game module's own records (entities, clients, the game and level globals), its cvars and
// the functions its files share. The parts the engine reads come first in each record.
// The module's private header: every file of game/ and of its folders includes it, directly or
// through another header; nothing else in src/ does. The area headers of world/, players/ and
// rules/ close it.
#pragma once

#ifndef GAME_MODULE
#define GAME_MODULE
#endif

#include "game/g_public.h"
#include "gameshared/gamedefs/gs_public.h"
#include "gameshared/gamedefs/gs_weapons.h"
#include "game/rules/g_match_records.h"

constexpr int GAME_MODULE_API_VERSION = GAME_API_VERSION;
constexpr int MAX_NAME_BYTES = 64;
// Per-client flags and counts of the match rules cover this many players.
constexpr int MAX_CLIENTS = 256;

//
// Sub-records filled by the parts that use them
//

// A mover's motion record. Positions are world coordinates, angles degrees, speeds per second.
struct moveinfo_t {
	vec3_t start_origin, start_angles;
	vec3_t end_origin, end_angles;
	int sound_start, sound_middle, sound_end;
	vec3_t movedir;             // direction of a mover, trigger or target
	float speed;
	float distance;             // units, degrees for rotating doors
	float wait;                 // seconds at the far end; negative: stay
	float phase;
	int state;
	vec3_t dir;                 // swing amplitude of bobbing and pendulum movers
	float current_speed;
	void ( *endfunc )( edict_t *ent );
	void ( *blocked )( edict_t *self, edict_t *other );   // a push of the mover's team failed on other
	vec3_t dest, destangles;
};

// Bot and navigation data of an entity.
#include "game/ai/ai_types.h"

// Per-snapshot record, cleared after every snapshot.
struct snap_edict_state_t {
	bool kill, teamkill;
	float damageTaken;
	float damageSaved;          // kept away by god mode or the shell powerup
	vec3_t damageDir;           // relative to origin
	vec3_t damageAt;
	float damageGiven, damageTeamGiven, damageFall;
};

typedef void ( *edict_think_f )( edict_t *self );
typedef void ( *edict_touch_f )( edict_t *self, edict_t *other, plane_t *plane, int surfFlags );
typedef void ( *edict_use_f )( edict_t *self, edict_t *other, edict_t *activator );
typedef void ( *edict_pain_f )( edict_t *self, edict_t *other, float kick, int damage );
typedef void ( *edict_die_f )( edict_t *self, edict_t *inflictor, edict_t *attacker, int damage, const vec3_t point );
typedef void ( *edict_stop_f )( edict_t *self );

struct itemdef_t;
struct angel_function_s;   // a script function id

// Entity flag bits (flags of edict_t).
enum {
	FL_INWATER = 0x8,
	FL_GODMODE = 0x10,
	FL_TEAMSLAVE = 0x400,
	FL_NO_KNOCKBACK = 0x800,
};

struct edict_s {
	entity_state_t s;           // read by the engine
	entity_shared_t r;          // read by the engine

	// identity and map keys; strings live in level memory
	const char *classname;
	const char *model, *model2;
	int spawnflags;
	const char *target, *targetname, *killtarget, *pathtarget;
	const char *team;
	const char *message;
	const char *map;
	const char *sounds;
	float speed, wait, delay, attenuation, light;
	int style, count, dmg, mass;
	float health;
	vec3_t color;
	const char *spawnString;    // the entity's own block in the level's entity string

	entity_state_t oldState;

	// movement
	int moveType;               // movetype_e
	int flags;
	vec3_t velocity, avelocity;
	float gravity;
	edict_t *groundEntity;
	int groundEntityLinkCount;
	int waterType, waterLevel;
	int timeDelta;              // ms back in time of a projectile's traces

	// timing, level times in ms
	int64_t nextThink;
	int64_t timeStamp;
	int64_t deathTimeStamp;
	int64_t painDebounceTime;
	int64_t freetime;           // game.realtime when freed

	edict_think_f think;
	edict_touch_f touch;
	edict_use_f use;
	edict_pain_f pain;
	edict_die_f die;
	edict_stop_f stop;
	angel_function_s *scriptThink, *scriptTouch, *scriptUse, *scriptPain, *scriptDie, *scriptStop;

	int numEvents;
	bool eventPriority[MAX_ENTITY_EVENTS];

	// damage and combat
	int takeDamage;             // takedamage_e
	int maxHealth;
	int deadflag;
	float viewHeight;
	edict_t *enemy, *activator;
	int projectileSplashRadius;
	float projectileMinDamage, projectileMaxDamage;
	float projectileMinKnockback, projectileMaxKnockback;
	int projectileStun;

	// particles
	int particlesSpeed, particlesShaderIndex, particlesSpread, particlesSize, particlesTime, particlesFrequency;
	bool particlesSpherical, particlesBounce, particlesGravity, particlesExpandEffect, particlesShrinkEffect;

	edict_t *teamchain, *teammaster;

	int noiseIndex;
	const itemdef_t *item;
	bool linked;

	float accel, decel;
	edict_t *targetEnt, *movetarget;
	edict_t *triggerEntity;
	int64_t triggerTimeout;
	edict_t *itemTeamChain;
	int packAmmo[AMMO_TOTAL];
	int64_t expireTime;
	int64_t airTimeout;

	moveinfo_t moveinfo;
	ai_botstate_t ai;
	snap_edict_state_t snap;

	// script bookkeeping
	int asRefCount;
	bool asFactored;            // made outside the array; its number reads as -1
	bool scriptSpawned;
	angel_function_s *asSpawnFuncID;   // the script function that spawned it
};

// Cleared at every respawn. The fields before respawnTimeStamp are also cleared when the player
// becomes a ghost, the chase record among them.
struct client_respawnreset_t {
	int latchedButtons;         // collected for the respawn click
	uint8_t plrkeys;            // key icons of the last command
	// the chase record: seven words cleared together
	int chaseActive;
	int chaseTarget;            // entity number
	int chaseReserved[2];
	int chaseTeamonly;
	int64_t chaseSwitchTime;    // game.realtime
	int chaseFollowMode;        // chasecam_mode_t bits

	int64_t respawnTimeStamp;
	gs_laserbeamtrail_t trail;  // curved-laser aim points
	int takeStun;
	float armor;
	float instashieldCharge;    // 0..100
	int64_t gunbladeChargeTimeStamp;
	int64_t pickupMsgTime;
	// world effects of the player view
	int oldWaterLevel, oldWaterType;
	int64_t nextDrownTime;
	int drownDamage;
	// player-state events waiting for the next snapshots; entry = event + parm * 256
	int psEvents[16];
	unsigned int psEventsHead, psEventsRead;
	client_awards_t awardInfo;
};

// Per-level statistics of one client are its score statistics (the per-ammo arrays are
// indexed by ammo tag - AMMO_GUNBLADE).
using client_levelstats_t = score_stats_t;

// Cleared when a level starts and when the client enters the game.
struct client_levelreset_t {
	int64_t enterTime;
	int respawnCount;
	int64_t lastActivity;
	client_levelstats_t stats;
	int showscores;
	unsigned int scoreboardTime;    // game.realtime grid point of the last scoreboard sent
	int matchMessage;           // the last match help message sent
};

// Kept for the whole connection.
constexpr int MAX_CLAN_BYTES = 16;
constexpr int CLIENT_TIMEDELTAS = 8;
struct client_connreset_t {
	bool coach;
	edict_t *lastKiller;
	char userinfo[MAX_INFO_STRING];
	char name[MAX_NAME_BYTES];  // the player's name as it is shown (at most 32 bytes used)
	char clan[MAX_CLAN_BYTES];
	char ip[64];
	char socket[64];
	int mmSession;
	bool connecting, multiview, tv;
	uint8_t color[4];
	int team;
	int hand;
	int handicap;
	int fov, zoomFov;
	int movestyle, movestyleLatched;
	bool isOperator;
	int64_t queueTimeStamp;
	// the team played on when the last level ended (0: none); the next level gives it back
	int returnTeam;
	int muted;                  // MUTE_CHAT and MUTE_VSAY bits
	usercmd_t ucmd;             // the last command run
	int timeDelta;              // antilag delta of the client's shots, <= 0
	int timeDeltas[CLIENT_TIMEDELTAS];
	int timeDeltasHead;
	pmove_state_t oldPmove;     // the movement state as the last move left it
};

// Chat, voice chat, operator login and position tools: kept for the whole connection.
constexpr int MAX_FLOOD_MESSAGES = 32;
struct client_cmdstate_t {
	int64_t floodLockTill;      // game.realtime
	int64_t floodWhen[MAX_FLOOD_MESSAGES];
	int floodWhenHead;
	int64_t floodTeamWhen[MAX_FLOOD_MESSAGES];
	int floodTeamWhenHead;
	int64_t lastVsay;
	int64_t operatorRetryTime;  // no login attempt is read before this real time
	int operatorFailures;
	bool positionSaved;
	vec3_t positionOrigin, positionAngles;
	int64_t positionLastCmd;
};

struct gclient_s {
	player_state_t ps;          // read by the engine
	int32_t ping;               // written by the engine
	int32_t reserved;
	int32_t score;

	// the last drop and pickup
	const itemdef_t *lastDropItem;
	vec3_t lastDropOrigin;
	edict_t *lastPickup;

	client_respawnreset_t spawnState;
	client_levelreset_t levelState;
	client_connreset_t connState;
	client_teamreset_t teamState;
	rating_t *ratings;          // one per game type, in game memory

	// damage indicated this snapshot, cleared after every snapshot
	int indicatorDamage;
	vec3_t indicatorDir;

	client_cmdstate_t cmdState;

	// script bookkeeping: the game's records keep flag 0 and their count is never acted on
	int asRefCount;
	int asFactored;
};

GS_CHECK_SHARED_RECORDS( edict_t, game_client_t );

struct player_report_t;

// Module lifetime, set up by G_Init.
struct game_locals_t {
	edict_t *edicts;
	game_client_t *clients;
	player_report_t *reportList;   // newest first
	rating_t *ratings;             // the current game type's rating of each player present
	linear_allocator_t *raceruns;  // race_run_t waiting to be reported
	int protocol;
	int maxentities;
	int numentities;            // one past the highest number handed out
	// Records before this were written at some time; those past it are still as allocated
	// (zero, never touched), so level starts clear and number only the written ones and the
	// rest of the array stays out of the resident set.
	int writtenentities;
	int crossLevelFlags;
	unsigned int frametime;     // ms of the current game frame
	unsigned int snapFrameTime;
	int64_t realtime;           // the engine's millisecond clock
	int64_t serverTime;
	int64_t localTime;          // calendar seconds
	int numBots;
	int levelSpawnCount;
};

// The game type record of the rules; the script handle is negative without a script.
struct gametype_descriptor_t {
	int asEngineHandle;
	// the rules part
	unsigned int spawnableItemsMask, respawnableItemsMask, dropableItemsMask, pickableItemsMask;
	bool isTeamBased, isRace, hasChallengersQueue;
	int maxPlayersPerTeam;      // 0 no limit; 1 marks a duel-like game
	int ammoRespawn, armorRespawn, weaponRespawn, healthRespawn, powerupRespawn;   // seconds
	int megahealthRespawn, ultrahealthRespawn;
	bool readyAnnouncementEnabled, scoreAnnouncementEnabled, countdownEnabled;
	bool mathAbortDisabled, shootingDisabled, infiniteAmmo, canForceModels;
	bool canShowMinimap, teamOnlyMinimap, customDeadBodyCam;
	int spawnpointRadius;
	bool mmCompatible;
};

struct timeout_t {
	int64_t time, endtime;
	int caller;
	int used[MAX_CLIENTS];
};

// One map: cleared to zero at every level start.
struct level_locals_t {
	int64_t framenum;
	int64_t time;               // ms, stands still while paused
	int64_t spawnedTimeStamp;
	char level_name[MAX_CONFIGSTRING_CHARS];
	char mapname[MAX_CONFIGSTRING_CHARS];
	char nextmap[MAX_CONFIGSTRING_CHARS];
	char forcemap[MAX_CONFIGSTRING_CHARS];
	char autorecord_name[128];  // the automatic demo of the match
	char *mapString;
	size_t mapStrlen;
	char *map_parsed_ents;
	size_t map_parsed_len;
	bool canSpawnEntities;
	bool exitNow;
	bool forceMapLoad;
	gametype_descriptor_t gametype;
	bool teamlock;
	bool ready[MAX_CLIENTS];
	bool forceStart, forceExit;
	edict_t *current_entity;
	edict_t *spawning_entity;
	int bodyQueueIndex;
	int numLocations;
	timeout_t timeout;
};

// The spawn-only keys of the entity being spawned.
struct spawn_temp_t {
	float fov;
	const char *nextmap, *music;
	int lip, distance, height;
	float roll, radius, phase, pausetime;
	const char *noise, *noise_start, *noise_stop, *item, *gravity, *debris1, *debris2;
	int notsingle, notteam, notfree, notduel, notctf, notffa, noents, gameteam, weight;
	float scale;
	const char *gametype, *shaderName;
	int size;
};

extern game_locals_t game;
extern level_locals_t level;
extern spawn_temp_t st;
extern game_imports_t GAME_IMPORT;

// Entity number of a record: its distance from the array start; -1 for null and for records
// made outside the array (by the script factory).
// The records a level start must clear: every one written since the array was allocated.
inline int G_WrittenEntities( void ) {
	if( game.writtenentities < game.numentities )
		game.writtenentities = game.numentities;
	return game.writtenentities;
}

inline int ENTNUM( const edict_t *ent ) {
	const uintptr_t at = reinterpret_cast<uintptr_t>( ent ), start = reinterpret_cast<uintptr_t>( game.edicts );
	if( !ent || !game.edicts || at < start || at >= start + (size_t)game.maxentities * sizeof( edict_t ) )
		return -1;
	return (int)( ( at - start ) / sizeof( edict_t ) );
}
inline int PLAYERNUM( const edict_t *ent ) {
	const int num = ENTNUM( ent );
	return num < 0 ? -1 : num - 1;
}
inline edict_t *PLAYERENT( int playerNum ) {
	return game.edicts + playerNum + 1;
}

//
// Game cvars. A namespace of their own keeps their link names apart from the engine's cvars of
// the same names, which share a test program with the game's code.
//
namespace gcvar {
extern cvar_t *g_maxvelocity, *g_gravity, *developer, *dedicated, *sv_cheats, *gamename, *gamedate, *password;
extern cvar_t *g_operator_password, *filterban, *cm_mapHeader, *cm_mapVersion;
extern cvar_t *g_ammo_respawn, *g_weapon_respawn, *g_health_respawn, *g_armor_respawn;
extern cvar_t *g_select_empty, *g_projectile_touch_owner, *g_projectile_prestep, *g_self_knockback;
extern cvar_t *g_knockback_scale, *g_allow_stun, *g_armor_degradation, *g_armor_protection;
extern cvar_t *g_respawn_delay_min, *g_respawn_delay_max, *g_numbots;
extern cvar_t *g_deadbody_followkiller, *g_deadbody_autogib_delay, *g_challengers_queue, *g_maxtimeouts;
extern cvar_t *g_antilag, *g_antilag_maxtimedelta, *g_antilag_timenudge, *g_allow_spectator_voting;
extern cvar_t *g_autorecord, *g_autorecord_maxdemos;
extern cvar_t *g_floodprotection_messages, *g_floodprotection_team, *g_floodprotection_seconds;
extern cvar_t *g_floodprotection_penalty, *g_inactivity_maxtime;
extern cvar_t *g_maplist, *g_maprotation, *g_enforce_map_pool, *g_map_pool;
extern cvar_t *g_instagib, *g_instajump, *g_instashield;
extern cvar_t *g_match_time, *g_match_score, *g_needpass, *g_gametypes_available, *g_disable_vote_gametype;
extern cvar_t *g_uploads_demos, *g_asGC_stats, *g_asGC_interval, *g_skillRating, *sv_maxentities;
}  // namespace gcvar
using namespace gcvar;

// Highest sv_maxentities: the engine's fixed arrays hold MAX_EDICTS entities.
constexpr int G_MAX_ENTITIES = MAX_EDICTS;

//
// g_main.cpp: entry, start-up and shutdown
//
void G_Init( unsigned int seed, unsigned int framemsec, int protocol );
void G_Shutdown( void );
void G_InitGameShared( void );
void G_Printf( const char *format, ... ) Q_PRINTF_FMT( 1, 2 );
[[noreturn]] void G_Error( const char *format, ... ) Q_PRINTF_FMT( 1, 2 );
// Tells the engine where the entity array lies and how much of it is in use.
void G_LocateEntities( void );

//
// g_cvars.cpp
//
void G_RegisterGameCvars( void );

//
// g_level_zone.cpp and g_string_pool.cpp: memory that lives as long as one map
//
// A piece of the level zone: header, data, then a 4-byte trailer holding ZONEID.
struct alignas( 16 ) memblock_t {
	int size;              // bytes including header and trailer; 0 for the sentinel
	int tag;               // 0 free, 1 and above in use
	memblock_t *next, *prev;
	int id;                // ZONEID, 0 for the sentinel
	int datasize;          // bytes asked for: the trailer follows them at once
};

// The header at the start of the level block.
struct alignas( 16 ) memzone_t {
	int size;              // the whole block
	int count;             // pieces in use
	int used;              // bytes in use
	memblock_t blocklist;  // sentinel of the circular list
	memblock_t *rover;     // where the next search starts
};

extern memzone_t *levelzone;
constexpr int ZONEID = 0x1D4A11;
constexpr size_t G_STRINGPOOL_SIZE = 0x100000;
constexpr int G_STRINGPOOL_HASH_SIZE = 32;

void G_LevelInitPool( size_t size );
void G_LevelFreePool( void );
void *_G_LevelMalloc( size_t size, const char *filename, int fileline );
void _G_LevelFree( void *data, const char *filename, int fileline );
char *_G_LevelCopyString( const char *in, const char *filename, int fileline );
void G_LevelGarbageCollect( void );
void G_StringPoolInit( void );
const char *_G_RegisterLevelString( const char *string, const char *filename, int fileline );
unsigned int G_StringPoolHashKey( const char *string );
#define G_LevelMalloc( size ) _G_LevelMalloc( ( size ), __FILE__, __LINE__ )
#define G_LevelFree( data ) _G_LevelFree( ( data ), __FILE__, __LINE__ )
#define G_LevelCopyString( in ) _G_LevelCopyString( ( in ), __FILE__, __LINE__ )
#define G_RegisterLevelString( in ) _G_RegisterLevelString( ( in ), __FILE__, __LINE__ )

void G_Z_ClearZone( memzone_t *zone, size_t size );
void *G_Z_TagMalloc( size_t size, int tag, const char *filename, int fileline );
void *G_Z_Malloc( size_t size, const char *filename, int fileline );
void G_Z_Free( void *ptr, const char *filename, int fileline );

// Game memory: module lifetime, straight from the engine's game pool.
#define G_Malloc( size ) GAME_IMPORT.MemAlloc( ( size ), __FILE__, __LINE__ )
#define G_Free( data ) GAME_IMPORT.MemFree( ( data ), __FILE__, __LINE__ )

//
// g_names_list.cpp, g_lookups.cpp and g_map_locations.cpp
//
const char *G_ListNameForPosition( const char *namesList, int position, char separator );
char *G_AllocCreateNamesList( const char *path, const char *extension, char separator );
edict_t *G_PlayerForText( const char *text );
void G_AnnouncerSound( edict_t *targ, int soundindex, int team, bool queued, edict_t *ignore );
void G_PureSound( const char *sound );
void G_PrecacheWeapondef( int weapon, const firedef_t *firedef );
void G_LoadFiredefsFromDisk( void );
void G_MapLocations_Init( void );
int G_RegisterMapLocationName( const char *name );
int G_MapLocationTAGForName( const char *name );
int G_MapLocationTAGForOrigin( const vec3_t origin );
void G_MapLocationNameForTAG( int tag, char *buf, size_t buflen );

//
// Export slots and the services the world and the shared code call at fixed points
//
void G_InitLevel( char *mapname, char *entities, int entstrlen, unsigned int levelTime, unsigned int serverTime,
	unsigned int realTime );
bool ClientConnect( edict_t *ent, char *userinfo, bool fakeClient, bool tvClient );
void ClientBegin( edict_t *ent );
void ClientUserinfoChanged( edict_t *ent, char *userinfo );
bool ClientMultiviewChanged( edict_t *ent, bool multiview );
void ClientDisconnect( edict_t *ent, const char *reason );
void ClientCommand( edict_t *ent );
void ClientThink( edict_t *ent, usercmd_t *cmd, int timeDelta );
void G_RunFrame( unsigned int msec, unsigned int serverTime );
void G_SnapFrame( void );
void G_ClearSnap( void );
game_state_t *G_GetGameState( void );
bool G_AllowDownload( edict_t *ent, const char *requestname, const char *uploadname );
void G_MM_Setup( const char *gametype, int scorelimit, float timelimit, bool falldamage );
void G_MM_Reset( void );
clientRating_t *G_AddDefaultRating( edict_t *ent, const char *gametype );
clientRating_t *G_AddRating( edict_t *ent, const char *gametype, float rating, float deviation );
void G_RemoveRating( edict_t *ent );

void G_PredictedEvent( int entNum, int ev, int parm );
void G_Trace4D( trace_t *tr, const vec3_t start, const vec3_t mins, const vec3_t maxs, const vec3_t end,
	const edict_t *passedict, int contentmask, int timeDelta );
int G_PointContents4D( const vec3_t p, int timeDelta );
entity_state_t *G_GetEntityStateForDeltaTime( int entNum, int deltaTime );
void G_PMoveTouchTriggers( pmove_t *pm );
void G_FreeEdict( edict_t *ed );
void G_AddPlayerStateEvent( game_client_t *client, int event, int parm );
const char *G_SelectNextMapName( void );

// game rules
void SV_ReadIPList( void );
void SV_WriteIPList( void );
void G_AddServerCommands( void );
void G_RemoveCommands( void );
void G_FreeCallvotes( void );
// game-type scripting
void G_asCallShutdownScript( void );
void G_asShutdownGametypeScript( void );
bool G_asCallBotStatusScript( edict_t *ent );
// bots
void BOT_RemoveBot( const char *name );
void G_FreeAI( edict_t *ent );
// the bots' goals and weights, as the script API's bot and entity classes reach them
void AI_AddGoalEntityCustom( edict_t *ent );
int AI_ReachedEntity( edict_t *ent );
edict_t *AI_GetGoalEnt( int index );
void AI_ResetWeights( ai_botstate_t *ai );

// The world's own interface: entities, events, messages, collision, frames and spawning.
#include "game/world/g_world.h"
// The match rules: states, game types, teams, awards, ratings and reports.
#include "game/rules/g_match.h"
// The players: connection, think, spawn points, respawn and death, view, HUD and chase camera.
#include "game/players/g_clients.h"
// Weapons, projectiles, hitscan shots, damage, splash and entity physics.
#include "game/players/g_combat.h"
// Call votes, client and server commands, chat and the IP filter.
#include "game/rules/g_commands.h"
// The map's entities, items and the level exit.
#include "game/world/g_mapents.h"
