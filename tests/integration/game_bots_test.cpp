// Bots on a dedicated server on each shipped map with its shipped navigation file: they join
// as fake clients, take a team, get ready and run about after their goals, seen by a
// spectator flying along its view.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "gameshared/gamedefs/gs_public.h"
#include "support/process_runner.h"
#include "support/staged_server.h"
#include "support/sv_frame_reader.h"
#include "support/sv_test_client.h"

static void BotsRunAbout( const std::string &map ) {
	testsupport::TempDir home;
	const int port = testsupport::FreeUdpPort();
	testsupport::ProcessRunner proc;
	ASSERT_TRUE( proc.Start( ARDVEX_BIN, testsupport::StagedServerArgs( ARDVEX_BIN, port, { "+set", "g_numbots", "3" }, map ),
		testsupport::TestEnvironment( home.Path() ), ARDVEX_STAGE_DIR ) )
		<< proc.Error();
	ASSERT_TRUE( proc.WaitForOutput( "AI Navigation Initialized", 20000 ) ) << proc.Stdout();

	testsupport::SvTestClient client;
	ASSERT_EQ( client.Connect( port, "\\name\\Watcher\\rate\\25000" ).rfind( "client_connect", 0 ), 0u );
	// where every other player entity was first and last seen
	std::map<int, std::pair<vec3_t, vec3_t>> seen;
	std::map<int, float> travelled;
	std::string fault;
	int self = 0;
	testsupport::SvFrameReader reader(
		client,
		[&]( const snapshot_t *frame ) {
			if( !frame->valid )
				return;
			for( int i = 0; i < frame->numEntities; i++ ) {
				const entity_state_t &s = frame->parsedEntities[i];
				if( s.type != ET_PLAYER || s.number == self )
					continue;
				auto it = seen.find( s.number );
				if( it == seen.end() ) {
					auto &pair = seen[s.number];
					VectorCopy( s.origin, pair.first );
					VectorCopy( s.origin, pair.second );
					continue;
				}
				travelled[s.number] += Distance( it->second.second, s.origin );
				VectorCopy( s.origin, it->second.second );
			}
		},
		[&]( const std::string &error ) { fault = error; } );
	ASSERT_TRUE( client.Handshake() );
	self = client.ServerData().playernum + 1;

	// the bots come 5 s after the level started and take a team soon after entering
	ASSERT_TRUE( proc.WaitForOutput( "joined the PLAYERS team", 20000 ) ) << proc.Stdout();
	// the spectator flies along its view, through the doorway into the other hall; a bot is only
	// seen running while it is in the spectator's sight, so a loaded machine gets more time
	auto most_travelled = [&]() {
		float most = 0;
		for( const auto &t : travelled )
			most = std::max( most, t.second );
		return most;
	};
	for( int i = 0; i < 120 || ( i < 480 && most_travelled() <= 64 ); i++ ) {
		client.SendMoves( 3 );
		client.Pump( 50 );
	}
	EXPECT_EQ( fault, "" );
	const float most = most_travelled();
	EXPECT_GT( most, 64 ) << "a bot ran about; players seen: " << seen.size() << "\n" << proc.Stdout();
	const std::string &out = proc.Stdout();
	int entered = 0;
	for( size_t at = out.find( " entered the game" ); at != std::string::npos; at = out.find( " entered the game", at + 1 ) )
		entered++;
	EXPECT_EQ( entered, 4 ) << "the three bots and the spectator";
	EXPECT_EQ( out.find( "Can't spawn" ), std::string::npos ) << out;
	EXPECT_TRUE( proc.Running() );
	testsupport::ExpectCleanQuit( proc );
}

TEST( GameBots, BotsJoinTheShippedMapAndRunAfterTheirGoals ) {
	BotsRunAbout( "halls" );
}

TEST( GameBots, BotsJoinTheArenaAndRunAfterTheirGoals ) {
	BotsRunAbout( "foundry" );
}
