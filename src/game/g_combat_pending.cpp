// Services of the rules, the players and the items that combat calls, whose own code is not
// built yet. Each says once that it is missing and does the least that keeps a match going;
// none claims a success it did not have.
#include "game/g_traps.h"

static void G_CombatNotBuilt( bool &said, const char *what ) {
	if( said )
		return;
	said = true;
	G_Printf( "%s is not built yet\n", what );
}
#define G_COMBAT_PENDING( what ) do { static bool said; G_CombatNotBuilt( said, what ); } while( 0 )

// game rules
client_levelstats_t *G_TeamStats( int team ) {
	G_COMBAT_PENDING( "G_TeamStats: team statistics" );
	return nullptr;
}
// Without the rules' team-damage setting, team damage is refused in team games.
bool G_Gametype_CanTeamDamage( int damageFlags ) {
	G_COMBAT_PENDING( "G_Gametype_CanTeamDamage: team damage rules" );
	return ( damageFlags & DAMAGE_NO_PROTECTION ) || !( gs.gameState.stats[GAMESTATE_STAT_FLAGS] & MATCHFLAG_TEAM_BASED );
}
void G_AwardPlayerHit( edict_t *targ, edict_t *attacker, int mod ) { G_COMBAT_PENDING( "G_AwardPlayerHit: awards" ); }
void G_AwardPlayerMissedElectrobolt( edict_t *self, int mod ) {
	G_COMBAT_PENDING( "G_AwardPlayerMissedElectrobolt: awards" );
}
void G_AwardPlayerMissedLasergun( edict_t *self, int mod ) { G_COMBAT_PENDING( "G_AwardPlayerMissedLasergun: awards" ); }
void G_AwardPlayerKilled( edict_t *self, edict_t *inflictor, edict_t *attacker, int mod ) {
	G_COMBAT_PENDING( "G_AwardPlayerKilled: awards" );
}

// items in the world
edict_t *Drop_Item( edict_t *ent, const itemdef_t *item ) {
	G_COMBAT_PENDING( "Drop_Item: items in the world" );
	return nullptr;
}
bool Add_Ammo( game_client_t *client, const itemdef_t *item, int count, bool add_it ) {
	G_COMBAT_PENDING( "Add_Ammo: items in the world" );
	return false;
}
