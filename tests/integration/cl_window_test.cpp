// The client's window: two clients started together on one display both open their windows
// (a start does not wait for the pointer another window holds) and each keeps its own slot on
// the server; a window that cannot open ends the program with one message and status 1.
#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <string>
#include <vector>

#include "support/client_process.h"
#include "support/private_display.h"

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

	testsupport::TempDir otherHome{ "ardvex-cl-other" };
	ProcessRunner other;
};

TEST_F( ClWindow, TwoClientsStartedTogetherBothEnterTheGame ) {
	StartServer();
	const std::vector<std::string> windowed = { "+set", "vid_fullscreen", "0", "+connect", Address() };
	std::vector<std::string> first = { "+set", "name", "First" }, second = { "+set", "name", "Second" };
	first.insert( first.end(), windowed.begin(), windowed.end() );
	second.insert( second.end(), windowed.begin(), windowed.end() );
	StartClient( first );
	ASSERT_TRUE( other.Start( ARDVEX_BIN, ClientArgs( second ), testsupport::ClientTestEnvironment( otherHome.Path() ),
		ARDVEX_STAGE_DIR ) )
		<< other.Error();
	EXPECT_TRUE( server.WaitForOutput( "First entered the game", kStartMs ) ) << server.Stdout() << client.Stdout();
	EXPECT_TRUE( server.WaitForOutput( "Second entered the game", kStartMs ) ) << server.Stdout() << other.Stdout();
	EXPECT_EQ( server.Stdout().find( ":reconnect" ), std::string::npos ) << "one took the other's slot\n" << server.Stdout();
	EXPECT_TRUE( client.Running() && other.Running() );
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
