// Messages from the server a client joined: whatever the server sends during the handshake or
// once connected must be parsed or refused with a drop error that ends the connection through the
// engine's own path, never a crash, a hang or an error inside the error handling. The newest
// frame the parser hands on goes to our client game as the client's frame hands it over (new
// snapshot, then a view), so that its entity walk reads what the parser left.
// Input: one byte (bits 0-1 the state: handshake, connected, active, handshake; bit 2 through the
// channel, bit 3 compressed there; bit 4 a reliable connection; bit 5 a server transfer of the
// 6000 bytes of "basezvr/maps/f.bsp" running), then the message body.
#include <cstdint>

#include "support/fuzz_client_game.h"
#include "unit/client/cl_test_env.h"

// The precache chain runs to its end here: without a window the registration sequence is skipped.
extern "C" void __wrap__Z19R_BeginRegistrationv( void ) {}
extern "C" void __wrap__Z17R_EndRegistrationv( void ) {}

// The newest valid frame, as the bridge hands it to the client game.
static void FuzzShowNewestFrame( void ) {
	if( cl.received_snap_num <= 0 )
		return;
	snapshot_t *newest = &cl.snapshots[cl.received_snap_num & SNAP_UPDATE_MASK];
	if( newest->valid && newest->serverFrame == (unsigned int)cl.received_snap_num )
		testsupport::FuzzClientGameShow( newest );
}

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size ) {
	static testsupport::ClTestEnv *env = new testsupport::ClTestEnv();
	if( size < 1 || size - 1 > MAX_MSGLEN - 16 )
		return 0;
	testsupport::FuzzClientGameReset();

	static const clstate_t states[] = { CLSTATE_HANDSHAKE, CLSTATE_CONNECTED, CLSTATE_ACTIVE, CLSTATE_HANDSHAKE };
	try {
		CL_Disconnect( nullptr );
		Cbuf_Execute();
		env->ConnectTo( states[data[0] & 3] );
		cls.reliable = ( data[0] & 16 ) != 0;
		cl.snap_frame_time = 50;
		if( data[0] & 32 ) {
			CL_DownloadRequest( "maps/f.bsp", false );
			Cmd_TokenizeString( "initdownload \"basezvr/maps/f.bsp\" 6000 1234 1 \"\"" );
			CL_InitDownload_f();
		}

		static uint8_t buffer[MAX_MSGLEN];
		msg_t msg;
		MSG_Init( &msg, buffer, sizeof( buffer ) );
		if( data[0] & 4 ) {
			// a whole packet: sequence, acknowledge (its top bit marks a compressed body)
			static uint8_t body[MAX_MSGLEN];
			msg_t b;
			MSG_Init( &b, body, sizeof( body ) );
			MSG_WriteData( &b, data + 1, size - 1 );
			const bool compress = ( data[0] & 8 ) != 0 && Netchan_CompressMessage( &b ) > 0;
			MSG_WriteLong( &msg, 1 );
			MSG_WriteLong( &msg, compress ? (int)0x80000000u : 0 );
			MSG_WriteData( &msg, b.data, b.cursize );
			if( !CL_ProcessPacket( &cls.netchan, &msg ) )
				return 0;
		} else {
			MSG_WriteData( &msg, data + 1, size - 1 );
			MSG_BeginReading( &msg );
		}
		CL_ParseServerMessage( &msg );
		FuzzShowNewestFrame();
		// what the message queued runs with the next frame
		Cbuf_Execute();
	} catch( const ComDropError & ) {
		Com_FinishDropError();
	}
	return 0;
}
