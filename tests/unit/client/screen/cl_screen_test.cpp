// One frame on the screen: what each connection state draws and in which order, stereo passes,
// when nothing is drawn, the loading plaque, the console slide and the debug graph.
#include "support/client_fixture.h"
#include "support/zip_writer.h"

namespace {

// Runs single frames against a fake client that records calls and 2D pictures, and compares the
// record with the order expected. SetUp initialises the screen, then the console media, and begins
// with the console closed. Tests set the state in cls, cl and the cvars first and then call Frame,
// which empties both records, updates the screen and returns the calls as one string. The pictures
// stay in fakeclient::Pics until the next Frame, so a reference into them must be read before
// that.
class Screen : public ClientFixture {
protected:
	void SetUp() override {
		ClientFixture::SetUp();
		SCR_InitScreen();
		StartConsoleMedia();
		scr_con_current = 0;
	}
	// The calls of one frame, joined, the 2D pictures left out.
	static std::string Frame() {
		fakeclient::Calls().clear();
		fakeclient::Pics().clear();
		SCR_UpdateScreen();
		std::string all;
		for( const std::string &c : fakeclient::Calls() )
			all += c + ";";
		return all;
	}
};

TEST_F( Screen, EachStateDrawsItsOwnFrame ) {
	struct Case {
		clstate_t state;
		const char *frame;
	};
	// The connect screen is called with 1 up to CLSTATE_CONNECTED and with 0 while loading. The
	// active frame has no game view here because no map is loaded, and an uninitialized client
	// still begins and ends an empty frame.
	static const Case cases[] = {
		{ CLSTATE_DISCONNECTED, "R_BeginFrame 0 0;CL_UIModule_Refresh 1 1;R_EndFrame;" },
		{ CLSTATE_GETTICKET, "R_BeginFrame 0 0;CL_UIModule_UpdateConnectScreen 1;R_EndFrame;" },
		{ CLSTATE_CONNECTING, "R_BeginFrame 0 0;CL_UIModule_UpdateConnectScreen 1;R_EndFrame;" },
		{ CLSTATE_HANDSHAKE, "R_BeginFrame 0 0;CL_UIModule_UpdateConnectScreen 1;R_EndFrame;" },
		{ CLSTATE_CONNECTED, "R_BeginFrame 0 0;CL_UIModule_UpdateConnectScreen 1;R_EndFrame;" },
		{ CLSTATE_LOADING, "R_BeginFrame 0 0;CL_UIModule_UpdateConnectScreen 0;R_EndFrame;" },
		{ CLSTATE_ACTIVE, "R_BeginFrame 0 0;CL_UIModule_Refresh 0 1;R_EndFrame;" },
		{ CLSTATE_CINEMATIC, "R_BeginFrame 0 1;SCR_DrawCinematic;R_EndFrame;" },
		{ CLSTATE_UNINITIALIZED, "R_BeginFrame 0 0;R_EndFrame;" },
	};
	for( const Case &c : cases ) {
		cls.state = c.state;
		EXPECT_EQ( Frame(), c.frame ) << c.state;
	}
}

TEST_F( Screen, TheGameViewNeedsAMapTheClientLoaded ) {
	cls.state = CLSTATE_ACTIVE;
	EXPECT_EQ( Frame().find( "CL_GameModule_RenderView" ), std::string::npos );

	// with the map loaded for the client, the view comes first in the loading and the active frame
	PutGameFile( "maps/halls.bsp", testsupport::ReadFileBytes( ARDVEX_SOURCE_DIR "/basezvr/maps/halls.bsp" ) );
	CM_Init();
	// The view depends on the client's own collision model, so the test has to load a real map
	// into cl.cms.
	cl.cms = CM_New( nullptr );
	unsigned checksum = 0;
	ASSERT_TRUE( CM_LoadMap( cl.cms, "maps/halls.bsp", true, &checksum ) );
	EXPECT_EQ( Frame(), "R_BeginFrame 0 0;CL_GameModule_RenderView 0.000000;CL_UIModule_Refresh 0 1;R_EndFrame;" );
	cls.state = CLSTATE_LOADING;
	EXPECT_EQ( Frame(), "R_BeginFrame 0 0;CL_GameModule_RenderView 0.000000;CL_UIModule_UpdateConnectScreen 0;R_EndFrame;" );
	// The map is still loaded, so it is the state alone that keeps the view out.
	cls.state = CLSTATE_CONNECTED;
	EXPECT_EQ( Frame().find( "CL_GameModule_RenderView" ), std::string::npos ) << "not before the loading";
	// The model is freed before the collision code shuts down, and the pointer is cleared so that
	// nothing later uses the freed map.
	CM_Free( cl.cms );
	cl.cms = nullptr;
	CM_Shutdown();
}

TEST_F( Screen, ALoadingPlaqueComesFirstOnce ) {
	cls.state = CLSTATE_ACTIVE;
	fakeclient::media = true;
	// Something to be wiped: the plaque must clear the old server's strings.
	memset( cl.configstrings[5], 'x', 10 );
	fakeclient::Calls().clear();
	SCR_BeginLoadingPlaque();
	std::string all;
	for( const std::string &c : fakeclient::Calls() )
		all += c + ";";
	// The one frame has to come before CL_ShutdownMedia, since without media nothing is drawn. It
	// shows the connect screen although the state is still CLSTATE_ACTIVE.
	EXPECT_EQ( all, "CL_SoundModule_StopAllSounds;R_BeginFrame 0 0;CL_UIModule_UpdateConnectScreen 1;R_EndFrame;CL_ShutdownMedia;" );
	EXPECT_EQ( cl.configstrings[5][0], 0 );
	EXPECT_FALSE( cls.media_initialized );
	EXPECT_EQ( Frame(), "" ) << "the media are down: nothing more is drawn";

	// Set by hand to a value other than 0, so that the check below shows the plaque's end clearing
	// it.
	cls.disable_screen = 1;
	SCR_EndLoadingPlaque();
	EXPECT_EQ( cls.disable_screen, 0u );
	EXPECT_TRUE( cls.media_initialized ) << "the end of the plaque brings the media back";
	EXPECT_EQ( Frame(), "R_BeginFrame 0 0;CL_UIModule_Refresh 0 1;R_EndFrame;" ) << "the plaque was drawn already";
}

TEST_F( Screen, APlaqueAsksNothingOfAClientThatNeverStarted ) {
	cls.state = CLSTATE_UNINITIALIZED;
	fakeclient::Calls().clear();
	SCR_BeginLoadingPlaque();
	SCR_EndLoadingPlaque();
	EXPECT_TRUE( fakeclient::Calls().empty() );
}

TEST_F( Screen, NothingIsDrawnWhileDisabledUntilThePlaqueTimesOut ) {
	cls.state = CLSTATE_DISCONNECTED;
	// Holds the time in milliseconds at which drawing was stopped; 0 means that drawing is
	// allowed.
	cls.disable_screen = Sys_Milliseconds();
	EXPECT_EQ( Frame(), "" );
	EXPECT_NE( cls.disable_screen, 0u );
	// Just over two minutes ago, which is past the limit.
	cls.disable_screen = Sys_Milliseconds() - 120001;
	PrintCapture capture;
	// The frame that notices the timeout only prints and resets the time; drawing starts with the
	// frame after it.
	EXPECT_EQ( Frame(), "" );
	EXPECT_EQ( capture.Text(), "Loading plaque timed out.\n" );
	EXPECT_EQ( cls.disable_screen, 0u );
	EXPECT_NE( Frame(), "" );

	cls.media_initialized = false;
	EXPECT_EQ( Frame(), "" ) << "no media";
	cls.media_initialized = true;
	// Without a client game CLSTATE_CONNECTED draws the connect screen, so the flag alone makes
	// this frame empty.
	cls.cgame_active = true;
	cls.state = CLSTATE_CONNECTED;
	EXPECT_EQ( Frame(), "" ) << "a client game before its loading state";
}

TEST_F( Screen, StereoDrawsTwoPassesWithTheSeparationClamped ) {
	cls.state = CLSTATE_DISCONNECTED;
	Cvar_Set( "cl_stereo", "1" );
	// Clamped to 1 and written back to the cvar. Each pass takes half of it, hence -0.5 for the
	// first and 0.5 for the second, both within one screen update.
	Cvar_Set( "cl_stereo_separation", "2" );
	EXPECT_EQ( Frame(), "R_BeginFrame -0.5 0;CL_UIModule_Refresh 1 1;R_EndFrame;"
						"R_BeginFrame 0.5 0;CL_UIModule_Refresh 1 1;R_EndFrame;" );
	EXPECT_EQ( Cvar_Value( "cl_stereo_separation" ), 1.0f );
	Cvar_Set( "cl_stereo_separation", "-1" );
	// Run only for its effect on the cvar: a negative separation is raised to 0.
	Frame();
	EXPECT_EQ( Cvar_Value( "cl_stereo_separation" ), 0.0f );
}

// The listener is a plain function, so its count has to live outside the test; the test sets it to
// 0 before listening.
static int listened;
static void CountFrame( void * ) {
	listened++;
}

TEST_F( Screen, UpdateScreenListenersHearEveryFrame ) {
	cls.state = CLSTATE_DISCONNECTED;
	Frame();
	dynvar_t *updatescreen = Dynvar_Lookup( "updatescreen" );
	ASSERT_NE( updatescreen, nullptr );
	listened = 0;
	Dynvar_AddListener( updatescreen, CountFrame );
	Frame();
	EXPECT_EQ( listened, 1 );
	// Taken off again so that frames of later tests do not call it.
	Dynvar_RemoveListener( updatescreen, CountFrame );
}

TEST_F( Screen, TheConsoleSlidesTowardItsSize ) {
	cls.key_dest = KEYDEST_CONSOLE;
	// The console moves three screen heights a second, so 100 ms are worth 0.3.
	SCR_RunConsole( 100 );
	EXPECT_FLOAT_EQ( scr_con_current, 0.3f );
	SCR_RunConsole( 100 );
	// 0.3 + 0.3 would be 0.6; the slide ends exactly at its target of 0.5 and does not swing past
	// it.
	EXPECT_FLOAT_EQ( scr_con_current, 0.5f ) << "stops at scr_consize";
	EXPECT_FLOAT_EQ( scr_con_previous, 0.3f );
	Cvar_Set( "scr_consize", "5" );
	SCR_RunConsole( 1000 );
	EXPECT_FLOAT_EQ( scr_con_current, 1.0f ) << "at most the whole screen";
	cls.key_dest = KEYDEST_GAME;
	SCR_RunConsole( 200 );
	// Closing has the same speed: 1.0 - 0.2 * 3.
	EXPECT_FLOAT_EQ( scr_con_current, 0.4f );
	SCR_RunConsole( 1000 );
	EXPECT_FLOAT_EQ( scr_con_current, 0.0f );
	Cvar_Set( "scr_consize", "0" );
	cls.key_dest = KEYDEST_CONSOLE;
	SCR_RunConsole( 1000 );
	EXPECT_FLOAT_EQ( scr_con_current, 0.1f ) << "at least a tenth";
}

TEST_F( Screen, TheDroppedConsoleOrTheNotifyLines ) {
	cls.state = CLSTATE_ACTIVE;
	cls.realtime = 5000;
	Con_Print( "news\n" );
	Frame();
	// One picture for each letter of "news"; the line feed draws nothing.
	ASSERT_EQ( fakeclient::Pics().size(), 4u ) << "one notify line";
	EXPECT_EQ( fakeclient::Pics()[0].y, 0 );

	cls.key_dest = KEYDEST_MENU;
	Frame();
	EXPECT_TRUE( fakeclient::Pics().empty() ) << "no notify lines over the menu";

	scr_con_current = 0.5f;
	Frame();
	ASSERT_FALSE( fakeclient::Pics().empty() );
	// The background must be the first picture, or it would cover the text. Half of the 480 lines
	// gives its height of 240.
	const fakeclient::Pic &background = fakeclient::Pics()[0];
	EXPECT_EQ( background.shader, cls.consoleShader );
	EXPECT_EQ( background.w, 640 );
	EXPECT_EQ( background.h, 240 );
}

TEST_F( Screen, TheGraphDrawsOneBarPerColumnFromTheRight ) {
	cls.state = CLSTATE_ACTIVE;
	Cvar_Set( "debuggraph", "1" );
	Cvar_Set( "graphheight", "0" ); // taken as 1
	// Fills the whole ring with zeros, so that samples left by earlier tests cannot show up as
	// bars.
	for( int i = 0; i < 1024; i++ )
		SCR_DebugGraph( 0, 0, 0, 0 );
	SCR_DebugGraph( 5, 1, 0, 0 );
	Frame();
	const std::vector<fakeclient::Pic> &pics = fakeclient::Pics();
	// The band and one bar for each of the 640 columns.
	ASSERT_GE( pics.size(), 641u );
	// The band is as high as the graph and stands on the bottom edge: 480 - 1.
	EXPECT_EQ( pics[0].y, 479 ) << "the black band";
	EXPECT_EQ( pics[0].h, 1 );
	// The newest sample is the bar at the right edge and is drawn first, right after the band.
	EXPECT_EQ( pics[1].x, 639 );
	EXPECT_EQ( pics[1].h, 0 ) << "5 modulo a height of 1";

	Cvar_Set( "graphheight", "32" );
	Cvar_Set( "graphshift", "-40" );
	Frame();
	// The shifted value is -35. The remainder of a negative number would be negative in C++, so 64
	// is added first: 29 % 32 = 29.
	EXPECT_EQ( fakeclient::Pics()[1].h, ( -40 + 5 + 64 ) % 32 ) << "a negative value is raised by whole heights";
}

TEST_F( Screen, TheNetGraphAddsASampleForEachDroppedPacket ) {
	cls.state = CLSTATE_ACTIVE;
	Cvar_Set( "netgraph", "1" );
	for( int i = 0; i < 1024; i++ )
		SCR_DebugGraph( 0, 0, 0, 0 );
	cls.netchan.dropped = 2;
	cl.suppress_count = 1;
	// All commands were sent at time 0, so with a realtime of 600 the ping is 600.
	int cmd_time[CL_CMD_BACKUP] = {};
	cl.cmd_time = cmd_time;
	cls.realtime = 600;
	CL_AddNetgraph();
	Frame();
	const std::vector<fakeclient::Pic> &pics = fakeclient::Pics();
	ASSERT_GE( pics.size(), 5u );
	// Bars are read from the newest back: the ping was added last, the suppressed packet before
	// it, and the two dropped ones first.
	EXPECT_EQ( pics[1].h, 600 / 30 ) << "the ping";
	EXPECT_FLOAT_EQ( pics[1].color[1], 0.75f );
	EXPECT_FLOAT_EQ( pics[2].color[1], 1.0f ) << "the suppressed packet";
	EXPECT_FLOAT_EQ( pics[3].color[0], 0.655f ) << "the dropped ones";
	EXPECT_FLOAT_EQ( pics[4].color[0], 0.655f );

	cls.netchan.dropped = 1 << 30; // a hostile sequence jump costs no more than the ring
	CL_AddNetgraph();
	// The array is local to this test, so the pointer must not outlive it.
	cl.cmd_time = nullptr;
}

}  // namespace
