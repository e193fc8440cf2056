// Address texts and system socket addresses: parsing "host", "host:port", "[v6]:port" and
// bare IPv6 literals, resolving them, and converting to and from struct sockaddr.
#include "qcommon/net/net_local.h"

#include <netdb.h>
#include <netinet/in.h>

// Includes the terminator, so the longest accepted text has 127 characters.
constexpr size_t MAX_ADDRESS_STRING = 128;

// Address and port are in network order on both sides and are copied without conversion. For an
// unknown family the record is left as it was and the error string is set.
bool NET_SockaddressToAddress( const struct sockaddr *s, netadr_t *address ) {
	if( s->sa_family == AF_INET ) {
		const struct sockaddr_in *s4 = (const struct sockaddr_in *)s;
		NET_InitAddress( address, NETADDR_IPV4 );
		memcpy( address->address.ipv4.ip, &s4->sin_addr, 4 );
		address->address.ipv4.port = s4->sin_port;
		return true;
	}
	if( s->sa_family == AF_INET6 ) {
		const struct sockaddr_in6 *s6 = (const struct sockaddr_in6 *)s;
		NET_InitAddress( address, NETADDR_IPV6 );
		memcpy( address->address.ipv6.ip, &s6->sin6_addr, 16 );
		address->address.ipv6.port = s6->sin6_port;
		address->address.ipv6.scope_id = s6->sin6_scope_id;
		return true;
	}
	NET_SetErrorString( "Unknown address family" );
	return false;
}

socklen_t NET_AddressToSockaddress( const netadr_t *address, struct sockaddr_storage *s ) {
	// Clears the padding and the fields not set below, such as the IPv6 flow information.
	memset( s, 0, sizeof( *s ) );
	if( address->type == NETADDR_IPV4 ) {
		struct sockaddr_in *s4 = (struct sockaddr_in *)s;
		s4->sin_family = AF_INET;
		memcpy( &s4->sin_addr, address->address.ipv4.ip, 4 );
		s4->sin_port = address->address.ipv4.port;
		return sizeof( *s4 );
	}
	if( address->type == NETADDR_IPV6 ) {
		struct sockaddr_in6 *s6 = (struct sockaddr_in6 *)s;
		s6->sin6_family = AF_INET6;
		memcpy( &s6->sin6_addr, address->address.ipv6.ip, 16 );
		s6->sin6_port = address->address.ipv6.port;
		s6->sin6_scope_id = address->address.ipv6.scope_id;
		return sizeof( *s6 );
	}
	// The other results are the length that socket calls expect with the address; zero says that
	// this type has no socket form.
	return 0;
}

// Splits the text into host and port text and picks the family the form implies.
static bool NET_ParseAddressString( const char *text, char *host, char *port, int *family ) {
	// Without a port in the text the resolver gets "0", which yields port 0.
	const char *hostStart = text, *hostEnd, *portText = "0";

	*family = AF_UNSPEC;
	// Brackets separate the colons of the address from the one before the port: "[::1]:4000" gives
	// host "::1" and port "4000". After the closing bracket only a colon or the end of the text is
	// accepted.
	if( text[0] == '[' ) {
		hostStart = text + 1;
		hostEnd = strchr( hostStart, ']' );
		if( !hostEnd )
			return false;
		if( hostEnd[1] == ':' )
			portText = hostEnd + 2;
		else if( hostEnd[1] != 0 )
			return false;
		*family = AF_INET6;
	} else {
		const char *colon = strchr( text, ':' );
		// A second colon marks an IPv6 literal, so "fe80::1" is all host. With a single colon, as
		// in "host:4000", the text is split there and the family stays open.
		if( colon && strchr( colon + 1, ':' ) ) {
			// a bare IPv6 literal has no room for a port
			hostEnd = text + strlen( text );
			*family = AF_INET6;
		} else if( colon ) {
			hostEnd = colon;
			portText = colon + 1;
		} else {
			hostEnd = text + strlen( text );
		}
	}

	size_t hostLength = (size_t)( hostEnd - hostStart );
	// The host must leave room for its terminator, as memcpy does not add one.
	if( hostLength >= MAX_ADDRESS_STRING )
		return false;
	memcpy( host, hostStart, hostLength );
	host[hostLength] = 0;
	Q_strncpyz( port, portText, MAX_ADDRESS_STRING );
	return true;
}

bool NET_StringToAddress( const char *s, netadr_t *address ) {
	char host[MAX_ADDRESS_STRING], port[MAX_ADDRESS_STRING];
	int family;

	// Set first so that each failure below leaves a no-transmit address instead of old contents.
	NET_InitAddress( address, NETADDR_NOTRANSMIT );
	if( strlen( s ) >= MAX_ADDRESS_STRING ) {
		NET_SetErrorString( "String too long" );
		return false;
	}
	// Empty text stands for the any address with port 0.
	if( !s[0] )
		s = "0.0.0.0";
	if( !NET_ParseAddressString( s, host, port, &family ) ) {
		NET_SetErrorString( "Invalid address string" );
		return false;
	}

	struct addrinfo hints, *result = nullptr;
	memset( &hints, 0, sizeof( hints ) );
	// AF_UNSPEC lets the resolver return either family for names and dotted addresses; IPv6
	// literals are held to AF_INET6.
	hints.ai_family = family;
	hints.ai_socktype = SOCK_DGRAM;
	// Host names are resolved here and the caller waits for the answer.
	if( getaddrinfo( host, port, &hints, &result ) != 0 || !result ) {
		if( result )
			freeaddrinfo( result );
		NET_SetErrorString( "Host not found" );
		return false;
	}

	// Only the first result is used. It belongs to the resolver's list, so it has to be converted
	// before the list is freed.
	bool ok = NET_SockaddressToAddress( result->ai_addr, address );
	freeaddrinfo( result );
	if( !ok )
		NET_InitAddress( address, NETADDR_NOTRANSMIT );
	return ok;
}
