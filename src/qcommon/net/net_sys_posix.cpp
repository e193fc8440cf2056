// The operating system's side of the network module on POSIX: start-up hooks, the mapping of
// error numbers to the module's error codes and the machine's own interface addresses.
#include "qcommon/net/net_local.h"

#include <ifaddrs.h>

#include <cerrno>
#include <cstring>

void Sys_NET_Init( void ) {
}

void Sys_NET_Shutdown( void ) {
}

net_error_t Sys_NET_GetLastError( void ) {
	switch( errno ) {
		case 0:
			return NET_ERR_NONE;
		case EWOULDBLOCK:
			return NET_ERR_WOULDBLOCK;
		case EINPROGRESS:
			return NET_ERR_INPROGRESS;
		case ECONNREFUSED:
			return NET_ERR_CONNRESET;
		default:
			return NET_ERR_UNKNOWN;
	}
}

const char *Sys_NET_LastErrorText( void ) {
	return strerror( errno );
}

// Name lookups are blocking on this platform; the handle is returned unchanged.
int Sys_NET_AsyncResolveHostname( int handle ) {
	return handle;
}

int Sys_NET_InterfaceAddresses( netadr_t *addresses, int max ) {
	struct ifaddrs *list = nullptr;
	if( getifaddrs( &list ) != 0 )
		return 0;
	int count = 0;
	for( const struct ifaddrs *it = list; it && count < max; it = it->ifa_next ) {
		const struct sockaddr *s = it->ifa_addr;
		if( s && ( s->sa_family == AF_INET || s->sa_family == AF_INET6 ) && NET_SockaddressToAddress( s, &addresses[count] ) )
			count++;
	}
	freeifaddrs( list );
	return count;
}
