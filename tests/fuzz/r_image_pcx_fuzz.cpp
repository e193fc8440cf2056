// Feeds arbitrary bytes to the PCX reader and walks whatever it decodes.
#include "r_image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size ) {
	return R_FuzzDecode( R_DecodePCX, data, size );
}
