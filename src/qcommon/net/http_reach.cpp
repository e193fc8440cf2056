// What a host is to the player: the reach an address needs, from the address itself or from the
// host of a URL, without looking a name up. The peer limits of the HTTP client rest on it.
#include "qcommon/net/http.h"
#include "qcommon/net/network.h"
#include "qcommon/qcommon.h"

#include "qcommon/net/http_local.h"
#include <strings.h>

zvrcurl_reach_t ( *zvrcurl_connection_reach )( const netadr_t *address ) = zvrcurl_address_reach;

static const uint8_t zvrcurl_ipv4_mapped[12] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF };

// This machine: loopback (127/8), "this host" (0/8), link-local (169.254/16). The player's
// network: 10/8, 172.16/12, 192.168/16 and the carrier's shared space 100.64/10, which a
// provider's NAT puts in front of its customers as a private network.
static zvrcurl_reach_t zvrcurl_ipv4_reach( const uint8_t *ip ) {
	if( ip[0] == 127 || ip[0] == 0 || ( ip[0] == 169 && ip[1] == 254 ) )
		return ZVRCURL_REACH_ANY;
	if( ip[0] == 10 || ( ip[0] == 172 && ( ip[1] & 0xF0 ) == 0x10 ) || ( ip[0] == 192 && ip[1] == 168 ) ||
		( ip[0] == 100 && ( ip[1] & 0xC0 ) == 0x40 ) )
		return ZVRCURL_REACH_PRIVATE;
	return ZVRCURL_REACH_PUBLIC;
}

static zvrcurl_reach_t zvrcurl_wider( zvrcurl_reach_t a, zvrcurl_reach_t b ) {
	return a > b ? a : b;
}

// An IPv6 address that stands for an IPv4 one is reached where that one is: IPv4-mapped
// (::ffff:0:0/96), NAT64 (64:ff9b::/96, and the local-use 64:ff9b:1::/48, whose translator is
// itself a host of the player's network) and 6to4 (2002::/16, the IPv4 address after the
// prefix). This machine: ::1, ::, link-local fe80::/10; the player's network: fc00::/7.
static zvrcurl_reach_t zvrcurl_ipv6_reach( const uint8_t *ip ) {
	static const uint8_t zeros[16] = {};
	static const uint8_t nat64[12] = { 0, 0x64, 0xFF, 0x9B, 0, 0, 0, 0, 0, 0, 0, 0 };
	static const uint8_t nat64local[6] = { 0, 0x64, 0xFF, 0x9B, 0, 1 };
	if( !memcmp( ip, zvrcurl_ipv4_mapped, sizeof( zvrcurl_ipv4_mapped ) ) || !memcmp( ip, nat64, sizeof( nat64 ) ) )
		return zvrcurl_ipv4_reach( ip + 12 );
	if( !memcmp( ip, nat64local, sizeof( nat64local ) ) )
		return zvrcurl_wider( ZVRCURL_REACH_PRIVATE, zvrcurl_ipv4_reach( ip + 12 ) );
	if( ip[0] == 0x20 && ip[1] == 0x02 )
		return zvrcurl_ipv4_reach( ip + 2 );
	if( !memcmp( ip, zeros, 15 ) && ( ip[15] == 0 || ip[15] == 1 ) )
		return ZVRCURL_REACH_ANY;
	if( ip[0] == 0xFE && ( ip[1] & 0xC0 ) == 0x80 )
		return ZVRCURL_REACH_ANY;
	return ( ip[0] & 0xFE ) == 0xFC ? ZVRCURL_REACH_PRIVATE : ZVRCURL_REACH_PUBLIC;
}

zvrcurl_reach_t zvrcurl_address_reach( const netadr_t *address ) {
	if( address->type == NETADDR_LOOPBACK )
		return ZVRCURL_REACH_ANY;
	if( address->type == NETADDR_IPV4 )
		return zvrcurl_ipv4_reach( address->address.ipv4.ip );
	if( address->type == NETADDR_IPV6 )
		return zvrcurl_ipv6_reach( address->address.ipv6.ip );
	return ZVRCURL_REACH_PUBLIC;
}

// Only address literals are parsed (bracketed or not): a host name would start a blocking
// look-up.
bool zvrcurl_parse_literal( const char *host, netadr_t *address ) {
	char text[256];
	Q_strncpyz( text, host, sizeof( text ) );
	size_t len = strlen( text );
	char *start = text;
	if( len >= 2 && text[0] == '[' && text[len - 1] == ']' ) {
		text[len - 1] = 0;
		start++;
	}
	if( !strchr( start, ':' ) && strspn( start, "0123456789." ) != strlen( start ) )
		return false;
	return NET_StringToAddress( start, address );
}

static zvrcurl_reach_t zvrcurl_literal_reach( const char *host ) {
	netadr_t address;
	return zvrcurl_parse_literal( host, &address ) ? zvrcurl_address_reach( &address ) : ZVRCURL_REACH_PUBLIC;
}

// The host of an address as libcurl reads it, without the root's dot; false when it has none.
static bool zvrcurl_url_host( const char *url, char *host, size_t size ) {
	const zvrcurl_library_t *curl = zvrcurl_library();
	CURLU *parsed = curl ? curl->url() : nullptr;
	if( !parsed )
		return false;
	char *part = nullptr;
	const bool found = curl->url_set( parsed, CURLUPART_URL, url, 0 ) == CURLUE_OK &&
		curl->url_get( parsed, CURLUPART_HOST, &part, 0 ) == CURLUE_OK && part && strlen( part ) < size;
	if( found ) {
		Q_strncpyz( host, part, size );
		const size_t len = strlen( host );
		if( len > 1 && host[len - 1] == '.' )
			host[len - 1] = 0;   // the root's dot names the same host
	}
	curl->free( part );
	curl->url_cleanup( parsed );
	return found;
}

static bool zvrcurl_host_is_localhost( const char *host ) {
	const size_t len = strlen( host );
	return !strcasecmp( host, "localhost" ) || ( len > 10 && !strcasecmp( host + len - 10, ".localhost" ) );
}

zvrcurl_reach_t zvrcurl_url_host_reach( const char *url ) {
	char host[256];
	if( !zvrcurl_url_host( url, host, sizeof( host ) ) || zvrcurl_host_is_localhost( host ) )
		return ZVRCURL_REACH_ANY;
	return zvrcurl_literal_reach( host );
}

bool zvrcurl_url_host_is_loopback( const char *url ) {
	char host[256];
	if( !zvrcurl_url_host( url, host, sizeof( host ) ) )
		return false;
	if( zvrcurl_host_is_localhost( host ) )
		return true;
	netadr_t address;
	if( !zvrcurl_parse_literal( host, &address ) )
		return false;
	if( address.type == NETADDR_IPV6 &&
		!memcmp( address.address.ipv6.ip, zvrcurl_ipv4_mapped, sizeof( zvrcurl_ipv4_mapped ) ) )
		return address.address.ipv6.ip[12] == 127;
	return address.type == NETADDR_LOOPBACK || ( address.type == NETADDR_IPV4 && address.address.ipv4.ip[0] == 127 ) ||
		( address.type == NETADDR_IPV6 && NET_IsLocalAddress( &address ) );
}
