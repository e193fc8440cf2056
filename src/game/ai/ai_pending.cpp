// Bot services whose own code is not built yet, and services of the match rules, combat and
// scripts that the bots call but that live elsewhere and are not built yet. Each says once that
// it is missing.
#include "game/ai/ai_local.h"

static void AI_NotBuilt( bool &said, const char *what ) {
	if( said )
		return;
	said = true;
	G_Printf( "%s is not built yet\n", what );
}
#define AI_PENDING( what ) do { static bool said; AI_NotBuilt( said, what ); } while( 0 )

void AI_InitLevel( void ) {
	AI_PENDING( "AI_InitLevel: bot brain" );
	nav.debugMode = 0;
	AI_InitNavigationData( false );
}
void AITools_Frame( void ) { AI_PENDING( "AITools_Frame: bot editing tools" ); }
void AI_Think( edict_t *self ) { AI_PENDING( "AI_Think: bot brain" ); }
void BOT_Respawn( edict_t *self ) {
	if( self->ai.type == AI_TYPE_BOT )
		AI_PENDING( "BOT_Respawn: bots" );
}
void BOT_RemoveBot( const char *name ) {
	if( game.numBots )
		G_Printf( "BOT_RemoveBot: bots are not built yet\n" );
}
void G_FreeAI( edict_t *ent ) {
	ent->ai.type = AI_TYPE_NONE;
}
