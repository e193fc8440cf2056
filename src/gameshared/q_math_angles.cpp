// Euler angles: view vectors and axes from angles, angles from a direction, wrapping and lerping.
#include "gameshared/q_math.h"

void AngleVectors( const vec3_t angles, vec3_t forward, vec3_t right, vec3_t up ) {
	double angle = DEG2RAD( angles[YAW] );
	const float sy = (float)std::sin( angle ), cy = (float)std::cos( angle );
	angle = DEG2RAD( angles[PITCH] );
	const float sp = (float)std::sin( angle ), cp = (float)std::cos( angle );
	angle = DEG2RAD( angles[ROLL] );
	const float sr = (float)std::sin( angle ), cr = (float)std::cos( angle );

	if( forward )
		VectorSet( forward, cp * cy, cp * sy, -sp );
	if( right )
		VectorSet( right, -sr * sp * cy + cr * sy, -sr * sp * sy - cr * cy, -sr * cp );
	if( up )
		VectorSet( up, cr * sp * cy + sr * sy, cr * sp * sy - sr * cy, cr * cp );
}

void AnglesToAxis( const vec3_t angles, mat3_t axis ) {
	AngleVectors( angles, &axis[0], &axis[3], &axis[6] );
	VectorInverse( &axis[3] );
}

void VecToAngles( const vec3_t vec, vec3_t angles ) {
	float yaw, pitch;
	if( vec[1] == 0 && vec[0] == 0 ) {
		yaw = 0;
		pitch = vec[2] > 0 ? 90 : 270;
	} else {
		if( vec[0] )
			yaw = (float)RAD2DEG( std::atan2( (double)vec[1], (double)vec[0] ) );
		else
			yaw = vec[1] > 0 ? 90 : -90;
		if( yaw < 0 )
			yaw += 360;

		const double forward = std::sqrt( (double)vec[0] * vec[0] + (double)vec[1] * vec[1] );
		pitch = (float)RAD2DEG( std::atan2( (double)vec[2], forward ) );
		if( pitch < 0 )
			pitch += 360;
	}
	angles[PITCH] = -pitch;
	angles[YAW] = yaw;
	angles[ROLL] = 0;
}

float anglemod( float a ) {
	// The steps are reduced exactly before they become an integer, so that huge angles wrap
	// like any other instead of overflowing; non-finite angles give 0.
	const double steps = std::trunc( (double)a * ( 65536.0 / 360.0 ) );
	if( !std::isfinite( steps ) )
		return 0;
	const int wrapped = (int)std::fmod( steps, 65536.0 );
	return (float)( ( 360.0 / 65536.0 ) * (double)( (unsigned)wrapped & 65535u ) );
}

float AngleNormalize360( float angle ) {
	return anglemod( angle );
}

float AngleNormalize180( float angle ) {
	angle = AngleNormalize360( angle );
	if( angle > 180.0f )
		angle -= 360.0f;
	return angle;
}

float AngleDelta( float angle1, float angle2 ) {
	return AngleNormalize180( angle1 - angle2 );
}

float AngleSubtract( float a1, float a2 ) {
	float a = a1 - a2;
	// Stepping by 360 would take forever on huge values and never end on infinite ones.
	if( !( std::fabs( a ) <= 3600.0f ) )
		a = std::fmod( a, 360.0f );
	while( a > 180 )
		a -= 360;
	while( a < -180 )
		a += 360;
	return a;
}

void AnglesSubtract( const vec3_t v1, const vec3_t v2, vec3_t v3 ) {
	v3[0] = AngleSubtract( v1[0], v2[0] );
	v3[1] = AngleSubtract( v1[1], v2[1] );
	v3[2] = AngleSubtract( v1[2], v2[2] );
}

float LerpAngle( float from, float to, float frac ) {
	if( to - from > 180 )
		to -= 360;
	if( to - from < -180 )
		to += 360;
	return from + frac * ( to - from );
}
