// The client's matchmaking login against the test server playing the service: the two-step
// login and its polls, the time-outs of both steps, ratings and profile addresses, heartbeats,
// logout with a wait, the ticket in the connect packet, and what the interface reads.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "matchmaker/mm_public.h"
#include "support/http_test_env.h"
#include "unit/client/cl_test_env.h"

namespace {

using testsupport::ClTestEnv;

// Drives the client's matchmaking code against one HTTP test server that the whole suite shares.
// Two clocks are at work: ClTestEnv::Advance moves the test clock that the client's polls and
// time-outs follow, while Pump lets real transfers finish in real time. A typical step is
// therefore a command, Pump, Advance, CL_MM_Frame and Pump again. Results are read from the
// server's request log, the captured prints, the cvars and cls.
class ClientMatchmaking : public ::testing::Test {
protected:
	static void SetUpTestSuite() {
		server_ = new testsupport::HttpTestServer;
		ASSERT_TRUE( server_->Start() );
	}
	static void TearDownTestSuite() {
		delete server_;
		server_ = nullptr;
	}
	void SetUp() override {
		zvrcurl_init();
		MM_Init();
		Cvar_ForceSet( "mm_url", server_->Url( "/mm" ).c_str() );
		// The server outlives the single test, so requests logged by an earlier one are dropped
		// before anything is counted.
		FetchLog( true );
	}
	void TearDown() override {
		// A failed ASSERT can leave a test while the state is still connecting, so the state is
		// put back before the shutdown.
		cls.state = CLSTATE_DISCONNECTED;
		CL_MM_Shutdown( true );   // while the HTTP client still runs
		zvrcurl_cleanup();
		MM_Shutdown();
	}

	// HTTP frames until every transfer has ended (each answer has reached its callback).
	static void Pump() {
		// Real time, not the test clock: a transfer that never ends costs ten seconds instead of
		// hanging the program. Running out of time is not reported here; the caller's checks have
		// to notice it.
		const auto end = std::chrono::steady_clock::now() + std::chrono::seconds( 10 );
		while( zvrcurl_perform() > 0 && std::chrono::steady_clock::now() < end )
			usleep( 1000 );
	}
	static std::string FetchLog( bool clear = false ) { return FetchHttpTestLog( *server_, clear ); }
	// The search resumes one character after a match, so overlapping matches count as well.
	static int Count( const std::string &text, const std::string &needle ) {
		int n = 0;
		for( size_t at = text.find( needle ); at != std::string::npos; at = text.find( needle, at + 1 ) )
			n++;
		return n;
	}
	// EXEC_NOW runs the command before the call returns, so its direct output falls within the
	// capture. Text printed later, when an HTTP answer arrives, needs a capture of its own around
	// Pump.
	static std::string Run( const std::string &cmd ) {
		PrintCapture out;
		Cbuf_ExecuteText( EXEC_NOW, ( cmd + "\n" ).c_str() );
		return out.Text();
	}
	static std::string LastError() {
		char text[256];
		CL_MM_GetLastErrorMessage( text, sizeof( text ) );
		return text;
	}
	// Logs in (password "secret"), polling every 3 s of the test clock; true when logged in.
	static bool LogIn( const char *user = "player" ) {
		Cbuf_ExecuteText( EXEC_NOW, ( std::string( "mm_login " ) + user + " secret\n" ).c_str() );
		Pump();
		// State 1 is a login under way, 2 a finished one and 0 none. The first Pump has completed
		// the first step; the polls then need the test clock to move, for at most 8 rounds or 24
		// s.
		for( int i = 0; i < 8 && CL_MM_GetLoginState() == 1; i++ ) {
			ClTestEnv::Advance( 3000 );
			CL_MM_Frame();
			Pump();
		}
		return CL_MM_GetLoginState() == 2;
	}
	static bool FetchLogHas( const char *needle ) { return FetchLog().find( needle ) != std::string::npos; }

	// A member, so it is built before SetUp and destroyed after TearDown, and the client
	// environment is there for both.
	ClTestEnv env;
	static inline testsupport::HttpTestServer *server_;
};

// Follows one login from the requests sent to the state the rest of the client reads. The session,
// the handle and the ratings expected here must agree with what the test server answers for
// "player".
TEST_F( ClientMatchmaking, TheTwoStepLoginGivesASessionRatingsAndProfiles ) {
	// Developer messages are turned on for the login, so the check that the password is never
	// printed covers them too.
	developer->integer = 1;
	PrintCapture out;
	ASSERT_TRUE( LogIn() );
	developer->integer = 0;
	EXPECT_EQ( cls.mm_session, 5150 );
	EXPECT_STREQ( Cvar_String( "cl_mm_session" ), "5150" );
	EXPECT_TRUE( CL_MM_Initialized() );
	EXPECT_TRUE( CL_MM_CanConnect() );
	EXPECT_EQ( LastError(), "" ) << "a successful login leaves no error";
	const std::string printed = out.Text();
	EXPECT_NE( printed.find( "MM Login: Success, session id 5150\n" ), std::string::npos ) << printed;
	EXPECT_EQ( printed.find( "secret" ), std::string::npos ) << "the password is never printed";

	const std::string log = FetchLog();
	EXPECT_NE( log.find( "\"path\": \"/mm/clogin\", \"fields\": {\"login\": \"player\", \"passwd\": \"secret\"}" ),
		std::string::npos ) << log;
	EXPECT_NE( log.find( "\"path\": \"/mm/clogin\", \"fields\": {\"handle\": \"77\"}" ), std::string::npos ) << log;

	// the second "dm" of the answer updates the first; "ctf" is new, at the head
	ASSERT_TRUE( cls.ratings );
	EXPECT_STREQ( cls.ratings->gametype, "ctf" );
	EXPECT_FLOAT_EQ( cls.ratings->rating, 30.0f );
	ASSERT_TRUE( cls.ratings->next );
	EXPECT_STREQ( cls.ratings->next->gametype, "dm" );
	EXPECT_FLOAT_EQ( cls.ratings->next->rating, 14.0f );
	EXPECT_FLOAT_EQ( cls.ratings->next->deviation, 2.0f );
	EXPECT_EQ( cls.ratings->next->id, 5150 );
	EXPECT_FALSE( cls.ratings->next->next );

	char url[64];
	EXPECT_EQ( CL_MM_GetProfileURL( url, sizeof( url ), false ), 27 );
	EXPECT_STREQ( url, "http://profiles.test/player" );
	CL_MM_GetProfileURL( url, sizeof( url ), true );
	EXPECT_STREQ( url, "http://profiles.test/player.rml" );
	EXPECT_EQ( CL_MM_GetProfileURL( url, 8, false ), 27 ) << "the length, the copy cut to the buffer";
	EXPECT_STREQ( url, "http://" );
	const std::string base = server_->Url( "/kmq/" );
	EXPECT_EQ( CL_MM_GetBaseWebURL( url, sizeof( url ) ), (int)base.size() );
	EXPECT_EQ( url, base );

	EXPECT_EQ( Run( "mm_login player secret" ), "" ) << "a second login is refused without a message";
}

// The user name selects the server's behaviour: this login needs two polls with the same handle,
// so the first answer must not end it.
TEST_F( ClientMatchmaking, APollThatKeepsWaitingIsAskedAgain ) {
	ASSERT_TRUE( LogIn( "patient" ) );
	EXPECT_EQ( Count( FetchLog(), "\"handle\": \"78\"" ), 2 );
}

// Eight rounds are run, one more than the seven polls expected, so an eighth request would show up
// in the count.
TEST_F( ClientMatchmaking, SevenPollsWithoutAnAnswerEndTheLogin ) {
	Run( "mm_login slowpoke secret" );
	Pump();
	// Begun after the first step, so it holds what the polls and the time-out print.
	PrintCapture out;
	for( int i = 0; i < 8; i++ ) {
		ClTestEnv::Advance( 3000 );
		CL_MM_Frame();
		Pump();
	}
	EXPECT_EQ( Count( FetchLog(), "\"handle\": \"79\"" ), 7 );
	EXPECT_NE( out.Text().find( "MM Login: authentication timeout\n" ), std::string::npos ) << out.Text();
	EXPECT_EQ( CL_MM_GetLoginState(), 0 );
	// The stored message is the printed one without its newline.
	EXPECT_EQ( LastError(), "MM Login: authentication timeout" );
}

// Pump is not called, because this address gives no answer and the call would wait out its ten
// seconds. The time-out has to come from the test clock and CL_MM_Frame alone.
TEST_F( ClientMatchmaking, AFirstStepWithoutAnswerEndsAfter15Seconds ) {
	Cvar_ForceSet( "mm_url", server_->Url( "/mm-stall" ).c_str() );
	Run( "mm_login player secret" );
	EXPECT_FALSE( CL_MM_CanConnect() );
	// One millisecond short of the limit the login is still under way; at exactly 15000 ms it
	// ends.
	ClTestEnv::Advance( 14999 );
	CL_MM_Frame();
	EXPECT_EQ( CL_MM_GetLoginState(), 1 );
	ClTestEnv::Advance( 1 );
	PrintCapture out;
	CL_MM_Frame();
	EXPECT_EQ( out.Text(), "MM Login: authentication timeout\n" );
	EXPECT_TRUE( CL_MM_CanConnect() ) << "\"connect\" no longer waits";
	EXPECT_FALSE( CL_MM_WaitForLogin() );
}

TEST_F( ClientMatchmaking, LoginsThatCannotBeginSayWhy ) {
	// Without a password argument the client turns to a saved profile file, and none exists for
	// this user.
	EXPECT_EQ( Run( "mm_login nobody" ), "MM_PasswordRead: Couldnt open file bm9ib2R5.profile\nMM Login: Password error\n" );
	EXPECT_EQ( LastError(), "MM Login: Password error" );

	Run( "mm_login player wrong" );
	// A wrong password is refused by the service's answer, so the capture has to be in place
	// before Pump.
	PrintCapture out;
	Pump();
	EXPECT_EQ( out.Text(), "MM Login: Failed, no session id\n" );

	// The state alone is enough for the refusal; no connection is made.
	cls.state = CLSTATE_CONNECTING;
	EXPECT_EQ( Run( "mm_login player secret" ), "MM Login: Cant login to MM while connected to server\n" );
	cls.state = CLSTATE_DISCONNECTED;

	Cvar_ForceSet( "mm_url", "" );
	EXPECT_EQ( Run( "mm_login player secret" ), "MM Login: the matchmaking service is off (mm_url is empty)\n" );
	EXPECT_EQ( Run( "mm_login player secret" ), "" ) << "said once";
	// Filled beforehand so that the empty result proves the call wrote to the buffer.
	char url[16] = "x";
	EXPECT_EQ( CL_MM_GetBaseWebURL( url, sizeof( url ) ), 0 );
	EXPECT_STREQ( url, "" );
}

// Covers both halves of autologin: what a login saves, and a restart that uses it. The cvar holds
// the user name and the profile file in the game folder holds the password.
TEST_F( ClientMatchmaking, AutologinRemembersTheUserAndThePasswordInAnOwnerOnlyFile ) {
	Cvar_ForceSet( "cl_mm_autologin", "1" );
	Run( "mm_login player secret" );
	Pump();
	EXPECT_STREQ( Cvar_String( "cl_mm_user" ), "player" );
	const std::string profile = env.Core().WriteGameDir() + "/" + mm_passwordFilename( "player" );
	EXPECT_EQ( testsupport::ReadFileBytes( profile ), "secret" );
	struct stat st;
	ASSERT_EQ( stat( profile.c_str(), &st ), 0 );
	// The mask drops the file type bits; 0600 is read and write for the owner and nothing for
	// others.
	EXPECT_EQ( st.st_mode & 0777, 0600u );
	CL_MM_Shutdown( false );

	// a later start logs in with them, no argument given
	FetchLog( true );
	CL_MM_Init();
	EXPECT_EQ( CL_MM_GetLoginState(), 1 );
	Pump();
	// The log was cleared before the restart, since the first login sent the same fields and would
	// satisfy this check by itself.
	EXPECT_NE( FetchLog().find( "{\"login\": \"player\", \"passwd\": \"secret\"}" ), std::string::npos );
}

// The limit applies to the list as a whole, not to a single answer, which is why a second login
// follows the first.
TEST_F( ClientMatchmaking, AtMost64RatingsAreKept ) {
	ASSERT_TRUE( LogIn( "many" ) );
	int count = 0;
	for( const rating_t *r = cls.ratings; r; r = r->next )
		count++;
	EXPECT_EQ( count, 64 );

	// the list outlives a logout: a later login adds no record past the limit
	ASSERT_TRUE( CL_MM_Logout( true ) );
	// This user's answer carries other ratings, yet the full list must stay at 64.
	ASSERT_TRUE( LogIn() );
	count = 0;
	for( const rating_t *r = cls.ratings; r; r = r->next )
		count++;
	EXPECT_EQ( count, 64 );
}

TEST_F( ClientMatchmaking, HeartbeatsEveryThreeMinutesAndLogoutWaitsForTheService ) {
	ASSERT_TRUE( LogIn() );
	// Exactly three minutes is not enough; the heartbeat goes out one millisecond later. The 15 s
	// time-outs differ, as they end on the exact millisecond.
	ClTestEnv::Advance( 180000 );
	CL_MM_Frame();
	EXPECT_FALSE( FetchLogHas( "/mm/chb" ) ) << "not before three minutes have passed";
	ClTestEnv::Advance( 1 );
	CL_MM_Frame();
	Pump();
	EXPECT_NE( FetchLog().find( "\"path\": \"/mm/chb\", \"fields\": {\"csession\": \"5150\"}" ), std::string::npos );

	// Set by hand to reach the refusal; the session stays valid for the real logout below.
	cls.state = CLSTATE_CONNECTED;
	EXPECT_EQ( Run( "mm_logout" ), "MM Logout: can't logout from MM while connected to server\n" );
	cls.state = CLSTATE_DISCONNECTED;
	// No Pump follows: with true the call itself sees the request through, so the log already
	// holds it when it is read.
	EXPECT_TRUE( CL_MM_Logout( true ) );
	EXPECT_FALSE( CL_MM_Initialized() );
	EXPECT_EQ( cls.mm_session, 0 );
	EXPECT_STREQ( Cvar_String( "cl_mm_session" ), "0" );
	EXPECT_NE( FetchLog().find( "\"path\": \"/mm/clogout\", \"fields\": {\"csession\": \"5150\"}" ), std::string::npos );
	EXPECT_EQ( Run( "mm_logout" ), "MM Logout: not logged in\n" );
	char url[64];
	EXPECT_EQ( CL_MM_GetProfileURL( url, sizeof( url ), false ), 0 );
}

// Walks the connection in order: ticket request, challenge, connect packet. Without a login
// CL_MM_Connect declines and the ticket stays 0.
TEST_F( ClientMatchmaking, ALoggedInClientSendsItsTicketInTheConnectPacket ) {
	EXPECT_FALSE( CL_MM_Connect( &env.ServerAddress() ) ) << "not logged in";
	EXPECT_EQ( cls.mm_ticket, 0u );
	ASSERT_TRUE( LogIn() );

	CL_Connect( "127.0.0.1", SOCKET_UDP, &env.ServerAddress() );
	// The client waits in this state for the ticket and asks for a challenge afterwards, once Pump
	// has delivered the answer.
	EXPECT_EQ( cls.state, CLSTATE_GETTICKET );
	Pump();
	EXPECT_EQ( cls.mm_ticket, 31337u );
	EXPECT_NE( FetchLog().find( "\"path\": \"/mm/ccc\", \"fields\": {\"csession\": \"5150\", \"saddr\": \"" +
		std::string( NET_AddressToString( &env.ServerAddress() ) ) + "\"}" ), std::string::npos );

	CL_CheckForResend();
	EXPECT_EQ( env.Received(), ( std::vector<std::string>{ "getchallenge\n" } ) );
	// The test plays the game server here and hands the client its challenge, which the client
	// answers with the connect packet.
	ClTestEnv::Connectionless( &cls.socket_udp, env.ServerAddress(), "challenge 4321" );
	const auto sent = env.Received();
	ASSERT_EQ( sent.size(), 1u );
	EXPECT_EQ( sent[0].rfind( "connect 15 ", 0 ), 0u ) << sent[0];
	EXPECT_NE( sent[0].find( " 4321 \"" ), std::string::npos ) << sent[0];
	EXPECT_NE( sent[0].find( "\\cl_mm_session\\5150" ), std::string::npos ) << sent[0];
	// The last ten characters are the closing quote, a 0, the ticket and the newline, so the
	// ticket must be the final argument.
	EXPECT_EQ( sent[0].substr( sent[0].size() - 10 ), "\" 0 31337\n" ) << sent[0];
	CL_Disconnect( nullptr );
}

// A service that answers the ticket a byte at a time never finishes it: after 15 s the client
// goes on connecting without one, and the late answer changes nothing.
TEST_F( ClientMatchmaking, AConnectTicketThatDoesNotComeEndsAfter15Seconds ) {
	Cvar_ForceSet( "mm_url", server_->Url( "/mm-slowticket" ).c_str() );
	ASSERT_TRUE( LogIn() );
	CL_Connect( "127.0.0.1", SOCKET_UDP, &env.ServerAddress() );
	ASSERT_EQ( cls.state, CLSTATE_GETTICKET );
	// A few steps get the request moving. Pump would spend its ten seconds here, as the answer
	// does not finish.
	for( int i = 0; i < 20; i++ )
		zvrcurl_perform();
	ClTestEnv::Advance( 14999 );
	CL_MM_Frame();
	EXPECT_EQ( cls.state, CLSTATE_GETTICKET );
	ClTestEnv::Advance( 1 );
	PrintCapture out;
	CL_MM_Frame();
	EXPECT_NE( out.Text().find( "MM Connect: ticket timeout\n" ), std::string::npos ) << out.Text();
	// The time-out does not abandon the connection: the client moves on to connecting with a
	// ticket of 0.
	EXPECT_EQ( cls.state, CLSTATE_CONNECTING );
	EXPECT_EQ( cls.mm_ticket, 0u );
	Pump();   // the ticket's request is gone: nothing is left running
	EXPECT_EQ( zvrcurl_perform(), 0 );
	CL_Disconnect( nullptr );
}

}  // namespace
