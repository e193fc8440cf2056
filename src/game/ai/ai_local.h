// The bots' shared header: the navigation graph, its file, link building, the path search,
// the bot brain and the deathmatch class. Included by the files of game/ai/ only; the rest of the
// module reaches the bots through the declarations in g_local.h and the area headers, and keeps
// each entity's bot records with ai_types.h.
#pragma once

#include <cmath>
#include <strings.h>

#include "game/g_traps.h"

// Sizes the three parallel arrays in ai_plink_t, so it is part of the navigation file's record.
// Another value changes the record from 196 bytes and trips the static_assert below that struct.
constexpr int NODES_MAX_PLINKS = 16;
constexpr int MAX_NAVENTS = 1024;
constexpr int NAV_FILE_VERSION = 10;
constexpr const char *NAV_FILE_FOLDER = "navigation";
constexpr const char *NAV_FILE_EXTENSION = "nav";
constexpr const char *AI_VERSION_STRING = "A0059";
// Only these three contents stop a trace made with this mask. Water does not, so a goal in a pool
// can still count as reachable in AI_ShortRangeReachable.
constexpr int MASK_NAVSOLID = CONTENTS_SOLID | CONTENTS_PLAYERCLIP | CONTENTS_MONSTERCLIP;
// Farthest distance at which AI_PickShortRangeGoal takes a goal. AI_MoveToShortRangeGoalEntity
// keeps following up to 272, so a goal picked near the edge is not dropped again by a small move
// away.
constexpr float AI_GOAL_SR_RADIUS = 200;
constexpr float MAX_WORLD_COORD = 65536;   // beyond any map's bounds

// Independent bits that can be combined on one node. They are stored in ai_node_t, so changing a
// value changes what an already saved graph means.
enum nodeflags_t {
	NODEFLAGS_WATER = 0x1,
	NODEFLAGS_LADDER = 0x2,
	NODEFLAGS_SERVERLINK = 0x4,
	NODEFLAGS_FLOAT = 0x8,
	NODEFLAGS_DONOTENTER = 0x10,
	NODEFLAGS_JUMPPAD = 0x40,
	NODEFLAGS_JUMPPAD_LAND = 0x80,
	NODEFLAGS_PLATFORM = 0x100,
	NODEFLAGS_TELEPORTER_IN = 0x200,
	NODEFLAGS_TELEPORTER_OUT = 0x400,
	NODEFLAGS_REACHATTOUCH = 0x800,
	NODEFLAGS_ENTITYREACH = 0x1000,
};
// Covers 0x4 and everything from 0x20 to 0x1000. WATER, LADDER, FLOAT and DONOTENTER stay outside
// it.
constexpr int NODE_MASK_SERVERFLAGS = 0x1FE4;
// The sum of LADDER, JUMPPAD, JUMPPAD_LAND, PLATFORM, both TELEPORTER flags and ENTITYREACH.
// SERVERLINK and REACHATTOUCH are not in it, so the two masks cannot stand in for each other.
constexpr int NODE_MASK_NOREUSE = 0x17C2;

// One bit per way of travelling a link, so a set of them forms a mask such as moveTypesMask.
// BOT_DMclass_Move compares a link with == for some types, which needs a link to carry a single
// bit.
enum linktype_t {
	LINK_MOVE = 0x1,
	LINK_STAIRS = 0x2,
	LINK_FALL = 0x4,
	LINK_CLIMB = 0x8,
	LINK_TELEPORT = 0x10,
	LINK_PLATFORM = 0x20,
	LINK_JUMPAD = 0x40,
	LINK_WATER = 0x80,
	LINK_WATERJUMP = 0x100,
	LINK_LADDER = 0x200,
	LINK_JUMP = 0x400,
	LINK_CROUCH = 0x800,
	LINK_INVALID = 0x1000,
	LINK_ROCKETJUMP = 0x2000,
	LINK_DOOR = 0x4000,
};
// 503 is 0x1F7: MOVE, STAIRS, FALL, TELEPORT, PLATFORM, JUMPAD, WATER and WATERJUMP. CLIMB,
// LADDER, JUMP, CROUCH, ROCKETJUMP and DOOR must be added by whoever wants them.
constexpr int LINK_DEFAULT_MASK = 503;

struct ai_node_t {
	float origin[3];
	int32_t flags;
	int32_t reserved;
};
// 12 bytes of origin plus 4 of flags and 4 of reserved. A new or wider field stops the build here
// instead of quietly shifting the records in the file.
static_assert( sizeof( ai_node_t ) == 20, "navigation file node record" );

// The arrays run in parallel: entry i of nodes, dist and moveType together describes one outgoing
// link. The size is 4 + 3 * 16 * 4 = 196 bytes.
struct ai_plink_t {
	int32_t numLinks;
	int32_t nodes[NODES_MAX_PLINKS];
	int32_t dist[NODES_MAX_PLINKS];
	int32_t moveType[NODES_MAX_PLINKS];
};
static_assert( sizeof( ai_plink_t ) == 196, "navigation file link record" );

// Shared by all bots of the level. A slot number in goalEnts is also the index into each bot's
// goalWeights, so moving an entity to another slot makes the weights wrong until the next
// AI_ResetWeights. A slot's ent can be null and its node can be -1, and loops over the list have
// to check for both.
struct ai_navdata_t {
	int loaded;
	int editmode;
	// Master switch for the bot_show cvars: path drawing and goal messages need it as well as
	// their own cvar. AI_InitLevel turns it off at each level start.
	int debugMode;
	int num_nodes;
	int serverLink;
	int num_goalEnts;
	ai_goalentity_t goalEnts[MAX_GOALENTS];
	int num_navigableEnts;
	ai_goalentity_t navigableEnts[MAX_NAVENTS];
};

extern ai_navdata_t nav;
// Node numbers index this array and pLinks alike. -1 stands for no node and must be ruled out
// before indexing.
extern ai_node_t nodes[MAX_NODES];
extern ai_plink_t pLinks[MAX_NODES];
extern edict_t *LINKS_PASSENT;

// Random value in 0..n, both ends included.
inline float AI_Random( float n ) { return n * (float)( rand() & 0x7fff ) / 32767.0f; }
// Spreads evenly around zero: with n = 90 the lowest random value gives 0 - 90 = -90 and the
// highest gives 180 - 90 = 90.
inline float AI_CRandom( float n ) { return AI_Random( 2 * n ) - n; }

// bot cvars
extern cvar_t *bot_showpath, *bot_showcombat, *bot_showsrgoal, *bot_showlrgoal, *bot_dummy, *sv_botpersonality;
bool AI_ShowLRGoal( float above );   // debug mode on and bot_showlrgoal above the value

//
// graph, queries, goal entities and the navigation file
//
int AI_AddLink( int n1, int n2, int linkType );
bool AI_PlinkExists( int n1, int n2 );
int AI_PlinkMoveType( int n1, int n2 );
float AI_FindLinkDistance( int n1, int n2, int moveType );
const char *AI_LinkString( int linktype );
int AI_findNodeInRadius( int from, const vec3_t org, float rad, bool ignoreHeight );
void AI_GetNodeOrigin( int node, vec3_t out );
int AI_GetNodeFlags( int node );
bool AI_VisibleOrigins( const vec3_t spot1, const vec3_t spot2 );
int AI_FlagsForNode( const vec3_t origin, edict_t *passent );
bool AI_DropNodeOriginToFloor( vec3_t origin, edict_t *passent );
int AI_FindClosestNode( const vec3_t origin, float minDist, float maxDist, int flagsmask );
// The goal code takes a result of -1 as no node found within range.
int AI_FindClosestReachableNode( const vec3_t origin, edict_t *passent, int range, int flagsmask );
void AI_AddGoalEntity( edict_t *ent );
void AI_AddGoalEntityCustom( edict_t *ent );
void AI_RemoveGoalEntity( edict_t *ent );
ai_goalentity_t *AI_GetGoalentForEnt( edict_t *ent );
ai_goalentity_t *AI_GetGoalentAtNode( int node );
edict_t *AI_GetGoalEnt( int index );
int AI_GetGoalEntNode( int index );
void AI_EnemyAdded( edict_t *ent );
void AI_EnemyRemoved( edict_t *ent );
bool AI_LoadPLKFile( const char *mapname );
bool AI_SavePLKFile( const char *mapname );
void AI_InitNavigationData( bool silent );

//
// link building and entity nodes
//
int AI_GravityBoxStep( const vec3_t origin, float step, const vec3_t goal, vec3_t neworigin, const vec3_t mins,
	const vec3_t maxs );
int AI_RunGravityBox( int n1, int n2 );
int AI_GravityBoxToLink( int n1, int n2 );
int AI_FindFallOrigin( int n1, int n2, vec3_t fallorigin );
int AI_IsWaterJumpLink( int n1, int n2 );
int AI_IsLadderLink( int n1, int n2 );
int AI_IsJumpLink( int n1, int n2 );
int AI_LadderLink_FindUpperNode( int node );
int AI_LadderLink_FindLowerNode( int node );
int AI_FindLinkType( int n1, int n2 );
int AI_LinkCloseNodes( void );
int AI_LinkCloseNodes_JumpPass( int start );
int AI_LinkCloseNodes_RocketJumpPass( int start );
void AI_LinkNavigationFile( bool silent );
void AI_InitEntitiesData( void );
bool AI_AddNavigableEntity( edict_t *ent );
int AI_AddNode_Platform( edict_t *ent );
int AI_AddNode_Teleporter( edict_t *ent );
int AI_AddNode_JumpPad( edict_t *ent );
int AI_AddNode_Door( edict_t *ent );
bool AI_PredictJumpadDestity( edict_t *ent, vec3_t out );
int AI_LinkServerNodes( int start );
int AI_FindServerLinkType( int n1, int n2 );
int AI_IsPlatformLink( int n1, int n2 );
int AI_IsTeleporterLink( int n1, int n2 );
int AI_IsJumpPadLink( int n1, int n2 );

//
// path search and path following
//
bool AStar_GetPath( int origin, int goal, int movetypes, astar_path_t *path );
// AI_PickLongRangeGoal takes -1 as no route with these move types and passes the goal over. Other
// values are compared as path costs, lower being better.
int AI_FindCost( int from, int to, int movetypes );
// Returns nothing, so the caller has to look at goal_node afterwards: -1 there means that no goal
// was set.
void AI_SetGoal( edict_t *self, int goal_node );
void AI_ClearGoal( edict_t *self );
bool AI_NewNextNode( edict_t *self );
void AI_NodeReached( edict_t *self );
bool AI_NodeHasTimedOut( edict_t *self );
int AI_ReachedEntity( edict_t *ent );
void AI_TouchedEntity( edict_t *self, edict_t *ent );
int AI_CurrentLinkType( edict_t *self );

//
// spawning and personalities
//
constexpr int BOT_PERSONALITIES = 13;
extern const bot_personality_t bot_personalities[BOT_PERSONALITIES];
extern const char *const LocalBotSkins[];
extern const char *const LocalBotNames[];
void BOT_SpawnBot( const char *team_name );
void BOT_SpawnerThink( edict_t *spawner );
void BOT_DoSpawnBot( void );
void BOT_CreateUserinfo( char *userinfo, size_t len, int bot_pers );
bool BOT_GetUnusedSkin( char *bot_model, char *bot_skin, char *bot_name );
void BOT_InitPersistant( edict_t *self );
void BOT_DMclass_InitPersistant( edict_t *self );
void BOT_Respawn( edict_t *self );
void BOT_RemoveBot( const char *name );
int BOT_PersonalityIndex( int wanted );

//
// brain
//
enum { AIM_STRAIGHT, AIM_LEAD, AIM_LEAD_SPLASH, AIM_LEAD_ARC };
struct ai_weaponinfo_t {
	int aimType;
	float RangeWeight[4];
};
// Indexed by weapon tag. AI_InitLevel fills it, so it must have run before a bot weighs its
// weapons.
extern ai_weaponinfo_t AIWeapons[WEAP_TOTAL];
void AI_InitLevel( void );
void G_SpawnAI( edict_t *ent );
void G_FreeAI( edict_t *ent );
void AI_Think( edict_t *self );
void AI_UpdateStatus( edict_t *self );
void AI_ResetWeights( ai_botstate_t *ai );
void AI_ResetNavigation( edict_t *self );
void AI_CategorizePosition( edict_t *ent );
void AI_PickLongRangeGoal( edict_t *self );
void AI_PickShortRangeGoal( edict_t *self );
bool AI_visible( edict_t *self, edict_t *other );
bool AI_infront( edict_t *self, edict_t *other );
// accuracy is the cosine of the widest allowed angle, not a distance: 0.5 accepts points up to 60
// degrees to either side. Height is ignored.
bool AI_infront2D( const vec3_t lookDir, const vec3_t origin, const vec3_t point, float accuracy );
void AI_NewEnemyInView( edict_t *self, edict_t *enemy );
bool AI_ShortRangeReachable( edict_t *self, const vec3_t goal );
bool AI_IsAlive( const edict_t *ent );   // has a model or is solid
void BOT_DMclass_UpdateStatus( edict_t *self );
float BOT_DMclass_PlayerWeight( edict_t *self, edict_t *enemy );

//
// movement
//
bool AI_IsStep( edict_t *ent );
bool AI_IsLadder( const vec3_t origin, const vec3_t v_angle, const vec3_t mins, const vec3_t maxs, edict_t *passent );
// direction is 0 for left, 1 for right, 2 for forward and 3 for back, relative to the current yaw.
// Other values return false.
bool AI_CanMove( edict_t *self, int direction );
int AI_ChangeAngle( edict_t *ent );
// Returns true when it has written a way past an obstacle into ucmd. On false the command is
// unchanged and the caller goes on with its own plan.
bool AI_SpecialMove( edict_t *self, usercmd_t *ucmd );
bool AI_CheckEyes( edict_t *self, usercmd_t *ucmd );
bool AI_MoveToShortRangeGoalEntity( edict_t *self, usercmd_t *ucmd );
// This and the three tests below share one signature because BOT_DMclass_Move picks one of them
// through a function pointer, according to the kind of link or node ahead.
bool AI_NodeReached_Generic( edict_t *self );
bool AI_NodeReached_Special( edict_t *self );
bool AI_NodeReached_PlatformStart( edict_t *self );
bool AI_NodeReached_PlatformEnd( edict_t *self );
bool AI_ReachabilityVisible( edict_t *self, const vec3_t point );
void BOT_DMclass_Move( edict_t *self, usercmd_t *ucmd );
void BOT_DMclass_MoveWander( edict_t *self, usercmd_t *ucmd );
void BOT_DMclass_SpecialMove( edict_t *self, vec3_t lookdir, vec3_t pathdir, usercmd_t *ucmd );
void BOT_DMclass_CombatMovement( edict_t *self, usercmd_t *ucmd );
void BOT_DMClass_BlockedTimeout( edict_t *self );

//
// frame and combat
//
void BOT_DMclass_RunFrame( edict_t *self );
void BOT_DMclass_GhostingFrame( edict_t *self );
void BOT_DMclass_FindEnemy( edict_t *self );
float BOT_DMclass_ChooseWeapon( edict_t *self );
bool BOT_DMClass_ChangeWeapon( edict_t *ent, int weapon );
bool BOT_DMclass_FireWeapon( edict_t *self, usercmd_t *ucmd );
bool BOT_DMclass_CheckShot( edict_t *ent, const vec3_t point );
void BOT_DMclass_PredictProjectileShot( edict_t *self, const vec3_t fire_origin, float projectile_speed,
	vec3_t target, const vec3_t target_velocity );
// The caller reads away_from_rocket only after a true result.
bool BOT_DMclass_FindRocket( edict_t *self, vec3_t away_from_rocket );
void BOT_DMclass_VSAYmessages( edict_t *self );

//
// node editing and debug tools
//
void AITools_Frame( void );
void AITools_DropNodes( edict_t *ent );
int AI_AddNode( const vec3_t origin, int flagsmask );
bool AI_DeleteNode( int node );
void AI_UpdateNodeEdge( int from, int to );
void AI_SaveNavigation( void );
void AITools_InitEditnodes( void );
void AITools_InitMakenodes( void );
void AITools_AddNode_Cmd( void );
void AITools_AddBotRoamNode_Cmd( void );
void AIDebug_ToogleBotDebug( void );
void AI_Cheat_NoTarget( edict_t *ent );
void Cmd_ShowPLinks_f( edict_t *ent );
void Cmd_deleteClosestNode_f( edict_t *ent );
void AITools_DrawLine( const vec3_t origin, const vec3_t dest );
void AITools_DrawColorLine( const vec3_t origin, const vec3_t dest, int color, int parm );
void AITools_DrawAxis( const vec3_t origin, int color );
void AITools_DrawPath( edict_t *self, int node_to );
void AITools_ShowPlinks( edict_t *target );
bool AI_ShowsClosestNode( const edict_t *ent );

//
// services of the match rules, combat and scripts that the bots call (built in rules/ and
// world/)
//
void G_BOTvsay_f( edict_t *ent, const char *msg, bool team );
void G_RestartLevel( void );
