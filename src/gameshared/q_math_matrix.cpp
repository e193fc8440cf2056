// 3x3 axis matrices: rows are axes, so a vector is taken into the matrix's frame by the dot
// product with each row. Every output may alias an input.
#include <algorithm>

#include "gameshared/q_math.h"

void Matrix_Identity( mat3_t m ) {
	Matrix_Copy( axis_identity, m );
}

void Matrix_Copy( const mat3_t m1, mat3_t m2 ) {
	std::memmove( m2, m1, sizeof( mat3_t ) );
}

bool Matrix_Compare( const mat3_t m1, const mat3_t m2 ) {
	for( int i = 0; i < 9; i++ ) {
		if( m1[i] != m2[i] )
			return false;
	}
	return true;
}

void Matrix_Multiply( const mat3_t m1, const mat3_t m2, mat3_t out ) {
	mat3_t r;
	for( int i = 0; i < 3; i++ ) {
		for( int j = 0; j < 3; j++ )
			r[i * 3 + j] = m1[i * 3 + 0] * m2[0 + j] + m1[i * 3 + 1] * m2[3 + j] + m1[i * 3 + 2] * m2[6 + j];
	}
	Matrix_Copy( r, out );
}

void Matrix_TransformVector( const mat3_t m, const vec3_t v, vec3_t out ) {
	const float x = DotProduct( &m[0], v ), y = DotProduct( &m[3], v ), z = DotProduct( &m[6], v );
	VectorSet( out, x, y, z );
}

void Matrix_Transpose( const mat3_t in, mat3_t out ) {
	mat3_t r;
	for( int i = 0; i < 3; i++ ) {
		for( int j = 0; j < 3; j++ )
			r[i * 3 + j] = in[j * 3 + i];
	}
	Matrix_Copy( r, out );
}

// Below this |cos( pitch )| the axis looks straight up or down and yaw and roll share one
// degree of freedom: roll is fixed at 180 and yaw carries the rest.
constexpr double EULER_GIMBAL_EPSILON = 5e-5;

void Matrix_EulerAngles( const mat3_t m, vec3_t angles ) {
	// clamped so that a rotation with a little rounding still gives a pitch
	const double sinPitch = std::max( -1.0, std::min( 1.0, (double)m[2] ) );
	double pitch = -std::asin( sinPitch );
	const double c = std::cos( pitch );
	double yaw, roll;
	if( std::fabs( c ) > EULER_GIMBAL_EPSILON ) {
		const double ic = 1.0 / c;
		yaw = std::atan2( m[1] * ic, m[0] * ic );
		// the left row's z is sin( roll ) cos( pitch ): the axis of AnglesToAxis is given back
		roll = std::atan2( m[5] * ic, m[8] * ic );
	} else {
		pitch = m[2] > 0 ? -M_PI / 2 : M_PI / 2;
		yaw = std::atan2( (double)m[3], -(double)m[4] );
		roll = M_PI;
	}
	angles[PITCH] = (float)RAD2DEG( pitch );
	angles[YAW] = (float)RAD2DEG( yaw );
	angles[ROLL] = (float)RAD2DEG( roll );
}

void Matrix_Rotate( mat3_t m, vec_t degrees, vec_t x, vec_t y, vec_t z ) {
	const double rad = DEG2RAD( degrees );
	const float c = (float)std::cos( rad ), s = (float)std::sin( rad ), mc = 1 - c;
	const mat3_t r = {
		x * x * mc + c,     x * y * mc + z * s, x * z * mc - y * s,
		x * y * mc - z * s, y * y * mc + c,     y * z * mc + x * s,
		x * z * mc + y * s, y * z * mc - x * s, z * z * mc + c,
	};
	Matrix_Multiply( m, r, m );
}

void Matrix_FromPoints( const vec3_t v1, const vec3_t v2, const vec3_t v3, mat3_t m ) {
	vec3_t a, b, n, side, up;
	VectorSubtract( v1, v2, a );
	VectorSubtract( v3, v2, b );
	CrossProduct( a, b, n );
	VectorNormalizeFast( n );
	VectorSet( side, n[2], -n[0], n[1] );
	const float d = DotProduct( side, n );
	VectorMA( side, -d, n, side );
	VectorNormalizeFast( side );
	CrossProduct( side, n, up );
	VectorCopy( up, &m[0] );
	VectorCopy( side, &m[3] );
	VectorCopy( n, &m[6] );
}
