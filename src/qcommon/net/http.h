// The HTTP client: requests run on libcurl's multi interface and complete as callbacks from
// zvrcurl_perform, which the frame calls before the server and the client; and the blocking
// single download used by the dedicated server.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <time.h>

#include "gameshared/q_shared.h"

constexpr int ZVRCURL_MAX_TRANSFERS = 4;
constexpr int ZVRCURL_DEFAULT_TIMEOUT = 15;            // seconds of inactivity
constexpr int ZVRCURL_PEER_MAX_REDIRECTS = 5;
constexpr uint32_t ZVRCURL_PAUSE_UNREAD = 409600;      // a buffered request pauses with this much unread
constexpr uint32_t ZVRCURL_RESUME_SLACK = 102400;      // and resumes once a read leaves less than its size plus this

enum zvrcurl_status_t {
	ZVRCURL_STATUS_NEW = 0,
	ZVRCURL_STATUS_RUNNING = 1,
	ZVRCURL_STATUS_FINISHED = 2,
	ZVRCURL_STATUS_QUEUED = 3,
	ZVRCURL_STATUS_TIMEDOUT = -28,
};

struct zvrcurl_req_t;

// Done: (request, status or response code, custom). Read: (request, data, bytes, progress 0-100,
// custom) returning the bytes accepted; fewer than given fail the transfer.
typedef void ( *zvrcurl_done_cb )( zvrcurl_req_t *req, int status, void *custom );
typedef size_t ( *zvrcurl_read_cb )( zvrcurl_req_t *req, const void *buf, size_t numb, float percentage, void *custom );

// Life of the module.
void zvrcurl_init( void );
void zvrcurl_cleanup( void );
int zvrcurl_perform( void ); // transfers still running plus those completed now
int zvrcurl_perform_single( zvrcurl_req_t *req );
time_t zvrcurl_now( void );

// Life of a request.
zvrcurl_req_t *zvrcurl_create( const char *url, ... ) Q_PRINTF_FMT( 1, 2 );
int zvrcurl_header( zvrcurl_req_t *req, const char *name, const char *value, ... ) Q_PRINTF_FMT( 3, 4 );
int zvrcurl_formadd( zvrcurl_req_t *req, const char *name, const char *value, ... ) Q_PRINTF_FMT( 3, 4 );
int zvrcurl_formadd_raw( zvrcurl_req_t *req, const char *name, const void *data, size_t size );
int zvrcurl_set_postfields( zvrcurl_req_t *req, const void *data, size_t size );
void zvrcurl_set_timeout( zvrcurl_req_t *req, int seconds );
void zvrcurl_set_resume_from( zvrcurl_req_t *req, uint32_t offset );
void zvrcurl_stream_callbacks( zvrcurl_req_t *req, zvrcurl_read_cb read_cb, zvrcurl_done_cb done_cb, void *custom );
void zvrcurl_start( zvrcurl_req_t *req );
void zvrcurl_delete( zvrcurl_req_t *req );
void zvrcurl_pause( zvrcurl_req_t *req );
void zvrcurl_unpause( zvrcurl_req_t *req );
// Holds a request to an address that a peer named: http and https only, redirects included and
// at most ZVRCURL_PEER_MAX_REDIRECTS of them, an HTTP error answer fails the transfer instead of
// delivering its body, and, unless allowLocal, no connection to a loopback or link-local address
// (without a proxy: a proxy resolves the host itself). 0, or -1 when libcurl refuses a limit.
int zvrcurl_set_peer_limits( zvrcurl_req_t *req, bool allowLocal );
// True when the host of the address is "localhost" or a loopback, link-local or unspecified
// address literal (no name is looked up), or when the address does not parse.
bool zvrcurl_url_host_is_local( const char *url );

// Reading a request.
int zvrcurl_status( const zvrcurl_req_t *req );
int zvrcurl_response_code( const zvrcurl_req_t *req );
size_t zvrcurl_getsize( zvrcurl_req_t *req, size_t *rxreceived );
size_t zvrcurl_read( zvrcurl_req_t *req, void *buffer, size_t size );
size_t zvrcurl_tell( const zvrcurl_req_t *req );
bool zvrcurl_eof( const zvrcurl_req_t *req );
const char *zvrcurl_get_content_type( zvrcurl_req_t *req );
const char *zvrcurl_get_effective_url( zvrcurl_req_t *req );
const char *zvrcurl_getip( zvrcurl_req_t *req );
const char *zvrcurl_errorstr( int status );
int zvrcurl_isvalidhandle( const zvrcurl_req_t *req );

// Escaping helpers; the destination is always terminated.
void zvrcurl_urlencode( const char *src, char *dst, size_t size );
size_t zvrcurl_urldecode( const char *src, char *dst, size_t size );
void zvrcurl_urlencode_unsafechars( const char *src, char *dst, size_t size );

// Blocking download of one URL into a file given by its platform path. The progress callback
// gets the fraction received and returns non-zero to stop. True on success.
typedef int ( *web_progress_cb )( float fraction );
bool Web_Get( const char *url, const char *referer, const char *filepath, int resume, int timeout,
	int connecttimeout, web_progress_cb progress, bool forbidreuse );
bool Web_Init( void );
// Caps the size of the next Web_Get's file (0: no cap); a larger transfer fails. Web_Get takes
// only http and https, redirects included.
void Web_SetMaxFileSize( int64_t bytes );
void Web_Cleanup( void );
