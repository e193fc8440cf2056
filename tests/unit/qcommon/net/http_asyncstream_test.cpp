// Asynchronous streams against the loopback test server: request addresses for GET and POST,
// refused arguments, the owner's allocator, the shutdown and the cancel that end pending
// requests, and requests to addresses a peer named.
#include "support/http_test_env.h"
#include "qcommon/net/asyncstream.h"

#include <stdlib.h>

#include <stdexcept>

#include <string>
#include <vector>

// Runs requests through one stream module per test and records what the callbacks deliver in a
// StreamLog, handed over as the custom pointer. A test starts a request and then runs frames until
// the done callback has stored a status; shutdown and cancel report their ends directly, without
// frames. The module allocates through the two functions below, so liveBlocks is the number of
// blocks it still holds, and TearDown expects zero once the module is shut down.
static int liveBlocks;
static void *CountingAlloc( size_t size, const char *, int ) {
	liveBlocks++;
	return calloc( 1, size );
}
static void CountingFree( void *p, const char *, int ) {
	liveBlocks--;
	free( p );
}

// Statuses go into a vector and not a flag, so that a callback that ran twice would show.
struct StreamLog {
	std::string body, contentType;
	std::vector<int> done;
	int order = 0;
	static size_t Read( const void *buf, size_t n, float, const char *, void *p ) {
		( (StreamLog *)p )->body.append( (const char *)buf, n );
		// Returning the full count tells the stream that the whole chunk was taken.
		return n;
	}
	static void Done( int status, const char *ctype, void *p ) {
		// The counter is shared by all logs and runs on from test to test, so order has a meaning
		// only when two logs are compared.
		static int counter;
		StreamLog *log = (StreamLog *)p;
		log->done.push_back( status );
		log->contentType = ctype ? ctype : "";
		log->order = ++counter;
	}
};

class AsyncStream : public HttpFixture {
protected:
	void SetUp() override {
		HttpFixture::SetUp();
		// The count must be cleared before the module is created, because the module itself is one
		// of the counted blocks.
		liveBlocks = 0;
		module_ = AsyncStream_InitModule( "UI", CountingAlloc, CountingFree );
	}
	void TearDown() override {
		// The module goes first, while the HTTP fixture is still up. After the shutdown test
		// module_ is null, and this call has to accept that.
		AsyncStream_ShutdownModule( module_ );
		EXPECT_EQ( liveBlocks, 0 ) << "every handler and the module went back to the owner";
		HttpFixture::TearDown();
	}
	// The module holds the address of the local log, so the function waits for the done callback
	// before it returns.
	StreamLog Run( const std::string &url, const char *method, const char *data ) {
		StreamLog log;
		EXPECT_EQ( AsyncStream_PerformRequest( module_, url.c_str(), method, data, nullptr, 10, 0, StreamLog::Read, StreamLog::Done, &log ), 0 );
		EXPECT_TRUE( RunFramesUntil( [&] { return !log.done.empty(); } ) );
		return log;
	}
	async_stream_module_t *module_;
};

TEST_F( AsyncStream, GetJoinsDataToTheAddressAndPostSendsItAsBody ) {
	struct Case { const char *url; const char *method; const char *data; const char *expect; };
	// Data is joined with "?" or, when the address already has a query, with "&": "/echo?x=1" and
	// "a=1" give "x=1&a=1". The method is accepted in either case.
	const Case cases[] = {
		{ "/echo", "GET", "a=1", "\"query\": \"a=1\"" },
		{ "/echo?x=1", "get", "a=1", "\"query\": \"x=1&a=1\"" },
		{ "/echo", "GET", nullptr, "\"method\": \"GET\"" },
		{ "/echo", "POST", "a=1&b=2", "\"b\": \"2\"" },
		{ "/echo", "post", "", "\"method\": \"GET\"" }, // no body: it goes out as a GET
	};
	for( const Case &c : cases ) {
		const StreamLog log = Run( Url( c.url ), c.method, c.data );
		EXPECT_NE( log.body.find( c.expect ), std::string::npos ) << c.url << " " << c.method << ": " << log.body;
		EXPECT_EQ( log.done, std::vector<int>{ 200 } );
		EXPECT_EQ( log.contentType, "application/json" );
	}
	EXPECT_EQ( Run( Url( "/status/404" ), "GET", "" ).done, std::vector<int>{ 404 } );
}

TEST_F( AsyncStream, RefusesMissingOrUnsupportedArguments ) {
	struct Case { const char *url; const char *method; int code; const char *message; };
	const Case cases[] = {
		{ nullptr, "GET", -1, "^3AsyncStream_PerformRequest(\"UI\"): missing URL parameter.\n" },
		{ "http://127.0.0.1:1/", nullptr, -2, "^3AsyncStream_PerformRequest(\"UI\"): missing method parameter.\n" },
		{ "http://127.0.0.1:1/", "PUT", -3, "^3AsyncStream_PerformRequest(\"UI\"): unsupported method \"PUT\".\n" },
	};
	for( const Case &c : cases ) {
		PrintCapture capture;
		StreamLog log;
		// No frames are run here: the refusal is the return value itself, with its own code for
		// each missing or unsupported argument.
		EXPECT_EQ( AsyncStream_PerformRequest( module_, c.url, c.method, "", nullptr, 5, 0, nullptr, StreamLog::Done, &log ), c.code );
		EXPECT_NE( capture.Text().find( c.message ), std::string::npos ) << capture.Text();
		EXPECT_TRUE( log.done.empty() ) << "no callback for a request that did not start";
	}
}

TEST_F( AsyncStream, ShutdownEndsPendingRequestsNewestFirst ) {
	StreamLog older, newer;
	ASSERT_EQ( AsyncStream_PerformRequest( module_, Url( "/stall/2" ).c_str(), "GET", "", nullptr, 0, 0, nullptr, StreamLog::Done, &older ), 0 );
	ASSERT_EQ( AsyncStream_PerformRequest( module_, Url( "/stall/2" ).c_str(), "GET", "", "http://r.invalid/", 0, 0, nullptr, StreamLog::Done, &newer ), 0 );
	RunFramesFor( 300 );
	// More than one block means that handlers are held besides the module, so the shutdown has
	// something to release.
	EXPECT_GT( liveBlocks, 1 );
	AsyncStream_ShutdownModule( module_ );
	// Without this TearDown would shut the same module down a second time.
	module_ = nullptr;
	EXPECT_EQ( older.done, std::vector<int>{ -2 } );
	EXPECT_EQ( newer.done, std::vector<int>{ -2 } );
	EXPECT_LT( newer.order, older.order );
}

TEST_F( AsyncStream, ResumeAsksForTheRestOfTheBody ) {
	StreamLog log;
	ASSERT_EQ( AsyncStream_PerformRequest( module_, Url( "/bytes/1000" ).c_str(), "GET", "", nullptr, 10, 990, StreamLog::Read, StreamLog::Done, &log ), 0 );
	ASSERT_TRUE( RunFramesUntil( [&] { return !log.done.empty(); } ) );
	EXPECT_EQ( log.done, std::vector<int>{ 206 } );
	ASSERT_EQ( log.body.size(), 10u );
	// Byte i of the served body is i % 251. Resuming at 990 of 1000 leaves ten bytes, the first
	// being 990 % 251 = 237.
	EXPECT_EQ( (unsigned char)log.body[0], 990 % 251 );
}

// The function only forwards, but it has an address of its own, and that address is what the
// cancel compares.
struct OtherLog : StreamLog {
	static void Done( int status, const char *ctype, void *p ) { StreamLog::Done( status, ctype, p ); }
};

TEST_F( AsyncStream, CancelEndsOnlyTheRequestsOfItsCallback ) {
	StreamLog mine, other;
	ASSERT_EQ( AsyncStream_PerformRequest( module_, Url( "/stall/2" ).c_str(), "GET", "", nullptr, 0, 0, nullptr, StreamLog::Done, &mine ), 0 );
	ASSERT_EQ( AsyncStream_PerformRequest( module_, Url( "/hello" ).c_str(), "GET", "", nullptr, 10, 0, nullptr, OtherLog::Done, &other ), 0 );
	// The cancel calls done with -2 before it returns, the same status a shutdown gives; no frame
	// is needed in between.
	AsyncStream_CancelRequests( module_, StreamLog::Done );
	EXPECT_EQ( mine.done, std::vector<int>{ -2 } );
	EXPECT_TRUE( other.done.empty() );
	ASSERT_TRUE( RunFramesUntil( [&] { return !other.done.empty(); } ) );
	EXPECT_EQ( other.done, std::vector<int>{ 200 } );
	EXPECT_EQ( mine.done.size(), 1u ) << "an ended request does not end again";
}

// A done callback that ends the frame with an error, as the client's may.
static void ThrowingDone( int status, const char *, void *p ) {
	( (StreamLog *)p )->done.push_back( status );
	// The status is stored before the throw, so the test can see that the callback ran.
	throw std::runtime_error( "the frame ends" );
}

TEST_F( AsyncStream, ARequestWhoseCallbackThrowsIsStillReleased ) {
	StreamLog log;
	ASSERT_EQ( AsyncStream_PerformRequest( module_, Url( "/hello" ).c_str(), "GET", "", nullptr, 10, 0, nullptr, ThrowingDone, &log ), 0 );
	// The exception travels out through the frame loop, yet the request's handler must be freed on
	// the way.
	EXPECT_THROW( RunFramesUntil( [&] { return !log.done.empty(); } ), std::runtime_error );
	EXPECT_EQ( log.done, std::vector<int>{ 200 } );
	EXPECT_EQ( liveBlocks, 1 ) << "only the module is left";
	RunFramesFor( 50 );
	EXPECT_EQ( log.done.size(), 1u );
}

TEST_F( AsyncStream, PeerRequestsTakeTheAddressAsItIsAndKeepTheLimits ) {
	StreamLog log;
	// The last argument caps the body. Resuming at 90 of 100 leaves ten bytes, which just fit the
	// cap of 10.
	ASSERT_EQ( AsyncStream_PerformPeerRequest( module_, Url( "/bytes/100" ).c_str(), "ardvex://127.0.0.1:44400", 10, 90,
		StreamLog::Read, StreamLog::Done, &log, ZVRCURL_REACH_ANY, 10 ), 0 );
	ASSERT_TRUE( RunFramesUntil( [&] { return !log.done.empty(); } ) );
	EXPECT_EQ( log.done, std::vector<int>{ 206 } );
	EXPECT_EQ( log.body.size(), 10u ) << "nothing joined to the address, the resume kept";

	StreamLog capped;
	// One byte over the cap of 99 is enough to fail, and none of the body is handed to the read
	// callback.
	ASSERT_EQ( AsyncStream_PerformPeerRequest( module_, Url( "/bytes/100" ).c_str(), nullptr, 10, 0, StreamLog::Read,
		StreamLog::Done, &capped, ZVRCURL_REACH_ANY, 99 ), 0 );
	ASSERT_TRUE( RunFramesUntil( [&] { return !capped.done.empty(); } ) );
	EXPECT_LT( capped.done[0], 0 ) << "a body past the cap fails the transfer";
	EXPECT_EQ( capped.body, "" );

	StreamLog refused;
	// Loopback lies beyond even the private reach, so the request starts but ends with a negative
	// status.
	ASSERT_EQ( AsyncStream_PerformPeerRequest( module_, Url( "/hello" ).c_str(), nullptr, 10, 0, StreamLog::Read,
		StreamLog::Done, &refused, ZVRCURL_REACH_PRIVATE, 100 ), 0 );
	ASSERT_TRUE( RunFramesUntil( [&] { return !refused.done.empty(); } ) );
	EXPECT_LT( refused.done[0], 0 ) << "a local host is not reached";
	EXPECT_EQ( refused.body, "" );
}
