// The staged game module in a real dedicated server: it loads, runs the shipped map's frames,
// admits a connecting player and shuts down cleanly.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <thread>

#include "support/process_runner.h"
#include "support/staged_server.h"
#include "support/sv_test_client.h"

TEST( GameModule, LoadsRunsTheShippedMapAndQuitsCleanly ) {
	testsupport::TempDir home;
	const int port = testsupport::FreeUdpPort();
	const std::vector<std::string> args = testsupport::StagedServerArgs( ARDVEX_BIN, port );
	testsupport::ProcessRunner proc;
	ASSERT_TRUE( proc.Start( ARDVEX_BIN, args, testsupport::TestEnvironment( home.Path() ), ARDVEX_STAGE_DIR ) )
		<< proc.Error();

	ASSERT_TRUE( proc.WaitForOutput( "==== G_Init ====", 20000 ) ) << proc.Stdout();
	ASSERT_TRUE( proc.WaitForOutput( "-------------------------------------", 20000 ) ) << proc.Stdout();

	// Frames run while the player is admitted.
	std::this_thread::sleep_for( std::chrono::milliseconds( 500 ) );
	testsupport::SvTestClient client;
	const std::string reply = client.Connect( port, "\\name\\Tester\\rate\\25000" );
	EXPECT_EQ( reply.rfind( "client_connect", 0 ), 0u ) << reply;
	EXPECT_TRUE( proc.WaitForOutput( "connected from 127.0.0.1:", 5000 ) ) << proc.Stdout();
	EXPECT_TRUE( proc.Running() );

	testsupport::ExpectCleanQuit( proc );
	EXPECT_EQ( proc.Stdout().find( "Failed to load game DLL" ), std::string::npos ) << proc.Stdout();
}

// The module hands the engine one symbol; its own code and the shared library stay inside.
TEST( GameModule, ExportsOnlyItsEntry ) {
	const std::string path = std::string( ARDVEX_STAGE_DIR ) + "/basezvr/game_x86_64.so";
	void *handle = dlopen( path.c_str(), RTLD_NOW | RTLD_LOCAL );
	ASSERT_NE( handle, nullptr ) << dlerror();
	EXPECT_NE( dlsym( handle, "GetGameAPI" ), nullptr );
	for( const char *hidden : { "_Z6G_Initjji", "_Z9Sys_ErrorPKcz", "_Z10Q_strncpyzPcPKcm", "gs" } )
		EXPECT_EQ( dlsym( handle, hidden ), nullptr ) << hidden;
	dlclose( handle );
}
