// Planes of the shared maths: classification, construction, snapping and box sides.
#include <gtest/gtest.h>

#include "gameshared/q_shared.h"

// Checks how planes are classified, built from points, compared, snapped to axes and tested
// against boxes. A helper builds planes with their sign bits and type filled in, and the box tests
// depend on both being consistent with the normal. Box sides are first checked on known planes and
// then against a plain test of all eight corners.
static plane_t MakePlane( float x, float y, float z, float dist ) {
	plane_t p = {};
	VectorSet( p.normal, x, y, z );
	p.dist = dist;
	// Sign bits and type are both derived from the normal, so it has to be set before them.
	p.signbits = (int16_t)SignbitsForPlane( &p );
	p.type = (int16_t)PlaneTypeForNormal( p.normal );
	return p;
}

TEST( QMathPlanes, BoxOnPlaneSideKnownBoxes ) {
	const vec3_t mins = { -1, -1, -1 }, maxs = { 1, 1, 1 };
	struct Case { const char *what; plane_t plane; int side; };
	// The side is a bit mask: 1 for a corner in front, 2 for one behind, 3 for both. A distance
	// equal to dist counts as in front, so the plane z = 1 has the top corners in front and the
	// bottom ones behind, giving 3, while z = -1 has nothing behind and gives 1.
	const Case cases[] = {
		{ "z = 0 cuts it", MakePlane( 0, 0, 1, 0 ), 3 },
		{ "z = -2 below it", MakePlane( 0, 0, 1, -2 ), 1 },
		{ "z = 2 above it", MakePlane( 0, 0, 1, 2 ), 2 },
		{ "touching the top face counts as both", MakePlane( 0, 0, 1, 1 ), 3 },
		{ "touching the bottom face is in front", MakePlane( 0, 0, 1, -1 ), 1 },
		{ "flipped normal", MakePlane( 0, 0, -1, 2 ), 2 },
		{ "diagonal far away", MakePlane( -0.577350f, 0.577350f, -0.577350f, 5 ), 2 },
		{ "diagonal through a corner region", MakePlane( 0.577350f, -0.577350f, 0.577350f, 1.5f ), 3 },
	};
	for( const Case &c : cases )
		EXPECT_EQ( BoxOnPlaneSide( mins, maxs, &c.plane ), c.side ) << c.what;
}

TEST( QMathPlanes, BoxOnPlaneSideAgreesWithAllCornersForEverySignbits ) {
	int seed = 3;
	// Q_rand gives 0 to 32767, so the values run from -16 to just under 16 in steps of 1/1024.
	const auto rnd = [&]() { return ( Q_rand( &seed ) - 16384 ) / 1024.0f; };
	int seen[8] = {};
	for( int i = 0; i < 4000; i++ ) {
		vec3_t n = { rnd(), rnd(), rnd() }, a = { rnd(), rnd(), rnd() }, b = { rnd(), rnd(), rnd() };
		if( VectorNormalize( n ) == 0 )
			continue;
		vec3_t mins, maxs;
		// The random points a and b are not ordered, so the box is grown around them; that keeps
		// mins at or below maxs on each axis.
		ClearBounds( mins, maxs );
		AddPointToBounds( a, mins, maxs );
		AddPointToBounds( b, mins, maxs );
		const plane_t plane = MakePlane( n[0], n[1], n[2], rnd() * 0.5f );
		seen[plane.signbits]++;

		vec3_t corners[8];
		BuildBoxPoints( corners, vec3_origin, mins, maxs );
		bool front = false, back = false;
		// The slow reference: each corner goes in front or behind by the same inclusive rule, and
		// the two flags make up the expected mask.
		for( const vec3_t &c : corners ) {
			const float d = DotProduct( plane.normal, c );
			front |= d >= plane.dist;
			back |= d < plane.dist;
		}
		EXPECT_EQ( BoxOnPlaneSide( mins, maxs, &plane ), ( front ? 1 : 0 ) | ( back ? 2 : 0 ) ) << i;
	}
	// An even spread would give about 500 planes for each of the eight sign patterns. The lower
	// limit makes sure that no pattern goes almost untested.
	for( int s = 0; s < 8; s++ )
		EXPECT_GT( seen[s], 100 ) << "signbits " << s;
}

TEST( QMathPlanes, CategorizeTypesAndSnapsAxes ) {
	struct Case { const char *what; vec3_t in, out; int type, signbits; };
	// Bit i of signbits stands for a negative component i, so minus y gives 2 and minus z gives 4.
	// In the fourth row the -0.5 is cleared by the snap before the signs are taken, so the result
	// is 4 and not 5. Only an axis pointing the positive way gets an axial type.
	static const Case cases[] = {
		{ "minus y keeps its normal, non-axial type", { 0, -1, 0 }, { 0, -1, 0 }, PLANE_NONAXIAL, 2 },
		{ "plus z", { 0, 0, 1 }, { 0, 0, 1 }, PLANE_Z, 0 },
		{ "x of 1 snaps the rest", { 1, -0.25f, 0.5f }, { 1, 0, 0 }, PLANE_X, 0 },
		{ "a later -1 keeps the earlier sign bit out", { -0.5f, 0, -1 }, { 0, 0, -1 }, PLANE_NONAXIAL, 4 },
		{ "slanted", { 0.6f, -0.8f, 0 }, { 0.6f, -0.8f, 0 }, PLANE_NONAXIAL, 2 },
	};
	for( const Case &c : cases ) {
		plane_t p = {};
		VectorCopy( c.in, p.normal );
		CategorizePlane( &p );
		EXPECT_TRUE( VectorCompare( p.normal, c.out ) ) << c.what;
		EXPECT_EQ( p.type, c.type ) << c.what;
		EXPECT_EQ( p.signbits, c.signbits ) << c.what;
	}
	const vec3_t nx = { 1, 0, 0 }, ny = { 0.2f, 1, 0 }, nz = { 0, 0, 1 }, skew = { 0.6f, 0.8f, 0 };
	EXPECT_EQ( PlaneTypeForNormal( nx ), PLANE_X );
	EXPECT_EQ( PlaneTypeForNormal( ny ), PLANE_Y );
	EXPECT_EQ( PlaneTypeForNormal( nz ), PLANE_Z );
	EXPECT_EQ( PlaneTypeForNormal( skew ), PLANE_NONAXIAL );
}

TEST( QMathPlanes, FromPointsCompareAndSnap ) {
	// p2 - p0 is (64, 0, 0) and p1 - p0 is (0, 64, 0), so the cross product in this order is (0,
	// 0, 4096). The opposite order of points would flip the plane.
	const vec3_t pts[3] = { { 0, 0, 64 }, { 0, 64, 64 }, { 64, 0, 64 } };
	plane_t p = {};
	PlaneFromPoints( pts, &p );
	EXPECT_FLOAT_EQ( p.normal[2], 1 ) << "(p2 - p0) x (p1 - p0) points up";
	EXPECT_FLOAT_EQ( p.dist, 64 );

	// These values bracket the tolerances: a normal component may differ by 0.000009 but not by
	// 0.00002, and a distance by 0.009 but not by 0.02.
	const vec3_t n1 = { 0, 0, 1 }, n2 = { 0.000009f, 0, 1 }, n3 = { 0.00002f, 0, 1 };
	EXPECT_TRUE( ComparePlanes( n1, 64, n2, 64.009f ) );
	EXPECT_FALSE( ComparePlanes( n1, 64, n3, 64 ) );
	EXPECT_FALSE( ComparePlanes( n1, 64, n1, 64.02f ) );

	// One component close enough to 1 turns the whole normal into that axis, clearing the 0.001.
	// The distance is 0.005 from 64 and goes to the whole number.
	vec3_t n = { 0.999995f, 0.001f, 0 };
	float dist = 63.995f;
	SnapPlane( n, &dist );
	const vec3_t x = { 1, 0, 0 };
	EXPECT_TRUE( VectorCompare( n, x ) );
	EXPECT_EQ( dist, 64 );

	vec3_t m = { 0.7f, -0.999999f, 0 };
	float d2 = -10.5f;
	SnapPlane( m, &d2 );
	EXPECT_EQ( m[1], -1 );
	EXPECT_EQ( m[0], 0 );
	EXPECT_EQ( d2, -10.5f ) << "half way between integers is left alone";
	float d3 = -2.995f;
	SnapPlane( m, &d3 );
	EXPECT_EQ( d3, -3 );
}
