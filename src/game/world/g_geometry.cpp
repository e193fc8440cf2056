// Small geometric helpers shared by map entities, movers, players and bots: directions, mover
// set-up, telefrags, sight tests, ground and water, dropping to the floor.
#include <cmath>

#include "game/g_traps.h"

// These are marker angles, not directions: a yaw of -1 stands for straight up and -2 for straight
// down. G_SetMovedir compares against them and answers with the MOVEDIR vectors.
const vec3_t VEC_UP = { 0, -1, 0 };
const vec3_t VEC_DOWN = { 0, -2, 0 };
const vec3_t MOVEDIR_UP = { 0, 0, 1 };
const vec3_t MOVEDIR_DOWN = { 0, 0, -1 };

// distance holds the offsets forward, right and up, with up taken along the world's z and not
// tilted with the view. From the zero point, forward (1, 0, 0), right (0, -1, 0) and distance (10,
// 5, 8) give (10, -5, 8).
void G_ProjectSource( const vec3_t point, const vec3_t distance, const vec3_t forward, const vec3_t right,
	vec3_t result ) {
	for( int i = 0; i < 3; i++ )
		result[i] = point[i] + forward[i] * distance[0] + right[i] * distance[1];
	result[2] += distance[2];
}

void G_SetMovedir( vec3_t angles, vec3_t movedir ) {
	if( VectorCompare( angles, VEC_UP ) )
		VectorCopy( MOVEDIR_UP, movedir );
	else if( VectorCompare( angles, VEC_DOWN ) )
		VectorCopy( MOVEDIR_DOWN, movedir );
	else
		AngleVectors( angles, movedir, nullptr, nullptr );
	// The angles are consumed: they are cleared once read, so a second call with the same vector
	// would find zeros and give a direction along positive x.
	VectorClear( angles );
}

// A yaw in [0, 360) from the direction's x and y.
static float G_YawOf( float x, float y ) {
	float yaw = (float)( atan2( (double)y, (double)x ) * 180.0 / M_PI );
	if( yaw < 0 )
		yaw += 360;
	return yaw;
}

// Straight along negative y this gives -90, the one answer outside [0, 360); LookAtKillerYAW gives
// 270 for the same direction. Compare the results as angles, not as plain numbers. A vector
// without x and y gives 0.
float vectoyaw( const vec3_t vec ) {
	if( vec[0] == 0 ) {
		if( vec[1] > 0 )
			return 90;
		if( vec[1] < 0 )
			return -90;
		return 0;
	}
	return G_YawOf( vec[0], vec[1] );
}

// The map's number is clamped before it becomes an int: below one it is dark, one is full.
static int G_LightComponent( float value ) {
	if( !( value >= 1.0f ) )
		return 0;
	if( value >= 256.0f )
		return 255;
	// Values from 1 to just under 2 become 1 here and count as full, while 128.7 gives 128.
	const int c = (int)value;
	return c == 1 ? 255 : c;
}

void G_InitMover( edict_t *ent ) {
	ent->r.solid = SOLID_YES;
	ent->moveType = MOVETYPE_PUSH;
	ent->r.svflags &= ~SVF_NOCLIENT;

	GClip_SetBrushModel( ent, ent->model );
	G_PureModel( ent->model );

	if( ent->model2 ) {
		ent->s.modelindex2 = trap_ModelIndex( ent->model2 );
		G_PureModel( ent->model2 );
	}

	if( ent->light || !VectorCompare( ent->color, vec3_origin ) ) {
		// The clamp comes before the cast because a float beyond the range of an int has no
		// defined conversion. The negated comparison also sends a NaN to 1020, which is 255 after
		// the division by 4.
		const float light = !( ent->light <= 1020.0f ) ? 1020.0f : ( ent->light < -1020.0f ? -1020.0f : ent->light );
		int intensity = ent->light ? (int)light : 100;
		intensity /= 4;
		if( intensity > 255 )
			intensity = 255;
		const int r = G_LightComponent( ent->color[0] );
		const int g = G_LightComponent( ent->color[1] );
		const int b = G_LightComponent( ent->color[2] );
		// Red is the lowest byte and the intensity the highest: colour (1, 0, 0) with light 400
		// packs to 0x640000FF. A colour without a light gets intensity 100 / 4 = 25.
		ent->s.light = (int)( (uint32_t)r | ( (uint32_t)g << 8 ) | ( (uint32_t)b << 16 ) | ( (uint32_t)intensity << 24 ) );
	}
}

void G_PureModel( const char *model ) {
	// configstrings hold 63 characters; the engine ignores anything else too
	if( !model || !model[0] || strlen( model ) >= MAX_CONFIGSTRING_CHARS )
		return;
	trap_PureModel( model );
}

bool KillBox( edict_t *ent ) {
	bool telefragged = false;
	// every pass kills what stands there or returns, so the entity count bounds the passes
	for( int passes = 0; passes < game.maxentities; passes++ ) {
		trace_t tr;
		G_Trace( &tr, ent->s.origin, ent->r.mins, ent->r.maxs, ent->s.origin, game.edicts, MASK_PLAYERSOLID );
		// A free spot ends the loop, and so does the world, entity 0, which cannot be killed out
		// of the way.
		if( ( tr.fraction == 1 && !tr.startsolid ) || tr.ent < 0 || tr.ent == 0 )
			return telefragged;

		// A victim still solid after this damage would be found again by the next trace, so the
		// function then returns instead of hitting it repeatedly.
		G_Damage( &game.edicts[tr.ent], ent, ent, vec3_origin, vec3_origin, ent->s.origin, 100000, 0, 0,
			DAMAGE_NO_PROTECTION, MOD_TELEFRAG );
		telefragged = true;

		// the victim may have been freed or changed by its death
		if( game.edicts[tr.ent].r.solid )
			return true;
	}
	return telefragged;
}

// The attacker is preferred, then the inflictor. The world and the victim itself give no direction
// to look in, so if neither is left the victim keeps its own yaw.
float LookAtKillerYAW( edict_t *self, edict_t *inflictor, edict_t *attacker ) {
	vec3_t dir;
	if( attacker && attacker != game.edicts && attacker != self )
		VectorSubtract( attacker->s.origin, self->s.origin, dir );
	else if( inflictor && inflictor != game.edicts && inflictor != self )
		VectorSubtract( inflictor->s.origin, self->s.origin, dir );
	else
		return self->s.angles[YAW];

	if( dir[0] == 0 ) {
		if( dir[1] > 0 )
			return 90;
		if( dir[1] < 0 )
			return 270;
		return 0;
	}
	return G_YawOf( dir[0], dir[1] );
}

bool G_Visible( const edict_t *self, const edict_t *other ) {
	vec3_t spot1, spot2;
	VectorCopy( self->s.origin, spot1 );
	spot1[2] += self->viewHeight;
	VectorCopy( other->s.origin, spot2 );
	spot2[2] += other->viewHeight;
	trace_t trace;
	G_Trace( &trace, spot1, vec3_origin, vec3_origin, spot2, self, MASK_OPAQUE );
	return trace.fraction == 1.0f;
}

// A cosine above 0.3 means within about 72 degrees of the view direction, a cone some 145 degrees
// wide. Walls are not considered.
bool G_InFront( const edict_t *self, const edict_t *other ) {
	vec3_t forward, vec;
	AngleVectors( self->s.angles, forward, nullptr, nullptr );
	VectorSubtract( other->s.origin, self->s.origin, vec );
	VectorNormalize( vec );
	return DotProduct( vec, forward ) > 0.3f;
}

static void G_BoxCentre( const edict_t *ent, vec3_t centre ) {
	for( int i = 0; i < 3; i++ )
		centre[i] = ent->s.origin[i] + 0.5f * ( ent->r.mins[i] + ent->r.maxs[i] );
}

// Tries the line between the box centres and then the eight corners of the target, up to nine
// traces, and one success is enough. A solid target stops the trace itself, which is why hitting
// it counts like an open line.
bool G_EntNotBlocked( edict_t *viewer, const edict_t *targ ) {
	vec3_t from, to;
	G_BoxCentre( viewer, from );
	G_BoxCentre( targ, to );

	trace_t trace;
	G_Trace( &trace, from, vec3_origin, vec3_origin, to, viewer, MASK_SOLID );
	if( trace.fraction == 1.0f || trace.ent == ENTNUM( targ ) )
		return true;

	vec3_t points[8];
	BuildBoxPoints( points, targ->s.origin, targ->r.mins, targ->r.maxs );
	for( int i = 0; i < 8; i++ ) {
		G_Trace( &trace, from, vec3_origin, vec3_origin, points[i], viewer, MASK_SOLID );
		if( trace.fraction == 1.0f || trace.ent == ENTNUM( targ ) )
			return true;
	}
	return false;
}

int G_SolidMaskForEnt( const edict_t *ent ) {
	if( ent->ai.type == AI_TYPE_OTHER )
		return MASK_MONSTERSOLID;
	if( ent->r.clipMask )
		return ent->r.clipMask;
	return MASK_SOLID;
}

static void G_ClearGround( edict_t *ent ) {
	ent->groundEntity = nullptr;
	ent->groundEntityLinkCount = 0;
}

// Looks a quarter of a unit below the box for ground. A client rising faster than 180 is airborne
// without a trace, and a plane whose normal has z under 0.7, steeper than about 45 degrees, does
// not carry anyone. A box that starts in solid keeps the ground entity it had.
void G_CheckGround( edict_t *ent ) {
	if( ent->r.client && ent->velocity[2] > 180 ) {
		G_ClearGround( ent );
		return;
	}

	vec3_t point = { ent->s.origin[0], ent->s.origin[1], ent->s.origin[2] - 0.25f };
	trace_t trace;
	G_Trace( &trace, ent->s.origin, ent->r.mins, ent->r.maxs, point, ent, G_SolidMaskForEnt( ent ) );

	// too steep to stand on, or nothing at all
	if( trace.plane.normal[2] < 0.7f && !trace.startsolid ) {
		G_ClearGround( ent );
		return;
	}
	if( !ent->r.client && ent->velocity[2] > 1 && !trace.startsolid ) {
		G_ClearGround( ent );
		return;
	}
	if( !trace.startsolid && !trace.allsolid ) {
		if( trace.ent >= 0 && trace.ent < game.numentities ) {
			ent->groundEntity = &game.edicts[trace.ent];
			ent->groundEntityLinkCount = ent->groundEntity->r.linkcount;
		} else {
			G_ClearGround( ent );
		}
		if( ent->velocity[2] < 0 )
			ent->velocity[2] = 0;
	}
}

// Probes 1, 27 and 49 units above the bottom of the box, one water level for each probe that is
// wet from the bottom up. With mins at -24 these lie at -23, 3 and 25 from the origin.
void G_CategorizePosition( edict_t *ent ) {
	vec3_t point = { ent->s.origin[0], ent->s.origin[1], ent->s.origin[2] + ent->r.mins[2] + 1 };
	int cont = G_PointContents( point );
	if( !( cont & MASK_WATER ) ) {
		ent->waterLevel = 0;
		ent->waterType = 0;
		return;
	}
	ent->waterType = cont;
	ent->waterLevel = 1;
	point[2] += 26;
	if( !( G_PointContents( point ) & MASK_WATER ) )
		return;
	ent->waterLevel = 2;
	point[2] += 22;
	if( G_PointContents( point ) & MASK_WATER )
		ent->waterLevel = 3;
}

void G_DropToFloor( edict_t *ent ) {
	ent->s.origin[2] += 1;
	vec3_t end;
	VectorCopy( ent->s.origin, end );
	end[2] -= 256;

	trace_t trace;
	G_Trace( &trace, ent->s.origin, ent->r.mins, ent->r.maxs, end, ent, G_SolidMaskForEnt( ent ) );
	if( trace.fraction == 1 || trace.allsolid )
		return;

	VectorCopy( trace.endpos, ent->s.origin );
	GClip_LinkEntity( ent );
	G_CheckGround( ent );
	G_CategorizePosition( ent );
}

// The standing player's box is traced, not the entity's own, from 16 units above the spot. A spawn
// point in solid is freed, so callers must not use the entity afterwards without testing that it
// is still in use.
void G_DropSpawnpointToFloor( edict_t *ent ) {
	vec3_t start, end;
	VectorCopy( ent->s.origin, start );
	start[2] += 16;
	VectorCopy( ent->s.origin, end );
	end[2] -= 16000;

	trace_t trace;
	G_Trace( &trace, start, playerbox_stand_mins, playerbox_stand_maxs, end, ent, MASK_PLAYERSOLID );
	if( trace.startsolid || trace.allsolid ) {
		G_Printf( "Warning: %s %s spawns inside solid. Inhibited\n", ent->classname ? ent->classname : "",
			vtos( ent->s.origin ) );
		G_FreeEdict( ent );
		return;
	}
	if( ent->spawnflags & 1 )
		return;   // kept in the air on purpose
	if( trace.fraction < 1.0f ) {
		VectorMA( trace.endpos, 1.0f, trace.plane.normal, ent->s.origin );
	}
}

bool G_CheckBottom( edict_t *ent ) {
	vec3_t mins, maxs;
	VectorAdd( ent->s.origin, ent->r.mins, mins );
	VectorAdd( ent->s.origin, ent->r.maxs, maxs );

	// quick test: solid under all four corners
	vec3_t start;
	bool allSolid = true;
	start[2] = mins[2] - 1;
	for( int x = 0; x <= 1 && allSolid; x++ ) {
		for( int y = 0; y <= 1 && allSolid; y++ ) {
			start[0] = x ? maxs[0] : mins[0];
			start[1] = y ? maxs[1] : mins[1];
			// The contents must be exactly solid; other bits beside it only send the entity on to
			// the slower traces below.
			if( G_PointContents( start ) != CONTENTS_SOLID )
				allSolid = false;
		}
	}
	if( allSolid )
		return true;

	constexpr float STEPSIZE = 18;
	const int mask = G_SolidMaskForEnt( ent );
	vec3_t stop;
	start[0] = stop[0] = ( mins[0] + maxs[0] ) * 0.5f;
	start[1] = stop[1] = ( mins[1] + maxs[1] ) * 0.5f;
	start[2] = mins[2];
	// The centre must find floor within 36 units, and so must each corner, which may lie at most
	// 18 below the centre's floor: with that floor at 0, a corner at -16 passes and one at -20
	// fails.
	stop[2] = start[2] - 2 * STEPSIZE;

	trace_t trace;
	G_Trace( &trace, start, vec3_origin, vec3_origin, stop, ent, mask );
	if( trace.fraction == 1.0f )
		return false;
	const float mid = trace.endpos[2];

	for( int x = 0; x <= 1; x++ ) {
		for( int y = 0; y <= 1; y++ ) {
			start[0] = stop[0] = x ? maxs[0] : mins[0];
			start[1] = stop[1] = y ? maxs[1] : mins[1];
			G_Trace( &trace, start, vec3_origin, vec3_origin, stop, ent, mask );
			if( trace.fraction == 1.0f || mid - trace.endpos[2] > STEPSIZE )
				return false;
		}
	}
	return true;
}

// Boxes in the segment from origin to origin2, padded by size. On one axis, origin 10, origin2 110
// and size 8 give absolute bounds 2 and 118, stored relative to the origin as -8 and 108.
void G_SetBoundsForSpanEntity( edict_t *ent, vec_t size ) {
	vec3_t sizeVec = { size, size, size };
	ClearBounds( ent->r.absmin, ent->r.absmax );
	AddPointToBounds( ent->s.origin, ent->r.absmin, ent->r.absmax );
	AddPointToBounds( ent->s.origin2, ent->r.absmin, ent->r.absmax );
	VectorSubtract( ent->r.absmin, sizeVec, ent->r.absmin );
	VectorAdd( ent->r.absmax, sizeVec, ent->r.absmax );
	VectorSubtract( ent->r.absmin, ent->s.origin, ent->r.mins );
	VectorSubtract( ent->r.absmax, ent->s.origin, ent->r.maxs );
}
