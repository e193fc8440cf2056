// A dedicated server on loopback against hostile peers: floods of challenges, guesses and
// acknowledgements from other addresses, bursts of commands in one datagram, forged
// datagrams of another client, and userinfo that tries to hide keys or forge lines.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/sv_test_client.h"
#include "support/zip_writer.h"

using testsupport::SvTestClient;
using testsupport::SvTestServer;
using testsupport::SvTestServerOptions;

namespace {

size_t Count( const std::string &text, const std::string &needle ) {
	size_t n = 0;
	for( size_t p = text.find( needle ); p != std::string::npos; p = text.find( needle, p + 1 ) )
		n++;
	return n;
}

void Sleep( int ms ) {
	std::this_thread::sleep_for( std::chrono::milliseconds( ms ) );
}

// Senders on other loopback addresses (any 127.0.0.0/8 address reaches the server).
std::vector<std::unique_ptr<SvTestClient>> Hosts( const char *prefix, int count ) {
	std::vector<std::unique_ptr<SvTestClient>> hosts;
	for( int i = 1; i <= count; i++ )
		hosts.emplace_back( new SvTestClient( ( std::string( prefix ) + std::to_string( i ) ).c_str() ) );
	return hosts;
}

// The server's own memory in kB ("VmRSS" of /proc).
long ResidentKb( pid_t pid ) {
	std::ifstream status( "/proc/" + std::to_string( pid ) + "/status" );
	std::string line;
	while( std::getline( status, line ) ) {
		if( !line.compare( 0, 6, "VmRSS:" ) )
			return atol( line.c_str() + 6 );
	}
	return -1;
}

// A plain UDP socket and the server's loopback address, for datagrams no client of ours sends.
int PlainSocket( int port, sockaddr_in *to ) {
	*to = {};
	to->sin_family = AF_INET;
	to->sin_port = htons( (uint16_t)port );
	to->sin_addr.s_addr = htonl( INADDR_LOOPBACK );
	return socket( AF_INET, SOCK_DGRAM, 0 );
}

// The player lines and the "bots" count of a getstatus reply.
std::string Status( int port ) {
	SvTestClient query( "127.0.9.1" );
	return query.RequestOne( port, "getstatus" );
}

}  // namespace

TEST( SvHostilePeers, AChallengeFloodFromOtherAddressesLeavesAPlayersChallengeValid ) {
	SvTestServer server;
	ASSERT_TRUE( server.WaitRunning() ) << server.Process().Stdout();
	SvTestClient player;
	const std::string challenge = player.RequestOne( server.Port(), "getchallenge" );
	ASSERT_EQ( challenge.rfind( "challenge ", 0 ), 0u ) << challenge;
	EXPECT_GT( atoll( challenge.c_str() + 10 ), 32767 ) << "more than 15 bits: " << challenge;

	auto flooders = Hosts( "127.0.2.", 20 );
	for( int i = 0; i < 2000; i++ )
		flooders[(size_t)i % flooders.size()]->SendRaw( server.Port(), "getchallenge" );

	// The flood may overrun the socket's queue, so the player resends as a real client does.
	std::string reply;
	for( int tries = 0; tries < 5 && reply.empty(); tries++ )
		reply = player.RequestOne( server.Port(), "connect 15 4242 " + challenge.substr( 10 ) + " \"\\name\\Real\" 0", 1000 );
	EXPECT_EQ( reply, "client_connect" );
}

TEST( SvHostilePeers, GuessedChallengesNeverConnect ) {
	SvTestServer server;
	ASSERT_TRUE( server.WaitRunning() ) << server.Process().Stdout();

	auto guessers = Hosts( "127.0.3.", 10 );
	for( int i = 0; i < 10000; i++ )
		guessers[(size_t)i % guessers.size()]->SendRaw( server.Port(),
			"connect 15 7 " + std::to_string( 1 + i * 214013 % 32768 ) + " \"\\name\\Guess\" 0" );
	for( auto &g : guessers ) {
		for( const std::string &reply : g->Request( server.Port(), "ping done", 2000, 300 ) )
			EXPECT_NE( reply, "client_connect" );
	}
	const std::string status = Status( server.Port() );
	EXPECT_NE( status.find( "\\clients\\0\n" ), std::string::npos ) << status;
}

TEST( SvHostilePeers, FloodsOfAcknowledgementsAndOversizedDatagramsWriteAFewLines ) {
	SvTestServer server;
	ASSERT_TRUE( server.WaitRunning() ) << server.Process().Stdout();
	auto senders = Hosts( "127.0.5.", 10 );
	for( int i = 0; i < 1000; i++ )
		senders[(size_t)i % senders.size()]->SendRaw( server.Port(), "ack" );
	// Datagrams larger than the protocol's, from a plain socket.
	sockaddr_in to;
	const int raw = PlainSocket( server.Port(), &to );
	ASSERT_GE( raw, 0 );
	const std::string big( 2000, 'x' );
	for( int i = 0; i < 200; i++ )
		sendto( raw, big.data(), big.size(), 0, (const sockaddr *)&to, sizeof( to ) );
	close( raw );
	Sleep( 500 );
	server.Console( "echo flood over" );
	ASSERT_TRUE( server.Process().WaitForOutput( "flood over", 5000 ) );
	const std::string &out = server.Process().Stdout();
	EXPECT_GE( Count( out, "Ping acknowledge from" ), 1u );
	EXPECT_LE( Count( out, "Ping acknowledge from" ), 3u ) << out.substr( out.size() > 3000 ? out.size() - 3000 : 0 );
	EXPECT_LE( Count( out, "Oversized packet" ), 3u );
}

TEST( SvHostilePeers, RconGuessesPastTheLimitAreCountedWithoutThePassword ) {
	SvTestServer server( { "+set", "rcon_password", "right" } );
	ASSERT_TRUE( server.WaitRunning() ) << server.Process().Stdout();
	SvTestClient guesser;
	for( int i = 0; i < 8; i++ )
		guesser.SendRaw( server.Port(), "rcon guess" + std::to_string( i ) + " status" );
	guesser.Request( server.Port(), "ping done", 2000, 300 );
	server.Console( "echo rcon check over" );
	ASSERT_TRUE( server.Process().WaitForOutput( "rcon check over", 5000 ) );
	const std::string &out = server.Process().Stdout();
	EXPECT_EQ( Count( out, "Bad rcon from" ), 3u );
	EXPECT_NE( out.find( "Refused 1 rcon attempts from 127.0.0.1" ), std::string::npos ) << out;
	EXPECT_EQ( out.find( "guess" ), std::string::npos ) << "no password is ever printed";
}

TEST( SvHostilePeers, ABurstOfNewInOneDatagramDrawsOneReply ) {
	SvTestServer server;
	ASSERT_TRUE( server.WaitRunning() ) << server.Process().Stdout();
	SvTestClient client;
	ASSERT_EQ( client.Connect( server.Port(), "\\name\\Burst" ), "client_connect" );
	client.SendCommands( std::vector<std::string>( 150, "new" ) );
	// Replies go with the snapshot frames, the first of which may take a moment after the map start.
	client.Pump( 2000 );
	EXPECT_EQ( client.ServerDataCount(), 1 ) << server.Process().Stdout();
	EXPECT_FALSE( client.Disconnected() );
}

TEST( SvHostilePeers, DownloadRequestsInOneDatagramOpenTheFileOnceAndNeverLoadItWhole ) {
	testsupport::ZipArchive zip;
	zip.Add( "textures/big.jpg", testsupport::NoiseBytes( 24 * 1024 * 1024, 99 ) );
	const std::string pack = zip.Build();
	const char *const name = "basezvr/bigpure.pk3";
	SvTestServerOptions options;
	options.files[name] = std::vector<uint8_t>( pack.begin(), pack.end() );
	SvTestServer server( options );
	ASSERT_TRUE( server.WaitRunning( 60000 ) ) << server.Process().Stdout();

	SvTestClient client;
	ASSERT_EQ( client.Connect( server.Port(), "\\name\\Greedy" ), "client_connect" );
	client.Pump( 300 );
	const long before = ResidentKb( server.Process().Pid() );
	std::vector<std::string> pairs;
	for( int i = 0; i < 19; i++ ) {
		pairs.push_back( std::string( "download 1 " ) + name );
		pairs.push_back( std::string( "nextdl " ) + name + " " + std::to_string( i * 2608 ) );
	}
	for( int round = 0; round < 3; round++ ) {
		client.SendCommands( pairs );
		client.Pump( 300 );
	}
	const long after = ResidentKb( server.Process().Pid() );

	const std::string &out = server.Process().Stdout();
	EXPECT_EQ( Count( out, "Starting server upload of" ), 1u ) << out;
	EXPECT_FALSE( client.DownloadChunks().empty() ) << "the transfer itself goes on";
	ASSERT_GT( before, 0 );
	EXPECT_LT( after - before, 8 * 1024 ) << "kB more, for a file of " << pack.size() / 1024 << " kB";
}

TEST( SvHostilePeers, AForgedDatagramNeitherMovesNorCutsOffAClient ) {
	SvTestServer server;
	ASSERT_TRUE( server.WaitRunning() ) << server.Process().Stdout();
	SvTestClient victim;
	ASSERT_EQ( victim.Connect( server.Port(), "\\name\\Victim", 4242 ), "client_connect" );
	ASSERT_TRUE( victim.Handshake() ) << server.Process().Stdout();

	// Same host, another port, the victim's qport: a sequence far ahead, then an old one.
	SvTestClient forger;
	const std::string nop( 1, (char)1 );
	forger.SendForged( server.Port(), 4242, 0x7ffffff0, nop );
	forger.SendForged( server.Port(), 4242, 1, nop );
	victim.Pump( 200 );
	// 11-byte datagrams of an unknown command, their sequences stepping through the window the
	// channel accepts: each is illegible, so none is obeyed or moves the channel on.
	const std::string garbage( 1, (char)0x6e );
	for( int i = 1; i <= 1200; i++ ) {
		forger.SendForged( server.Port(), 4242, 50 * i, garbage );
		if( i % 100 == 0 )
			victim.Pump( 20 );
	}
	victim.Pump( 200 );

	// From a plain socket of the same host: one 10-byte datagram with a sequence the channel would
	// take and nothing after the header, then readable commands in the victim's name, while the
	// victim goes on playing. Nothing is sent to that socket.
	sockaddr_in to;
	const int raw = PlainSocket( server.Port(), &to );
	ASSERT_GE( raw, 0 );
	auto little = []( uint32_t v, int width ) {
		std::string bytes;
		for( int i = 0; i < width; i++ )
			bytes.push_back( (char)( v >> ( 8 * i ) ) );
		return bytes;
	};
	auto forge = [&]( uint32_t sequence, const std::string &body ) {
		const std::string datagram = little( sequence, 4 ) + little( 0, 4 ) + little( 4242, 2 ) + body;
		sendto( raw, datagram.data(), datagram.size(), 0, (const sockaddr *)&to, sizeof( to ) );
	};
	forge( 300, "" );
	const std::string hijack = std::string( 1, (char)4 ) + little( 1000, 4 ) + "usri \"\\name\\Hijacked\"" + '\0';
	for( uint32_t i = 1; i <= 5; i++ )
		forge( 300 + i, hijack );
	for( int i = 0; i < 20; i++ ) {
		victim.SendMoves( 1 );
		victim.Pump( 50 );
	}
	char reply[2048];
	EXPECT_LT( recv( raw, reply, sizeof( reply ), MSG_DONTWAIT ), 0 ) << "the forger was sent the victim's stream";
	close( raw );

	// The victim's own datagrams still count: its new name shows.
	victim.SendCommand( "usri \"\\name\\Renamed\"" );
	victim.Pump( 300 );
	const std::string status = Status( server.Port() );
	EXPECT_NE( status.find( "\"Renamed\"" ), std::string::npos ) << status;
	EXPECT_EQ( status.find( "Hijacked" ), std::string::npos ) << status;
	EXPECT_EQ( server.Process().Stdout().find( "fixing up a translated port" ), std::string::npos );
	EXPECT_FALSE( victim.Disconnected() );
}

TEST( SvHostilePeers, UserinfoWithARepeatedKeyOrAControlByteIsRefused ) {
	SvTestServer server;
	ASSERT_TRUE( server.WaitRunning() ) << server.Process().Stdout();
	struct Case { const char *what; std::string userinfo; };
	const Case cases[] = {
		{ "a repeated ip", "\\name\\Two\\ip\\10.9.9.9\\ip\\10.8.8.8" },
		{ "a repeated session", "\\name\\Two\\cl_mm_session\\1\\cl_mm_session\\2" },
		{ "a control byte in the name", std::string( "\\name\\A\x01" "B" ) },
		{ "a tab in a value", std::string( "\\name\\A\tB" ) },
	};
	for( const Case &c : cases ) {
		SvTestClient client( "127.0.6.1" );
		EXPECT_EQ( client.Connect( server.Port(), c.userinfo ), "reject\n0\n0\nInvalid userinfo string\n" ) << c.what;
	}

	// A connected client that sends one later is dropped.
	SvTestClient client( "127.0.6.2" );
	ASSERT_EQ( client.Connect( server.Port(), "\\name\\Fine" ), "client_connect" );
	client.SendCommand( "usri \"\\name\\Fine\\ip\\1\\ip\\2\"" );
	client.Pump( 400 );
	std::string text;
	EXPECT_TRUE( client.Disconnected( &text ) );
	EXPECT_NE( text.find( "Error: Invalid userinfo" ), std::string::npos ) << text;
}

TEST( SvHostilePeers, OnlyListedSendersConnectAsTvRelays ) {
	struct Case { const char *what; const char *relays; bool relay; };
	const Case cases[] = {
		{ "nobody is listed", "", false },
		{ "another address is listed", "127.0.0.99", false },
		{ "the sender is listed", "10.0.0.1, 127.0.7.1", true },
	};
	for( const Case &c : cases ) {
		SvTestServer server( { "+set", "sv_tvrelays", c.relays } );
		ASSERT_TRUE( server.WaitRunning() ) << server.Process().Stdout();
		SvTestClient relay( "127.0.7.1" );
		relay.SetConnectFlags( 1 );
		ASSERT_EQ( relay.Connect( server.Port(), "\\name\\Relay" ), "client_connect" ) << c.what;
		ASSERT_TRUE( relay.Handshake() ) << c.what;
		// TV relays count among the bots of the status reply.
		const std::string status = Status( server.Port() );
		EXPECT_EQ( status.find( "\\bots\\1" ) != std::string::npos, c.relay ) << c.what << ": " << status;
	}
}
