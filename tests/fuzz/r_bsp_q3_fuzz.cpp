// Maps of the main family from outside (packs, downloads) loaded for drawing.
// Input: the bytes of maps/fuzz.bsp.
#include "r_bsp_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size ) {
	return testsupport::FuzzWorldMapBytes( data, size );
}
