// Fields of view: the angle along the other screen axis, and the fit of a 4:3 design to a screen.
#include "gameshared/q_math.h"

// 2 atan( otherSize / ( size / tan( fov / 2 ) ) ) in degrees, unchecked.
static float Q_FovAlongOtherAxis( float fov, float size, float otherSize ) {
	const double x = size / std::tan( DEG2RAD( fov ) * 0.5 );
	return (float)RAD2DEG( 2.0 * std::atan( otherSize / x ) );
}

float CalcFov( float fov, float size, float otherSize ) {
	if( !( fov >= FOV_MIN && fov <= FOV_MAX ) )
		Sys_Error( "Bad fov: %f", fov );
	return Q_FovAlongOtherAxis( fov, size, otherSize );
}

void AdjustFov( float *fov_x, float *fov_y, int width, int height, bool lock ) {
	if( width * 3 == height * 4 || width * 4 == height * 5 )
		return;

	if( lock ) {
		const double k = ( width * 3.0 ) / ( height * 4.0 );
		*fov_y = (float)RAD2DEG( 4.0 * std::atan( k * std::tan( DEG2RAD( *fov_y ) * 0.25 ) ) );
		return;
	}

	// The vertical angle fov_x has on a 4:3 screen, then the horizontal angle that keeps it
	// here. The vertical angle may fall just below FOV_MIN for a valid fov_x: not an error.
	const float y = CalcFov( *fov_x, 640, 480 );
	const float x = Q_FovAlongOtherAxis( y, (float)height, (float)width );
	if( *fov_x > x )
		return;
	*fov_x = x;
	*fov_y = y;
}
