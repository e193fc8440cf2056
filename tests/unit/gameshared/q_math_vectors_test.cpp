// Direction bytes, normalising, frames, projections and bounds of the shared maths.
#include <gtest/gtest.h>

#include <cmath>

#include "gameshared/q_shared.h"

// Checks the table of unit directions and its byte encoding, latitude and longitude bytes, exact
// and fast normalising, frames built from one direction, rotations, projections and bounds. A
// direction travels as its table index and comes back as the table entry, which works because the
// entries are distinct unit vectors. Random inputs start from fixed seeds, so each run sees the
// same values. Results that float holds exactly are compared with a tolerance of 0.
static void ExpectVecNear( const float *got, float x, float y, float z, float tol, const char *what ) {
	EXPECT_NEAR( got[0], x, tol ) << what;
	EXPECT_NEAR( got[1], y, tol ) << what;
	EXPECT_NEAR( got[2], z, tol ) << what;
}

TEST( QMathDirs, TableHoldsTheKnownDirectionsInPlace ) {
	ExpectVecNear( bytedirs[0], -0.525731f, 0, 0.850651f, 1e-6f, "first" );
	ExpectVecNear( bytedirs[1], -0.442863f, 0.238856f, 0.864188f, 1e-6f, "second" );
	// The encoding tests rely on this place: straight up must encode as 5.
	ExpectVecNear( bytedirs[5], 0, 0, 1, 0, "sixth" );
	ExpectVecNear( bytedirs[161], -0.688191f, -0.587785f, -0.425325f, 1e-6f, "last" );
	for( int i = 0; i < NUMVERTEXNORMALS; i++ ) {
		EXPECT_NEAR( VectorLength( bytedirs[i] ), 1.0f, 2e-6f ) << i;
		// Each pair is compared once. A dot product below 0.99 means more than 8 degrees apart, so
		// the nearest entry to a table direction is clearly that direction itself.
		for( int j = 0; j < i; j++ )
			EXPECT_LT( DotProduct( bytedirs[i], bytedirs[j] ), 0.99f ) << i << " and " << j << " coincide";
	}
}

TEST( QMathDirs, EveryEntryTravelsAsItsOwnByte ) {
	for( int i = 0; i < NUMVERTEXNORMALS; i++ ) {
		// An entry has a dot product of about 1 with itself and less than 0.99 with the others, so
		// the search has to return its own index.
		EXPECT_EQ( DirToByte( bytedirs[i] ), i );
		vec3_t back;
		ByteToDir( i, back );
		EXPECT_TRUE( VectorCompare( back, bytedirs[i] ) ) << i;
	}
}

TEST( QMathDirs, NoDirectionAndBadBytes ) {
	const vec3_t up = { 0, 0, 1 }, zero = { 0, 0, 0 };
	EXPECT_EQ( DirToByte( up ), 5 );
	// One past the last index means no direction. It is given for a null pointer and for a zero
	// vector, and decodes to the zero vector below.
	EXPECT_EQ( DirToByte( nullptr ), NUMVERTEXNORMALS );
	EXPECT_EQ( DirToByte( zero ), NUMVERTEXNORMALS );
	for( int b : { NUMVERTEXNORMALS, -1, 100000 } ) {
		// The output starts with other values, so the check fails if a bad byte leaves it
		// unwritten.
		vec3_t dir = { 1, 2, 3 };
		ByteToDir( b, dir );
		EXPECT_TRUE( VectorCompare( dir, vec3_origin ) ) << b;
	}
	// a direction between entries goes to the nearest one
	vec3_t tilted = { 0.01f, 0.02f, 1 };
	EXPECT_EQ( DirToByte( tilted ), 5 );
}

TEST( QMathDirs, NormToLatLongTruncatesAndWraps ) {
	struct Case { const char *what; vec3_t n; int lat, lng; };
	// The first byte is the angle from +z and the second the angle around z, at 255 steps a turn
	// with the fraction cut off. 90 degrees is 63.75 and gives 63; -90 gives -63, which wraps to
	// 193 in a byte. Straight down is 128, although 127.5 would be cut to 127.
	static const Case cases[] = {
		{ "down", { 0, 0, -1 }, 128, 0 },
		{ "up", { 0, 0, 1 }, 0, 0 },
		{ "forward", { 1, 0, 0 }, 63, 0 },
		{ "right wraps the negative angle", { 0, -1, 0 }, 63, 193 },
		{ "back", { -1, 0, 0 }, 63, 127 },
	};
	for( const Case &c : cases ) {
		uint8_t ll[2];
		NormToLatLong( c.n, ll );
		EXPECT_EQ( ll[0], c.lat ) << c.what;
		EXPECT_EQ( ll[1], c.lng ) << c.what;
	}
	const vec3_t bad = { NAN, 1, 0 };
	uint8_t ll[2];
	NormToLatLong( bad, ll ); // defined, whatever it gives
}

TEST( QMathNormalize, LengthsAndZeroVectors ) {
	vec3_t v = { 3, 0, 4 };
	EXPECT_FLOAT_EQ( VectorNormalize( v ), 5 );
	ExpectVecNear( v, 0.6f, 0, 0.8f, 1e-7f, "normalised in place" );

	// out starts at 9 to show that the zero result is really written and not just left over.
	vec3_t zero = { 0, 0, 0 }, out = { 9, 9, 9 };
	EXPECT_EQ( VectorNormalize( zero ), 0 );
	EXPECT_TRUE( VectorCompare( zero, vec3_origin ) );
	EXPECT_EQ( VectorNormalize2( zero, out ), 0 );
	EXPECT_TRUE( VectorCompare( out, vec3_origin ) );

	const vec3_t in = { 0, -2, 0 };
	EXPECT_FLOAT_EQ( VectorNormalize2( in, out ), 2 );
	ExpectVecNear( out, 0, -1, 0, 0, "into out" );

	// The return value is the length, sqrt(4) = 2, and not its square.
	vec4_t q = { 1, 1, 1, 1 };
	EXPECT_FLOAT_EQ( Vector4Normalize( q ), 2 );
	EXPECT_FLOAT_EQ( q[3], 0.5f );
	vec4_t q0 = { 0, 0, 0, 0 };
	EXPECT_EQ( Vector4Normalize( q0 ), 0 );
}

TEST( QMathNormalize, FastFormsStayCloseToTheTrueOnes ) {
	// The reciprocal root of 0 would be infinite; it is expected to be 0, which lets a zero vector
	// stay zero in the fast normalisation.
	EXPECT_EQ( Q_RSqrt( 0 ), 0 );
	// The product with the true root is 1 when exact, so a single tolerance measures the relative
	// error from 1e-6 up to 1e10.
	for( float x : { 1e-6f, 0.25f, 1.0f, 2.0f, 1000.0f, 1e10f } )
		EXPECT_NEAR( Q_RSqrt( x ) * std::sqrt( x ), 1.0f, 2e-3f ) << x;

	// a spread of directions and scales
	int seed = 7;
	for( int i = 0; i < 200; i++ ) {
		vec3_t v;
		for( float &c : v )
			c = ( Q_rand( &seed ) - 16384 ) * 0.01f;
		if( VectorCompare( v, vec3_origin ) )
			continue;
		vec3_t exact;
		// The exact result is taken first because the fast form overwrites v. That form returns a
		// pointer to the vector it was given, not a length.
		VectorNormalize2( v, exact );
		EXPECT_EQ( VectorNormalizeFast( v ), &v[0] );
		ExpectVecNear( v, exact[0], exact[1], exact[2], 2e-3f, "fast" );
	}
	vec3_t zero = { 0, 0, 0 };
	VectorNormalizeFast( zero );
	EXPECT_TRUE( VectorCompare( zero, vec3_origin ) );
}

TEST( QMathNormalize, ColorNormalizeScalesOnlyBrightColours ) {
	// The factor returned is 1 over the largest component when that exceeds 1: bright has 2 and is
	// halved. The largest of dim is exactly 1, so it is copied with a factor of 1.
	const vec3_t bright = { 2, 1, 0.5f }, dim = { 0.5f, 1, 0.25f };
	vec3_t out;
	EXPECT_FLOAT_EQ( ColorNormalize( bright, out ), 0.5f );
	ExpectVecNear( out, 1, 0.5f, 0.25f, 0, "bright" );
	EXPECT_FLOAT_EQ( ColorNormalize( dim, out ), 1 );
	ExpectVecNear( out, 0.5f, 1, 0.25f, 0, "dim" );
}

TEST( QMathFrames, NormalVectorsAreOrthonormal ) {
	int seed = 11;
	for( int i = 0; i < 100; i++ ) {
		vec3_t f;
		for( float &c : f )
			c = (float)( Q_rand( &seed ) - 16384 );
		// The frame functions are given a unit vector here, so f is normalised first, and a zero
		// vector, which has no direction, is skipped.
		if( VectorNormalize( f ) == 0 )
			continue;
		vec3_t r, u, p;
		MakeNormalVectors( f, r, u );
		EXPECT_NEAR( DotProduct( r, f ), 0, 1e-5f );
		EXPECT_NEAR( DotProduct( u, f ), 0, 1e-5f );
		EXPECT_NEAR( DotProduct( u, r ), 0, 1e-5f );
		EXPECT_NEAR( VectorLength( r ), 1, 1e-5f );
		EXPECT_NEAR( VectorLength( u ), 1, 1e-5f );

		PerpendicularVector( p, f );
		EXPECT_NEAR( DotProduct( p, f ), 0, 1e-5f );
		EXPECT_NEAR( VectorLength( p ), 1, 1e-5f );

		mat3_t axis;
		NormalVectorToAxis( f, axis );
		// Row 0 must be the given direction bit for bit; the other two rows only have to be at
		// right angles to it and to each other.
		EXPECT_TRUE( VectorCompare( &axis[0], f ) );
		EXPECT_NEAR( DotProduct( &axis[0], &axis[3] ), 0, 1e-5f );
		EXPECT_NEAR( DotProduct( &axis[0], &axis[6] ), 0, 1e-5f );
		EXPECT_NEAR( DotProduct( &axis[3], &axis[6] ), 0, 1e-5f );
	}
	// Every level direction is at right angles to straight up, so the other rows could be chosen
	// freely. The test fixes them as exactly x and y.
	const vec3_t up = { 0, 0, 1 };
	mat3_t axis;
	NormalVectorToAxis( up, axis );
	ExpectVecNear( &axis[3], 1, 0, 0, 0, "vertical: second row" );
	ExpectVecNear( &axis[6], 0, 1, 0, 0, "vertical: third row" );
}

TEST( QMathFrames, RotationIsRightHanded ) {
	struct Case { const char *what; vec3_t axis, point; float degrees; vec3_t expect; };
	// The turn is counter-clockwise when seen from the tip of the axis. The component along the
	// axis is kept, as the 4 in the half turn shows.
	static const Case cases[] = {
		{ "x to y about z", { 0, 0, 1 }, { 1, 0, 0 }, 90, { 0, 1, 0 } },
		{ "y to z about x", { 1, 0, 0 }, { 0, 1, 0 }, 90, { 0, 0, 1 } },
		{ "z to x about y", { 0, 1, 0 }, { 0, 0, 1 }, 90, { 1, 0, 0 } },
		{ "half turn", { 0, 0, 1 }, { 2, 3, 4 }, 180, { -2, -3, 4 } },
		{ "point on the axis stays", { 0, 0, 1 }, { 0, 0, 5 }, 37, { 0, 0, 5 } },
	};
	for( const Case &c : cases ) {
		vec3_t out;
		RotatePointAroundVector( out, c.axis, c.point, c.degrees );
		ExpectVecNear( out, c.expect[0], c.expect[1], c.expect[2], 1e-5f, c.what );
	}
}

TEST( QMathFrames, ProjectionsAndDistanceToSegment ) {
	// n has unit length, since 0.36 + 0.64 = 1. The distance of p along it is 0.6 + 2.4 = 3, and
	// taking away 3 * n leaves (-0.8, 2, 0.6).
	const vec3_t n = { 0.6f, 0, 0.8f }, p = { 1, 2, 3 };
	vec3_t out;
	ProjectPointOntoPlane( out, p, n );
	EXPECT_NEAR( DotProduct( out, n ), 0, 1e-6f ) << "onto the plane through the origin";
	ExpectVecNear( out, 1 - 1.8f, 2, 3 - 2.4f, 1e-6f, "along the normal" );

	const vec3_t start = { 1, 1, 0 }, dir = { 1, 0, 0 };
	// p - start is (0, 1, 3), at right angles to dir, so the projection falls on start itself.
	ProjectPointOntoVector( p, start, dir, out );
	ExpectVecNear( out, 1, 1, 0, 0, "onto the line y = 1" );

	const vec3_t a = { 0, 0, 0 }, b = { 10, 0, 0 };
	struct Case { const char *what; vec3_t p; float d2; };
	// dir from above is also the unit vector from a to b, which the call takes separately. Beyond
	// the ends the distance is measured to the end point: from (13, 4, 0) to b it is 9 + 16 = 25.
	static const Case cases[] = {
		{ "beside the middle", { 5, 3, 0 }, 9 },
		{ "past b", { 13, 4, 0 }, 25 },
		{ "before a", { -3, 0, 4 }, 25 },
		{ "on the segment", { 7, 0, 0 }, 0 },
	};
	for( const Case &c : cases )
		EXPECT_FLOAT_EQ( DistanceFromLineSquared( c.p, a, b, dir ), c.d2 ) << c.what;
}

TEST( QMathBounds, GrowIntersectAndMeasure ) {
	vec3_t mins, maxs;
	// The bounds must be cleared first; otherwise the uninitialised values would take part in the
	// comparisons with the first point.
	ClearBounds( mins, maxs );
	const vec3_t p1 = { 1, -2, 3 }, p2 = { -1, 5, 2 };
	AddPointToBounds( p1, mins, maxs );
	EXPECT_TRUE( VectorCompare( mins, p1 ) && VectorCompare( maxs, p1 ) ) << "the first point sets both";
	AddPointToBounds( p2, mins, maxs );
	ExpectVecNear( mins, -1, -2, 2, 0, "mins" );
	ExpectVecNear( maxs, 1, 5, 3, 0, "maxs" );

	const vec3_t amin = { 0, 0, 0 }, amax = { 1, 1, 1 };
	struct Box { const char *what; vec3_t mins, maxs; bool hit; };
	static const Box boxes[] = {
		{ "overlap", { 0.5f, 0.5f, 0.5f }, { 2, 2, 2 }, true },
		{ "touching counts", { 1, 0, 0 }, { 2, 1, 1 }, true },
		{ "apart on z", { 0, 0, 1.01f }, { 1, 1, 2 }, false },
	};
	for( const Box &b : boxes )
		EXPECT_EQ( BoundsIntersect( amin, amax, b.mins, b.maxs ), b.hit ) << b.what;

	// The nearest box point to corner is (1, 1, 1), at a squared distance of 2, so a radius of 1.4
	// with its square of 1.96 falls short. face is exactly 2 away, and touching counts as a hit.
	const vec3_t inside = { 0.5f, 0.5f, 0.5f }, corner = { 2, 2, 1 }, face = { 0.5f, 3, 0.5f };
	EXPECT_TRUE( BoundsAndSphereIntersect( amin, amax, inside, 0 ) );
	EXPECT_TRUE( BoundsAndSphereIntersect( amin, amax, corner, std::sqrt( 2.0f ) + 1e-5f ) );
	EXPECT_FALSE( BoundsAndSphereIntersect( amin, amax, corner, 1.4f ) );
	EXPECT_TRUE( BoundsAndSphereIntersect( amin, amax, face, 2 ) );
	EXPECT_FALSE( BoundsAndSphereIntersect( amin, amax, face, 1.99f ) );

	// The larger absolute value on each axis counts: 3, 4 and 12, giving sqrt(9 + 16 + 144) = 13.
	const vec3_t rmin = { -3, -1, -12 }, rmax = { 1, 4, 2 };
	EXPECT_FLOAT_EQ( RadiusFromBounds( rmin, rmax ), 13 );
}

TEST( QMathBounds, BoxPointsComeInTheirOrder ) {
	const vec3_t org = { 10, 20, 30 }, mins = { -1, -2, -3 }, maxs = { 1, 2, 3 };
	vec3_t p[8];
	BuildBoxPoints( p, org, mins, maxs );
	// The first two points are the opposite corners at mins and maxs. The next three keep the
	// smaller x and the last three the larger, so the index is not a simple bit pattern of the
	// axes.
	static const float expect[8][3] = {
		{ 9, 18, 27 }, { 11, 22, 33 }, { 9, 18, 33 }, { 9, 22, 27 },
		{ 9, 22, 33 }, { 11, 22, 27 }, { 11, 18, 33 }, { 11, 18, 27 },
	};
	for( int i = 0; i < 8; i++ )
		ExpectVecNear( p[i], expect[i][0], expect[i][1], expect[i][2], 0, "corner" );
}

TEST( QMathVectors, FunctionFormsMatchTheInlineOnes ) {
	// The results are exact in float. For the first one, 1 - 8 = -7, 2 + 10 = 12 and 3 + 1 = 4.
	const vec3_t a = { 1, 2, 3 }, b = { -4, 5, 0.5f };
	vec3_t out;
	_VectorMA( a, 2, b, out );
	ExpectVecNear( out, -7, 12, 4, 0, "ma" );
	EXPECT_FLOAT_EQ( _DotProduct( a, b ), 7.5f );
	_VectorSubtract( a, b, out );
	ExpectVecNear( out, 5, -3, 2.5f, 0, "subtract" );
	_VectorAdd( a, b, out );
	ExpectVecNear( out, -3, 7, 3.5f, 0, "add" );
	_VectorCopy( a, out );
	EXPECT_TRUE( VectorCompare( a, out ) );
	CrossProduct( a, b, out );
	ExpectVecNear( out, 1 - 15, -12 - 0.5f, 5 + 8, 0, "cross" );
}
