// The web transfer: a download mirror that the server named, reached over HTTP through the
// client's request stream; its callbacks write the temporary file and end the download.
#include "client/download/cl_download_local.h"
#include "qcommon/net/http.h"

#include <strings.h>

// A server far away has no business pointing the player's machine at itself or at the player's
// network (a router's pages): a mirror may be where the server is, no nearer.
static zvrcurl_reach_t CL_MirrorReach( void ) {
	if( cls.socket == &cls.socket_loopback || NET_IsLocalAddress( &cls.serveraddress ) )
		return ZVRCURL_REACH_ANY;
	const bool lan = NET_IsLANAddress( &cls.serveraddress ) ||
		zvrcurl_address_reach( &cls.serveraddress ) == ZVRCURL_REACH_PRIVATE;
	return lan ? ZVRCURL_REACH_PRIVATE : ZVRCURL_REACH_PUBLIC;
}

bool CL_WebDownloadAllowed( const char *baseurl ) {
	if( strncasecmp( baseurl, "http://", 7 ) && strncasecmp( baseurl, "https://", 8 ) ) {
		Com_Printf( "Not using the web address %s: only http:// and https:// are taken\n", baseurl );
		return false;
	}
	const zvrcurl_reach_t needed = zvrcurl_url_host_reach( baseurl );
	if( needed > CL_MirrorReach() ) {
		Com_Printf( "Not using the web address %s: %s\n", baseurl,
			needed == ZVRCURL_REACH_ANY ? "a local host" : "a host of a private network" );
		return false;
	}
	return true;
}

bool CL_StartWebDownload( const char *baseurl ) {
	char referer[MAX_STRING_CHARS];
	Q_snprintfz( referer, sizeof( referer ), APPLICATION "://%s", NET_AddressToString( &cls.serveraddress ) );
	Q_strlwr( referer );
	char *url = (char *)Mem_TempMalloc( strlen( baseurl ) + strlen( cls.download.name ) + 2 );
	sprintf( url, "%s/%s", baseurl, cls.download.name );

	cls.download.web = true;
	// The read callback removes a file that grows past its announced size; the cap lies a chunk
	// beyond, so that the callback sees the chunk that crosses it.
	constexpr uint32_t CL_WEB_CHUNK_SLACK = 65536;
	const uint32_t remaining = cls.download.size > cls.download.offset ? (uint32_t)( cls.download.size - cls.download.offset ) : 0;
	const int result = CL_AsyncStreamPeerRequest( url, referer, cl_downloads_from_web_timeout->integer,
		cls.download.offset, CL_WebDownloadReadCb, CL_WebDownloadDoneCb, CL_MirrorReach(), remaining + CL_WEB_CHUNK_SLACK );
	Mem_Free( url );
	if( result != 0 )
		cls.download.web = false;
	return result == 0;
}

size_t CL_WebDownloadReadCb( const void *buf, size_t numb, float percentage, const char *contentType,
	void *privatep ) {
	if( cls.download.pending_disconnect || cls.download.cancelled || !cls.download.filenum )
		return numb ? 0 : 1;   // not what was given: the transfer ends

	if( (int64_t)cls.download.offset + (int64_t)numb > (int64_t)cls.download.size ) {
		// a mirror that sends more than the server announced sends something else
		Com_Printf( "Web download %s: more than the %i bytes announced, removed\n", cls.download.tempname,
			cls.download.size );
		FS_FCloseFile( cls.download.filenum );
		cls.download.filenum = 0;
		FS_RemoveBaseFile( cls.download.tempname );
		return 0;
	}
	const int written = FS_Write( buf, numb, cls.download.filenum );
	if( written <= 0 )
		return 0;
	cls.download.offset += written;
	CL_UpdateDownloadPercent();
	cls.download.timeout = 0;
	return (size_t)written;
}

void CL_WebDownloadDoneCb( int status, const char *contentType, void *privatep ) {
	if( !cls.download.web )
		return;   // not ours any more: the download ended before its transfer did
	const bool failed = cls.download.offset != cls.download.size || status < 0;
	Com_Printf( "Web download %s: %s (%i)\n", failed ? "failed" : "successful",
		cls.download.tempname ? cls.download.tempname : "", status );
	if( !failed )
		CL_DownloadComplete();
	CL_StopServerDownload();
	if( cls.download.cancelled )
		cls.download.requestnext = false;
	cls.download.web = false;
	if( cls.download.pending_disconnect ) {
		cls.download.pending_disconnect = false;
		CL_Disconnect( nullptr );   // which ends the request
		return;
	}
	CL_DownloadDone();
}

void CL_DeferDisconnectForWebDownload( void ) {
	cls.download.pending_disconnect = true;
	cls.download.timeout = CL_Milliseconds() + CL_DOWNLOAD_CHUNK_MSEC;
}

void CL_AbortWebDownload( void ) {
	if( !cls.download.web )
		return;
	cls.download.cancelled = true;
	cls.download.pending_disconnect = false;
	cls.download.pending_reconnect = false;
	CL_AsyncStreamCancel( CL_WebDownloadDoneCb );
	if( cls.download.web ) {
		// no transfer was pending after all: end the download the same way
		CL_WebDownloadDoneCb( -2, nullptr, nullptr );
	}
}
