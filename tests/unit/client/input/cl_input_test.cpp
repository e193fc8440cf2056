// The button commands that key bindings run: two keys on one button, commands typed at the
// console, held time and impulse bits, the view centring and the mouse filter's dynamic variables.
#include "support/client_fixture.h"

namespace {

// Runs button commands as text, the way a binding does with a key number and a time, and checks
// what they leave in the button struct. A press fills one of two key slots and sets bits 1 (held)
// and 2 (pressed); letting go of the last key sets bit 4 and adds the held milliseconds.
// CL_KeyState turns that time into a fraction of keys_frame_time and uses up the impulse bits and
// milliseconds, so the order of samples matters. The last tests cover centerview, the filter's
// dynamic variables and shutdown.
class Input : public ClientFixture {
protected:
	void SetUp() override {
		ClientFixture::SetUp();
		CL_InitDynvars();
		CL_InitInput();
		// Only the two buttons these tests press are reset.
		memset( &in_forward, 0, sizeof( in_forward ) );
		memset( &in_attack, 0, sizeof( in_attack ) );
	}
	void TearDown() override {
		CL_ShutdownInput();
		ClientFixture::TearDown();
	}
	// The button's held fraction over a fold of ms milliseconds ending now.
	static float Held( input_button_t *b, int ms ) {
		keys_frame_time = ms;
		return CL_KeyState( b );
	}
};

TEST_F( Input, ALineFromABindingHoldsTheButtonUntilItsKeyLetsGo ) {
	sys_frame_time = 2000;
	Run( "+forward 97 1000\n" );
	EXPECT_EQ( in_forward.state, 3 );
	EXPECT_EQ( in_forward.downtime, 1000u );
	Run( "+forward 97 1100\n" ); // the same key again: auto-repeat
	EXPECT_EQ( in_forward.downtime, 1000u );
	// The second key takes the other slot and leaves downtime alone, so the time runs from the
	// first press: 1300 - 1000 = 300.
	Run( "+forward 119 1200\n" );
	Run( "-forward 97 1250\n" );
	EXPECT_EQ( in_forward.state & 1, 1 ) << "the second key still holds it";
	Run( "-forward 119 1300\n" );
	EXPECT_EQ( in_forward.state, 4 + 2 );
	EXPECT_EQ( in_forward.msec, 300u );
	EXPECT_EQ( Held( &in_forward, 300 ), 1.0f );
	EXPECT_EQ( in_forward.state, 0 ) << "sampling keeps only the held bit";
	EXPECT_EQ( in_forward.msec, 0u );
}

TEST_F( Input, AThirdKeyIsRefused ) {
	Run( "+forward 1 10\n+forward 2 10\n" );
	EXPECT_EQ( Run( "+forward 3 10\n" ), "Three keys down for a button!\n" );
	// Key 3 was refused and holds no slot, so its release must not let go of the button for keys 1
	// and 2.
	Run( "-forward 3 20\n" );
	EXPECT_EQ( in_forward.state & 1, 1 ) << "a key that holds nothing releases nothing";
}

TEST_F( Input, CommandsTypedAtTheConsole ) {
	sys_frame_time = 5000;
	Run( "+forward\n" );
	// A press without a key number is stored as -1, which keeps the slot from looking empty.
	EXPECT_EQ( in_forward.down[0], -1 );
	EXPECT_EQ( in_forward.downtime, 4900u ) << "100 ms before the frame time";
	sys_frame_time = 5100;
	// Held from 4900 to 5100, so 200 ms of the 400.
	EXPECT_FLOAT_EQ( Held( &in_forward, 400 ), 200 / 400.0f );
	// A release without a key number empties both slots, the typed one and key 97's alike.
	Run( "+forward 97 5100\n-forward\n" );
	EXPECT_EQ( in_forward.down[0], 0 );
	EXPECT_EQ( in_forward.down[1], 0 );
	EXPECT_EQ( in_forward.state, 4 ) << "cleared completely";

	Run( "+attack 9 5100\n-attack 9\n" );
	EXPECT_EQ( in_attack.msec, 10u ) << "a release without a time counts 10 ms";
}

TEST_F( Input, HeldTimeIsSharedOutOverFolds ) {
	sys_frame_time = 1000;
	Run( "+forward 97 900\n" );
	// Held from 900 to 1000 is 100 ms of 200. The sample then moves the start to 1000, so the next
	// one counts only 50 ms of 100.
	EXPECT_FLOAT_EQ( Held( &in_forward, 200 ), 0.5f );
	sys_frame_time = 1050;
	EXPECT_FLOAT_EQ( Held( &in_forward, 100 ), 0.5f ) << "counted from the last sample";
	EXPECT_FLOAT_EQ( Held( &in_attack, 100 ), 0.0f );
}

TEST_F( Input, AKeyReadAtTheSamplesOwnTimeCountsHalfTheFold ) {
	sys_frame_time = 3000;
	Run( "+forward 97 3000\n" );
	EXPECT_FLOAT_EQ( Held( &in_forward, 16 ), 0.5f ) << "it went down some time since the last sample";
	sys_frame_time = 3016;
	EXPECT_FLOAT_EQ( Held( &in_forward, 16 ), 1.0f ) << "then it counts its whole time";
	// No time passed and the key is up again, so the half-fold rule for a key still held does not
	// apply.
	Run( "-forward 97 3016\n+attack 9 3016\n-attack 9 3016\n" );
	EXPECT_FLOAT_EQ( Held( &in_attack, 16 ), 0.0f ) << "a key let go in the same sample moved nothing";
}

TEST_F( Input, CentreViewUsesTheSnapshotsDeltaPitch ) {
	// The trailing () zeroes the snapshots, so only the delta set below can matter.
	std::unique_ptr<snapshot_t[]> snaps( new snapshot_t[CL_SNAPSHOT_ALLOC]() );
	cl.snapshots = snaps.get();
	cl.viewangles[PITCH] = 30;
	Run( "centerview\n" );
	EXPECT_EQ( cl.viewangles[PITCH], 30 ) << "no snapshot yet";
	cl.current_snap_num = 33;
	// Snapshots sit in a ring indexed by the masked number. A delta of 16384 is 90 degrees, which
	// the view cancels with -90.
	snaps[33 & SNAP_UPDATE_MASK].playerState.pmove.delta_angles[PITCH] = 16384;
	Run( "centerview\n" );
	EXPECT_FLOAT_EQ( cl.viewangles[PITCH], -90 );
	// The array is freed when the test ends, so the global must not keep pointing at it.
	cl.snapshots = nullptr;
}

TEST_F( Input, TheFilterDynvarsRefuseOutOfRangeValues ) {
	EXPECT_EQ( Run( "m_filterBufferSize\n" ), "\"m_filterBufferSize\" is \"5\"\n" );
	// 33 and 0 lie just outside the range at either end.
	EXPECT_NE( Run( "m_filterBufferSize 33\n" ).find( "\"m_filterBufferSize\" must be between \"1\" and \"32\".\n" ),
		std::string::npos );
	EXPECT_NE( Run( "m_filterBufferSize 0\n" ).find( "must be between" ), std::string::npos );
	// The value is accepted despite the warning, as the next query shows; with m_filter 2 the
	// warning goes away.
	EXPECT_EQ( Run( "m_filterBufferSize 8\n" ),
		"Warning: \"m_filterBufferSize\" has no effect unless \"m_filter 2\" is set.\n" );
	EXPECT_EQ( Run( "m_filterBufferSize\n" ), "\"m_filterBufferSize\" is \"8\"\n" );
	Cvar_Set( "m_filter", "2" );
	EXPECT_EQ( Run( "m_filterBufferDecay 0.25\n" ), "" );
	EXPECT_EQ( Run( "m_filterBufferDecay\n" ), "\"m_filterBufferDecay\" is \"0.250000\"\n" );
	EXPECT_NE( Run( "m_filterBufferDecay 1.5\n" ).find( "\"m_filterBufferDecay\" must be between \"0.000000\" and \"1.000000\".\n" ),
		std::string::npos );
	// The refused 1.5 left the earlier value in place.
	EXPECT_EQ( Run( "m_filterBufferDecay\n" ), "\"m_filterBufferDecay\" is \"0.250000\"\n" );
}

TEST_F( Input, ShutdownRemovesTheCommandsAndDynvars ) {
	CL_ShutdownInput();
	EXPECT_FALSE( Cmd_Exists( "+forward" ) );
	EXPECT_FALSE( Cmd_Exists( "in_restart" ) );
	EXPECT_FALSE( Cmd_Exists( "centerview" ) );
	EXPECT_EQ( Dynvar_Lookup( "m_filterBufferSize" ), nullptr );
	// Set up again because TearDown shuts the input down once more.
	CL_InitDynvars();
	CL_InitInput();
	EXPECT_TRUE( Cmd_Exists( "-zoom" ) );
}

}  // namespace
