// The real client on loopback: it joins the project's dedicated server on halls and begins,
// hears a full server's reject, follows the server's quit with "next", joins its own listen
// server, writes config.cfg when it quits, and starts without saying anything twice.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/client_process.h"
#include "support/sv_test_client.h"

namespace {

using testsupport::ProcessRunner;

std::string ReadFile( const std::string &path ) {
	std::ifstream in( path, std::ios::binary );
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

class ClJoin : public testsupport::ClientProcessTest {
protected:
	std::string ClientConfig() const { return ReadFile( WriteFolder( clientHome ) + "/config.cfg" ); }
	void ExpectClientExit( int code ) {
		ASSERT_TRUE( client.WaitOrKill( kQuitMs ) ) << "the client did not end in time\n" << client.Stdout();
		ASSERT_TRUE( client.Exited() ) << "ended by signal " << client.TermSignal() << "\n" << client.Stderr();
		EXPECT_EQ( client.ExitCode(), code ) << client.Stdout() << client.Stderr();
	}
};

TEST_F( ClJoin, TheClientJoinsTheDedicatedServerAndBegins ) {
	StartServer();
	StartClient( { "+set", "name", "Tester", "+connect", Address() } );
	ASSERT_TRUE( server.WaitForOutput( "Baselines() from Tester", kStartMs ) ) << server.Stdout() << client.Stdout();
	ASSERT_TRUE( client.WaitForOutput( "halls", kStartMs ) ) << client.Stdout();

	// The server's answer to the last baselines is "precache": the client has every file, loads
	// the map and begins.
	ASSERT_TRUE( server.WaitForOutput( "Begin() from Tester", kStartMs ) ) << server.Stdout() << client.Stdout();
	ASSERT_TRUE( server.WaitForOutput( "Tester entered the game", kStartMs ) ) << server.Stdout();
	EXPECT_EQ( client.Stdout().find( "Asking to download" ), std::string::npos ) << client.Stdout();
	EXPECT_EQ( client.Stdout().find( "ERROR" ), std::string::npos ) << client.Stdout();
	EXPECT_EQ( client.Stdout().find( "Connection was closed" ), std::string::npos ) << client.Stdout();
	EXPECT_NE( client.Stdout().find( "Connecting to " + Address() + "..." ), std::string::npos );
}

// Waits until the text appears in the output after its first from characters.
static bool WaitForOutputAfter( ProcessRunner &proc, const std::string &text, size_t from ) {
	const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds( testsupport::ClientProcessTest::kStartMs );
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

// A start says what it does once and nothing nobody asked for: the sound module starts once, no
// command goes to an interface not loaded yet, and the shipped AVI rate is not "adjusted".
TEST_F( ClJoin, AStartSaysEachThingOnce ) {
	std::vector<std::string> args;
	for( int i = 0; i < 10; i++ )
		args.push_back( "+wait" );
	args.push_back( "+quit" );
	StartClient( args );
	ExpectClientExit( 0 );
	const std::string &out = client.Stdout();
	const std::string sound = "------- sound initialization -------";
	const size_t first = out.find( sound );
	ASSERT_NE( first, std::string::npos ) << out;
	EXPECT_EQ( out.find( sound, first + 1 ), std::string::npos ) << out;
	EXPECT_EQ( out.find( "Unknown command" ), std::string::npos ) << out;
	EXPECT_EQ( out.find( "cl_demoavi_fps value has been adjusted" ), std::string::npos ) << out;
}

TEST_F( ClJoin, AMapCommandJoinsTheClientsOwnListenServer ) {
	StartClient( { "+set", "developer", "1", "+map", "halls" } );
	ASSERT_TRUE( client.WaitForOutput( "Connecting to localhost...", kStartMs ) ) << client.Stdout();
	ASSERT_TRUE( client.WaitForOutput( "Baselines() from player", kStartMs ) ) << client.Stdout();
	EXPECT_NE( client.Stdout().find( "player connected from loopback" ), std::string::npos ) << client.Stdout();
	// its own server's client asks for nothing and begins
	ASSERT_TRUE( client.WaitForOutput( "Begin() from player", kStartMs ) ) << client.Stdout();
	EXPECT_EQ( client.Stdout().find( "Asking to download" ), std::string::npos ) << client.Stdout();
	client.Signal( SIGTERM );
	ExpectClientExit( 0 );
}

}  // namespace
