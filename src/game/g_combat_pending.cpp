// Services of the items in the world that combat calls, whose own code is not built yet. Each
// says once that it is missing; none claims a success it did not have.
#include "game/g_traps.h"

static void G_CombatNotBuilt( bool &said, const char *what ) {
	if( said )
		return;
	said = true;
	G_Printf( "%s is not built yet\n", what );
}
#define G_COMBAT_PENDING( what ) do { static bool said; G_CombatNotBuilt( said, what ); } while( 0 )

bool Add_Ammo( game_client_t *client, const itemdef_t *item, int count, bool add_it ) {
	G_COMBAT_PENDING( "Add_Ammo: items in the world" );
	return false;
}
