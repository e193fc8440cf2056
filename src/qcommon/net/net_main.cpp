// The network module: start-up and shutdown, the last error text, local addresses, and the
// socket operations that dispatch to the loopback pair or to UDP.
#include "qcommon/net/net_local.h"

#include <netdb.h>
#include <unistd.h>

// Routes each socket operation by the socket's type and keeps the module's shared state: one error
// text and a list of the host's IPv4 addresses. NET_Init fills that list once, and NET_ShowIP
// prints from it without another lookup. Operations that fail leave their reason in the error
// text, which callers fetch with NET_ErrorString and which the next failure overwrites.
constexpr int MAX_LOCAL_ADDRESSES = 16;

static bool net_initialized;
static char net_errorString[MAX_PRINTMSG + 1];
static uint8_t net_localAddresses[MAX_LOCAL_ADDRESSES][4];
static int net_numLocalAddresses;

//
// Error text
//

const char *NET_ErrorCodeString( net_error_t code ) {
	switch( code ) {
		case NET_ERR_UNKNOWN:
			return "Unknown error";
		case NET_ERR_NONE:
			return "No error";
		case NET_ERR_CONNRESET:
			return "Connection reset or refused";
		case NET_ERR_INPROGRESS:
			return "Operation in progress";
		case NET_ERR_MSGSIZE:
			return "Oversized packet";
		case NET_ERR_WOULDBLOCK:
			return "Operation should have blocked";
		case NET_ERR_UNSUPPORTED:
			return "Unsupported address or protocol";
	}
	return "Unsupported error code";
}

const char *NET_ErrorString( void ) {
	return net_errorString;
}

// Text longer than the buffer is cut but still terminated. The arguments must not point into the
// string NET_ErrorString returns, because the formatting writes over that same buffer.
void NET_SetErrorString( const char *format, ... ) {
	va_list argptr;
	va_start( argptr, format );
	vsnprintf( net_errorString, sizeof( net_errorString ), format, argptr );
	va_end( argptr );
}

void NET_SetErrorStringFromLastError( const char *function ) {
	// an error outside the module's own codes is told in the system's words, not as "Unknown error"
	const char *systemText = Sys_NET_LastErrorText();
	const net_error_t code = Sys_NET_GetLastError();
	// A refused connection in "recvfrom" gives "recvfrom: Connection reset or refused"; an error
	// number without a code of its own gives the system's text after the prefix.
	const char *text = code == NET_ERR_UNKNOWN ? systemText : NET_ErrorCodeString( code );
	if( function )
		NET_SetErrorString( "%s: %s", function, text );
	else
		NET_SetErrorString( "%s", text );
}

void NET_FreeErrorString( void ) {
	net_errorString[0] = 0;
}

//
// Sockets
//

void NET_MarkSocketOpen( socket_t *socket, socket_type_t type, const netadr_t *address, bool server, int handle ) {
	socket->open = true;
	socket->type = type;
	socket->address = *address;
	socket->server = server;
	socket->handle = handle;
}

bool NET_OpenSocket( socket_t *socket, socket_type_t type, const netadr_t *address, bool server ) {
	assert( !socket->open );
	switch( type ) {
		case SOCKET_LOOPBACK:
			return NET_Loopback_OpenSocket( socket, address, server );
		case SOCKET_UDP:
			return NET_UDP_OpenSocket( socket, address, server );
	}
	NET_SetErrorString( "Unknown socket type" );
	return false;
}

void NET_CloseSocket( socket_t *socket ) {
	// Makes a second close harmless: the system may already have given the same descriptor number
	// to something else.
	if( !socket->open )
		return;
	if( socket->type == SOCKET_LOOPBACK )
		NET_Loopback_CloseSocket( socket );
	else
		NET_UDP_CloseSocket( socket );
	// Cleared only after the kind's own close, which still needs the handle to find its descriptor
	// or ring.
	socket->open = false;
	socket->handle = 0;
}

bool NET_SendPacket( const socket_t *socket, const void *data, size_t length, const netadr_t *address ) {
	assert( socket->open );
	if( !socket->open )
		return false;
	// Tested before the dispatch, so the sink address works on both kinds of socket; the loopback
	// send would refuse it as invalid.
	if( address->type == NETADDR_NOTRANSMIT )
		return true;
	if( socket->type == SOCKET_LOOPBACK )
		return NET_Loopback_SendPacket( socket, data, length, address );
	return NET_UDP_SendPacket( socket, data, length, address );
}

int NET_GetPacket( const socket_t *socket, netadr_t *address, msg_t *msg ) {
	assert( socket->open );
	if( !socket->open )
		return -1;
	if( socket->type == SOCKET_LOOPBACK )
		return NET_Loopback_GetPacket( socket, address, msg );
	return NET_UDP_GetPacket( socket, address, msg );
}

int NET_Get( const socket_t *socket, netadr_t *address, void *data, size_t length ) {
	(void)socket;
	(void)address;
	(void)data;
	(void)length;
	NET_SetErrorString( "Operation not supported by the socket type" );
	return -1;
}

bool NET_Send( const socket_t *socket, const void *data, size_t length, const netadr_t *address ) {
	(void)socket;
	(void)data;
	(void)length;
	if( address->type == NETADDR_NOTRANSMIT )
		return true;
	NET_SetErrorString( "Operation not supported by the socket type" );
	return false;
}

// Waits without callbacks, so the caller learns only how many sockets are ready and must read them
// itself. A null or empty list returns -1 at once, where NET_Monitor returns 0.
int NET_Sleep( int msec, socket_t *sockets[] ) {
	if( !sockets || !sockets[0] )
		return -1;
	return NET_UDP_Wait( msec, sockets, nullptr, nullptr );
}

int NET_Monitor( int msec, socket_t *sockets[], net_monitor_callback_t read_cb,
	net_monitor_callback_t exception_cb ) {
	if( !sockets || !sockets[0] )
		return 0;
	return NET_UDP_Wait( msec, sockets, read_cb, exception_cb );
}

const char *NET_SocketTypeToString( socket_type_t type ) {
	switch( type ) {
		case SOCKET_LOOPBACK:
			return "loopback";
		case SOCKET_UDP:
			return "UDP";
	}
	return "unknown";
}

const char *NET_SocketToString( const socket_t *socket ) {
	// One static buffer, overwritten by the next call: two results cannot be used in the same
	// print.
	static char s[64];
	snprintf( s, sizeof( s ), "%s %s", NET_SocketTypeToString( socket->type ), socket->server ? "server" : "client" );
	return s;
}

//
// Module
//

// The host's own IPv4 addresses, by a blocking lookup of its name.
static void NET_GetLocalAddress( void ) {
	char hostname[256];

	// Emptied first, so a failed lookup leaves no addresses from an earlier start.
	net_numLocalAddresses = 0;
	if( gethostname( hostname, sizeof( hostname ) ) != 0 )
		return;
	// A name that was cut to fit may come back without its terminating zero.
	hostname[sizeof( hostname ) - 1] = 0;

	struct hostent *hostInfo = gethostbyname( hostname );
	if( !hostInfo )
		return;

	Com_Printf( "Hostname: %s\n", hostInfo->h_name );
	for( char **alias = hostInfo->h_aliases; alias && *alias; alias++ )
		Com_Printf( "Alias: %s\n", *alias );

	// The copy below takes exactly four bytes per address, so any other family or length is left
	// out.
	if( hostInfo->h_addrtype != AF_INET || hostInfo->h_length != 4 )
		return;
	for( char **addr = hostInfo->h_addr_list; *addr && net_numLocalAddresses < MAX_LOCAL_ADDRESSES; addr++ ) {
		uint8_t *ip = net_localAddresses[net_numLocalAddresses++];
		memcpy( ip, *addr, 4 );
		Com_Printf( "IP: %i.%i.%i.%i\n", ip[0], ip[1], ip[2], ip[3] );
	}
}

void NET_Init( void ) {
	assert( !net_initialized );
	Sys_NET_Init();
	NET_GetLocalAddress();
	net_initialized = true;
}

// Does nothing unless NET_Init has run, so it may be called twice. The address list stays as it
// was until the next NET_Init rebuilds it.
void NET_Shutdown( void ) {
	if( !net_initialized )
		return;
	NET_FreeErrorString();
	Sys_NET_Shutdown();
	net_initialized = false;
}

void NET_ShowIP( void ) {
	for( int i = 0; i < net_numLocalAddresses; i++ ) {
		const uint8_t *ip = net_localAddresses[i];
		Com_Printf( "IP: %i.%i.%i.%i\n", ip[0], ip[1], ip[2], ip[3] );
	}
}

int NET_AsyncResolveHostname( int handle ) {
	return Sys_NET_AsyncResolveHostname( handle );
}
