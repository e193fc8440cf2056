// Biquadratic Bezier patches: the subdivision a control grid needs for a tolerance, and the
// evaluation of the grid into points, for collision facets and drawable meshes alike.
#include <algorithm>

#include "gameshared/q_patch.h"

static bool Patch_PointIsFinite( const vec_t *p ) {
	return std::isfinite( p[0] ) && std::isfinite( p[1] ) && std::isfinite( p[2] );
}

static int Patch_FlatnessTestDepth( float maxflat2, const vec_t *p1, const vec_t *p2, const vec_t *p3, int depth ) {
	vec3_t d, v, t;
	VectorSubtract( p3, p1, d );
	if( VectorNormalize( d ) == 0 )
		return 0;

	// the control point's deviation from the chord
	VectorSubtract( p2, p1, v );
	VectorMA( v, -DotProduct( v, d ), d, t );
	if( maxflat2 > DotProduct( t, t ) || depth >= PATCH_MAX_FLATNESS_LEVEL )
		return 0;

	vec3_t m1, m2, m;
	VectorAvg( p1, p2, m1 );
	VectorAvg( p2, p3, m2 );
	VectorAvg( m1, m2, m );
	const int ft0 = Patch_FlatnessTestDepth( maxflat2, p1, m1, m, depth + 1 );
	// when the first half already needs every level left, the second can not need more:
	// skipping it keeps a curve that never flattens from costing 2^16 calls
	if( ft0 >= PATCH_MAX_FLATNESS_LEVEL - ( depth + 1 ) )
		return 1 + ft0;
	const int ft1 = Patch_FlatnessTestDepth( maxflat2, m, m2, p3, depth + 1 );
	return 1 + std::max( ft0, ft1 );
}

int Patch_FlatnessTest( float maxflat2, const vec_t *point0, const vec_t *point1, const vec_t *point2 ) {
	// a malformed map must not recurse without end: non-finite curves count as flat
	if( !Patch_PointIsFinite( point0 ) || !Patch_PointIsFinite( point1 ) || !Patch_PointIsFinite( point2 ) )
		return 0;
	return Patch_FlatnessTestDepth( maxflat2, point0, point1, point2, 0 );
}

void Patch_GetFlatness( float maxflat, const vec_t *points, int comp, const int *patch_cp, int *flat ) {
	const float maxflat2 = maxflat * maxflat;
	const int width = patch_cp[0], height = patch_cp[1];
	const auto point = [&]( int row, int col ) { return points + ( (size_t)row * width + col ) * comp; };

	flat[0] = flat[1] = 0;
	for( int v = 0; v < height - 1; v += 2 ) {
		for( int u = 0; u < width - 1; u += 2 ) {
			for( int k = 0; k < 3; k++ ) {
				// row v + k of the sub-patch, then its column u + k
				const int row = Patch_FlatnessTest( maxflat2, point( v + k, u ), point( v + k, u + 1 ), point( v + k, u + 2 ) );
				flat[0] = std::max( flat[0], row );
				const int col = Patch_FlatnessTest( maxflat2, point( v, u + k ), point( v + 1, u + k ), point( v + 2, u + k ) );
				flat[1] = std::max( flat[1], col );
			}
		}
	}
}

void Patch_Evaluate_QuadricBezier( float t, const vec_t *point0, const vec_t *point1, const vec_t *point2,
	vec_t *out, int comp ) {
	const float qt = t * t;
	const float dt = 2.0f * t, tt = 1.0f - dt + qt, tt2 = dt - 2.0f * qt;
	for( int i = 0; i < comp; i++ )
		out[i] = point0[i] * tt + point1[i] * tt2 + point2[i] * qt;
}

void Patch_Evaluate( const vec_t *p, const int *numcp, const int *tess, vec_t *dest, int comp ) {
	const int width = numcp[0], height = numcp[1];
	const int numU = width / 2, numV = height / 2;
	const int rowLength = numU * tess[0] + 1;
	const float stepU = 1.0f / tess[0], stepV = 1.0f / tess[1];
	const auto point = [&]( int row, int col ) { return p + ( (size_t)row * width + col ) * comp; };

	assert( comp > 0 && comp <= PATCH_MAX_COMPONENTS );
	vec_t column[3 * PATCH_MAX_COMPONENTS]; // the three intermediate points of one output row
	for( int i = 0; i < numV; i++ ) {
		const int rows = tess[1] + ( i == numV - 1 ? 1 : 0 );
		for( int j = 0; j < numU; j++ ) {
			const int cols = tess[0] + ( j == numU - 1 ? 1 : 0 );
			float v = 0;
			for( int y = 0; y < rows; y++, v += stepV ) {
				for( int k = 0; k < 3; k++ )
					Patch_Evaluate_QuadricBezier( v, point( 2 * i, 2 * j + k ), point( 2 * i + 1, 2 * j + k ),
						point( 2 * i + 2, 2 * j + k ), &column[(size_t)k * comp], comp );
				vec_t *out = dest + ( (size_t)( i * tess[1] + y ) * rowLength + (size_t)j * tess[0] ) * comp;
				float u = 0;
				for( int x = 0; x < cols; x++, u += stepU, out += comp )
					Patch_Evaluate_QuadricBezier( u, &column[0], &column[comp], &column[(size_t)2 * comp], out, comp );
			}
		}
	}
}
