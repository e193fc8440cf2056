// Bytes of a bots' navigation file: the version, the node count, the node records and the
// link records (no links here), as the game writes them.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testsupport {

inline std::string NavFileBytes( const std::vector<std::array<float, 3>> &origins ) {
	std::string out;
	auto put = [&out]( const void *p, size_t n ) { out.append( (const char *)p, n ); };
	const int32_t version = 10, count = (int32_t)origins.size();
	put( &version, 4 );
	put( &count, 4 );
	for( const auto &o : origins ) {
		const int32_t zero[2] = { 0, 0 };
		put( o.data(), 12 );
		put( zero, 8 );   // flags, reserved
	}
	const std::vector<char> noLinks( 196 * origins.size(), 0 );
	out.append( noLinks.data(), noLinks.size() );
	return out;
}

}  // namespace testsupport
