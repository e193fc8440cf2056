// Asynchronous streams: a named owner of HTTP requests for one client-side user (the client,
// the user interface), whose records count against the owner's own pool.
#pragma once

#include <stddef.h>

#include "qcommon/net/http.h"

typedef void *( *async_stream_alloc_t )( size_t size, const char *filename, int fileline );
typedef void ( *async_stream_free_t )( void *data, const char *filename, int fileline );
// Read: (data, bytes, progress 0-100, content type or null, private) returning the bytes accepted.
typedef size_t ( *async_stream_read_cb_t )( const void *buf, size_t numb, float percentage,
	const char *contentType, void *privatep );
// Done: (status, content type or null, private); -2 when the module was shut down.
typedef void ( *async_stream_done_cb_t )( int status, const char *contentType, void *privatep );

struct async_stream_module_t;

async_stream_module_t *AsyncStream_InitModule( const char *name, async_stream_alloc_t alloc_fn, async_stream_free_t free_fn );
void AsyncStream_ShutdownModule( async_stream_module_t *module );
int AsyncStream_PerformRequest( async_stream_module_t *module, const char *url, const char *method,
	const char *data, const char *referer, int timeout, int resumeFrom,
	async_stream_read_cb_t read_cb, async_stream_done_cb_t done_cb, void *privatep );
// A GET of a file from an address a peer named (a download mirror), held to the HTTP client's
// peer limits (zvrcurl_set_peer_limits): http and https only, HTTP errors fail, no host beyond
// the reach, at most maxBytes of body and the time limit of a file. The codes of
// AsyncStream_PerformRequest; -4 when a limit can not be set.
int AsyncStream_PerformPeerRequest( async_stream_module_t *module, const char *url, const char *referer,
	int timeout, int resumeFrom, async_stream_read_cb_t read_cb, async_stream_done_cb_t done_cb, void *privatep,
	zvrcurl_reach_t reach, uint32_t maxBytes );
// Ends at once, through their done callbacks with -2 as a shutdown does, the module's pending
// requests that report to done_cb.
void AsyncStream_CancelRequests( async_stream_module_t *module, async_stream_done_cb_t done_cb );
void AsyncStream_UrlEncode( const char *src, char *dst, size_t size );
size_t AsyncStream_UrlDecode( const char *src, char *dst, size_t size );
void AsyncStream_UrlEncodeUnsafeChars( const char *src, char *dst, size_t size );
