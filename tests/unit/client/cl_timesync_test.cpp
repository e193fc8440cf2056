// Time synchronisation: delta samples from snapshots, their restarts and clamps, the smoothed
// target, and the 1 ms steps of the delta in use; the snapshots handed to the client game in
// turn, with every game command received.
#include <gtest/gtest.h>

#include <climits>

#include "unit/client/cl_test_env.h"

namespace {

using testsupport::ClTestEnv;

class ClTimeSync : public ::testing::Test {
protected:
	ClTestEnv env;
	void SetUp() override {
		env.ConnectTo( CLSTATE_ACTIVE );
		cl.snap_frame_time = 50;
		cls.gametime = 10000;
		Cvar_Set( "cl_extrapolate", "0" );
	}
	// A valid snapshot of frame number n at server time t in the ring.
	static snapshot_t *Snapshot( int n, unsigned int t ) {
		snapshot_t *s = &cl.snapshots[n & SNAP_UPDATE_MASK];
		s->valid = true;
		s->serverFrame = (unsigned int)n;
		s->serverTime = t;
		cl.received_snap_num = n;
		return s;
	}
};

TEST_F( ClTimeSync, TheFirstSampleAndAFarOneRestartTheHistory ) {
	// no current snapshot yet: d = 20050 - 50 - 10000
	CL_TimeDeltaSample( Snapshot( 1, 20050 ) );
	EXPECT_EQ( cl.new_server_time_delta, 10000 );
	EXPECT_EQ( cl.server_time_delta, 10000 );
	for( int d : cl.server_time_deltas )
		EXPECT_EQ( d, 10000 );

	cl.current_snap_num = 1;
	CL_TimeDeltaSample( Snapshot( 2, 20050 + 175 ) );
	EXPECT_EQ( cl.new_server_time_delta, 10000 ) << "175 ms off is a sample";
	EXPECT_EQ( cl.server_time_deltas[2], 10050 ) << "clamped to one snapshot interval";
	CL_TimeDeltaSample( Snapshot( 3, 20050 + 176 ) );
	EXPECT_EQ( cl.new_server_time_delta, 10176 ) << "176 ms off restarts";
	EXPECT_EQ( cl.server_time_delta, 10176 );
}

// A demo jump can put the game time anywhere: the sample's arithmetic never overflows.
TEST_F( ClTimeSync, SamplesAtTheEndsOfTheClockRestartWithoutOverflow ) {
	cl.current_snap_num = 1;
	cls.gametime = 0;
	cl.new_server_time_delta = INT_MIN + 10;
	CL_TimeDeltaSample( Snapshot( 2, UINT_MAX ) );
	EXPECT_EQ( cl.new_server_time_delta, INT_MAX ) << "a far sample restarts the history, held to an int";
	cls.gametime = UINT_MAX;
	CL_TimeDeltaSample( Snapshot( 3, 0 ) );
	EXPECT_EQ( cl.new_server_time_delta, INT_MIN );
	cl.server_time_delta = INT_MAX;
	cl.pending_snap_num = 0;
	cl.current_snap_num = 2;
	CL_UpdateSnapshot();   // the jump test of the new target in 64 bits
}

TEST_F( ClTimeSync, SamplesAreClampedToOneSnapshotIntervalEachWay ) {
	cl.current_snap_num = 1;
	cl.new_server_time_delta = 10000;
	CL_TimeDeltaSample( Snapshot( 4, 20050 - 100 ) );
	EXPECT_EQ( cl.server_time_deltas[4], 9950 );
	CL_TimeDeltaSample( Snapshot( 5, 20050 + 20 ) );
	EXPECT_EQ( cl.server_time_deltas[5], 10020 );
}

TEST_F( ClTimeSync, TheTargetIsTheMeanOfTheFramesStillInTheRing ) {
	for( int n = 1; n <= 9; n++ ) {
		Snapshot( n, 1000 );
		cl.server_time_deltas[n & CL_TIMEDELTA_MASK] = 100 * n;
	}
	// frames 1..9: slot 1 holds frame 9's sample, so it counts twice
	EXPECT_EQ( CL_SmoothTimeDeltas(), ( 900 + 200 + 300 + 400 + 500 + 600 + 700 + 800 + 900 ) / 9 );
	cl.snapshots[5].valid = false;
	EXPECT_EQ( CL_SmoothTimeDeltas(), ( 900 + 200 + 300 + 400 + 600 + 700 + 800 + 900 ) / 8 );
}

TEST_F( ClTimeSync, TheDeltaMovesOneMillisecondAFrameAndNeverBackOnPausedFrames ) {
	cl.server_time_delta = 100;
	cl.new_server_time_delta = 90;
	CL_AdjustServerTime( 16 );
	EXPECT_EQ( cl.server_time_delta, 99 );
	EXPECT_EQ( cl.server_time, cls.gametime + 99 );
	for( unsigned int ms : { 0u, 1u } ) {
		CL_AdjustServerTime( ms );
		EXPECT_EQ( cl.server_time_delta, 99 ) << ms;
	}
	cl.new_server_time_delta = 120;
	CL_AdjustServerTime( 0 );
	EXPECT_EQ( cl.server_time_delta, 100 ) << "it may still go up";
}

TEST_F( ClTimeSync, ANewSnapshotFarFromTheClockIsTakenAtOnce ) {
	cl.current_snap_num = 1;
	Snapshot( 1, 1000 );
	cl.server_time_delta = 1000;
	for( int d : { 1150, 1250 } ) {
		SCOPED_TRACE( d );
		cl.pending_snap_num = 0;
		Snapshot( cl.received_snap_num + 1, 1000 );
		for( int &sample : cl.server_time_deltas )
			sample = d;
		CL_UpdateSnapshot();
		EXPECT_EQ( cl.pending_snap_num, cl.received_snap_num );
		EXPECT_EQ( cl.new_server_time_delta, d );
		EXPECT_EQ( cl.server_time_delta, d > 1200 ? d : 1000 );
	}

	// newer frame numbers whose snapshots did not arrive whole make nothing pending
	cl.pending_snap_num = 0;
	cl.current_snap_num = cl.received_snap_num;
	cl.received_snap_num += 2;
	CL_UpdateSnapshot();
	EXPECT_EQ( cl.pending_snap_num, 0 );
}

TEST_F( ClTimeSync, TheExtrapolationIsAddedOncePerSnapshot ) {
	Cvar_Set( "cl_extrapolate", "1" );
	Cvar_ForceSet( "cl_extrapolationTime", "20" );
	cl.current_snap_num = 1;
	Snapshot( 1, 1000 );
	Snapshot( 2, 1050 );
	for( int &sample : cl.server_time_deltas )
		sample = 100;
	CL_UpdateSnapshot();
	EXPECT_EQ( cl.new_server_time_delta, 120 );
	CL_UpdateSnapshot();
	CL_UpdateSnapshot();
	EXPECT_EQ( cl.new_server_time_delta, 120 ) << "frames without a new snapshot leave the target";

	cl.pending_snap_num = 0;
	Cvar_ForceSet( "cl_extrapolationTime", "80" );
	Snapshot( 3, 1100 );
	CL_UpdateSnapshot();
	EXPECT_STREQ( Cvar_String( "cl_extrapolationTime" ), "49" ) << "below one snapshot interval";

	cl.pending_snap_num = 0;
	Cvar_ForceSet( "cl_extrapolationTime", "-5" );
	Snapshot( 4, 1150 );
	CL_UpdateSnapshot();
	EXPECT_STREQ( Cvar_String( "cl_extrapolationTime" ), "0" );
}

TEST_F( ClTimeSync, APendingSnapshotWaitsForTheClientGame ) {
	cl.current_snap_num = 1;
	Snapshot( 1, 1000 );
	cl.pending_snap_num = 2;
	cl.server_time_delta = cl.new_server_time_delta = 0;
	cls.gametime = 2000;
	CL_AdjustServerTime( 16 );
	// no client game here to take it: it stays pending and the state stays
	EXPECT_EQ( cl.pending_snap_num, 2 );
	EXPECT_EQ( cl.current_snap_num, 1 );
}

// The snapshots the client game is handed, with the client game double: frame n comes at server
// time 1000 + 10 n, whole, with the game commands the test gives it.
class ClHandOver : public ::testing::Test {
protected:
	ClTestEnv env{ "cgame_double_x86_64.so" };
	void SetUp() override {
		// the client game starts while connected; in play, no state change runs the renderer
		env.ConnectTo( CLSTATE_CONNECTED );
		CL_GameModule_Init();
		env.ConnectTo( CLSTATE_ACTIVE );
		cl.snap_frame_time = 10;
		cls.gametime = 10000;
		Cvar_Set( "cl_extrapolate", "0" );
	}
	static unsigned int Time( int n ) { return 1000u + 10u * (unsigned int)n; }
	// Frame n as the server writes it, read by the client's message parser.
	static void Receive( int n, const std::vector<std::string> &commands = {} ) {
		static uint8_t data[MAX_MSGLEN];
		msg_t msg;
		MSG_Init( &msg, data, sizeof( data ) );
		MSG_WriteByte( &msg, svc_frame );
		const size_t lengthAt = msg.cursize;
		MSG_WriteShort( &msg, 0 );
		MSG_WriteLong( &msg, (int)Time( n ) );
		MSG_WriteLong( &msg, n );
		MSG_WriteLong( &msg, 0 );   // no delta
		MSG_WriteLong( &msg, 0 );   // user commands executed
		MSG_WriteByte( &msg, 0 );   // flags
		MSG_WriteByte( &msg, 0 );   // suppress count
		MSG_WriteByte( &msg, svc_gamecommands );
		for( const std::string &text : commands ) {
			MSG_WriteShort( &msg, 0 );   // new in this frame
			MSG_WriteString( &msg, text.c_str() );
		}
		MSG_WriteShort( &msg, -1 );
		MSG_WriteByte( &msg, 0 );   // area bits
		const game_state_t gameState = {};
		SNAP_WriteDeltaGameState( &msg, nullptr, &gameState );
		MSG_WriteByte( &msg, 0 );   // no player state
		MSG_WriteByte( &msg, svc_packetentities );
		MSG_WriteByte( &msg, 0 );
		MSG_WriteByte( &msg, 0 );   // entity 0: the end
		const size_t length = msg.cursize - lengthAt - 2;
		msg.data[lengthAt] = (uint8_t)( length & 0xFF );
		msg.data[lengthAt + 1] = (uint8_t)( ( length >> 8 ) & 0xFF );
		MSG_BeginReading( &msg );
		CL_ParseServerMessage( &msg );
	}
	// A client frame whose clock shows server time t.
	static void FrameAt( unsigned int t ) {
		CL_UpdateSnapshot();
		cl.server_time_delta = cl.new_server_time_delta = (int)( t - cls.gametime );
		CL_AdjustServerTime( 0 );
	}
	static std::string Handed() { return Cvar_String( "cgdouble_frames" ); }
	static std::string Commands() { return Cvar_String( "cgdouble_gamecommands" ); }
};

TEST_F( ClHandOver, SnapshotsPassedOverReachTheClientGameInTurnAsTheClockPassesEach ) {
	Receive( 1, { "one" } );
	FrameAt( Time( 1 ) );
	ASSERT_EQ( Handed(), "1 " );

	// 2 to 6 come at once but 4, lost on the way; the clock has reached 2 but not 3
	Receive( 2 );
	Receive( 3, { "three" } );
	Receive( 5, { "five" } );
	Receive( 6, { "six" } );
	FrameAt( Time( 2 ) );
	EXPECT_EQ( Handed(), "1 2 3 " ) << "the newest waits";
	EXPECT_EQ( cl.current_snap_num, 3 );
	EXPECT_EQ( cl.pending_snap_num, 6 );
	FrameAt( Time( 6 ) );
	EXPECT_EQ( Handed(), "1 2 3 5 6 " );
	EXPECT_EQ( Commands(), "1:one 3:three 5:five 6:six " ) << "each with the snapshot it came in";

	// a demo shows the newest only, with its own commands
	cls.demo.playing = true;
	Receive( 7, { "seven" } );
	Receive( 8, { "eight" } );
	FrameAt( Time( 8 ) );
	cls.demo.playing = false;
	EXPECT_EQ( Handed(), "1 2 3 5 6 8 " );
	EXPECT_EQ( Commands(), "1:one 3:three 5:five 6:six 8:eight " );
}

// With no current snapshot there is nothing to wait for, whatever ring slot the first one takes:
// frame 32 shares slot 0 with the "no snapshot" number.
TEST_F( ClHandOver, TheFirstSnapshotIsHandedAtOnceWhateverItsFrameNumber ) {
	Receive( 32 );
	FrameAt( Time( 32 ) - 5 );
	EXPECT_EQ( Handed(), "32 " );

	// a demo paused at its start, or jumped back, starts again from no snapshot
	cls.demo.playing = true;
	cl.received_snap_num = cl.current_snap_num = 0;
	Receive( 64 );
	FrameAt( Time( 64 ) - 5 );
	cls.demo.playing = false;
	EXPECT_EQ( Handed(), "32 64 " );
}

TEST_F( ClHandOver, GameCommandsOfSnapshotsGoneFromTheRingComeWithTheNextOneHandedOver ) {
	Receive( 1 );
	FrameAt( Time( 1 ) );
	// frames 2 to 10 leave the ring before the client's next frame; the 72 commands of 2 to 9
	// are more than one snapshot holds
	std::string expected;
	int queued = 0;
	for( int n = 2; n <= 9; n++ ) {
		std::vector<std::string> commands;
		for( int k = 1; k <= 9; k++, queued++ ) {
			commands.push_back( std::to_string( n ) + "." + std::to_string( k ) );
			// the oldest snapshot still held takes as many as it holds, the next one the rest
			expected += ( queued < MAX_PARSE_GAMECOMMANDS ? "11:" : "12:" ) + commands.back() + " ";
		}
		Receive( n, commands );
	}
	for( int n = 10; n <= 41; n++ )
		Receive( n );
	Receive( 42, { "last" } );
	expected += "42:last ";
	FrameAt( Time( 42 ) );

	std::string handed = "1 ";
	for( int n = 11; n <= 42; n++ )
		handed += std::to_string( n ) + " ";
	EXPECT_EQ( Handed(), handed );
	EXPECT_EQ( Commands(), expected ) << "each once, in order";
}

// More commands than the queue holds, waiting together, keep the oldest; a long session passes
// more through it than it holds at once.
TEST_F( ClHandOver, TheQueueKeepsTheOldestCommandsWaitingAndServesALongSession ) {
	std::string expected;
	{
		PrintCapture out;
		for( int n = 1, sent = 0; n <= 10; n++ ) {
			std::vector<std::string> commands;
			for( int k = 0; k < 30; k++, sent++ ) {
				commands.push_back( "c" + std::to_string( sent ) );
				if( sent < CL_QUEUED_GAMECOMMANDS )
					expected += std::to_string( n ) + ":" + commands.back() + " ";
			}
			Receive( n, commands );
		}
		EXPECT_NE( out.Text().find( "CL_QueueGameCommands: too many game commands waiting, dropped: c256\n" ),
			std::string::npos );
	}
	FrameAt( Time( 10 ) );
	EXPECT_EQ( Commands(), expected );

	// a long session passes more through the queue than it holds at once, whether it empties
	// at each snapshot or one snapshot always waits for the clock with its command
	const std::string line( 1000, 'x' );
	const int steps = (int)( CL_QUEUED_GAMECOMMANDS_DATA / line.size() ) + 1;
	int n = 10;
	for( const bool oneWaiting : { false, true } ) {
		SCOPED_TRACE( oneWaiting ? "one always waiting" : "each handed as it comes" );
		PrintCapture out;
		for( int step = 0; step < steps; step++ ) {
			Receive( ++n, { line } );
			FrameAt( oneWaiting ? Time( n - 1 ) - 1 : Time( n ) );
		}
		EXPECT_EQ( out.Text().find( "too many game commands waiting" ), std::string::npos );
		Cvar_ForceSet( "cgdouble_gamecommands", "" );
		Receive( ++n, { line + "after" } );
		FrameAt( Time( n ) );
		const std::string last = std::to_string( n ) + ":" + line + "after ", got = Commands();
		EXPECT_TRUE( got.size() >= last.size() && got.compare( got.size() - last.size(), last.size(), last ) == 0 )
			<< got.size() << " characters";
	}
}

}  // namespace
