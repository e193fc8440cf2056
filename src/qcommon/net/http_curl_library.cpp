// Maps libcurl at its first use and fills the function table of http_local.h from it.
#include "qcommon/net/http_local.h"
#include "qcommon/qcommon.h"
#include "qcommon/sys.h"

#ifdef __APPLE__
static const char *const zvrcurl_library_name = "libcurl.4.dylib";
#else
static const char *const zvrcurl_library_name = "libcurl.so.4";
#endif

const zvrcurl_library_t *zvrcurl_lib;
static zvrcurl_library_t zvrcurl_table;
static void *zvrcurl_handle;
static bool zvrcurl_failed;   // tried and failed: not tried again, not said again

static bool zvrcurl_bind( void ) {
	zvrcurl_library_t table;
#define ZVRCURL_BIND( name ) \
	table.name = reinterpret_cast<decltype( table.name )>( Sys_Library_ProcAddress( zvrcurl_handle, "curl_" #name ) ); \
	if( !table.name ) { \
		Com_Printf( "HTTP is not available: %s has no curl_%s\n", zvrcurl_library_name, #name ); \
		return false; \
	}
	ZVRCURL_FUNCTIONS( ZVRCURL_BIND )
#undef ZVRCURL_BIND
	zvrcurl_table = table;
	return true;
}

const zvrcurl_library_t *zvrcurl_library( void ) {
	if( zvrcurl_lib || zvrcurl_failed )
		return zvrcurl_lib;
	zvrcurl_handle = Sys_Library_Open( zvrcurl_library_name );
	if( !zvrcurl_handle ) {
		const char *error = Sys_Library_ErrorString();
		Com_Printf( "HTTP is not available: can't load %s: %s\n", zvrcurl_library_name, error ? error : "unknown error" );
		zvrcurl_failed = true;
		return nullptr;
	}
	if( !zvrcurl_bind() ) {
		Sys_Library_Close( zvrcurl_handle );
		zvrcurl_handle = nullptr;
		zvrcurl_failed = true;
		return nullptr;
	}
	if( zvrcurl_table.global_init( CURL_GLOBAL_DEFAULT ) != CURLE_OK ) {
		Com_Printf( "HTTP is not available: %s failed to start\n", zvrcurl_library_name );
		Sys_Library_Close( zvrcurl_handle );
		zvrcurl_handle = nullptr;
		zvrcurl_failed = true;
		return nullptr;
	}
	zvrcurl_lib = &zvrcurl_table;
	return zvrcurl_lib;
}
