// The addresses of the machine's own network interfaces, read from the system each time (they
// come and go with the network).
#include "qcommon/sys.h"

#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

int Sys_InterfaceAddresses( sys_ifaddress_t *addresses, int max ) {
	struct ifaddrs *list = nullptr;
	if( getifaddrs( &list ) != 0 )
		return 0;
	int count = 0;
	for( const struct ifaddrs *it = list; it && count < max; it = it->ifa_next ) {
		const struct sockaddr *s = it->ifa_addr;
		if( !s )
			continue;
		sys_ifaddress_t &out = addresses[count];
		memset( &out, 0, sizeof( out ) );
		if( s->sa_family == AF_INET ) {
			out.family = 4;
			memcpy( out.ip, &( (const struct sockaddr_in *)s )->sin_addr, 4 );
			count++;
		} else if( s->sa_family == AF_INET6 ) {
			out.family = 6;
			memcpy( out.ip, &( (const struct sockaddr_in6 *)s )->sin6_addr, 16 );
			count++;
		}
	}
	freeifaddrs( list );
	return count;
}
