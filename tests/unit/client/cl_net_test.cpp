// The network frame: which sequenced packets are read, the server time-out, and a whole message
// from the server's channel to the parser.
#include <gtest/gtest.h>

#include "unit/client/cl_test_env.h"

namespace {

using testsupport::ClCommand;
using testsupport::ClTestEnv;

class ClNet : public ::testing::Test {
protected:
	ClTestEnv env;
	netchan_t serverChannel = {};

	void SetUp() override {
		env.ConnectTo( CLSTATE_CONNECTED );
		const netadr_t client = ClTestEnv::ClientUdpAddress();
		Netchan_Setup( &serverChannel, &env.ServerSocket(), &client, 0 );
		Cvar_Set( "cl_timeout", "1" );
	}
	// Sends a message as the server's channel does and runs the client's packet reading.
	void FromServer( const std::string &body ) {
		uint8_t data[MAX_MSGLEN];
		msg_t msg;
		MSG_Init( &msg, data, sizeof( data ) );
		MSG_WriteData( &msg, body.data(), body.size() );
		Netchan_Transmit( &serverChannel, &msg );
		ReadAfterArrival();
	}
	static void ReadAfterArrival() {
		std::this_thread::sleep_for( std::chrono::milliseconds( 20 ) );
		CL_ReadPackets();
	}
	static std::string ServerCommand( int number, const std::string &text ) {
		uint8_t data[MAX_MSGLEN];
		msg_t msg;
		MSG_Init( &msg, data, sizeof( data ) );
		MSG_WriteByte( &msg, svc_servercmd );
		MSG_WriteLong( &msg, number );
		MSG_WriteString( &msg, text.c_str() );
		return std::string( (const char *)msg.data, msg.cursize );
	}
	// The connection ended by the time-out, with its message and the box of its drop reason.
	static void ExpectTimedOut( PrintCapture &out, const char *dropreason ) {
		EXPECT_EQ( cls.state, CLSTATE_DISCONNECTED );
		EXPECT_NE( out.Text().find( "\nServer connection timed out.\n" ), std::string::npos );
		const std::vector<ClCommand> run = ClTestEnv::TakeCaptured();
		ASSERT_FALSE( run.empty() );
		EXPECT_EQ( run.back(), ( ClCommand{ "menu_open", "connfailed", "dropreason", dropreason, "servername",
			"127.0.0.1", "droptype", "0", "rejectmessage", "Connection timed out" } ) );
	}
	// Raw bytes from the server's socket, or from another one of this host.
	void Raw( const std::string &bytes, const socket_t *from ) {
		const netadr_t client = ClTestEnv::ClientUdpAddress();
		NET_SendPacket( from, bytes.data(), bytes.size(), &client );
		ReadAfterArrival();
	}
};

TEST_F( ClNet, AServerMessageIsParsedAndCountsAsReception ) {
	cls.realtime = 500;
	FromServer( ServerCommand( 1, "cs 5 \"hello\"" ) );
	EXPECT_STREQ( cl.configstrings[5], "hello" );
	EXPECT_EQ( cls.last_packet_received_time, 500u );
}

TEST_F( ClNet, SequencedPacketsOutsideTheConnectionAreDropped ) {
	Cvar_Set( "developer", "1" );
	socket_t stranger = {};
	netadr_t any;
	NET_StringToAddress( "127.0.0.1", &any );
	NET_OpenSocket( &stranger, SOCKET_UDP, &any, true );

	struct Case {
		const char *what;
		clstate_t state;
		bool fromStranger;
		std::string bytes;
		const char *print;
	};
	const Case cases[] = {
		{ "not connected", CLSTATE_CONNECTING, false, std::string( 12, '\1' ), ": Not connected\n" },
		{ "a runt", CLSTATE_CONNECTED, false, std::string( 5, '\1' ), ": Runt packet\n" },
		{ "another sender", CLSTATE_CONNECTED, true, std::string( 12, '\1' ), ": Sequenced packet without connection\n" },
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		cls.state = c.state;
		PrintCapture out;
		Raw( c.bytes, c.fromStranger ? &stranger : &env.ServerSocket() );
		EXPECT_NE( out.Text().find( c.print ), std::string::npos ) << out.Text();
	}
	cls.state = CLSTATE_CONNECTED;
	cls.demo.playing = true;
	PrintCapture out;
	FromServer( ServerCommand( 1, "cs 6 \"never\"" ) );
	cls.demo.playing = false;
	EXPECT_STREQ( cl.configstrings[6], "" );
	EXPECT_EQ( out.Text().find( "Not connected" ), std::string::npos ) << "a demo's playback ignores it silently";
	NET_CloseSocket( &stranger );
}

TEST_F( ClNet, TheSixthFramePastTheTimeOutEndsTheConnection ) {
	env.ConnectTo( CLSTATE_ACTIVE );
	cls.last_packet_received_time = 100;
	cls.realtime = 1101;
	for( int i = 0; i < 3; i++ )
		CL_CheckTimeout();
	// packets come back for a moment: the count stays
	cls.last_packet_received_time = 1101;
	CL_CheckTimeout();
	EXPECT_EQ( cl.timeoutcount, 3 );
	cls.realtime = 2102;
	CL_CheckTimeout();
	CL_CheckTimeout();
	EXPECT_EQ( cls.state, CLSTATE_ACTIVE );
	PrintCapture out;
	CL_CheckTimeout();
	ExpectTimedOut( out, "2" );
}

// The server data restarts the connection's clock at 0: a server silent from that message on,
// while the client loads, still times out, with the box a time-out in the handshake shows.
TEST_F( ClNet, AServerSilentAfterItsServerDataTimesOut ) {
	env.ConnectTo( CLSTATE_HANDSHAKE );
	uint8_t data[MAX_MSGLEN];
	msg_t msg;
	MSG_Init( &msg, data, sizeof( data ) );
	MSG_WriteByte( &msg, svc_serverdata );
	MSG_WriteLong( &msg, APP_PROTOCOL_VERSION );
	MSG_WriteLong( &msg, 1234 );   // spawn count
	MSG_WriteShort( &msg, 50 );    // snapshot interval
	MSG_WriteString( &msg, "basezvr" );
	MSG_WriteString( &msg, "basezvr" );
	MSG_WriteShort( &msg, 0 );     // player slot
	MSG_WriteString( &msg, "The Halls" );
	MSG_WriteByte( &msg, 0 );      // flags
	MSG_WriteShort( &msg, 0 );     // no pure packs
	cls.realtime = 500;
	FromServer( std::string( (const char *)msg.data, msg.cursize ) );
	ASSERT_EQ( cls.state, CLSTATE_CONNECTED );
	ASSERT_EQ( cls.realtime, 0u ) << "the clock restarted";
	ClTestEnv::TakeCaptured();

	cls.realtime = 1002;   // past the one-second time-out
	PrintCapture out;
	for( int frame = 0; frame < 6 && cls.state != CLSTATE_DISCONNECTED; frame++ )
		CL_CheckTimeout();
	ExpectTimedOut( out, "0" );   // the box of a connection that failed
}

TEST_F( ClNet, NoTimeOutIsCountedBeforeTheHandshakeOrWithoutAPacket ) {
	struct Case {
		const char *what;
		clstate_t state;
		unsigned int received;
	};
	const Case cases[] = {
		{ "connecting", CLSTATE_CONNECTING, 100 },
		{ "a cinematic", CLSTATE_CINEMATIC, 100 },
		{ "no packet yet", CLSTATE_HANDSHAKE, 0 },
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		cls.state = c.state;
		cl.timeoutcount = 4;
		cls.last_packet_received_time = c.received;
		cls.realtime = 100000;
		CL_CheckTimeout();
		EXPECT_EQ( cl.timeoutcount, 0 );
	}
	cls.state = CLSTATE_CONNECTED;
}

TEST_F( ClNet, AStallOfTheWholeProgramIsNoServerSilence ) {
	cls.last_packet_received_time = 100;
	cls.realtime = 6000;
	CL_NetFrame( 5001, 5001 );
	EXPECT_EQ( cl.timeoutcount, 0 );
	EXPECT_EQ( cls.last_packet_received_time, 6000u );
}

}  // namespace

namespace {

TEST_F( ClNet, ATestsDelayHoldsAServerMessageBackUntilItsTime ) {
	CL_SetTestPacketDelay( 100 );
	cls.realtime = 500;
	FromServer( ServerCommand( 1, "cs 5 \"late\"" ) );
	EXPECT_STREQ( cl.configstrings[5], "" ) << "held back";
	cls.realtime = 599;
	CL_ReadPackets();
	EXPECT_STREQ( cl.configstrings[5], "" );
	cls.realtime = 600;
	CL_ReadPackets();
	EXPECT_STREQ( cl.configstrings[5], "late" ) << "read when its delay is over";
	CL_SetTestPacketDelay( 0 );
}

}  // namespace
