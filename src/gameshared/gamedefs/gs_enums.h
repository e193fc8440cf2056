// The constants shared by the game module, the game-type scripts and the client game module.
// Scripts see the registered enumerations under these names and values, so they never change.
#pragma once

#include "gameshared/q_collision.h"
#include "gameshared/q_comref.h"

enum teams_e {
	TEAM_SPECTATOR = 0,
	TEAM_PLAYERS = 1,
	TEAM_ALPHA = 2,
	TEAM_BETA = 3,
	GS_MAX_TEAMS = 4,
};

// 0 means no match state yet.
enum matchstates_e {
	MATCH_STATE_WARMUP = 1,
	MATCH_STATE_COUNTDOWN = 2,
	MATCH_STATE_PLAYTIME = 3,
	MATCH_STATE_POSTMATCH = 4,
	MATCH_STATE_WAITEXIT = 5,
};

enum spawnsystem_e {
	SPAWNSYSTEM_INSTANT = 0,
	SPAWNSYSTEM_WAVES = 1,
	SPAWNSYSTEM_HOLD = 2,
};

// The engine's solidity values (solid_t of the shared records) under the script name.
using solid_e = solid_t;

enum movetype_e {
	MOVETYPE_NONE = 0,
	MOVETYPE_PLAYER = 1,
	MOVETYPE_NOCLIP = 2,
	MOVETYPE_PUSH = 3,
	MOVETYPE_STOP = 4,
	MOVETYPE_FLY = 5,
	MOVETYPE_TOSS = 6,
	MOVETYPE_LINEARPROJECTILE = 7,
	MOVETYPE_BOUNCE = 8,
	MOVETYPE_BOUNCEGRENADE = 9,
	MOVETYPE_TOSSSLIDE = 10,
};

enum takedamage_e {
	DAMAGE_NO = 0,
	DAMAGE_YES = 1,
	DAMAGE_AIM = 2,
};

enum itemtype_e {
	IT_WEAPON = 0x1,
	IT_AMMO = 0x2,
	IT_ARMOR = 0x4,
	IT_POWERUP = 0x8,
	IT_HEALTH = 0x40,
};

// The item types that instagib removes: all five type bits.
enum G_INSTAGIB_NEGATE_ITEMMASK_e {
	G_INSTAGIB_NEGATE_ITEMMASK = IT_WEAPON | IT_AMMO | IT_ARMOR | IT_POWERUP | IT_HEALTH,
};

// Item tags: an item's tag is its row in the item table and its slot in a player's inventory.
enum weapon_tag_e {
	WEAP_NONE = 0,
	WEAP_GUNBLADE = 1,
	WEAP_MACHINEGUN = 2,
	WEAP_RIOTGUN = 3,
	WEAP_GRENADELAUNCHER = 4,
	WEAP_ROCKETLAUNCHER = 5,
	WEAP_PLASMAGUN = 6,
	WEAP_LASERGUN = 7,
	WEAP_ELECTROBOLT = 8,
	WEAP_INSTAGUN = 9,
	WEAP_TOTAL = 10,
};

// Ammunition of weapon w: strong 9 + w, weak 18 + w.
enum ammo_tag_e {
	AMMO_NONE = 0,
	AMMO_GUNBLADE = 10,
	AMMO_BULLETS = 11,
	AMMO_SHELLS = 12,
	AMMO_GRENADES = 13,
	AMMO_ROCKETS = 14,
	AMMO_PLASMA = 15,
	AMMO_LASERS = 16,
	AMMO_BOLTS = 17,
	AMMO_INSTAS = 18,
	AMMO_WEAK_GUNBLADE = 19,
	AMMO_WEAK_BULLETS = 20,
	AMMO_WEAK_SHELLS = 21,
	AMMO_WEAK_GRENADES = 22,
	AMMO_WEAK_ROCKETS = 23,
	AMMO_WEAK_PLASMA = 24,
	AMMO_WEAK_LASERS = 25,
	AMMO_WEAK_BOLTS = 26,
	AMMO_WEAK_INSTAS = 27,
	AMMO_TOTAL = 28,   // end of the range, not an item
};

enum armor_tag_e {
	ARMOR_NONE = 0,
	ARMOR_GA = 28,
	ARMOR_YA = 29,
	ARMOR_RA = 30,
	ARMOR_SHARD = 31,
};

enum health_tag_e {
	HEALTH_NONE = 0,
	HEALTH_SMALL = 32,
	HEALTH_MEDIUM = 33,
	HEALTH_LARGE = 34,
	HEALTH_MEGA = 35,
	HEALTH_ULTRA = 36,
};

enum powerup_tag_e {
	POWERUP_NONE = 0,
	POWERUP_QUAD = 37,
	POWERUP_SHELL = 38,
	POWERUP_REGEN = 39,
	POWERUP_TOTAL = 40,   // end of the range, not an item
};

enum otheritems_tag_e {
	AMMO_PACK_WEAK = 40,
	AMMO_PACK_STRONG = 41,
	AMMO_PACK = 42,
};

enum entitytype_e {
	ET_GENERIC = 0,
	ET_PLAYER = 1,
	ET_CORPSE = 2,
	ET_BEAM = 3,
	ET_PORTALSURFACE = 4,
	ET_PUSH_TRIGGER = 5,
	ET_GIB = 6,
	ET_BLASTER = 7,
	ET_ELECTRO_WEAK = 8,
	ET_ROCKET = 9,
	ET_GRENADE = 10,
	ET_PLASMA = 11,
	ET_SPRITE = 12,
	ET_ITEM = 13,
	ET_LASERBEAM = 14,
	ET_CURVELASERBEAM = 15,
	ET_FLAG_BASE = 16,
	ET_MINIMAP_ICON = 17,
	ET_DECAL = 18,
	ET_ITEM_TIMER = 19,
	ET_PARTICLES = 20,
	ET_SPAWN_INDICATOR = 21,
	// Types from here on are one-snapshot event entities.
	ET_EVENT = 96,
	ET_SOUNDEVENT = 97,
};

// Bits 0x1 and 0x100 mean something else on player entities (the aliases below).
enum state_effects_e : uint32_t {
	EF_ROTATE_AND_BOB = 0x1,
	EF_SHELL = 0x2,
	EF_STRONG_WEAPON = 0x4,
	EF_QUAD = 0x8,
	EF_CARRIER = 0x10,
	EF_BUSYICON = 0x20,
	EF_FLAG_TRAIL = 0x40,
	EF_TAKEDAMAGE = 0x80,
	EF_TEAMCOLOR_TRANSITION = 0x100,
	EF_EXPIRING_QUAD = 0x200,
	EF_EXPIRING_SHELL = 0x400,
	EF_GODMODE = 0x800,
	EF_REGEN = 0x1000,
	EF_EXPIRING_REGEN = 0x2000,
	EF_PLAYER_STUNNED = EF_ROTATE_AND_BOB,
	EF_PLAYER_HIDENAME = EF_TEAMCOLOR_TRANSITION,
};

// CHAN_FIXED is a flag added to another channel.
enum sound_channels_e {
	CHAN_AUTO = 0,
	CHAN_PAIN = 1,
	CHAN_VOICE = 2,
	CHAN_ITEM = 3,
	CHAN_BODY = 4,
	CHAN_MUZZLEFLASH = 5,
	CHAN_FIXED = 128,
};

// The engine's client slot states, as the game reads them through its import table.
enum client_statest_e {
	CS_FREE = 0,
	CS_ZOMBIE = 1,
	CS_CONNECTING = 2,
	CS_CONNECTED = 3,
	CS_SPAWNED = 4,
};

enum pmovefeats_e {
	PMFEAT_CROUCH = 0x1,
	PMFEAT_WALK = 0x2,
	PMFEAT_JUMP = 0x4,
	PMFEAT_DASH = 0x8,
	PMFEAT_WALLJUMP = 0x10,
	PMFEAT_FWDBUNNY = 0x20,
	PMFEAT_AIRCONTROL = 0x40,
	PMFEAT_ZOOM = 0x80,
	PMFEAT_GHOSTMOVE = 0x100,
	PMFEAT_CONTINOUSJUMP = 0x200,
	PMFEAT_ITEMPICK = 0x400,
	PMFEAT_GUNBLADEAUTOATTACK = 0x800,
	PMFEAT_WEAPONSWITCH = 0x1000,
	PMFEAT_ALL = 0xffff,
	PMFEAT_DEFAULT = PMFEAT_ALL & ~PMFEAT_GHOSTMOVE,
};

// The player-state stat slots that game-type scripts fill.
enum hudstats_e {
	STAT_PROGRESS_SELF = 32,
	STAT_PROGRESS_OTHER = 33,
	STAT_PROGRESS_ALPHA = 34,
	STAT_PROGRESS_BETA = 35,
	STAT_IMAGE_SELF = 36,
	STAT_IMAGE_OTHER = 37,
	STAT_IMAGE_ALPHA = 38,
	STAT_IMAGE_BETA = 39,
	STAT_TIME_SELF = 40,
	STAT_TIME_BEST = 41,
	STAT_TIME_RECORD = 42,
	STAT_TIME_ALPHA = 43,
	STAT_TIME_BETA = 44,
	STAT_MESSAGE_SELF = 45,
	STAT_MESSAGE_OTHER = 46,
	STAT_MESSAGE_ALPHA = 47,
	STAT_MESSAGE_BETA = 48,
};

// Indices of the engine's configstring store; the arrays start at their base index.
enum configstrings_e {
	CS_HOSTNAME = 0,
	CS_TVSERVER = 1,
	CS_MAXCLIENTS = 2,
	CS_MODMANIFEST = 3,
	CS_MESSAGE = 5,
	CS_MAPNAME = 6,
	CS_AUDIOTRACK = 7,
	CS_SKYBOX = 8,
	CS_STATNUMS = 9,
	CS_POWERUPEFFECTS = 10,
	CS_GAMETYPETITLE = 11,
	CS_GAMETYPENAME = 12,
	CS_GAMETYPEVERSION = 13,
	CS_GAMETYPEAUTHOR = 14,
	CS_AUTORECORDSTATE = 15,
	CS_SCB_PLAYERTAB_LAYOUT = 16,
	CS_SCB_PLAYERTAB_TITLES = 17,
	CS_TEAM_ALPHA_NAME = 20,
	CS_TEAM_BETA_NAME = 21,
	CS_MATCHNAME = 22,
	CS_MATCHSCORE = 23,
	CS_WORLDMODEL = 30,
	CS_MAPCHECKSUM = 31,
	CS_MODELS = 32,
	CS_SOUNDS = 288,
	CS_IMAGES = 544,
	CS_SKINFILES = 800,
	CS_LIGHTS = 1056,
	CS_ITEMS = 1312,
	CS_PLAYERINFOS = 1376,
	CS_GAMECOMMANDS = 1632,
	CS_LOCATIONS = 1696,
	CS_GENERAL = 1824,
};

constexpr int MAX_CONFIGSTRINGS = 2080;
constexpr int MAX_CONFIGSTRING_CHARS = 64;   // terminator included
constexpr int MAX_MODELS = 256, MAX_SOUNDS = 256, MAX_IMAGES = 256, MAX_SKINFILES = 256;
constexpr int MAX_LIGHTSTYLES = 256;
constexpr int MAX_LOCATIONS = 64, MAX_GAMECOMMANDS = 64, MAX_ITEM_CONFIGSTRINGS = 64;
// The fire modes' timings, after the location slots.
constexpr int CS_WEAPONDEFS_WEAK = CS_LOCATIONS + MAX_LOCATIONS;   // + weapon
constexpr int CS_WEAPONDEFS_STRONG = CS_WEAPONDEFS_WEAK + 32;       // + weapon
static_assert( CS_WEAPONDEFS_WEAK == 1760 && CS_WEAPONDEFS_STRONG == 1792, "fire-mode configstrings" );
static_assert( CS_GENERAL == CS_WEAPONDEFS_STRONG + 32, "the general slots follow the fire modes" );

// A wall that cannot be used for a wall jump (a collision surface flag).
constexpr int SURF_NOWALLJUMP = 0x80000;

// Means of death; a weapon's strong one is its weak one plus 1.
enum meaningsofdeath_e {
	MOD_GUNBLADE_W = 36,
	MOD_GUNBLADE_S,
	MOD_MACHINEGUN_W,
	MOD_MACHINEGUN_S,
	MOD_RIOTGUN_W,
	MOD_RIOTGUN_S,
	MOD_GRENADE_W,
	MOD_GRENADE_S,
	MOD_ROCKET_W,
	MOD_ROCKET_S,
	MOD_PLASMA_W,
	MOD_PLASMA_S,
	MOD_ELECTROBOLT_W,
	MOD_ELECTROBOLT_S,
	MOD_INSTAGUN_W,
	MOD_INSTAGUN_S,
	MOD_LASERGUN_W,
	MOD_LASERGUN_S,
	MOD_GRENADE_SPLASH_W,
	MOD_GRENADE_SPLASH_S,
	MOD_ROCKET_SPLASH_W,
	MOD_ROCKET_SPLASH_S,
	MOD_PLASMA_SPLASH_W,
	MOD_PLASMA_SPLASH_S,
	MOD_WATER,
	MOD_SLIME,
	MOD_LAVA,
	MOD_CRUSH,
	MOD_TELEFRAG,
	MOD_FALLING,
	MOD_SUICIDE,
	MOD_EXPLOSIVE,
	MOD_BARREL,
	MOD_BOMB,
	MOD_EXIT,
	MOD_SPLASH,
	MOD_TARGET_LASER,
	MOD_TRIGGER_HURT,
	MOD_HIT,
};
static_assert( MOD_WATER == 60 && MOD_TELEFRAG == 64 && MOD_HIT == 74, "means of death are numbered for scripts" );

// Registered for scripts with no enumerators.
enum miscelanea_e {};

// The bit set that every damage call carries.
enum damageflags_t {
	DAMAGE_RADIUS = 0x1,
	DAMAGE_NO_ARMOR = 0x2,
	DAMAGE_NO_PROTECTION = 0x4,
	DAMAGE_NO_KNOCKBACK = 0x8,
	DAMAGE_NO_STUN = 0x10,
	DAMAGE_STUN_CLAMP = 0x20,
	DAMAGE_NO_KNOCKBACK_TIME = 0x40,
};

// Entity events; values that the game's own code never raises are absent, though a map may
// raise any value through its event target.
enum entity_events_e {
	EV_NONE = 0,
	EV_WEAPONACTIVATE = 1,
	EV_FIREWEAPON = 2,
	EV_ELECTROTRAIL = 3,
	EV_INSTATRAIL = 4,
	EV_FIRE_RIOTGUN = 5,
	EV_FIRE_BULLET = 6,
	EV_SMOOTHREFIREWEAPON = 7,
	EV_NOAMMOCLICK = 8,
	EV_DASH = 9,
	EV_WALLJUMP = 10,
	EV_WALLJUMP_FAILED = 11,
	EV_DOUBLEJUMP = 12,
	EV_JUMP = 13,
	EV_JUMP_PAD = 14,
	EV_FALL = 15,
	EV_WEAPONDROP = 32,
	EV_ITEM_RESPAWN = 33,
	EV_PAIN = 34,
	EV_DIE = 35,
	EV_GIB = 36,
	EV_PLAYER_RESPAWN = 37,
	EV_PLAYER_TELEPORT_IN = 38,
	EV_PLAYER_TELEPORT_OUT = 39,
	EV_GIB_BURST = 42,
	EV_BLOOD = 43,
	EV_BLADE_IMPACT = 44,
	EV_GUNBLADEBLAST_IMPACT = 45,
	EV_GRENADE_BOUNCE = 46,
	EV_GRENADE_EXPLOSION = 47,
	EV_ROCKET_EXPLOSION = 48,
	EV_PLASMA_EXPLOSION = 49,
	EV_BOLT_EXPLOSION = 50,
	EV_INSTA_EXPLOSION = 51,
	EV_EXPLOSION1 = 55,
	EV_EXPLOSION2 = 56,
	EV_SPARKS = 58,
	EV_GASP = 60,
	EV_VSAY = 61,
	EV_LASER_SPARKS = 62,
	EV_DEBUG_COLOR_LINE = 64,
	EV_DEBUG_LINE = 65,
	EV_PLAT_HIT_TOP = 66,
	EV_PLAT_HIT_BOTTOM = 67,
	EV_PLAT_START_MOVING = 68,
	EV_DOOR_HIT_TOP = 69,
	EV_DOOR_HIT_BOTTOM = 70,
	EV_DOOR_START_MOVING = 71,
	EV_BUTTON_FIRE = 72,
	EV_TRAIN_STOP = 73,
	EV_TRAIN_START = 74,
};

// Player-state events, queued per client and sent to that client alone.
enum ps_events_e {
	PSEV_NONE = 0,
	PSEV_HIT = 1,
	PSEV_PICKUP = 2,
	PSEV_DAMAGE_20 = 3,
	PSEV_DAMAGE_40 = 4,
	PSEV_DAMAGE_60 = 5,
	PSEV_DAMAGE_80 = 6,
	PSEV_ANNOUNCER = 8,
	PSEV_ANNOUNCER_QUEUED = 9,
};

// Distance factors of positioned sounds.
constexpr float ATTN_NONE = 0.0f;    // heard everywhere
constexpr float ATTN_NORM = 0.875f;
constexpr float ATTN_NEAR = 2.5f;

// The number a missing or zero direction travels as (DirToByte).
constexpr int DIRECTION_BYTE_NONE = 162;
