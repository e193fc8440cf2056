// The physics inside one move: friction, acceleration toward the wished direction, walking
// with its speed caps, the air moves that give the game its feel (air braking, strafe jumps,
// air control, the forward bunny acceleration), swimming, ladders and spectator flight.
#include "gameshared/gamedefs/gs_pmove_local.h"

namespace {

constexpr float PM_MIN_CONTROL = 12;          // friction never works on less speed than this
constexpr float PM_SPECTATOR_FRICTION = 12;
constexpr float PM_SPECTATOR_ACCELERATE = 12;
constexpr float PM_SINK_SPEED = 60;
constexpr float PM_LADDER_SPEED = 250;
constexpr float PM_LADDER_SIDE_SPEED = 25;
constexpr float PM_LADDER_LOOK_PITCH = 15;    // looking this far up or down climbs while moving forward
constexpr float PM_BUNNY_TOP_SPEED = 900;     // the forward bunny gains nothing above it
constexpr float PM_BUNNY_GAIN = 0.1586f;
constexpr float PM_BUNNY_ACCELERATE = 6;
constexpr float PM_BUNNY_TURN_KEEP = 0.9f;    // the backward part of a change keeps this much

bool PM_Has( int flag ) {
	return ( PMS().pm_flags & flag ) != 0;
}

bool PM_HasFeature( int feature ) {
	return ( PMS().stats[PM_STAT_FEATURES] & feature ) != 0;
}

float PM_MoveSpeedCap( void ) {
	// Crouching is tested first, so holding walk while crouched still gives the crouch speed.
	if( PMS().stats[PM_STAT_CROUCHTIME] )
		return pml.maxCrouchedSpeed;
	if( ( pm->cmd.buttons & BUTTON_WALK ) && PM_HasFeature( PMFEAT_WALK ) )
		return pml.maxWalkSpeed;
	return pml.maxPlayerSpeed;
}

// Scales the wish velocity down to the cap; returns the capped wish speed.
float PM_CapWish( vec3_t wishvel, float wishspeed, float cap ) {
	// A wish of 500 against a cap of 320 is scaled by 0.64. The cap is not negative, so a wish
	// speed above it cannot be 0 in the division.
	if( wishspeed > cap ) {
		VectorScale( wishvel, cap / wishspeed, wishvel );
		return cap;
	}
	return wishspeed;
}

void PM_ApplyGravity( void ) {
	pml.velocity[2] -= PMS().gravity * pml.frametime;
}

// On a ladder without vertical wish, gravity only brings the vertical speed toward 0.
void PM_CancelGravityOnLadder( void ) {
	const float g = PMS().gravity * pml.frametime;
	if( pml.velocity[2] > 0 )
		pml.velocity[2] = std::max( pml.velocity[2] - g, 0.0f );
	else
		pml.velocity[2] = std::min( pml.velocity[2] + g, 0.0f );
}

void PM_AirMoveWithAirControl( const vec3_t wishdir, float wishspeed ) {
	const bool walljumping = PM_Has( PMF_WALLJUMPING );
	const bool knockback = PMS().stats[PM_STAT_KNOCKBACK] > 0;
	float accel = pm_airaccelerate;
	// Wishing against the present motion brakes with the separate deceleration value, except
	// during a wall jump or knockback, whose momentum is meant to carry on.
	if( DotProduct( pml.velocity, wishdir ) < 0 && !walljumping && !knockback )
		accel = pm_airdecelerate;
	if( walljumping )
		accel = 0;

	const float controlSpeed = wishspeed;
	if( pml.sidePush && !pml.forwardPush && !knockback ) {
		wishspeed = std::min( wishspeed, pm_wishspeed );
		accel = pm_strafebunnyaccel;
	}
	PM_Accelerate( wishdir, wishspeed, accel );
	if( !walljumping && !knockback )
		PM_Aircontrol( pm, wishdir, controlSpeed );
	PM_ApplyGravity();
	PM_StepSlideMove();
}

void PM_AirMove( const vec3_t wishdir, float wishspeed ) {
	const pmove_state_t &pms = PMS();
	const bool walljumping = PM_Has( PMF_WALLJUMPING );
	// The dash and wall jump timers count down, so a high value means the motion has only just
	// begun. During that time the forward bunny stays off.
	const bool freshDash = PM_Has( PMF_DASHING ) && pms.stats[PM_STAT_DASHTIME] >= 800;
	const bool bunnyBlocked = ( walljumping && pms.stats[PM_STAT_WJTIME] >= 1100 ) || freshDash ||
		!PM_HasFeature( PMFEAT_FWDBUNNY ) || pms.stats[PM_STAT_FWDTIME] > 0;
	const float dot = DotProduct( pml.velocity, wishdir );

	// The bunny needs motion already toward the wish and a push along the forward axis alone. From
	// a standstill the dot product is 0, so the plain acceleration below has to start the motion.
	if( dot > 0 && !bunnyBlocked && pml.sidePush == 0 && pml.forwardPush != 0 ) {
		PM_AirAccelerate( wishdir, wishspeed );
	} else {
		float accel = ( dot < 0 && !walljumping ) ? pm_airdecelerate : pm_airaccelerate;
		if( walljumping )
			accel = 0;
		const bool strafeJump = !( walljumping || freshDash || !PM_HasFeature( PMFEAT_AIRCONTROL ) ) &&
			pml.sidePush != 0 && pml.forwardPush == 0;
		if( strafeJump )
			PM_Accelerate( wishdir, std::min( wishspeed, pm_wishspeed ), pm_strafebunnyaccel );
		else
			PM_Accelerate( wishdir, wishspeed, accel );
	}
	PM_ApplyGravity();
	PM_StepSlideMove();
}

}  // namespace

void PM_Friction( void ) {
	float *vel = pml.velocity;
	const float speed2 = DotProduct( vel, vel );
	if( speed2 < 1 ) {
		// Only the horizontal part is cleared; a small vertical speed must survive so that gravity
		// can build on it.
		vel[0] = vel[1] = 0;
		return;
	}
	const float speed = std::sqrt( speed2 );
	float drop = 0;
	const bool grounded = pm->groundEntity != -1 && !( pml.groundSurfFlags & SURF_SLICK ) && pm->waterLevel < 2;
	// Knockback switches off ground and ladder friction so that a hit carries the player along.
	// Water friction below still applies.
	if( ( grounded || pml.ladder ) && PMS().stats[PM_STAT_KNOCKBACK] <= 0 ) {
		// At speed 3 the drop is worked out as if for 12, four times the proportional amount, so
		// slow motion comes to a stop instead of fading out endlessly.
		const float control = std::max( speed, PM_MIN_CONTROL );
		drop += control * pm_friction * pml.frametime;
	}
	if( pm->waterLevel >= 2 && !pml.ladder )
		drop += pm->waterLevel * speed * pm_waterfriction * pml.frametime;

	const float newspeed = speed - drop;
	if( newspeed > 0 )
		VectorScale( vel, newspeed / speed, vel );
	else
		VectorClear( vel );
}

void PM_Accelerate( const vec3_t wishdir, float wishspeed, float accel ) {
	// Only the speed along wishdir is limited. With 300 of a wished 320 already there, at most 20
	// is added. A velocity at right angles to the wish counts as 0, so the total may rise above
	// wishspeed, which is what strafe jumps live on.
	const float addspeed = wishspeed - DotProduct( pml.velocity, wishdir );
	if( addspeed <= 0 )
		return;
	const float accelspeed = std::min( accel * pml.frametime * wishspeed, addspeed );
	VectorMA( pml.velocity, accelspeed, wishdir, pml.velocity );
}

void PM_AirAccelerate( const vec3_t wishdir, float wishspeed ) {
	if( wishspeed == 0 )
		return;
	const float maxspeed = pml.maxPlayerSpeed;
	const vec3_t current = { pml.velocity[0], pml.velocity[1], 0 };
	const float speed = VectorLength( current );

	// Below the wished speed the target runs just ahead of the present speed. At 100, with a top
	// speed of 320 and a 16 ms command, it is 105.12.
	if( wishspeed > speed * 1.01f ) {
		wishspeed = std::min( wishspeed, speed + 1.00001f * maxspeed * pml.frametime );
	} else {
		// a run speed of the top speed or more leaves nothing to gain (and no division by 0)
		float f = 0;
		if( PM_BUNNY_TOP_SPEED - maxspeed > 0 )
			f = std::max( ( PM_BUNNY_TOP_SPEED - speed ) / ( PM_BUNNY_TOP_SPEED - maxspeed ), 0.0f );
		// The gain fades out toward 900. At speed 610 with a top speed of 320, f is 0.5 and a 16
		// ms command adds about 0.41; from 900 on the target is the present speed.
		wishspeed = std::max( speed, maxspeed ) + PM_BUNNY_GAIN * f * maxspeed * pml.frametime;
	}

	vec3_t change;
	VectorScale( wishdir, wishspeed, change );
	VectorSubtract( change, current, change );
	const float addspeed = VectorNormalize( change );
	// The change covers turning as well as gaining, so this limit also sets how fast the direction
	// can turn: 30.72 units in 16 ms at a top speed of 320.
	const float accelspeed = std::min( PM_BUNNY_ACCELERATE * maxspeed * pml.frametime, addspeed );

	vec3_t along;
	VectorNormalize2( current, along );
	// A negative value means the change would slow the player. A tenth of that part is taken out,
	// so turns cost less speed. PM_AirMove calls this only when moving toward a flat wish, so
	// current is not zero here.
	const float back = DotProduct( change, along );
	if( back < 0 )
		VectorMA( change, -( 1 - PM_BUNNY_TURN_KEEP ) * back, along, change );
	VectorMA( pml.velocity, accelspeed, change, pml.velocity );
}

// Turns the horizontal velocity toward the wish without changing its length. The vertical speed is
// set aside first and put back at the end, so that it does not count in the normalizing.
void PM_Aircontrol( pmove_t *pmove, const vec3_t wishdir, float wishspeed ) {
	if( pml.sidePush || wishspeed == 0 )
		return;
	const float zspeed = pml.velocity[2];
	pml.velocity[2] = 0;
	const float speed = VectorNormalize( pml.velocity );
	const float dot = DotProduct( pml.velocity, wishdir );
	// The square makes control strongest when the motion is already near the wish: a dot product
	// of 0.5 gives a quarter of the full turn. At 0 or less nothing turns, and multiplying by
	// speed below restores the old velocity.
	const float k = 32 * pm_aircontrol * dot * dot * pml.frametime;
	if( dot > 0 ) {
		for( int i = 0; i < 2; i++ )
			pml.velocity[i] = pml.velocity[i] * speed + wishdir[i] * k;
		VectorNormalize( pml.velocity );
	}
	pml.velocity[0] *= speed;
	pml.velocity[1] *= speed;
	pml.velocity[2] = zspeed;
}

void PM_AddCurrents( vec3_t wishvel ) {
	// Off a ladder, or when already moving vertically faster than 250, the wish stays as it was.
	if( !pml.ladder || std::fabs( pml.velocity[2] ) > PM_LADDER_SPEED )
		return;
	const float pitch = pm->playerState->viewangles[PITCH];
	// Negative pitch looks up. Looking while pushing forward takes precedence over the up and down
	// keys, so a player looking up climbs even with down held.
	if( pitch <= -PM_LADDER_LOOK_PITCH && pml.forwardPush > 0 )
		wishvel[2] = PM_LADDER_SPEED;
	else if( pitch >= PM_LADDER_LOOK_PITCH && pml.forwardPush > 0 )
		wishvel[2] = -PM_LADDER_SPEED;
	else if( pml.upPush > 0 )
		wishvel[2] = PM_LADDER_SPEED;
	else if( pml.upPush < 0 )
		wishvel[2] = -PM_LADDER_SPEED;
	else
		wishvel[2] = 0;
	// The clamp works on each world axis separately and keeps sideways drift on the ladder slow.
	for( int i = 0; i < 2; i++ )
		wishvel[i] = std::min( std::max( wishvel[i], -PM_LADDER_SIDE_SPEED ), PM_LADDER_SIDE_SPEED );
}

void PM_Move( void ) {
	vec3_t wishvel;
	for( int i = 0; i < 2; i++ )
		wishvel[i] = pml.forward[i] * pml.forwardPush + pml.right[i] * pml.sidePush;
	wishvel[2] = 0;
	PM_AddCurrents( wishvel );
	vec3_t wishdir;
	VectorCopy( wishvel, wishdir );
	float wishspeed = VectorNormalize( wishdir );
	// wishdir is already a unit vector, so the cap changes only the speed and the length of
	// wishvel. It limits climbing too: 250 becomes 100 when crouched at the default top speed.
	wishspeed = PM_CapWish( wishvel, wishspeed, PM_MoveSpeedCap() );

	if( pml.ladder ) {
		PM_Accelerate( wishdir, wishspeed, pm_accelerate );
		// With no wish to climb, gravity only brakes the vertical motion, so the player hangs on
		// the ladder instead of sliding down.
		if( !wishvel[2] )
			PM_CancelGravityOnLadder();
		PM_StepSlideMove();
	} else if( pm->groundEntity != -1 ) {
		if( pml.velocity[2] > 0 )
			pml.velocity[2] = 0;
		PM_Accelerate( wishdir, wishspeed, pm_accelerate );
		// Normal gravity is not added while on ground. With zero or negative gravity it is
		// applied, so a negative value gives upward speed.
		if( PMS().gravity > 0 ) {
			if( pml.velocity[2] > 0 )
				pml.velocity[2] = 0;
		} else {
			PM_ApplyGravity();
		}
		if( pml.velocity[0] || pml.velocity[1] )
			PM_StepSlideMove();
	} else if( PM_HasFeature( PMFEAT_AIRCONTROL ) && !PM_HasFeature( PMFEAT_FWDBUNNY ) ) {
		PM_AirMoveWithAirControl( wishdir, wishspeed );
	} else {
		PM_AirMove( wishdir, wishspeed );
	}
}

void PM_WaterMove( void ) {
	vec3_t wishvel;
	// All three components are used, so looking down while pushing forward dives.
	for( int i = 0; i < 3; i++ )
		wishvel[i] = pml.forward[i] * pml.forwardPush + pml.right[i] * pml.sidePush;
	if( !pml.forwardPush && !pml.sidePush && !pml.upPush )
		wishvel[2] -= PM_SINK_SPEED;
	else
		wishvel[2] += pml.upPush;
	PM_AddCurrents( wishvel );
	vec3_t wishdir;
	VectorCopy( wishvel, wishdir );
	float wishspeed = VectorNormalize( wishdir );
	// Swimming gets half the capped speed: a push of 500 is capped to 320 and gives 160, and the
	// idle sink of 60 becomes 30. No gravity is added in this move.
	wishspeed = PM_CapWish( wishvel, wishspeed, pml.maxPlayerSpeed ) * 0.5f;
	PM_Accelerate( wishdir, wishspeed, pm_wateraccelerate );
	PM_StepSlideMove();
}

void PM_FlyMove( void ) {
	const bool special = ( pm->cmd.buttons & BUTTON_SPECIAL ) != 0;
	// A top speed of 320 gives 480, and 960 with the special button.
	float maxspeed = pml.maxPlayerSpeed * 1.5f;
	if( special )
		maxspeed *= 2;

	const float speed = VectorLength( pml.velocity );
	if( speed < 1 ) {
		VectorClear( pml.velocity );
	} else {
		const float drop = std::max( speed, PM_MIN_CONTROL ) * PM_SPECTATOR_FRICTION * pml.frametime;
		VectorScale( pml.velocity, std::max( speed - drop, 0.0f ) / speed, pml.velocity );
	}

	float fmove = pml.forwardPush, smove = pml.sidePush;
	// The pushes have to grow along with the cap, since a single push of 500 could not reach 960.
	if( special ) {
		fmove *= 2;
		smove *= 2;
	}
	VectorNormalize( pml.forward );
	VectorNormalize( pml.right );
	vec3_t wishvel;
	for( int i = 0; i < 3; i++ )
		wishvel[i] = pml.forward[i] * fmove + pml.right[i] * smove;
	wishvel[2] += pml.upPush;
	vec3_t wishdir;
	VectorCopy( wishvel, wishdir );
	float wishspeed = VectorNormalize( wishdir );
	wishspeed = PM_CapWish( wishvel, wishspeed, maxspeed );

	const float addspeed = wishspeed - DotProduct( pml.velocity, wishdir );
	if( addspeed > 0 ) {
		const float accelspeed = std::min( PM_SPECTATOR_ACCELERATE * pml.frametime * wishspeed, addspeed );
		VectorMA( pml.velocity, accelspeed, wishdir, pml.velocity );
	}
	// The origin is advanced without a trace, so spectators pass through walls. PM_GoodPosition
	// accepts any position for them when the result is snapped.
	VectorMA( pml.origin, pml.frametime, pml.velocity, pml.origin );
}
