// Packet intake through a client's channel: a datagram the channel takes but the server cannot
// read leaves the channel as it found it, the silence that lets a cut link resume included; a
// datagram from another port of the client's host moves the client only when a NAT changed its
// port, in whatever state the client was, never a live player, and never while that host sweeps
// qports; datagrams of a slot that is free or being freed are no one's; a frame's reading is
// bounded against a flood, and an idle wait that saw nothing spares one read.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "server/sv_ratelimit.h"
#include "support/net_free_port.h"
#include "support/print_capture.h"
#include "support/sv_unit_env.h"

using testsupport::SvUnitEnv;

namespace {

class SvPackets : public ::testing::Test {
protected:
	SvUnitEnv env;
	socket_t clientSocket = {};
	// another port of the client's host: a forger there, or the port a NAT gave the client
	socket_t otherSocket = {};
	client_t *cl = nullptr;

	static bool FreeLoopbackAddress( netadr_t *address ) {
		return NET_StringToAddress( ( "127.0.0.1:" + std::to_string( FreeLoopbackUdpPort( AF_INET ) ) ).c_str(), address );
	}

	void SetUp() override {
		netadr_t serverAddress, clientAddress, otherAddress;
		ASSERT_TRUE( FreeLoopbackAddress( &serverAddress ) );
		ASSERT_TRUE( FreeLoopbackAddress( &clientAddress ) );
		ASSERT_TRUE( FreeLoopbackAddress( &otherAddress ) );
		ASSERT_TRUE( NET_OpenSocket( &svs.socket_udp, SOCKET_UDP, &serverAddress, true ) );
		ASSERT_TRUE( NET_OpenSocket( &clientSocket, SOCKET_UDP, &clientAddress, false ) );
		ASSERT_TRUE( NET_OpenSocket( &otherSocket, SOCKET_UDP, &otherAddress, false ) );
		clientAddress_ = clientAddress;
		Connect( CS_SPAWNED );
		server_ = serverAddress;
	}
	// The client of slot 0 afresh, in the given state, at the client socket with qport 100.
	void Connect( sv_client_state_t state ) {
		cl = env.Client( 0, state );
		Netchan_Setup( &cl->netchan, &svs.socket_udp, &clientAddress_, 100 );
		// a connect clears the whole record
		cl->lastPacketReceivedTime = 0;
		cl->clientCommandExecuted = 0;
		cl->portChange = {};
		SV_ResetQueryLimits();   // a game's start forgets the hosts of the one before
	}
	void TearDown() override {
		NET_CloseSocket( &clientSocket );
		NET_CloseSocket( &otherSocket );
		NET_CloseSocket( &svs.socket_udp );
	}

	// A sequenced datagram as a client sends it, on its way to the server; a compressed body is
	// padded with no-ops, so that it shrinks.
	bool Send( const socket_t *from, int32_t sequence, const std::string &body, uint16_t qport = 100,
		bool compressed = false ) {
		uint8_t bodyData[256];
		msg_t bodyMsg;
		MSG_Init( &bodyMsg, bodyData, sizeof( bodyData ) );
		MSG_WriteData( &bodyMsg, body.data(), body.size() );
		if( compressed ) {
			for( int i = 0; i < 100; i++ )
				MSG_WriteByte( &bodyMsg, clc_nop );
			EXPECT_GT( Netchan_CompressMessage( &bodyMsg ), 0 );
		}
		return SendRaw( from, sequence, compressed ? 1u << 31 : 0, qport,
			std::string( (const char *)bodyMsg.data, bodyMsg.cursize ) );
	}
	// A sequenced datagram of the header given and the bytes after it, however long.
	bool SendRaw( const socket_t *from, int32_t sequence, uint32_t acknowledge, uint16_t qport, const std::string &bytes ) {
		std::vector<uint8_t> data( 10 + bytes.size() );
		msg_t msg;
		MSG_Init( &msg, data.data(), data.size() );
		MSG_WriteLong( &msg, sequence );
		MSG_WriteLong( &msg, (int)acknowledge );
		MSG_WriteShort( &msg, qport );
		MSG_WriteData( &msg, bytes.data(), bytes.size() );
		return NET_SendPacket( from, msg.data, msg.cursize, &server_ );
	}
	// Waits until a datagram waits on the server's socket.
	bool Readable() {
		socket_t *list[] = { &svs.socket_udp, nullptr };
		return NET_Sleep( 1000, list ) > 0;
	}
	// The server reads what waits on its socket (loopback datagrams are queued when sent).
	void Read() {
		for( int tries = 0; tries < 50; tries++ ) {
			socket_t *list[] = { &svs.socket_udp, nullptr };
			if( NET_Sleep( 20, list ) > 0 )
				break;
		}
		SV_ReadPackets();
	}
	// One datagram of the client's (qport 100), read by the server at once.
	void Deliver( int32_t sequence, const std::string &body ) { DeliverFrom( &clientSocket, sequence, body ); }
	void DeliverFrom( const socket_t *from, int32_t sequence, const std::string &body, bool compressed = false ) {
		ASSERT_TRUE( Send( from, sequence, body, 100, compressed ) );
		Read();
	}
	// A move of one forward command, the next after the last one built.
	std::string Move() {
		uint8_t data[64];
		msg_t msg;
		MSG_Init( &msg, data, sizeof( data ) );
		MSG_WriteByte( &msg, clc_move );
		MSG_WriteLong( &msg, 0 );
		MSG_WriteLong( &msg, (int)++moveHead_ );
		MSG_WriteByte( &msg, 1 );
		usercmd_t from = {}, to = {};
		to.serverTimeStamp = moveHead_;
		to.forwardfrac = 1.0f;
		MSG_WriteDeltaUsercmd( &msg, &from, &to );
		return std::string( (const char *)msg.data, msg.cursize );
	}
	// What a client sends while it joins or loads a map: the acknowledgement of the server's
	// commands it ran, and string commands.
	static std::string Ack( unsigned acknowledged ) {
		uint8_t data[8];
		msg_t msg;
		MSG_Init( &msg, data, sizeof( data ) );
		MSG_WriteByte( &msg, clc_svack );
		MSG_WriteLong( &msg, (int)acknowledged );
		return std::string( (const char *)msg.data, msg.cursize );
	}
	static std::string Command( unsigned number, const char *text ) {
		uint8_t data[64];
		msg_t msg;
		MSG_Init( &msg, data, sizeof( data ) );
		MSG_WriteByte( &msg, clc_clientcommand );
		MSG_WriteLong( &msg, (int)number );
		MSG_WriteString( &msg, text );
		return std::string( (const char *)msg.data, msg.cursize );
	}
	unsigned short Port( const socket_t *s ) const { return NET_GetAddressPort( &s->address ); }
	unsigned short ClientPort() const { return NET_GetAddressPort( &cl->netchan.remoteAddress ); }

	unsigned moveHead_ = 0;
	netadr_t server_, clientAddress_;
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

// An empty datagram proves nothing and changes nothing, from the client's own port or another
// port of its host. Bursts of readable moves from another port do not move a live player, and
// datagrams without a move do not move a quiet one.
TEST_F( SvPackets, AnEmptyOrForgedDatagramLeavesThePlayersStreamWhereItWas ) {
	svs.realtime = 10000;
	Deliver( 10, Move() );
	ASSERT_EQ( cl->netchan.incomingSequence, 10 );
	const unsigned short own = ClientPort();

	svs.realtime += 500;
	Deliver( 11, "" );
	EXPECT_EQ( cl->netchan.incomingSequence, 10 );
	EXPECT_EQ( cl->lastPacketReceivedTime, 10000u );
	EXPECT_EQ( cl->illegibleMessages, 0u ) << "an empty datagram is not even counted as illegible";

	// the player goes on sending, a datagram each 25 ms; between two, the forger's, which are
	// only read, never run
	int32_t sequence = 12;
	bool forgedRan = false;
	for( int i = 0; i < 100; i++ ) {
		svs.realtime += 25;
		const unsigned received = cl->UcmdReceived;
		DeliverFrom( &otherSocket, sequence++, "" );
		for( int burst = 0; burst < 4; burst++ )
			DeliverFrom( &otherSocket, sequence++, Move() );
		forgedRan |= cl->UcmdReceived != received;
		Deliver( sequence++, Move() );
	}
	EXPECT_FALSE( forgedRan );
	EXPECT_EQ( ClientPort(), own );
	EXPECT_EQ( cl->netchan.incomingSequence, sequence - 1 );
	EXPECT_EQ( cl->lastPacketReceivedTime, svs.realtime );

	// the player falls quiet: what carries nothing a client sends still moves nothing (nor an
	// acknowledgement of commands the server never sent, nor a compressed body that does not
	// inflate), nor do moves the channel has had already, sent again
	const int32_t last = sequence - 1;
	const std::string nop( 1, (char)clc_nop ), move = Move(), unsent = Ack( cl->reliableSent + 1 );
	for( int i = 0; i < 10; i++ ) {
		svs.realtime += 1000;
		DeliverFrom( &otherSocket, last, move );
		DeliverFrom( &otherSocket, sequence++, "" );
		DeliverFrom( &otherSocket, sequence++, unsent );
		ASSERT_TRUE( SendRaw( &otherSocket, sequence++, 1u << 31, 100, Ack( 0 ) ) );   // does not inflate
		DeliverFrom( &otherSocket, sequence++, nop );
	}
	EXPECT_EQ( ClientPort(), own );
	EXPECT_EQ( cl->netchan.incomingSequence, last );
}

// A sweep through the qports from another port of the player's host, readable moves for each
// while the player is quiet, is cut off by the misses before it reaches the player's qport.
TEST_F( SvPackets, AQportSweepFromThePlayersHostNeverFindsThePlayer ) {
	svs.realtime = 10000;
	Deliver( 10, Move() );
	svs.realtime += 5000;
	const unsigned short own = ClientPort();
	const unsigned before = cl->UcmdReceived;

	// sequences within the channel's window of the player's
	int32_t sequence = 11;
	for( unsigned qport = 0; qport <= 200; qport++ ) {
		for( int i = 0; i < 4; i++ )
			ASSERT_TRUE( Send( &otherSocket, sequence++, Move(), (uint16_t)qport ) );
		if( qport % 25 == 0 )   // the last batch too
			Read();
	}
	EXPECT_EQ( ClientPort(), own );
	EXPECT_EQ( cl->netchan.incomingSequence, 10 );
	EXPECT_EQ( cl->UcmdReceived, before );

	// the player's own datagrams still count
	Deliver( sequence, Move() );
	EXPECT_EQ( cl->netchan.incomingSequence, sequence );
}

// A NAT that gives the player a new port: the old one falls silent, the new one carries the
// moves (compressed, as a client may send them); a second later the server follows the player
// there, with the first legible datagram, and sends there.
TEST_F( SvPackets, ANatThatChangesThePlayersPortIsFollowed ) {
	svs.realtime = 10000;
	Deliver( 10, Move() );
	ASSERT_EQ( ClientPort(), Port( &clientSocket ) );

	int32_t sequence = 11;
	for( ; svs.realtime < 10000 + 900; svs.realtime += 100 )
		DeliverFrom( &otherSocket, sequence++, Move(), true );
	EXPECT_EQ( ClientPort(), Port( &clientSocket ) ) << "the old port has not been quiet for a second yet";
	EXPECT_EQ( cl->netchan.incomingSequence, 10 );

	svs.realtime = 10000 + 1000;
	DeliverFrom( &otherSocket, sequence++, "" );
	EXPECT_EQ( ClientPort(), Port( &clientSocket ) ) << "an empty datagram moves no one";
	PrintCapture capture;
	DeliverFrom( &otherSocket, sequence, Move(), true );
	EXPECT_EQ( ClientPort(), Port( &otherSocket ) );
	EXPECT_NE( capture.Text().find( "SV_ReadPackets: fixing up a translated port" ), std::string::npos ) << capture.Text();
	EXPECT_EQ( cl->netchan.incomingSequence, sequence );
	EXPECT_EQ( cl->netchan.dropped, sequence - 11 ) << "what came before the move counts as lost";
	EXPECT_EQ( cl->lastPacketReceivedTime, svs.realtime );
	EXPECT_EQ( cl->UcmdReceived, moveHead_ - 1 );

	// the server's messages go to the new port
	uint8_t data[16] = { 0 };
	msg_t msg;
	MSG_Init( &msg, data, sizeof( data ) );
	MSG_WriteByte( &msg, svc_nop );
	ASSERT_TRUE( Netchan_Transmit( &cl->netchan, &msg ) );
	socket_t *list[] = { &otherSocket, nullptr };
	ASSERT_GT( NET_Sleep( 1000, list ), 0 );
	netadr_t from;
	uint8_t in[64];
	msg_t received;
	MSG_Init( &received, in, sizeof( in ) );
	EXPECT_EQ( NET_GetPacket( &otherSocket, &from, &received ), 1 );
}

// A client sends moves only in the game: while it joins, and after every map change while it
// loads, it sends acknowledgements and string commands. A NAT may also give every datagram a
// port of its own. In each case the server follows the client once its old port has been silent
// for a second, with the first legible datagram after three readable ones; those ran nothing.
TEST_F( SvPackets, AClientIsFollowedToANewPortWhateverItSends ) {
	socket_t ports[12] = {};
	for( socket_t &s : ports ) {
		netadr_t address;
		ASSERT_TRUE( FreeLoopbackAddress( &address ) );
		ASSERT_TRUE( NET_OpenSocket( &s, SOCKET_UDP, &address, false ) );
	}
	enum Body { MOVE, ACK, ACK_AND_COMMAND };
	struct Case {
		const char *what;
		sv_client_state_t state;
		Body body;
		bool portEachDatagram;
		unsigned early;   // datagrams from the new port within the second after the old one's last
		int copies;       // of each datagram: a link may deliver one twice, and it counts once
		unsigned followedAt;   // the datagram after the quiet second that is followed
	};
	const Case cases[] = {
		{ "loading a map", CS_CONNECTED, ACK, false, 10, 1, 1 },
		{ "joining", CS_CONNECTED, ACK_AND_COMMAND, false, 10, 1, 1 },
		{ "joining, the new port heard only once the old one is quiet", CS_CONNECTED, ACK_AND_COMMAND, false, 0, 1, 4 },
		// the third's copy is the first legible datagram that the channel has not had
		{ "joining, each datagram delivered twice", CS_CONNECTED, ACK_AND_COMMAND, false, 0, 2, 3 },
		{ "loading behind a NAT that gives every datagram a port", CS_CONNECTED, ACK, true, 10, 1, 1 },
		{ "in the game behind a NAT that gives every datagram a port", CS_SPAWNED, MOVE, true, 10, 1, 1 },
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		Connect( c.state );
		unsigned commands = 0;
		auto body = [&]() {
			switch( c.body ) {
			case MOVE: return Move();
			case ACK: return Ack( 0 );
			default: return Ack( 0 ) + Command( ++commands, "nodelta" );
			}
		};
		size_t next = 0;
		auto port = [&]() -> const socket_t * { return c.portEachDatagram ? &ports[next++ % 12] : &otherSocket; };

		svs.realtime = 10000;
		Deliver( 10, body() );
		ASSERT_EQ( cl->lastPacketReceivedTime, 10000u );
		const unsigned executed = cl->clientCommandExecuted;
		int32_t sequence = 11;
		for( unsigned i = 0; i < c.early; i++, svs.realtime += 100 )
			DeliverFrom( port(), sequence++, body() );
		EXPECT_EQ( ClientPort(), Port( &clientSocket ) ) << "the old port has not been quiet for a second yet";
		EXPECT_EQ( cl->netchan.incomingSequence, 10 );

		svs.realtime = 10000 + 1000;
		const socket_t *to = nullptr;
		unsigned sent = 0;
		for( ; sent < 5 && ( !to || ClientPort() != Port( to ) ); sent++ ) {
			EXPECT_EQ( cl->clientCommandExecuted, executed ) << "what is counted runs nothing";
			to = port();
			const std::string b = body();
			for( int copy = 0; copy < c.copies; copy++ )
				DeliverFrom( to, sequence, b );
			sequence++;
		}
		EXPECT_EQ( sent, c.followedAt );
		EXPECT_EQ( ClientPort(), Port( to ) );
		EXPECT_EQ( cl->netchan.incomingSequence, sequence - 1 );
		EXPECT_EQ( cl->lastPacketReceivedTime, svs.realtime );
		if( c.body == ACK_AND_COMMAND ) {
			EXPECT_EQ( cl->clientCommandExecuted, commands );
		}
	}
	for( socket_t &s : ports )
		NET_CloseSocket( &s );
}

// Two players behind one NAT: the slot of one was freed, and his client goes on sending with its
// qport, tens of datagrams a second. That is no sweep: the NAT's new port for the other player is
// followed all the same.
TEST_F( SvPackets, ANewPortIsFollowedWhileAFreedClientOfTheHostGoesOnSending ) {
	netadr_t strayAddress;
	socket_t stray = {};
	ASSERT_TRUE( FreeLoopbackAddress( &strayAddress ) );
	ASSERT_TRUE( NET_OpenSocket( &stray, SOCKET_UDP, &strayAddress, false ) );
	svs.realtime = 10000;
	Deliver( 10, Move() );

	// the stray client's first datagram is a miss like a sweep's; once its host's misses are
	// spent again, its later ones count for nothing
	int32_t straySequence = 500;
	ASSERT_TRUE( Send( &stray, straySequence++, Move(), 555 ) );
	Read();
	for( int tries = 0; tries < 300 && !SV_RateUnused( SV_QportMissLimit(), &strayAddress, Sys_Milliseconds() ); tries++ )
		std::this_thread::sleep_for( std::chrono::milliseconds( 10 ) );
	ASSERT_TRUE( SV_RateUnused( SV_QportMissLimit(), &strayAddress, Sys_Milliseconds() ) );

	int32_t sequence = 11;
	for( ; svs.realtime <= 10000 + 1100 && ClientPort() == Port( &clientSocket ); svs.realtime += 25 ) {
		ASSERT_TRUE( Send( &stray, straySequence++, Move(), 555 ) );
		DeliverFrom( &otherSocket, sequence++, Move() );
	}
	EXPECT_EQ( ClientPort(), Port( &otherSocket ) );
	EXPECT_EQ( cl->netchan.incomingSequence, sequence - 1 );
	NET_CloseSocket( &stray );
}

// A datagram the client's channel refuses, or whose body does not inflate, is not read at all.
TEST_F( SvPackets, ADatagramTheChannelRefusesIsNotRead ) {
	svs.realtime = 10000;
	Deliver( 10, Move() );
	const unsigned received = cl->UcmdReceived;
	svs.realtime += 100;
	struct Case { const char *what; int32_t sequence; uint32_t acknowledge; };
	const Case cases[] = {
		{ "a copy of the last one", 10, 0 },
		{ "an older one", 5, 0 },
		{ "one too far ahead", 10 + 1000000, 0 },
		{ "a compressed body that does not inflate", 11, 1u << 31 },
	};
	for( const Case &c : cases ) {
		ASSERT_TRUE( SendRaw( &clientSocket, c.sequence, c.acknowledge, 100, Move() ) );
		Read();
		EXPECT_EQ( cl->UcmdReceived, received ) << c.what;
		EXPECT_EQ( cl->netchan.incomingSequence, 10 ) << c.what;
		EXPECT_EQ( cl->lastPacketReceivedTime, 10000u ) << c.what;
	}
}

// A flood cannot hold the server's frame: one read takes at most 1024 datagrams from a socket,
// the rest wait for the next. The flood is of the client's own datagrams that the server cannot
// read, each counted as it is read, in a receive buffer as large as the system allows (one that
// holds fewer than the bound shows less).
TEST_F( SvPackets, AFloodIsReadAtMostAThousandDatagramsAFrame ) {
	const int size = 8 << 20;
	ASSERT_EQ( setsockopt( svs.socket_udp.handle, SOL_SOCKET, SO_RCVBUF, &size, sizeof( size ) ), 0 );
	Deliver( 10, std::string( 1, (char)clc_nop ) );
	const std::string garbage( 1, (char)0x6e );
	for( int i = 0; i < 1100; i++ )
		ASSERT_TRUE( Send( &clientSocket, 11, garbage ) );
	SV_ReadPackets();
	const unsigned first = cl->illegibleMessages;
	EXPECT_GT( first, 0u );
	EXPECT_LE( first, 1024u );
	SV_ReadPackets();
	EXPECT_TRUE( first < 1024 || cl->illegibleMessages > first ) << "the rest is read in the next frame";
	EXPECT_EQ( cl->netchan.incomingSequence, 10 );
}

// An idle server's wait that saw no datagram spares the next read of the network sockets, and
// only that one: a datagram that came after the wait is read in the next frame.
TEST_F( SvPackets, AQuietWaitSparesOneReadOfTheNetworkAndNoMore ) {
	svs.realtime = 10000;
	ASSERT_TRUE( Send( &clientSocket, 10, Move() ) );
	ASSERT_TRUE( Readable() );
	svs.udpQuiet = true;
	SV_ReadPackets();
	EXPECT_EQ( cl->netchan.incomingSequence, 0 );
	SV_ReadPackets();
	EXPECT_EQ( cl->netchan.incomingSequence, 10 );
}

// A datagram too long for any message is an error the operator hears of (said at most once a
// second for the whole process: this is the only test that sends one); what comes after it is
// read as ever.
TEST_F( SvPackets, AnOversizedDatagramIsReportedAndWhatFollowsIsRead ) {
	PrintCapture capture;
	ASSERT_TRUE( SendRaw( &clientSocket, 10, 0, 100, std::string( MAX_MSGLEN, (char)clc_nop ) ) );
	Deliver( 11, Move() );
	EXPECT_NE( capture.Text().find( "NET_GetPacket: Error: " ), std::string::npos ) << capture.Text();
	EXPECT_EQ( cl->netchan.incomingSequence, 11 );
}

// A slot that is free, or being freed, is no one's: a datagram of its address and qport is
// neither read nor taken by its channel.
TEST_F( SvPackets, TheDatagramsOfAFreeOrFreeingSlotAreNoOnes ) {
	for( const sv_client_state_t state : { CS_ZOMBIE, CS_FREE } ) {
		SCOPED_TRACE( state );
		Connect( CS_SPAWNED );
		svs.realtime = 10000;
		Deliver( 10, Move() );
		const unsigned received = cl->UcmdReceived;
		cl->state = state;
		svs.realtime += 100;
		Deliver( 11, Move() );
		EXPECT_EQ( cl->netchan.incomingSequence, 10 );
		EXPECT_EQ( cl->lastPacketReceivedTime, 10000u );
		EXPECT_EQ( cl->UcmdReceived, received );
	}
}

}  // namespace
