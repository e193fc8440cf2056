// Export slots and services whose own code is not built yet. Each does the least the server
// needs to run a map and says what is missing; none claims a success it did not have.
#include "game/g_as_local.h"
#include "game/g_traps.h"

static void G_NotBuilt( const char *what ) {
	G_Printf( "%s is not built yet\n", what );
}

bool G_AllowDownload( edict_t *ent, const char *requestname, const char *uploadname ) {
	G_NotBuilt( "G_AllowDownload: downloads from the game" );
	return false;
}

// Without a map rotation the next map is the current one.
const char *G_SelectNextMapName( void ) {
	return level.mapname;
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

void G_ExitLevel( void ) {
	level.exitNow = false;
	G_NotBuilt( "G_ExitLevel: level exit" );
}
void AITools_Frame( void ) { G_PENDING( "AITools_Frame: bot editing tools" ); }
void G_PrecacheItems( void ) { G_PENDING( "G_PrecacheItems: items" ); }
void AI_InitLevel( void ) { G_PENDING( "AI_InitLevel: bots" ); }
void PrecacheItem( const itemdef_t *it ) { G_PENDING( "PrecacheItem: items" ); }
void G_Items_FinishSpawningItems( void ) { G_PENDING( "G_Items_FinishSpawningItems: items" ); }
void AI_InitEntitiesData( void ) { G_PENDING( "AI_InitEntitiesData: bots" ); }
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
void AI_RemoveGoalEntity( edict_t *ent ) { G_PENDING( "AI_RemoveGoalEntity: bots" ); }
void AI_TouchedEntity( edict_t *self, edict_t *ent ) { G_PENDING( "AI_TouchedEntity: bots" ); }
// Items, weapons, bots, scripts and commands that the match rules call.
void G_Items_RespawnByType( unsigned int itemMask, int item_tag, float delay ) {
	G_PENDING( "G_Items_RespawnByType: items" );
}
edict_t *Drop_Item( edict_t *ent, const itemdef_t *item ) {
	G_PENDING( "Drop_Item: items" );
	return nullptr;
}
void BOT_SpawnBot( const char *team_name ) { G_PENDING( "BOT_SpawnBot: bots" ); }
