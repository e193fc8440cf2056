// What the client sends: the packet rate, the ring of reliable commands and the room they take,
// the handshake's send interval, the userinfo and the "cmd" command.
#include <gtest/gtest.h>

#include <cmath>

#include "unit/client/cl_test_env.h"

namespace {

using testsupport::ClDropError;
using testsupport::ClTestEnv;

TEST( ClPacketRate, TheIntervalFollowsPpsTheSnapshotsAndMultiview ) {
	struct Case {
		const char *what;
		float pps;
		bool multiview;
		unsigned int snapFrameTime;
		float interval;
	};
	// The interval is the shorter of 1000 / pps and the snapshot interval: 40 pps gives 25 ms,
	// which 20 ms snapshots cut to 20. A snapshot interval of 0 is left out, so 20 pps gives 50.
	// Snapshots of 1 ms do not lead to 1000 packets a second, as the rate stops at 62, about 16.1
	// ms. Multi-view uses 500 ms whatever the pps.
	const Case cases[] = {
		{ "40 pps against 50 ms snapshots", 40, false, 50, 25.0f },
		{ "never less often than the snapshots", 40, false, 20, 20.0f },
		{ "multi-view", 40, true, 50, 500.0f },
		{ "snapshots not known yet", 20, false, 0, 50.0f },
		{ "a server with 1 ms snapshots", 40, false, 1, 1000.0f / 62.0f },
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		EXPECT_FLOAT_EQ( CL_PacketIntervalMsec( c.pps, c.multiview, c.snapFrameTime ), c.interval );
	}
}

TEST( ClPacketRate, WholeMillisecondsGoAndTheFractionIsCarried ) {
	// The caller keeps both values between calls: the time of the last packet and the fraction of
	// a millisecond carried over.
	unsigned int last = 0;
	float rounding = 0;
	EXPECT_FALSE( CL_PacketIntervalReached( 24, 25.0f, &last, &rounding ) );
	EXPECT_TRUE( CL_PacketIntervalReached( 25, 25.0f, &last, &rounding ) );
	EXPECT_EQ( last, 25u );

	// a clock that went back pulls the last packet time with it
	last = 500;
	// This call moves last from 500 to 100, so 125 is exactly one interval later. Without that,
	// nothing would go out until 525.
	EXPECT_FALSE( CL_PacketIntervalReached( 100, 25.0f, &last, &rounding ) );
	EXPECT_TRUE( CL_PacketIntervalReached( 125, 25.0f, &last, &rounding ) );

	// 30 packets a second at 33.3 ms, the calls once a millisecond
	last = 0;
	rounding = 0;
	int sent = 0;
	unsigned int previous = 0;
	for( unsigned int t = 1; t <= 1000; t++ ) {
		// Whole steps of 33 and 34 ms have to average 33.3. Rounding every step up to 34 would
		// allow only 29 packets, since 30 of them need 1020 ms.
		if( CL_PacketIntervalReached( t, 1000.0f / 30.0f, &last, &rounding ) ) {
			EXPECT_GE( t - previous, 33u );
			previous = t;
			sent++;
		}
	}
	EXPECT_EQ( sent, 30 );
}

class ClSend : public ::testing::Test {
protected:
	ClTestEnv env;
	// Uncompressed packets let a test search for a command's text in what the server socket
	// received. The environment is a member, so the client is already started here.
	void SetUp() override { Cvar_Set( "cl_compresspackets", "0" ); }
};

TEST_F( ClSend, APpsOutOfRangeIsReset ) {
	env.ConnectTo( CLSTATE_ACTIVE );
	// One value below the accepted range and one above it.
	for( const char *pps : { "10", "100" } ) {
		SCOPED_TRACE( pps );
		Cvar_Set( "cl_pps", pps );
		PrintCapture out;
		// The result does not matter here; the call checks cl_pps on the way and sets it back.
		CL_MaxPacketsReached();
		EXPECT_NE( out.Text().find( "'cl_pps' value is out of valid range, resetting to default\n" ), std::string::npos );
		EXPECT_STREQ( Cvar_String( "cl_pps" ), "40" );
	}
}

TEST_F( ClSend, The65thUnconfirmedCommandEndsTheConnection ) {
	env.ConnectTo( CLSTATE_ACTIVE );
	for( int i = 0; i < CL_MAX_RELIABLE_COMMANDS; i++ )
		CL_AddReliableCommand( "say hi" );
	EXPECT_EQ( cls.reliable_sequence, 64u );
	CL_AddReliableCommand( "" );   // nothing to queue
	EXPECT_EQ( cls.reliable_sequence, 64u );
	// A command's slot is its number & 63, so number 65 would land in slot 1 and overwrite command
	// 1, which the server has not confirmed yet.
	EXPECT_EQ( ClDropError( [] { CL_AddReliableCommand( "say hi" ); } ), "Client command overflow 64 64" );
}

TEST_F( ClSend, UnconfirmedCommandsGoAgainAsFarAsTheMessageHasRoom ) {
	env.ConnectTo( CLSTATE_ACTIVE );
	// The longest text that leaves room for the terminator, so that 64 of them cannot fit into one
	// message.
	const std::string text( CL_MAX_RELIABLE_CHARS - 1, 'c' );
	for( int i = 0; i < CL_MAX_RELIABLE_COMMANDS; i++ )
		CL_AddReliableCommand( text.c_str() );

	uint8_t data[MAX_MSGLEN];
	msg_t msg;
	MSG_Init( &msg, data, sizeof( data ) );
	CL_UpdateClientCommandsToServer( &msg );
	// Numbering starts at 1 and nothing is confirmed, so the last number sent is also the count of
	// commands that fitted.
	const unsigned int fit = cls.reliable_sent;
	EXPECT_GT( fit, 0u );
	EXPECT_LT( fit, 64u );
	EXPECT_LE( msg.cursize, msg.maxsize );

	// nothing was confirmed: the next message starts again from the first
	MSG_Clear( &msg );
	CL_UpdateClientCommandsToServer( &msg );
	EXPECT_EQ( cls.reliable_sent, fit );

	// Confirming the first batch moves the start to fit + 1. All texts have the same length, so
	// another fit commands go in, unless the 64th comes first.
	cls.reliable_acknowledge = fit;
	MSG_Clear( &msg );
	CL_UpdateClientCommandsToServer( &msg );
	EXPECT_EQ( cls.reliable_sent, std::min( 64u, 2 * fit ) );
	MSG_BeginReading( &msg );
	EXPECT_EQ( MSG_ReadByte( &msg ), clc_clientcommand );
	EXPECT_EQ( (unsigned int)MSG_ReadLong( &msg ), fit + 1 );
	EXPECT_EQ( MSG_ReadString( &msg ), text );
}

TEST_F( ClSend, BeforeTheActiveStateTheClientAnswersAtMostEvery100Ms ) {
	env.ConnectTo( CLSTATE_HANDSHAKE );
	CL_AddReliableCommand( "new" );
	cls.realtime = 1000;
	// Only 50 ms have passed, so the first call sends nothing, while true skips the wait.
	cls.last_packet_sent_time = 950;
	CL_SendMessagesToServer( false );
	EXPECT_TRUE( env.Received( 50 ).empty() );
	CL_SendMessagesToServer( true );
	EXPECT_EQ( env.Received().size(), 1u ) << "sent at once when asked";

	// The forced packet went out at 1000, so 1100 is exactly 100 ms later and 1101 is the first
	// time that counts.
	cls.realtime = 1100;
	CL_SendMessagesToServer( false );
	EXPECT_TRUE( env.Received( 50 ).empty() ) << "100 ms are not more than 100 ms";
	cls.realtime = 1101;
	CL_SendMessagesToServer( false );
	const std::vector<std::string> sent = env.Received();
	ASSERT_EQ( sent.size(), 1u );
	EXPECT_NE( sent[0].find( "new" ), std::string::npos ) << "unconfirmed commands go again";

	for( clstate_t state : { CLSTATE_DISCONNECTED, CLSTATE_CONNECTING, CLSTATE_CINEMATIC } ) {
		cls.state = state;
		CL_SendMessagesToServer( true );
		EXPECT_TRUE( env.Received( 30 ).empty() ) << state;
	}
	cls.state = CLSTATE_HANDSHAKE;
}

TEST_F( ClSend, MessagesLongerThan60BytesAreCompressed ) {
	env.ConnectTo( CLSTATE_CONNECTED );
	struct Case {
		const char *level;
		size_t length;
		bool compressed;
	};
	// Level 1 compresses by length, level 2 compresses the short message as well and level 0
	// leaves even the long one alone.
	const Case cases[] = { { "1", 200, true }, { "1", 20, false }, { "2", 20, true }, { "0", 200, false } };
	for( const Case &c : cases ) {
		SCOPED_TRACE( std::string( c.level ) + " " + std::to_string( c.length ) );
		Cvar_Set( "cl_compresspackets", c.level );
		uint8_t data[MAX_MSGLEN];
		msg_t msg;
		MSG_Init( &msg, data, sizeof( data ) );
		MSG_WriteString( &msg, std::string( c.length, 'a' ).c_str() );
		CL_Netchan_Transmit( &msg );
		const std::vector<std::string> sent = env.Received();
		// The packet starts with two longs, low byte first, so byte 7 is the top byte of the
		// second one.
		ASSERT_EQ( sent.size(), 1u );
		// the top bit of the acknowledge long marks a compressed body
		EXPECT_EQ( ( (uint8_t)sent[0][7] & 0x80 ) != 0, c.compressed );
	}
}

TEST_F( ClSend, AChangedUserinfoGoesWithTheNextActivePacket ) {
	env.ConnectTo( CLSTATE_ACTIVE );
	userinfo_modified = true;
	CL_SendMessagesToServer( true );
	EXPECT_FALSE( userinfo_modified );
	// Sending does not take the command out of the ring. It stays queued until the server
	// acknowledges it, which is why it can be read here.
	EXPECT_EQ( ClTestEnv::QueuedCommands(), ( std::vector<std::string>{ std::string( "usri \"" ) + Cvar_Userinfo() + "\"" } ) );
}

TEST_F( ClSend, CmdForwardsItsTextOnlyWhenConnected ) {
	{
		PrintCapture out;
		Cbuf_AddText( "cmd say hello there\n" );
		Cbuf_Execute();
		EXPECT_NE( out.Text().find( "Can't \"cmd\", not connected\n" ), std::string::npos );
	}
	env.ConnectTo( CLSTATE_CONNECTED );
	// The cmd without arguments in the middle adds nothing, so two commands are queued and not
	// three.
	Cbuf_AddText( "cmd say hello there\ncmd\ncmd score\n" );
	Cbuf_Execute();
	EXPECT_EQ( ClTestEnv::QueuedCommands(), ( std::vector<std::string>{ "say hello there", "score" } ) );
}

}  // namespace
