// Traces and point contents through the clip hulls of version-29 maps: a box is traced as a
// point through the hull built for its size. One trace runs at a time: its working values live here.
#include "qcommon/collision/cm_local.h"

namespace {

// Traces a box through precomputed clip hulls by reducing it to a line. CM_TransformedHullTrace
// picks a hull by box width, moves the path into hull space and starts CM_RecursiveHullCheck,
// which splits the path at clip node planes and visits the pieces in path order. Leaves and
// impacts write their results through the shared trace_work, so it must be filled, and allsolid
// set, before the walk starts. Afterwards the hit is turned back into world space. Point contents
// descend the same nodes without splitting.
constexpr float DIST_EPSILON = 1.0f / 32.0f;

// A clip node child below zero is one of these values; zero and above is the number of another
// clip node.
enum : int {
	HULL_EMPTY = -1, HULL_SOLID = -2, HULL_WATER = -3, HULL_SLIME = -4, HULL_LAVA = -5, HULL_SKY = -6, HULL_CLIP = -8,
};

// What a trace through hull leaves stops at: the path stays open (0), meets solid at the start
// of the walked stretch (1), or an impact was recorded (2).
enum : int { HULL_OPEN = 0, HULL_SOLIDSTART = 1, HULL_IMPACT = 2 };

// Holds what stays the same through the recursion; the trace belongs to the caller.
struct HullWork {
	trace_t *trace;
	int contents;
	vec3_t start, end;
};
HullWork trace_work;

int CMod_SurfaceContents( int value ) {
	switch( value ) {
		case HULL_SOLID: case HULL_CLIP: return CONTENTS_SOLID;
		case HULL_WATER: return CONTENTS_WATER;
		case HULL_SLIME: return CONTENTS_SLIME;
		case HULL_LAVA: return CONTENTS_LAVA;
		// Empty and sky give no bits, so CM_HullLeaf treats both as open under every mask.
		default: return 0;
	}
}

int CMod_SurfaceFlags( int value ) {
	switch( value ) {
		case HULL_WATER: case HULL_SLIME: case HULL_LAVA: return SURF_NOMARKS;
		case HULL_SKY: return SURF_SKY | SURF_NOIMPACT | SURF_NOMARKS | SURF_NODLIGHT;
		default: return 0;
	}
}

float CM_HullPlaneDistance( const plane_t *plane, const vec3_t p ) {
	if( plane->type < PLANE_NONAXIAL )
		return p[plane->type] - plane->dist;
	return DotProduct( plane->normal, p ) - plane->dist;
}

const cclipnode_t *CM_HullNode( const chull_t *hull, int num, const char *caller ) {
	// Node numbers index the clipnodes array directly, not relative to firstclipnode, and both
	// limits are inclusive.
	if( num < hull->firstclipnode || num > hull->lastclipnode )
		Com_Error( ERR_DROP, "%s: bad node number", caller );
	return &hull->clipnodes[num];
}

int CM_HullLeaf( int value ) {
	trace_t *tr = trace_work.trace;
	const int bits = CMod_SurfaceContents( value );
	if( !( bits & trace_work.contents ) ) {
		// One open leaf is enough to prove that the path is not entirely solid.
		tr->allsolid = 0;
		return HULL_OPEN;
	}
	c_brush_traces++;
	tr->contents = bits;
	tr->surfFlags = CMod_SurfaceFlags( value );
	// Pieces are visited from start to end, so if allsolid is still set here, no open leaf came
	// before this one and the trace began in solid.
	if( tr->allsolid )
		tr->startsolid = 1;
	return HULL_SOLIDSTART;
}

void CM_RecordHullImpact( const cclipnode_t *node, int side, float t1, float t2, float p1f, float p2f,
	const vec3_t p1, const vec3_t p2 ) {
	trace_t *tr = trace_work.trace;
	float frac;
	// Side 0 means the path came from the front. From the back the plane is flipped, so that the
	// recorded normal faces the side the path came from.
	if( !side ) {
		tr->plane = *node->plane;
		// The impact is placed 1/32 unit before the plane: with t1 = 10 and t2 = -10 the fraction
		// is 0.4984 instead of 0.5. The other branch reaches the same value with the signs
		// reversed.
		frac = ( t1 - DIST_EPSILON ) / ( t1 - t2 );
	} else {
		VectorNegate( node->plane->normal, tr->plane.normal );
		tr->plane.dist = -node->plane->dist;
		CategorizePlane( &tr->plane );
		frac = ( t1 + DIST_EPSILON ) / ( t1 - t2 );
	}
	const float clamped = frac < 0 ? 0 : ( frac > 1 ? 1 : frac );
	// The piece's own fraction is mapped to the whole path: halfway along a piece that covers 0.5
	// to 1 gives 0.75.
	float f = p1f + ( p2f - p1f ) * clamped;
	tr->fraction = f < 0 ? 0 : ( f > 1 ? 1 : f );
	VectorLerp( p1, frac, p2, tr->endpos );
}

int CM_RecursiveHullCheck( cmodel_state_t *cms, const chull_t *hull, int num, float p1f, float p2f,
	const vec3_t p1, const vec3_t p2 ) {
	for( ;; ) {
		if( num < 0 )
			return CM_HullLeaf( num );
		const cclipnode_t *node = CM_HullNode( hull, num, "SV_RecursiveHullCheck" );
		const float t1 = CM_HullPlaneDistance( node->plane, p1 ), t2 = CM_HullPlaneDistance( node->plane, p2 );
		// A path wholly on one side needs no split, so the loop moves down without recursing.
		// Distance 0 counts as front, as in CM_HullPointContents.
		if( t1 >= 0 && t2 >= 0 ) {
			num = node->children[0];
			continue;
		}
		if( t1 < 0 && t2 < 0 ) {
			num = node->children[1];
			continue;
		}

		// The ends lie on different sides here, so t1 - t2 cannot be zero: 6 and -2 give 6 / 8 =
		// 0.75.
		float frac = t1 / ( t1 - t2 );
		frac = frac < 0 ? 0 : ( frac > 1 ? 1 : frac );
		const float midf = p1f + ( p2f - p1f ) * frac;
		vec3_t mid;
		VectorLerp( p1, frac, p2, mid );
		const int side = t1 < 0 ? 1 : 0;

		// The near piece must be walked first, because CM_HullLeaf uses allsolid to learn whether
		// open space came earlier.
		const int nearResult = CM_RecursiveHullCheck( cms, hull, node->children[side], p1f, midf, p1, mid );
		if( nearResult == HULL_SOLIDSTART && trace_work.trace->allsolid ) {
			// Everything so far was solid, so the trace starts inside: the rest of the path
			// tells whether it gets out, and what it meets after that.
			const int farResult = CM_RecursiveHullCheck( cms, hull, node->children[side ^ 1], midf, p2f, mid, p2 );
			return farResult == HULL_SOLIDSTART ? HULL_SOLIDSTART : farResult == HULL_IMPACT ? HULL_IMPACT : HULL_OPEN;
		}
		// A solid near piece after open space means the solid was entered at a plane higher up.
		// Passing the result up lets the node that split there record the impact.
		if( nearResult != HULL_OPEN )
			return nearResult;
		const int farResult = CM_RecursiveHullCheck( cms, hull, node->children[side ^ 1], midf, p2f, mid, p2 );
		if( farResult != HULL_SOLIDSTART )
			return farResult;
		// The near piece was open and the far one starts solid, so this node's plane is the
		// surface that was hit.
		CM_RecordHullImpact( node, side, t1, t2, p1f, p2f, p1, p2 );
		return HULL_IMPACT;
	}
}

} // namespace

chull_t *CM_HullForBSP( cmodel_state_t *cms, cmodel_t *cmodel, const vec3_t mins, const vec3_t maxs ) {
	if( !cms->hulls || cmodel < cms->cmodels || cmodel >= cms->cmodels + cms->numcmodels )
		Com_Error( ERR_DROP, "CM_HullForBSP: bad cmodel" );
	// Each model owns numhulls consecutive hulls: with 4 per model, those of model 2 start at
	// index 8.
	chull_t *hulls = cms->hulls + ( cmodel - cms->cmodels ) * cms->numhulls;
	// Only the x width selects the hull: a box from -16 to 16 is 32 wide and still gets hull 1.
	const float size = maxs[0] - mins[0];
	if( size < 3 )
		return &hulls[0];
	if( size <= 32 )
		return &hulls[1];
	return &hulls[2];
}

void CM_HullSizeForBBox( cmodel_state_t *cms, vec3_t mins, vec3_t maxs, cmodel_t *cmodel ) {
	assert( mins && maxs );
	const chull_t *hull = CM_HullForBSP( cms, cmodel, mins, maxs );
	VectorCopy( hull->clip_mins, mins );
	VectorCopy( hull->clip_maxs, maxs );
}

int CM_HullPointContents( cmodel_state_t *cms, const chull_t *hull, int num, const vec3_t p ) {
	(void)cms;
	c_pointcontents++;
	while( num >= 0 ) {
		const cclipnode_t *node = CM_HullNode( hull, num, "CM_HullPointContents" );
		num = node->children[CM_HullPlaneDistance( node->plane, p ) < 0 ? 1 : 0];
	}
	// This is the raw negative leaf value, not CONTENTS bits; CM_TransformedHullContents converts
	// it.
	return num;
}

void CM_TransformedHullTrace( cmodel_state_t *cms, trace_t *tr, const vec3_t start, const vec3_t end,
	const vec3_t mins, const vec3_t maxs, cmodel_t *cmodel, int brushmask, const vec3_t origin, const vec3_t angles ) {
	if( !tr || !CM_BeginTrace( cms, tr ) )
		return;
	if( !cmodel )
		cmodel = cms->cmodels;
	if( !mins )
		mins = vec3_origin;
	if( !maxs )
		maxs = vec3_origin;
	if( !origin )
		origin = vec3_origin;

	const chull_t *hull = CM_HullForBSP( cms, cmodel, mins, maxs );
	vec3_t offset, hstart, hend;
	for( int i = 0; i < 3; i++ ) {
		// Lines up the low corner of the box with that of the hull. A box with mins 0 in a hull
		// with clip_mins -16 gets offset -16, so a start at 100 becomes 116.
		offset[i] = hull->clip_mins[i] - mins[i] + origin[i];
		hstart[i] = start[i] - offset[i];
		hend[i] = end[i] - offset[i];
	}
	// Assumes solid until a leaf proves otherwise; CM_HullLeaf only ever clears it.
	tr->allsolid = 1;
	trace_work.trace = tr;
	trace_work.contents = brushmask;
	VectorCopy( start, trace_work.start );
	VectorCopy( end, trace_work.end );

	// Rotation follows the offset on the way in, so the way out must rotate first and add the
	// offset last.
	const bool rotated = CM_AnglesSet( angles );
	mat3_t axis;
	if( rotated ) {
		AnglesToAxis( angles, axis );
		CM_RotatePoint( axis, hstart );
		CM_RotatePoint( axis, hend );
	}

	CM_RecursiveHullCheck( cms, hull, hull->firstclipnode, 0, 1, hstart, hend );

	// A path that never left solid went nowhere, as brush traces report it.
	if( tr->allsolid ) {
		tr->fraction = 0;
		VectorCopy( start, tr->endpos );
		return;
	}
	if( VectorCompare( start, end ) ) {
		VectorCopy( start, tr->endpos );
		return;
	}
	// Without an impact the caller's own end point is copied, which avoids rounding from the
	// offset and rotation.
	if( tr->fraction == 1 ) {
		VectorCopy( end, tr->endpos );
		return;
	}
	if( rotated ) {
		// Back to world space with the inverse rotation, the transpose of the axis.
		mat3_t back;
		Matrix_Transpose( axis, back );
		CM_RotatePoint( back, tr->plane.normal );
		CM_RotatePoint( back, tr->endpos );
	}
	VectorAdd( tr->endpos, offset, tr->endpos );
	CM_PushOffSlope( tr );
}

int CM_TransformedHullContents( cmodel_state_t *cms, const vec3_t p, cmodel_t *cmodel,
	const vec3_t origin, const vec3_t angles ) {
	if( !cms->numnodes )
		return 0;
	if( !cmodel )
		cmodel = cms->cmodels;
	if( !origin )
		origin = vec3_origin;
	// Zero bounds have width 0 and so select hull 0.
	const chull_t *hull = CM_HullForBSP( cms, cmodel, vec3_origin, vec3_origin );
	vec3_t local;
	for( int i = 0; i < 3; i++ )
		local[i] = p[i] - ( hull->clip_mins[i] + origin[i] );
	if( CM_AnglesSet( angles ) ) {
		mat3_t axis;
		AnglesToAxis( angles, axis );
		CM_RotatePoint( axis, local );
	}
	return CMod_SurfaceContents( CM_HullPointContents( cms, hull, hull->firstclipnode, local ) );
}
