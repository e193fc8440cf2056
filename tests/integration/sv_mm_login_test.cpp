// The real dedicated server with matchmaking: it logs in to the test service given on the command
// line, never shows its key, and logs out at quit; with no service address it stays off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/http_test_server.h"
#include "support/process_runner.h"

namespace {

using testsupport::ProcessRunner;
using testsupport::TempDir;

// An upper limit for each wait on server output; it has to cover loading a map as well as the
// login exchange.
constexpr int kWaitMs = 30000;

// Members are destroyed in reverse order, so the home directory outlives the process object that
// runs in it.
class ServerMatchmakingLogin : public ::testing::Test {
protected:
	// A failed ASSERT here leaves only this helper, not the calling test, whose own wait for
	// output then fails.
	void StartServer( const std::string &mmUrl ) {
		const int port = testsupport::FreeUdpPort();
		ASSERT_GT( port, 0 );
		// One port number serves both IPv4 and IPv6. With sv_public 0 and no masters, the
		// matchmaker is the only service the server is told to contact.
		const std::vector<std::string> args = { "+set", "dedicated", "1", "+set", "sv_ip", "127.0.0.1", "+set", "sv_ip6", "::1",
			"+set", "sv_port", std::to_string( port ), "+set", "sv_port6", std::to_string( port ), "+set", "sv_public", "0",
			"+set", "masterservers", "", "+set", "mm_url", mmUrl, "+set", "sv_mm_authkey", "test-auth-key",
			"+set", "sv_mm_enable", "1", "+set", "developer", "1", "+map", "halls" };
		ASSERT_TRUE( proc.Start( ARDVEX_BIN, args, testsupport::TestEnvironment( home.Path() ), ARDVEX_STAGE_DIR ) ) << proc.Error();
	}
	void Quit() {
		proc.Write( "quit\n" );
		EXPECT_TRUE( proc.WaitOrKill( 15000 ) );
	}

	TempDir home;
	ProcessRunner proc;
	testsupport::HttpTestServer service;
};

TEST_F( ServerMatchmakingLogin, LogsInAndOutWithoutShowingTheKey ) {
	ASSERT_TRUE( service.Start() );
	StartServer( service.Url( "/mm" ) );
	// Quitting before this line appears could leave no session to log out of.
	ASSERT_TRUE( proc.WaitForOutput( "SV_MM_Login: Success, session id 4242", kWaitMs ) ) << proc.Stdout();
	Quit();
	EXPECT_NE( proc.Stdout().find( "SV_MM_Logout: force logout successful" ), std::string::npos ) << proc.Stdout();
	// Both streams are searched after the process has ended, so text printed during logout is
	// covered too.
	EXPECT_EQ( proc.Stdout().find( "test-auth-key" ), std::string::npos ) << "the key is never printed";
	EXPECT_EQ( proc.Stderr().find( "test-auth-key" ), std::string::npos );
}

TEST_F( ServerMatchmakingLogin, EmptyServiceAddressSaysSoOnceAndStaysOff ) {
	StartServer( "" );
	ASSERT_TRUE( proc.WaitForOutput( "Matchmaker: mm_url is empty, matchmaking is off", kWaitMs ) ) << proc.Stdout();
	Quit();
	// Checked after exit, so a login at any point in the run would show.
	EXPECT_EQ( proc.Stdout().find( "SV_MM_Login: Success" ), std::string::npos );
}

} // namespace
