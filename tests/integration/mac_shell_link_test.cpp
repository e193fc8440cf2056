// The program started with server links: a valid one reaches the console as a connect command,
// one that could smuggle in more commands is dropped before start-up.
#include <gtest/gtest.h>

#include "support/process_runner.h"

using testsupport::ProcessRunner;
using testsupport::TempDir;

TEST( MacShellLink, OnlyValidLinksBecomeConnectCommands ) {
	TempDir dir( "ardvex-link" );
	ProcessRunner proc;
	const std::vector<std::string> args = { "+set", "dedicated", "1", "+set", "fs_basepath", dir.Path(),
		"+set", "sv_defaultmap", "", "Ardvex://127.0.0.1:44400", "Ardvex15://x\";echo smuggled", "+quit" };
	ASSERT_TRUE( proc.Start( ARDVEX_BIN, args, testsupport::TestEnvironment( dir.Path() + "/home" ) ) );
	ASSERT_TRUE( proc.WaitOrKill( 20000 ) );

	// A dedicated server has no client, so the connect line is refused by name: it did arrive as one.
	EXPECT_NE( proc.Stdout().find( "Unknown command \"connect\"" ), std::string::npos ) << proc.Stdout();
	EXPECT_NE( proc.Stderr().find( "Ignoring invalid server address: Ardvex15://x\";echo smuggled" ), std::string::npos )
		<< proc.Stderr();
	EXPECT_EQ( proc.Stdout().find( "smuggled" ), std::string::npos ) << proc.Stdout();
}
