// The shared team vocabulary as the game module hosts it: names by team, lookup by name and the
// team-damage rule. (The shared game code links only into the module and its tests.)
#include "support/game_test_fixture.h"

using testsupport::GameModuleTest;

namespace {

class TeamsTest : public GameModuleTest {
protected:
	void SetUp() override { StartGame(); }
};

TEST_F( TeamsTest, NamesByTeamAndTeamsByName ) {
	// The name in the configstring takes the place of the default one, and the lookup below
	// accepts either.
	fake.configstrings[CS_TEAM_ALPHA_NAME] = "Crimson";
	EXPECT_STREQ( GS_TeamName( TEAM_ALPHA ), "Crimson" );
	EXPECT_STREQ( GS_DefaultTeamName( TEAM_BETA ), "BETA" );
	EXPECT_STREQ( GS_TeamSkinName( TEAM_ALPHA ), "default" );
	EXPECT_EQ( GS_TeamSkinName( TEAM_PLAYERS ), nullptr );
	// The two values lie just outside the valid range of 0 to GS_MAX_TEAMS - 1. TEAM_PLAYERS above
	// is a valid team and gives null for another reason: it has no skin.
	for( int bad : { -1, (int)GS_MAX_TEAMS } ) {
		EXPECT_EQ( GS_TeamName( bad ), nullptr ) << bad;
		EXPECT_EQ( GS_DefaultTeamName( bad ), nullptr ) << bad;
		EXPECT_EQ( GS_TeamSkinName( bad ), nullptr ) << bad;
	}

	struct Case {
		const char *text;
		int team;
	};
	// Case is ignored, and -1 stands for no team, also for empty and null text.
	const Case cases[] = {
		{ "alpha", TEAM_ALPHA }, { "ALPHA", TEAM_ALPHA }, { "cRiMsOn", TEAM_ALPHA }, { "spectator", TEAM_SPECTATOR },
		{ "beta", TEAM_BETA }, { "", -1 }, { nullptr, -1 }, { "gamma", -1 },
	};
	for( const Case &c : cases )
		EXPECT_EQ( GS_Teams_TeamFromName( c.text ), c.team ) << ( c.text ? c.text : "null" );
}

TEST_F( TeamsTest, TeamDamageNeedsATeamGameTwoEntitiesAndOneTeam ) {
	struct Case {
		const char *what;
		bool teamBased;
		int targetTeam, attackerTeam, targetNum, attackerNum;
		bool teamDamage;
	};
	// Each row after the first changes one condition of the first, so a failure points at the rule
	// that broke.
	const Case cases[] = {
		{ "two of alpha", true, TEAM_ALPHA, TEAM_ALPHA, 1, 2, true },
		{ "not a team game", false, TEAM_ALPHA, TEAM_ALPHA, 1, 2, false },
		{ "oneself", true, TEAM_ALPHA, TEAM_ALPHA, 1, 1, false },
		{ "both of team 0", true, TEAM_SPECTATOR, TEAM_SPECTATOR, 1, 2, false },
		{ "other teams", true, TEAM_ALPHA, TEAM_BETA, 1, 2, false },
	};
	for( const Case &c : cases ) {
		// The flags are assigned and not added, so a row does not inherit the team flag of the row
		// before.
		gs.gameState.stats[GAMESTATE_STAT_FLAGS] = c.teamBased ? MATCHFLAG_TEAM_BASED : 0;
		entity_state_t targ = {}, attacker = {};
		targ.team = c.targetTeam;
		attacker.team = c.attackerTeam;
		// The two states are separate objects in each row, so "oneself" can be recognised by the
		// entity number alone.
		targ.number = c.targetNum;
		attacker.number = c.attackerNum;
		EXPECT_EQ( GS_IsTeamDamage( &targ, &attacker ), c.teamDamage ) << c.what;
	}
}

}  // namespace
