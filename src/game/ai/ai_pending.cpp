// Bot services whose own code is not built yet; there are no bots to act on.
#include "game/g_traps.h"

void BOT_RemoveBot( const char *name ) {
	if( game.numBots )
		G_Printf( "BOT_RemoveBot: bots are not built yet\n" );
}

void G_FreeAI( edict_t *ent ) {
	ent->ai.type = AI_TYPE_NONE;
}
