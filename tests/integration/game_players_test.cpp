// A scripted client in the real game module on the shipped map: it connects, enters the game,
// moves with user commands and sees its own player state move in the snapshots it reads.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "gameshared/gs_public.h"
#include "qcommon/snap.h"
#include "support/process_runner.h"
#include "support/sv_test_client.h"

namespace {

// The frames' player states as the client reads them.
class PlayerStateReader {
public:
	explicit PlayerStateReader( testsupport::SvTestClient &client ) : client_( client ) {
		for( int i = 0; i < SNAP_UPDATE_BACKUP; i++ ) {
			ring_[i].areabits = areas_[i];
			ring_[i].areabytes = sizeof( areas_[i] );
		}
		client.SetOpcodeHandler( [this]( int opcode, void *msg ) { return Read( opcode, (msg_t *)msg ); } );
	}

	std::vector<player_state_t> states;
	std::string fault;

private:
	bool Read( int opcode, msg_t *msg ) {
		try {
			if( opcode == svc_spawnbaseline ) {
				SNAP_ParseBaseline( msg, baselines_.get() );
				return true;
			}
			snapshot_t *frame = SNAP_ParseFrame( msg, last_, nullptr, ring_.get(), baselines_.get(), 0 );
			if( frame->valid ) {
				if( frame->numplayers == 1 )
					states.push_back( frame->playerState );
				last_ = frame;
				client_.AcknowledgeFrame( (int)frame->serverFrame );
				client_.KnowGameTime( (unsigned)frame->serverTime );
			}
		} catch( const ComDropError &e ) {
			fault = e.what();
			return false;
		}
		return true;
	}

	testsupport::SvTestClient &client_;
	std::unique_ptr<snapshot_t[]> ring_{ new snapshot_t[SNAP_UPDATE_BACKUP]() };
	std::unique_ptr<entity_state_t[]> baselines_{ new entity_state_t[MAX_EDICTS]() };
	uint8_t areas_[SNAP_UPDATE_BACKUP][SNAP_MAX_AREABYTES] = {};
	snapshot_t *last_ = nullptr;
};

TEST( GamePlayers, AClientEntersTheShippedMapAndMovesInItsSnapshots ) {
	testsupport::TempDir home;
	const int port = testsupport::FreeUdpPort();
	const std::string portText = std::to_string( port );
	const std::vector<std::string> args = { ARDVEX_BIN, "+set", "dedicated", "1", "+set", "sv_public", "0",
		"+set", "sv_ip", "127.0.0.1", "+set", "sv_ip6", "::1", "+set", "sv_port", portText, "+set", "sv_port6",
		portText, "+set", "password", "letmein", "+map", "halls" };
	testsupport::ProcessRunner proc;
	ASSERT_TRUE( proc.Start( ARDVEX_BIN, args, testsupport::TestEnvironment( home.Path() ), ARDVEX_STAGE_DIR ) )
		<< proc.Error();
	ASSERT_TRUE( proc.WaitForOutput( "-------------------------------------", 20000 ) ) << proc.Stdout();

	testsupport::SvTestClient client;
	EXPECT_NE( client.Connect( port, "\\name\\Tester\\rate\\25000" ).find( "Password required" ), std::string::npos );
	ASSERT_EQ( client.Connect( port, "\\name\\Tester\\rate\\25000\\password\\letmein" ).rfind( "client_connect", 0 ), 0u );
	PlayerStateReader reader( client );
	ASSERT_TRUE( client.Handshake() );
	ASSERT_TRUE( proc.WaitForOutput( "entered the game", 5000 ) ) << proc.Stdout();
	const unsigned self = (unsigned)client.ServerData().playernum + 1;

	// a spectator flies: forward commands carry it along its view
	for( int i = 0; i < 40; i++ ) {
		client.SendMoves( 3 );
		client.Pump( 50 );
	}
	client.Pump( 300 );
	EXPECT_EQ( reader.fault, "" );
	ASSERT_GE( reader.states.size(), 10u );
	const player_state_t &first = reader.states.front(), &last = reader.states.back();
	EXPECT_EQ( last.POVnum, self );
	EXPECT_EQ( last.playerNum, self - 1 );
	EXPECT_EQ( last.pmove.pm_type, PM_SPECTATOR );
	EXPECT_EQ( last.stats[STAT_HEALTH], STAT_NOTSET );
	EXPECT_GT( Distance( first.pmove.origin, last.pmove.origin ), 100 ) << "the commands moved the player";
	EXPECT_TRUE( proc.Running() );

	ASSERT_TRUE( proc.Write( "quit\n" ) );
	ASSERT_TRUE( proc.WaitOrKill( 20000 ) ) << proc.Stdout();
	EXPECT_EQ( proc.ExitCode(), 0 );
	const std::string &out = proc.Stdout();
	EXPECT_EQ( out.find( "Game Error" ), std::string::npos ) << out;
	EXPECT_EQ( out.find( "letmein" ), std::string::npos ) << "the password is never printed";
}

}  // namespace
