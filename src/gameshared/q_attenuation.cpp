// Sound gain at a distance under the distance models; the snapshot builder asks it whether a
// sound entity is audible to a client.
#include <algorithm>

#include "gameshared/q_math.h"

// Turns a distance into a sound gain along one of several curves. Q_GainForAttenuation picks the
// curve, and the clamped models first pull the distance into refdistance..maxdistance, so their
// gain stays flat outside that range. The results themselves are not limited to 0..1.
static float Q_ClampDistance( float dist, float refdistance, float maxdistance ) {
	return std::min( std::max( dist, refdistance ), maxdistance );
}

// Falls from 1 at refdistance to 1 - attenuation at maxdistance, so the two must differ. With 100,
// 500 and attenuation 1, distance 300 gives 0.5.
static float Q_LinearGain( float maxdistance, float refdistance, float dist, float attenuation ) {
	return 1.0f - attenuation * ( dist - refdistance ) / ( maxdistance - refdistance );
}

static float Q_InverseGain( float refdistance, float dist, float attenuation ) {
	return refdistance / ( refdistance + attenuation * ( dist - refdistance ) );
}

// With refdistance 100 and attenuation 2, distance 200 gives 2 to the power -2, or 0.25.
static float Q_ExponentGain( float refdistance, float dist, float attenuation ) {
	return std::pow( dist / refdistance, -attenuation );
}

// Full gain up to this distance under DISTANCE_MODEL_FALLOFF.
constexpr float FALLOFF_FULL_GAIN_DISTANCE = 80.0f;

float Q_GainForAttenuation( int model, float maxdistance, float refdistance, float dist, float attenuation ) {
	switch( model ) {
	case DISTANCE_MODEL_LINEAR:
		return Q_LinearGain( maxdistance, refdistance, std::min( dist, maxdistance ), attenuation );
	case DISTANCE_MODEL_INVERSE:
		return Q_InverseGain( refdistance, dist, attenuation );
	case DISTANCE_MODEL_INVERSE_CLAMPED:
		return Q_InverseGain( refdistance, Q_ClampDistance( dist, refdistance, maxdistance ), attenuation );
	case DISTANCE_MODEL_EXPONENT:
		return Q_ExponentGain( refdistance, dist, attenuation );
	case DISTANCE_MODEL_EXPONENT_CLAMPED:
		return Q_ExponentGain( refdistance, Q_ClampDistance( dist, refdistance, maxdistance ), attenuation );
	case DISTANCE_MODEL_FALLOFF:
		return 1.0f - std::max( dist - FALLOFF_FULL_GAIN_DISTANCE, 0.0f ) * attenuation * 0.0001f;
	case DISTANCE_MODEL_LINEAR_CLAMPED:
	// An unknown model number is treated as linear clamped.
	default:
		return Q_LinearGain( maxdistance, refdistance, Q_ClampDistance( dist, refdistance, maxdistance ), attenuation );
	}
}
