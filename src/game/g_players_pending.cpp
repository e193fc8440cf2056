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

// bots
void AI_Think( edict_t *self ) { G_PLAYERS_PENDING( "AI_Think: bots" ); }
void AI_EnemyAdded( edict_t *ent ) { G_PLAYERS_PENDING( "AI_EnemyAdded: bots" ); }
void AI_EnemyRemoved( edict_t *ent ) { G_PLAYERS_PENDING( "AI_EnemyRemoved: bots" ); }
void BOT_Respawn( edict_t *self ) { G_PLAYERS_PENDING( "BOT_Respawn: bots" ); }

// combat and gibs
void ThrowSmallPileOfGibs( edict_t *self, int damage ) { G_PLAYERS_PENDING( "ThrowSmallPileOfGibs: gibs" ); }
void ThrowClientHead( edict_t *self, int damage ) { G_PLAYERS_PENDING( "ThrowClientHead: gibs" ); }
