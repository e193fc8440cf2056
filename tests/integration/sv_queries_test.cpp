// A dedicated server on the room map with the fake game module answers the connectionless
// queries: ping, info, getinfo, getstatus, and refuses what it must.
#include <gtest/gtest.h>

#include "support/sv_test_client.h"

using testsupport::SvTestClient;
using testsupport::SvTestServer;

// Every test starts its own server, so queries counted against an address in one test do not use
// up the allowance of the next.
TEST( SvQueries, AnswersPingInfoAndStatusQueries ) {
	SvTestServer server;
	ASSERT_TRUE( server.WaitRunning() ) << server.Process().Stdout();
	SvTestClient client;

	EXPECT_EQ( client.RequestOne( server.Port(), "ping hello there" ), "ack hello there" );

	const std::string info = client.RequestOne( server.Port(), "getinfo xyz" );
	// rfind with position 0 matches only at the start, so this is a prefix test. The word after
	// getinfo must come back as the challenge value, here xyz.
	EXPECT_EQ( info.rfind( "infoResponse\n\\challenge\\xyz\\", 0 ), 0u ) << info;
	EXPECT_NE( info.find( "\\sv_hostname\\Ardvex server" ), std::string::npos ) << info;
	EXPECT_NE( info.find( "\\mapname\\test" ), std::string::npos ) << info;
	EXPECT_NE( info.find( "\\clients\\0" ), std::string::npos ) << info;

	const std::string status = client.RequestOne( server.Port(), "getstatus" );
	// Without a challenge word the key is still sent with an empty value, hence two backslashes in
	// a row.
	EXPECT_EQ( status.rfind( "statusResponse\n\\challenge\\\\", 0 ), 0u ) << status;
	EXPECT_EQ( status.back(), '\n' ) << status;

	// An empty server answers the short query only when the browser asks for empty servers.
	EXPECT_EQ( client.RequestOne( server.Port(), "info 15", 500 ), "" );
	const std::string shortInfo = client.RequestOne( server.Port(), "info 15 full empty" );
	// Unescaped, the reply has doubled backslashes between fields. The map name is padded on the
	// left to eight characters, four spaces and "test", and both client counts to two, giving " 0/
	// 8".
	EXPECT_EQ( shortInfo.rfind( "info\n\\\\n\\\\Ardvex server\\\\m\\\\    test\\\\u\\\\ 0/ 8\\\\", 0 ), 0u ) << shortInfo;
	EXPECT_EQ( shortInfo.substr( shortInfo.size() - 3 ), "EOT" );
	// Protocol 14 differs from the server's 15, so even a request for empty servers gets silence.
	EXPECT_EQ( client.RequestOne( server.Port(), "info 14 full empty", 500 ), "" );
}

TEST( SvQueries, RateLimitsInfoQueriesPerAddress ) {
	SvTestServer server;
	ASSERT_TRUE( server.WaitRunning() ) << server.Process().Stdout();
	SvTestClient client;

	int answered = 0;
	// Twelve quick queries must get at least one answer and lose at least one. The bounds are
	// loose because the number answered depends on how long the loop takes.
	for( int i = 0; i < 12; i++ ) {
		if( !client.RequestOne( server.Port(), "getstatus", 150 ).empty() )
			answered++;
	}
	EXPECT_GE( answered, 1 );
	EXPECT_LT( answered, 12 );
}

TEST( SvQueries, TenAnswersASecondPerAddressAndEchoesStayShort ) {
	SvTestServer server;
	ASSERT_TRUE( server.WaitRunning() ) << server.Process().Stdout();
	// Two loopback addresses stand for two hosts, so each has its own allowance.
	SvTestClient browser( "127.0.4.1" ), other( "127.0.4.2" );

	// These eleven and the one sent by Request below make twelve queries in a burst, two over the
	// limit. Request also collects the answers to the earlier ones, since they go to the same
	// client.
	for( int i = 0; i < 11; i++ )
		browser.SendRaw( server.Port(), "getstatus" );
	size_t answers = 0;
	for( const std::string &reply : browser.Request( server.Port(), "getstatus", 2000, 300 ) )
		answers += reply.rfind( "statusResponse", 0 ) == 0 ? 1 : 0;
	EXPECT_EQ( answers, 10u ) << "ten answers a second for one address";
	EXPECT_FALSE( other.RequestOne( server.Port(), "getstatus" ).empty() ) << "another address is still answered";

	// "ack " is one character shorter than "ping ", so 905 bytes in give 904 out: an echo never
	// grows the traffic.
	const std::string text( 900, 'p' );
	const std::string echo = other.RequestOne( server.Port(), "ping " + text );
	EXPECT_EQ( echo, "ack " + text );
	EXPECT_LE( echo.size(), ( "ping " + text ).size() );
}

TEST( SvQueries, ConnectRefusals ) {
	SvTestServer server;
	ASSERT_TRUE( server.WaitRunning() ) << server.Process().Stdout();
	SvTestClient client;
	const int port = server.Port();

	EXPECT_EQ( client.RequestOne( port, "connect 14 1 1 \"\\name\\a\" 0" ),
		"reject\n0\n0\nServer and client don't have the same version\n" );
	EXPECT_EQ( client.RequestOne( port, "connect 5 1 1 \"\\name\\a\" 0" ), "print\nServer is version 1.00. Protocol  15\n" );
	// No getchallenge has been sent yet, so this and the next query must stay ahead of the one
	// below. Challenge 0 is reported as missing, 1 as wrong.
	EXPECT_EQ( client.RequestOne( port, "connect 15 1 0 \"\\name\\a\" 0" ), "reject\n0\n1\nNo challenge for address\n" );
	EXPECT_EQ( client.RequestOne( port, "connect 15 1 1 \"\\name\\a\" 0" ), "reject\n0\n1\nBad challenge\n" );
	// Challenge 1 is still wrong here, yet the userinfo error comes back, so the userinfo is
	// checked first.
	EXPECT_EQ( client.RequestOne( port, "connect 15 1 1 \"no backslash\" 0" ), "reject\n0\n0\nInvalid userinfo string\n" );

	// The same host gets the same challenge until it is spent.
	const std::string first = client.RequestOne( port, "getchallenge" );
	EXPECT_EQ( client.RequestOne( port, "getchallenge" ), first );
	ASSERT_EQ( first.rfind( "challenge ", 0 ), 0u );
	// Skips the ten characters of "challenge " to reach the number.
	const int challenge = atoi( first.c_str() + 10 );
	EXPECT_EQ( client.RequestOne( port, "connect 15 1 " + std::to_string( challenge + 1 ) + " \"\\name\\a\" 0" ),
		"reject\n0\n1\nBad challenge\n" );

	// The game's own refusal travels back with its type, flags and reason.
	EXPECT_EQ( client.Connect( port, "\\name\\reject" ), "reject\n1\n0\nGo away\n" );
}

// Zero and a negative count must both end up as 1: the first client gets in, the second finds the
// server full.
TEST( SvQueries, MaxClientsBelowOneIsOneSlot ) {
	for( const char *value : { "0", "-5" } ) {
		SvTestServer server( { "+set", "sv_maxclients", value, "+set", "rcon_password", "pw" } );
		ASSERT_TRUE( server.WaitRunning() ) << server.Process().Stdout();
		SvTestClient first, second, query;
		EXPECT_EQ( first.Connect( server.Port(), "\\name\\One", 11 ), "client_connect" ) << value;
		EXPECT_EQ( second.Connect( server.Port(), "\\name\\Two", 12 ), "reject\n0\n1\nServer is full\n" ) << value;
		// A one-slot server does not answer server browsers.
		EXPECT_EQ( query.RequestOne( server.Port(), "getinfo", 500 ), "" ) << value;
		// A remote console reply can span several packets, so the pieces are joined before
		// searching.
		std::string info;
		for( const std::string &r : query.Request( server.Port(), "rcon pw serverinfo" ) )
			info += r;
		// The name is padded to twenty columns, and the closing newline keeps a value such as 10
		// from matching.
		EXPECT_NE( info.find( "\nsv_maxclients       1\n" ), std::string::npos ) << info;
	}
}
