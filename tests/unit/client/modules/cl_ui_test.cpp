// The user-interface bridge with the interface test module: Init, the fatal version check, the
// demo seconds of Refresh, the connect screen's figures, the request stream's end before the
// module's Shutdown, and configstring reads.
#include <climits>

#include "client/modules/cl_modules_local.h"
#include "qcommon/net/http.h"
#include "support/client_module_env.h"

using testsupport::ClientModuleTest;

namespace {

// Checks the user-interface bridge by what a test module reports back. The double stands in for
// the interface module and writes the arguments of its calls into uidouble_ cvars, which the tests
// read through Reported. StartWithModule installs it and starts the engine and the HTTP layer;
// CL_UIModule_Init then loads it. Tests that need no module call Start alone.
class ClientUIBridge : public ClientModuleTest {
protected:
	void StartWithModule() {
		Install( "ui_double_x86_64.so", "basezvr/ui_x86_64.so" );
		Start();
		zvrcurl_init();
		http_ = true;
	}
	void TearDown() override {
		// The engine goes down while the HTTP layer is still up. The flag keeps a test that called
		// plain Start from cleaning up what it never initialised.
		ClientModuleTest::TearDown();
		if( http_ )
			zvrcurl_cleanup();
	}
	static std::string Reported( const char *name ) { return Cvar_String( name ); }
	bool http_ = false;
};

TEST_F( ClientUIBridge, InitHandsTheWindowAndTheDemoToTheModule ) {
	StartWithModule();
	viddef.width = 800;
	viddef.height = 600;
	cls.media_random_seed = 5;
	CL_UIModule_Init();
	// The window size comes first. The 5 is the random seed, followed by the demo flag and the
	// demo's name.
	EXPECT_EQ( Reported( "uidouble_init" ), "800x600 15 5 0 (null)" );

	char name[] = "mydemo";
	cls.demo.playing = true;
	cls.demo.name = name;
	CL_UIModule_Init();
	EXPECT_EQ( Reported( "uidouble_init" ), "800x600 15 5 1 mydemo" );
	EXPECT_EQ( PoolsNamed( "User Iterface" ), 1 ) << "the second Init replaced the first instance";
	EXPECT_EQ( TempCopies( "ui_x86_64.so" ), 1 );
	// The name points to a local array, so it is cleared before the array goes.
	cls.demo.name = nullptr;
}

TEST_F( ClientUIBridge, AMissingModuleIsADropError ) {
	Start();
	EXPECT_EQ( DropOf( [] { CL_UIModule_Init(); } ), "Failed to load UI dll" );
	EXPECT_EQ( PoolsNamed( "User Iterface" ), 0 );
	// After the failed load these calls must do nothing instead of calling into a module that
	// isn't there.
	CL_UIModule_Refresh( true, true );
	CL_UIModule_Keydown( 27 );
}

TEST_F( ClientUIBridge, AnotherVersionEndsTheProgram ) {
	StartWithModule();
	// Set before Init, since the version is checked as the module loads.
	Cvar_Get( "uidouble_api", "37", 0 );
	EXPECT_EXIT( CL_UIModule_Init(), ::testing::ExitedWithCode( 1 ), "UI version is 37, not 38" );
}

TEST_F( ClientUIBridge, RefreshRoundsTheDemoTimeToWholeSeconds ) {
	StartWithModule();
	CL_UIModule_Init();
	struct Case { int ms; const char *seconds; };
	// Halves round up: 499 ms gives 0, 500 gives 1. INT_MAX is 2147483.647 seconds and gives
	// 2147484; adding 500 to it in an int first would overflow.
	const Case cases[] = { { 0, "0" }, { 499, "0" }, { 500, "1" }, { 2499, "2" }, { 2500, "3" },
		{ INT_MAX, "2147484" } };   // no overflow on the way
	for( const Case &c : cases ) {
		cls.demo.time = c.ms;
		CL_UIModule_Refresh( true, false );
		const std::string refresh = Reported( "uidouble_refresh" );
		// The search starts at index 4, behind "0 0 ", and so cuts the report after its third
		// field, the seconds. This relies on the first two fields having one digit each.
		EXPECT_EQ( refresh.substr( 0, refresh.find( ' ', 4 ) ), std::string( "0 0 " ) + c.seconds ) << c.ms;
	}
	cls.demo.time = 2500;
	cls.demo.paused = true;
	CL_UIModule_Refresh( false, true );
	// The second field is the pause, the third 2500 ms as 3 seconds, and the last two are the
	// arguments false and true.
	EXPECT_EQ( Reported( "uidouble_refresh" ), "0 1 3 0 1" );
}

TEST_F( ClientUIBridge, TheConnectScreenGetsTheDownloadFigures ) {
	StartWithModule();
	CL_UIModule_Init();
	char server[] = "example:44400";
	char file[] = "maps/big.bsp";
	cls.servername = server;
	cls.connect_count = 4;
	CL_UIModule_UpdateConnectScreen( true );
	// The fields are server, reject message, kind of download, file, percent, speed, connect count
	// and the argument passed.
	EXPECT_EQ( Reported( "uidouble_connect" ), "example:44400|(null)|0||0.0|0|4|1" );
	EXPECT_EQ( Reported( "uidouble_refresh" ), "0 0 0 1 0" ) << "a refresh with the background and no cursor";

	// the very millisecond the download started: no speed yet
	cls.download.filenum = 3;
	cls.download.name = file;
	cls.download.size = 2048000;
	cls.download.percent = 0.5;
	cls.download.timestart = Sys_Milliseconds();
	CL_UIModule_UpdateConnectScreen( false );
	const std::string first = Reported( "uidouble_connect" );
	// If the clock still shows the starting millisecond, none passed during the call either and
	// the speed has to be 0. Otherwise the exact text can't be predicted and the check is left
	// out.
	if( cls.download.timestart == Sys_Milliseconds() ) {
		EXPECT_EQ( first, "example:44400|(null)|1|maps/big.bsp|50.0|0|4|0" );
	}

	// a web download counts as one even with its file open; 1,000,000 new bytes in 2 s: 488 KB/s
	cls.download.web = true;
	cls.download.baseoffset = 24000;
	// Half of 2048000 is 1024000, less the 24000 already there makes 1000000 bytes. Over 2 s that
	// is 500000 a second, or 488 KB; 487 allows for a few milliseconds spent before the call.
	cls.download.timestart = Sys_Milliseconds() - 2000;
	cls.rejected = true;
	Q_strncpyz( cls.rejectmessage, "Server is full", sizeof( cls.rejectmessage ) );
	CL_UIModule_UpdateConnectScreen( false );
	const std::string web = Reported( "uidouble_connect" );
	EXPECT_EQ( web.substr( 0, web.find( "|50.0|" ) ), "example:44400|Server is full|2|maps/big.bsp" );
	// The marker is six characters long, so this points at the speed, and atoi stops at the bar
	// behind it.
	const int speed = atoi( web.c_str() + web.find( "|50.0|" ) + 6 );
	EXPECT_GE( speed, 487 );
	EXPECT_LE( speed, 488 );
	cls.servername = nullptr;
	cls.download.name = nullptr;
}

TEST_F( ClientUIBridge, RequestsInFlightEndBeforeTheModulesShutdown ) {
	StartWithModule();
	// Makes the double start a request during its Init, which is then still open at the shutdown.
	Cvar_Get( "uidouble_request", "1", 0 );
	CL_UIModule_Init();
	EXPECT_EQ( Reported( "uidouble_started" ), "0" );
	CL_UIModule_Shutdown();
	// The request's end must reach the module while it is still loaded: a callback after the
	// unload would jump into code that is gone.
	EXPECT_EQ( Reported( "uidouble_shutdown" ), "done -2 before shutdown" );
	EXPECT_EQ( PoolsNamed( "User Iterface" ), 0 );
	EXPECT_EQ( TempCopies( "ui_x86_64.so" ), 0 );
}

TEST_F( ClientUIBridge, ConfigStringsOutsideTheStoreAreDropErrors ) {
	Start();
	// The last valid index. The loop below takes the first one past the end and the one before the
	// start.
	Q_strncpyz( cl.configstrings[MAX_CONFIGSTRINGS - 1], "last", MAX_CONFIGSTRING_CHARS );
	char buffer[MAX_CONFIGSTRING_CHARS] = "untouched";
	CL_UIModule_GetConfigString( MAX_CONFIGSTRINGS - 1, buffer, sizeof( buffer ) );
	EXPECT_STREQ( buffer, "last" );
	for( int index : { MAX_CONFIGSTRINGS, -1 } ) {
		strcpy( buffer, "untouched" );
		EXPECT_EQ( DropOf( [&] { CL_UIModule_GetConfigString( index, buffer, sizeof( buffer ) ); } ),
			"CL_UIModule_GetConfigString: i > MAX_CONFIGSTRINGS" ) << index;
		EXPECT_STREQ( buffer, "untouched" );
	}
	// A size of 0 is refused with the same text as a null buffer.
	EXPECT_EQ( DropOf( [&] { CL_UIModule_GetConfigString( 0, buffer, 0 ); } ), "CL_UIModule_GetConfigString: NULL string" );
	EXPECT_EQ( DropOf( [] { CL_UIModule_GetConfigString( 0, nullptr, 8 ); } ), "CL_UIModule_GetConfigString: NULL string" );
}

}  // namespace
