// The network frame: reading the three client sockets, handing connectionless packets to the
// connection code and sequenced ones to the message parser, and the server time-out.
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
	cls.last_packet_received_time = cls.realtime;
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
		CL_SequencedPacket( &address, msg );
	}
}

void CL_CheckTimeout( void ) {
	if( cls.last_packet_received_time > cls.realtime )
		cls.last_packet_received_time = cls.realtime;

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
