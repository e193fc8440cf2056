// Teams: members lists, the join rules, locks and invitations, and the challengers queue from
// the wait at the level start to the turn of the winners.
#include <algorithm>
#include <cmath>

#include "support/game_match_fixture.h"

using testsupport::GameMatchTest;

namespace {

class TeamsTest : public GameMatchTest {
protected:
	void SetUp() override {
		GameMatchTest::SetUp();
		fake.SetCvar( "g_floodprotection_messages", "0" );   // the same players type command after command
	}
	void QueueGame( bool teamBased, int perTeam ) {
		level.gametype.hasChallengersQueue = true;
		level.gametype.isTeamBased = teamBased;
		level.gametype.maxPlayersPerTeam = perTeam;
		Frames( 1 );
	}
	int64_t Stamp( int slot ) const { return game.clients[slot].connState.queueTimeStamp; }
	// Player in the slot types the words, as the engine hands them to the game.
	void Type( int slot, std::vector<std::string> words ) {
		fake.args = std::move( words );
		ge->ClientCommand( Player( slot ) );
	}
	// Slot 0 calls the lock vote and the other players say yes.
	void PassTheLockVote( int players ) {
		Type( 0, { "callvote", "lock" } );
		for( int slot = 1; slot < players; slot++ )
			Type( slot, { "vote", "yes" } );
		ASSERT_TRUE( level.teamlock );
	}
	// A team game with the slots from 0 on ALPHA, then BETA; the slots after them are spectators.
	// A level started again would put the last level's players back on their teams: not here.
	void TeamGame( int alpha, int beta, int spectators ) {
		StartWithPlayers( alpha + beta + spectators );
		for( int slot = 0; slot < gs.maxclients; slot++ )
			game.clients[slot].connState.returnTeam = 0;
		level.gametype.isTeamBased = true;
		Frames( 1 );
		for( int slot = 0; slot < alpha + beta; slot++ )
			Join( slot, slot < alpha ? TEAM_ALPHA : TEAM_BETA );
	}
	// The real time after which the queue takes challengers in.
	void PassTheLevelStartWait() {
		Frames( ( G_CHALLENGERS_WAIT + 100 ) / 50 );
	}
};

TEST_F( TeamsTest, MembersAreListedByScoreAndEqualScoresPutTheHigherSlotFirst ) {
	StartWithPlayers( 4 );
	for( int i = 0; i < 4; i++ )
		Join( i, TEAM_PLAYERS );
	SetScore( 0, 5 );
	SetScore( 1, 7 );
	SetScore( 2, 5 );
	SetScore( 3, -2 );
	const teamlist_t &list = teamlist[TEAM_PLAYERS];
	ASSERT_EQ( list.numplayers, 4 );
	EXPECT_EQ( std::vector<int>( list.playerIndices, list.playerIndices + 5 ), ( std::vector<int>{ 2, 3, 1, 4, -1 } ) );
	EXPECT_EQ( teamlist[TEAM_SPECTATOR].numplayers, 0 );
}

TEST_F( TeamsTest, JoinRefusalsFollowTheGameTypeLocksAndState ) {
	StartWithPlayers( 6 );
	level.gametype.isTeamBased = true;
	level.gametype.maxPlayersPerTeam = 3;
	Frames( 1 );
	for( int i = 0; i < 3; i++ )
		Join( i, TEAM_ALPHA );
	Join( 3, TEAM_BETA );
	edict_t *joiner = Player( 5 );

	struct Case {
		const char *what;
		int team;
		int expected;
	} cases[] = {
		{ "a team that does not exist", 7, ER_TEAM_INVALID },
		{ "spectators always", TEAM_SPECTATOR, ER_TEAM_OK },
		{ "no PLAYERS team in a team game", TEAM_PLAYERS, ER_TEAM_INVALID },
		{ "a full team", TEAM_ALPHA, ER_TEAM_FULL },
		{ "the smaller team", TEAM_BETA, ER_TEAM_OK },
	};
	for( const Case &c : cases )
		EXPECT_EQ( G_GameTypes_DenyJoinTeam( joiner, c.team ), c.expected ) << c.what;

	// uneven teams: 3 against 1 takes players on the smaller side only
	level.gametype.maxPlayersPerTeam = 0;
	fake.SetCvar( "g_teams_allow_uneven", "0" );
	EXPECT_EQ( G_GameTypes_DenyJoinTeam( joiner, TEAM_ALPHA ), ER_TEAM_UNEVEN );
	EXPECT_EQ( G_GameTypes_DenyJoinTeam( joiner, TEAM_BETA ), ER_TEAM_OK );
	fake.SetCvar( "g_teams_allow_uneven", "1" );

	// a lock takes effect only once the lock vote passed; invited players still get in
	EXPECT_FALSE( G_Teams_LockTeam( TEAM_BETA ) );
	level.teamlock = true;
	EXPECT_TRUE( G_Teams_LockTeam( TEAM_BETA ) );
	EXPECT_EQ( G_GameTypes_DenyJoinTeam( joiner, TEAM_BETA ), ER_TEAM_LOCKED );
	G_Teams_InvitePlayer( TEAM_BETA, joiner );
	EXPECT_TRUE( G_Teams_PlayerIsInvited( TEAM_BETA, joiner ) );
	EXPECT_EQ( G_GameTypes_DenyJoinTeam( joiner, TEAM_BETA ), ER_TEAM_OK );
	EXPECT_TRUE( G_Teams_JoinTeam( joiner, TEAM_BETA ) );
	EXPECT_FALSE( G_Teams_PlayerIsInvited( TEAM_BETA, joiner ) );   // the invitation is used up

	EXPECT_FALSE( G_Teams_JoinTeam( Player( 4 ), TEAM_BETA ) );
	EXPECT_EQ( CommandsTo( 5 ).back(), "pr \"Team BETA is LOCKED\n\"" );

	gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE] = MATCH_STATE_POSTMATCH;
	EXPECT_EQ( G_GameTypes_DenyJoinTeam( Player( 4 ), TEAM_ALPHA ), ER_TEAM_MATCHSTATE );
}

// A spectator types "join" against the teams as they stand: the first team when they are level,
// the size limits, the even-teams rule, and no place once the match is over.
TEST_F( TeamsTest, TheJoinCommandFollowsTheTeamSizesAndTheMatchState ) {
	struct Case {
		const char *what;
		int alpha, beta;                          // players already on each team
		const char *maxPlayers, *allowUneven;     // g_teams_maxplayers, g_teams_allow_uneven
		bool matchOver;
		std::vector<std::string> words;
		int team;                                 // where the joiner ends
		const char *told;                         // to him, or to everybody when he joined
	} cases[] = {
		{ "level teams: any team is the first", 1, 1, "0", "1", false, { "join" }, TEAM_ALPHA,
			"p2^7 joined the ALPHA team.\n" },
		{ "even teams wanted: level teams take either side", 1, 1, "0", "0", false, { "join", "beta" }, TEAM_BETA,
			"p2^7 joined the BETA^7 team.\n" },
		{ "even teams wanted: not the larger side", 0, 2, "0", "0", false, { "join", "beta" }, TEAM_SPECTATOR,
			"Can't join BETA because of uneven teams\n" },
		{ "even teams wanted: the empty side", 0, 2, "0", "0", false, { "join", "alpha" }, TEAM_ALPHA,
			"p2^7 joined the ALPHA^7 team.\n" },
		{ "two a team: the second gets in", 1, 0, "2", "1", false, { "join", "alpha" }, TEAM_ALPHA,
			"p1^7 joined the ALPHA^7 team.\n" },
		{ "two a team: the third does not", 2, 0, "2", "1", false, { "join", "alpha" }, TEAM_SPECTATOR,
			"Team ALPHA is FULL\n" },
		{ "after the match: a team", 1, 0, "0", "1", true, { "join", "beta" }, TEAM_SPECTATOR,
			"Can't join BETA at this moment\n" },
		{ "after the match: any team", 1, 0, "0", "1", true, { "join" }, TEAM_SPECTATOR,
			"You can't join the game now\n" },
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		fake.SetCvar( "g_teams_maxplayers", c.maxPlayers );
		fake.SetCvar( "g_teams_allow_uneven", c.allowUneven );
		TeamGame( c.alpha, c.beta, 1 );
		if( c.matchOver )
			G_Match_LaunchState( MATCH_STATE_POSTMATCH );
		const int joiner = c.alpha + c.beta;
		fake.gameCommands.clear();
		Type( joiner, c.words );
		EXPECT_EQ( Player( joiner )->s.team, c.team );
		EXPECT_TRUE( SentTo( joiner + 1, c.told ) || SentTo( -1, c.told ) );
		EXPECT_EQ( SentTo( -1, "joined the" ), c.team != TEAM_SPECTATOR ) << "everybody hears of a join that happened";
	}
}

// A player who was ready and changes team must say so again: his new team's readiness does
// not start the match without him.
TEST_F( TeamsTest, AChangeOfTeamTakesTheReadyBack ) {
	TeamGame( 2, 1, 0 );
	Type( 0, { "ready" } );
	ASSERT_TRUE( level.ready[0] );
	Type( 0, { "join", "beta" } );
	EXPECT_FALSE( level.ready[0] );
	Type( 1, { "ready" } );
	Type( 2, { "ready" } );
	EXPECT_EQ( MatchState(), MATCH_STATE_WARMUP ) << "p0 of BETA is not ready";
	Type( 0, { "ready" } );
	EXPECT_EQ( MatchState(), MATCH_STATE_COUNTDOWN );
}

// Teams the countdown locked open again when the unlock vote passes, when their coach unlocks
// them, and when the countdown is aborted back to warm-up.
TEST_F( TeamsTest, LockedTeamsOpenAgainByVoteByTheCoachAndInWarmup ) {
	struct Typed {
		int slot;
		std::vector<std::string> words;
	};
	struct Case {
		const char *what;
		std::vector<Typed> typed;
		const char *told;
	} cases[] = {
		{ "the unlock vote", { { 0, { "callvote", "unlock" } }, { 1, { "vote", "yes" } }, { 2, { "vote", "yes" } },
			{ 3, { "vote", "yes" } } }, "Teams unlocked\n" },
		{ "the coach", { { 1, { "unlockteam" } } }, "p1^7 unlocked the ALPHA team.\n" },
		{ "back to warm-up", { { 0, { "notready" } } }, "Teams unlocked.\n" },
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		TeamGame( 2, 1, 1 );
		Type( 1, { "coach" } );
		PassTheLockVote( 4 );
		Type( 0, { "ready" } );
		Type( 2, { "ready" } );
		ASSERT_EQ( MatchState(), MATCH_STATE_COUNTDOWN );
		ASSERT_TRUE( Printed( "Teams locked.\n" ) );
		Type( 3, { "join", "alpha" } );
		ASSERT_EQ( CommandsTo( 4 ).back(), "pr \"Team ALPHA is LOCKED\n\"" );

		fake.gameCommands.clear();
		fake.printed.clear();
		for( const Typed &t : c.typed )
			Type( t.slot, t.words );
		EXPECT_TRUE( Printed( c.told ) );
		Type( 3, { "join", "alpha" } );
		EXPECT_EQ( Player( 3 )->s.team, TEAM_ALPHA );
	}
}

// Coaching leaves a player's side to the others, so a game of one player a side has no coaches.
TEST_F( TeamsTest, CoachingNeedsSidesOfMoreThanOnePlayer ) {
	struct Case {
		int perTeam;
		bool coaches;
	} cases[] = { { 1, false }, { 2, true }, { 0, true } };
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.perTeam );
		TeamGame( 1, 1, 0 );
		level.gametype.maxPlayersPerTeam = c.perTeam;
		Frames( 1 );
		fake.gameCommands.clear();
		Type( 0, { "coach" } );
		EXPECT_EQ( game.clients[0].connState.coach, c.coaches );
		EXPECT_EQ( SentTo( 1, "Coaching only valid while on a team in Team based Gametypes.\n" ), !c.coaches );
	}
}

// A team's ping, as game-type scripts read it: its members' average, and 0 once it has none.
TEST_F( TeamsTest, ATeamsPingIsItsMembersAverageAndZeroWhenItHasNone ) {
	TeamGame( 2, 1, 0 );
	const int pings[] = { 40, 80, 30 };
	for( int slot = 0; slot < 3; slot++ )
		game.clients[slot].ping = pings[slot];
	Frames( 1 );
	EXPECT_EQ( teamlist[TEAM_ALPHA].ping, 60 );
	EXPECT_EQ( teamlist[TEAM_BETA].ping, 30 );
	Type( 2, { "join", "alpha" } );
	Frames( 1 );
	EXPECT_EQ( teamlist[TEAM_ALPHA].ping, 50 );
	EXPECT_EQ( teamlist[TEAM_BETA].ping, 0 );
}

// In a game with a challengers queue, a plain "join" while no place can be taken puts the
// player in the queue and says so; asked again, he hears that he can't join now. After the
// match, "join" is no way into the queue.
TEST_F( TeamsTest, APlainJoinQueuesThePlayerOnceWhileNoPlaceIsFreeButNotAfterTheMatch ) {
	StartWithPlayers( 2 );
	QueueGame( true, 1 );
	fake.gameCommands.clear();
	Type( 0, { "join" } );
	EXPECT_NE( Stamp( 0 ), 0 );
	EXPECT_TRUE( SentTo( 1, "You entered the challengers queue in position 1\n" ) );
	EXPECT_FALSE( SentTo( 1, "You can't join the game now" ) );
	fake.gameCommands.clear();
	Type( 0, { "join" } );
	EXPECT_TRUE( SentTo( 1, "You can't join the game now\n" ) );

	G_Match_LaunchState( MATCH_STATE_POSTMATCH );
	fake.gameCommands.clear();
	Type( 1, { "join" } );
	EXPECT_EQ( Stamp( 1 ), 0 );
	EXPECT_TRUE( SentTo( 2, "You can't join the game now\n" ) );
}

// A coach who stops coaching plays again, with a body.
TEST_F( TeamsTest, ACoachWhoStopsCoachingPlaysAgain ) {
	TeamGame( 2, 1, 0 );
	Type( 1, { "coach" } );
	Frames( 1 );
	ASSERT_NE( Player( 1 )->r.solid, SOLID_YES ) << "a coach has no body";
	Type( 1, { "coach" } );
	EXPECT_TRUE( Printed( "p1^7 is no longer team ALPHA coach \n" ) );
	Frames( 1 );
	EXPECT_EQ( Player( 1 )->s.team, TEAM_ALPHA );
	EXPECT_EQ( Player( 1 )->r.solid, SOLID_YES );
}

// Once the lock vote has passed, a coach may lock his team before the countdown does.
TEST_F( TeamsTest, ACoachLocksHisTeamOnceTheLockVoteHasPassed ) {
	TeamGame( 2, 1, 1 );
	Type( 1, { "coach" } );
	Type( 1, { "lockteam" } );
	EXPECT_FALSE( Printed( "locked the ALPHA team" ) ) << "no lock before the vote";
	PassTheLockVote( 4 );
	ASSERT_EQ( MatchState(), MATCH_STATE_WARMUP );
	Type( 1, { "lockteam" } );
	EXPECT_TRUE( Printed( "p1^7 locked the ALPHA team.\n" ) );
	Type( 3, { "join", "alpha" } );
	EXPECT_EQ( CommandsTo( 4 ).back(), "pr \"Team ALPHA is LOCKED\n\"" );
	EXPECT_EQ( Player( 3 )->s.team, TEAM_SPECTATOR );
}

// The matchmaker's report takes in a team change only when a player leaves his team during play.
TEST_F( TeamsTest, OnlyLeavingATeamDuringPlayIsReportedToTheMatchmaker ) {
	struct Case {
		const char *what;
		bool inPlay;
		int slot;
		const char *team;
		bool reported;
	} cases[] = {
		{ "a change in warm-up", false, 0, "beta", false },
		{ "a spectator who joins in play", true, 2, "alpha", false },
		{ "a change in play", true, 0, "beta", true },
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		TeamGame( 1, 1, 1 );
		if( c.inPlay )
			G_Match_LaunchState( MATCH_STATE_PLAYTIME );
		fake.printed.clear();
		Type( c.slot, { "join", c.team } );
		ASSERT_EQ( Player( c.slot )->s.team, GS_Teams_TeamFromName( c.team ) );
		EXPECT_EQ( fake.printed.find( "Sending teamchange to MM" ) != std::string::npos, c.reported ) << fake.printed;
	}
}

// A countdown the warm-up's time limit forced waits for nobody's ready; a challenger moved into
// a place that came free in it still sends the match back to warm-up, and the countdown's
// automatic demo is given up.
TEST_F( TeamsTest, AChallengerMovedInDuringAForcedCountdownSendsTheMatchBackToWarmup ) {
	fake.SetCvar( "g_warmup_timelimit", "1" );
	fake.SetCvar( "g_autorecord", "1" );
	StartWithPlayers( 3 );
	QueueGame( true, 1 );
	PassTheLevelStartWait();
	for( int slot = 0; slot < 3; slot++ )
		Type( slot, { "join" } );   // into the queue; the next frame takes in the first two
	RunUntilStateChanges( 61000 );
	ASSERT_EQ( MatchState(), MATCH_STATE_COUNTDOWN );
	ASSERT_EQ( Player( 1 )->s.team, TEAM_BETA );
	ASSERT_EQ( Player( 2 )->s.team, TEAM_SPECTATOR );
	fake.commandText.clear();
	Type( 1, { "spec" } );
	Frames( 1 );
	EXPECT_EQ( Player( 2 )->s.team, TEAM_BETA );
	EXPECT_EQ( MatchState(), MATCH_STATE_WARMUP );
	EXPECT_TRUE( std::count( fake.commandText.begin(), fake.commandText.end(), "serverrecordcancel 1\n" ) );
}

// After the level restarts in place, a spectator flies about as before.
TEST_F( TeamsTest, ASpectatorFliesAgainAfterTheLevelRestartsInPlace ) {
	StartWithPlayers( 2 );
	ge->ClientBegin( Player( 1 ) );
	Join( 0, TEAM_PLAYERS );
	edict_t *spectator = Player( 1 );
	const auto flies = [this, spectator] {
		vec3_t start;
		VectorCopy( spectator->s.origin, start );
		usercmd_t cmd = {};
		cmd.msec = 16;
		cmd.forwardfrac = 1;
		cmd.forwardmove = 1;
		for( int i = 0; i < 10; i++ )
			ge->ClientThink( spectator, &cmd, 0 );
		return Distance( start, spectator->s.origin ) > 10.0f;
	};
	ASSERT_TRUE( flies() );
	Frames( 2 );   // a level that has run restarts in place
	G_ExitLevel();
	ASSERT_TRUE( std::none_of( fake.commandText.begin(), fake.commandText.end(),
		[]( const std::string &c ) { return c.rfind( "gamemap", 0 ) == 0; } ) ) << "restarted in place";
	Frames( 1 );
	EXPECT_TRUE( flies() );
}

TEST_F( TeamsTest, InvitationsKeepTheirOrderWhenOneIsWithdrawn ) {
	StartWithPlayers( 4 );
	for( int i = 1; i <= 3; i++ )
		G_Teams_InvitePlayer( TEAM_ALPHA, Player( i ) );
	G_Teams_InvitePlayer( TEAM_ALPHA, Player( 2 ) );   // already there: no second entry
	G_Teams_UnInvitePlayer( TEAM_ALPHA, Player( 1 ) );
	const int *invited = teamlist[TEAM_ALPHA].invited;
	EXPECT_EQ( std::vector<int>( invited, invited + 3 ), ( std::vector<int>{ 3, 4, 0 } ) );
	G_Teams_RemoveInvites();
	EXPECT_EQ( invited[0], 0 );
	EXPECT_FALSE( G_Teams_PlayerIsInvited( TEAM_SPECTATOR, Player( 3 ) ) );
}

TEST_F( TeamsTest, JoiningAnyTeamPicksTheEmptierOne ) {
	StartWithPlayers( 4 );
	level.gametype.isTeamBased = true;
	Frames( 1 );
	Join( 0, TEAM_ALPHA );
	Join( 1, TEAM_ALPHA );
	Join( 2, TEAM_BETA );
	EXPECT_FALSE( G_Teams_JoinAnyTeam( Player( 2 ), false ) );   // BETA is not emptier than BETA
	EXPECT_EQ( CommandsTo( 3 ).back(), "pr \"^7Couldn't find an emptier team than team BETA.\n\"" );
	EXPECT_TRUE( G_Teams_JoinAnyTeam( Player( 3 ), false ) );
	EXPECT_EQ( Player( 3 )->s.team, TEAM_BETA );
	EXPECT_TRUE( Printed( "p3^7 joined the BETA team.\n" ) );
}

// The emptier team is the one of fewer players as the teams stand at the join, whichever it is.
TEST_F( TeamsTest, JoiningAnyTeamCountsTheTeamsAsTheyStandNow ) {
	StartWithPlayers( 5 );
	level.gametype.isTeamBased = true;
	Frames( 1 );
	Join( 0, TEAM_BETA );
	Join( 1, TEAM_BETA );
	Join( 2, TEAM_ALPHA );
	EXPECT_TRUE( G_Teams_JoinAnyTeam( Player( 3 ), true ) );
	EXPECT_EQ( Player( 3 )->s.team, TEAM_ALPHA );
	// the two of BETA leave, and nothing has counted the teams since
	fake.clientStates[0] = fake.clientStates[1] = CS_FREE;
	EXPECT_TRUE( G_Teams_JoinAnyTeam( Player( 4 ), true ) );
	EXPECT_EQ( Player( 4 )->s.team, TEAM_BETA );
}

// A change of team starts the player's statistics afresh.
TEST_F( TeamsTest, AChangeOfTeamStartsTheStatisticsAfresh ) {
	StartWithPlayers( 2 );
	level.gametype.isTeamBased = true;
	Frames( 1 );
	Join( 0, TEAM_ALPHA );
	client_levelstats_t &stats = game.clients[0].levelState.stats;
	stats.frags = 4;
	stats.totalDamageGiven = 300;
	Join( 0, TEAM_BETA );
	EXPECT_EQ( stats.frags, 0 );
	EXPECT_EQ( stats.totalDamageGiven, 0 );
}

TEST_F( TeamsTest, ChallengersWaitOutTheLevelStartThenEnterInTheirOrder ) {
	StartWithPlayers( 3 );
	fake.gameCommands.clear();
	QueueGame( false, 0 );
	EXPECT_FALSE( G_Teams_JoinAnyTeam( Player( 2 ), false ) );   // queued instead of joining
	fake.milliseconds += 10;
	G_Teams_JoinChallengersQueue( Player( 0 ) );
	EXPECT_TRUE( Stamp( 2 ) && Stamp( 0 ) > Stamp( 2 ) );
	EXPECT_TRUE( SentTo( 1, "^5You entered the challengers queue in position 2\n" ) );
	EXPECT_TRUE( SentTo( 1, "mm 1" ) ) << "the match message says he waits";
	EXPECT_FALSE( SentTo( 3, "You can't join the game now" ) );   // entering the queue says so itself

	PassTheLevelStartWait();
	const std::vector<std::string> all = CommandsTo( -1 );
	std::vector<std::string> waits;
	for( const std::string &c : all ) {
		if( c.compare( 0, 14, "cp \"Waiting..." ) == 0 || c == "cp \"\"" )
			waits.push_back( c );
	}
	ASSERT_EQ( waits.size(), 9u );
	EXPECT_EQ( waits.front(), "cp \"Waiting... 8\"" );
	EXPECT_EQ( waits[waits.size() - 2], "cp \"Waiting... 1\"" );
	EXPECT_EQ( waits.back(), "cp \"\"" );
	EXPECT_EQ( Player( 2 )->s.team, TEAM_PLAYERS );
	EXPECT_EQ( Player( 0 )->s.team, TEAM_PLAYERS );
	EXPECT_EQ( Player( 1 )->s.team, TEAM_SPECTATOR );   // never queued
}

TEST_F( TeamsTest, TheChallengersQueueSortsEqualStampsTheSameWayEveryTime ) {
	StartWithPlayers( 6 );
	QueueGame( false, 0 );
	for( int i = 0; i < 6; i++ )
		game.clients[i].connState.queueTimeStamp = 1 + i / 2;   // pairs of equal stamps
	edict_t **queue = G_Teams_ChallengersQueue();
	ASSERT_NE( queue, nullptr );
	int64_t last = 0;
	int count = 0;
	for( ; queue[count]; count++ ) {
		EXPECT_GE( queue[count]->r.client->connState.queueTimeStamp, last );
		last = queue[count]->r.client->connState.queueTimeStamp;
	}
	EXPECT_EQ( count, 6 );
	game.clients[3].connState.connecting = true;
	queue = G_Teams_ChallengersQueue();
	count = 0;
	while( queue[count] )
		count++;
	EXPECT_EQ( count, 5 );
}

TEST_F( TeamsTest, TheWinnersOfAMatchKeepTheirTurnOnce ) {
	struct Case {
		const char *what;
		bool duel;
		std::vector<int> scores;    // by slot
		std::vector<int64_t> stamps;
	} cases[] = {
		{ "a duel: the winner re-enters first, the loser leaves the queue", true, { 3, 9 }, { 0, 2 } },
		{ "three players: the two best keep their turn", false, { 1, 7, 4 }, { 0, 3, 2 } },
	};
	for( const Case &c : cases ) {
		StartWithPlayers( (int)c.scores.size() );
		QueueGame( c.duel, c.duel ? 1 : 0 );
		for( size_t i = 0; i < c.scores.size(); i++ ) {
			Join( (int)i, c.duel ? TEAM_ALPHA + (int)i : TEAM_PLAYERS );
			SetScore( (int)i, c.scores[i] );
		}
		G_Match_LaunchState( MATCH_STATE_PLAYTIME );
		for( size_t i = 0; i < c.scores.size(); i++ )
			SetScore( (int)i, c.scores[i] );
		G_Match_LaunchState( MATCH_STATE_POSTMATCH );
		G_Match_LaunchState( MATCH_STATE_WAITEXIT );
		for( size_t i = 0; i < c.stamps.size(); i++ )
			EXPECT_EQ( Stamp( (int)i ), c.stamps[i] ) << c.what << ", slot " << i;

		// a second wait-exit of the same match does not advance the queue again
		game.clients[0].connState.queueTimeStamp = 77;
		G_Match_LaunchState( MATCH_STATE_WAITEXIT );
		EXPECT_EQ( Stamp( 0 ), 77 ) << c.what;
	}
}

TEST_F( TeamsTest, AChallengerMovedInDuringTheCountdownSendsTheMatchBackToWarmup ) {
	StartWithPlayers( 3 );
	QueueGame( false, 0 );
	PassTheLevelStartWait();
	G_Teams_JoinAnyTeam( Player( 0 ), false );
	G_Teams_JoinAnyTeam( Player( 1 ), false );
	PassTheLevelStartWait();
	ASSERT_EQ( Player( 0 )->s.team, TEAM_PLAYERS );
	G_Match_LaunchState( MATCH_STATE_COUNTDOWN );
	G_Teams_JoinChallengersQueue( Player( 2 ) );
	Frames( 1 );
	EXPECT_EQ( Player( 2 )->s.team, TEAM_PLAYERS );
	EXPECT_EQ( MatchState(), MATCH_STATE_WARMUP );
}

// A duel's countdown goes on while a challenger waits for a place that is not free; once the
// match plays, the queue waits for its end.
TEST_F( TeamsTest, TheQueueLeavesACountdownAndAMatchAlone ) {
	StartWithPlayers( 4 );
	QueueGame( true, 1 );
	PassTheLevelStartWait();
	Join( 0, TEAM_ALPHA );
	Join( 1, TEAM_BETA );
	G_Match_LaunchState( MATCH_STATE_COUNTDOWN );
	G_Teams_JoinChallengersQueue( Player( 2 ) );
	Frames( 1 );
	EXPECT_EQ( MatchState(), MATCH_STATE_COUNTDOWN );
	EXPECT_EQ( Player( 2 )->s.team, TEAM_SPECTATOR );

	G_Match_LaunchState( MATCH_STATE_PLAYTIME );
	Player( 1 )->r.client->connState.team = TEAM_SPECTATOR;   // BETA's place comes free mid-match
	Player( 1 )->s.team = TEAM_SPECTATOR;
	Frames( 1 );
	EXPECT_EQ( Player( 2 )->s.team, TEAM_SPECTATOR ) << "no challenger enters a match being played";
}

// Leaving the queue is said to the one who leaves it, and only when he was in it.
TEST_F( TeamsTest, LeavingTheQueueIsSaidOnlyToWhoWasInIt ) {
	StartWithPlayers( 2 );
	QueueGame( false, 0 );
	G_Teams_JoinChallengersQueue( Player( 0 ) );
	fake.gameCommands.clear();
	G_Teams_LeaveChallengersQueue( Player( 0 ) );
	EXPECT_EQ( Stamp( 0 ), 0 );
	EXPECT_TRUE( SentTo( 1, "You left the challengers queue" ) );
	EXPECT_TRUE( SentTo( 1, "mm 2" ) );
	fake.gameCommands.clear();
	G_Teams_LeaveChallengersQueue( Player( 1 ) );
	EXPECT_TRUE( CommandsTo( 2 ).empty() ) << "a spectator who never queued";
}

// A team of many players overflows the team information: the players that do not fit are left
// out whole, and the message keeps its closing quote. One player's odd health and armor move the
// point where the list fills across a whole piece's width.
TEST_F( TeamsTest, TeamInfoOfALargeTeamLeavesOutWholePlayersAndStaysQuoted ) {
	StopGame();
	fake.configstrings[CS_MAXCLIENTS] = "100";
	StartGame();
	StartWithPlayers( 100 );
	level.gametype.isTeamBased = true;
	Frames( 1 );
	Join( 0, TEAM_ALPHA );
	for( int slot = 10; slot < 100; slot++ )
		Join( slot, TEAM_ALPHA );
	SetScore( 0, 1 );   // listed first, before the others from the highest slot down
	for( int slot = 10; slot < 100; slot++ ) {
		Player( slot )->health = 100;
		game.clients[slot].spawnState.armor = 100;
	}
	game.snapFrameTime = 2000;   // every call sends
	for( int digits = 2; digits <= 18; digits++ ) {
		const int healthDigits = std::min( digits - 1, 9 );
		Player( 0 )->health = std::pow( 10.0f, (float)( healthDigits - 1 ) );
		game.clients[0].spawnState.armor = std::pow( 10.0f, (float)( digits - healthDigits - 1 ) );
		fake.gameCommands.clear();
		G_Teams_UpdateTeamInfoMessages();
		const std::vector<std::string> sent = CommandsTo( 1 );
		ASSERT_EQ( sent.size(), 1u ) << digits;
		const std::string &info = sent[0];
		EXPECT_LT( info.size(), 1024u ) << digits;
		ASSERT_GT( info.size(), 900u ) << "the list is full";
		const std::string end = "100 100 \"";   // the last mate listed, whole, then the quote
		EXPECT_EQ( info.compare( info.size() - end.size(), end.size(), end ), 0 ) << digits << ": " << info.substr( info.size() - 20 );
	}
}

// A team that has a coach keeps him as its only one when an invited player joins it.
TEST_F( TeamsTest, AnInvitedPlayerWhoJoinsLeavesTheTeamItsOneCoach ) {
	TeamGame( 2, 0, 1 );
	Type( 1, { "coach" } );
	PassTheLockVote( 3 );
	Type( 1, { "lockteam" } );
	Type( 1, { "invite", "p2" } );
	Type( 2, { "join", "alpha" } );
	ASSERT_EQ( Player( 2 )->s.team, TEAM_ALPHA );
	fake.gameCommands.clear();
	Type( 0, { "coach" } );
	EXPECT_FALSE( game.clients[0].connState.coach );
	EXPECT_TRUE( SentTo( 1, "Your team already has a coach.\n" ) );
}

TEST_F( TeamsTest, ACoachCountsAsReadyAndIsLeftOutOfTeamInfo ) {
	StartWithPlayers( 4 );
	level.gametype.isTeamBased = true;
	Frames( 1 );
	Join( 0, TEAM_ALPHA );
	Join( 1, TEAM_ALPHA );
	Join( 2, TEAM_BETA );
	game.clients[1].levelState.stats.frags = 3;
	for( int i = 0; i < 3; i++ ) {
		Player( i )->health = 100;
		game.clients[i].spawnState.armor = 50;
	}
	G_Teams_Coach( Player( 1 ) );
	EXPECT_TRUE( game.clients[1].connState.coach );
	EXPECT_TRUE( level.ready[1] );
	EXPECT_TRUE( Printed( "p1^7 is now team ALPHA coach \n" ) );
	EXPECT_EQ( game.clients[1].levelState.stats.frags, 0 ) << "a coach plays no more";
	G_Teams_UpdateMembersList();
	EXPECT_TRUE( teamlist[TEAM_ALPHA].has_coach );
	G_Teams_Coach( Player( 0 ) );
	EXPECT_EQ( CommandsTo( 1 ).back(), "pr \"Your team already has a coach.\n\"" );

	ASSERT_EQ( Player( 3 )->s.team, TEAM_SPECTATOR );
	game.clients[3].spawnState.chaseActive = true;
	game.clients[3].spawnState.chaseTarget = ENTNUM( Player( 0 ) );
	// a player who chased ALPHA before he joined BETA is no spectator now
	game.clients[2].spawnState.chaseActive = true;
	game.clients[2].spawnState.chaseTarget = ENTNUM( Player( 0 ) );
	fake.gameCommands.clear();
	game.snapFrameTime = 100;
	for( int i = 0; i < 40; i++ )
		G_Teams_UpdateTeamInfoMessages();
	const std::vector<std::string> toAlpha = CommandsTo( 1 );
	ASSERT_EQ( toAlpha.size(), 2u );   // every 2 seconds only
	EXPECT_EQ( toAlpha[0].compare( 0, 6, "ti \"0 " ), 0 ) << toAlpha[0];
	EXPECT_EQ( toAlpha[0].find( "1 " ), std::string::npos ) << toAlpha[0];   // not the coach
	EXPECT_EQ( CommandsTo( 2 ), toAlpha );
	// the other team gets its own, a spectator chasing a member the member's team's
	const std::vector<std::string> toBeta = CommandsTo( 3 );
	ASSERT_EQ( toBeta.size(), 2u );
	EXPECT_EQ( toBeta[0].compare( 0, 6, "ti \"2 " ), 0 ) << toBeta[0];
	EXPECT_EQ( CommandsTo( 4 ), toAlpha );
}

// A coach is chosen before the match begins, and only a coach locks his team.
TEST_F( TeamsTest, CoachesAreChosenBeforeTheMatchAndOnlyACoachLocks ) {
	StartWithPlayers( 2 );
	level.gametype.isTeamBased = true;
	Frames( 1 );
	Join( 0, TEAM_ALPHA );
	Join( 1, TEAM_ALPHA );
	level.teamlock = true;
	G_Teams_CoachLockTeam( Player( 1 ) );
	EXPECT_FALSE( G_Teams_TeamIsLocked( TEAM_ALPHA ) ) << "not by a player";
	gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE] = MATCH_STATE_PLAYTIME;
	G_Teams_Coach( Player( 0 ) );
	EXPECT_FALSE( game.clients[0].connState.coach );
	EXPECT_EQ( CommandsTo( 1 ).back(), "pr \"Can't set coach mode with the match in progress\n\"" );
}

// The team information goes out once every two seconds of frames, whatever the frame time: a
// millisecond at a time, never in two frames running.
TEST_F( TeamsTest, TeamInfoGoesOutEveryTwoSecondsNeverTwiceRunning ) {
	StartWithPlayers( 1 );
	level.gametype.isTeamBased = true;
	Frames( 1 );
	Join( 0, TEAM_ALPHA );
	game.snapFrameTime = 1;
	size_t before = CommandsTo( 1 ).size();
	std::vector<int> sentAt;
	bool last = false;
	for( int ms = 0; ms < 4001; ms++ ) {
		G_Teams_UpdateTeamInfoMessages();
		const size_t now = CommandsTo( 1 ).size();
		const bool sentNow = now > before;
		EXPECT_FALSE( sentNow && last ) << "at " << ms << " ms";
		if( sentNow )
			sentAt.push_back( ms );
		last = sentNow;
		before = now;
	}
	EXPECT_GE( sentAt.size(), 2u );
	EXPECT_LE( sentAt.size(), 3u );
	for( size_t i = 1; i < sentAt.size(); i++ )
		EXPECT_EQ( sentAt[i] - sentAt[i - 1], 2000 ) << "frames of one millisecond between two sends";
}

TEST_F( TeamsTest, InvitingNeedsALockedTeamAndAnExistingPlayer ) {
	StartWithPlayers( 3 );
	level.gametype.isTeamBased = true;
	Frames( 1 );
	Join( 0, TEAM_ALPHA );
	struct Step {
		const char *argument;
		const char *reply;   // to the inviter
	} steps[] = {
		{ "", "Usage: invite <player>\n- List of current players:\n  0: p0\n  1: p1\n  2: p2\n" },
		{ "p2", "Your team is not locked.\n" },
	};
	for( const Step &step : steps ) {
		fake.args = { "invite", step.argument };
		G_Teams_Invite_f( Player( 0 ) );
		EXPECT_EQ( CommandsTo( 1 ).back(), std::string( "pr \"" ) + step.reply + "\"" ) << step.argument;
	}
	level.teamlock = true;
	G_Teams_LockTeam( TEAM_ALPHA );
	fake.args = { "invite", "nobody" };
	G_Teams_Invite_f( Player( 0 ) );
	EXPECT_EQ( CommandsTo( 1 ).back(), "pr \"No such player.\n\"" );
	fake.args = { "invite", "P2" };
	G_Teams_Invite_f( Player( 0 ) );
	EXPECT_TRUE( Printed( "p0^7 invited p2^7 to team ALPHA^7.\n" ) );
	EXPECT_TRUE( G_Teams_PlayerIsInvited( TEAM_ALPHA, Player( 2 ) ) );
	fake.args = { "invite", "2" };
	G_Teams_Invite_f( Player( 0 ) );
	EXPECT_EQ( CommandsTo( 1 ).back(), "pr \"p2^7 is already invited to your team.\n\"" );
}

TEST_F( TeamsTest, UnevenTeamsAreToldOnceAMinuteWhenTheyMustBeEven ) {
	StartWithPlayers( 4 );
	level.gametype.isTeamBased = true;
	Frames( 1 );
	for( int i = 0; i < 3; i++ )
		Join( i, TEAM_ALPHA );
	Join( 3, TEAM_BETA );
	G_CheckEvenTeam();
	EXPECT_FALSE( SentTo( 1, "Teams are uneven" ) );   // uneven teams are allowed
	fake.SetCvar( "g_teams_allow_uneven", "0" );
	G_CheckEvenTeam();
	for( int num = 1; num <= 3; num++ )
		EXPECT_TRUE( SentTo( num, "^5Teams are uneven. Please switch into another team.\n" ) ) << num;
	EXPECT_FALSE( SentTo( 4, "Teams are uneven" ) );
}

TEST_F( TeamsTest, JoinCommandNamesATeam ) {
	StartWithPlayers( 2 );
	fake.args = { "join", "nosuchteam" };
	G_Teams_Join_Cmd( Player( 0 ) );
	EXPECT_EQ( CommandsTo( 1 ).back(), "pr \"No such team.\n\"" );
	fake.args = { "join", "players" };
	G_Teams_Join_Cmd( Player( 0 ) );
	EXPECT_EQ( Player( 0 )->s.team, TEAM_PLAYERS );
	EXPECT_TRUE( Printed( "p0^7 joined the PLAYERS^7 team.\n" ) );
	G_Teams_Join_Cmd( Player( 0 ) );
	EXPECT_EQ( CommandsTo( 1 ).back(), "pr \"You are already in PLAYERS team\n\"" );
	fake.gameCommands.clear();
	fake.args = { "join" };   // any team: the one he is in already
	G_Teams_Join_Cmd( Player( 0 ) );
	EXPECT_TRUE( SentTo( 1, "You are already in PLAYERS team\n" ) );
	fake.args = { "join", "alpha" };
	G_Teams_Join_Cmd( Player( 1 ) );
	EXPECT_EQ( CommandsTo( 2 ).back(), "pr \"Can't join ALPHA in " + std::string( gs.gametypeName ) + "\n\"" );
	EXPECT_EQ( Player( 1 )->s.team, TEAM_SPECTATOR );
	EXPECT_FALSE( SentTo( -1, "p1^7 joined" ) ) << "nobody hears of a join refused";
}

TEST_F( TeamsTest, TwoPlayersWhoJoinAndGetReadyInOneFrameStartTheCountdown ) {
	StartWithPlayers( 2 );
	ASSERT_EQ( MatchState(), MATCH_STATE_WARMUP );
	for( int slot = 0; slot < 2; slot++ ) {
		fake.args = { "join" };
		G_Teams_Join_Cmd( Player( slot ) );
		EXPECT_EQ( teamlist[TEAM_PLAYERS].numplayers, slot + 1 ) << "the members list counts the one who just joined";
		G_Match_Ready( Player( slot ) );
	}
	EXPECT_EQ( MatchState(), MATCH_STATE_COUNTDOWN );
	EXPECT_TRUE( Printed( "All players are ready.  Match starting!\n" ) );
}

// After a match the same map restarts in place, or the next map loads on the same connections;
// every level start makes everybody a spectator, and the players of the match are back in it at
// once, on their own side where the game type has it.
TEST_F( TeamsTest, ThePlayersOfAMatchAreInTheNextOne ) {
	StartWithPlayers( 4 );
	level.gametype.isTeamBased = true;
	Frames( 1 );
	Join( 0, TEAM_BETA );
	Join( 1, TEAM_ALPHA );
	Join( 2, TEAM_BETA );
	Frames( 2 );   // a level that has run restarts in place
	const auto teams = [this] {
		std::vector<int> out;
		for( int slot = 0; slot < 4; slot++ )
			out.push_back( Player( slot )->s.team );
		return out;
	};

	G_ExitLevel();
	ASSERT_TRUE( std::none_of( fake.commandText.begin(), fake.commandText.end(),
		[]( const std::string &c ) { return c.rfind( "gamemap", 0 ) == 0; } ) ) << "restarted in place";
	EXPECT_EQ( teams(), std::vector<int>( 4, TEAM_SPECTATOR ) );
	level.gametype.isTeamBased = true;
	Frames( 1 );
	EXPECT_EQ( teams(), ( std::vector<int>{ TEAM_BETA, TEAM_ALPHA, TEAM_BETA, TEAM_SPECTATOR } ) );
	EXPECT_TRUE( Printed( "p1^7 joined the ALPHA team.\n" ) );
	EXPECT_EQ( MatchState(), MATCH_STATE_WARMUP );

	// the next map, of a game type without sides: the engine keeps the connections, and each
	// client begins again once it has loaded the map
	fake.SetCvar( "g_maplist", "other" );
	fake.SetCvar( "g_maprotation", "1" );
	G_ExitLevel();
	for( int slot = 0; slot < 4; slot++ )
		fake.clientStates[slot] = CS_CONNECTING;
	StartLevelWith( "{\n\"classname\" \"worldspawn\"\n}\n" );
	Frames( 2 );
	for( int slot = 0; slot < 4; slot++ ) {
		fake.clientStates[slot] = CS_SPAWNED;
		ge->ClientBegin( Player( slot ) );
	}
	Frames( 1 );
	EXPECT_EQ( teams(), ( std::vector<int>{ TEAM_PLAYERS, TEAM_PLAYERS, TEAM_PLAYERS, TEAM_SPECTATOR } ) );
	const std::vector<std::string> told = CommandsTo( -1 );
	EXPECT_EQ( std::count_if( told.begin(), told.end(),
		[]( const std::string &c ) { return c.find( "p0^7 joined the PLAYERS team." ) != std::string::npos; } ), 1 )
		<< "said once";
	EXPECT_FALSE( Printed( "p3^7 joined" ) ) << "the spectator is left alone";
	Frames( 1 );
	for( int slot = 0; slot < 3; slot++ )
		EXPECT_EQ( Player( slot )->r.solid, SOLID_YES ) << slot << " plays with a body";

	// from then on the player's own choice stands
	Join( 0, TEAM_SPECTATOR );
	Frames( 2 );
	EXPECT_EQ( Player( 0 )->s.team, TEAM_SPECTATOR );
}

}  // namespace
