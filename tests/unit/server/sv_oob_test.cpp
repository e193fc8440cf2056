// Challenges and the connect request's slot rules: keyed challenges, the per-host limit,
// reconnects, and a full server making room by dropping a bot.
#include <gtest/gtest.h>

#include <thread>

#include "support/process_runner.h"
#include "support/sv_unit_env.h"

using testsupport::SvUnitEnv;

namespace {

// The text carries no port, so the port is set after parsing; callers pass the two apart.
netadr_t Address( const char *text, int port ) {
	netadr_t a;
	NET_StringToAddress( text, &a );
	NET_SetAddressPort( &a, (unsigned short)port );
	return a;
}

// A UDP server socket and a client socket on loopback, and packets sent "from" the client.
// Other hosts are addresses of 127.1.0.0/16: loopback for the system, not local for the server.
class SvOob : public ::testing::Test {
protected:
	SvUnitEnv env;
	socket_t server = {}, client = {};
	netadr_t clientAddress;

	// The tests count on an empty client table: several expect a new player in slot 0 or check
	// that slot 0 stayed free, so every slot is set to CS_FREE whatever state the environment left
	// it in.
	void SetUp() override {
		const netadr_t serverAddress = Address( "127.0.0.1", testsupport::FreeUdpPort() );
		clientAddress = Address( "127.0.0.1", testsupport::FreeUdpPort() );
		ASSERT_TRUE( NET_OpenSocket( &server, SOCKET_UDP, &serverAddress, true ) );
		ASSERT_TRUE( NET_OpenSocket( &client, SOCKET_UDP, &clientAddress, false ) );
		for( int i = 0; i < SvUnitEnv::kClients; i++ )
			svs.clients[i].state = CS_FREE;
	}
	void TearDown() override {
		NET_CloseSocket( &server );
		NET_CloseSocket( &client );
	}

	// Hands the line to the server as from the given address; the reply when it was to the client.
	std::string Send( const std::string &line, const netadr_t *from = nullptr ) {
		// Only a packet sent as from the client draws a reply to a socket the fixture can read.
		// For other hosts the function returns an empty string at once instead of waiting.
		const bool toClient = !from;
		uint8_t data[MAX_MSGLEN];
		msg_t msg;
		MSG_Init( &msg, data, sizeof( data ) );
		// The sequence number -1 marks the datagram as connectionless; the same four bytes lead
		// the reply and are cut off below.
		MSG_WriteLong( &msg, -1 );
		MSG_WriteData( &msg, line.data(), line.size() );
		SV_ConnectionlessPacket( &server, from ? from : &clientAddress, &msg );
		if( !toClient )
			return "";

		// Polls for about 100 ms (50 tries, 2 ms apart), so a request the server leaves unanswered
		// yields an empty string and does not hang the test.
		for( int tries = 0; tries < 50; tries++ ) {
			// The buffer that carried the request is reused for the reply, so the message is set
			// up again before each read.
			MSG_Init( &msg, data, sizeof( data ) );
			netadr_t sender;
			if( NET_GetPacket( &client, &sender, &msg ) == 1 )
				return std::string( (const char *)msg.data + 4, msg.cursize - 4 );
			std::this_thread::sleep_for( std::chrono::milliseconds( 2 ) );
		}
		return "";
	}

	std::string Connect( const std::string &userinfo, int qport = 7 ) {
		// The reply reads "challenge <number>"; the prefix is ten characters long, so substr( 10 )
		// leaves the number to be sent back as the third argument of connect.
		const std::string challenge = Send( "getchallenge" );
		return Send( "connect 15 " + std::to_string( qport ) + " " + challenge.substr( 10 ) + " \"" + userinfo + "\" 0" );
	}

	// A slot held by someone on another host.
	client_t *Occupied( int i, sv_client_state_t state, const char *ip ) {
		client_t *cl = env.Client( i, state );
		// The port differs by slot, so several slots on one IP are still separate addresses and
		// only a comparison by host groups them.
		cl->netchan.remoteAddress = Address( ip, 27000 + i );
		return cl;
	}
};

}  // namespace

TEST_F( SvOob, ChallengesRepeatPerHostAndAFloodOfOtherHostsLeavesThemValid ) {
	const std::string first = Send( "getchallenge" );
	// rfind with position 0 tests for a prefix.
	ASSERT_EQ( first.rfind( "challenge ", 0 ), 0u );
	EXPECT_GT( atoi( first.c_str() + 10 ), 0 );
	EXPECT_EQ( Send( "getchallenge" ), first );

	// More hosts than any table of challenges would hold.
	for( int i = 1; i <= 2000; i++ ) {
		const netadr_t host = Address( va( "127.1.%d.%d", i / 250, i % 250 + 1 ), 1000 );
		Send( "getchallenge", &host );
	}
	EXPECT_EQ( Send( "connect 15 7 " + first.substr( 10 ) + " \"\\name\\a\" 0" ), "client_connect" );
}

TEST_F( SvOob, AConnectNeedsTheChallengeOfItsOwnAddress ) {
	const netadr_t other = Address( "127.1.0.9", 1000 );
	// A genuine challenge, but keyed to the other host, so it is refused when the client presents
	// it. A challenge of 0 gets a message of its own.
	const int foreign = SV_MakeChallenge( &other, Sys_Milliseconds() );
	EXPECT_EQ( Send( "connect 15 7 " + std::to_string( foreign ) + " \"\\name\\a\" 0" ), "reject\n0\n1\nBad challenge\n" );
	EXPECT_EQ( Send( "connect 15 7 0 \"\\name\\a\" 0" ), "reject\n0\n1\nNo challenge for address\n" );
	// Neither refusal may have taken a slot.
	EXPECT_EQ( svs.clients[0].state, CS_FREE );

	const std::string challenge = Send( "getchallenge" ).substr( 10 );
	EXPECT_EQ( Send( "connect 15 7 " + challenge + " \"\\name\\a\" 0" ), "client_connect" );
	EXPECT_EQ( svs.clients[0].state, CS_CONNECTING );
	EXPECT_EQ( svs.clients[0].netchan.qport, 7 );
}

TEST_F( SvOob, LimitsConnectionsPerHostCountingZombiesAsHalf ) {
	Cvar_ForceSet( "sv_iplimit", "2" );
	// A live connection weighs 2 and a zombie 1, against twice the limit: 2 * 2 = 4.
	Occupied( 0, CS_SPAWNED, "127.0.0.1" );
	Occupied( 1, CS_ZOMBIE, "127.0.0.1" );
	EXPECT_EQ( Connect( "\\name\\third", 9 ), "client_connect" );   // 2 + 1 < 4

	// Slots 0, 1 and 3 alone now weigh 2 + 1 + 2 = 5, past the 4 allowed, so the next connect is
	// refused.
	Occupied( 3, CS_SPAWNED, "127.0.0.1" );
	EXPECT_EQ( Connect( "\\name\\fourth", 10 ), "reject\n0\n1\nToo many connections from your host\n" );
	Cvar_ForceSet( "sv_iplimit", "3" );
}

TEST_F( SvOob, AReconnectTooSoonIsIgnoredAndLaterReusesTheSlot ) {
	const netadr_t remote = Address( "127.1.0.5", 27960 );
	client_t *cl = Occupied( 2, CS_SPAWNED, "127.1.0.5" );
	cl->netchan.remoteAddress = remote;
	cl->netchan.qport = 7;
	// The slot's last connect is 1000 ms old here, which is too soon; at 13000 below it is 4000 ms
	// old, which is enough.
	svs.realtime = 10000;
	cl->lastconnect = 9000;

	// Challenge for that host, then a connect with the slot's qport from another port.
	Send( "getchallenge", &remote );
	const netadr_t newPort = Address( "127.1.0.5", 27961 );
	// Send returns nothing for another host, so the challenge is computed directly. It is made for
	// port 27960 and presented from 27961: it binds the host, not the port.
	const int challenge = SV_MakeChallenge( &remote, Sys_Milliseconds() );
	Send( "connect 15 7 " + std::to_string( challenge ) + " \"\\name\\back\" 0", &newPort );
	EXPECT_EQ( cl->lastconnect, 9000u );   // nothing happened
	// An ignored reconnect must not fall through and take a free slot as a new player.
	EXPECT_EQ( svs.clients[0].state, CS_FREE );

	svs.realtime = 13000;
	Send( "getchallenge", &remote );
	Send( "connect 15 7 " + std::to_string( SV_MakeChallenge( &remote, Sys_Milliseconds() ) ) + " \"\\name\\back\" 0",
		&newPort );
	EXPECT_EQ( cl->state, CS_CONNECTING );
	EXPECT_EQ( cl->lastconnect, 13000u );
	EXPECT_TRUE( NET_CompareAddress( &cl->netchan.remoteAddress, &newPort ) );
	// Slot 0 was free and lower, yet the player went back to slot 2: the match with the old
	// connection comes before the search for a free slot.
	EXPECT_EQ( svs.clients[0].state, CS_FREE );
}

// A peer that reconnects again and again must not keep what each old connection held.
TEST_F( SvOob, AReconnectReleasesTheMultiviewPlaceAndFramesOfTheOldConnection ) {
	svs.realtime = 100000;
	client_t *cl = env.Client( 0, CS_SPAWNED );
	cl->netchan.remoteAddress = clientAddress;
	cl->netchan.qport = 7;
	cl->tv = cl->mv = true;
	// The counter has to agree with the mv flag set above, so that releasing this one client
	// brings it to 0.
	sv.num_mv_clients = 1;
	// Measured before the frame is allocated, so equal sizes at the end mean the reconnect freed
	// that frame and left nothing else in the pool.
	const size_t poolBefore = Mem_PoolTotalSize( sv_mempool );
	cl->snapshots[0].ps = (player_state_t *)Mem_Alloc( sv_mempool, sizeof( player_state_t ) );
	cl->snapshots[0].ps_size = 1;

	EXPECT_EQ( Connect( "\\name\\back" ), "client_connect" );
	EXPECT_EQ( cl->state, CS_CONNECTING );
	EXPECT_FALSE( cl->mv );
	EXPECT_EQ( sv.num_mv_clients, 0 );
	EXPECT_EQ( Mem_PoolTotalSize( sv_mempool ), poolBefore );
}

TEST_F( SvOob, AFullServerDropsTheBotInTheHighestSlotForARealPlayer ) {
	for( int i = 0; i < SvUnitEnv::kClients; i++ )
		Occupied( i, CS_SPAWNED, va( "127.1.1.%d", i + 1 ) );
	// Entity 0 is the world, so the entity of slot i is number i + 1. The flag on the entity is
	// what makes a slot a bot's.
	env.Edict( 2 )->r.svflags |= SVF_FAKECLIENT;   // slot 1
	env.Edict( 4 )->r.svflags |= SVF_FAKECLIENT;   // slot 3

	EXPECT_EQ( Connect( "\\name\\real" ), "client_connect" );
	EXPECT_EQ( svs.clients[3].state, CS_CONNECTING );
	EXPECT_STREQ( svs.clients[3].name, "real" );
	EXPECT_EQ( svs.clients[1].state, CS_SPAWNED );

	// With no bot left there is nobody to drop, and the same request must now be refused.
	env.Edict( 2 )->r.svflags &= ~SVF_FAKECLIENT;
	env.Edict( 4 )->r.svflags &= ~SVF_FAKECLIENT;
	svs.clients[3].netchan.remoteAddress = Address( "127.1.1.99", 27000 );   // not a reconnect
	EXPECT_EQ( Connect( "\\name\\late", 12 ), "reject\n0\n1\nServer is full\n" );
}

TEST_F( SvOob, RepliesFitOnePacketWhateverTheChallengeText ) {
	for( int i = 0; i < SvUnitEnv::kClients; i++ ) {
		client_t *cl = Occupied( i, CS_SPAWNED, va( "127.1.2.%d", i + 1 ) );
		// Long names make each player line long, so that the status has to be cut to fit.
		Q_strncpyz( cl->name, std::string( 63, 'n' ).c_str(), sizeof( cl->name ) );
	}
	const std::string reply = Send( "getstatus " + std::string( 1500, 'c' ) );
	ASSERT_FALSE( reply.empty() );
	// Send has already removed the four marker bytes, so they come off the limit too.
	EXPECT_LE( reply.size(), MAX_PACKETLEN - 4 );
	// The oversized challenge text must not come back at length, or it would crowd out the status.
	EXPECT_EQ( reply.find( std::string( 64, 'c' ) ), std::string::npos );
	EXPECT_EQ( reply.back(), '\n' );   // only whole player lines
}
