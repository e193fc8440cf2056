// Full-screen cinematics with the test cinematics module: where a frame goes in the window,
// playback and its clock, pause, the end of the file, a menu and the console, and the commands.
#include "client/cl_local.h"
#include "support/client_module_env.h"
#include "support/fake_cinematics.h"

// The disconnect of the connection code stops the cinematic and leaves the state disconnected;
// the tests see it through the linker's wrap of CL_Disconnect.
static int disconnects;
// Runs the client's cinematic code against a fake module, with the calls into the connection and
// the renderer replaced at link time. The replacements count and record in file-level variables
// that outlive a test, so a test that reads a counter has to see it zeroed first. Tests start a
// file with SCR_PlayCinematic, move clock and file on with Frame, and then look at cl.cin,
// cls.state and the counters.
void Fake_Disconnect( const char *message ) __asm__( "__wrap__Z13CL_DisconnectPKc" );
// Starting a cinematic disconnects once and ending it disconnects again, so a count of 2 means one
// that began and finished.
void Fake_Disconnect( const char *message ) {
	disconnects++;
	SCR_StopCinematic();
	cls.state = CLSTATE_DISCONNECTED;
}

// What the renderer was asked to draw, through the linker's wrap of R_DrawStretchRaw.
static int rawDraws, rawRect[4], rawCols, rawRows;
// The label is the mangled name of the wrapped function. A changed parameter type changes that
// name, and the wrap would no longer be met.
void Fake_DrawStretchRaw( int x, int y, int w, int h, int cols, int rows, const uint8_t *data ) __asm__(
	"__wrap__Z16R_DrawStretchRawiiiiiiPKh" );
// Keeps the last call's figures and ignores the pixels; rawDraws tells whether there was a call at
// all.
void Fake_DrawStretchRaw( int x, int y, int w, int h, int cols, int rows, const uint8_t *data ) {
	rawDraws++;
	rawRect[0] = x;
	rawRect[1] = y;
	rawRect[2] = w;
	rawRect[3] = h;
	rawCols = cols;
	rawRows = rows;
}

// Entering the cinematic state closes the renderer's registration; no renderer runs in these tests.
void Fake_EndRegistration( void ) __asm__( "__wrap__Z17R_EndRegistrationv" );
void Fake_EndRegistration( void ) {
}

using testsupport::ClientModuleTest;

namespace {

TEST( CinematicRect, KeepsTheFilesAspectInsideTheWindow ) {
	// W and H are the window, w and h the frame, num and den the aspect the module gives. The last
	// four are the expected rectangle.
	struct Case {
		const char *what;
		int W, H, w, h, num, den;
		bool keep;
		int x, y, width, height;
	};
	// A 640x360 frame at full width is 1024 * 360 / 640 = 576 high, which leaves (768 - 576) / 2 =
	// 96 above it. The 480x640 frame is 768 * 480 / 640 = 576 wide, 224 from the side. With an
	// aspect of 2:1, 320 pixels count as 640 and give the first result again. A zero in the aspect
	// or the height would end in a division by zero, so those rows fill the window.
	const Case cases[] = {
		{ "wide frame, letterboxed", 1024, 768, 640, 360, 1, 1, true, 0, 96, 1024, 576 },
		{ "wide frame stretched by flag bit 0", 1024, 768, 640, 360, 1, 1, false, 0, 0, 1024, 768 },
		{ "tall frame, pillarboxed", 1024, 768, 480, 640, 1, 1, true, 224, 0, 576, 768 },
		{ "square frame, pillarboxed", 1024, 768, 256, 256, 1, 1, true, 128, 0, 768, 768 },
		{ "taller than the window allows", 1280, 720, 640, 480, 1, 1, true, 0, 0, 1280, 720 },
		{ "no aspect from the module", 1024, 768, 640, 360, 0, 1, true, 0, 0, 1024, 768 },
		{ "no aspect denominator", 1024, 768, 640, 360, 1, 0, true, 0, 0, 1024, 768 },
		{ "a square window for a 1:1 aspect", 600, 600, 640, 360, 1, 1, true, 0, 0, 600, 600 },
		{ "a frame of no height", 1024, 768, 640, 0, 1, 1, true, 0, 0, 1024, 768 },
		{ "pixels twice as wide", 1024, 768, 320, 360, 2, 1, true, 0, 96, 1024, 576 },
		{ "odd sizes round up to even", 1000, 700, 700, 300, 1, 1, true, 0, 136, 1000, 428 },
	};
	for( const Case &c : cases ) {
		int rect[4];
		SCR_CinematicRect( c.W, c.H, c.w, c.h, c.num, c.den, c.keep, rect );
		EXPECT_EQ( rect[0], c.x ) << c.what;
		EXPECT_EQ( rect[1], c.y ) << c.what;
		EXPECT_EQ( rect[2], c.width ) << c.what;
		EXPECT_EQ( rect[3], c.height ) << c.what;
	}
}

class Cinematics : public ClientModuleTest {
protected:
	void SetUp() override {
		// the end of a cinematic starts the client's media again, the interface among them
		Install( "ui_double_x86_64.so", "basezvr/ui_x86_64.so" );
		Start();
		disconnects = 0;
		// One red, one green and one blue frame, so a single colour byte tells which of them is
		// showing.
		fakecin::Install( { { "video/intro", { { 64, 32, 255, 0, 0 }, { 64, 32, 0, 255, 0 }, { 64, 32, 0, 0, 255 } } } } );
		// Playback ends when the keys go to a menu or the chat line, so every test starts with
		// them on the game. The clock starts above zero so that playing time and clock can't be
		// mixed up.
		cls.key_dest = KEYDEST_GAME;
		cls.realtime = 1000;
	}
	void TearDown() override {
		// Stopped while the fake is still installed, so an open file is closed by the module that
		// opened it.
		SCR_StopCinematic();
		fakecin::Remove();
		ClientModuleTest::TearDown();
	}
	// One client frame ms later, with the frame that was due read.
	void Frame( int ms, bool newFrameDue ) {
		// Clock and file move before the client runs, as both are read in that run. Without a due
		// frame the clock moves alone.
		cls.realtime += (unsigned)ms;
		if( newFrameDue )
			fakecin::Advance();
		SCR_RunCinematic();
	}
	// Returns -1 with no picture, so a missing frame fails the comparison instead of crashing the
	// test.
	static int Green() { return cl.cin.pic ? cl.cin.pic[1] : -1; }
	static int Blue() { return cl.cin.pic ? cl.cin.pic[2] : -1; }
};

TEST_F( Cinematics, PlaybackStartsOnTheFirstFrameAndEndsWithTheFile ) {
	SCR_PlayCinematic( "video/intro", 0 );
	EXPECT_EQ( disconnects, 1 ) << "the running connection goes first";
	EXPECT_EQ( cls.state, CLSTATE_CINEMATIC );
	ASSERT_NE( cl.cin.pic, nullptr );
	EXPECT_EQ( cl.cin.pic[0], 255 );
	EXPECT_EQ( cl.cin.width, 64 );
	EXPECT_TRUE( cl.cin.keepRatio );
	EXPECT_TRUE( SCR_AllowCinematicConsole() );

	// The clock goes from 1000 to 1040, so 40 ms have been played and the first frame stays.
	Frame( 40, false );
	EXPECT_EQ( cl.cin.playTime, 40u );
	EXPECT_FALSE( cl.cin.redraw ) << "no new frame was due";
	Frame( 40, true );
	EXPECT_EQ( Green(), 255 );
	EXPECT_TRUE( cl.cin.redraw );
	Frame( 40, true );
	EXPECT_EQ( Blue(), 255 );
	// The blue frame was the last, so this step finds the end of the file.
	Frame( 40, true );
	EXPECT_EQ( disconnects, 2 ) << "the end of the file finishes the cinematic";
	EXPECT_EQ( cls.state, CLSTATE_DISCONNECTED );
	EXPECT_EQ( fakecin::OpenNow(), 0 );
	EXPECT_EQ( cl.cin.handle, 0 );
}

TEST_F( Cinematics, DrawingShowsTheFrameInItsRectangle ) {
	viddef.width = 1024;
	viddef.height = 768;
	// SetUp does not reset this counter.
	rawDraws = 0;
	EXPECT_FALSE( SCR_DrawCinematic() ) << "not in the cinematic state";
	SCR_PlayCinematic( "video/intro", 0 );
	ASSERT_TRUE( cl.cin.redraw );
	EXPECT_TRUE( SCR_DrawCinematic() );
	EXPECT_EQ( rawDraws, 1 );
	EXPECT_EQ( rawCols, 64 );
	EXPECT_EQ( rawRows, 32 );
	// 64x32 at full width is 512 high in a window of 768, which leaves 128 above and below.
	const int expected[4] = { 0, 128, 1024, 512 };   // a 2:1 frame letterboxed
	for( int i = 0; i < 4; i++ )
		EXPECT_EQ( rawRect[i], expected[i] ) << i;
	EXPECT_FALSE( cl.cin.redraw ) << "drawn";

	// The first frame is up from the start, so two steps show the other two and the third runs off
	// the end.
	Frame( 10, true );
	Frame( 10, true );
	Frame( 10, true );   // the end of the file
	EXPECT_FALSE( SCR_DrawCinematic() );
	EXPECT_EQ( rawDraws, 1 );
}

TEST_F( Cinematics, APauseOfAnyLengthGoesOnWhereItBegan ) {
	SCR_PlayCinematic( "video/intro", 0 );
	Frame( 30, false );
	SCR_PauseCinematic();
	EXPECT_TRUE( cl.cin.paused );
	// Fifty seconds pass, and a new frame falls due in the first of them. It has to wait unread
	// until the pause ends.
	for( int i = 0; i < 50; i++ )
		Frame( 1000, i == 0 );
	EXPECT_EQ( cl.cin.playTime, 30u ) << "paused time is never counted";
	EXPECT_EQ( cl.cin.pic[0], 255 ) << "the frame where the pause began stays";
	SCR_PauseCinematic();
	Frame( 10, false );
	// 30 ms before the pause and 10 after it. Had the pause counted, this would be 50040.
	EXPECT_EQ( cl.cin.playTime, 40u );
	EXPECT_EQ( Green(), 255 ) << "the frame that was due comes next";
}

TEST_F( Cinematics, AMenuEndsItAndTheConsoleOnlyWithBitOne ) {
	struct Case { const char *what; keydest_t dest; int flags; bool ends; };
	// The flag value 2 is bit 1. With it the console ends playback, but the keys on the game never
	// do.
	const Case cases[] = {
		{ "the menu", KEYDEST_MENU, 0, true },
		{ "the chat line", KEYDEST_MESSAGE, 0, true },
		{ "the console", KEYDEST_CONSOLE, 0, false },
		{ "the console with bit 1", KEYDEST_CONSOLE, 2, true },
		{ "the game", KEYDEST_GAME, 2, false },
	};
	for( const Case &c : cases ) {
		cls.key_dest = KEYDEST_GAME;
		disconnects = 0;
		SCR_PlayCinematic( "video/intro", c.flags );
		// Changed after the start, so that it is the running cinematic which meets the new key
		// destination.
		cls.key_dest = c.dest;
		Frame( 10, false );
		EXPECT_EQ( disconnects, c.ends ? 2 : 1 ) << c.what;
		EXPECT_EQ( cls.state, c.ends ? CLSTATE_DISCONNECTED : CLSTATE_CINEMATIC ) << c.what;
		// Closes the file in the rows where playback goes on, so the next row starts from nothing.
		SCR_StopCinematic();
	}
}

TEST_F( Cinematics, TheCommands ) {
	// SetUp installed the fake, so it is taken out to see the message for a missing module. The
	// commands are registered all the same.
	fakecin::Remove();
	EXPECT_EQ( Printed( [] { CL_InitCinematics(); } ), "Loading CIN module... Not found.\n" );
	fakecin::Install( { { "video/intro", { { 8, 8, 1, 2, 3 } } } } );
	EXPECT_EQ( Printed( [] { Cmd_ExecuteString( "cinematic" ); } ), "Usage: cinematic <name> [flags]\n" );
	EXPECT_EQ( Printed( [] { Cmd_ExecuteString( "cinepause" ); } ), "Usage: cinepause\n" );
	// A missing file has to be noticed before the disconnect, or a mistyped name would cost the
	// player the running game.
	cls.state = CLSTATE_ACTIVE;
	EXPECT_EQ( Printed( [] { Cmd_ExecuteString( "cinematic video/none" ); } ),
		"SCR_PlayCinematic: couldn't find video/none\n" );
	EXPECT_EQ( cls.state, CLSTATE_ACTIVE ) << "the connection stays";
	EXPECT_EQ( disconnects, 0 );

	Cmd_ExecuteString( "cinematic video/intro 2" );
	EXPECT_EQ( cls.state, CLSTATE_CINEMATIC );
	// The flags are 2: bit 1 takes the console away, while bit 0 is clear and the aspect is kept.
	EXPECT_FALSE( SCR_AllowCinematicConsole() );
	EXPECT_TRUE( cl.cin.keepRatio );
	Cmd_ExecuteString( "cinepause" );
	EXPECT_TRUE( cl.cin.paused );
	SCR_StopCinematic();
	CL_ShutdownCinematics();
	EXPECT_FALSE( Cmd_Exists( "cinematic" ) );
	EXPECT_FALSE( Cmd_Exists( "cinepause" ) );
	EXPECT_EQ( CIN_Open( "video/intro", 0, 0 ), 0 ) << "the module went with the shutdown";
}

TEST_F( Cinematics, TheEscapeKeyEndsItWithoutAClientGame ) {
	// The flag value 1 sets bit 0, which gives up the aspect.
	SCR_PlayCinematic( "video/intro", 1 );
	EXPECT_FALSE( cl.cin.keepRatio );
	CL_GameModule_EscapeKey();
	EXPECT_EQ( cls.state, CLSTATE_DISCONNECTED );
	EXPECT_EQ( disconnects, 2 );
}

}  // namespace

namespace {

// Our own cinematics layer: it loads, and no cinematic opens.
class OurCinematicsLayer : public ClientModuleTest {};

TEST_F( OurCinematicsLayer, LoadsAndOpensNothing ) {
	Install( "stage:libs/cin_x86_64.so", "libs/cin_x86_64.so" );
	Start();
	// Loaded and unloaded by hand around the checks, so the pool can be counted at 1 while the
	// layer is in and at 0 once it is out.
	EXPECT_EQ( Printed( [] { CIN_LoadLibrary( true ); } ), "Loading CIN module... Success.\n" );
	EXPECT_EQ( PoolsNamed( "CIN Module" ), 1 );
	EXPECT_EQ( CIN_Open( "video/intro.roq", 0, 0 ), 0 );
	EXPECT_EQ( Printed( [] { SCR_PlayCinematic( "video/intro.roq", 0 ); } ),
		"SCR_PlayCinematic: couldn't find video/intro.roq\n" );
	EXPECT_EQ( Printed( [] { CIN_UnloadLibrary( true ); } ), "CIN module unloaded.\n" );
	EXPECT_EQ( PoolsNamed( "CIN Module" ), 0 );
}

}  // namespace
