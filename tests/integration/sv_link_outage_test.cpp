// A player's link cut for 40 seconds while their client keeps sending (40 datagrams a second,
// as the game's client does): once it returns, the server takes their moves again. A NAT that
// gives the link a new port is followed.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "support/process_runner.h"
#include "support/staged_server.h"
#include "support/sv_frame_reader.h"
#include "support/sv_test_client.h"
#include "support/udp_proxy.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPacketsPerSecond = 40;
constexpr int kCutSeconds = 40;
constexpr int kResumeMs = 10000;   // the bound of the wait, not a figure

float Distance( const float *a, const float *b ) {
	return std::sqrt( ( a[0] - b[0] ) * ( a[0] - b[0] ) + ( a[1] - b[1] ) * ( a[1] - b[1] ) + ( a[2] - b[2] ) * ( a[2] - b[2] ) );
}

// Sends forward moves at kPacketsPerSecond for ms milliseconds, however slowly the loop runs,
// reading what arrives in between.
void Fly( testsupport::SvTestClient &client, int ms, const std::function<bool()> &done = [] { return false; } ) {
	const auto start = Clock::now();
	int sent = 0;
	for( ;; ) {
		const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>( Clock::now() - start ).count();
		if( elapsed >= ms || done() )
			return;
		for( ; sent < elapsed * kPacketsPerSecond / 1000; sent++ )
			client.SendMoves( 1 );
		client.Pump( 10 );
	}
}

// The staged server on the shipped map and a player who entered it through the relay.
class SvLinkOutage : public ::testing::Test {
protected:
	void Join( const char *name ) {
		ASSERT_TRUE( proc.Start( ARDVEX_BIN, testsupport::StagedServerArgs( ARDVEX_BIN, port, { "+set", "showdrop", "1" } ),
			testsupport::TestEnvironment( home.Path() ), ARDVEX_STAGE_DIR ) )
			<< proc.Error();
		ASSERT_TRUE( proc.WaitForOutput( "-------------------------------------", 20000 ) ) << proc.Stdout();
		ASSERT_NE( proxy.Port(), 0 );
		ASSERT_EQ( client.Connect( proxy.Port(), std::string( "\\name\\" ) + name ).rfind( "client_connect", 0 ), 0u );
		ASSERT_TRUE( client.Handshake() );
		ASSERT_TRUE( proc.WaitForOutput( "entered the game", 5000 ) ) << proc.Stdout();
	}

	testsupport::TempDir home;
	const int port = testsupport::FreeUdpPort();
	testsupport::ProcessRunner proc;
	testsupport::UdpProxy proxy{ port };
	testsupport::SvTestClient client;
	testsupport::SvOwnStates own{ client };
	const std::vector<player_state_t> &states = own.states;
};

TEST_F( SvLinkOutage, AfterAFortySecondCutTheServerTakesThePlayersMovesAgain ) {
	Join( "Cut" );

	// a spectator flies along its view: the moves reach the server before the cut
	Fly( client, 2000 );
	ASSERT_GE( states.size(), 2u );
	EXPECT_GT( Distance( states.front().pmove.origin, states.back().pmove.origin ), 50 ) << proc.Stdout();

	proxy.Cut( true );
	Fly( client, kCutSeconds * 1000 );
	proxy.Cut( false );
	EXPECT_GE( proxy.Dropped(), (unsigned)( kCutSeconds * kPacketsPerSecond ) );
	client.Pump( 200 );
	ASSERT_FALSE( states.empty() ) << "snapshots come back with the link";

	// moved again: the origin of the server's frames leaves the place where the cut left it
	const size_t resumedAt = states.size();
	const player_state_t stopped = states.back();
	Fly( client, kResumeMs, [&] {
		return states.size() > resumedAt && Distance( stopped.pmove.origin, states.back().pmove.origin ) > 50;
	} );
	EXPECT_EQ( own.fault, "" );
	ASSERT_GT( states.size(), resumedAt );
	EXPECT_GT( Distance( stopped.pmove.origin, states.back().pmove.origin ), 50 )
		<< "the server took no move of the player after the cut\n" << proc.Stdout();
	EXPECT_EQ( proc.Stdout().find( "too far ahead" ), std::string::npos ) << proc.Stdout();
	EXPECT_NE( proc.Stdout().find( "Dropped " ), std::string::npos ) << "the gap counts as dropped packets";
	EXPECT_FALSE( client.Disconnected() );
	testsupport::ExpectCleanQuit( proc );
}

// The server follows the new port once the old one has been silent for a second: the player's
// snapshots and moves go on.
TEST_F( SvLinkOutage, ANatThatGivesThePlayersLinkANewPortIsFollowed ) {
	Join( "Rebound" );
	Fly( client, 1000 );
	ASSERT_GE( states.size(), 2u );

	proxy.NewPort();
	const size_t before = states.size();
	const player_state_t last = states.back();
	Fly( client, kResumeMs, [&] {
		return states.size() > before && Distance( last.pmove.origin, states.back().pmove.origin ) > 50;
	} );
	EXPECT_EQ( own.fault, "" );
	ASSERT_GT( states.size(), before ) << "no snapshot after the new port\n" << proc.Stdout();
	EXPECT_GT( Distance( last.pmove.origin, states.back().pmove.origin ), 50 ) << proc.Stdout();
	EXPECT_NE( proc.Stdout().find( "fixing up a translated port" ), std::string::npos ) << proc.Stdout();
	EXPECT_FALSE( client.Disconnected() );
	testsupport::ExpectCleanQuit( proc );
}

}  // namespace
