// The IRC binding with our IRC module layer: loading on the first connect, the commands and their
// messages, a refused connection, and a session with a loopback server that the test plays.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "qcommon/qcommon.h"
#include "support/modules/module_test_env.h"
#include "support/print_capture.h"

using testsupport::ModuleTestEnv;

namespace {

// A listening TCP socket on 127.0.0.1 and the one connection it accepts.
class LoopbackServer {
public:
	// Binds to port 0, so the system picks a free port, and getsockname reads back which one.
	// Since the socket already listens when the constructor ends, a client can complete its
	// connection before Accept is called, which lets a test connect and accept on one thread.
	LoopbackServer() {
		listener_ = socket( AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0 );
		sockaddr_in addr = {};
		addr.sin_family = AF_INET;
		addr.sin_addr.s_addr = htonl( INADDR_LOOPBACK );
		bind( listener_, (sockaddr *)&addr, sizeof( addr ) );
		listen( listener_, 1 );
		socklen_t len = sizeof( addr );
		getsockname( listener_, (sockaddr *)&addr, &len );
		port_ = ntohs( addr.sin_port );
	}
	// Closing the accepted connection is what the client notices as the server going away; closing
	// the listener makes later connects to the port fail.
	~LoopbackServer() {
		if( client_ >= 0 )
			close( client_ );
		close( listener_ );
	}
	int Port() const { return port_; }
	// Waits at most 5 s, so a client that does not connect fails the test instead of hanging it.
	// Meant for one call per server: a second would replace client_ without closing it.
	bool Accept() {
		pollfd pfd = { listener_, POLLIN, 0 };
		if( poll( &pfd, 1, 5000 ) != 1 )
			return false;
		client_ = accept( listener_, nullptr, nullptr );
		return client_ >= 0;
	}
	// MSG_NOSIGNAL turns a write to a closed connection into an error return; without it SIGPIPE
	// would end the test program.
	void Send( const std::string &text ) { send( client_, text.data(), text.size(), MSG_NOSIGNAL ); }
	// What the client sent until the text appears or 5 s pass.
	std::string ReadUntil( const std::string &wanted ) {
		// Searches all text received since the connection began, so something that came with an
		// earlier read is found without waiting. The caller gets the whole text, found or not, and
		// has to search it again.
		while( received_.find( wanted ) == std::string::npos ) {
			pollfd pfd = { client_, POLLIN, 0 };
			char buf[512];
			// The 5 s apply to each wait, so they start anew after every piece received.
			if( poll( &pfd, 1, 5000 ) != 1 )
				break;
			ssize_t got = recv( client_, buf, sizeof( buf ), 0 );
			// 0 means the client closed the connection and a negative value is an error; what came
			// before is still returned.
			if( got <= 0 )
				break;
			received_.append( buf, (size_t)got );
		}
		return received_;
	}

private:
	int listener_ = -1, client_ = -1, port_ = 0;
	std::string received_;
};

class IrcBinding : public ::testing::Test {
protected:
	// Without the module file in libs, the first connect has nothing to load.
	void Start( bool withModule = true ) {
		if( withModule ) {
			ASSERT_TRUE( ModuleTestEnv::CopyModule( "irc_x86_64.so", env.Install() + "/libs/irc_x86_64.so" ) );
		}
		env.Start();
		Cmd_AddCommand( "irc_connect", Irc_Connect_f );
		Cmd_AddCommand( "irc_disconnect", Irc_Disconnect_f );
	}
	void TearDown() override {
		// The command irc_unload exists while the module is loaded, so it tells whether there is
		// anything left to unload, also after a test that unloaded the module itself.
		if( Cmd_Exists( "irc_unload" ) )
			Irc_UnloadLibrary();
	}
	static std::string Run( const std::string &line ) {
		PrintCapture capture;
		Cmd_ExecuteString( line.c_str() );
		return capture.Text();
	}
	// Reads the flag through the dynvar instead of Irc_IsConnected. The tests also call it after
	// the module is unloaded, so the variable has to outlive the module.
	static bool Connected() {
		void *value = nullptr;
		Dynvar_GetValue( Dynvar_Lookup( "irc_connected" ), &value );
		return *(const int32_t *)value != 0;
	}
	// Stands in for the main loop: the tests call the frametick listeners by hand to let received
	// messages take effect.
	static void Frame() {
		static uint64_t frame;
		Dynvar_CallListeners( Dynvar_Lookup( "frametick" ), &frame );
	}

	ModuleTestEnv env;
};

TEST_F( IrcBinding, CommandsBeforeTheModuleIsLoaded ) {
	Start( false );
	struct Case { const char *line, *printed; };
	const Case cases[] = {
		{ "irc_disconnect", "IRC module not loaded. Connect first.\n" },
		{ "irc_connect a b c", "usage: irc_connect [<server>] [<port>]\n" },
		{ "irc_connect", "Loading IRC module... Not found.\n" },
	};
	for( const Case &c : cases )
		EXPECT_EQ( Run( c.line ), c.printed ) << c.line;
	// The history functions have to give empty answers while no module is there to ask.
	EXPECT_FALSE( Irc_IsConnected() );
	EXPECT_EQ( Irc_HistorySize(), 0u );
	EXPECT_EQ( Irc_HistoryTotalSize(), 0u );
	EXPECT_EQ( Irc_GetHistoryHeadNode(), nullptr );
	EXPECT_EQ( Irc_GetHistoryNodeLine( nullptr ), nullptr );
}

TEST_F( IrcBinding, RefusedConnectionsAreReportedCleanly ) {
	Start();
	std::string printed = Run( "irc_connect" );
	EXPECT_NE( printed.find( "Loading IRC module... Success.\n" ), std::string::npos ) << printed;
	// The server name is empty here, which leaves the two spaces after "to".
	EXPECT_NE( printed.find( "Could not connect to  (no IRC server set in irc_server).\n" ), std::string::npos ) << printed;

	int closedPort;
	{
		// The inner block ends the server's life but keeps its port number, so the connect below
		// meets a port where nobody listens.
		LoopbackServer gone;
		closedPort = gone.Port();
	}
	printed = Run( "irc_connect 127.0.0.1 " + std::to_string( closedPort ) );
	// Compared as a whole: the module stayed loaded after the failed connect, so no loading
	// message may appear again.
	EXPECT_EQ( printed, "Could not connect to 127.0.0.1 (Connection refused).\n" );
	EXPECT_FALSE( Connected() );
	EXPECT_EQ( Run( "irc_disconnect" ), "Not connected.\n" );

	EXPECT_EQ( Run( "irc_unload" ), "IRC module unloaded.\n" );
	EXPECT_FALSE( Cmd_Exists( "irc_unload" ) );
	EXPECT_EQ( Run( "irc_disconnect" ), "IRC module not loaded. Connect first.\n" );
}

TEST_F( IrcBinding, SessionWithALoopbackServer ) {
	Start();
	LoopbackServer server;
	// Has to be set before the connect, because the nick is sent as the session opens.
	Cvar_Set( "irc_nick", "tester" );
	Run( "irc_connect 127.0.0.1 " + std::to_string( server.Port() ) );
	ASSERT_TRUE( Connected() );
	EXPECT_TRUE( Irc_IsConnected() );
	ASSERT_TRUE( server.Accept() );
	// Waiting for USER and then looking for NICK also checks that NICK came no later.
	EXPECT_NE( server.ReadUntil( "USER" ).find( "NICK tester\r\n" ), std::string::npos );

	EXPECT_EQ( Run( "irc_connect elsewhere" ), "Already connected.\n" );
	// The refused connect must not have stored its argument as the server.
	EXPECT_STREQ( Cvar_String( "irc_server" ), "127.0.0.1" );

	server.Send( "PING :token\r\n:bob!b@host PRIVMSG #chat :hello\x07 there\r\n:srv 001 tester :Welcome\r\n" );
	// Up to 100 rounds of 10 ms, so about a second for the messages to arrive.
	for( int i = 0; i < 100 && !Irc_HistorySize(); i++ ) {
		usleep( 10000 );
		Frame();
	}
	EXPECT_NE( server.ReadUntil( "PONG" ).find( "PONG :token\r\n" ), std::string::npos );
	ASSERT_EQ( Irc_HistorySize(), 1u );
	// Of the three lines sent, the PRIVMSG alone enters the history. Its control character 0x07
	// becomes a space, hence two spaces before "there".
	EXPECT_STREQ( Irc_GetHistoryNodeLine( Irc_GetHistoryHeadNode() ), "<bob> hello  there" );
	EXPECT_EQ( Irc_GetNextHistoryNode( Irc_GetHistoryHeadNode() ), nullptr );

	EXPECT_EQ( Run( "irc_disconnect" ), "" );
	EXPECT_FALSE( Connected() );
	EXPECT_NE( server.ReadUntil( "QUIT" ).find( "QUIT" ), std::string::npos );
}

TEST_F( IrcBinding, ServerClosingTheConnectionEndsTheSession ) {
	Start();
	auto server = std::make_unique<LoopbackServer>();
	Run( "irc_connect 127.0.0.1 " + std::to_string( server->Port() ) );
	ASSERT_TRUE( server->Accept() );
	ASSERT_TRUE( Connected() );
	// Destroys the server in mid-test, which is why it is held by pointer. The connection was
	// accepted first, so this ends a running session.
	server.reset();
	for( int i = 0; i < 100 && Connected(); i++ ) {
		usleep( 10000 );
		Frame();
	}
	EXPECT_FALSE( Connected() );
	// the module can connect again afterwards
	LoopbackServer again;
	Run( "irc_connect 127.0.0.1 " + std::to_string( again.Port() ) );
	// No Accept is needed: the system completes the connection while it waits in the listener's
	// queue.
	EXPECT_TRUE( Connected() );
}

TEST_F( IrcBinding, QuitWhileConnectedUnloadsTheModule ) {
	Start();
	LoopbackServer server;
	Run( "irc_connect 127.0.0.1 " + std::to_string( server.Port() ) );
	ASSERT_TRUE( server.Accept() );
	ASSERT_TRUE( Connected() );

	PrintCapture capture;
	Dynvar_CallListeners( Dynvar_Lookup( "quit" ), nullptr );
	EXPECT_NE( capture.Text().find( "IRC module unloaded.\n" ), std::string::npos );
	EXPECT_FALSE( Connected() );
	EXPECT_FALSE( Cmd_Exists( "irc_unload" ) );
	// What was sent before the client closed its end can still be read here, so QUIT arrives even
	// though the module is gone.
	EXPECT_NE( server.ReadUntil( "QUIT" ).find( "QUIT" ), std::string::npos );
}

}  // namespace
