// Prediction of the player's own movement: the commands the server has not yet acknowledged run
// through the shared movement on the newest player state, the one being filled included, so a key
// press moves the view in the frame it happens. When a snapshot shows the server ended a command
// elsewhere than predicted, the difference is shown fading out over CG_CORRECTION_MSEC.
#include "modules/cgame/cg_local.h"

constexpr unsigned int CG_MAX_CMD_MSEC = 200;     // the server runs no longer command
constexpr float CG_MAX_CORRECTION = 128.0f;      // a bigger miss is a teleport, not an error
constexpr float CG_MISS_PRINT = 0.1f;

static struct {
	vec3_t origins[CG_CMD_BACKUP];   // where each command ended, by number & 63
	int cmdNums[CG_CMD_BACKUP];
	bool newSnapshot;
	bool playEvents;                 // the command being run was never run before
	int lastEventCmd;
	int checkedCmd;                  // the last command compared with the server's
	vec3_t error;
	unsigned int errorTime;
} cgp;

bool CG_Predicting( void ) {
	return cgp.playEvents;
}

void CG_ResetPrediction( void ) {
	memset( &cgp, 0, sizeof( cgp ) );
	for( int &num : cgp.cmdNums )
		num = -1;
}

void CG_PredictionNewSnapshot( void ) {
	cgp.newSnapshot = true;
}

void CG_PredictionErrorNow( vec3_t error ) {
	const unsigned int since = cg.realTime - cgp.errorTime;
	if( since >= CG_CORRECTION_MSEC ) {
		VectorClear( error );
		return;
	}
	VectorScale( cgp.error, 1.0f - (float)since / (float)CG_CORRECTION_MSEC, error );
}

static bool CG_CanPredict( const player_state_t *ps ) {
	if( cg.demoPlaying || !cg_predict->integer || !CG_ViewingOwnPlayer() )
		return false;
	if( ps->pmove.pm_flags & PMF_NO_PREDICTION )
		return false;
	return ps->pmove.pm_type == PM_NORMAL || ps->pmove.pm_type == PM_SPECTATOR;
}

// Without prediction the view moves between the last two player states.
static void CG_InterpolatePlayerState( void ) {
	const player_state_t *ps = &cg.frame->playerState;
	cg.predictedPs = *ps;
	if( !cg.oldFrame || cg.oldFrame->playerState.POVnum != ps->POVnum )
		return;
	const player_state_t *ops = &cg.oldFrame->playerState;
	if( Distance( ops->pmove.origin, ps->pmove.origin ) > CG_MAX_CORRECTION )
		return;
	const float f = cg.lerpFrac;
	for( int i = 0; i < 3; i++ ) {
		cg.predictedPs.pmove.origin[i] = ops->pmove.origin[i] + f * ( ps->pmove.origin[i] - ops->pmove.origin[i] );
		cg.predictedPs.viewangles[i] = LerpAngle( ops->viewangles[i], ps->viewangles[i], f );
	}
	cg.predictedPs.viewheight = ops->viewheight + f * ( ps->viewheight - ops->viewheight );
}

// The snapshot's origin is where the server ended its last run command: what we predicted for
// that command, minus it, is the correction still to show.
static void CG_CheckPredictionError( int executed, const player_state_t *ps ) {
	const int slot = executed & ( CG_CMD_BACKUP - 1 );
	if( cgp.cmdNums[slot] != executed || executed <= 0 || executed == cgp.checkedCmd )
		return;
	cgp.checkedCmd = executed;
	vec3_t delta;
	VectorSubtract( cgp.origins[slot], ps->pmove.origin, delta );
	const float miss = VectorLength( delta );
	if( cg_showMiss->integer && miss > CG_MISS_PRINT )
		CG_Printf( "prediction miss on command %i: %.2f units\n", executed, miss );
	if( miss > CG_MAX_CORRECTION || ( ps->pmove.pm_flags & PMF_TIME_TELEPORT ) ) {
		VectorClear( cgp.error );
		return;
	}
	vec3_t residual;
	CG_PredictionErrorNow( residual );
	VectorAdd( delta, residual, cgp.error );
	cgp.errorTime = cg.realTime;
}

// The view follows the newest input even when no command brought time yet.
static void CG_ViewAnglesFromCommand( player_state_t *ps, const usercmd_t *cmd ) {
	for( int i = 0; i < 3; i++ ) {
		int sum = (int16_t)( cmd->angles[i] + ps->pmove.delta_angles[i] );
		if( i == PITCH )
			sum = sum > 16383 ? 16383 : sum < -16383 ? -16383 : sum;
		ps->viewangles[i] = (float)sum * ( 360.0f / 65536.0f );
	}
}

// One command through the shared movement, as the server's think runs it.
static void CG_RunCommand( player_state_t *ps, const usercmd_t *cmd ) {
	pmove_t pm;
	memset( &pm, 0, sizeof( pm ) );
	pm.playerState = ps;
	pm.cmd = *cmd;
	Pmove( &pm );
}

void CG_PredictMovement( void ) {
	const player_state_t *base = &cg.frame->playerState;
	if( !CG_CanPredict( base ) ) {
		cgp.newSnapshot = false;
		VectorClear( cgp.error );
		CG_InterpolatePlayerState();
		return;
	}

	const int head = cgi.NET_GetCurrentUserCmdNum();
	const int executed = (int)cg.frame->ucmdExecuted;
	if( cgp.newSnapshot ) {
		CG_CheckPredictionError( executed, base );
		cgp.newSnapshot = false;
	}

	player_state_t ps = *base;
	// the command before the first keeps its stamp in the ring: stay one short of a full ring
	int first = executed + 1;
	if( head - first > CG_CMD_BACKUP - 2 )
		first = head - ( CG_CMD_BACKUP - 2 );
	usercmd_t cmd;
	cgi.NET_GetUserCmd( first - 1, &cmd );
	unsigned int prevStamp = cmd.serverTimeStamp;

	for( int n = first; n <= head; n++ ) {
		cgi.NET_GetUserCmd( n, &cmd );
		// the command being filled gets the stamp it will have when it is sent
		const bool filling = n == head;
		const unsigned int stamp = filling ? cg.time : cmd.serverTimeStamp;
		if( (int)( stamp - prevStamp ) <= 0 )
			continue;   // the server skips a command that brings no time
		const unsigned int msec = stamp - prevStamp;
		cmd.msec = (uint8_t)( msec > CG_MAX_CMD_MSEC ? CG_MAX_CMD_MSEC : msec );
		cmd.serverTimeStamp = stamp;

		cgp.playEvents = !filling && n > cgp.lastEventCmd;
		CG_RunCommand( &ps, &cmd );
		cgp.playEvents = false;
		if( !filling ) {
			const int slot = n & ( CG_CMD_BACKUP - 1 );
			VectorCopy( ps.pmove.origin, cgp.origins[slot] );
			cgp.cmdNums[slot] = n;
			if( n > cgp.lastEventCmd )
				cgp.lastEventCmd = n;
		}
		prevStamp = stamp;
	}

	cgi.NET_GetUserCmd( head, &cmd );
	CG_ViewAnglesFromCommand( &ps, &cmd );
	cg.predictedPs = ps;
}
