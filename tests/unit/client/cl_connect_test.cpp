// The "connect" command with its link forms, challenge resends, the automatic local connection,
// reconnects, "next", disconnects with their connect-failure menu, and the remote console.
#include <gtest/gtest.h>

#include "unit/client/cl_test_env.h"

namespace {

using testsupport::ClTestEnv;
using testsupport::ClCommand;

// Drives the client's connection code by console lines and direct calls, then checks the global
// client state, cvars, printed text, captured commands and the packets that reached the test's
// server socket. A test usually brings the client into a state, with connect or env.ConnectTo,
// triggers one event and reads the results. Reading captured commands or received packets also
// removes them, so a later read sees just what came since, and the order of reads matters. Much of
// the state lives in globals such as cls, cl and the cvars, so steps within a test build on each
// other.
class ClConnect : public ::testing::Test {
protected:
	ClTestEnv env;

	// The newline ends the command in the buffer, and the buffer is executed before returning, so
	// a test can check the effects on its next line.
	static void Run( const std::string &line ) {
		Cbuf_AddText( ( line + "\n" ).c_str() );
		Cbuf_Execute();
	}
	static std::string ServerAddressText() { return NET_AddressToString( &cls.serveraddress ); }
};

TEST_F( ClConnect, ArgumentsGiveTheAddressPasswordAndAutowatchName ) {
	struct Case {
		const char *what, *argument, *address, *password, *autowatch;
	};
	const Case cases[] = {
		{ "a long link with a trailing slash", "Ardvex15://127.0.0.1:44400/", "127.0.0.1:44400", "", "" },
		{ "a short link", "Ardvex://127.0.0.1:44400", "127.0.0.1:44400", "", "" },
		{ "any case, the server port by default", "aRdVeX://127.0.0.2", "127.0.0.2:44400", "", "" },
		{ "password, host and player", "secret@127.0.0.3#^1Bob", "127.0.0.3:44400", "secret", "Bob" },
		{ "a link's path is dropped", "Ardvex://127.0.0.4:27000/some/path", "127.0.0.4:27000", "", "" },
		{ "a plain address", "127.0.0.5:1234", "127.0.0.5:1234", "", "" },
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		// The cvar outlives a row, so it is set again here; otherwise the fourth row's password
		// could decide what the fifth one finds.
		Cvar_Set( "password", "" );
		// The quotes keep the whole link one argument, since connect refuses more than one.
		Run( std::string( "connect \"" ) + c.argument + "\"" );
		EXPECT_EQ( cls.state, CLSTATE_CONNECTING );
		EXPECT_EQ( ServerAddressText(), c.address );
		EXPECT_EQ( cls.servertype, SOCKET_UDP );
		// The socket pointer must agree with servertype, as it selects which of the client's
		// sockets carries the connection.
		EXPECT_EQ( cls.socket, &cls.socket_udp );
		EXPECT_STREQ( Cvar_String( "password" ), c.password );
		EXPECT_STREQ( Cvar_String( "autowatch" ), c.autowatch );
	}
}

TEST_F( ClConnect, ADemoLinkPlaysTheDemoFromTheWeb ) {
	const std::pair<const char *, const char *> cases[] = {
		{ "Ardvex://http://example.invalid/demos/final.AD15", "http://example.invalid/demos/final.AD15" },
		{ "Ardvex15://example.invalid/x.ad15", "http://example.invalid/x.ad15" },
	};
	// The demo command is recorded as a list of its words, name first, which lets the test compare
	// the exact address handed over.
	ClTestEnv::CaptureCommand( "demo" );
	for( const auto &c : cases ) {
		SCOPED_TRACE( c.first );
		Run( std::string( "connect \"" ) + c.first + "\"" );
		const std::vector<ClCommand> run = ClTestEnv::TakeCaptured();
		ASSERT_EQ( run.size(), 1u );
		EXPECT_EQ( run[0], ( ClCommand{ "demo", c.second } ) );
		// The link must not start a game connection on the way to the demo.
		EXPECT_EQ( cls.state, CLSTATE_DISCONNECTED );
	}
}

// Exactly one argument is accepted, so none and two both give the usage text. The third row has a
// single argument but an opening bracket without its closing one, and fails later, when the
// address is parsed.
TEST_F( ClConnect, WrongArgumentsAndBadAddressesAreRefused ) {
	struct Case {
		const char *line, *print;
	};
	const Case cases[] = {
		{ "connect", "Usage: connect <server>\n" },
		{ "connect 127.0.0.1 127.0.0.2", "Usage: connect <server>\n" },
		{ "connect [::1", "Bad server address\n" },
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.line );
		// A new capture for each row: the first two rows expect the same text, so output left from
		// the first would let the second pass.
		PrintCapture out;
		Run( c.line );
		EXPECT_NE( out.Text().find( c.print ), std::string::npos ) << out.Text();
		EXPECT_EQ( cls.state, CLSTATE_DISCONNECTED );
	}
}

// The client has to remember which server a link's password belongs to and that it came from a
// link. A change of server drops such a password, while one set through the cvar survives the same
// change.
TEST_F( ClConnect, ALinksPasswordGoesOnlyToThatServer ) {
	Run( "connect pw@127.0.0.5" );
	EXPECT_STREQ( Cvar_String( "password" ), "pw" );
	// The first connect named no port and this one does, yet both mean the same server, so the
	// comparison must use the address with its default port filled in.
	Run( "connect 127.0.0.5:44400" );
	EXPECT_STREQ( Cvar_String( "password" ), "pw" ) << "the same server keeps it";
	Run( "reconnect" );
	EXPECT_STREQ( Cvar_String( "password" ), "pw" );
	Run( "connect 127.0.0.6" );
	EXPECT_STREQ( Cvar_String( "password" ), "" ) << "another server never sees it";

	Cvar_Set( "password", "typed" );
	Run( "connect 127.0.0.7" );
	EXPECT_STREQ( Cvar_String( "password" ), "typed" ) << "a password the player set stays";
}

// Traces the resend timer around its limit: the first check sends at once, one millisecond before
// the interval nothing goes out, and at exactly the interval the second request follows. The limit
// is therefore inclusive, and connect_count ends at 2.
TEST_F( ClConnect, ChallengesGoOutAtOnceAndThenEveryThreeSeconds ) {
	CL_Connect( "test", SOCKET_UDP, &env.ServerAddress() );
	CL_CheckForResend();
	EXPECT_EQ( env.Received(), ( std::vector<std::string>{ "getchallenge\n" } ) );

	ClTestEnv::Advance( CL_CHALLENGE_RESEND_MSEC - 1 );
	CL_CheckForResend();
	EXPECT_TRUE( env.Received( 50 ).empty() );

	ClTestEnv::Advance( 1 );
	CL_CheckForResend();
	EXPECT_EQ( env.Received(), ( std::vector<std::string>{ "getchallenge\n" } ) );
	EXPECT_EQ( cls.connect_count, 2 );
}

TEST_F( ClConnect, ARunningLocalServerIsJoinedOverLoopback ) {
	CL_CheckForResend();
	EXPECT_EQ( cls.state, CLSTATE_DISCONNECTED ) << "no local server runs";

	// Values left from an earlier UDP attempt. Joining the local server must replace the type and
	// must not wait for the resend interval to pass.
	cls.servertype = SOCKET_UDP;
	cls.connect_time = testsupport::ClClock();   // the first request goes at once all the same
	// The server state is global, so it is switched on just for the one check and off again before
	// the expectations.
	Com_SetServerState( SERVERSTATE_RUNNING );
	CL_CheckForResend();
	Com_SetServerState( SERVERSTATE_OFF );
	EXPECT_EQ( cls.state, CLSTATE_CONNECTING );
	EXPECT_STREQ( cls.servername, "localhost" );
	EXPECT_EQ( cls.servertype, SOCKET_LOOPBACK );
	EXPECT_EQ( cls.serveraddress.type, NETADDR_LOOPBACK );
	EXPECT_EQ( cls.socket, &cls.socket_loopback );
	EXPECT_TRUE( cls.socket_loopback.open );
	EXPECT_EQ( cls.connect_count, 1 ) << "the first request goes at once";

	// the loopback socket stays open for the next local game
	CL_Disconnect( nullptr );
	EXPECT_TRUE( cls.socket_loopback.open );

	// a connection to another server is not taken over by the local one
	CL_Connect( "remote", SOCKET_UDP, &env.ServerAddress() );
	// Same trigger as before, but now the client is already connecting elsewhere, and the name and
	// socket must stay those of the remote server.
	Com_SetServerState( SERVERSTATE_RUNNING );
	CL_CheckForResend();
	Com_SetServerState( SERVERSTATE_OFF );
	EXPECT_STREQ( cls.servername, "remote" );
	EXPECT_EQ( cls.socket, &cls.socket_udp );
}

// The probes among the captured commands.
static std::vector<ClCommand> Probes() {
	std::vector<ClCommand> probes;
	// Taking the commands empties the record, including those that are not probes. A second call
	// therefore shows just the probes run since the first.
	for( const ClCommand &c : ClTestEnv::TakeCaptured() ) {
		if( c[0] == "probe" )
			probes.push_back( c );
	}
	return probes;
}

TEST_F( ClConnect, NextRunsAfterTheDisconnect ) {
	{
		PrintCapture out;
		Run( "next" );
		EXPECT_NE( out.Text().find( "USAGE: next <commands>\n" ), std::string::npos );
	}
	// Nothing runs yet: the words after next are stored until a disconnect happens.
	Run( "next probe after" );
	Run( "connect 127.0.0.1:1" );   // the connect's own disconnect runs it
	EXPECT_EQ( Probes(), ( std::vector<ClCommand>{ { "probe", "after" } } ) );
	Run( "disconnect" );
	EXPECT_TRUE( Probes().empty() ) << "it runs once";
}

// Two different reconnects are covered. The user's command starts over with a new connection
// request to the remembered address, while the server's one keeps the connection and goes back to
// the handshake.
TEST_F( ClConnect, ReconnectsKeepOrRestartTheConnection ) {
	{
		PrintCapture out;
		Run( "reconnect" );
		EXPECT_NE( out.Text().find( "Can't reconnect, never connected\n" ), std::string::npos );
	}

	Run( "connect 127.0.0.1:2345" );
	// A count other than zero, so that the 0 expected below proves a restart and not an untouched
	// value.
	cls.connect_count = 5;
	Run( "reconnect" );
	EXPECT_EQ( cls.state, CLSTATE_CONNECTING );
	EXPECT_EQ( ServerAddressText(), "127.0.0.1:2345" );
	EXPECT_EQ( cls.connect_count, 0 ) << "a full new connection";

	{
		PrintCapture out;
		// The client is still connecting here, with no connection to reuse, so the server's
		// reconnect is refused with a print.
		CL_ServerReconnect_f();
		EXPECT_NE( out.Text().find( "Error: CL_ServerReconnect_f while not connected\n" ), std::string::npos );
	}

	env.ConnectTo( CLSTATE_ACTIVE );
	// A planted string shows that the old level's data is cleared before the client asks for the
	// new state.
	Q_strncpyz( cl.configstrings[5], "old", sizeof( cl.configstrings[5] ) );
	CL_ServerReconnect_f();
	EXPECT_EQ( cls.state, CLSTATE_HANDSHAKE );
	EXPECT_EQ( ClTestEnv::QueuedCommands().back(), "new" );
	EXPECT_STREQ( cl.configstrings[5], "" );

	// Planted again, because the reconnect above has just cleared it. A level change must clear it
	// too, but leaves the client in the connected state instead of the handshake.
	Q_strncpyz( cl.configstrings[5], "old", sizeof( cl.configstrings[5] ) );
	CL_Changing_f();
	EXPECT_EQ( cls.state, CLSTATE_CONNECTED );
	EXPECT_STREQ( cl.configstrings[5], "" );
}

// The drop reason follows from who ended the connection and when: 0 before it was established, 1
// when the server closed it, 2 for an error during play. The drop type is the number the server
// sent, and one the client does not know, such as 7, becomes 0.
TEST_F( ClConnect, DisconnectsShowTheConnectFailureMenu ) {
	struct Case {
		const char *what;
		clstate_t state;
		const char *serverCommand;   // null: a disconnect with a message
		ClCommand menu;
	};
	const Case cases[] = {
		{ "an error while connecting", CLSTATE_HANDSHAKE, nullptr,
			{ "menu_open", "connfailed", "dropreason", "0", "servername", "127.0.0.1", "droptype", "0", "rejectmessage",
				"it broke" } },
		{ "an error while playing", CLSTATE_ACTIVE, nullptr,
			{ "menu_open", "connfailed", "dropreason", "2", "servername", "127.0.0.1", "droptype", "0", "rejectmessage",
				"it broke" } },
		{ "the server closed it", CLSTATE_ACTIVE, "disconnect 1 \"Kicked by the admin\"",
			{ "menu_open", "connfailed", "dropreason", "1", "servername", "127.0.0.1", "droptype", "1", "rejectmessage",
				"Kicked by the admin" } },
		{ "an unknown drop type", CLSTATE_CONNECTED, "disconnect 7 bye",
			{ "menu_open", "connfailed", "dropreason", "1", "servername", "127.0.0.1", "droptype", "0", "rejectmessage",
				"bye" } },
	};
	Cvar_Set( "cl_compresspackets", "0" );   // the texts stay readable
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		env.ConnectTo( c.state );
		if( c.serverCommand ) {
			// The handler reads its arguments from the tokenizer, so the line is split first; the
			// quotes keep a reason of several words in one argument.
			Cmd_TokenizeString( c.serverCommand );
			CL_ServerDisconnect_f();
		} else {
			CL_Disconnect( "it broke" );
		}
		EXPECT_EQ( cls.state, CLSTATE_DISCONNECTED );
		std::vector<ClCommand> run = ClTestEnv::TakeCaptured();
		ASSERT_FALSE( run.empty() );
		// Other commands may be captured before it, so the menu is looked for at the end.
		EXPECT_EQ( run.back(), c.menu );
		// the server was told three times
		int told = 0;
		// Each packet containing the word counts once. The search covers the whole packet because
		// the text does not have to stand at its start.
		for( const std::string &p : env.Received() )
			told += p.find( "disconnect" ) != std::string::npos;
		EXPECT_EQ( told, 3 );
	}
}

// A user's disconnect during a web download is just noted as pending and the connection stays up.
// A disconnect with an error message does not wait and also clears the pending mark.
TEST_F( ClConnect, OnlyTheUsersDisconnectWaitsForAWebDownload ) {
	env.ConnectTo( CLSTATE_CONNECTED );
	cls.download.web = true;
	Run( "disconnect" );
	EXPECT_EQ( cls.state, CLSTATE_CONNECTED );
	EXPECT_TRUE( cls.download.pending_disconnect );

	// an error's disconnect ends the transfer at once, and its text reaches the menu
	ClTestEnv::TakeCaptured();
	cls.mv = true;
	CL_Disconnect( "an error" );
	EXPECT_EQ( cls.state, CLSTATE_DISCONNECTED );
	EXPECT_FALSE( cls.download.web );
	EXPECT_FALSE( cls.download.pending_disconnect );
	EXPECT_FALSE( cls.mv );
	const std::vector<ClCommand> run = ClTestEnv::TakeCaptured();
	ASSERT_FALSE( run.empty() );
	EXPECT_EQ( run.back().back(), "an error" );
}

// The index into counts is a frame time in milliseconds and the value is how many frames took that
// long. With 4 frames, 3 of them at 16 ms, the line shows 1000 / 16 = 62.50 fps and 3 / 4 = 75
// percent.
TEST_F( ClConnect, ATimedDemosEndPrintsItsFrameTimes ) {
	env.ConnectTo( CLSTATE_ACTIVE );
	cls.demo.playing = true;   // its end is the disconnect
	Cvar_ForceSet( "timedemo", "1" );
	cl.timedemo.frames = 4;
	cl.timedemo.counts[16] = 3;
	cl.timedemo.counts[20] = 1;
	PrintCapture out;
	CL_Disconnect( nullptr );
	Cvar_ForceSet( "timedemo", "0" );
	cls.demo.playing = false;
	EXPECT_NE( out.Text().find( "\n16ms -   62.50fps:  75.00%\n20ms -   50.00fps:  25.00%\n\n" ), std::string::npos )
		<< out.Text();
}

// Both texts end up inside quoted arguments of one command line, where a double quote would close
// the argument early. They are changed to single quotes, so the line still splits into its ten
// words.
TEST_F( ClConnect, ServerTextsCannotAddArgumentsToTheMenuLine ) {
	env.ConnectTo( CLSTATE_HANDSHAKE );
	// The name is owned zone memory, so the old copy is freed and the new one is allocated the
	// same way.
	Mem_Free( cls.servername );
	cls.servername = ZoneCopyString( "evil\" rejectmessage \"x" );
	CL_ConnectFailedMenu( 1, 0, "a \"quoted\" reason" );
	const std::vector<ClCommand> run = ClTestEnv::TakeCaptured();
	ASSERT_EQ( run.size(), 1u );
	EXPECT_EQ( run[0], ( ClCommand{ "menu_open", "connfailed", "dropreason", "1", "servername",
		"evil' rejectmessage 'x", "droptype", "0", "rejectmessage", "a 'quoted' reason" } ) );
}

// The ring is filled to its limit first, so the disconnect has to finish with no free slot for
// another reliable command.
TEST_F( ClConnect, ADisconnectWithAFullCommandRingStillEndsInOrder ) {
	env.ConnectTo( CLSTATE_ACTIVE );
	for( int i = 0; i < CL_MAX_RELIABLE_COMMANDS; i++ )
		CL_AddReliableCommand( "say hello" );
	EXPECT_EQ( testsupport::ClDropError( [] { CL_Disconnect( "gone" ); } ), "" );
	EXPECT_EQ( cls.state, CLSTATE_DISCONNECTED );
}

// The checks come in order: first a password, then a destination, then the length. A set
// rcon_address wins over the server the client is connected to.
TEST_F( ClConnect, RconGoesToRconAddressWheneverItIsSet ) {
	{
		PrintCapture out;
		Run( "rcon status" );
		EXPECT_NE( out.Text().find( "You must set 'rcon_password' before issuing an rcon command.\n" ),
			std::string::npos );
	}
	Cvar_Set( "rcon_password", "secret" );
	{
		PrintCapture out;
		Run( "rcon status" );
		EXPECT_NE( out.Text().find( "You must be connected, or set the 'rcon_address' cvar" ), std::string::npos );
	}

	// Each argument is quoted by itself, and the terminating zero is part of the packet. It is
	// added as a character because a string literal's own end would not be copied.
	const std::string expected = std::string( "rcon secret \"kick\" \"all\" " ) + '\0';
	// connected, without rcon_address: to the server of the connection
	env.ConnectTo( CLSTATE_ACTIVE );
	Run( "rcon kick all" );
	EXPECT_EQ( env.Received(), ( std::vector<std::string>{ expected } ) );

	// connected elsewhere, with rcon_address: the password goes only to that address
	netadr_t elsewhere;
	NET_StringToAddress( "127.0.0.1:1", &elsewhere );
	cls.serveraddress = elsewhere;
	// The channel is moved along with the server address, so no part of the connection points to
	// the test's server any more. A packet arriving there can then only come from rcon_address.
	Netchan_Setup( &cls.netchan, &cls.socket_udp, &elsewhere, Netchan_GamePort() );
	Cvar_Set( "rcon_address", NET_AddressToString( &env.ServerAddress() ) );
	Run( "rcon kick all" );
	EXPECT_EQ( env.Received(), ( std::vector<std::string>{ expected } ) );

	PrintCapture out;
	// Password and destination are both valid now, so the length is what stops the command: 1000
	// characters of password and 20 of command.
	Cvar_Set( "rcon_password", std::string( 1000, 'p' ).c_str() );
	Run( "rcon " + std::string( 20, 'c' ) );
	EXPECT_NE( out.Text().find( "Length of password + command exceeds maximum allowed length.\n" ), std::string::npos );
}

// The name is the text the connection was made with, while the address is the resolved one
// including its port, so both are checked.
TEST_F( ClConnect, ShowServerIPNeedsAConnection ) {
	{
		PrintCapture out;
		Run( "showserverip" );
		EXPECT_NE( out.Text().find( "Not connected to a server\n" ), std::string::npos );
	}
	env.ConnectTo( CLSTATE_ACTIVE );
	PrintCapture out;
	Run( "showserverip" );
	EXPECT_NE( out.Text().find( "Connected to server:\nName: 127.0.0.1\nAddress: " +
		std::string( NET_AddressToString( &env.ServerAddress() ) ) ), std::string::npos ) << out.Text();
}

}  // namespace
