// One entity's step of the frame: its think, then its motion by move type: pushers that carry
// riders and undo their team's move when blocked, tossed and bouncing bodies, linear projectiles
// whose position is a function of time, and the box slide move.
#include "game/g_traps.h"

// A stack of positions as they were before a push, filled from the bottom up to pushed_p.
// SV_Physics_Pusher empties it once per team and not per part, so a late failure can also undo the
// parts that had already moved.
pushed_entry_t pushed[MAX_EDICTS];
pushed_entry_t *pushed_p;
// Set by SV_Push only when it fails, so it is meaningful just after a false return, which is where
// SV_Physics_Pusher hands it to the blocked callback.
edict_t *obstacle;

static cvar_t *g_grenade_backoff;

// game.frametime counts milliseconds: 50 gives 0.05, the factor that turns units per second into
// units per frame.
static float G_FrameSeconds( void ) {
	return game.frametime * 0.001f;
}

// A clip mask of 0 means none was chosen and falls back to MASK_SOLID. The slide move in
// G_RunEntity has a different fallback, MASK_PLAYERSOLID.
static int G_ClipMaskOf( const edict_t *ent ) {
	return ent->r.clipMask ? ent->r.clipMask : MASK_SOLID;
}

static bool G_IsLinked( const edict_t *ent ) {
	return ent->r.area.prev != nullptr;
}

static void G_HitWaterSound( const vec3_t origin ) {
	G_PositionedSound( origin, CHAN_AUTO, trap_SoundIndex( "sounds/misc/hit_water" ), ATTN_NEAR );
}

// Scales the whole vector, so the direction is kept: with a limit of 2000, a speed of 2500 is
// multiplied by 0.8. The test against 0 keeps a negative limit from causing a division by zero.
void SV_CheckVelocity( edict_t *ent ) {
	const float speed = VectorLength( ent->velocity );
	if( speed > g_maxvelocity->value && speed != 0 )
		VectorScale( ent->velocity, g_maxvelocity->value / speed, ent->velocity );
}

void SV_AddGravity( edict_t *ent ) {
	ent->velocity[2] -= ent->gravity * g_gravity->value * G_FrameSeconds();
}

// Slows the horizontal motion by a fixed amount, not by a share of the speed: friction 10 over
// 0.05 s takes off 0.5 units per second. The vertical part is left alone.
void G_AddGroundFriction( edict_t *ent, float friction ) {
	vec3_t v = { ent->velocity[0], ent->velocity[1], 0 };
	const float speed = VectorNormalize( v );
	if( speed == 0 )
		return;
	float drop = friction * G_FrameSeconds();
	// Without this cap a slow body would be pushed backwards instead of coming to a stop.
	if( drop > speed )
		drop = speed;
	VectorMA( ent->velocity, -drop, v, ent->velocity );
}

// Runs a think that is due; 0 means none is scheduled. The comparison is unsigned, so a negative
// nextThink would become a huge time and not fall due.
void SV_RunThink( edict_t *ent ) {
	const uint64_t thinktime = (uint64_t)ent->nextThink;
	if( thinktime == 0 || thinktime > (uint64_t)level.time )
		return;
	// Cleared before the call, so that a think can schedule its own successor; clearing it
	// afterwards would wipe that out.
	ent->nextThink = 0;
	if( ent->s.type >= ET_EVENT )
		return;
	G_CallThink( ent );
}

void SV_Physics_None( edict_t *ent ) {
}

// A trace of no length tells whether the entity is stuck where it stands. The result is a yes or
// no: the world entity stands for "stuck", whatever the real blocker is.
edict_t *SV_TestEntityPosition( edict_t *ent ) {
	trace_t trace;
	G_Trace4D( &trace, ent->s.origin, ent->r.mins, ent->r.maxs, ent->s.origin, ent, G_ClipMaskOf( ent ),
		ent->timeDelta );
	return trace.startsolid ? game.edicts : nullptr;
}

// Tells both sides of a collision. Only e1, the mover, gets the plane and surface flags; e2 gets a
// null plane, so touch functions must accept one. Either entity may be free on return, so callers
// test r.inuse again.
void SV_Impact( edict_t *e1, trace_t *trace ) {
	if( trace->ent == -1 )
		return;
	edict_t *e2 = &game.edicts[trace->ent];
	if( e1->r.solid != SOLID_NOT )
		G_CallTouch( e1, e2, &trace->plane, trace->surfFlags );
	// the first touch may have freed either entity
	if( e1->r.inuse && e2->r.inuse && e2->r.solid != SOLID_NOT )
		G_CallTouch( e2, e1, nullptr, 0 );
}

// Keeps an entity's position before a pusher moves it, for the rollback.
static void SV_RecordPushed( edict_t *ent ) {
	if( pushed_p >= &pushed[MAX_EDICTS] )
		G_Error( "pushed_p > &pushed[MAX_EDICTS], memory corrupted" );
	pushed_p->ent = ent;
	VectorCopy( ent->s.origin, pushed_p->origin );
	VectorCopy( ent->s.angles, pushed_p->angles );
	// deltaYaw is written for clients alone; in other entries it may be left from an earlier use.
	// The rollback reads it under the same client test.
	if( ent->r.client )
		pushed_p->deltaYaw = ent->r.client->ps.pmove.delta_angles[YAW];
	pushed_p++;
}

// Moves one pusher with everything it carries or shoves, or moves nothing and returns false. It
// appends to the stack at pushed_p, so the caller must have set that pointer before the first part
// of a team.
bool SV_Push( edict_t *pusher, const vec3_t move_, const vec3_t amove ) {
	vec3_t move;
	VectorCopy( move_, move );
	GS_SnapVelocity( move );

	// The pusher's box at its destination, worked out from the bounds it had before the move and
	// used below as a cheap first filter.
	vec3_t mins, maxs;
	VectorAdd( pusher->r.absmin, move, mins );
	VectorAdd( pusher->r.absmax, move, maxs );

	vec3_t org;
	mat3_t axis;
	VectorNegate( amove, org );
	AnglesToAxis( org, axis );

	// Recorded before it moves, so that its own entry is there for the rollback too.
	SV_RecordPushed( pusher );
	VectorAdd( pusher->s.origin, move, pusher->s.origin );
	VectorAdd( pusher->s.angles, amove, pusher->s.angles );
	GClip_LinkEntity( pusher );

	edict_t *check = nullptr;
	bool failed = false;
	// Starts at 1 to leave out the world. When failed is set, the loop ends with check still
	// pointing at the blocker, which the code after the loop relies on.
	for( int e = 1; e < game.numentities && !failed; e++ ) {
		check = &game.edicts[e];
		if( !check->r.inuse )
			continue;
		switch( check->moveType ) {
			case MOVETYPE_PUSH: case MOVETYPE_STOP: case MOVETYPE_NONE: case MOVETYPE_NOCLIP:
				continue;
			default:
				break;
		}
		if( !G_IsLinked( check ) )
			continue;

		const bool rider = check->groundEntity == pusher;
		// A rider goes along without further test. Another entity matters only if its box overlaps
		// the destination and it is now stuck; faces that merely touch count as outside.
		if( !rider ) {
			bool outside = false;
			for( int i = 0; i < 3; i++ )
				outside |= check->r.absmin[i] >= maxs[i] || check->r.absmax[i] <= mins[i];
			if( outside || !SV_TestEntityPosition( check ) )
				continue;
		}
		// A MOVETYPE_STOP pusher shoves nobody: the first entity in its way that does not ride it
		// blocks the move. That entity has not been moved, so it needs no entry.
		if( pusher->moveType == MOVETYPE_STOP && !rider ) {
			failed = true;
			break;
		}

		SV_RecordPushed( check );
		VectorAdd( check->s.origin, move, check->s.origin );
		if( check->r.client ) {
			int16_t *yaw = &check->r.client->ps.pmove.delta_angles[YAW];
			*yaw = (int16_t)(int)( *yaw + amove[YAW] );
		}

		vec3_t rel, rotated, turn;
		// Both origins have already been shifted by move, so rel is the offset from before the
		// push. turn is what the rotation adds: an offset of (10, 0, 0) that rotates to (0, 10, 0)
		// gives (-10, 10, 0).
		VectorSubtract( check->s.origin, pusher->s.origin, rel );
		Matrix_TransformVector( axis, rel, rotated );
		VectorSubtract( rotated, rel, turn );
		VectorAdd( check->s.origin, turn, check->s.origin );

		if( check->moveType != MOVETYPE_BOUNCEGRENADE && !rider )
			check->groundEntity = nullptr;

		if( !SV_TestEntityPosition( check ) ) {
			GClip_LinkEntity( check );
			continue;
		}

		// blocked where it was pushed: left behind when it was free before the move
		VectorSubtract( check->s.origin, move, check->s.origin );
		// The turn has to come off as well as the move, or the test that follows would not be made
		// at the old place.
		VectorSubtract( check->s.origin, turn, check->s.origin );
		if( !SV_TestEntityPosition( check ) ) {
			// The entity is back where it was and was never linked at the new place, so its entry
			// is dropped and no new link is needed.
			pushed_p--;
			continue;
		}
		failed = true;
	}

	if( failed ) {
		obstacle = check;
		// Runs from newest to oldest, because an entity pushed by several parts of a team has
		// several entries and must end at its oldest position. Going down to the bottom also
		// restores the team parts that moved earlier.
		for( pushed_entry_t *p = pushed_p - 1; p >= pushed; p-- ) {
			VectorCopy( p->origin, p->ent->s.origin );
			VectorCopy( p->angles, p->ent->s.angles );
			if( p->ent->r.client )
				p->ent->r.client->ps.pmove.delta_angles[YAW] = (int16_t)(int)p->deltaYaw;
			GClip_LinkEntity( p->ent );
		}
		return false;
	}

	for( pushed_entry_t *p = pushed_p - 1; p >= pushed; p-- ) {
		// a trigger touched for an earlier entry may have freed this one
		if( p->ent->r.inuse )
			GClip_TouchTriggers( p->ent );
	}
	return true;
}

// Moves a whole team as one, called for the master only: either every part gets its step or none
// does.
void SV_Physics_Pusher( edict_t *ent ) {
	if( ent->flags & FL_TEAMSLAVE )
		return;

	pushed_p = pushed;
	const float seconds = G_FrameSeconds();
	edict_t *part;
	for( part = ent; part; part = part->teamchain ) {
		if( VectorCompare( part->velocity, vec3_origin ) && VectorCompare( part->avelocity, vec3_origin ) )
			continue;
		vec3_t move, amove;
		VectorScale( part->velocity, seconds, move );
		VectorScale( part->avelocity, seconds, amove );
		if( !SV_Push( part, move, amove ) )
			break;
	}
	// A null part means the loop reached the end of the chain and all parts moved; otherwise part
	// is the one that was blocked.
	if( !part )
		return;

	// A blocked team loses this frame, so pending thinks are put off by the same time: 1000
	// becomes 1050 with a 50 ms frame. Zero stays zero, or a think would be scheduled that nobody
	// asked for.
	for( edict_t *mv = ent; mv; mv = mv->teamchain ) {
		if( mv->nextThink )
			mv->nextThink += game.frametime;
	}
	if( part->moveinfo.blocked )
		part->moveinfo.blocked( part, obstacle );
}

// Moves an entity along a trace until it hits something, then runs the touches. The entity may
// have been freed by them, so the caller checks r.inuse before using it.
trace_t SV_PushEntity( edict_t *ent, const vec3_t push_ ) {
	vec3_t push, start, end;
	VectorCopy( push_, push );
	GS_SnapVelocity( push );
	VectorCopy( ent->s.origin, start );
	VectorAdd( start, push, end );

	trace_t trace;
	// a mover that pushed a blocker out of the world tries again, once per freed blocker
	for( int tries = 0; tries < game.maxentities; tries++ ) {
		G_Trace4D( &trace, start, ent->r.mins, ent->r.maxs, end, ent, G_ClipMaskOf( ent ), ent->timeDelta );
		// An entity that starts inside something solid stays where it is, unless it is a pusher.
		if( !trace.startsolid || ent->moveType == MOVETYPE_PUSH )
			VectorCopy( trace.endpos, ent->s.origin );
		GClip_LinkEntity( ent );
		if( trace.fraction == 1.0f )
			break;

		SV_Impact( ent, &trace );
		const bool hitFreed = trace.ent >= 0 && !game.edicts[trace.ent].r.inuse;
		if( !( hitFreed && ent->moveType == MOVETYPE_PUSH && ent->r.inuse ) )
			break;
		VectorCopy( start, ent->s.origin );
		GClip_LinkEntity( ent );
	}

	if( ent->r.inuse )
		GClip_TouchTriggers( ent );
	return trace;
}

// Water contents after a move: an item that falls into a no-drop volume goes; others splash.
static bool SV_TossWater( edict_t *ent, const vec3_t oldOrigin ) {
	const int wasInWater = ent->waterType & MASK_WATER;
	ent->waterType = G_PointContents( ent->s.origin );
	if( ent->item && ( ent->waterType & CONTENTS_NODROP ) ) {
		G_FreeEdict( ent );
		return false;
	}
	const int isInWater = ent->waterType & MASK_WATER;
	ent->waterLevel = isInWater ? 1 : 0;
	// The splash is played at the dry end of the step: the old origin on entering water, the new
	// one on leaving.
	if( !wasInWater && isInWater )
		G_HitWaterSound( oldOrigin );
	else if( wasInWater && !isInWater )
		G_HitWaterSound( ent->s.origin );
	return true;
}

void SV_Physics_Toss( edict_t *ent ) {
	if( ent->flags & FL_TEAMSLAVE )
		return;
	if( !g_grenade_backoff )
		g_grenade_backoff = trap_Cvar_Get( "g_grenade_backoff", "1.5", CVAR_DEVELOPER );

	const bool bounces = ent->moveType == MOVETYPE_BOUNCE || ent->moveType == MOVETYPE_BOUNCEGRENADE;
	if( bounces && ent->velocity[2] > 0.1f )
		ent->groundEntity = nullptr;
	if( ent->groundEntity && ent->groundEntity != game.edicts && !ent->groundEntity->r.inuse )
		ent->groundEntity = nullptr;

	// A body at rest on something costs nothing more. A MOVETYPE_TOSS body rising slower than 8 is
	// stopped for good; at 8 or more it leaves the ground, as the other types do with any
	// velocity.
	if( ent->groundEntity ) {
		if( VectorLength( ent->velocity ) == 0 )
			return;
		if( ent->moveType == MOVETYPE_TOSS ) {
			if( ent->velocity[2] < 8 ) {
				VectorClear( ent->velocity );
				VectorClear( ent->avelocity );
				G_CallStop( ent );
				return;
			}
		}
		ent->groundEntity = nullptr;
	}

	vec3_t oldOrigin;
	VectorCopy( ent->s.origin, oldOrigin );
	const float seconds = G_FrameSeconds();

	// A negative accel brakes along the direction of flight. With -400 and 0.05 s each frame takes
	// off 20: 60 becomes 40, and below 50 the next frame sets it to zero.
	if( ent->accel != 0 ) {
		if( ent->accel < 0 && VectorLength( ent->velocity ) < 50 )
			VectorClear( ent->velocity );
		else {
			vec3_t dir;
			VectorNormalize2( ent->velocity, dir );
			VectorMA( ent->velocity, ent->accel * seconds, dir, ent->velocity );
		}
	}

	SV_CheckVelocity( ent );
	if( ent->moveType != MOVETYPE_FLY && !ent->groundEntity )
		SV_AddGravity( ent );

	VectorMA( ent->s.angles, seconds, ent->avelocity, ent->s.angles );
	vec3_t move;
	VectorScale( ent->velocity, seconds, move );
	trace_t trace = SV_PushEntity( ent, move );
	if( !ent->r.inuse )
		return;

	GS_SnapPosition( ent->s.origin, ent->r.mins, ent->r.maxs, ENTNUM( ent ), G_ClipMaskOf( ent ) );

	if( trace.fraction < 1.0f ) {
		float backoff = 1;
		if( ent->moveType == MOVETYPE_BOUNCE )
			backoff = 1.5f;
		else if( ent->moveType == MOVETYPE_BOUNCEGRENADE )
			backoff = g_grenade_backoff->value;
		GS_ClipVelocity( ent->velocity, trace.plane.normal, ent->velocity, backoff );

		// The velocity tested here is the clipped one. A bouncing body rests on a floor, a normal
		// of 0.7 or more upwards, only when under 60 remains along that normal: 100 bounces on, 40
		// rests. Others rest on such a floor at once.
		bool rest;
		if( bounces )
			rest = trace.allsolid ||
				( trace.plane.normal[2] >= 0.7f && fabsf( DotProduct( trace.plane.normal, ent->velocity ) ) < 60 );
		else
			rest = trace.allsolid || trace.plane.normal[2] >= 0.7f;
		if( rest ) {
			ent->groundEntity = trace.ent >= 0 ? &game.edicts[trace.ent] : game.edicts;
			ent->groundEntityLinkCount = ent->groundEntity->r.linkcount;
			VectorClear( ent->velocity );
			VectorClear( ent->avelocity );
			G_CallStop( ent );
			if( !ent->r.inuse )
				return;
		}
	}

	GS_SnapVelocity( ent->velocity );
	if( !SV_TossWater( ent, oldOrigin ) )
		return;

	// The slaves skip their own toss step, so they are placed here, after the master's origin is
	// final.
	for( edict_t *slave = ent->teamchain; slave; slave = slave->teamchain ) {
		VectorCopy( ent->s.origin, slave->s.origin );
		GClip_LinkEntity( slave );
	}
}

void SV_Physics_LinearProjectile( edict_t *ent ) {
	if( ent->flags & FL_TEAMSLAVE )
		return;
	const int oldWaterLevel = ent->waterLevel;
	vec3_t start, end;
	VectorCopy( ent->s.origin, start );

	// Measured from the time stamp and origin2 rather than from the last step, so rounding does
	// not add up over frames: at 1000 units per second, 150 ms puts the end 150 units from
	// origin2.
	const float seconds = (float)( game.serverTime - ent->s.linearProjectileTimeStamp ) * 0.001f;
	VectorMA( ent->s.origin2, seconds, ent->velocity, end );

	trace_t trace;
	G_Trace4D( &trace, start, ent->r.mins, ent->r.maxs, end, ent, G_ClipMaskOf( ent ), ent->timeDelta );
	VectorCopy( trace.endpos, ent->s.origin );
	GClip_LinkEntity( ent );
	SV_Impact( ent, &trace );
	if( !ent->r.inuse )
		return;

	VectorCopy( ent->velocity, ent->s.linearProjectileVelocity );
	GClip_TouchTriggers( ent );
	if( !ent->r.inuse )
		return;
	ent->groundEntity = nullptr;
	ent->waterLevel = ( G_PointContents4D( ent->s.origin, ent->timeDelta ) & MASK_WATER ) ? 1 : 0;
	if( !oldWaterLevel && ent->waterLevel )
		G_HitWaterSound( start );
	else if( oldWaterLevel && !ent->waterLevel )
		G_HitWaterSound( ent->s.origin );
}

int G_BoxSlideMove( edict_t *ent, int contentmask, float slideBounce, float friction ) {
	// Taken before friction and gravity. A body without speed is not moved in this frame, even
	// though gravity may just have given it some; it moves in the next.
	const float oldSpeed = VectorLength( ent->velocity );
	if( ent->groundEntity )
		G_AddGroundFriction( ent, friction );
	else
		SV_AddGravity( ent );

	int blockedmask = 0;
	slidemove_t entMove = {};
	if( oldSpeed > 0 ) {
		VectorCopy( ent->velocity, entMove.velocity );
		VectorCopy( ent->s.origin, entMove.origin );
		VectorCopy( ent->r.mins, entMove.mins );
		VectorCopy( ent->r.maxs, entMove.maxs );
		entMove.remainingTime = G_FrameSeconds();
		VectorSet( entMove.gravityDir, 0, 0, -1 );
		entMove.slideBounce = slideBounce;
		entMove.groundEntity = ent->groundEntity ? ENTNUM( ent->groundEntity ) : -1;
		entMove.passEnt = ENTNUM( ent );
		entMove.contentMask = contentmask;
		blockedmask = GS_SlideMove( &entMove );

		VectorCopy( entMove.origin, ent->s.origin );
		VectorCopy( entMove.velocity, ent->velocity );
		ent->groundEntity = entMove.groundEntity >= 0 ? &game.edicts[entMove.groundEntity] : nullptr;
		GClip_LinkEntity( ent );
	}

	// entMove starts zeroed, so when no move was made numTouchEnts is 0 and only the triggers are
	// touched.
	if( contentmask ) {
		GClip_TouchTriggers( ent );
		for( int i = 0; i < entMove.numTouchEnts && ent->r.inuse; i++ ) {
			edict_t *other = &game.edicts[entMove.touchEnts[i]];
			if( other->r.svflags & SVF_PROJECTILE )
				continue;
			G_CallTouch( other, ent, nullptr, 0 );
			if( ent->r.inuse && other->r.inuse )
				G_CallTouch( ent, other, nullptr, 0 );
		}
	}

	if( ent->r.inuse ) {
		G_CheckGround( ent );
		// The test of oldSpeed makes the stop happen once, in the frame where the body slows to 1
		// or less, and not again in each frame it lies still.
		if( ent->groundEntity && VectorLength( ent->velocity ) <= 1 && oldSpeed > 1 ) {
			VectorClear( ent->velocity );
			VectorClear( ent->avelocity );
			G_CallStop( ent );
		}
	}
	return blockedmask;
}

// The master runs the thinks of its whole team before anything moves, so the motion that follows
// uses the velocities those thinks have set. Slaves skip the thinks here, or they would run twice.
void G_RunEntity( edict_t *ent ) {
	if( !level.canSpawnEntities || ent->s.type >= ET_EVENT )
		return;

	if( ent->timeDelta && !( ent->r.svflags & SVF_PROJECTILE ) ) {
		G_Printf( "Warning: G_RunEntity 'Fixing timeDelta on non projectile entity\n" );
		ent->timeDelta = 0;
	}

	if( !( ent->flags & FL_TEAMSLAVE ) ) {
		// a think may free the entity and its team: the chain is followed only while in use
		for( edict_t *part = ent; part && part->r.inuse; part = part->teamchain )
			SV_RunThink( part );
		if( !ent->r.inuse )
			return;
	}

	if( ent->s.linearProjectile && ent->moveType != MOVETYPE_LINEARPROJECTILE ) {
		G_Printf( "WARNING: G_RunEntity: fixing entity type %i not having MOVETYPE_LINEARPROJECTILE assigned\n",
			ent->s.type );
		ent->moveType = MOVETYPE_LINEARPROJECTILE;
	}

	switch( ent->moveType ) {
		case MOVETYPE_NONE: case MOVETYPE_PLAYER: case MOVETYPE_NOCLIP:
			SV_Physics_None( ent );
			break;
		case MOVETYPE_PUSH: case MOVETYPE_STOP:
			SV_Physics_Pusher( ent );
			break;
		case MOVETYPE_FLY: case MOVETYPE_TOSS: case MOVETYPE_BOUNCE: case MOVETYPE_BOUNCEGRENADE:
			SV_Physics_Toss( ent );
			break;
		case MOVETYPE_LINEARPROJECTILE:
			SV_Physics_LinearProjectile( ent );
			break;
		case MOVETYPE_TOSSSLIDE:
			G_BoxSlideMove( ent, ent->r.clipMask ? ent->r.clipMask : MASK_PLAYERSOLID, 1.01f, 10 );
			break;
		default:
			G_Error( "SV_Physics: bad movetype %i", ent->moveType );
	}
}
