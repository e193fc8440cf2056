// Patch flatness and evaluation over arbitrary control points, as a malformed map hands them in:
// any float (NaN, infinities, huge values) and any grid size the loaders let through.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include "gameshared/q_shared.h"

// Input: width byte, height byte, floats-per-point byte, tolerance byte, then control floats.
extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size ) {
	if( size < 4 )
		return 0;
	const int width = 3 + 2 * ( data[0] % 4 );  // 3 to 9, odd as the loaders require
	const int height = 3 + 2 * ( data[1] % 4 );
	const int comp = 3 + data[2] % 3;            // 3 to 5
	const float maxflat = 0.25f + data[3] / 16.0f;
	data += 4;
	size -= 4;

	std::vector<float> points( (size_t)width * height * comp, 0.0f );
	memcpy( points.data(), data, std::min( size, points.size() * sizeof( float ) ) );

	const int cp[2] = { width, height };
	int flat[2];
	Patch_GetFlatness( maxflat, points.data(), comp, cp, flat );
	if( flat[0] < 0 || flat[0] > PATCH_MAX_FLATNESS_LEVEL || flat[1] < 0 || flat[1] > PATCH_MAX_FLATNESS_LEVEL )
		__builtin_trap();

	// callers clamp the levels before they turn them into steps
	const int steps[2] = { 1 << std::min( flat[0], 3 ), 1 << std::min( flat[1], 3 ) };
	const size_t outPoints = (size_t)( ( width / 2 ) * steps[0] + 1 ) * ( ( height / 2 ) * steps[1] + 1 );
	std::vector<float> out( outPoints * comp );
	Patch_Evaluate( points.data(), cp, steps, out.data(), comp );
	return 0;
}
