// Private interface between the files of the network area: system socket addresses,
// the two socket kinds and the module's error text.
#pragma once

#include "qcommon/net/network.h"

#include <sys/socket.h>

// Converts a system address; false (with the error text set) for a family other than IPv4/IPv6.
bool NET_SockaddressToAddress( const struct sockaddr *s, netadr_t *address );
// Fills a system address; returns its length, or 0 for an address that is not IPv4/IPv6.
socklen_t NET_AddressToSockaddress( const netadr_t *address, struct sockaddr_storage *s );
// The IP address without its port, in the system's short form ("10.9.9.2", "fd00:abcd::2"); one
// static buffer that the next call overwrites.
const char *NET_BaseAddressToString( const netadr_t *address );

// A socket of the system's family, type and protocol numbers, closed on exec; -1 when the system
// refuses one.
int Sys_NET_OpenSocket( int family, int type, int protocol );

// Records a socket that its kind has just opened.
void NET_MarkSocketOpen( socket_t *socket, socket_type_t type, const netadr_t *address, bool server, int handle );

bool NET_Loopback_OpenSocket( socket_t *socket, const netadr_t *address, bool server );
void NET_Loopback_CloseSocket( socket_t *socket );
bool NET_Loopback_SendPacket( const socket_t *socket, const void *data, size_t length, const netadr_t *address );
int NET_Loopback_GetPacket( const socket_t *socket, netadr_t *address, msg_t *msg );

bool NET_UDP_OpenSocket( socket_t *socket, const netadr_t *address, bool server );
void NET_UDP_CloseSocket( socket_t *socket );
bool NET_UDP_SendPacket( const socket_t *socket, const void *data, size_t length, const netadr_t *address );
int NET_UDP_GetPacket( const socket_t *socket, netadr_t *address, msg_t *msg );
int NET_UDP_Wait( int msec, socket_t *sockets[], net_monitor_callback_t read_cb,
	net_monitor_callback_t exception_cb );

// The text of a platform error code.
const char *NET_ErrorCodeString( net_error_t code );
void NET_FreeErrorString( void );
