// An X display of the test's own (Xvfb on a display number it picks itself), for client tests
// whose window must not share the display with other tests' windows. Include only in tests
// that run under the GL label (they need Xvfb and GL).
#pragma once

#include <csignal>
#include <string>

#include "support/process_runner.h"

namespace testsupport {

class PrivateDisplay {
public:
	// A screen of the given size and 24 bits; Name() is empty when Xvfb did not start.
	explicit PrivateDisplay( const std::string &screen = "320x256" ) {
		if( !xvfb_.Start( "/usr/bin/Xvfb", { "-displayfd", "1", "-screen", "0", screen + "x24", "-nolisten", "tcp", "-noreset" } ) )
			return;
		// the number comes on standard output once the server takes connections
		if( xvfb_.WaitForOutput( "\n", 20000 ) ) {
			const std::string &out = xvfb_.Stdout();
			name_ = ":" + out.substr( 0, out.find( '\n' ) );
		}
	}
	~PrivateDisplay() {
		xvfb_.Signal( SIGTERM );
		xvfb_.WaitOrKill( 5000 );
	}
	PrivateDisplay( const PrivateDisplay & ) = delete;
	PrivateDisplay &operator=( const PrivateDisplay & ) = delete;

	const std::string &Name() const { return name_; }

private:
	ProcessRunner xvfb_;
	std::string name_;
};

}  // namespace testsupport
