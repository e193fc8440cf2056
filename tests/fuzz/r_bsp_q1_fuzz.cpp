// Version-29 maps from outside loaded for drawing, with a ".lit" side file: embedded textures,
// animation sequences, faces, lightmap blocks and the light grid over any bytes.
// Input: the bytes of maps/fuzz.bsp; its first 4 KB also follow a "QLIT" header as maps/fuzz.lit.
#include "r_bsp_fuzz.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size ) {
	const std::string lit = std::string( "QLIT\1\0\0\0", 8 ) + std::string( (const char *)data, std::min<size_t>( size, 4096 ) );
	return testsupport::FuzzWorldMapBytes( data, size, &lit );
}
