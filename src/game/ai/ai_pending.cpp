// Services of the match rules, combat and game-type scripts that the bots call but whose own
// code is not built yet. Each says once that it is missing and reports failure.
#include "game/ai/ai_local.h"

static void AI_NotBuilt( bool &said, const char *what ) {
	if( said )
		return;
	said = true;
	G_Printf( "%s is not built yet\n", what );
}
#define AI_PENDING( what ) do { static bool said; AI_NotBuilt( said, what ); } while( 0 )

void G_BOTvsay_f( edict_t *ent, const char *msg, bool team ) { AI_PENDING( "G_BOTvsay_f: voice messages" ); }
void G_RestartLevel( void ) { AI_PENDING( "G_RestartLevel: level restart" ); }
