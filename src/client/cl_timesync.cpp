// Time synchronisation: the client's estimate of the server clock (game time plus a delta that
// drifts towards a target taken from the snapshots), and the snapshot the client game shows.
#include "client/cl_local.h"

#include <climits>
#include <cstdlib>

// A sample further than this from the target restarts the history.
constexpr int CL_TIMEDELTA_RESTART_MSEC = 175;
// A smoothed target further than this from the delta in use is taken at once.
constexpr int CL_TIMEDELTA_JUMP_MSEC = 200;

static snapshot_t *CL_SnapshotSlot( int frame ) {
	return &cl.snapshots[frame & SNAP_UPDATE_MASK];
}

void CL_RestartTimeDeltas( int newTimeDelta ) {
	cl.new_server_time_delta = cl.server_time_delta = newTimeDelta;
	for( int &delta : cl.server_time_deltas )
		delta = newTimeDelta;
	if( cl_debug_timeDelta->integer )
		Com_Printf( "^5***** timeDelta restarted\n" );
}

// Times and deltas meet in 64 bits: a demo jump can put the game time anywhere in its range.
static int CL_ClampToInt( int64_t value ) {
	return (int)( value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : value );
}

void CL_TimeDeltaSample( const snapshot_t *frame ) {
	int delta = CL_ClampToInt( (int64_t)frame->serverTime - cl.snap_frame_time - cls.gametime );
	if( cl.current_snap_num <= 0 || llabs( (int64_t)delta - cl.new_server_time_delta ) > CL_TIMEDELTA_RESTART_MSEC ) {
		CL_RestartTimeDeltas( delta );
		return;
	}

	const int low = CL_ClampToInt( (int64_t)cl.new_server_time_delta - cl.snap_frame_time );
	const int high = CL_ClampToInt( (int64_t)cl.new_server_time_delta + cl.snap_frame_time );
	if( cl_debug_timeDelta->integer ) {
		if( delta < low )
			Com_Printf( "^5***** timeDelta low clamp\n" );
		else if( delta > high )
			Com_Printf( "^5***** timeDelta high clamp\n" );
	}
	if( delta > high )
		delta = high;
	if( delta < low )
		delta = low;   // an empty range takes its lower end
	cl.server_time_deltas[frame->serverFrame & CL_TIMEDELTA_MASK] = delta;
}

int CL_SmoothTimeDeltas( void ) {
	if( cls.demo.playing ) {
		const int frame = cl.current_snap_num > 0 ? cl.current_snap_num : cl.pending_snap_num;
		return cl.server_time_deltas[frame & CL_TIMEDELTA_MASK];
	}

	// Nine frame numbers: the oldest and the newest share a slot, so while the oldest is still
	// in the ring the newest sample counts twice.
	double sum = 0.0;
	int count = 0;
	const int first = cl.received_snap_num - CL_MAX_TIMEDELTAS > 0 ? cl.received_snap_num - CL_MAX_TIMEDELTAS : 0;
	for( int n = first; n <= cl.received_snap_num; n++ ) {
		const snapshot_t *snap = CL_SnapshotSlot( n );
		if( !snap->valid || snap->serverFrame != (unsigned int)n )
			continue;
		sum += cl.server_time_deltas[n & CL_TIMEDELTA_MASK];
		count++;
	}
	return count ? (int)( sum / count ) : 0;
}

static void CL_CheckExtrapolationTime( void ) {
	if( !cl_extrapolationTime->modified )
		return;
	if( cl_extrapolationTime->integer > (int)cl.snap_frame_time - 1 )
		Cvar_ForceSet( cl_extrapolationTime->name, va( "%i", (int)cl.snap_frame_time - 1 ) );
	else if( cl_extrapolationTime->integer < 0 )
		Cvar_ForceSet( cl_extrapolationTime->name, "0" );
	cl_extrapolationTime->modified = false;
}

// Whether the ring still holds frame n whole.
static bool CL_SnapshotHeld( int n ) {
	const snapshot_t *snap = CL_SnapshotSlot( n );
	return snap->valid && snap->serverFrame == (unsigned int)n;
}

// The oldest frame after the current one that the ring can still hold.
static int CL_OldestNewSnapshot( void ) {
	const int oldest = cl.received_snap_num - SNAP_UPDATE_MASK;
	return oldest > cl.current_snap_num ? oldest : cl.current_snap_num + 1;
}

// The newest valid snapshot after the current one becomes pending; false when there is none.
static bool CL_PickPendingSnapshot( void ) {
	if( cl.pending_snap_num || cl.received_snap_num <= cl.current_snap_num )
		return false;
	const int oldest = CL_OldestNewSnapshot();
	for( int n = cl.received_snap_num; n >= oldest; n-- ) {
		if( CL_SnapshotHeld( n ) ) {
			cl.pending_snap_num = n;
			return true;
		}
	}
	return false;
}

// The target moves only when a new snapshot is taken up, so the extrapolation is added once
// per snapshot, not once per frame.
void CL_UpdateSnapshot( void ) {
	if( !CL_PickPendingSnapshot() )
		return;
	cl.new_server_time_delta = CL_SmoothTimeDeltas();
	CL_CheckExtrapolationTime();
	if( !cls.demo.playing && cl_extrapolate->integer )
		cl.new_server_time_delta += cl_extrapolationTime->integer;

	const bool jump = ( !cls.demo.play_jump && cl.current_snap_num <= 0 ) ||
		( !cls.demo.playing && llabs( (int64_t)cl.new_server_time_delta - cl.server_time_delta ) > CL_TIMEDELTA_JUMP_MSEC ) ||
		cl_timedemo->integer;
	if( jump )
		cl.server_time_delta = cl.new_server_time_delta;
}

// Hands frame n to the client game once the clock has reached the current snapshot, and makes
// it the current one; false while it must wait or when no client game takes it. Without a
// current snapshot in the ring (none yet, a demo's start or a jump back) nothing is waited for:
// the slot it would name may hold another frame, the pending one itself when its number is a
// multiple of the ring's size, and a paused demo would wait for it for ever.
static bool CL_HandSnapshot( int n ) {
	if( cl.current_snap_num > 0 && CL_SnapshotHeld( cl.current_snap_num ) &&
		cl.server_time < CL_SnapshotSlot( cl.current_snap_num )->serverTime )
		return false;
	const int given = cls.demo.playing ? 0 : CL_GiveQueuedGameCommands( CL_SnapshotSlot( n ) );
	if( !CL_GameModule_NewSnapshot( n ) )
		return false;
	CL_ForgetQueuedGameCommands( given );
	cl.previous_snap_num = cl.current_snap_num;
	cl.current_snap_num = n;
	if( cls.state == CLSTATE_CONNECTED )
		CL_SetClientState( CLSTATE_ACTIVE );
	return true;
}

// A snapshot's game commands and events come in that snapshot alone: a live client hands over
// the ones received between the current and the pending snapshot first, in order, each as the
// clock passes the one before it; false while one of them waits. A demo shows only the newest,
// so that a jump passes over what lies between.
static bool CL_HandSkippedSnapshots( void ) {
	if( cls.demo.playing )
		return true;
	for( int n = CL_OldestNewSnapshot(); n < cl.pending_snap_num; n++ ) {
		if( CL_SnapshotHeld( n ) && !CL_HandSnapshot( n ) )
			return false;
	}
	return true;
}

void CL_AdjustServerTime( unsigned int gamemsec ) {
	if( !cls.demo.playing ) {
		// a paused frame (0 or 1 ms) never pulls the clock back
		if( cl.server_time_delta > cl.new_server_time_delta && gamemsec > 1 )
			cl.server_time_delta--;
		if( cl.server_time_delta < cl.new_server_time_delta )
			cl.server_time_delta++;
	}
	cl.server_time = cls.gametime + (unsigned int)cl.server_time_delta;

	if( !cl.pending_snap_num || !CL_HandSkippedSnapshots() || !CL_HandSnapshot( cl.pending_snap_num ) )
		return;
	cl.pending_snap_num = 0;
}
