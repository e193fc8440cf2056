// Box and point traces through the collision tree and the brush and patch lists of models,
// and point contents. One trace runs at a time: its working values live in this file.
#include "qcommon/collision/cm_local.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#ifdef __SSE__
#include <xmmintrin.h>
#endif

namespace {

constexpr float DIST_EPSILON = 1.0f / 32.0f;
constexpr float ENTER_LEAVE_EPSILON = 1.0f / 1024.0f;
constexpr float NONAXIAL_PUSH = 0.1f;  // how far a hit on a sloped plane moves off it

struct TraceWork {
	trace_t *trace;
	int contents;
	vec3_t start, end;
	vec3_t mins, maxs;
	vec3_t absmins, absmaxs;
	vec3_t extents;
	bool ispoint;
	vec3_t corners[8];  // per sign-bits case, the box corner deepest behind a plane
};

TraceWork tw;

void CM_SetBoxCorners( const vec3_t mins, const vec3_t maxs ) {
	// written out from locals: this runs for every trace, and a loop reading the bounds through
	// pointers that may alias the table cost as much as the tree walk of a short trace
	const float x0 = mins[0], y0 = mins[1], z0 = mins[2], x1 = maxs[0], y1 = maxs[1], z1 = maxs[2];
	const float table[8][3] = { { x0, y0, z0 }, { x1, y0, z0 }, { x0, y1, z0 }, { x1, y1, z0 }, { x0, y0, z1 },
		{ x1, y0, z1 }, { x0, y1, z1 }, { x1, y1, z1 } };
	memcpy( tw.corners, table, sizeof( table ) );
}

// Distance from the plane of the box corner deepest behind it, the box placed at p.
inline float CM_CornerDistance( const plane_t *plane, const vec3_t p ) {
	if( plane->type < PLANE_NONAXIAL )
		return p[plane->type] + tw.mins[plane->type] - plane->dist;
	const float *c = tw.corners[plane->signbits & 7];
	return DotProduct( p, plane->normal ) + DotProduct( c, plane->normal ) - plane->dist;
}

// Whether the box (the whole sweep of a trace) stays outside the bounds. All six comparisons
// are made, without branches: which one decides varies from brush to brush.
inline bool CM_BoxOutside( const vec3_t bmins, const vec3_t bmaxs, const vec3_t mins, const vec3_t maxs ) {
	return ( mins[0] > bmaxs[0] ) | ( maxs[0] < bmins[0] ) | ( mins[1] > bmaxs[1] ) | ( maxs[1] < bmins[1] ) |
		( mins[2] > bmaxs[2] ) | ( maxs[2] < bmins[2] );
}

// The same test against a leaf's brush record, four lanes at a time where the processor has
// them. The fourth lanes compare the trace's infinite pads with the record's contents and brush
// number: infinity is never beyond a finite value nor a NaN, so they never decide.
static_assert( offsetof( cleafbrush_t, contents ) == 12 && offsetof( cleafbrush_t, maxs ) == 16 &&
	sizeof( cleafbrush_t ) == 32, "a record's bounds are read as two rows of four lanes" );

struct CM_SweptBox {
#ifdef __SSE__
	__m128 mins, maxs;
	void Set( const vec3_t absmins, const vec3_t absmaxs ) {
		mins = _mm_setr_ps( absmins[0], absmins[1], absmins[2], -INFINITY );
		maxs = _mm_setr_ps( absmaxs[0], absmaxs[1], absmaxs[2], INFINITY );
	}
	bool Misses( const cleafbrush_t &r ) const {
		const __m128 beyond = _mm_cmpgt_ps( mins, _mm_loadu_ps( r.maxs ) );
		const __m128 before = _mm_cmplt_ps( maxs, _mm_loadu_ps( r.mins ) );
		return _mm_movemask_ps( _mm_or_ps( beyond, before ) ) != 0;
	}
#else
	vec3_t mins, maxs;
	void Set( const vec3_t absmins, const vec3_t absmaxs ) {
		VectorCopy( absmins, mins );
		VectorCopy( absmaxs, maxs );
	}
	bool Misses( const cleafbrush_t &r ) const { return CM_BoxOutside( r.mins, r.maxs, mins, maxs ); }
#endif
};

inline bool CM_BoxMissesBrush( const cbrush_t *brush, const vec3_t mins, const vec3_t maxs ) {
	return brush->bounded & CM_BoxOutside( brush->mins, brush->maxs, mins, maxs );
}

void CM_ClipBoxToBrush( cmodel_state_t *cms, cbrush_t *brush ) {
	if( !brush->numsides )
		return;
	c_brush_traces++;
	float enterfrac = -1, leavefrac = 1;
	const cbrushside_t *leadside = nullptr;
	bool startout = false, getout = false;
	for( int i = 0; i < brush->numsides; i++ ) {
		const cbrushside_t *side = &brush->brushsides[i];
		const float d1 = CM_CornerDistance( side->plane, tw.start );
		const float d2 = CM_CornerDistance( side->plane, tw.end );
		if( d2 > 0 )
			getout = true;
		if( d1 > 0 ) {
			startout = true;
			if( d2 >= d1 )
				return;  // completely in front of this side
		}
		if( d1 <= 0 && d2 <= 0 )
			continue;
		const float denom = d1 - d2;
		if( denom > 0 ) {
			const float f = ( d1 - DIST_EPSILON ) / denom;
			if( f > enterfrac ) {
				enterfrac = f;
				leadside = side;
			}
		} else if( denom < 0 ) {
			const float f = ( d1 + DIST_EPSILON ) / denom;
			if( f < leavefrac )
				leavefrac = f;
		}
	}

	trace_t *tr = tw.trace;
	if( !startout ) {
		tr->startsolid = 1;
		tr->contents = brush->contents;
		if( !getout ) {
			tr->allsolid = 1;
			tr->fraction = 0;
		}
		return;
	}
	if( enterfrac - ENTER_LEAVE_EPSILON <= leavefrac && enterfrac > -1 && enterfrac < tr->fraction && leadside ) {
		tr->fraction = enterfrac < 0 ? 0 : enterfrac;
		tr->plane = *leadside->plane;
		tr->surfFlags = leadside->surfFlags;
		tr->contents = brush->contents;
	}
}

void CM_TestBoxInBrush( cmodel_state_t *cms, cbrush_t *brush ) {
	if( !brush->numsides )
		return;
	for( int i = 0; i < brush->numsides; i++ ) {
		if( CM_CornerDistance( brush->brushsides[i].plane, tw.start ) > 0 )
			return;
	}
	trace_t *tr = tw.trace;
	tr->startsolid = tr->allsolid = 1;
	tr->fraction = 0;
	tr->contents = brush->contents;
}

typedef void ( *brushtest_t )( cmodel_state_t *cms, cbrush_t *brush );

// The patch faces of a list after its brushes: each face once per trace, its facets unstamped.
void CM_CollideFaces( cmodel_state_t *cms, cface_t **faces, int numfaces, brushtest_t test ) {
	if( ( cm_noCurves && cm_noCurves->integer ) || !numfaces )
		return;
	for( int i = 0; i < numfaces; i++ ) {
		cface_t *face = faces[i];
		if( !( face->contents & tw.contents ) || !BoundsIntersect( face->mins, face->maxs, tw.absmins, tw.absmaxs ) )
			continue;
		if( face->checkcount == cms->checkcount )
			continue;
		face->checkcount = cms->checkcount;
		for( int j = 0; j < face->numfacets; j++ ) {
			test( cms, &face->facets[j] );
			if( !tw.trace->fraction )
				return;
		}
	}
}

void CM_CollideBox( cmodel_state_t *cms, cbrush_t **brushes, int numbrushes, cface_t **faces, int numfaces,
	brushtest_t test ) {
	// What the trace cannot touch is skipped before its stamp: it is skipped again in any
	// other leaf, and most of a leaf's list is skipped.
	for( int i = 0; i < numbrushes; i++ ) {
		cbrush_t *b = brushes[i];
		if( !( b->contents & tw.contents ) || CM_BoxMissesBrush( b, tw.absmins, tw.absmaxs ) )
			continue;
		if( b->checkcount == cms->checkcount )
			continue;
		b->checkcount = cms->checkcount;
		test( cms, b );
		if( !tw.trace->fraction )
			return;
	}
	CM_CollideFaces( cms, faces, numfaces, test );
}

// A world leaf: as CM_CollideBox over its brush list, reading the leaf's brush records so that
// a brush is only read when the trace's box meets its bounds.
void CM_CollideLeaf( cmodel_state_t *cms, const cleaf_t *leaf, brushtest_t test ) {
	if( !leaf->leafbrushes ) {
		CM_CollideBox( cms, leaf->markbrushes, leaf->nummarkbrushes, leaf->markfaces, leaf->nummarkfaces, test );
		return;
	}
	const unsigned checkcount = cms->checkcount;
	const int mask = tw.contents;
	CM_SweptBox box;
	box.Set( tw.absmins, tw.absmaxs );
	for( int i = 0; i < leaf->nummarkbrushes; i++ ) {
		const cleafbrush_t &r = leaf->leafbrushes[i];
		if( !( r.contents & mask ) || box.Misses( r ) )
			continue;
		cbrush_t *b = &cms->brushes[r.brushnum];
		if( b->checkcount == checkcount )
			continue;
		b->checkcount = checkcount;
		test( cms, b );
		if( !tw.trace->fraction )
			return;
	}
	CM_CollideFaces( cms, leaf->markfaces, leaf->nummarkfaces, test );
}

void CM_RecursiveHullCheck( cmodel_state_t *cms, int num, float p1f, float p2f, const vec3_t p1, const vec3_t p2 ) {
	for( ;; ) {
		if( tw.trace->fraction <= p1f )
			return;  // something closer was already hit
		if( num < 0 ) {
			cleaf_t *leaf = &cms->leafs[-1 - num];
			if( leaf->contents & tw.contents )
				CM_CollideLeaf( cms, leaf, CM_ClipBoxToBrush );
			return;
		}
		const cnode_t *node = &cms->nodes[num];
		const plane_t *plane = node->plane;
		float t1, t2, offset;
		if( plane->type < PLANE_NONAXIAL ) {
			t1 = p1[plane->type] - plane->dist;
			t2 = p2[plane->type] - plane->dist;
			offset = tw.extents[plane->type];
		} else {
			t1 = DotProduct( plane->normal, p1 ) - plane->dist;
			t2 = DotProduct( plane->normal, p2 ) - plane->dist;
			offset = tw.ispoint ? 0 : std::fabs( tw.extents[0] * plane->normal[0] ) +
				std::fabs( tw.extents[1] * plane->normal[1] ) + std::fabs( tw.extents[2] * plane->normal[2] );
		}
		if( t1 >= offset && t2 >= offset ) {
			num = node->children[0];
			continue;
		}
		if( t1 < -offset && t2 < -offset ) {
			num = node->children[1];
			continue;
		}

		int side;
		float frac, frac2;
		if( t1 < t2 ) {
			const float idist = 1.0f / ( t1 - t2 );
			side = 1;
			frac2 = ( t1 + offset + DIST_EPSILON ) * idist;
			frac = ( t1 - offset + DIST_EPSILON ) * idist;
		} else if( t1 > t2 ) {
			const float idist = 1.0f / ( t1 - t2 );
			side = 0;
			frac2 = ( t1 - offset - DIST_EPSILON ) * idist;
			frac = ( t1 + offset + DIST_EPSILON ) * idist;
		} else {
			side = 0;
			frac = 1;
			frac2 = 0;
		}

		frac = frac < 0 ? 0 : ( frac > 1 ? 1 : frac );
		float midf = p1f + ( p2f - p1f ) * frac;
		vec3_t mid;
		VectorLerp( p1, frac, p2, mid );
		CM_RecursiveHullCheck( cms, node->children[side], p1f, midf, p1, mid );

		frac2 = frac2 < 0 ? 0 : ( frac2 > 1 ? 1 : frac2 );
		midf = p1f + ( p2f - p1f ) * frac2;
		VectorLerp( p1, frac2, p2, mid );
		CM_RecursiveHullCheck( cms, node->children[side ^ 1], midf, p2f, mid, p2 );
		return;
	}
}

// endpos from the fraction; a hit on a plane that is not axial also moves off it a little.
void CM_SetEndpos( trace_t *tr, const vec3_t start, const vec3_t end ) {
	if( tr->fraction == 1 ) {
		VectorCopy( end, tr->endpos );
		return;
	}
	VectorLerp( start, tr->fraction, end, tr->endpos );
	CM_PushOffSlope( tr );
}

bool CM_IsWorld( const cmodel_state_t *cms, const cmodel_t *cmodel ) {
	return !cmodel || cmodel == cms->cmodels;
}

// The world always stands at the zero origin unrotated; other models default to it.
void CM_ResolvePlacement( cmodel_state_t *cms, cmodel_t **cmodel, const float **origin, const float **angles ) {
	if( CM_IsWorld( cms, *cmodel ) ) {
		*cmodel = cms->cmodels;
		*origin = vec3_origin;
		*angles = vec3_origin;
	}
	if( !*origin )
		*origin = vec3_origin;
	if( !*angles )
		*angles = vec3_origin;
}

} // namespace

// A side the trace reads as axial (type below PLANE_NONAXIAL) bounds the brush from above on
// its axis; a side facing exactly down an axis bounds it from below. A hit counts from
// DIST_EPSILON before a side, so the box keeps a unit's margin.
void CM_SetBrushBounds( cbrush_t *brush ) {
	constexpr float MARGIN = 1;
	for( int j = 0; j < 3; j++ ) {
		brush->mins[j] = -FLT_MAX;
		brush->maxs[j] = FLT_MAX;
	}
	bool bounded = false;
	for( int i = 0; i < brush->numsides; i++ ) {
		const plane_t *plane = brush->brushsides[i].plane;
		if( !plane || !std::isfinite( plane->dist ) )
			continue;
		if( plane->type < PLANE_NONAXIAL ) {
			brush->maxs[plane->type] = std::min( brush->maxs[plane->type], plane->dist + MARGIN );
			bounded = true;
			continue;
		}
		for( int j = 0; j < 3; j++ ) {
			if( plane->normal[j] == -1.0f && !plane->normal[( j + 1 ) % 3] && !plane->normal[( j + 2 ) % 3] ) {
				brush->mins[j] = std::max( brush->mins[j], -plane->dist - MARGIN );
				bounded = true;
			}
		}
	}
	brush->bounded = bounded;
}

bool CM_AnglesSet( const vec3_t angles ) {
	return angles && ( angles[0] || angles[1] || angles[2] );
}

void CM_RotatePoint( const mat3_t axis, vec3_t p ) {
	vec3_t t;
	Matrix_TransformVector( axis, p, t );
	VectorCopy( t, p );
}

void CM_PushOffSlope( trace_t *tr ) {
	if( PlaneTypeForNormal( tr->plane.normal ) == PLANE_NONAXIAL )
		VectorMA( tr->endpos, NONAXIAL_PUSH, tr->plane.normal, tr->endpos );
}

bool CM_BeginTrace( cmodel_state_t *cms, trace_t *tr ) {
	CM_NextCheckCount( cms );
	c_traces++;
	memset( tr, 0, sizeof( *tr ) );
	tr->fraction = 1;
	return cms->numnodes != 0;
}

// When the trace counter wraps, stamps left by earlier traces could equal the new count and
// hide their brushes: every stamp starts again from zero.
void CM_NextCheckCount( cmodel_state_t *cms ) {
	if( ++cms->checkcount )
		return;
	for( int i = 0; i < cms->numbrushes; i++ )
		cms->brushes[i].checkcount = 0;
	for( int i = 0; i < cms->numfaces; i++ )
		cms->faces[i].checkcount = 0;
	cms->box_brush.checkcount = 0;
	cms->oct_brush.checkcount = 0;
	cms->checkcount = 1;
}

namespace {

// CM_BoxTrace up to its end position: a sweep leaves endpos to the caller, which sets it in
// the frame it wants (the transformed trace sets it in world space, from its own points).
// False when no sweep ran (no map, or a position test, whose endpos is set).
bool CM_SweepBox( cmodel_state_t *cms, trace_t *tr, const vec3_t start, const vec3_t end, const vec3_t mins,
	const vec3_t maxs, cmodel_t *cmodel, int brushmask ) {
	if( !CM_BeginTrace( cms, tr ) )
		return false;

	tw.trace = tr;
	tw.contents = brushmask;
	VectorCopy( start, tw.start );
	VectorCopy( end, tw.end );
	VectorCopy( mins, tw.mins );
	VectorCopy( maxs, tw.maxs );
	CM_SetBoxCorners( mins, maxs );
	for( int i = 0; i < 3; i++ ) {
		tw.absmins[i] = ( start[i] < end[i] ? start[i] : end[i] ) + mins[i];
		tw.absmaxs[i] = ( start[i] > end[i] ? start[i] : end[i] ) + maxs[i];
	}
	const bool world = cmodel == cms->cmodels;

	if( VectorCompare( start, end ) ) {
		if( world ) {
			int leafs[MAX_CM_LEAFS_POSITION_TEST];
			vec3_t c1, c2;
			for( int i = 0; i < 3; i++ ) {
				c1[i] = start[i] + mins[i] - 1;
				c2[i] = start[i] + maxs[i] + 1;
			}
			const int numleafs = CM_BoxLeafnums( cms, c1, c2, leafs, MAX_CM_LEAFS_POSITION_TEST, nullptr );
			for( int i = 0; i < numleafs && !tr->allsolid; i++ ) {
				cleaf_t *leaf = &cms->leafs[leafs[i]];
				if( leaf->contents & brushmask )
					CM_CollideLeaf( cms, leaf, CM_TestBoxInBrush );
			}
		} else if( BoundsIntersect( cmodel->mins, cmodel->maxs, tw.absmins, tw.absmaxs ) ) {
			CM_CollideBox( cms, cmodel->brushes, cmodel->numbrushes, cmodel->faces, cmodel->numfaces, CM_TestBoxInBrush );
		}
		VectorCopy( start, tr->endpos );
		return false;
	}

	tw.ispoint = !mins[0] && !mins[1] && !mins[2] && !maxs[0] && !maxs[1] && !maxs[2];
	for( int i = 0; i < 3; i++ )
		tw.extents[i] = -mins[i] > maxs[i] ? -mins[i] : maxs[i];

	if( world ) {
		CM_RecursiveHullCheck( cms, 0, 0, 1, start, end );
	} else if( BoundsIntersect( cmodel->mins, cmodel->maxs, tw.absmins, tw.absmaxs ) ) {
		CM_CollideBox( cms, cmodel->brushes, cmodel->numbrushes, cmodel->faces, cmodel->numfaces, CM_ClipBoxToBrush );
	}
	return true;
}

} // namespace

void CM_BoxTrace( cmodel_state_t *cms, trace_t *tr, const vec3_t start, const vec3_t end,
	const vec3_t mins, const vec3_t maxs, cmodel_t *cmodel, const vec3_t origin, int brushmask ) {
	if( CM_SweepBox( cms, tr, start, end, mins, maxs, cmodel, brushmask ) )
		CM_SetEndpos( tr, start, end );
}

void CM_TransformedBoxTrace( cmodel_state_t *cms, trace_t *tr, const vec3_t start, const vec3_t end,
	const vec3_t mins, const vec3_t maxs, cmodel_t *cmodel, int brushmask, const vec3_t origin, const vec3_t angles ) {
	if( !tr )
		return;
	CM_ResolvePlacement( cms, &cmodel, &origin, &angles );
	if( !mins )
		mins = vec3_origin;
	if( !maxs )
		maxs = vec3_origin;

	if( !cmodel->builtin && cms->trace_hook ) {
		cms->trace_hook( cms, tr, start, end, mins, maxs, cmodel, brushmask, origin, angles );
		return;
	}

	vec3_t start_l, end_l;
	VectorSubtract( start, origin, start_l );
	VectorSubtract( end, origin, end_l );
	if( cmodel == &cms->oct_cmodel ) {
		VectorSubtract( start_l, cmodel->origin_offset, start_l );
		VectorSubtract( end_l, cmodel->origin_offset, end_l );
	}

	const bool rotated = !cmodel->builtin && CM_AnglesSet( angles );
	mat3_t axis;
	if( rotated ) {
		AnglesToAxis( angles, axis );
		CM_RotatePoint( axis, start_l );
		CM_RotatePoint( axis, end_l );
	}

	CM_SweepBox( cms, tr, start_l, end_l, mins, maxs, cmodel, brushmask );

	if( rotated && tr->fraction != 1 ) {
		// Back to world space with the inverse rotation, the transpose of the axis.
		mat3_t back;
		Matrix_Transpose( axis, back );
		CM_RotatePoint( back, tr->plane.normal );
	}
	CM_SetEndpos( tr, start, end );
}

namespace {

// The brush's contents when the point is on or behind every side, its bounds already passed.
int CM_BrushSidesContents( const cbrush_t *brush, const vec3_t p ) {
	for( int i = 0; i < brush->numsides; i++ ) {
		const plane_t *plane = brush->brushsides[i].plane;
		const float d = plane->type < PLANE_NONAXIAL ? p[plane->type] - plane->dist
			: DotProduct( plane->normal, p ) - plane->dist;
		if( d > 0 )
			return 0;
	}
	return brush->contents;
}

int CM_BrushContents( const cbrush_t *brush, const vec3_t p ) {
	if( CM_BoxMissesBrush( brush, p, p ) )
		return 0;
	return CM_BrushSidesContents( brush, p );
}

int CM_PatchContents( const cface_t *face, const vec3_t p ) {
	for( int i = 0; i < face->numfacets; i++ ) {
		const int c = CM_BrushContents( &face->facets[i], p );
		if( c )
			return c;
	}
	return 0;
}

} // namespace

int CM_PointContents( cmodel_state_t *cms, const vec3_t p, cmodel_t *cmodel ) {
	if( !cms->numnodes )
		return 0;
	c_pointcontents++;

	cbrush_t **brushes;
	const cleafbrush_t *leafbrushes = nullptr;   // the world leaf's brush records
	cface_t **faces;
	int numbrushes, numfaces, superContents;
	if( CM_IsWorld( cms, cmodel ) ) {
		const cleaf_t *leaf = &cms->leafs[CM_PointLeafnum( cms, p )];
		leafbrushes = leaf->leafbrushes;
		brushes = leaf->markbrushes;
		numbrushes = leaf->nummarkbrushes;
		faces = leaf->markfaces;
		numfaces = leaf->nummarkfaces;
		superContents = leaf->contents;
	} else {
		brushes = cmodel->brushes;
		numbrushes = cmodel->numbrushes;
		faces = cmodel->faces;
		numfaces = cmodel->numfaces;
		superContents = ~0;
	}

	int remaining = superContents;
	if( leafbrushes ) {
		for( int i = 0; i < numbrushes; i++ ) {
			const cleafbrush_t &r = leafbrushes[i];
			if( !( r.contents & remaining ) || CM_BoxOutside( r.mins, r.maxs, p, p ) )
				continue;
			remaining &= ~CM_BrushSidesContents( &cms->brushes[r.brushnum], p );
			if( !remaining )
				return superContents;
		}
	} else {
		for( int i = 0; i < numbrushes; i++ ) {
			const cbrush_t *b = brushes[i];
			if( !( b->contents & remaining ) )
				continue;
			remaining &= ~CM_BrushContents( b, p );
			if( !remaining )
				return superContents;
		}
	}
	if( !( cm_noCurves && cm_noCurves->integer ) ) {
		for( int i = 0; i < numfaces; i++ ) {
			const cface_t *face = faces[i];
			if( !( face->contents & remaining ) )
				continue;
			if( !BoundsIntersect( p, p, face->mins, face->maxs ) )
				continue;
			remaining &= ~CM_PatchContents( face, p );
			if( !remaining )
				return superContents;
		}
	}
	return superContents & ~remaining;
}

int CM_TransformedPointContents( cmodel_state_t *cms, const vec3_t p, cmodel_t *cmodel,
	const vec3_t origin, const vec3_t angles ) {
	if( !cms->numnodes )
		return 0;
	CM_ResolvePlacement( cms, &cmodel, &origin, &angles );
	if( !cmodel->builtin && cms->contents_hook )
		return cms->contents_hook( cms, p, cmodel, origin, angles );

	vec3_t p_l;
	VectorSubtract( p, origin, p_l );
	if( !cmodel->builtin && CM_AnglesSet( angles ) ) {
		mat3_t axis;
		AnglesToAxis( angles, axis );
		CM_RotatePoint( axis, p_l );
	}
	return CM_PointContents( cms, p_l, cmodel );
}
