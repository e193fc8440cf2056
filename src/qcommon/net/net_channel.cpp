// The sequenced channel to one peer: sequence numbers that drop late and duplicate packets,
// fragments for messages longer than a datagram, and the channel's debug cvars.
#include "qcommon/net/network.h"

constexpr uint32_t FRAGMENT_BIT = 1u << 31;        // on the sequence: the packet is a fragment
constexpr uint32_t COMPRESSED_BIT = 1u << 31;      // on the acknowledge: the body is compressed
constexpr int FRAGMENT_LAST = 0x4000;              // on the fragment length: the last piece

static uint16_t game_port;
static cvar_t *showpackets;
static cvar_t *showdrop;
static cvar_t *net_showfragments;

static bool Netchan_CvarSet( const cvar_t *var ) {
	return var && var->integer;
}

// The server tells the clients of one host apart by their qports: clients started at the same
// moment must not share one, so it is drawn from the system's random source, never 0.
static uint16_t Netchan_ChooseGamePort( void ) {
	for( int tries = 0; tries < 8; tries++ ) {
		uint16_t port = 0;
		if( !Sys_RandomBytes( &port, sizeof( port ) ) )
			break;
		if( port )
			return port;
	}
	Com_Printf( "WARNING: Netchan_Init: the system's random source gives no qport, using the clock\n" );
	const uint16_t port = (uint16_t)( Sys_Microseconds() & 0xFFFF );
	return port ? port : 1;
}

void Netchan_Init( void ) {
	game_port = Netchan_ChooseGamePort();
	showpackets = Cvar_Get( "showpackets", "0", 0 );
	showdrop = Cvar_Get( "showdrop", "0", 0 );
	net_showfragments = Cvar_Get( "net_showfragments", "0", 0 );
}

// The cvars go with the cvar system after this; the channel forgets them and stays quiet.
void Netchan_Shutdown( void ) {
	showpackets = showdrop = net_showfragments = nullptr;
}

uint16_t Netchan_GamePort( void ) {
	return game_port;
}

void Netchan_Setup( netchan_t *chan, const socket_t *socket, const netadr_t *address, uint16_t qport ) {
	memset( chan, 0, sizeof( *chan ) );
	chan->socket = socket;
	chan->remoteAddress = *address;
	chan->qport = qport;
	chan->incomingSequence = 0;
	chan->outgoingSequence = 1;
	chan->incomingTime = Sys_Milliseconds();
}

// Sequence, acknowledge and, from a client, the qport.
static void Netchan_WriteHeader( const netchan_t *chan, msg_t *send, uint32_t sequence, bool compressed ) {
	MSG_WriteLong( send, (int)sequence );
	MSG_WriteLong( send, (int)( (uint32_t)chan->incomingSequence | ( compressed ? COMPRESSED_BIT : 0 ) ) );
	if( !chan->socket->server )
		MSG_WriteShort( send, game_port );
}

void Netchan_DropAllFragments( netchan_t *chan ) {
	if( chan->unsentFragments ) {
		chan->outgoingSequence++;
		chan->unsentFragments = false;
	}
}

// The rest of the message is cut into pieces of equal length, each at most FRAGMENT_SIZE.
static size_t Netchan_NextFragmentLength( size_t remaining, bool *last ) {
	*last = remaining < FRAGMENT_SIZE;
	if( *last )
		return remaining;
	size_t pieces = ( remaining + FRAGMENT_SIZE - 1 ) / FRAGMENT_SIZE;
	return ( remaining + pieces - 1 ) / pieces;
}

bool Netchan_TransmitNextFragment( netchan_t *chan ) {
	uint8_t buffer[MAX_PACKETLEN];
	msg_t send;

	if( Netchan_CvarSet( net_showfragments ) )
		Com_Printf( "Transmit fragment (%s) (id:%i)\n", NET_SocketToString( chan->socket ), chan->outgoingSequence );

	MSG_Init( &send, buffer, sizeof( buffer ) );
	Netchan_WriteHeader( chan, &send, (uint32_t)chan->outgoingSequence | FRAGMENT_BIT, chan->unsentIsCompressed );

	bool last;
	size_t length = Netchan_NextFragmentLength( chan->unsentLength - chan->unsentFragmentStart, &last );
	MSG_WriteShort( &send, (int)chan->unsentFragmentStart );
	MSG_WriteShort( &send, (int)length | ( last ? FRAGMENT_LAST : 0 ) );
	MSG_WriteData( &send, chan->unsentBuffer + chan->unsentFragmentStart, length );

	if( !NET_SendPacket( chan->socket, send.data, send.cursize, &chan->remoteAddress ) ) {
		Netchan_DropAllFragments( chan );
		return false;
	}

	if( Netchan_CvarSet( showpackets ) )
		Com_Printf( "%s send %4i : s=%i fragment=%i,%i\n", NET_SocketToString( chan->socket ), (int)send.cursize,
			chan->outgoingSequence, (int)chan->unsentFragmentStart, (int)length );

	// A last piece of exactly FRAGMENT_SIZE would look like a middle one, so such a
	// message ends with one more empty piece marked last.
	chan->unsentFragmentStart += length;
	if( chan->unsentFragmentStart == chan->unsentLength && length != FRAGMENT_SIZE ) {
		chan->outgoingSequence++;
		chan->unsentFragments = false;
	}
	return true;
}

bool Netchan_PushAllFragments( netchan_t *chan ) {
	while( chan->unsentFragments ) {
		if( !Netchan_TransmitNextFragment( chan ) )
			return false;
	}
	return true;
}

bool Netchan_Transmit( netchan_t *chan, msg_t *msg ) {
	if( msg->cursize > MAX_MSGLEN )
		Com_Error( ERR_DROP, "Netchan_Transmit: Excessive length = %i", (int)msg->cursize );

	chan->unsentFragmentStart = 0;
	chan->unsentIsCompressed = false;

	if( msg->cursize >= FRAGMENT_SIZE ) {
		chan->unsentFragments = true;
		chan->unsentLength = msg->cursize;
		chan->unsentIsCompressed = msg->compressed;
		memcpy( chan->unsentBuffer, msg->data, msg->cursize );
		return Netchan_TransmitNextFragment( chan );
	}

	uint8_t buffer[MAX_PACKETLEN];
	msg_t send;
	MSG_Init( &send, buffer, sizeof( buffer ) );
	Netchan_WriteHeader( chan, &send, (uint32_t)chan->outgoingSequence, msg->compressed );
	chan->outgoingSequence++;
	MSG_WriteData( &send, msg->data, msg->cursize );

	bool sent = NET_SendPacket( chan->socket, send.data, send.cursize, &chan->remoteAddress );

	if( Netchan_CvarSet( showpackets ) )
		Com_Printf( "%s send %4i : s=%i ack=%i\n", NET_SocketToString( chan->socket ), (int)send.cursize,
			chan->outgoingSequence - 1, chan->incomingSequence );
	return sent;
}

struct netchan_header_t {
	int32_t sequence;
	int32_t acknowledge;
	bool fragmented;
	bool compressed;
	uint16_t qport;
	int fragmentStart;
	int fragmentLength;
	bool lastFragment;
};

static bool Netchan_ShowDrops( void ) {
	return Netchan_CvarSet( showdrop ) || Netchan_CvarSet( showpackets );
}

// False when the packet is too short to hold its own header.
static bool Netchan_ReadHeader( const netchan_t *chan, msg_t *msg, netchan_header_t *h ) {
	MSG_BeginReading( msg );
	uint32_t sequence = (uint32_t)MSG_ReadLong( msg );
	uint32_t acknowledge = (uint32_t)MSG_ReadLong( msg );
	h->fragmented = ( sequence & FRAGMENT_BIT ) != 0;
	h->compressed = ( acknowledge & COMPRESSED_BIT ) != 0;
	h->sequence = (int32_t)( sequence & ~FRAGMENT_BIT );
	h->acknowledge = (int32_t)( acknowledge & ~COMPRESSED_BIT );

	if( h->fragmented && Netchan_CvarSet( net_showfragments ) )
		Com_Printf( "Process fragmented packet (%s) (id:%i)\n", NET_SocketToString( chan->socket ), h->sequence );

	h->qport = 0;
	if( chan->socket->server )
		h->qport = (uint16_t)MSG_ReadShort( msg );

	h->fragmentStart = h->fragmentLength = 0;
	h->lastFragment = false;
	if( h->fragmented ) {
		h->fragmentStart = MSG_ReadShort( msg );
		h->fragmentLength = MSG_ReadShort( msg );
		if( h->fragmentLength & FRAGMENT_LAST ) {
			h->lastFragment = true;
			h->fragmentLength &= ~FRAGMENT_LAST;
		}
	}
	return msg->readcount <= msg->cursize;
}

// Adds one piece to the message being reassembled; true when the message is complete in msg.
static bool Netchan_ReassembleFragment( netchan_t *chan, msg_t *msg, const netchan_header_t *h ) {
	const char *peer = NET_AddressToString( &chan->remoteAddress );

	if( h->sequence != chan->fragmentSequence ) {
		chan->fragmentSequence = h->sequence;
		chan->fragmentLength = 0;
	}
	if( h->fragmentStart < 0 || (size_t)h->fragmentStart != chan->fragmentLength ) {
		if( Netchan_ShowDrops() )
			Com_Printf( "%s:Dropped a message fragment\n", peer );
		return false;
	}
	if( h->fragmentLength < 0 || (size_t)h->fragmentLength > msg->cursize - msg->readcount
		|| chan->fragmentLength + (size_t)h->fragmentLength > MAX_MSGLEN ) {
		if( Netchan_ShowDrops() )
			Com_Printf( "%s:illegal fragment length\n", peer );
		return false;
	}

	memcpy( chan->fragmentBuffer + chan->fragmentLength, msg->data + msg->readcount, (size_t)h->fragmentLength );
	chan->fragmentLength += (size_t)h->fragmentLength;
	if( !h->lastFragment )
		return false;

	// the rebuilt message carries the header again in front of the reassembled body
	size_t headerLength = chan->socket->server ? 10 : 8;
	if( chan->fragmentLength + headerLength > msg->maxsize ) {
		Com_Printf( "%s:fragmentLength %i > msg->maxsize\n", peer, (int)chan->fragmentLength );
		return false;
	}

	MSG_Clear( msg );
	MSG_WriteLong( msg, h->sequence );
	MSG_WriteLong( msg, h->acknowledge );
	if( chan->socket->server )
		MSG_WriteShort( msg, h->qport );
	msg->compressed = h->compressed;
	msg->readcount = msg->cursize;
	MSG_WriteData( msg, chan->fragmentBuffer, chan->fragmentLength );
	chan->fragmentLength = 0;
	return true;
}

// How far ahead of incomingSequence a packet arriving now may be. A server socket's channel
// hears a client, any other a server.
static int64_t Netchan_SequenceJumpBound( const netchan_t *chan, unsigned int now ) {
	const unsigned int silence = now - chan->incomingTime;   // the clock wraps: unsigned difference
	const unsigned int peerMsec =
		chan->socket->server ? NETCHAN_CLIENT_MSEC_PER_SEQUENCE : NETCHAN_SERVER_MSEC_PER_SEQUENCE;
	return (int64_t)NETCHAN_MAX_SEQUENCE_JUMP + silence / peerMsec;
}

bool Netchan_Process( netchan_t *chan, msg_t *msg ) {
	netchan_header_t h;

	if( !Netchan_ReadHeader( chan, msg, &h ) ) {
		if( Netchan_ShowDrops() )
			Com_Printf( "%s:Truncated packet\n", NET_AddressToString( &chan->remoteAddress ) );
		return false;
	}
	if( !h.fragmented )
		msg->compressed = h.compressed;

	if( Netchan_CvarSet( showpackets ) ) {
		if( h.fragmented )
			Com_Printf( "%s recv %4i : s=%i fragment=%i,%i\n", NET_SocketToString( chan->socket ), (int)msg->cursize,
				h.sequence, h.fragmentStart, h.fragmentLength );
		else
			Com_Printf( "%s recv %4i : s=%i\n", NET_SocketToString( chan->socket ), (int)msg->cursize, h.sequence );
	}

	if( h.sequence <= chan->incomingSequence ) {
		if( Netchan_ShowDrops() )
			Com_Printf( "%s:Out of order packet %i at %i\n", NET_AddressToString( &chan->remoteAddress ),
				h.sequence, chan->incomingSequence );
		return false;
	}

	const unsigned int now = Sys_Milliseconds();
	if( h.sequence - chan->incomingSequence > Netchan_SequenceJumpBound( chan, now ) ) {
		if( Netchan_ShowDrops() )
			Com_Printf( "%s:Sequence %i too far ahead of %i\n", NET_AddressToString( &chan->remoteAddress ),
				h.sequence, chan->incomingSequence );
		return false;
	}

	chan->dropped = h.sequence - chan->incomingSequence - 1;
	if( chan->dropped > 0 && Netchan_ShowDrops() )
		Com_Printf( "%s:Dropped %i packets at %i\n", NET_AddressToString( &chan->remoteAddress ), chan->dropped,
			h.sequence );

	if( h.fragmented && !Netchan_ReassembleFragment( chan, msg, &h ) )
		return false;

	chan->incomingSequence = h.sequence;
	chan->incomingAcknowledged = h.acknowledge;
	chan->incomingTime = now;
	return true;
}
