// The layer's exports: Escape opens the menu over the match, with Ready for a player in the
// warmup.
#include <gtest/gtest.h>

#include "support/fake_cgame_imports.h"

namespace {

using testsupport::FakeCgameImports;
using testsupport::FakeSnapshot;

TEST( CgMain, EscapeOffersReadyToAPlayerInTheWarmup ) {
	FakeCgameImports fake;
	testsupport::FakeCgameInit( fake );
	cgame_exports_t *exports = GetCGameAPI( &cgi );
	const struct {
		const char *what;
		int state, team;
		const char *opened;
	} cases[] = {
		{ "a player in the warmup", MATCH_STATE_WARMUP, TEAM_PLAYERS, "menu_open game ready 1\n" },
		{ "a team player in the warmup", MATCH_STATE_WARMUP, TEAM_BETA, "menu_open game ready 1\n" },
		{ "a spectator in the warmup", MATCH_STATE_WARMUP, TEAM_SPECTATOR, "menu_open game\n" },
		{ "a player in the match", MATCH_STATE_PLAYTIME, TEAM_PLAYERS, "menu_open game\n" },
		{ "a player in the countdown", MATCH_STATE_COUNTDOWN, TEAM_PLAYERS, "menu_open game\n" },
	};
	unsigned int number = 1;
	for( const auto &c : cases ) {
		SCOPED_TRACE( c.what );
		FakeSnapshot frame( number, number * 50 );
		number++;
		frame.snap.gameState.stats[GAMESTATE_STAT_MATCHSTATE] = (int16_t)c.state;
		frame.snap.playerState.stats[STAT_REALTEAM] = (int16_t)c.team;
		exports->NewSnapshot( &frame.snap, nullptr );
		fake.executed.clear();
		exports->EscapeKey();
		EXPECT_EQ( fake.executed, std::vector<std::string>{ c.opened } );
	}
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
