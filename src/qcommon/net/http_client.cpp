// The HTTP client's request list on one libcurl multi handle: creating, starting, polling,
// reading and deleting requests. Every callback runs from inside zvrcurl_perform.
#include "qcommon/net/http.h"
#include "qcommon/net/network.h"
#include "qcommon/qcommon.h"
#include "unix/sys_platform.h"

#include "qcommon/net/http_local.h"
#include "qcommon/net/net_local.h"
#include <assert.h>
#include <stddef.h>
#include <strings.h>

// Keeps HTTP requests in a linked list and runs them on one multi handle. A request is created,
// given its options, queued by zvrcurl_start and moved on by zvrcurl_perform, which starts queued
// requests while there is room, ends overdue ones and then lets libcurl transfer data. The body
// reaches zvrcurl_write, which passes it to the read callback or stores it in chunks for
// zvrcurl_read. The end is told at most once, through zvrcurl_finish, but the request stays in the
// list and keeps its place among the transfers until zvrcurl_delete.
struct zvrcurl_chunk_t {
	uint32_t size;
	uint32_t consumed;
	zvrcurl_chunk_t *next;
	uint8_t data[1]; // size bytes and a terminating zero
};

struct zvrcurl_req_t {
	int status;
	char *url;
	zvrcurl_chunk_t *chunks, *lastchunk;
	// Bytes that zvrcurl_read has copied out. Received minus consumed is the unread amount by
	// which a buffered request is paused and resumed.
	uint32_t consumed;
	uint32_t received;
	// Taken from the latest Content-Length header; 0 means that the size is not known.
	uint32_t totalsize;
	int response_code;
	bool bodystarted;
	bool paused;
	bool inmulti;     // the easy handle sits on the multi handle
	bool donecalled;  // the done callback ran (after a time-out it runs no more)
	// Time of the latest header, body data or read by the owner; the inactivity time-out counts
	// from here.
	time_t last_action;
	time_t started;   // when it got its place among the transfers
	int timeout;
	uint32_t maxbytes;
	int maxtime;
	zvrcurl_reach_t peerreach; // the peer limits' reach, when the request has them
	bool refused;              // a connection was refused for its address
	void *customp;
	zvrcurl_done_cb done_cb;
	zvrcurl_read_cb read_cb;
	CURL *curl;
	curl_slist *headers;
	curl_mime *form;
	zvrcurl_req_t *next, *prev; // next: older, prev: newer
};

static zvrcurl_req_t *http_requests, *http_requests_hnode; // newest (head), oldest (tail)
static CURLM *curlmulti;
// Counts requests that were started and not yet deleted, ended ones included. An owner that keeps
// four ended requests therefore lets no queued one start.
static int curlmulti_num_handles;
static CURL *curldummy;
mempool_t *zvrcurl_mempool;
static cvar_t *http_proxy, *http_proxyuserpwd;

static const char *const zvrcurl_useragent = APPLICATION " " APP_VERSION_FULL;

time_t zvrcurl_now( void ) {
	return time( NULL );
}

// libcurl is loaded by the first request (or escape), not here.
void zvrcurl_init( void ) {
	if( !zvrcurl_mempool )
		zvrcurl_mempool = Mem_AllocPool( NULL, "Curl" );
	http_proxy = Cvar_Get( "http_proxy", "", CVAR_ARCHIVE );
	http_proxyuserpwd = Cvar_Get( "http_proxyuserpwd", "", CVAR_CREDENTIAL );
}

// Requests are deleted without a done call. A stream module has to be shut down before this,
// because its shutdown still reads its pending requests.
void zvrcurl_cleanup( void ) {
	while( http_requests )
		zvrcurl_delete( http_requests );
	if( curldummy ) {
		zvrcurl_lib->easy_cleanup( curldummy );
		curldummy = NULL;
	}
	if( zvrcurl_mempool )
		Mem_FreePool( &zvrcurl_mempool );
	http_proxy = http_proxyuserpwd = NULL;
}

int zvrcurl_isvalidhandle( const zvrcurl_req_t *req ) {
	for( const zvrcurl_req_t *r = http_requests; r; r = r->next ) {
		if( r == req )
			return 1;
	}
	return 0;
}

// True means failure, so that option calls can be chained with || and stop at the first one that
// libcurl refuses.
static bool zvrcurl_setopt_failed( CURLcode code ) {
	if( code == CURLE_OK )
		return false;
	printf( "\nCURL ERROR: %d: %s\n", (int)code, zvrcurl_lib->easy_strerror( code ) );
	return true;
}

#define ZVRCURL_SETOPT( h, opt, val ) zvrcurl_setopt_failed( zvrcurl_lib->easy_setopt( h, opt, val ) )

//
// libcurl callbacks
//

// The address without its fields, which may carry what the console must not show.
static int zvrcurl_shown_length( const char *url ) {
	const char *query = strchr( url, '?' );
	return query ? (int)( query - url ) : (int)strlen( url );
}

// A return value other than n makes libcurl end the transfer with CURLE_WRITE_ERROR (23), which
// the owner sees as -23. That is how both the size cap and a read callback that accepts too little
// fail a request.
static size_t zvrcurl_write( char *ptr, size_t size, size_t nmemb, void *userdata ) {
	zvrcurl_req_t *req = (zvrcurl_req_t *)userdata;
	const size_t n = size * nmemb;
	// The sum is made in 64 bits so that it can't wrap around below the cap. With the default cap
	// of 262144, 262000 bytes received and 200 more make 262200 and end the request.
	if( (uint64_t)req->received + n > req->maxbytes ) {
		Com_Printf( "HTTP: %.*s: the answer is larger than %u bytes, ended\n", zvrcurl_shown_length( req->url ), req->url,
			(unsigned)req->maxbytes );
		return 0;
	}
	req->bodystarted = true;
	req->received += (uint32_t)n;
	req->last_action = zvrcurl_now();

	float progress = 0.0f;
	if( req->totalsize ) {
		progress = (float)( (double)req->received / (double)req->totalsize * 100.0 );
		if( progress > 100.0f )
			progress = 100.0f;
	}

	// A streamed body is not stored, so zvrcurl_read finds nothing for such a request.
	if( req->read_cb )
		return req->read_cb( req, ptr, n, progress, req->customp );

	// The size counts from the offset of data, which leaves room for n bytes and the terminating
	// zero.
	zvrcurl_chunk_t *chunk = (zvrcurl_chunk_t *)Mem_Alloc( zvrcurl_mempool, offsetof( zvrcurl_chunk_t, data ) + n + 1 );
	chunk->size = (uint32_t)n;
	memcpy( chunk->data, ptr, n );
	chunk->data[n] = 0;
	if( req->lastchunk )
		req->lastchunk->next = chunk;
	else
		req->chunks = chunk;
	req->lastchunk = chunk;
	return n;
}

// Cuts the value after the first colon of an upper-cased header line.
static const char *zvrcurl_headervalue( char *line ) {
	// The caller must have found a colon in the line. "CONTENT-LENGTH: 1234" with its line end
	// gives "1234", cut in place.
	char *value = strchr( line, ':' ) + 1;
	while( *value == ' ' )
		value++;
	size_t len = strlen( value );
	while( len && ( value[len - 1] == '\r' || value[len - 1] == '\n' || value[len - 1] == ' ' ) )
		value[--len] = 0;
	return value;
}

static size_t zvrcurl_readheader( char *ptr, size_t size, size_t nmemb, void *userdata ) {
	// libcurl passes one header line at a time and without a terminating zero, hence the copy;
	// upper-casing it lets the name match in any case. Only the copy is cut, at 1023 characters:
	// the return value has to be the full n or libcurl fails the transfer.
	zvrcurl_req_t *req = (zvrcurl_req_t *)userdata;
	const size_t n = size * nmemb;
	char line[1024];
	const size_t len = n < sizeof( line ) - 1 ? n : sizeof( line ) - 1;
	memcpy( line, ptr, len );
	line[len] = 0;
	for( char *p = line; *p; p++ ) {
		if( *p >= 'a' && *p <= 'z' )
			*p = (char)( *p - 'a' + 'A' );
	}

	if( strstr( line, "CONTENT-LENGTH:" ) ) {
		// A length beyond 32 bits is held at UINT32_MAX, where a plain cast would wrap it to a
		// small total.
		const long long value = atoll( zvrcurl_headervalue( strstr( line, "CONTENT-LENGTH:" ) ) );
		if( value >= 0 )
			req->totalsize = value > UINT32_MAX ? UINT32_MAX : (uint32_t)value;
	} else if( strstr( line, "TRANSFER-ENCODING:" ) ) {
		// A chunked body does not tell its size in advance, so progress is reported as 0.
		req->totalsize = 0;
	}
	req->last_action = zvrcurl_now();
	return n;
}

//
// Requests
//

zvrcurl_req_t *zvrcurl_create( const char *url, ... ) {
	char address[4096];
	va_list argptr;
	va_start( argptr, url );
	Q_vsnprintfz( address, sizeof( address ), url, argptr );
	va_end( argptr );

	if( !zvrcurl_mempool ) {
		Com_Printf( "zvrcurl_create: the HTTP client is not started\n" );
		return NULL;
	}
	const char *proxy = http_proxy ? http_proxy->string : "";
	const char *proxyuserpwd = http_proxyuserpwd ? http_proxyuserpwd->string : "";

	if( !zvrcurl_library() )
		return NULL;
	// Until the request is linked into the list, a failure has only this handle to clean up; after
	// that zvrcurl_delete undoes everything.
	CURL *curl = zvrcurl_lib->easy_init();
	if( !curl )
		return NULL;

	if( ZVRCURL_SETOPT( curl, CURLOPT_URL, address ) || ZVRCURL_SETOPT( curl, CURLOPT_WRITEFUNCTION, zvrcurl_write ) ||
		ZVRCURL_SETOPT( curl, CURLOPT_NOPROGRESS, 1L ) || ZVRCURL_SETOPT( curl, CURLOPT_FOLLOWLOCATION, 1L ) ||
		ZVRCURL_SETOPT( curl, CURLOPT_MAXREDIRS, (long)ZVRCURL_MAX_REDIRECTS ) ||
		ZVRCURL_SETOPT( curl, CURLOPT_HEADERFUNCTION, zvrcurl_readheader ) ||
		ZVRCURL_SETOPT( curl, CURLOPT_CONNECTTIMEOUT, 0L ) || ZVRCURL_SETOPT( curl, CURLOPT_USERAGENT, zvrcurl_useragent ) ) {
		zvrcurl_lib->easy_cleanup( curl );
		return NULL;
	}
	if( proxy[0] ) {
		if( ZVRCURL_SETOPT( curl, CURLOPT_PROXYTYPE, (long)CURLPROXY_HTTP ) || ZVRCURL_SETOPT( curl, CURLOPT_PROXY, proxy ) ||
			( proxyuserpwd[0] && ZVRCURL_SETOPT( curl, CURLOPT_PROXYUSERPWD, proxyuserpwd ) ) ) {
			zvrcurl_lib->easy_cleanup( curl );
			return NULL;
		}
	}

	// Fields not set below rely on zeroed memory: the status has to start as ZVRCURL_STATUS_NEW,
	// the chunk list empty and the flags false.
	zvrcurl_req_t *req = (zvrcurl_req_t *)Mem_Alloc( zvrcurl_mempool, sizeof( *req ) );
	req->url = (char *)Mem_Alloc( zvrcurl_mempool, strlen( address ) + 1 );
	strcpy( req->url, address );
	req->curl = curl;
	req->next = http_requests;
	if( http_requests )
		http_requests->prev = req;
	else
		http_requests_hnode = req;
	http_requests = req;

	zvrcurl_set_timeout( req, ZVRCURL_DEFAULT_TIMEOUT );
	zvrcurl_set_limits( req, ZVRCURL_ANSWER_MAX_BYTES, ZVRCURL_ANSWER_MAX_SECONDS );

	// These pointers lead from libcurl back to the request, in the two data callbacks and in
	// zvrcurl_checkmsg, so they can be set only now that it exists.
	if( ZVRCURL_SETOPT( curl, CURLOPT_URL, req->url ) || ZVRCURL_SETOPT( curl, CURLOPT_WRITEDATA, req ) ||
		ZVRCURL_SETOPT( curl, CURLOPT_HEADERDATA, req ) || ZVRCURL_SETOPT( curl, CURLOPT_PRIVATE, req ) ) {
		zvrcurl_delete( req );
		return NULL;
	}

	Com_DPrintf( "   CURL CREATE %.*s\n", zvrcurl_shown_length( req->url ), req->url );
	return req;
}

// Works only before zvrcurl_start, which hands the list to libcurl. Answers -2 without a request
// or handle, -1 once it is queued or started, and 1 when the line can't be added.
int zvrcurl_header( zvrcurl_req_t *req, const char *name, const char *value, ... ) {
	if( !req )
		return -2;
	if( req->status != ZVRCURL_STATUS_NEW )
		return -1;
	if( !req->curl )
		return -2;

	char line[1024];
	int len = snprintf( line, sizeof( line ), "%s: ", name );
	if( len < 0 || len >= (int)sizeof( line ) )
		len = (int)sizeof( line ) - 1;
	va_list argptr;
	va_start( argptr, value );
	vsnprintf( line + len, sizeof( line ) - (size_t)len, value, argptr );
	va_end( argptr );

	// A failed append returns NULL and leaves the old list valid, so the result is checked before
	// it replaces req->headers. libcurl copies the line.
	curl_slist *list = zvrcurl_lib->slist_append( req->headers, line );
	if( !list )
		return 1;
	req->headers = list;
	return 0;
}

static int zvrcurl_addpart( zvrcurl_req_t *req, const char *name, const void *data, size_t size ) {
	// The form is made with the first part; zvrcurl_start attaches it to the handle.
	if( !req->form && !( req->form = zvrcurl_lib->mime_init( req->curl ) ) )
		return -1;
	curl_mimepart *part = zvrcurl_lib->mime_addpart( req->form );
	if( !part || zvrcurl_lib->mime_name( part, name ) != CURLE_OK || zvrcurl_lib->mime_data( part, (const char *)data, size ) != CURLE_OK )
		return -1;
	return 0;
}

// The form and body setters answer -1 for a missing request, -2 and -3 for a missing first and
// second argument, 0 when all are there.
static int zvrcurl_checkargs( const zvrcurl_req_t *req, bool first, bool second ) {
	if( !req || !req->curl )
		return -1;
	if( !first )
		return -2;
	if( !second )
		return -3;
	return 0;
}

int zvrcurl_formadd( zvrcurl_req_t *req, const char *name, const char *value, ... ) {
	if( const int bad = zvrcurl_checkargs( req, name != nullptr, value != nullptr ) )
		return bad;
	// A formatted value has to fit this buffer; longer or binary data goes through
	// zvrcurl_formadd_raw. libcurl copies the part's data, so the buffer may end with the call.
	char contents[1024];
	va_list argptr;
	va_start( argptr, value );
	Q_vsnprintfz( contents, sizeof( contents ), value, argptr );
	va_end( argptr );
	return zvrcurl_addpart( req, name, contents, strlen( contents ) );
}

int zvrcurl_formadd_raw( zvrcurl_req_t *req, const char *name, const void *data, size_t size ) {
	if( const int bad = zvrcurl_checkargs( req, data != nullptr, size != 0 ) )
		return bad;
	return zvrcurl_addpart( req, name, data, size );
}

int zvrcurl_set_postfields( zvrcurl_req_t *req, const void *data, size_t size ) {
	if( const int bad = zvrcurl_checkargs( req, data != nullptr, size != 0 ) )
		return bad;
	// The size has to be set before the data: CURLOPT_COPYPOSTFIELDS copies that many bytes, and
	// without a size it would stop at the first zero byte.
	if( ZVRCURL_SETOPT( req->curl, CURLOPT_POSTFIELDSIZE, (long)size ) ||
		ZVRCURL_SETOPT( req->curl, CURLOPT_COPYPOSTFIELDS, (const char *)data ) )
		return -1;
	return 0;
}

void zvrcurl_set_timeout( zvrcurl_req_t *req, int seconds ) {
	if( req )
		req->timeout = seconds;
}

void zvrcurl_set_limits( zvrcurl_req_t *req, uint32_t maxBytes, int maxSeconds ) {
	if( !req )
		return;
	// The two zeros differ: a maxSeconds of 0 turns the time limit off, while a maxBytes of 0
	// fails the request at its first byte of body.
	req->maxbytes = maxBytes;
	req->maxtime = maxSeconds;
}

void zvrcurl_set_resume_from( zvrcurl_req_t *req, uint32_t offset ) {
	if( !req || !req->curl )
		return;
	// The cast matters, since the option is read as a 64-bit curl_off_t from a variable argument
	// list.
	if( zvrcurl_lib->easy_setopt( req->curl, CURLOPT_RESUME_FROM_LARGE, (curl_off_t)offset ) != CURLE_OK )
		Com_Printf( "Failed to set file resume from length\n" );
}

//
// Limits for addresses a peer named
//

// Whether the request may reach the address; says why not. The text is the address as the
// console shows it.
static bool zvrcurl_peer_allowed( zvrcurl_req_t *req, const netadr_t *address, const char *text ) {
	// The comparison relies on the order of zvrcurl_reach_t. An address that needs
	// ZVRCURL_REACH_PRIVATE (1) is refused at a reach of 0 and allowed at 1 or 2.
	const zvrcurl_reach_t needed = zvrcurl_connection_reach( address );
	if( needed <= req->peerreach )
		return true;
	req->refused = true;
	Com_Printf( "HTTP: refusing the %s address %s that a server named\n",
		needed == ZVRCURL_REACH_ANY ? "local" : "private", text );
	return false;
}

// Runs before each connection is made, with the address it is for: a name that resolves to
// this machine or the player's network, and a redirect there, are refused before a packet goes
// out to them.
static curl_socket_t zvrcurl_peer_opensocket( void *clientp, curlsocktype, curl_sockaddr *address ) {
	zvrcurl_req_t *req = (zvrcurl_req_t *)clientp;
	netadr_t peer;
	if( !NET_SockaddressToAddress( &address->addr, &peer ) )
		return CURL_SOCKET_BAD;   // http and https come here over IPv4 and IPv6 only
	// A bad socket makes libcurl fail the connection attempt; the refused flag set by the check
	// lets zvrcurl_checkmsg tell this from a host that did not answer.
	if( !zvrcurl_peer_allowed( req, &peer, NET_BaseAddressToString( &peer ) ) )
		return CURL_SOCKET_BAD;
	return Sys_NET_OpenSocket( address->family, address->socktype, address->protocol );
}

// Runs before each request goes out, on a new connection or one that an earlier request opened
// and left open: a reused connection opens no socket.
static int zvrcurl_peer_prereq( void *clientp, char *primaryIp, char *, int, int ) {
	netadr_t address;
	if( !primaryIp || !zvrcurl_parse_literal( primaryIp, &address ) ||
		zvrcurl_peer_allowed( (zvrcurl_req_t *)clientp, &address, primaryIp ) )
		return CURL_PREREQFUNC_OK;
	return CURL_PREREQFUNC_ABORT;
}

int zvrcurl_set_peer_limits( zvrcurl_req_t *req, zvrcurl_reach_t reach ) {
	if( !req || !req->curl || req->status != ZVRCURL_STATUS_NEW )
		return -1;
	if( ZVRCURL_SETOPT( req->curl, CURLOPT_PROTOCOLS_STR, "http,https" ) ||
		ZVRCURL_SETOPT( req->curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https" ) ||
		ZVRCURL_SETOPT( req->curl, CURLOPT_FAILONERROR, 1L ) )
		return -1;
	// Behind a proxy the connection goes to the proxy, so the address checks would judge the proxy
	// and not the named host. The protocol and error limits above hold in either case.
	const bool proxied = http_proxy && http_proxy->string[0];
	if( reach == ZVRCURL_REACH_ANY || proxied )
		return 0;
	req->peerreach = reach;
	if( ZVRCURL_SETOPT( req->curl, CURLOPT_OPENSOCKETFUNCTION, zvrcurl_peer_opensocket ) ||
		ZVRCURL_SETOPT( req->curl, CURLOPT_OPENSOCKETDATA, req ) ||
		ZVRCURL_SETOPT( req->curl, CURLOPT_PREREQFUNCTION, zvrcurl_peer_prereq ) ||
		ZVRCURL_SETOPT( req->curl, CURLOPT_PREREQDATA, req ) )
		return -1;
	return 0;
}

// The choice of read_cb decides where the body goes: to the callback as it arrives, or, when null,
// into chunks that the owner collects with zvrcurl_read.
void zvrcurl_stream_callbacks( zvrcurl_req_t *req, zvrcurl_read_cb read_cb, zvrcurl_done_cb done_cb, void *custom ) {
	if( !req )
		return;
	req->read_cb = read_cb;
	req->done_cb = done_cb;
	req->customp = custom;
}

void zvrcurl_start( zvrcurl_req_t *req ) {
	if( !req || req->status != ZVRCURL_STATUS_NEW )
		return;
	if( !req->curl ) {
		zvrcurl_delete( req );
		return;
	}
	// When libcurl refuses the headers or the form, the request is queued without a handle. It
	// then never joins the multi handle and can end only through the time checks of
	// zvrcurl_perform.
	if( ( req->headers && ZVRCURL_SETOPT( req->curl, CURLOPT_HTTPHEADER, req->headers ) ) ||
		( req->form && ZVRCURL_SETOPT( req->curl, CURLOPT_MIMEPOST, req->form ) ) ) {
		zvrcurl_lib->easy_cleanup( req->curl );
		req->curl = NULL;
	}
	if( !curlmulti && !( curlmulti = zvrcurl_lib->multi_init() ) )
		Com_DPrintf( "OOPS: CURL MULTI NULL!!!" );
	req->status = ZVRCURL_STATUS_QUEUED;
}

static void zvrcurl_freechunks( zvrcurl_req_t *req ) {
	while( zvrcurl_chunk_t *chunk = req->chunks ) {
		req->chunks = chunk->next;
		Mem_Free( chunk );
	}
	req->lastchunk = NULL;
}

static bool zvrcurl_started( const zvrcurl_req_t *req ) {
	return req->status != ZVRCURL_STATUS_NEW && req->status != ZVRCURL_STATUS_QUEUED;
}

// A pointer that is not in the list is ignored, so a second delete does nothing. No done callback
// runs from here.
void zvrcurl_delete( zvrcurl_req_t *req ) {
	if( !req || !zvrcurl_isvalidhandle( req ) )
		return;

	if( req->curl ) {
		// The handle has to leave the multi handle before it is cleaned up.
		if( curlmulti && req->inmulti )
			zvrcurl_lib->multi_remove_handle( curlmulti, req->curl );
		zvrcurl_lib->easy_cleanup( req->curl );
		req->curl = NULL;
	}
	// The form belongs to the easy handle it was made for and goes after it.
	if( req->headers ) {
		zvrcurl_lib->slist_free_all( req->headers );
		req->headers = NULL;
	}
	if( req->form ) {
		zvrcurl_lib->mime_free( req->form );
		req->form = NULL;
	}
	// Gives back the place taken in zvrcurl_perform; a request that was still new or queued had
	// none.
	if( zvrcurl_started( req ) )
		curlmulti_num_handles--;

	// The last request takes the multi handle with it, and the next zvrcurl_start makes a new one.
	// The test needs the request still linked, so it comes before the unlinking below.
	if( req == http_requests && req == http_requests_hnode && curlmulti ) {
		zvrcurl_lib->multi_cleanup( curlmulti );
		curlmulti = NULL;
	}

	Mem_Free( req->url );
	zvrcurl_freechunks( req );
	if( req->prev )
		req->prev->next = req->next;
	else
		http_requests = req->next;
	if( req->next )
		req->next->prev = req->prev;
	else
		http_requests_hnode = req->prev;
	Mem_Free( req );
}

void zvrcurl_pause( zvrcurl_req_t *req ) {
	if( !req || req->paused || !req->curl )
		return;
	zvrcurl_lib->easy_pause( req->curl, CURLPAUSE_RECV );
	req->paused = true;
}

void zvrcurl_unpause( zvrcurl_req_t *req ) {
	if( !req || !req->paused || !req->curl )
		return;
	// Cleared first, because libcurl may deliver held data from inside the next call: a read
	// callback that pauses again there must find the flag down, or its pause would be ignored.
	req->paused = false;
	zvrcurl_lib->easy_pause( req->curl, CURLPAUSE_CONT );
}

//
// The frame step
//

static void zvrcurl_finish( zvrcurl_req_t *req, int result ) {
	if( req->donecalled )
		return;
	// Set before the call because the callback may delete the request; nothing here touches it
	// afterwards.
	req->donecalled = true;
	if( req->done_cb )
		req->done_cb( req, result, req->customp );
}

// A request that times out stops its transfer: its owner hears of it once, with -28.
static void zvrcurl_timeout( zvrcurl_req_t *req ) {
	req->response_code = -1;
	req->status = ZVRCURL_STATUS_TIMEDOUT;
	// Off the multi handle, the transfer can't post a completion message later.
	if( req->inmulti ) {
		zvrcurl_lib->multi_remove_handle( curlmulti, req->curl );
		req->inmulti = false;
	}
	zvrcurl_finish( req, req->status );
}

static void zvrcurl_checkmsg( int *completed ) {
	int remaining;
	while( CURLMsg *msg = zvrcurl_lib->multi_info_read( curlmulti, &remaining ) ) {
		if( msg->msg != CURLMSG_DONE )
			continue;
		zvrcurl_req_t *req = NULL;
		zvrcurl_lib->easy_getinfo( msg->easy_handle, CURLINFO_PRIVATE, (char **)&req );
		if( !req )
			continue;
		( *completed )++;
		// Copied out first, since the message is no longer valid once the done callback has
		// deleted the request. A refused address turns from 7 into 42, the same code that an abort
		// in zvrcurl_peer_prereq gives.
		CURLcode result = msg->data.result;
		// A refused address fails the connection; it reads as the refusal it was.
		if( result == CURLE_COULDNT_CONNECT && req->refused )
			result = CURLE_ABORTED_BY_CALLBACK;
		if( result != CURLE_OK ) {
			// libcurl's error codes become negative statuses, apart from the positive states and
			// HTTP codes: CURLE_OPERATION_TIMEDOUT (28) gives -28, which is
			// ZVRCURL_STATUS_TIMEDOUT.
			req->status = -abs( (int)result );
			req->response_code = -1;
			zvrcurl_finish( req, req->status );
		} else {
			long code = 0;
			req->status = ZVRCURL_STATUS_FINISHED;
			zvrcurl_lib->easy_getinfo( req->curl, CURLINFO_RESPONSE_CODE, &code );
			req->response_code = (int)code;
			// An HTTP error still counts as finished: a 404 page ends with status 404 here. Under
			// the peer limits libcurl fails it instead, with error 22, and the owner gets -22.
			zvrcurl_finish( req, req->response_code );
		}
	}
}

int zvrcurl_perform( void ) {
	if( !curlmulti )
		return 0;

	const time_t now = zvrcurl_now();
	zvrcurl_req_t *prev;
	// From the tail towards the head, so that queued requests start in the order in which they
	// were created. With five queued, four start and the fifth waits until one of them is deleted.
	for( zvrcurl_req_t *req = http_requests_hnode; req; req = prev ) {
		prev = req->prev; // the done callback may delete req
		if( req->status == ZVRCURL_STATUS_QUEUED && curlmulti_num_handles < ZVRCURL_MAX_TRANSFERS ) {
			// A request that can't be added is marked running all the same, so that the time
			// checks below can end it and its owner hears of it.
			if( !req->curl || zvrcurl_lib->multi_add_handle( curlmulti, req->curl ) != CURLM_OK )
				Com_DPrintf( "OOPS: CURL MULTI ADD HANDLE FAIL!!!" );
			else
				req->inmulti = true;
			req->status = ZVRCURL_STATUS_RUNNING;
			req->last_action = req->started = now;
			curlmulti_num_handles++;
		}
		if( req->status != ZVRCURL_STATUS_RUNNING )
			continue;
		// A paused request waits for its owner to read: one who reads nothing meanwhile ends it.
		if( req->maxtime && now >= req->started + req->maxtime ) {
			Com_Printf( "HTTP: %.*s: no answer within %i seconds, ended\n", zvrcurl_shown_length( req->url ), req->url,
				req->maxtime );
			zvrcurl_timeout( req );
			continue;
		}
		// With the default of 15 seconds, a request last active at second 100 ends in the first
		// call at or after second 115.
		if( req->timeout && now >= req->last_action + req->timeout ) {
			zvrcurl_timeout( req );
			continue;
		}
		// Only buffered requests pause, since a read callback takes its data at once. The default
		// cap of 262144 bytes lies below the pause mark of 409600, so this matters for requests
		// with a raised cap.
		if( !req->read_cb && req->received >= req->consumed + ZVRCURL_PAUSE_UNREAD )
			zvrcurl_pause( req );
	}

	int running = 0;
	while( zvrcurl_lib->multi_perform( curlmulti, &running ) == CURLM_CALL_MULTI_PERFORM )
		Com_DPrintf( "   CURL MULTI LOOP\n" );

	int completed = 0;
	zvrcurl_checkmsg( &completed );
	return running + completed;
}

// The blocking calls wait on the sockets a little instead of spinning.
int zvrcurl_perform_single( zvrcurl_req_t *req ) {
	// Waits at most 10 milliseconds for socket activity. The step that follows serves the whole
	// list, so callbacks of other requests may run inside a blocking call.
	if( curlmulti )
		zvrcurl_lib->multi_poll( curlmulti, NULL, 0, 10, NULL );
	return zvrcurl_perform();
}

//
// Reading
//

int zvrcurl_status( const zvrcurl_req_t *req ) {
	return req ? req->status : ZVRCURL_STATUS_NEW;
}

int zvrcurl_response_code( const zvrcurl_req_t *req ) {
	return req ? req->response_code : -1;
}

// Only a running transfer can bring more: waiting on one that is new or queued would not end.
size_t zvrcurl_getsize( zvrcurl_req_t *req, size_t *rxreceived ) {
	// Blocks until the first body data or the end of the transfer, because the headers that tell
	// the size come before the body. The result is 0 when the request failed or the size is
	// unknown.
	while( !req->bodystarted && req->status == ZVRCURL_STATUS_RUNNING ) {
		Com_DPrintf( "   CURL BLOCKING GETSIZE LOOP\n" );
		zvrcurl_perform_single( req );
	}
	if( rxreceived )
		*rxreceived = req->received;
	return req->status < 0 ? 0 : req->totalsize;
}

size_t zvrcurl_read( zvrcurl_req_t *req, void *buffer, size_t size ) {
	// Paused with 409600 bytes unread and read in steps of 16384, the transfer resumes at the
	// nineteenth read, when 114688 unread bytes are fewer than 16384 + 102400.
	if( req->paused && req->received - req->consumed < size + ZVRCURL_RESUME_SLACK )
		zvrcurl_unpause( req );
	while( req->status == ZVRCURL_STATUS_RUNNING && req->received - req->consumed < size ) {
		Com_DPrintf( "   CURL BLOCKING READ LOOP\n" );
		zvrcurl_perform_single( req );
		// The step above may have paused the transfer again when size is larger than the pause
		// mark; left paused, it would bring nothing more and the loop would wait in vain.
		if( req->paused && req->received - req->consumed < size + ZVRCURL_RESUME_SLACK )
			zvrcurl_unpause( req );
	}
	// A failed request gives nothing, not even data that is already buffered, and leaves the
	// buffer untouched.
	if( req->status < 0 )
		return 0;

	uint8_t *out = (uint8_t *)buffer;
	size_t copied = 0;
	while( copied < size && req->chunks ) {
		zvrcurl_chunk_t *chunk = req->chunks;
		size_t take = chunk->size - chunk->consumed;
		if( take > size - copied )
			take = size - copied;
		memcpy( out + copied, chunk->data + chunk->consumed, take );
		chunk->consumed += (uint32_t)take;
		copied += take;
		if( chunk->consumed == chunk->size ) {
			req->chunks = chunk->next;
			if( !req->chunks )
				req->lastchunk = NULL;
			Mem_Free( chunk );
		}
	}
	// Only a short read is terminated; a read that fills the buffer leaves no room for the zero.
	if( copied < size )
		out[copied] = 0;
	req->consumed += (uint32_t)copied;
	if( copied )
		req->last_action = zvrcurl_now();   // reading is what a paused request waits for
	return copied;
}

// Gives the bytes still to be read, not the position: with a total of 1000 and 300 consumed it is
// 700. Without a known total it counts only what has arrived.
size_t zvrcurl_tell( const zvrcurl_req_t *req ) {
	const uint32_t total = req->totalsize ? req->totalsize : req->received;
	return total > req->consumed ? total - req->consumed : 0;
}

bool zvrcurl_eof( const zvrcurl_req_t *req ) {
	// A running transfer is not at its end even when everything received so far has been read.
	return ( req->status == ZVRCURL_STATUS_FINISHED || req->status < 0 ) && zvrcurl_tell( req ) == 0;
}

// The text belongs to the request's easy handle and goes with it: callers that need it after
// zvrcurl_delete must copy it. NULL when libcurl has no such value.
static const char *zvrcurl_info_string( zvrcurl_req_t *req, CURLINFO info ) {
	char *text = NULL;
	if( !req || !req->curl || zvrcurl_lib->easy_getinfo( req->curl, info, &text ) != CURLE_OK )
		return NULL;
	return text;
}

const char *zvrcurl_get_content_type( zvrcurl_req_t *req ) {
	return zvrcurl_info_string( req, CURLINFO_CONTENT_TYPE );
}

const char *zvrcurl_get_effective_url( zvrcurl_req_t *req ) {
	return zvrcurl_info_string( req, CURLINFO_EFFECTIVE_URL );
}

const char *zvrcurl_getip( zvrcurl_req_t *req ) {
	return zvrcurl_info_string( req, CURLINFO_PRIMARY_IP );
}

const char *zvrcurl_errorstr( int status ) {
	if( !zvrcurl_lib )
		return "HTTP is not available";
	// Takes the negative statuses of a failed request and turns them back into libcurl's codes, so
	// -28 looks up error 28.
	return zvrcurl_lib->easy_strerror( (CURLcode)-status );
}

//
// Escaping
//

// The handle escaping asks for; false when libcurl can't be loaded.
static bool zvrcurl_dummy( CURL **handle ) {
	if( !zvrcurl_library() )
		return false;
	// One handle serves the escaping calls and is kept until zvrcurl_cleanup.
	if( !curldummy )
		curldummy = zvrcurl_lib->easy_init();
	*handle = curldummy;
	return true;
}

void zvrcurl_urlencode( const char *src, char *dst, size_t size ) {
	assert( src && dst );
	if( !src || !dst || !size )
		return;
	CURL *handle;
	if( !zvrcurl_dummy( &handle ) ) {
		dst[0] = 0;
		return;
	}
	// A length of 0 lets libcurl measure the string itself. The result is libcurl's memory and has
	// to go back through its own free.
	char *escaped = zvrcurl_lib->easy_escape( handle, src, 0 );
	Q_strncpyz( dst, escaped ? escaped : "", size );
	zvrcurl_lib->free( escaped );
}

size_t zvrcurl_urldecode( const char *src, char *dst, size_t size ) {
	assert( src && dst );
	if( !src || !dst || !size )
		return 0;
	int len = 0;
	CURL *handle;
	if( !zvrcurl_dummy( &handle ) ) {
		dst[0] = 0;
		return 0;
	}
	char *unescaped = zvrcurl_lib->easy_unescape( handle, src, 0, &len );
	Q_strncpyz( dst, unescaped ? unescaped : "", size );
	zvrcurl_lib->free( unescaped );
	// This is the full decoded length, also when dst was too small to hold the text.
	return (size_t)len;
}

void zvrcurl_urlencode_unsafechars( const char *src, char *dst, size_t size ) {
	assert( src && dst );
	if( !src || !dst || !size )
		return;
	static const char unsafe[] = " #%<>{}|\\^~[]";
	size_t out = 0;
	for( size_t i = 0; src[i] && i < size - 1 && out < size - 1; i++ ) {
		const unsigned char c = (unsigned char)src[i];
		// Each listed character becomes a percent sign and two hex digits, so "a b" gives "a%20b".
		// The percent sign is listed too: text that is already escaped gets escaped again.
		if( strchr( unsafe, c ) ) {
			// An escape is written whole or not at all: it needs three characters and the zero, so
			// with a size of 4 it fits at position 0 but not at 1.
			if( out + 3 >= size )
				break;
			snprintf( dst + out, 4, "%%%02x", c );
			out += 3;
		} else {
			dst[out++] = (char)c;
		}
	}
	dst[out] = 0;
}
