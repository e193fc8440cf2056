// The game frame: the level clock, the pause and its announcer, cvars kept in step and the
// match flags rebuilt every frame.
#include <algorithm>

#include "support/game_world_fixture.h"

using testsupport::GameWorldTest;

namespace {

// Drives the game module frame by frame through its export table and checks what a frame changes
// in the level clock, the pause, the cvars and the match flags. Every test starts on a level
// holding nothing but the world. A test writes a setting or a piece of game state directly, runs
// one or more frames, then reads the globals, the cvars and the commands the fake engine recorded.
// The server clock moves on before each frame and keeps moving while the game is paused.
class FrameTest : public GameWorldTest {
protected:
	void SetUp() override {
		GameWorldTest::SetUp();
		StartLevelWith( "{\n\"classname\" \"worldspawn\"\n}\n" );
	}
	// The clock is raised before the call, so the first default frame runs at server time 50, not
	// 0.
	void Frames( int count, unsigned int msec = 50 ) {
		for( int i = 0; i < count; i++ ) {
			serverTime += msec;
			ge->RunFrame( msec, serverTime );
		}
	}
	// Whole commands are compared, so a countdown line with another number in it is not counted.
	int Count( const std::string &cmd ) const {
		const auto all = CommandsTo( -1 );
		return (int)std::count( all.begin(), all.end(), cmd );
	}
	// Sets the paused state by hand. The end time is measured on the pause's own clock,
	// level.timeout.time, not on the level's; 0 leaves the pause without an end, as the first test
	// needs.
	void Pause( int64_t endtime ) {
		gs.gameState.stats[GAMESTATE_STAT_FLAGS] |= MATCHFLAG_PAUSED;
		level.timeout.endtime = endtime;
	}
	unsigned int serverTime = 0;
};

TEST_F( FrameTest, ThePauseHoldsTheLevelClockAndEntitiesButNotTheMatchStart ) {
	Frames( 2 );
	EXPECT_EQ( level.time, 100 );
	EXPECT_EQ( level.framenum, 2 );
	EXPECT_EQ( game.frametime, 50u );

	edict_t *rocket = G_Spawn();
	rocket->s.linearProjectile = 1;
	rocket->s.linearProjectileTimeStamp = 1000;
	gs.gameState.longstats[GAMESTATE_LONG_MATCHSTART] = 500;
	Pause( 0 );
	// Thirty frames of 50 ms make 1500 ms of pause. The projectile's stamp and the match start
	// move on by as much, 1000 to 2500 and 500 to 2000, so their distance from the server time
	// stays the same while the level clock stands at 100.
	Frames( 30 );
	EXPECT_EQ( level.time, 100 );
	EXPECT_EQ( level.framenum, 2 );
	EXPECT_EQ( game.frametime, 0u );
	EXPECT_EQ( level.timeout.time, 1500 );
	EXPECT_EQ( rocket->s.linearProjectileTimeStamp, 2500 );
	EXPECT_EQ( gs.gameState.longstats[GAMESTATE_LONG_MATCHSTART], 2000 );
	EXPECT_EQ( Count( "cp \"Match paused\"" ), 2 );   // once per second of pause time

	G_Timeout_Reset();
	EXPECT_FALSE( gs.gameState.stats[GAMESTATE_STAT_FLAGS] & MATCHFLAG_PAUSED );
	// Play picks up from 100, so the 1500 ms of pause never reach the level clock.
	Frames( 1 );
	EXPECT_EQ( level.time, 150 );
}

TEST_F( FrameTest, ATimedPauseCountsDownAndResumes ) {
	Pause( 12000 );
	Frames( 239 );   // 11950 ms of pause
	EXPECT_TRUE( gs.gameState.stats[GAMESTATE_STAT_FLAGS] & MATCHFLAG_PAUSED );
	EXPECT_EQ( Count( "cp \"Match will resume in 12 seconds\"" ), 1 );
	EXPECT_EQ( Count( "cp \"Match will resume in 2 seconds\"" ), 1 );
	EXPECT_EQ( Count( "cp \"Match will resume in 1 second\"" ), 1 );
	// Either of two recordings may be used for the "three", so finding one of them registered is
	// enough.
	const bool counted = fake.IndexOf( CS_SOUNDS, "sounds/announcer/countdown/3_01" ) ||
		fake.IndexOf( CS_SOUNDS, "sounds/announcer/countdown/3_02" );
	EXPECT_TRUE( counted );

	// The 240th frame brings the pause to exactly 12000 ms, which already counts as its end.
	Frames( 1 );
	EXPECT_FALSE( gs.gameState.stats[GAMESTATE_STAT_FLAGS] & MATCHFLAG_PAUSED );
	EXPECT_EQ( Count( "cp \"Match resumed\"" ), 1 );
	EXPECT_EQ( Count( "pr \"Match resumed\n\"" ), 1 );
	EXPECT_EQ( level.timeout.caller, -1 );
	EXPECT_EQ( level.time, 50 );   // play goes on within the frame that ends the pause
}

TEST_F( FrameTest, ClientsTakeTurnsActingFirst ) {
	ASSERT_EQ( gs.maxclients, 8 );
	for( int64_t frame = 0; frame < 4; frame++ ) {
		const int first = G_ClientRunOrder( frame, 0 ), last = G_ClientRunOrder( frame, gs.maxclients - 1 );
		EXPECT_EQ( first, frame % 2 ? 7 : 0 ) << frame;
		EXPECT_EQ( last, frame % 2 ? 0 : 7 ) << frame;
		// Eight marked slots after eight calls mean that no client was skipped or run twice: the
		// order is a permutation, whichever end it starts from.
		std::vector<bool> seen( gs.maxclients );
		for( int i = 0; i < gs.maxclients; i++ )
			seen[G_ClientRunOrder( frame, i )] = true;
		EXPECT_EQ( std::count( seen.begin(), seen.end(), true ), gs.maxclients ) << frame;
	}

	// a client entity's damage flag follows its takeDamage every frame
	fake.clientStates[0] = CS_SPAWNED;
	StartLevelWith( "{\n\"classname\" \"worldspawn\"\n}\n" );
	// Entity 1 belongs to client 0, because entity 0 is the world.
	game.edicts[1].takeDamage = DAMAGE_YES;
	Frames( 1 );
	EXPECT_TRUE( game.edicts[1].s.effects & EF_TAKEDAMAGE );
	game.edicts[1].takeDamage = DAMAGE_NO;
	Frames( 1 );
	EXPECT_FALSE( game.edicts[1].s.effects & EF_TAKEDAMAGE );
}

TEST_F( FrameTest, AntilagCvarsAreKeptConsistent ) {
	struct Case {
		const char *what, *maxdelta, *nudge;
		int wantMax, wantNudge;
	};
	// The maximum loses its sign first, then the nudge is held between minus and plus that
	// maximum: -50 becomes 50, which cuts a nudge of 100 to 50.
	const Case cases[] = {
		{ "nudge above the maximum", "200", "500", 200, 200 },
		{ "nudge below its negative", "200", "-300", 200, -200 },
		{ "a negative maximum turns positive and clamps the nudge", "-50", "100", 50, 50 },
		{ "within range", "200", "20", 200, 20 },
	};
	for( const Case &c : cases ) {
		fake.SetCvar( "g_antilag_maxtimedelta", c.maxdelta );
		fake.SetCvar( "g_antilag_timenudge", c.nudge );
		Frames( 1 );
		// Read back from the cvars themselves, so the corrected values have to be written there
		// and not just used by the frame.
		EXPECT_EQ( fake.Cvar( "g_antilag_maxtimedelta" )->integer, c.wantMax ) << c.what;
		EXPECT_EQ( fake.Cvar( "g_antilag_timenudge" )->integer, c.wantNudge ) << c.what;
	}
}

TEST_F( FrameTest, MatchFlagsFollowTheirSourcesEveryFrame ) {
	struct Case {
		const char *what;
		int maxPlayersPerTeam;
		bool teamBased, instagib;
		int published;
	};
	const Case cases[] = {
		{ "above a byte", 300, true, false, 255 },
		{ "negative", -1, false, true, 0 },
		{ "in range", 4, true, false, 4 },
	};
	for( const Case &c : cases ) {
		level.gametype.maxPlayersPerTeam = c.maxPlayersPerTeam;
		level.gametype.isTeamBased = c.teamBased;
		fake.SetCvar( "g_instagib", c.instagib ? "1" : "0" );
		// Both flags are set beforehand, so that a frame which left old bits alone or one which
		// wiped them all would fail.
		gs.gameState.stats[GAMESTATE_STAT_FLAGS] |= MATCHFLAG_WAITING | MATCHFLAG_RACE;
		Frames( 1 );
		const int flags = gs.gameState.stats[GAMESTATE_STAT_FLAGS];
		EXPECT_EQ( gs.gameState.stats[GAMESTATE_STAT_MAXPLAYERSPERTEAM], c.published ) << c.what;
		EXPECT_EQ( !!( flags & MATCHFLAG_TEAM_BASED ), c.teamBased ) << c.what;
		EXPECT_EQ( !!( flags & MATCHFLAG_INSTAGIB ), c.instagib ) << c.what;
		EXPECT_EQ( !!( flags & MATCHFLAG_INFINITE_AMMO ), c.instagib ) << c.what;
		EXPECT_FALSE( flags & MATCHFLAG_RACE ) << c.what;   // rebuilt from the game type
		EXPECT_TRUE( flags & MATCHFLAG_WAITING ) << c.what;   // the match code's own
	}
}

TEST_F( FrameTest, TimeLimitsSetTheMatchDurationInTheirState ) {
	gcvar::g_timelimit = fake.Table()->Cvar_Get( "g_timelimit", "0", 0 );
	gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE] = MATCH_STATE_PLAYTIME;
	level.gametype.mathAbortDisabled = true;   // no players: the rules would end the match at once
	// The limit is in minutes and its sign is dropped: 1.5 * 60 * 1000 gives 90000 ms.
	fake.SetCvar( "g_timelimit", "-1.5" );
	Frames( 1 );
	EXPECT_EQ( gs.gameState.longstats[GAMESTATE_LONG_MATCHDURATION], 90000 );
	gs.gameState.stats[GAMESTATE_STAT_FLAGS] |= MATCHFLAG_EXTENDED;
	// Twenty minutes would be 1200000 ms, so an unchanged 90000 shows that the new limit was not
	// applied.
	fake.SetCvar( "g_timelimit", "20" );
	Frames( 1 );
	EXPECT_EQ( gs.gameState.longstats[GAMESTATE_LONG_MATCHDURATION], 90000 );   // overtime keeps its own
	// The pointer is global and would otherwise outlast this test's cvar.
	gcvar::g_timelimit = nullptr;
}

}  // namespace
