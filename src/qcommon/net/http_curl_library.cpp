// Maps libcurl at its first use and fills the function table of http_local.h from it.
#include "qcommon/net/http_local.h"
#include "qcommon/qcommon.h"
#include "qcommon/modules.h"

#ifdef __APPLE__
static const char *const zvrcurl_library_name = "libcurl.4.dylib";
#else
static const char *const zvrcurl_library_name = "libcurl.so.4";
#endif

const zvrcurl_library_t *zvrcurl_lib;
static zvrcurl_library_t zvrcurl_table;
static bool zvrcurl_failed;   // tried and failed: not tried again, not said again

const zvrcurl_library_t *zvrcurl_library( void ) {
	if( zvrcurl_lib || zvrcurl_failed )
		return zvrcurl_lib;
	zvrcurl_failed = true;
	zvrcurl_library_t table;
#define ZVRCURL_IMPORT( name ) { "curl_" #name, reinterpret_cast<void **>( &table.name ) },
	library_import_t imports[] = { ZVRCURL_FUNCTIONS( ZVRCURL_IMPORT ) { nullptr, nullptr } };
#undef ZVRCURL_IMPORT
	void *lib = Com_LoadSystemLibrary( zvrcurl_library_name, imports, "HTTP" );
	if( !lib )
		return nullptr;
	if( table.global_init( CURL_GLOBAL_DEFAULT ) != CURLE_OK ) {
		Com_Printf( "HTTP is not available: %s failed to start\n", zvrcurl_library_name );
		Com_UnloadLibrary( &lib );
		return nullptr;
	}
	zvrcurl_table = table;
	zvrcurl_lib = &zvrcurl_table;
	zvrcurl_failed = false;
	return zvrcurl_lib;
}
