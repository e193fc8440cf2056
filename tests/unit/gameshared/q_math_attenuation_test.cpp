// Sound gain under the distance models.
#include <gtest/gtest.h>

#include "gameshared/q_shared.h"

// Runs one table of distances and attenuations through Q_GainForAttenuation and compares the gain
// for each distance model. The rows come in pairs around the reference and maximum distances, to
// show which models clamp there and which let the gain pass 1 or drop below 0. Model numbers
// outside the known ones are expected to act as linear clamped.
TEST( QMathAttenuation, GainTable ) {
	struct Case { const char *what; int model; float max, ref, dist, atten, gain; };
	// Worked rows: linear at 550 is 1 - (550 - 100) / (1000 - 100) = 0.5; exponent at 400 is (400
	// / 100) to the power -0.5 = 0.5; exponent clamped treats 4000 as 1000, giving 1 / sqrt(10).
	// The fall-off rows lose 1 per 10000 units beyond 80, so 20080 gives -1, and their max and ref
	// are 0.
	static const Case cases[] = {
		{ "inverse clamped: below ref", DISTANCE_MODEL_INVERSE_CLAMPED, 8000, 175, 100, 1, 1 },
		{ "inverse clamped: at ref", DISTANCE_MODEL_INVERSE_CLAMPED, 8000, 175, 175, 1, 1 },
		{ "inverse clamped: at max", DISTANCE_MODEL_INVERSE_CLAMPED, 8000, 175, 8000, 1, 175.0f / 8000 },
		{ "inverse clamped: past max as at max", DISTANCE_MODEL_INVERSE_CLAMPED, 8000, 175, 9000, 1, 175.0f / 8000 },
		{ "inverse clamped: no attenuation", DISTANCE_MODEL_INVERSE_CLAMPED, 8000, 175, 5000, 0, 1 },
		{ "inverse: no clamp", DISTANCE_MODEL_INVERSE, 8000, 175, 100, 1, 175.0f / 100 },
		{ "linear: half way", DISTANCE_MODEL_LINEAR, 1000, 100, 550, 1, 0.5f },
		{ "linear: no lower clamp", DISTANCE_MODEL_LINEAR, 1000, 100, 50, 1, 1 + 50.0f / 900 },
		{ "linear: upper clamp", DISTANCE_MODEL_LINEAR, 1000, 100, 5000, 1, 0 },
		{ "linear clamped: lower clamp", DISTANCE_MODEL_LINEAR_CLAMPED, 1000, 100, 50, 1, 1 },
		{ "unknown model is linear clamped", 9, 1000, 100, 50, 1, 1 },
		{ "negative model is linear clamped", -1, 1000, 100, 550, 1, 0.5f },
		{ "exponent", DISTANCE_MODEL_EXPONENT, 1000, 100, 400, 0.5f, 0.5f },
		{ "exponent: no clamp", DISTANCE_MODEL_EXPONENT, 1000, 100, 4000, 0.5f, 1.0f / std::sqrt( 40.0f ) },
		{ "exponent clamped", DISTANCE_MODEL_EXPONENT_CLAMPED, 1000, 100, 4000, 0.5f, 1.0f / std::sqrt( 10.0f ) },
		{ "exponent clamped: below ref", DISTANCE_MODEL_EXPONENT_CLAMPED, 1000, 100, 10, 0.5f, 1 },
		{ "fall-off: full to 80", DISTANCE_MODEL_FALLOFF, 0, 0, 80, 1, 1 },
		{ "fall-off: half at 5080", DISTANCE_MODEL_FALLOFF, 0, 0, 5080, 1, 0.5f },
		{ "fall-off: not clamped", DISTANCE_MODEL_FALLOFF, 0, 0, 20080, 1, -1 },
	};
	for( const Case &c : cases )
		EXPECT_NEAR( Q_GainForAttenuation( c.model, c.max, c.ref, c.dist, c.atten ), c.gain, 1e-6f ) << c.what;
}
