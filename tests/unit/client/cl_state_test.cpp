// The connection state's entry actions, key destinations, the wiping of the per-connection state
// and the media restarts.
#include <gtest/gtest.h>

#include "unit/client/cl_test_env.h"

// The renderer is not running here: its end of registration is counted instead.
static int endRegistrations;
// The linker's --wrap option sends calls of R_EndRegistration to this symbol, so the test must be
// linked with it. The rest of the name is the mangled C++ name, and extern "C" keeps it from being
// mangled again.
extern "C" void __wrap__Z17R_EndRegistrationv( void ) {
	endRegistrations++;
}

namespace {

using testsupport::ClCommand;
using testsupport::ClDropError;
using testsupport::ClTestEnv;

class ClState : public ::testing::Test {
protected:
	ClTestEnv env;
};

TEST_F( ClState, KeyDestinationsOutsideTheRangeAreDropErrors ) {
	CL_SetKeyDest( KEYDEST_CONSOLE );
	CL_SetOldKeyDest( KEYDEST_MESSAGE );
	for( int bad : { -1, 5 } ) {
		SCOPED_TRACE( bad );
		EXPECT_EQ( ClDropError( [bad] { CL_SetKeyDest( (keydest_t)bad ); } ), "CL_SetKeyDest: invalid key_dest" );
		EXPECT_EQ( ClDropError( [bad] { CL_SetOldKeyDest( (keydest_t)bad ); } ), "CL_SetKeyDest: invalid key_dest" );
		// A refused value must leave the old destination as it was.
		EXPECT_EQ( cls.old_key_dest, KEYDEST_MESSAGE );
	}
	CL_SetKeyDest( KEYDEST_DELEGATE );
	EXPECT_EQ( CL_GetKeyDest(), KEYDEST_DELEGATE );
}

TEST_F( ClState, TheActiveStateAsksForTheMessageOfTheDayExceptOnARelay ) {
	for( bool relay : { false, true } ) {
		SCOPED_TRACE( relay );
		// Empties the command ring; otherwise the svmotd queued by the first pass would still be
		// found in the relay pass.
		CL_ClearState();
		env.ConnectTo( CLSTATE_CONNECTED );
		cls.sv_tv = relay;
		CL_SetKeyDest( KEYDEST_MENU );
		// The counter is not reset between tests, so only the difference counts.
		const int before = endRegistrations;
		CL_SetClientState( CLSTATE_ACTIVE );
		EXPECT_EQ( CL_GetClientState(), CLSTATE_ACTIVE );
		EXPECT_EQ( Com_ClientState(), CLSTATE_ACTIVE );
		EXPECT_EQ( endRegistrations, before + 1 );
		EXPECT_EQ( cls.key_dest, KEYDEST_GAME );
		EXPECT_EQ( ClTestEnv::QueuedCommands(), relay ? std::vector<std::string>{} : std::vector<std::string>{ "svmotd 1" } );
	}
	cls.sv_tv = false;
}

TEST_F( ClState, DisconnectedForcesTheMenu ) {
	env.ConnectTo( CLSTATE_ACTIVE );
	CL_SetKeyDest( KEYDEST_GAME );
	CL_SetClientState( CLSTATE_DISCONNECTED );
	EXPECT_EQ( cls.key_dest, KEYDEST_MENU );
	// The menu command only waits in the command buffer after the state change; TakeCaptured runs
	// it.
	EXPECT_EQ( ClTestEnv::TakeCaptured(), ( std::vector<ClCommand>{ { "menu_force", "1" } } ) );
}

TEST_F( ClState, ClearingStartsTheConnectionsClocksAndRingsAfresh ) {
	// Everything checked for zero below is first given another value, so that a field the wipe
	// forgets shows up.
	cls.realtime = cls.gametime = 5000;
	cls.last_packet_received_time = 4000;
	cls.ucmd_head = 12;
	for( int i = 0; i < 3; i++ )
		CL_AddReliableCommand( "say x" );
	cl.servercount = 9;
	cl_baselines[3].modelindex = 2;
	CL_ClearState();
	EXPECT_EQ( cls.realtime, 0u );
	EXPECT_EQ( cls.gametime, 0u );
	EXPECT_EQ( cls.last_packet_received_time, 0u );
	EXPECT_EQ( cls.ucmd_head, 0 );
	EXPECT_EQ( cls.reliable_sequence, 0u );
	for( const auto &slot : cls.reliable_commands )
		EXPECT_STREQ( slot, "" );
	EXPECT_EQ( cl.servercount, 0 );
	EXPECT_EQ( cl_baselines[3].modelindex, 0 );
	// The wipe must not leave these pointers null, although the rest of cl goes back to zero.
	EXPECT_NE( cl.cmds, nullptr );
	EXPECT_NE( cl.snapshots, nullptr );
	// -1 can be told apart from the 0 that the wipe leaves.
	CL_ResetServerCount();
	EXPECT_EQ( cl.servercount, -1 );
}

TEST_F( ClState, AMediaRestartKeepsTheSeedOnlyWhileConnected ) {
	cls.media_random_seed = -1;   // never a value of rand()
	// The state is assigned directly, so the restart is tested without the entry actions of the
	// state.
	cls.state = CLSTATE_CONNECTED;
	CL_RestartMedia();
	EXPECT_EQ( cls.media_random_seed, -1 );
	EXPECT_TRUE( cls.media_initialized );
	cls.state = CLSTATE_DISCONNECTED;
	CL_RestartMedia();
	// Outside a connection the restart draws a new seed, and since rand() gives no negative
	// number, any draw differs from -1.
	EXPECT_NE( cls.media_random_seed, -1 );
}

}  // namespace
