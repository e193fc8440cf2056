// Export slots and services whose own code is not built yet. Each does the least the server
// needs to run a map and says what is missing; none claims a success it did not have.
#include "game/g_as_local.h"
#include "game/g_traps.h"

static void G_NotBuilt( const char *what ) {
	G_Printf( "%s is not built yet\n", what );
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

void AITools_Frame( void ) { G_PENDING( "AITools_Frame: bot editing tools" ); }
void AI_InitLevel( void ) { G_PENDING( "AI_InitLevel: bots" ); }
void AI_InitEntitiesData( void ) { G_PENDING( "AI_InitEntitiesData: bots" ); }
void AI_RemoveGoalEntity( edict_t *ent ) { G_PENDING( "AI_RemoveGoalEntity: bots" ); }
void AI_TouchedEntity( edict_t *self, edict_t *ent ) { G_PENDING( "AI_TouchedEntity: bots" ); }
// Bots that the match rules call.
void BOT_SpawnBot( const char *team_name ) { G_PENDING( "BOT_SpawnBot: bots" ); }
// Bots that the map's items call.
void AI_AddGoalEntity( edict_t *ent ) { G_PENDING( "AI_AddGoalEntity: bots" ); }
