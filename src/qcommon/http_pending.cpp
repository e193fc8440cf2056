// Stand-ins for the HTTP client until it is built: no transfer can run, and start-up says so once.
#include "qcommon/http.h"
#include "qcommon/qcommon.h"

void zvrcurl_init( void ) {
	Com_Printf( "HTTP client: not built yet, downloads and web queries are off\n" );
}

int zvrcurl_perform( void ) {
	return 0; // no transfer exists
}

void zvrcurl_cleanup( void ) {
}
