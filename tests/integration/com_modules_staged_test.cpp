// The staged program finds our IRC module where the build put it (libs/ beside the program) and
// goes on without the script-engine module when that is absent; the copies of the modules it
// loads go with it however it is ended, and a start removes those of a killed run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "support/process_runner.h"
#include "support/staged_server.h"
#include "support/zip_writer.h"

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

// The module folders in the game folder of the home's write folder.
std::vector<std::string> ModuleFolders( const testsupport::TempDir &home ) {
	std::vector<std::string> found;
	std::error_code ec;
	for( const auto &entry : std::filesystem::directory_iterator( home.Path() + "/.local/share/Ardvex-1.0/basezvr", ec ) ) {
		if( entry.path().filename().string().rfind( "tempmodules", 0 ) == 0 )
			found.push_back( entry.path().string() );
	}
	return found;
}

// The server on the shipped map, its game module loaded from a copy in a folder of its own.
void StartServerWithItsGame( testsupport::ProcessRunner &proc, const testsupport::TempDir &home ) {
	const int port = testsupport::FreeUdpPort();
	ASSERT_TRUE( proc.Start( ARDVEX_BIN, testsupport::StagedServerArgs( ARDVEX_BIN, port ),
		testsupport::TestEnvironment( home.Path() ), ARDVEX_STAGE_DIR ) )
		<< proc.Error();
	ASSERT_TRUE( proc.WaitForOutput( "-------------------------------------", 30000 ) ) << proc.Stdout();
	const std::vector<std::string> folders = ModuleFolders( home );
	ASSERT_EQ( folders.size(), 1u );
	EXPECT_EQ( testsupport::ReadFileBytes( folders[0] + "/owner" ), std::to_string( proc.Pid() ) + "\n" );
}

TEST( com_modules_staged, NoModuleCopyOutlivesAnEndBySignal ) {
	struct Case {
		const char *what;
		std::vector<int> signals;   // sent while the server is stopped, so that they arrive together
		int status;
	} cases[] = {
		{ "Ctrl-C", { SIGINT }, 0 },
		{ "SIGTERM", { SIGTERM }, 0 },
		// the second ends the process at once, without the shutdown
		{ "a second signal on the first", { SIGINT, SIGTERM }, 1 },
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		testsupport::TempDir home( "ardvex-modules" );
		testsupport::ProcessRunner proc;
		StartServerWithItsGame( proc, home );
		ASSERT_TRUE( proc.Signal( SIGSTOP ) );
		for( int sig : c.signals )
			ASSERT_TRUE( proc.Signal( sig ) );
		ASSERT_TRUE( proc.Signal( SIGCONT ) );
		ASSERT_TRUE( proc.WaitOrKill( 30000 ) ) << proc.Stdout();
		EXPECT_TRUE( proc.Exited() && proc.ExitCode() == c.status ) << proc.Stdout() << proc.Stderr();
		EXPECT_TRUE( ModuleFolders( home ).empty() ) << proc.Stdout();
	}
}

TEST( com_modules_staged, AStartRemovesTheModuleCopiesOfAKilledRunOnly ) {
	testsupport::TempDir home( "ardvex-modules" );
	testsupport::ProcessRunner killed;
	StartServerWithItsGame( killed, home );
	const std::string left = ModuleFolders( home ).at( 0 );
	killed.Kill();
	ASSERT_TRUE( std::filesystem::exists( left + "/game_x86_64.so" ) );
	// a folder of a run that is still going (this test's process)
	const std::string live = home.Path() + "/.local/share/Ardvex-1.0/basezvr/tempmodules9999";
	ASSERT_TRUE( testsupport::WriteFileBytes( live + "/owner", std::to_string( getpid() ) + "\n" ) );

	testsupport::ProcessRunner next;
	const std::string port = std::to_string( testsupport::FreeUdpPort() );
	const std::vector<std::string> args = { "+set", "dedicated", "1", "+set", "sv_ip", "127.0.0.1", "+set", "sv_ip6",
		"::1", "+set", "sv_port", port, "+set", "sv_port6", port, "+set", "sv_public", "0", "+quit" };
	ASSERT_TRUE( next.Start( ARDVEX_BIN, args, testsupport::TestEnvironment( home.Path() ), ARDVEX_STAGE_DIR ) )
		<< next.Error();
	ASSERT_TRUE( next.WaitOrKill( 30000 ) ) << next.Stdout();
	EXPECT_NE( next.Stdout().find( "Removed the module copies of an ended run: " + left + "\n" ), std::string::npos )
		<< next.Stdout();
	EXPECT_FALSE( std::filesystem::exists( left ) );
	EXPECT_TRUE( std::filesystem::exists( live + "/owner" ) );
}

}  // namespace
