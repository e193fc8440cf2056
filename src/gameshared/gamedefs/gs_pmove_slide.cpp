// How the player's box travels in one move: a slide along every plane it runs into, a step
// move that also tries the same move 18 units higher, and the snapping of the result to the
// grid the network carries.
#include "gameshared/gamedefs/gs_pmove_local.h"

namespace {

constexpr int PM_MAX_CLIP_PLANES = 5;
constexpr int PM_MAX_BUMPS = 4;
constexpr float PM_OVERBOUNCE = 1.01f;
constexpr float PM_INTO_PLANE = 0.05f;      // a smaller dot product points into a plane
constexpr float PM_SAME_PLANE = 0.95f;
constexpr float PM_WALL_NORMAL_Z = 0.05f;   // a flatter-than-vertical plane is not a wall

constexpr int PM_SLIDE_BLOCKED = 2;
constexpr int PM_SLIDE_TRAPPED = 4;
constexpr int PM_SLIDE_WALL = 8;

bool PM_GoodGridPosition( const int snapped[3], const void * ) {
	return PM_GoodPosition( snapped );
}

// Clips the velocity against the planes it points into; along a crease of two, it slides
// along the crease, and against a third it stops.
void PM_ClipAgainstPlanes( const vec3_t planes[], int numplanes ) {
	for( int i = 0; i < numplanes; i++ ) {
		if( DotProduct( pml.velocity, planes[i] ) >= PM_INTO_PLANE )
			continue;
		GS_ClipVelocity( pml.velocity, planes[i], pml.velocity, PM_OVERBOUNCE );
		for( int j = 0; j < numplanes; j++ ) {
			if( j == i || DotProduct( pml.velocity, planes[j] ) >= PM_INTO_PLANE )
				continue;
			GS_ClipVelocity( pml.velocity, planes[j], pml.velocity, PM_OVERBOUNCE );
			if( DotProduct( pml.velocity, planes[i] ) >= PM_INTO_PLANE )
				continue;
			vec3_t dir;
			CrossProduct( planes[i], planes[j], dir );
			VectorNormalize( dir );
			VectorScale( dir, DotProduct( dir, pml.velocity ), pml.velocity );
			for( int k = 0; k < numplanes; k++ ) {
				if( k == i || k == j )
					continue;
				if( DotProduct( pml.velocity, planes[k] ) < PM_INTO_PLANE ) {
					VectorClear( pml.velocity );
					break;
				}
			}
		}
	}
}

float PM_HorizontalDistanceSquared( const vec3_t a, const vec3_t b ) {
	const float dx = a[0] - b[0], dy = a[1] - b[1];
	return dx * dx + dy * dy;
}

}  // namespace

int PM_SlideMove( void ) {
	vec3_t planes[PM_MAX_CLIP_PLANES];
	int numplanes = 0;
	float timeLeft = pml.frametime;
	int blocked = 0;
	vec3_t primalVelocity, lastValidOrigin;
	VectorCopy( pml.velocity, primalVelocity );
	VectorCopy( pml.origin, lastValidOrigin );

	if( pm->groundEntity != -1 && pml.groundPlane.normal[2] == 1.0f && pml.velocity[2] < 0 )
		pml.velocity[2] = 0;

	for( int bump = 0; bump < PM_MAX_BUMPS; bump++ ) {
		vec3_t end;
		VectorMA( pml.origin, timeLeft, pml.velocity, end );
		trace_t trace;
		PM_Trace( &trace, pml.origin, end );
		if( trace.allsolid ) {
			VectorCopy( lastValidOrigin, pml.origin );
			return PM_SLIDE_TRAPPED;
		}
		if( trace.fraction > 0 ) {
			VectorCopy( trace.endpos, pml.origin );
			VectorCopy( trace.endpos, lastValidOrigin );
		}
		if( trace.fraction == 1 )
			break;

		PM_AddTouchEnt( trace.ent );
		blocked |= PM_SLIDE_BLOCKED;
		if( trace.plane.normal[2] < PM_WALL_NORMAL_Z )
			blocked |= PM_SLIDE_WALL;
		timeLeft -= timeLeft * trace.fraction;

		// the same surface hit twice: push away from it
		bool again = false;
		for( int i = 0; i < numplanes && !again; i++ ) {
			if( DotProduct( trace.plane.normal, planes[i] ) > PM_SAME_PLANE ) {
				VectorAdd( trace.plane.normal, pml.velocity, pml.velocity );
				again = true;
			}
		}
		if( again )
			continue;
		if( numplanes >= PM_MAX_CLIP_PLANES ) {
			VectorClear( pml.velocity );
			return PM_SLIDE_TRAPPED;
		}
		VectorCopy( trace.plane.normal, planes[numplanes] );
		numplanes++;
		PM_ClipAgainstPlanes( planes, numplanes );
	}

	// the timed motions (a water jump, a teleport) keep their velocity through collisions
	if( PMS().pm_time )
		VectorCopy( primalVelocity, pml.velocity );
	return blocked;
}

void PM_StepSlideMove( void ) {
	vec3_t startOrigin, startVelocity;
	VectorCopy( pml.origin, startOrigin );
	VectorCopy( pml.velocity, startVelocity );

	const int blocked = PM_SlideMove();
	vec3_t downOrigin, downVelocity;
	VectorCopy( pml.origin, downOrigin );
	VectorCopy( pml.velocity, downVelocity );

	vec3_t up;
	VectorCopy( startOrigin, up );
	up[2] += PM_STEPSIZE;
	trace_t trace;
	PM_Trace( &trace, up, up );
	if( trace.allsolid )
		return;

	VectorCopy( up, pml.origin );
	VectorCopy( startVelocity, pml.velocity );
	PM_SlideMove();

	vec3_t down;
	VectorCopy( pml.origin, down );
	down[2] -= PM_STEPSIZE;
	PM_Trace( &trace, pml.origin, down );
	if( !trace.allsolid )
		VectorCopy( trace.endpos, pml.origin );

	// a stepped move that lands nowhere walkable, or gets no further, is not taken
	if( PM_HorizontalDistanceSquared( downOrigin, startOrigin ) >= PM_HorizontalDistanceSquared( pml.origin, startOrigin ) ||
		trace.allsolid || trace.plane.normal[2] < PM_GROUND_NORMAL_Z ) {
		VectorCopy( downOrigin, pml.origin );
		VectorCopy( downVelocity, pml.velocity );
		return;
	}
	if( blocked & PM_SLIDE_WALL )
		pm->step = pml.origin[2] - pml.previousOrigin[2];
	pml.velocity[2] = downVelocity[2];
}

void PM_AddTouchEnt( int entNum ) {
	if( pm->numTouchEnts >= MAXTOUCH || entNum < 0 )
		return;
	for( int i = 0; i < pm->numTouchEnts; i++ ) {
		if( pm->touchEnts[i] == entNum )
			return;
	}
	pm->touchEnts[pm->numTouchEnts++] = entNum;
}

bool PM_GoodPosition( const int snapped[3] ) {
	if( PMS().pm_type == PM_SPECTATOR )
		return true;
	const vec3_t point = { snapped[0] * ( 1.0f / 16.0f ), snapped[1] * ( 1.0f / 16.0f ), snapped[2] * ( 1.0f / 16.0f ) };
	trace_t trace;
	PM_Trace( &trace, point, point );
	return !trace.allsolid;
}

void PM_SnapPosition( void ) {
	pmove_state_t &pms = PMS();
	VectorCopy( pml.velocity, pms.velocity );
	GS_SnapVelocity( pms.velocity );

	vec3_t origin;
	VectorCopy( pml.origin, origin );
	if( GS_SnapToGrid( origin, PM_GoodGridPosition, nullptr ) ) {
		VectorCopy( origin, pms.origin );
		return;
	}
	// nowhere on the grid fits: back to where the move started
	VectorCopy( pml.previousOrigin, pms.origin );
	VectorClear( pms.velocity );
}

void PM_InitialSnapPosition( void ) {
	pmove_state_t &pms = PMS();
	vec3_t origin;
	VectorCopy( pms.origin, origin );
	if( !GS_SnapToGridAround( origin, PM_GoodGridPosition, nullptr ) )
		return;
	VectorCopy( origin, pms.origin );
	VectorCopy( origin, pml.origin );
	VectorCopy( origin, pml.previousOrigin );
}
