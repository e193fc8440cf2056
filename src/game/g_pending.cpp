// Export slots and services whose own code is not built yet. Each does the least the server
// needs to run a map and says what is missing; none claims a success it did not have.
#include "game/g_as_local.h"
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
void G_InitGameCommands( void ) { G_PENDING( "G_InitGameCommands: the game's client commands" ); }
void G_PrecacheItems( void ) { G_PENDING( "G_PrecacheItems: items" ); }
void G_PrecacheGameCommands( void ) { G_PENDING( "G_PrecacheGameCommands: the game's client commands" ); }
void PrecacheItem( const itemdef_t *it ) { G_PENDING( "PrecacheItem: items" ); }
void G_Items_FinishSpawningItems( void ) { G_PENDING( "G_Items_FinishSpawningItems: items" ); }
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
