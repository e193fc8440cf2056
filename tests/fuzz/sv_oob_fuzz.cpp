// Connectionless packets from anyone: every line must be answered, refused or ignored
// without a crash, a hang or an overflow, whatever state the server's slots are in.
#include <cstdint>

#include "support/sv_unit_env.h"

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size ) {
	static testsupport::SvUnitEnv *env = new testsupport::SvUnitEnv();
	if( size > MAX_MSGLEN - 4 )
		return 0;

	// Every input starts afresh: no rate limit carried over, slots free but the first.
	SV_ResetQueryLimits();
	for( int i = 1; i < testsupport::SvUnitEnv::kClients; i++ )
		svs.clients[i].state = CS_FREE;
	env->Client( 0 );

	netadr_t from;
	NET_InitAddress( &from, NETADDR_LOOPBACK );
	// A challenge of 0 is waiting, so connect lines get past the challenge check.
	svs.challenges[0].adr = from;
	svs.challenges[0].challenge = 0;
	svs.challenges[0].time = 1;

	uint8_t buffer[MAX_MSGLEN];
	msg_t msg;
	MSG_Init( &msg, buffer, sizeof( buffer ) );
	MSG_WriteLong( &msg, -1 );
	MSG_WriteData( &msg, data, size );

	SV_ConnectionlessPacket( env->Socket(), &from, &msg );
	return 0;
}
