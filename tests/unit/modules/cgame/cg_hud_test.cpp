// The heads-up display's values from the player's statistics and the match state, and what the
// drawn frame shows of them: where the team scores and the frame rate stand, the name under the
// crosshair only for a player it is on, and a link that brings no snapshot shown interrupted.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "support/fake_cgame_imports.h"
#include "support/game_collision_env.h"

namespace {

using testsupport::FakeCgameImports;
using testsupport::FakeSnapshot;

// Builds a zeroed player state with one player's values. Both team stats get the same team, so he
// is neither a spectator nor chasing, and both team scores are marked not set. The gunblade and
// its 10 rounds are always in the inventory, so every weapon a test adds comes on top of one
// already held.
player_state_t Player( int health, int armor, int score, int weapon ) {
	player_state_t ps = {};
	ps.stats[STAT_HEALTH] = (int16_t)health;
	ps.stats[STAT_ARMOR] = (int16_t)armor;
	ps.stats[STAT_SCORE] = (int16_t)score;
	ps.stats[STAT_WEAPON] = (int16_t)weapon;
	ps.stats[STAT_TEAM] = ps.stats[STAT_REALTEAM] = TEAM_PLAYERS;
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
	// The inventory holds weapons and ammunition in one array, by item number. The two rocket
	// counts differ, so swapping strong and weak ammunition would fail the checks below.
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
	// Two weapons: the gunblade from Player and the launcher added here, in that order. The
	// assertion stops the test on a wrong count, before the entries are read.
	ASSERT_EQ( hud.numHeld, 2 );
	EXPECT_EQ( hud.held[0], WEAP_GUNBLADE );
	EXPECT_EQ( hud.held[1], WEAP_ROCKETLAUNCHER );

	// a spectator has no health, armour or score to show
	player_state_t spec = Player( STAT_NOTSET, 0, STAT_NOTSET, WEAP_NONE );
	// Both team stats have to change: a state with only the real team set to spectator is that of
	// a spectator chasing a player.
	spec.stats[STAT_TEAM] = spec.stats[STAT_REALTEAM] = TEAM_SPECTATOR;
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
		// Times are in milliseconds. With a duration the clock shows start + duration - time,
		// rounded up to a whole second: 10000 + 300000 - 70500 leaves 239500, shown as 4:00, and
		// 60000 - 59001 leaves 999, shown as 0:01. Without one it shows time - start: 70000 - 5000
		// is 1:05. A non-zero override replaces both, so 9000 gives 0:09 although 30 seconds of
		// play remain.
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
		// A fresh zeroed state for each row, so no flag or override carries over from the row
		// before.
		game_state_t match = {};
		match.stats[GAMESTATE_STAT_MATCHSTATE] = (int16_t)c.state;
		match.stats[GAMESTATE_STAT_FLAGS] = (int16_t)c.flags;
		// The times go into the long statistics because a value such as 300000 does not fit the 16
		// bits of the ordinary ones.
		match.longstats[GAMESTATE_LONG_MATCHSTART] = c.start;
		match.longstats[GAMESTATE_LONG_MATCHDURATION] = c.duration;
		match.longstats[GAMESTATE_LONG_CLOCKOVERRIDE] = c.override;
		cg_hudvalues_t hud;
		CG_HudValues( &ps, &match, c.time, &hud );
		EXPECT_STREQ( hud.clock, c.clock ) << c.what;
		EXPECT_STREQ( hud.stateText, c.text ) << c.what;
	}
}

// Runs the cgame module against fake engine imports. A test edits the one snapshot in snap or the
// module's global cg, calls Draw, and then looks through the texts the fake recorded for that
// frame.
class CgHudDraw : public ::testing::Test {
protected:
	void SetUp() override {
		fake.configstrings[CS_PLAYERINFOS + 0] = "\\name\\Alpha";
		fake.configstrings[CS_PLAYERINFOS + 0] = "\\name\\Alpha";
		fake.configstrings[CS_PLAYERINFOS + 1] = "\\name\\Bravo";
		testsupport::FakeCgameInit( fake );
		exports = GetCGameAPI( &cgi );
		snap = std::make_unique<FakeSnapshot>( 1, 1000 );
		snap->snap.playerState.stats[STAT_HEALTH] = 100;
		snap->snap.playerState.stats[STAT_ARMOR] = 50;
		snap->snap.playerState.stats[STAT_SCORE] = 4;
		snap->snap.playerState.stats[STAT_WEAPON] = WEAP_GUNBLADE;
		snap->snap.playerState.stats[STAT_TEAM] = snap->snap.playerState.stats[STAT_REALTEAM] = TEAM_PLAYERS;
		snap->snap.playerState.inventory[WEAP_GUNBLADE] = 1;
		snap->snap.gameState.stats[GAMESTATE_STAT_MATCHSTATE] = MATCH_STATE_PLAYTIME;
		// Each &p entry is a player's slot, counted from 0, and a number: Alpha in slot 0 has 48,
		// Bravo in slot 1 has 120.
		snap->AddGameCommand( "scb \"&t 1 0 0 &p 0 48 &p 1 120 \"" );
	}
	// The test framework calls this before it destroys the fixture's members, so the module shuts
	// down while the fake imports and the snapshot still exist.
	void TearDown() override { exports->Shutdown(); }
	bool Shows( const std::string &text ) const { return Find( text ) != nullptr; }
	// Compares the whole text, so looking for "9" does not find "59". The result points into
	// fake.texts and must not be used after the next frame clears the records; null means the text
	// was not drawn.
	const testsupport::FakeCgameText *Find( const std::string &text ) const {
		for( const testsupport::FakeCgameText &t : fake.texts )
			if( t.text == text )
				return &t;
		return nullptr;
	}
	void Draw() {
		exports->NewSnapshot( &snap->snap, nullptr );
		// Cleared after the snapshot is handed over and before the frame is drawn, so the records
		// hold what this one frame drew and nothing from earlier frames.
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
	// Set directly in the module's state, in place of a key press.
	cg.scoresHeld = true;
	Draw();
	EXPECT_TRUE( Shows( "Alpha" ) );
	EXPECT_TRUE( Shows( "Bravo" ) );
	EXPECT_TRUE( Shows( "120" ) ) << "Bravo's ping";
	// Released before the match ends, so that the match state alone has to bring up the scoreboard
	// in the next frame.
	cg.scoresHeld = false;
	snap->snap.gameState.stats[GAMESTATE_STAT_MATCHSTATE] = MATCH_STATE_POSTMATCH;
	Draw();
	EXPECT_TRUE( Shows( "Bravo" ) ) << "the intermission shows the scores";
	EXPECT_FALSE( Shows( "100" ) ) << "and no health";
}

// What the bottom of the screen shows of weapons and of spectating: a chase shows the chased
// player's weapons, and a spectator flying free none, though his state still holds the weapons
// of the last player he chased (gunblade 10, rocket launcher 9, plasmagun 59 in hand).
TEST_F( CgHudDraw, ASpectatorSeesTheWeaponsOfTheChasedPlayerAndNoneInFreeFlight ) {
	struct Case {
		const char *what;
		int team, realTeam, health, pmType;
		bool spectating, weapons;
	} cases[] = {
		{ "a player", TEAM_PLAYERS, TEAM_PLAYERS, 100, PM_NORMAL, false, true },
		{ "a spectator chasing a player", TEAM_PLAYERS, TEAM_SPECTATOR, 100, PM_CHASECAM, true, true },
		{ "a dead player watching a team mate", TEAM_ALPHA, TEAM_ALPHA, 100, PM_CHASECAM, false, true },
		{ "a spectator flying free after a chase", TEAM_SPECTATOR, TEAM_SPECTATOR, STAT_NOTSET, PM_SPECTATOR, true,
		  false },
	};
	// A reference into the fixture's snapshot: what is written here and in the loop reaches the
	// module with the next Draw.
	player_state_t &ps = snap->snap.playerState;
	ps.stats[STAT_WEAPON] = WEAP_PLASMAGUN;
	ps.inventory[AMMO_GUNBLADE] = 10;
	ps.inventory[WEAP_ROCKETLAUNCHER] = 1;
	ps.inventory[AMMO_ROCKETS] = 9;
	ps.inventory[WEAP_PLASMAGUN] = 1;
	ps.inventory[AMMO_PLASMA] = 59;
	for( const Case &c : cases ) {
		// The two team stats differ only while a spectator chases: STAT_TEAM is then the chased
		// player's and STAT_REALTEAM his own. "Spectating" is expected exactly in the rows whose
		// real team is the spectators, so a dead player watching a team mate does not get it.
		ps.stats[STAT_TEAM] = (int16_t)c.team;
		ps.stats[STAT_REALTEAM] = (int16_t)c.realTeam;
		ps.stats[STAT_HEALTH] = (int16_t)c.health;
		ps.pmove.pm_type = c.pmType;
		ps.pmove.pm_flags = c.pmType == PM_NORMAL ? 0 : PMF_NO_PREDICTION;
		Draw();
		EXPECT_EQ( Shows( "Spectating" ), c.spectating ) << c.what;
		// The three counts belong to the gunblade, the rocket launcher and the plasmagun, so a row
		// passes only if all the held weapons are shown or none of them.
		for( const char *ammo : { "10", "9", "59" } )
			EXPECT_EQ( Shows( ammo ), c.weapons ) << c.what << ": " << ammo;
		EXPECT_EQ( Shows( "100" ), c.weapons ) << c.what << ": the health";
	}
}

TEST_F( CgHudDraw, OnlyTheIntermissionsScoreboardSaysWhoWon ) {
	// With this layout the number after each player's slot comes under %i. Bravo's 120 then stands
	// against Alpha's 48, which agrees with the expected line: Bravo first, and the viewer, Alpha,
	// second of two.
	fake.configstrings[CS_SCB_PLAYERTAB_LAYOUT] = "%n 164 %i 64 %l 48";
	cg.scoresHeld = true;
	Draw();
	// Makes sure the scoreboard is on the screen; without it the missing winner's line would prove
	// nothing.
	ASSERT_TRUE( Shows( "Bravo" ) );
	EXPECT_FALSE( Shows( "Bravo^7 won. You placed 2nd of 2." ) ) << "not while the match goes on";
	cg.scoresHeld = false;
	snap->snap.gameState.stats[GAMESTATE_STAT_MATCHSTATE] = MATCH_STATE_POSTMATCH;
	Draw();
	EXPECT_TRUE( Shows( "Bravo^7 won. You placed 2nd of 2." ) );
}

TEST_F( CgHudDraw, TheTeamScoresStandUnderTheClockClearOfTheNotifyLines ) {
	snap->snap.playerState.stats[STAT_TEAM_ALPHA_SCORE] = 12;
	snap->snap.playerState.stats[STAT_TEAM_BETA_SCORE] = 9;
	snap->snap.gameState.stats[GAMESTATE_STAT_MATCHSTATE] = MATCH_STATE_WARMUP;
	// The obituary is added before any frame has been drawn, so the module's time is set by hand
	// here. The line must still be showing in Draw's frame at 2000.
	cg.realTime = 1;
	CG_AddObituaryLine( "Bravo was shredded by Alpha's riotgun" );
	Draw();
	// The names come from GS_TeamName, so the test does not depend on what the teams are called.
	// The match starts at 0 without a limit and the frame is at server time 1000, hence the clock
	// text 0:01 below.
	const testsupport::FakeCgameText *teams = Find( va( "%s 12  %s 9", GS_TeamName( TEAM_ALPHA ), GS_TeamName( TEAM_BETA ) ) );
	const testsupport::FakeCgameText *clock = Find( "0:01" ), *state = Find( "Warmup" );
	const testsupport::FakeCgameText *obituary = Find( "Bravo was shredded by Alpha's riotgun" );
	ASSERT_TRUE( teams && clock && state && obituary );
	// the console's notify lines run from the top left corner down
	EXPECT_EQ( teams->x, 400 ) << "centred";
	// Screen y grows downwards, so a greater y is lower on the screen. The checks chain from the
	// clock to the scores, the match state and the obituary.
	EXPECT_GT( teams->y, clock->y ) << "under the clock";
	EXPECT_GT( state->y, teams->y ) << "and the match state under them";
	EXPECT_GE( obituary->y, state->y + 12 ) << "a long obituary line begins below them all (the fake's lines are 12 high)";
}

TEST_F( CgHudDraw, TheFrameRateShowsWithItsCvar ) {
	exports->NewSnapshot( &snap->snap, nullptr );
	// Draws count frames that are step milliseconds apart. The records are cleared before each
	// one, so only the last frame's texts remain to be searched.
	auto frames = [&]( int count, int step ) {
		for( int i = 0; i < count; i++ ) {
			fake.ClearRecords();
			// Static, so time runs on from one call of frames to the next: 1000 to 1800, then
			// 2600, then 2760. Starting over would make the clock jump back between frames.
			static int realTime = 1000;
			realTime += step;
			exports->RenderView( 0.016f, 0.016f, realTime, 1000, 0, 0 );
		}
	};
	frames( 40, 20 );
	EXPECT_FALSE( Shows( "50 fps" ) ) << "off by default";
	cgi.Cvar_Set( "cg_showfps", "1" );
	cg_showfps->integer = 1;
	// Steps of 20 ms make 1000 / 20 = 50 frames a second.
	frames( 40, 20 );
	const testsupport::FakeCgameText *fps = Find( "50 fps" );
	ASSERT_NE( fps, nullptr );
	const testsupport::FakeCgameText *score = Find( "Score 4" );
	ASSERT_NE( score, nullptr );
	EXPECT_EQ( fps->x, score->x ) << "at the top right";
	EXPECT_GT( fps->y, score->y ) << "under the score";
	// Steps of 4 ms make 1000 / 4 = 250. The exact figure is expected, so forty frames must be
	// enough to push the earlier 20 ms steps out of the measurement. This call also clears the
	// texts that fps and score point into, so both are compared before it.
	frames( 40, 4 );
	EXPECT_TRUE( Shows( "250 fps" ) ) << "the last frames' rate";
	cgi.Cvar_Set( "cg_showfps", "0" );
	cg_showfps->integer = 0;
}

TEST_F( CgHudDraw, ALinkWithoutSnapshotsForASecondIsShownInterruptedAndHoldsTheView ) {
	snap->snap.playerState.pmove.pm_type = PM_NORMAL;
	snap->snap.playerState.stats[STAT_TEAM_ALPHA_SCORE] = snap->snap.playerState.stats[STAT_TEAM_BETA_SCORE] =
		STAT_NOTSET;
	// With the match start at 0 and no duration, the clock simply counts server time: 2000 reads
	// 0:02.
	snap->snap.gameState.longstats[GAMESTATE_LONG_MATCHSTART] = 0;
	exports->NewSnapshot( &snap->snap, nullptr );
	// Real time and server time are given separately, but the calls below advance both by the same
	// amount.
	auto frame = [&]( int realTime, unsigned int serverTime ) {
		fake.ClearRecords();
		exports->RenderView( 0.016f, 0.016f, realTime, serverTime, 0, 0 );
	};
	frame( 5000, 1000 );
	// 900 ms after the first frame, just short of the limit; the next frame, at exactly 1000 ms,
	// is already past it.
	frame( 5900, 1900 );
	EXPECT_FALSE( Shows( "Connection interrupted" ) ) << "under a second is a late snapshot";
	frame( 6000, 2000 );
	EXPECT_TRUE( Shows( "Connection interrupted" ) );
	EXPECT_TRUE( Shows( "0:02" ) );
	// Server time 5000 would read 0:05 if the clock still ran.
	frame( 9000, 5000 );
	EXPECT_TRUE( Shows( "Connection interrupted" ) );
	EXPECT_TRUE( Shows( "0:02" ) ) << "the clock holds where the link went down";

	// the link comes back
	FakeSnapshot next( 2, 5050 );
	// The new snapshot carries the same player and match, so only its number and time tell it from
	// the old one.
	next.snap.playerState = snap->snap.playerState;
	next.snap.gameState = snap->snap.gameState;
	exports->NewSnapshot( &next.snap, &snap->snap );
	frame( 9050, 5050 );
	EXPECT_FALSE( Shows( "Connection interrupted" ) );
	// 5050 ms rounds up to six seconds, as in the clock cases above.
	EXPECT_TRUE( Shows( "0:06" ) ) << "the clock runs again";
	// 900 ms after the new snapshot's frame: the second is counted afresh from there, not from the
	// first interruption.
	frame( 9950, 5950 );
	EXPECT_FALSE( Shows( "Connection interrupted" ) );
}

// The name under the crosshair in the shipped map's west hall: the viewer at its first spawn point
// looking east, player 2 ("Bravo") somewhere.
class CgHudPointed : public ::testing::Test {
protected:
	void SetUp() override {
		cms_ = testsupport::NewShippedMapState( mapBytes_ );
		fake.cms = cms_;
		fake.configstrings[CS_PLAYERINFOS + 0] = "\\name\\Alpha";
		fake.configstrings[CS_PLAYERINFOS + 1] = "\\name\\Bravo";
		// Model slot 2 is the one NameShown uses by default, so its entities have a player model.
		fake.configstrings[CS_MODELS + 2] = "models/players/zoruda/lower.md3";
		testsupport::FakeCgameInit( fake );
		exports = GetCGameAPI( &cgi );
	}
	void TearDown() override {
		// The module is shut down before the map it reaches through the fake imports is freed.
		exports->Shutdown();
		CM_Free( cms_ );
	}
	// Whether the name shows with player 2 standing at x, y on the floor; the game names him
	// pointed in every case (its cone is wide).
	bool NameShown( float x, float y, int type = ET_PLAYER, int modelindex = 2 ) {
		// Each call sends a newer snapshot than the last: number 1 at 1050, number 2 at 1100 and
		// so on.
		frame_++;
		FakeSnapshot s( frame_, 1000 + 50 * frame_ );
		s.snap.playerState.stats[STAT_HEALTH] = 100;
		// An entity number, counted from 1: entity 2 is the player in slot 1, Bravo.
		s.snap.playerState.stats[STAT_POINTED_PLAYER] = 2;
		s.snap.playerState.pmove.pm_flags = PMF_NO_PREDICTION;
		VectorSet( s.snap.playerState.pmove.origin, -384, -128, 24 );
		// the viewer's own box holds his eye: it is never the one pointed at
		entity_state_t &own = s.Add( 1, ET_PLAYER );
		own.modelindex = 2;
		// The box size is packed in units of 8: 2 gives 16 to each side, 3 gives 24 below the
		// origin, and 9 gives 72 less 32, so 40 above. With the origin at height 24 the feet are
		// at 0.
		own.solid = 2 | ( 3 << 5 ) | ( 9 << 10 );
		VectorCopy( s.snap.playerState.pmove.origin, own.origin );
		entity_state_t &other = s.Add( 2, type );
		other.modelindex = modelindex;
		other.solid = 2 | ( 3 << 5 ) | ( 9 << 10 );   // 32 wide, from 24 below to 40 above its origin
		VectorSet( other.origin, x, y, 24 );
		exports->NewSnapshot( &s.snap, nullptr );
		fake.ClearRecords();
		// Drawn at the snapshot's own server time, so the players stand exactly where they were
		// put.
		exports->RenderView( 0.016f, 0.016f, 5000, s.snap.serverTime, 0, 0 );
		bool shown = false;
		for( const testsupport::FakeCgameText &t : fake.texts ) {
			// Gathers the result without leaving the loop, so the check for the viewer's own name
			// covers every text of the frame.
			shown |= t.text == "Bravo";
			EXPECT_NE( t.text, "Alpha" ) << "the viewer's own name";
		}
		return shown;
	}

	FakeCgameImports fake;
	cgame_exports_t *exports = nullptr;
	std::vector<uint8_t> mapBytes_;
	// Owned by the fixture and freed in TearDown; the fake only borrows the pointer.
	cmodel_state_t *cms_ = nullptr;
	unsigned int frame_ = 0;
};

TEST_F( CgHudPointed, TheNameShowsOnlyForAPlayerTheCrosshairIsOn ) {
	struct Case {
		const char *what;
		// The viewer stands at -384, -128 and looks along +x, so the crosshair's line runs at y =
		// -128. The box reaches 16 to each side: at y = -116 it spans -132 to -100 and is hit, at
		// y = -90 it spans -106 to -74 and is missed.
		float x, y;
		bool shown;
	} cases[] = {
		{ "straight ahead", -200, -128, true },
		{ "ahead, the crosshair near the edge of his box", -200, -116, true },
		{ "a little to the side", -200, -90, false },
		{ "well to the side", -250, 100, false },
		{ "ahead beyond the wall between the halls", 200, -128, false },
	};
	for( const Case &c : cases )
		EXPECT_EQ( NameShown( c.x, c.y ), c.shown ) << c.what;
	// This spot is the first row's, where the name does show, so only the missing model can hide
	// it here, and only the entity type in the check after it.
	EXPECT_FALSE( NameShown( -200, -128, ET_PLAYER, 0 ) ) << "a dead player's ghost has no body to point at";
	EXPECT_FALSE( NameShown( -200, -128, ET_CORPSE ) ) << "nor a body";
}

}  // namespace
