// A demo file of any bytes played by the client as "demo" plays it: every record goes through the
// live message parser, paced by the client clock, and whatever it holds must play, end, or end
// in a drop error through the engine's own path, never crash, hang or fail inside the handling.
#include <cstdint>

#include "unit/client/cl_test_env.h"

// The command a local game would end with; the fuzzed client has none.
static void FuzzNoKillserver( void ) {}

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size ) {
	static testsupport::ClTestEnv *env = new testsupport::ClTestEnv();
	static bool started;
	if( !started ) {
		Cmd_AddCommand( "killserver", FuzzNoKillserver );
		started = true;
	}
	const std::string path = env->Core().WriteGameDir() + "/demos/fuzz.ad15";
	if( !testsupport::WriteFileBytes( path, std::string( (const char *)data, size ) ) )
		return 0;

	static char quiet[1024];
	Com_BeginRedirect( 1, quiet, sizeof( quiet ), []( int, const char *, const void * ) {}, nullptr );
	try {
		Cbuf_ExecuteText( EXEC_NOW, "demo fuzz\n" );
		// frames of 50 ms: the clock moves on, snapshots are taken up and more records read
		for( int frame = 0; frame < 16 && cls.demo.playing; frame++ ) {
			cls.gametime += 50;
			CL_UpdateSnapshot();
			CL_AdjustServerTime( 50 );
			CL_ReadDemoPackets();
			Cbuf_Execute();
		}
		CL_Disconnect( nullptr );
	} catch( const ComDropError & ) {
		Com_FinishDropError();
	}
	Com_EndRedirect();
	return 0;
}
