// The shared team vocabulary: fixed and current team names, default skins, name lookup and
// the team-damage rule, for both hosts of the shared code.
#include <strings.h>

#include "gameshared/gamedefs/gs_public.h"

// Maps team numbers to names and skins, maps names back to numbers, and decides whether a hit is
// between team mates. Fixed names come from the tables here and current ones from config strings,
// where GS_TeamName adds the team number to a base index; the assertion pins the layout this sum
// relies on.
static_assert( CS_TEAM_NAMES_BASE + TEAM_ALPHA == CS_TEAM_ALPHA_NAME && CS_TEAM_NAMES_BASE + TEAM_BETA == CS_TEAM_BETA_NAME,
	"team names follow the team numbers" );

const char *gs_teamNames[GS_MAX_TEAMS] = { "SPECTATOR", "PLAYERS", "ALPHA", "BETA" };
const char *gs_teamSkinsNames[GS_MAX_TEAMS] = { nullptr, nullptr, "default", "default" };

static bool GS_ValidTeam( int team ) {
	return team >= TEAM_SPECTATOR && team < GS_MAX_TEAMS;
}

// Also null while the host has not set its hook, so only fixed names match then.
const char *GS_TeamName( int team ) {
	if( !GS_ValidTeam( team ) || !module_GetConfigString )
		return nullptr;
	return module_GetConfigString( CS_TEAM_NAMES_BASE + team );
}

const char *GS_DefaultTeamName( int team ) {
	return GS_ValidTeam( team ) ? gs_teamNames[team] : nullptr;
}

const char *GS_TeamSkinName( int team ) {
	return GS_ValidTeam( team ) ? gs_teamSkinsNames[team] : nullptr;
}

// Ignores case and takes the lowest matching team: if ALPHA is currently named "Beta", "beta"
// finds ALPHA, because its current name is compared before BETA's turn comes.
int GS_Teams_TeamFromName( const char *teamname ) {
	if( !teamname || !teamname[0] )
		return -1;
	for( int team = TEAM_SPECTATOR; team < GS_MAX_TEAMS; team++ ) {
		if( !strcasecmp( gs_teamNames[team], teamname ) )
			return team;
		const char *current = GS_TeamName( team );
		if( current && !strcasecmp( current, teamname ) )
			return team;
	}
	return -1;
}

// Team number 0 never counts as a shared team, and hurting oneself is not team damage.
bool GS_IsTeamDamage( const entity_state_t *targ, const entity_state_t *attacker ) {
	if( !targ || !attacker )
		return false;
	if( !( gs.gameState.stats[GAMESTATE_STAT_FLAGS] & MATCHFLAG_TEAM_BASED ) )
		return false;
	return targ->team && attacker->team && targ->team == attacker->team && targ->number != attacker->number;
}
