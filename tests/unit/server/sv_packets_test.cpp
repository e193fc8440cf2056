// Packet intake through a client's channel: a datagram the channel takes but the server cannot
// read leaves the channel as it found it, the silence that lets a cut link resume included.
#include <gtest/gtest.h>

#include <string>

#include "support/net_free_port.h"
#include "support/sv_unit_env.h"

using testsupport::SvUnitEnv;

namespace {

class SvPackets : public ::testing::Test {
protected:
	SvUnitEnv env;
	socket_t clientSocket = {};
	client_t *cl = nullptr;

	void SetUp() override {
		netadr_t serverAddress, clientAddress;
		ASSERT_TRUE( NET_StringToAddress( ( "127.0.0.1:" + std::to_string( FreeLoopbackUdpPort( AF_INET ) ) ).c_str(), &serverAddress ) );
		ASSERT_TRUE( NET_StringToAddress( ( "127.0.0.1:" + std::to_string( FreeLoopbackUdpPort( AF_INET ) ) ).c_str(), &clientAddress ) );
		ASSERT_TRUE( NET_OpenSocket( &svs.socket_udp, SOCKET_UDP, &serverAddress, true ) );
		ASSERT_TRUE( NET_OpenSocket( &clientSocket, SOCKET_UDP, &clientAddress, false ) );
		cl = env.Client( 0 );
		Netchan_Setup( &cl->netchan, &svs.socket_udp, &clientAddress, 100 );
		server_ = serverAddress;
	}
	void TearDown() override {
		NET_CloseSocket( &clientSocket );
		NET_CloseSocket( &svs.socket_udp );
	}

	// A sequenced datagram as the client sends it (qport 100), read by the server at once.
	void Deliver( int32_t sequence, const std::string &body ) {
		uint8_t data[64];
		msg_t msg;
		MSG_Init( &msg, data, sizeof( data ) );
		MSG_WriteLong( &msg, sequence );
		MSG_WriteLong( &msg, 0 );
		MSG_WriteShort( &msg, 100 );
		MSG_WriteData( &msg, body.data(), body.size() );
		ASSERT_TRUE( NET_SendPacket( &clientSocket, msg.data, msg.cursize, &server_ ) );
		for( int tries = 0; tries < 50; tries++ ) {
			socket_t *list[] = { &svs.socket_udp, nullptr };
			if( NET_Sleep( 20, list ) > 0 )
				break;
		}
		SV_ReadPackets();
	}

	netadr_t server_;
};

TEST_F( SvPackets, AnIllegibleDatagramDoesNotShortenTheSilenceACutLinkResumesFrom ) {
	const std::string nop( 1, (char)clc_nop ), garbage( 1, (char)0x6e );
	Deliver( 10, nop );
	ASSERT_EQ( cl->netchan.incomingSequence, 10 );

	// forty seconds without a packet, then one the server cannot read, a little ahead
	cl->netchan.incomingTime -= 40000;
	const unsigned silentSince = cl->netchan.incomingTime;
	Deliver( 500, garbage );
	EXPECT_EQ( cl->netchan.incomingSequence, 10 );
	EXPECT_EQ( cl->netchan.incomingTime, silentSince );

	// the client's own, 1600 packets on (40 a second for the forty seconds), is taken
	Deliver( 1610, nop );
	EXPECT_EQ( cl->netchan.incomingSequence, 1610 );
	EXPECT_EQ( cl->netchan.dropped, 1599 );
}

}  // namespace
