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

}  // namespace
