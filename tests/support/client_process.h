// The process-level client tests' fixture: the staged program as a dedicated server and as the
// client, both on loopback with homes of their own, ended in order at the test's end with the
// client's sanitizer reports and leak report checked. Include only in tests built with the staged program.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "support/process_runner.h"
#include "support/staged_server.h"

namespace testsupport {

class ClientProcessTest : public ::testing::Test {
public:
	static constexpr int kStartMs = 60000;   // a start, a join or a transfer: GL clients start slowly on a busy display
	static constexpr int kQuitMs = 15000;

protected:
	// The server on the map with developer prints and the extra settings, once its game runs.
	void StartServer( const std::vector<std::string> &extra = {}, const std::string &map = "halls" ) {
		StartServerIn( server, serverHome, extra, map );
	}
	// The same in a runner and a home of the test's own; the address becomes that server's.
	void StartServerIn( ProcessRunner &runner, const TempDir &home, const std::vector<std::string> &extra = {},
		const std::string &map = "halls" ) {
		port = FreeUdpPort();
		std::vector<std::string> args = { "+set", "developer", "1" };
		args.insert( args.end(), extra.begin(), extra.end() );
		ASSERT_TRUE( runner.Start( ARDVEX_BIN, StagedServerArgs( ARDVEX_BIN, port, args, map ),
			TestEnvironment( home.Path() ), ARDVEX_STAGE_DIR ) ) << runner.Error();
		ASSERT_TRUE( runner.WaitForOutput( "AI Navigation Initialized", kStartMs ) ) << runner.Stdout();
	}
	// The client's arguments: no outside services, on loopback, a listen server it starts on ports
	// of its own, then the test's own.
	static std::vector<std::string> ClientArgs( const std::vector<std::string> &extra ) {
		const std::string listenPort = std::to_string( FreeUdpPort() );
		std::vector<std::string> args = { "+set", "masterservers", "", "+set", "sv_public", "0", "+set", "sv_ip",
			"127.0.0.1", "+set", "sv_ip6", "::1", "+set", "sv_port", listenPort, "+set", "sv_port6", listenPort };
		args.insert( args.end(), extra.begin(), extra.end() );
		return args;
	}
	// The client with the test's arguments; a test that starts the client twice in the same home
	// runs the first one in a runner of its own.
	void StartClient( const std::vector<std::string> &extra ) { StartClientIn( client, extra ); }
	void StartClientIn( ProcessRunner &runner, const std::vector<std::string> &extra ) {
		ASSERT_TRUE( runner.Start( ARDVEX_BIN, ClientArgs( extra ), ClientTestEnvironment( clientHome.Path() ),
			ARDVEX_STAGE_DIR ) )
			<< runner.Error();
	}
	// No sanitizer report, and no leak in the pools' own report.
	static void ExpectNoReports( ProcessRunner &runner ) {
		const std::string &err = runner.Stderr();
		EXPECT_EQ( err.find( "runtime error:" ), std::string::npos ) << err;
		EXPECT_EQ( err.find( "ERROR: AddressSanitizer" ), std::string::npos ) << err;
		// the client runs without the sanitizer's exit scan: its pools report their own leaks
		EXPECT_EQ( runner.Stdout().find( "(Leak!)" ), std::string::npos ) << runner.Stdout();
	}
	std::string Address() const { return "127.0.0.1:" + std::to_string( port ); }
	// The game folder in a home's write folder.
	static std::string WriteFolder( const TempDir &home ) { return home.Path() + "/.local/share/Ardvex-1.0/basezvr"; }
	// Where the client keeps what it downloaded for the game folder: data only.
	static std::string DownloadFolder( const TempDir &home ) {
		return home.Path() + "/.local/share/Ardvex-1.0/downloads/basezvr";
	}

	void TearDown() override {
		if( server.Running() ) {
			server.Write( "quit\n" );
			server.WaitOrKill( kQuitMs );
		}
		if( client.Running() )
			client.Signal( SIGTERM );
		client.WaitOrKill( kQuitMs );
		ExpectNoReports( client );
	}

	TempDir serverHome{ "ardvex-cl-sv" }, clientHome{ "ardvex-cl" };
	ProcessRunner server, client;
	int port = 0;
};

}  // namespace testsupport
