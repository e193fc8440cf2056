// Quaternions (x, y, z, w): Hamilton products, spherical interpolation and the conversions to
// and from rotation matrices. Every output may alias an input.
#include <algorithm>

#include "gameshared/q_math.h"

// Handles rotations as four floats with w last, combining them, blending them and converting them
// to and from matrices. Quat_Vectors writes the three rows of a matrix, and Matrix_Quat reads the
// same layout back, so their signs must change together. The conversions to a matrix expect unit
// quaternions and do not normalise. A quaternion and its negation are the same rotation, which
// Quat_Quat3 and Quat_Lerp both make use of.
vec_t *Quat_Identity( quat_t q ) {
	Quat_Copy( quat_identity, q );
	return q;
}

void Quat_Copy( const quat_t q1, quat_t q2 ) {
	std::memmove( q2, q1, sizeof( quat_t ) );
}

// Rebuilds w from a unit quaternion's other parts, always as zero or negative: (0.6, 0, 0) gives
// -0.8. Whoever drops w must therefore first negate a quaternion whose w is positive. The clamp
// keeps rounding from taking the root of a negative number.
void Quat_Quat3( const vec3_t in, quat_t out ) {
	const float x = in[0], y = in[1], z = in[2];
	const float rest = 1.0f - x * x - y * y - z * z;
	out[0] = x;
	out[1] = y;
	out[2] = z;
	out[3] = -std::sqrt( std::max( rest, 0.0f ) );
}

bool Quat_Compare( const quat_t q1, const quat_t q2 ) {
	return q1[0] == q2[0] && q1[1] == q2[1] && q1[2] == q2[2] && q1[3] == q2[3];
}

void Quat_Conjugate( const quat_t q1, quat_t q2 ) {
	q2[0] = -q1[0];
	q2[1] = -q1[1];
	q2[2] = -q1[2];
	q2[3] = q1[3];
}

vec_t Quat_DotProduct( const quat_t q1, const quat_t q2 ) {
	return DotProduct4( q1, q2 );
}

// Returns the squared length, unlike VectorNormalize: (0, 0, 0, 2) returns 4.
vec_t Quat_Normalize( quat_t q ) {
	const float length = DotProduct4( q, q );
	if( length != 0 ) {
		const float ilength = 1.0f / std::sqrt( length );
		Vector4Scale( q, ilength, q );
	}
	return length;
}

void Quat_Inverse( const quat_t q1, quat_t q2 ) {
	Quat_Conjugate( q1, q2 );
	Quat_Normalize( q2 );
}

// The product applies q2 first and then q1. The locals hold the result until both inputs have been
// read.
void Quat_Multiply( const quat_t q1, const quat_t q2, quat_t out ) {
	const float x = q1[3] * q2[0] + q1[0] * q2[3] + q1[1] * q2[2] - q1[2] * q2[1];
	const float y = q1[3] * q2[1] + q1[1] * q2[3] + q1[2] * q2[0] - q1[0] * q2[2];
	const float z = q1[3] * q2[2] + q1[2] * q2[3] + q1[0] * q2[1] - q1[1] * q2[0];
	const float w = q1[3] * q2[3] - q1[0] * q2[0] - q1[1] * q2[1] - q1[2] * q2[2];
	Vector4Set( out, x, y, z, w );
}

// Above this cosine the arc is too short for its sine to be divided by: weights are linear.
constexpr float QUAT_LERP_LINEAR_COSINE = 0.9999f;

void Quat_Lerp( const quat_t q1, const quat_t q2, vec_t t, quat_t out ) {
	quat_t a, b;
	Quat_Copy( q1, a );
	Quat_Copy( q2, b );
	if( Quat_Compare( a, b ) ) {
		Quat_Copy( a, out );
		return;
	}

	float cosom = Quat_DotProduct( a, b );
	if( cosom < 0 ) {
		// the same rotation by the shorter arc
		cosom = -cosom;
		// Since a is the one negated, a t of 0 then returns -q1: the same rotation, but not the
		// same four numbers.
		Vector4Scale( a, -1.0f, a );
	}

	float scale0, scale1;
	if( cosom < QUAT_LERP_LINEAR_COSINE ) {
		const float sinsqr = 1.0f - cosom * cosom;
		const float sinom = Q_RSqrt( sinsqr );
		// sinsqr * sinom is the sine of the angle between the two. With cosom 0.5 the angle is 60
		// degrees, and t = 0.5 weighs each side by sin 30 / sin 60, about 0.577.
		const float omega = std::atan2( sinsqr * sinom, cosom );
		scale0 = std::sin( ( 1.0f - t ) * omega ) * sinom;
		scale1 = std::sin( t * omega ) * sinom;
	} else {
		scale0 = 1.0f - t;
		scale1 = t;
	}
	for( int i = 0; i < 4; i++ )
		out[i] = scale0 * a[i] + scale1 * b[i];
}

void Quat_Vectors( const quat_t q, vec3_t f, vec3_t r, vec3_t u ) {
	const float x = q[0], y = q[1], z = q[2], w = q[3];
	const float x2 = x + x, y2 = y + y, z2 = z + z;
	const float xx = x * x2, xy = x * y2, xz = x * z2;
	const float yy = y * y2, yz = y * z2, zz = z * z2;
	const float wx = w * x2, wy = w * y2, wz = w * z2;
	VectorSet( f, 1.0f - yy - zz, xy - wz, xz + wy );
	VectorSet( r, xy + wz, 1.0f - xx - zz, yz - wx );
	VectorSet( u, xz - wy, yz + wx, 1.0f - xx - yy );
}

void Quat_Matrix( const quat_t q, mat3_t m ) {
	quat_t c;
	Quat_Copy( q, c );
	Quat_Vectors( c, &m[0], &m[3], &m[6] );
}

void Matrix_Quat( const mat3_t m, quat_t q ) {
	const float tr = m[0] + m[4] + m[8];
	quat_t r;
	if( tr > 0.00001f ) {
		// For a rotation matrix the trace plus 1 is 4 * w * w, so s is 2w; the identity gives s =
		// 2 and w = 1.
		const float s = std::sqrt( tr + 1.0f );
		const float f = 0.5f / s;
		r[3] = s * 0.5f;
		r[0] = ( m[7] - m[5] ) * f;
		r[1] = ( m[2] - m[6] ) * f;
		r[2] = ( m[3] - m[1] ) * f;
	} else {
		// When w is small or zero, dividing by it would lose precision, so the largest diagonal
		// element picks the component to solve first. A half turn about x has the diagonal (1, -1,
		// -1), giving s = 2, x = 1 and w = 0.
		int i = 0;
		if( m[4] > m[0] )
			i = 1;
		if( m[8] > m[i * 3 + i] )
			i = 2;
		const int j = ( i + 1 ) % 3, k = ( i + 2 ) % 3;
		const float s = std::sqrt( m[i * 3 + i] - ( m[j * 3 + j] + m[k * 3 + k] ) + 1.0f );
		const float f = s != 0 ? 0.5f / s : 0.0f;
		r[i] = s * 0.5f;
		r[j] = ( m[i * 3 + j] + m[j * 3 + i] ) * f;
		r[k] = ( m[i * 3 + k] + m[k * 3 + i] ) * f;
		r[3] = ( m[k * 3 + j] - m[j * 3 + k] ) * f;
	}
	Quat_Normalize( r );
	Quat_Copy( r, q );
}

void Quat_TransformVector( const quat_t q, const vec3_t v, vec3_t out ) {
	mat3_t m;
	Quat_Matrix( q, m );
	Matrix_TransformVector( m, v, out );
}

// Applies the second transform, then the first: v2 is turned by q1 before v1 is added. Results
// wait in locals so that outputs may be inputs.
void Quat_ConcatTransforms( const quat_t q1, const vec3_t v1, const quat_t q2, const vec3_t v2, quat_t q, vec3_t v ) {
	quat_t rq;
	vec3_t rv;
	Quat_Multiply( q1, q2, rq );
	Quat_TransformVector( q1, v2, rv );
	VectorAdd( rv, v1, v );
	Quat_Copy( rq, q );
}
