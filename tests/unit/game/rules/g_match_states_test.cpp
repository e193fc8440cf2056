// Match timelines frame by frame: readiness, the warm-up that waits for players or runs out,
// the score and time limits, overtime and sudden death, and the wait before the level exits.
#include "support/game_match_fixture.h"

using testsupport::GameMatchTest;

namespace {

// Adds nothing to the fixture and only gives these tests their suite name.
class MatchStatesTest : public GameMatchTest {};

TEST_F( MatchStatesTest, ReadyPlayersStartTheCountdownAndTheMatchRunsToTheLevelExit ) {
	// The limit is in minutes, so play time lasts 60000 ms.
	fake.SetCvar( "g_timelimit", "1" );
	StartWithPlayers( 2 );
	Join( 0, TEAM_PLAYERS );
	Join( 1, TEAM_PLAYERS );
	EXPECT_EQ( MatchState(), MATCH_STATE_WARMUP );
	EXPECT_EQ( Duration(), 0 );   // no warm-up limit: it waits for readiness only

	G_Match_Ready( Player( 0 ) );
	EXPECT_TRUE( Printed( "p0^7 is ready!\n" ) );
	Frames( 10 );
	EXPECT_EQ( MatchState(), MATCH_STATE_WARMUP );
	G_Match_Ready( Player( 1 ) );
	EXPECT_TRUE( Printed( "All players are ready.  Match starting!\n" ) );
	EXPECT_EQ( MatchState(), MATCH_STATE_COUNTDOWN );
	EXPECT_EQ( Duration(), 5000 );

	// one player backs out: the countdown stops
	G_Match_NotReady( Player( 1 ) );
	EXPECT_TRUE( Printed( "Countdown aborted.\n" ) );
	EXPECT_EQ( MatchState(), MATCH_STATE_WARMUP );
	// Player 0 is still ready from before the abort, so this one toggle completes the set and
	// starts a new countdown.
	G_Match_ToggleReady( Player( 1 ) );
	ASSERT_EQ( MatchState(), MATCH_STATE_COUNTDOWN );

	const unsigned countdownStart = serverTime;
	// The argument is an upper bound in milliseconds, chosen well above the expected 5000. The
	// exact length is checked from the server clock afterwards.
	RunUntilStateChanges( 10000 );
	EXPECT_EQ( MatchState(), MATCH_STATE_PLAYTIME );
	EXPECT_EQ( serverTime - countdownStart, 5000u );
	EXPECT_EQ( Duration(), 60000 );
	EXPECT_EQ( fake.configstrings[CS_MATCHUUID], "" );
	ASSERT_FALSE( fake.mmGameStates.empty() );
	EXPECT_TRUE( fake.mmGameStates.back() );

	RunUntilStateChanges( 70000 );
	EXPECT_EQ( MatchState(), MATCH_STATE_POSTMATCH );
	// Counted from the start of the countdown: 5000 ms of countdown and 60000 ms of play.
	EXPECT_EQ( serverTime - countdownStart, 65000u );
	EXPECT_FALSE( fake.mmGameStates.back() );
	RunUntilStateChanges( 10000 );
	EXPECT_EQ( MatchState(), MATCH_STATE_WAITEXIT );
	// Entering the wait does not end the level yet. The exit flag goes up only when that wait is
	// over.
	EXPECT_FALSE( level.exitNow );
	RunUntilStateChanges( 30000 );
	EXPECT_TRUE( level.exitNow );
}

TEST_F( MatchStatesTest, ReadinessAnswersDependOnTheStateAndTheTeam ) {
	StartWithPlayers( 2 );
	Join( 0, TEAM_PLAYERS );
	G_Match_Ready( Player( 1 ) );
	// Commands are looked up by a number one higher than the player slot: slot 1 is read at 2 and
	// slot 0 at 1.
	EXPECT_EQ( CommandsTo( 2 ).back(), "pr \"Join the game first\n\"" );
	G_Match_NotReady( Player( 0 ) );
	EXPECT_EQ( CommandsTo( 1 ).back(), "pr \"You weren't ready.\n\"" );
	G_Match_Ready( Player( 0 ) );
	G_Match_Ready( Player( 0 ) );
	EXPECT_EQ( CommandsTo( 1 ).back(), "pr \"You are already ready.\n\"" );
	EXPECT_EQ( MatchState(), MATCH_STATE_WARMUP );   // alone, ready is not enough

	// The state is written directly and not launched, so nothing else about the match changes.
	// With a single player, a real play time could end at the next frame.
	gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE] = MATCH_STATE_PLAYTIME;
	G_Match_Ready( Player( 0 ) );
	EXPECT_EQ( CommandsTo( 1 ).back(), "pr \"We're not in warmup.\n\"" );
	G_Match_NotReady( Player( 0 ) );
	EXPECT_EQ( CommandsTo( 1 ).back(), "pr \"A match is not being setup.\n\"" );
}

TEST_F( MatchStatesTest, WarmupWaitsForASecondPlayerAndThenRunsOutIntoACountdownReadinessCannotStop ) {
	// Half a minute, which gives a warm-up of 30000 ms once enough players are there.
	fake.SetCvar( "g_warmup_timelimit", "0.5" );
	StartWithPlayers( 2 );
	Join( 0, TEAM_PLAYERS );
	Frames( 1 );
	EXPECT_TRUE( Flags() & MATCHFLAG_WAITING );
	const int64_t start = MatchStart();
	Frames( 100 );
	// The clock is held by moving the start forward with every frame: 100 frames of 50 ms shift it
	// by 5000 ms, so the time left stays the same.
	EXPECT_EQ( MatchStart(), start + 100 * 50 );   // the warm-up clock stands still
	EXPECT_EQ( MatchState(), MATCH_STATE_WARMUP );

	Join( 1, TEAM_PLAYERS );
	Frames( 1 );
	EXPECT_FALSE( Flags() & MATCHFLAG_WAITING );
	// The bound of 40000 leaves room for the whole 30000 ms of warm-up, which only now begins to
	// run.
	RunUntilStateChanges( 40000 );
	EXPECT_EQ( MatchState(), MATCH_STATE_COUNTDOWN );
	// This flag tells a countdown begun by the clock from one begun by readiness. It keeps the
	// readiness check from stopping the countdown, but not the check for enough players.
	EXPECT_TRUE( level.forceStart );

	// nobody is ready, yet the forced countdown goes on
	G_Match_Ready( Player( 0 ) );
	Frames( 1 );
	EXPECT_EQ( MatchState(), MATCH_STATE_COUNTDOWN );

	// a needed player leaves: that still aborts it
	Join( 1, TEAM_SPECTATOR );
	Frames( 1 );
	EXPECT_EQ( MatchState(), MATCH_STATE_WARMUP );
	EXPECT_TRUE( Printed( "Not enough players left. Countdown aborted.\n" ) );
	EXPECT_TRUE( Flags() & MATCHFLAG_WAITING );
	EXPECT_EQ( fake.configstrings[CS_AUTORECORDSTATE], "cancel" );
}

TEST_F( MatchStatesTest, ScoreLimitEndsPlayTimeOnlyWhenSetAndReached ) {
	struct Case {
		const char *what;
		const char *scorelimit;
		int score;
		bool ends;
	} cases[] = {
		{ "no score limit", "0", 500, false },
		{ "below the limit", "10", 9, false },
		{ "at the limit", "10", 10, true },
	};
	// Every row starts a new match, since the last row ends in the post-match state. A limit of 0
	// means none, so even 500 points do not end play, and reaching the limit exactly is enough.
	for( const Case &c : cases ) {
		fake.SetCvar( "g_scorelimit", c.scorelimit );
		StartWithPlayers( 2 );
		Join( 0, TEAM_PLAYERS );
		Join( 1, TEAM_PLAYERS );
		G_Match_LaunchState( MATCH_STATE_PLAYTIME );
		// One player at the limit ends the match, and the other one has no part in it.
		SetScore( 1, c.score );
		Frames( 2 );
		EXPECT_EQ( MatchState(), c.ends ? MATCH_STATE_POSTMATCH : MATCH_STATE_PLAYTIME ) << c.what;
	}
}

TEST_F( MatchStatesTest, PlayTimeEndsWhenTooFewPlayersAreLeft ) {
	StartWithPlayers( 2 );
	Join( 0, TEAM_PLAYERS );
	Join( 1, TEAM_PLAYERS );
	G_Match_LaunchState( MATCH_STATE_PLAYTIME );
	Join( 1, TEAM_SPECTATOR );
	Frames( 1 );
	EXPECT_EQ( MatchState(), MATCH_STATE_POSTMATCH );
	EXPECT_TRUE( Printed( "Not enough players left. Match aborted.\n" ) );
	EXPECT_FALSE( level.forceExit );   // cleared by the post-match start
}

class OvertimeTest : public GameMatchTest {
protected:
	// Leaves a one-minute team match in play time at 3:3, with no frame run since the scores were
	// set. The extended time is given in minutes as text: 0 asks for sudden death, and any
	// fraction above it for overtime.
	void StartTiedTeamMatch( const char *extendedtime ) {
		fake.SetCvar( "g_match_extendedtime", extendedtime );
		fake.SetCvar( "g_timelimit", "1" );
		StartWithPlayers( 2 );
		level.gametype.isTeamBased = true;
		Frames( 1 );
		Join( 0, TEAM_ALPHA );
		Join( 1, TEAM_BETA );
		G_Match_LaunchState( MATCH_STATE_PLAYTIME );
		teamlist[TEAM_ALPHA].stats.score = teamlist[TEAM_BETA].stats.score = 3;
	}
};

TEST_F( OvertimeTest, ATiedTeamMatchIsExtendedByOvertimeAgainAndAgain ) {
	StartTiedTeamMatch( "2" );
	ASSERT_TRUE( G_Match_Tied() );
	// Moves the clock 500 ms past the start of play, so that the start time checked below can
	// equal the server time only if the extension has reset it.
	Frames( 10 );
	EXPECT_TRUE( G_Match_CheckExtendPlayTime() );
	EXPECT_EQ( MatchState(), MATCH_STATE_PLAYTIME );
	EXPECT_TRUE( Flags() & MATCHFLAG_EXTENDED );
	// The extension replaces the time limit and is not added to it: two minutes from now, not
	// three in all.
	EXPECT_EQ( Duration(), 120000 );
	EXPECT_EQ( MatchStart(), (int64_t)serverTime );
	EXPECT_TRUE( HeardSound( 0, "sounds/announcer/overtime/going_to_overtime" ) );
	EXPECT_TRUE( Printed( "Match tied. Timelimit extended by 2 minutes!\n" ) );

	ForgetHeard();
	// The match already carries the extended mark, so this second extension is announced with
	// another sound.
	EXPECT_TRUE( G_Match_CheckExtendPlayTime() );
	EXPECT_TRUE( HeardSound( 1, "sounds/announcer/overtime/overtime" ) );

	teamlist[TEAM_BETA].stats.score++;
	EXPECT_FALSE( G_Match_CheckExtendPlayTime() );   // not tied any more

	// a new state clears the overtime mark
	G_Match_LaunchState( MATCH_STATE_POSTMATCH );
	EXPECT_FALSE( Flags() & MATCHFLAG_EXTENDED );
}

TEST_F( OvertimeTest, AFractionOfAMinuteIsOvertimeNotSuddenDeath ) {
	// Cut to a whole number, 0.5 would be 0 and would wrongly mean sudden death.
	StartTiedTeamMatch( "0.5" );
	EXPECT_TRUE( G_Match_CheckExtendPlayTime() );
	EXPECT_EQ( Duration(), 30000 );
	EXPECT_TRUE( HeardSound( 0, "sounds/announcer/overtime/going_to_overtime" ) );
	EXPECT_TRUE( Printed( "Match tied. Timelimit extended by 0.5 minutes!\n" ) );

	fake.SetCvar( "g_match_extendedtime", "1.5" );   // changed during the overtime
	Frames( 1 );
	// The duration follows the cvar at the next frame: 1.5 minutes are 90000 ms.
	EXPECT_EQ( Duration(), 90000 );
}

TEST_F( OvertimeTest, SuddenDeathHasNoTimeLimitAndEndsAtTheFirstScoreThatBreaksTheTie ) {
	StartTiedTeamMatch( "0" );
	EXPECT_TRUE( G_Match_CheckExtendPlayTime() );
	// A duration of 0 stands for no limit, as in a warm-up without one, and not for a match that
	// is over.
	EXPECT_EQ( Duration(), 0 );
	EXPECT_TRUE( HeardSound( 0, "sounds/announcer/overtime/suddendeath0" ) );
	EXPECT_TRUE( Printed( "Match tied. Sudden death!\n" ) );
	// 2000 frames of 50 ms are 100 seconds, against a limit of 60.
	Frames( 2000 );   // far past the time limit
	EXPECT_EQ( MatchState(), MATCH_STATE_PLAYTIME );
	EXPECT_FALSE( G_Match_SuddenDeathFinished() );

	teamlist[TEAM_ALPHA].stats.score++;
	EXPECT_TRUE( G_Match_SuddenDeathFinished() );
	Frames( 1 );
	EXPECT_EQ( MatchState(), MATCH_STATE_POSTMATCH );
}

TEST_F( OvertimeTest, ADuelCountsAsATeamGameForTiesAndNoMatchEndedByForceIsExtended ) {
	StartTiedTeamMatch( "2" );
	level.gametype.maxPlayersPerTeam = 1;
	Frames( 1 );
	EXPECT_TRUE( G_Match_Tied() );
	// The scores are still level, so the refusal to extend comes from this flag alone. Otherwise a
	// match being aborted on a tie would go on.
	level.forceExit = true;
	EXPECT_FALSE( G_Match_CheckExtendPlayTime() );
}

TEST_F( MatchStatesTest, TooManyBotsAskedForAreLoweredToTheClientSlots ) {
	WithNavigation();
	StartWithPlayers( 0 );
	fake.SetCvar( "g_numbots", "99" );
	G_CheckNumBots();   // the first seconds after the level spawned are left alone
	EXPECT_EQ( fake.Cvar( "g_numbots" )->integer, 99 );
	// The engine clock and the game's own copy of it are moved together, past the quiet time after
	// the spawn.
	fake.milliseconds += 5000;
	game.realtime = fake.milliseconds;
	G_CheckNumBots();
	EXPECT_EQ( fake.Cvar( "g_numbots" )->integer, gs.maxclients );
	// A negative number is raised to 0. The check runs again at once, with no further wait.
	fake.SetCvar( "g_numbots", "-3" );
	G_CheckNumBots();
	EXPECT_EQ( fake.Cvar( "g_numbots" )->integer, 0 );
}

TEST_F( MatchStatesTest, DroppedPowerupsTickAwayAndPlacedOnesStay ) {
	StartWithPlayers( 1 );
	game.clients[0].ps.inventory[POWERUP_QUAD] = 3;
	game.clients[0].ps.inventory[POWERUP_REGEN] = 0;
	itemdef_t quad{};
	quad.type = IT_POWERUP;
	quad.tag = POWERUP_QUAD;
	edict_t *dropped = G_Spawn(), *placed = G_Spawn();
	dropped->item = placed->item = &quad;
	// This flag is the only difference between the two items and marks the one that was dropped.
	dropped->spawnflags = 0x10000;
	dropped->count = placed->count = 2;
	// Each call takes one second from the dropped item and from what the player holds. The second
	// call brings the item's count from 2 to 0 and frees it.
	G_TickOutPowerUps();
	EXPECT_TRUE( dropped->r.inuse );
	G_TickOutPowerUps();
	EXPECT_FALSE( dropped->r.inuse );
	EXPECT_TRUE( placed->r.inuse );
	EXPECT_EQ( placed->count, 2 );
	EXPECT_EQ( game.clients[0].ps.inventory[POWERUP_QUAD], 1 );   // a second a tick
	// A powerup the player does not have stays at 0 and does not become negative.
	EXPECT_EQ( game.clients[0].ps.inventory[POWERUP_REGEN], 0 );
}

TEST_F( MatchStatesTest, EachNewSecondAndMinuteAnswerOnceAtTheirStart ) {
	StartWithPlayers( 0 );
	level.time = 999;
	// The function remembers the last second it answered for, and that may stem from an earlier
	// test. This call sets it to second 0, and its result is not checked because it depends on the
	// older value.
	G_EachNewSecond();
	level.time = 1000;
	EXPECT_TRUE( G_EachNewSecond() );
	EXPECT_FALSE( G_EachNewSecond() );
	level.time = 60000;
	// The same priming for minutes: it takes minute 1, so the next call within that minute answers
	// false.
	G_EachNewMinute();
	EXPECT_FALSE( G_EachNewMinute() );
	level.time = 120000;
	EXPECT_TRUE( G_EachNewMinute() );
}

TEST_F( MatchStatesTest, TheEngineReadsTheSharedGameState ) {
	StartWithPlayers( 0 );
	// The addresses are compared, not the contents: the engine gets the live state, so later
	// changes reach it without a copy.
	EXPECT_EQ( ge->GetGameState(), &gs.gameState );
	EXPECT_EQ( ge->GetGameState()->stats[GAMESTATE_STAT_MATCHSTATE], MATCH_STATE_WARMUP );
}

}  // namespace
