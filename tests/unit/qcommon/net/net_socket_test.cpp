// Loopback and UDP sockets: opening, sending and receiving, the oversize rule and the idle wait.
#include <gtest/gtest.h>

#include <string>
#include <vector>


#include "qcommon/net/network.h"
#include "support/net_free_port.h"
#include "support/print_capture.h"

namespace {

netadr_t Loopback() {
	netadr_t a;
	NET_InitAddress( &a, NETADDR_LOOPBACK );
	return a;
}

// The string stays empty unless result is 1, so for a refused or absent packet the tests go by
// result and NET_ErrorString().
struct Received {
	int result;
	netadr_t from;
	std::string data;
};

// Makes one attempt with no waiting: 1 means a packet, 0 nothing there, -1 a refusal. maxsize
// becomes the message's limit, which is what the oversize rule is tested against. The bytes are
// copied into the string because the buffer dies with this call.
Received Receive( const socket_t *s, size_t maxsize = MAX_MSGLEN ) {
	std::vector<uint8_t> buffer( maxsize );
	msg_t msg;
	MSG_Init( &msg, buffer.data(), maxsize );
	Received r;
	r.result = NET_GetPacket( s, &r.from, &msg );
	if( r.result == 1 )
		r.data.assign( (const char *)msg.data, msg.cursize );
	return r;
}

TEST( NetLoopback, PairDeliversTheThreeNewestMessagesOldestFirst ) {
	netadr_t lb = Loopback();
	socket_t server = {}, client = {}, third = {};
	// There is one pair of loopback ends for the whole process, so a third open fails until an end
	// is closed. The last argument decides which end is the server.
	ASSERT_TRUE( NET_OpenSocket( &server, SOCKET_LOOPBACK, &lb, true ) );
	ASSERT_TRUE( NET_OpenSocket( &client, SOCKET_LOOPBACK, &lb, false ) );
	EXPECT_FALSE( NET_OpenSocket( &third, SOCKET_LOOPBACK, &lb, false ) );
	EXPECT_STREQ( NET_ErrorString(), "Both loopback sockets already open" );
	EXPECT_STREQ( NET_SocketToString( &server ), "loopback server" );
	EXPECT_STREQ( NET_SocketToString( &client ), "loopback client" );

	// Five messages go out before the first read. The queue holds three, so "one" and "two" are
	// lost and reading starts at "three".
	for( const char *text : { "one", "two", "three", "four", "five" } )
		ASSERT_TRUE( NET_SendPacket( &client, text, strlen( text ), &lb ) );
	for( const char *expected : { "three", "four", "five" } ) {
		Received r = Receive( &server );
		EXPECT_EQ( r.result, 1 );
		EXPECT_EQ( r.data, expected );
		EXPECT_EQ( r.from.type, NETADDR_LOOPBACK );
	}
	EXPECT_EQ( Receive( &server ).result, 0 );
	// The client's own queue is empty too: what it sent went to the other end and did not echo
	// back.
	EXPECT_EQ( Receive( &client ).result, 0 );

	// server to client goes the other way
	ASSERT_TRUE( NET_SendPacket( &server, "back", 4, &lb ) );
	EXPECT_EQ( Receive( &client ).data, "back" );

	netadr_t v4;
	ASSERT_TRUE( NET_StringToAddress( "127.0.0.1:1", &v4 ) );
	EXPECT_FALSE( NET_SendPacket( &client, "x", 1, &v4 ) );
	EXPECT_STREQ( NET_ErrorString(), "Invalid address" );

	// A NETADDR_NOTRANSMIT address counts as a successful send, yet nothing reaches the server.
	netadr_t none;
	NET_InitAddress( &none, NETADDR_NOTRANSMIT );
	EXPECT_TRUE( NET_SendPacket( &client, "x", 1, &none ) );
	EXPECT_EQ( Receive( &server ).result, 0 );

	// Kept from before the close, to show that the third socket gets the freed end while the
	// server still holds the other one.
	int clientEnd = client.handle;
	NET_CloseSocket( &client );
	EXPECT_FALSE( client.open );
	NET_CloseSocket( &client );     // a closed socket is left alone
	ASSERT_TRUE( NET_OpenSocket( &third, SOCKET_LOOPBACK, &lb, false ) );
	EXPECT_EQ( third.handle, clientEnd );
	NET_CloseSocket( &third );
	// Both ends must be given back here, or a later test in the same process could not open a
	// loopback socket.
	NET_CloseSocket( &server );
}

TEST( NetLoopback, RefusesANonLoopbackAddress ) {
	netadr_t v4;
	ASSERT_TRUE( NET_StringToAddress( "127.0.0.1", &v4 ) );
	socket_t s = {};
	EXPECT_FALSE( NET_OpenSocket( &s, SOCKET_LOOPBACK, &v4, true ) );
	EXPECT_STREQ( NET_ErrorString(), "Invalid address" );
	EXPECT_FALSE( s.open );
}

// Waits, within a bound, for a datagram on a UDP socket.
Received ReceiveWaiting( socket_t *s, size_t maxsize = MAX_MSGLEN ) {
	// NET_Sleep takes a list that ends with a null pointer.
	socket_t *list[] = { s, nullptr };
	// At most 200 sleeps of 10 ms, about two seconds, then one last attempt. A result of -1 ends
	// the wait just as 1 does, so a refusal reaches the caller and is not skipped.
	for( int i = 0; i < 200; i++ ) {
		Received r = Receive( s, maxsize );
		if( r.result != 0 )
			return r;
		NET_Sleep( 10, list );
	}
	return Receive( s, maxsize );
}

// Two UDP sockets bound to different ports of the loopback interface, closed again by the
// destructor. Callers must check ok first, since the constructor can return early with nothing
// open.
struct UdpPair {
	socket_t a = {}, b = {};
	netadr_t addressA, addressB;
	bool ok = false;

	explicit UdpPair( bool ipv6 ) {
		int family = ipv6 ? AF_INET6 : AF_INET;
		std::string host = ipv6 ? "[::1]:" : "127.0.0.1:";
		// The two ports are looked up separately, so they can coincide; that case and a port of 0
		// leave ok false, and the test is skipped.
		unsigned short pa = FreeLoopbackUdpPort( family ), pb = FreeLoopbackUdpPort( family );
		if( !pa || !pb || pa == pb )
			return;
		if( !NET_StringToAddress( ( host + std::to_string( pa ) ).c_str(), &addressA )
			|| !NET_StringToAddress( ( host + std::to_string( pb ) ).c_str(), &addressB ) )
			return;
		PrintCapture quiet;
		// If the first open fails, the second is not tried. The destructor still closes both,
		// which works because a socket that is not open is left alone.
		ok = NET_OpenSocket( &a, SOCKET_UDP, &addressA, true ) && NET_OpenSocket( &b, SOCKET_UDP, &addressB, false );
	}
	~UdpPair() {
		NET_CloseSocket( &a );
		NET_CloseSocket( &b );
	}
};

// The parameter chooses the address family: true for IPv6, false for IPv4.
class NetUdp : public ::testing::TestWithParam<bool> {};

TEST_P( NetUdp, SendsAndReceivesDatagramsOnTheLoopbackInterface ) {
	UdpPair p( GetParam() );
	if( !p.ok )
		GTEST_SKIP() << "no loopback UDP socket of this family: " << NET_ErrorString();

	// With nothing sent yet the read must come back with 0 instead of blocking.
	EXPECT_EQ( Receive( &p.b ).result, 0 );
	ASSERT_TRUE( NET_SendPacket( &p.a, "hello", 5, &p.addressB ) );
	Received r = ReceiveWaiting( &p.b );
	ASSERT_EQ( r.result, 1 );
	EXPECT_EQ( r.data, "hello" );
	EXPECT_TRUE( NET_CompareAddress( &r.from, &p.addressA ) ) << NET_AddressToString( &r.from );

	// a datagram that fills the buffer is refused, one byte less is taken
	std::string big( 100, 'z' );
	// Both datagrams are sent before the first read. The refused one must also be taken off the
	// socket, otherwise the second read would meet it again and return -1 instead of the 99 bytes.
	ASSERT_TRUE( NET_SendPacket( &p.b, big.data(), 100, &p.addressA ) );
	ASSERT_TRUE( NET_SendPacket( &p.b, big.data(), 99, &p.addressA ) );
	Received refused = ReceiveWaiting( &p.a, 100 );
	EXPECT_EQ( refused.result, -1 );
	EXPECT_STREQ( NET_ErrorString(), "Oversized packet" );
	Received taken = ReceiveWaiting( &p.a, 100 );
	EXPECT_EQ( taken.result, 1 );
	EXPECT_EQ( taken.data.size(), 99u );
}

TEST_P( NetUdp, RefusesABoundPortAndLeavesTheSocketClosed ) {
	UdpPair p( GetParam() );
	if( !p.ok )
		GTEST_SKIP() << "no loopback UDP socket of this family";
	socket_t again = {};
	PrintCapture capture;
	// p.a still holds this port for as long as p lives, so the bind has to fail.
	EXPECT_FALSE( NET_OpenSocket( &again, SOCKET_UDP, &p.addressA, false ) );
	EXPECT_FALSE( again.open );
	// the address that failed and the system's own words, not "Unknown error"
	EXPECT_EQ( std::string( NET_ErrorString() ),
		"bind " + std::string( NET_AddressToString( &p.addressA ) ) + ": Address already in use" );
	// The opening message is printed before the outcome is known, so it appears for a failed open
	// as well.
	EXPECT_NE( capture.Text().find( "Opening UDP/" ), std::string::npos );
}

INSTANTIATE_TEST_SUITE_P( Families, NetUdp, ::testing::Values( false, true ),
	[]( const ::testing::TestParamInfo<bool> &info ) { return info.param ? "IPv6" : "IPv4"; } );

TEST( NetUdpOpen, RefusesAddressesThatAreNotIP ) {
	netadr_t lb = Loopback();
	socket_t s = {};
	EXPECT_FALSE( NET_OpenSocket( &s, SOCKET_UDP, &lb, true ) );
	EXPECT_STREQ( NET_ErrorString(), "Invalid address type" );
	EXPECT_FALSE( s.open );
}

TEST( NetSleep, WaitsOnUdpSocketsOnlyAndReportsReadySockets ) {
	UdpPair p( false );
	if( !p.ok )
		GTEST_SKIP() << "no IPv4 loopback socket";

	// The long timeout makes a mistaken wait noticeable; a null list and a list with no entries
	// both give -1.
	EXPECT_EQ( NET_Sleep( 1000, nullptr ), -1 );     // no sockets: returns at once
	socket_t *none[] = { nullptr };
	EXPECT_EQ( NET_Sleep( 1000, none ), -1 );
	socket_t *quiet[] = { &p.a, &p.b, nullptr };
	EXPECT_EQ( NET_Sleep( 5, quiet ), 0 ) << "the time ran out with nothing to read";

	netadr_t lb = Loopback();
	socket_t loop = {};
	ASSERT_TRUE( NET_OpenSocket( &loop, SOCKET_LOOPBACK, &lb, true ) );
	// The loopback socket has nothing for the system to wait on. It is reported with a warning,
	// and the text must match exactly, so it may appear just once.
	socket_t *mixed[] = { &p.a, &loop, nullptr };
	{
		PrintCapture capture;
		NET_Sleep( 1000, mixed );
		EXPECT_EQ( capture.Text(), "Warning: Invalid socket type on Sys_NET_Sleep\n" );
	}
	NET_CloseSocket( &loop );

	// The callback is passed as a plain function pointer, so the lambda cannot capture; a static
	// variable is how it hands the socket back.
	static socket_t *readable;
	// The static outlives the test body, so a repeated run would otherwise start with the old
	// pointer.
	readable = nullptr;
	socket_t *both[] = { &p.a, &p.b, nullptr };
	ASSERT_TRUE( NET_SendPacket( &p.a, "ping", 4, &p.addressB ) );
	int ready = 0;
	// Delivery may take a moment: up to 100 rounds of 20 ms. The callback just notes the socket
	// and reads nothing, which is why the datagram is still there for the checks below.
	for( int i = 0; i < 100 && !ready; i++ )
		ready = NET_Monitor( 20, both, []( socket_t *s ) { readable = s; }, nullptr );
	EXPECT_EQ( ready, 1 );
	EXPECT_EQ( readable, &p.b );
	EXPECT_EQ( NET_Sleep( 1000, both ), 1 );        // returns at once: the datagram is still waiting
	EXPECT_EQ( Receive( &p.b ).data, "ping" );
}

TEST( NetStreams, AreNotSupportedBySocketTypes ) {
	netadr_t lb = Loopback(), none;
	NET_InitAddress( &none, NETADDR_NOTRANSMIT );
	// Zero-initialised and never opened; the contents of data do not matter, as no byte is meant
	// to be transferred.
	socket_t s = {};
	uint8_t data[4];
	EXPECT_EQ( NET_Get( &s, &lb, data, sizeof( data ) ), -1 );
	EXPECT_STREQ( NET_ErrorString(), "Operation not supported by the socket type" );
	EXPECT_FALSE( NET_Send( &s, data, sizeof( data ), &lb ) );
	// The same socket that just refused a send now reports success, so the no-transmit address is
	// checked before the socket type.
	EXPECT_TRUE( NET_Send( &s, data, sizeof( data ), &none ) );
}

} // namespace
