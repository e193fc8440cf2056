// Connectionless packets by the client's state and their sender: handshake answers, rejects,
// prints, the listen server's commands, and the answers to pings and echoes.
#include <gtest/gtest.h>

#include "unit/client/cl_test_env.h"

namespace {

using testsupport::ClCommand;
using testsupport::ClTestEnv;

// Hands single connectionless packets to the client and checks how it treats them by its state,
// the sender's address and the socket they came in on. Waiting puts the client in a chosen state
// towards the test's server, then a packet is delivered with the server or a stranger as its
// sender. The results are read from the global client state, the printed text, the captured
// commands and the answers received by the server socket.
class ClConnectionless : public ::testing::Test {
protected:
	ClTestEnv env;

	// The address just labels a packet's sender. It shares neither host nor port with the test's
	// server, and one print test also uses it as the rcon address.
	netadr_t Stranger() const {
		netadr_t a;
		NET_StringToAddress( "127.0.0.9:5555", &a );
		return a;
	}
	// The client waits for the test's server in the given state.
	void Waiting( clstate_t state ) {
		// The connect fills in the server's address, which the channel setup then uses, so it
		// comes first. The state is overwritten last, because connecting sets its own, and the
		// copy held by the common code is kept equal to it.
		CL_Connect( "127.0.0.1", SOCKET_UDP, &env.ServerAddress() );
		Netchan_Setup( &cls.netchan, cls.socket, &cls.serveraddress, Netchan_GamePort() );
		cls.state = state;
		Com_SetClientState( state );
	}
	void FromServer( const std::string &text ) { ClTestEnv::Connectionless( &cls.socket_udp, env.ServerAddress(), text ); }
};

// Each answer is tied to a state and to the server's address. A challenge or a reject counts just
// while connecting, and a client_connect moves that state on to the handshake; the other rows
// leave the state as it was.
TEST_F( ClConnectionless, HandshakeAnswersCountOnlyFromTheServerWhileConnecting ) {
	struct Case {
		const char *what;
		clstate_t state;
		bool fromServer;
		const char *packet;
		const char *print;       // expected in the output
		clstate_t after;
	};
	// The texts about a wrong sender stop before the expected address, since that belongs to the
	// test's own socket.
	const Case cases[] = {
		{ "challenge", CLSTATE_CONNECTING, true, "challenge 77", "", CLSTATE_CONNECTING },
		{ "challenge from a stranger", CLSTATE_CONNECTING, false, "challenge 77",
			"challenge from a different address, ignored\nWas 127.0.0.9:5555 should have been ", CLSTATE_CONNECTING },
		{ "challenge too late", CLSTATE_HANDSHAKE, true, "challenge 77", "challenge packet while not connecting, ignored\n",
			CLSTATE_HANDSHAKE },
		{ "client_connect", CLSTATE_CONNECTING, true, "client_connect", "", CLSTATE_HANDSHAKE },
		{ "client_connect from a stranger", CLSTATE_CONNECTING, false, "client_connect",
			"client_connect from a different address.  Ignored.\nWas 127.0.0.9:5555 should have been ",
			CLSTATE_CONNECTING },
		{ "client_connect twice", CLSTATE_CONNECTED, true, "client_connect", "Dup connect received.  Ignored.\n",
			CLSTATE_CONNECTED },
		{ "client_connect too early", CLSTATE_GETTICKET, true, "client_connect",
			"client_connect packet while not connecting.  Ignored.\n", CLSTATE_GETTICKET },
		{ "reject from a stranger", CLSTATE_CONNECTING, false, "reject\n0\n0\nno",
			"reject from a different address, ignored\n", CLSTATE_CONNECTING },
		{ "reject too late", CLSTATE_HANDSHAKE, true, "reject\n0\n0\nno", "reject packet while not connecting, ignored\n",
			CLSTATE_HANDSHAKE },
		{ "an unknown word", CLSTATE_CONNECTING, true, "hello there", "Unknown connectionless packet from ",
			CLSTATE_CONNECTING },
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		Waiting( c.state );
		// Throws away packets still waiting from the setup or an earlier row.
		env.Received( 20 );
		PrintCapture out;
		const netadr_t from = c.fromServer ? env.ServerAddress() : Stranger();
		ClTestEnv::Connectionless( &cls.socket_udp, from, c.packet );
		EXPECT_NE( out.Text().find( c.print ), std::string::npos ) << out.Text();
		EXPECT_EQ( cls.state, c.after );
	}
}

// The answer repeats the server's number, here 4242, along with the client's game port and its
// userinfo in quotes.
TEST_F( ClConnectionless, TheChallengeIsAnsweredWithTheConnectPacket ) {
	Waiting( CLSTATE_CONNECTING );
	// Set by hand, so that the cleared flag below proves the packet took care of the change.
	userinfo_modified = true;
	FromServer( "challenge 4242" );
	const std::vector<std::string> sent = env.Received();
	// Stops the test here if nothing arrived, because the next check reads the first element.
	ASSERT_EQ( sent.size(), 1u );
	const std::string expected = "connect 15 " + std::to_string( Netchan_GamePort() ) + " 4242 \"" + Cvar_Userinfo() +
		"\" 0\n";
	EXPECT_EQ( sent[0], expected );
	EXPECT_FALSE( userinfo_modified ) << "the packet carries the whole userinfo";
	EXPECT_EQ( cls.challenge, 4242 );
}

TEST_F( ClConnectionless, ClientConnectSetsUpTheChannelAndAsksForTheGameState ) {
	Waiting( CLSTATE_CONNECTING );
	// Text from an earlier level that must be gone before the new game state arrives.
	Q_strncpyz( cl.configstrings[7], "stale", sizeof( cl.configstrings[7] ) );
	cls.rejected = true;   // an earlier reject that allowed reconnecting
	FromServer( "client_connect" );
	EXPECT_FALSE( cls.rejected );
	EXPECT_EQ( cls.state, CLSTATE_HANDSHAKE );
	EXPECT_TRUE( NET_CompareAddress( &cls.netchan.remoteAddress, &env.ServerAddress() ) );
	EXPECT_EQ( ClTestEnv::QueuedCommands(), ( std::vector<std::string>{ "new" } ) );
	EXPECT_STREQ( cl.configstrings[7], "" );
	// Zero stands for no packet yet, and the time-out check counts nothing while the time is zero,
	// so the handshake has to set it.
	EXPECT_NE( cls.last_packet_received_time, 0u ) << "a server silent from here on times out";
}

// The shown text is the first 76 characters and three dots, 79 in all. The same shortened text is
// stored, printed and passed to the menu.
TEST_F( ClConnectionless, ALongRejectShowsItsStartAndThreeDots ) {
	Waiting( CLSTATE_CONNECTING );
	const std::string text( 100, 'r' );
	PrintCapture out;
	// The lines after the word are the type, the reconnect flag and the message. Type 1 is kept as
	// it is, and flag 0 ends the attempt and opens the menu.
	FromServer( "reject\n1\n0\n" + text + "\n" );
	const std::string shown = std::string( 76, 'r' ) + "...";
	EXPECT_STREQ( cls.rejectmessage, shown.c_str() );
	EXPECT_EQ( cls.rejecttype, 1 );
	EXPECT_NE( out.Text().find( "Connection refused: " + shown + "\nAutomatic reconnecting not allowed.\n" ),
		std::string::npos ) << out.Text();
	EXPECT_EQ( cls.state, CLSTATE_DISCONNECTED );
	const std::vector<ClCommand> run = ClTestEnv::TakeCaptured();
	ASSERT_FALSE( run.empty() );
	EXPECT_EQ( run.back(), ( ClCommand{ "menu_open", "connfailed", "dropreason", "0", "servername", "127.0.0.1",
		"droptype", "1", "rejectmessage", shown } ) );
}

// With the flag at 1 the refusal is printed and remembered, but the client stays in the connecting
// state. The type 9 is out of the known range and is stored as 0.
TEST_F( ClConnectionless, ARejectThatAllowsReconnectingKeepsAsking ) {
	Waiting( CLSTATE_CONNECTING );
	PrintCapture out;
	FromServer( "reject\n9\n1\nServer is full\n" );
	EXPECT_NE( out.Text().find( "Connection refused: Server is full\nAutomatic reconnecting allowed.\n" ),
		std::string::npos ) << out.Text();
	EXPECT_EQ( cls.state, CLSTATE_CONNECTING );
	EXPECT_TRUE( cls.rejected );
	EXPECT_EQ( cls.rejecttype, 0 ) << "an unknown type is the general one";
	EXPECT_STREQ( cls.rejectmessage, "Server is full" );
}

// A matching server address is not enough: the first row comes from the server but is refused,
// because the client is disconnected. The rcon address is accepted even then.
TEST_F( ClConnectionless, PrintsComeOnlyFromTheServerOrTheRconAddress ) {
	struct Case {
		const char *what;
		clstate_t state;
		bool fromServer;
		const char *rconAddress;
		bool shown;
	};
	const Case cases[] = {
		{ "the server, before a connection exists", CLSTATE_DISCONNECTED, true, "", false },
		{ "the server, while connecting", CLSTATE_CONNECTING, true, "", true },
		{ "a stranger", CLSTATE_ACTIVE, false, "", false },
		{ "the rcon address", CLSTATE_DISCONNECTED, false, "127.0.0.9:5555", true },
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		Waiting( c.state );
		Cvar_Set( "rcon_address", c.rconAddress );
		// The parsed address is set together with the cvar, so that text and address agree in each
		// row.
		NET_StringToAddress( c.rconAddress, &cls.rconaddress );
		PrintCapture out;
		ClTestEnv::Connectionless( &cls.socket_udp, c.fromServer ? env.ServerAddress() : Stranger(), "print\nhello rcon\n" );
		EXPECT_EQ( out.Text().find( "hello rcon\n" ) != std::string::npos, c.shown ) << out.Text();
		// The two checks are opposites: a packet is either shown without the warning or refused
		// with it.
		EXPECT_EQ( out.Text().find( "Print packet from unknown host, ignored\n" ) != std::string::npos, !c.shown );
	}
}

TEST_F( ClConnectionless, CommandsAreTakenOnlyFromTheListenServerInThisProcess ) {
	netadr_t loopback, local;
	NET_InitAddress( &loopback, NETADDR_LOOPBACK );
	NET_StringToAddress( "127.0.0.1:44400", &local );
	// Another test may have left the loopback socket open, and it is not opened a second time.
	if( !cls.socket_loopback.open )
		NET_OpenSocket( &cls.socket_loopback, SOCKET_LOOPBACK, &loopback, false );

	PrintCapture out;
	// The sender is an address of this machine, but the packet came in over UDP and is refused. A
	// local address alone does not give the right to run commands.
	ClTestEnv::Connectionless( &cls.socket_udp, local, "cmd\nprobe from udp" );
	EXPECT_NE( out.Text().find( "Command packet from remote host, ignored\n" ), std::string::npos );
	// Now it arrives on the loopback socket, and the text after the first line is run as a
	// command.
	ClTestEnv::Connectionless( &cls.socket_loopback, loopback, "cmd\nprobe from loopback" );
	EXPECT_EQ( ClTestEnv::TakeCaptured(), ( std::vector<ClCommand>{ { "probe", "from", "loopback" } } ) );
}

// Pings and echoes draw on one allowance: the ping and four echoes make five answers, the next
// echo in the same second gets none, and after 1000 ms answers go out again. An echo returns just
// its argument, a ping returns its arguments after ack.
TEST_F( ClConnectionless, PingsAndEchoesAreAnsweredAFewTimesASecondPerHost ) {
	const netadr_t &server = env.ServerAddress();
	ClTestEnv::Connectionless( &cls.socket_udp, server, "ping one two" );
	EXPECT_EQ( env.Received(), ( std::vector<std::string>{ "ack one two" } ) );

	for( int i = 0; i < 4; i++ )
		ClTestEnv::Connectionless( &cls.socket_udp, server, "echo word" );
	EXPECT_EQ( env.Received().size(), 4u );
	ClTestEnv::Connectionless( &cls.socket_udp, server, "echo word" );
	EXPECT_TRUE( env.Received( 50 ).empty() ) << "the sixth answer within a second";

	ClTestEnv::Advance( 1000 );
	ClTestEnv::Connectionless( &cls.socket_udp, server, "echo word" );
	EXPECT_EQ( env.Received(), ( std::vector<std::string>{ "word" } ) );
}

// The same packet in the same state would otherwise start the handshake, so the playing demo is
// what makes the difference.
TEST_F( ClConnectionless, WhileADemoPlaysHandshakeAnswersAreIgnored ) {
	Waiting( CLSTATE_CONNECTING );
	cls.demo.playing = true;
	FromServer( "client_connect" );
	// The flag is global and is cleared right after the packet, so that nothing later runs as demo
	// playback.
	cls.demo.playing = false;
	EXPECT_EQ( cls.state, CLSTATE_CONNECTING );
}

}  // namespace
