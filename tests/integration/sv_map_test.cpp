// Map start and the game module binding on a dedicated server, and the operator commands
// that start, change, list and stop maps.
#include <gtest/gtest.h>

#include "support/map_writer.h"
#include "support/sv_test_client.h"

using testsupport::SvTestClient;
using testsupport::SvTestServer;
using testsupport::SvTestServerOptions;

namespace {

// Types a console line and waits for what it must print after it.
::testing::AssertionResult Prints( SvTestServer &server, const std::string &line, const std::string &expected ) {
	const size_t from = server.Process().Stdout().size();
	server.Console( line );
	for( int waited = 0; waited < 10000; waited += 50 ) {
		server.Process().Wait( 50 );
		if( server.Process().Stdout().find( expected, from ) != std::string::npos )
			return ::testing::AssertionSuccess();
	}
	return ::testing::AssertionFailure() << "\"" << line << "\" did not print \"" << expected << "\":\n"
		<< server.Process().Stdout();
}

::testing::AssertionResult Initialized( SvTestServer &server ) {
	if( server.Process().WaitForOutput( "Ardvex Initialized", 20000 ) )
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure() << server.Process().Stdout();
}

}  // namespace

// A map typed once the server runs: its errors drop the game, they do not end the program.
SvTestServerOptions WithoutMap( const std::vector<std::string> &args = {} ) {
	SvTestServerOptions options;
	options.args = args;
	options.startMap = false;
	return options;
}

TEST( SvMap, RefusesAGameModuleOfAnotherVersion ) {
	SvTestServer server( WithoutMap( { "+set", "fakegame_api", "45" } ) );
	ASSERT_TRUE( Initialized( server ) );
	EXPECT_TRUE( Prints( server, "map test", "Game is version 45, not 46" ) );
	EXPECT_TRUE( Prints( server, "status", "No server running." ) );
	EXPECT_TRUE( server.Process().Running() );
}

TEST( SvMap, EndsWithAClearErrorWithoutTheGameModule ) {
	SvTestServerOptions options = WithoutMap();
	options.withModule = false;
	SvTestServer server( options );
	ASSERT_TRUE( Initialized( server ) );
	EXPECT_TRUE( Prints( server, "map test", "Failed to load game DLL" ) );
	EXPECT_TRUE( Prints( server, "status", "No server running." ) );
}

TEST( SvMap, AMapErrorDuringStartUpEndsTheProgramWithTheReason ) {
	SvTestServerOptions options;
	options.withModule = false;
	SvTestServer server( options );
	EXPECT_TRUE( server.Process().WaitOrKill( 20000 ) );
	EXPECT_NE( server.Process().Stdout().find( "Failed to load game DLL" ), std::string::npos )
		<< server.Process().Stdout() << server.Process().Stderr();
	EXPECT_NE( server.Process().ExitCode(), 0 );
}

TEST( SvMap, RefusesAMapWithMoreInlineModelsThanModelSlots ) {
	mapwriter::MapSpec spec = mapwriter::RoomMap();
	for( int i = 2; i <= 256; i++ )   // 257 models with the world
		spec.brushes.push_back( { { 100.0f, 0, (float)i }, { 101.0f, 1, (float)i + 1 }, 0, i } );
	SvTestServerOptions options = WithoutMap();
	options.files["basezvr/maps/many.bsp"] = mapwriter::WriteMap( spec );
	SvTestServer server( options );
	ASSERT_TRUE( Initialized( server ) );
	EXPECT_TRUE( Prints( server, "map many", "too many inline models (257, at most 256)" ) );
	EXPECT_TRUE( Prints( server, "map test", "-------------------------------------" ) );
}

TEST( SvMap, OperatorCommandsStartListAndStopMaps ) {
	SvTestServer server;
	ASSERT_TRUE( server.WaitRunning() ) << server.Process().Stdout();

	EXPECT_TRUE( Prints( server, "status", "map              : test" ) );
	EXPECT_TRUE( Prints( server, "map nosuchmap", "Couldn't find map: nosuchmap" ) );
	EXPECT_TRUE( Prints( server, "map " + std::string( 64, 'a' ), "Map name too long." ) );
	EXPECT_TRUE( Prints( server, "map", "Usage: map <map>" ) );
	EXPECT_TRUE( Prints( server, "dumpuser 3", "Client 3 is not active" ) );
	EXPECT_TRUE( Prints( server, "dumpuser 12abc", "Bad client slot: 12" ) );
	EXPECT_TRUE( Prints( server, "dumpuser Nobody", "Userid Nobody is not on the server" ) );
	EXPECT_TRUE( Prints( server, "serverinfo", "Server info settings:" ) );
	EXPECT_TRUE( Prints( server, "cvarcheck all", "Usage: cvarcheck <userid> <cvar name>" ) );

	EXPECT_TRUE( Prints( server, "devmap *test", "SpawnServer: test" ) );
	EXPECT_TRUE( Prints( server, "sv_cheats", "\"sv_cheats\" is \"1" ) );

	// A connected client is told to reconnect when the map changes and comes back.
	SvTestClient client;
	ASSERT_EQ( client.Connect( server.Port(), "\\name\\Stayer" ), "client_connect" );
	ASSERT_TRUE( client.Handshake() );
	const int spawncount = client.ServerData().spawncount;
	server.Console( "gamemap test" );
	for( int i = 0; i < 40 && client.ServerData().spawncount == spawncount; i++ )
		client.Pump( 100 );
	EXPECT_EQ( client.ServerData().spawncount, spawncount + 1 );

	server.Console( "killserver" );
	EXPECT_TRUE( Prints( server, "status", "No server running." ) );
	client.Pump( 300 );
	std::string reason;
	EXPECT_TRUE( client.Disconnected( &reason ) );
	EXPECT_EQ( reason, "disconnect 0 \"Server was killed\"" );
}
