// Time synchronisation: delta samples from snapshots, their restarts and clamps, the smoothed
// target, and the 1 ms steps of the delta in use.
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

}  // namespace
