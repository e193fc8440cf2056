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
void AITools_Frame( void ) { G_PENDING( "AITools_Frame: bot editing tools" ); }
void G_InitGameCommands( void ) { G_PENDING( "G_InitGameCommands: the game's client commands" ); }
void G_PrecacheGameCommands( void ) { G_PENDING( "G_PrecacheGameCommands: the game's client commands" ); }
void AI_InitLevel( void ) { G_PENDING( "AI_InitLevel: bots" ); }
void AI_InitEntitiesData( void ) { G_PENDING( "AI_InitEntitiesData: bots" ); }
void AI_RemoveGoalEntity( edict_t *ent ) { G_PENDING( "AI_RemoveGoalEntity: bots" ); }
void AI_TouchedEntity( edict_t *self, edict_t *ent ) { G_PENDING( "AI_TouchedEntity: bots" ); }
// Bots, scripts and commands that the match rules call.
void BOT_SpawnBot( const char *team_name ) { G_PENDING( "BOT_SpawnBot: bots" ); }
const char *G_StatsMessage( edict_t *ent ) {
	G_PENDING( "G_StatsMessage: player statistics" );
	return "";
}
void Cmd_Say_f( edict_t *ent, bool arg0, bool checkflood ) { G_PENDING( "Cmd_Say_f: chat" ); }
bool CheckFlood( edict_t *ent, bool teamonly ) {
	G_PENDING( "CheckFlood: flood protection" );
	return false;
}

// Bots that the map's items call.
void AI_AddGoalEntity( edict_t *ent ) { G_PENDING( "AI_AddGoalEntity: bots" ); }
