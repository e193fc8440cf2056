// The staged program finds our IRC module where the build put it (libs/ beside the program) and
// goes on without the script-engine module when that is absent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/process_runner.h"

namespace {

TEST( com_modules_staged, IrcModuleLoadsFromTheStagedTree ) {
	testsupport::TempDir home( "ardvex-modules" );
	int port = testsupport::FreeUdpPort();
	ASSERT_GT( port, 0 );
	const std::vector<std::string> args = { "+set", "dedicated", "1", "+set", "sv_ip", "127.0.0.1", "+set", "sv_ip6",
		"::1", "+set", "sv_port", std::to_string( port ), "+set", "sv_port6", std::to_string( port ), "+set",
		"sv_public", "0", "+set", "masterservers", "", "+irc_connect", "+irc_disconnect", "+quit" };

	testsupport::ProcessRunner proc;
	ASSERT_TRUE( proc.Start( ARDVEX_BIN, args, testsupport::TestEnvironment( home.Path() ), ARDVEX_STAGE_DIR ) )
		<< proc.Error();
	ASSERT_TRUE( proc.WaitOrKill( 30000 ) ) << proc.Stdout();
	const std::string &out = proc.Stdout();
	EXPECT_NE( out.find( "Loading IRC module... Success." ), std::string::npos ) << out;
	EXPECT_NE( out.find( "Could not connect to  (no IRC server set in irc_server)." ), std::string::npos ) << out;
	EXPECT_NE( out.find( "Not connected." ), std::string::npos ) << out;
	EXPECT_NE( out.find( "IRC module unloaded." ), std::string::npos ) << out;
	EXPECT_TRUE( proc.Exited() && proc.ExitCode() == 0 ) << out;
}

}  // namespace
