// "IBSP" 38 maps from outside loaded for drawing: texture chains, faces, lightmap blocks, warp
// subdivision and the light grid over any bytes. Input: the bytes of maps/fuzz.bsp.
#include "r_bsp_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size ) {
	return testsupport::FuzzWorldMapBytes( data, size );
}
