// The operating system's side of the network module on POSIX: start-up hooks, the mapping of
// error numbers to the module's error codes, and the sockets the HTTP client's checks open.
#include "qcommon/net/net_local.h"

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

// The program starts other programs (a web page's opener): they inherit none of its sockets.
int Sys_NET_OpenSocket( int family, int type, int protocol ) {
	return ::socket( family, type | SOCK_CLOEXEC, protocol );
}
