// The sequenced channel between two ends: fragment sizes, order and loss detection,
// compression, hostile fragments, connectionless packets, over loopback and UDP.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "qcommon/net/network.h"
#include "support/console_core.h"
#include "support/net_free_port.h"
#include "support/print_capture.h"

// The system's random source as the qport test scripts it (tests/CMakeLists.txt wraps it): the
// queued draws, then failure; with no script, the real source.
static bool random_scripted;
static std::vector<uint16_t> random_draws;
bool Real_RandomBytes( void *out, size_t length ) __asm__( "__real__Z15Sys_RandomBytesPvm" );
bool Scripted_RandomBytes( void *out, size_t length ) __asm__( "__wrap__Z15Sys_RandomBytesPvm" );
bool Scripted_RandomBytes( void *out, size_t length ) {
	if( !random_scripted )
		return Real_RandomBytes( out, length );
	if( random_draws.empty() || length != sizeof( uint16_t ) )
		return false;
	memcpy( out, &random_draws.front(), sizeof( uint16_t ) );
	random_draws.erase( random_draws.begin() );
	return true;
}

// The millisecond clock as a test sets it (tests/CMakeLists.txt wraps it too): with no value
// set, the real clock.
static bool clock_scripted;
static unsigned int clock_now;
unsigned int Real_Milliseconds( void ) __asm__( "__real__Z16Sys_Millisecondsv" );
unsigned int Scripted_Milliseconds( void ) __asm__( "__wrap__Z16Sys_Millisecondsv" );
unsigned int Scripted_Milliseconds( void ) {
	return clock_scripted ? clock_now : Real_Milliseconds();
}

namespace {

typedef std::vector<uint8_t> Bytes;

uint32_t Long( const Bytes &p, size_t at ) {
	return (uint32_t)p[at] | (uint32_t)p[at + 1] << 8 | (uint32_t)p[at + 2] << 16 | (uint32_t)p[at + 3] << 24;
}

unsigned Short( const Bytes &p, size_t at ) {
	return (unsigned)p[at] | (unsigned)p[at + 1] << 8;
}

enum class Link { Loopback, Udp4, Udp6 };

// A client end and a server end joined by sockets of one kind.
struct Ends {
	socket_t clientSocket = {}, serverSocket = {};
	netadr_t clientAddress, serverAddress;
	std::unique_ptr<netchan_t> client{ new netchan_t }, server{ new netchan_t };
	bool ok = false;

	explicit Ends( Link link, uint16_t qport = 0 ) {
		if( link == Link::Loopback ) {
			NET_InitAddress( &clientAddress, NETADDR_LOOPBACK );
			serverAddress = clientAddress;
			ok = NET_OpenSocket( &serverSocket, SOCKET_LOOPBACK, &serverAddress, true )
				&& NET_OpenSocket( &clientSocket, SOCKET_LOOPBACK, &clientAddress, false );
		} else {
			int family = link == Link::Udp6 ? AF_INET6 : AF_INET;
			std::string host = link == Link::Udp6 ? "[::1]:" : "127.0.0.1:";
			unsigned short cp = FreeLoopbackUdpPort( family ), sp = FreeLoopbackUdpPort( family );
			PrintCapture quiet;
			ok = cp && sp && cp != sp
				&& NET_StringToAddress( ( host + std::to_string( cp ) ).c_str(), &clientAddress )
				&& NET_StringToAddress( ( host + std::to_string( sp ) ).c_str(), &serverAddress )
				&& NET_OpenSocket( &serverSocket, SOCKET_UDP, &serverAddress, true )
				&& NET_OpenSocket( &clientSocket, SOCKET_UDP, &clientAddress, false );
		}
		Netchan_Setup( client.get(), &clientSocket, &serverAddress, qport );
		Netchan_Setup( server.get(), &serverSocket, &clientAddress, qport );
	}
	~Ends() {
		NET_CloseSocket( &clientSocket );
		NET_CloseSocket( &serverSocket );
	}
	const socket_t *PeerOf( const netchan_t *chan ) const {
		return chan == client.get() ? &serverSocket : &clientSocket;
	}
};

// Every datagram waiting on the socket (UDP ones get a short, bounded wait).
std::vector<Bytes> Drain( const socket_t *s, size_t expected = 1 ) {
	std::vector<Bytes> packets;
	static uint8_t buffer[MAX_MSGLEN];
	for( int tries = 0; tries < 300; tries++ ) {
		msg_t msg;
		MSG_Init( &msg, buffer, sizeof( buffer ) );
		netadr_t from;
		int r = NET_GetPacket( s, &from, &msg );
		if( r == 1 ) {
			packets.emplace_back( buffer, buffer + msg.cursize );
			continue;
		}
		if( s->type == SOCKET_LOOPBACK || packets.size() >= expected )
			break;
		socket_t *list[] = { const_cast<socket_t *>( s ), nullptr };
		NET_Sleep( 10, list );
	}
	return packets;
}

// A message holding the body, in a buffer of its own (one message at a time).
msg_t *MessageOf( const Bytes &body ) {
	static uint8_t data[MAX_MSGLEN];
	static msg_t msg;
	MSG_Init( &msg, data, sizeof( data ) );
	MSG_WriteData( &msg, body.data(), body.size() );
	return &msg;
}

// Sends a message and every fragment of it, collecting the packets as they leave.
std::vector<Bytes> Send( Ends &e, netchan_t *from, const Bytes &body, bool compressed = false ) {
	msg_t *msg = MessageOf( body );
	msg->compressed = compressed;

	std::vector<Bytes> packets;
	EXPECT_TRUE( Netchan_Transmit( from, msg ) );
	for( auto &p : Drain( e.PeerOf( from ) ) )
		packets.push_back( p );
	while( from->unsentFragments ) {
		EXPECT_TRUE( Netchan_TransmitNextFragment( from ) );
		for( auto &p : Drain( e.PeerOf( from ) ) )
			packets.push_back( p );
	}
	return packets;
}

struct Delivery {
	bool complete;
	bool compressed;
	size_t headerLength;
	Bytes body;
};

Delivery Deliver( netchan_t *to, const Bytes &packet, size_t maxsize = MAX_MSGLEN ) {
	static uint8_t data[MAX_MSGLEN];
	msg_t msg;
	MSG_Init( &msg, data, maxsize );
	MSG_WriteData( &msg, packet.data(), packet.size() );
	Delivery d;
	d.complete = Netchan_Process( to, &msg );
	d.compressed = msg.compressed;
	d.headerLength = msg.readcount;
	if( d.complete && msg.compressed ) {
		EXPECT_GT( Netchan_DecompressMessage( &msg ), 0 );
	}
	if( d.complete )
		d.body.assign( msg.data + msg.readcount, msg.data + msg.cursize );
	return d;
}

Bytes Body( size_t length, unsigned seed = 7 ) {
	std::mt19937 rng( seed );
	Bytes b( length );
	for( auto &c : b )
		c = (uint8_t)rng();
	return b;
}

struct FragmentShape {
	size_t start, length;
	bool last;
};

std::vector<FragmentShape> Shapes( const std::vector<Bytes> &packets, size_t headerLength ) {
	std::vector<FragmentShape> shapes;
	for( const auto &p : packets ) {
		unsigned len = Short( p, headerLength + 2 );
		shapes.push_back( { Short( p, headerLength ), len & 0x3FFF, ( len & 0x4000 ) != 0 } );
	}
	return shapes;
}

// Clients started at the same moment on one host must not share a qport: the server would take
// the second for the first reconnecting. The qport is random and never 0.
// A reconnect sets the same channel records up again: nothing of the last link's half-sent or
// half-received message is left to mix into the new one.
TEST( NetChannel, AChannelSetUpAgainStartsAfresh ) {
	Ends e( Link::Loopback );
	ASSERT_TRUE( e.ok );
	ASSERT_TRUE( Netchan_Transmit( e.client.get(), MessageOf( Body( 4000, 1 ) ) ) );
	const std::vector<Bytes> first = Drain( &e.serverSocket );
	ASSERT_EQ( first.size(), 1u );
	EXPECT_FALSE( Deliver( e.server.get(), first[0] ).complete );
	ASSERT_TRUE( e.client->unsentFragments );

	Netchan_Setup( e.client.get(), &e.clientSocket, &e.serverAddress, 0 );
	Netchan_Setup( e.server.get(), &e.serverSocket, &e.clientAddress, 0 );
	for( const Bytes &body : { Body( 20, 2 ), Body( 4000, 3 ) } ) {
		const std::vector<Bytes> packets = Send( e, e.client.get(), body );
		ASSERT_EQ( packets.size(), body.size() < FRAGMENT_SIZE ? 1u : 4u ) << body.size();
		Delivery d = {};
		for( const Bytes &p : packets )
			d = Deliver( e.server.get(), p );
		EXPECT_TRUE( d.complete ) << body.size();
		EXPECT_EQ( d.body, body ) << body.size();
	}
}

TEST( NetChannel, TheQportIsRandomAndNeverZero ) {
	testsupport::StartConsoleCore();
	std::set<unsigned> ports;
	for( int i = 0; i < 16; i++ ) {
		Netchan_Init();
		EXPECT_NE( Netchan_GamePort(), 0 );
		ports.insert( Netchan_GamePort() );
	}
	EXPECT_GT( ports.size(), 8u ) << "starts in the same millisecond draw different qports";

	struct Case {
		const char *what;
		std::vector<uint16_t> draws;
		unsigned port;      // 0: any but 0
		bool warned;
	} cases[] = {
		{ "the first draw", { 0xBEEF }, 0xBEEF, false },
		{ "zero is drawn again", { 0, 0, 0x1234 }, 0x1234, false },
		{ "a source that fails falls back to the clock", {}, 0, true },
		{ "a source that gives only zeros", std::vector<uint16_t>( 8, 0 ), 0, true },
	};
	for( const auto &c : cases ) {
		SCOPED_TRACE( c.what );
		random_scripted = true;
		random_draws = c.draws;
		PrintCapture capture;
		Netchan_Init();
		random_scripted = false;
		if( c.port ) {
			EXPECT_EQ( Netchan_GamePort(), c.port );
		} else {
			EXPECT_NE( Netchan_GamePort(), 0 );
		}
		EXPECT_EQ( capture.Text().find( "WARNING" ) != std::string::npos, c.warned ) << capture.Text();
	}
	Netchan_Shutdown();
	testsupport::StopConsoleCore();
}

TEST( NetChannel, CutsLongMessagesIntoEqualFragments ) {
	struct Case {
		size_t length;
		std::vector<FragmentShape> fragments;   // empty: one whole packet
	} cases[] = {
		{ 0, {} },
		{ 1303, {} },
		{ 1304, { { 0, 1304, false }, { 1304, 0, true } } },
		{ 1305, { { 0, 653, false }, { 653, 652, true } } },
		{ 2608, { { 0, 1304, false }, { 1304, 1304, false }, { 2608, 0, true } } },
		{ 3000, { { 0, 1000, false }, { 1000, 1000, false }, { 2000, 1000, true } } },
		// the longest message a MAX_MSGLEN buffer takes behind the header; checked below
		{ MAX_MSGLEN - 8, {} },
	};
	for( const auto &c : cases ) {
		SCOPED_TRACE( c.length );
		Ends e( Link::Loopback );
		ASSERT_TRUE( e.ok );
		Bytes body = Body( c.length );
		int32_t sequence = e.server->outgoingSequence;
		auto packets = Send( e, e.server.get(), body );
		EXPECT_EQ( e.server->outgoingSequence, sequence + 1 );

		for( size_t i = 0; i < packets.size(); i++ ) {
			uint32_t s = Long( packets[i], 0 );
			EXPECT_EQ( s & 0x7FFFFFFF, (uint32_t)sequence );
			EXPECT_EQ( ( s & 0x80000000u ) != 0, c.length >= FRAGMENT_SIZE );
			EXPECT_LE( packets[i].size(), MAX_PACKETLEN );
			Delivery d = Deliver( e.client.get(), packets[i] );
			EXPECT_EQ( d.complete, i + 1 == packets.size() );
			if( d.complete ) {
				EXPECT_EQ( d.body, body );
			}
		}
		if( c.length < FRAGMENT_SIZE ) {
			ASSERT_EQ( packets.size(), 1u );
			EXPECT_EQ( packets[0].size(), 8 + c.length );
		} else if( c.length == MAX_MSGLEN - 8 ) {
			auto shapes = Shapes( packets, 8 );
			EXPECT_EQ( shapes.size(), 26u );
			for( const auto &s : shapes )
				EXPECT_LE( s.length, FRAGMENT_SIZE );
			EXPECT_TRUE( shapes.back().last );
		} else {
			auto shapes = Shapes( packets, 8 );
			ASSERT_EQ( shapes.size(), c.fragments.size() );
			for( size_t i = 0; i < shapes.size(); i++ ) {
				EXPECT_EQ( shapes[i].start, c.fragments[i].start ) << i;
				EXPECT_EQ( shapes[i].length, c.fragments[i].length ) << i;
				EXPECT_EQ( shapes[i].last, c.fragments[i].last ) << i;
			}
		}
		EXPECT_EQ( e.client->incomingSequence, sequence );
	}
}

TEST( NetChannel, ClientPacketsCarryTheQportServerPacketsDoNot ) {
	Ends e( Link::Loopback );
	ASSERT_TRUE( e.ok );
	Bytes body = { 'h', 'i' };
	auto fromClient = Send( e, e.client.get(), body );
	ASSERT_EQ( fromClient.size(), 1u );
	ASSERT_EQ( fromClient[0].size(), 12u );
	EXPECT_EQ( Short( fromClient[0], 8 ), Netchan_GamePort() );
	EXPECT_EQ( Bytes( fromClient[0].begin() + 10, fromClient[0].end() ), body );
	Delivery d = Deliver( e.server.get(), fromClient[0] );
	EXPECT_TRUE( d.complete );
	EXPECT_EQ( d.headerLength, 10u );
	EXPECT_EQ( d.body, body );

	auto fromServer = Send( e, e.server.get(), body );
	ASSERT_EQ( fromServer.size(), 1u );
	EXPECT_EQ( fromServer[0].size(), 10u );
	// the server acknowledges what it has received
	EXPECT_EQ( Long( fromServer[0], 4 ), 1u );
	d = Deliver( e.client.get(), fromServer[0] );
	EXPECT_EQ( d.headerLength, 8u );
	EXPECT_EQ( e.client->incomingAcknowledged, 1 );
}

// A hand-made fragment as a client would send it, with the given qport.
Bytes Fragment( uint32_t sequence, uint16_t qport, int start, int length, bool last, uint8_t fill = 0x5A,
	int pieceBytes = -1 ) {
	Bytes p;
	auto put = [&]( uint32_t v, int width ) {
		for( int i = 0; i < width; i++ )
			p.push_back( (uint8_t)( v >> ( 8 * i ) ) );
	};
	put( sequence | 0x80000000u, 4 );
	put( 0, 4 );
	put( qport, 2 );
	put( (uint32_t)start, 2 );
	put( (uint32_t)( length | ( last ? 0x4000 : 0 ) ), 2 );
	p.insert( p.end(), (size_t)( pieceBytes < 0 ? length : pieceBytes ), fill );
	return p;
}

TEST( NetChannel, ReassemblyOnTheServerKeepsAnUnsignedQport ) {
	Ends e( Link::Loopback, 40000 );
	ASSERT_TRUE( e.ok );
	EXPECT_FALSE( Deliver( e.server.get(), Fragment( 1, 40000, 0, 1000, false ) ).complete );
	Delivery d = Deliver( e.server.get(), Fragment( 1, 40000, 1000, 10, true ) );
	ASSERT_TRUE( d.complete );
	EXPECT_EQ( d.headerLength, 10u );
	EXPECT_EQ( d.body.size(), 1010u );
	EXPECT_EQ( e.server->qport, 40000 );
}

TEST( NetChannel, DetectsDuplicatesReorderingAndLoss ) {
	Ends e( Link::Loopback );
	ASSERT_TRUE( e.ok );
	std::vector<Bytes> sent;
	for( int i = 1; i <= 6; i++ )
		sent.push_back( Send( e, e.server.get(), Bytes( 4, (uint8_t)i ) )[0] );

	struct Step {
		int packet;     // 1-based sequence
		bool accepted;
		int dropped;
	} steps[] = {
		{ 1, true, 0 },
		{ 1, false, 0 },    // duplicate
		{ 3, true, 1 },     // 2 lost
		{ 2, false, 1 },    // late
		{ 6, true, 2 },     // 4 and 5 lost
		{ 5, false, 2 },
	};
	PrintCapture quiet;
	for( const auto &s : steps ) {
		SCOPED_TRACE( s.packet );
		Delivery d = Deliver( e.client.get(), sent[s.packet - 1] );
		EXPECT_EQ( d.complete, s.accepted );
		EXPECT_EQ( e.client->dropped, s.dropped );
		if( d.complete ) {
			EXPECT_EQ( d.body, Bytes( 4, (uint8_t)s.packet ) );
		}
	}
	EXPECT_EQ( e.client->incomingSequence, 6 );
	EXPECT_EQ( quiet.Text().find( "Out of order" ), std::string::npos ) << "said only when asked for";
	testsupport::StartConsoleCore();
	Netchan_Init();
	Cvar_Set( "showdrop", "1" );
	PrintCapture shown;
	Deliver( e.client.get(), sent[0] );
	const std::string text = shown.Text();
	Netchan_Shutdown();
	testsupport::StopConsoleCore();
	EXPECT_NE( text.find( "Out of order packet 1 at 6" ), std::string::npos ) << text;
}

// A hand-made whole packet: sequence, acknowledge 0, from a client the qport, one body byte.
Bytes Whole( uint32_t sequence, bool fromClient, uint16_t qport = 7 ) {
	Bytes p{ (uint8_t)sequence, (uint8_t)( sequence >> 8 ), (uint8_t)( sequence >> 16 ), (uint8_t)( sequence >> 24 ),
		0, 0, 0, 0 };
	if( fromClient ) {
		p.push_back( (uint8_t)qport );
		p.push_back( (uint8_t)( qport >> 8 ) );
	}
	p.push_back( 0x5A );
	return p;
}

// After a cut link a peer resumes far ahead: the bound on the jump grows, on top of the 1000 a
// live channel allows, by one sequence per interval at which the peer may send at the fastest
// since the last accepted packet: 16 ms for a client (62 packets a second), 10 ms for a server
// (a snapshot every 10 ms at sv_pps 100).
TEST( NetChannel, AJumpAheadIsTakenWhenTheSilenceBeforeItCanSpanIt ) {
	struct Case {
		const char *what;
		bool fromClient;
		unsigned silenceMsec;
		int32_t jump;
		bool accepted;
	} cases[] = {
		{ "from a client, a live channel, at the bound", true, 0, 1000, true },
		{ "from a client, a live channel, past the bound", true, 0, 1001, false },
		{ "from a client, a live channel, 1500 ahead", true, 0, 1500, false },
		{ "from a client, a minute of silence, 1500 ahead", true, 60000, 1500, true },
		{ "from a client, a minute of silence, at its bound", true, 60000, 1000 + 60000 / 16, true },
		// a second of slack for the time the test itself takes
		{ "from a client, a minute of silence, past its bound", true, 60000, 1000 + 61000 / 16, false },
		{ "from a server, a live channel, at the bound", false, 0, 1000, true },
		{ "from a server, a live channel, past the bound", false, 0, 1001, false },
		{ "from a server, forty seconds at 100 a second", false, 40000, 4000, true },
		{ "from a server, a minute of silence, at its bound", false, 60000, 1000 + 60000 / 10, true },
		{ "from a server, a minute of silence, past its bound", false, 60000, 1000 + 61000 / 10, false },
	};
	for( const auto &c : cases ) {
		SCOPED_TRACE( c.what );
		Ends e( Link::Loopback, 7 );
		ASSERT_TRUE( e.ok );
		netchan_t *to = c.fromClient ? e.server.get() : e.client.get();
		PrintCapture quiet;
		ASSERT_TRUE( Deliver( to, Whole( 10, c.fromClient ) ).complete );
		to->incomingTime -= c.silenceMsec;
		EXPECT_EQ( Deliver( to, Whole( 10 + c.jump, c.fromClient ) ).complete, c.accepted );
		if( c.accepted ) {
			EXPECT_EQ( to->incomingSequence, 10 + c.jump );
			EXPECT_EQ( to->dropped, c.jump - 1 ) << "the gap counts as dropped packets";
		} else {
			EXPECT_EQ( to->incomingSequence, 10 );
		}
	}

	// the packet that ends a silence ends its allowance: the next jump is held to 1000 again
	Ends e( Link::Loopback, 7 );
	ASSERT_TRUE( e.ok );
	PrintCapture quiet;
	e.server->incomingTime -= 60000;
	ASSERT_TRUE( Deliver( e.server.get(), Whole( 1500, true ) ).complete );
	EXPECT_FALSE( Deliver( e.server.get(), Whole( 3000, true ) ).complete );
	EXPECT_TRUE( Deliver( e.server.get(), Whole( 2500, true ) ).complete );
}

// A channel set up an hour into the run has heard nothing yet: its first packet may jump no
// further than a live channel's, not by an hour's allowance counted from the clock's start.
TEST( NetChannel, ANewChannelsAllowanceStartsWhenItIsSetUp ) {
	clock_scripted = true;
	clock_now = 3600000;
	Ends e( Link::Loopback, 7 );
	ASSERT_TRUE( e.ok );
	PrintCapture quiet;
	EXPECT_FALSE( Deliver( e.server.get(), Whole( 1001, true ) ).complete ) << "from a client";
	EXPECT_FALSE( Deliver( e.client.get(), Whole( 1001, false ) ).complete ) << "from a server";
	EXPECT_TRUE( Deliver( e.server.get(), Whole( 1000, true ) ).complete );
	clock_scripted = false;
}

TEST( NetChannel, FragmentsLostDuplicatedOrReordered ) {
	struct Case {
		const char *what;
		std::vector<int> order;     // indices of the three fragments as they arrive
		bool complete;
	} cases[] = {
		{ "in order", { 0, 1, 2 }, true },
		{ "middle one lost", { 0, 2 }, false },
		{ "first one duplicated", { 0, 0, 1, 2 }, true },
		{ "last one duplicated", { 0, 1, 2, 2 }, true },
		{ "middle one early", { 1, 0, 2 }, false },
		{ "last two swapped", { 0, 2, 1 }, false },
		{ "first two repeated", { 0, 1, 0, 1, 2 }, true },
	};
	for( const auto &c : cases ) {
		SCOPED_TRACE( c.what );
		Ends e( Link::Loopback );
		ASSERT_TRUE( e.ok );
		Bytes body = Body( 3000 );
		auto fragments = Send( e, e.server.get(), body );
		ASSERT_EQ( fragments.size(), 3u );
		auto after = Send( e, e.server.get(), Bytes( 5, 1 ) );

		PrintCapture quiet;
		int completions = 0;
		for( int i : c.order ) {
			Delivery d = Deliver( e.client.get(), fragments[i] );
			if( d.complete ) {
				completions++;
				EXPECT_EQ( d.body, body );
			}
		}
		EXPECT_EQ( completions, c.complete ? 1 : 0 );
		// the channel goes on with the next message either way, counting a lost one
		Delivery next = Deliver( e.client.get(), after[0] );
		EXPECT_TRUE( next.complete );
		EXPECT_EQ( e.client->dropped, c.complete ? 0 : 1 );
	}
}

TEST( NetChannel, HostileFragmentsAreDroppedWithoutHarm ) {
	struct Case {
		const char *what;
		std::vector<Bytes> packets;
	} cases[] = {
		{ "header cut short", { Bytes{ 1, 0, 0 } } },
		{ "fragment header cut short", { Bytes{ 1, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0 } } },
		{ "negative length", { Fragment( 1, 0, 0, 0x8001, false, 0, 0 ) } },
		{ "length past the packet", { Fragment( 1, 0, 0, 500, true, 0, 100 ) } },
		{ "negative start", { Fragment( 1, 0, -2, 10, true ) } },
	};
	for( const auto &c : cases ) {
		SCOPED_TRACE( c.what );
		Ends e( Link::Loopback );
		ASSERT_TRUE( e.ok );
		PrintCapture quiet;
		for( const auto &p : c.packets )
			EXPECT_FALSE( Deliver( e.server.get(), p ).complete );
		EXPECT_EQ( e.server->incomingSequence, 0 );
		// a good packet still gets through
		EXPECT_TRUE( Deliver( e.server.get(), Fragment( 2, 0, 0, 3, true ) ).complete );
	}
}

TEST( NetChannel, RefusesReassemblyBeyondTheLimitOrTheBuffer ) {
	Ends e( Link::Loopback );
	ASSERT_TRUE( e.ok );
	PrintCapture capture;
	// 26 pieces of 1300 bytes pass 32768 at the last one
	for( int i = 0; i < 26; i++ )
		EXPECT_FALSE( Deliver( e.server.get(), Fragment( 1, 0, i * 1300, 1300, i == 25 ) ).complete );

	// a whole 32768-byte message does not fit a 32768-byte buffer behind its header
	for( int i = 0; i < 26; i++ ) {
		int length = i < 25 ? 1300 : 32768 - 25 * 1300;
		EXPECT_FALSE( Deliver( e.server.get(), Fragment( 2, 0, i * 1300, length, i == 25 ) ).complete );
	}
	EXPECT_NE( capture.Text().find( "loopback:fragmentLength 32768 > msg->maxsize\n" ), std::string::npos );

	// the same message fits a larger buffer
	static uint8_t big[MAX_MSGLEN + 16];
	for( int i = 0; i < 26; i++ ) {
		int length = i < 25 ? 1300 : 32768 - 25 * 1300;
		Bytes p = Fragment( 3, 0, i * 1300, length, i == 25 );
		msg_t msg;
		MSG_Init( &msg, big, sizeof( big ) );
		MSG_WriteData( &msg, p.data(), p.size() );
		EXPECT_EQ( Netchan_Process( e.server.get(), &msg ), i == 25 );
		if( i == 25 ) {
			EXPECT_EQ( msg.cursize - msg.readcount, 32768u );
		}
	}
}

// MAX_MSGLEN is the longest message either end takes: one of exactly that length is sent in
// fragments and reassembled whole, one byte more is refused by the sender and by the receiver.
TEST( NetChannel, AMessageOfTheLargestSizePassesAndOneByteMoreDrops ) {
	static uint8_t data[MAX_MSGLEN + 1], big[MAX_MSGLEN + 16];
	for( size_t length : { MAX_MSGLEN, MAX_MSGLEN + 1 } ) {
		SCOPED_TRACE( length );
		const bool passes = length <= MAX_MSGLEN;
		const Bytes body = Body( length );
		Ends e( Link::Loopback );
		ASSERT_TRUE( e.ok );
		PrintCapture quiet;

		msg_t msg;
		if( !passes ) {
			MSG_Init( &msg, data, sizeof( data ) );
			MSG_WriteData( &msg, body.data(), body.size() );
			EXPECT_THROW( Netchan_Transmit( e.server.get(), &msg ), ComDropError );
			EXPECT_FALSE( e.server->unsentFragments );
		} else {
			bool complete = false;
			// a buffer with just room for the message behind the server's 8-byte header
			for( const auto &p : Send( e, e.server.get(), body ) ) {
				MSG_Init( &msg, big, MAX_MSGLEN + 8 );
				MSG_WriteData( &msg, p.data(), p.size() );
				complete = Netchan_Process( e.client.get(), &msg );
			}
			ASSERT_TRUE( complete );
			EXPECT_EQ( Bytes( msg.data + msg.readcount, msg.data + msg.cursize ), body );
		}

		// the same length in pieces of 1300 from a client: the largest fits a buffer with just
		// room for it behind its 10-byte header, one byte more is refused even with room for it
		const size_t room = passes ? MAX_MSGLEN + 10 : sizeof( big );
		bool complete = false;
		for( size_t start = 0; start < length; start += 1300 ) {
			const size_t piece = std::min<size_t>( 1300, length - start );
			const Bytes p = Fragment( 1, 0, (int)start, (int)piece, start + piece == length, 0x33 );
			MSG_Init( &msg, big, room );
			MSG_WriteData( &msg, p.data(), p.size() );
			complete = Netchan_Process( e.server.get(), &msg );
		}
		EXPECT_EQ( complete, passes );
		if( complete ) {
			EXPECT_EQ( msg.cursize - msg.readcount, length );
		}
	}
}

TEST( NetChannel, CompressedMessagesTravelWholeAndInFragments ) {
	for( size_t length : { (size_t)1200, (size_t)30000 } ) {
		SCOPED_TRACE( length );
		Ends e( Link::Loopback );
		ASSERT_TRUE( e.ok );
		// compressible text with enough variety that the long one still needs fragments
		std::mt19937 rng( 3 );
		Bytes body( length );
		for( auto &c : body )
			c = (uint8_t)( 'a' + rng() % 8 );

		static uint8_t data[MAX_MSGLEN];
		msg_t msg;
		MSG_Init( &msg, data, sizeof( data ) );
		MSG_WriteData( &msg, body.data(), body.size() );
		int compressedLength = Netchan_CompressMessage( &msg );
		ASSERT_GT( compressedLength, 0 );
		EXPECT_LT( (size_t)compressedLength, length );
		EXPECT_TRUE( msg.compressed );
		EXPECT_EQ( msg.cursize, (size_t)compressedLength );

		auto packets = Send( e, e.server.get(), Bytes( data, data + msg.cursize ), true );
		EXPECT_EQ( packets.size() > 1, (size_t)compressedLength >= FRAGMENT_SIZE );
		EXPECT_TRUE( Long( packets[0], 4 ) & 0x80000000u );
		Delivery d = {};
		for( const auto &p : packets )
			d = Deliver( e.client.get(), p );
		ASSERT_TRUE( d.complete );
		EXPECT_TRUE( d.compressed );
		EXPECT_EQ( d.body, body );
		EXPECT_EQ( e.client->incomingAcknowledged, 0 );
	}
}

TEST( NetChannel, CompressionLeavesMessagesThatDoNotShrink ) {
	Bytes noise = Body( 64 );
	uint8_t data[128];
	msg_t msg;
	MSG_Init( &msg, data, sizeof( data ) );
	MSG_WriteData( &msg, noise.data(), noise.size() );
	EXPECT_EQ( Netchan_CompressMessage( &msg ), 0 );
	EXPECT_FALSE( msg.compressed );
	EXPECT_EQ( Bytes( data, data + msg.cursize ), noise );

	msg_t empty;
	MSG_Init( &empty, data, sizeof( data ) );
	EXPECT_EQ( Netchan_CompressMessage( &empty ), 0 );
	EXPECT_EQ( Netchan_DecompressMessage( &empty ), 0 );    // not marked compressed
}

TEST( NetChannel, DecompressionRefusesBadStreamsAndOversizedResults ) {
	uint8_t data[64];
	msg_t msg;
	MSG_Init( &msg, data, sizeof( data ) );
	MSG_WriteLong( &msg, 1 );
	MSG_WriteData( &msg, "not zlib at all", 15 );
	msg.readcount = 4;
	msg.compressed = true;
	EXPECT_LT( Netchan_DecompressMessage( &msg ), 0 );

	// a valid stream whose result would not fit the receiving buffer
	static uint8_t big[MAX_MSGLEN];
	msg_t src;
	MSG_Init( &src, big, sizeof( big ) );
	Bytes zeros( 1000, 0 );
	MSG_WriteData( &src, zeros.data(), zeros.size() );
	ASSERT_GT( Netchan_CompressMessage( &src ), 0 );
	MSG_Init( &msg, data, sizeof( data ) );
	MSG_WriteData( &msg, src.data, src.cursize );
	msg.compressed = true;
	PrintCapture capture;
	EXPECT_EQ( Netchan_DecompressMessage( &msg ), -1 );
	EXPECT_EQ( capture.Text(), "Netchan_DecompressMessage: Packet too big\n" );
}

TEST( NetChannel, ExcessiveLengthIsADropError ) {
	Ends e( Link::Loopback );
	ASSERT_TRUE( e.ok );
	static uint8_t data[MAX_MSGLEN + 1];
	msg_t msg;
	MSG_Init( &msg, data, sizeof( data ) );
	msg.cursize = MAX_MSGLEN + 1;
	PrintCapture quiet;
	EXPECT_THROW( Netchan_Transmit( e.server.get(), &msg ), ComDropError );
}

TEST( NetChannel, OutOfBandPacketsFitOnePacketOrAreRefused ) {
	Ends e( Link::Loopback );
	ASSERT_TRUE( e.ok );
	std::string fits( MAX_PACKETLEN - 4, 'x' ), tooLong( MAX_PACKETLEN - 3, 'x' );

	EXPECT_TRUE( Netchan_OutOfBandPrint( &e.clientSocket, &e.serverAddress, "getinfo %d", 42 ) );
	auto packets = Drain( &e.serverSocket );
	ASSERT_EQ( packets.size(), 1u );
	EXPECT_EQ( packets[0], ( Bytes{ 0xFF, 0xFF, 0xFF, 0xFF, 'g', 'e', 't', 'i', 'n', 'f', 'o', ' ', '4', '2' } ) );

	EXPECT_TRUE( Netchan_OutOfBand( &e.clientSocket, &e.serverAddress, fits.size(), fits.data() ) );
	packets = Drain( &e.serverSocket );
	ASSERT_EQ( packets.size(), 1u );
	EXPECT_EQ( packets[0].size(), MAX_PACKETLEN );

	PrintCapture capture;
	EXPECT_FALSE( Netchan_OutOfBand( &e.clientSocket, &e.serverAddress, tooLong.size(), tooLong.data() ) );
	EXPECT_FALSE( Netchan_OutOfBandPrint( &e.clientSocket, &e.serverAddress, "%s", tooLong.c_str() ) );
	// a print keeps room for its terminating zero: one character less than raw data
	EXPECT_FALSE( Netchan_OutOfBandPrint( &e.clientSocket, &e.serverAddress, "%s", fits.c_str() ) );
	EXPECT_TRUE( Drain( &e.serverSocket ).empty() );
	EXPECT_FALSE( capture.Text().empty() );

	const std::string longestPrint( MAX_PACKETLEN - 5, 'x' );
	EXPECT_TRUE( Netchan_OutOfBandPrint( &e.clientSocket, &e.serverAddress, "%s", longestPrint.c_str() ) );
	packets = Drain( &e.serverSocket );
	ASSERT_EQ( packets.size(), 1u );
	EXPECT_EQ( packets[0].size(), MAX_PACKETLEN - 1 );
}

TEST( NetChannel, PendingFragmentsArePushedOrAbandoned ) {
	Ends e( Link::Loopback );
	ASSERT_TRUE( e.ok );
	Bytes body = Body( 3000 );
	msg_t &msg = *MessageOf( body );

	ASSERT_TRUE( Netchan_Transmit( e.server.get(), &msg ) );
	EXPECT_TRUE( e.server->unsentFragments );
	EXPECT_TRUE( Netchan_PushAllFragments( e.server.get() ) );
	EXPECT_FALSE( e.server->unsentFragments );
	EXPECT_EQ( e.server->outgoingSequence, 2 );
	Delivery d = {};
	for( const auto &p : Drain( &e.clientSocket ) )
		d = Deliver( e.client.get(), p );
	EXPECT_TRUE( d.complete );
	EXPECT_EQ( d.body, body );

	// abandoning the rest still uses up the message's sequence number
	ASSERT_TRUE( Netchan_Transmit( e.server.get(), &msg ) );
	Netchan_DropAllFragments( e.server.get() );
	EXPECT_FALSE( e.server->unsentFragments );
	EXPECT_EQ( e.server->outgoingSequence, 3 );
	Netchan_DropAllFragments( e.server.get() );
	EXPECT_EQ( e.server->outgoingSequence, 3 );

	// a fragment the socket refuses abandons the message
	netadr_t elsewhere;
	ASSERT_TRUE( NET_StringToAddress( "127.0.0.1:9", &elsewhere ) );
	e.server->remoteAddress = elsewhere;
	EXPECT_FALSE( Netchan_Transmit( e.server.get(), &msg ) );
	EXPECT_FALSE( e.server->unsentFragments );
	EXPECT_EQ( e.server->outgoingSequence, 4 );
	EXPECT_TRUE( Netchan_PushAllFragments( e.server.get() ) );
}

class NetChannelLink : public ::testing::TestWithParam<Link> {};

TEST_P( NetChannelLink, ExchangesMessagesBothWays ) {
	Ends e( GetParam(), 65535 );
	if( !e.ok )
		GTEST_SKIP() << "no socket of this kind: " << NET_ErrorString();

	for( int round = 0; round < 3; round++ ) {
		SCOPED_TRACE( round );
		Bytes request = Body( 40 + round, round ), reply = Body( 5000, 100 + round );
		auto up = Send( e, e.client.get(), request );
		ASSERT_EQ( up.size(), 1u );
		Delivery d = Deliver( e.server.get(), up[0] );
		ASSERT_TRUE( d.complete );
		EXPECT_EQ( d.body, request );

		auto down = Send( e, e.server.get(), reply );
		ASSERT_EQ( down.size(), 4u );
		for( const auto &p : down )
			d = Deliver( e.client.get(), p );
		ASSERT_TRUE( d.complete );
		EXPECT_EQ( d.body, reply );
		EXPECT_EQ( e.client->incomingAcknowledged, round + 1 );
	}
	EXPECT_EQ( e.client->dropped, 0 );
	EXPECT_EQ( e.server->dropped, 0 );
}

INSTANTIATE_TEST_SUITE_P( Links, NetChannelLink, ::testing::Values( Link::Loopback, Link::Udp4, Link::Udp6 ),
	[]( const ::testing::TestParamInfo<Link> &info ) {
		return info.param == Link::Loopback ? "Loopback" : info.param == Link::Udp4 ? "Udp4" : "Udp6";
	} );

} // namespace
