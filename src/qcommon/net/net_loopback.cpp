// The in-process loopback pair that joins a client and a listen server in one program:
// two ends, each with a ring of the last few messages sent to it.
#include "qcommon/net/net_local.h"

// Joins two sockets in memory through two rings, one per end. Opening claims a free end, whose
// index becomes the socket's handle. A send writes into the ring of the opposite end, and a read
// takes from the socket's own ring. The get and send counters only grow while an end is open, and
// the remainder by MAX_LOOPBACK picks the slot.
constexpr int MAX_LOOPBACK = 4;

struct loopmsg_t {
	uint8_t data[MAX_MSGLEN];
	size_t datalen;
};

struct loopback_t {
	bool open;
	loopmsg_t msgs[MAX_LOOPBACK];
	unsigned get, send;
};

static loopback_t loopbacks[2];

bool NET_Loopback_OpenSocket( socket_t *socket, const netadr_t *address, bool server ) {
	if( address->type != NETADDR_LOOPBACK ) {
		NET_SetErrorString( "Invalid address" );
		return false;
	}
	int i;
	for( i = 0; i < 2 && loopbacks[i].open; i++ )
		;
	if( i == 2 ) {
		NET_SetErrorString( "Both loopback sockets already open" );
		return false;
	}
	// Drops whatever was sent to this end while it was closed, since a send does not check that
	// the other end is open.
	loopbacks[i].get = loopbacks[i].send = 0;
	loopbacks[i].open = true;

	NET_MarkSocketOpen( socket, SOCKET_LOOPBACK, address, server, i );
	return true;
}

void NET_Loopback_CloseSocket( socket_t *socket ) {
	if( socket->handle >= 0 && socket->handle < 2 ) {
		loopbacks[socket->handle].open = false;
		loopbacks[socket->handle].get = loopbacks[socket->handle].send = 0;
	}
}

bool NET_Loopback_SendPacket( const socket_t *socket, const void *data, size_t length, const netadr_t *address ) {
	if( address->type != NETADDR_LOOPBACK ) {
		NET_SetErrorString( "Invalid address" );
		return false;
	}
	if( length > MAX_MSGLEN ) {
		NET_SetErrorString( "%s", NET_ErrorCodeString( NET_ERR_MSGSIZE ) );
		return false;
	}
	// never blocks: a message the reader has not taken in time is overwritten
	loopback_t *loop = &loopbacks[socket->handle ^ 1];
	loopmsg_t *slot = &loop->msgs[loop->send % MAX_LOOPBACK];
	memcpy( slot->data, data, length );
	slot->datalen = length;
	loop->send++;
	return true;
}

int NET_Loopback_GetPacket( const socket_t *socket, netadr_t *address, msg_t *msg ) {
	loopback_t *loop = &loopbacks[socket->handle];

	// A reader that fell behind skips to the newest three messages: with send 6 and get 0, get
	// becomes 3 and slots 3, 0 and 1 are read.
	if( loop->send - loop->get > MAX_LOOPBACK - 1 )
		loop->get = loop->send - ( MAX_LOOPBACK - 1 );
	if( loop->get == loop->send )
		return 0;

	const loopmsg_t *slot = &loop->msgs[loop->get % MAX_LOOPBACK];
	// Advanced before the size check, so an oversized message is dropped rather than met again on
	// the next read.
	loop->get++;
	if( slot->datalen > msg->maxsize ) {
		NET_SetErrorString( "%s", NET_ErrorCodeString( NET_ERR_MSGSIZE ) );
		return -1;
	}
	memcpy( msg->data, slot->data, slot->datalen );
	msg->cursize = slot->datalen;
	msg->readcount = 0;
	msg->compressed = false;
	NET_InitAddress( address, NETADDR_LOOPBACK );
	return 1;
}
