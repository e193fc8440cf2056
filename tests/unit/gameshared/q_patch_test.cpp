// Bezier patches: the flatness measure, its depth cap, and the evaluation of control grids.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "gameshared/q_shared.h"

// The tests follow a patch from its curves to its points. Patch_FlatnessTest says how many times
// one three-point curve must be halved to meet a tolerance, and Patch_GetFlatness gives that
// figure for each direction of a control grid. Patch_Evaluate turns a grid and a step count per
// direction into points, built on the same weights as Patch_Evaluate_QuadricBezier. Control points
// at even indices lie on the surface, and those at odd indices pull it towards them.
TEST( QPatch, FlatnessOfSingleCurves ) {
	struct Case { const char *what; vec3_t p1, p2, p3; float maxflat; int levels; };
	// The counts fit the distance of the middle point from the line through the ends. In the steep
	// row that is 64 at first, about 3.9 for a half and 1.8 for the worse quarter, all above 1;
	// the eighths fall below it, which makes 3 levels.
	static const Case cases[] = {
		{ "collinear, evenly spaced", { 0, 0, 0 }, { 8, 0, 0 }, { 16, 0, 0 }, 1, 0 },
		{ "all three equal", { 5, 5, 5 }, { 5, 5, 5 }, { 5, 5, 5 }, 1, 0 },
		{ "bulge of 20 against 16: split once", { 0, 0, 0 }, { 8, 20, 0 }, { 16, 0, 0 }, 16, 1 },
		{ "bulge of 20 against 25: flat", { 0, 0, 0 }, { 8, 20, 0 }, { 16, 0, 0 }, 25, 0 },
		{ "a steep bulge: the halves' chords tilt", { 0, 0, 0 }, { 8, 64, 0 }, { 16, 0, 0 }, 1, 3 },
	};
	// The function takes the squared tolerance, so the table's plain distance is squared here.
	for( const Case &c : cases )
		EXPECT_EQ( Patch_FlatnessTest( c.maxflat * c.maxflat, c.p1, c.p2, c.p3 ), c.levels ) << c.what;
}

TEST( QPatch, MalformedCurvesCannotRecurseWithoutEnd ) {
	const float inf = std::numeric_limits<float>::infinity();
	const vec3_t a = { 0, 0, 0 }, c = { 16, 0, 0 };
	const vec3_t bad[] = { { NAN, 0, 0 }, { 8, inf, 0 }, { 8, 0, -inf } };
	for( const vec3_t &b : bad )
		EXPECT_EQ( Patch_FlatnessTest( 1, a, b, c ), 0 ) << "non-finite points are flat";

	// a tolerance of 0 (or a huge bulge) stops at the cap
	const vec3_t big = { 8, 1e30f, 0 };
	// 1e30 is finite, but its square does not fit a float. The answer must still be the cap, not
	// the 0 given for points that are infinite themselves.
	EXPECT_EQ( Patch_FlatnessTest( 0, a, big, c ), PATCH_MAX_FLATNESS_LEVEL );
	const vec3_t bulge = { 8, 20, 0 };
	EXPECT_EQ( Patch_FlatnessTest( 0, a, bulge, c ), PATCH_MAX_FLATNESS_LEVEL );
}

// A 5 x 3 grid of 4-float points; the fourth float is a per-point attribute.
static std::vector<float> Grid5x3( float bulgeAlongRows, float bulgeAlongColumns ) {
	std::vector<float> g;
	for( int r = 0; r < 3; r++ ) {
		for( int c = 0; c < 5; c++ ) {
			// Odd columns and rows are the middle points of their curves, so raising them bends
			// the surface while the even ones stay at height 0.
			const float z = ( c % 2 ? bulgeAlongRows : 0 ) + ( r % 2 ? bulgeAlongColumns : 0 );
			// The attribute equals the point's own index, 0 to 14, so a result shows which control
			// point it came from.
			g.insert( g.end(), { c * 16.0f, r * 16.0f, z, (float)( r * 5 + c ) } );
		}
	}
	return g;
}

TEST( QPatch, GetFlatnessMeasuresEachDirection ) {
	const int cp[2] = { 5, 3 };
	struct Case { const char *what; float rows, columns; int flat0, flat1; };
	// With a tolerance of 1, a bulge of 20 over a chord of 32 measures 20, then about 4.2, then
	// 1.2 in the worst piece, and less than 1 after the third split: 3 levels.
	static const Case cases[] = {
		{ "flat grid", 0, 0, 0, 0 },
		{ "curved along the rows only", 20, 0, 3, 0 },
		{ "curved along the columns only", 0, 64, 0, 3 },
		{ "both, the larger counts", 300, 20, 4, 3 },
	};
	for( const Case &c : cases ) {
		const std::vector<float> g = Grid5x3( c.rows, c.columns );
		// Since 0 is a valid answer, starting at -1 exposes an output that was not written.
		int flat[2] = { -1, -1 };
		Patch_GetFlatness( 1, g.data(), 4, cp, flat );
		EXPECT_EQ( flat[0], c.flat0 ) << c.what;
		EXPECT_EQ( flat[1], c.flat1 ) << c.what;
	}
}

TEST( QPatch, QuadricBezierEndsAndMiddle ) {
	const float a[2] = { 0, 4 }, b[2] = { 8, 8 }, c[2] = { 16, -4 };
	float out[2];
	Patch_Evaluate_QuadricBezier( 0, a, b, c, out, 2 );
	EXPECT_EQ( out[0], a[0] );
	EXPECT_EQ( out[1], a[1] );
	Patch_Evaluate_QuadricBezier( 1, a, b, c, out, 2 );
	EXPECT_EQ( out[0], c[0] );
	EXPECT_EQ( out[1], c[1] );
	// Halfway the weights are 1/4, 1/2 and 1/4, which gives 0 + 4 + 4 = 8 and 1 + 4 - 1 = 4.
	Patch_Evaluate_QuadricBezier( 0.5f, a, b, c, out, 2 );
	EXPECT_FLOAT_EQ( out[0], a[0] / 4 + b[0] / 2 + c[0] / 4 );
	EXPECT_FLOAT_EQ( out[1], a[1] / 4 + b[1] / 2 + c[1] / 4 );
}

TEST( QPatch, EvaluateFillsTheGridWithSharedBorders ) {
	// 3 x 3, steps 2 and 2: 3 x 3 points, corners on the corner control points
	const float cp3[9 * 3] = {
		0, 0, 0,  8, 0, 4,  16, 0, 0,
		0, 8, 4,  8, 8, 8,  16, 8, 4,
		0, 16, 0, 8, 16, 4, 16, 16, 0,
	};
	const int n3[2] = { 3, 3 }, t22[2] = { 2, 2 };
	float out3[9 * 3];
	Patch_Evaluate( cp3, n3, t22, out3, 3 );
	for( int corner : { 0, 2, 6, 8 } )
		for( int k = 0; k < 3; k++ )
			EXPECT_EQ( out3[corner * 3 + k], cp3[corner * 3 + k] ) << "corner " << corner;
	EXPECT_FLOAT_EQ( out3[4 * 3 + 0], 8 );
	EXPECT_FLOAT_EQ( out3[4 * 3 + 1], 8 );
	// The corners add 0, the four edge points 4 * 4 / 8 = 2 and the centre 8 / 4 = 2.
	EXPECT_FLOAT_EQ( out3[4 * 3 + 2], 4 ) << "the middle point: edge points weigh 1/8 each, the centre 1/4";

	// 5 x 3, steps 2 and 1: 5 x 2 points, the middle column shared by both sub-patches
	const std::vector<float> g = Grid5x3( 8, 0 );
	// Each direction yields (control points - 1) / 2 * steps + 1 points: 4 / 2 * 2 + 1 = 5 and 2 /
	// 2 * 1 + 1 = 2.
	const int n5[2] = { 5, 3 }, t21[2] = { 2, 1 };
	std::vector<float> out( 5 * 2 * 4 + 4, -12345.0f ); // one guard point past the end
	Patch_Evaluate( g.data(), n5, t21, out.data(), 4 );
	EXPECT_EQ( out[5 * 2 * 4], -12345.0f ) << "nothing written past the grid";
	for( int col = 0; col < 5; col++ ) {
		const float *top = &out[col * 4];
		// With a single step across the rows, the second output row lies on the last control row,
		// at y = 32.
		const float *bottom = &out[( 5 + col ) * 4];
		EXPECT_FLOAT_EQ( top[0], col * 16.0f ) << col;
		EXPECT_FLOAT_EQ( top[1], 0 ) << col;
		EXPECT_FLOAT_EQ( bottom[1], 32 ) << col;
	}
	// the shared middle column lies on control column 2, and so does its attribute
	EXPECT_FLOAT_EQ( out[2 * 4 + 0], 32 );
	EXPECT_FLOAT_EQ( out[2 * 4 + 2], 0 );
	EXPECT_FLOAT_EQ( out[2 * 4 + 3], 2 );
	EXPECT_FLOAT_EQ( out[( 5 + 4 ) * 4 + 3], 14 ) << "last point carries the last control point's attribute";
}
