// The game's own client on a server sending a hundred snapshots a second, through a relay: after
// a 40-second cut the client takes the server's frames again, and a line the server says
// afterwards, which rides in a frame, reaches it; over a link that bunches the server's
// datagrams, every line the server says is shown once, in order. A client whose link comes back
// from a new port while it joins enters the game.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "support/client_process.h"
#include "support/udp_proxy.h"

namespace {

constexpr int kCutSeconds = 40;
constexpr int kResumeMs = 15000;   // the bound of the wait, not a figure

class ClLinkOutage : public testsupport::ClientProcessTest {};

TEST_F( ClLinkOutage, AfterAFortySecondCutTheClientTakesFramesAgainFromAFastServer ) {
	StartServer( { "+set", "sv_pps", "100" } );
	ASSERT_NE( server.Stdout().find( "Server transmit at 100 pps" ), std::string::npos ) << server.Stdout();
	testsupport::UdpProxy proxy( port );
	ASSERT_NE( proxy.Port(), 0 );
	StartClient(
		{ "+set", "name", "Cut", "+set", "showdrop", "1", "+connect", "127.0.0.1:" + std::to_string( proxy.Port() ) } );
	ASSERT_TRUE( server.WaitForOutput( "Cut entered the game", kStartMs ) ) << server.Stdout() << client.Stdout();

	proxy.Cut( true );
	std::this_thread::sleep_for( std::chrono::seconds( kCutSeconds ) );
	const size_t mark = client.Stdout().size();
	proxy.Cut( false );
	ASSERT_GT( proxy.Dropped(), 0u );

	server.Write( "say the link is back\n" );
	const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds( kResumeMs );
	while( client.Stdout().find( "console: the link is back", mark ) == std::string::npos &&
		std::chrono::steady_clock::now() < end && client.Running() )
		std::this_thread::sleep_for( std::chrono::milliseconds( 50 ) );
	const std::string after = client.Stdout().substr( mark );
	EXPECT_NE( after.find( "console: the link is back" ), std::string::npos )
		<< "the client took no frame after the cut\n" << after.substr( 0, 4000 );
	EXPECT_EQ( client.Stdout().find( "too far ahead" ), std::string::npos ) << after.substr( 0, 4000 );
	EXPECT_NE( after.find( "Dropped " ), std::string::npos ) << "the gap counts as dropped packets";
	EXPECT_EQ( client.Stdout().find( "Connection was closed" ), std::string::npos );
}

constexpr int kLines = 30;
constexpr int kLineSpacingMs = 60;   // several snapshots apart: each line comes new in a snapshot of its own

TEST_F( ClLinkOutage, OverALinkThatBunchesFramesEveryLineTheServerSaysIsShownOnceInOrder ) {
	StartServer( { "+set", "sv_pps", "100" } );
	testsupport::UdpProxy proxy( port );
	ASSERT_NE( proxy.Port(), 0 );
	StartClient( { "+set", "name", "Jitter", "+connect", "127.0.0.1:" + std::to_string( proxy.Port() ) } );
	ASSERT_TRUE( server.WaitForOutput( "Jitter entered the game", kStartMs ) ) << server.Stdout() << client.Stdout();

	proxy.Bunch( true );
	const size_t mark = client.Stdout().size();
	auto line = []( int i ) {
		char text[32];
		snprintf( text, sizeof( text ), "line %02d of the run", i );
		return std::string( text );
	};
	for( int i = 1; i <= kLines; i++ ) {
		server.Write( "say " + line( i ) + "\n" );
		std::this_thread::sleep_for( std::chrono::milliseconds( kLineSpacingMs ) );
	}
	// the last line rides in the last frames: once it is shown, the others had their turn
	const std::string last = "console: " + line( kLines );
	const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds( kResumeMs );
	while( client.Stdout().find( last, mark ) == std::string::npos && std::chrono::steady_clock::now() < end &&
		client.Running() )
		std::this_thread::sleep_for( std::chrono::milliseconds( 50 ) );
	proxy.Bunch( false );
	EXPECT_GT( proxy.Bunches(), 0u ) << "the relay held no frames together";

	const std::string after = client.Stdout().substr( mark );
	size_t at = 0;
	int shown = 0;
	for( int i = 1; i <= kLines; i++ ) {
		const std::string said = "console: " + line( i ) + "\n";
		const size_t first = after.find( said );
		EXPECT_NE( first, std::string::npos ) << "not shown: " << said;
		if( first == std::string::npos )
			continue;
		shown++;
		EXPECT_EQ( after.find( said, first + 1 ), std::string::npos ) << "shown twice: " << said;
		EXPECT_GE( first, at ) << "out of order: " << said;
		at = first;
	}
	EXPECT_EQ( shown, kLines ) << after.substr( 0, 4000 );
}

// The link is cut as soon as the client's "new" has reached the server, and comes back two
// seconds later from a new port, as a NAT that rebinds does: the client, which sends no move
// before it enters, is followed there and enters the game.
TEST_F( ClLinkOutage, AClientWhoseLinkComesBackFromANewPortWhileItJoinsEnters ) {
	StartServer();
	testsupport::UdpProxy proxy( port );
	ASSERT_NE( proxy.Port(), 0 );
	proxy.CutAfterClientSends( std::string( "new", 4 ) );
	StartClient( { "+set", "name", "Rebound", "+connect", "127.0.0.1:" + std::to_string( proxy.Port() ) } );
	ASSERT_TRUE( server.WaitForOutput( "New() from Rebound", kStartMs ) ) << server.Stdout() << client.Stdout();
	ASSERT_TRUE( proxy.IsCut() );

	std::this_thread::sleep_for( std::chrono::seconds( 2 ) );
	proxy.NewPort();
	proxy.Cut( false );
	ASSERT_TRUE( server.WaitForOutput( "Rebound entered the game", kStartMs ) ) << server.Stdout() << client.Stdout();
	EXPECT_NE( server.Stdout().find( "SV_ReadPackets: fixing up a translated port" ), std::string::npos )
		<< server.Stdout();
	EXPECT_GT( proxy.Dropped(), 0u );
}

}  // namespace
