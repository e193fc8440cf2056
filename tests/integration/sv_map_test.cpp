// Map start and the game module binding on a dedicated server, and the operator commands
// that start, change, list and stop maps.
#include <gtest/gtest.h>

#include "support/map_writer.h"
#include "support/sv_test_client.h"
#include "support/zip_writer.h"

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

// Waits until a map started after the output's offset `from` runs: its spawn's closing line
// follows its "SpawnServer" line. A failed map start drops the frame it happens in, and only a
// later frame starts the default map, so a line typed before that finds no game.
::testing::AssertionResult Runs( SvTestServer &server, const std::string &map, size_t from ) {
	const std::string spawn = "SpawnServer: " + map + "\n";
	for( int waited = 0; waited < 10000; waited += 50 ) {
		const std::string &out = server.Process().Stdout();
		const size_t at = out.find( spawn, from );
		if( at != std::string::npos && out.find( "-------------------------------------", at ) != std::string::npos )
			return ::testing::AssertionSuccess();
		if( !server.Process().Running() )
			break;
		server.Process().Wait( 50 );
	}
	return ::testing::AssertionFailure() << "map " << map << " did not start again:\n" << server.Process().Stdout();
}

// The server answers a status query on its port; a query the per-address limit of browser
// queries swallowed is asked again once its window has passed.
::testing::AssertionResult AnswersStatus( SvTestServer &server ) {
	SvTestClient client;
	std::string reply;
	for( int attempt = 0; attempt < 3; attempt++ ) {
		reply = client.RequestOne( server.Port(), "getstatus", 1100 );
		if( reply.rfind( "statusResponse", 0 ) == 0 )
			return ::testing::AssertionSuccess();
	}
	return ::testing::AssertionFailure() << "no status reply (\"" << reply << "\")";
}

std::vector<uint8_t> Bytes( const std::string &text ) {
	return std::vector<uint8_t>( text.begin(), text.end() );
}

// The server ends by itself with status 1, saying why on its error output.
::testing::AssertionResult EndsWithReason( SvTestServer &server, const std::string &reason ) {
	if( !server.Process().WaitOrKill( 20000 ) )
		return ::testing::AssertionFailure() << "still running:\n" << server.Process().Stdout();
	if( !server.Process().Exited() || server.Process().ExitCode() != 1 )
		return ::testing::AssertionFailure() << "ended otherwise, status " << server.Process().ExitCode() << ":\n"
			<< server.Process().Stderr();
	if( server.Process().Stderr().find( reason ) == std::string::npos )
		return ::testing::AssertionFailure() << "no \"" << reason << "\" in:\n" << server.Process().Stderr();
	return ::testing::AssertionSuccess();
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

// A map that fails to start leaves no game: without a default map to fall back on, the
// dedicated server ends with the reason rather than idle with no socket open.
TEST( SvMap, RefusesAGameModuleOfAnotherVersion ) {
	SvTestServer server( WithoutMap( { "+set", "fakegame_api", "45" } ) );
	ASSERT_TRUE( Initialized( server ) );
	EXPECT_TRUE( Prints( server, "map test", "Game is version 45, not 46" ) );
	EXPECT_TRUE( EndsWithReason( server, "The game went down (Game is version 45, not 46), and sv_defaultmap is empty" ) );
}

TEST( SvMap, EndsWithAClearErrorWithoutTheGameModule ) {
	SvTestServerOptions options = WithoutMap();
	options.withModule = false;
	SvTestServer server( options );
	ASSERT_TRUE( Initialized( server ) );
	EXPECT_TRUE( Prints( server, "map test", "Failed to load game DLL" ) );
	EXPECT_TRUE( EndsWithReason( server, "(Failed to load game DLL), and sv_defaultmap is empty" ) );
}

TEST( SvMap, AMapErrorDuringStartUpEndsTheProgramWithTheReason ) {
	SvTestServerOptions options;
	options.withModule = false;
	SvTestServer server( options );
	EXPECT_TRUE( server.Process().WaitOrKill( 20000 ) );
	EXPECT_NE( server.Process().Stdout().find( "Failed to load game DLL" ), std::string::npos )
		<< server.Process().Stdout() << server.Process().Stderr();
	EXPECT_NE( server.Process().ExitCode(), 0 );
	EXPECT_EQ( server.Process().Stdout().find( "(Leak!)" ), std::string::npos ) << "the map list goes with the server";
}

TEST( SvMap, RefusesAMapWithMoreInlineModelsThanModelSlots ) {
	mapwriter::MapSpec spec = mapwriter::RoomMap();
	for( int i = 2; i <= 256; i++ )   // 257 models with the world
		spec.brushes.push_back( { { 100.0f, 0, (float)i }, { 101.0f, 1, (float)i + 1 }, 0, i } );
	SvTestServerOptions options = WithoutMap( { "+set", "sv_defaultmap", "test" } );
	options.files["basezvr/maps/many.bsp"] = mapwriter::WriteMap( spec );
	SvTestServer server( options );
	ASSERT_TRUE( Initialized( server ) );
	EXPECT_TRUE( Prints( server, "map many", "too many inline models (257, at most 256)" ) );
	// the default map may have started before "map many" too: wait for the one after the failure
	EXPECT_TRUE( Runs( server, "test", server.Process().Stdout().rfind( "too many inline models" ) ) )
		<< "the default map follows";
	EXPECT_TRUE( Prints( server, "status", "map              : test" ) );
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

// The default map starts the first time the server finds itself without a game: on a server
// whose command line started a map, that is after its first "killserver". Later a game the
// operator stops stays stopped.
TEST( SvMap, OnlyTheFirstKillserverOfAServerStartedWithAMapIsFollowedByTheDefaultMap ) {
	SvTestServerOptions options;
	options.args = { "+set", "sv_defaultmap", "test" };
	SvTestServer server( options );
	ASSERT_TRUE( server.WaitRunning() ) << server.Process().Stdout();
	EXPECT_TRUE( Prints( server, "killserver", "SpawnServer: test" ) );
	EXPECT_TRUE( Prints( server, "status", "map              : test" ) );

	server.Console( "killserver" );
	server.Process().Wait( 500 );   // frames without a game, where a default map would be queued
	EXPECT_TRUE( Prints( server, "status", "No server running." ) );
	const std::string &out = server.Process().Stdout();
	size_t spawns = 0;
	for( size_t p = out.find( "SpawnServer: test" ); p != std::string::npos; p = out.find( "SpawnServer: test", p + 1 ) )
		spawns++;
	EXPECT_EQ( spawns, 2u ) << out;
}

// Files that can not be whole maps are refused before the running map is taken down.
TEST( SvMap, FilesThatAreNoWholeMapKeepTheRunningMap ) {
	const std::vector<uint8_t> room = mapwriter::WriteMap( mapwriter::RoomMap() );
	std::vector<uint8_t> pastEnd = room;
	mapwriter::SetLump( pastEnd, mapwriter::LUMP_LEAFS, mapwriter::LumpOffset( room, mapwriter::LUMP_LEAFS ),
		mapwriter::LumpLength( room, mapwriter::LUMP_LEAFS ) + 100000 );
	const std::vector<uint8_t> half( room.begin(), room.begin() + (long)room.size() / 2 );

	// A pack entry that claims more than a map may hold: its data is the room and noise, so an
	// attempt to inflate it would fail on the spot rather than quietly read it.
	std::string noise( room.begin(), room.end() );
	for( uint32_t x = 1; noise.size() < 400000; ) {
		x = x * 1664525u + 1013904223u;
		noise.push_back( (char)( x >> 24 ) );
	}
	testsupport::ZipArchive zip;
	zip.Add( "maps/huge.bsp", noise, true ).uncompressedSizeOverride = 300 << 20;

	SvTestServerOptions options;
	options.args = { "+set", "rcon_password", "pw" };
	options.files["basezvr/maps/notamap.bsp"] = Bytes( "this text is not a map file, whatever its name says\n" );
	options.files["basezvr/maps/pastend.bsp"] = pastEnd;
	options.files["basezvr/maps/half.bsp"] = half;
	options.files["basezvr/huge.pk3"] = Bytes( zip.Build() );
	SvTestServer server( options );
	ASSERT_TRUE( server.WaitRunning() ) << server.Process().Stdout();

	struct Case { const char *map; const char *message; };
	const Case cases[] = {
		{ "notamap", "CM_LoadMap: unknown fileid for maps/notamap.bsp" },
		{ "pastend", "CM_LoadQ3BrushModel: lump runs past the end of the file (map maps/pastend.bsp, lump 4)" },
		{ "half", "lump runs past the end of the file (map maps/half.bsp" },
		{ "huge", "CM_LoadMap: maps/huge.bsp is 314572800 bytes, more than the 268435456 a map may hold" },
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.map );
		EXPECT_TRUE( Prints( server, std::string( "map " ) + c.map, c.message ) );
		EXPECT_TRUE( Prints( server, "status", "map              : test" ) );
		EXPECT_TRUE( AnswersStatus( server ) );

		SvTestClient client;
		std::string reply;
		for( const std::string &r : client.Request( server.Port(), std::string( "rcon pw map " ) + c.map ) )
			reply += r;
		EXPECT_NE( reply.find( c.message ), std::string::npos ) << reply;
		EXPECT_TRUE( AnswersStatus( server ) );
	}
	EXPECT_TRUE( Prints( server, "status", "map              : test" ) );
}

// Failures found only while the map loads or the level starts drop the game, also when they
// come from inside the game module; the error reaches the rcon sender, and the server falls
// back on the default map every time (it keeps listening), and ends with the reason when the
// default map fails too.
TEST( SvMap, ErrorsWhileAMapStartsDropOnlyTheGame ) {
	std::vector<uint8_t> funny = mapwriter::WriteMap( mapwriter::RoomMap() );
	mapwriter::SetLump( funny, mapwriter::LUMP_PLANES, mapwriter::LumpOffset( funny, mapwriter::LUMP_PLANES ),
		mapwriter::LumpLength( funny, mapwriter::LUMP_PLANES ) - 1 );
	SvTestServerOptions options;
	options.args = { "+set", "rcon_password", "pw", "+set", "sv_defaultmap", "test" };
	options.files["basezvr/maps/funny.bsp"] = funny;
	SvTestServer server( options );
	ASSERT_TRUE( server.WaitRunning() ) << server.Process().Stdout();

	const size_t before = server.Process().Stdout().size();
	EXPECT_TRUE( Prints( server, "map funny", "funny lump size (map maps/funny.bsp, lump 2)" ) );
	EXPECT_TRUE( Runs( server, "test", before ) );
	EXPECT_TRUE( Prints( server, "status", "map              : test" ) );
	for( int round = 0; round < 2; round++ ) {
		SCOPED_TRACE( round );
		const size_t sent = server.Process().Stdout().size();
		SvTestClient client;
		std::string reply;
		for( const std::string &r : client.Request( server.Port(), "rcon pw map funny" ) )
			reply += r;
		EXPECT_NE( reply.find( "ERROR: CMod_LoadPlanes: funny lump size" ), std::string::npos ) << reply;
		EXPECT_TRUE( Runs( server, "test", sent ) );
		EXPECT_TRUE( Prints( server, "status", "map              : test" ) );
		EXPECT_TRUE( AnswersStatus( server ) ) << "a second failure leaves the server listening too";
	}

	server.Console( "set fakegame_levelerror 1" );
	EXPECT_TRUE( Prints( server, "map test", "Game Error: fakegame: the level refuses to start" ) );
	EXPECT_TRUE( EndsWithReason( server,
		"Couldn't start the default map test: Game Error: fakegame: the level refuses to start" ) );
}
