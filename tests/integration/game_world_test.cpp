// The real game module in a dedicated server on the shipped map: it spawns the map's entities,
// runs frames and snapshots, and the server info that the game sets reaches a status query.
#include <gtest/gtest.h>

#include <thread>

#include "support/process_runner.h"
#include "support/staged_server.h"
#include "support/sv_test_client.h"

TEST( GameWorld, RunsTheShippedMapAndPublishesTheMatchInTheServerInfo ) {
	testsupport::TempDir home;
	const int port = testsupport::FreeUdpPort();
	const std::vector<std::string> args =
		testsupport::StagedServerArgs( ARDVEX_BIN, port, { "+set", "developer", "1", "+set", "password", "letmein" } );
	testsupport::ProcessRunner proc;
	ASSERT_TRUE( proc.Start( ARDVEX_BIN, args, testsupport::TestEnvironment( home.Path() ), ARDVEX_STAGE_DIR ) )
		<< proc.Error();
	ASSERT_TRUE( proc.WaitForOutput( "==== G_Init ====", 20000 ) ) << proc.Stdout();
	ASSERT_TRUE( proc.WaitForOutput( "-------------------------------------", 20000 ) ) << proc.Stdout();

	EXPECT_TRUE( proc.WaitForOutput( "0 teams with 0 entities", 5000 ) ) << proc.Stdout();

	// The game publishes its server info from its snapshot frames; a loaded machine may take a
	// while to run the first ones, so ask until it shows (the server answers 4 queries a second).
	testsupport::SvTestClient client;
	std::string status;
	for( int tries = 0; tries < 50; tries++ ) {
		std::this_thread::sleep_for( std::chrono::milliseconds( 300 ) );
		status = client.RequestOne( port, "getstatus" );
		if( status.find( "\\g_match_time\\Warmup" ) != std::string::npos )
			break;
	}
	EXPECT_EQ( status.rfind( "statusResponse\n", 0 ), 0u ) << status;
	EXPECT_NE( status.find( "\\g_match_time\\Warmup" ), std::string::npos ) << status;
	EXPECT_NE( status.find( "\\g_needpass\\1" ), std::string::npos ) << status;
	EXPECT_NE( status.find( "\\g_antilag\\1" ), std::string::npos ) << status;
	EXPECT_EQ( status.find( "letmein" ), std::string::npos ) << "the password itself is never shown";
	EXPECT_TRUE( proc.Running() );

	testsupport::ExpectCleanQuit( proc );
	// the spawn points have their own code now
	EXPECT_EQ( proc.Stdout().find( "info_player_deathmatch doesn't have a spawn function" ), std::string::npos );
}
