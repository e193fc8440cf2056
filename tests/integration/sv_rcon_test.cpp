// The remote console: the right password runs the command and sends its output back, a wrong
// one runs nothing, is logged without the password and is rate-limited; no password refuses all.
#include <gtest/gtest.h>

#include "support/sv_test_client.h"

using testsupport::SvTestClient;
using testsupport::SvTestServer;

namespace {

// What a refused command sends back: the packet print (sv_showRcon) and the refusal.
const char *const kRefused = "print\nRcon Packet 127.0.0.1\nBad rcon_password.\n";

// The replies in one text, with the client's port taken out of the address.
std::string Joined( const std::vector<std::string> &replies ) {
	std::string text;
	for( const std::string &r : replies )
		text += r;
	const size_t at = text.find( "127.0.0.1:" );
	if( at != std::string::npos ) {
		size_t end = at + 10;
		while( end < text.size() && isdigit( (unsigned char)text[end] ) )
			end++;
		text.erase( at + 9, end - at - 9 );
	}
	return text;
}

}  // namespace

TEST( SvRcon, RightAndWrongPasswords ) {
	SvTestServer server( { "+set", "rcon_password", "opensesame" } );
	ASSERT_TRUE( server.WaitRunning() ) << server.Process().Stdout();
	SvTestClient client;
	const int port = server.Port();

	const std::string info = Joined( client.Request( port, "rcon opensesame serverinfo" ) );
	EXPECT_EQ( info.rfind( "print\n", 0 ), 0u ) << info;
	EXPECT_NE( info.find( "Server info settings:" ), std::string::npos ) << info;
	EXPECT_NE( info.find( "test" ), std::string::npos ) << info;

	EXPECT_EQ( Joined( client.Request( port, "rcon opensesamE serverinfo" ) ), kRefused );
	EXPECT_EQ( Joined( client.Request( port, "rcon opensesame2 serverinfo" ) ), kRefused );
	EXPECT_TRUE( server.Process().WaitForOutput( "Bad rcon from 127.0.0.1:", 2000 ) );

	// The attempted password never reaches the log.
	EXPECT_EQ( server.Process().Stdout().find( "opensesamE" ), std::string::npos );
	EXPECT_EQ( server.Process().Stdout().find( "opensesame2" ), std::string::npos );

	// After a few failures the host is not answered for a while, not even with the right one.
	client.Request( port, "rcon guess1 status" );
	EXPECT_EQ( Joined( client.Request( port, "rcon opensesame status", 700 ) ), "" );
}

TEST( SvRcon, OutputLargerThanAPacketArrivesInPieces ) {
	SvTestServer server( { "+set", "rcon_password", "pw" } );
	ASSERT_TRUE( server.WaitRunning() ) << server.Process().Stdout();
	SvTestClient client;

	// "cvarlist" prints far more than one packet holds.
	const std::vector<std::string> replies = client.Request( server.Port(), "rcon pw cvarlist" );
	ASSERT_GT( replies.size(), 1u );
	for( const std::string &r : replies ) {
		EXPECT_EQ( r.rfind( "print\n", 0 ), 0u );
		EXPECT_LE( r.size(), 1396u );
	}
	EXPECT_NE( Joined( replies ).find( "sv_hostname" ), std::string::npos );
}

TEST( SvRcon, EmptyPasswordRefusesEverything ) {
	SvTestServer server;
	ASSERT_TRUE( server.WaitRunning() ) << server.Process().Stdout();
	SvTestClient client;
	EXPECT_EQ( Joined( client.Request( server.Port(), "rcon \"\" status" ) ), kRefused );
}

// "killserver" closes the socket the request came in on: its reply is dropped, the process
// goes on without a game and quits normally.
TEST( SvRcon, KillserverEndsTheGameNotTheProcess ) {
	SvTestServer server( { "+set", "rcon_password", "pw" } );
	ASSERT_TRUE( server.WaitRunning() ) << server.Process().Stdout();
	SvTestClient client;
	client.Request( server.Port(), "rcon pw killserver", 1000 );
	EXPECT_EQ( client.RequestOne( server.Port(), "getinfo", 500 ), "" );

	const size_t from = server.Process().Stdout().size();
	server.Console( "status" );
	EXPECT_TRUE( server.Process().WaitForOutput( "No server running.", 5000 ) ) << server.Process().Stdout().substr( from );
	server.Console( "quit" );
	ASSERT_TRUE( server.Process().WaitOrKill( 10000 ) );
	ASSERT_TRUE( server.Process().Exited() ) << server.Process().Stderr();
	EXPECT_EQ( server.Process().ExitCode(), 0 ) << server.Process().Stderr();
}
