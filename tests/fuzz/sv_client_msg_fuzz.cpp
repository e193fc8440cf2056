// Messages from a connected client: whatever a slot's peer sends must be parsed, refused or
// end in that client's drop, without a crash, a hang, an overflow or an error that stops the server.
// Input: one byte choosing the slot's state and whether the body comes through the channel
// (compressed or not), then the message body after the channel header.
#include <cstdint>

#include "support/sv_unit_env.h"

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size ) {
	static testsupport::SvUnitEnv *env = new testsupport::SvUnitEnv();
	if( size < 1 || size - 1 > MAX_MSGLEN )
		return 0;

	static const sv_client_state_t states[] = { CS_CONNECTING, CS_CONNECTED, CS_SPAWNED, CS_SPAWNED };
	client_t *cl = env->Client( 0, states[data[0] & 3] );
	cl->reliable = ( data[0] & 4 ) != 0;
	cl->tv = ( data[0] & 8 ) != 0;
	cl->mv = false;
	sv.num_mv_clients = 0;
	Q_strncpyz( cl->userinfo, "\\name\\player", sizeof( cl->userinfo ) );
	SV_ClearDownload( cl );
	svs.gametime = 5000;

	static uint8_t buffer[MAX_MSGLEN];
	msg_t msg;
	MSG_Init( &msg, buffer, sizeof( buffer ) );
	if( data[0] & 16 ) {
		// a whole packet: sequence, acknowledge (its top bit marks a compressed body), qport
		static uint8_t body[MAX_MSGLEN];
		msg_t b;
		MSG_Init( &b, body, sizeof( body ) );
		MSG_WriteData( &b, data + 1, size - 1 );
		const bool compress = ( data[0] & 32 ) != 0 && Netchan_CompressMessage( &b ) > 0;
		if( b.cursize + 10 > msg.maxsize )
			return 0;
		MSG_WriteLong( &msg, 1 );
		MSG_WriteLong( &msg, compress ? (int)0x80000000u : 0 );
		MSG_WriteShort( &msg, cl->netchan.qport );
		MSG_WriteData( &msg, b.data, b.cursize );
		if( !SV_ProcessPacket( &cl->netchan, &msg ) )
			return 0;
	} else {
		MSG_WriteData( &msg, data + 1, size - 1 );
		MSG_BeginReading( &msg );
	}

	SV_ParseClientMessage( cl, &msg );
	SV_ExecuteClientThinks( 0 );
	SV_ClearDownload( cl );
	return 0;
}
