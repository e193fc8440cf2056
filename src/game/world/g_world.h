// The game world's shared interface: entities and their callbacks, events and sounds, messages,
// geometry helpers, the game's collision world and its history, frames, snapshots and spawning.
// Included at the end of g_local.h, so every record is known here; called by every part of the
// module. The map's own entities are declared in g_mapents.h beside it.
#pragma once

//
// g_entities.cpp: allocation, search, targets and callback dispatch
//
edict_t *G_Spawn( void );
void G_InitEdict( edict_t *e );
void G_FreeEdict( edict_t *ed );
// field: a string member of edict_t, e.g. &edict_t::classname
edict_t *G_Find( edict_t *from, const char *edict_t::*field, const char *match );
edict_t *findradius( edict_t *from, edict_t *to, const vec3_t org, float rad );
edict_t *G_FindBoxInRadius( edict_t *from, edict_t *to, const vec3_t org, float rad );
edict_t *G_PickTarget( const char *targetname );
void G_UseTargets( edict_t *ent, edict_t *activator );
void Think_Delay( edict_t *ent );
void G_CallThink( edict_t *ent );
void G_CallTouch( edict_t *self, edict_t *other, plane_t *plane, int surfFlags );
void G_CallUse( edict_t *self, edict_t *other, edict_t *activator );
void G_CallStop( edict_t *self );
void G_CallPain( edict_t *ent, edict_t *attacker, float kick, float damage );
void G_CallDie( edict_t *ent, edict_t *inflictor, edict_t *attacker, int damage, const vec3_t point );
char *_G_CopyString( const char *in, const char *filename, int fileline );
#define G_CopyString( in ) _G_CopyString( ( in ), __FILE__, __LINE__ )
// Health and armour as compared and shown: the shared rounding rule.
inline int G_RoundedHealth( float health ) { return GS_RoundedHealth( health ); }
bool G_IsDeadPlayer( const edict_t *ent );

// The heads-up display stat indices (STAT_HEALTH and its kin) live in
// gameshared/gamedefs/gs_public.h, since the shared weapon code reads them too.

//
// g_events.cpp: entity events, player-state events and sounds
//
constexpr int MAX_PSEVENTS_QUEUE = 16;
void G_AddEvent( edict_t *ent, int event, int parm, bool highPriority );
edict_t *G_SpawnEvent( int event, int parm, const vec3_t origin );
void G_TurnEntityIntoEvent( edict_t *ent, int event, int parm );
void G_AddPlayerStateEvent( game_client_t *client, int event, int parm );
void G_ReleaseClientPSEvent( game_client_t *client );
void G_ClearPlayerStateEvents( game_client_t *client );
void G_Sound( edict_t *owner, int channel, int soundindex, float attenuation );
void G_PositionedSound( const vec3_t origin, int channel, int soundindex, float attenuation );
void G_GlobalSound( int channel, int soundindex );
void G_LocalSound( edict_t *owner, int channel, int soundindex );
edict_t *_G_SpawnSound( int channel, int soundindex, float attenuation );
void G_TeleportEffect( edict_t *ent, bool in );
void G_RespawnEffect( edict_t *ent );
void G_SpawnTeleportEffect( edict_t *ent, bool respawn, bool in );

//
// g_messages.cpp: game commands to players
//
void G_PrintMsg( edict_t *ent, const char *format, ... ) Q_PRINTF_FMT( 2, 3 );
void G_CenterPrintMsg( edict_t *ent, const char *format, ... ) Q_PRINTF_FMT( 2, 3 );
void G_PrintChasersf( edict_t *self, const char *format, ... ) Q_PRINTF_FMT( 2, 3 );
void G_ChatMsg( edict_t *ent, edict_t *who, bool teamonly, const char *format, ... ) Q_PRINTF_FMT( 4, 5 );
void G_Obituary( edict_t *victim, edict_t *attacker, int mod );
void G_UpdatePlayerMatchMsg( edict_t *ent );
void G_UpdatePlayersMatchMsgs( void );
int G_PlayerGender( edict_t *player );

//
// g_geometry.cpp: directions, movers, telefrags, sight and ground
//
extern const vec3_t VEC_UP, VEC_DOWN, MOVEDIR_UP, MOVEDIR_DOWN;
void G_ProjectSource( const vec3_t point, const vec3_t distance, const vec3_t forward, const vec3_t right,
	vec3_t result );
void G_SetMovedir( vec3_t angles, vec3_t movedir );
float vectoyaw( const vec3_t vec );
void G_InitMover( edict_t *ent );
void G_PureModel( const char *model );
bool KillBox( edict_t *ent );
float LookAtKillerYAW( edict_t *self, edict_t *inflictor, edict_t *attacker );
bool G_Visible( const edict_t *self, const edict_t *other );
bool G_InFront( const edict_t *self, const edict_t *other );
bool G_EntNotBlocked( edict_t *viewer, const edict_t *targ );
int G_SolidMaskForEnt( const edict_t *ent );
void G_CheckGround( edict_t *ent );
void G_CategorizePosition( edict_t *ent );
void G_DropToFloor( edict_t *ent );
void G_DropSpawnpointToFloor( edict_t *ent );
bool G_CheckBottom( edict_t *ent );
void G_SetBoundsForSpanEntity( edict_t *ent, vec_t size );

//
// g_clip.cpp: the game's own spatial index of entities, traces and contents over it
//
using area_link_t = link_t;
constexpr int AREA_DEPTH = 5;
constexpr int AREA_NODES = 64;
constexpr int AREA_SOLID = 1;
constexpr int AREA_TRIGGERS = 2;
constexpr int MAX_TOTAL_ENT_LEAFS = 128;

struct area_node_t {
	int axis;                   // -1 in a leaf
	float dist;
	area_node_t *children[2];   // [0] above dist, [1] below
	area_link_t triggerList;
	area_link_t solidList;
};

void GClip_ClearWorld( void );
void GClip_LinkEntity( edict_t *ent );
void GClip_UnlinkEntity( edict_t *ent );
void GClip_SetBrushModel( edict_t *ent, const char *name );
void GClip_SetAreaPortalState( edict_t *ent, bool open );
int G_PointContents( const vec3_t p );
void G_Trace( trace_t *tr, const vec3_t start, const vec3_t mins, const vec3_t maxs, const vec3_t end,
	const edict_t *passedict, int contentmask );
int GClip_AreaEdicts( const vec3_t mins, const vec3_t maxs, int *list, int maxcount, int areatype, int timeDelta );
void GClip_TouchTriggers( edict_t *ent );
bool GClip_EntityContact( const vec3_t mins, const vec3_t maxs, const edict_t *ent );
cmodel_t *GClip_CollisionModelForEntity( const entity_state_t *s, const entity_shared_t *r );
void GClip_TraceBounds( const vec3_t start, const vec3_t mins, const vec3_t maxs, const vec3_t end,
	vec3_t boxmins, vec3_t boxmaxs );
// The packed box clients rebuild predicted entities from.
int GClip_PackedSolid( const edict_t *ent );

//
// g_clip_history.cpp: the last frames' entities for lag compensation
//
constexpr int CFRAME_UPDATE_BACKUP = 64;
struct clip_edict_t {
	entity_state_t s;
	entity_shared_t r;
};
// A frame holds records for the entities backed up into it since the history was cleared
// (`filled`); the others read as all zero, so memory follows the entities in use.
struct collision_frame_t {
	clip_edict_t *clipEdicts;
	int allocated, filled;
	int numedicts;
	unsigned int timestamp;
	int64_t framenum;
};
void GClip_BackUpCollisionFrame( void );
void GClip_ClearCollisionHistory( void );
void GClip_FreeCollisionHistory( void );
clip_edict_t *GClip_GetClipEdictForDeltaTime( int entNum, int deltaTime );
edict_t *GClip_FindBoxInRadius4D( edict_t *from, const vec3_t org, float rad, int timeDelta );
void G_SplashFrac4D( int entNum, const vec3_t hitpoint, float maxradius, vec3_t pushdir, float *kickFrac,
	float *dmgFrac, int timeDelta );

//
// g_frame.cpp: one game frame
//
extern bool g_snapStarted;
namespace gcvar {
extern cvar_t *g_warmup_timelimit, *g_timelimit, *g_match_extendedtime, *g_allow_falldamage, *g_allow_selfdamage;
extern cvar_t *g_votable_gametypes, *g_gametypes_list;
}  // namespace gcvar
void G_CheckCvars( void );
void G_UpdateFrameTime( unsigned int msec );
void G_StartFrameSnap( void );
void G_RunClients( void );
// The player number that runs at `position` (0 first) in the frame.
int G_ClientRunOrder( int64_t framenum, int position );
void G_RunEntities( void );
void G_Timeout_Update( unsigned int msec );
void G_Timeout_Reset( void );

//
// g_snapshot.cpp: around each snapshot
//
void G_UpdateServerInfo( void );
void G_SnapClients( void );
void G_SnapEntities( void );

//
// g_spawn.cpp: the entity string
//
const char *ED_ParseEdict( const char *data, edict_t *ent );
void ED_ParseField( const char *key, const char *value, edict_t *ent );
char *ED_NewString( const char *string );
bool G_CanSpawnEntity( edict_t *ent );
bool G_CallSpawn( edict_t *ent );
const itemdef_t *G_ItemForEntity( const edict_t *ent );
const char *G_GetEntitySpawnKey( const char *key, const edict_t *self );
void G_FindTeams( void );
void SP_worldspawn( edict_t *ent );
// A map name that may stand in a console command: a plain relative name without quotes,
// separators of commands or blanks.
bool G_ValidMapName( const char *name );

//
// g_level_start.cpp
//
bool G_RespawnLevel( void );
void G_PrecacheMedia( void );

//
// Services of the rules, scripts, bots, items, movers and players that the world calls (built
// in their own folders)
//
void G_CallVotes_Think( void );
void G_CallVotes_Init( void );
void G_SpawnQueue_Think( void );
void G_SpawnQueue_Init( void );
void G_ClientThink( edict_t *ent );
void G_RunEntity( edict_t *ent );
void G_RunGametype( void );
void G_ExitLevel( void );
void AITools_Frame( void );
void G_Client_InactivityRemove( edict_t *ent );
void G_ClientEndSnapFrame( edict_t *ent );
void G_EndServerFrames_UpdateChaseCam( void );
void G_CheckClientRespawnClick( edict_t *ent );
bool G_Gametype_IsVotable( const char *name );
int G_Teams_TeamScore( int team );
void G_asGarbageCollect( bool force );
void G_InitGameCommands( void );
void G_Teams_Init( void );
void G_Gametype_Init( void );
void G_PrecacheItems( void );
void G_PrecacheGameCommands( void );
void AI_InitLevel( void );
void G_InitBodyQueue( void );
void PrecacheItem( const itemdef_t *it );
void G_Items_FinishSpawningItems( void );
void G_asCallLevelSpawnScript( void );
void AI_InitEntitiesData( void );
void G_Match_LaunchState( int matchState );
bool G_Gametype_CanSpawnItem( const itemdef_t *item );
bool G_ItemIsPickable( const itemdef_t *item );
const char *G_ItemClassname( const itemdef_t *item );
void SpawnItem( edict_t *ent, const itemdef_t *item );
bool G_asCallMapEntitySpawnScript( const char *classname, edict_t *ent );
bool G_EntIsADoor( const edict_t *ent );
void G_asResetEntityBehavoirs( edict_t *ent );
void G_asReleaseEntityBehavoirs( edict_t *ent );
void G_asCallMapEntityThink( edict_t *ent );
void G_asCallMapEntityTouch( edict_t *ent, edict_t *other, plane_t *plane, int surfFlags );
void G_asCallMapEntityUse( edict_t *ent, edict_t *other, edict_t *activator );
void G_asCallMapEntityPain( edict_t *ent, edict_t *other, float kick, float damage );
void G_asCallMapEntityDie( edict_t *ent, edict_t *inflicter, edict_t *attacker, int damage, const vec3_t point );
void G_asCallMapEntityStop( edict_t *ent );
void AI_RemoveGoalEntity( edict_t *ent );
void AI_TouchedEntity( edict_t *self, edict_t *ent );
void G_Damage( edict_t *targ, edict_t *inflictor, edict_t *attacker, const vec3_t pushdir, const vec3_t dmgdir,
	const vec3_t point, float damage, float knockback, float stun, int dflags, int mod );
void G_SplashFrac( const vec3_t origin, const vec3_t mins, const vec3_t maxs, const vec3_t point, float maxradius,
	vec3_t pushdir, float *kickFrac, float *dmgFrac );
