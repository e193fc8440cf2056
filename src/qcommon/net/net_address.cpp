// Network address records: construction, ports, comparison, classification and printing.
#include "qcommon/net/net_local.h"
#include "qcommon/sys.h"

#include <arpa/inet.h>

// Clearing the whole record leaves address, port and scope at zero, so callers need to fill in
// only what they know.
void NET_InitAddress( netadr_t *address, netadr_type_t type ) {
	memset( address, 0, sizeof( *address ) );
	address->type = type;
}

// Yields 255.255.255.255. Only the low 16 bits of port are kept.
void NET_BroadcastAddress( netadr_t *address, int port ) {
	NET_InitAddress( address, NETADDR_IPV4 );
	memset( address->address.ipv4.ip, 0xFF, sizeof( address->address.ipv4.ip ) );
	address->address.ipv4.port = htons( (uint16_t)port );
}

// Ports are stored in network byte order and converted here, so the result is in host order. Zero
// is returned both for an unset port and for types that have none.
unsigned short NET_GetAddressPort( const netadr_t *address ) {
	switch( address->type ) {
		case NETADDR_IPV4:
			return ntohs( address->address.ipv4.port );
		case NETADDR_IPV6:
			return ntohs( address->address.ipv6.port );
		default:
			return 0;
	}
}

// Takes the port in host order. Types without a port are left unchanged, with no error.
void NET_SetAddressPort( netadr_t *address, unsigned short port ) {
	switch( address->type ) {
		case NETADDR_IPV4:
			address->address.ipv4.port = htons( port );
			break;
		case NETADDR_IPV6:
			address->address.ipv6.port = htons( port );
			break;
		default:
			break;
	}
}

// The type decides which member is compared, so it has to match first; an IPv4 address never
// equals an IPv6 one. Ports are compared as stored, which needs no conversion because both are in
// network order.
static bool NET_CompareAddressParts( const netadr_t *a, const netadr_t *b, bool withPort ) {
	if( a->type != b->type )
		return false;
	switch( a->type ) {
		// These types carry nothing to tell two of them apart, so equal types are enough, with or
		// without the port.
		case NETADDR_NOTRANSMIT:
		case NETADDR_LOOPBACK:
			return true;
		case NETADDR_IPV4:
			return !memcmp( a->address.ipv4.ip, b->address.ipv4.ip, sizeof( a->address.ipv4.ip ) )
				&& ( !withPort || a->address.ipv4.port == b->address.ipv4.port );
		case NETADDR_IPV6:
			// The scope counts even when the port does not: the same link-local address on two
			// interfaces is two different hosts.
			return !memcmp( a->address.ipv6.ip, b->address.ipv6.ip, sizeof( a->address.ipv6.ip ) )
				&& a->address.ipv6.scope_id == b->address.ipv6.scope_id
				&& ( !withPort || a->address.ipv6.port == b->address.ipv6.port );
	}
	assert( !"NET_CompareAddress: bad address type" );
	return false;
}

bool NET_CompareAddress( const netadr_t *a, const netadr_t *b ) {
	return NET_CompareAddressParts( a, b, true );
}

bool NET_CompareBaseAddress( const netadr_t *a, const netadr_t *b ) {
	return NET_CompareAddressParts( a, b, false );
}

static bool NET_IsIPv6Loopback( const uint8_t *ip ) {
	static const uint8_t loopback[16] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1 };
	return !memcmp( ip, loopback, sizeof( loopback ) );
}

bool NET_IsLocalAddress( const netadr_t *address ) {
	switch( address->type ) {
		case NETADDR_LOOPBACK:
			return true;
		case NETADDR_IPV4:
			return address->address.ipv4.ip[0] == 127 && address->address.ipv4.ip[1] == 0;
		case NETADDR_IPV6:
			return NET_IsIPv6Loopback( address->address.ipv6.ip );
		default:
			return false;
	}
}

// The family of an interface entry is the plain number 4 or 6, not AF_INET or AF_INET6. Port and
// scope are ignored.
static bool NET_SameHost( const sys_ifaddress_t *own, const netadr_t *address ) {
	if( address->type == NETADDR_IPV4 )
		return own->family == 4 && !memcmp( own->ip, address->address.ipv4.ip, 4 );
	return address->type == NETADDR_IPV6 && own->family == 6 && !memcmp( own->ip, address->address.ipv6.ip, 16 );
}

constexpr int NET_MAX_OWN_ADDRESSES = 64;
constexpr unsigned int NET_OWN_ADDRESSES_MSEC = 1000;

// Cache of the interface list, filled by NET_IsOwnAddress. Only the first net_numOwnAddresses
// entries are valid.
static sys_ifaddress_t net_ownAddresses[NET_MAX_OWN_ADDRESSES];
static int net_numOwnAddresses;
static bool net_ownAddressesRead;
static unsigned int net_ownAddressesTime;

static bool NET_InOwnAddresses( const netadr_t *address ) {
	for( int i = 0; i < net_numOwnAddresses; i++ ) {
		if( NET_SameHost( &net_ownAddresses[i], address ) )
			return true;
	}
	return false;
}

// One of the machine's own interface addresses, whatever its range: a server on this machine
// answers from it. Interfaces come and go, so the list is read again when an address is not in
// it, but at most once a second, however many packets ask.
static bool NET_IsOwnAddress( const netadr_t *address ) {
	// A hit needs neither the clock nor the system. It also means that an address the machine has
	// lost keeps matching until a miss causes the list to be read again.
	if( NET_InOwnAddresses( address ) )
		return true;
	const unsigned int now = Sys_Milliseconds();
	// The flag is needed for the first call, when a zero time could pass for a recent read. The
	// unsigned difference survives a wrap of the clock: from 0xFFFFFF00 to 200 it is 456 msec,
	// still within the second.
	if( net_ownAddressesRead && now - net_ownAddressesTime < NET_OWN_ADDRESSES_MSEC )
		return false;
	net_numOwnAddresses = Sys_InterfaceAddresses( net_ownAddresses, NET_MAX_OWN_ADDRESSES );
	net_ownAddressesRead = true;
	net_ownAddressesTime = now;
	// Search once more, now in the fresh list. Until the second is over, further misses get their
	// answer from this list alone.
	return NET_InOwnAddresses( address );
}

static bool NET_IsPrivateRange( const netadr_t *address ) {
	if( address->type == NETADDR_IPV4 ) {
		const uint8_t *ip = address->address.ipv4.ip;
		// The mask covers 172.16 to 172.31: 20 is 0x14 and leaves 0x10, while 32 is 0x20 and
		// fails.
		return ip[0] == 10 || ( ip[0] == 172 && ( ip[1] & 0xF0 ) == 0x10 )
			|| ( ip[0] == 192 && ip[1] == 168 );
	}
	if( address->type == NETADDR_IPV6 ) {
		// link-local fe80::/10
		const uint8_t *ip = address->address.ipv6.ip;
		return ip[0] == 0xFE && ( ip[1] & 0xC0 ) == 0x80;
	}
	return false;
}

bool NET_IsLANAddress( const netadr_t *address ) {
	// The tests that need only the address itself come first, as NET_IsOwnAddress may have to ask
	// the system.
	if( NET_IsLocalAddress( address ) || NET_IsPrivateRange( address ) )
		return true;
	// Types other than IP can never be in the interface list, so they are kept from triggering a
	// new read.
	return ( address->type == NETADDR_IPV4 || address->type == NETADDR_IPV6 ) && NET_IsOwnAddress( address );
}

bool NET_IsAnyAddress( const netadr_t *address ) {
	static const uint8_t zeros[16] = {};
	if( address->type == NETADDR_IPV4 )
		return !memcmp( address->address.ipv4.ip, zeros, 4 );
	if( address->type == NETADDR_IPV6 )
		return !memcmp( address->address.ipv6.ip, zeros, 16 );
	return false;
}

const char *NET_AddressToString( const netadr_t *a ) {
	// Shared by all calls: the next call overwrites the text, so two results in one print need a
	// copy of the first. The longest form, a bracketed IPv6 address with port, takes 47 characters
	// plus the terminator.
	static char s[64];

	switch( a->type ) {
		case NETADDR_NOTRANSMIT:
			Q_strncpyz( s, "no-transmit", sizeof( s ) );
			break;
		case NETADDR_LOOPBACK:
			Q_strncpyz( s, "loopback", sizeof( s ) );
			break;
		case NETADDR_IPV4: {
			const uint8_t *ip = a->address.ipv4.ip;
			snprintf( s, sizeof( s ), "%i.%i.%i.%i:%hu", ip[0], ip[1], ip[2], ip[3], NET_GetAddressPort( a ) );
			break;
		}
		case NETADDR_IPV6: {
			const uint8_t *ip = a->address.ipv6.ip;
			// Every group is printed with four digits and zeros are not shortened, unlike the text
			// from NET_BaseAddressToString.
			snprintf( s, sizeof( s ),
				"[%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x]:%hu",
				ip[0], ip[1], ip[2], ip[3], ip[4], ip[5], ip[6], ip[7],
				ip[8], ip[9], ip[10], ip[11], ip[12], ip[13], ip[14], ip[15], NET_GetAddressPort( a ) );
			break;
		}
		default:
			assert( !"NET_AddressToString: bad address type" );
			s[0] = 0;
			break;
	}
	return s;
}

const char *NET_BaseAddressToString( const netadr_t *address ) {
	static char s[INET6_ADDRSTRLEN];
	// The buffer is separate from the one in NET_AddressToString, so one result of each can be
	// used together. Types that are not IP fall through to that function and return its buffer.
	const bool written =
		( address->type == NETADDR_IPV4 && inet_ntop( AF_INET, address->address.ipv4.ip, s, sizeof( s ) ) ) ||
		( address->type == NETADDR_IPV6 && inet_ntop( AF_INET6, address->address.ipv6.ip, s, sizeof( s ) ) );
	return written ? s : NET_AddressToString( address );
}
