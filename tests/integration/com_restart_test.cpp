// A shutdown and a new start of the engine in one process: the second start runs as the first
// did. A dedicated server on the small map starts in this process, runs its frames and quits in
// order, twice; each start's frame calls the listeners of that start's "frametick", its game
// type script runs, and its shutdown really shuts down.
#include <gtest/gtest.h>

#include <string>

#include "qcommon/qcommon.h"
#include "support/print_capture.h"
#include "support/process_runner.h"

namespace {

int ticks;
void CountTick( void * ) {
	ticks++;
}

}

TEST( ComRestart, ASecondStartInOneProcessRunsAsTheFirst ) {
	testsupport::TempDir home( "ardvex-restart" );
	setenv( "HOME", ( home.Path() + "/home" ).c_str(), 1 );
	setenv( "XDG_DATA_HOME", ( home.Path() + "/xdg" ).c_str(), 1 );
	for( int run = 1; run <= 2; run++ ) {
		SCOPED_TRACE( "start " + std::to_string( run ) );
		std::vector<std::string> args = { "ardvex", "+set", "dedicated", "1", "+set", "fs_basepath", ARDVEX_STAGE_DIR,
			"+set", "sv_public", "0", "+set", "masterservers", "", "+set", "sv_ip", "127.0.0.1", "+set", "sv_ip6", "",
			"+set", "sv_port", std::to_string( testsupport::FreeUdpPort() ), "+set", "logconsole", "", "+map",
			"halls" };
		std::vector<char *> argv;
		for( std::string &a : args )
			argv.push_back( a.data() );
		std::string printed;
		{
			PrintCapture capture;
			Qcommon_Init( (int)argv.size(), argv.data() );
			for( int i = 0; i < 5; i++ )
				Qcommon_Frame( 16 );
			printed = capture.Text();
		}
		EXPECT_NE( printed.find( "Loaded script section 'progs/gametypes/dm.as'" ), std::string::npos ) << printed;

		dynvar_t *frametick = Dynvar_Lookup( "frametick" );
		ASSERT_NE( frametick, nullptr );
		ticks = 0;
		Dynvar_AddListener( frametick, CountTick );
		for( int i = 0; i < 3; i++ )
			Qcommon_Frame( 16 );
		EXPECT_EQ( ticks, 3 ) << "the frames call this start's frametick listeners";
		Dynvar_RemoveListener( frametick, CountTick );

		testing::internal::CaptureStdout();
		Com_QuitSteps();
		Qcommon_Shutdown();
		const std::string out = testing::internal::GetCapturedStdout();
		EXPECT_EQ( out.find( "Recursive shutdown" ), std::string::npos ) << out;
		EXPECT_EQ( Cvar_Find( "sv_hostname" ), nullptr ) << "the cvars went with the shutdown";
	}
}
