// Services of the rules, scripts, bots and combat that the players call, whose own code is not
// built yet. Each says once that it is missing and does the least that keeps a player
// connected; none claims a success it did not have.
#include "game/g_traps.h"

static void G_PlayersNotBuilt( bool &said, const char *what ) {
	if( said )
		return;
	said = true;
	G_Printf( "%s is not built yet\n", what );
}
#define G_PLAYERS_PENDING( what ) do { static bool said; G_PlayersNotBuilt( said, what ); } while( 0 )

// game rules


