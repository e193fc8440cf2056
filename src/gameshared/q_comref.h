// Records shared by the engine and the game module, on the wire and in memory; both sides read them.
#pragma once

#include "gameshared/q_shared.h"

//
// Entity states and user commands: filled by the game or the client, delta-coded by the engine.
//

constexpr int MAX_EDICTS = 1024;        // entity numbers run from 0 to MAX_EDICTS - 1
constexpr int SOLID_BMODEL = 31;        // `solid` value of an entity that uses a brush model
constexpr int MAX_ENTITY_EVENTS = 2;    // events one entity carries in one snapshot

// What clients see of one entity. Every field is 32 bits wide; the game module writes it in
// place inside its edicts, and the engine reads it there, so the layout is fixed.
struct entity_state_t {
	int32_t number;                 // index in the game's entity array; must stay first
	int32_t svflags;
	int32_t type;                   // only the low 7 bits travel
	union {                         // boolean: the client extrapolates along linearMoveVelocity
		int32_t linearMove;
		int32_t linearProjectile;   // the game's name
	};
	union {
		vec3_t linearMoveVelocity;
		vec3_t linearProjectileVelocity;
	};
	vec3_t origin;
	vec3_t angles;
	vec3_t origin2;                 // sent only when the sender allows it
	int32_t modelindex;
	int32_t modelindex2;
	union {
		int32_t frame;
		int32_t ownerNum;
	};
	union {
		int32_t counterNum;
		int32_t skinNum;
		int32_t colorRGBA;
	};
	int32_t weapon;                 // only the low 7 bits travel
	int32_t teleported;             // boolean, travels as bit 7 of the weapon byte
	uint32_t effects;
	int32_t solid;                  // packed bounding box, or SOLID_BMODEL
	int32_t sound;
	int32_t events[MAX_ENTITY_EVENTS];
	int32_t eventParms[MAX_ENTITY_EVENTS];
	union {
		int32_t light;
		int32_t linearProjectileTimeStamp;   // ms when a linear projectile left origin2
	};
	int32_t team;
};
static_assert( offsetof( entity_state_t, number ) == 0, "the number leads the entity state" );
static_assert( offsetof( entity_state_t, origin ) == 28, "entity_state_t layout is shared with the game module" );
static_assert( offsetof( entity_state_t, modelindex ) == 64, "entity_state_t layout is shared with the game module" );
static_assert( offsetof( entity_state_t, events ) == 100, "entity_state_t layout is shared with the game module" );
static_assert( sizeof( entity_state_t ) == 124, "entity_state_t layout is shared with the game module" );

// One client input sample. msec and the move amounts never travel: the server derives them.
struct usercmd_t {
	uint8_t msec;
	uint8_t buttons;
	int16_t angles[3];
	float forwardfrac, sidefrac, upfrac;   // -1..1
	int16_t forwardmove, sidemove, upmove;
	union {
		uint32_t serverTimeStamp;
		uint32_t serverTime;        // the game's name
	};
};
static_assert( offsetof( usercmd_t, angles ) == 2, "usercmd_t layout is shared with the game module" );
static_assert( offsetof( usercmd_t, forwardfrac ) == 8, "usercmd_t layout is shared with the game module" );
static_assert( offsetof( usercmd_t, forwardmove ) == 20, "usercmd_t layout is shared with the game module" );
static_assert( offsetof( usercmd_t, serverTimeStamp ) == 28, "usercmd_t layout is shared with the game module" );
static_assert( sizeof( usercmd_t ) == 32, "usercmd_t layout is shared with the game module" );

//
// Player state, game state and the engine-read prefixes of the game's entity and client records.
// The game module allocates these records; the server reads them in place, so the layouts
// are pinned below.
//

constexpr int PM_STAT_SIZE = 16;
constexpr int MAX_ITEMS = 64;       // inventory slots of a player state
constexpr int PS_MAX_STATS = 64;    // heads-up display values of a player state
constexpr int MAX_PS_EVENTS = 2;

// The part of the player state that player movement reads and writes.
struct pmove_state_t {
	int32_t pm_type;
	vec3_t origin;
	vec3_t velocity;
	int32_t pm_flags;
	int32_t pm_time;            // units of 8 ms
	int16_t stats[PM_STAT_SIZE];
	int32_t gravity;
	int16_t delta_angles[3];    // 16-bit angle units
};

// The viewed player's state that every snapshot carries.
struct player_state_t {
	pmove_state_t pmove;
	vec3_t viewangles;
	int32_t event[MAX_PS_EVENTS];
	int32_t eventparm[MAX_PS_EVENTS];
	uint32_t POVnum;            // entity whose view this state shows
	uint32_t playerNum;         // client index of the owner, 0-based
	float viewheight;
	float fov;
	uint8_t weaponState;
	int32_t inventory[MAX_ITEMS];
	int16_t stats[PS_MAX_STATS];
	uint8_t plrkeys;
};

constexpr int MAX_GAME_STATS = 16;
constexpr int MAX_GAME_LONGSTATS = 8;

// The match state block that every snapshot carries (64 bytes).
struct game_state_t {
	int16_t stats[MAX_GAME_STATS];
	int32_t longstats[MAX_GAME_LONGSTATS];
};
static_assert( sizeof( game_state_t ) == 64, "game_state_t travels as 64 bytes" );

// Server flags of an entity (serverflags_e).
enum serverflags_e : uint32_t {
	SVF_NOCLIENT = 0x1,             // never sent to clients
	SVF_PORTAL = 0x2,
	SVF_TRANSMITORIGIN2 = 0x8,
	SVF_SOUNDCULL = 0x10,
	SVF_FAKECLIENT = 0x20,          // a bot
	SVF_BROADCAST = 0x40,
	SVF_CORPSE = 0x80,
	SVF_PROJECTILE = 0x100,
	SVF_ONLYTEAM = 0x200,
	SVF_FORCEOWNER = 0x400,
	SVF_ONLYOWNER = 0x800,
};

enum solid_t { SOLID_NOT = 0, SOLID_TRIGGER = 1, SOLID_YES = 2 };

constexpr int MAX_ENT_CLUSTERS = 16;

struct edict_s;
struct gclient_s;

// Membership of an entity in an area-node list of the game's collision world.
struct link_t {
	link_t *prev, *next;
	int32_t entNum;
};

// The part of every entity that follows its state and that the engine reads.
struct entity_shared_t {
	struct gclient_s *client;       // the player's record, null for other entities
	int32_t inuse;
	int32_t linkcount;
	link_t area;
	int32_t num_clusters;           // -1 when the box touches more than MAX_ENT_CLUSTERS
	int32_t clusternums[MAX_ENT_CLUSTERS];
	int32_t headnode;
	int32_t areanum, areanum2;
	uint32_t svflags;               // serverflags_e
	vec3_t mins, maxs;
	vec3_t absmin, absmax, size;
	int32_t solid;                  // solid_t
	int32_t clipMask;
	struct edict_s *owner;
};

// What the engine reads at the start of every game entity record; the game's edict_t begins
// with these two members in this order and adds its own fields after them.
struct edict_prefix_t {
	entity_state_t s;
	entity_shared_t r;
};

// What the engine reads and writes at the start of every game client record.
struct game_client_prefix_t {
	player_state_t ps;
	int32_t ping;                   // written by the server before every game frame
	int32_t reserved;
	int32_t score;                  // copied by the game from its player state
};

static_assert( offsetof( edict_prefix_t, s ) == 0, "the entity state leads the entity record" );
static_assert( offsetof( edict_prefix_t, r ) == 128, "the engine reads the shared part at this offset" );
static_assert( offsetof( entity_shared_t, inuse ) == 8, "entity_shared_t layout is read by the engine" );
static_assert( offsetof( entity_shared_t, num_clusters ) == 40, "entity_shared_t layout is read by the engine" );
static_assert( offsetof( entity_shared_t, svflags ) == 120, "entity_shared_t layout is read by the engine" );
static_assert( sizeof( player_state_t ) == 516, "player_state_t layout is shared with the game module" );
static_assert( offsetof( game_client_prefix_t, ping ) == sizeof( player_state_t ), "the ping follows the player state" );
static_assert( offsetof( game_client_prefix_t, score ) == sizeof( player_state_t ) + 8, "the score is two words after the ping" );

// Checks, in the game module, that its own records begin with the prefixes the engine reads.
#define GS_CHECK_SHARED_RECORDS( edictType, clientType ) \
	static_assert( offsetof( edictType, s ) == offsetof( edict_prefix_t, s ) && \
		offsetof( edictType, r ) == offsetof( edict_prefix_t, r ), "edict prefix differs from the engine's" ); \
	static_assert( offsetof( clientType, ps ) == offsetof( game_client_prefix_t, ps ) && \
		offsetof( clientType, ping ) == offsetof( game_client_prefix_t, ping ) && \
		offsetof( clientType, score ) == offsetof( game_client_prefix_t, score ), \
		"game client prefix differs from the engine's" )
