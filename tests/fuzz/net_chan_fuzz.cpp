// Feeds a run of received packets to both kinds of channel end, then decompresses and reads
// what the channel accepts. Input: one option byte, then packets each led by a 16-bit length.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "qcommon/net/network.h"

static netchan_t chan;
static uint8_t packet[MAX_MSGLEN + 16];

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size ) {
	if( size < 1 )
		return 0;
	const uint8_t options = data[0];
	data++;
	size--;

	socket_t socket = {};
	socket.open = true;
	socket.type = SOCKET_LOOPBACK;
	socket.server = ( options & 1 ) != 0;
	netadr_t peer;
	NET_InitAddress( &peer, NETADDR_LOOPBACK );
	Netchan_Setup( &chan, &socket, &peer, 0x8001 );
	// a small receiving buffer exercises the size checks of reassembly and decompression
	const size_t maxsize = ( options & 2 ) ? 2048 : MAX_MSGLEN;

	while( size >= 2 ) {
		size_t length = (size_t)data[0] | (size_t)data[1] << 8;
		data += 2;
		size -= 2;
		if( length > size )
			length = size;
		if( length > maxsize )
			length = maxsize;

		msg_t msg;
		MSG_Init( &msg, packet, maxsize );
		MSG_WriteData( &msg, data, length );
		data += length;
		size -= length;

		if( !Netchan_Process( &chan, &msg ) )
			continue;
		if( msg.readcount > msg.cursize || msg.cursize > msg.maxsize )
			abort();
		if( msg.compressed && Netchan_DecompressMessage( &msg ) < 0 )
			continue;
		if( msg.cursize > msg.maxsize )
			abort();
		// read the body the way the message parsers do, until it runs out
		while( msg.readcount <= msg.cursize ) {
			switch( MSG_ReadByte( &msg ) & 3 ) {
				case 0: MSG_ReadLong( &msg ); break;
				case 1: MSG_ReadString( &msg ); break;
				case 2: MSG_ReadStringLine( &msg ); break;
				default: MSG_ReadShort( &msg ); break;
			}
		}
	}
	return 0;
}
