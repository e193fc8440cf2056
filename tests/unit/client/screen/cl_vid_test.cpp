// Video modes against a scripted renderer: the mode table, the nearest mode to a screen, mode
// changes with their fallbacks, and video restarts with what they take down and bring up.
#include "ref_gl/r_glimp.h"
#include "support/client_fixture.h"

namespace {

// Drives the video code against a fake renderer that records its calls and whose results and
// screen size a test can script. Start puts the mode and fullscreen cvars in place and then runs
// VID_Init; later changes take effect only when the test calls VID_CheckChanges, as a frame would.
// While captureCommands is on, command text is collected in fakeclient::commands and not run, so
// tests that need a command carried out switch it off first.
class Video : public ClientFixture {
protected:
	void SetUp() override {
		ClientFixture::SetUp();
		fakeclient::captureCommands = true;
	}
	// Runs after tests that shut the video down themselves too; a second VID_Shutdown does
	// nothing.
	void TearDown() override {
		VID_Shutdown();
		ClientFixture::TearDown();
	}
	// Keeps the calls that begin with one of the prefixes, in the order they were made. The break
	// adds a call once even if two prefixes fit it.
	static std::string Calls( const std::vector<std::string> &prefixes ) {
		std::string all;
		for( const std::string &c : fakeclient::Calls() )
			for( const std::string &p : prefixes )
				if( !c.rfind( p, 0 ) ) {
					all += c + ";";
					break;
				}
		return all;
	}
	// Starts video with the settings given first; what it printed.
	static std::string Start( const char *mode, const char *fullscreen = "0" ) {
		// Created before VID_Init so that it finds these values. A cvar that already exists keeps
		// its value, so a test that starts video repeatedly has to set it by force beforehand.
		Cvar_Get( "vid_mode", mode, CVAR_ARCHIVE | CVAR_LATCH_VIDEO );
		Cvar_Get( "vid_fullscreen", fullscreen, CVAR_ARCHIVE );
		PrintCapture capture;
		VID_Init();
		return capture.Text();
	}
};

TEST_F( Video, TheModeTable ) {
	Start( "3" );
	// Values no mode has, so that a write to the outputs can be told from none.
	int w = -5, h = -5;
	bool wide = true;
	ASSERT_TRUE( VID_GetModeInfo( &w, &h, &wide, 0 ) );
	EXPECT_EQ( w, 320 );
	EXPECT_FALSE( wide );
	ASSERT_TRUE( VID_GetModeInfo( &w, &h, &wide, 24 ) );
	EXPECT_EQ( h, 1080 );
	EXPECT_TRUE( wide );
	ASSERT_TRUE( VID_GetModeInfo( &w, &h, &wide, 32 ) );
	EXPECT_EQ( w, 6144 );
	// Forced, because the custom sizes are latched and a plain set would wait for a restart.
	Cvar_ForceSet( "vid_customwidth", "1000" );
	Cvar_ForceSet( "vid_customheight", "700" );
	ASSERT_TRUE( VID_GetModeInfo( &w, &h, &wide, -1 ) );
	EXPECT_EQ( w, 1000 );
	EXPECT_EQ( h, 700 );
	EXPECT_FALSE( wide );
	w = h = -5;
	// -2 asks for detection and is no mode of its own; 33 is one past the last.
	EXPECT_FALSE( VID_GetModeInfo( &w, &h, &wide, -2 ) );
	EXPECT_FALSE( VID_GetModeInfo( &w, &h, &wide, 33 ) );
	EXPECT_EQ( w, -5 ) << "a refused mode leaves the outputs";

	EXPECT_EQ( VID_GetModeNum( 1440, 900 ), 21 );
	EXPECT_EQ( VID_GetModeNum( 1920, 1080 ), 24 );
	EXPECT_EQ( VID_GetModeNum( 1680, 1000 ), 23 );
	// 992 is 32 lines away from both 1280x960 (mode 8) and 1280x1024 (mode 9).
	EXPECT_EQ( VID_GetModeNum( 1280, 992 ), 8 ) << "a tie goes to the lower mode";

	// The command has to run here, as its printed list is what is compared.
	fakeclient::captureCommands = false;
	EXPECT_EQ( Run( "vid_modelist\n" ),
		"Mode -1: for custom width/height (use vid_customwidth and vid_customheight)\n"
		"Mode 0: 320x240\nMode 1: 400x300\nMode 2: 512x384\nMode 3: 640x480\nMode 4: 800x600\nMode 5: 960x720\n"
		"Mode 6: 1024x768\nMode 7: 1152x864\nMode 8: 1280x960\nMode 9: 1280x1024\nMode 10: 1600x1200\n"
		"Mode 11: 2048x1536\nMode 12: 800x480 (wide)\nMode 13: 856x480 (wide)\nMode 14: 1024x576 (wide)\n"
		"Mode 15: 1024x600 (wide)\nMode 16: 1280x720 (wide)\nMode 17: 1200x800 (wide)\nMode 18: 1280x800 (wide)\n"
		"Mode 19: 1360x768 (wide)\nMode 20: 1366x768 (wide)\nMode 21: 1440x900 (wide)\nMode 22: 1600x900 (wide)\n"
		"Mode 23: 1680x1050 (wide)\nMode 24: 1920x1080 (wide)\nMode 25: 1920x1200 (wide)\nMode 26: 2560x1600 (wide)\n"
		"Mode 27: 2400x600\nMode 28: 3072x768\nMode 29: 3840x720\nMode 30: 3840x1024\nMode 31: 4800x1200\n"
		"Mode 32: 6144x1536\n" );
}

TEST_F( Video, StartingOpensTheModeAndForcesTheMenu ) {
	cls.state = CLSTATE_DISCONNECTED;
	Start( "3" );
	// Media and sound go down before the renderer opens and come back after it, sound first. There
	// is no R_Shutdown, since no renderer was running yet.
	EXPECT_EQ( Calls( { "R_", "CL_" } ), "CL_ShutdownMedia;CL_SoundModule_Shutdown 0;R_Init 640x480 fs0 wide0;"
										"CL_SoundModule_Init 1;CL_InitMedia;CL_SetKeyDest 3;" );
	EXPECT_EQ( viddef.width, 640 );
	EXPECT_EQ( viddef.height, 480 );
	EXPECT_EQ( fakeclient::commands, "menu_force 1\n" );
	EXPECT_EQ( cls.key_dest, KEYDEST_MENU );
	EXPECT_EQ( cls.disable_screen, 0u );
}

// The client's own start opens the video before it has loaded an interface: nobody would hear
// "menu_force" then, and the client forces the menu itself once the interface is up.
TEST_F( Video, TheFirstStartForcesNoMenuBeforeTheInterfaceIsLoaded ) {
	cls.state = CLSTATE_UNINITIALIZED;
	Start( "3" );
	EXPECT_EQ( fakeclient::commands, "" );
	EXPECT_EQ( cls.key_dest, KEYDEST_MENU );
}

TEST_F( Video, DetectionBadModesAndCustomSizes ) {
	struct Case {
		const char *what, *mode;
		int screenWidth, screenHeight;
		const char *printed, *init;
	};
	// The fallback to 800x600 shows that the good mode is not carried over a shutdown: the case
	// before it ran at 1440x900. A detected screen keeps fullscreen even when no mode fits, while
	// a bad mode number drops to a window although vid_fullscreen is 1.
	static const Case cases[] = {
		{ "a detected screen", "-2", 1440, 900, "Mode 21 detected\n", "R_Init 1440x900 fs1 wide1;" },
		{ "no screen: the last good mode", "-2", 0, 0, "Mode -1 detected\n", "R_Init 800x600 fs1 wide0;" },
		{ "a mode past the table: 4, windowed", "33", 0, 0, "Bad mode 33 or custom resolution\n",
			"R_Init 800x600 fs0 wide0;" },
		{ "a custom size", "-1", 0, 0, "", "R_Init 1000x700 fs1 wide0;" },
	};
	Cvar_Get( "vid_customwidth", "1000", CVAR_ARCHIVE | CVAR_LATCH_VIDEO );
	Cvar_Get( "vid_customheight", "700", CVAR_ARCHIVE | CVAR_LATCH_VIDEO );
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		fakeclient::Calls().clear();
		fakeclient::screenWidth = c.screenWidth;
		fakeclient::screenHeight = c.screenHeight;
		// By force, since the cvars still hold the values of the case before and Start would leave
		// them so.
		Cvar_ForceSet( "vid_mode", c.mode );
		Cvar_ForceSet( "vid_fullscreen", "1" );
		const std::string printed = Start( c.mode, "1" );
		EXPECT_NE( printed.find( c.printed ), std::string::npos ) << printed;
		EXPECT_EQ( Calls( { "R_Init" } ), c.init );
		// Each case needs a fresh VID_Init, as the mode is detected there.
		VID_Shutdown();
	}
}

// A mode function whose results the test scripts; it records the sizes it was asked for.
static std::deque<int> modeResults;
// The sizes asked for since the last clear, as in "1024x768 fs;1024x768;".
static std::string modeCalls;
// Takes one result from the front of the queue for each try and reports success, 0, once the queue
// is empty. It is passed as a plain function, so its script and its record have to be static.
static int ScriptedMode( int x, int y, int width, int height, int fullscreen, int wide ) {
	modeCalls += std::to_string( width ) + "x" + std::to_string( height ) + ( fullscreen ? " fs;" : ";" );
	if( modeResults.empty() )
		return 0;
	const int r = modeResults.front();
	modeResults.pop_front();
	return r;
}

TEST_F( Video, ModeChangesFallBack ) {
	Start( "4" ); // 800 x 600 worked: the last good mode
	struct Case {
		const char *what, *mode, *fullscreen;
		std::deque<int> results;
		int result;
		const char *calls, *printed, *modeAfter, *fullscreenAfter;
		int width;
	};
	// The order matters, as the good mode and viddef carry over from case to case. The first
	// success makes 3 the good mode, and the invalid mode 7 falls back to it, so the windowed
	// 1024x768 in between did not replace it. Result 4 is handed back at once: viddef stays at 640
	// while the cvar keeps 5. A failed retry likewise leaves the 1280 of the case before. Mode 40
	// is never tried; the only call is for the good mode.
	const Case cases[] = {
		{ "success", "3", "1", { 0 }, 0, "640x480 fs;", "", "3", "1", 640 },
		{ "a restart is needed", "5", "1", { 4 }, 4, "960x720 fs;", "", "5", "1", 640 },
		{ "no fullscreen: windowed", "6", "1", { 1, 0 }, 0, "1024x768 fs;1024x768;",
			"VID_ChangeMode() - fullscreen unavailable in this mode\n", "6", "0", 1024 },
		{ "an invalid mode: the last good one", "7", "0", { 2, 0 }, 0, "1152x864;640x480;",
			"VID_ChangeMode() - invalid mode\n", "3", "0", 640 },
		{ "another failure: the same again", "8", "0", { 5, 0 }, 0, "1280x960;1280x960;", "", "8", "0", 1280 },
		{ "the retry fails too", "9", "0", { 5, 3 }, 3, "1280x1024;1280x1024;",
			"VID_ChangeMode() - could not revert to safe mode\n", "9", "0", 1280 },
		{ "a mode outside the table", "40", "0", {}, 0, "640x480;", "VID_ChangeMode() - invalid mode\n", "3", "0", 640 },
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		// vid_mode is latched, so only a forced set is seen by VID_ChangeMode right away.
		Cvar_ForceSet( "vid_mode", c.mode );
		Cvar_ForceSet( "vid_fullscreen", c.fullscreen );
		modeResults = c.results;
		modeCalls.clear();
		PrintCapture capture;
		EXPECT_EQ( VID_ChangeMode( ScriptedMode ), c.result );
		EXPECT_EQ( modeCalls, c.calls );
		EXPECT_EQ( capture.Text(), c.printed );
		EXPECT_STREQ( Cvar_String( "vid_mode" ), c.modeAfter );
		EXPECT_STREQ( Cvar_String( "vid_fullscreen" ), c.fullscreenAfter );
		EXPECT_EQ( viddef.width, c.width );
	}
}

TEST_F( Video, ARestartTakesEverythingDownAndUpAgainInOrder ) {
	cls.state = CLSTATE_ACTIVE;
	Start( "3" );
	cls.cgame_active = true;
	scr_con_current = 0.5f;
	fakeclient::Calls().clear();
	fakeclient::commands.clear();
	// From here on commands have to run, or vid_restart would only be collected.
	fakeclient::captureCommands = false;
	Cvar_Set( "vid_mode", "4" ); // latched until the restart
	Run( "vid_restart\n" );
	EXPECT_TRUE( fakeclient::Calls().empty() ) << "carried out at the next frame";
	VID_CheckChanges();
	// Unlike the first start, the old renderer is shut down before R_Init, and the latched 800x600
	// is in force. The client game is started again because it was active, after the media it
	// needs; an active client then gets the menu closed and the keys back in the game.
	EXPECT_EQ( Calls( { "R_", "CL_" } ), "CL_ShutdownMedia;CL_SoundModule_Shutdown 0;R_Shutdown 0;R_Init 800x600 fs0 wide0;"
										"CL_SoundModule_Init 0;CL_InitMedia;CL_GameModule_Init;CL_UIModule_ForceMenuOff;"
										"CL_SetKeyDest 0;" );
	EXPECT_EQ( cls.key_dest, KEYDEST_GAME );
	EXPECT_EQ( scr_con_current, 0 ) << "the console closes";

	fakeclient::Calls().clear();
	Run( "vid_restart verbose\n" );
	VID_CheckChanges();
	EXPECT_EQ( Calls( { "CL_SoundModule_Init" } ), "CL_SoundModule_Init 1;" ) << "a verbose restart";
	fakeclient::Calls().clear();
	// The second argument alone has the same effect on the sound as the verbose command.
	VID_Restart( false, true );
	VID_CheckChanges();
	EXPECT_EQ( Calls( { "CL_SoundModule_Init" } ), "CL_SoundModule_Init 1;" ) << "asked for by the sound restart";
	fakeclient::Calls().clear();
	VID_CheckChanges();
	EXPECT_TRUE( fakeclient::Calls().empty() ) << "nothing pending";
}

TEST_F( Video, AFullscreenChangeThatNeedsARestartIsUndone ) {
	Start( "3" );
	fakeclient::Calls().clear();
	// Only the first mode change is told to need a restart; with the list used up, the second one
	// below succeeds.
	fakeclient::setModeResults = { 4 };
	Cvar_Set( "vid_fullscreen", "1" );
	PrintCapture capture;
	VID_CheckChanges();
	EXPECT_EQ( Calls( { "R_SetMode" } ), "R_SetMode 640x480 fs1;" );
	EXPECT_EQ( capture.Text(), "Changing vid_fullscreen requires restarting video.\n" );
	EXPECT_STREQ( Cvar_String( "vid_fullscreen" ), "0" );
	// Putting the cvar back is itself a change. If the flag stayed set, the next check would try
	// the mode again.
	EXPECT_FALSE( vid_fullscreen->modified );

	Cvar_Set( "vid_fullscreen", "1" );
	VID_CheckChanges();
	EXPECT_STREQ( Cvar_String( "vid_fullscreen" ), "1" ) << "the mode change worked";
}

// A fullscreen start restarted the video at its first frame: the head cvar's creation counted
// as a change.
TEST_F( Video, OnlyALaterChangeOfTheFullscreenHeadRestartsTheVideo ) {
	Start( "3", "1" );
	// Drops what the start itself queued, so that only commands from GLimp_EndFrame are compared.
	fakeclient::commands.clear();
	GLimp_EndFrame();
	EXPECT_EQ( fakeclient::commands, "" );
	Cvar_Set( "vid_multiscreen_head", "1" );
	GLimp_EndFrame();
	EXPECT_EQ( fakeclient::commands, "vid_restart\n" );
}

TEST_F( Video, ShutdownStopsTheRenderer ) {
	Start( "3" );
	fakeclient::Calls().clear();
	VID_Shutdown();
	EXPECT_EQ( Calls( { "R_" } ), "R_Shutdown 1;" );
	EXPECT_FALSE( Cmd_Exists( "vid_restart" ) );
	fakeclient::Calls().clear();
	// This is what allows the fixture's TearDown to shut down again after a test has done so.
	VID_Shutdown();
	EXPECT_TRUE( fakeclient::Calls().empty() );
}

using VideoDeathTest = Video;
TEST_F( VideoDeathTest, NoRendererAtAllIsFatal ) {
	// This style runs the test anew in a fresh process and does not go on from a fork of the
	// current one.
	GTEST_FLAG_SET( death_test_style, "threadsafe" );
	// One result for the first try and one for the retry: only when both fail does the start give
	// up.
	fakeclient::initResults = { 3, 3 };
	EXPECT_EXIT( Start( "3" ), ::testing::ExitedWithCode( 1 ), "VID_ChangeMode\\(\\) failed with code 3" );
}

}  // namespace
