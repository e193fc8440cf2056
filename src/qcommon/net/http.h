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
constexpr int ZVRCURL_MAX_REDIRECTS = 5;               // for every request
constexpr uint32_t ZVRCURL_PAUSE_UNREAD = 409600;      // a buffered request pauses with this much unread
constexpr uint32_t ZVRCURL_RESUME_SLACK = 102400;      // and resumes once a read leaves less than its size plus this
// Whatever a peer or service sends, a request ends: at its body-size cap, and at its time limit
// (seconds from its start, redirects included). A new request has the limits of a service's
// answer; a file has its own.
constexpr uint32_t ZVRCURL_ANSWER_MAX_BYTES = 262144;
constexpr int ZVRCURL_ANSWER_MAX_SECONDS = 30;
constexpr uint32_t ZVRCURL_FILE_MAX_BYTES = 1024u * 1024u * 1024u;
constexpr int ZVRCURL_FILE_MAX_SECONDS = 3600;

// Which hosts a request to an address that a peer named may reach.
enum zvrcurl_reach_t {
	ZVRCURL_REACH_PUBLIC = 0,    // neither this machine nor a private network
	ZVRCURL_REACH_PRIVATE = 1,   // a private network too (10/8, 172.16/12, 192.168/16, 100.64/10, fc00::/7), never this machine
	ZVRCURL_REACH_ANY = 2,       // this machine too
};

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
// Seconds without a byte coming in or being read (0: none).
void zvrcurl_set_timeout( zvrcurl_req_t *req, int seconds );
// The body-size cap and the time limit; a larger body or a longer transfer fails the request.
void zvrcurl_set_limits( zvrcurl_req_t *req, uint32_t maxBytes, int maxSeconds );
void zvrcurl_set_resume_from( zvrcurl_req_t *req, uint32_t offset );
void zvrcurl_stream_callbacks( zvrcurl_req_t *req, zvrcurl_read_cb read_cb, zvrcurl_done_cb done_cb, void *custom );
void zvrcurl_start( zvrcurl_req_t *req );
void zvrcurl_delete( zvrcurl_req_t *req );
void zvrcurl_pause( zvrcurl_req_t *req );
void zvrcurl_unpause( zvrcurl_req_t *req );
// Holds a request to an address that a peer named: http and https only, redirects included, an
// HTTP error answer fails the transfer instead of delivering its body, and no connection to a
// host beyond the reach (without a proxy: a proxy resolves the host itself): an address beyond
// it is refused before it is connected to. 0, or -1 when libcurl refuses a limit.
int zvrcurl_set_peer_limits( zvrcurl_req_t *req, zvrcurl_reach_t reach );
// The reach that the host of the address needs, from the address alone (no name is looked up):
// ZVRCURL_REACH_ANY for "localhost", a loopback, link-local or unspecified literal and an address
// that does not parse, ZVRCURL_REACH_PRIVATE for a private-network literal.
zvrcurl_reach_t zvrcurl_url_host_reach( const char *url );
// The reach an address needs, by the same ranges: what a peer at that address is to the player.
// An IPv6 address that carries an IPv4 one (IPv4-mapped, NAT64, 6to4) is judged by that one.
struct netadr_t;
zvrcurl_reach_t zvrcurl_address_reach( const netadr_t *address );
// True when the host is "localhost" or a loopback address literal (127/8, ::1).
bool zvrcurl_url_host_is_loopback( const char *url );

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
