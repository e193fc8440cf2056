// The client's window: two clients started together on one display both open their windows
// (a start does not wait for the pointer another window holds) and each keeps its own slot on
// the server; a window without the pointer takes it once the other lets go; a window that
// cannot open ends the program with one message and status 1.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <csignal>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/client_process.h"
#include "support/private_display.h"

// after the project's headers: the X headers define words such as None and Status
#include <X11/Xlib.h>

namespace {

using testsupport::ProcessRunner;

class ClWindow : public testsupport::ClientProcessTest {
protected:
	void TearDown() override {
		if( other.Pid() != -1 ) {
			if( other.Running() )
				other.Signal( SIGTERM );
			other.WaitOrKill( kQuitMs );
			EXPECT_EQ( other.Stderr().find( "runtime error:" ), std::string::npos ) << other.Stderr();
			EXPECT_EQ( other.Stderr().find( "ERROR: AddressSanitizer" ), std::string::npos ) << other.Stderr();
			EXPECT_EQ( other.Stdout().find( "(Leak!)" ), std::string::npos ) << other.Stdout();
		}
		ClientProcessTest::TearDown();
	}

	// A windowed client on the display, with the home given.
	void StartOn( const testsupport::PrivateDisplay &display, ProcessRunner &proc, const testsupport::TempDir &home,
		const std::vector<std::string> &extra ) {
		std::vector<std::string> args = { "+set", "vid_fullscreen", "0" };
		args.insert( args.end(), extra.begin(), extra.end() );
		auto env = testsupport::ClientTestEnvironment( home.Path() );
		env["DISPLAY"] = display.Name();
		ASSERT_TRUE( proc.Start( ARDVEX_BIN, ClientArgs( args ), env, ARDVEX_STAGE_DIR ) ) << proc.Error();
	}

	testsupport::TempDir otherHome{ "ardvex-cl-other" };
	ProcessRunner other;
};

// Whether some client of the display holds the pointer: the test's own grab of the root window
// fails then (and is given back at once when it does not).
static bool PointerHeld( const std::string &display ) {
	void *x11 = dlopen( "libX11.so.6", RTLD_NOW );
	if( !x11 )
		return false;
	auto open = (decltype( &XOpenDisplay ))dlsym( x11, "XOpenDisplay" );
	auto close = (decltype( &XCloseDisplay ))dlsym( x11, "XCloseDisplay" );
	auto root = (decltype( &XDefaultRootWindow ))dlsym( x11, "XDefaultRootWindow" );
	auto grab = (decltype( &XGrabPointer ))dlsym( x11, "XGrabPointer" );
	auto ungrab = (decltype( &XUngrabPointer ))dlsym( x11, "XUngrabPointer" );
	Display *d = open( display.c_str() );
	bool held = false;
	if( d ) {
		const int result = grab( d, root( d ), False, 0, GrabModeAsync, GrabModeAsync, None, None, CurrentTime );
		held = result == AlreadyGrabbed;
		if( result == GrabSuccess )
			ungrab( d, CurrentTime );
		close( d );
	}
	dlclose( x11 );
	return held;
}

// On a display of their own, so that only these windows can hold the pointer.
TEST_F( ClWindow, TwoClientsStartedTogetherBothEnterTheGame ) {
	testsupport::PrivateDisplay display;
	ASSERT_FALSE( display.Name().empty() ) << "no Xvfb";
	StartServer();
	StartOn( display, client, clientHome, { "+set", "name", "First", "+connect", Address() } );
	StartOn( display, other, otherHome, { "+set", "name", "Second", "+connect", Address() } );
	EXPECT_TRUE( server.WaitForOutput( "First entered the game", kStartMs ) ) << server.Stdout() << client.Stdout();
	EXPECT_TRUE( server.WaitForOutput( "Second entered the game", kStartMs ) ) << server.Stdout() << other.Stdout();
	EXPECT_EQ( server.Stdout().find( ":reconnect" ), std::string::npos ) << "one took the other's slot\n" << server.Stdout();
	EXPECT_TRUE( client.Running() && other.Running() );
	EXPECT_TRUE( PointerHeld( display.Name() ) ) << "one of the two has the mouse";
}

TEST_F( ClWindow, AWindowOpenedWithoutThePointerTakesItWhenTheOtherEnds ) {
	testsupport::PrivateDisplay display;
	ASSERT_FALSE( display.Name().empty() ) << "no Xvfb";
	StartOn( display, client, clientHome, {} );
	ASSERT_TRUE( client.WaitForOutput( "====== Ardvex Initialized ======", kStartMs ) ) << client.Stdout();
	StartOn( display, other, otherHome, {} );
	ASSERT_TRUE( other.WaitForOutput( "====== Ardvex Initialized ======", kStartMs ) ) << other.Stdout();
	ASSERT_TRUE( PointerHeld( display.Name() ) ) << "the first window has the mouse";
	ASSERT_TRUE( client.Signal( SIGTERM ) );
	ASSERT_TRUE( client.WaitOrKill( kQuitMs ) );
	bool taken = false;
	for( int i = 0; i < 100 && !taken; i++ ) {
		std::this_thread::sleep_for( std::chrono::milliseconds( 50 ) );
		taken = PointerHeld( display.Name() );
	}
	EXPECT_TRUE( taken ) << "the second window took the mouse";
	EXPECT_TRUE( other.Running() );
}

// SDL takes the pointer for a fullscreen mode whatever it is asked, and would wait for it.
TEST_F( ClWindow, AFullscreenStartWhileAnotherWindowHasThePointerOpensAWindow ) {
	testsupport::PrivateDisplay display;
	ASSERT_FALSE( display.Name().empty() ) << "no Xvfb";
	StartOn( display, client, clientHome, {} );
	ASSERT_TRUE( client.WaitForOutput( "====== Ardvex Initialized ======", kStartMs ) ) << client.Stdout();
	StartOn( display, other, otherHome, { "+set", "vid_fullscreen", "1" } );
	ASSERT_TRUE( other.WaitForOutput( "====== Ardvex Initialized ======", kStartMs ) ) << other.Stdout();
	EXPECT_NE( other.Stdout().find( "another window of the display holds the pointer: no fullscreen mode now\n" ),
		std::string::npos ) << other.Stdout();
	EXPECT_NE( other.Stdout().find( "mode: 320x240, windowed" ), std::string::npos ) << other.Stdout();
}

// A display of its own: no other test's window may hold the pointer, so that the fullscreen
// mode is really asked for (and no screen has it).
TEST_F( ClWindow, AWindowThatCannotOpenEndsWithOneMessageAndStatusOne ) {
	testsupport::PrivateDisplay display;
	ASSERT_FALSE( display.Name().empty() ) << "no Xvfb";
	auto env = testsupport::ClientTestEnvironment( clientHome.Path() );
	env["DISPLAY"] = display.Name();
	// started in a mode that opens, then restarted in one that cannot
	ASSERT_TRUE( client.Start( ARDVEX_BIN,
		ClientArgs( { "+set", "vid_mode", "0", "+set", "vid_fullscreen", "0", "+vid_customwidth", "16000",
			"+vid_customheight", "12000", "+vid_mode", "-1", "+vid_fullscreen", "1", "+vid_restart" } ),
		env, ARDVEX_STAGE_DIR ) )
		<< client.Error();
	ASSERT_TRUE( client.WaitOrKill( kStartMs ) ) << client.Stdout();
	EXPECT_TRUE( client.Exited() && client.ExitCode() == 1 ) << client.Stdout() << client.Stderr();
	EXPECT_NE( client.Stdout().find( "finished R_Init" ), std::string::npos ) << "the first window opened\n" << client.Stdout();
	// our lines of standard error (the sound library has its own)
	std::vector<std::string> errors;
	std::istringstream err( client.Stderr() );
	for( std::string line; std::getline( err, line ); )
		if( line.rfind( "Error", 0 ) == 0 || line.rfind( "Recursive", 0 ) == 0 )
			errors.push_back( line );
	ASSERT_EQ( errors.size(), 1u ) << client.Stderr();
	EXPECT_EQ( errors[0], "Error: VID_ChangeMode() failed with code 5: setting the video mode failed: No video mode large "
		"enough for 16000x12000" );
	EXPECT_EQ( client.Stdout().find( "pool == NULL" ), std::string::npos ) << client.Stdout();
}

}  // namespace
