// The shared game code's view of its host: the global state `gs`, the match state block, the
// eleven host hooks, and the records and constants of one player's movement. The game module
// and the client game module compile the same definitions, so they must agree on every value.
// In this tree only the game module (game/) calls this code; the engine never includes it.
#pragma once

#include "gameshared/gamedefs/gs_enums.h"

//
// Shared game state
//

enum gs_module_t {
	GS_MODULE_GAME = 1,
	GS_MODULE_CGAME = 2,
};

constexpr int GS_MAX_CLIENTS = 1024;   // highest maxclients a host accepts

// Indices into game_state_t.
enum {
	GAMESTATE_STAT_FLAGS = 0,               // match_flags_t
	GAMESTATE_STAT_MATCHSTATE = 1,          // matchstates_e
	GAMESTATE_STAT_MAXPLAYERSPERTEAM = 2,
};
enum {
	GAMESTATE_LONG_MATCHSTART = 0,          // ms
	GAMESTATE_LONG_MATCHDURATION = 1,       // ms
	GAMESTATE_LONG_CLOCKOVERRIDE = 2,       // ms, cleared after every snapshot
};

enum match_flags_t {
	MATCHFLAG_PAUSED = 0x1,
	MATCHFLAG_WAITING = 0x2,
	MATCHFLAG_INSTAGIB = 0x4,
	MATCHFLAG_EXTENDED = 0x8,
	MATCHFLAG_FALL_DAMAGE = 0x10,
	MATCHFLAG_CHALLENGERS_QUEUE = 0x20,
	MATCHFLAG_NO_SHOOTING = 0x40,
	MATCHFLAG_TEAM_BASED = 0x80,
	MATCHFLAG_RACE = 0x100,
	MATCHFLAG_COUNTDOWN = 0x200,
	MATCHFLAG_SELF_DAMAGE = 0x400,
	MATCHFLAG_INFINITE_AMMO = 0x800,
	MATCHFLAG_FORCE_MODELS = 0x1000,
	MATCHFLAG_MINIMAP = 0x2000,
	MATCHFLAG_TEAM_MINIMAP = 0x4000,
	MATCHFLAG_MM_COMPATIBLE = 0x8000,
};

constexpr int GS_GAMETYPE_NAME_SIZE = 64;

// Filled once by the host at start-up, before any shared routine runs.
struct gs_state_t {
	int module;          // gs_module_t
	int maxclients;      // 1..GS_MAX_CLIENTS; entities 1..maxclients are players
	char gametypeName[GS_GAMETYPE_NAME_SIZE];
	game_state_t gameState;
};

extern gs_state_t gs;

//
// Player movement records
//

enum usercmd_buttons_e {
	BUTTON_ATTACK = 1,
	BUTTON_WALK = 2,
	BUTTON_SPECIAL = 4,
	BUTTON_ZOOM = 16,
};

enum pmtype_t {
	PM_NORMAL = 0,       // walking, jumping, crouching, special moves, swimming, ladders
	PM_SPECTATOR = 1,    // free flight without clipping
	PM_GIB = 2,
	PM_FREEZE = 3,
	PM_CHASECAM = 4,
};

enum pmflags_t {
	PMF_WALLJUMPCOUNT = 0x1,
	PMF_JUMP_HELD = 0x2,
	PMF_ON_GROUND = 0x4,
	PMF_TIME_WATERJUMP = 0x8,
	PMF_TIME_LAND = 0x10,           // a timed flag that nothing sets
	PMF_TIME_TELEPORT = 0x20,
	PMF_NO_PREDICTION = 0x40,
	PMF_DASHING = 0x80,
	PMF_SPECIAL_HELD = 0x100,
	PMF_WALLJUMPING = 0x200,
	PMF_UNUSED_400 = 0x400,         // cleared by the non-normal movement types
	PMF_JUMPPAD_TIME = 0x800,
};
// The timed flags, cleared together when pm_time runs out.
constexpr int PMF_TIME_MASK = PMF_TIME_WATERJUMP | PMF_TIME_LAND | PMF_TIME_TELEPORT;

// Indices into pmove_state_t::stats; timers are in ms.
enum pmstats_e {
	PM_STAT_FEATURES = 0,       // pmovefeats_e
	PM_STAT_NOUSERCONTROL = 1,
	PM_STAT_KNOCKBACK = 2,
	PM_STAT_CROUCHTIME = 3,     // 0 standing .. 100 crouched
	PM_STAT_ZOOMTIME = 4,       // 0 .. 60
	PM_STAT_DASHTIME = 5,
	PM_STAT_WJTIME = 6,
	PM_STAT_NOAUTOATTACK = 7,
	PM_STAT_STUN = 8,
	PM_STAT_MAXSPEED = 9,       // negative: the default
	PM_STAT_JUMPSPEED = 10,     // negative: the default
	PM_STAT_DASHSPEED = 11,     // negative: the default
	PM_STAT_FWDTIME = 12,
};

constexpr int MAXTOUCH = 32;

// One call of Pmove: the caller clears it and sets playerState, cmd and snapInitial.
struct pmove_t {
	player_state_t *playerState;
	usercmd_t cmd;
	int snapInitial;            // the state changed outside the movement since the last move
	int numTouchEnts;
	int touchEnts[MAXTOUCH];
	float step;
	vec3_t mins, maxs;
	int groundEntity;           // -1 in the air
	int waterType;
	int waterLevel;             // 0 dry .. 3 head under
	int contentMask;
};

// Working values of the move in progress; private to the movement.
struct pml_t {
	vec3_t origin;
	vec3_t velocity;
	vec3_t forward, right, up;
	vec3_t flatforward;
	float frametime;            // seconds
	int groundSurfFlags;
	plane_t groundPlane;
	int groundContents;
	vec3_t previousOrigin;
	bool ladder;
	float forwardPush, sidePush, upPush;
	float maxPlayerSpeed, maxWalkSpeed, maxCrouchedSpeed, jumpPlayerSpeed, dashPlayerSpeed;
};

// Movement constants, the same in both hosts.
constexpr float pm_friction = 8;
constexpr float pm_waterfriction = 1;
constexpr float pm_wateraccelerate = 10;
constexpr float pm_accelerate = 12;
constexpr float pm_decelerate = 12;
constexpr float pm_airaccelerate = 1;
constexpr float pm_airdecelerate = 2;
constexpr float pm_aircontrol = 150;
constexpr float pm_strafebunnyaccel = 70;
constexpr float pm_wishspeed = 30;
constexpr float pm_dashupspeed = 184.875f;
constexpr float pm_wjupspeed = 350.625f;
constexpr float pm_failedwjupspeed = 53.125f;
constexpr float pm_wjbouncefactor = 0.3f;
constexpr float pm_failedwjbouncefactor = 0.1f;

constexpr vec3_t playerbox_stand_mins = { -16, -16, -24 };
constexpr vec3_t playerbox_stand_maxs = { 16, 16, 40 };
constexpr int playerbox_stand_viewheight = 30;
constexpr vec3_t playerbox_crouch_mins = { -16, -16, -24 };
constexpr vec3_t playerbox_crouch_maxs = { 16, 16, 16 };
constexpr int playerbox_crouch_viewheight = 12;
constexpr vec3_t playerbox_gib_mins = { -16, -16, 0 };
constexpr vec3_t playerbox_gib_maxs = { 16, 16, 16 };
constexpr int playerbox_gib_viewheight = 8;

//
// Host hooks: the shared code reaches its host only through these, set before first use.
//

extern void ( *module_PredictedEvent )( int entNum, int ev, int parm );
extern void ( *module_Error )( const char *format, ... ) Q_PRINTF_FMT( 1, 2 );   // does not return
extern void ( *module_Printf )( const char *format, ... ) Q_PRINTF_FMT( 1, 2 );
extern void *( *module_Malloc )( size_t size );   // zero-filled
extern void ( *module_Free )( void *data );
// ignore below 0 or at or above MAX_EDICTS skips no entity; timeDelta in ms, 0 now.
extern void ( *module_Trace )( trace_t *tr, const vec3_t start, const vec3_t mins, const vec3_t maxs,
	const vec3_t end, int ignore, int contentmask, int timeDelta );
extern int ( *module_PointContents )( const vec3_t point, int timeDelta );
extern entity_state_t *( *module_GetEntityState )( int entNum, int deltaTime );
extern void ( *module_RoundUpToHullSize )( vec3_t mins, vec3_t maxs );
extern void ( *module_PMoveTouchTriggers )( pmove_t *pm );
extern const char *( *module_GetConfigString )( int index );

//
// Player movement (gs_pmove*.cpp), box slide moves (gs_slidemove.cpp), shared rules (gs_rules.cpp)
//

// Runs one user command on pmove->playerState; nothing when that is null.
void Pmove( pmove_t *pmove );

constexpr int MAX_SLIDEMOVE_CLIP_PLANES = 16;
constexpr int MAX_SLIDEMOVE_TOUCH = 32;

enum slidemoveflags_e {
	SLIDEMOVEFLAG_MOVED = 1,
	SLIDEMOVEFLAG_TRAPPED = 4,         // the trace was all in solid; the move was undone
	SLIDEMOVEFLAG_WALL_BLOCKED = 8,    // a plane with normal z below 0.7 was hit
	SLIDEMOVEFLAG_BLOCKED = 16,
};

// One slide move of a box; the caller fills it cleared.
struct slidemove_t {
	vec3_t velocity;
	vec3_t origin;
	vec3_t mins, maxs;
	float remainingTime;               // seconds
	vec3_t gravityDir;                 // carried for the caller
	float slideBounce;                 // overbounce of the velocity clipping
	int groundEntity;                  // carried for the caller
	int passEnt;
	int contentMask;
	int numClipPlanes;
	vec3_t clipPlaneNormals[MAX_SLIDEMOVE_CLIP_PLANES];
	int numTouchEnts;
	int touchEnts[MAX_SLIDEMOVE_TOUCH];
};

int GS_SlideMove( slidemove_t *move );
int GS_SlideMoveClipMove( slidemove_t *move );
void GS_ClipVelocityToClippingPlanes( slidemove_t *move );
void GS_ClearClippingPlanes( slidemove_t *move );
void GS_AddClippingPlane( slidemove_t *move, const vec3_t planeNormal );
void GS_AddTouchEnt( slidemove_t *move, int entNum );
// in and out may be the same vector.
void GS_ClipVelocity( const vec3_t in, const vec3_t normal, vec3_t out, float overbounce );
void GS_SnapVelocity( vec3_t velocity );
// Grid positions are whole sixteenths of a unit.
int GS_GridValue( float coordinate );
bool GS_GoodPosition( const int snappedOrigin[3], const vec3_t mins, const vec3_t maxs, int passent, int contentmask );
bool GS_SnapPosition( vec3_t origin, const vec3_t mins, const vec3_t maxs, int passent, int contentmask );
bool GS_SnapInitialPosition( vec3_t origin, const vec3_t mins, const vec3_t maxs, int passent, int contentmask );

constexpr int GS_OBITUARY_MESSAGE_SIZE = 64;   // the buffers GS_Obituary writes

void GS_TouchPushTrigger( player_state_t *playerState, const entity_state_t *pusher );
int GS_WaterLevel( const entity_state_t *state, const vec3_t mins, const vec3_t maxs );
void GS_BBoxForEntityState( const entity_state_t *state, vec3_t mins, vec3_t maxs );
// Times in ms; returns the fraction towards the next frame, *frame -1 once a non-looping animation ended.
// Health and armour as compared and shown: below 1 rounds up (0.2 is 1), else to the nearest,
// halves up.
int GS_RoundedHealth( float value );
float GS_FrameForTime( int *frame, unsigned int curTime, unsigned int startTimeStamp, float frametime,
	int firstframe, int lastframe, int loopingframes, bool forceLoop );
void GS_SetGametypeName( const char *name );
// victim and attacker are compared for identity only; message and message2 hold GS_OBITUARY_MESSAGE_SIZE.
void GS_Obituary( const void *victim, int gender, const void *attacker, int mod, char *message, char *message2 );
const char *GS_MatchMessageString( int mm );

//
// Teams (gs_teams.cpp)
//
// Current team names live in configstrings CS_TEAM_NAMES_BASE + team.
constexpr int CS_TEAM_NAMES_BASE = 18;
extern const char *gs_teamNames[GS_MAX_TEAMS];
extern const char *gs_teamSkinsNames[GS_MAX_TEAMS];
const char *GS_TeamName( int team );
const char *GS_DefaultTeamName( int team );
const char *GS_TeamSkinName( int team );
int GS_Teams_TeamFromName( const char *teamname );
bool GS_IsTeamDamage( const entity_state_t *targ, const entity_state_t *attacker );

//
// Heads-up display stat indices below the script slots (hudstats_e): the stats of player_state_t
//
enum {
	STAT_LAYOUTFLAGS = 0,
	STAT_HEALTH = 1,
	STAT_ARMOR = 2,
	STAT_WEAPON = 3,                // weapon in hand
	STAT_WEAPON_TIME = 4,           // ms; the weapon state machine acts when it is 0 or below
	STAT_PENDING_WEAPON = 5,        // weapon asked for
	STAT_PICKUP_ITEM = 6,
	STAT_SCORE = 7,
	STAT_TEAM = 8,
	STAT_REALTEAM = 9,
	STAT_NEXT_RESPAWN = 10,
	STAT_POINTED_PLAYER = 11,
	STAT_POINTED_TEAMPLAYER = 12,
	STAT_TEAM_ALPHA_SCORE = 13,
	STAT_TEAM_BETA_SCORE = 14,
	STAT_LAST_KILLER = 15,
};
constexpr int STAT_NOTSET = -9999;  // a stat that has no value

//
// Items (gs_items.cpp): an item's tag is its row in itemdefs and its slot in the inventory
//
enum itemflags_e {
	ITFLAG_PICKABLE = 0x1,
	ITFLAG_USABLE = 0x2,
	ITFLAG_DROPABLE = 0x4,
	ITFLAG_WEAPON = 0x8,            // set on weapon rows; no behaviour of its own
};

constexpr int GS_MAX_ITEM_TAGS = AMMO_PACK + 1;   // rows 1..AMMO_PACK are items, row 0 is empty

// The field names are those the game-type scripts see.
struct itemdef_t {
	const char *classname;          // map entity class; null ends the table
	int tag;
	unsigned int type;              // one itemtype_e bit
	int flags;                      // itemflags_e
	const char *model;
	const char *model2;
	const char *icon;
	const char *simpleIcon;
	const char *pickupSound;
	unsigned int effects;           // for the client game module; the game module never reads it
	const char *name;
	const char *shortName;
	const char *colorToken;
	int quantity;                   // given on pickup
	int inventoryMax;               // 0: no cap from the table
	int ammoTag;                    // weapons: strong ammunition
	int weakAmmoTag;                // weapons: weak ammunition
	int reserved;
	const char *precacheModels;     // space-separated paths
	const char *precacheSounds;
	const char *precacheImages;
	int reserved2[2];
};

// Ammunition rows take their quantities from the weapon table in GS_InitWeapons.
extern itemdef_t itemdefs[];

constexpr vec3_t item_box_mins = { -16, -16, -16 };
constexpr vec3_t item_box_maxs = { 16, 16, 40 };

const itemdef_t *GS_FindItemByTag( int tag );
const itemdef_t *GS_FindItemByClassname( const char *classname );
const itemdef_t *GS_FindItemByName( const char *name );
// The item the player may use now, or null; typeMask 0 allows any type.
const itemdef_t *GS_Cmd_UseItem( player_state_t *playerState, const char *string, int typeMask );
const itemdef_t *GS_Cmd_UseWeaponStep_f( player_state_t *playerState, int step, int predictedWeapon );
const itemdef_t *GS_Cmd_NextWeapon_f( player_state_t *playerState, int predictedWeapon );
const itemdef_t *GS_Cmd_PrevWeapon_f( player_state_t *playerState, int predictedWeapon );
int GS_Armor_TagForCount( float armorcount );
int GS_Armor_MaxCountForTag( int armortag );
int GS_Armor_PickupCountForTag( int armortag );

//
// Player model animations (gs_player_anims.cpp)
//
enum {
	LOWER = 0,
	UPPER = 1,
	HEAD = 2,
	PMODEL_PARTS = 3,
};
enum {
	BASE_CHANNEL = 0,               // looping
	EVENT_CHANNEL = 1,              // one-shot, drawn over the base channel
	PLAYERANIM_CHANNELS = 2,
};
constexpr int PMODEL_MAX_ANIMS = 50;   // animation numbers 1..49, 0 none

enum animmoveflags_e {
	ANIMMOVE_FRONT = 0x001,
	ANIMMOVE_BACK = 0x002,
	ANIMMOVE_LEFT = 0x004,
	ANIMMOVE_RIGHT = 0x008,
	ANIMMOVE_WALK = 0x010,
	ANIMMOVE_RUN = 0x020,
	ANIMMOVE_DUCK = 0x040,
	ANIMMOVE_SWIM = 0x080,
	ANIMMOVE_AIR = 0x100,
};

// The base animation numbers that the shared choice and the game's corpses use.
enum {
	BOTH_DEAD1 = 2, BOTH_DEAD2 = 4, BOTH_DEAD3 = 6,   // corpse poses
	LEGS_STAND_IDLE = 7,
	LEGS_WALK_FORWARD = 8, LEGS_WALK_BACK = 9, LEGS_WALK_LEFT = 10, LEGS_WALK_RIGHT = 11,
	LEGS_RUN_FORWARD = 12, LEGS_RUN_BACK = 13, LEGS_RUN_LEFT = 14, LEGS_RUN_RIGHT = 15,
	LEGS_JUMP_NEUTRAL = 18,
	LEGS_CROUCH_IDLE = 20, LEGS_CROUCH_WALK = 21,
	LEGS_SWIM_FORWARD = 22, LEGS_SWIM_NEUTRAL = 23,
	TORSO_HOLD_BLADE = 32, TORSO_HOLD_PISTOL = 33, TORSO_HOLD_LIGHTWEAPON = 34,
	TORSO_HOLD_HEAVYWEAPON = 35, TORSO_HOLD_AIMWEAPON = 36,
	TORSO_SWIM = 46,
};

struct pmodel_anims_t {
	int moveflags;                  // animmoveflags_e
	int anim[PMODEL_PARTS];
};

// Filled by the client game from a model's animation configuration.
struct pmodel_animset_t {
	int firstframe[PMODEL_MAX_ANIMS];
	int lastframe[PMODEL_MAX_ANIMS];
	int loopingframes[PMODEL_MAX_ANIMS];   // frames at the end that repeat; 0 none
	float frametime[PMODEL_MAX_ANIMS];     // ms per frame
};

struct pmodel_animchannel_t {
	int anim;
	int frame;
	unsigned int startTimestamp;
	float lerpFrac;
};

struct pmodel_animstate_t {
	pmodel_animchannel_t curAnims[PMODEL_PARTS][PLAYERANIM_CHANNELS];
	int buffer[PLAYERANIM_CHANNELS][PMODEL_PARTS];   // requested, not yet started
	int frame[PMODEL_PARTS];
	int oldframe[PMODEL_PARTS];
	float lerpFrac[PMODEL_PARTS];
};

// The packed animation frame of a player's entity state: lower 6 bits, upper 6 bits, head 4 bits.
int GS_UpdateBaseAnims( entity_state_t *state, const vec3_t velocity );
void GS_SetBaseAnims( pmodel_anims_t *pmanim, int carried_weapon );
void GS_SetBaseAnimLower( pmodel_anims_t *pmanim );
void GS_SetBaseAnimUpper( pmodel_anims_t *pmanim, int carried_weapon );
void GS_PlayerModel_AddAnimation( pmodel_animstate_t *animState, int loweranim, int upperanim, int headanim, int channel );
void GS_PlayerModel_ClearEventAnimations( const pmodel_animset_t *animSet, pmodel_animstate_t *animState );
void GS_PModel_AnimToFrame( unsigned int curTime, const pmodel_animset_t *animSet, pmodel_animstate_t *animState );
