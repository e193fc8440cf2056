// The slide move of any box, velocity clipping, and the snapping of positions and velocities to
// the 1/16-unit grid that the network carries. Nothing here keeps state between calls.
#include "gameshared/gamedefs/gs_pmove_local.h"

namespace {

// Moves a box along its velocity for the time it has left, sliding along what it hits, and rounds
// positions and velocities to the grid. GS_SlideMove drives the helpers: each pass clips the
// starting velocity against the planes gathered so far, traces, and records the new plane and the
// touched entity in the slidemove_t, which carries everything the helpers share. The snapping side
// has two search orders, and both ask a callback whether a grid position is good, so the box trace
// is only one test that can be plugged in.
constexpr float GS_SLIDEMOVE_MIN_SPEED = 0.1f;
constexpr int GS_SLIDEMOVE_PASSES = 8;
// Normals with a dot product of 0.95 or more, about 18 degrees apart or less, count as one plane.
constexpr float GS_SAME_PLANE_DOT = 0.95f;
// A normal with z below 0.7 belongs to a surface steeper than about 45 degrees; ceilings, with
// negative z, fall under it too.
constexpr float GS_WALL_NORMAL_Z = 0.7f;

// The nudges of a rounded position, fewest axes first and z before x and y (bit 1 x, 2 y, 4 z).
constexpr int GS_SNAP_NUDGES[8] = { 0, 4, 1, 2, 3, 5, 6, 7 };
// Zero stands first, so the unshifted position is tried before its neighbours.
constexpr int GS_INITIAL_OFFSETS[3] = { 0, -1, 1 };

// Borrows the caller's mins and maxs, so it must not outlive them.
struct BoxContext {
	const float *mins, *maxs;
	int passent, contentmask;
};

// Fits the box test to the callback signature; context must point to a BoxContext, since the cast
// is unchecked.
bool GS_GoodBoxPosition( const int snapped[3], const void *context ) {
	const BoxContext *box = (const BoxContext *)context;
	return GS_GoodPosition( snapped, box->mins, box->maxs, box->passent, box->contentmask );
}

bool GS_FiniteVector( const vec3_t v ) {
	return std::isfinite( v[0] ) && std::isfinite( v[1] ) && std::isfinite( v[2] );
}

void GS_GridToOrigin( const int snapped[3], vec3_t origin ) {
	for( int i = 0; i < 3; i++ )
		origin[i] = snapped[i] * ( 1.0f / 16.0f );
}

}  // namespace

// Truncates toward zero: 10.3 gives 164 (from 164.8) and -10.3 gives -164. NaN gives 0, and
// infinities end at the limit.
int GS_GridValue( float coordinate ) {
	// the largest float below 2^31, so that a nudge of one more still fits an int
	constexpr float limit = 2147483520.0f;
	const float g = std::trunc( coordinate * 16.0f );
	if( std::isnan( g ) )
		return 0;
	// Clamping must come before the cast, because converting a float outside the range of int is
	// undefined.
	return (int)std::min( std::max( g, -limit ), limit );
}

// Truncation pulled each coordinate toward zero, so the only other grid value around it lies one
// step further out, and sign holds that direction. For 10.3 the candidates are 164 (10.25) and 165
// (10.3125). If none of the eight corners is good, the result is false and origin is unchanged.
bool GS_SnapToGrid( vec3_t origin, gs_goodposition_f good, const void *context ) {
	if( !GS_FiniteVector( origin ) )
		return false;
	int base[3], sign[3];
	for( int i = 0; i < 3; i++ ) {
		base[i] = GS_GridValue( origin[i] );
		sign[i] = origin[i] < 0 ? -1 : 1;
		// A coordinate already on the grid must not be nudged, or it would move a full step away
		// from an exact value.
		if( base[i] * ( 1.0f / 16.0f ) == origin[i] )
			sign[i] = 0;
	}
	for( int bits : GS_SNAP_NUDGES ) {
		int candidate[3];
		for( int i = 0; i < 3; i++ )
			candidate[i] = base[i] + ( ( bits & ( 1 << i ) ) ? sign[i] : 0 );
		if( good( candidate, context ) ) {
			GS_GridToOrigin( candidate, origin );
			return true;
		}
	}
	return false;
}

// Tries up to 27 positions, one step either way on each axis, with x varying fastest and z
// slowest, so a shift in height comes last. The first good one wins; on failure origin is
// unchanged.
bool GS_SnapToGridAround( vec3_t origin, gs_goodposition_f good, const void *context ) {
	if( !GS_FiniteVector( origin ) )
		return false;
	const int base[3] = { GS_GridValue( origin[0] ), GS_GridValue( origin[1] ), GS_GridValue( origin[2] ) };
	for( int z : GS_INITIAL_OFFSETS ) {
		for( int y : GS_INITIAL_OFFSETS ) {
			for( int x : GS_INITIAL_OFFSETS ) {
				const int candidate[3] = { base[0] + x, base[1] + y, base[2] + z };
				if( good( candidate, context ) ) {
					GS_GridToOrigin( candidate, origin );
					return true;
				}
			}
		}
	}
	return false;
}

// Takes out the part of the velocity along the normal, scaled by overbounce. With in (100, 0,
// -50), normal (0, 0, 1) and overbounce 1.01, backoff goes from -50 to -50.5 and out becomes (100,
// 0, 0.5), just leaving the plane.
void GS_ClipVelocity( const vec3_t in, const vec3_t normal, vec3_t out, float overbounce ) {
	float backoff = DotProduct( in, normal );
	// Dividing on the way out and multiplying on the way in both leave a small push off the plane
	// when overbounce is above 1: 50 outward keeps about 0.5.
	if( backoff > 0 )
		backoff /= overbounce;
	else
		backoff *= overbounce;
	for( int i = 0; i < 3; i++ )
		out[i] = in[i] - normal[i] * backoff;
	// in is read again here on purpose: where it is out, the lengths agree and nothing changes.
	const float oldspeed = VectorLength( in ), newspeed = VectorLength( out );
	// A large overbounce could otherwise add speed: 50 straight into a plane with overbounce 3
	// would come back as 100 and is scaled to 50 here.
	if( newspeed > oldspeed ) {
		VectorNormalize( out );
		VectorScale( out, oldspeed, out );
	}
}

// Truncation never makes a component larger: 100.99 becomes 100.9375, and anything smaller than
// 1/16 becomes 0.
void GS_SnapVelocity( vec3_t velocity ) {
	for( int i = 0; i < 3; i++ ) {
		// a velocity that is no number is no velocity a client could be sent
		velocity[i] = std::isfinite( velocity[i] ) ? std::trunc( velocity[i] * 16.0f ) / 16.0f : 0.0f;
	}
}

// Traces the box from the point to itself, so only an overlap can be reported. A mask without
// CONTENTS_SOLID accepts every position.
bool GS_GoodPosition( const int snappedOrigin[3], const vec3_t mins, const vec3_t maxs, int passent, int contentmask ) {
	if( !( contentmask & CONTENTS_SOLID ) )
		return true;
	vec3_t point;
	GS_GridToOrigin( snappedOrigin, point );
	trace_t trace;
	module_Trace( &trace, point, mins, maxs, point, passent, contentmask, 0 );
	return !trace.allsolid;
}

bool GS_SnapPosition( vec3_t origin, const vec3_t mins, const vec3_t maxs, int passent, int contentmask ) {
	const BoxContext box = { mins, maxs, passent, contentmask };
	return GS_SnapToGrid( origin, GS_GoodBoxPosition, &box );
}

// Searches both ways on each axis, where GS_SnapPosition only nudges away from zero.
bool GS_SnapInitialPosition( vec3_t origin, const vec3_t mins, const vec3_t maxs, int passent, int contentmask ) {
	const BoxContext box = { mins, maxs, passent, contentmask };
	return GS_SnapToGridAround( origin, GS_GoodBoxPosition, &box );
}

// Resetting the count is enough, since readers stop at numClipPlanes and never reach the old
// normals.
void GS_ClearClippingPlanes( slidemove_t *move ) {
	move->numClipPlanes = 0;
}

// A normal close to a stored one is dropped, so the velocity is not clipped twice for practically
// the same surface.
void GS_AddClippingPlane( slidemove_t *move, const vec3_t planeNormal ) {
	for( int i = 0; i < move->numClipPlanes; i++ ) {
		if( DotProduct( planeNormal, move->clipPlaneNormals[i] ) >= GS_SAME_PLANE_DOT )
			return;
	}
	if( move->numClipPlanes + 1 >= MAX_SLIDEMOVE_CLIP_PLANES )
		module_Error( "GS_AddTouchPlane: MAX_SLIDEMOVE_CLIP_PLANES reached\n" );
	VectorCopy( planeNormal, move->clipPlaneNormals[move->numClipPlanes] );
	move->numClipPlanes++;
}

// Keeps a list of distinct entities; negative numbers and entities beyond the array's room are
// dropped silently.
void GS_AddTouchEnt( slidemove_t *move, int entNum ) {
	if( move->numTouchEnts >= MAX_SLIDEMOVE_TOUCH || entNum < 0 )
		return;
	for( int i = 0; i < move->numTouchEnts; i++ ) {
		if( move->touchEnts[i] == entNum )
			return;
	}
	move->touchEnts[move->numTouchEnts++] = entNum;
}

void GS_ClipVelocityToClippingPlanes( slidemove_t *move ) {
	for( int i = 0; i < move->numClipPlanes; i++ ) {
		if( DotProduct( move->velocity, move->clipPlaneNormals[i] ) < 0.05f )
			GS_ClipVelocity( move->velocity, move->clipPlaneNormals[i], move->velocity, move->slideBounce );
	}
}

int GS_SlideMoveClipMove( slidemove_t *move ) {
	vec3_t end;
	VectorMA( move->origin, move->remainingTime, move->velocity, end );
	trace_t trace;
	module_Trace( &trace, move->origin, move->mins, move->maxs, end, move->passEnt, move->contentMask, 0 );
	// The box is stuck in solid, so origin and time stay as they were and GS_SlideMove does the
	// recovery. Entity 0 is not listed as touched here.
	if( trace.allsolid ) {
		if( trace.ent > 0 )
			GS_AddTouchEnt( move, trace.ent );
		return SLIDEMOVEFLAG_TRAPPED;
	}
	if( trace.fraction == 1 ) {
		VectorCopy( trace.endpos, move->origin );
		move->remainingTime -= trace.fraction * move->remainingTime;
		return SLIDEMOVEFLAG_MOVED;
	}
	GS_AddTouchEnt( move, trace.ent );
	int flags = SLIDEMOVEFLAG_BLOCKED;
	// At fraction 0 nothing moves and no time is spent; the plane added below is what lets the
	// next pass take another direction.
	if( trace.fraction > 0 ) {
		VectorCopy( trace.endpos, move->origin );
		move->remainingTime -= trace.fraction * move->remainingTime;
		flags |= SLIDEMOVEFLAG_MOVED;
	}
	if( trace.plane.normal[2] < GS_WALL_NORMAL_Z )
		flags |= SLIDEMOVEFLAG_WALL_BLOCKED;
	GS_AddClippingPlane( move, trace.plane.normal );
	return flags;
}

// The returned flags are those of the last pass, not a union of all passes, and 0 means the box
// was too slow to move. Time can be left over when all eight passes are blocked.
int GS_SlideMove( slidemove_t *move ) {
	if( VectorLength( move->velocity ) < GS_SLIDEMOVE_MIN_SPEED ) {
		VectorClear( move->velocity );
		move->remainingTime = 0;
		return 0;
	}

	vec3_t startVelocity, lastValidOrigin;
	VectorCopy( move->velocity, startVelocity );
	VectorCopy( move->origin, lastValidOrigin );
	GS_ClearClippingPlanes( move );
	move->numTouchEnts = 0;

	int flags = 0;
	for( int pass = 0; pass < GS_SLIDEMOVE_PASSES; pass++ ) {
		// every pass clips the starting velocity against all planes found so far
		VectorCopy( startVelocity, move->velocity );
		GS_ClipVelocityToClippingPlanes( move );
		flags = GS_SlideMoveClipMove( move );
		// Leaves before the snapping below: the box goes back to the last origin a pass accepted
		// and loses its remaining time.
		if( flags & SLIDEMOVEFLAG_TRAPPED ) {
			move->remainingTime = 0;
			VectorCopy( lastValidOrigin, move->origin );
			return flags;
		}
		VectorCopy( move->origin, lastValidOrigin );
		if( !( flags & SLIDEMOVEFLAG_BLOCKED ) ) {
			if( move->remainingTime > 0 ) {
				module_Printf( "slidemove finished with remaining time\n" );
				move->remainingTime = 0;
			}
			break;
		}
	}

	// Snapping comes last, so the passes work with full precision. If no nearby grid position is
	// good, origin keeps its traced value.
	GS_SnapPosition( move->origin, move->mins, move->maxs, move->passEnt, move->contentMask );
	GS_SnapVelocity( move->velocity );
	return flags;
}
