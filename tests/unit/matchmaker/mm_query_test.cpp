// Matchmaking queries against the test server: form fields, the compressed document, GET
// addresses, reading answers of every JSON type, bad answers, transport failures, and the
// reference-counted table that cancels live queries when the last user leaves.
#include "mm_test_env.h"

#include <string>

// Each test builds a query through the function table, sends it to the test server and runs frames
// until the callback fires. The callback gets an Answer as its custom pointer, notes the outcome
// and runs the test's inspect function while the query can still be read. Checks on the content
// therefore sit in the inspect functions, and checks on success follow the wait. The service
// address has to be set before a query is created, and an Answer must live until its query has
// called back or been cancelled.
struct Answer {
	bool called = false, success = false;
	std::string raw;
	std::function<void( stat_query_api_t *, stat_query_t * )> inspect;
	static void Callback( stat_query_t *query, bool success, void *customp ) {
		Answer *a = (Answer *)customp;
		a->called = true;
		a->success = success;
		if( a->inspect )
			a->inspect( StatQuery_GetAPI(), query );
	}
};

class StatQuery : public MatchmakerFixture {
protected:
	// Sends the query and runs frames until its callback ran.
	void SendAndWait( stat_query_t *query, Answer *answer ) {
		ASSERT_NE( query, nullptr );
		// The callback is attached before sending, so even an early failure reaches the Answer.
		api->SetCallback( query, Answer::Callback, answer );
		api->Send( query );
		ASSERT_TRUE( RunFramesUntil( [&] { return answer->called; } ) );
	}
};

TEST_F( StatQuery, PostSendsFieldsInOrderWithoutDataUnlessADocumentWasBuilt ) {
	SetServiceUrl( Url( "" ) );
	// Both spellings must reach the path "/echo": a missing slash is added and an existing one is
	// not doubled.
	for( const char *name : { "echo", "/echo" } ) {
		stat_query_t *query = api->CreateQuery( name, false );
		api->SetField( query, "name", "value" );
		api->SetField( query, "percent", "100% a&b" );
		Answer answer;
		answer.inspect = []( stat_query_api_t *sq, stat_query_t *q ) {
			// The echo page answers with a JSON description of the request, so what was sent can
			// be read back through the same table.
			stat_query_section_t *fields = sq->GetSection( sq->GetRoot( q ), "fields" );
			EXPECT_STREQ( sq->GetString( fields, "name" ), "value" );
			EXPECT_STREQ( sq->GetString( fields, "percent" ), "100% a&b" ) << "values are sent unchanged";
			EXPECT_EQ( sq->GetSection( fields, "data" ), nullptr ) << "fields only: no data part";
			EXPECT_STREQ( sq->GetString( sq->GetRoot( q ), "path" ), "/echo" );
		};
		SendAndWait( query, &answer );
		EXPECT_TRUE( answer.success ) << name;
	}
}

TEST_F( StatQuery, DocumentTravelsCompressedAndCodedAsData ) {
	SetServiceUrl( Url( "" ) );
	stat_query_t *query = api->CreateQuery( "echo", false );
	api->SetField( query, "ssession", "5" );
	// A null parent places the section at the top of the document.
	stat_query_section_t *match = api->CreateSection( query, nullptr, "match" );
	api->SetString( match, "map", "halls" );
	api->SetNumber( match, "duration", 600 );
	stat_query_section_t *players = api->CreateArray( query, match, "players" );
	// Elements of an array have no names, hence the null.
	stat_query_section_t *player = api->CreateSection( query, players, nullptr );
	api->SetString( player, "name", "one" );
	// Index 0 is the section just created. The next call uses an index without an element and must
	// change nothing, which the null at index 1 confirms in the answer.
	api->SetArrayNumber( players, 0, "score", 12 );
	api->SetArrayString( players, 5, "ghost", "no element: nothing" );
	stat_query_section_t *tags = api->CreateArray( query, nullptr, "tags" );
	api->AddArrayString( tags, "ranked" );
	api->AddArrayNumber( tags, 2.5 );
	Answer answer;
	answer.inspect = []( stat_query_api_t *sq, stat_query_t *q ) {
		stat_query_section_t *doc = sq->GetSection( sq->GetRoot( q ), "document" );
		stat_query_section_t *m = sq->GetSection( doc, "match" );
		EXPECT_STREQ( sq->GetString( m, "map" ), "halls" );
		EXPECT_EQ( sq->GetNumber( m, "duration" ), 600 );
		stat_query_section_t *p = sq->GetArraySection( sq->GetSection( m, "players" ), 0 );
		EXPECT_STREQ( sq->GetString( p, "name" ), "one" );
		EXPECT_EQ( sq->GetNumber( p, "score" ), 12 );
		EXPECT_EQ( sq->GetArraySection( sq->GetSection( m, "players" ), 1 ), nullptr );
		stat_query_section_t *t = sq->GetSection( doc, "tags" );
		EXPECT_STREQ( sq->GetArrayString( t, 0 ), "ranked" );
		EXPECT_EQ( sq->GetArrayNumber( t, 1 ), 2.5 );
		// The form fields travel beside the document and are not merged into it.
		EXPECT_STREQ( sq->GetString( sq->GetSection( sq->GetRoot( q ), "fields" ), "ssession" ), "5" );
	};
	SendAndWait( query, &answer );
	EXPECT_TRUE( answer.success );
}

TEST_F( StatQuery, GetQueryEscapesItsFieldsAndKeepsThePlainAnswer ) {
	SetServiceUrl( Url( "" ) );
	stat_query_t *query = api->CreateQuery( "echo", true );
	api->SetField( query, "a b", "x&y=z" );
	api->SetField( query, "n", "1" );
	api->CreateSection( query, nullptr, "ignored" ); // a GET query never sends a document
	Answer answer;
	answer.inspect = []( stat_query_api_t *sq, stat_query_t *q ) {
		// Names and values are both escaped, so the "&" and "=" inside "x&y=z" cannot be taken for
		// separators. The "&" after the last field stays.
		EXPECT_STREQ( sq->GetString( sq->GetRoot( q ), "query" ), "a%20b=x%26y%3Dz&n=1&" );
		EXPECT_STREQ( sq->GetString( sq->GetRoot( q ), "method" ), "GET" );
	};
	SendAndWait( query, &answer );

	stat_query_t *say = api->CreateQuery( "say", true );
	// The byte 80 at the end separates words like a blank, so the count is 2 and not 3.
	api->SetField( say, "t", "\r\n  two words\x80" );
	Answer plain;
	plain.inspect = []( stat_query_api_t *sq, stat_query_t *q ) {
		EXPECT_EQ( sq->GetRoot( q ), nullptr ) << "text/plain is not parsed";
		int count = -1;
		// Splitting cuts the raw text in place, so a caller that needs the full answer must read
		// it before this call.
		char **words = sq->GetTokenizedResponse( q, &count );
		ASSERT_EQ( count, 2 );
		EXPECT_STREQ( words[0], "two" );
		EXPECT_STREQ( words[1], "words" );
		EXPECT_EQ( words[2], nullptr );
		EXPECT_STREQ( sq->GetRawResponse( q ), "two" ) << "after splitting the raw text reads as the first word";
	};
	SendAndWait( say, &plain );
}

TEST_F( StatQuery, AnswerMembersConvertBetweenNumbersAndTexts ) {
	SetServiceUrl( Url( "" ) );
	stat_query_t *query = api->CreateQuery( "echo", false );
	api->SetField( query, "digits", "42" );
	Answer answer;
	answer.inspect = []( stat_query_api_t *sq, stat_query_t *q ) {
		stat_query_section_t *root = sq->GetRoot( q );
		stat_query_section_t *fields = sq->GetSection( root, "fields" );
		EXPECT_EQ( sq->GetNumber( fields, "digits" ), 42 ) << "a string of digits reads as its number";
		// The capture starts after the successful conversion, so its text comes from the four
		// failing reads below.
		PrintCapture capture;
		EXPECT_EQ( sq->GetNumber( fields, "missing" ), 0 );
		EXPECT_STREQ( sq->GetString( fields, "missing" ), "" );
		// An object has no number value: the read gives 0 and a warning that names the type and
		// the member, so a caller cannot tell this from a real 0 by the result.
		EXPECT_EQ( sq->GetNumber( root, "fields" ), 0 );
		EXPECT_STREQ( sq->GetString( root, "headers" ), "" );
		const std::string text = capture.Text();
		EXPECT_NE( text.find( "^3StatQuery_JsonToNumber: obj == null\n" ), std::string::npos );
		EXPECT_NE( text.find( "^3StatQuery_JsonToString: obj == null\n" ), std::string::npos );
		EXPECT_NE( text.find( "StatQuery: Couldnt cast JSON type cJSON_Object to number (object name fields)\n" ), std::string::npos ) << text;
		EXPECT_NE( text.find( "StatQuery: Couldnt cast JSON type cJSON_Object to string (object name headers)\n" ), std::string::npos ) << text;
	};
	SendAndWait( query, &answer );

	// The service's own answer to a login gives a number member to read as text.
	stat_query_t *login = api->CreateQuery( "/mm/slogin", false );
	api->SetField( login, "authkey", "test-auth-key" );
	Answer logged;
	logged.inspect = []( stat_query_api_t *sq, stat_query_t *q ) {
		// Numbers become text with six decimals, so an id read this way is not a plain integer
		// string.
		EXPECT_STREQ( sq->GetString( sq->GetRoot( q ), "id" ), "4242.000000" );
	};
	SendAndWait( login, &logged );
}

TEST_F( StatQuery, BadAnswersLeaveNoDocumentButStillSucceed ) {
	struct Case { const char *base; bool success; };
	// Success means that the exchange went through, not that the answer was usable. Callers have
	// to check the root for null as well, since each of these answers leaves it null.
	const Case cases[] = {
		{ "/mm-garbage", true },
		{ "/mm-text", true },
		{ "/mm-charset", true },
		{ "/mm-error", true },
		{ "/nowhere", true },
	};
	for( const Case &c : cases ) {
		SetServiceUrl( Url( c.base ) );
		Answer answer;
		answer.inspect = []( stat_query_api_t *sq, stat_query_t *q ) { EXPECT_EQ( sq->GetRoot( q ), nullptr ); };
		SendAndWait( api->CreateQuery( "slogin", false ), &answer );
		EXPECT_EQ( answer.success, c.success ) << c.base;
	}
}

TEST_F( StatQuery, TransportFailureReachesTheCallbackAsFailure ) {
	// Port 1 on this machine is expected to have no listener, so the connection itself fails.
	SetServiceUrl( "http://127.0.0.1:1" );
	PrintCapture capture;
	Answer answer;
	// The wait inside also proves that a failed query still calls back, so a caller is not left
	// hanging.
	SendAndWait( api->CreateQuery( "slogin", false ), &answer );
	EXPECT_FALSE( answer.success );
	EXPECT_NE( capture.Text().find( "StatQuery HTTP error: \"" ), std::string::npos );
}

TEST_F( StatQuery, EmptyServiceAddressMakesNoQueryAndSaysSo ) {
	SetServiceUrl( "" );
	PrintCapture capture;
	EXPECT_EQ( api->CreateQuery( "slogin", false ), nullptr );
	EXPECT_EQ( api->CreateQuery( "slogin", true ), nullptr );
	const std::string text = capture.Text();
	const std::string line = "Matchmaker: mm_url is empty, matchmaking is off\n";
	ASSERT_NE( text.find( line ), std::string::npos );
	// The second search starts one character after the first hit and must find nothing, although
	// two queries were refused.
	EXPECT_EQ( text.find( line, text.find( line ) + 1 ), std::string::npos ) << "said once";
}

// Logins, passwords and server keys go to the service: in clear only to this machine.
TEST_F( StatQuery, AServiceAddressMustBeHttpsUnlessItIsThisMachine ) {
	struct Case {
		const char *url;
		bool used;
	};
	// The host is compared as a whole: "127.0.0.1.mm.invalid" begins like the local address but is
	// a name elsewhere. Addresses of the local network do not count as this machine, the scheme
	// may be in any case, and ftp is refused even locally.
	const Case cases[] = {
		{ "https://mm.invalid/mm", true },
		{ "HTTPS://mm.invalid", true },
		{ "http://127.0.0.1:1/mm", true },
		{ "http://localhost:1/mm", true },
		{ "http://[::1]:1/mm", true },
		{ "http://mm.invalid/mm", false },
		{ "http://192.168.1.5/mm", false },
		{ "http://169.254.1.1/mm", false },
		{ "http://127.0.0.1.mm.invalid/mm", false },
		{ "ftp://127.0.0.1/mm", false },
	};
	for( const Case &c : cases ) {
		SetServiceUrl( c.url );
		// A fresh capture for each address ties the message to that address alone.
		PrintCapture capture;
		stat_query_t *query = api->CreateQuery( "slogin", false );
		EXPECT_EQ( query != nullptr, c.used ) << c.url;
		EXPECT_EQ( capture.Text().find( "is no https:// address" ) != std::string::npos, !c.used ) << c.url << capture.Text();
		// An accepted query is not sent here, so the test destroys it itself.
		if( query )
			api->DestroyQuery( query );
	}
	PrintCapture capture;
	// The last address of the table is still set, so this repeats a refusal that has already been
	// reported.
	EXPECT_EQ( api->CreateQuery( "slogin", false ), nullptr );
	EXPECT_EQ( capture.Text(), "" ) << "the same address is said once";
}

TEST_F( StatQuery, LastShutdownCancelsLiveQueriesAndEmptiesTheTable ) {
	// The fixture already counts as one user. This adds a second, so the shutdown below merely
	// lowers the count and the table stays filled.
	StatQuery_Init();
	EXPECT_EQ( StatQuery_GetAPI(), api );
	StatQuery_Shutdown();
	EXPECT_NE( api->CreateQuery, nullptr ) << "one user is left";

	// This page keeps the request open, so the query is still under way at the shutdown.
	SetServiceUrl( Url( "/mm-stall" ) );
	Answer answer;
	stat_query_t *query = api->CreateQuery( "slogin", false );
	api->SetCallback( query, Answer::Callback, &answer );
	api->Send( query );
	// A query that was created but not sent is live too, and the last shutdown has to deal with it
	// as well.
	api->CreateQuery( "never-sent", false );
	RunFramesFor( 200 );
	StatQuery_Shutdown();
	// The table itself remains and its entries become null, so a kept pointer can still be tested
	// but its functions must not be called.
	EXPECT_EQ( api->CreateQuery, nullptr );
	// These frames give a late callback the chance to show up.
	RunFramesFor( 200 );
	EXPECT_FALSE( answer.called ) << "a cancelled query calls back no more";
	StatQuery_Init(); // for the fixture's own shutdown
}
