// Quaternions and dual quaternions of the shared maths, checked against rotation matrices.
#include <gtest/gtest.h>

#include <cmath>

#include "gameshared/q_shared.h"

// Checks quaternions, stored as x, y, z, w, and dual quaternions, stored as a real quaternion
// followed by a dual one, mostly by comparing them with the matrices or vectors they stand for. A
// shared list of orientations is converted, multiplied and converted back. Further tests cover
// inverses, normalising, interpolation, joined transforms and outputs that overwrite an input.
// Tolerances are wider where a fast reciprocal square root or a rebuilt w costs digits.
static void ExpectNear( const float *a, const float *b, int n, float tol, const std::string &what ) {
	for( int i = 0; i < n; i++ )
		EXPECT_NEAR( a[i], b[i], tol ) << what << " [" << i << "]";
}

// Orientations spread over all quadrants, so that both paths of Matrix_Quat are taken.
static const float kAngles[][3] = {
	{ 0, 0, 0 }, { 0, 180, 0 }, { 0, 0, 180 }, { 180, 0, 0 }, { 30, 60, 90 }, { -45, 170, -100 },
	{ 89, -135, 45 }, { 10, 200, 300 }, { -60, 90, 179 }, { 0, 90, 0 }, { 120, 120, 120 },
};

TEST( QMathQuat, MatrixQuatKnownValues ) {
	quat_t q;
	Matrix_Quat( axis_identity, q );
	ExpectNear( q, quat_identity, 4, 0, "identity" );

	// The trace is -1 and the w of a half turn is 0, so x, y and z cannot be found by dividing by
	// w; they have to come from the diagonal.
	const mat3_t halfTurnZ = { -1, 0, 0, 0, -1, 0, 0, 0, 1 };
	Matrix_Quat( halfTurnZ, q );
	const quat_t z180 = { 0, 0, 1, 0 };
	ExpectNear( q, z180, 4, 0, "half turn about z takes the diagonal path" );

	// A quaternion holds the sine and cosine of half the angle, so a quarter turn uses 45 degrees.
	const float s = std::sin( (float)M_PI / 4 ), c = std::cos( (float)M_PI / 4 );
	const quat_t z90 = { 0, 0, s, c };
	mat3_t m;
	Quat_Matrix( z90, m );
	// The matrix acts on column vectors: x goes to column 0, which is (0, 1, 0), matching the
	// vector test below.
	const mat3_t rows = { 0, -1, 0, 1, 0, 0, 0, 0, 1 };
	ExpectNear( m, rows, 9, 1e-6f, "quarter turn about z" );

	const vec3_t x = { 1, 0, 0 };
	vec3_t v;
	Quat_TransformVector( z90, x, v );
	const vec3_t y = { 0, 1, 0 };
	ExpectNear( v, y, 3, 1e-6f, "x turned to y" );

	vec3_t f, r, u;
	// The three outputs are the rows of the same matrix as they stand; the second one is not
	// negated.
	Quat_Vectors( z90, f, r, u );
	ExpectNear( f, &rows[0], 3, 1e-6f, "row 0" );
	ExpectNear( r, &rows[3], 3, 1e-6f, "row 1" );
	ExpectNear( u, &rows[6], 3, 1e-6f, "row 2" );
}

TEST( QMathQuat, MatrixRoundTripsAndProductsMatch ) {
	for( const auto &a : kAngles ) {
		mat3_t m, back;
		AnglesToAxis( a, m );
		quat_t q;
		Matrix_Quat( m, q );
		EXPECT_NEAR( Quat_DotProduct( q, q ), 1, 1e-5f );
		// The comparison is made on matrices because q and -q describe the same rotation, so the
		// sign of the components proves nothing.
		Quat_Matrix( q, back );
		ExpectNear( back, m, 9, 2e-5f, "matrix -> quat -> matrix" );

		// All 121 ordered pairs are tried. Rotations do not commute in general, so this also fixes
		// the order: q times qb corresponds to m times mb.
		for( const auto &b : kAngles ) {
			mat3_t mb, mab, qab;
			quat_t qb, p;
			AnglesToAxis( b, mb );
			Matrix_Quat( mb, qb );
			Matrix_Multiply( m, mb, mab );
			Quat_Multiply( q, qb, p );
			Quat_Matrix( p, qab );
			ExpectNear( qab, mab, 9, 5e-5f, "the product of quaternions is the product of matrices" );
		}
	}
}

TEST( QMathQuat, InverseConjugateAndNormalize ) {
	quat_t q = { 0, 0, 0, 2 };
	// The return value is the squared length, 2 * 2 = 4, although the components are divided by
	// the length 2.
	EXPECT_EQ( Quat_Normalize( q ), 4 ) << "the former squared length";
	ExpectNear( q, quat_identity, 4, 0, "normalised" );
	quat_t zero = { 0, 0, 0, 0 };
	// A zero quaternion cannot be scaled to length 1; it stays zero and the return value of 0
	// reports it.
	EXPECT_EQ( Quat_Normalize( zero ), 0 );
	EXPECT_EQ( zero[3], 0 );

	quat_t a = { 0.1f, -0.5f, 0.3f, 0.8f }, inv, p;
	// The inverse is taken while a still has a squared length of 0.99, and a is normalised only
	// afterwards. The product is the identity within 1e-6 only if inv has unit length; the
	// conjugate divided by 0.99 would give a w of about 1.005.
	Quat_Inverse( a, inv );
	Quat_Normalize( a );
	Quat_Multiply( a, inv, p );
	ExpectNear( p, quat_identity, 4, 1e-6f, "q x q^-1" );

	Quat_Conjugate( a, a );
	ExpectNear( a, inv, 4, 1e-6f, "conjugate in place is the inverse of a unit quaternion" );

	quat_t r;
	// The missing w is rebuilt as minus the square root of 1 - x² - y² - z². For part that is
	// -sqrt(1 - 0.36) = -0.8; for longer the value under the root would be -1, and w becomes 0.
	const vec3_t none = { 0, 0, 0 }, longer = { 1, 1, 0 }, part = { 0.6f, 0, 0 };
	Quat_Quat3( none, r );
	const quat_t negId = { 0, 0, 0, -1 };
	ExpectNear( r, negId, 4, 0, "empty vector part" );
	Quat_Quat3( longer, r );
	EXPECT_EQ( r[3], 0 ) << "vector part longer than 1";
	Quat_Quat3( part, r );
	EXPECT_FLOAT_EQ( r[3], -0.8f );
	EXPECT_TRUE( Quat_Compare( quat_identity, Quat_Identity( r ) ) );
}

TEST( QMathQuat, LerpTakesTheShorterArc ) {
	// Both describe the same orientation, with a dot product of -1. Plain weights would meet at
	// zero half way; turning the sign of the first input keeps the result at minusA.
	const quat_t a = { 0.5f, 0.5f, 0.5f, 0.5f }, minusA = { -0.5f, -0.5f, -0.5f, -0.5f };
	quat_t out;
	Quat_Lerp( a, minusA, 0.5f, out );
	ExpectNear( out, minusA, 4, 1e-6f, "a to -a" );

	// halfway from no turn to a quarter turn about z is an eighth turn
	const float s = std::sin( (float)M_PI / 4 ), c = std::cos( (float)M_PI / 4 );
	const quat_t z90 = { 0, 0, s, c };
	Quat_Lerp( quat_identity, z90, 0.5f, out );
	const quat_t z45 = { 0, 0, std::sin( (float)M_PI / 8 ), std::cos( (float)M_PI / 8 ) };
	ExpectNear( out, z45, 4, 2e-3f, "spherical midpoint" );
	// the spherical weights use the fast reciprocal square root: good to about 0.2 per cent
	Quat_Lerp( quat_identity, z90, 0, out );
	ExpectNear( out, quat_identity, 4, 2e-3f, "t = 0" );
	Quat_Lerp( quat_identity, z90, 1, out );
	ExpectNear( out, z90, 4, 2e-3f, "t = 1" );

	// a dot product of 0.99995 uses the linear weights
	const float angle = std::acos( 0.99995f );
	// The blend below is about 1e-5 shorter than unit length, which is more than the tolerance of
	// 1e-7, so a result that was normalised again would fail.
	const quat_t near = { 0, 0, std::sin( angle ), std::cos( angle ) };
	Quat_Lerp( quat_identity, near, 0.25f, out );
	const quat_t linear = { 0, 0, 0.25f * near[2], 0.75f + 0.25f * near[3] };
	ExpectNear( out, linear, 4, 1e-7f, "linear weights" );

	// the output may be either input
	quat_t b;
	Quat_Copy( z90, b );
	// The second input is overwritten, so its components must be read before the output that
	// replaces them is stored.
	Quat_Lerp( quat_identity, b, 0.5f, b );
	ExpectNear( b, z45, 4, 2e-3f, "into the second input" );
	Quat_Copy( quat_identity, b );
	Quat_Lerp( b, z90, 0.5f, b );
	ExpectNear( b, z45, 4, 2e-3f, "into the first input" );
}

TEST( QMathQuat, ConcatTransformsComposesFrames ) {
	const float s = std::sin( (float)M_PI / 4 ), c = std::cos( (float)M_PI / 4 );
	const quat_t z90 = { 0, 0, s, c };
	const vec3_t ta = { 10, 0, 0 }, tb = { 1, 0, 0 };
	quat_t q;
	vec3_t t;
	Quat_ConcatTransforms( z90, ta, z90, tb, q, t );
	const quat_t z180 = { 0, 0, 1, 0 };
	ExpectNear( q, z180, 4, 1e-6f, "rotations multiply" );
	// Turning tb by 90 degrees gives (0, 1, 0), and adding ta gives (10, 1, 0). With the
	// transforms swapped it would be (1, 10, 0).
	const vec3_t et = { 10, 1, 0 };
	ExpectNear( t, et, 3, 1e-6f, "tb turned by qa, then moved by ta" );
}

TEST( QMathDualQuat, TranslationAndRotationRoundTrip ) {
	const vec3_t t = { 12.5f, -3, 100 };
	for( const auto &a : kAngles ) {
		mat3_t m, mback;
		AnglesToAxis( a, m );
		dualquat_t dq;
		DualQuat_FromAnglesAndVector( a, t, dq );
		vec3_t tback;
		DualQuat_ToMatrixAndVector( dq, mback, tback );
		ExpectNear( mback, m, 9, 2e-5f, "rotation" );
		ExpectNear( tback, t, 3, 1e-4f, "translation" );

		quat_t q, qback;
		Matrix_Quat( m, q );
		DualQuat_FromQuatAndVector( q, t, dq );
		DualQuat_ToQuatAndVector( dq, qback, tback );
		// The tolerance of 0 requires the real part to pass through both conversions unchanged.
		ExpectNear( qback, q, 4, 0, "real part" );
		ExpectNear( tback, t, 3, 1e-4f, "translation from a quaternion" );

		// the three-float form rebuilds a non-positive w
		if( q[3] > 0 )
			Vector4Scale( q, -1.0f, q );
		// Negating all four components keeps the rotation. It gives w the sign that the rebuilt
		// one will have, without which the comparison of the real part would fail.
		dualquat_t dq3;
		DualQuat_FromQuat3AndVector( q, t, dq3 );
		// w is rebuilt through a square root, which loses digits when w is small
		ExpectNear( dq3, q, 4, 5e-5f, "real part from x, y, z" );
		DualQuat_GetVector( dq3, tback );
		ExpectNear( tback, t, 3, 1e-4f, "translation from x, y, z" );
	}
	dualquat_t id;
	DualQuat_Identity( id );
	vec3_t none;
	DualQuat_GetVector( id, none );
	ExpectNear( none, vec3_origin, 3, 0, "identity moves nothing" );
}

TEST( QMathDualQuat, MultiplyInvertAndNormalize ) {
	const vec3_t aAngles = { 20, 40, -60 }, bAngles = { -70, 100, 5 };
	const vec3_t ta = { 5, -6, 7 }, tb = { -1, 2, 30 };
	dualquat_t a, b, ab;
	DualQuat_FromAnglesAndVector( aAngles, ta, a );
	DualQuat_FromAnglesAndVector( bAngles, tb, b );
	DualQuat_Multiply( a, b, ab );

	quat_t q;
	vec3_t t, tab;
	// The same two transforms are joined by the separate quaternion and vector route, which serves
	// as the reference for the product.
	Quat_ConcatTransforms( &a[0], ta, &b[0], tb, q, t );
	ExpectNear( ab, q, 4, 1e-6f, "real part of the product" );
	DualQuat_GetVector( ab, tab );
	ExpectNear( tab, t, 3, 1e-4f, "the product moves like the concatenated transform" );

	// This overwrites a, so the checks that need its old value come before it.
	DualQuat_Multiply( a, b, a );
	ExpectNear( a, ab, 8, 0, "output into the first input" );

	dualquat_t inv, p;
	// The inversion works in place; the copy keeps b for the product and for the doubling further
	// down.
	DualQuat_Copy( b, inv );
	DualQuat_Invert( inv );
	DualQuat_Multiply( b, inv, p );
	dualquat_t id;
	DualQuat_Identity( id );
	ExpectNear( p, id, 8, 1e-5f, "b x b^-1" );

	dualquat_t twice;
	for( int i = 0; i < 8; i++ )
		twice[i] = b[i] * 2;
	// As with plain quaternions, the squared length of the real half is returned: doubled, it is
	// 4. Both halves are then divided by 2, so the translation is kept.
	EXPECT_NEAR( DualQuat_Normalize( twice ), 4, 1e-5f );
	ExpectNear( twice, b, 8, 1e-6f, "all eight floats halved" );
	// With a zero real half there is no length to divide by, so the dual half has to keep its
	// values.
	dualquat_t zero = { 0, 0, 0, 0, 1, 2, 3, 4 };
	EXPECT_EQ( DualQuat_Normalize( zero ), 0 );
	EXPECT_EQ( zero[4], 1 ) << "left alone";
}

TEST( QMathDualQuat, LerpBlendsEachHalf ) {
	const vec3_t aAngles = { 0, 0, 0 }, bAngles = { 0, 90, 0 };
	const vec3_t ta = { 0, 0, 0 }, tb = { 8, 0, 0 };
	dualquat_t a, b, out;
	DualQuat_FromAnglesAndVector( aAngles, ta, a );
	DualQuat_FromAnglesAndVector( bAngles, tb, b );
	DualQuat_Lerp( a, b, 0, out );
	ExpectNear( out, a, 8, 2e-3f, "t = 0" );
	DualQuat_Lerp( a, b, 1, out );
	// The dual half carries half the translation, 8 / 2 = 4, so the relative error of 2e-3 in the
	// weights can grow to four times that.
	ExpectNear( out, b, 8, 2e-3f * 4, "t = 1 (dual part of length 4)" );

	DualQuat_Lerp( a, b, 0.5f, out );
	quat_t real;
	// An exact match shows that the weights come from the real halves only and that the dual
	// halves do not affect them.
	Quat_Lerp( &a[0], &b[0], 0.5f, real );
	ExpectNear( out, real, 4, 0, "real halves interpolated alone" );

	dualquat_t alias;
	DualQuat_Copy( b, alias );
	// out was computed from separate buffers with the same inputs, so an exact match shows that
	// the overlap changes nothing.
	DualQuat_Lerp( a, alias, 0.5f, alias );
	ExpectNear( alias, out, 8, 0, "output into an input" );
}
