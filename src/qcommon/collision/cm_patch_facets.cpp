// Collision facets of curved patch faces: the control grid is tessellated and every cell becomes
// one or two thin convex volumes (the cell's plane plus axial and edge bevels).
#include "qcommon/collision/cm_local.h"
#include "gameshared/q_patch.h"

namespace {

constexpr float PATCH_MAX_FLATNESS = 16.0f;
constexpr float PLANAR_EPSILON = 0.1f;      // a fourth point this close lies in the cell's plane
constexpr float MIN_EDGE_LENGTH = 0.5f;
constexpr float MIN_BEVEL_LENGTH = 0.5f;
constexpr float BEVEL_EPSILON = 0.1f;       // how far in front of an edge bevel the other points may be

// A full list comes back with its count unchanged and the plane left out, so a facet never writes
// past the CM_MAX_FACET_PLANES entries CM_CreatePatch reserves for it.
int CM_AddFacetPlane( plane_t *planes, int numplanes, const vec3_t normal, float dist ) {
	if( numplanes >= CM_MAX_FACET_PLANES )
		return numplanes;
	VectorCopy( normal, planes[numplanes].normal );
	planes[numplanes].dist = dist;
	return numplanes + 1;
}

// Closes the facet with its bounding box. The lower side is stored negated because its normal
// points down the axis: points spanning x 8 to 24 give normal +x with distance 24 and normal -x
// with distance -8.
int CM_AddAxialBevels( plane_t *planes, int numplanes, vec3_t *verts, int numverts ) {
	vec3_t mins, maxs;
	ClearBounds( mins, maxs );
	for( int i = 0; i < numverts; i++ )
		AddPointToBounds( verts[i], mins, maxs );
	for( int axis = 0; axis < 3; axis++ ) {
		for( int dir = -1; dir <= 1; dir += 2 ) {
			int i;
			for( i = 0; i < numplanes; i++ ) {
				// An exact compare is enough, since the only plane here before the bevels is the
				// main one, already snapped. A cell facing straight up thus gains five axial
				// planes, not six.
				if( planes[i].normal[axis] == (float)dir )
					break;
			}
			if( i != numplanes )
				continue;
			vec3_t normal = { 0, 0, 0 };
			normal[axis] = (float)dir;
			numplanes = CM_AddFacetPlane( planes, numplanes, normal, dir > 0 ? maxs[axis] : -mins[axis] );
		}
	}
	return numplanes;
}

// The skipped vertex is the one dist was computed from, so it lies on the bevel by construction.
bool CM_PointsBehindBevel( vec3_t *verts, int numverts, int skip, const vec3_t normal, float dist ) {
	for( int k = 0; k < numverts; k++ ) {
		if( k != skip && DotProduct( verts[k], normal ) - dist > BEVEL_EPSILON )
			return false;
	}
	return true;
}

// Crosses each edge, the closing one included, with the six axis directions to get planes that
// contain the edge and run parallel to an axis. Opposite directions give opposite normals; the
// points-behind test rejects a side that would cut into the facet.
int CM_AddEdgeBevels( plane_t *planes, int numplanes, vec3_t *verts, int numverts ) {
	for( int i = 0; i < numverts; i++ ) {
		vec3_t vec;
		VectorSubtract( verts[i], verts[( i + 1 ) % numverts], vec );
		if( VectorNormalize( vec ) < MIN_EDGE_LENGTH )
			continue;
		SnapVector( vec );
		bool axial = false;
		for( int j = 0; j < 3; j++ ) {
			if( vec[j] == 1.0f || vec[j] == -1.0f )
				axial = true;
		}
		// Crossing an axial edge with an axis gives another axis or zero, and the axial bevels
		// already cover those directions.
		if( axial )
			continue;
		for( int axis = 0; axis < 3; axis++ ) {
			for( int dir = -1; dir <= 1; dir += 2 ) {
				vec3_t unit = { 0, 0, 0 }, normal;
				unit[axis] = (float)dir;
				CrossProduct( vec, unit, normal );
				// Both inputs are about unit length, so this length is the sine of the angle
				// between edge and axis: below 0.5, an edge within 30 degrees of the axis, no
				// bevel is made.
				if( VectorNormalize( normal ) < MIN_BEVEL_LENGTH )
					continue;
				const float dist = DotProduct( verts[i], normal );
				int k;
				for( k = 0; k < numplanes; k++ ) {
					if( ComparePlanes( planes[k].normal, planes[k].dist, normal, dist ) )
						break;
				}
				if( k != numplanes || !CM_PointsBehindBevel( verts, numverts, i, normal, dist ) )
					continue;
				numplanes = CM_AddFacetPlane( planes, numplanes, normal, dist );
			}
		}
	}
	return numplanes;
}

} // namespace

// Writes the facet's planes to brushplanes, main plane first, and returns their number. Zero means
// no facet: the points span no plane, or the fourth lies off the plane of the first three. Nothing
// has been written to brushplanes by then, so the caller can reuse the same slot. The brushsides
// stay null until CM_CreatePatch builds the final block.
int CM_CreateFacetFromPoints( cmodel_state_t *cms, cbrush_t *facet, vec3_t *verts, int numverts,
	const cshaderref_t *shaderref, plane_t *brushplanes ) {
	facet->numsides = 0;
	facet->brushsides = nullptr;
	facet->contents = shaderref->contents;
	facet->bounded = false;   // the face's own bounds reject for its facets

	plane_t mainplane;
	PlaneFromPoints( verts, &mainplane );
	if( ComparePlanes( mainplane.normal, mainplane.dist, vec3_origin, 0 ) )
		return 0;
	if( numverts == 4 ) {
		const float d = DotProduct( verts[3], mainplane.normal ) - mainplane.dist;
		if( d < -PLANAR_EPSILON || d > PLANAR_EPSILON )
			return 0;
	}
	SnapPlane( mainplane.normal, &mainplane.dist );

	int numplanes = CM_AddFacetPlane( brushplanes, 0, mainplane.normal, mainplane.dist );
	numplanes = CM_AddAxialBevels( brushplanes, numplanes, verts, numverts );
	numplanes = CM_AddEdgeBevels( brushplanes, numplanes, verts, numverts );
	facet->numsides = numplanes;
	return numplanes;
}

// Lowers the subdivision until the tessellated grid fits the cap; a valid grid at level 0 always does.
static void CM_PatchGridSize( const int *patch_cp, int *levels, int *size ) {
	for( ;; ) {
		for( int i = 0; i < 2; i++ )
			size[i] = ( patch_cp[i] / 2 ) * ( 1 << levels[i] ) + 1;
		// Five control points at level 2 give (5 / 2) * 4 + 1 = 9 points. The product is taken in
		// 64 bits so that large grids can't overflow before the cap is applied.
		if( (int64_t)size[0] * size[1] <= CM_MAX_PATCH_POINTS || ( !levels[0] && !levels[1] ) )
			return;
		levels[levels[0] >= levels[1] ? 0 : 1]--;
	}
}

void CM_CreatePatch( cmodel_state_t *cms, cface_t *face, const cshaderref_t *shaderref, const vec3_t *verts,
	const int *patch_cp ) {
	int levels[2] = { 0, 0 }, size[2];
	Patch_GetFlatness( PATCH_MAX_FLATNESS, verts[0], 3, patch_cp, levels );
	for( int i = 0; i < 2; i++ )
		levels[i] = levels[i] < 0 ? 0 : ( levels[i] > PATCH_MAX_FLATNESS_LEVEL ? PATCH_MAX_FLATNESS_LEVEL : levels[i] );
	CM_PatchGridSize( patch_cp, levels, size );
	if( size[0] <= 0 || size[1] <= 0 )
		return;
	const int steps[2] = { 1 << levels[0], 1 << levels[1] };
	const int width = size[0], height = size[1];
	// Worst case: every cell is bent and splits into two triangles.
	const int maxfacets = ( width - 1 ) * ( height - 1 ) * 2;

	// One temporary block for the points, the candidate facets and their planes.
	const size_t pointsBytes = (size_t)width * height * sizeof( vec3_t );
	const size_t facetsBytes = (size_t)maxfacets * sizeof( cbrush_t );
	// The facets come first because they hold pointers and need the strictest alignment; points
	// and planes follow.
	uint8_t *temp = static_cast<uint8_t *>( Mem_Alloc( cms->mempool,
		facetsBytes + pointsBytes + (size_t)maxfacets * CM_MAX_FACET_PLANES * sizeof( plane_t ) ) );
	cbrush_t *facets = reinterpret_cast<cbrush_t *>( temp );
	vec3_t *points = reinterpret_cast<vec3_t *>( temp + facetsBytes );
	plane_t *planes = reinterpret_cast<plane_t *>( temp + facetsBytes + pointsBytes );
	Patch_Evaluate( verts[0], patch_cp, steps, points[0], 3 );

	face->numfacets = 0;
	face->facets = nullptr;
	ClearBounds( face->mins, face->maxs );
	int numfacets = 0, totalplanes = 0;
	for( int r = 0; r < height - 1; r++ ) {
		for( int c = 0; c < width - 1; c++ ) {
			vec3_t cell[4], tri[3];
			VectorCopy( points[r * width + c], cell[0] );
			VectorCopy( points[( r + 1 ) * width + c], cell[1] );
			VectorCopy( points[( r + 1 ) * width + c + 1], cell[2] );
			VectorCopy( points[r * width + c + 1], cell[3] );
			for( int k = 0; k < 4; k++ )
				AddPointToBounds( cell[k], face->mins, face->maxs );

			// Planes are packed: totalplanes moves on only by what a facet used, so they stay in
			// facet order for the copy below.
			int n = CM_CreateFacetFromPoints( cms, &facets[numfacets], cell, 4, shaderref, planes + totalplanes );
			if( n ) {
				numfacets++;
				totalplanes += n;
				continue;
			}
			// Both triangles share the diagonal from 1 to 3 and keep the cell's winding, so their
			// planes face the same way as the cell's would.
			static const int triangles[2][3] = { { 0, 1, 3 }, { 3, 1, 2 } };
			for( const auto &t : triangles ) {
				for( int k = 0; k < 3; k++ )
					VectorCopy( cell[t[k]], tri[k] );
				n = CM_CreateFacetFromPoints( cms, &facets[numfacets], tri, 3, shaderref, planes + totalplanes );
				if( n ) {
					numfacets++;
					totalplanes += n;
				}
			}
		}
	}

	if( numfacets ) {
		// Facets, sides and planes share one block that starts with the facets, so CM_Clear
		// releases them all by freeing face->facets.
		uint8_t *block = static_cast<uint8_t *>( Mem_Alloc( cms->mempool, (size_t)numfacets * sizeof( cbrush_t ) +
			(size_t)totalplanes * ( sizeof( cbrushside_t ) + sizeof( plane_t ) ) ) );
		cbrush_t *outfacets = reinterpret_cast<cbrush_t *>( block );
		cbrushside_t *sides = reinterpret_cast<cbrushside_t *>( block + (size_t)numfacets * sizeof( cbrush_t ) );
		plane_t *outplanes = reinterpret_cast<plane_t *>( sides + totalplanes );
		memcpy( outfacets, facets, (size_t)numfacets * sizeof( cbrush_t ) );
		int p = 0;
		for( int i = 0; i < numfacets; i++ ) {
			outfacets[i].brushsides = sides + p;
			// p runs on across facets, matching the packed order of the temporary planes.
			for( int k = 0; k < outfacets[i].numsides; k++, p++ ) {
				outplanes[p] = planes[p];
				SnapPlane( outplanes[p].normal, &outplanes[p].dist );
				CategorizePlane( &outplanes[p] );
				sides[p].plane = &outplanes[p];
				sides[p].surfFlags = shaderref->flags;
			}
		}
		face->facets = outfacets;
		face->numfacets = numfacets;
		face->contents = shaderref->contents;
		// These bounds stand in for the facets' own, which are marked unbounded, so they get a
		// unit of margin on every side.
		for( int k = 0; k < 3; k++ ) {
			face->mins[k] -= 1;
			face->maxs[k] += 1;
		}
	}
	Mem_Free( temp );
}

// The outputs are cleared first, so each early return leaves a face without collision. A missing
// shader, a non-solid surface or an empty patch size is passed over quietly; a malformed grid is
// reported as a lump error.
void CMod_LoadFace( cmodel_state_t *cms, cface_t *out, int shadernum, int firstvert, int numverts, const int *patch_cp ) {
	out->contents = 0;
	out->numfacets = 0;
	out->facets = nullptr;
	if( shadernum < 0 || shadernum >= cms->numshaderrefs )
		return;
	const cshaderref_t *ref = &cms->shaderrefs[shadernum];
	if( !ref->contents || ( ref->flags & SURF_NONSOLID ) )
		return;
	if( patch_cp[0] <= 0 || patch_cp[1] <= 0 || numverts <= 0 || firstvert < 0 || firstvert >= cms->numvertexes )
		return;
	// The grid is read whole: it must be a real patch grid and lie inside the vertex array.
	if( patch_cp[0] > CM_MAX_PATCH_CONTROL || patch_cp[1] > CM_MAX_PATCH_CONTROL ||
		patch_cp[0] < 3 || patch_cp[1] < 3 || !( patch_cp[0] & 1 ) || !( patch_cp[1] & 1 ) )
		CM_LumpError( cms, 13, "CMod_LoadFaces: bad patch size %i x %i", patch_cp[0], patch_cp[1] );
	const int count = patch_cp[0] * patch_cp[1];
	// Subtracting avoids overflow, and firstvert is already known to be below numvertexes. With
	// 100 vertices and firstvert 95, a 3 x 3 grid needs 9 where 5 remain and is refused.
	if( count > numverts || count > cms->numvertexes - firstvert )
		CM_LumpError( cms, 13, "CMod_LoadFaces: patch vertices run past the vertex lump" );
	CM_CreatePatch( cms, out, ref, cms->verts + firstvert, patch_cp );
}
