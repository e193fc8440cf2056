// A UDP port that was free a moment ago on the loopback interface of IPv4 or IPv6.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// 0 when the family has no loopback interface here.
inline unsigned short FreeLoopbackUdpPort( int family ) {
	int fd = ::socket( family, SOCK_DGRAM, 0 );
	if( fd < 0 )
		return 0;
	struct sockaddr_storage ss = {};
	socklen_t len;
	if( family == AF_INET ) {
		struct sockaddr_in *s4 = (struct sockaddr_in *)&ss;
		s4->sin_family = AF_INET;
		s4->sin_addr.s_addr = htonl( INADDR_LOOPBACK );
		len = sizeof( *s4 );
	} else {
		struct sockaddr_in6 *s6 = (struct sockaddr_in6 *)&ss;
		s6->sin6_family = AF_INET6;
		s6->sin6_addr = in6addr_loopback;
		len = sizeof( *s6 );
	}
	unsigned short port = 0;
	if( bind( fd, (struct sockaddr *)&ss, len ) == 0 && getsockname( fd, (struct sockaddr *)&ss, &len ) == 0 )
		port = ntohs( family == AF_INET ? ( (struct sockaddr_in *)&ss )->sin_port : ( (struct sockaddr_in6 *)&ss )->sin6_port );
	close( fd );
	return port;
}
