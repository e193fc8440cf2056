// Fuzz target of the "IBSP" 38 loader: every input is read as a map of that family.
#include "cm_fuzz_load.h"

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size ) {
	static const uint8_t header[8] = { 'I', 'B', 'S', 'P', 38, 0, 0, 0 };
	return CM_FuzzLoad( data, size, header, sizeof( header ) );
}
