// Connectionless packets from anyone: every line must be answered, refused or ignored
// without a crash, a hang or an overflow, whatever state the server's slots are in.
#include <cstdint>
#include <string>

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
	// "$c" stands for the sender's challenge, so connect lines get past the challenge check.
	std::string line( (const char *)data, size );
	const size_t mark = line.find( "$c" );
	if( mark != std::string::npos )
		line.replace( mark, 2, std::to_string( SV_MakeChallenge( &from, Sys_Milliseconds() ) ) );
	if( line.size() > MAX_MSGLEN - 4 )
		return 0;

	uint8_t buffer[MAX_MSGLEN];
	msg_t msg;
	MSG_Init( &msg, buffer, sizeof( buffer ) );
	MSG_WriteLong( &msg, -1 );
	MSG_WriteData( &msg, line.data(), line.size() );

	SV_ConnectionlessPacket( env->Socket(), &from, &msg );
	return 0;
}
