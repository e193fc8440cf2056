// A scripted client completes the challenge, connect and handshake with a dedicated server,
// sends moves that the fake game module runs, and is listed, kicked and reconnected.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "support/sv_test_client.h"

using testsupport::SvTestClient;
using testsupport::SvTestServer;

namespace {

const char *const kUserinfo = "\\name\\Tester\\rate\\25000";

// The player lines of a status reply.
std::vector<std::string> PlayerLines( const std::string &status ) {
	std::vector<std::string> lines;
	size_t p = status.find( '\n', status.find( '\n' ) + 1 );
	while( p != std::string::npos && p + 1 < status.size() ) {
		const size_t e = status.find( '\n', p + 1 );
		lines.push_back( status.substr( p + 1, e - p - 1 ) );
		p = e;
	}
	return lines;
}

}  // namespace

TEST( SvConnect, HandshakeMovesAndStatus ) {
	SvTestServer server( { "+set", "rcon_password", "secret" } );
	ASSERT_TRUE( server.WaitRunning() ) << server.Process().Stdout();
	SvTestClient client;

	ASSERT_EQ( client.Connect( server.Port(), kUserinfo ), "client_connect" );
	ASSERT_TRUE( client.Handshake() ) << server.Process().Stdout();

	const auto &sd = client.ServerData();
	EXPECT_EQ( sd.protocol, 15 );
	EXPECT_EQ( sd.snapFrameTime, 50 );
	EXPECT_EQ( sd.basegame, "basezvr" );
	EXPECT_EQ( sd.mapname, "test" );
	EXPECT_EQ( sd.playernum, 0 );
	EXPECT_EQ( sd.flags, 0 );   // the game module lies in no pack, so the server is not pure
	EXPECT_EQ( sd.numpure, 0 );

	const auto &cs = client.Configstrings();
	EXPECT_EQ( cs.at( 0 ), "Ardvex server" );
	EXPECT_EQ( cs.at( 2 ), "8" );
	EXPECT_EQ( cs.at( 30 ), "maps/test.bsp" );
	EXPECT_EQ( cs.at( 33 ), "*1" );
	EXPECT_EQ( cs.at( 5 ), "test" );
	EXPECT_EQ( client.Baselines(), 1 );   // the fake game's one entity with a model
	ASSERT_TRUE( server.Process().WaitForOutput( "fakegame: begin 1", 5000 ) );

	for( int i = 0; i < 10; i++ ) {
		client.Pump( 60 );
		client.SendMoves( 3 );
	}
	client.Pump( 200 );

	const std::string status = client.RequestOne( server.Port(), "getstatus" );
	const std::vector<std::string> players = PlayerLines( status );
	ASSERT_EQ( players.size(), 1u ) << status;
	EXPECT_NE( players[0].find( "\"Tester\" 0" ), std::string::npos ) << players[0];
	EXPECT_GT( atoi( players[0].c_str() ), 0 ) << "no user command was run: " << players[0];
	EXPECT_NE( status.find( "\\clients\\1\n" ), std::string::npos ) << status;

	const std::vector<std::string> table = client.Request( server.Port(), "rcon secret status" );
	std::string text;
	for( const std::string &t : table )
		text += t;
	EXPECT_NE( text.find( "map              : test" ), std::string::npos ) << text;
	EXPECT_NE( text.find( "  0 " ), std::string::npos ) << text;
	EXPECT_NE( text.find( "Tester          " ), std::string::npos ) << text;
	EXPECT_NE( text.find( "127.0.0.1:" ), std::string::npos ) << text;
	EXPECT_NE( text.find( " 4242  LAN " ), std::string::npos ) << text;

	// The game's "kick" drops the client through the server.
	client.Request( server.Port(), "rcon secret kick 0" );
	client.Pump( 300 );
	std::string reason;
	EXPECT_TRUE( client.Disconnected( &reason ) );
	EXPECT_EQ( reason, "disconnect 2 \"Kicked\"" );
	const std::string report = client.RequestOne( server.Port(), "rcon secret fakegame_report" );
	EXPECT_NE( report.find( "lastdisconnect \"Kicked\"" ), std::string::npos ) << report;
}

// An illegible message is not obeyed (anyone could have forged it): its client is dropped for
// it once none of its messages was legible for sv_timeout, and one that goes on sending legible
// messages stays.
TEST( SvConnect, MalformedMovesDropOnlyAClientThatSendsNothingLegible ) {
	SvTestServer server( { "+set", "rcon_password", "secret", "+set", "sv_timeout", "2" } );
	ASSERT_TRUE( server.WaitRunning() ) << server.Process().Stdout();
	SvTestClient bad, good;

	ASSERT_EQ( bad.Connect( server.Port(), "\\name\\Bad", 1001 ), "client_connect" );
	ASSERT_TRUE( bad.Handshake() );
	ASSERT_EQ( good.Connect( server.Port(), "\\name\\Good", 1002 ), "client_connect" );
	ASSERT_TRUE( good.Handshake() );

	// A move that claims 40 commands and ends after the count; one with more commands than the
	// ring holds.
	const std::string cut( "\x02\x00\x00\x00\x00\x50\x00\x00\x00\x28", 10 );
	const std::string overflow( "\x02\x00\x00\x00\x00\x50\x00\x00\x00\x40", 10 );
	bad.SendSequenced( cut );
	good.SendSequenced( overflow );
	for( int i = 0; i < 15; i++ ) {
		good.SendMoves( 1 );
		good.Pump( 200 );
	}
	bad.Pump( 500 );
	std::string reason;
	EXPECT_TRUE( bad.Disconnected( &reason ) );
	EXPECT_EQ( reason, "disconnect 0 \"Error: Bad message\"" );
	EXPECT_FALSE( good.Disconnected() ) << "its other messages were legible";

	// Now only the illegible move, and nothing read (a read command would be acknowledged).
	good.SetPacketFilter( []( const std::string & ) { return std::vector<std::string>(); } );
	good.SendSequenced( overflow );
	good.Pump( 3000 );
	const std::string report = good.RequestOne( server.Port(), "rcon secret fakegame_report" );
	EXPECT_NE( report.find( "lastdisconnect \"Error: Ucmd overflow\"" ), std::string::npos ) << report;

	// The server lives on and answers.
	EXPECT_EQ( bad.RequestOne( server.Port(), "ping" ), "ack " );
	EXPECT_TRUE( server.Process().Running() );
}

// Players joining 50 ms apart, each client repeating its unconfirmed commands every 100 ms and
// numbering them afresh at the server data, as the game's client does: a "new" repeated while
// its server data waits for the rate or is on its way must not take the number of the first
// command after the data, so that every one of them reaches the game.
TEST( SvConnect, SixtyFourPlayersJoiningFiftyMillisecondsApartAllReachTheGame ) {
	constexpr int kPlayers = 64;
	SvTestServer server( { "+set", "sv_maxclients", std::to_string( kPlayers ) } );
	ASSERT_TRUE( server.WaitRunning() ) << server.Process().Stdout();

	using Clock = std::chrono::steady_clock;
	// every client reads what waits for it; the server's output is read too, so that it never
	// blocks on a full pipe
	auto serveAll = [&server]( std::vector<std::unique_ptr<SvTestClient>> &clients, int ms ) {
		const Clock::time_point until = Clock::now() + std::chrono::milliseconds( ms );
		while( Clock::now() < until ) {
			for( auto &c : clients )
				c->Poll();
			server.Process().Stdout();
			std::this_thread::sleep_for( std::chrono::milliseconds( 1 ) );
		}
	};
	std::vector<std::unique_ptr<SvTestClient>> clients;
	for( int i = 0; i < kPlayers; i++ ) {
		const Clock::time_point joined = Clock::now();
		// a host each, so that no limit per address holds them back
		clients.emplace_back( new SvTestClient( ( "127.0.2." + std::to_string( i + 1 ) ).c_str() ) );
		SvTestClient &c = *clients.back();
		c.RepeatUnconfirmedCommands();
		ASSERT_EQ( c.Connect( server.Port(), "\\name\\Joiner" + std::to_string( i ), (uint16_t)( 5000 + i ) ),
			"client_connect" ) << i;
		c.SendCommand( "new" );
		const int spent = (int)std::chrono::duration_cast<std::chrono::milliseconds>( Clock::now() - joined ).count();
		serveAll( clients, 50 - std::min( spent, 50 ) );
	}
	for( int waited = 0; waited < 20000; waited += 100 ) {
		int begun = 0;
		for( auto &c : clients )
			begun += c->Begun() ? 1 : 0;
		if( begun == kPlayers )
			break;
		serveAll( clients, 100 );
	}
	std::string stuck;
	for( int i = 0; i < kPlayers; i++ ) {
		if( !clients[i]->Begun() )
			stuck += " " + std::to_string( i );
	}
	EXPECT_EQ( stuck, "" ) << "these never reached the game";
	for( int waited = 0; waited < 5000; waited += 100 ) {
		if( server.Process().Stdout().find( "fakegame: begin " + std::to_string( kPlayers ) ) != std::string::npos )
			break;
		serveAll( clients, 100 );
	}
	size_t begins = 0;
	for( size_t p = server.Process().Stdout().find( "fakegame: begin " ); p != std::string::npos;
		p = server.Process().Stdout().find( "fakegame: begin ", p + 1 ) )
		begins++;
	EXPECT_EQ( begins, (size_t)kPlayers );
}
