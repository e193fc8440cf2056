// Prediction of the player's own movement and weapon: the commands the server has not yet
// acknowledged run through the shared movement and weapon state machine on the newest player
// state, the one being filled included, so a key press moves the view, fires, spends ammunition
// and switches weapons in the frame it happens. Each command's events play the first time the
// prediction meets them and never again as it runs the command anew. When a snapshot shows the
// server ended a command elsewhere than predicted, the difference is shown fading out over
// CG_CORRECTION_MSEC.
#include "modules/cgame/cg_local.h"

constexpr unsigned int CG_MAX_CMD_MSEC = 200;     // the server runs no longer command
constexpr float CG_MAX_CORRECTION = 128.0f;      // a bigger miss is a teleport, not an error
constexpr float CG_MISS_PRINT = 0.1f;
constexpr int CG_MAX_CMD_EVENTS = 8;             // events one command may raise

// The events a command raised as far as the prediction has played them, and which of them the
// server's snapshot has brought back since.
struct cg_cmdevents_t {
	int cmdNum;
	int count;
	int events[CG_MAX_CMD_EVENTS];
	unsigned int heard;              // bit i: events[i] came in a snapshot
};

static struct {
	vec3_t origins[CG_CMD_BACKUP];   // where each command ended, by number & 63
	int cmdNums[CG_CMD_BACKUP];
	cg_cmdevents_t played[CG_CMD_BACKUP];
	bool newSnapshot;
	int checkedCmd;                  // the last command compared with the server's
	int heardCmd;                    // the snapshots have brought the events up to this command
	vec3_t error;
	unsigned int errorTime;

	// the command being run, while it runs
	int runningCmd;                  // 0 when none
	const player_state_t *runningPs;
	int runEvents[CG_MAX_CMD_EVENTS];
	int runCount;
} cgp;

void CG_ResetPrediction( void ) {
	memset( &cgp, 0, sizeof( cgp ) );
	for( int &num : cgp.cmdNums )
		num = -1;
	for( cg_cmdevents_t &played : cgp.played )
		played.cmdNum = -1;
}

static int CG_CountEvent( const int *events, int count, int ev ) {
	int n = 0;
	for( int i = 0; i < count; i++ )
		n += events[i] == ev;
	return n;
}

// The k-th event of a kind in this run of a command was played in an earlier run when that run
// raised it k times or more: the same command run again on a newer state or with more time
// raises the same events, and later ones only on top.
static bool CG_EventPlayedBefore( int ev ) {
	cg_cmdevents_t *played = &cgp.played[cgp.runningCmd & ( CG_CMD_BACKUP - 1 )];
	if( played->cmdNum != cgp.runningCmd ) {
		played->cmdNum = cgp.runningCmd;
		played->count = 0;
		played->heard = 0;
	}
	const int seen = CG_CountEvent( cgp.runEvents, cgp.runCount, ev );
	if( cgp.runCount < CG_MAX_CMD_EVENTS )
		cgp.runEvents[cgp.runCount++] = ev;
	if( CG_CountEvent( played->events, played->count, ev ) > seen )
		return true;
	if( played->count < CG_MAX_CMD_EVENTS )
		played->events[played->count++] = ev;
	return false;
}

void CG_PredictedEvent( int entNum, int ev, int parm ) {
	// only the prediction runs shared code that raises events
	if( !cgp.runningCmd || entNum <= 0 || entNum >= MAX_EDICTS || CG_EventPlayedBefore( ev ) )
		return;
	CG_EntityEvent( &cg_entities[entNum].current, ev, parm, true );
	if( ev != EV_FIREWEAPON && ev != EV_SMOOTHREFIREWEAPON )
		return;
	// the beam drawn now is the one the server's trail event will bring
	const int trail = CG_PredictedShot( cgp.runningPs, parm );
	cg_cmdevents_t *played = &cgp.played[cgp.runningCmd & ( CG_CMD_BACKUP - 1 )];
	if( trail && played->count < CG_MAX_CMD_EVENTS )
		played->events[played->count++] = trail;
}

bool CG_PredictedEventHeard( int ev, int executed ) {
	const int first = std::max( cgp.heardCmd + 1, executed - CG_CMD_BACKUP + 1 );
	for( int n = first; n <= executed; n++ ) {
		cg_cmdevents_t *played = &cgp.played[n & ( CG_CMD_BACKUP - 1 )];
		if( played->cmdNum != n )
			continue;
		for( int i = 0; i < played->count; i++ ) {
			if( played->events[i] == ev && !( played->heard & ( 1u << i ) ) ) {
				played->heard |= 1u << i;
				return true;
			}
		}
	}
	return false;
}

void CG_PredictedEventsHeardThrough( int executed ) {
	cgp.heardCmd = std::max( cgp.heardCmd, executed );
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

bool CG_CanPredict( const player_state_t *ps ) {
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

// The weapon numbers come from the server: the shared weapon code indexes its tables by them
// and takes them as checked.
static bool CG_WeaponStatePredictable( const player_state_t *ps ) {
	const int weapon = ps->stats[STAT_WEAPON], pending = ps->stats[STAT_PENDING_WEAPON];
	return weapon >= WEAP_NONE && weapon < WEAP_TOTAL && pending >= WEAP_NONE && pending < WEAP_TOTAL &&
		ps->weaponState <= WEAPON_STATE_REFIRESTRONG;
}

// One command through the shared movement and then the weapon, as the server's think runs it.
static void CG_RunCommand( player_state_t *ps, const usercmd_t *cmd, int cmdNum ) {
	cgp.runningCmd = cmdNum;
	cgp.runningPs = ps;
	cgp.runCount = 0;
	pmove_t pm;
	memset( &pm, 0, sizeof( pm ) );
	pm.playerState = ps;
	pm.cmd = *cmd;
	Pmove( &pm );
	if( CG_WeaponStatePredictable( ps ) )
		GS_ThinkPlayerWeapon( ps, cmd->buttons, cmd->msec, 0 );
	cgp.runningCmd = 0;
	cgp.runningPs = nullptr;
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
		// the command being filled gets the stamp it will have when it is sent; while the link is
		// down the view holds at the held time: the command that crosses it runs up to it, the
		// later ones not at all
		const bool crossing = n != head && cg.interrupted && (int)( cmd.serverTimeStamp - cg.time ) > 0;
		const bool partial = n == head || crossing;
		const unsigned int stamp = partial ? cg.time : cmd.serverTimeStamp;
		if( (int)( stamp - prevStamp ) > 0 ) {
			const unsigned int msec = stamp - prevStamp;
			cmd.msec = (uint8_t)( msec > CG_MAX_CMD_MSEC ? CG_MAX_CMD_MSEC : msec );
			cmd.serverTimeStamp = stamp;
			CG_RunCommand( &ps, &cmd, n );
			if( !partial ) {
				const int slot = n & ( CG_CMD_BACKUP - 1 );
				VectorCopy( ps.pmove.origin, cgp.origins[slot] );
				cgp.cmdNums[slot] = n;
			}
			prevStamp = stamp;
		}   // else the server skips a command that brings no time
		if( crossing )
			break;
	}

	cgi.NET_GetUserCmd( head, &cmd );
	CG_ViewAnglesFromCommand( &ps, &cmd );
	cg.predictedPs = ps;
}
