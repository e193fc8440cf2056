// Column-major 4x4 matrices: products, rotations, affine and 2D operations.
#include <gtest/gtest.h>

#include "ref_gl/r_math.h"

namespace {

// The tolerance absorbs the rounding of sines and cosines. Elements are numbered by column, so
// element 4 is the top of the second column.
void ExpectNear( const mat4x4_t got, const mat4x4_t want, const char *what ) {
	for( int i = 0; i < 16; i++ )
		EXPECT_NEAR( got[i], want[i], 1e-5f ) << what << ", element " << i;
}

TEST( RefMath, RotationsAndTranslationsAsGLAppliesThem ) {
	mat4x4_t m;
	Matrix4_Identity( m );
	Matrix4_Rotate( m, 90, 0, 0, 1 );
	// Each group of four is a column, the image of one axis. The first group, 0 1 0 0, says that x
	// turns into y.
	const mat4x4_t rz90 = { 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
	ExpectNear( m, rz90, "x axis to y axis" );

	// The translation is multiplied on the right, so the rotation already in m applies to it: (1,
	// 2, 3) ends up at (-2, 1, 3).
	Matrix4_Translate( m, 1, 2, 3 );
	const vec4_t origin = { 0, 0, 0, 1 };
	vec4_t out;
	Matrix4_Multiply_Vector( m, origin, out );
	EXPECT_NEAR( out[0], -2, 1e-5f ) << "translation in the rotated frame";
	EXPECT_NEAR( out[1], 1, 1e-5f );
	EXPECT_NEAR( out[2], 3, 1e-5f );

	// Element 7 puts -1 in the bottom row of the y column, so moving by 2 along y gives element 15
	// as -1 * 2 + 1 = -1.
	mat4x4_t projection = { 1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 1, 0, 0, 0, 0, 1 };
	Matrix4_Translate( projection, 0, 2, 0 );
	EXPECT_EQ( projection[15], -1 ) << "the bottom row takes part too";
}

TEST( RefMath, ProductsFullAndAffine ) {
	const mat4x4_t a = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 };
	const mat4x4_t b = { 2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 1, 1, 1 };
	mat4x4_t out;
	Matrix4_Multiply( a, b, out );
	// The last column of b is all ones, so the last column of the product adds up the columns of
	// a: 1 + 5 + 9 + 13 = 28.
	const mat4x4_t full = { 2, 4, 6, 8, 15, 18, 21, 24, 36, 40, 44, 48, 28, 32, 36, 40 };
	ExpectNear( out, full, "full product" );

	Matrix4_MultiplyFast( a, b, out );
	// The upper three rows match the full product, while the bottom row is written as 0 0 0 1
	// whatever a holds there.
	const mat4x4_t affine = { 2, 4, 6, 0, 15, 18, 21, 0, 36, 40, 44, 0, 28, 32, 36, 1 };
	ExpectNear( out, affine, "affine product ignores the bottom rows" );

	mat4x4_t t;
	Matrix4_Transpose( a, t );
	EXPECT_EQ( t[1], 5 );
	EXPECT_EQ( t[12], 4 );
	mat3_t m3;
	Matrix4_Matrix( a, m3 );
	// The 3x3 part comes out transposed: m3[1] is a[4], which is 5.
	const mat3_t rows = { 1, 5, 9, 2, 6, 10, 3, 7, 11 };
	for( int i = 0; i < 9; i++ )
		EXPECT_EQ( m3[i], rows[i] ) << i;
}

TEST( RefMath, ComparesAndScales ) {
	mat4x4_t m;
	Matrix4_Identity( m );
	EXPECT_TRUE( Matrix4_Compare( m, mat4x4_identity ) );
	m[5] = NAN;
	EXPECT_FALSE( Matrix4_Compare( m, m ) ) << "a NaN element never compares equal";
	Matrix4_Identity( m );
	m[3] = 1;
	Matrix4_Scale( m, 2, 3, 4 );
	EXPECT_EQ( m[0], 2 );
	EXPECT_EQ( m[3], 2 ) << "all four rows of the column";
	EXPECT_EQ( m[5], 3 );
	EXPECT_EQ( m[10], 4 );
	EXPECT_EQ( m[15], 1 );
}

TEST( RefMath, TwoDOperationsTouchOnlyTheirElements ) {
	mat4x4_t m;
	Matrix4_Identity( m );
	m[2] = 7;
	// The factor 2 goes to both axes and 0.5 is added to both offsets. The 7 in element 2 shows
	// that the z row is left alone.
	Matrix4_Stretch2D( m, 2, 0.5f );
	const mat4x4_t stretched = { 2, 0, 7, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0, 1 };
	ExpectNear( m, stretched, "stretch" );

	Matrix4_Scale2D( m, 0.5f, 2 );
	// The offsets are added as they are, not passed through the scale: 0.5 + 1 = 1.5 and 0.5 - 1 =
	// -0.5.
	Matrix4_Translate2D( m, 1, -1 );
	EXPECT_EQ( m[0], 1 );
	EXPECT_EQ( m[5], 4 );
	EXPECT_EQ( m[12], 1.5f );
	EXPECT_EQ( m[13], -0.5f );

	// The 99s mark elements that a 2D operation must not read. Any of them used would spoil the
	// result. Element 12 of the product is 1 + 3 + 5 = 9.
	const mat4x4_t a = { 1, 2, 99, 99, 3, 4, 99, 99, 99, 99, 99, 99, 5, 6, 99, 99 };
	const mat4x4_t b = { 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 1, 1, 0, 1 };
	mat4x4_t out;
	Matrix4_Identity( out );
	Matrix4_Multiply2D( a, b, out );
	const mat4x4_t product = { 2, 4, 0, 0, 6, 8, 0, 0, 0, 0, 1, 0, 9, 12, 0, 1 };
	ExpectNear( out, product, "2D product keeps the other elements" );
	mat4x4_t copy;
	Matrix4_Identity( copy );
	Matrix4_Copy2D( a, copy );
	EXPECT_EQ( copy[2], 0 );
	EXPECT_EQ( copy[13], 6 );
}

TEST( RefMath, RotationsFromQuaternionsAndDualQuaternions ) {
	// A quaternion holds half the angle, and the sine and cosine of 45 degrees are both the square
	// root of 0.5.
	const float h = sqrtf( 0.5f );
	const quat_t q = { 0, 0, h, h }; // 90 degrees about z
	mat4x4_t fromQuat, rotated;
	Matrix_FromQuaternion( q, fromQuat );
	Matrix4_Identity( rotated );
	Matrix4_Rotate( rotated, 90, 0, 0, 1 );
	ExpectNear( fromQuat, rotated, "the quaternion's rotation" );

	dualquat_t dq;
	const vec3_t v = { 1, 2, 3 };
	// The vector arrives unrotated in the last column, so the translation is applied after the
	// rotation.
	DualQuat_FromQuatAndVector( q, v, dq );
	mat4x4_t fromDual;
	Matrix_FromDualQuaternion( dq, fromDual );
	const mat4x4_t expected = { 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1 };
	ExpectNear( fromDual, expected, "rotation and translation" );
}

}  // namespace
