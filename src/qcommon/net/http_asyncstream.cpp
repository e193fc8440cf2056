// Asynchronous streams: each module owns its pending HTTP requests, allocates their handlers
// with its owner's functions and ends every one of them when its owner shuts it down.
#include "qcommon/net/asyncstream.h"
#include "qcommon/net/http.h"
#include "qcommon/qcommon.h"

#include <assert.h>
#include <strings.h>

// Ties HTTP requests to the module that asked for them. AsyncStream_PerformRequest and
// AsyncStream_PerformPeerRequest both go through AsyncStream_StartRequest, which links a handler
// into the module's pending list and gives it to the HTTP client as the callbacks' custom pointer.
// Data then arrives in AsyncStream_ReadCallback and the end in AsyncStream_DoneCallback, which
// releases handler and request together. Shutdown and cancelling call AsyncStream_DoneCallback
// themselves with -2, so a started request leaves by the same path whatever ended it.
struct async_stream_handler_t;

struct async_stream_module_t {
	async_stream_handler_t *pending; // newest first
	char *name;
	async_stream_alloc_t alloc;
	async_stream_free_t free;
};

struct async_stream_handler_t {
	async_stream_read_cb_t read_cb;
	async_stream_done_cb_t done_cb;
	zvrcurl_req_t *request;
	void *privatep;
	async_stream_module_t *module;
	bool cancelled;   // marked by AsyncStream_CancelRequests, ended right after
	async_stream_handler_t *next, *prev;
};

static const int ASYNCSTREAM_SHUTDOWN = -2;

async_stream_module_t *AsyncStream_InitModule( const char *name, async_stream_alloc_t alloc_fn, async_stream_free_t free_fn ) {
	assert( name && alloc_fn && free_fn );
	const size_t namesize = strlen( name ) + 1;
	// The name lies in the same block, right behind the struct, so one free releases both. The
	// pending list is not set here: alloc_fn has to return zeroed memory.
	async_stream_module_t *module = (async_stream_module_t *)alloc_fn( sizeof( *module ) + namesize, __FILE__, __LINE__ );
	module->name = (char *)( module + 1 );
	memcpy( module->name, name, namesize );
	module->alloc = alloc_fn;
	module->free = free_fn;
	return module;
}

static size_t AsyncStream_ReadCallback( zvrcurl_req_t *req, const void *buf, size_t numb, float percentage, void *customp ) {
	async_stream_handler_t *handler = (async_stream_handler_t *)customp;
	assert( handler );
	// Without a read callback the body is accepted and dropped; returning less than numb would
	// fail the transfer.
	if( !handler->read_cb )
		return numb;
	return handler->read_cb( buf, numb, percentage, zvrcurl_get_content_type( req ), handler->privatep );
}

static void AsyncStream_ReleaseHandler( async_stream_handler_t *handler ) {
	async_stream_module_t *module = handler->module;
	// A handler without a predecessor is the head of the list, so the module's own pointer has to
	// move on instead.
	if( handler->prev )
		handler->prev->next = handler->next;
	else
		module->pending = handler->next;
	if( handler->next )
		handler->next->prev = handler->prev;
	module->free( handler, __FILE__, __LINE__ );
}

static void AsyncStream_DoneCallback( zvrcurl_req_t *req, int status, void *customp ) {
	// The user's callback runs while handler and request still exist, so the content type it gets
	// is readable during the call. For the same reason it must not shut down its own module or
	// cancel by its own done_cb: the handler is still pending and would be called again.
	async_stream_handler_t *handler = (async_stream_handler_t *)customp;
	assert( handler && handler->module );
	// The handler and the request go even when the user's callback ends the frame with a drop
	// error: a request left behind would call it a second time at the shutdown.
	struct Release {
		async_stream_handler_t *handler;
		zvrcurl_req_t *req;
		~Release() {
			AsyncStream_ReleaseHandler( handler );
			zvrcurl_delete( req );
		}
	} release{ handler, req };
	if( handler->done_cb )
		handler->done_cb( status, zvrcurl_get_content_type( req ), handler->privatep );
}

void AsyncStream_ShutdownModule( async_stream_module_t *module ) {
	if( !module )
		return;
	// AsyncStream_DoneCallback unlinks the head, so the loop ends when the list is empty. A
	// request that a callback starts on this module meanwhile becomes the new head and is ended
	// too.
	while( async_stream_handler_t *handler = module->pending )
		AsyncStream_DoneCallback( handler->request, ASYNCSTREAM_SHUTDOWN, handler );
	module->free( module, __FILE__, __LINE__ );
}

// The peer limits of a request to an address a peer named; a request of the client's own has none.
struct async_stream_peer_t {
	zvrcurl_reach_t reach;
	uint32_t maxBytes;
};

static int AsyncStream_StartRequest( async_stream_module_t *module, const char *url, const char *method,
	const char *data, const char *referer, int timeout, int resumeFrom,
	async_stream_read_cb_t read_cb, async_stream_done_cb_t done_cb, void *privatep, const async_stream_peer_t *peer ) {
	// A non-zero return means that nothing was started and done_cb will not run. After a return of
	// 0 the outcome comes through done_cb alone.
	assert( module );
	if( !module ) {
		Com_Printf( "^3AsyncStream_PerformRequest: no module specified.\n" );
		return -1000;
	}
	if( !url ) {
		Com_Printf( "^3AsyncStream_PerformRequest(\"%s\"): missing URL parameter.\n", module->name );
		return -1;
	}
	if( !method ) {
		Com_Printf( "^3AsyncStream_PerformRequest(\"%s\"): missing method parameter.\n", module->name );
		return -2;
	}
	const bool get = !strcasecmp( method, "GET" );
	if( !get && strcasecmp( method, "POST" ) ) {
		Com_Printf( "^3AsyncStream_PerformRequest(\"%s\"): unsupported method \"%s\".\n", module->name, method );
		return -3;
	}
	if( !data )
		data = "";

	zvrcurl_req_t *req;
	// The address is passed as an argument and not as the format, so its percent signs stay as
	// they are. For a GET the data becomes the query: "list" with "a=1" gives "list?a=1", and
	// "list?x=1" gives "list?x=1&a=1".
	if( peer )
		req = zvrcurl_create( "%s", url );   // the address as the peer gave it, nothing joined
	else
		req = get ? zvrcurl_create( "%s%s%s", url, strchr( url, '?' ) ? "&" : "?", data ) : zvrcurl_create( "%s", url );
	if( !req ) {
		Com_Printf( "^3AsyncStream_PerformRequest(\"%s\"): failed to create HTTP request instance.\n", module->name );
		return -100;
	}
	if( peer && zvrcurl_set_peer_limits( req, peer->reach ) != 0 ) {
		zvrcurl_delete( req );
		Com_Printf( "^3AsyncStream_PerformRequest(\"%s\"): failed to limit the request.\n", module->name );
		return -4;
	}

	// The prev and cancelled fields are not set below, so this allocation has to come zeroed as
	// well: a stray prev would mislead AsyncStream_ReleaseHandler.
	async_stream_handler_t *handler = (async_stream_handler_t *)module->alloc( sizeof( *handler ), __FILE__, __LINE__ );
	if( !handler ) {
		zvrcurl_delete( req );
		Com_Printf( "^3AsyncStream_PerformRequest(\"%s\"): failed to allocate handler.\n", module->name );
		return -100;
	}
	handler->read_cb = read_cb;
	handler->done_cb = done_cb;
	handler->request = req;
	handler->privatep = privatep;
	handler->module = module;
	handler->next = module->pending;
	if( module->pending )
		module->pending->prev = handler;
	module->pending = handler;

	if( !get && data[0] )
		zvrcurl_set_postfields( req, data, strlen( data ) );
	if( referer )
		zvrcurl_header( req, "Referer", "%s", referer );
	if( resumeFrom )
		zvrcurl_set_resume_from( req, (uint32_t)resumeFrom );
	zvrcurl_set_timeout( req, timeout );
	// Replaces the limits that zvrcurl_create sets for a service's answer (262144 bytes, 30
	// seconds). Requests without a peer keep those.
	if( peer )
		zvrcurl_set_limits( req, peer->maxBytes, ZVRCURL_FILE_MAX_SECONDS );
	zvrcurl_stream_callbacks( req, AsyncStream_ReadCallback, AsyncStream_DoneCallback, handler );
	// This only queues the request. The callbacks come from a later zvrcurl_perform, so the caller
	// gets its return value before either of them runs.
	zvrcurl_start( req );
	return 0;
}

int AsyncStream_PerformRequest( async_stream_module_t *module, const char *url, const char *method,
	const char *data, const char *referer, int timeout, int resumeFrom,
	async_stream_read_cb_t read_cb, async_stream_done_cb_t done_cb, void *privatep ) {
	return AsyncStream_StartRequest( module, url, method, data, referer, timeout, resumeFrom, read_cb, done_cb,
		privatep, nullptr );
}

int AsyncStream_PerformPeerRequest( async_stream_module_t *module, const char *url, const char *referer,
	int timeout, int resumeFrom, async_stream_read_cb_t read_cb, async_stream_done_cb_t done_cb, void *privatep,
	zvrcurl_reach_t reach, uint32_t maxBytes ) {
	const async_stream_peer_t peer = { reach, maxBytes };
	return AsyncStream_StartRequest( module, url, "GET", nullptr, referer, timeout, resumeFrom, read_cb, done_cb,
		privatep, &peer );
}

void AsyncStream_CancelRequests( async_stream_module_t *module, async_stream_done_cb_t done_cb ) {
	if( !module )
		return;
	// Marked first: a request that a callback starts meanwhile is not ended with them.
	for( async_stream_handler_t *handler = module->pending; handler; handler = handler->next )
		handler->cancelled = handler->done_cb == done_cb;
	for( ;; ) {
		// The search restarts at the head after each callback, because the callback may have
		// changed the list and a saved next pointer could lead to a freed handler.
		async_stream_handler_t *handler = module->pending;
		while( handler && !handler->cancelled )
			handler = handler->next;
		if( !handler )
			return;
		AsyncStream_DoneCallback( handler->request, ASYNCSTREAM_SHUTDOWN, handler );
	}
}

void AsyncStream_UrlEncode( const char *src, char *dst, size_t size ) {
	zvrcurl_urlencode( src, dst, size );
}

size_t AsyncStream_UrlDecode( const char *src, char *dst, size_t size ) {
	return zvrcurl_urldecode( src, dst, size );
}

void AsyncStream_UrlEncodeUnsafeChars( const char *src, char *dst, size_t size ) {
	zvrcurl_urlencode_unsafechars( src, dst, size );
}
