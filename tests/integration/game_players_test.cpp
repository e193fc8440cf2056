// A scripted client in the real game module on the shipped map: it connects, enters the game,
// moves with user commands and sees its own player state move in the snapshots it reads.
#include <gtest/gtest.h>

#include "gameshared/gs_public.h"
#include "support/process_runner.h"
#include "support/staged_server.h"
#include "support/sv_frame_reader.h"
#include "support/sv_test_client.h"

TEST( GamePlayers, AClientEntersTheShippedMapAndMovesInItsSnapshots ) {
	testsupport::TempDir home;
	const int port = testsupport::FreeUdpPort();
	testsupport::ProcessRunner proc;
	ASSERT_TRUE( proc.Start( ARDVEX_BIN, testsupport::StagedServerArgs( ARDVEX_BIN, port, { "+set", "password", "letmein" } ),
		testsupport::TestEnvironment( home.Path() ), ARDVEX_STAGE_DIR ) )
		<< proc.Error();
	ASSERT_TRUE( proc.WaitForOutput( "-------------------------------------", 20000 ) ) << proc.Stdout();

	testsupport::SvTestClient client;
	EXPECT_NE( client.Connect( port, "\\name\\Tester\\rate\\25000" ).find( "Password required" ), std::string::npos );
	ASSERT_EQ( client.Connect( port, "\\name\\Tester\\rate\\25000\\password\\letmein" ).rfind( "client_connect", 0 ), 0u );
	std::vector<player_state_t> states;
	std::string fault;
	testsupport::SvFrameReader reader(
		client,
		[&]( const snapshot_t *frame ) {
			if( frame->valid && frame->numplayers == 1 )
				states.push_back( frame->playerState );
		},
		[&]( const std::string &error ) { fault = error; } );
	ASSERT_TRUE( client.Handshake() );
	ASSERT_TRUE( proc.WaitForOutput( "entered the game", 5000 ) ) << proc.Stdout();
	const unsigned self = (unsigned)client.ServerData().playernum + 1;

	// a spectator flies: forward commands carry it along its view
	for( int i = 0; i < 40; i++ ) {
		client.SendMoves( 3 );
		client.Pump( 50 );
	}
	client.Pump( 300 );
	EXPECT_EQ( fault, "" );
	ASSERT_GE( states.size(), 10u );
	const player_state_t &first = states.front(), &last = states.back();
	EXPECT_EQ( last.POVnum, self );
	EXPECT_EQ( last.playerNum, self - 1 );
	EXPECT_EQ( last.pmove.pm_type, PM_SPECTATOR );
	EXPECT_EQ( last.stats[STAT_HEALTH], STAT_NOTSET );
	EXPECT_GT( Distance( first.pmove.origin, last.pmove.origin ), 100 ) << "the commands moved the player";
	EXPECT_TRUE( proc.Running() );

	testsupport::ExpectCleanQuit( proc );
	EXPECT_EQ( proc.Stdout().find( "letmein" ), std::string::npos ) << "the password is never printed";
}
