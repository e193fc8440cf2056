// Server matchmaking against the test server playing the service: login and its failures,
// heartbeats, ticket confirmation with ratings, local sessions, leaving clients, logout, match
// identifiers and the game's queries.
#include "support/http_test_env.h"
#include "support/sv_unit_env.h"
#include "matchmaker/mm_public.h"
#include "server/sv_mm.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Collects prints and can be read while it goes on collecting.
class LiveCapture {
public:
	LiveCapture() { Begin(); }
	~LiveCapture() { Com_EndRedirect(); }
	// The returned reference stays bound to text_, which grows with later calls; copy it to keep a
	// fixed state.
	const std::string &Text() {
		// Ending the redirect hands the buffered text to Flush, which brings text_ up to date;
		// starting it again lets the capture go on.
		Com_EndRedirect();
		Begin();
		return text_;
	}
	bool Has( const char *needle ) { return Text().find( needle ) != std::string::npos; }

private:
	void Begin() {
		// The buffer is reused after each restart, so it has to begin as an empty string or old
		// text could be delivered twice.
		buffer_[0] = 0;
		Com_BeginRedirect( 1, buffer_, sizeof( buffer_ ), &LiveCapture::Flush, this );
	}
	// The redirect takes a plain function pointer, so the object comes back through extra.
	// Appending matters because one capture is flushed many times.
	static void Flush( int, const char *buffer, const void *extra ) { ( (LiveCapture *)extra )->text_ += buffer; }
	char buffer_[4096];
	std::string text_;
};

struct RatingCall { int entity; std::string gametype; float rating, deviation; };
// Kept outside the fixture because the AddRating replacement is a lambda without captures and
// cannot reach members.
std::vector<RatingCall> ratingCalls;

// Runs the matchmaking code against a local HTTP server that the whole suite shares, while the
// server environment, HTTP client and matchmaker are made anew for each test. Answers arrive only
// as HTTP frames run, so tests start a request and then wait in RunUntil for its effect.
class ServerMatchmaking : public ::testing::Test {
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
		// The environment comes first because the cvars and the ge table used below belong to it,
		// and TearDown releases it last for the same reason.
		env_ = std::make_unique<testsupport::SvUnitEnv>();
		zvrcurl_init();
		MM_Init();
		Cvar_ForceSet( "mm_url", server_->Url( "/mm" ).c_str() );
		ratingCalls.clear();
		// Records the ratings instead of passing them to a game, with the entity as a number:
		// client slot 0 appears as 1.
		ge->AddRating = []( edict_t *ent, const char *gametype, float rating, float deviation ) {
			ratingCalls.push_back( { SV_NUM_FOR_EDICT( ent ), gametype, rating, deviation } );
			return (clientRating_t *)nullptr;
		};
		// The HTTP server outlives a single test, so its log is emptied to keep earlier requests
		// from matching.
		FetchLog( true );
	}
	void TearDown() override {
		SV_MM_Shutdown( true ); // while the HTTP client still runs
		zvrcurl_cleanup();
		MM_Shutdown();
		env_.reset();
	}

	// Gives back whether the condition came true within the limit, so a missing answer ends as a
	// failed assertion and not as a hang.
	static bool RunUntil( const std::function<bool()> &done, int limitMs = 10000 ) {
		return RunHttpFramesUntil( done, limitMs );
	}
	// Every request the service saw since the last clearing, as JSON text.
	static std::string FetchLog( bool clear = false ) {
		// The callback writes to this local variable, so the function waits for the request before
		// it returns. That wait runs HTTP frames, so other pending requests move on too.
		bool done = false;
		zvrcurl_req_t *req = zvrcurl_create( "%s", server_->Url( clear ? "/log?clear=1" : "/log" ).c_str() );
		zvrcurl_stream_callbacks( req, nullptr, []( zvrcurl_req_t *, int, void *p ) { *(bool *)p = true; }, &done );
		zvrcurl_start( req );
		RunUntil( [&] { return done; } );
		const std::string text = ReadHttpBody( req );
		zvrcurl_delete( req );
		return text;
	}
	void LogIn( const char *key = "test-auth-key" ) {
		// The key has to be set before the frame that sees matchmaking enabled; a key set
		// afterwards starts no login.
		Cvar_ForceSet( "sv_mm_authkey", key );
		Cvar_ForceSet( "sv_mm_enable", "1" );
		SV_MM_Frame();
		// A failed login sets sv_mm_enable back to 0, so this wait ends on success and on failure
		// alike.
		RunUntil( [] { return SV_MM_Initialized() || !Cvar_Integer( "sv_mm_enable" ); } );
	}
	// Connects slot i from loopback with the session the service is asked to confirm.
	client_t *Connect( int i, unsigned ticket, int session, int *result ) {
		client_t *cl = env_->Client( i );
		netadr_t loopback;
		NET_InitAddress( &loopback, NETADDR_LOOPBACK );
		*result = SV_MM_ClientConnect( &loopback, cl->userinfo, ticket, session );
		// The session has to be stored in the client, because the service's later answer is
		// matched to a client by it. *result holds only the immediate value, before that answer.
		cl->mm_session = *result;
		return cl;
	}

	std::unique_ptr<testsupport::SvUnitEnv> env_;
	static inline testsupport::HttpTestServer *server_;
};

TEST_F( ServerMatchmaking, LogsInSendsHeartbeatsAndNeverShowsTheKey ) {
	// Developer prints are switched on so that the check for the key covers them too.
	developer = Cvar_Get( "developer", "1", 0 );
	Cvar_ForceSet( "sv_port", "45999" );
	LiveCapture capture;
	LogIn();
	developer = nullptr;
	ASSERT_TRUE( SV_MM_Initialized() );
	SV_MM_Heartbeat();
	RunUntil( [] { return FetchLog().find( "/mm/shb" ) != std::string::npos; } );
	// A copy, so the checks below work on one fixed state of the captured text.
	const std::string text = capture.Text();
	EXPECT_NE( text.find( "SV_MM_Login: Success, session id 4242\n" ), std::string::npos ) << text;
	EXPECT_EQ( text.find( "test-auth-key" ), std::string::npos ) << "the key is never printed";

	const std::string log = FetchLog();
	// The expected text stops before the host name's value, which depends on the setup.
	EXPECT_NE( log.find( "\"path\": \"/mm/slogin\", \"fields\": {\"authkey\": \"test-auth-key\", \"port\": \"45999\", \"hostname\": " ),
		std::string::npos ) << log;
	EXPECT_NE( log.find( "\"demos_baseurl\": " ), std::string::npos ) << log;
	EXPECT_NE( log.find( "\"path\": \"/mm/shb\", \"fields\": {\"ssession\": \"4242\"}" ), std::string::npos ) << log;
	cvar_t *key = Cvar_Find( "sv_mm_authkey" );
	EXPECT_TRUE( key->flags & CVAR_CREDENTIAL );
	// Without the archive flag the key is not saved with the archived cvars.
	EXPECT_FALSE( key->flags & CVAR_ARCHIVE );
}

TEST_F( ServerMatchmaking, FailedLoginsTurnMatchmakingOff ) {
	struct Case { const char *base; const char *key; const char *line; };
	// The base selects how the service misbehaves. The empty one leads to a local port where no
	// answer is expected, so the request itself fails and the line comes from SV_MM_Login_Done.
	const Case cases[] = {
		{ "/mm", "wrong-key", "SV_MM_Login: Failed, no session id\n" },
		{ "/mm-empty", "test-auth-key", "SV_MM_Login: Failed, no session id\n" },
		{ "/mm-garbage", "test-auth-key", "SV_MM_Login: Failed to parse data\n" },
		{ "/mm-text", "test-auth-key", "SV_MM_Login: Failed to parse data\n" },
		{ "/mm-error", "test-auth-key", "SV_MM_Login: Failed to parse data\n" },
		{ "", "test-auth-key", "SV_MM_Login_Done: Error\n" },
	};
	for( const Case &c : cases ) {
		Cvar_ForceSet( "mm_url", c.base[0] ? server_->Url( c.base ).c_str() : "http://127.0.0.1:1" );
		LiveCapture capture;
		// LogIn enables matchmaking again, which is needed because the previous case turned it
		// off.
		LogIn( c.key );
		EXPECT_FALSE( SV_MM_Initialized() ) << c.base;
		EXPECT_EQ( Cvar_Integer( "sv_mm_enable" ), 0 ) << c.base;
		EXPECT_NE( capture.Text().find( c.line ), std::string::npos ) << c.base << ": " << capture.Text();
	}
}

TEST_F( ServerMatchmaking, EmptyKeyInTheFirstFrameNeverLogsIn ) {
	Cvar_ForceSet( "sv_mm_enable", "1" );
	SV_MM_Frame();
	Cvar_ForceSet( "sv_mm_authkey", "test-auth-key" );
	SV_MM_Frame();
	// A request that must not happen cannot be waited for, so the test gives it a fixed 300 ms to
	// show up.
	RunHttpFramesFor( 300 );
	EXPECT_FALSE( SV_MM_Initialized() );
	EXPECT_EQ( FetchLog().find( "slogin" ), std::string::npos );
}

TEST_F( ServerMatchmaking, ConfirmedClientGetsLoginAndRatings ) {
	LogIn();
	int result;
	client_t *cl = Connect( 0, 1, 77, &result );
	EXPECT_EQ( result, 77 ) << "the client's own session until the service answers";
	LiveCapture capture;
	// The answer is handled while frames run; this print shows that it has been processed, so the
	// login name and ratings can be checked.
	ASSERT_TRUE( RunUntil( [&] { return capture.Text().find( "with session id" ) != std::string::npos; } ) );
	EXPECT_EQ( cl->mm_session, 77 );
	EXPECT_STREQ( Info_ValueForKey( cl->userinfo, "cl_mm_login" ), "player77" );
	ASSERT_EQ( ratingCalls.size(), 2u );
	// Slot 0 is entity 1, since entity 0 is the world.
	EXPECT_EQ( ratingCalls[0].entity, 1 );
	EXPECT_EQ( ratingCalls[0].gametype, "dm" );
	EXPECT_FLOAT_EQ( ratingCalls[0].rating, 12.5f );
	EXPECT_FLOAT_EQ( ratingCalls[0].deviation, 2.25f );
	EXPECT_EQ( ratingCalls[1].gametype, "ctf" );
	EXPECT_NE( FetchLog().find( "\"fields\": {\"ssession\": \"4242\", \"cticket\": \"1\", \"csession\": \"77\", \"cip\": \"" ),
		std::string::npos );

	// The game state given here is what the disconnect report carries as gameon, so true appears
	// as "1".
	SV_MM_GameState( true );
	SV_MM_ClientDisconnect( cl );
	ASSERT_TRUE( RunUntil( [&] { return capture.Text().find( "SV_MM_ClientDisconnect: Acknowledged 77\n" ) != std::string::npos; } ) );
	EXPECT_NE( FetchLog().find( "\"fields\": {\"ssession\": \"4242\", \"csession\": \"77\", \"gameon\": \"1\"}" ), std::string::npos );
}

// Puts the query table's readers back however a test that replaced some of them ends.
struct ReaderGuard {
	// api has to be declared before saved, because members are initialised in declaration order
	// and saved copies through it.
	stat_query_api_t *api = StatQuery_GetAPI();
	const stat_query_api_t saved = *api;
	~ReaderGuard() { *api = saved; }
};

TEST_F( ServerMatchmaking, SessionNumbersOutOfRangeAreNoSession ) {
	// Static, because the replaced reader is a lambda without captures and can use only variables
	// of static duration.
	static double id;
	ReaderGuard guard;
	guard.api->GetNumber = []( stat_query_section_t *, const char * ) { return id; };
	// 2147483648 is one above the largest 32-bit int. Converting it, or an infinity or NAN, to int
	// is undefined, so the range has to be checked on the double; a value outside it counts as no
	// session.
	for( double value : { 1e300, -1e300, 2147483648.0, (double)NAN, (double)INFINITY } ) {
		id = value;
		LiveCapture capture;
		LogIn();
		EXPECT_FALSE( SV_MM_Initialized() ) << value;
		EXPECT_NE( capture.Text().find( "SV_MM_Login: Failed, no session id\n" ), std::string::npos ) << value;
	}
}

TEST_F( ServerMatchmaking, EndlessRatingsListIsCut ) {
	LogIn();
	static stat_query_section_t *( *realItem )( stat_query_section_t *, int );
	ReaderGuard guard;
	// Taken from the saved table, so the replacement below calls the real reader and not itself.
	realItem = guard.saved.GetArraySection;
	// every index answers with the first rating, as a huge list would
	guard.api->GetArraySection = []( stat_query_section_t *array, int idx ) {
		// The list ends at 100000, so a reader without a limit fails the size check below instead
		// of looping forever.
		return idx < 100000 ? realItem( array, 0 ) : nullptr;
	};
	int result;
	Connect( 0, 1, 77, &result );
	LiveCapture capture;
	ASSERT_TRUE( RunUntil( [&] { return capture.Text().find( "with session id" ) != std::string::npos; } ) );
	EXPECT_FALSE( ratingCalls.empty() );
	// 64 is the most ratings taken from one answer, however long the list is.
	EXPECT_LE( ratingCalls.size(), 64u );
}

TEST_F( ServerMatchmaking, UnconfirmedClientsPlayUnderLocalSessions ) {
	LogIn();
	LiveCapture capture;
	int result;
	// Local sessions are negative and count down from -1: the three clients here get -1, -2 and
	// -3, and the mismatch below gets -4.
	client_t *anon = Connect( 0, 0, 0, &result );
	EXPECT_EQ( result, -1 );
	Connect( 1, 0, 55, &result );
	EXPECT_EQ( result, -2 ) << "a session without a ticket is anonymous";
	EXPECT_NE( capture.Text().find( "SV_MM_ClientConnect: Logged-in client didnt declare ticket, marking as anonymous\n" ), std::string::npos );
	Connect( 2, 0, -9, &result );
	EXPECT_EQ( result, -3 ) << "a client cannot claim a local session";

	// With ticket 2 the service answers 61 for the claimed 60. The client keeps 60 until then and
	// is moved to a local session instead of being dropped.
	client_t *mismatch = Connect( 3, 2, 60, &result );
	EXPECT_EQ( result, 60 );
	ASSERT_TRUE( RunUntil( [&] { return capture.Text().find( "Forcing local_session" ) != std::string::npos; } ) );
	EXPECT_NE( capture.Text().find( "SV_MM_ClientConnect: Session-id doesnt match 61 -> 60\n" ), std::string::npos );
	EXPECT_EQ( mismatch->mm_session, -4 );
	// The userinfo has to follow mm_session, or the two would name different sessions.
	EXPECT_STREQ( Info_ValueForKey( mismatch->userinfo, "cl_mm_session" ), "-4" );

	// Clears the connect requests, so that what the log shows next comes from the disconnect.
	FetchLog( true );
	SV_MM_ClientDisconnect( anon );
	RunHttpFramesFor( 200 );
	EXPECT_EQ( FetchLog().find( "/mm/scd" ), std::string::npos ) << "a local session leaves without a report";
}

TEST_F( ServerMatchmaking, LocalSessionsSkipNumbersInUse ) {
	LogIn();
	// Set by hand, so the generator has to look at the clients' sessions to find -3 as the first
	// free number.
	env_->Client( 0 )->mm_session = -1;
	env_->Client( 1 )->mm_session = -2;
	EXPECT_EQ( SV_MM_GenerateLocalSession(), -3 );
	EXPECT_EQ( SV_MM_ClientForSession( -2 ), &svs.clients[1] );
	EXPECT_EQ( SV_MM_ClientForSession( -7 ), nullptr );
}

TEST_F( ServerMatchmaking, LoginOnlyServerRefusesAnonymousAndUnconfirmedClients ) {
	LogIn();
	Cvar_ForceSet( "sv_mm_loginonly", "1" );
	int result;
	LiveCapture capture;
	Connect( 0, 0, 0, &result );
	// 0 means refused; an accepted client gets a positive session or a negative local one.
	EXPECT_EQ( result, 0 );
	Connect( 1, 0, 55, &result );
	EXPECT_EQ( result, 0 ) << "a ticket of 0 does not pass";
	EXPECT_NE( capture.Text().find( "SV_MM_ClientConnect: Login-only\n" ), std::string::npos );

	// A ticket and a session let the client in provisionally with 70. On a login-only server, an
	// answer that does not confirm them ends in a drop, not in a local session.
	client_t *cl = Connect( 2, 2, 70, &result );
	EXPECT_EQ( result, 70 );
	ASSERT_TRUE( RunUntil( [&] { return cl->state == CS_ZOMBIE || cl->state == CS_FREE; } ) ) << "dropped once the service disagrees";
}

TEST_F( ServerMatchmaking, AnswerForALeftClientIsIgnored ) {
	LogIn();
	int result;
	client_t *cl = Connect( 0, 1, 77, &result );
	// The slot is freed while the request is still out, so the answer finds no client with session
	// 77.
	cl->state = CS_FREE;
	LiveCapture capture;
	ASSERT_TRUE( RunUntil( [&] { return capture.Text().find( "SV_MM_ClientConnect: Couldnt find client with session-id 77\n" ) != std::string::npos; } ) );
	EXPECT_TRUE( ratingCalls.empty() );

	// A newcomer claiming the same session from elsewhere does not take another's answer.
	client_t *other = Connect( 1, 1, 78, &result );
	// The address changes after the request went out. The session still matches, so only a check
	// of the address can keep the answer from this client.
	NET_StringToAddress( "127.0.0.2:27000", &other->netchan.remoteAddress );
	ASSERT_TRUE( RunUntil( [&] { return capture.Text().find( "session-id 78\n" ) != std::string::npos; } ) );
	EXPECT_TRUE( ratingCalls.empty() );
}

TEST_F( ServerMatchmaking, LogoutByCvarThenShutdownInTheNextFrame ) {
	LogIn();
	LiveCapture capture;
	Cvar_ForceSet( "sv_mm_enable", "0" );
	// This frame only starts the logout; the shutdown follows in the first frame after the service
	// has answered.
	SV_MM_Frame();
	EXPECT_TRUE( SV_MM_Initialized() ) << "still logged in while the logout is pending";
	ASSERT_TRUE( RunUntil( [&] { return capture.Text().find( "SV_MM_Logout: Loggin off..\n" ) != std::string::npos; } ) );
	SV_MM_Frame();
	EXPECT_FALSE( SV_MM_Initialized() );
	EXPECT_NE( capture.Text().find( "SV_MM_Shutdown..\n" ), std::string::npos );
	EXPECT_NE( FetchLog().find( "\"path\": \"/mm/slogout\", \"fields\": {\"ssession\": \"4242\"}" ), std::string::npos );

	LogIn();
	EXPECT_TRUE( SV_MM_Initialized() ) << "a later login works again";
}

TEST_F( ServerMatchmaking, ShutdownWaitsForTheLogoutAtMostThreeSeconds ) {
	for( const char *base : { "/mm", "/mm-stall" } ) {
		Cvar_ForceSet( "mm_url", server_->Url( "/mm" ).c_str() );
		LogIn();
		ASSERT_TRUE( SV_MM_Initialized() );
		// The address is switched after a good login, so the stall hits only the logout.
		Cvar_ForceSet( "mm_url", server_->Url( base ).c_str() );
		LiveCapture capture;
		SV_MM_Shutdown( true );
		// strcmp gives nonzero for "/mm-stall", so that case expects the failure line. In both
		// cases the session is gone afterwards.
		const char *line = strcmp( base, "/mm" ) ? "SV_MM_Logout: Failed to force logout\n" : "SV_MM_Logout: force logout successful\n";
		EXPECT_NE( capture.Text().find( line ), std::string::npos ) << base;
		EXPECT_FALSE( SV_MM_Initialized() );
		SV_MM_Init(); // the server's own start takes the query service again
	}
}

TEST_F( ServerMatchmaking, MatchIdentifierAndGameQueriesCarryTheSession ) {
	LogIn();
	// The callback cannot capture, so the result goes into a static, which is cleared first
	// because it keeps its value between runs.
	static std::string uuid;
	uuid.clear();
	SV_MM_GetMatchUUID( []( const char *id ) { uuid = id; } );
	ASSERT_TRUE( RunUntil( [] { return !uuid.empty(); } ) );
	EXPECT_EQ( uuid, "0123456789abcdef0123456789abcdef0123" );

	stat_query_api_t *api = StatQuery_GetAPI();
	// The base loses its "/mm" part, so the "echo" query goes to the server's root.
	Cvar_ForceSet( "mm_url", server_->Url( "" ).c_str() );
	stat_query_t *query = api->CreateQuery( "echo", false );
	api->SetField( query, "match", "report" );
	static bool answered;
	answered = false;
	api->SetCallback( query, []( stat_query_t *, bool, void * ) { answered = true; }, nullptr );
	// Sending adds the server's session after the fields already set, which is why ssession
	// follows match in the log.
	SV_MM_SendQuery( query );
	ASSERT_TRUE( RunUntil( [] { return answered; } ) );
	EXPECT_NE( FetchLog().find( "\"fields\": {\"match\": \"report\", \"ssession\": \"4242\"}" ), std::string::npos );
}

} // namespace

// The game sends its match reports through the table its import slot hands out.
TEST( ServerGameImports, HandTheGameTheQueryTable ) {
	game_imports_t gi;
	SV_FillGameImports( &gi );
	ASSERT_NE( gi.GetStatQueryAPI, nullptr );
	// The same pointer, not a copy: the game and the server work through one table, so a replaced
	// reader affects both.
	EXPECT_EQ( gi.GetStatQueryAPI(), StatQuery_GetAPI() );
}
