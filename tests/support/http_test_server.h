// Starts tests/support/http_test_server.py on 127.0.0.1 (or ::1) with a free port and stops it at
// the end: the matchmaking service, the update service and a download mirror of the tests.
#pragma once

#include <string>

#include "process_runner.h"

namespace testsupport {

class HttpTestServer {
public:
	HttpTestServer() = default;
	~HttpTestServer() { Stop(); }
	HttpTestServer( const HttpTestServer & ) = delete;
	HttpTestServer &operator=( const HttpTestServer & ) = delete;

	// filesDir, when given, is served under /files/. False when the server did not come up.
	bool Start( const std::string &filesDir = "", bool ipv6 = false );
	void Stop();
	int Port() const { return port_; }
	// "http://127.0.0.1:<port>" (or "http://[::1]:<port>") followed by path (which starts with "/").
	std::string Url( const std::string &path = "" ) const;

private:
	ProcessRunner process_;
	int port_ = 0;
	bool ipv6_ = false;
};

} // namespace testsupport
