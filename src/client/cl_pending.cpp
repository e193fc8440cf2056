// Stand-ins for the client services that other work builds (downloads and the precache chain).
// Each says once that it is missing and returns a failure or nothing.
#include "client/cl_local.h"

// Says once per service that it is missing, so a caller in a loop does not flood the console.
static void CL_NotBuilt( bool *said, const char *what ) {
	if( *said )
		return;
	*said = true;
	Com_Printf( "%s: not built yet\n", what );
}

#define CL_PENDING( name ) \
	do { \
		static bool said; \
		CL_NotBuilt( &said, name ); \
	} while( 0 )

bool CL_DownloadRequest( const char *filename, bool requestpak ) {
	static bool said;
	CL_NotBuilt( &said, "CL_DownloadRequest" );
	return false;
}

//
// Downloads and the precache chain
//

void CL_ParseDownload( msg_t *msg ) {
	// the chunk cannot be stepped over without its reader: the rest of the message is lost
	CL_PENDING( "CL_ParseDownload" );
	Com_Error( ERR_DROP, "CL_ParseDownload: downloads are not built yet" );
}

void CL_InitDownload_f( void ) {
	CL_PENDING( "CL_InitDownload_f" );
}

void CL_DownloadStatus_f( void ) {
	CL_PENDING( "downloadstatus" );
}

void CL_DownloadCancel_f( void ) {
	CL_PENDING( "downloadcancel" );
}

void CL_CheckDownloadTimeout( void ) {
}

void CL_StopServerDownload( void ) {
	CL_PENDING( "CL_StopServerDownload" );
}

void CL_DownloadDone( void ) {
	CL_PENDING( "CL_DownloadDone" );
}

void CL_FreeDownloadList( void ) {
}

void CL_RequestNextDownload( void ) {
	CL_PENDING( "CL_RequestNextDownload" );
}

void CL_BeginPrecache( int spawncount ) {
	CL_PENDING( "CL_BeginPrecache" );
}
