// Fuzz target of the version-29 loader and its hull traces: every input is read as a map of
// that family.
#include "cm_fuzz_load.h"

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size ) {
	static const uint8_t header[4] = { 29, 0, 0, 0 };
	return CM_FuzzLoad( data, size, header, sizeof( header ) );
}
