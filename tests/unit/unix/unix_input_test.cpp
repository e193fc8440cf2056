// The SDL event pump against recording stand-ins of the client's key router: key symbols and
// typed characters, mouse buttons and the wheel, motion gathered until the mouse is grabbed,
// and the window's quit. SDL's dummy video driver gives an event queue without a display.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "client/client.h"
#include "gameshared/q_comref.h"
#include "support/console_fixture.h"

namespace {

// Drives the SDL input code with events pushed into SDL's own queue and reads back what it tells
// the client. Each Fake_ function takes the place of one engine call: four append a line of text
// to events, one answers with keyDest and one throws. A test pushes events, runs a frame through
// Pump and compares the joined text, or calls IN_MouseMove afterwards and looks at events
// directly. The list and keyDest are shared by all tests, so SetUp resets both.
std::vector<std::string> events;
keydest_t keyDest = KEYDEST_GAME;
// Com_Quit never returns: its stand-in leaves by this exception.
struct QuitCalled {};

}  // namespace

// The label is the name that the linker's --wrap option gives to calls of the mangled
// Key_Event(int, bool, unsigned). It encodes the parameter types, so a changed signature needs a
// changed label. GCC takes such a label on a declaration but not on a definition, hence the pair.
void Fake_KeyEvent( int key, bool down, unsigned time ) __asm__( "__wrap__Z9Key_Eventibj" );
void Fake_KeyEvent( int key, bool down, unsigned time ) {
	events.push_back( "key " + std::to_string( key ) + ( down ? " down" : " up" ) );
}
void Fake_CharEvent( int key, wchar_t c ) __asm__( "__wrap__Z13Key_CharEventiw" );
void Fake_CharEvent( int key, wchar_t c ) {
	events.push_back( "char " + std::to_string( key ) + " " + std::to_string( c ) );
}
void Fake_MouseEvent( int key, bool down, unsigned time ) __asm__( "__wrap__Z14Key_MouseEventibj" );
void Fake_MouseEvent( int key, bool down, unsigned time ) {
	events.push_back( "mouse " + std::to_string( key ) + ( down ? " down" : " up" ) );
}
void Fake_MouseMove( usercmd_t *cmd, int mx, int my ) __asm__( "__wrap__Z12CL_MouseMoveP9usercmd_tii" );
void Fake_MouseMove( usercmd_t *cmd, int mx, int my ) {
	events.push_back( "move " + std::to_string( mx ) + " " + std::to_string( my ) );
}
keydest_t Fake_GetKeyDest( void ) __asm__( "__wrap__Z13CL_GetKeyDestv" );
keydest_t Fake_GetKeyDest( void ) {
	return keyDest;
}
[[noreturn]] void Fake_ComQuit( void ) __asm__( "__wrap__Z8Com_Quitv" );
void Fake_ComQuit( void ) {
	throw QuitCalled();
}

namespace {

class UnixInput : public ConsoleFixture {
protected:
	void SetUp() override {
		ConsoleFixture::SetUp();
		// SDL reads this variable when the video subsystem starts, so it has to be set before that
		// call.
		setenv( "SDL_VIDEODRIVER", "dummy", 1 );
		ASSERT_EQ( SDL_InitSubSystem( SDL_INIT_VIDEO ), 0 ) << SDL_GetError();
		ASSERT_NE( SDL_SetVideoMode( 64, 64, 0, 0 ), nullptr ) << SDL_GetError();
		VID_GetWindowCvars();
		Cvar_ForceSet( "vid_fullscreen", "0" );
		IN_Init();
		events.clear();
		// The motion test ends with the console open, which would otherwise carry over into the
		// next test.
		keyDest = KEYDEST_GAME;
	}
	void TearDown() override {
		IN_Shutdown();
		SDL_QuitSubSystem( SDL_INIT_VIDEO );
		ConsoleFixture::TearDown();
	}
	static void Key( int sym, bool down, int unicode = 0 ) {
		SDL_Event e = {};
		e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
		e.key.keysym.sym = (SDLKey)sym;
		e.key.keysym.unicode = (Uint16)unicode;
		// SDL copies the event into its queue, so the local one may go. Nothing handles it until
		// IN_Frame runs.
		SDL_PushEvent( &e );
	}
	static void Button( int button, bool down ) {
		SDL_Event e = {};
		e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
		e.button.button = (Uint8)button;
		SDL_PushEvent( &e );
	}
	static void Motion( int dx, int dy ) {
		SDL_Event e = {};
		e.type = SDL_MOUSEMOTION;
		e.motion.xrel = (Sint16)dx;
		e.motion.yrel = (Sint16)dy;
		SDL_PushEvent( &e );
	}
	// Pumps the queue; the events the router received, joined.
	static std::string Pump() {
		// Clearing first leaves only this frame's events in the result. Pressing the letter a
		// gives "key 97 down;char 97 97;".
		events.clear();
		IN_Frame();
		std::string all;
		for( const std::string &e : events )
			all += e + ";";
		return all;
	}
};

TEST_F( UnixInput, KeysBecomeKeyAndCharacterEvents ) {
	struct Case {
		const char *what;
		int sym, unicode;
		const char *down;
	};
	// The key event carries the key and the character event the typed character: a capital A keeps
	// key 97 but gives "char 65 65". Backspace and delete share key 127 and send a character of 0.
	static const Case cases[] = {
		{ "a letter", SDLK_a, 'a', "key 97 down;char 97 97;" },
		{ "a capital", SDLK_a, 'A', "key 97 down;char 65 65;" },
		{ "backspace: no character", SDLK_BACKSPACE, 8, "key 127 down;char 127 0;" },
		{ "delete is backspace", SDLK_DELETE, 127, "key 127 down;char 127 0;" },
		{ "enter", SDLK_RETURN, 13, "key 13 down;char 13 13;" },
		{ "the world key is the tilde", SDLK_WORLD_0, 0, "key 126 down;" },
		{ "arrows", SDLK_LEFT, 0, "key 133 down;" },
		{ "F15", SDLK_F15, 0, "key 152 down;" },
		{ "alt is ALT", SDLK_LALT, 0, "key 135 down;" },
		{ "right alt too", SDLK_RALT, 0, "key 135 down;" },
		{ "meta is COMMAND", SDLK_LMETA, 0, "key 161 down;" },
		{ "shift", SDLK_RSHIFT, 0, "key 137 down;" },
		{ "page down", SDLK_PAGEDOWN, 0, "key 155 down;" },
		{ "the keypad gives nothing", SDLK_KP5, '5', "" },
		{ "a character above 255 is not typed", SDLK_e, 0x20AC, "key 101 down;" },
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		Key( c.sym, true, c.unicode );
		EXPECT_EQ( Pump(), c.down );
		Key( c.sym, false, c.unicode );
		const std::string up = Pump();
		// find gives the first "up;", so a match at size - 3 means that it is the only one and
		// stands last: "key 97 up;" has ten characters and matches at 7. Keys that give nothing
		// when pressed may give nothing here either.
		EXPECT_TRUE( up.empty() || up.find( "up;" ) == up.size() - 3 ) << up;
		EXPECT_EQ( up.find( "char" ), std::string::npos ) << "releases type nothing";
	}
}

TEST_F( UnixInput, ButtonsAndTheWheel ) {
	struct Case {
		int button;
		const char *events;
	};
	// SDL numbers the middle button 2 and the right one 3, but the router gets 202 and 201, so the
	// order is swapped. The wheel arrives as key events, not mouse events. Buttons 6 and 10 both
	// map by adding 197.
	static const Case cases[] = {
		{ SDL_BUTTON_LEFT, "mouse 200 down;mouse 200 up;" },
		{ SDL_BUTTON_MIDDLE, "mouse 202 down;mouse 202 up;" },
		{ SDL_BUTTON_RIGHT, "mouse 201 down;mouse 201 up;" },
		{ SDL_BUTTON_WHEELUP, "key 244 down;key 244 up;" },
		{ SDL_BUTTON_WHEELDOWN, "key 245 down;key 245 up;" },
		{ 6, "mouse 203 down;mouse 203 up;" },
		{ 10, "mouse 207 down;mouse 207 up;" },
		{ 0, "" },
	};
	for( const Case &c : cases ) {
		Button( c.button, true );
		Button( c.button, false );
		EXPECT_EQ( Pump(), c.events ) << c.button;
	}
	PrintCapture capture;
	Button( 11, true );
	EXPECT_EQ( Pump(), "" );
	EXPECT_EQ( capture.Text(), "sdl_input: Unsupported mouse button (button = 11)\n" );
}

TEST_F( UnixInput, MotionWaitsWhileTheConsoleFreesTheMouse ) {
	usercmd_t cmd = {};
	Motion( 3, -2 );
	Motion( 4, 1 );
	Pump();
	// The frame only adds the motion up, 3 + 4 = 7 and -2 + 1 = -1; the sum reaches the client
	// here in a single call.
	IN_MouseMove( &cmd );
	EXPECT_EQ( events, std::vector<std::string>{ "move 7 -1" } );

	keyDest = KEYDEST_CONSOLE; // windowed, console open: the cursor shows
	Motion( 5, 5 );
	Pump();
	EXPECT_EQ( SDL_ShowCursor( SDL_QUERY ), 1 );
	IN_MouseMove( &cmd );
	EXPECT_TRUE( events.empty() ) << "kept, not lost";
	keyDest = KEYDEST_GAME;
	// This frame takes the mouse back and hides the cursor. No new motion was queued, so the "move
	// 5 5" that follows is what was kept while the console was open.
	Pump();
	EXPECT_EQ( SDL_ShowCursor( SDL_QUERY ), 0 );
	IN_MouseMove( &cmd );
	EXPECT_EQ( events, std::vector<std::string>{ "move 5 5" } ) << "applied in one piece";

	Cvar_Set( "in_grabinconsole", "1" );
	keyDest = KEYDEST_CONSOLE;
	Pump();
	EXPECT_EQ( SDL_ShowCursor( SDL_QUERY ), 0 ) << "the console keeps the grab";
}

TEST_F( UnixInput, TheMouseAccelerationSwitchHasNoServiceHere ) {
	EXPECT_EQ( IN_GetIOHandle(), 0u );
	// The switch is tried when the mouse goes from free to grabbed, so the console has to free it
	// first.
	keyDest = KEYDEST_CONSOLE;
	Pump(); // the cursor shows
	Cvar_Set( "in_disablemacosxmouseaccel", "1" );
	keyDest = KEYDEST_GAME;
	PrintCapture capture;
	Pump(); // grabbed again: the acceleration would be switched off
	EXPECT_EQ( capture.Text(), "Could not disable mouse acceleration (failed at IO_GetIOHandle).\n" );
	EXPECT_EQ( Cvar_Integer( "in_disablemacosxmouseaccel" ), 0 );
}

TEST_F( UnixInput, ClosingTheWindowQuitsInOrder ) {
	SDL_Event e = {};
	e.type = SDL_QUIT;
	SDL_PushEvent( &e );
	EXPECT_THROW( Pump(), QuitCalled );
}

TEST_F( UnixInput, RestartAndShutdownSayWhatTheyDo ) {
	PrintCapture capture;
	IN_Restart();
	// The two lines have 19 and 23 characters, 42 together; whatever starting prints after them is
	// not compared.
	EXPECT_EQ( capture.Text().substr( 0, 42 ), "Shutdown SDL Input\nInitializing SDL Input\n" );
	IN_Shutdown();
	IN_Frame(); // nothing after shutdown
	// TearDown shuts input down once more, so it is started again here.
	IN_Init();
}

}  // namespace
