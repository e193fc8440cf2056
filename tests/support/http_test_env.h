// A console fixture with the HTTP client started and the test HTTP server running on loopback
// for the whole suite, and a bounded frame loop that drives the transfers.
#pragma once

#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "support/console_fixture.h"
#include "qcommon/net/http.h"
#include "support/http_test_server.h"

// Runs frames of the HTTP client until done() holds or the limit passes; true when it held.
inline bool RunHttpFramesUntil( const std::function<bool()> &done, int limitMs = 10000 ) {
	const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds( limitMs );
	while( !done() ) {
		if( std::chrono::steady_clock::now() > end )
			return false;
		zvrcurl_perform();
		usleep( 1000 );
	}
	return true;
}

// Reads a request's buffered body to its end.
inline std::string ReadHttpBody( zvrcurl_req_t *req ) {
	std::string out;
	char buf[4096];
	size_t got;
	while( ( got = zvrcurl_read( req, buf, sizeof( buf ) ) ) > 0 )
		out.append( buf, got );
	return out;
}

// Every request the test server saw since its log was last cleared, as JSON text; clear
// empties the log (and the service's login polls) after answering.
inline std::string FetchHttpTestLog( const testsupport::HttpTestServer &server, bool clear = false ) {
	bool done = false;
	zvrcurl_req_t *req = zvrcurl_create( "%s", server.Url( clear ? "/log?clear=1" : "/log" ).c_str() );
	zvrcurl_stream_callbacks( req, nullptr, []( zvrcurl_req_t *, int, void *p ) { *(bool *)p = true; }, &done );
	zvrcurl_start( req );
	RunHttpFramesUntil( [&] { return done; } );
	const std::string text = ReadHttpBody( req );
	zvrcurl_delete( req );
	return text;
}

inline void RunHttpFramesFor( int ms ) {
	RunHttpFramesUntil( [] { return false; }, ms );
}

class HttpFixture : public ConsoleFixture {
protected:
	static void SetUpTestSuite() {
		server_ = new testsupport::HttpTestServer;
		ASSERT_TRUE( server_->Start() ) << "the test HTTP server did not start";
	}
	static void TearDownTestSuite() {
		delete server_;
		server_ = nullptr;
	}
	void SetUp() override {
		ConsoleFixture::SetUp();
		zvrcurl_init();
	}
	void TearDown() override {
		zvrcurl_cleanup();
		ConsoleFixture::TearDown();
	}

	static std::string Url( const std::string &path ) { return server_->Url( path ); }

	static bool RunFramesUntil( const std::function<bool()> &done, int limitMs = 10000 ) {
		return RunHttpFramesUntil( done, limitMs );
	}
	static void RunFramesFor( int ms ) { RunHttpFramesFor( ms ); }

	static inline testsupport::HttpTestServer *server_;
};
