// Periodic functions as tables, lattice noise, the vertex deforms run on the processor, and the
// per-unit texture coordinates and texture-matrix modifiers of a pass.
#include <cmath>

#include "ref_gl/backend/r_backend.h"

// Turns time, vertex data and view state into moved vertices and texture coordinates. The two init
// functions must run first, since waves, turns and noise are read from the global tables they
// fill. R_DeformVertices then walks the shader's deforms in order, and each one edits the shared
// vertex, normal, coordinate or element arrays in place, so a later deform works on the result of
// an earlier one. For each texture unit R_VertexTCBase chooses where coordinates come from and
// starts a texture matrix, and R_ApplyTCMods multiplies the pass's modifiers into such a matrix.
// The fog functions bring world planes into the current entity's space, for the coordinates here
// and for program uniforms.
float r_sintable[FTABLE_SIZE];
float r_triangletable[FTABLE_SIZE];
float r_squaretable[FTABLE_SIZE];
float r_sawtoothtable[FTABLE_SIZE];
float r_inversesawtoothtable[FTABLE_SIZE];
float r_sintableByte[256];
float r_noisetable[NOISE_SIZE];
int r_noiseperm[NOISE_SIZE];

// Each table holds one full period sampled at i / FTABLE_SIZE, so the functions that read them
// take their argument in turns, not radians. Sine, triangle and square swing between -1 and 1,
// while the two sawtooths stay between 0 and 1.
void R_BackendInitTables( void ) {
	for( int i = 0; i < FTABLE_SIZE; i++ ) {
		const float t = (float)i / (float)FTABLE_SIZE;
		r_sintable[i] = std::sin( t * ( 2.0f * (float)M_PI ) );
		// The triangle starts at 0 and peaks a quarter of the way through, in step with the sine:
		// t = 0.125 gives 0.5, t = 0.25 gives 1, t = 0.5 gives 0 and t = 0.75 gives -1.
		if( t < 0.25f )
			r_triangletable[i] = 4.0f * t;
		else if( t < 0.75f )
			r_triangletable[i] = 2.0f - 4.0f * t;
		else
			r_triangletable[i] = ( t - 0.75f ) * 4.0f - 1.0f;
		r_squaretable[i] = t < 0.5f ? 1.0f : -1.0f;
		r_sawtoothtable[i] = t;
		r_inversesawtoothtable[i] = 1.0f - t;
	}
	// Dividing by 255 makes entry 255 close the circle, so entries 0 and 255 are both about 0. A
	// quarter turn is then 63.75 entries, and the step of 64 used for cosines is very slightly
	// off.
	for( int i = 0; i < 256; i++ )
		r_sintableByte[i] = std::sin( (float)i / 255.0f * ( 2.0f * (float)M_PI ) );
}

// Our own generator, so that filling the tables leaves the C library's sequence to its owners;
// it gives values in [0, 2^31) like rand() on this platform.
static uint32_t R_NoiseRandom( uint32_t *state ) {
	*state = *state * 1103515245u + 12345u;
	// The shift drops the lowest bit and leaves 31 bits, the range that the divisions by
	// 2147483648 in R_BackendInitNoise expect.
	return ( *state >> 1 ) & 0x7fffffffu;
}

// The fixed seed gives the same noise on every run. Values and permutation entries are drawn
// alternately from one sequence, so swapping the two lines or adding a draw changes the whole
// pattern.
void R_BackendInitNoise( void ) {
	uint32_t state = 1001;
	for( int i = 0; i < NOISE_SIZE; i++ ) {
		r_noisetable[i] = (float)R_NoiseRandom( &state ) / 2147483648.0f * 2.0f - 1.0f;
		// A number just below 2^31 can round up to it as a float and give 255, so entries span 0
		// to 255 and the mask holds them there.
		r_noiseperm[i] = (int)( (float)R_NoiseRandom( &state ) / 2147483648.0f * 255.0f ) & 255;
	}
}

// Takes turns: 0.25 reads the sine's peak. The mask wraps whole turns away, and because it acts on
// a two's complement integer, negative arguments wrap as well. There is no interpolation between
// entries.
float R_FastSin( float x ) {
	return r_sintable[(int)( x * FTABLE_SIZE ) & FTABLE_MASK];
}

// A function type without a table of its own falls back to the sine, so the result is a valid
// table for any input.
const float *R_TableForFunc( unsigned int func ) {
	switch( func ) {
	case SHADER_FUNC_TRIANGLE: return r_triangletable;
	case SHADER_FUNC_SQUARE: return r_squaretable;
	case SHADER_FUNC_SAWTOOTH: return r_sawtoothtable;
	case SHADER_FUNC_INVERSESAWTOOTH: return r_inversesawtoothtable;
	default: return r_sintable;
	}
}

static inline float R_TableEval( const float *table, float t ) {
	return table[(int)( t * FTABLE_SIZE ) & FTABLE_MASK];
}

static inline int R_NoisePerm( int n ) {
	return r_noiseperm[n & 255];
}

// Hashes a lattice point by feeding each permuted coordinate into the next, from t outwards to x.
// The same four integers give the same value, and each coordinate repeats after 256 steps.
static inline float R_NoiseValue( int x, int y, int z, int t ) {
	return r_noisetable[R_NoisePerm( x + R_NoisePerm( y + R_NoisePerm( z + R_NoisePerm( t ) ) ) )];
}

static inline float R_Lerp( float a, float b, float w ) {
	return a * ( 1.0f - w ) + b * w;
}

// Blends the 16 lattice points around a position: eight corners of a cell at time step it and
// eight at it + 1. At whole-number coordinates the weights are 0 and the lattice value itself
// comes back.
float R_BackendGetNoiseValue( float x, float y, float z, float t ) {
	// floor rather than a cast keeps the weights in [0, 1) below zero: x = -0.25 gives ix = -1 and
	// fx = 0.75, where a cast would give 0 and a weight of -0.25.
	const int ix = (int)std::floor( x ), iy = (int)std::floor( y ), iz = (int)std::floor( z ),
		it = (int)std::floor( t );
	const float fx = x - ix, fy = y - iy, fz = z - iz, ft = t - it;
	float value[2];
	for( int k = 0; k < 2; k++ ) {
		float front[4], back[4];
		for( int c = 0; c < 4; c++ ) {
			// Bit 0 of c steps x and bit 1 steps y, so corners 0 and 1 differ in x alone, as do 2
			// and 3. The nested blends below depend on this order.
			front[c] = R_NoiseValue( ix + ( c & 1 ), iy + ( c >> 1 ), iz, it + k );
			back[c] = R_NoiseValue( ix + ( c & 1 ), iy + ( c >> 1 ), iz + 1, it + k );
		}
		const float fv = R_Lerp( R_Lerp( front[0], front[1], fx ), R_Lerp( front[2], front[3], fx ), fy );
		const float bv = R_Lerp( R_Lerp( back[0], back[1], fx ), R_Lerp( back[2], back[3], fx ), fy );
		value[k] = R_Lerp( fv, bv, fz );
	}
	return R_Lerp( value[0], value[1], ft );
}

// Byte 0 is the angle away from +z and byte 1 the angle around it, each with the circle spread
// over the byte. Bytes { 0, 0 } give about (0, 0, 1) and { 64, 0 } about (1, 0, 0), within the
// small error of the 64-entry cosine step. The mask wraps that step for bytes above 191.
void R_LatLongToNorm( const uint8_t latlong[2], vec3_t out ) {
	const float sin_a = r_sintableByte[latlong[0] & 255];
	const float cos_a = r_sintableByte[( latlong[0] + 64 ) & 255];
	const float sin_b = r_sintableByte[latlong[1] & 255];
	const float cos_b = r_sintableByte[( latlong[1] + 64 ) & 255];
	out[0] = cos_b * sin_a;
	out[1] = sin_b * sin_a;
	out[2] = cos_a;
}

void GL_DisableAllTexGens( void ) {
	GL_EnableTexGen( GL_S, 0 );
	GL_EnableTexGen( GL_T, 0 );
	GL_EnableTexGen( GL_R, 0 );
	GL_EnableTexGen( GL_Q, 0 );
}

// ---- deforms ----

// Brings a view vector into the entity's space when the entity is not the world.
static void R_ToEntitySpace( const backend_entity_t *e, const vec3_t in, vec3_t out ) {
	// Only the rotation is undone here. For a position the caller subtracts the entity's origin
	// first, and scale is left to the caller too.
	if( !e || e->world ) {
		VectorCopy( in, out );
		return;
	}
	// The copy allows in and out to be the same vector, as out[0] is written before the other two
	// products are formed.
	const vec3_t v = { in[0], in[1], in[2] };
	out[0] = DotProduct( v, &e->axis[0] );
	out[1] = DotProduct( v, &e->axis[3] );
	out[2] = DotProduct( v, &e->axis[6] );
}

// Rebuilds each group of four vertices as a square facing the view plane, around the group's own
// centre. Vertices must come in fours and elements in sixes, otherwise the mesh is left as it is.
// Texture coordinates are overwritten as well, since corners get new places.
static void R_DeformAutosprite( void ) {
	const backend_entity_t *e = r_backView.currentEntity;
	if( ( r_backacc.vertCount % 4 ) || ( r_backacc.elemCount % 6 ) || !e )
		return;
	vec3_t rv, uv;
	R_ToEntitySpace( e, &r_backView.viewAxis[3], rv );
	R_ToEntitySpace( e, &r_backView.viewAxis[6], uv );
	// Negating the sideways axis swaps corner 0 with 3 and corner 1 with 2, which turns the
	// winding round for a mirrored view.
	if( r_backView.params & PASS_MIRROR )
		VectorNegate( rv, rv );
	// The corners are in entity space and get scaled again when drawn, so dividing the axes by the
	// scale cancels its effect on their offsets from the centre. The zero test guards the
	// division.
	if( !e->world && e->scale != 0.0f && e->scale != 1.0f ) {
		VectorScale( rv, 1.0f / e->scale, rv );
		VectorScale( uv, 1.0f / e->scale, uv );
	}
	for( unsigned int b = 0, el = 0; b < r_backacc.vertCount; b += 4, el += 6 ) {
		float *v[4];
		vec3_t c = { 0, 0, 0 };
		for( int k = 0; k < 4; k++ ) {
			v[k] = inVertsArray[b + k];
			VectorAdd( c, v[k], c );
		}
		VectorScale( c, 0.25f, c );
		vec3_t d;
		VectorSubtract( v[0], c, d );
		// From the corner distance to half the side of a square: a square 2 wide has its corners
		// 1.414 from the centre, and 1.414 * 0.707 gives offsets of 1 along each axis. Only the
		// first corner is measured, so an oblong group comes out square.
		const float radius = VectorLength( d ) * 0.707106f;
		for( int k = 0; k < 3; k++ ) {
			v[0][k] = c[k] + radius * ( rv[k] - uv[k] );
			v[1][k] = c[k] + radius * ( rv[k] + uv[k] );
			v[2][k] = c[k] + radius * ( uv[k] - rv[k] );
			v[3][k] = c[k] - radius * ( rv[k] + uv[k] );
		}
		static const float st[4][2] = { { 0, 1 }, { 0, 0 }, { 1, 0 }, { 1, 1 } };
		for( int k = 0; k < 4; k++ ) {
			coordsArray[b + k][0] = st[k][0];
			coordsArray[b + k][1] = st[k][1];
		}
		// The element list is rewritten only when it is the back end's own array; a list that
		// lives elsewhere keeps its contents. The two triangles share the diagonal from b to b +
		// 2, matching the corner order set above.
		if( elemsArray == inElemsArray ) {
			elem_t *out = elemsArray + el;
			out[0] = b; out[1] = b + 1; out[2] = b + 2;
			out[3] = b; out[4] = b + 2; out[5] = b + 3;
		}
	}
}

// The fourth corner of a quad drawn as six elements: the first of elements 5, 4, 3 that is none
// of the first three corners.
static int R_QuadFourthCorner( const elem_t *el ) {
	// Positions are compared, not indices, because a corner may be stored as two vertices with
	// different numbers. For elements 0 1 2 0 2 3 the first try, element 5, already gives vertex
	// 3. A quad with no distinct fourth position falls back to element 3.
	for( int k = 5; k >= 3; k-- ) {
		const float *p = inVertsArray[el[k]];
		if( !VectorCompare( p, inVertsArray[el[0]] ) && !VectorCompare( p, inVertsArray[el[1]] ) &&
			!VectorCompare( p, inVertsArray[el[2]] ) )
			return el[k];
	}
	return el[3];
}

// Moves the four corners of a quad by P -> c + scale R (P - c), each corner once.
static void R_TurnQuad( const int corner[4], const vec3_t c, const mat3_t R, float scale ) {
	for( int k = 0; k < 4; k++ ) {
		bool seen = false;
		// A degenerate quad can name one vertex twice. Moving it a second time would turn a point
		// that had already been turned.
		for( int m = 0; m < k; m++ )
			seen = seen || corner[m] == corner[k];
		if( seen )
			continue;
		float *p = inVertsArray[corner[k]];
		vec3_t d, t;
		VectorSubtract( p, c, d );
		Matrix_TransformVector( R, d, t );
		VectorMA( c, scale, t, p );
	}
}

static void R_QuadCorners( const elem_t *el, int corner[4], vec3_t centre ) {
	corner[0] = el[0], corner[1] = el[1], corner[2] = el[2], corner[3] = R_QuadFourthCorner( el );
	VectorClear( centre );
	for( int k = 0; k < 4; k++ )
		VectorAdd( centre, inVertsArray[corner[k]], centre );
	VectorScale( centre, 0.25f, centre );
}

// Quads that turn about their long axis to face the viewer (beams, flames).
static void R_DeformAutosprite2( void ) {
	const backend_entity_t *e = r_backView.currentEntity;
	if( ( r_backacc.elemCount % 6 ) || !e )
		return;
	for( unsigned int g = 0; g < r_backacc.elemCount; g += 6 ) {
		const elem_t *el = elemsArray + g;
		int corner[4];
		vec3_t c;
		R_QuadCorners( el, corner, c );
		const float *P0 = inVertsArray[corner[0]], *P1 = inVertsArray[corner[1]], *P2 = inVertsArray[corner[2]];
		vec3_t edge[3];
		VectorSubtract( P1, P0, edge[0] );
		VectorSubtract( P2, P0, edge[1] );
		VectorSubtract( P2, P1, edge[2] );
		const float L[3] = { DotProduct( edge[0], edge[0] ), DotProduct( edge[1], edge[1] ), DotProduct( edge[2], edge[2] ) };
		int a = 0, b = 0;
		for( int j = 0; j < 3; j++ ) {
			const int j1 = ( j + 1 ) % 3, j2 = ( j + 2 ) % 3;
			// Of the three edges between the first three corners the strictly longest is the
			// diagonal; a becomes the longer side and b the shorter. Corners (0,0), (2,0), (2,8)
			// have squared lengths 4, 68 and 64, so a is edge 2 and b is edge 0. With no strict
			// winner both stay 0, and the non-zero product below then selects the made-up frame.
			if( L[j] > L[j1] && L[j] > L[j2] ) {
				a = L[j1] <= L[j2] ? j2 : j1;
				b = a == j1 ? j2 : j1;
				break;
			}
		}
		if( L[a] == 0.0f )
			return;
		vec3_t A;
		VectorScale( edge[a], 1.0f / sqrtf( L[a] ), A );
		mat3_t oldFrame;
		// Sides that are not at right angles cannot serve as two axes of a rotation, so the other
		// two axes are derived from the long one alone.
		if( DotProduct( edge[a], edge[b] ) != 0.0f ) {
			vec3_t r, u;
			MakeNormalVectors( A, r, u );
			const bool flat = A[0] == 0.0f && A[1] == 0.0f;
			VectorCopy( flat ? u : r, &oldFrame[0] );
			VectorCopy( flat ? r : u, &oldFrame[6] );
		} else {
			if( L[b] == 0.0f )
				return;
			VectorScale( edge[b], 1.0f / sqrtf( L[b] ), &oldFrame[0] );
			CrossProduct( &oldFrame[0], A, &oldFrame[6] );
		}
		VectorCopy( A, &oldFrame[3] );

		vec3_t eye;
		if( e->world ) {
			VectorSubtract( r_backView.viewOrigin, c, eye );
		} else {
			vec3_t at, world;
			VectorAdd( e->origin, c, at );
			VectorSubtract( r_backView.viewOrigin, at, world );
			R_ToEntitySpace( e, world, eye );
		}
		vec3_t forward;
		// Removes the part of the view direction that runs along the axis, leaving the facing
		// direction at right angles to it. With A = (0,0,1) and eye = (3,4,7) this leaves (3,4,0),
		// which normalizes to (0.6,0.8,0).
		VectorMA( eye, -DotProduct( eye, A ), A, forward );
		VectorNormalize( forward );
		mat3_t newFrame, turned, R;
		CrossProduct( A, forward, &newFrame[0] );
		VectorCopy( A, &newFrame[3] );
		VectorCopy( forward, &newFrame[6] );
		// The transpose of a rotation is its inverse, so the product takes a point into the old
		// frame's coordinates and back out along the new axes.
		Matrix_Transpose( newFrame, turned );
		Matrix_Multiply( turned, oldFrame, R );
		R_TurnQuad( corner, c, R, 1.0f );
	}
}

// Quads that face the view plane and grow with distance (particles drawn as map surfaces).
static void R_DeformAutoparticle( void ) {
	if( r_backacc.elemCount % 6 )
		return;
	const backend_entity_t *e = r_backView.currentEntity;
	mat3_t view, V;
	Matrix4_Matrix( e && !e->world ? r_backView.modelviewMatrix : r_backView.worldviewMatrix, view );
	Matrix_Transpose( view, V );
	for( unsigned int g = 0; g < r_backacc.elemCount; g += 6 ) {
		const elem_t *el = elemsArray + g;
		int corner[4];
		vec3_t c;
		R_QuadCorners( el, corner, c );
		mat3_t M, R;
		Matrix_FromPoints( inVertsArray[corner[0]], inVertsArray[corner[1]], inVertsArray[corner[2]], M );
		Matrix_Multiply( V, M, R );
		vec3_t d;
		VectorSubtract( inVertsArray[corner[0]], r_backView.viewOrigin, d );
		const float dist = DotProduct( d, &r_backView.viewAxis[0] );
		// Distance is measured along the view direction, not in a straight line. Below 20, or
		// behind the viewer, the factor is 1.5; at 100 it is 100 * 0.006 + 1.5 = 2.1.
		const float scale = dist < 20.0f ? 1.5f : dist * 0.006f + 1.5f;
		R_TurnQuad( corner, c, R, scale );
	}
}

// Flattens the vertices above the ground plane onto it along the light direction.
static void R_DeformProjectionShadow( void ) {
	vec3_t planeNormal, lightDir;
	float planeDist;
	if( !R_DeformVPlanarShadowParams( planeNormal, &planeDist, lightDir ) )
		return;
	for( unsigned int j = 0; j < r_backacc.vertCount; j++ ) {
		float *v = inVertsArray[j];
		const float above = DotProduct( v, planeNormal ) - planeDist;
		// The move is the height times lightDir, so a vertex 10 above the plane moves by ten times
		// that vector. It lands exactly on the plane when lightDir drops one unit along the
		// normal. Vertices on or under the plane stay put.
		if( above > 0 )
			VectorMA( v, above, lightDir, v );
	}
}

void R_DeformVertices( void ) {
	// A static mesh skips the whole list, so none of its arrays are edited here.
	if( r_features & MF_STATIC_MESH )
		return;
	const shader_t *shader = r_back.currentShader;
	const float T = r_back.shaderTime;
	const unsigned int n = r_backacc.vertCount;
	for( int i = 0; i < shader->numdeforms; i++ ) {
		const deformv_t *d = &shader->deforms[i];
		const float *f = d->func.args;
		switch( d->type ) {
		case DEFORMV_WAVE: {
			const float *table = R_TableForFunc( d->func.type );
			// args are base, amplitude, phase and frequency. With frequency 0 the position plays
			// no part either, so one offset serves the whole mesh: base 0, amplitude 2 and phase
			// 0.25 on the sine move each vertex by 2.
			if( f[3] == 0.0f ) {
				const float s = f[0] + f[1] * R_TableEval( table, f[2] );
				for( unsigned int j = 0; j < n; j++ )
					VectorMA( inVertsArray[j], s, inNormalsArray[j], inVertsArray[j] );
			} else {
				for( unsigned int j = 0; j < n; j++ ) {
					float *p = inVertsArray[j];
					// The sum of the coordinates shifts the phase from vertex to vertex, which
					// makes the wave travel across the surface. It is read before p is written, so
					// each vertex uses its place from before this deform.
					const float s = f[0] + f[1] * R_TableEval( table, ( p[0] + p[1] + p[2] ) * d->args[0] + T * f[3] + f[2] );
					VectorMA( p, s, inNormalsArray[j], p );
				}
			}
			break;
		}
		case DEFORMV_NORMAL: {
			const float amp = d->args[0], t = d->args[1] * T * 0.1f;
			for( unsigned int j = 0; j < n; j++ ) {
				vec3_t p;
				// A vertex at 10 is sampled at 9.8, so vertices on whole numbers do not all fall
				// on lattice points.
				VectorScale( inVertsArray[j], 0.98f, p );
				float *nrm = inNormalsArray[j];
				nrm[0] += amp * R_BackendGetNoiseValue( p[0], p[1], p[2], t );
				// The shifts of 100 and 200 along x read other parts of the lattice, so the three
				// components get different noise. Both stay under the 256-step repeat.
				nrm[1] += amp * R_BackendGetNoiseValue( p[0] + 100, p[1], p[2], t );
				nrm[2] += amp * R_BackendGetNoiseValue( p[0] + 200, p[1], p[2], t );
				VectorNormalizeFast( nrm );
			}
			break;
		}
		case DEFORMV_BULGE:
			for( unsigned int j = 0; j < n; j++ ) {
				// The argument is built in radians and divided by two pi, because R_FastSin counts
				// in turns.
				float s = R_FastSin( ( coordsArray[j][0] * d->args[0] + T * d->args[2] ) / ( 2.0f * (float)M_PI ) );
				// Sets a floor under the wave: args[3] = 0 gives -1 and cuts nothing, while
				// args[3] = 1 gives 0 and lets the surface move only outwards for a positive
				// height.
				s = std::max( s, d->args[3] - 1.0f );
				VectorMA( inVertsArray[j], s * d->args[1], inNormalsArray[j], inVertsArray[j] );
			}
			break;
		case DEFORMV_MOVE: {
			const float s = f[0] + f[1] * R_TableEval( R_TableForFunc( d->func.type ), T * f[3] + f[2] );
			for( unsigned int j = 0; j < n; j++ )
				VectorMA( inVertsArray[j], s, d->args, inVertsArray[j] );
			break;
		}
		case DEFORMV_AUTOSPRITE:
			R_DeformAutosprite();
			break;
		case DEFORMV_AUTOSPRITE2:
			R_DeformAutosprite2();
			break;
		case DEFORMV_PROJECTION_SHADOW:
			R_DeformProjectionShadow();
			break;
		case DEFORMV_AUTOPARTICLE:
			R_DeformAutoparticle();
			break;
		case DEFORMV_OUTLINE: {
			const backend_entity_t *e = r_backView.currentEntity;
			if( !e )
				break;
			const float h = e->outlineHeight * r_outlines_scale->value;
			for( unsigned int j = 0; j < n; j++ )
				VectorMA( inVertsArray[j], h, inNormalsArray[j], inVertsArray[j] );
			break;
		}
		default:
			break;
		}
	}
}

// ---- texture coordinates ----

float R_ViewFogPlaneDistance( const fog_t *fog ) {
	// Signed: positive on the side the plane's normal points to, negative on the other.
	return DotProduct( r_backView.viewOrigin, fog->visibleplane->normal ) - fog->visibleplane->dist;
}

// Gives the axis whose coordinate can stand in for the dot product with N, or 3 when there is
// none. Only an exact +1 counts, so a normal along a negative axis, or one scaled to 2 by the
// entity, takes the full product.
int R_FogPlaneAxis( const vec3_t N ) {
	if( N[0] == 1.0f )
		return 0;
	if( N[1] == 1.0f )
		return 1;
	if( N[2] == 1.0f )
		return 2;
	return 3;
}

// Moves the fog plane and the view plane into entity space, so raw vertices can be tested against
// them. With normal (0,0,1), distance 64 and an unrotated entity at z = 40 with scale 2, the
// results are (0,0,2) and 24: vertex z = 12 lies on the plane, and in the world at 40 + 24 = 64.
// The fog must have both a shader and a visible plane.
void R_TransformFogPlanes( const fog_t *fog, vec3_t fogNormal, float *fogDist, vec3_t vpnNormal, float *vpnDist ) {
	static const backend_entity_t worldEntity = [] {
		backend_entity_t w{};
		w.world = true;
		w.axis[0] = w.axis[4] = w.axis[8] = 1.0f;
		w.scale = 1.0f;
		return w;
	}();
	const backend_entity_t *e = r_backView.currentEntity ? r_backView.currentEntity : &worldEntity;
	const shader_t *fogShader = fog->shader;
	const float *p = fog->visibleplane->normal;
	const float E = R_ViewFogPlaneDistance( fog );
	vec3_t o;
	// The sky moves with the viewer, so the view origin replaces the entity's. A viewer above the
	// fog is first dropped onto the plane, which makes the fog distance 0.
	if( r_back.currentShader && ( r_back.currentShader->flags & SHADER_SKY ) ) {
		VectorCopy( r_backView.viewOrigin, o );
		if( E > 0 )
			VectorMA( r_backView.viewOrigin, -E, p, o );
	} else {
		VectorCopy( e->origin, o );
	}
	const float scale = e->world ? 1.0f : e->scale;
	fogNormal[0] = DotProduct( &e->axis[0], p ) * scale;
	fogNormal[1] = DotProduct( &e->axis[3], p ) * scale;
	fogNormal[2] = DotProduct( &e->axis[6], p ) * scale;
	*fogDist = fog->visibleplane->dist - DotProduct( o, p );
	const float *F = &r_backView.viewAxis[0];
	vpnNormal[0] = DotProduct( &e->axis[0], F ) * scale;
	vpnNormal[1] = DotProduct( &e->axis[3], F ) * scale;
	vpnNormal[2] = DotProduct( &e->axis[6], F ) * scale;
	vec3_t vo;
	VectorSubtract( r_backView.viewOrigin, o, vo );
	*vpnDist = DotProduct( vo, F ) + fogShader->fog_clearDist;
}

// The cell-shading ramp is looked up along the light's direction in the entity's space.
void R_VertexTCCellshadeMatrix( mat4x4_t matrix ) {
	Matrix4_Identity( matrix );
	const backend_entity_t *e = r_backView.currentEntity;
	if( !e || ( r_backView.params & PASS_SHADOWMAP ) )
		return;
	vec3_t light = { 0, 0, 0 }, d, r, u;
	vec4_t ambient, diffuse;
	R_LightForOrigin( e->lightingOrigin, light, ambient, diffuse, e->modelRadius * e->scale );
	Matrix_TransformVector( e->axis, light, d );
	VectorNormalize( d );
	MakeNormalVectors( d, r, u );
	mat4x4_t columns;
	Matrix4_Identity( columns );
	VectorCopy( d, &columns[0] );
	VectorCopy( r, &columns[4] );
	VectorCopy( u, &columns[8] );
	// After the transpose the light and its two perpendiculars are the rows, so the first
	// coordinate of a transformed direction is its component along the light.
	Matrix4_Transpose( columns, matrix );
}

static void R_SetCoordPointer( int size, int stride, const void *clientArray, int vboOffset ) {
	GL_SetTexCoordArrayMode( GL_TEXTURE_COORD_ARRAY );
	GL_CountState();
	// With a buffer bound, OpenGL reads the last argument as a byte offset into that buffer, not
	// as an address.
	if( r_bufferBound && r_back.meshVBO )
		qglTexCoordPointer( size, GL_FLOAT, stride, (const GLvoid *)(intptr_t)vboOffset );
	else
		qglTexCoordPointer( size, GL_FLOAT, stride, clientArray );
}

// A non-null programFeatures means a program will draw: environment and fog coordinates are then
// left to it and only feature bits are set. With null they are computed here into the unit's own
// array. The matrix starts as identity, and the pointer calls act on whichever unit is current.
bool R_VertexTCBase( const shaderpass_t *pass, int unit, mat4x4_t matrix, uint64_t *programFeatures ) {
	Matrix4_Identity( matrix );
	const mesh_vbo_t *vbo = r_back.meshVBO;
	switch( pass->tcgen ) {
	case TC_GEN_NONE:
		GL_SetTexCoordArrayMode( 0 );
		GL_DisableAllTexGens();
		return true;
	case TC_GEN_BASE:
		GL_DisableAllTexGens();
		R_SetCoordPointer( 2, 0, coordsArray, vbo ? vbo->stOffset : 0 );
		return true;
	case TC_GEN_LIGHTMAP: {
		// The caller stores the style for this unit beforehand; the clamp keeps it a valid index
		// for both arrays.
		const int style = std::clamp( r_back.unitLightmapStyle[unit], 0, MAX_LIGHTMAPS - 1 );
		GL_DisableAllTexGens();
		R_SetCoordPointer( 2, 0, lightmapCoordsArray[style], vbo ? vbo->lmstOffset[style] : 0 );
		return true;
	}
	case TC_GEN_ENVIRONMENT: {
		if( glState.in2DMode )
			return true;
		if( programFeatures ) {
			GL_SetTexCoordArrayMode( 0 );
			*programFeatures |= 0x40;
			return true;
		}
		const backend_entity_t *e = r_backView.currentEntity;
		vec2_t *out = tUnitCoordsArray[unit];
		if( e && !( r_backView.params & PASS_SHADOWMAP ) ) {
			vec3_t v, tmp;
			VectorSubtract( r_backView.viewOrigin, e->origin, tmp );
			R_ToEntitySpace( e, tmp, v );
			for( unsigned int j = 0; j < r_backacc.vertCount; j++ ) {
				vec3_t d;
				VectorSubtract( v, vertsArray[j], d );
				VectorNormalizeFast( d );
				const float *nrm = normalsArray[j];
				// nrm * k - d is the view direction mirrored about the normal. Its y and z parts
				// go from [-1, 1] to [0, 1], with t flipped, so a reflection straight along x
				// reads the middle of the image.
				const float k = 2.0f * DotProduct( nrm, d );
				out[j][0] = ( nrm[1] * k - d[1] ) * 0.5f + 0.5f;
				out[j][1] = 0.5f - ( nrm[2] * k - d[2] ) * 0.5f;
			}
		}
		GL_DisableAllTexGens();
		GL_SetTexCoordArrayMode( GL_TEXTURE_COORD_ARRAY );
		GL_CountState();
		qglTexCoordPointer( 2, GL_FLOAT, 0, out );
		return true;
	}
	case TC_GEN_VECTOR: {
		const float *v = pass->tcgenVec;
		const GLfloat sPlane[4] = { v[0], v[1], v[2], 0 };
		const GLfloat tPlane[4] = { v[4], v[5], v[6], 0 };
		GL_SetTexCoordArrayMode( 0 );
		GL_EnableTexGen( GL_S, GL_OBJECT_LINEAR );
		GL_EnableTexGen( GL_T, GL_OBJECT_LINEAR );
		GL_EnableTexGen( GL_R, 0 );
		GL_EnableTexGen( GL_Q, 0 );
		GL_CountState( 2 );
		qglTexGenfv( GL_S, GL_OBJECT_PLANE, sPlane );
		qglTexGenfv( GL_T, GL_OBJECT_PLANE, tPlane );
		// The constant terms of the two planes go into the matrix's translation, as both planes
		// are loaded with a zero fourth term.
		matrix[12] = v[3];
		matrix[13] = v[7];
		if( programFeatures )
			*programFeatures |= 0x80;
		return false;
	}
	case TC_GEN_CELLSHADE:
		R_VertexTCCellshadeMatrix( matrix );
		[[fallthrough]];
	case TC_GEN_REFLECTION:
		if( programFeatures )
			*programFeatures |= 0xc0;
		GL_EnableTexGen( GL_S, GL_REFLECTION_MAP_ARB );
		GL_EnableTexGen( GL_T, GL_REFLECTION_MAP_ARB );
		GL_EnableTexGen( GL_R, GL_REFLECTION_MAP_ARB );
		GL_EnableTexGen( GL_Q, 0 );
		return true;
	case TC_GEN_FOG: {
		GL_DisableAllTexGens();
		if( programFeatures ) {
			GL_SetTexCoordArrayMode( 0 );
			*programFeatures |= 1ull << 32;
			return true;
		}
		const fog_t *fog = r_back.passFog;
		if( !fog || !fog->shader )
			return true;
		const float D = fog->shader->fog_dist, C = fog->shader->fog_clearDist;
		// With a clear distance of 100 and a fog distance of 600 the matrix divides by 500, so a
		// vertex 350 deep has g = 250 and s = 0.5. Equal distances would divide by zero, hence the
		// 1.
		const float range = D - C != 0.0f ? D - C : 1.0f;
		matrix[0] = matrix[5] = 1.0f / range;
		matrix[13] = 0.046875f;
		const float e = R_ViewFogPlaneDistance( fog );
		vec3_t N, W;
		float d, w;
		R_TransformFogPlanes( fog, N, &d, W, &w );
		const int axis = R_FogPlaneAxis( N );
		vec2_t *out = tUnitCoordsArray[unit];
		const bool inside = fog == r_backView.fogInView;
		for( unsigned int j = 0; j < r_backacc.vertCount; j++ ) {
			const float *p = vertsArray[j];
			const float h = ( axis < 3 ? p[axis] : DotProduct( p, N ) ) - d;
			const float g = DotProduct( p, W ) - w;
			// A viewer inside the fog gets the full depth. From outside, only the part of the
			// sight line under the plane counts: a vertex 30 below it seen from 90 above gives -30
			// / ( -30 - 90 ) = 0.25 of the depth. Vertices on or over the plane get none.
			out[j][0] = inside ? g : ( h < 0 ? g * h / ( h - e ) : 0.0f );
			out[j][1] = -h;
		}
		GL_SetTexCoordArrayMode( GL_TEXTURE_COORD_ARRAY );
		GL_CountState();
		qglTexCoordPointer( 2, GL_FLOAT, 0, out );
		return false;
	}
	case TC_GEN_SVECTORS:
		GL_DisableAllTexGens();
		R_SetCoordPointer( 4, 0, sVectorsArray, vbo ? vbo->sVectorsOffset : 0 );
		return true;
	case TC_GEN_PROJECTION: {
		static const GLfloat planes[4][4] = { { 1, 0, 0, 0 }, { 0, 1, 0, 0 }, { 0, 0, 1, 0 }, { 0, 0, 0, 1 } };
		mat4x4_t bias;
		Matrix4_Identity( bias );
		// Clip coordinates of -1 to 1 become 0 to 1, as x * 0.5 + 0.5. The four unit planes pass
		// the vertex position through unchanged, so the matrix does all the projecting.
		Matrix4_Translate( bias, 0.5f, 0.5f, 0.5f );
		Matrix4_Scale( bias, 0.5f, 0.5f, 0.5f );
		Matrix4_Multiply( bias, r_backView.worldviewProjectionMatrix, matrix );
		if( programFeatures )
			*programFeatures |= 0x80;
		GL_SetTexCoordArrayMode( 0 );
		const GLenum coords[4] = { GL_S, GL_T, GL_R, GL_Q };
		for( int k = 0; k < 4; k++ ) {
			GL_EnableTexGen( coords[k], GL_OBJECT_LINEAR );
			qglTexGenfv( coords[k], GL_OBJECT_PLANE, planes[k] );
		}
		return false;
	}
	case TC_GEN_SHADOWMAP: {
		GL_SetTexCoordArrayMode( 0 );
		GL_DisableAllTexGens();
		const shadowgroup_t *group = (const shadowgroup_t *)r_back.shadowGroup;
		// The object matrix acts first, then the group's. The group must be current in r_back
		// before this runs, otherwise the matrix stays identity.
		if( group )
			Matrix4_Multiply( group->textureMatrix, r_backView.objectMatrix, matrix );
		return false;
	}
	case TC_GEN_NORMAL:
		// Halves the 3x3 part and leaves the rest, so with the shift of 0.5 a normal component of
		// -1 reads 0 and 1 reads 1.
		for( int k : { 0, 1, 2, 4, 5, 6, 8, 9, 10 } )
			matrix[k] *= 0.5f;
		matrix[12] += 0.5f;
		matrix[13] += 0.5f;
		matrix[14] += 0.5f;
		GL_DisableAllTexGens();
		R_SetCoordPointer( 3, 16, normalsArray, vbo ? vbo->normalsOffset : 0 );
		return false;
	default:
		return false;
	}
}

// Each modifier is combined with what is already in result, so their order in the pass matters.
void R_ApplyTCMods( const shaderpass_t *pass, mat4x4_t result ) {
	const float T = r_back.shaderTime;
	for( int i = 0; i < pass->numtcmods; i++ ) {
		const tcmod_t *m = &pass->tcmods[i];
		const float *a = m->args;
		switch( m->type ) {
		case TC_MOD_SCALE:
			Matrix4_Scale2D( result, a[0], a[1] );
			break;
		case TC_MOD_SCROLL: {
			float ds = a[0] * T, dt = a[1] * T;
			// Keeping just the fraction stops the offset from growing with time and losing float
			// precision: 2.75 becomes 0.75 and -0.25 also 0.75. Distortion programs get the
			// unwrapped offset.
			if( pass->program_type != GLSL_PROGRAM_TYPE_DISTORTION ) {
				ds -= std::floor( ds );
				dt -= std::floor( dt );
			}
			Matrix4_Translate2D( result, ds, dt );
			break;
		}
		case TC_MOD_ROTATE: {
			const float s = R_FastSin( T * a[0] ), c = R_FastSin( T * a[0] + 0.25f );
			mat4x4_t r, tmp;
			Matrix4_Identity( r );
			r[0] = c; r[1] = s; r[4] = -s; r[5] = c;
			// The translation keeps the image's centre fixed: (0.5, 0.5) maps to itself at any
			// angle.
			r[12] = ( s - c + 1.0f ) * 0.5f;
			r[13] = -( s + c - 1.0f ) * 0.5f;
			// The product goes through tmp because result is also an input.
			Matrix4_Multiply2D( r, result, tmp );
			Matrix4_Copy2D( tmp, result );
			break;
		}
		case TC_MOD_TRANSFORM: {
			mat4x4_t r, tmp;
			Matrix4_Identity( r );
			// Gives s' = a[0] s + a[3] t + a[4] and t' = a[2] s + a[1] t + a[5]; note that the
			// second argument is on the diagonal.
			r[0] = a[0]; r[1] = a[2]; r[4] = a[3]; r[5] = a[1];
			r[12] = a[4]; r[13] = a[5];
			Matrix4_Multiply2D( r, result, tmp );
			Matrix4_Copy2D( tmp, result );
			break;
		}
		case TC_MOD_TURB: {
			// The turbulence program receives amplitude and phase as uniforms instead, so applying
			// them here would count them twice.
			if( pass->program_type == GLSL_PROGRAM_TYPE_TURBULENCE )
				break;
			const float x = T * a[3] + a[2];
			Matrix4_Scale2D( result, ( R_FastSin( x ) * a[1] + a[0] ) * 0.25f + 1.0f,
				( R_FastSin( x + 0.25f ) * a[1] + a[0] ) * 0.25f + 1.0f );
			break;
		}
		case TC_MOD_STRETCH: {
			const float v = a[1] + a[2] * R_TableEval( R_TableForFunc( (unsigned int)a[0] ), T * a[4] + a[3] );
			// The coordinates scale by the inverse of the wave: v = 2 gives p = 0.5 and a shift of
			// 0.25, which makes the image twice as large about its centre. At v = 0 the image is
			// left unstretched.
			const float p = v != 0.0f ? 1.0f / v : 1.0f;
			Matrix4_Stretch2D( result, p, 0.5f - 0.5f * p );
			break;
		}
		default:
			break;
		}
	}
}
