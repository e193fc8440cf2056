// The layer's exports: Escape opens the menu over the match and tells it what applies to the
// player: his team, whether the game plays in teams, Ready in the warmup, or a demo.
#include <gtest/gtest.h>

#include "support/fake_cgame_imports.h"

namespace {

using testsupport::FakeCgameImports;
using testsupport::FakeSnapshot;

TEST( CgMain, EscapeTellsTheMenuThePlayersTeamAndWhetherHeMayBeReady ) {
	FakeCgameImports fake;
	testsupport::FakeCgameInit( fake );
	cgame_exports_t *exports = GetCGameAPI( &cgi );
	const struct {
		const char *what;
		int state, team, flags;
		const char *opened;
	} cases[] = {
		{ "a player in the warmup", MATCH_STATE_WARMUP, TEAM_PLAYERS, 0, "menu_open game team 1 ready 1\n" },
		{ "a team player in the warmup", MATCH_STATE_WARMUP, TEAM_BETA, MATCHFLAG_TEAM_BASED,
			"menu_open game team 3 teams 1 ready 1\n" },
		{ "a spectator in the warmup", MATCH_STATE_WARMUP, TEAM_SPECTATOR, 0, "menu_open game team 0\n" },
		{ "a spectator of a team game", MATCH_STATE_PLAYTIME, TEAM_SPECTATOR, MATCHFLAG_TEAM_BASED,
			"menu_open game team 0 teams 1\n" },
		{ "a player in the match", MATCH_STATE_PLAYTIME, TEAM_PLAYERS, 0, "menu_open game team 1\n" },
		{ "a player in the countdown", MATCH_STATE_COUNTDOWN, TEAM_PLAYERS, 0, "menu_open game team 1\n" },
	};
	unsigned int number = 1;
	for( const auto &c : cases ) {
		SCOPED_TRACE( c.what );
		FakeSnapshot frame( number, number * 50 );
		number++;
		frame.snap.gameState.stats[GAMESTATE_STAT_MATCHSTATE] = (int16_t)c.state;
		frame.snap.gameState.stats[GAMESTATE_STAT_FLAGS] = (int16_t)c.flags;
		frame.snap.playerState.stats[STAT_REALTEAM] = (int16_t)c.team;
		exports->NewSnapshot( &frame.snap, nullptr );
		fake.executed.clear();
		exports->EscapeKey();
		EXPECT_EQ( fake.executed, std::vector<std::string>{ c.opened } );
	}
	exports->Shutdown();
}

// A demo's recorded player is nobody's to put into the match or out of it.
TEST( CgMain, EscapeOverADemoSaysSo ) {
	FakeCgameImports fake;
	cgame_exports_t *exports = GetCGameAPI( &cgi );
	exports->Init( "test", 0, 800, 600, true, "demos/one", false, 50, 15, 0 );
	FakeSnapshot frame( 1, 50 );
	frame.snap.gameState.stats[GAMESTATE_STAT_MATCHSTATE] = MATCH_STATE_WARMUP;
	frame.snap.playerState.stats[STAT_REALTEAM] = TEAM_PLAYERS;
	exports->NewSnapshot( &frame.snap, nullptr );
	fake.executed.clear();
	exports->EscapeKey();
	EXPECT_EQ( fake.executed, std::vector<std::string>{ "menu_open game demo 1\n" } );
	exports->Shutdown();
}

// A start that puts the player straight into the match asks once, at the first snapshot that
// shows the player among the spectators; after that the player's own choice stands.
TEST( CgMain, AStartIntoTheMatchJoinsOnceAtTheFirstSnapshot ) {
	FakeCgameImports fake;
	cgi.Cvar_Set( "cg_joinmatch", "1" );
	testsupport::FakeCgameInit( fake );
	cgame_exports_t *exports = GetCGameAPI( &cgi );
	const struct {
		const char *what;
		int team;
		std::vector<std::string> sent;
	} frames[] = {
		{ "a player already", TEAM_PLAYERS, {} },
		{ "the first snapshot among the spectators", TEAM_SPECTATOR, { "cmd join\n" } },
		{ "a spectator again later", TEAM_SPECTATOR, {} },
	};
	unsigned int number = 1;
	for( const auto &f : frames ) {
		FakeSnapshot frame( number, number * 50 );
		number++;
		frame.snap.playerState.stats[STAT_REALTEAM] = (int16_t)f.team;
		fake.executed.clear();
		exports->NewSnapshot( &frame.snap, nullptr );
		EXPECT_EQ( fake.executed, f.sent ) << f.what;
	}
	EXPECT_STREQ( cgi.Cvar_String( "cg_joinmatch" ), "0" ) << "a later connection leaves the player where he is";
	exports->Shutdown();
}

}  // namespace
