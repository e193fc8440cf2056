// The client's HTTP request stream, through which the update check and web downloads run; its
// records live in the zone pool.
#include "client/cl_local.h"

static async_stream_module_t *cl_async_stream;

void *CL_AsyncStream_Alloc( size_t size, const char *filename, int fileline ) {
	return _Mem_Alloc( zoneMemPool, size, 0, 0, filename, fileline );
}

void CL_AsyncStream_Free( void *data, const char *filename, int fileline ) {
	_Mem_Free( data, 0, 0, filename, fileline );
}

void CL_InitAsyncStream( void ) {
	cl_async_stream = AsyncStream_InitModule( "Client", CL_AsyncStream_Alloc, CL_AsyncStream_Free );
}

void CL_ShutdownAsyncStream( void ) {
	if( !cl_async_stream )
		return;
	// pending requests end through their done callbacks
	AsyncStream_ShutdownModule( cl_async_stream );
	cl_async_stream = nullptr;
}

// Where the address's host is an IPv6 literal ("http://[::1]:8080/..."), from its opening
// bracket to just past its closing one; false for a name, an IPv4 host or no "scheme://".
static bool CL_UrlHostLiteral( const char *url, size_t *start, size_t *end ) {
	const size_t scheme = strspn( url, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-." );
	if( !scheme || strncmp( url + scheme, "://", 3 ) )
		return false;
	const size_t authority = scheme + 3;
	const size_t authorityEnd = authority + strcspn( url + authority, "/?#" );
	size_t host = authority;
	for( size_t i = authority; i < authorityEnd; i++ ) {
		if( url[i] == '@' )
			host = i + 1;
	}
	const char *close = (const char *)memchr( url + host, ']', authorityEnd - host );
	if( url[host] != '[' || !close )
		return false;
	*start = host;
	*end = (size_t)( close - url ) + 1;
	return true;
}

// The brackets of an IPv6 literal host belong to the address: escaped, they would name no host.
char *CL_EncodeUnsafeChars( const char *url ) {
	const size_t size = strlen( url ) * 3 + 1;
	char *encoded = (char *)Mem_TempMalloc( size );
	size_t start, end;
	if( !CL_UrlHostLiteral( url, &start, &end ) ) {
		AsyncStream_UrlEncodeUnsafeChars( url, encoded, size );
		return encoded;
	}
	char *before = (char *)Mem_TempMalloc( start + 1 );
	memcpy( before, url, start );
	before[start] = 0;
	AsyncStream_UrlEncodeUnsafeChars( before, encoded, size );
	Mem_Free( before );
	size_t length = strlen( encoded );
	memcpy( encoded + length, url + start, end - start );
	length += end - start;
	AsyncStream_UrlEncodeUnsafeChars( url + end, encoded + length, size - length );
	return encoded;
}

int CL_AsyncStreamRequest( const char *url, const char *referer, int timeout, int resumeFrom,
	async_stream_read_cb_t read_cb, async_stream_done_cb_t done_cb, void *privatep, bool urlencodeUnsafe ) {
	char *encoded = urlencodeUnsafe ? CL_EncodeUnsafeChars( url ) : nullptr;
	const int result = AsyncStream_PerformRequest( cl_async_stream, encoded ? encoded : url, "GET", nullptr, referer,
		timeout, resumeFrom, read_cb, done_cb, nullptr );
	if( encoded )
		Mem_Free( encoded );
	return result;
}

int CL_AsyncStreamPeerRequest( const char *url, const char *referer, int timeout, int resumeFrom,
	async_stream_read_cb_t read_cb, async_stream_done_cb_t done_cb, zvrcurl_reach_t reach, uint32_t maxBytes ) {
	if( !cl_async_stream )
		return -1000;
	char *encoded = CL_EncodeUnsafeChars( url );
	const int result = AsyncStream_PerformPeerRequest( cl_async_stream, encoded, referer, timeout, resumeFrom, read_cb,
		done_cb, nullptr, reach, maxBytes );
	Mem_Free( encoded );
	return result;
}

void CL_AsyncStreamCancel( async_stream_done_cb_t done_cb ) {
	AsyncStream_CancelRequests( cl_async_stream, done_cb );
}
