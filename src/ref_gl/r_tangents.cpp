// Per-vertex tangents (s-vectors) and the handedness of the texture frame, for the per-pixel
// lighting programs.
#include "ref_gl/scene/r_scene.h"

// Sums a texture-space s and t direction for each triangle into its three vertices, then makes
// each sum perpendicular to the vertex normal. Only s is returned; t lives in a scratch array, on
// the heap above 128 vertices, and survives as the sign in s[3].
constexpr int TANGENTS_STACK_VERTS = 128;

void R_BuildTangentVectors( int numVertexes, const vec4_t *xyzArray, const vec4_t *normalsArray,
	const vec2_t *stArray, int numTris, const elem_t *elems, vec4_t *sVectorsArray ) {
	vec3_t stackT[TANGENTS_STACK_VERTS];
	vec3_t *tVectors = stackT;
	if( numVertexes > TANGENTS_STACK_VERTS )
		tVectors = static_cast<vec3_t *>( Mem_TempMalloc( (size_t)numVertexes * sizeof( vec3_t ) ) );

	memset( sVectorsArray, 0, (size_t)numVertexes * sizeof( vec4_t ) );
	memset( tVectors, 0, (size_t)numVertexes * sizeof( vec3_t ) );

	for( int i = 0; i < numTris; i++, elems += 3 ) {
		const float *p = xyzArray[elems[0]], *q = xyzArray[elems[1]], *r = xyzArray[elems[2]];
		const float *sp = stArray[elems[0]], *sq = stArray[elems[1]], *sr = stArray[elems[2]];
		vec3_t e, f, n, s, t, ts;
		VectorSubtract( q, p, e );
		VectorSubtract( r, p, f );
		CrossProduct( f, e, n );
		for( int j = 0; j < 3; j++ ) {
			s[j] = f[j] * ( sq[1] - sp[1] ) - e[j] * ( sr[1] - sp[1] );
			t[j] = f[j] * ( sq[0] - sp[0] ) - e[j] * ( sr[0] - sp[0] );
		}
		CrossProduct( t, s, ts );
		// Edges e = (1,0,0), f = (0,1,0) with st (0,0), (1,0), (0,1) give s = (-1,0,0), t =
		// (0,1,0) and a product of -1; the flip makes s point towards growing s.
		if( DotProduct( ts, n ) < 0 ) {
			VectorInverse( s );
			VectorInverse( t );
		}
		for( int k = 0; k < 3; k++ ) {
			VectorAdd( sVectorsArray[elems[k]], s, sVectorsArray[elems[k]] );
			VectorAdd( tVectors[elems[k]], t, tVectors[elems[k]] );
		}
	}

	for( int i = 0; i < numVertexes; i++ ) {
		const float *nrm = normalsArray[i];
		float *s = sVectorsArray[i];
		float *t = tVectors[i];
		float d = DotProduct( s, nrm );
		// Removes the part along the normal, which must have unit length for this to work.
		VectorMA( s, -d, nrm, s );
		VectorNormalize( s );
		d = DotProduct( t, nrm );
		VectorMA( t, -d, nrm, t );
		vec3_t ns;
		CrossProduct( nrm, s, ns );
		s[3] = DotProduct( ns, t ) < 0 ? -1.0f : 1.0f;
	}

	if( tVectors != stackT )
		Mem_Free( tVectors );
}
