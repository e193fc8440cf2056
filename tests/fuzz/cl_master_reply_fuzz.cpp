// Master-server replies of any bytes reaching the client's connectionless dispatch from a master
// it asked: entries are listed, announced to the interface or refused, never read past the packet.
// Input: one byte (bit 0: the master is a remote host, else loopback), then the packet's text.
#include <cstdint>

#include "client/browser/cl_serverlist_local.h"
#include "unit/client/cl_test_env.h"

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size ) {
	// the client, started once for all inputs
	[[maybe_unused]] static testsupport::ClTestEnv *env = new testsupport::ClTestEnv();
	if( size < 1 || size - 1 > MAX_MSGLEN - 16 )
		return 0;

	static char quiet[1024];
	Com_BeginRedirect( 1, quiet, sizeof( quiet ), []( int, const char *, const void * ) {}, nullptr );
	// a fresh list each time, with its master asked (marked so, nothing is sent)
	CL_InitServerList();
	netadr_t master;
	CL_ResolveMasterAddress( ( data[0] & 1 ) ? "10.1.2.3:27950" : "127.0.0.1:27950", &master );
	CL_MarkMasterQueried( &master );
	try {
		testsupport::ClTestEnv::Connectionless( &cls.socket_udp, master,
			std::string( (const char *)data + 1, size - 1 ) );
	} catch( const ComDropError & ) {
		Com_FinishDropError();
	}
	Com_EndRedirect();
	return 0;
}
