// The announcer of the lead and of readiness, and the automatic demo of a match.
#include <regex>

#include "support/game_match_fixture.h"

using testsupport::GameMatchTest;

namespace {

// The score helpers set both sides before running a single frame, so the announcer compares one
// finished change and not two halves of it.
class AnnounceTest : public GameMatchTest {
protected:
	void Scores( int a, int b ) {
		SetScore( 0, a );
		SetScore( 1, b );
		Frames( 1 );
	}
	void TeamScores( int alpha, int beta ) {
		teamlist[TEAM_ALPHA].stats.score = alpha;
		teamlist[TEAM_BETA].stats.score = beta;
		Frames( 1 );
	}
	// This overload hides the one-argument Heard of the base class, so tests that want the whole
	// list of sounds must write GameMatchTest::Heard.
	bool Heard( int slot, const std::string &prefix ) const { return HeardSound( slot, prefix ); }
};

TEST_F( AnnounceTest, PlayersHearWhenTheyTakeTieAndLoseTheLead ) {
	StartWithPlayers( 2 );
	Join( 0, TEAM_PLAYERS );
	Join( 1, TEAM_PLAYERS );
	G_Match_LaunchState( MATCH_STATE_PLAYTIME );
	// A frame at 0:0 settles the starting tie. What was heard up to then is forgotten, so only
	// sounds caused by the next score count.
	Scores( 0, 0 );

	ForgetHeard();
	Scores( 1, 0 );
	EXPECT_TRUE( Heard( 0, "sounds/announcer/score/taken_lead" ) );
	EXPECT_TRUE( Heard( 1, "sounds/announcer/score/lost_lead" ) );

	ForgetHeard();
	Scores( 1, 1 );
	EXPECT_TRUE( Heard( 0, "sounds/announcer/score/tied_lead" ) );
	EXPECT_TRUE( Heard( 1, "sounds/announcer/score/tied_lead" ) );

	ForgetHeard();
	// The lead passes straight out of a tie: the player who was level hears that the lead is lost,
	// although he did not hold it alone.
	Scores( 1, 2 );
	EXPECT_TRUE( Heard( 1, "sounds/announcer/score/taken_lead" ) );
	EXPECT_TRUE( Heard( 0, "sounds/announcer/score/lost_lead" ) );

	ForgetHeard();
	Scores( 1, 3 );   // nothing changes hands
	EXPECT_TRUE( GameMatchTest::Heard( 0 ).empty() );
	EXPECT_TRUE( GameMatchTest::Heard( 1 ).empty() );
}

// Slot 2 never joins a team and so stays the spectator. The size check proves that the tie sound
// is the only one he gets.
TEST_F( AnnounceTest, ASpectatorInATeamGameHearsOnlyThatTheTeamsAreTied ) {
	StartWithPlayers( 3 );
	level.gametype.isTeamBased = true;
	Frames( 1 );
	Join( 0, TEAM_ALPHA );
	Join( 1, TEAM_BETA );
	G_Match_LaunchState( MATCH_STATE_PLAYTIME );
	TeamScores( 1, 0 );
	ForgetHeard();
	TeamScores( 1, 1 );
	EXPECT_EQ( GameMatchTest::Heard( 2 ).size(), 1u );
	EXPECT_TRUE( Heard( 2, "sounds/announcer/score/team_tied_lead" ) );
	ForgetHeard();
	TeamScores( 2, 1 );
	EXPECT_TRUE( GameMatchTest::Heard( 2 ).empty() );
	EXPECT_TRUE( Heard( 0, "sounds/announcer/score/taken_lead" ) );
	EXPECT_TRUE( Heard( 1, "sounds/announcer/score/team_lost_lead" ) );
}

TEST_F( AnnounceTest, PlayersNotReadyAreRemindedEveryTwentySecondsAndTheFourthTimeSharply ) {
	StartWithPlayers( 2 );
	Join( 0, TEAM_PLAYERS );
	Join( 1, TEAM_PLAYERS );
	Frames( 100 );
	EXPECT_TRUE( GameMatchTest::Heard( 1 ).empty() );   // nobody is ready: nobody is reminded
	G_Match_Ready( Player( 0 ) );
	// At 50 ms a frame this is 65 seconds. Four reminders twenty seconds apart span 60, so the
	// first must come within five seconds of the other player getting ready.
	Frames( 1300 );   // a little over a minute of real time
	EXPECT_EQ( GameMatchTest::Heard( 1 ), ( std::vector<std::string>{ "sounds/announcer/pleasereadyup",
		"sounds/announcer/pleasereadyup", "sounds/announcer/pleasereadyup", "sounds/announcer/readyupalready" } ) );
	EXPECT_TRUE( GameMatchTest::Heard( 0 ).empty() );
}

TEST_F( AnnounceTest, ADuelIsRecordedUnderTheDateGameTypeMapAndPlayersAndStoppedAfterIt ) {
	fake.SetCvar( "g_autorecord", "1" );
	fake.SetCvar( "g_autorecord_maxdemos", "20" );
	StartWithPlayers( 2 );
	level.gametype.isTeamBased = true;
	// Team play with at most one player a side is what makes this a duel, and the demo is then
	// named after the two players.
	level.gametype.maxPlayersPerTeam = 1;
	Frames( 1 );
	Join( 0, TEAM_ALPHA );
	Join( 1, TEAM_BETA );
	// The names test the cleaning for a file name: the colour code goes, the dot becomes an
	// underscore, and the space and exclamation mark are dropped, which leaves Al_x and Bob.
	Q_strncpyz( game.clients[0].connState.name, "^1Al.x", MAX_NAME_BYTES );
	Q_strncpyz( game.clients[1].connState.name, "Bo b!", MAX_NAME_BYTES );
	fake.commandText.clear();
	G_Match_LaunchState( MATCH_STATE_COUNTDOWN );
	EXPECT_EQ( fake.configstrings[CS_AUTORECORDSTATE], "start" );
	ASSERT_EQ( fake.commandText.size(), 1u );
	// Date, time and the last four digits differ from run to run, so they are matched by shape and
	// the rest literally.
	EXPECT_TRUE( std::regex_match( fake.commandText[0],
		std::regex( "serverrecord \\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d_dm_test_Al_x_vs_Bob_auto\\d{4}\n" ) ) )
		<< fake.commandText[0];

	G_Match_LaunchState( MATCH_STATE_PLAYTIME );
	G_Match_LaunchState( MATCH_STATE_POSTMATCH );
	// Cleared just before the last state, so the list checked below holds only what the wait for
	// the exit sends. The 20 in the purge command is the value of g_autorecord_maxdemos.
	fake.commandText.clear();
	G_Match_LaunchState( MATCH_STATE_WAITEXIT );
	EXPECT_EQ( fake.configstrings[CS_AUTORECORDSTATE], "stop" );
	EXPECT_EQ( fake.commandText, ( std::vector<std::string>{ "serverrecordstop 1\n", "serverrecordpurge 20\n" } ) );
}

TEST_F( AnnounceTest, ALongMatchNameIsRecordedWholeAndCannotAddCommands ) {
	fake.SetCvar( "g_autorecord", "1" );
	StartWithPlayers( 2 );
	Join( 0, TEAM_PLAYERS );
	Join( 1, TEAM_PLAYERS );
	// With a match name set, the demo carries it instead of the player names. Spaces, quotes and
	// the semicolon are dropped, while the separate word vs stays as _vs_. A semicolon left in
	// would end the record command and let quit run as a second one.
	fake.configstrings[CS_MATCHNAME] = "Grand final of the winter cup; quit vs \"the others\"";
	fake.commandText.clear();
	// Play time is launched without a countdown before it, and the recording must still start,
	// exactly once.
	G_Match_LaunchState( MATCH_STATE_PLAYTIME );
	ASSERT_EQ( fake.commandText.size(), 1u );
	EXPECT_NE( fake.commandText[0].find( "_dm_test_Grandfinalofthewintercupquit_vs_theothers_auto" ), std::string::npos )
		<< fake.commandText[0];
	EXPECT_EQ( fake.commandText[0].find( ';' ), std::string::npos );
}

TEST_F( AnnounceTest, WithoutAutorecordTheStateChangesButNothingIsRecorded ) {
	fake.SetCvar( "g_autorecord", "0" );
	StartWithPlayers( 2 );
	Join( 0, TEAM_PLAYERS );
	Join( 1, TEAM_PLAYERS );
	// Emptied after the joins, so the final check speaks only for the countdown and its
	// cancelling. The cvar holds back the record commands, while the config string goes on
	// following the match.
	fake.commandText.clear();
	G_Match_LaunchState( MATCH_STATE_COUNTDOWN );
	EXPECT_EQ( fake.configstrings[CS_AUTORECORDSTATE], "start" );
	G_Match_NotReady( Player( 0 ) );   // not ready anyway: the countdown goes on
	Join( 1, TEAM_SPECTATOR );         // a needed player leaves: cancelled
	Frames( 1 );
	EXPECT_EQ( fake.configstrings[CS_AUTORECORDSTATE], "cancel" );
	EXPECT_TRUE( fake.commandText.empty() );
}

}  // namespace
