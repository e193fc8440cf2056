// The moves that set this game's movement apart: jump and double jump, dash, wall jump, and the
// player box that shrinks over 100 ms when crouching and grows back only where it fits.
#include "gameshared/gamedefs/gs_pmove_local.h"

namespace {

constexpr int PM_CROUCH_TIME = 100;          // ms from standing to fully crouched
constexpr float PM_MIN_JUMP_PUSH = 10;       // a smaller up push releases the jump
constexpr float PM_DOUBLEJUMP_SPEED = 100;   // rising faster than this makes a double jump
constexpr int PM_DASH_TIME = 1000;
constexpr int PM_WALLJUMP_TIME = 1300;
constexpr int PM_FAILED_WALLJUMP_TIME = 700;
// Twelve directions put the probes 30 degrees apart.
constexpr int PM_WALLJUMP_DIRECTIONS = 12;
constexpr float PM_WALLJUMP_MAX_NORMAL_Z = 0.3f;   // steeper walls only

int PM_Features( void ) {
	return PMS().stats[PM_STAT_FEATURES];
}

// Blends linearly from the standing box to the crouched one. At 50 ms the top is 40 - 24 * 0.5 =
// 28 and the eye height 30 - 18 * 0.5 = 21. The two boxes share their mins, so the feet stay where
// they are. crouchTime must lie in 0..100, or the blend overshoots both boxes.
void PM_CrouchBox( int crouchTime, vec3_t mins, vec3_t maxs, float *viewheight ) {
	const float f = crouchTime / (float)PM_CROUCH_TIME;
	for( int i = 0; i < 3; i++ ) {
		mins[i] = playerbox_stand_mins[i] + ( playerbox_crouch_mins[i] - playerbox_stand_mins[i] ) * f;
		maxs[i] = playerbox_stand_maxs[i] + ( playerbox_crouch_maxs[i] - playerbox_stand_maxs[i] ) * f;
	}
	*viewheight = playerbox_stand_viewheight - ( playerbox_stand_viewheight - playerbox_crouch_viewheight ) * f;
}

int PM_ClampCrouchTime( int t ) {
	return std::min( std::max( t, 0 ), PM_CROUCH_TIME );
}

// Standing up goes only as far as the box fits where the player is.
void PM_UncrouchOrStay( void ) {
	pmove_state_t &pms = PMS();
	float viewheight;
	// The box for the present crouch time goes in first, so each return below leaves a box that
	// matches the timer.
	PM_CrouchBox( pms.stats[PM_STAT_CROUCHTIME], pm->mins, pm->maxs, &viewheight );
	pm->playerState->viewheight = viewheight;
	if( !pm->cmd.msec )
		return;
	const int newTime = PM_ClampCrouchTime( pms.stats[PM_STAT_CROUCHTIME] - pm->cmd.msec );
	vec3_t mins, maxs;
	PM_CrouchBox( newTime, mins, maxs, &viewheight );
	trace_t trace;
	// Start and end are the same point, so the trace only asks whether the taller box overlaps
	// something solid here. If it does, the crouch time stays and the next move tries again.
	module_Trace( &trace, pml.origin, mins, maxs, pml.origin, (int)pm->playerState->POVnum, pm->contentMask, 0 );
	if( trace.allsolid || trace.startsolid )
		return;
	// Timer, box and eye height change together. From 100 with a 16 ms command the timer drops to
	// 84 and the top rises from 16 to 19.84.
	pms.stats[PM_STAT_CROUCHTIME] = (int16_t)newTime;
	VectorCopy( mins, pm->mins );
	VectorCopy( maxs, pm->maxs );
	pm->playerState->viewheight = viewheight;
}

bool PM_SpecialButton( void ) {
	return ( pm->cmd.buttons & BUTTON_SPECIAL ) != 0;
}

// The parameter of the dash event: 0 forward, 1 left, 2 right, 3 backward. Sideways wins a tie, so
// equal back and right pushes give 2.
int PM_DashSide( void ) {
	const int forward = (int)pml.forwardPush, side = (int)pml.sidePush;
	if( std::abs( side ) > 10 && std::abs( side ) >= std::abs( forward ) )
		return side > 0 ? 2 : 1;
	return forward < -10 ? 3 : 0;
}

// Clear of the ground: falling past a low floor or rising fast enough, or above nothing walkable.
bool PM_ClearOfGroundForWallJump( void ) {
	vec3_t point;
	VectorCopy( pml.origin, point );
	point[2] -= PM_STEPSIZE;
	trace_t trace;
	PM_Trace( &trace, pml.origin, point );
	const float hspeed2 = pml.velocity[0] * pml.velocity[0] + pml.velocity[1] * pml.velocity[1];
	// A value times its inverse square root is its square root, so this is the horizontal speed.
	const float hspeed = hspeed2 * Q_RSqrt( hspeed2 );
	// A fraction of 1 means nothing was hit within one step height below. A surface that was hit
	// counts as clear only when it is too steep to walk on and the trace did not start in solid.
	return ( hspeed > PMS().stats[PM_STAT_DASHSPEED] && pml.velocity[2] > 8 ) || trace.fraction == 1 ||
		( trace.plane.normal[2] < PM_GROUND_NORMAL_Z && !trace.startsolid );
}

}  // namespace

// Scales x and y to unit length, leaves z alone and returns the old horizontal length. A zero
// vector stays as it is and gives 0, which avoids a division by zero.
float VectorNormalize2D( vec3_t v ) {
	const float length = std::sqrt( v[0] * v[0] + v[1] * v[1] );
	if( length ) {
		const float ilength = 1.0f / length;
		v[0] *= ilength;
		v[1] *= ilength;
	}
	return length;
}

// The timer has to go with the flag, since PM_CheckDash refuses a new dash while it is above 0.
void PM_ClearDash( void ) {
	PMS().pm_flags &= ~PMF_DASHING;
	PMS().stats[PM_STAT_DASHTIME] = 0;
}

// Resets flag, count and timer at once, because PM_CheckWallJump tests the count and the timer
// separately and either one alone would still block the next wall jump.
void PM_ClearWallJump( void ) {
	PMS().pm_flags &= ~( PMF_WALLJUMPING | PMF_WALLJUMPCOUNT );
	PMS().stats[PM_STAT_WJTIME] = 0;
}

void PM_ClearStun( void ) {
	PMS().stats[PM_STAT_STUN] = 0;
}

void PM_AdjustBBox( void ) {
	pmove_state_t &pms = PMS();
	if( pms.pm_type == PM_GIB ) {
		pms.stats[PM_STAT_CROUCHTIME] = 0;
		VectorCopy( playerbox_gib_mins, pm->mins );
		VectorCopy( playerbox_gib_maxs, pm->maxs );
		pm->playerState->viewheight = playerbox_gib_viewheight;
		return;
	}
	// The remaining types keep the box already in pm; only the crouch time and eye height are
	// reset.
	if( pms.pm_type != PM_NORMAL && pms.pm_type != PM_SPECTATOR ) {
		pms.stats[PM_STAT_CROUCHTIME] = 0;
		pm->playerState->viewheight = 0;
		return;
	}
	// No return here: a spectator goes on to the code below, which gives it its box.
	if( pms.pm_type == PM_SPECTATOR ) {
		pms.stats[PM_STAT_CROUCHTIME] = 0;
		pm->playerState->viewheight = playerbox_stand_viewheight;
	}

	// A fresh wall jump (1300) or dash (1000) holds off crouching until its timer is below 900 or
	// 600. The failed wall jump's 700 is under the limit and does not delay it. While held off, an
	// already crouched player rises as if the key were up.
	const bool crouch = pml.upPush < 0 && ( PM_Features() & PMFEAT_CROUCH ) && pms.stats[PM_STAT_WJTIME] < 900 &&
		pms.stats[PM_STAT_DASHTIME] < 600;
	if( crouch ) {
		// The timer advances by the command's own milliseconds, so the crouch takes 100 ms at any
		// command rate.
		pms.stats[PM_STAT_CROUCHTIME] = (int16_t)PM_ClampCrouchTime( pms.stats[PM_STAT_CROUCHTIME] + pm->cmd.msec );
		float viewheight;
		PM_CrouchBox( pms.stats[PM_STAT_CROUCHTIME], pm->mins, pm->maxs, &viewheight );
		pm->playerState->viewheight = viewheight;
	} else if( pms.stats[PM_STAT_CROUCHTIME] == 0 ) {
		VectorCopy( playerbox_stand_mins, pm->mins );
		VectorCopy( playerbox_stand_maxs, pm->maxs );
		pm->playerState->viewheight = playerbox_stand_viewheight;
	} else {
		PM_UncrouchOrStay();
	}
}

void PM_CheckJump( void ) {
	pmove_state_t &pms = PMS();
	const bool continuous = ( PM_Features() & PMFEAT_CONTINOUSJUMP ) != 0;
	// Without continuous jumping the key must come up before the next jump, and this is where that
	// release is noticed.
	if( pml.upPush < PM_MIN_JUMP_PUSH ) {
		if( !continuous )
			pms.pm_flags &= ~PMF_JUMP_HELD;
		return;
	}
	if( !( continuous || !( pms.pm_flags & PMF_JUMP_HELD ) ) || pms.pm_type != PM_NORMAL )
		return;
	// Waist-deep or deeper there is no jump; the player is only taken off the floor.
	if( pm->waterLevel >= 2 ) {
		pm->groundEntity = -1;
		return;
	}
	if( pm->groundEntity == -1 || !( PM_Features() & PMFEAT_JUMP ) )
		return;

	if( !continuous )
		pms.pm_flags |= PMF_JUMP_HELD;
	pm->groundEntity = -1;
	const int entNum = (int)pm->playerState->POVnum;
	// Upward speed is kept and the jump added to it, so rising at 150 leaves at 150 plus the jump
	// speed. Otherwise the speed is set outright, so that a fall does not weaken the jump. The
	// first two branches differ only in the event.
	if( pml.velocity[2] > PM_DOUBLEJUMP_SPEED ) {
		module_PredictedEvent( entNum, EV_DOUBLEJUMP, 0 );
		pml.velocity[2] += pml.jumpPlayerSpeed;
	} else if( pml.velocity[2] > 0 ) {
		module_PredictedEvent( entNum, EV_JUMP, 0 );
		pml.velocity[2] += pml.jumpPlayerSpeed;
	} else {
		module_PredictedEvent( entNum, EV_JUMP, 0 );
		pml.velocity[2] = pml.jumpPlayerSpeed;
	}
	pms.pm_flags &= ~PMF_JUMPPAD_TIME;
	// A jump ends both special moves and their timers, so neither delays the next one.
	PM_ClearDash();
	PM_ClearWallJump();
}

void PM_CheckDash( void ) {
	pmove_state_t &pms = PMS();
	if( !PM_SpecialButton() )
		pms.pm_flags &= ~PMF_SPECIAL_HELD;
	// The dash flag therefore outlives takeoff: it is cleared in the air below only once the timer
	// has run out.
	if( pms.pm_type != PM_NORMAL || pms.stats[PM_STAT_DASHTIME] > 0 || pms.stats[PM_STAT_KNOCKBACK] > 0 )
		return;
	if( !( PM_SpecialButton() && pm->groundEntity != -1 && ( PM_Features() & PMFEAT_DASH ) ) ) {
		if( pm->groundEntity == -1 )
			pms.pm_flags &= ~PMF_DASHING;
		return;
	}
	// The button must be released between two special moves.
	if( pms.pm_flags & PMF_SPECIAL_HELD )
		return;

	pms.pm_flags &= ~PMF_JUMPPAD_TIME;
	PM_ClearWallJump();
	// PM_CheckWallJump tests the same held flag, so one press cannot give both a dash and a wall
	// jump.
	pms.pm_flags |= PMF_DASHING | PMF_SPECIAL_HELD;
	pm->groundEntity = -1;

	// Taken before the velocity is overwritten below. Rising at 50 gives 234.875; falling at any
	// speed gives 184.875.
	const float upspeed = pml.velocity[2] > 0 ? pml.velocity[2] + pm_dashupspeed : pm_dashupspeed;
	vec3_t dir;
	VectorScale( pml.flatforward, pml.forwardPush, dir );
	VectorMA( dir, pml.sidePush, pml.right, dir );
	dir[2] = 0;
	// With no direction keys pressed the dash goes straight ahead.
	if( VectorLength( dir ) < 0.01f )
		VectorCopy( pml.flatforward, dir );
	VectorNormalizeFast( dir );

	// The whole horizontal speed turns into the dash direction. A player already faster than the
	// dash speed keeps the higher speed.
	const float speed = std::max( VectorNormalize2D( pml.velocity ), pml.dashPlayerSpeed );
	VectorScale( dir, speed, pml.velocity );
	pml.velocity[2] = upspeed;
	pms.stats[PM_STAT_DASHTIME] = PM_DASH_TIME;
	module_PredictedEvent( (int)pm->playerState->POVnum, EV_DASH, PM_DashSide() );
}

void PM_CheckWallJump( void ) {
	pmove_state_t &pms = PMS();
	if( !PM_SpecialButton() )
		pms.pm_flags &= ~PMF_SPECIAL_HELD;
	if( pm->groundEntity != -1 )
		pms.pm_flags &= ~( PMF_WALLJUMPING | PMF_WALLJUMPCOUNT );
	// The flag marks the rising part of a wall jump and ends when the player starts to fall.
	if( ( pms.pm_flags & PMF_WALLJUMPING ) && pml.velocity[2] < 0 )
		pms.pm_flags &= ~PMF_WALLJUMPING;
	// The count bit blocks a second wall jump until the timer ends, the player lands or a jump or
	// dash clears it.
	if( pms.stats[PM_STAT_WJTIME] <= 0 )
		pms.pm_flags &= ~PMF_WALLJUMPCOUNT;

	// Since a dash starts the timer at 1000, this bars a wall jump for its first 100 ms.
	if( pms.pm_type != PM_NORMAL || ( ( pms.pm_flags & PMF_DASHING ) && pms.stats[PM_STAT_DASHTIME] > 900 ) )
		return;
	const bool may = pm->groundEntity == -1 && PM_SpecialButton() && ( PM_Features() & PMFEAT_WALLJUMP ) &&
		!( pms.pm_flags & PMF_WALLJUMPCOUNT ) && pms.stats[PM_STAT_WJTIME] <= 0;
	if( !may ) {
		pms.pm_flags &= ~PMF_WALLJUMPING;
		return;
	}
	if( !PM_ClearOfGroundForWallJump() )
		return;

	vec3_t normal = { 0, 0, 0 };
	PlayerTouchWall( PM_WALLJUMP_DIRECTIONS, PM_WALLJUMP_MAX_NORMAL_Z, normal );
	// PlayerTouchWall leaves the normal at zero when it finds no wall.
	if( VectorCompare( normal, vec3_origin ) || ( pms.pm_flags & ( PMF_SPECIAL_HELD | PMF_WALLJUMPING ) ) )
		return;

	const float oldz = pml.velocity[2];
	// With z at 0 and x and y at unit length, the bounce factor bends the path equally at every
	// speed. Moving (0.6, 0.8) against normal (-1, 0), clipping leaves about (0, 0.8), the bounce
	// makes it (-0.3, 0.8), and the result is scaled back to hspeed.
	pml.velocity[2] = 0;
	float hspeed = VectorNormalize2D( pml.velocity );
	const bool stunned = pms.stats[PM_STAT_STUN] > 0;
	if( !stunned ) {
		GS_ClipVelocity( pml.velocity, normal, pml.velocity, 1.0005f );
		VectorMA( pml.velocity, pm_wjbouncefactor, normal, pml.velocity );
		// A slow player still leaves the wall with at least the mean of walking and full speed.
		hspeed = std::max( hspeed, ( pml.maxWalkSpeed + pml.maxPlayerSpeed ) * 0.5f );
		VectorNormalize( pml.velocity );
		VectorScale( pml.velocity, hspeed, pml.velocity );
		// A rise faster than 350.625 is kept, not added to.
		pml.velocity[2] = std::max( oldz, pm_wjupspeed );
	} else {
		GS_ClipVelocity( pml.velocity, normal, pml.velocity, 1.0f );
		VectorMA( pml.velocity, pm_failedwjbouncefactor, normal, pml.velocity );
		VectorNormalize( pml.velocity );
		VectorScale( pml.velocity, hspeed, pml.velocity );
		// A rising player keeps the old speed; otherwise 53.125 is added, so -100 becomes -46.875.
		pml.velocity[2] = oldz + pm_failedwjupspeed > pm_failedwjupspeed ? oldz : oldz + pm_failedwjupspeed;
	}

	PM_ClearDash();
	pms.pm_flags &= ~PMF_JUMPPAD_TIME;
	pms.pm_flags |= PMF_WALLJUMPING | PMF_SPECIAL_HELD | PMF_WALLJUMPCOUNT;
	pms.stats[PM_STAT_WJTIME] = (int16_t)( stunned ? PM_FAILED_WALLJUMP_TIME : PM_WALLJUMP_TIME );
	module_PredictedEvent( (int)pm->playerState->POVnum, stunned ? EV_WALLJUMP_FAILED : EV_WALLJUMP, DirToByte( normal ) );
}

// Probes around the player and writes the normal of the nearest suitable wall. The caller must
// zero normal first, as it is untouched when none is found.
void PlayerTouchWall( int nbTestDir, float maxZnormal, vec3_t normal ) {
	// The box has no height, so the probes sweep a flat square at origin level.
	const vec3_t mins = { pm->mins[0], pm->mins[1], 0 }, maxs = { pm->maxs[0], pm->maxs[1], 0 };
	float best = 1.0f;
	for( int i = 0; i < nbTestDir; i++ ) {
		const double angle = i * 2.0 * M_PI / nbTestDir;
		vec3_t end;
		// Reaches one half-width out, plus the distance covered in 15 ms at the present velocity.
		end[0] = pml.origin[0] + (float)std::cos( angle ) * pm->maxs[0] + 0.015f * pml.velocity[0];
		end[1] = pml.origin[1] + (float)std::sin( angle ) * pm->maxs[1] + 0.015f * pml.velocity[1];
		end[2] = pml.origin[2];
		VectorScale( end, 1.002f, end );

		trace_t trace;
		module_Trace( &trace, pml.origin, mins, maxs, end, (int)pm->playerState->POVnum, pm->contentMask, 0 );
		// Stuck in solid: the search ends, keeping what earlier directions found.
		if( trace.allsolid )
			return;
		if( trace.fraction == 1 || ( trace.surfFlags & ( SURF_SKY | SURF_NOWALLJUMP ) ) )
			continue;
		// Other players do not serve as walls.
		if( trace.ent > 0 ) {
			const entity_state_t *state = module_GetEntityState( trace.ent, 0 );
			if( state && state->type == ET_PLAYER )
				continue;
		}
		// A smaller fraction is a nearer wall; on a tie the earlier direction stays.
		if( trace.fraction > 0 && trace.fraction < best && std::fabs( trace.plane.normal[2] ) < maxZnormal ) {
			best = trace.fraction;
			VectorCopy( trace.plane.normal, normal );
		}
	}
}
