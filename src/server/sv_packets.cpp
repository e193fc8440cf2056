// Packet intake: every datagram of the server sockets goes either to the connectionless
// handlers or, through its client's channel, to the client message parser.
#include "server/server.h"
#include "server/sv_ratelimit.h"

// Bounds on one frame's reading: a flood cannot hold the frame, and a socket that keeps
// failing is left alone until the next frame instead of being polled in a loop.
constexpr int MAX_PACKETS_PER_SOCKET_FRAME = 1024;
constexpr int MAX_SOCKET_ERRORS_PER_FRAME = 16;

bool SV_ProcessPacket( netchan_t *netchan, msg_t *msg ) {
	if( !Netchan_Process( netchan, msg ) )
		return false;

	MSG_BeginReading( msg );
	MSG_ReadLong( msg );   // sequence
	MSG_ReadLong( msg );   // acknowledge
	MSG_ReadShort( msg );  // qport

	if( msg->compressed ) {
		const int zerror = Netchan_DecompressMessage( msg );
		if( zerror < 0 ) {
			Com_DPrintf( "SV_ProcessPacket: Compression error %i. Dropping packet\n", zerror );
			return false;
		}
	}
	return true;
}

static client_t *SV_ClientForPacket( const netadr_t *address, uint16_t qport ) {
	for( int i = 0; i < sv_maxclients->integer; i++ ) {
		client_t *cl = &svs.clients[i];
		if( cl->state == CS_FREE || cl->state == CS_ZOMBIE || SV_IsFakeClient( cl ) )
			continue;
		if( !NET_CompareBaseAddress( address, &cl->netchan.remoteAddress ) )
			continue;
		if( cl->netchan.qport != qport )
			continue;
		return cl;
	}
	return NULL;
}

static void SV_SequencedPacket( const netadr_t *address, msg_t *msg ) {
	MSG_BeginReading( msg );
	MSG_ReadLong( msg );   // sequence
	MSG_ReadLong( msg );   // acknowledge
	const int qport = MSG_ReadShort( msg );
	if( msg->readcount > msg->cursize )
		return;

	client_t *cl = SV_ClientForPacket( address, (uint16_t)qport );
	if( !cl )
		return;

	// Only a datagram the channel accepted, and that is legible, may move the client to another
	// port or its sequence: a forged one with the client's address and qport must neither
	// redirect its traffic nor make its own datagrams look old.
	const int32_t sequence = cl->netchan.incomingSequence;
	const int32_t acknowledged = cl->netchan.incomingAcknowledged;
	const int dropped = cl->netchan.dropped;
	const unsigned int incomingTime = cl->netchan.incomingTime;
	const uint16_t port = NET_GetAddressPort( &cl->netchan.remoteAddress );
	const bool translated = port != NET_GetAddressPort( address );
	bool legible = SV_ProcessPacket( &cl->netchan, msg );
	if( legible ) {
		if( translated )
			NET_SetAddressPort( &cl->netchan.remoteAddress, NET_GetAddressPort( address ) );
		legible = SV_ParseClientMessage( cl, msg );
	}
	if( !legible ) {
		// a body that does not inflate is as illegible as one that does not parse
		cl->netchan.incomingSequence = sequence;
		cl->netchan.incomingAcknowledged = acknowledged;
		cl->netchan.dropped = dropped;
		cl->netchan.incomingTime = incomingTime;   // nor shrink the silence its return may span
		NET_SetAddressPort( &cl->netchan.remoteAddress, port );
		return;
	}
	if( translated ) {
		static sv_printthrottle_t throttle;
		SV_ThrottledPrint( &throttle, false, "SV_ReadPackets: fixing up a translated port" );
	}
}

static void SV_ReadSocket( const socket_t *socket, msg_t *msg ) {
	int errors = 0;
	// A remote command may have shut the game and its sockets down.
	for( int packets = 0; packets < MAX_PACKETS_PER_SOCKET_FRAME && socket->open; packets++ ) {
		netadr_t address;
		MSG_Clear( msg );
		const int ret = NET_GetPacket( socket, &address, msg );
		if( ret == 0 )
			return;
		if( ret == -1 ) {
			// Any sender can cause this (an oversized datagram), so it is said once a second.
			static sv_printthrottle_t throttle;
			SV_ThrottledPrint( &throttle, false, "NET_GetPacket: Error: %s", NET_ErrorString() );
			if( ++errors >= MAX_SOCKET_ERRORS_PER_FRAME )
				return;
			continue;
		}
		errors = 0;

		MSG_BeginReading( msg );
		if( MSG_ReadLong( msg ) == -1 && msg->readcount <= msg->cursize )
			SV_ConnectionlessPacket( socket, &address, msg );
		else
			SV_SequencedPacket( &address, msg );
	}
}

void SV_ReadPackets( void ) {
	static msg_t msg;
	static uint8_t msgData[MAX_MSGLEN];

	socket_t *sockets[] = { &svs.socket_loopback, &svs.socket_udp, &svs.socket_udp6 };
	const bool udpQuiet = svs.udpQuiet;
	svs.udpQuiet = false;
	for( socket_t *socket : sockets ) {
		if( !socket->open || ( udpQuiet && socket != &svs.socket_loopback ) )
			continue;
		MSG_Init( &msg, msgData, sizeof( msgData ) );
		SV_ReadSocket( socket, &msg );
	}
}
