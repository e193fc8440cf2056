// The HTTP client against the loopback test server: buffered and callback bodies, sizes, HTTP
// errors, time-outs, the transfer limit, pausing, form posts, headers, proxies, escaping, and the
// limits of addresses a peer named.
#include "support/http_test_env.h"
#include "qcommon/net/http_local.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

// Takes requests through creation, options, start and deletion, running frames until the done
// callback has stored a result. A result is the HTTP status when the transfer finished, a negated
// curl code when it failed, or the time-out status. Without a read callback the body is buffered
// in the request and read from it later; with one it arrives in chunks. Peer requests add a reach,
// which decides what hosts may be connected to. Requests must be deleted by their owner, as even a
// finished one keeps its transfer place.
struct DoneLog {
	std::vector<int> results;
	static void Done( zvrcurl_req_t *, int status, void *custom ) { ( (DoneLog *)custom )->results.push_back( status ); }
};

static std::string ReadAll( zvrcurl_req_t *req ) {
	return ReadHttpBody( req );
}

class HttpClient : public HttpFixture {
protected:
	zvrcurl_req_t *Start( const std::string &path, DoneLog *log, int timeout = 15 ) {
		// The address is passed as an argument because zvrcurl_create takes a format string, and
		// an address may contain percent signs.
		zvrcurl_req_t *req = zvrcurl_create( "%s", Url( path ).c_str() );
		EXPECT_NE( req, nullptr );
		zvrcurl_set_timeout( req, timeout );
		// With no read callback the body is kept in the request until zvrcurl_read takes it.
		zvrcurl_stream_callbacks( req, nullptr, DoneLog::Done, log );
		zvrcurl_start( req );
		return req;
	}
	static bool Ended( const DoneLog &log ) { return !log.results.empty(); }
};

TEST_F( HttpClient, BufferedBodyArrivesWithSizeAndResponseCode ) {
	DoneLog log;
	zvrcurl_req_t *req = Start( "/hello", &log );
	EXPECT_EQ( zvrcurl_getsize( req, nullptr ), 0u ) << "a queued request is not waited for";
	zvrcurl_perform();
	size_t received = 0;
	// One perform has moved the request from queued to running, and now zvrcurl_getsize waits for
	// the announced size, so no frames are needed before it.
	EXPECT_EQ( zvrcurl_getsize( req, &received ), 11u );
	ASSERT_TRUE( RunFramesUntil( [&] { return Ended( log ); } ) );
	EXPECT_EQ( log.results, std::vector<int>{ 200 } );
	EXPECT_EQ( zvrcurl_status( req ), ZVRCURL_STATUS_FINISHED );
	EXPECT_STREQ( zvrcurl_get_content_type( req ), "text/plain" );
	EXPECT_STREQ( zvrcurl_getip( req ), "127.0.0.1" );
	EXPECT_EQ( zvrcurl_tell( req ), 11u );
	char buf[8];
	EXPECT_EQ( zvrcurl_read( req, buf, 5 ), 5u );
	EXPECT_EQ( zvrcurl_tell( req ), 6u ) << "tell counts down from the announced size";
	EXPECT_FALSE( zvrcurl_eof( req ) );
	// The buffer has room for 8 but just 6 of the 11 bytes are left; the terminator goes behind
	// them.
	EXPECT_EQ( zvrcurl_read( req, buf, sizeof( buf ) ), 6u );
	EXPECT_STREQ( buf, " world" ) << "a short read is terminated";
	EXPECT_TRUE( zvrcurl_eof( req ) );
	zvrcurl_delete( req );
}

TEST_F( HttpClient, ChunkedBodyHasNoTotalAndTellCountsReceivedBytes ) {
	DoneLog log;
	zvrcurl_req_t *req = Start( "/chunked", &log );
	ASSERT_TRUE( RunFramesUntil( [&] { return Ended( log ); } ) );
	size_t received = 0;
	// A chunked answer announces no length, so the total stays 0 and the received count is the one
	// to use.
	EXPECT_EQ( zvrcurl_getsize( req, &received ), 0u );
	EXPECT_EQ( received, 11u );
	EXPECT_EQ( zvrcurl_tell( req ), 11u );
	EXPECT_EQ( ReadAll( req ), "hello world" );
	zvrcurl_delete( req );
}

TEST_F( HttpClient, HttpErrorsAndRedirectsFinishNormally ) {
	struct Case { const char *path; int result; const char *effective; };
	// An HTTP error status is a normal result here, and the request counts as finished. After
	// redirects the effective address is the last one visited.
	const Case cases[] = {
		{ "/status/404", 404, "/status/404" },
		{ "/status/500", 500, "/status/500" },
		{ "/redirect/3", 200, "/redirect/0" },
	};
	for( const Case &c : cases ) {
		DoneLog log;
		zvrcurl_req_t *req = Start( c.path, &log );
		ASSERT_TRUE( RunFramesUntil( [&] { return Ended( log ); } ) ) << c.path;
		EXPECT_EQ( log.results, std::vector<int>{ c.result } ) << c.path;
		EXPECT_EQ( zvrcurl_status( req ), ZVRCURL_STATUS_FINISHED ) << c.path;
		EXPECT_EQ( zvrcurl_get_effective_url( req ), Url( c.effective ) ) << c.path;
		zvrcurl_delete( req );
	}
}

// The size is the final answer's: a redirect's own body (and its length) is not the file's.
TEST_F( HttpClient, TheSizeAfterARedirectIsTheFinalAnswers ) {
	struct Case { const char *path; size_t size; const char *body; };
	const Case cases[] = {
		{ "/moved/bytes/0", 0, "" },
		{ "/moved/hello", 11, "hello world" },
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.path );
		DoneLog log;
		zvrcurl_req_t *req = Start( c.path, &log );
		ASSERT_TRUE( RunFramesUntil( [&] { return Ended( log ); } ) );
		EXPECT_EQ( log.results, std::vector<int>{ 200 } );
		// Adding 6 skips "/moved", so "/moved/hello" is expected to end at "/hello".
		EXPECT_EQ( zvrcurl_get_effective_url( req ), Url( c.path + 6 ) );
		// The start value of 99 shows that a count of zero was really written for the empty file.
		size_t received = 99;
		EXPECT_EQ( zvrcurl_getsize( req, &received ), c.size );
		EXPECT_EQ( received, c.size );
		EXPECT_EQ( zvrcurl_tell( req ), c.size );
		// An empty body is at its end before anything was read, the other one only after ReadAll.
		EXPECT_EQ( zvrcurl_eof( req ), c.size == 0 );
		EXPECT_EQ( ReadAll( req ), c.body );
		EXPECT_TRUE( zvrcurl_eof( req ) );
		zvrcurl_delete( req );
	}
}

TEST_F( HttpClient, RefusedConnectionFailsWithTheNegatedCurlCode ) {
	DoneLog log;
	// Nothing is expected to listen on port 1, so the connection is refused at once; curl's code 7
	// arrives as -7, and there is no response code.
	zvrcurl_req_t *req = zvrcurl_create( "http://127.0.0.1:1/x" );
	zvrcurl_stream_callbacks( req, nullptr, DoneLog::Done, &log );
	zvrcurl_start( req );
	ASSERT_TRUE( RunFramesUntil( [&] { return Ended( log ); } ) );
	EXPECT_EQ( log.results, std::vector<int>{ -7 } ); // could not connect
	EXPECT_EQ( zvrcurl_response_code( req ), -1 );
	EXPECT_TRUE( zvrcurl_eof( req ) );
	EXPECT_NE( std::string( zvrcurl_errorstr( -7 ) ), "" );
	zvrcurl_delete( req );
}

TEST_F( HttpClient, TimeOutReportsOnceAndStopsTheTransfer ) {
	DoneLog log;
	// The time-out of one second expires well before the server's stall of three seconds is over.
	zvrcurl_req_t *req = Start( "/stall/3", &log, 1 );
	ASSERT_TRUE( RunFramesUntil( [&] { return Ended( log ); } ) );
	EXPECT_EQ( log.results, std::vector<int>{ ZVRCURL_STATUS_TIMEDOUT } );
	EXPECT_EQ( zvrcurl_response_code( req ), -1 );
	char buf[16];
	EXPECT_EQ( zvrcurl_read( req, buf, sizeof( buf ) ), 0u ) << "a failed request reads nothing";
	RunFramesFor( 3500 ); // past the end of the stalled answer
	EXPECT_EQ( log.results.size(), 1u ) << "the done callback runs once";
	zvrcurl_delete( req );
}

TEST_F( HttpClient, WithoutTimeOutAStalledRequestWaits ) {
	DoneLog log;
	// A time-out of 0 means none: after 1.5 seconds of silence the request is still running, and
	// it is deleted in that state.
	zvrcurl_req_t *req = Start( "/stall/2", &log, 0 );
	RunFramesFor( 1500 );
	EXPECT_TRUE( log.results.empty() );
	EXPECT_EQ( zvrcurl_status( req ), ZVRCURL_STATUS_RUNNING );
	zvrcurl_delete( req );
}

TEST_F( HttpClient, FifthRequestWaitsUntilOneOfFourIsDeleted ) {
	DoneLog logs[5];
	zvrcurl_req_t *reqs[5];
	for( int i = 0; i < 5; i++ )
		reqs[i] = Start( "/hello", &logs[i] );
	ASSERT_TRUE( RunFramesUntil( [&] { return Ended( logs[0] ) && Ended( logs[1] ) && Ended( logs[2] ) && Ended( logs[3] ); } ) );
	// Extra frames give the fifth request the chance to start too early, which the next check
	// would notice.
	RunFramesFor( 200 );
	EXPECT_EQ( zvrcurl_status( reqs[4] ), ZVRCURL_STATUS_QUEUED ) << "finished requests still hold their places";
	zvrcurl_delete( reqs[0] );
	ASSERT_TRUE( RunFramesUntil( [&] { return Ended( logs[4] ); } ) );
	EXPECT_EQ( ReadAll( reqs[4] ), "hello world" );
	// The loop starts at 1 because the first request was deleted above to make room.
	for( int i = 1; i < 5; i++ )
		zvrcurl_delete( reqs[i] );
}

TEST_F( HttpClient, LargeBufferedBodyPausesAndResumesWhenRead ) {
	const size_t size = 2 * 1024 * 1024;
	DoneLog log;
	zvrcurl_req_t *req = zvrcurl_create( "%s", Url( "/bytes/" + std::to_string( size ) ).c_str() );
	// Without the file limits the default cap of 262144 bytes would fail this body of 2097152
	// before it could pause.
	zvrcurl_set_limits( req, ZVRCURL_FILE_MAX_BYTES, ZVRCURL_FILE_MAX_SECONDS );
	zvrcurl_stream_callbacks( req, nullptr, DoneLog::Done, &log );
	zvrcurl_start( req );
	size_t received = 0;
	// zvrcurl_getsize is called for its second result, the bytes received so far; the condition
	// holds once the unread limit is reached.
	ASSERT_TRUE( RunFramesUntil( [&] { zvrcurl_getsize( req, &received ); return received >= ZVRCURL_PAUSE_UNREAD; } ) );
	RunFramesFor( 300 );
	zvrcurl_getsize( req, &received );
	EXPECT_LT( received, size ) << "the unread limit pauses the transfer";
	std::string body( size, '\0' );
	// The read asks for more than can be buffered unread, so it has to resume the transfer itself
	// and keep receiving until the buffer is full.
	ASSERT_EQ( zvrcurl_read( req, &body[0], size ), size ) << "one read larger than the unread limit";
	// Checking every 4099th byte is enough to catch a lost or repeated chunk, since byte i must be
	// i % 251; byte 4099, for example, is 83.
	for( size_t i = 0; i < size; i += 4099 )
		ASSERT_EQ( (unsigned char)body[i], i % 251 ) << "byte " << i;
	ASSERT_TRUE( RunFramesUntil( [&] { return Ended( log ); } ) );
	EXPECT_EQ( log.results, std::vector<int>{ 200 } );
	zvrcurl_delete( req );
}

// A paused request whose owner never reads must not keep one of the transfer places for good.
TEST_F( HttpClient, APausedRequestNobodyReadsTimesOut ) {
	DoneLog log;
	zvrcurl_req_t *req = zvrcurl_create( "%s", Url( "/bytes/2097152" ).c_str() );
	zvrcurl_set_limits( req, ZVRCURL_FILE_MAX_BYTES, ZVRCURL_FILE_MAX_SECONDS );
	zvrcurl_stream_callbacks( req, nullptr, DoneLog::Done, &log );
	zvrcurl_start( req );
	size_t received = 0;
	ASSERT_TRUE( RunFramesUntil( [&] { zvrcurl_getsize( req, &received ); return received >= ZVRCURL_PAUSE_UNREAD; } ) );
	// The time-out is shortened only after the pause has begun, so it measures the time without a
	// read and not the download.
	zvrcurl_set_timeout( req, 1 );
	ASSERT_TRUE( RunFramesUntil( [&] { return Ended( log ); } ) ) << "still paused";
	EXPECT_EQ( log.results, std::vector<int>{ ZVRCURL_STATUS_TIMEDOUT } );
	zvrcurl_delete( req );
}

// A service's answer is small: a huge one ends at the cap, and one that trickles in ends at the
// time limit however often a byte arrives.
TEST_F( HttpClient, EveryRequestEndsAtItsSizeCapAndTimeLimit ) {
	{
		DoneLog log;
		PrintCapture capture;
		// One byte over the cap, 262145, fails with curl's write error 23; the next block shows
		// that exactly 262144 is accepted.
		zvrcurl_req_t *req = Start( "/bytes/" + std::to_string( ZVRCURL_ANSWER_MAX_BYTES + 1 ), &log );
		ASSERT_TRUE( RunFramesUntil( [&] { return Ended( log ); } ) );
		EXPECT_EQ( log.results, std::vector<int>{ -23 } ) << "a write error";
		EXPECT_NE( capture.Text().find( "larger than 262144 bytes" ), std::string::npos ) << capture.Text();
		zvrcurl_delete( req );
	}
	{
		DoneLog log;
		zvrcurl_req_t *req = Start( "/bytes/" + std::to_string( ZVRCURL_ANSWER_MAX_BYTES ), &log );
		ASSERT_TRUE( RunFramesUntil( [&] { return Ended( log ); } ) );
		EXPECT_EQ( log.results, std::vector<int>{ 200 } ) << "the cap itself is taken";
		zvrcurl_delete( req );
	}
	{
		DoneLog log;
		PrintCapture capture;
		// The inactivity time-out of 10 seconds cannot end this request, because a byte arrives
		// every 200 ms. The total limit of 2 seconds set next has to do it.
		zvrcurl_req_t *req = Start( "/drip/100/200", &log, 10 );
		zvrcurl_set_limits( req, ZVRCURL_ANSWER_MAX_BYTES, 2 );
		ASSERT_TRUE( RunFramesUntil( [&] { return Ended( log ); } ) );
		EXPECT_EQ( log.results, std::vector<int>{ ZVRCURL_STATUS_TIMEDOUT } ) << "a byte every 200 ms is no activity";
		EXPECT_NE( capture.Text().find( "no answer within 2 seconds" ), std::string::npos ) << capture.Text();
		zvrcurl_delete( req );
	}
}

struct ChunkLog : DoneLog {
	std::string data;
	float lastProgress = -1;
	size_t acceptAtMost = SIZE_MAX;
	static size_t Read( zvrcurl_req_t *, const void *buf, size_t n, float progress, void *custom ) {
		ChunkLog *log = (ChunkLog *)custom;
		log->data.append( (const char *)buf, n );
		log->lastProgress = progress;
		// Returning fewer bytes than were offered refuses the chunk, which ends the transfer.
		return n < log->acceptAtMost ? n : log->acceptAtMost;
	}
};

TEST_F( HttpClient, ReadCallbackGetsChunksWithProgressAndCanRefuse ) {
	// The first round accepts everything. In the second at most one byte is accepted, so a larger
	// chunk counts as refused.
	for( size_t accept : { SIZE_MAX, (size_t)1 } ) {
		ChunkLog chunks;
		chunks.acceptAtMost = accept;
		// DoneLog::Done casts the custom pointer straight to DoneLog, which works because that
		// base lies at the start of ChunkLog. Another base in front of it or a virtual function
		// would break this.
		DoneLog &log = chunks; // one custom pointer serves both callbacks
		zvrcurl_req_t *req = zvrcurl_create( "%s", Url( "/bytes/100000" ).c_str() );
		zvrcurl_stream_callbacks( req, ChunkLog::Read, DoneLog::Done, &chunks );
		zvrcurl_start( req );
		ASSERT_TRUE( RunFramesUntil( [&] { return Ended( log ); } ) );
		if( accept == SIZE_MAX ) {
			EXPECT_EQ( chunks.data.size(), 100000u );
			EXPECT_FLOAT_EQ( chunks.lastProgress, 100.0f );
			EXPECT_EQ( log.results, std::vector<int>{ 200 } );
		} else {
			EXPECT_EQ( log.results, std::vector<int>{ -23 } ) << "a refused chunk fails the transfer (write error)";
		}
		zvrcurl_delete( req );
	}
}

TEST_F( HttpClient, FormPostSendsFieldsHeadersAndRawParts ) {
	DoneLog log;
	zvrcurl_req_t *req = zvrcurl_create( "%s", Url( "/echo" ).c_str() );
	// The value is a format string, so "%s-%d" with "value" and 7 is sent as "value-7"; text with
	// percent signs of its own has to go in as an argument.
	EXPECT_EQ( zvrcurl_formadd( req, "name", "%s-%d", "value", 7 ), 0 );
	EXPECT_EQ( zvrcurl_formadd( req, "percent", "%s", "50% & more" ), 0 );
	EXPECT_EQ( zvrcurl_formadd_raw( req, "raw", "abc", 3 ), 0 );
	// A missing name gives -2, and a missing or empty value -3. The refused fields do not spoil
	// the request, which is still sent with the good ones.
	EXPECT_EQ( zvrcurl_formadd( req, nullptr, "x" ), -2 );
	EXPECT_EQ( zvrcurl_formadd( req, "x", nullptr ), -3 );
	EXPECT_EQ( zvrcurl_formadd_raw( req, "x", "abc", 0 ), -3 );
	EXPECT_EQ( zvrcurl_header( req, "X-Test", "%d", 42 ), 0 );
	zvrcurl_stream_callbacks( req, nullptr, DoneLog::Done, &log );
	zvrcurl_start( req );
	EXPECT_EQ( zvrcurl_header( req, "X-Late", "1" ), -1 ) << "headers only before the start";
	ASSERT_TRUE( RunFramesUntil( [&] { return Ended( log ); } ) );
	const std::string body = ReadAll( req );
	EXPECT_NE( body.find( "\"method\": \"POST\"" ), std::string::npos ) << body;
	EXPECT_NE( body.find( "\"name\": \"value-7\"" ), std::string::npos ) << body;
	EXPECT_NE( body.find( "\"percent\": \"50% & more\"" ), std::string::npos ) << body;
	EXPECT_NE( body.find( "\"raw\": \"abc\"" ), std::string::npos ) << body;
	EXPECT_NE( body.find( "\"X-Test\": \"42\"" ), std::string::npos ) << body;
	EXPECT_NE( body.find( "\"User-Agent\": \"Ardvex 1.00 x86_64 " ), std::string::npos ) << body;
	zvrcurl_delete( req );
}

TEST_F( HttpClient, PostFieldsAreCopiedAndSentWithTheirLength ) {
	DoneLog log;
	zvrcurl_req_t *req = zvrcurl_create( "%s", Url( "/echo" ).c_str() );
	std::string data = "a=1&b=two";
	EXPECT_EQ( zvrcurl_set_postfields( req, data.data(), data.size() ), 0 );
	data.assign( data.size(), 'x' ); // the caller's buffer may change at once
	// Refusing an empty buffer leaves the fields set before in place, as the echoed "two" shows.
	EXPECT_EQ( zvrcurl_set_postfields( req, "x", 0 ), -3 );
	zvrcurl_stream_callbacks( req, nullptr, DoneLog::Done, &log );
	zvrcurl_start( req );
	ASSERT_TRUE( RunFramesUntil( [&] { return Ended( log ); } ) );
	const std::string body = ReadAll( req );
	EXPECT_NE( body.find( "\"b\": \"two\"" ), std::string::npos ) << body;
	zvrcurl_delete( req );
}

TEST_F( HttpClient, ProxyCarriesTheRequestAndItsCredentials ) {
	// The test server itself plays the proxy. The .invalid host can not be resolved, so an answer
	// proves that the request went through the proxy.
	Cvar_Set( "http_proxy", ( "127.0.0.1:" + std::to_string( server_->Port() ) ).c_str() );
	Cvar_Set( "http_proxyuserpwd", "user:secret" );
	DoneLog log;
	zvrcurl_req_t *req = zvrcurl_create( "http://proxied.invalid/echo" );
	zvrcurl_stream_callbacks( req, nullptr, DoneLog::Done, &log );
	zvrcurl_start( req );
	ASSERT_TRUE( RunFramesUntil( [&] { return Ended( log ); } ) );
	const std::string body = ReadAll( req );
	EXPECT_NE( body.find( "\"path\": \"/echo\"" ), std::string::npos ) << body;
	EXPECT_NE( body.find( "Proxy-Authorization" ), std::string::npos ) << body;
	EXPECT_NE( body.find( "proxied.invalid" ), std::string::npos ) << body;
	zvrcurl_delete( req );
	cvar_t *pwd = Cvar_Find( "http_proxyuserpwd" );
	EXPECT_TRUE( pwd->flags & CVAR_CREDENTIAL );
	EXPECT_FALSE( pwd->flags & CVAR_ARCHIVE );
}

TEST_F( HttpClient, DeveloperLineShowsTheAddressWithoutItsFields ) {
	// The line is printed on creation and only with the developer variable set, so the request
	// need not be started.
	developer = Cvar_Get( "developer", "1", 0 );
	PrintCapture capture;
	zvrcurl_req_t *req = zvrcurl_create( "%s", Url( "/echo?key=hidden" ).c_str() );
	const std::string text = capture.Text();
	// The pointer is global and is cleared before the checks, so that neither a failed check nor a
	// later test runs with it set.
	developer = nullptr;
	EXPECT_NE( text.find( "   CURL CREATE " + Url( "/echo" ) + "\n" ), std::string::npos ) << text;
	EXPECT_EQ( text.find( "hidden" ), std::string::npos );
	zvrcurl_delete( req );
}

TEST_F( HttpClient, DeletingTwiceOrAStrangerIsHarmless ) {
	zvrcurl_req_t *req = zvrcurl_create( "%s", Url( "/hello" ).c_str() );
	EXPECT_EQ( zvrcurl_isvalidhandle( req ), 1 );
	zvrcurl_delete( req );
	// From here on req is a stale pointer. The handle check and the second delete must judge it by
	// comparing it with the live requests, not by looking inside it.
	EXPECT_EQ( zvrcurl_isvalidhandle( req ), 0 );
	zvrcurl_delete( req );
	zvrcurl_delete( nullptr );
	EXPECT_EQ( zvrcurl_perform(), 0 ) << "no multi handle without requests";
}

TEST_F( HttpClient, ADeletedRequestLeavesNothingInThePool ) {
	DoneLog log;
	zvrcurl_req_t *req = Start( "/hello", &log );
	ASSERT_TRUE( RunFramesUntil( [&] { return Ended( log ); } ) );
	// The pool must be in use before the delete, or the zero expected afterwards would prove
	// nothing.
	ASSERT_GT( Mem_PoolTotalSize( zvrcurl_mempool ), 0u );
	zvrcurl_delete( req );   // with its answer unread
	EXPECT_EQ( Mem_PoolTotalSize( zvrcurl_mempool ), 0u );
}

TEST_F( HttpClient, UnsafeCharactersAreEscapedWithinTheDestination ) {
	struct Case { const char *src; size_t size; const char *out; };
	// Output stops at the first piece that does not fit. With size 4 the escape fails 1 + 3 < 4,
	// and the "b" behind it is not written either, although it would fit alone.
	const Case cases[] = {
		{ "a b", 16, "a%20b" },
		{ "#x", 16, "%23x" },
		{ "a b", 4, "a" },          // the escape does not fit
		{ "a b", 5, "a%20" },       // an escape needs output length + 3 < size; 4 characters fill it
		{ "a b", 6, "a%20b" },
		{ "x{}|\\^~[]<>%", 64, "x%7b%7d%7c%5c%5e%7e%5b%5d%3c%3e%25" },
		{ "abcdef", 4, "abc" },
		{ "safe/&?=", 16, "safe/&?=" },
	};
	for( const Case &c : cases ) {
		// The preset text would show up if the function wrote nothing.
		char out[64] = "untouched";
		zvrcurl_urlencode_unsafechars( c.src, out, c.size );
		EXPECT_STREQ( out, c.out ) << c.src << " in " << c.size;
	}
	char out[64];
	// The full encoder also escapes "&" and "/", which the function above lets through, and it
	// writes its hex digits in upper case.
	zvrcurl_urlencode( "a b&c/d", out, sizeof( out ) );
	EXPECT_STREQ( out, "a%20b%26c%2Fd" );
	// The decoded text "a b&c" has 5 characters; the buffer of 4 receives three and a terminator.
	// Comparing the return value with the size reveals the cut.
	EXPECT_EQ( zvrcurl_urldecode( "a%20b%26c", out, 4 ), 5u ) << "the decoded length is not cut";
	EXPECT_STREQ( out, "a b" );
}

// A request held to the peer limits: its end, and the body it delivered.
struct PeerResult {
	std::vector<int> results;
	std::string body;
};

static size_t PeerRead( zvrcurl_req_t *, const void *buf, size_t n, float, void *custom ) {
	( (PeerResult *)custom )->body.append( (const char *)buf, n );
	return n;
}

static void PeerDone( zvrcurl_req_t *, int status, void *custom ) {
	( (PeerResult *)custom )->results.push_back( status );
}

// Runs one callback request from creation to deletion. The result is a local that the callbacks
// write into, so the request is deleted before the function returns.
static PeerResult RunPeerRequest( const std::string &url, zvrcurl_reach_t reach ) {
	PeerResult result;
	zvrcurl_req_t *req = zvrcurl_create( "%s", url.c_str() );
	// The limits have to be set before the start; the same call is tried again later to show that
	// a started request refuses it.
	EXPECT_EQ( zvrcurl_set_peer_limits( req, reach ), 0 );
	zvrcurl_stream_callbacks( req, PeerRead, PeerDone, &result );
	zvrcurl_start( req );
	EXPECT_TRUE( RunHttpFramesUntil( [&] { return !result.results.empty(); } ) ) << url;
	EXPECT_EQ( zvrcurl_set_peer_limits( req, ZVRCURL_REACH_ANY ), -1 ) << "a started request keeps its limits";
	zvrcurl_delete( req );
	return result;
}

TEST_F( HttpClient, PeerLimitsHoldRedirectsErrorsAndLocalHosts ) {
	struct Case {
		const char *what;
		std::string url;
		zvrcurl_reach_t reach;
		int result;
		const char *body;
	};
	// Codes below zero are negated curl codes. Unlike in a plain request, an HTTP error fails a
	// peer request, so the 404 ends as -22 and not as 404.
	const Case cases[] = {
		{ "five redirects", Url( "/redirect/5" ), ZVRCURL_REACH_ANY, 200, "hello world" },
		{ "an error answer", Url( "/status/404" ), ZVRCURL_REACH_ANY, -22, "" },     // its page is not delivered
		{ "a local host", Url( "/hello" ), ZVRCURL_REACH_PUBLIC, -42, "" },         // aborted before the request
		{ "a local host, private reach", Url( "/hello" ), ZVRCURL_REACH_PRIVATE, -42, "" },
		{ "a file address", "file:///etc/hostname", ZVRCURL_REACH_ANY, -1, "" },     // protocol not supported
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		PrintCapture capture;
		const PeerResult r = RunPeerRequest( c.url, c.reach );
		EXPECT_EQ( r.results, std::vector<int>{ c.result } );
		EXPECT_EQ( r.body, c.body );
		// Both sides are truth values: the refusal must be printed for the rows with a limited
		// reach and must be absent for the others.
		EXPECT_EQ( capture.Text().find( "refusing the local address 127.0.0.1" ) != std::string::npos,
			c.reach != ZVRCURL_REACH_ANY ) << capture.Text();
	}
}

// A listening socket nobody answers on: a connection made to it waits in its queue, so once a
// request has ended, the queue tells whether it was connected to.
class SilentListener {
public:
	SilentListener() {
		// The socket is non-blocking, so accept fails at once on an empty queue; TakeConnections
		// relies on that to end its loop.
		fd_ = ::socket( AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0 );
		struct sockaddr_in a = {};
		a.sin_family = AF_INET;
		a.sin_addr.s_addr = htonl( INADDR_LOOPBACK );
		socklen_t len = sizeof( a );
		// Port 0 lets the system choose a free port, and getsockname reads it back. If a step
		// fails, port_ stays 0, which the test checks before it goes on.
		if( fd_ >= 0 && bind( fd_, (struct sockaddr *)&a, len ) == 0 && listen( fd_, 8 ) == 0 &&
			getsockname( fd_, (struct sockaddr *)&a, &len ) == 0 )
			port_ = ntohs( a.sin_port );
	}
	~SilentListener() {
		if( fd_ >= 0 )
			close( fd_ );
	}
	int Port() const { return port_; }
	// The connections that reached it since the last call.
	int TakeConnections() {
		int count = 0;
		// The system completes connections on its own and queues them before accept is called, so
		// draining the queue counts clients that were never answered.
		for( int c; ( c = accept( fd_, nullptr, nullptr ) ) >= 0; count++ )
			close( c );
		return count;
	}

private:
	int fd_ = -1;
	int port_ = 0;
};

// A name that resolves to this machine is refused before a socket is connected to it, and the
// request ends with the refusal's code.
TEST_F( HttpClient, AHostNameBeyondTheReachIsRefusedBeforeItIsConnectedTo ) {
	SilentListener listener;
	ASSERT_GT( listener.Port(), 0 );
	const std::string url = "http://localhost:" + std::to_string( listener.Port() ) + "/x";
	{
		// This first round is the control: it shows that the listener does notice a connection,
		// which gives the zero expected below its meaning.
		zvrcurl_req_t *req = zvrcurl_create( "%s", url.c_str() );   // no limits: it connects
		zvrcurl_start( req );
		int seen = 0;
		// Taking the connections empties the queue, so the count is added up over the frames.
		EXPECT_TRUE( RunFramesUntil( [&] { return ( seen += listener.TakeConnections() ) > 0; } ) );
		zvrcurl_delete( req );
	}
	for( const zvrcurl_reach_t reach : { ZVRCURL_REACH_PUBLIC, ZVRCURL_REACH_PRIVATE } ) {
		SCOPED_TRACE( reach );
		PrintCapture capture;
		const PeerResult r = RunPeerRequest( url, reach );
		EXPECT_EQ( r.results, std::vector<int>{ -42 } );
		EXPECT_NE( capture.Text().find( "HTTP: refusing the local address 127.0.0.1 that a server named\n" ),
			std::string::npos ) << capture.Text();
		// The request has ended by now, so a connection it had made would be waiting in the queue.
		EXPECT_EQ( listener.TakeConnections(), 0 );
	}
}

// A connection that another request left open opens no socket when it is used again: the
// request on it is refused all the same.
TEST_F( HttpClient, AConnectionLeftOpenBeyondTheReachIsNotUsed ) {
	DoneLog log;
	// This request is kept until the end of the test so that its connection to the same host is
	// still there for the peer request.
	zvrcurl_req_t *open = Start( "/hello", &log );
	ASSERT_TRUE( RunFramesUntil( [&] { return Ended( log ); } ) );
	PrintCapture capture;
	const PeerResult r = RunPeerRequest( Url( "/hello" ), ZVRCURL_REACH_PUBLIC );
	EXPECT_EQ( r.results, std::vector<int>{ -42 } );
	EXPECT_EQ( r.body, "" );
	EXPECT_NE( capture.Text().find( "HTTP: refusing the local address 127.0.0.1 that a server named\n" ),
		std::string::npos ) << capture.Text();
	zvrcurl_delete( open );
}

// The loopback test server stands for a host of the Internet, of the player's network or of the
// player's machine: a peer within the reach is fetched, one beyond it refused with its kind.
struct StandInReach {
	// Judge is installed as a plain function pointer and can carry no state, so the answer it
	// gives has to be static.
	static inline zvrcurl_reach_t reach;
	static zvrcurl_reach_t Judge( const netadr_t * ) { return reach; }
	StandInReach() { zvrcurl_connection_reach = Judge; }
	~StandInReach() { zvrcurl_connection_reach = zvrcurl_address_reach; }
};

TEST_F( HttpClient, APeerWithinTheReachIsFetchedAndOneBeyondItRefused ) {
	constexpr zvrcurl_reach_t ANY = ZVRCURL_REACH_ANY, PRIVATE = ZVRCURL_REACH_PRIVATE, PUBLIC = ZVRCURL_REACH_PUBLIC;
	struct Case {
		const char *what;
		zvrcurl_reach_t peer, reach;
		const char *refusal;   // null: fetched
	};
	// A row is fetched when the peer's kind is no closer to the player than the reach permits: a
	// private reach includes public hosts, a public reach excludes private ones.
	const Case cases[] = {
		{ "a public mirror, public reach", PUBLIC, PUBLIC, nullptr },
		{ "a public mirror, private reach", PUBLIC, PRIVATE, nullptr },
		{ "a mirror of the player's network, private reach", PRIVATE, PRIVATE, nullptr },
		{ "a mirror of the player's network, public reach", PRIVATE, PUBLIC, "refusing the private address 127.0.0.1 " },
		{ "the player's machine, private reach", ANY, PRIVATE, "refusing the local address 127.0.0.1 " },
	};
	// The object covers the whole loop and restores the hook on any way out of the test.
	const StandInReach standIn;
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		StandInReach::reach = c.peer;
		PrintCapture capture;
		// The address redirects once, so a fetched row shows that the redirect's target is within
		// the reach as well.
		const PeerResult r = RunPeerRequest( Url( "/redirect/1" ), c.reach );
		EXPECT_EQ( r.results, std::vector<int>{ c.refusal ? -42 : 200 } );
		EXPECT_EQ( r.body, c.refusal ? "" : "hello world" );
		EXPECT_EQ( capture.Text().find( "refusing" ) != std::string::npos, c.refusal != nullptr ) << capture.Text();
		if( c.refusal ) {
			EXPECT_NE( capture.Text().find( c.refusal ), std::string::npos ) << capture.Text();
		}
	}
}

// A redirect loop (or a long chain) ends after five, whoever named the address.
TEST_F( HttpClient, EveryRequestFollowsAtMostFiveRedirects ) {
	// Six redirects are one more than the limit, while five pass in the peer test above; the loop
	// would otherwise go on without end.
	for( const char *path : { "/redirect/6", "/loop" } ) {
		DoneLog log;
		zvrcurl_req_t *req = Start( path, &log );
		ASSERT_TRUE( RunFramesUntil( [&] { return Ended( log ); } ) ) << path;
		EXPECT_EQ( log.results, std::vector<int>{ -47 } ) << path;   // too many redirects
		zvrcurl_delete( req );
	}
}

// The smallest reach that would admit the host is worked out from the text of the address, without
// a request. ANY therefore marks the hosts that both limited reaches refuse.
TEST_F( HttpClient, TheReachOfAHostIsKnownFromTheAddressAlone ) {
	constexpr zvrcurl_reach_t ANY = ZVRCURL_REACH_ANY, PRIVATE = ZVRCURL_REACH_PRIVATE, PUBLIC = ZVRCURL_REACH_PUBLIC;
	struct Case {
		const char *url;
		zvrcurl_reach_t reach;
		bool loopback;
	};
	const Case cases[] = {
		{ "http://127.0.0.1/x", ANY, true },
		{ "http://127.1.2.3:8080/x", ANY, true },
		{ "https://localhost/x", ANY, true },
		{ "http://LOCALHOST./x", ANY, true },
		{ "http://mirror.localhost/x", ANY, true },
		{ "http://0.0.0.0/x", ANY, false },
		{ "http://169.254.169.254/latest", ANY, false },
		{ "http://[::1]:80/x", ANY, true },
		{ "http://[::]/x", ANY, false },
		{ "http://[fe80::1]/x", ANY, false },
		{ "http://[febf:ffff::1]/x", ANY, false },
		{ "http://[::ffff:127.0.0.1]/x", ANY, true },
		{ "http://user@127.0.0.1/x", ANY, true },
		{ "not an address", ANY, false },
		{ "http://10.0.0.1/x", PRIVATE, false },
		{ "http://10.255.255.254:8080/x", PRIVATE, false },
		{ "http://172.16.0.1/x", PRIVATE, false },
		{ "http://172.31.255.1/x", PRIVATE, false },
		{ "http://192.168.1.1/admin", PRIVATE, false },
		{ "http://[::ffff:192.168.0.1]/x", PRIVATE, false },
		{ "http://[fd00::2]/x", PRIVATE, false },
		{ "http://[fc00::1]:8080/x", PRIVATE, false },
		{ "http://[fdff:ffff:ffff:ffff:ffff:ffff:ffff:ffff]/x", PRIVATE, false },
		// the carrier's NAT puts its customers on a private network
		{ "http://100.64.0.1/x", PRIVATE, false },
		{ "http://100.127.255.254/x", PRIVATE, false },
		// addresses that carry an IPv4 one are judged by it: NAT64, its local-use prefix, 6to4
		{ "http://[64:ff9b::10.9.9.2]/x", PRIVATE, false },
		{ "http://[64:ff9b::7f00:1]/x", ANY, false },
		{ "http://[64:ff9b:1::a09:902]/x", PRIVATE, false },
		{ "http://[64:ff9b:1::127.0.0.1]/x", ANY, false },
		{ "http://[64:ff9b:1::8.8.8.8]/x", PRIVATE, false },   // its translator is on the player's network
		{ "http://[64:ff9b:1:ffff::8.8.8.8]/x", PRIVATE, false },
		{ "http://[2002:a09:902::1]/x", PRIVATE, false },
		{ "http://[2002:c0a8:101:5::1]/x", PRIVATE, false },
		{ "http://[2002:7f00:1::]/x", ANY, false },
		{ "http://[2002:a9fe:a9fe::1]/x", ANY, false },
		{ "http://172.15.0.1/x", PUBLIC, false },
		{ "http://172.32.0.1/x", PUBLIC, false },
		{ "http://192.169.0.1/x", PUBLIC, false },
		{ "http://11.0.0.1/x", PUBLIC, false },
		{ "http://192.0.2.1/x", PUBLIC, false },
		{ "http://[2001:db8::1]/x", PUBLIC, false },
		{ "http://[fbff::1]/x", PUBLIC, false },
		{ "http://[fe00::1]/x", PUBLIC, false },
		{ "http://[fec0::1]/x", PUBLIC, false },
		{ "http://mirror.invalid/x", PUBLIC, false },
		{ "http://localhost.mirror.invalid/x", PUBLIC, false },
		{ "http://169.253.1.1/x", PUBLIC, false },
		{ "http://100.63.255.255/x", PUBLIC, false },
		{ "http://100.128.0.1/x", PUBLIC, false },
		{ "http://[64:ff9b::8.8.8.8]/x", PUBLIC, false },
		{ "http://[64:ff9b:0:1::10.9.9.2]/x", PUBLIC, false },   // no NAT64 prefix: nothing inside
		{ "http://[64:ff9b:2::10.9.9.2]/x", PUBLIC, false },
		{ "http://[2002:808:808::1]/x", PUBLIC, false },
		{ "http://[2003:a09:902::1]/x", PUBLIC, false },
	};
	for( const Case &c : cases ) {
		// A name is not resolved here, so "mirror.invalid" counts as public; what a name leads to
		// is judged when the connection is made. For localhost the end of the name decides:
		// "mirror.localhost" is local, "localhost.mirror.invalid" is not.
		EXPECT_EQ( zvrcurl_url_host_reach( c.url ), c.reach ) << c.url;
		EXPECT_EQ( zvrcurl_url_host_is_loopback( c.url ), c.loopback ) << c.url;
	}
}
