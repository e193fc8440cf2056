// Export slots and services whose own code is not built yet. Each does the least the server
// needs to run a map and says what is missing; none claims a success it did not have.
#include "game/g_traps.h"

static void G_NotBuilt( const char *what ) {
	G_Printf( "%s is not built yet\n", what );
}

void ClientCommand( edict_t *ent ) {
	G_NotBuilt( "ClientCommand" );
}

bool G_AllowDownload( edict_t *ent, const char *requestname, const char *uploadname ) {
	G_NotBuilt( "G_AllowDownload: downloads from the game" );
	return false;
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
void G_ExitLevel( void ) {
	level.exitNow = false;
	G_NotBuilt( "G_ExitLevel: level exit" );
}
void G_asGarbageCollect( bool force ) { G_PENDING( "G_asGarbageCollect: game-type scripts" ); }
void G_InitGameCommands( void ) { G_PENDING( "G_InitGameCommands: the game's client commands" ); }
void G_PrecacheItems( void ) { G_PENDING( "G_PrecacheItems: items" ); }
void G_PrecacheGameCommands( void ) { G_PENDING( "G_PrecacheGameCommands: the game's client commands" ); }
void PrecacheItem( const itemdef_t *it ) { G_PENDING( "PrecacheItem: items" ); }
void G_Items_FinishSpawningItems( void ) { G_PENDING( "G_Items_FinishSpawningItems: items" ); }
void G_asCallLevelSpawnScript( void ) { G_PENDING( "G_asCallLevelSpawnScript: game-type scripts" ); }
bool G_ItemIsPickable( const itemdef_t *item ) {
	G_PENDING( "G_ItemIsPickable: items" );
	return false;
}
const char *G_ItemClassname( const itemdef_t *item ) {
	G_PENDING( "G_ItemClassname: items" );
	return nullptr;
}
void SpawnItem( edict_t *ent, const itemdef_t *item ) { G_Error( "SpawnItem: items are not built yet" ); }
bool G_asCallMapEntitySpawnScript( const char *classname, edict_t *ent ) {
	G_PENDING( "G_asCallMapEntitySpawnScript: game-type scripts" );
	return false;
}
bool G_EntIsADoor( const edict_t *ent ) {
	G_PENDING( "G_EntIsADoor: doors" );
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
// Items, weapons, bots, scripts and commands that the match rules call.
void G_Items_RespawnByType( unsigned int itemMask, int item_tag, float delay ) {
	G_PENDING( "G_Items_RespawnByType: items" );
}
edict_t *Drop_Item( edict_t *ent, const itemdef_t *item ) {
	G_PENDING( "Drop_Item: items" );
	return nullptr;
}
const char *G_StatsMessage( edict_t *ent ) {
	G_PENDING( "G_StatsMessage: player statistics" );
	return "";
}
void Cmd_Say_f( edict_t *ent, bool arg0, bool checkflood ) { G_PENDING( "Cmd_Say_f: chat" ); }
bool CheckFlood( edict_t *ent, bool teamonly ) {
	G_PENDING( "CheckFlood: flood protection" );
	return false;
}
bool G_asLoadGametypeScript( const char *gametypeName ) {
	G_PENDING( "G_asLoadGametypeScript: game-type scripts" );
	return false;
}
bool G_asCallMatchStateFinishedScript( int incomingMatchState ) {
	G_PENDING( "G_asCallMatchStateFinishedScript: game-type scripts" );
	return true;
}
void G_asCallMatchStateStartedScript( void ) { G_PENDING( "G_asCallMatchStateStartedScript: game-type scripts" ); }
void G_asCallThinkRulesScript( void ) { G_PENDING( "G_asCallThinkRulesScript: game-type scripts" ); }
void G_asCallPlayerRespawnScript( edict_t *ent, int old_team, int new_team ) {
	G_PENDING( "G_asCallPlayerRespawnScript: game-type scripts" );
}
void G_asCallScoreEventScript( game_client_t *client, const char *score_event, const char *args ) {
	G_PENDING( "G_asCallScoreEventScript: game-type scripts" );
}
