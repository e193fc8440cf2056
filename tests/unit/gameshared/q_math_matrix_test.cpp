// 3x3 axis matrices of the shared maths: products, transposes, Euler angles and frames.
#include <gtest/gtest.h>

#include "gameshared/q_shared.h"

// Checks 3x3 matrices stored as nine floats, row after row: products, transposes, conversion to
// and from Euler angles, rotation in place and frames built from points. Integer inputs are
// compared exactly, rotations within a tolerance. The orthonormality check is itself built on the
// transpose and the product, so a failure in the first test also puts the later frame checks in
// doubt.
static void ExpectMatNear( const mat3_t a, const mat3_t b, float tol, const std::string &what ) {
	for( int i = 0; i < 9; i++ )
		EXPECT_NEAR( a[i], b[i], tol ) << what << " [" << i / 3 << "][" << i % 3 << "]";
}

// The product of m and its transpose holds the dot products of the rows: squared lengths on the
// diagonal, which must be 1, and zeros elsewhere. Handedness is not tested, so a mirrored frame
// passes too.
static bool IsOrthonormal( const mat3_t m, float tol ) {
	mat3_t t, p;
	Matrix_Transpose( m, t );
	Matrix_Multiply( m, t, p );
	for( int i = 0; i < 9; i++ ) {
		if( std::fabs( p[i] - axis_identity[i] ) > tol )
			return false;
	}
	return true;
}

TEST( QMathMatrix, ProductTransposeAndTransformMayAlias ) {
	const mat3_t a = { 1, 2, 3, 4, 5, 6, 7, 8, 10 }, b = { 0, 1, 0, -1, 0, 0, 0, 0, 2 };
	// Row 0 of the product is 1 * (0, 1, 0) + 2 * (-1, 0, 0) + 3 * (0, 0, 2) = (-2, 1, 6). Small
	// integers are exact in float, hence the tolerance of 0.
	const mat3_t ab = { -2, 1, 6, -5, 4, 12, -8, 7, 20 };
	mat3_t out;
	Matrix_Multiply( a, b, out );
	ExpectMatNear( out, ab, 0, "a x b" );
	Matrix_Copy( a, out );
	// The output is also the left factor, so nothing may be stored before its row has been read:
	// with out[0] already -2, out[1] would come out as -2 instead of 1.
	Matrix_Multiply( out, b, out );
	ExpectMatNear( out, ab, 0, "a x b into a" );

	Matrix_Copy( a, out );
	Matrix_Transpose( out, out );
	const mat3_t at = { 1, 4, 7, 2, 5, 8, 3, 6, 10 };
	ExpectMatNear( out, at, 0, "transposed in place" );

	vec3_t v = { 1, -1, 2 };
	// Each result is a row of a times the old v, the first being 1 - 2 + 6 = 5. Overwriting v[0]
	// early would spoil the other two.
	Matrix_TransformVector( a, v, v );
	EXPECT_EQ( v[0], 5 );
	EXPECT_EQ( v[1], 11 );
	EXPECT_EQ( v[2], 19 );

	EXPECT_TRUE( Matrix_Compare( axis_identity, axis_identity ) );
	EXPECT_FALSE( Matrix_Compare( a, at ) );
	mat3_t id;
	Matrix_Identity( id );
	EXPECT_TRUE( Matrix_Compare( id, axis_identity ) );
}

TEST( QMathMatrix, EulerAnglesGiveBackTheAnglesOfAnAxis ) {
	// Every pitch here lies strictly between -90 and 90, where the angles can be recovered one by
	// one.
	static const float cases[][3] = {
		{ 0, 0, 0 }, { 30, 0, 0 }, { 0, 45, 0 }, { 0, 0, 60 }, { -20, 135, 10 },
		{ 45, -90, -30 }, { 80, 170, 120 }, { -85, -45, -170 }, { 10, 20, 30 },
	};
	for( const auto &c : cases ) {
		mat3_t axis;
		AnglesToAxis( c, axis );
		vec3_t back;
		Matrix_EulerAngles( axis, back );
		// AngleDelta compares around the circle, so 190 would match -170. Its own step of 360 /
		// 65536 degrees fits within the 0.01 allowed.
		for( int i = 0; i < 3; i++ )
			EXPECT_NEAR( AngleDelta( back[i], c[i] ), 0, 0.01f ) << c[0] << " " << c[1] << " " << c[2] << " [" << i << "]";
	}
	vec3_t zero;
	Matrix_EulerAngles( axis_identity, zero );
	EXPECT_EQ( zero[0], 0 );
	EXPECT_EQ( zero[1], 0 );
	EXPECT_EQ( zero[2], 0 );
}

TEST( QMathMatrix, EulerAnglesLookingStraightDownOrUp ) {
	// At a pitch of 90 or -90, yaw and roll turn about the same line and only their combination is
	// left in the matrix. The result fixes roll at 180 and puts the rest into yaw, so the test
	// compares the rebuilt matrix rather than the yaw.
	static const float cases[][3] = { { 90, 30, 0 }, { 90, 0, 40 }, { -90, 60, 10 }, { -90, -120, 0 } };
	for( const auto &c : cases ) {
		mat3_t axis, again;
		AnglesToAxis( c, axis );
		vec3_t back;
		Matrix_EulerAngles( axis, back );
		EXPECT_FLOAT_EQ( back[PITCH], c[PITCH] );
		EXPECT_FLOAT_EQ( back[ROLL], 180 );
		AnglesToAxis( back, again );
		ExpectMatNear( again, axis, 1e-5f, "the same orientation" );
	}
	// a row 0 of (0, 0, -1) exactly: pitch 90
	const mat3_t down = { 0, 0, -1, 0, 1, 0, 1, 0, 0 };
	vec3_t a;
	Matrix_EulerAngles( down, a );
	EXPECT_EQ( a[PITCH], 90 );
	EXPECT_EQ( a[ROLL], 180 );
	// a little rounding past 1 still gives a pitch
	const mat3_t past = { 0, 0, 1.0000001f, 0, 1, 0, -1, 0, 0 };
	// The arcsine of a value above 1 is NaN, which would fail the comparison with -90.
	Matrix_EulerAngles( past, a );
	EXPECT_EQ( a[PITCH], -90 );
}

TEST( QMathMatrix, RotateTurnsTheAxesInPlace ) {
	mat3_t m;
	Matrix_Identity( m );
	Matrix_Rotate( m, 90, 0, 0, 1 );
	const mat3_t rz = { 0, 1, 0, -1, 0, 0, 0, 0, 1 };
	ExpectMatNear( m, rz, 1e-6f, "a quarter turn about z" );
	Matrix_Rotate( m, -90, 0, 0, 1 );
	ExpectMatNear( m, axis_identity, 1e-6f, "and back" );

	// the same as the axis of the yaw angle
	mat3_t yaw;
	const vec3_t angles = { 0, 90, 0 };
	AnglesToAxis( angles, yaw );
	ExpectMatNear( rz, yaw, 1e-6f, "yaw 90" );

	mat3_t r;
	Matrix_Identity( r );
	// The axis must have unit length for a pure rotation: 0.36 + 0.64 = 1.
	Matrix_Rotate( r, 33, 0.6f, 0, 0.8f );
	Matrix_Rotate( r, 71, 0, 1, 0 );
	EXPECT_TRUE( IsOrthonormal( r, 1e-5f ) );
}

TEST( QMathMatrix, FromPointsBuildsAnOrthonormalFrame ) {
	// The edges from p2 are (64, 0, 0) and (0, 64, 0); their cross product is (0, 0, 4096), so the
	// normal points along +z.
	const vec3_t p1 = { 64, 0, 0 }, p2 = { 0, 0, 0 }, p3 = { 0, 64, 0 };
	mat3_t m;
	Matrix_FromPoints( p1, p2, p3, m );
	// the fast normalisation is good to about 0.2 per cent
	EXPECT_NEAR( m[8], 1, 2e-3f ) << "row 2 is the normal of (p1 - p2) x (p3 - p2)";
	EXPECT_TRUE( IsOrthonormal( m, 1e-2f ) );

	// Here the edges from q2 have a dot product of 25.75, so they are not at right angles and
	// cannot simply be normalised into two of the rows.
	const vec3_t q1 = { 3, 1, -2 }, q2 = { -1, 4, 0.5f }, q3 = { 2, -6, 7 };
	Matrix_FromPoints( q1, q2, q3, m );
	EXPECT_TRUE( IsOrthonormal( m, 1e-2f ) );
}
