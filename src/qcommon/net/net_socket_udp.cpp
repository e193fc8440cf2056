// Non-blocking UDP sockets over IPv4 and IPv6, and the wait on them that a dedicated
// server idles in between frames.
#include "qcommon/net/net_local.h"

#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

static void NET_UDP_Fail( int fd, const char *function ) {
	NET_SetErrorStringFromLastError( function );
	if( fd >= 0 )
		close( fd );
}

bool NET_UDP_OpenSocket( socket_t *socket, const netadr_t *address, bool server ) {
	const char *family;
	if( address->type == NETADDR_IPV4 )
		family = "IP";
	else if( address->type == NETADDR_IPV6 )
		family = "IPv6";
	else {
		NET_SetErrorString( "Invalid address type" );
		return false;
	}

	if( NET_IsAnyAddress( address ) )
		Com_Printf( "Opening %s/%s socket: *:%hu\n", "UDP", family, NET_GetAddressPort( address ) );
	else
		Com_Printf( "Opening %s/%s socket: %s\n", "UDP", family, NET_AddressToString( address ) );

	struct sockaddr_storage sadr;
	socklen_t sadrLength = NET_AddressToSockaddress( address, &sadr );
	int fd = ::socket( sadr.ss_family, SOCK_DGRAM, IPPROTO_UDP );
	if( fd == -1 ) {
		NET_UDP_Fail( -1, "socket" );
		return false;
	}

	int one = 1;
	if( address->type == NETADDR_IPV6 && setsockopt( fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof( one ) ) == -1 ) {
		NET_UDP_Fail( fd, "setsockopt" );
		return false;
	}
	int nonBlocking = 1;
	if( ioctl( fd, FIONBIO, &nonBlocking ) == -1 ) {
		NET_UDP_Fail( fd, "Sys_NET_SocketIoctl" );
		return false;
	}
	if( setsockopt( fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof( one ) ) == -1 ) {
		NET_UDP_Fail( fd, "setsockopt" );
		return false;
	}
	if( bind( fd, (struct sockaddr *)&sadr, sadrLength ) == -1 ) {
		const int error = errno;   // kept across the formatting of the address
		const char *where = va( "bind %s", NET_AddressToString( address ) );
		errno = error;
		NET_UDP_Fail( fd, where );
		return false;
	}

	NET_MarkSocketOpen( socket, SOCKET_UDP, address, server, fd );
	return true;
}

void NET_UDP_CloseSocket( socket_t *socket ) {
	close( socket->handle );
}

bool NET_UDP_SendPacket( const socket_t *socket, const void *data, size_t length, const netadr_t *address ) {
	struct sockaddr_storage sadr;
	socklen_t sadrLength = NET_AddressToSockaddress( address, &sadr );
	if( !sadrLength ) {
		NET_SetErrorString( "Invalid address" );
		return false;
	}
	if( sendto( socket->handle, data, length, 0, (struct sockaddr *)&sadr, sadrLength ) == -1 ) {
		NET_SetErrorStringFromLastError( "sendto" );
		return false;
	}
	return true;
}

int NET_UDP_GetPacket( const socket_t *socket, netadr_t *address, msg_t *msg ) {
	struct sockaddr_storage from;
	socklen_t fromLength = sizeof( from );

	ssize_t ret = recvfrom( socket->handle, msg->data, msg->maxsize, 0, (struct sockaddr *)&from, &fromLength );
	if( ret == -1 ) {
		net_error_t error = Sys_NET_GetLastError();
		// an empty queue is every frame's last read: it is not an error worth describing
		if( error == NET_ERR_WOULDBLOCK )
			return 0;
		NET_SetErrorStringFromLastError( "recvfrom" );
		if( error == NET_ERR_CONNRESET )
			return 0;
		return -1;
	}
	if( !NET_SockaddressToAddress( (struct sockaddr *)&from, address ) )
		return -1;
	// a datagram that fills the buffer may have been cut
	if( (size_t)ret >= msg->maxsize ) {
		NET_SetErrorString( "%s", NET_ErrorCodeString( NET_ERR_MSGSIZE ) );
		return -1;
	}
	msg->readcount = 0;
	msg->cursize = (size_t)ret;
	msg->compressed = false;
	return 1;
}

// Waits on the read state of every listed UDP socket; with callbacks, reports each socket
// that became readable or raised an exception. Returns the number of ready sockets.
int NET_UDP_Wait( int msec, socket_t *sockets[], net_monitor_callback_t read_cb,
	net_monitor_callback_t exception_cb ) {
	constexpr int MAX_WAIT_SOCKETS = 64;
	struct pollfd fds[MAX_WAIT_SOCKETS];
	int count = 0;

	for( ; sockets[count]; count++ ) {
		const socket_t *s = sockets[count];
		if( count == MAX_WAIT_SOCKETS || !s->open || s->type != SOCKET_UDP || s->handle <= 0 ) {
			Com_Printf( "Warning: Invalid socket type on Sys_NET_Sleep\n" );
			return 0;
		}
		fds[count].fd = s->handle;
		fds[count].events = POLLIN | POLLPRI;
		fds[count].revents = 0;
	}

	int ready = poll( fds, (nfds_t)count, msec < 0 ? 0 : msec );
	if( ready <= 0 )
		return ready < 0 ? -1 : 0;
	for( int i = 0; i < count; i++ ) {
		if( ( fds[i].revents & POLLIN ) && read_cb )
			read_cb( sockets[i] );
		if( ( fds[i].revents & ( POLLPRI | POLLERR ) ) && exception_cb )
			exception_cb( sockets[i] );
	}
	return ready;
}
