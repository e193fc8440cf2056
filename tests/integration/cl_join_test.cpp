// The real client on loopback: it joins the project's dedicated server on halls up to the
// precache, hears a full server's reject, follows the server's quit with "next", joins its own
// listen server, and writes config.cfg when it quits.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/process_runner.h"
#include "support/staged_server.h"
#include "support/sv_test_client.h"

namespace {

using testsupport::ProcessRunner;
using testsupport::TempDir;

constexpr int kStartMs = 30000;
constexpr int kQuitMs = 15000;

std::string ReadFile( const std::string &path ) {
	std::ifstream in( path, std::ios::binary );
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

class ClJoin : public ::testing::Test {
protected:
	void StartServer( const std::vector<std::string> &extra = {} ) {
		port = testsupport::FreeUdpPort();
		std::vector<std::string> args = { "+set", "developer", "1" };
		args.insert( args.end(), extra.begin(), extra.end() );
		ASSERT_TRUE( server.Start( ARDVEX_BIN, testsupport::StagedServerArgs( ARDVEX_BIN, port, args ),
			testsupport::TestEnvironment( serverHome.Path() ), ARDVEX_STAGE_DIR ) ) << server.Error();
		ASSERT_TRUE( server.WaitForOutput( "AI Navigation Initialized", kStartMs ) ) << server.Stdout();
	}
	// The client with no outside services, on loopback, with the test's arguments.
	void StartClient( const std::vector<std::string> &extra ) {
		std::vector<std::string> args = { "+set", "masterservers", "", "+set", "sv_public", "0", "+set", "sv_ip",
			"127.0.0.1", "+set", "sv_ip6", "::1", "+set", "sv_port", std::to_string( testsupport::FreeUdpPort() ) };
		args.insert( args.end(), extra.begin(), extra.end() );
		ASSERT_TRUE( client.Start( ARDVEX_BIN, args, testsupport::ClientTestEnvironment( clientHome.Path() ),
			ARDVEX_STAGE_DIR ) ) << client.Error();
	}
	std::string Address() const { return "127.0.0.1:" + std::to_string( port ); }
	std::string ClientConfig() const {
		return ReadFile( clientHome.Path() + "/.local/share/Ardvex-1.0/basezvr/config.cfg" );
	}
	void ExpectClientExit( int code ) {
		ASSERT_TRUE( client.WaitOrKill( kQuitMs ) ) << "the client did not end in time\n" << client.Stdout();
		ASSERT_TRUE( client.Exited() ) << "ended by signal " << client.TermSignal() << "\n" << client.Stderr();
		EXPECT_EQ( client.ExitCode(), code ) << client.Stdout() << client.Stderr();
		EXPECT_EQ( client.Stdout().find( "(Leak!)" ), std::string::npos ) << client.Stdout();
	}
	void TearDown() override {
		if( server.Running() ) {
			server.Write( "quit\n" );
			server.WaitOrKill( kQuitMs );
		}
		if( client.Running() )
			client.Signal( SIGTERM );
		client.WaitOrKill( kQuitMs );
		const std::string &err = client.Stderr();
		EXPECT_EQ( err.find( "runtime error:" ), std::string::npos ) << err;
		EXPECT_EQ( err.find( "ERROR: AddressSanitizer" ), std::string::npos ) << err;
	}

	TempDir serverHome{ "ardvex-cl-sv" }, clientHome{ "ardvex-cl" };
	ProcessRunner server, client;
	int port = 0;
};

TEST_F( ClJoin, TheClientJoinsTheDedicatedServerUpToThePrecache ) {
	StartServer();
	StartClient( { "+set", "name", "Tester", "+connect", Address() } );
	ASSERT_TRUE( server.WaitForOutput( "Baselines() from Tester", kStartMs ) ) << server.Stdout() << client.Stdout();
	ASSERT_TRUE( client.WaitForOutput( "halls", kStartMs ) ) << client.Stdout();

	// The server's answer to the last baselines is "precache": the client stays, waiting for its files.
	server.Write( "status\n" );
	ASSERT_TRUE( server.WaitForOutput( "Tester", 5000 ) );
	EXPECT_EQ( client.Stdout().find( "ERROR" ), std::string::npos ) << client.Stdout();
	EXPECT_EQ( client.Stdout().find( "Connection was closed" ), std::string::npos ) << client.Stdout();
	EXPECT_NE( client.Stdout().find( "Connecting to " + Address() + "..." ), std::string::npos );
}

// Waits until the text appears in the output after its first from characters.
static bool WaitForOutputAfter( ProcessRunner &proc, const std::string &text, size_t from ) {
	const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds( kStartMs );
	while( proc.Stdout().find( text, from ) == std::string::npos ) {
		if( std::chrono::steady_clock::now() > end || !proc.Running() )
			return false;
		std::this_thread::sleep_for( std::chrono::milliseconds( 50 ) );
	}
	return true;
}

TEST_F( ClJoin, MapChangesTakeTheClientThroughTheHandshakeAgain ) {
	StartServer();
	StartClient( { "+set", "name", "Tester", "+connect", Address() } );
	ASSERT_TRUE( server.WaitForOutput( "Baselines() from Tester", kStartMs ) ) << server.Stdout() << client.Stdout();

	// a map change keeps the channel: "changing", then "reconnect"
	size_t serverMark = server.Stdout().size(), clientMark = client.Stdout().size();
	server.Write( "gamemap halls\n" );
	EXPECT_TRUE( WaitForOutputAfter( client, "CL:Changing\n", clientMark ) ) << client.Stdout();
	EXPECT_TRUE( WaitForOutputAfter( client, "Reconnecting...\n", clientMark ) ) << client.Stdout();
	EXPECT_TRUE( WaitForOutputAfter( server, "Baselines() from Tester", serverMark ) ) << server.Stdout();

	// a restarted game asks for a whole new connection
	serverMark = server.Stdout().size();
	clientMark = client.Stdout().size();
	server.Write( "map halls\n" );
	EXPECT_TRUE( WaitForOutputAfter( client, "Connecting to " + Address() + "...", clientMark ) ) << client.Stdout();
	EXPECT_TRUE( WaitForOutputAfter( server, "Baselines() from Tester", serverMark ) ) << server.Stdout();
}

TEST_F( ClJoin, AServerLinkOnTheCommandLineConnects ) {
	StartServer();
	StartClient( { "+set", "name", "Linked", "Ardvex://" + Address() + "/" } );
	ASSERT_TRUE( server.WaitForOutput( "Baselines() from Linked", kStartMs ) ) << server.Stdout() << client.Stdout();
}

TEST_F( ClJoin, AFullServersRejectTextArrives ) {
	StartServer( { "+set", "sv_maxclients", "1" } );
	testsupport::SvTestClient occupant;
	ASSERT_EQ( occupant.Connect( port, "\\name\\occupant" ), "client_connect" );

	StartClient( { "+connect", Address() } );
	ASSERT_TRUE( client.WaitForOutput( "Automatic reconnecting allowed.", kStartMs ) ) << client.Stdout();
	EXPECT_NE( client.Stdout().find( "Connection refused: Server is full\n" ), std::string::npos ) << client.Stdout();
}

TEST_F( ClJoin, TheServersQuitEndsTheConnectionAndNextRuns ) {
	StartServer();
	StartClient( { "+set", "name", "Tester", "+connect", Address(), "+next", "quit" } );
	ASSERT_TRUE( server.WaitForOutput( "Baselines() from Tester", kStartMs ) ) << server.Stdout() << client.Stdout();
	server.Write( "quit\n" );
	ASSERT_TRUE( client.WaitForOutput( "Connection was closed by server: Server quit", kStartMs ) ) << client.Stdout();
	ExpectClientExit( 0 );
}

TEST_F( ClJoin, QuitEndsWithStatusZeroAndWritesTheConfiguration ) {
	StartClient( { "+set", "name", "Tester", "+quit" } );
	ExpectClientExit( 0 );
	const std::string config = ClientConfig();
	EXPECT_EQ( config.rfind( "// This file is automatically generated by Ardvex, do not modify.\r\n", 0 ), 0u ) << config;
	EXPECT_NE( config.find( "\r\nsetau name \"Tester\"\r\n" ), std::string::npos ) << config;
	EXPECT_NE( config.find( "\r\n// aliases\r\nunaliasall\r\n" ), std::string::npos ) << config;
	EXPECT_EQ( config.find( "rcon_password" ), std::string::npos ) << "a secret is never written";
}

TEST_F( ClJoin, AMapCommandJoinsTheClientsOwnListenServer ) {
	StartClient( { "+set", "developer", "1", "+map", "halls" } );
	ASSERT_TRUE( client.WaitForOutput( "Connecting to localhost...", kStartMs ) ) << client.Stdout();
	ASSERT_TRUE( client.WaitForOutput( "Baselines() from player", kStartMs ) ) << client.Stdout();
	EXPECT_NE( client.Stdout().find( "player connected from loopback" ), std::string::npos ) << client.Stdout();
	client.Signal( SIGTERM );
	ExpectClientExit( 0 );
}

}  // namespace
