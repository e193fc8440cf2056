// Traces of the instant-hit weapons, shared so that the game module and the client game decide
// and draw them alike: bullets with their passage into liquids, piercing and curved laser beams,
// and the ring of recent aim points that bends the curved beam.
#include "gameshared/gamedefs/gs_weapons.h"

// Finds what instant shots hit by chaining host traces, and hands laser hits to a callback.
// GS_TraceCurveLaserBeam bends a beam by running GS_TraceLaserBeam over six segments that turn
// from the aim toward a blend point. GS_AddLaserbeamPoint writes timed aim points into a ring, and
// G_GetLaserbeamPoint looks back in it for an older one. The ring belongs to the caller; the only
// state kept here is the latest bullet's water trace.
constexpr int LASERBEAM_MAX_PASSES = 16;        // entities one beam passes through
constexpr int CURVELASER_SUBDIVISIONS = 6;
constexpr float LASERBEAM_HALF_SIZE = 0.5f;
constexpr int ENTNUM_WORLD = 0;

// The water trace of the latest bullet; the pointer GS_TraceBullet returns refers to it.
static trace_t water_trace;

// Returns null if no liquid is involved; otherwise trace holds the final hit and the returned
// trace the water part. The caller's dir is normalized in place. The offsets r and u shift the end
// point at full range, so half way along the path the spread is half as wide.
trace_t *GS_TraceBullet( trace_t *trace, const vec3_t start, vec3_t dir, float r, float u, int range, int ignore,
	int timeDelta ) {
	assert( trace );

	int mask = MASK_SHOT | MASK_WATER;
	VectorNormalizeFast( dir );
	mat3_t axis;
	NormalVectorToAxis( dir, axis );

	const bool startInWater = ( module_PointContents( start, timeDelta ) & MASK_WATER ) != 0;
	vec3_t waterStart;
	VectorCopy( start, waterStart );
	// A bullet that starts inside a liquid must not be stopped by that same liquid.
	if( startInWater )
		mask &= ~MASK_WATER;

	vec3_t end;
	VectorMA( start, (float)range, &axis[0], end );
	if( r )
		VectorMA( end, r, &axis[3], end );
	if( u )
		VectorMA( end, u, &axis[6], end );

	module_Trace( trace, start, vec3_origin, vec3_origin, end, ignore, mask, timeDelta );

	if( trace->contents & MASK_WATER ) {
		// the bullet enters a liquid: what it hits lies beyond the surface
		water_trace = *trace;
		vec3_t surface;
		VectorCopy( water_trace.endpos, surface );
		// Starts at the surface, so the fraction in trace now measures the stretch from there to
		// end, not the whole shot.
		module_Trace( trace, surface, vec3_origin, vec3_origin, end, ignore, MASK_SHOT, timeDelta );
		return &water_trace;
	}
	if( startInWater ) {
		water_trace = *trace;
		// For a shot fired inside a liquid, endpos is replaced by the muzzle point, while the
		// other fields still describe the hit.
		VectorCopy( waterStart, water_trace.endpos );
		return &water_trace;
	}
	return nullptr;
}

// Only entities that are no brush models let the beam through. The limit on passes also protects
// the caller's array: with 16 entries stored there is no room for another.
static bool GS_BeamStopsAt( const trace_t *trace, int passes ) {
	if( trace->ent == ENTNUM_WORLD )
		return true;
	const entity_state_t *state = module_GetEntityState( trace->ent, 0 );
	if( !state || state->solid == SOLID_BMODEL )
		return true;
	if( trace->fraction == 0.0f || trace->allsolid || trace->startsolid )
		return true;
	return passes >= LASERBEAM_MAX_PASSES;
}

// Passes through entities by tracing again from each hit with that entity ignored. Two players in
// front of a wall give three impact calls, the wall last. On return trace holds the last trace
// made.
void GS_TraceLaserBeam( trace_t *trace, const vec3_t origin, const vec3_t angles, float range, int ignore,
	int timeDelta, gs_laser_impact_t impact ) {
	assert( trace );

	static const vec3_t mins = { -LASERBEAM_HALF_SIZE, -LASERBEAM_HALF_SIZE, -LASERBEAM_HALF_SIZE };
	static const vec3_t maxs = { LASERBEAM_HALF_SIZE, LASERBEAM_HALF_SIZE, LASERBEAM_HALF_SIZE };
	vec3_t dir, from, end;
	AngleVectors( angles, dir, nullptr, nullptr );
	VectorCopy( origin, from );
	VectorMA( origin, range, dir, end );
	trace->ent = 0;

	int passed[LASERBEAM_MAX_PASSES];
	int passes = 0;
	for( ;; ) {
		module_Trace( trace, from, mins, maxs, end, ignore, MASK_SHOT, timeDelta );
		if( trace->ent == -1 )
			return;
		// Only one entity can be ignored at a time, so one passed earlier may be hit again; the
		// beam ends there without a second impact.
		for( int i = 0; i < passes; i++ ) {
			if( passed[i] == trace->ent )
				return;
		}
		// Called before the stop test, so the surface that ends the beam is reported too.
		if( impact )
			impact( trace, dir );
		if( GS_BeamStopsAt( trace, passes ) )
			return;
		passed[passes++] = trace->ent;
		ignore = trace->ent;
		VectorCopy( trace->endpos, from );
	}
}

// Each segment turns a further sixth toward the blend point: with the aim at yaw 0 and the blend
// at 30, the yaws are 5, 10 and so on to 30. Segment ends lie at matching distances from origin,
// about 142, 283 and finally 850 units.
void GS_TraceCurveLaserBeam( trace_t *trace, const vec3_t origin, const vec3_t angles, const vec3_t blendPoint,
	int ignore, int timeDelta, gs_laser_impact_t impact ) {
	assert( trace );

	const float range = (float)GS_GetWeaponDef( WEAP_LASERGUN )->firedefWeak.timeout;
	vec3_t blendDir, blendAngles, from;
	VectorSubtract( blendPoint, origin, blendDir );
	VecToAngles( blendDir, blendAngles );
	VectorCopy( origin, from );

	for( int i = 1; i <= CURVELASER_SUBDIVISIONS; i++ ) {
		const float frac = ( (float)i * ( range / CURVELASER_SUBDIVISIONS ) ) / range;
		vec3_t segmentAngles, dir, segmentEnd;
		for( int j = 0; j < 3; j++ )
			segmentAngles[j] = LerpAngle( angles[j], blendAngles[j], frac );
		AngleVectors( segmentAngles, dir, nullptr, nullptr );
		VectorMA( origin, range * frac, dir, segmentEnd );

		GS_TraceLaserBeam( trace, from, segmentAngles, Distance( from, segmentEnd ), ignore, timeDelta, impact );
		// A fraction below 1 means something stopped this segment, so the rest of the curve is not
		// traced.
		if( trace->fraction != 1.0f )
			return;
		ignore = trace->ent;
		VectorCopy( segmentEnd, from );
	}
}

// Time 0 marks an empty entry, so such a point is refused.
void GS_AddLaserbeamPoint( gs_laserbeamtrail_t *trail, const player_state_t *playerState, unsigned int timeStamp ) {
	if( !timeStamp )
		return;

	const float range = (float)GS_GetWeaponDef( WEAP_LASERGUN )->firedefWeak.timeout;
	vec3_t eye, forward;
	VectorCopy( playerState->pmove.origin, eye );
	eye[2] += playerState->viewheight;
	AngleVectors( playerState->viewangles, forward, nullptr, nullptr );

	// head only counts up and its low five bits choose the slot: point 33 goes to slot 1, over the
	// one stored 32 points earlier.
	const unsigned int current = trail->head & LASERGUN_TRAIL_MASK;
	VectorMA( eye, range, forward, trail->points[current] );
	trail->timeStamps[current] = timeStamp;
	trail->teleported[current] = ( playerState->pmove.pm_flags & PMF_TIME_TELEPORT ) ? 1 : 0;
	trail->head++;
}

// Walks back from the newest point to the first one at least 60 ms old. With points at 900, 950
// and 1000 and a query at 1000, the target is 940 and the point of 900 is returned. The trail must
// start zeroed: with head 0 the index wraps to slot 31, whose zero time gives false.
bool G_GetLaserbeamPoint( const gs_laserbeamtrail_t *trail, const player_state_t *playerState,
	unsigned int timeStamp, vec3_t out ) {
	( void )playerState;
	if( timeStamp <= LASERGUN_TRAIL_DELAY )
		return false;

	unsigned int target = timeStamp - LASERGUN_TRAIL_DELAY;
	unsigned int counter = trail->head - 1;
	unsigned int current = counter & LASERGUN_TRAIL_MASK;
	if( !trail->timeStamps[current] )
		return false;
	// When even the newest point is older than the target, it is used as it is.
	if( trail->timeStamps[current] <= target )
		target = trail->timeStamps[current];

	// never walk past a point recorded in the teleport pause: it belongs to the old place
	for( int steps = 0; steps < LASERGUN_TRAIL_MASK && counter > 0; steps++ ) {
		const unsigned int older = ( counter - 1 ) & LASERGUN_TRAIL_MASK;
		if( trail->timeStamps[current] <= target || !trail->timeStamps[older] || trail->teleported[current] )
			break;
		counter--;
		current = older;
	}
	VectorCopy( trail->points[current], out );
	return true;
}
