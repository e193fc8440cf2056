// One user command on one player: the order of the steps of a move, the ground and water tests,
// the view angles and what is reported afterwards. The client game runs the same code to
// predict, so the order of every step is part of what both sides agree on.
#include "gameshared/gamedefs/gs_pmove_local.h"

pmove_t *pm;
pml_t pml;

namespace {

// Millisecond counters that PM_RunTimers lowers by the length of the command. PM_STAT_ZOOMTIME is
// not among them because PM_CheckZoom moves it both up and down itself.
constexpr int PM_TIMER_STATS[] = {
	PM_STAT_NOUSERCONTROL, PM_STAT_KNOCKBACK, PM_STAT_DASHTIME, PM_STAT_WJTIME,
	PM_STAT_NOAUTOATTACK, PM_STAT_STUN, PM_STAT_FWDTIME,
};

constexpr float PM_DEFAULT_MAXSPEED = 320;
// Already includes the factor (280 * 1.0625 = 297.5), so PM_SetSpeeds does not multiply it again.
constexpr float PM_DEFAULT_JUMPSPEED = 297.5f;
constexpr float PM_JUMPSPEED_FACTOR = 1.0625f;
constexpr float PM_DEFAULT_DASHSPEED = 475;
constexpr float PM_PUSH_SCALE = 500;         // movement fractions to pushes
constexpr int PM_MAX_ZOOMTIME = 60;
constexpr float PM_MIN_FALL_DELTA = 400;     // a softer landing sends nothing
constexpr float PM_NO_GROUND_SPEED = 180;    // rising faster than this never finds ground
constexpr int PM_PITCH_LIMIT = 16383;        // about 89.99 degrees in 16-bit angle units
constexpr int PM_WATERJUMP_TIME = 255;       // units of 8 ms

bool PM_Paused( void ) {
	return ( gs.gameState.stats[GAMESTATE_STAT_FLAGS] & MATCHFLAG_PAUSED ) != 0;
}

void PM_SetSpeeds( void ) {
	const int16_t *stats = PMS().stats;
	pml.maxPlayerSpeed = stats[PM_STAT_MAXSPEED];
	// A negative stat selects the default, while 0 stays a real top speed of 0. The speed is
	// therefore never negative, which PM_CapWish relies on when it divides by a wish speed above
	// the cap.
	if( pml.maxPlayerSpeed < 0 )
		pml.maxPlayerSpeed = PM_DEFAULT_MAXSPEED;
	pml.jumpPlayerSpeed = stats[PM_STAT_JUMPSPEED] * PM_JUMPSPEED_FACTOR;
	if( pml.jumpPlayerSpeed < 0 )
		pml.jumpPlayerSpeed = PM_DEFAULT_JUMPSPEED;
	pml.dashPlayerSpeed = stats[PM_STAT_DASHSPEED];
	if( pml.dashPlayerSpeed < 0 )
		pml.dashPlayerSpeed = PM_DEFAULT_DASHSPEED;
	// With a top speed of 320 the fixed limits win and give 160 and 100; with 180 the fractions
	// win and give 118.8 and 90.
	pml.maxWalkSpeed = std::min( 160.0f, pml.maxPlayerSpeed * 0.66f );
	pml.maxCrouchedSpeed = std::min( 100.0f, pml.maxPlayerSpeed * 0.5f );
}

// Only the game module decides what the client may predict.
void PM_SetContentMaskAndPrediction( void ) {
	// PM_Trace uses this mask, so it has to be set before PM_InitialSnapPosition makes the first
	// traces of the move.
	pmove_state_t &pms = PMS();
	bool noPrediction = false;
	switch( pms.pm_type ) {
	case PM_SPECTATOR:
		pm->contentMask = MASK_DEADSOLID;
		break;
	case PM_GIB:
		pm->contentMask = MASK_DEADSOLID;
		noPrediction = true;
		break;
	case PM_FREEZE:
	case PM_CHASECAM:
		pm->contentMask = 0;
		noPrediction = true;
		break;
	default:
		pm->contentMask = ( pms.stats[PM_STAT_FEATURES] & PMFEAT_GHOSTMOVE ) ? MASK_DEADSOLID : MASK_PLAYERSOLID;
		break;
	}
	if( gs.module != GS_MODULE_GAME )
		return;
	if( noPrediction )
		pms.pm_flags |= PMF_NO_PREDICTION;
	else
		pms.pm_flags &= ~PMF_NO_PREDICTION;
}

void PM_RunTimers( void ) {
	pmove_state_t &pms = PMS();
	const int msec = pm->cmd.msec;
	if( pms.pm_time ) {
		// pm_time counts units of 8 ms, so a 20 ms command takes off 2. The minimum of 1 makes
		// commands shorter than 8 ms run the timer down too.
		const int t = std::max( msec >> 3, 1 );
		if( t >= pms.pm_time ) {
			pms.pm_flags &= ~PMF_TIME_MASK;
			pms.pm_time = 0;
		} else {
			pms.pm_time -= t;
		}
	}
	for( int stat : PM_TIMER_STATS ) {
		// A timer may end one command below zero: 10 left and a 16 ms command give -6, which the
		// next command resets to 0. Readers must therefore test for more than 0, not for nonzero.
		if( pms.stats[stat] > 0 )
			pms.stats[stat] = (int16_t)( pms.stats[stat] - msec );
		else if( pms.stats[stat] < 0 )
			pms.stats[stat] = 0;
	}
}

void PM_SetPushes( void ) {
	pml.forwardPush = pm->cmd.forwardfrac * PM_PUSH_SCALE;
	pml.sidePush = pm->cmd.sidefrac * PM_PUSH_SCALE;
	pml.upPush = pm->cmd.upfrac * PM_PUSH_SCALE;
	// Clearing the buttons in the command itself also hides them from the later steps, such as the
	// zoom and the walk key. PM_RunTimers has already lowered the timer by now.
	if( PMS().stats[PM_STAT_NOUSERCONTROL] > 0 ) {
		pml.forwardPush = pml.sidePush = pml.upPush = 0;
		pm->cmd.buttons = 0;
	}
	// This timer holds back the forward bunny in PM_AirMove. It lasts only while the player pushes
	// straight forward; any side push, or letting go of forward, ends it at once.
	if( !( pml.forwardPush > 0 && pml.sidePush == 0 ) )
		PMS().stats[PM_STAT_FWDTIME] = 0;
}

// Spectators, gibs and the frozen: no special moves, no triggers.
void PM_MoveOtherTypes( void ) {
	pmove_state_t &pms = PMS();
	if( !PM_Paused() ) {
		PM_ClearDash();
		PM_ClearWallJump();
		PM_ClearStun();
		pms.stats[PM_STAT_KNOCKBACK] = 0;
		pms.stats[PM_STAT_CROUCHTIME] = 0;
		pms.stats[PM_STAT_ZOOMTIME] = 0;
		pms.pm_flags &= ~( PMF_TIME_MASK | PMF_SPECIAL_HELD | PMF_UNUSED_400 | PMF_JUMPPAD_TIME );
		PM_AdjustBBox();
	}
	PM_AdjustViewheight();
	if( pms.pm_type == PM_SPECTATOR ) {
		// PM_FlyMove steers by pml.forward and pml.right, which are zero until the angles have
		// been applied.
		PM_ApplyMouseAnglesClamp();
		PM_FlyMove();
	} else {
		pml.forwardPush = pml.sidePush = pml.upPush = 0;
	}
	PM_SnapPosition();
}

// Walking vectors use a third of the pitch, so that looking up or down still walks forward.
void PM_SetWalkingVectors( void ) {
	vec3_t angles;
	VectorCopy( pm->playerState->viewangles, angles );
	// An upward look may be stored as 350 degrees. It has to become -10 before the division, or a
	// third of it would be 116.7 instead of -3.3.
	if( angles[PITCH] > 180 )
		angles[PITCH] -= 360;
	angles[PITCH] /= 3;
	AngleVectors( angles, pml.forward, pml.right, pml.up );
	// A vertical forward vector has no horizontal part to normalize, so the heading comes from the
	// up vector, which points ahead when looking down and backward when looking up.
	if( pml.forward[2] == -1.0f )
		VectorCopy( pml.up, pml.flatforward );
	else if( pml.forward[2] == 1.0f )
		VectorNegate( pml.up, pml.flatforward );
	else
		VectorCopy( pml.forward, pml.flatforward );
	pml.flatforward[2] = 0;
	VectorNormalize( pml.flatforward );
}

void PM_MoveProper( void ) {
	pmove_state_t &pms = PMS();
	// The player stays put until PM_RunTimers runs pm_time out and clears the flag.
	if( pms.pm_flags & PMF_TIME_TELEPORT )
		return;
	if( pms.pm_flags & PMF_TIME_WATERJUMP ) {
		pml.velocity[2] -= pms.gravity * pml.frametime;
		// Once the player starts to fall the water jump is over. Clearing pm_time before the slide
		// matters, because PM_SlideMove gives back the velocity from before the collisions as long
		// as pm_time is set.
		if( pml.velocity[2] < 0 ) {
			pms.pm_flags &= ~PMF_TIME_MASK;
			pms.pm_time = 0;
		}
		PM_StepSlideMove();
		return;
	}
	PM_CheckJump();
	PM_CheckDash();
	PM_CheckWallJump();
	PM_Friction();
	if( pm->waterLevel >= 2 ) {
		PM_WaterMove();
	} else {
		// This replaces the full-pitch vectors from PM_ApplyMouseAnglesClamp. PM_WaterMove keeps
		// those, so a swimmer moves where the view points.
		PM_SetWalkingVectors();
		PM_Move();
	}
}

void PM_CheckFall( float fallSpeed ) {
	pmove_state_t &pms = PMS();
	// The speed lost in the move is what counts, not the speed of the fall. Falling at 800 and
	// stopping on dry ground gives 800; in water of level 2 it gives 200, which is below the
	// threshold.
	float delta = fallSpeed - ( pml.velocity[2] < 0 ? -pml.velocity[2] : 0 );
	if( pm->waterLevel == 3 )
		delta = 0;
	else if( pm->waterLevel == 2 )
		delta *= 0.25f;
	else if( pm->waterLevel == 1 )
		delta *= 0.5f;

	if( delta > PM_MIN_FALL_DELTA ) {
		float damage = 0;
		const bool allowed = ( gs.gameState.stats[GAMESTATE_STAT_FLAGS] & MATCHFLAG_FALL_DAMAGE ) &&
			!( pml.groundSurfFlags & SURF_NODAMAGE ) && !( pms.pm_flags & PMF_JUMPPAD_TIME );
		// A loss of 800 gives 12.5, sent as 12, and the cap of 15 is reached at 825. Between 400
		// and 675 the event still goes out, with damage 0.
		if( allowed )
			damage = std::min( std::max( ( delta - 675 ) / 10, 0.0f ), 15.0f );
		module_PredictedEvent( (int)pm->playerState->POVnum, EV_FALL, (int)damage );
	}
	pms.pm_flags &= ~PMF_JUMPPAD_TIME;
}

// 16-bit angle units of an angle in degrees; what does not fit an integer counts as 0.
int PM_AngleToShort( float degrees ) {
	const float units = degrees * 65536.0f / 360.0f;
	// Converting a float beyond the range of int is undefined, so such values have to be caught
	// before the cast. In range, 90 degrees gives 16384 and -90 gives 49152.
	if( !std::isfinite( units ) || std::fabs( units ) >= 2147483520.0f )
		return 0;
	return (int)units & 0xFFFF;
}

}  // namespace

void PM_Trace( trace_t *tr, const vec3_t start, const vec3_t end ) {
	// Uses whatever box and mask pm holds at the time of the call. With start equal to end it
	// tests a single position, as PM_GoodPosition does.
	module_Trace( tr, start, pm->mins, pm->maxs, end, (int)pm->playerState->POVnum, pm->contentMask, 0 );
}

void PM_ApplyMouseAnglesClamp( void ) {
	pmove_state_t &pms = PMS();
	for( int i = 0; i < 3; i++ ) {
		// The cast wraps the sum into the signed 16-bit range, so 20000 + 20000 becomes -25536 and
		// the angles come out between -180 and 180 degrees.
		int temp = (int16_t)( pm->cmd.angles[i] + pms.delta_angles[i] );
		if( i == PITCH ) {
			if( temp > PM_PITCH_LIMIT ) {
				// The excess goes into the delta, so that turning back takes effect at once. A
				// command pitch of 20000 with delta 0 stores -3617, and the next sum is exactly
				// 16383.
				pms.delta_angles[PITCH] = (int16_t)( PM_PITCH_LIMIT - pm->cmd.angles[PITCH] );
				temp = PM_PITCH_LIMIT;
			} else if( temp < -PM_PITCH_LIMIT ) {
				pms.delta_angles[PITCH] = (int16_t)( -PM_PITCH_LIMIT - pm->cmd.angles[PITCH] );
				temp = -PM_PITCH_LIMIT;
			}
		}
		pm->playerState->viewangles[i] = temp * 360.0f / 65536.0f;
	}
	AngleVectors( pm->playerState->viewangles, pml.forward, pml.right, pml.up );
	VectorCopy( pml.forward, pml.flatforward );
	pml.flatforward[2] = 0;
	VectorNormalize( pml.flatforward );
}

// Chooses the deltas so that the current command plus delta gives the present view angles. It runs
// after the triggers, so a view they have turned is kept by the next command.
void PM_UpdateDeltaAngles( void ) {
	if( gs.module != GS_MODULE_GAME )
		return;
	for( int i = 0; i < 3; i++ )
		PMS().delta_angles[i] = (int16_t)( PM_AngleToShort( pm->playerState->viewangles[i] ) - pm->cmd.angles[i] );
}

void PM_AdjustViewheight( void ) {
	vec3_t mins, maxs;
	if( PMS().pm_type == PM_SPECTATOR ) {
		VectorCopy( playerbox_stand_mins, mins );
		VectorCopy( playerbox_stand_maxs, maxs );
	} else {
		VectorCopy( pm->mins, mins );
		VectorCopy( pm->maxs, maxs );
	}
	const float top = maxs[2];
	module_RoundUpToHullSize( mins, maxs );
	// The eyes drop by as much as rounding lowers the top of the box. PM_CategorizePosition
	// measures water up to viewheight, so this has to come first.
	if( maxs[2] < top )
		pm->playerState->viewheight -= top - maxs[2];
}

void PM_CheckZoom( void ) {
	pmove_state_t &pms = PMS();
	if( pms.pm_type != PM_NORMAL ) {
		pms.stats[PM_STAT_ZOOMTIME] = 0;
		return;
	}
	int zoom = pms.stats[PM_STAT_ZOOMTIME];
	if( ( pm->cmd.buttons & BUTTON_ZOOM ) && ( pms.stats[PM_STAT_FEATURES] & PMFEAT_ZOOM ) )
		zoom += pm->cmd.msec;
	else if( zoom > 0 )
		zoom -= pm->cmd.msec;
	else
		return;
	pms.stats[PM_STAT_ZOOMTIME] = (int16_t)std::min( std::max( zoom, 0 ), PM_MAX_ZOOMTIME );
}

void PM_CategorizePosition( void ) {
	pmove_state_t &pms = PMS();
	vec3_t point = { pml.origin[0], pml.origin[1], pml.origin[2] - PM_GROUND_PROBE };

	// Without this test a player who has just jumped would still be within the 0.25 probe and be
	// put back on the ground.
	if( pml.velocity[2] > PM_NO_GROUND_SPEED ) {
		pm->groundEntity = -1;
		pms.pm_flags &= ~PMF_ON_GROUND;
	} else {
		trace_t trace;
		PM_Trace( &trace, pml.origin, point );
		pml.groundPlane = trace.plane;
		pml.groundSurfFlags = trace.surfFlags;
		pml.groundContents = trace.contents;
		// A normal of 0.7 is a slope of about 45.6 degrees; anything steeper is no ground. A box
		// that starts in solid is exempt from the slope test.
		if( trace.fraction == 1 || ( trace.plane.normal[2] < PM_GROUND_NORMAL_Z && !trace.startsolid ) ) {
			pm->groundEntity = -1;
			pms.pm_flags &= ~PMF_ON_GROUND;
		} else {
			pm->groundEntity = trace.ent;
			if( pms.pm_flags & PMF_TIME_WATERJUMP ) {
				pms.pm_flags &= ~PMF_TIME_MASK;
				pms.pm_time = 0;
			}
			pms.pm_flags |= PMF_ON_GROUND;
		}
		if( trace.fraction < 1 && pm->numTouchEnts < MAXTOUCH )
			pm->touchEnts[pm->numTouchEnts++] = trace.ent;
	}

	pm->waterLevel = 0;
	pm->waterType = 0;
	// Water is sampled 1 unit above the feet, halfway and at the eyes. With viewheight 30 and mins
	// -24 the height is 54, and the samples lie at -23, +3 and +30 from the origin. The first dry
	// sample ends the search.
	const int height = (int)( pm->playerState->viewheight - pm->mins[2] );
	const int half = height / 2;
	point[0] = pml.origin[0];
	point[1] = pml.origin[1];
	point[2] = pml.origin[2] + pm->mins[2] + 1;
	int contents = module_PointContents( point, 0 );
	if( !( contents & MASK_WATER ) )
		return;
	pm->waterType = contents;
	pm->waterLevel = 1;
	point[2] = pml.origin[2] + pm->mins[2] + half;
	contents = module_PointContents( point, 0 );
	if( !( contents & MASK_WATER ) )
		return;
	pm->waterLevel = 2;
	point[2] = pml.origin[2] + pm->mins[2] + height;
	contents = module_PointContents( point, 0 );
	if( contents & MASK_WATER )
		pm->waterLevel = 3;
}

void PM_CheckSpecialMovement( void ) {
	pmove_state_t &pms = PMS();
	// While a timed motion runs, no new water jump can start, and pml.ladder keeps the false that
	// Pmove's memset gave it.
	if( pms.pm_time )
		return;

	pml.ladder = false;
	vec3_t spot;
	VectorMA( pml.origin, 1, pml.flatforward, spot );
	trace_t trace;
	PM_Trace( &trace, pml.origin, spot );
	if( trace.fraction < 1 && ( trace.surfFlags & SURF_LADDER ) )
		pml.ladder = true;

	if( pm->waterLevel != 2 )
		return;
	VectorMA( pml.origin, 30, pml.flatforward, spot );
	spot[2] += 4;
	if( module_PointContents( spot, 0 ) & CONTENTS_SOLID )
		spot[2] += 16;
	if( module_PointContents( spot, 0 ) )
		return;
	VectorScale( pml.flatforward, 50, pml.velocity );
	pml.velocity[2] = 350;
	pms.pm_flags |= PMF_TIME_WATERJUMP;
	// This is only an upper limit of 2040 ms. Falling or touching ground ends the water jump
	// earlier.
	pms.pm_time = PM_WATERJUMP_TIME;
}

void Pmove( pmove_t *pmove ) {
	if( !pmove->playerState )
		return;

	pm = pmove;
	pm->numTouchEnts = 0;
	pm->waterType = 0;
	pm->waterLevel = 0;
	pm->step = 0;
	pm->groundEntity = -1;
	// Both pm and pml are globals reset here, so a move must not be started from within another
	// one.
	memset( &pml, 0, sizeof( pml ) );
	pmove_state_t &pms = PMS();
	VectorCopy( pms.origin, pml.origin );
	VectorCopy( pms.velocity, pml.velocity );
	// Taken before the move, because landing wipes out the downward speed that PM_CheckFall needs.
	const float fallSpeed = pml.velocity[2] < 0 ? -pml.velocity[2] : 0;
	VectorCopy( pms.origin, pml.previousOrigin );
	pml.frametime = pm->cmd.msec * 0.001f;

	PM_SetSpeeds();
	PM_SetContentMaskAndPrediction();
	if( !PM_Paused() )
		PM_RunTimers();
	PM_SetPushes();
	if( pm->snapInitial )
		PM_InitialSnapPosition();

	if( pms.pm_type != PM_NORMAL ) {
		PM_MoveOtherTypes();
		return;
	}

	PM_ApplyMouseAnglesClamp();
	PM_AdjustBBox();
	PM_CheckZoom();
	PM_AdjustViewheight();
	PM_CategorizePosition();
	const int groundAtStart = pm->groundEntity;
	PM_CheckSpecialMovement();

	PM_MoveProper();

	// The first call chose the kind of move; this one finds ground and water at the place reached.
	PM_CategorizePosition();
	// Stores origin and velocity in the player state before the triggers run. Later changes to
	// pml.velocity reach only PM_CheckFall.
	PM_SnapPosition();
	module_PMoveTouchTriggers( pm );
	PM_UpdateDeltaAngles();

	// A touched trigger (a jump pad) may have taken the player off the ground.
	if( !( pms.pm_flags & PMF_ON_GROUND ) && pm->groundEntity != -1 ) {
		pm->groundEntity = -1;
		pml.velocity[2] = 0;
	}
	if( pm->groundEntity != -1 ) {
		// The timers count down, so touching ground while 950 or more is left does not end a fresh
		// dash. The wall jump follows the same rule at 1250.
		if( pms.stats[PM_STAT_DASHTIME] < 950 )
			pms.pm_flags &= ~PMF_DASHING;
		if( pms.stats[PM_STAT_WJTIME] < 1250 )
			PM_ClearWallJump();
	}
	if( groundAtStart == -1 )
		PM_CheckFall( fallSpeed );
}
