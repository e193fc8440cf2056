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

// The address with its unsafe characters percent-encoded, in a temporary block to free.
static char *CL_EncodeUnsafeChars( const char *url ) {
	const size_t size = strlen( url ) * 3 + 1;
	char *encoded = (char *)Mem_TempMalloc( size );
	AsyncStream_UrlEncodeUnsafeChars( url, encoded, size );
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
