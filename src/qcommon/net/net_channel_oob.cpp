// Connectionless packets: the long -1 followed by the payload, for the handshake, server
// queries and master-server traffic.
#include "qcommon/net/network.h"

constexpr size_t MAX_OOB_PAYLOAD = MAX_PACKETLEN - 4;
// A print is formatted into a buffer of the payload's size, which keeps its terminating zero.
constexpr size_t MAX_OOB_PRINT = MAX_OOB_PAYLOAD - 1;

bool Netchan_OutOfBand( const socket_t *socket, const netadr_t *address, size_t length, const void *data ) {
	if( length > MAX_OOB_PAYLOAD ) {
		Com_Printf( "Netchan_OutOfBand: %i bytes do not fit a packet\n", (int)length );
		return false;
	}

	uint8_t buffer[MAX_PACKETLEN];
	msg_t send;
	MSG_Init( &send, buffer, sizeof( buffer ) );
	MSG_WriteLong( &send, -1 );
	MSG_WriteData( &send, data, length );

	if( !NET_SendPacket( socket, send.data, send.cursize, address ) ) {
		Com_Printf( "NET_SendPacket: Error: %s\n", NET_ErrorString() );
		return false;
	}
	return true;
}

bool Netchan_OutOfBandPrint( const socket_t *socket, const netadr_t *address, const char *format, ... ) {
	char text[MAX_PACKETLEN];
	va_list argptr;

	va_start( argptr, format );
	int length = vsnprintf( text, sizeof( text ), format, argptr );
	va_end( argptr );

	// the text travels without its terminating zero
	if( length < 0 || (size_t)length > MAX_OOB_PRINT ) {
		Com_Printf( "Netchan_OutOfBandPrint: text of %i characters does not fit a packet\n", length );
		return false;
	}
	return Netchan_OutOfBand( socket, address, (size_t)length, text );
}
