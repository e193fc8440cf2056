// Export slots and services whose own code is not built yet. Each does the least the server
// needs to run a map and says what is missing; none claims a success it did not have.
#include "game/g_as_local.h"
#include "game/g_traps.h"

static void G_NotBuilt( const char *what ) {
	G_Printf( "%s is not built yet\n", what );
}

bool ClientConnect( edict_t *ent, char *userinfo, bool fakeClient, bool tvClient ) {
	// The engine sends these keys back to the refused client.
	Info_SetValueForKey( userinfo, "rejtype", "0" );
	Info_SetValueForKey( userinfo, "rejflag", "0" );
	Info_SetValueForKey( userinfo, "rejmsg", "This server cannot take players yet" );
	G_NotBuilt( "ClientConnect: player connection" );
	return false;
}

void ClientBegin( edict_t *ent ) {
	G_NotBuilt( "ClientBegin" );
}

void ClientUserinfoChanged( edict_t *ent, char *userinfo ) {
	G_NotBuilt( "ClientUserinfoChanged" );
}

bool ClientMultiviewChanged( edict_t *ent, bool multiview ) {
	G_NotBuilt( "ClientMultiviewChanged" );
	return false;
}

void ClientDisconnect( edict_t *ent, const char *reason ) {
	if( ent )
		ent->r.inuse = 0;
	G_NotBuilt( "ClientDisconnect" );
}

void ClientCommand( edict_t *ent ) {
	G_NotBuilt( "ClientCommand" );
}

void ClientThink( edict_t *ent, usercmd_t *cmd, int timeDelta ) {
	G_NotBuilt( "ClientThink" );
}

game_state_t *G_GetGameState( void ) {
	return &gs.gameState;
}

bool G_AllowDownload( edict_t *ent, const char *requestname, const char *uploadname ) {
	G_NotBuilt( "G_AllowDownload: downloads from the game" );
	return false;
}

void G_MM_Setup( const char *gametype, int scorelimit, float timelimit, bool falldamage ) {
	G_NotBuilt( "G_MM_Setup" );
}

void G_MM_Reset( void ) {
	G_NotBuilt( "G_MM_Reset" );
}

clientRating_t *G_AddDefaultRating( edict_t *ent, const char *gametype ) {
	G_NotBuilt( "G_AddDefaultRating" );
	return nullptr;
}

clientRating_t *G_AddRating( edict_t *ent, const char *gametype, float rating, float deviation ) {
	G_NotBuilt( "G_AddRating" );
	return nullptr;
}

void G_RemoveRating( edict_t *ent ) {
	G_NotBuilt( "G_RemoveRating" );
}

void G_PredictedEvent( int entNum, int ev, int parm ) {
	G_Error( "G_PredictedEvent is not built yet" );
}

// Without a map rotation the next map is the current one.
const char *G_SelectNextMapName( void ) {
	return level.mapname;
}

void SV_ReadIPList( void ) {
	G_NotBuilt( "SV_ReadIPList: IP filtering" );
}

void SV_WriteIPList( void ) {
	G_NotBuilt( "SV_WriteIPList: IP filtering" );
}

void G_AddServerCommands( void ) {
	G_NotBuilt( "G_AddServerCommands: the game's server commands" );
}

void G_RemoveCommands( void ) {
}

void G_FreeCallvotes( void ) {
}


// Services of the rules, scripts, bots, items, movers and players that the world's frame, level
// start and snapshots call at fixed points. Each says once that it is missing and does nothing.
static void G_NotBuiltOnce( bool &said, const char *what ) {
	if( said )
		return;
	said = true;
	G_NotBuilt( what );
}
#define G_PENDING( what ) do { static bool said; G_NotBuiltOnce( said, what ); } while( 0 )

void G_CallVotes_Think( void ) { G_PENDING( "G_CallVotes_Think: call votes" ); }
void G_CallVotes_Init( void ) { G_PENDING( "G_CallVotes_Init: call votes" ); }
void G_SpawnQueue_Think( void ) { G_PENDING( "G_SpawnQueue_Think: respawn queues" ); }
void G_SpawnQueue_Init( void ) { G_PENDING( "G_SpawnQueue_Init: respawn queues" ); }
void G_ClientThink( edict_t *ent ) { G_PENDING( "G_ClientThink: client think" ); }
void G_RunEntity( edict_t *ent ) { G_PENDING( "G_RunEntity: entity physics" ); }
void G_RunGametype( void ) { G_PENDING( "G_RunGametype: the game type's frame" ); }
void G_ExitLevel( void ) {
	level.exitNow = false;
	G_NotBuilt( "G_ExitLevel: level exit" );
}
void AITools_Frame( void ) { G_PENDING( "AITools_Frame: bot editing tools" ); }
void G_Client_InactivityRemove( edict_t *ent ) { G_PENDING( "G_Client_InactivityRemove" ); }
void G_ClientEndSnapFrame( edict_t *ent ) { G_PENDING( "G_ClientEndSnapFrame: the player's view" ); }
void G_EndServerFrames_UpdateChaseCam( void ) { G_PENDING( "G_EndServerFrames_UpdateChaseCam: chase cameras" ); }
void G_CheckClientRespawnClick( edict_t *ent ) { G_PENDING( "G_CheckClientRespawnClick: respawn" ); }
bool G_Gametype_IsVotable( const char *name ) {
	G_PENDING( "G_Gametype_IsVotable: game types" );
	return false;
}
int G_Teams_TeamScore( int team ) {
	G_PENDING( "G_Teams_TeamScore: team scores" );
	return 0;
}
void G_InitGameCommands( void ) { G_PENDING( "G_InitGameCommands: the game's client commands" ); }
void G_Teams_Init( void ) { G_PENDING( "G_Teams_Init: teams" ); }
void G_Gametype_Init( void ) { G_PENDING( "G_Gametype_Init: game types" ); }
void G_PrecacheItems( void ) { G_PENDING( "G_PrecacheItems: items" ); }
void G_PrecacheGameCommands( void ) { G_PENDING( "G_PrecacheGameCommands: the game's client commands" ); }
void AI_InitLevel( void ) { G_PENDING( "AI_InitLevel: bots" ); }
void G_InitBodyQueue( void ) { G_PENDING( "G_InitBodyQueue: dead bodies" ); }
void PrecacheItem( const itemdef_t *it ) { G_PENDING( "PrecacheItem: items" ); }
void G_Items_FinishSpawningItems( void ) { G_PENDING( "G_Items_FinishSpawningItems: items" ); }
void AI_InitEntitiesData( void ) { G_PENDING( "AI_InitEntitiesData: bots" ); }
void G_Match_LaunchState( int matchState ) { G_PENDING( "G_Match_LaunchState: match states" ); }
bool G_Gametype_CanSpawnItem( const itemdef_t *item ) {
	G_PENDING( "G_Gametype_CanSpawnItem: game types" );
	return false;
}
bool G_ItemIsPickable( const itemdef_t *item ) {
	G_PENDING( "G_ItemIsPickable: items" );
	return false;
}
const char *G_ItemClassname( const itemdef_t *item ) {
	G_PENDING( "G_ItemClassname: items" );
	return nullptr;
}
void SpawnItem( edict_t *ent, const itemdef_t *item ) { G_Error( "SpawnItem: items are not built yet" ); }
bool G_EntIsADoor( const edict_t *ent ) {
	G_PENDING( "G_EntIsADoor: doors" );
	return false;
}
edict_t *SelectDeathmatchSpawnPoint( edict_t *ent ) {
	G_PENDING( "SelectDeathmatchSpawnPoint: spawn points" );
	return nullptr;
}
void AI_RemoveGoalEntity( edict_t *ent ) { G_PENDING( "AI_RemoveGoalEntity: bots" ); }
void AI_TouchedEntity( edict_t *self, edict_t *ent ) { G_PENDING( "AI_TouchedEntity: bots" ); }
void G_Damage( edict_t *targ, edict_t *inflictor, edict_t *attacker, const vec3_t pushdir, const vec3_t dmgdir,
	const vec3_t point, float damage, float knockback, float stun, int dflags, int mod ) {
	G_PENDING( "G_Damage: damage" );
}
void G_SplashFrac( const vec3_t origin, const vec3_t mins, const vec3_t maxs, const vec3_t point, float maxradius,
	vec3_t pushdir, float *kickFrac, float *dmgFrac ) {
	G_PENDING( "G_SplashFrac: splash damage" );
	*kickFrac = *dmgFrac = 0;
}
