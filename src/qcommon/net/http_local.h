// What the HTTP client's files share: libcurl's functions, reached through a table that is
// filled when the first request needs them. The library (and the TLS, compression and
// directory libraries it brings along) is mapped then, not at start: a server that never
// makes a request never maps it.
#pragma once

#include <curl/curl.h>

#include "qcommon/net/http.h"

// The libcurl functions the client calls, by their names without the "curl_" prefix.
#define ZVRCURL_FUNCTIONS( X ) \
	X( global_init ) X( easy_init ) X( easy_cleanup ) X( easy_setopt ) X( easy_perform ) X( easy_getinfo ) \
	X( easy_pause ) X( easy_strerror ) X( easy_escape ) X( easy_unescape ) X( free ) X( slist_append ) \
	X( slist_free_all ) X( mime_init ) X( mime_addpart ) X( mime_name ) X( mime_data ) X( mime_free ) \
	X( multi_init ) X( multi_cleanup ) X( multi_add_handle ) X( multi_remove_handle ) X( multi_perform ) \
	X( multi_poll ) X( multi_info_read ) X( url ) X( url_set ) X( url_get ) X( url_cleanup )

struct zvrcurl_library_t {
#define ZVRCURL_POINTER( name ) decltype( &::curl_##name ) name;
	ZVRCURL_FUNCTIONS( ZVRCURL_POINTER )
#undef ZVRCURL_POINTER
};

// The loaded table, null until zvrcurl_library has loaded it. Code that runs only on a request
// or handle made after loading uses it directly.
extern const zvrcurl_library_t *zvrcurl_lib;

// Loads libcurl and runs its global start the first time; null when the library or one of
// its functions is missing (said once on the console, and every later call fails quietly). The
// library stays mapped to the end: libcurl and its TLS library register exit handlers.
const zvrcurl_library_t *zvrcurl_library( void );

// The client's pool: its requests, their addresses and the answers they hold; null while the
// client is not started.
struct mempool_t;
extern mempool_t *zvrcurl_mempool;

// True with the address when the host is an address literal, bracketed or not; false for a name
// (which is never looked up here) and for what does not read as an address.
bool zvrcurl_parse_literal( const char *host, netadr_t *address );

// How a request held to the peer limits judges the address it connects to: zvrcurl_address_reach.
// Tests point it at a stand-in, so that the loopback test server can stand for a host of the
// player's network or of the Internet.
extern zvrcurl_reach_t ( *zvrcurl_connection_reach )( const netadr_t *address );
