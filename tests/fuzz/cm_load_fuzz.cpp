// Fuzz target of the collision map loader: any bytes either load, and then answer traces,
// contents and visibility queries, or are refused with a drop error.
#include "cm_fuzz_load.h"

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size ) {
	return CM_FuzzLoad( data, size );
}
