// Call votes: calling, casting and tallying, passing, failing, timing out and being cancelled,
// the operators' commands, the help and the checks of the built-in votes.
#include "support/commands_fixture.h"

using testsupport::CommandsTest;

namespace {

class CallVotesTest : public CommandsTest {
protected:
	// Slot number and name agree, so player 2 is "p2" and a test may name a target either way.
	// Each call starts again at slot 0, so further clients have to join with a slot of their own.
	void Players( int count ) {
		for( int i = 0; i < count; i++ )
			Join( i, "p" + std::to_string( i ) );
	}
	// The pointer to the vote's definition doubles as the mark of a vote in progress: it is null
	// before the first call and again once a vote has passed, failed or been cancelled.
	static bool Running() { return G_CallVotes_State().vote.callvote != nullptr; }
	// A missing variable gives "(none)" instead of a null dereference, so a comparison with a
	// number fails readably, and an EXPECT_NE on a setting that was not made still holds.
	std::string Cvar( const char *name ) { return fake.Cvar( name ) ? fake.Cvar( name )->string : "(none)"; }
	// How often player n was queued the announcer sound (of the last 16 queued to him).
	int Heard( int n, const std::string &sound ) const {
		// psEventsHead counts on without wrapping, and only the index is masked into the ring.
		// With a head of 20 and a queue of 16, the loop reads events 4 to 19, which lie in places
		// 4 to 15 and then 0 to 3.
		const client_respawnreset_t &q = game.clients[n].spawnState;
		int count = 0;
		// The head is compared before subtracting because it is unsigned: 3 - 16 would wrap to a
		// huge start and the loop would count nothing. Bits 8 to 15 of an event hold its
		// parameter, here the index of the sound among the configstrings from CS_SOUNDS on.
		for( unsigned i = q.psEventsHead > MAX_PSEVENTS_QUEUE ? q.psEventsHead - MAX_PSEVENTS_QUEUE : 0; i < q.psEventsHead; i++ )
			count += fake.configstrings[CS_SOUNDS + ( ( q.psEvents[i & ( MAX_PSEVENTS_QUEUE - 1 )] >> 8 ) & 255 )] == sound;
		return count;
	}
};

// The caller's own yes is cast with the call and tallied at once. The bot is not counted as a
// voter: with two voters one yes would not be enough, and the vote would still be running after
// the command.
TEST_F( CallVotesTest, TheOnlyHumanPassesAVoteInTheSameCommand ) {
	Players( 1 );
	Join( 1, "bot", true );
	Type( 0, { "callvote", "timelimit", "20" } );
	EXPECT_FALSE( Running() );
	EXPECT_EQ( Cvar( "g_timelimit" ), "20" );
	EXPECT_TRUE( Told( 0, "p0^7 requested to vote ^3timelimit 20^7" ) );
	EXPECT_TRUE( Told( 0, "Vote ^3timelimit 20^7 passed" ) );
}

// Two voters at 55 percent make 1.1, so both must agree. After one no, at most one yes is left,
// and the vote fails in the same command instead of waiting for its time to run out.
TEST_F( CallVotesTest, TwoVotersMustBothSayYesAndOneNoFailsAtOnce ) {
	Players( 2 );
	Type( 0, { "callvote", "timelimit", "20" } );
	ASSERT_TRUE( Running() );
	Type( 1, { "vote", "no" } );
	EXPECT_FALSE( Running() );
	EXPECT_TRUE( Told( 0, "Vote ^3timelimit 20^7 failed" ) );
	EXPECT_NE( Cvar( "g_timelimit" ), "20" );

	// A failed vote leaves nothing behind that stops the same player from calling it again at
	// once. The answer in capitals shows that yes and no are compared without regard to case.
	Type( 0, { "callvote", "timelimit", "20" } );
	Type( 1, { "vote", "YES" } );
	EXPECT_FALSE( Running() );
	EXPECT_EQ( Cvar( "g_timelimit" ), "20" );
}

// Three voters need two yes votes, so the caller's single yes keeps the vote open while the other
// commands are tried on it.
TEST_F( CallVotesTest, CastVotesCannotBeChangedAndOnlyYesOrNoCount ) {
	Players( 3 );
	Type( 1, { "vote", "yes" } );
	EXPECT_TRUE( Told( 1, "There's no vote in progress" ) );
	Type( 0, { "callvote", "scorelimit", "7" } );
	// The call itself has already cast player 0's yes, so this is a second vote and is refused.
	Type( 0, { "vote", "yes" } );
	EXPECT_TRUE( Told( 0, "You have already voted" ) );
	// The answer is user text with a format specifier in it, and has to come back literally. A
	// refused answer is not recorded, so ClientVote still gives 0 and player 1 can vote properly
	// afterwards.
	Type( 1, { "vote", "maybe%s" } );
	EXPECT_TRUE( Told( 1, "Invalid vote: ^3maybe%s^1. Use yes or no" ) );
	EXPECT_EQ( G_CallVotes_ClientVote( 1 ), 0 );
	Type( 0, { "callvote", "timelimit", "3" } );
	EXPECT_TRUE( Told( 0, "A vote is already in progress" ) );
}

// The frames add up to 20, 41 and 60: the first stop lies before the two seconds are over, the
// second just after them, and the third reaches the tally that ends the vote. Passing the limit
// does not end a vote by itself; a tally has to notice it.
TEST_F( CallVotesTest, AVoteWithoutEnoughAnswersTimesOut ) {
	Players( 3 );
	fake.SetCvar( "g_vote_electtime", "2" );
	Type( 0, { "callvote", "scorelimit", "7" } );
	Frames( 20 );
	EXPECT_TRUE( Running() ) << "two seconds have not passed yet";
	// The one yes is the caller's. Three voters at 55 percent make 1.65, which is why two are
	// required.
	EXPECT_TRUE( Told( 0, "Vote in progress: ^3scorelimit 7^7, 1 voted yes, 0 voted no. 2 required" ) );
	Frames( 21 );
	EXPECT_TRUE( Running() ) << "past the time-out the vote waits for the tally of the next whole second";
	Frames( 19 );
	EXPECT_FALSE( Running() );
	EXPECT_TRUE( Told( 0, "Vote ^3scorelimit 7^7 failed" ) );
	EXPECT_NE( Cvar( "g_scorelimit" ), "7" );
}

// The interval has to be exceeded, not just reached, and runs from the last message printed. The
// call prints at 100000, so 105000 is silent and 105001 prints; from there 110001 is exactly five
// seconds and silent, and 110002 prints.
TEST_F( CallVotesTest, ProgressIsPrintedAgainOnceFiveSecondsHavePassed ) {
	// every cast vote tallies at once; the vote goes on through all of these
	Players( 6 );
	// The vote must outlast the last cast, 10002 ms after the call, so it is given twenty seconds.
	fake.SetCvar( "g_vote_electtime", "20" );
	SetRealTime( 100000 );
	Type( 0, { "callvote", "scorelimit", "7" } );
	ASSERT_TRUE( Told( 0, "Vote in progress: ^3scorelimit 7^7, 1 voted yes, 0 voted no. 4 required" ) );
	const struct {
		int at, player;
		const char *answer;
		bool printed;
	} casts[] = {
		{ 105000, 1, "yes", false }, { 105001, 2, "no", true }, { 110001, 3, "no", false }, { 110002, 4, "yes", true },
	};
	for( const auto &c : casts ) {
		// Messages of the earlier casts would otherwise satisfy or spoil the check for this one.
		Forget();
		SetRealTime( c.at );
		Type( c.player, { "vote", c.answer } );
		ASSERT_TRUE( Running() ) << c.at;
		EXPECT_EQ( Told( 0, "Vote in progress" ), c.printed ) << c.at;
	}
	// Yes came from players 0, 1 and 4, no from 2 and 3. Six voters need four, and player 5 could
	// still give the fourth yes, so the vote neither passes nor fails here.
	EXPECT_TRUE( Told( 0, "3 voted yes, 2 voted no. 4 required" ) );
}

// The lower bound is open and the upper one closed. With the vote ending at 120000, a tally at
// 112499 is silent, those at 112500 and 117499 sound, and one at 117500 is silent again.
TEST_F( CallVotesTest, TheLastCallSoundsWithMoreThanTwoAndAHalfAndAtMostSevenAndAHalfSecondsLeft ) {
	Players( 5 );
	fake.SetCvar( "g_vote_electtime", "20" );
	const std::string lastCall = "sounds/announcer/callvote/vote_now";
	const struct {
		int left;
		bool heard;
	} cases[] = { { 7501, false }, { 7500, true }, { 2501, true }, { 2500, false } };
	for( const auto &c : cases ) {
		SetRealTime( 100000 );
		Type( 0, { "callvote", "scorelimit", "7" } );
		ASSERT_TRUE( Running() );
		EXPECT_EQ( Heard( 1, lastCall ), 0 ) << "not with the whole time left";
		Forget();
		// The clock is placed so that exactly c.left milliseconds remain. At least 12499 ms have
		// then passed since the call, so the five-second wait between progress messages is over as
		// well. Two yes votes out of five stay below the 55 percent, so the vote does not pass on
		// this cast.
		SetRealTime( 100000 + 20000 - c.left );
		Type( 1, { "vote", "yes" } );   // tallies at once, past the first progress message
		EXPECT_TRUE( Told( 0, "Vote in progress" ) ) << c.left;
		EXPECT_EQ( Heard( 1, lastCall ), c.heard ? 1 : 0 ) << c.left;
		// The vote is still open and would block the next call, so it is dropped by hand. Player
		// 1's queue is emptied too; a last call left in it would be counted again in the next
		// case.
		G_CallVotes_Reset();
		game.clients[1].spawnState.psEventsHead = game.clients[1].spawnState.psEventsRead = 0;
	}
}

// The tally goes by who is present now. Two voters remain and both must say yes; if the yes of the
// departed caller still counted, player 1's answer would already make two and pass the vote.
TEST_F( CallVotesTest, ACallerWhoLeavesKeepsTheVoteRunningWithoutTheirYes ) {
	Players( 3 );
	Type( 0, { "callvote", "scorelimit", "7" } );
	ge->ClientDisconnect( PLAYERENT( 0 ), "left" );
	// The disconnect is called on the game directly, so the fake server's own record of the slot
	// has to be freed by hand.
	fake.clientStates[0] = CS_FREE;
	// Long enough for a regular tally to run without the caller, which must neither end the vote
	// nor fail it.
	Frames( 25 );
	ASSERT_TRUE( Running() );
	Type( 1, { "vote", "yes" } );
	EXPECT_TRUE( Running() ) << "one yes of two voters at 55 percent is not enough";
	Type( 2, { "vote", "yes" } );
	EXPECT_FALSE( Running() );
	EXPECT_EQ( Cvar( "g_scorelimit" ), "7" );
}

// One sequence on one server: each part relies on the scorelimit and the operator status that the
// parts before it left.
TEST_F( CallVotesTest, OperatorsCancelPassAndCallAtOnce ) {
	Players( 3 );
	Type( 1, { "opcall", "passvote" } );
	EXPECT_TRUE( Told( 1, "You are not a game operator" ) );
	// The flag is set directly, without a login, so the test needs no operator password.
	Client( 1 )->connState.isOperator = true;
	Type( 1, { "opcall", "cancelvote" } );
	EXPECT_TRUE( Told( 1, "There's no callvote to cancel." ) );
	Type( 1, { "opcall", "help" } );
	EXPECT_TRUE( Told( 1, "Opcall can be used with all callvotes and the following commands:\n" ) );
	EXPECT_TRUE( Told( 1, "-help\n - passvote\n- cancelvote\n" ) );

	Type( 0, { "callvote", "scorelimit", "7" } );
	Type( 1, { "opcall", "cancelvote" } );
	EXPECT_TRUE( Told( 0, "Callvote has been cancelled by p1" ) );
	// The test lets a tally come round before it expects the vote to be gone.
	Frames( 25 );
	EXPECT_FALSE( Running() );
	// A vote cancelled by an operator ends as a failed one. The word "canceled" with one l belongs
	// to the message for a vote that became invalid, and the "cancelled" of the operator's message
	// does not contain it, so the next check tells the two endings apart.
	EXPECT_TRUE( Told( 0, "Vote ^3scorelimit 7^7 failed" ) );
	EXPECT_FALSE( Told( 0, "canceled" ) );

	Type( 0, { "callvote", "scorelimit", "8" } );
	Type( 1, { "opcall", "passvote" } );
	Frames( 25 );
	EXPECT_EQ( Cvar( "g_scorelimit" ), "8" );

	// No frames are needed here: the call takes effect within the command, although two of the
	// three players never answered.
	Type( 1, { "opcall", "scorelimit", "9" } );
	EXPECT_EQ( Cvar( "g_scorelimit" ), "9" ) << "an operator call passes whatever the count";

	// the server may refuse a vote to operators alone
	fake.SetCvar( "g_disable_opcall_scorelimit", "1" );
	// g_disable_opcall_ and g_disable_vote_ are separate switches. The refusal leaves the limit at
	// 9, so the players' vote for 10 below still proposes a change.
	Type( 1, { "opcall", "scorelimit", "10" } );
	EXPECT_TRUE( Told( 1, "Opcall scorelimit is disabled on this server" ) );
	EXPECT_EQ( Cvar( "g_scorelimit" ), "9" );
	Type( 0, { "callvote", "scorelimit", "10" } );
	EXPECT_TRUE( Running() ) << "a vote of the players is still allowed";
	// That vote is still open and has to go before the operator's next call.
	G_CallVotes_Reset();

	// and an operator moves players between teams
	Type( 1, { "opcall", "putteam", "p2", "spectator" } );
	EXPECT_EQ( PLAYERENT( 2 )->s.team, TEAM_SPECTATOR );
	EXPECT_TRUE( Told( 2, "p2 was moved to team" ) );
	// An unknown team name is quoted back in the refusal, and only to the operator who typed it.
	Type( 1, { "opcall", "putteam", "p2", "nosuch" } );
	EXPECT_TRUE( Told( 1, "The team 'nosuch' doesn't exist." ) );
}

// A running vote is checked again at its tallies. Once the limit is already 7 the vote would
// change nothing, so it is cancelled as invalid, which is a different message from failing for
// lack of votes.
TEST_F( CallVotesTest, AVoteWhoseSettingChangedIsCancelledAtTheNextTally ) {
	Players( 3 );
	Type( 0, { "callvote", "scorelimit", "7" } );
	fake.SetCvar( "g_scorelimit", "7" );
	Frames( 25 );
	EXPECT_FALSE( Running() );
	EXPECT_TRUE( Told( 0, "Vote is no longer valid\nVote ^3scorelimit 7^7 canceled" ) );
}

// A value of 1 takes a vote off the list, while 2 leaves it listed but still refuses the call. The
// calls below then meet the refusals one after another.
TEST_F( CallVotesTest, TheListHidesVotesDisabledWithOneAndTheChecksComeInOrder ) {
	Players( 3 );
	fake.SetCvar( "g_disable_vote_timeout", "1" );
	fake.SetCvar( "g_disable_vote_timein", "2" );
	Type( 0, { "callvote" } );
	EXPECT_TRUE( Told( 0, "Available votes:" ) );
	EXPECT_TRUE( Told( 0, " allow_uneven <1 or 0>" ) );
	EXPECT_TRUE( Told( 0, " timein\n" ) );
	EXPECT_FALSE( Told( 0, " timeout\n" ) );

	// No timeout is running either, but the disabled vote is reported first, before timein makes
	// its own check.
	Type( 0, { "callvote", "timein" } );
	EXPECT_TRUE( Told( 0, "Callvote timein is disabled on this server" ) );
	// A name this long gets the plain "Invalid vote" and is not repeated to the player; the
	// shorter unknown name below is quoted back, with its %n untouched.
	Type( 0, { "callvote", std::string( 65, 'x' ) } );
	EXPECT_TRUE( Told( 0, "Invalid vote" ) );
	Type( 0, { "callvote", "nosuch%n" } );
	EXPECT_TRUE( Told( 0, "Unrecognized vote: nosuch%n" ) );
	// A vote called without the argument it needs explains itself and shows the current value
	// instead of starting.
	Type( 0, { "callvote", "timelimit" } );
	EXPECT_TRUE( Told( 0, "Usage: timelimit <minutes>\nCurrent: " ) );
	EXPECT_FALSE( Running() );

	// The general switch comes before the vote's own checks: this call is well formed and would
	// otherwise run.
	fake.SetCvar( "g_vote_allowed", "0" );
	Type( 0, { "callvote", "timelimit", "5" } );
	EXPECT_TRUE( Told( 0, "Callvoting is disabled on this server" ) );
}

// One player per team makes the match a duel, and both that and the play time are needed for the
// restriction. The stats are written directly, so no real match has to be started.
TEST_F( CallVotesTest, SpectatorsOfARunningDuelWaitUnlessABotPlays ) {
	Players( 3 );
	gs.gameState.stats[GAMESTATE_STAT_MAXPLAYERSPERTEAM] = 1;
	gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE] = MATCH_STATE_PLAYTIME;
	PLAYERENT( 0 )->s.team = TEAM_SPECTATOR;
	Type( 0, { "callvote", "scorelimit", "7" } );
	EXPECT_TRUE( Told( 0, "Spectators cannot start a vote while a match is in progress" ) );
	EXPECT_FALSE( Running() );

	// The rule for spectators does not hold back an operator call, which passes at once.
	Client( 0 )->connState.isOperator = true;
	Type( 0, { "opcall", "scorelimit", "7" } );
	EXPECT_EQ( Cvar( "g_scorelimit" ), "7" );

	// Slot 5 is free, as Players( 3 ) took 0 to 2. The same spectator may call a vote as soon as a
	// bot is on one of the teams.
	edict_t *bot = Join( 5, "bot", true );
	bot->s.team = TEAM_BETA;
	// The limit must differ from the 7 the operator has just set, since a vote for the present
	// value is invalid.
	Type( 0, { "callvote", "scorelimit", "8" } );
	EXPECT_TRUE( Running() );
}

// Each refusal depends on this setup: p1 is a spectator and can't be removed, p2 is an operator
// and can't be kicked, and the two settings start at 0 so that asking for 0 bots changes nothing.
TEST_F( CallVotesTest, BuiltInVotesRefuseWhatTheyCannotDo ) {
	Players( 3 );
	Client( 2 )->connState.isOperator = true;
	PLAYERENT( 1 )->s.team = TEAM_SPECTATOR;
	fake.maps = { "arena", "bridge", "canyon", "dunes" };
	fake.SetCvar( "g_scorelimit", "0" );
	fake.SetCvar( "g_numbots", "0" );
	struct Case {
		const char *what;
		std::vector<std::string> words;
		const char *told;      // null: the vote runs
	};
	// Numbers must be whole words: "3;set probe 1" is refused entirely, not read as 3, and
	// 99999999999 is beyond the 2147483647 a 32-bit int holds. A number given to map is the place
	// of the first map to list, so 3 shows canyon and dunes. "Bridge" finds "bridge", as case
	// doesn't matter. An operator can't be kicked by a vote but may be muted by one.
	const Case cases[] = {
		{ "negative limit", { "scorelimit", "-1" }, "^1Can't set negative scorelimit" },
		{ "a word is no number", { "scorelimit", "abc" }, "^1The value of scorelimit must be a number" },
		{ "a number and a command", { "numbots", "3;set probe 1" }, "^1The value of numbots must be a number" },
		{ "a fraction", { "timelimit", "7.5" }, "^1The value of timelimit must be a number" },
		{ "more than an int holds", { "timelimit", "99999999999" }, "^1The value of timelimit must be a number" },
		{ "on/off vote with a word", { "instajump", "1x" }, "^1The value of instajump must be a number" },
		{ "a newline in an argument", { "kick", "p1\nVote ^3map x^7 passed" },
			"^1Vote arguments can't hold control characters" },
		{ "another control byte", { "map", "arena\x01" }, "^1Vote arguments can't hold control characters" },
		{ "team size below 1", { "maxteamplayers", "0" }, "can't be less than 1" },
		{ "bots equal", { "numbots", "0" }, "^1Number of bots is already 0" },
		{ "negative bots", { "numbots", "-2" }, "^1Negative number of bots is not allowed" },
		{ "too many bots", { "numbots", "999" }, "can't be higher than the number of client spots" },
		{ "on/off vote with 2", { "instajump", "2" }, "Usage: instajump <1 or 0>" },
		{ "a map list page", { "map", "3" }, "- Available maps: canyon dunes" },
		{ "path in a map name", { "map", "../x" }, "^1Invalid map name" },
		{ "a dot in a map name", { "map", "arena.bsp" }, "^1Invalid map name" },
		{ "a long map name", { "map", std::string( 60, 'm' ) }, "^1Too long map name" },
		{ "the current map", { "map", "TEST" }, "^1You are already on that map" },
		{ "a map not listed", { "map", "nowhere" }, "^1No such map available on this server" },
		{ "nobody to find", { "kick", "nobody" }, "^1No such player" },
		{ "kicking an operator", { "kick", "p2" }, "^1p2 is a game operator." },
		{ "removing a spectator", { "remove", "1" }, "Player ^7p1^1 is already spectator." },
		{ "no timeout to end", { "timein" }, "^1No timeout in progress" },
		{ "nobody unready", { "allready" }, "^1Everyone is already ready" },
		{ "unlocked teams", { "unlock" }, "^1Teams are not set to be locked" },
		{ "a mute on an operator runs", { "mute", "p2" }, nullptr },
		{ "a known map runs", { "map", "Bridge" }, nullptr },
	};
	for( const Case &c : cases ) {
		// A refusal kept from the case before could pass for this one's; several rows expect the
		// same text.
		Forget();
		std::vector<std::string> words = { "callvote" };
		words.insert( words.end(), c.words.begin(), c.words.end() );
		Type( 0, words );
		if( c.told ) {
			EXPECT_TRUE( Told( 0, c.told ) ) << c.what;
			EXPECT_FALSE( Running() ) << c.what;
		} else {
			EXPECT_TRUE( Running() ) << c.what;
		}
		// Without the reset, the vote on muting p2 would still be open and the map vote after it
		// would be turned away.
		G_CallVotes_Reset();
	}
}

// These votes are checked again while they run, against the target's present team and the server's
// present settings, not those at the time of the call.
TEST_F( CallVotesTest, PlayerVotesFollowTheirTargetAndKickbanBansTheRecordedAddress ) {
	Players( 3 );
	edict_t *target = PLAYERENT( 1 );
	target->s.team = TEAM_PLAYERS;
	Type( 0, { "callvote", "remove", "p1" } );
	ASSERT_TRUE( Running() );
	target->s.team = TEAM_SPECTATOR;
	Frames( 25 );
	EXPECT_FALSE( Running() ) << "the target joined the spectators";
	EXPECT_TRUE( Told( 0, "Vote is no longer valid" ) );

	Type( 0, { "callvote", "kickban", "p1" } );
	ASSERT_TRUE( Running() );
	// The ban list is switched off after the call was accepted, so this refusal can only come from
	// the check made at a tally.
	fake.SetCvar( "filterban", "0" );
	Frames( 25 );
	EXPECT_FALSE( Running() );
	EXPECT_TRUE( Told( 0, "^1Filterban is disabled on this server" ) );

	fake.SetCvar( "filterban", "1" );
	Type( 0, { "callvote", "mute", "p1" } );
	// Players 0 and 2 make the two yes votes that three voters need; the target's answer is not
	// waited for.
	Type( 2, { "vote", "yes" } );
	EXPECT_EQ( Client( 1 )->connState.muted, MUTE_CHAT );

	fake.commandText.clear();
	Client( 2 )->connState.isOperator = true;
	// A player can be named by slot number as well as by name. The address comes from the record
	// kept for the client, and exactly one console command may result.
	Type( 2, { "opcall", "kickban", "1" } );
	ASSERT_EQ( fake.commandText.size(), 1u );
	EXPECT_EQ( fake.commandText[0], "addip 127.0.0.1 15\n" );
	EXPECT_EQ( fake.drops.back().second, "Kicked" );

	// a record that is no plain address never reaches the console
	fake.commandText.clear();
	// The console splits its text at semicolons, so this record would turn one addip command into
	// two. The ban command is left out altogether rather than sent with part of the text.
	Q_strncpyz( Client( 0 )->connState.ip, "1.2.3.4;quit", sizeof( Client( 0 )->connState.ip ) );
	Type( 2, { "opcall", "kickban", "0" } );
	EXPECT_TRUE( fake.commandText.empty() );
}

// The script receives one string and has to split it again, so each word is quoted, and quotes and
// backslashes inside are escaped: a"b c becomes "a\"b c", and the single backslash is doubled. The
// vote's name comes first, before its arguments.
TEST_F( CallVotesTest, ScriptVotesGetTheirArgumentsQuotedAndEscaped ) {
	G_RegisterGametypeScriptCallvote( "shuffle", "<mode>", "Shuffles teams" );
	callvotedata_t vote = {};
	// Registering a known name again gives the existing record, as the help and format checked
	// below show. The help gains a leading "- ", and "<mode>" counts as one expected argument.
	vote.callvote = G_RegisterCallvote( "shuffle" );
	char arg0[] = "a\"b c", arg1[] = "back\\slash";
	vote.argv[0] = arg0;
	vote.argv[1] = arg1;
	vote.argc = 2;
	char out[1024];
	G_CallVotes_ScriptArgs( &vote, out, sizeof( out ) );
	EXPECT_STREQ( out, "\"shuffle\" \"a\\\"b c\" \"back\\\\slash\"" );
	EXPECT_STREQ( vote.callvote->help, "- Shuffles teams" );
	EXPECT_STREQ( vote.callvote->argument_format, "<mode>" );
	EXPECT_EQ( vote.callvote->expectedargs, 1 );
	// Eight bytes hold seven characters and the terminator, so the text ends in the middle of a
	// word but stays a valid string.
	char small[8];
	G_CallVotes_ScriptArgs( &vote, small, sizeof( small ) );
	EXPECT_EQ( strlen( small ), 7u ) << "cut to the buffer";
}

}  // namespace
