// The real game module on a dedicated server with a map rotation over the shipped map and a
// second map in the write folder: a game that ends names the rotation's next map in the cvar
// nextmap, and the operator's "vstr nextmap" loads it.
#include <gtest/gtest.h>

#include <thread>

#include "support/map_writer.h"
#include "support/process_runner.h"
#include "support/sv_test_client.h"
#include "support/zip_writer.h"

namespace {

// Asks for the status until the server info names the map.
bool Serves( int port, const std::string &map, std::string &status ) {
	testsupport::SvTestClient client;
	for( int tries = 0; tries < 50; tries++ ) {
		status = client.RequestOne( port, "getstatus" );
		if( status.find( "\\mapname\\" + map + "\\" ) != std::string::npos ||
			status.find( "\\mapname\\" + map + "\n" ) != std::string::npos )
			return true;
		std::this_thread::sleep_for( std::chrono::milliseconds( 300 ) );
	}
	return false;
}

}  // namespace

TEST( GameMapRotation, TheNextMapOfTheRotationIsLoadedAfterTheCurrentOne ) {
	testsupport::TempDir home;
	mapwriter::MapSpec second = mapwriter::RoomMap();
	second.entities = "{\n\"classname\" \"worldspawn\"\n\"message\" \"Second Room\"\n}\n";
	const std::vector<uint8_t> bytes = mapwriter::WriteMap( second );
	ASSERT_TRUE( testsupport::WriteFileBytes( home.Path() + "/.local/share/Ardvex-1.0/basezvr/maps/second.bsp",
		std::string( bytes.begin(), bytes.end() ) ) );

	const int port = testsupport::FreeUdpPort();
	const std::string portText = std::to_string( port );
	const std::vector<std::string> args = { ARDVEX_BIN, "+set", "dedicated", "1", "+set", "sv_public", "0",
		"+set", "sv_ip", "127.0.0.1", "+set", "sv_ip6", "::1", "+set", "sv_port", portText, "+set", "sv_port6",
		portText, "+set", "sv_defaultmap", "", "+set", "g_maplist", "second halls", "+set", "g_maprotation", "1", "+map", "halls" };
	testsupport::ProcessRunner proc;
	ASSERT_TRUE( proc.Start( ARDVEX_BIN, args, testsupport::TestEnvironment( home.Path() ), ARDVEX_STAGE_DIR ) )
		<< proc.Error();
	std::string status;
	ASSERT_TRUE( Serves( port, "halls", status ) ) << status << proc.Stdout();

	// ending the game leaves the rotation's next map behind (no default map takes its place)
	ASSERT_TRUE( proc.Write( "killserver\n" ) );
	ASSERT_TRUE( proc.WaitForOutput( "==== G_Shutdown ====", 20000 ) ) << proc.Stdout();
	ASSERT_TRUE( proc.Write( "nextmap\n" ) );
	EXPECT_TRUE( proc.WaitForOutput( "\"nextmap\" is \"map \"second\"\"", 10000 ) ) << proc.Stdout();

	ASSERT_TRUE( proc.Write( "vstr nextmap\n" ) );
	EXPECT_TRUE( Serves( port, "second", status ) ) << status << proc.Stdout();

	ASSERT_TRUE( proc.Write( "quit\n" ) );
	ASSERT_TRUE( proc.WaitOrKill( 20000 ) ) << proc.Stdout();
	EXPECT_EQ( proc.ExitCode(), 0 );
	EXPECT_EQ( proc.Stdout().find( "Game Error" ), std::string::npos ) << proc.Stdout();
}
