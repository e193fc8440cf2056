// The heads-up display's values from the player's statistics and the match state, and what the
// drawn frame shows of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "support/fake_cgame_imports.h"

namespace {

using testsupport::FakeCgameImports;
using testsupport::FakeSnapshot;

player_state_t Player( int health, int armor, int score, int weapon ) {
	player_state_t ps = {};
	ps.stats[STAT_HEALTH] = (int16_t)health;
	ps.stats[STAT_ARMOR] = (int16_t)armor;
	ps.stats[STAT_SCORE] = (int16_t)score;
	ps.stats[STAT_WEAPON] = (int16_t)weapon;
	ps.stats[STAT_TEAM] = TEAM_PLAYERS;
	ps.stats[STAT_TEAM_ALPHA_SCORE] = ps.stats[STAT_TEAM_BETA_SCORE] = STAT_NOTSET;
	ps.inventory[WEAP_GUNBLADE] = 1;
	ps.inventory[AMMO_GUNBLADE] = 10;
	return ps;
}

TEST( CgHudValues, ThePlayersStatisticsGiveHealthArmourAmmunitionAndWeapons ) {
	FakeCgameImports fake;
	game_state_t match = {};
	cg_hudvalues_t hud;

	player_state_t ps = Player( 87, 45, 3, WEAP_ROCKETLAUNCHER );
	ps.inventory[WEAP_ROCKETLAUNCHER] = 1;
	ps.inventory[AMMO_ROCKETS] = 7;
	ps.inventory[AMMO_WEAK_ROCKETS] = 3;
	CG_HudValues( &ps, &match, 0, &hud );
	EXPECT_FALSE( hud.spectator );
	EXPECT_EQ( hud.health, 87 );
	EXPECT_EQ( hud.armor, 45 );
	EXPECT_TRUE( hud.showScore );
	EXPECT_EQ( hud.score, 3 );
	EXPECT_EQ( hud.weapon, WEAP_ROCKETLAUNCHER );
	EXPECT_EQ( hud.ammoStrong, 7 );
	EXPECT_EQ( hud.ammoWeak, 3 );
	ASSERT_EQ( hud.numHeld, 2 );
	EXPECT_EQ( hud.held[0], WEAP_GUNBLADE );
	EXPECT_EQ( hud.held[1], WEAP_ROCKETLAUNCHER );

	// a spectator has no health, armour or score to show
	player_state_t spec = Player( STAT_NOTSET, 0, STAT_NOTSET, WEAP_NONE );
	spec.stats[STAT_TEAM] = TEAM_SPECTATOR;
	CG_HudValues( &spec, &match, 0, &hud );
	EXPECT_TRUE( hud.spectator );
	EXPECT_FALSE( hud.showScore );
	EXPECT_EQ( hud.weapon, WEAP_NONE );
	EXPECT_EQ( hud.health, 0 ) << "never the marker -9999";

	// a weapon number the table does not know is no weapon
	player_state_t odd = Player( 100, 0, 0, 57 );
	CG_HudValues( &odd, &match, 0, &hud );
	EXPECT_EQ( hud.weapon, WEAP_NONE );
}

TEST( CgHudValues, TheMatchClockAndStateFollowTheGameState ) {
	FakeCgameImports fake;
	struct Case {
		const char *what;
		int state, flags;
		int32_t start, duration, override;
		unsigned int time;
		const char *clock, *text;
	} cases[] = {
		{ "play with a time limit counts down", MATCH_STATE_PLAYTIME, 0, 10000, 300000, 0, 70500, "4:00", "" },
		{ "the last second still shows", MATCH_STATE_PLAYTIME, 0, 0, 60000, 0, 59001, "0:01", "" },
		{ "past the limit shows no negative time", MATCH_STATE_PLAYTIME, 0, 0, 60000, 0, 61000, "0:00", "" },
		{ "warm-up without a limit counts up", MATCH_STATE_WARMUP, 0, 5000, 0, 0, 70000, "1:05", "Warmup" },
		{ "waiting for players", MATCH_STATE_WARMUP, MATCHFLAG_WAITING, 0, 0, 0, 0, "0:00",
		  "Warmup: waiting for players" },
		{ "the countdown", MATCH_STATE_COUNTDOWN, 0, 1000, 5000, 0, 3000, "0:03", "Get ready" },
		{ "overtime", MATCH_STATE_PLAYTIME, MATCHFLAG_EXTENDED, 0, 60000, 0, 30000, "0:30", "Overtime" },
		{ "a script's clock", MATCH_STATE_PLAYTIME, 0, 0, 60000, 9000, 30000, "0:09", "" },
		{ "a pause", MATCH_STATE_PLAYTIME, MATCHFLAG_PAUSED, 0, 60000, 0, 30000, "0:30", "Paused" },
		{ "the end", MATCH_STATE_POSTMATCH, 0, 0, 0, 0, 0, "0:00", "Match over" },
	};
	const player_state_t ps = Player( 100, 0, 0, WEAP_GUNBLADE );
	for( const Case &c : cases ) {
		game_state_t match = {};
		match.stats[GAMESTATE_STAT_MATCHSTATE] = (int16_t)c.state;
		match.stats[GAMESTATE_STAT_FLAGS] = (int16_t)c.flags;
		match.longstats[GAMESTATE_LONG_MATCHSTART] = c.start;
		match.longstats[GAMESTATE_LONG_MATCHDURATION] = c.duration;
		match.longstats[GAMESTATE_LONG_CLOCKOVERRIDE] = c.override;
		cg_hudvalues_t hud;
		CG_HudValues( &ps, &match, c.time, &hud );
		EXPECT_STREQ( hud.clock, c.clock ) << c.what;
		EXPECT_STREQ( hud.stateText, c.text ) << c.what;
	}
}

class CgHudDraw : public ::testing::Test {
protected:
	void SetUp() override {
		fake.configstrings[CS_PLAYERINFOS + 0] = "\\name\\Alpha";
		fake.configstrings[CS_PLAYERINFOS + 1] = "\\name\\Bravo";
		testsupport::FakeCgameInit( fake );
		exports = GetCGameAPI( &cgi );
		snap = std::make_unique<FakeSnapshot>( 1, 1000 );
		snap->snap.playerState.stats[STAT_HEALTH] = 100;
		snap->snap.playerState.stats[STAT_ARMOR] = 50;
		snap->snap.playerState.stats[STAT_SCORE] = 4;
		snap->snap.playerState.stats[STAT_WEAPON] = WEAP_GUNBLADE;
		snap->snap.playerState.stats[STAT_TEAM] = TEAM_PLAYERS;
		snap->snap.playerState.inventory[WEAP_GUNBLADE] = 1;
		snap->snap.gameState.stats[GAMESTATE_STAT_MATCHSTATE] = MATCH_STATE_PLAYTIME;
		snap->AddGameCommand( "scb \"&t 1 0 0 &p 0 48 &p 1 120 \"" );
	}
	void TearDown() override { exports->Shutdown(); }
	bool Shows( const std::string &text ) const {
		return std::any_of( fake.texts.begin(), fake.texts.end(),
			[&]( const testsupport::FakeCgameText &t ) { return t.text == text; } );
	}
	void Draw() {
		exports->NewSnapshot( &snap->snap, nullptr );
		fake.ClearRecords();
		exports->RenderView( 0.016f, 0.016f, 2000, 1000, 0, 0 );
	}

	FakeCgameImports fake;
	cgame_exports_t *exports = nullptr;
	std::unique_ptr<FakeSnapshot> snap;
};

TEST_F( CgHudDraw, TheFrameShowsHealthArmourAndScoreAndTheScoreboardOnlyWhenAskedFor ) {
	Draw();
	EXPECT_TRUE( Shows( "100" ) );
	EXPECT_TRUE( Shows( "50" ) );
	EXPECT_TRUE( Shows( "Score 4" ) );
	EXPECT_FALSE( Shows( "Bravo" ) ) << "no scoreboard while play goes on";
	cg.scoresHeld = true;
	Draw();
	EXPECT_TRUE( Shows( "Alpha" ) );
	EXPECT_TRUE( Shows( "Bravo" ) );
	EXPECT_TRUE( Shows( "120" ) ) << "Bravo's ping";
	cg.scoresHeld = false;
	snap->snap.gameState.stats[GAMESTATE_STAT_MATCHSTATE] = MATCH_STATE_POSTMATCH;
	Draw();
	EXPECT_TRUE( Shows( "Bravo" ) ) << "the intermission shows the scores";
	EXPECT_FALSE( Shows( "100" ) ) << "and no health";
}

}  // namespace
