// The built-in box and octagon models that entities without a brush model collide as, and the
// leaf queries on the tree: the leaf of a point and the leaves a box touches.
#include "qcommon/collision/cm_local.h"

// Keeps one box model and one octagon model in the collision state, refits them to the bounds a
// caller passes, and walks the node tree to find leaves. The Init functions link planes, sides,
// brush and model; the ModelForBBox functions then write only distances, bounds and the octagon's
// diagonal normals, so the Init calls must come first. Each model exists once per state, so a
// returned pointer describes the latest bounds alone. CM_BoxLeafnums keeps its query in the
// state's leaf_ fields, which the recursion reads and fills.
static void CM_InitAxialPlanes( plane_t *planes, cbrushside_t *sides ) {
	for( int i = 0; i < 6; i++ ) {
		const int axis = i >> 1;
		plane_t *p = &planes[i];
		VectorClear( p->normal );
		if( i & 1 ) {
			// A negative axis normal is typed non-axial because the axial shortcut computes
			// p[type] - dist, which holds only for a normal of +1.
			p->normal[axis] = -1;
			p->type = PLANE_NONAXIAL;
			p->signbits = (int16_t)( 1 << axis );
		} else {
			p->normal[axis] = 1;
			p->type = (int16_t)axis;
			p->signbits = 0;
		}
		sides[i].plane = p;
		sides[i].surfFlags = 0;
	}
}

static void CM_InitBuiltinModel( cmodel_t *model, cbrush_t *brush, cbrush_t **markbrushes, cbrushside_t *sides,
	int numsides ) {
	brush->contents = CONTENTS_BODY;
	brush->numsides = numsides;
	brush->brushsides = sides;
	markbrushes[0] = brush;
	// The clear also zeroes origin_offset, which CM_ModelForBBox never writes.
	memset( model, 0, sizeof( *model ) );
	model->numbrushes = 1;
	model->brushes = markbrushes;
	model->builtin = 1;
}

void CM_InitBoxHull( cmodel_state_t *cms ) {
	CM_InitAxialPlanes( cms->box_planes, cms->box_brushsides );
	CM_InitBuiltinModel( &cms->box_cmodel, &cms->box_brush, cms->box_markbrushes, cms->box_brushsides, 6 );
}

// Only the signs matter here: CM_OctagonModelForBBox replaces these normals with ones in the same
// order and sign pattern, so the signbits computed at init stay valid while maxs is not below
// mins.
static const vec3_t oct_dirs[4] = { { 1, 1, 0 }, { -1, 1, 0 }, { -1, -1, 0 }, { 1, -1, 0 } };

void CM_InitOctagonHull( cmodel_state_t *cms ) {
	CM_InitAxialPlanes( cms->oct_planes, cms->oct_brushsides );
	for( int i = 0; i < 4; i++ ) {
		plane_t *p = &cms->oct_planes[6 + i];
		VectorCopy( oct_dirs[i], p->normal );
		p->type = PLANE_NONAXIAL;
		p->signbits = (int16_t)SignbitsForPlane( p );
		cms->oct_brushsides[6 + i].plane = p;
		cms->oct_brushsides[6 + i].surfFlags = 0;
	}
	CM_InitBuiltinModel( &cms->oct_cmodel, &cms->oct_brush, cms->oct_markbrushes, cms->oct_brushsides, 10 );
}

static void CM_SetAxialDistances( plane_t *planes, const vec3_t mins, const vec3_t maxs ) {
	for( int axis = 0; axis < 3; axis++ ) {
		planes[axis * 2].dist = maxs[axis];
		// The odd plane faces down the axis, so its distance is negated: mins of -24 gives 24.
		planes[axis * 2 + 1].dist = -mins[axis];
	}
}

cmodel_t *CM_ModelForBBox( cmodel_state_t *cms, const vec3_t mins, const vec3_t maxs ) {
	CM_SetAxialDistances( cms->box_planes, mins, maxs );
	VectorCopy( mins, cms->box_cmodel.mins );
	VectorCopy( maxs, cms->box_cmodel.maxs );
	return &cms->box_cmodel;
}

cmodel_t *CM_OctagonModelForBBox( cmodel_state_t *cms, const vec3_t mins, const vec3_t maxs ) {
	vec3_t centre, lo, hi;
	// The octagon is built around its own centre, which goes to origin_offset: bounds 0..32 become
	// -16..16 with an offset of 16. The diagonal planes share one distance, which fits only a
	// centred shape.
	VectorAvg( mins, maxs, centre );
	VectorSubtract( mins, centre, lo );
	VectorSubtract( maxs, centre, hi );
	cmodel_t *model = &cms->oct_cmodel;
	VectorCopy( centre, model->origin_offset );
	VectorCopy( lo, model->mins );
	VectorCopy( hi, model->maxs );
	CM_SetAxialDistances( cms->oct_planes, lo, hi );

	// The diagonal distance a*b / sqrt( b²cos² + a²sin² ) reduces to c / sqrt(2); a box without
	// horizontal extent keeps 45-degree normals at distance 0 rather than dividing by zero.
	const float a = hi[0], b = hi[1];
	const float c = std::sqrt( a * a + b * b );
	float cosv = (float)M_SQRT1_2, sinv = (float)M_SQRT1_2, d = 0;
	if( c > 0 ) {
		cosv = a / c;
		// With a = 30 and b = 40, c is 50, the first normal is (0.8, 0.6) and d is about 35.4,
		// while the box corner lies at 48 along that normal and is cut off.
		sinv = b / c;
		d = c * (float)M_SQRT1_2;
	}
	const float normals[4][2] = { { sinv, cosv }, { -sinv, cosv }, { -sinv, -cosv }, { sinv, -cosv } };
	for( int i = 0; i < 4; i++ ) {
		plane_t *p = &cms->oct_planes[6 + i];
		VectorSet( p->normal, normals[i][0], normals[i][1], 0 );
		p->dist = d;
	}
	return model;
}

static float CM_PlaneDistance( const plane_t *plane, const vec3_t p ) {
	if( plane->type < PLANE_NONAXIAL )
		return p[plane->type] - plane->dist;
	return DotProduct( plane->normal, p ) - plane->dist;
}

int CM_PointLeafnum( cmodel_state_t *cms, const vec3_t p ) {
	if( !cms->numplanes || !cms->numnodes )
		return 0;
	int num = 0;
	while( num >= 0 ) {
		const cnode_t *node = &cms->nodes[num];
		// A point exactly on the plane goes to the front child.
		num = node->children[CM_PlaneDistance( node->plane, p ) < 0 ? 1 : 0];
	}
	// Leaves are stored as -1 - leafnum, so child -1 is leaf 0 and -5 is leaf 4.
	return -1 - num;
}

static void CM_BoxLeafnums_r( cmodel_state_t *cms, int nodenum ) {
	while( nodenum >= 0 ) {
		const cnode_t *node = &cms->nodes[nodenum];
		const plane_t *plane = node->plane;
		int side;
		// Side is 1 for front, 2 for back and 3 for both. A box that only touches the plane counts
		// as one side: for 10..20, a plane at 10 gives 1 and a plane at 20 gives 2.
		if( plane->type < PLANE_NONAXIAL ) {
			if( plane->dist <= cms->leaf_mins[plane->type] )
				side = 1;
			else if( plane->dist >= cms->leaf_maxs[plane->type] )
				side = 2;
			else
				side = 3;
		} else {
			side = BoxOnPlaneSide( cms->leaf_mins, cms->leaf_maxs, plane );
		}
		if( side == 1 ) {
			nodenum = node->children[0];
		} else if( side == 2 ) {
			nodenum = node->children[1];
		} else {
			// Set before descending, so it holds the highest node that splits the box; it stays -1
			// if none does.
			if( cms->leaf_topnode == -1 )
				cms->leaf_topnode = nodenum;
			CM_BoxLeafnums_r( cms, node->children[0] );
			nodenum = node->children[1];
		}
	}
	// Leaves beyond the list size are dropped without notice, so a returned count equal to
	// listsize may be incomplete.
	if( cms->leaf_count < cms->leaf_maxcount )
		cms->leaf_list[cms->leaf_count++] = -1 - nodenum;
}

int CM_BoxLeafnums( cmodel_state_t *cms, const vec3_t mins, const vec3_t maxs, int *list, int listsize, int *topnode ) {
	cms->leaf_list = list;
	cms->leaf_count = 0;
	cms->leaf_maxcount = listsize;
	// The bounds are kept as pointers, so the caller's vectors must not change during the walk.
	cms->leaf_mins = mins;
	cms->leaf_maxs = maxs;
	cms->leaf_topnode = -1;
	if( cms->numnodes )
		CM_BoxLeafnums_r( cms, 0 );
	else if( listsize > 0 )
		list[cms->leaf_count++] = 0;  // a map without nodes is its one leaf
	if( topnode )
		*topnode = cms->leaf_topnode;
	return cms->leaf_count;
}

void CM_RoundUpToHullSize( cmodel_state_t *cms, vec3_t mins, vec3_t maxs, cmodel_t *cmodel ) {
	if( !cmodel )
		cmodel = cms->cmodels;
	// Built-in models already have the exact size asked for, so the caller's bounds stay as they
	// are.
	if( cmodel->builtin || !cms->hullsize_hook )
		return;
	cms->hullsize_hook( cms, mins, maxs, cmodel );
}
