// The server's own map command on a map file: whatever the file holds, the command refuses it,
// starts it, or drops the game through a drop error's real shutdown (the game module unloaded,
// the collision state freed), and the next command starts afresh.
// Input: the bytes of maps/fuzz.bsp.
#include <cstdint>
#include <string>

#include "server/server.h"
#include "support/modules/module_test_env.h"

namespace {

// A listen server with one slot: the stand-in game module, the loopback socket only.
struct MapCommandEnv {
	testsupport::ModuleTestEnv env;
	std::string mapPath;

	MapCommandEnv() {
		const std::string game = env.Install() + "/basezvr";
		testsupport::ModuleTestEnv::CopyModule( "fakegame/game_x86_64.so", game + "/game_x86_64.so" );
		mapPath = game + "/maps/fuzz.bsp";
		testsupport::WriteFileBytes( mapPath, "" );   // in the map list from the start
		env.Start();
		Cvar_Get( "sv_maxclients", "1", 0 );
		NET_Init();
		Netchan_Init();
		CM_Init();
		SV_Init();
	}
};

// Runs a console line as a frame does: a drop error ends it, and the game goes down after.
void RunAsFrame( const char *line ) {
	try {
		Cmd_ExecuteString( line );
		SV_Frame( 16, 16 );
		SV_Frame( 50, 50 );
	} catch( const ComDropError & ) {
		Com_FinishDropError();
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size ) {
	static MapCommandEnv *env = new MapCommandEnv();
	if( size > ( 1 << 20 ) )
		return 0;
	if( !testsupport::WriteFileBytes( env->mapPath, std::string( (const char *)data, size ) ) )
		return 0;
	RunAsFrame( "map fuzz" );
	return 0;
}
