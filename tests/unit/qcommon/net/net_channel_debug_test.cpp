// The channel's debug cvars: what showpackets, showdrop and net_showfragments print.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qcommon/net/network.h"
#include "support/console_fixture.h"
#include "support/print_capture.h"

namespace {

// Checks the exact text the channel prints under its debug cvars. The fixture joins a server and a
// client channel over loopback sockets. Send transmits from the server and takes the packets off
// the client socket without processing them, so a test decides which ones Deliver hands to the
// client channel, and in what order. Sequence numbers start at 1 and run on through the sends of
// one test. The base fixture is set up first and torn down last.
class NetChannelDebug : public ConsoleFixture {
protected:
	void SetUp() override {
		ConsoleFixture::SetUp();
		Netchan_Init();
		NET_InitAddress( &loopback_, NETADDR_LOOPBACK );
		// Both ends share one address; the last argument makes this socket the server's and the
		// next the client's.
		ASSERT_TRUE( NET_OpenSocket( &serverSocket_, SOCKET_LOOPBACK, &loopback_, true ) );
		ASSERT_TRUE( NET_OpenSocket( &clientSocket_, SOCKET_LOOPBACK, &loopback_, false ) );
		Netchan_Setup( &server_, &serverSocket_, &loopback_, Netchan_GamePort() );
		Netchan_Setup( &client_, &clientSocket_, &loopback_, Netchan_GamePort() );
	}
	void TearDown() override {
		NET_CloseSocket( &clientSocket_ );
		NET_CloseSocket( &serverSocket_ );
		Netchan_Shutdown();
		ConsoleFixture::TearDown();
	}

	// Sends from the server end and returns the packets that reach the client socket.
	std::vector<std::vector<uint8_t>> Send( size_t length ) {
		static uint8_t data[MAX_MSGLEN];
		msg_t msg;
		MSG_Init( &msg, data, sizeof( data ) );
		std::vector<uint8_t> body( length, 'q' );
		MSG_WriteData( &msg, body.data(), body.size() );
		std::vector<std::vector<uint8_t>> packets;
		Netchan_Transmit( &server_, &msg );
		Collect( &packets );
		while( server_.unsentFragments ) {
			Netchan_TransmitNextFragment( &server_ );
			Collect( &packets );
		}
		return packets;
	}
	bool Deliver( const std::vector<uint8_t> &packet ) {
		static uint8_t data[MAX_MSGLEN];
		msg_t msg;
		MSG_Init( &msg, data, sizeof( data ) );
		MSG_WriteData( &msg, packet.data(), packet.size() );
		// Works on a copy, so a test can deliver the same packet twice.
		return Netchan_Process( &client_, &msg );
	}

private:
	void Collect( std::vector<std::vector<uint8_t>> *packets ) {
		static uint8_t data[MAX_MSGLEN];
		msg_t msg;
		MSG_Init( &msg, data, sizeof( data ) );
		netadr_t from;
		// Each packet is copied out before the next call reuses the buffer.
		while( NET_GetPacket( &clientSocket_, &from, &msg ) == 1 )
			packets->emplace_back( data, data + msg.cursize );
	}

	netadr_t loopback_;
	socket_t serverSocket_ = {}, clientSocket_ = {};
	netchan_t server_, client_;
};

TEST_F( NetChannelDebug, QuietWithoutTheCvars ) {
	PrintCapture capture;
	// Sequences 1, 2 and 3. Delivering 2, then 1, then a middle fragment of 3 causes a gap, a late
	// packet and a lost fragment, all of which must stay silent.
	auto a = Send( 4 ), b = Send( 4 ), c = Send( 3000 );
	Deliver( b[0] );
	Deliver( a[0] );
	Deliver( c[1] );
	EXPECT_EQ( capture.Text(), "" );
}

TEST_F( NetChannelDebug, PrintsPacketsDropsAndFragments ) {
	Cvar_Set( "showpackets", "1" );
	{
		PrintCapture capture;
		auto a = Send( 4 );
		Deliver( a[0] );
		// A duplicate: sequence 1 is not above the 1 already accepted. The length 12 is the 8-byte
		// header plus 4 body bytes.
		Deliver( a[0] );
		EXPECT_EQ( capture.Text(), "loopback server send   12 : s=1 ack=0\n"
			"loopback client recv   12 : s=1\n"
			"loopback client recv   12 : s=1\n"
			"loopback:Out of order packet 1 at 1\n" );
	}
	Cvar_Set( "showpackets", "0" );
	Cvar_Set( "showdrop", "1" );
	Cvar_Set( "net_showfragments", "1" );
	PrintCapture capture;
	// Sequence 2 is never delivered, so the client goes from 1 to 3 and reports one dropped
	// packet.
	Send( 4 );
	// One byte over 1304, so it leaves as fragments of 653 and 652 bytes.
	auto c = Send( 1305 );
	ASSERT_EQ( c.size(), 2u );
	// This fragment starts at 653 while the client has collected 0 bytes, hence the dropped
	// fragment line.
	Deliver( c[1] );
	EXPECT_EQ( capture.Text(), "Transmit fragment (loopback server) (id:3)\n"
		"Transmit fragment (loopback server) (id:3)\n"
		"Process fragmented packet (loopback client) (id:3)\n"
		"loopback:Dropped 1 packets at 3\n"
		"loopback:Dropped a message fragment\n" );
}

} // namespace
