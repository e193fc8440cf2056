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

// A datagram from the client's own address. Only one the channel accepts and that is legible
// changes the channel: a forged one with the client's address and qport must neither make the
// client's own datagrams look old nor shorten the silence a cut link resumes from.
static bool SV_ClientPacket( client_t *cl, msg_t *msg ) {
	const int32_t sequence = cl->netchan.incomingSequence;
	const int32_t acknowledged = cl->netchan.incomingAcknowledged;
	const int dropped = cl->netchan.dropped;
	const unsigned int incomingTime = cl->netchan.incomingTime;
	// a body that does not inflate is as illegible as one that does not parse
	if( SV_ProcessPacket( &cl->netchan, msg ) && SV_ParseClientMessage( cl, msg ) )
		return true;
	cl->netchan.incomingSequence = sequence;
	cl->netchan.incomingAcknowledged = acknowledged;
	cl->netchan.dropped = dropped;
	cl->netchan.incomingTime = incomingTime;
	return false;
}

// A NAT may give a client a new port, or a new one for every datagram, and anyone else on the
// client's host can send with its qport. The client moves to another port only once its own has
// sent nothing legible for SV_PORT_QUIET_MSEC and its host's other ports have sent
// SV_PORT_DATAGRAMS readable ones since, so a live player is never moved; the datagrams counted
// on the way change nothing. Readable is what a client sends in one state or another (a move in
// the game, an acknowledgement of the server's commands while it joins or loads a map), so a
// client is followed whatever it was doing. While the host sends datagrams for no client (a
// sweep of qports) none of its other ports count at all.
constexpr unsigned SV_PORT_QUIET_MSEC = 1000;
constexpr unsigned SV_PORT_DATAGRAMS = 3;

// Whether a whole datagram from another port reads as the client's: it is inflated in place
// when compressed, so the caller drops it afterwards.
static bool SV_DatagramSpeaks( client_t *cl, msg_t *msg, uint32_t acknowledge ) {
	if( acknowledge & ( 1u << 31 ) ) {
		msg->compressed = true;
		if( Netchan_DecompressMessage( msg ) < 0 )
			return false;
	}
	return SV_ClientMessageSpeaks( cl, msg );
}

static void SV_OtherPortPacket( client_t *cl, const netadr_t *address, msg_t *msg, int32_t sequence,
	uint32_t acknowledge ) {
	if( !SV_RateUnused( SV_QportMissLimit(), address, Sys_Milliseconds() ) )
		return;
	client_portchange_t *change = &cl->portChange;
	if( change->heardAt != cl->lastPacketReceivedTime ) {
		change->count = 0;
		change->sequence = cl->netchan.incomingSequence;
		change->heardAt = cl->lastPacketReceivedTime;
	}

	const bool quiet = svs.realtime - cl->lastPacketReceivedTime >= SV_PORT_QUIET_MSEC;
	if( quiet && change->count >= SV_PORT_DATAGRAMS ) {
		const unsigned short own = NET_GetAddressPort( &cl->netchan.remoteAddress );
		NET_SetAddressPort( &cl->netchan.remoteAddress, NET_GetAddressPort( address ) );
		if( !SV_ClientPacket( cl, msg ) ) {
			NET_SetAddressPort( &cl->netchan.remoteAddress, own );
			return;
		}
		static sv_printthrottle_t throttle;
		SV_ThrottledPrint( &throttle, false, "SV_ReadPackets: fixing up a translated port" );
		return;
	}

	// a fragment (a negative sequence) is never counted, nor a sequence counted before
	if( sequence <= change->sequence || !SV_DatagramSpeaks( cl, msg, acknowledge ) )
		return;
	change->sequence = sequence;
	change->count++;
}

static void SV_SequencedPacket( const netadr_t *address, msg_t *msg ) {
	MSG_BeginReading( msg );
	const int32_t sequence = MSG_ReadLong( msg );
	const uint32_t acknowledge = (uint32_t)MSG_ReadLong( msg );
	const int qport = MSG_ReadShort( msg );
	if( msg->readcount > msg->cursize )
		return;

	client_t *cl = SV_ClientForPacket( address, (uint16_t)qport );
	if( !cl ) {
		SV_QportMissCount( address, (uint16_t)qport, Sys_Milliseconds() );
		return;
	}
	if( NET_GetAddressPort( &cl->netchan.remoteAddress ) == NET_GetAddressPort( address ) )
		SV_ClientPacket( cl, msg );
	else
		SV_OtherPortPacket( cl, address, msg, sequence, acknowledge );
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
