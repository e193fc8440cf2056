// Export slots and services whose own code is not built yet. Each does the least the server
// needs to run a map and says what is missing; none claims a success it did not have.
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

void G_asCallShutdownScript( void ) {
}

void G_asShutdownGametypeScript( void ) {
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
void G_asGarbageCollect( bool force ) { G_PENDING( "G_asGarbageCollect: game-type scripts" ); }
void G_InitGameCommands( void ) { G_PENDING( "G_InitGameCommands: the game's client commands" ); }
void G_Teams_Init( void ) { G_PENDING( "G_Teams_Init: teams" ); }
void G_Gametype_Init( void ) { G_PENDING( "G_Gametype_Init: game types" ); }
void G_PrecacheGameCommands( void ) { G_PENDING( "G_PrecacheGameCommands: the game's client commands" ); }
void AI_InitLevel( void ) { G_PENDING( "AI_InitLevel: bots" ); }
void G_InitBodyQueue( void ) { G_PENDING( "G_InitBodyQueue: dead bodies" ); }
void G_asCallLevelSpawnScript( void ) { G_PENDING( "G_asCallLevelSpawnScript: game-type scripts" ); }
void AI_InitEntitiesData( void ) { G_PENDING( "AI_InitEntitiesData: bots" ); }
void G_Match_LaunchState( int matchState ) { G_PENDING( "G_Match_LaunchState: match states" ); }
bool G_Gametype_CanSpawnItem( const itemdef_t *item ) {
	G_PENDING( "G_Gametype_CanSpawnItem: game types" );
	return false;
}
bool G_asCallMapEntitySpawnScript( const char *classname, edict_t *ent ) {
	G_PENDING( "G_asCallMapEntitySpawnScript: game-type scripts" );
	return false;
}
void G_asResetEntityBehavoirs( edict_t *ent ) {
	ent->scriptThink = ent->scriptTouch = ent->scriptUse = ent->scriptPain = ent->scriptDie = ent->scriptStop = nullptr;
	G_PENDING( "G_asResetEntityBehavoirs: game-type scripts" );
}
void G_asReleaseEntityBehavoirs( edict_t *ent ) { G_PENDING( "G_asReleaseEntityBehavoirs: game-type scripts" ); }
void G_asCallMapEntityThink( edict_t *ent ) { G_PENDING( "G_asCallMapEntityThink: game-type scripts" ); }
void G_asCallMapEntityTouch( edict_t *ent, edict_t *other, plane_t *plane, int surfFlags ) {
	G_PENDING( "G_asCallMapEntityTouch: game-type scripts" );
}
void G_asCallMapEntityUse( edict_t *ent, edict_t *other, edict_t *activator ) {
	G_PENDING( "G_asCallMapEntityUse: game-type scripts" );
}
void G_asCallMapEntityPain( edict_t *ent, edict_t *other, float kick, float damage ) {
	G_PENDING( "G_asCallMapEntityPain: game-type scripts" );
}
void G_asCallMapEntityDie( edict_t *ent, edict_t *inflicter, edict_t *attacker, int damage, const vec3_t point ) {
	G_PENDING( "G_asCallMapEntityDie: game-type scripts" );
}
void G_asCallMapEntityStop( edict_t *ent ) { G_PENDING( "G_asCallMapEntityStop: game-type scripts" ); }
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

// Rules, combat and bot services that the map's items and targets call.
bool G_Gametype_CanPickUpItem( const itemdef_t *item ) {
	G_PENDING( "G_Gametype_CanPickUpItem: game types" );
	return false;
}
bool G_Gametype_CanRespawnItem( const itemdef_t *item ) {
	G_PENDING( "G_Gametype_CanRespawnItem: game types" );
	return false;
}
bool G_Gametype_CanDropItem( const itemdef_t *item, bool ignoreMatchState ) {
	G_PENDING( "G_Gametype_CanDropItem: game types" );
	return false;
}
int G_Gametype_RespawnTimeForItem( const itemdef_t *item ) {
	G_PENDING( "G_Gametype_RespawnTimeForItem: game types" );
	return -1;
}
int G_Gametype_DroppedItemTimeout( const itemdef_t *item ) {
	G_PENDING( "G_Gametype_DroppedItemTimeout: game types" );
	return 0;
}
void G_Gametype_ScoreEvent( game_client_t *client, const char *scoreevent, const char *scoreevent_msg ) {
	G_PENDING( "G_Gametype_ScoreEvent: game types" );
}
void G_AwardPlayerPickup( edict_t *self, edict_t *item ) { G_PENDING( "G_AwardPlayerPickup: awards" ); }
void G_EndMatch( void ) { G_PENDING( "G_EndMatch: match states" ); }
void G_RadiusDamage( edict_t *inflictor, edict_t *attacker, plane_t *plane, edict_t *ignore, int mod ) {
	G_PENDING( "G_RadiusDamage: splash damage" );
}
bool Pickup_Weapon( edict_t *ent, edict_t *other ) {
	G_PENDING( "Pickup_Weapon: weapon items" );
	return false;
}
void Drop_Weapon( edict_t *ent, const itemdef_t *item ) { G_PENDING( "Drop_Weapon: weapon items" ); }
void Use_Weapon( edict_t *ent, const itemdef_t *item ) { G_PENDING( "Use_Weapon: weapon items" ); }
void AI_AddGoalEntity( edict_t *ent ) { G_PENDING( "AI_AddGoalEntity: bots" ); }
