// Feeds arbitrary text to the module-manifest reader and to the map-cache walker. A manifest that
// is accepted must give a valid info string; the walker must hand out terminated lines only.
#include <cstdint>
#include <string>

#include "qcommon/ml_local.h"
#include "qcommon/qcommon.h"

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size ) {
	static bool started;
	if( !started ) {
		Memory_Init();
		started = true;
	}
	std::string text( (const char *)data, size );

	char info[MAX_MANIFEST_INFO];
	if( Com_ParseModuleManifest( text.c_str(), info ) && info[0] && !Info_Validate( info ) )
		__builtin_trap();

	size_t pairs = 0;
	ML_ParseCache( &text[0], []( char *filename, char *fullname, void *count ) {
		if( strchr( filename, '\n' ) || strchr( fullname, '\n' ) )
			__builtin_trap();
		( *(size_t *)count )++;
	}, &pairs );
	return 0;
}
