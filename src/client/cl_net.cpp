// The network frame: reading the three client sockets, handing connectionless packets to the
// connection code and sequenced ones to the message parser, and the server time-out; and a
// test's delay of the sequenced packets both ways.
#include "client/cl_local.h"

// A stall of the whole program longer than this does not count as server silence.
constexpr int CL_STALL_MSEC = 5000;
// Frames counted past cl_timeout before the connection ends.
constexpr int CL_TIMEOUT_FRAMES = 5;

bool CL_ProcessPacket( netchan_t *netchan, msg_t *msg ) {
	if( !Netchan_Process( netchan, msg ) )
		return false;   // out of order, duplicated, or a fragment of a message not complete yet

	// the message may have been reassembled: read it again past the two header longs
	MSG_BeginReading( msg );
	MSG_ReadLong( msg );
	MSG_ReadLong( msg );
	if( msg->compressed ) {
		const int zerror = Netchan_DecompressMessage( msg );
		if( zerror < 0 ) {
			Com_Printf( "CL_ProcessPacket: Compression error %i. Dropping packet\n", zerror );
			return false;
		}
	}
	return true;
}

// The clock restarts at 0 with each connection, the server data included, but a stamp of 0
// means that no packet came yet and keeps the time-out from counting.
static unsigned int CL_ReceptionStampNow( void ) {
	return cls.realtime ? cls.realtime : 1;
}

void CL_NotePacketReceived( void ) {
	cls.last_packet_received_time = CL_ReceptionStampNow();
}

static bool CL_NotConnectedState( void ) {
	return cls.state == CLSTATE_DISCONNECTED || cls.state == CLSTATE_GETTICKET || cls.state == CLSTATE_CONNECTING ||
		cls.state == CLSTATE_CINEMATIC;
}

static void CL_SequencedPacket( const netadr_t *address, msg_t *msg ) {
	if( cls.demo.playing )
		return;
	if( CL_NotConnectedState() ) {
		Com_DPrintf( "%s: Not connected\n", NET_AddressToString( address ) );
		return;
	}
	if( msg->cursize < 8 ) {
		Com_DPrintf( "%s: Runt packet\n", NET_AddressToString( address ) );
		return;
	}
	if( !NET_CompareAddress( address, &cls.netchan.remoteAddress ) ) {
		Com_DPrintf( "%s: Sequenced packet without connection\n", NET_AddressToString( address ) );
		return;
	}
	if( !CL_ProcessPacket( &cls.netchan, msg ) )
		return;
	CL_ParseServerMessage( msg );
	CL_NotePacketReceived();
}

// The sequenced packets a test holds back: received ones before they are read, sent ones before
// they go. The queue exists only while a delay is set; real runs never set one.
constexpr int CL_DELAY_QUEUE = 256;
struct cl_delayed_packet_t {
	unsigned int due;       // cls.realtime
	netadr_t address;
	bool compressed;
	size_t size;
	uint8_t *data;          // zone
};
static struct {
	unsigned int msec;
	cl_delayed_packet_t in[CL_DELAY_QUEUE], out[CL_DELAY_QUEUE];
	unsigned int inHead, inTail, outHead, outTail;
} cl_delay;

static void CL_DropDelayed( cl_delayed_packet_t *queue, unsigned int *head, unsigned int *tail ) {
	for( ; *tail != *head; ( *tail )++ )
		Mem_Free( queue[*tail % CL_DELAY_QUEUE].data );
	*head = *tail = 0;
}

void CL_SetTestPacketDelay( unsigned int msec ) {
	cl_delay.msec = msec;
	if( !msec ) {
		CL_DropDelayed( cl_delay.in, &cl_delay.inHead, &cl_delay.inTail );
		CL_DropDelayed( cl_delay.out, &cl_delay.outHead, &cl_delay.outTail );
	}
}

// False when the queue is full: the packet is lost, as a congested link loses it.
static bool CL_HoldPacket( cl_delayed_packet_t *queue, unsigned int *head, unsigned int tail, const netadr_t *address,
	const msg_t *msg ) {
	if( *head - tail >= CL_DELAY_QUEUE )
		return false;
	cl_delayed_packet_t *p = &queue[( *head )++ % CL_DELAY_QUEUE];
	p->due = cls.realtime + cl_delay.msec;
	if( address )
		p->address = *address;
	p->compressed = msg->compressed;
	p->size = msg->cursize;
	p->data = (uint8_t *)Mem_ZoneMalloc( msg->cursize ? msg->cursize : 1 );
	memcpy( p->data, msg->data, msg->cursize );
	return true;
}

void CL_TransmitOrDelay( msg_t *msg ) {
	if( !cl_delay.msec ) {
		Netchan_Transmit( &cls.netchan, msg );
		return;
	}
	CL_HoldPacket( cl_delay.out, &cl_delay.outHead, cl_delay.outTail, nullptr, msg );
}

static void CL_ReleaseDelayedPackets( void ) {
	while( cl_delay.inTail != cl_delay.inHead && cl_delay.in[cl_delay.inTail % CL_DELAY_QUEUE].due <= cls.realtime ) {
		cl_delayed_packet_t *p = &cl_delay.in[cl_delay.inTail++ % CL_DELAY_QUEUE];
		static uint8_t data[MAX_MSGLEN];
		msg_t msg;
		MSG_Init( &msg, data, sizeof( data ) );
		memcpy( data, p->data, p->size );
		msg.cursize = p->size;
		Mem_Free( p->data );
		CL_SequencedPacket( &p->address, &msg );
		if( cls.state == CLSTATE_UNINITIALIZED )
			return;
	}
	while( cl_delay.outTail != cl_delay.outHead &&
		cl_delay.out[cl_delay.outTail % CL_DELAY_QUEUE].due <= cls.realtime ) {
		cl_delayed_packet_t *p = &cl_delay.out[cl_delay.outTail++ % CL_DELAY_QUEUE];
		msg_t msg;
		MSG_Init( &msg, p->data, p->size );
		msg.cursize = p->size;
		msg.compressed = p->compressed;
		Netchan_Transmit( &cls.netchan, &msg );
		Mem_Free( p->data );
	}
}

static void CL_ReadSocket( socket_t *socket, msg_t *msg ) {
	netadr_t address;
	int ret;
	while( socket->open && ( ret = NET_GetPacket( socket, &address, msg ) ) != 0 ) {
		if( ret == -1 ) {
			Com_Printf( "Error receiving packet with %s: %s\n", NET_SocketToString( socket ), NET_ErrorString() );
			if( cls.reliable && cls.socket == socket )
				CL_Disconnect( va( "Error receiving packet: %s\n", NET_ErrorString() ) );
			continue;
		}
		if( msg->cursize >= 4 && MSG_ReadLong( msg ) == -1 ) {
			CL_ConnectionlessPacket( socket, &address, msg );
			continue;
		}
		if( cl_delay.msec ) {
			CL_HoldPacket( cl_delay.in, &cl_delay.inHead, cl_delay.inTail, &address, msg );
			continue;
		}
		CL_SequencedPacket( &address, msg );
	}
}

void CL_CheckTimeout( void ) {
	if( cls.last_packet_received_time > CL_ReceptionStampNow() )
		cls.last_packet_received_time = CL_ReceptionStampNow();

	if( cls.state >= CLSTATE_HANDSHAKE && cls.state != CLSTATE_CINEMATIC && cls.last_packet_received_time ) {
		if( (float)cls.realtime > (float)cls.last_packet_received_time + 1000.0f * cl_timeout->value ) {
			if( ++cl.timeoutcount > CL_TIMEOUT_FRAMES ) {
				Com_Printf( "\nServer connection timed out.\n" );
				CL_Disconnect( "Connection timed out" );
			}
		}
		return;   // resumed packets do not reset the count
	}
	cl.timeoutcount = 0;
}

void CL_ReadPackets( void ) {
	static uint8_t data[MAX_MSGLEN];
	msg_t msg;
	MSG_Init( &msg, data, sizeof( data ) );

	socket_t *sockets[] = { &cls.socket_loopback, &cls.socket_udp, &cls.socket_udp6 };
	for( socket_t *socket : sockets ) {
		CL_ReadSocket( socket, &msg );
		// a packet may have ended the connection or the client
		if( cls.state == CLSTATE_UNINITIALIZED )
			return;
	}
	if( cl_delay.msec ) {
		CL_ReleaseDelayedPackets();
		if( cls.state == CLSTATE_UNINITIALIZED )
			return;
	}

	if( !cls.demo.playing )
		CL_CheckTimeout();
}

void CL_NetFrame( int realmsec, int gamemsec ) {
	if( realmsec > CL_STALL_MSEC )
		cls.last_packet_received_time = cls.realtime;

	if( cls.demo.playing )
		CL_ReadDemoPackets();
	CL_ReadPackets();

	if( cls.netchan.unsentFragments )
		Netchan_TransmitNextFragment( &cls.netchan );
	else
		CL_SendMessagesToServer( false );

	if( !cls.demo.playing )
		CL_CheckForResend();
	CL_CheckDownloadTimeout();
}
