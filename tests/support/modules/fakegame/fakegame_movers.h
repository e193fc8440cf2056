// The rule by which the fake game module moves its movers, shared with the tests that check
// what the clients receive. Mover k (from 0) in snapshot frame n.
#pragma once

#include <cstdint>

namespace fakegame {

constexpr int MOVER_HEIGHT_PERIOD = 50;

inline float MoverX( int k ) {
	return -480.0f + (float)( k % 16 ) * 24.0f;
}
inline float MoverY( int k ) {
	return -224.0f + (float)( k / 16 ) * 24.0f;
}
inline float MoverZ( unsigned n ) {
	return 40.0f + (float)( n % MOVER_HEIGHT_PERIOD );
}
inline int32_t MoverFrame( unsigned n ) {
	return (int32_t)( n & 0x7fff );
}
// Values that change every frame and do not compress, so that frames outgrow one packet.
// The bit 16 keeps the value from the widths that cannot carry it whole.
inline int32_t MoverNoise( int k, unsigned n, uint32_t salt ) {
	uint32_t h = (uint32_t)( k + 1 ) * 2654435761u ^ ( n + salt ) * 2246822519u;
	h ^= h >> 15;
	h *= 2246822519u;
	h ^= h >> 13;
	return (int32_t)( h | 0x10000u );
}

}  // namespace fakegame
