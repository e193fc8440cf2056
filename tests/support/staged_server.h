// The staged tree's dedicated server for the game module's process-level tests: the arguments
// that keep it on loopback on the shipped map, and a clean quit. Include only in tests built
// with the staged program (tests/integration).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/process_runner.h"

namespace testsupport {

// "ardvex +set dedicated 1" on 127.0.0.1 and ::1 at port, not public, with the extra settings
// before "+map <map>" (the shipped halls unless another map is named).
inline std::vector<std::string> StagedServerArgs( const std::string &program, int port,
	const std::vector<std::string> &extra = {}, const std::string &map = "halls" ) {
	const std::string portText = std::to_string( port );
	std::vector<std::string> args = { program, "+set", "dedicated", "1", "+set", "sv_public", "0", "+set", "sv_ip",
		"127.0.0.1", "+set", "sv_ip6", "::1", "+set", "sv_port", portText, "+set", "sv_port6", portText };
	args.insert( args.end(), extra.begin(), extra.end() );
	args.insert( args.end(), { "+map", map } );
	return args;
}

// Quits the server and checks that it ended with status 0, without a game error.
inline void ExpectCleanQuit( ProcessRunner &proc ) {
	ASSERT_TRUE( proc.Write( "quit\n" ) );
	ASSERT_TRUE( proc.WaitOrKill( 20000 ) ) << proc.Stdout();
	EXPECT_TRUE( proc.Exited() );
	EXPECT_EQ( proc.ExitCode(), 0 );
	const std::string &out = proc.Stdout();
	EXPECT_NE( out.find( "==== G_Shutdown ====" ), std::string::npos ) << out;
	EXPECT_EQ( out.find( "Game Error" ), std::string::npos ) << out;
}

}  // namespace testsupport
