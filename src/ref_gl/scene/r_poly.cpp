// Scene polys grouped into mesh buffers, decal fragments clipped from the world's drawable
// surfaces, and line traces against the surfaces of the world and the scene's brush models.
#include "ref_gl/scene/r_poly.h"

// ---- scene polys ----

// For a poly buffer that starts at poly i: one past its last poly.
static int r_polyBufferEnd[MAX_POLYS];

static bool R_SceneWorld( void ) {
	return r_worldmodel && r_worldbrushmodel && !( ri.refdef.rdflags & SCENEFLAG_NOWORLDMODEL );
}

// A negative fognum means no fog, 0 asks for the fog around the first vertex, and a positive
// number counts from 1 and is clamped to the last fog: with numfogs 2, fognum 3 gives fogs[1].
static fog_t *R_PolyFog( const poly_t *p ) {
	if( p->fognum < 0 || !R_SceneWorld() )
		return nullptr;
	const brushmodel_t *b = r_worldbrushmodel;
	if( !b->numfogs )
		return nullptr;
	if( p->fognum == 0 )
		return p->numverts > 0 ? R_FogForSphere( p->verts[0], 0 ) : nullptr;
	return &b->fogs[std::min( p->fognum, b->numfogs ) - 1];
}

// Neighbouring polys that can share one state go into one mesh buffer. The buffer's key holds its
// first poly and r_polyBufferEnd its end, so a buffer stands for an unbroken range of r_polys.
// That is why a skipped poly closes the open buffer.
void R_AddPolysToList( void ) {
	if( ri.params & PASS_NOENTITIES )
		return;
	ri.currententity = r_worldent;
	ri.currentmodel = r_worldmodel;

	meshbuffer_t *mb = nullptr;
	const fog_t *lastFog = nullptr;
	const float *lastNormal = nullptr;
	int first = 0;
	unsigned int verts = 0;
	const int count = std::min( r_numPolys, MAX_POLYS );
	for( int i = 0; i < count; i++ ) {
		const poly_t *p = &r_polys[i];
		if( !p->shader || p->numverts < 1 ) {
			mb = nullptr;
			continue;
		}
		const fog_t *fog = R_PolyFog( p );
		// The vertex sum of a whole buffer stays within MAX_ARRAY_VERTS. Material shaders also
		// need the normal of the previous poly, so a buffer of theirs has a single facing.
		const bool joins = mb && mb->shaderkey == (uint32_t)p->shader->sortkey && fog == lastFog &&
			verts + (unsigned int)p->numverts <= MAX_ARRAY_VERTS &&
			( !( p->shader->flags & SHADER_MATERIAL ) || VectorCompare( p->normal, lastNormal ) );
		if( !joins ) {
			// The key is the poly index negated and moved by one: poly 0 gives -1, poly 4 gives
			// -5. R_PushPoly undoes it with -1 - infokey.
			mb = R_AddMeshToList( MB_POLY, fog, p->shader, -( i + 1 ), nullptr, 0, 0 );
			if( !mb )
				continue;
			first = i;
			verts = 0;
			lastFog = fog;
		}
		lastNormal = p->normal;
		r_polyBufferEnd[first] = i + 1;
		verts += (unsigned int)p->numverts;
	}
}

// Pushes the polys of one buffer one by one, through static arrays that are refilled for each. The
// range is cut to the present r_numPolys, in case the count has dropped since the buffer was made.
void R_PushPoly( const meshbuffer_t *mb ) {
	static vec4_t polyXyz[MAX_ARRAY_VERTS], polyNormals[MAX_ARRAY_VERTS];
	const int first = -1 - mb->infokey;
	if( first < 0 || first >= std::min( r_numPolys, MAX_POLYS ) )
		return;
	const int end = std::min( r_polyBufferEnd[first], std::min( r_numPolys, MAX_POLYS ) );
	const shader_t *shader = &r_shaders[MB_ShaderNum( mb->shaderkey )];
	for( int i = first; i < end; i++ ) {
		const poly_t *p = &r_polys[i];
		const int n = std::min( p->numverts, MAX_ARRAY_VERTS );
		if( n < 1 )
			continue;
		for( int v = 0; v < n; v++ ) {
			Vector4Set( polyXyz[v], p->verts[v][0], p->verts[v][1], p->verts[v][2], 1 );
			Vector4Set( polyNormals[v], p->normal[0], p->normal[1], p->normal[2], 0 );
		}
		mesh_t mesh{};
		mesh.numVerts = (uint16_t)n;
		mesh.xyzArray = polyXyz;
		mesh.normalsArray = polyNormals;
		mesh.stArray = p->stcoords;
		mesh.colorsArray[0] = p->colors;
		R_PushMesh( &mesh, false, (meshfeatures_t)shader->features | MF_TRIFAN );
	}
}

// ---- decal fragments ----

constexpr int MAX_FRAGMENT_POINTS = 64;
constexpr int MAX_FRAGMENT_NODES = 2048;

// Shared by fragments and traces: a surface is looked at once per request.
static int r_fragmentframecount;

static vec3_t *fragmentVerts;
static int numFragmentVerts, maxFragmentVerts;
static fragment_t *clippedFragments;
static int numClippedFragments, maxClippedFragments;
static vec3_t fragmentOrigin, fragmentNormal;
static float fragmentRadius, fragmentDiameterSquared;
// Two planes per decal axis with normals pointing into the box, so a point is inside when no
// distance is negative.
static plane_t fragmentPlanes[6];

// For types 0 to 2 the normal is taken to be that unit axis, and one component replaces the dot
// product: type 2, dist 64 and a point at z 100 give 36. After a change of normal the plane must
// go through CategorizePlane again.
static float R_PointPlaneDistance( const vec3_t p, const plane_t *plane ) {
	if( plane->type < 3 )
		return p[plane->type] - plane->dist;
	return DotProduct( p, plane->normal ) - plane->dist;
}

static bool R_FragmentsFull( void ) {
	return numFragmentVerts >= maxFragmentVerts || numClippedFragments >= maxClippedFragments;
}

// The 1-based number that R_PolyFog expects: a pointer to fogs[2] gives 3. No fog is -1 rather
// than 0, because 0 would ask for a lookup.
static int R_SurfaceFogNum( const surface_t *surf ) {
	if( !surf->fog || !r_worldbrushmodel || !r_worldbrushmodel->fogs )
		return -1;
	return (int)( surf->fog - r_worldbrushmodel->fogs ) + 1;
}

// Clips one polygon by the six planes of the decal's box and stores what is left; true when the
// search is over (no room left, or the piece is the whole decal square).
static bool R_WindingClipFragment( const vec3_t *points, int numPoints, const surface_t *surf, const vec3_t normal ) {
	enum { FRONT, BACK, ON };
	// The polygon moves between the two buffers, and w names the one with the current points. A
	// triangle gains at most one point per plane, so it ends with nine at most.
	vec3_t windings[2][MAX_FRAGMENT_POINTS];
	int w = 0, num = std::min( numPoints, MAX_FRAGMENT_POINTS );
	for( int i = 0; i < num; i++ )
		VectorCopy( points[i], windings[0][i] );

	for( int i = 0; i < 6; i++ ) {
		const plane_t *plane = &fragmentPlanes[i];
		float dists[MAX_FRAGMENT_POINTS + 1];
		int sides[MAX_FRAGMENT_POINTS + 1];
		bool kept = false;
		for( int j = 0; j < num; j++ ) {
			const float d = R_PointPlaneDistance( windings[w][j], plane );
			dists[j] = d;
			// Points within 0.1 of the plane count as lying on it: they are kept, and an edge that
			// ends in one gets no new point.
			sides[j] = d > 0.1f ? FRONT : ( d < -0.1f ? BACK : ON );
			kept |= sides[j] != BACK;
		}
		if( !kept )
			return false;
		dists[num] = dists[0];
		sides[num] = sides[0];

		const vec3_t *in = windings[w];
		vec3_t *out = windings[w ^ 1];
		int newNum = 0;
		for( int j = 0; j < num; j++ ) {
			const float *p = in[j];
			if( sides[j] != BACK ) {
				if( newNum >= MAX_FRAGMENT_POINTS )
					return false;
				VectorCopy( p, out[newNum++] );
			}
			if( sides[j] == ON || sides[j + 1] == ON || sides[j + 1] == sides[j] )
				continue;
			if( newNum >= MAX_FRAGMENT_POINTS )
				return false;
			const float *q = in[( j + 1 ) % num];
			// Distances 3 and -1 give f = 3 / 4, three quarters of the way to q. The ends lie more
			// than 0.1 to opposite sides, so the divisor is not zero.
			const float f = dists[j] / ( dists[j] - dists[j + 1] );
			for( int k = 0; k < 3; k++ )
				out[newNum][k] = p[k] + ( q[k] - p[k] ) * f;
			newNum++;
		}
		if( newNum <= 2 )
			return false;
		num = newNum;
		w ^= 1;
	}

	// A piece that does not fit is dropped whole, and the search goes on because a smaller one may
	// still fit.
	if( numFragmentVerts + num > maxFragmentVerts || numClippedFragments + 1 > maxClippedFragments )
		return false;
	fragment_t *fr = &clippedFragments[numClippedFragments++];
	fr->firstvert = numFragmentVerts;
	fr->numverts = num;
	fr->fognum = R_SurfaceFogNum( surf );
	VectorCopy( normal, fr->normal );
	for( int j = 0; j < num; j++ )
		VectorCopy( windings[w][j], fragmentVerts[numFragmentVerts++] );

	if( R_FragmentsFull() )
		return true;
	if( num == 4 ) {
		// all four edges as long as the decal's side: the piece is the whole square
		for( int j = 0; j < 4; j++ ) {
			vec3_t edge;
			VectorSubtract( windings[w][( j + 1 ) & 3], windings[w][j], edge );
			if( std::fabs( DotProduct( edge, edge ) - fragmentDiameterSquared ) > 0.01f )
				return false;
		}
		return true;
	}
	return false;
}

// Points toward a viewer who sees a, b, c clockwise: a at the origin, b on +y and c on +x give +z.
// The callers' limit of 0.5 then turns away triangles tilted more than 60 degrees from the decal's
// normal.
static void R_TriangleNormal( const vec3_t a, const vec3_t b, const vec3_t c, vec3_t n ) {
	vec3_t ab, cb;
	VectorSubtract( a, b, ab );
	VectorSubtract( c, b, cb );
	CrossProduct( ab, cb, n );
	VectorNormalize( n );
}

static bool R_PlanarSurfClipFragment( const surface_t *surf ) {
	const mesh_t *mesh = surf->mesh;
	if( !mesh || !mesh->xyzArray || !mesh->elems )
		return false;
	const bool planeNormal = surf->plane && !VectorCompare( surf->plane->normal, vec3_origin );
	if( planeNormal && DotProduct( surf->plane->normal, fragmentNormal ) < 0.5f )
		return false;
	for( int i = 0; i + 2 < mesh->numElems; i += 3 ) {
		vec3_t tri[3], n;
		for( int k = 0; k < 3; k++ )
			VectorCopy( mesh->xyzArray[mesh->elems[i + k]], tri[k] );
		if( planeNormal ) {
			VectorCopy( surf->plane->normal, n );
		} else {
			R_TriangleNormal( tri[0], tri[1], tri[2], n );
			if( DotProduct( n, fragmentNormal ) < 0.5f )
				continue;
		}
		if( R_WindingClipFragment( tri, 3, surf, n ) )
			return true;
	}
	return false;
}

// Takes the elems six at a time as the two triangles of a quad. The second is read as elems 2, 1
// and 5, which relies on both triangles sharing the edge between 1 and 2.
static bool R_PatchSurfClipFragment( const surface_t *surf ) {
	const mesh_t *mesh = surf->mesh;
	if( !mesh || !mesh->xyzArray || !mesh->elems )
		return false;
	const elem_t *e = mesh->elems;
	for( int i = 0; i + 5 < mesh->numElems; i += 6 ) {
		const int order[2][3] = { { 0, 1, 2 }, { 2, 1, 5 } };
		for( int t = 0; t < 2; t++ ) {
			vec3_t tri[3], n;
			for( int k = 0; k < 3; k++ )
				VectorCopy( mesh->xyzArray[e[i + order[t][k]]], tri[k] );
			R_TriangleNormal( tri[0], tri[1], tri[2], n );
			if( DotProduct( n, fragmentNormal ) < 0.5f )
				break;  // the first triangle turned away skips both
			if( R_WindingClipFragment( tri, 3, surf, n ) )
				return true;
		}
	}
	return false;
}

int R_GetClippedFragments( const vec3_t origin, float radius, const vec3_t axis[3], int maxfverts, vec3_t *fverts,
	int maxfragments, fragment_t *fragments ) {
	numFragmentVerts = numClippedFragments = 0;
	const brushmodel_t *b = r_worldmodel ? r_worldbrushmodel : nullptr;
	if( !b || !b->nodes || maxfverts < 1 || maxfragments < 1 || !fverts || !fragments || !axis )
		return 0;

	// A new number outdates the stamps on the surfaces in one step. A surface listed in several
	// leaves is then clipped, and stored, once.
	r_fragmentframecount++;
	fragmentVerts = fverts;
	maxFragmentVerts = maxfverts;
	clippedFragments = fragments;
	maxClippedFragments = maxfragments;
	VectorCopy( origin, fragmentOrigin );
	VectorCopy( axis[0], fragmentNormal );
	fragmentRadius = radius;
	fragmentDiameterSquared = 4 * radius * radius;

	// The box reaches 40 units both ways along the decal's normal and radius along the other two
	// axes. For a side axis +x, origin 100 and radius 8, the dists are 92 and -108, which keeps x
	// from 92 to 108.
	for( int i = 0; i < 3; i++ ) {
		const float depth = i == 0 ? 40 : radius;
		const float o = DotProduct( origin, axis[i] );
		plane_t *front = &fragmentPlanes[i * 2], *back = &fragmentPlanes[i * 2 + 1];
		VectorCopy( axis[i], front->normal );
		front->dist = o - depth;
		CategorizePlane( front );
		VectorNegate( axis[i], back->normal );
		back->dist = -o - depth;
		CategorizePlane( back );
	}

	bspnode_t *stack[MAX_FRAGMENT_NODES];
	int pending = 0;
	bspnode_t *node = b->nodes;
	// Walks the tree without recursion: a node whose plane cuts the sphere queues its front child
	// and goes on into the back one. A null plane marks a leaf.
	for( ;; ) {
		while( node->plane ) {
			const float d = R_PointPlaneDistance( origin, node->plane );
			if( d > radius ) {
				node = node->children[0];
			} else if( d < -radius ) {
				node = node->children[1];
			} else {
				if( pending < MAX_FRAGMENT_NODES )
					stack[pending++] = node->children[0];
				node = node->children[1];
			}
		}
		const bspleaf_t *leaf = reinterpret_cast<const bspleaf_t *>( node );
		for( surface_t **s = leaf->fragmentSurfaces; s && *s; s++ ) {
			surface_t *surf = *s;
			if( R_FragmentsFull() )
				return numClippedFragments;
			if( surf->fragmentframe == r_fragmentframecount )
				continue;
			surf->fragmentframe = r_fragmentframecount;
			if( !BoundsAndSphereIntersect( surf->mins, surf->maxs, origin, radius ) )
				continue;
			const bool full = surf->facetype == FACETYPE_PATCH ? R_PatchSurfClipFragment( surf )
															  : R_PlanarSurfClipFragment( surf );
			if( full )
				return numClippedFragments;
		}
		if( !pending )
			break;
		node = stack[--pending];
	}
	return numClippedFragments;
}

// ---- line traces ----

static surface_t *trace_surface;
static int trace_umask;
// The nearest hit so far as a part of the segment. A triangle must beat it, so a farther surface
// tried later cannot replace a nearer one.
static float trace_fraction;
static vec3_t trace_impact;
static plane_t trace_plane;
static vec3_t trace_absmins, trace_absmaxs;
static vec3_t trace_start, trace_end;

// Meets the segment with the triangle's plane, then checks that the point lies inside. Both faces
// can be hit, since the sign of den is not tested, but a hit at the very start (f = 0) does not
// count. The stored normal is not unit length; R_TransformedTraceLine scales it at the end.
static bool R_TraceAgainstTriangle( const vec_t *a, const vec_t *b, const vec_t *c ) {
	vec3_t ca, ba, n, dir, sa;
	VectorSubtract( c, a, ca );
	VectorSubtract( b, a, ba );
	CrossProduct( ca, ba, n );
	if( VectorCompare( n, vec3_origin ) )
		return false;
	VectorSubtract( trace_end, trace_start, dir );
	const float den = DotProduct( n, dir );
	if( std::fabs( den ) < 0.0001f )
		return false;
	VectorSubtract( trace_start, a, sa );
	const float f = -DotProduct( n, sa ) / den;
	if( !( f > 0 && f < trace_fraction ) )
		return false;
	vec3_t p, wv;
	VectorMA( trace_start, f, dir, p );
	VectorSubtract( p, a, wv );
	// Solves p = a + u * ba + v * ca. With ba (4, 0, 0), ca (0, 4, 0) and wv (1, 1, 0), den2 is
	// -256 and u and v are both -64 / -256 = 0.25, which is inside.
	const float e11 = DotProduct( ba, ba ), e12 = DotProduct( ba, ca ), e22 = DotProduct( ca, ca );
	const float w1 = DotProduct( wv, ba ), w2 = DotProduct( wv, ca );
	const float den2 = e12 * e12 - e11 * e22;
	if( den2 == 0 )
		return false;
	const float u = ( e12 * w2 - e22 * w1 ) / den2;
	const float v = ( e12 * w1 - e11 * w2 ) / den2;
	if( u < 0 || u > 1 || v < 0 || u + v > 1 )
		return false;
	trace_fraction = f;
	VectorCopy( p, trace_impact );
	VectorCopy( n, trace_plane.normal );
	return true;
}

static bool R_TraceAgainstSurface( const surface_t *surf ) {
	const mesh_t *mesh = surf->mesh;
	if( !mesh || !mesh->xyzArray || !mesh->elems )
		return false;
	for( int i = 0; i + 2 < mesh->numElems; i += 3 ) {
		const elem_t *e = mesh->elems + i;
		if( R_TraceAgainstTriangle( mesh->xyzArray[e[0]], mesh->xyzArray[e[1]], mesh->xyzArray[e[2]] ) ) {
			// The order of the elems may give a normal to either side, so it is turned to agree
			// with the surface's own plane.
			if( surf->facetype == FACETYPE_PLANAR && surf->plane &&
				DotProduct( trace_plane.normal, surf->plane->normal ) < 0 )
				VectorInverse( trace_plane.normal );
			return true;
		}
	}
	return false;
}

// True when the walk ends here (the segment left the map's clusters).
static bool R_TraceAgainstLeaf( const bspleaf_t *leaf ) {
	if( leaf->cluster == -1 )
		return true;
	for( surface_t **s = leaf->visSurfaces; s && *s; s++ ) {
		surface_t *surf = *s;
		if( surf->fragmentframe == r_fragmentframecount )
			continue;
		surf->fragmentframe = r_fragmentframecount;
		if( ( surf->flags & trace_umask ) || !surf->mesh )
			continue;
		if( R_TraceAgainstSurface( surf ) )
			trace_surface = surf;
	}
	return false;
}

// Walks the segment from near to far. If both ends are on one side, within 0.1, the loop steps
// into that child. Otherwise the segment is split: distances 30 and -10 put mid at f = 0.75. The
// half with p1 goes first, and if it ends the walk the far half is not entered.
static bool R_RecursiveHullCheck( const bspnode_t *node, const vec3_t p1, const vec3_t p2 ) {
	for( ;; ) {
		if( !node->plane )
			return R_TraceAgainstLeaf( reinterpret_cast<const bspleaf_t *>( node ) );
		const float d1 = R_PointPlaneDistance( p1, node->plane );
		const float d2 = R_PointPlaneDistance( p2, node->plane );
		if( d1 >= -0.1f && d2 >= -0.1f ) {
			node = node->children[0];
			continue;
		}
		if( d1 < 0.1f && d2 < 0.1f ) {
			node = node->children[1];
			continue;
		}
		const float f = d1 / ( d1 - d2 );
		vec3_t mid;
		for( int i = 0; i < 3; i++ )
			mid[i] = p1[i] + ( p2[i] - p1[i] ) * f;
		const int side = d1 < 0 ? 1 : 0;
		if( R_RecursiveHullCheck( node->children[side], p1, mid ) )
			return true;
		return R_RecursiveHullCheck( node->children[side ^ 1], mid, p2 );
	}
}

static void R_TraceAgainstBmodel( const brushmodel_t *bm ) {
	for( int i = 0; i < bm->numModelSurfaces; i++ ) {
		surface_t *surf = &bm->firstModelSurface[i];
		if( ( surf->flags & trace_umask ) || !R_SurfPotentiallyFragmented( surf ) )
			continue;
		if( R_TraceAgainstSurface( surf ) )
			trace_surface = surf;
	}
}

// Traces one entity and returns the surface hit, or null. The segment is moved into the model's
// space and tested there, and the result is brought back to the world. Without an entity or a
// brush model the trace is a miss: fraction 1, endpos at end.
surface_t *R_TransformedTraceLine( trace_t *tr, const vec3_t start, const vec3_t end, entity_t *e, int surfumask ) {
	r_fragmentframecount++;
	memset( tr, 0, sizeof( *tr ) );
	trace_surface = nullptr;
	trace_umask = surfumask;
	trace_fraction = 1;
	VectorCopy( end, trace_impact );
	memset( &trace_plane, 0, sizeof( trace_plane ) );

	// the world entity stands for the loaded map, in world coordinates
	model_t *model = e ? e->model : nullptr;
	const bool world = e == r_worldent || ( model && model == r_worldmodel );
	if( world )
		model = r_worldmodel;
	if( model && model->type == MODTYPE_BRUSH && model->extradata ) {
		const brushmodel_t *bm = static_cast<const brushmodel_t *>( model->extradata );
		const bool rotated = !world && !Matrix_Compare( &e->axis[0][0], axis_identity );
		if( world ) {
			VectorCopy( start, trace_start );
			VectorCopy( end, trace_end );
		} else {
			vec3_t s, t;
			VectorSubtract( start, e->origin, s );
			VectorSubtract( end, e->origin, t );
			if( rotated ) {
				Matrix_TransformVector( &e->axis[0][0], s, trace_start );
				Matrix_TransformVector( &e->axis[0][0], t, trace_end );
			} else {
				VectorCopy( s, trace_start );
				VectorCopy( t, trace_end );
			}
		}
		ClearBounds( trace_absmins, trace_absmaxs );
		AddPointToBounds( trace_start, trace_absmins, trace_absmaxs );
		AddPointToBounds( trace_end, trace_absmins, trace_absmaxs );

		if( world ) {
			if( bm->nodes )
				R_RecursiveHullCheck( bm->nodes, trace_start, trace_end );
		} else if( BoundsIntersect( model->mins, model->maxs, trace_absmins, trace_absmaxs ) ) {
			R_TraceAgainstBmodel( bm );
		}

		if( trace_fraction < 1 && trace_surface ) {
			vec3_t n;
			VectorCopy( trace_plane.normal, n );
			if( rotated ) {
				// the axes are orthonormal: their transpose turns the normal back
				for( int j = 0; j < 3; j++ )
					trace_plane.normal[j] = e->axis[0][j] * n[0] + e->axis[1][j] * n[1] + e->axis[2][j] * n[2];
			}
			VectorNormalize( trace_plane.normal );
			// Moving and turning keep proportions, so the fraction found in model space holds for
			// the given segment too.
			if( !world ) {
				// the end comes back in world coordinates, along the given segment
				for( int j = 0; j < 3; j++ )
					trace_impact[j] = start[j] + ( end[j] - start[j] ) * trace_fraction;
			}
			// Must follow the steps above: dist needs the unit normal and the end point, both in
			// world coordinates.
			trace_plane.dist = DotProduct( trace_plane.normal, trace_impact );
			CategorizePlane( &trace_plane );
			tr->plane = trace_plane;
			tr->surfFlags = trace_surface->flags;
			tr->ent = (int)( e - r_entities );
		} else {
			trace_fraction = 1;
			trace_surface = nullptr;
			VectorCopy( end, trace_impact );
		}
	}
	tr->fraction = trace_fraction;
	VectorCopy( trace_impact, tr->endpos );
	return trace_surface;
}

surface_t *R_TraceLine( trace_t *tr, const vec3_t start, const vec3_t end, int surfumask ) {
	// a scene drawn without the world is not hidden by it
	entity_t *world = ( ri.refdef.rdflags & SCENEFLAG_NOWORLDMODEL ) ? nullptr : r_worldent;
	surface_t *best = R_TransformedTraceLine( tr, start, end, world, surfumask );
	for( int i = 0; i < r_numbmodelentities; i++ ) {
		trace_t t;
		surface_t *s = R_TransformedTraceLine( &t, start, end, r_bmodelentities[i], surfumask );
		// Strictly nearer, so on equal fractions the world or the earlier brush model keeps the
		// hit.
		if( t.fraction < tr->fraction ) {
			*tr = t;
			best = s;
		}
	}
	return best;
}
