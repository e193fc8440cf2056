// Runs the Python test server as a child process and reads the port it reports.
#include "http_test_server.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

namespace testsupport {

// The program is started without a shell, so python3 is looked up on PATH here.
static std::string FindPython( void ) {
	const char *path = getenv( "PATH" );
	std::string dirs = path ? path : "/usr/bin:/bin";
	size_t start = 0;
	while( start <= dirs.size() ) {
		size_t end = dirs.find( ':', start );
		if( end == std::string::npos )
			end = dirs.size();
		const std::string candidate = dirs.substr( start, end - start ) + "/python3";
		if( access( candidate.c_str(), X_OK ) == 0 )
			return candidate;
		start = end + 1;
	}
	return "/usr/bin/python3";
}

bool HttpTestServer::Start( const std::string &filesDir, bool ipv6 ) {
	std::vector<std::string> args = { ARDVEX_SOURCE_DIR "/tests/support/http_test_server.py", "--port", "0" };
	if( !filesDir.empty() ) {
		args.push_back( "--files" );
		args.push_back( filesDir );
	}
	ipv6_ = ipv6;
	if( ipv6 )
		args.push_back( "--ipv6" );
	if( !process_.Start( FindPython(), args ) || !process_.WaitForOutput( "\n", 10000 ) )
		return false;
	const std::string &out = process_.Stdout();
	const size_t at = out.find( "PORT " );
	if( at == std::string::npos )
		return false;
	port_ = atoi( out.c_str() + at + 5 );
	return port_ > 0;
}

void HttpTestServer::Stop() {
	if( process_.Pid() > 0 && process_.Running() ) {
		process_.Signal( SIGTERM );
		process_.WaitOrKill( 3000 );
	}
	port_ = 0;
}

std::string HttpTestServer::Url( const std::string &path ) const {
	return std::string( ipv6_ ? "http://[::1]:" : "http://127.0.0.1:" ) + std::to_string( port_ ) + path;
}

} // namespace testsupport
