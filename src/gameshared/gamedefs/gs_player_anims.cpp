// The shared choice of a player model's base animations from its entity state, the packed
// animation frame, and the advance of a model's animation channels in time. The game module
// compiles it but calls none of it; the client game runs it for every player it draws.
#include "gameshared/gamedefs/gs_public.h"

// Turns movement into animation numbers and animation numbers into frames to draw.
// GS_UpdateBaseAnims gathers movement flags from the entity state and velocity, picks one
// animation per body part from them and packs the three into an integer. Separately,
// GS_PlayerModel_AddAnimation leaves requests in the buffer of a pmodel_animstate_t, and
// GS_PModel_AnimToFrame starts them, advances each channel and writes the frames. A request
// therefore has no visible effect until the next GS_PModel_AnimToFrame call. Each part shows its
// event channel while that runs and its base channel otherwise.
constexpr float ANIM_GROUND_PROBE = 28.8f;     // units below the origin that still count as ground
// A surface tilted more than about 45.6 degrees, the arc cosine of 0.7, does not count as ground.
constexpr float ANIM_GROUND_NORMAL_Z = 0.7f;
constexpr float ANIM_MOVE_SPEED = 5.0f;        // horizontal speed below which the player stands
constexpr float ANIM_RUN_SPEED = 220.0f;
// The cosine of about 72.5 degrees. The front and side ranges overlap, so a move at 45 degrees,
// with 0.707 on both axes, sets two direction flags.
constexpr float ANIM_DIRECTION_DOT = 0.3f;
constexpr int ANIM_EVENT_KEEP = 2;             // waiting event animations 1 and 2 are not replaced

static bool GS_AnimInAir( const entity_state_t *state, const vec3_t mins, const vec3_t maxs ) {
	vec3_t below;
	VectorCopy( state->origin, below );
	below[2] -= ANIM_GROUND_PROBE;
	trace_t trace;
	module_Trace( &trace, state->origin, mins, maxs, below, state->number, MASK_PLAYERSOLID, 0 );
	if( trace.ent == -1 )
		return true;
	// A hit still means air when the surface is too steep to stand on. A box that starts inside
	// something solid counts as grounded, whatever the plane says.
	return trace.fraction < 1.0f && trace.plane.normal[2] < ANIM_GROUND_NORMAL_Z && !trace.startsolid;
}

static int GS_AnimDirectionFlags( const entity_state_t *state, const vec3_t direction ) {
	// Pitch is left out because a player looking straight down would have a vertical forward
	// vector, and no horizontal move would count as forward.
	const vec3_t yawOnly = { 0, state->angles[YAW], 0 };
	vec3_t forward, right;
	AngleVectors( yawOnly, forward, right, nullptr );

	int flags = 0;
	const float front = DotProduct( direction, forward );
	if( front > ANIM_DIRECTION_DOT )
		flags |= ANIMMOVE_FRONT;
	else if( front < -ANIM_DIRECTION_DOT )
		flags |= ANIMMOVE_BACK;
	const float side = DotProduct( direction, right );
	if( side < -ANIM_DIRECTION_DOT )
		flags |= ANIMMOVE_LEFT;
	else if( side > ANIM_DIRECTION_DOT )
		flags |= ANIMMOVE_RIGHT;
	return flags;
}

// The air flag must be set before the water test, which reads it, and all flags must be set before
// GS_SetBaseAnims chooses from them.
int GS_UpdateBaseAnims( entity_state_t *state, const vec3_t velocity ) {
	if( !state )
		module_Error( "GS_UpdateBaseAnims: NULL state\n" );

	vec3_t mins, maxs;
	GS_BBoxForEntityState( state, mins, maxs );
	pmodel_anims_t pmanim;
	memset( &pmanim, 0, sizeof( pmanim ) );

	if( GS_AnimInAir( state, mins, maxs ) )
		pmanim.moveflags |= ANIMMOVE_AIR;
	// Ducking is recognised by an exact match with the crouch box, not by a button.
	if( VectorCompare( maxs, playerbox_crouch_maxs ) )
		pmanim.moveflags |= ANIMMOVE_DUCK;

	const int waterlevel = GS_WaterLevel( state, mins, maxs );
	// Water level 1 means swimming only when no ground is below, so a player wading through
	// shallow water keeps the walking animations.
	if( waterlevel > 1 || ( waterlevel && ( pmanim.moveflags & ANIMMOVE_AIR ) ) )
		pmanim.moveflags |= ANIMMOVE_SWIM;

	// The vertical part is dropped so that falling or riding a lift does not count as moving.
	const vec3_t horizontal = { velocity[0], velocity[1], 0 };
	vec3_t direction;
	const float speed = VectorNormalize2( horizontal, direction );
	if( speed > ANIM_MOVE_SPEED ) {
		pmanim.moveflags |= GS_AnimDirectionFlags( state, direction );
		pmanim.moveflags |= speed > ANIM_RUN_SPEED ? ANIMMOVE_RUN : ANIMMOVE_WALK;
	}

	GS_SetBaseAnims( &pmanim, state->weapon );
	// Head takes bits 12 to 15, upper 6 to 11 and lower 0 to 5. Upper 3 with lower 5 gives 192 + 5
	// = 197. An upper or lower animation above 63 would lose its high bits.
	return ( ( pmanim.anim[HEAD] & 0xF ) << 12 ) | ( ( pmanim.anim[UPPER] & 0x3F ) << 6 ) | ( pmanim.anim[LOWER] & 0x3F );
}

// The direction bits in the order they are tested: forward, backward, right, left.
static int GS_DirectionalAnim( int moveflags, int front, int back, int right, int left, int none ) {
	// Only one direction is played, so a diagonal move forward and to the right runs forward.
	if( moveflags & ANIMMOVE_FRONT )
		return front;
	if( moveflags & ANIMMOVE_BACK )
		return back;
	if( moveflags & ANIMMOVE_RIGHT )
		return right;
	if( moveflags & ANIMMOVE_LEFT )
		return left;
	return none;
}

// The order of the tests is the priority: swimming hides being in the air, which hides ducking,
// which hides running and walking.
void GS_SetBaseAnimLower( pmodel_anims_t *pmanim ) {
	const int flags = pmanim->moveflags;
	if( flags & ANIMMOVE_SWIM )
		pmanim->anim[LOWER] = ( flags & ANIMMOVE_FRONT ) ? LEGS_SWIM_FORWARD : LEGS_SWIM_NEUTRAL;
	else if( flags & ANIMMOVE_AIR )
		pmanim->anim[LOWER] = LEGS_JUMP_NEUTRAL;
	else if( flags & ANIMMOVE_DUCK )
		pmanim->anim[LOWER] = ( flags & ( ANIMMOVE_WALK | ANIMMOVE_RUN ) ) ? LEGS_CROUCH_WALK : LEGS_CROUCH_IDLE;
	else if( flags & ANIMMOVE_RUN )
		pmanim->anim[LOWER] = GS_DirectionalAnim( flags, LEGS_RUN_FORWARD, LEGS_RUN_BACK, LEGS_RUN_RIGHT, LEGS_RUN_LEFT,
			LEGS_WALK_FORWARD );
	else if( flags & ANIMMOVE_WALK )
		pmanim->anim[LOWER] = GS_DirectionalAnim( flags, LEGS_WALK_FORWARD, LEGS_WALK_BACK, LEGS_WALK_RIGHT,
			LEGS_WALK_LEFT, LEGS_WALK_FORWARD );
	else
		pmanim->anim[LOWER] = LEGS_STAND_IDLE;
}

// Swimming overrides the weapon pose. Any weapon not named in the switch, such as the machinegun
// or plasmagun, gets the light weapon pose.
void GS_SetBaseAnimUpper( pmodel_anims_t *pmanim, int carried_weapon ) {
	if( pmanim->moveflags & ANIMMOVE_SWIM ) {
		pmanim->anim[UPPER] = TORSO_SWIM;
		return;
	}
	switch( carried_weapon ) {
	case WEAP_NONE:
	case WEAP_GUNBLADE:
		pmanim->anim[UPPER] = TORSO_HOLD_BLADE;
		break;
	case WEAP_GRENADELAUNCHER:
	case WEAP_ROCKETLAUNCHER:
		pmanim->anim[UPPER] = TORSO_HOLD_HEAVYWEAPON;
		break;
	case WEAP_LASERGUN:
		pmanim->anim[UPPER] = TORSO_HOLD_PISTOL;
		break;
	case WEAP_ELECTROBOLT:
		pmanim->anim[UPPER] = TORSO_HOLD_AIMWEAPON;
		break;
	default:
		pmanim->anim[UPPER] = TORSO_HOLD_LIGHTWEAPON;
		break;
	}
}

void GS_SetBaseAnims( pmodel_anims_t *pmanim, int carried_weapon ) {
	GS_SetBaseAnimLower( pmanim );
	GS_SetBaseAnimUpper( pmanim, carried_weapon );
	// 0 means no animation, and GS_PlayerModel_AddAnimation skips it.
	pmanim->anim[HEAD] = 0;
}

void GS_PlayerModel_AddAnimation( pmodel_animstate_t *animState, int loweranim, int upperanim, int headanim, int channel ) {
	assert( animState != NULL );
	const int requested[PMODEL_PARTS] = { loweranim, upperanim, headanim };
	for( int part = LOWER; part < PMODEL_PARTS; part++ ) {
		const int anim = requested[part];
		// A part given 0 or a number out of range keeps what it has, so a caller can animate the
		// torso alone. The upper bound also protects the animSet arrays, which are indexed by this
		// number later.
		if( anim <= 0 || anim >= PMODEL_MAX_ANIMS )
			continue;
		int &waiting = animState->buffer[channel][part];
		// The newest base request wins. On the event channel, a waiting 1 or 2 stays until it is
		// started, while a waiting 3 or higher is replaced.
		if( channel == BASE_CHANNEL || !waiting || waiting > ANIM_EVENT_KEEP )
			waiting = anim;
	}
}

// Both the waiting and the running event are dropped; a request left in the buffer would start at
// the next GS_PModel_AnimToFrame.
void GS_PlayerModel_ClearEventAnimations( const pmodel_animset_t *animSet, pmodel_animstate_t *animState ) {
	( void )animSet;
	for( int part = LOWER; part < PMODEL_PARTS; part++ ) {
		animState->buffer[EVENT_CHANNEL][part] = 0;
		animState->curAnims[part][EVENT_CHANNEL].anim = 0;
	}
}

static void GS_StartBufferedAnims( unsigned int curTime, pmodel_animstate_t *animState ) {
	for( int part = LOWER; part < PMODEL_PARTS; part++ ) {
		for( int channel = BASE_CHANNEL; channel < PLAYERANIM_CHANNELS; channel++ ) {
			int &waiting = animState->buffer[channel][part];
			if( !waiting )
				continue;
			// a base request of the running base animation keeps it running from where it is
			if( channel == EVENT_CHANNEL || waiting != animState->curAnims[part][BASE_CHANNEL].anim ) {
				// An event restarts from its first frame even if the same one is already running.
				animState->curAnims[part][channel].anim = waiting;
				animState->curAnims[part][channel].startTimestamp = curTime;
			}
			// Cleared even when the base animation was left running, so each request is used once.
			waiting = 0;
		}
	}
}

static void GS_AdvanceChannels( unsigned int curTime, const pmodel_animset_t *animSet, pmodel_animstate_t *animState ) {
	for( int part = LOWER; part < PMODEL_PARTS; part++ ) {
		for( int channel = BASE_CHANNEL; channel < PLAYERANIM_CHANNELS; channel++ ) {
			pmodel_animchannel_t &running = animState->curAnims[part][channel];
			const int anim = running.anim;
			if( !anim )
				continue;
			running.lerpFrac = GS_FrameForTime( &running.frame, curTime, running.startTimestamp, animSet->frametime[anim],
				animSet->firstframe[anim], animSet->lastframe[anim], animSet->loopingframes[anim],
				channel == BASE_CHANNEL );
			// A negative frame marks a finished animation. Clearing the event channel hands the
			// part back to its base animation, which loops and must never finish.
			if( running.frame < 0 ) {
				assert( channel != BASE_CHANNEL );
				running.anim = 0;
			}
		}
	}
}

// Waiting requests start before the channels advance, so a new animation has a valid frame by the
// time it is shown.
void GS_PModel_AnimToFrame( unsigned int curTime, const pmodel_animset_t *animSet, pmodel_animstate_t *animState ) {
	GS_StartBufferedAnims( curTime, animState );
	GS_AdvanceChannels( curTime, animSet, animState );

	for( int part = LOWER; part < PMODEL_PARTS; part++ ) {
		const int shown = animState->curAnims[part][EVENT_CHANNEL].anim ? EVENT_CHANNEL : BASE_CHANNEL;
		const int previous = animState->frame[part];
		animState->frame[part] = animState->curAnims[part][shown].frame;
		animState->lerpFrac[part] = animState->curAnims[part][shown].lerpFrac;
		// With no earlier frame there is nothing to blend from, so both ends are set to the
		// current one. Otherwise oldframe moves only when the frame changes: for frames 10, 11,
		// 11, 12 it is 10, 10, 10, 11.
		if( !previous || !animState->oldframe[part] )
			animState->oldframe[part] = animState->frame[part];
		else if( animState->frame[part] != previous )
			animState->oldframe[part] = previous;
	}
}
