// Server messages: the server data and its refusals, numbered server commands, acknowledges,
// skipped and refused opcodes, and a game folder chosen by the server.
#include <gtest/gtest.h>

#include <cstdlib>

#include "unit/client/cl_test_env.h"

namespace {

using testsupport::ClCommand;
using testsupport::ClDropError;
using testsupport::ClTestEnv;

// The defaults make a message the client accepts, so a test changes only the fields it is about
// and a refusal can be put down to that change.
struct ServerData {
	int protocol = 15;
	int spawncount = 1234;
	int snapFrameTime = 50;
	std::string basegame = "basezvr", game = "basezvr";
	int playernum = 0;
	std::string level = "The Halls";
	int flags = 0;
	std::vector<std::pair<std::string, uint32_t>> pure;
};

// One server message under construction.
struct Message {
	// msg works on this array through a pointer set by MSG_Init. A copied Message would still
	// point into the array of its source, so helpers take it by reference and the builder methods
	// return *this.
	uint8_t data[MAX_MSGLEN];
	msg_t msg;
	Message() { MSG_Init( &msg, data, sizeof( data ) ); }

	// The order and widths here are the layout the parser reads, so a field added or moved must
	// change on both sides. The short with the pack count comes before the pairs of name and
	// checksum, because nothing else marks where the list ends.
	Message &Data( const ServerData &d ) {
		MSG_WriteByte( &msg, svc_serverdata );
		MSG_WriteLong( &msg, d.protocol );
		MSG_WriteLong( &msg, d.spawncount );
		MSG_WriteShort( &msg, d.snapFrameTime );
		MSG_WriteString( &msg, d.basegame.c_str() );
		MSG_WriteString( &msg, d.game.c_str() );
		MSG_WriteShort( &msg, d.playernum );
		MSG_WriteString( &msg, d.level.c_str() );
		MSG_WriteByte( &msg, d.flags );
		MSG_WriteShort( &msg, (int)d.pure.size() );
		for( const auto &p : d.pure ) {
			MSG_WriteString( &msg, p.first.c_str() );
			MSG_WriteLong( &msg, (int)p.second );
		}
		return *this;
	}
	// The number lets the client tell a repeated command from a new one, so tests that want a
	// command to run must give it a higher number than the one before.
	Message &Command( int number, const std::string &text ) {
		MSG_WriteByte( &msg, svc_servercmd );
		MSG_WriteLong( &msg, number );
		MSG_WriteString( &msg, text.c_str() );
		return *this;
	}
	Message &Ack( int reliable, int ucmd ) {
		MSG_WriteByte( &msg, svc_clcack );
		MSG_WriteLong( &msg, reliable );
		MSG_WriteLong( &msg, ucmd );
		return *this;
	}
	Message &Byte( int b ) {
		MSG_WriteByte( &msg, b );
		return *this;
	}
	Message &Short( int s ) {
		MSG_WriteShort( &msg, s );
		return *this;
	}
	// Parses it as the network frame does; the drop error's text or "".
	std::string Parse() {
		// Moves the read position back to the first byte. ClDropError also finishes a raised drop,
		// so a test can go on with the client as the drop leaves it.
		MSG_BeginReading( &msg );
		return ClDropError( [this] { CL_ParseServerMessage( &msg ); } );
	}
};

class ClParse : public ::testing::Test {
protected:
	ClTestEnv env;
	// Every test starts in the handshake. Tests that need another state call ConnectTo again,
	// which assigns the state directly and so runs none of the entry actions of CL_SetClientState.
	void SetUp() override {
		env.ConnectTo( CLSTATE_HANDSHAKE );
		WriteSeed( "empty_handshake", Message() );
	}
	// Keeps the message as a seed of the fuzz target when the seeds are being made.
	static void WriteSeed( const std::string &name, const Message &m, int state = 0 ) {
		const char *dir = getenv( "ARDVEX_CL_SEEDS" );
		if( !dir )
			return;
		// A seed is one leading byte from the state argument followed by the message bytes up to
		// cursize. The arguments 4 | 8, for example, give a leading byte of 12.
		std::string bytes( 1, (char)state );
		bytes.append( (const char *)m.msg.data, m.msg.cursize );
		testsupport::WriteFileBytes( std::string( dir ) + "/" + name, bytes );
	}
};

TEST_F( ClParse, ServerDataOpensTheConnection ) {
	ServerData d;
	d.flags = SV_BITFLAGS_PURE | SV_BITFLAGS_TVSERVER;
	// Different names and checksums make the list order visible: one.pk3 with 11 is sent first but
	// ends up second, behind two.pk3.
	d.pure = { { "basezvr/one.pk3", 11 }, { "basezvr/two.pk3", 22 } };
	Message m;
	m.Data( d );
	WriteSeed( "serverdata", m );
	WriteSeed( "serverdata_compressed", m, 4 | 8 );   // through the channel, compressed
	PrintCapture out;
	ASSERT_EQ( m.Parse(), "" );

	EXPECT_EQ( cls.state, CLSTATE_CONNECTED );
	EXPECT_EQ( cl.servercount, 1234 );
	EXPECT_EQ( cl.snap_frame_time, 50u );
	// 25 is half of the 50 ms snapshot interval in the message.
	EXPECT_STREQ( Cvar_String( "cl_extrapolationTime" ), "25" );
	EXPECT_STREQ( cl.servermessage, "The Halls" );
	EXPECT_TRUE( cls.pure );
	EXPECT_TRUE( cls.sv_tv );
	ASSERT_TRUE( cls.purelist && cls.purelist->next );
	EXPECT_STREQ( cls.purelist->filename, "basezvr/two.pk3" ) << "each pack goes on the list's head";
	EXPECT_EQ( cls.purelist->next->checksum, 11u );
	// The request for the config strings repeats the spawn count 1234 that the server has just
	// sent.
	EXPECT_EQ( ClTestEnv::QueuedCommands(), ( std::vector<std::string>{ "configstrings 1234 0" } ) );
	EXPECT_NE( out.Text().find( "^7\n=====================================\n^7The Halls\n\n" ), std::string::npos );
}

TEST_F( ClParse, ServerDataTheClientCannotFollowEndsTheConnection ) {
	struct Case {
		const char *what;
		// A plain function pointer is enough because the lambdas in the table capture nothing.
		void ( *change )( ServerData & );
		const char *error;
	};
	const Case cases[] = {
		{ "protocol 14", []( ServerData &d ) { d.protocol = 14; }, "Server returned version 14, not 15" },
		{ "no snapshot interval", []( ServerData &d ) { d.snapFrameTime = 0; },
			"Server sent an invalid snapshot interval: 0" },
		{ "a snapshot interval of 5 s", []( ServerData &d ) { d.snapFrameTime = 5000; },
			"Server sent an invalid snapshot interval: 5000" },
		{ "an empty base folder", []( ServerData &d ) { d.basegame = ""; }, "Server sent an empty base game directory" },
		{ "a base folder outside", []( ServerData &d ) { d.basegame = "../x"; },
			"Server sent an invalid base game directory: ../x" },
		{ "a base folder path", []( ServerData &d ) { d.basegame = "a/b"; },
			"Server sent an invalid base game directory: a/b" },
		{ "another base folder", []( ServerData &d ) { d.basegame = "othergame"; },
			"Server has different base game directory (othergame) than the client (basezvr)" },
		{ "an empty game folder", []( ServerData &d ) { d.game = ""; }, "Server sent an empty game directory" },
		{ "a game folder path", []( ServerData &d ) { d.game = "x/y"; }, "Server sent an invalid game directory: x/y" },
		{ "a reliable connection", []( ServerData &d ) { d.flags = SV_BITFLAGS_RELIABLE; },
			"Server and client disagree about connection reliability" },
		{ "a pure pack outside", []( ServerData &d ) { d.pure = { { "../evil.pk3", 1 } }; },
			"Server sent an invalid pure file name: ../evil.pk3" },
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		// The refusal of the case before has left the client disconnected, so each case has to be
		// put back into the handshake. The fresh ServerData below likewise keeps one case's change
		// out of the next.
		env.ConnectTo( CLSTATE_HANDSHAKE );
		ServerData d;
		c.change( d );
		Message m;
		m.Data( d );
		EXPECT_EQ( m.Parse(), c.error );
		EXPECT_EQ( cls.state, CLSTATE_DISCONNECTED );
	}
}

TEST_F( ClParse, ServerDataOutsideTheHandshakeEndsOnlyThatMessage ) {
	env.ConnectTo( CLSTATE_CONNECTED );
	// 77 differs from the 1234 that ServerData sends by default, so server data applied by mistake
	// would show in servercount.
	cl.servercount = 77;
	Message m;
	// The command stands behind the server data, so it is reached only if parsing goes on after
	// the data is turned away.
	m.Data( ServerData() ).Command( 1, "probe never" );
	EXPECT_EQ( m.Parse(), "" );
	EXPECT_EQ( cl.servercount, 77 );
	EXPECT_EQ( cls.state, CLSTATE_CONNECTED );
	EXPECT_TRUE( ClTestEnv::TakeCaptured().empty() );
}

TEST_F( ClParse, NumberedServerCommandsRunOnce ) {
	env.ConnectTo( CLSTATE_CONNECTED );
	Message m;
	// The second command repeats number 1 and is skipped, so config string 5 keeps "first". Number
	// 2 is new and runs, which leaves 2 as the last executed number.
	m.Command( 1, "cs 5 \"first\"" ).Command( 1, "cs 5 \"again\"" ).Command( 2, "cs 6 \"second\"" );
	WriteSeed( "commands", m, 1 );
	ASSERT_EQ( m.Parse(), "" );
	EXPECT_STREQ( cl.configstrings[5], "first" );
	EXPECT_STREQ( cl.configstrings[6], "second" );
	EXPECT_EQ( cls.last_executed_server_command, 2 );

	PrintCapture out;
	Message unknown;
	unknown.Command( 3, "dance now" );
	EXPECT_EQ( unknown.Parse(), "" );
	EXPECT_NE( out.Text().find( "Unknown server command: dance\n" ), std::string::npos );

	Message negative;
	// A repeated number is passed over silently, but a negative one is a drop error.
	negative.Command( -4, "cs 7 x" );
	EXPECT_EQ( negative.Parse(), "CL_ParseServerMessage: Invalid cmdNum value received: -4\n" );
}

TEST_F( ClParse, AForcedReconnectDoesNothingDuringADemo ) {
	env.ConnectTo( CLSTATE_ACTIVE );
	cls.demo.playing = true;
	Message m;
	m.Command( 1, "forcereconnect" );
	EXPECT_EQ( m.Parse(), "" );
	// Cleared before the second half, which needs the same command to arrive on a live connection.
	cls.demo.playing = false;
	EXPECT_EQ( cls.state, CLSTATE_ACTIVE );

	Message live;
	// Number 2 keeps this command from being taken for a repeat of the one sent during the demo.
	live.Command( 2, "forcereconnect" );
	EXPECT_EQ( live.Parse(), "" );
	EXPECT_EQ( cls.state, CLSTATE_CONNECTING ) << "a live one connects anew";
}

TEST_F( ClParse, AcknowledgesAreTakenOnlyBetweenTheLastOneAndWhatWasSent ) {
	env.ConnectTo( CLSTATE_CONNECTED );
	for( int i = 0; i < 5; i++ )
		CL_AddReliableCommand( "say hi" );
	// The five commands above have the numbers 1 to 5. With 4 as the last one sent, number 5 is
	// queued but has not gone out, so the server cannot have seen it.
	cls.reliable_sent = 4;
	cls.ucmd_sent = 10;
	Message m;
	// The first acknowledge moves the marks to 3 and 8. The second is lower in both numbers and
	// must not pull either of them back.
	m.Ack( 3, 8 ).Ack( 2, 6 );
	WriteSeed( "acks", m, 1 );
	ASSERT_EQ( m.Parse(), "" );
	EXPECT_EQ( cls.reliable_acknowledge, 3u ) << "the older one is ignored";
	EXPECT_EQ( cls.ucmd_acknowledged, 8 );

	Message ahead;
	// Command 5 exists in the ring, but the limit is the last one sent, which is 4.
	ahead.Ack( 5, 8 );
	EXPECT_NE( ahead.Parse().find( "acknowledge of commands never sent" ), std::string::npos );
	env.ConnectTo( CLSTATE_CONNECTED );
	Message ucmdAhead;
	// The reliable number 0 acknowledges nothing, so it is the user command number 1 that goes
	// beyond what was sent.
	ucmdAhead.Ack( 0, 1 );
	EXPECT_NE( ucmdAhead.Parse().find( "acknowledge of commands never sent" ), std::string::npos );
}

TEST_F( ClParse, OpcodesOutOfPlaceAreDropErrors ) {
	struct Case {
		const char *what;
		// The opcode alone is enough in each case: the error comes without any data behind it.
		std::vector<int> bytes;
		const char *error;
	};
	const Case cases[] = {
		{ "bad", { svc_bad }, "CL_ParseServerMessage: Illegible server message" },
		{ "game commands", { svc_gamecommands }, "CL_ParseServerMessage: Illegible server message" },
		{ "an unnamed opcode", { 200 }, "CL_ParseServerMessage: Illegible server message" },
		{ "a player state", { svc_playerinfo }, "Out of place frame data" },
		{ "entities", { svc_packetentities }, "Out of place frame data" },
		{ "match", { svc_match }, "Out of place frame data" },
		{ "demo info on a live connection", { svc_demoinfo }, "CL_ParseServerMessage: demo info on a live connection" },
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		env.ConnectTo( CLSTATE_CONNECTED );
		Message m;
		for( int b : c.bytes )
			m.Byte( b );
		EXPECT_EQ( m.Parse(), c.error );
	}
}

TEST_F( ClParse, TracesNameEveryOpcodeAndTheUnnamedOnes ) {
	env.ConnectTo( CLSTATE_CONNECTED );
	// The two cvars trace separately: cl_debug_serverCmd gives the lines with CMD, and cl_shownet
	// at 2 adds the ruler and a line with the bare name. Both kinds start with the offset of the
	// opcode in the message.
	Cvar_ForceSet( "cl_shownet", "2" );
	Cvar_ForceSet( "cl_debug_serverCmd", "4" );
	Message m;
	// SVC_NUM_OPCODES is one past the last named opcode, so it checks that the name lookup stops
	// at the end of its table. The trace shows it as 15, at offset 1 behind the one-byte svc_nop.
	m.Byte( svc_nop ).Byte( SVC_NUM_OPCODES );
	PrintCapture out;
	EXPECT_EQ( m.Parse(), "CL_ParseServerMessage: Illegible server message" );
	const std::string text = out.Text();
	EXPECT_NE( text.find( "------------------\n" ), std::string::npos );
	EXPECT_NE( text.find( "  0:CMD 1 svc_nop\n  0:svc_nop\n" ), std::string::npos ) << text;
	EXPECT_NE( text.find( "  1:CMD 15 bad\n  1:BAD CMD 15\n" ), std::string::npos ) << text;

	env.ConnectTo( CLSTATE_CONNECTED );
	// At 1 the bare name line is gone and the message size stands in front, here 1 for a single
	// byte. The CMD lines remain because cl_debug_serverCmd is still 4, and reading past the end
	// shows as -1 at offset 1.
	Cvar_ForceSet( "cl_shownet", "1" );
	Message end;
	end.Byte( svc_nop );
	PrintCapture sized;
	EXPECT_EQ( end.Parse(), "" );
	EXPECT_NE( sized.Text().find( "1   0:CMD 1 svc_nop\n  1:CMD -1 EOF\n" ), std::string::npos ) << sized.Text();
	// AHandshakeMessageIsReadPastItsFirstOpcode compares its whole output, so a trace left
	// switched on could break it.
	Cvar_ForceSet( "cl_shownet", "0" );
	Cvar_ForceSet( "cl_debug_serverCmd", "0" );
}

TEST_F( ClParse, ExtensionsAreSkippedButNeverPastTheMessage ) {
	env.ConnectTo( CLSTATE_CONNECTED );
	Message m;
	// The extension is its opcode, two bytes, a short with the length and then that many bytes.
	// Skipping exactly the three 9s lands on the opcode of the command; one byte fewer would read
	// a 9 as an opcode.
	m.Byte( svc_extension ).Byte( 1 ).Byte( 2 ).Short( 3 ).Byte( 9 ).Byte( 9 ).Byte( 9 ).Command( 1, "cs 9 after" );
	WriteSeed( "extension", m, 1 );
	ASSERT_EQ( m.Parse(), "" );
	EXPECT_STREQ( cl.configstrings[9], "after" );

	// a length the message does not hold (also one a signed reader would take for negative)
	for( int length : { 4, 0xFFFF } ) {
		SCOPED_TRACE( length );
		env.ConnectTo( CLSTATE_CONNECTED );
		Message past;
		// Only one byte follows the length, so 4 asks for three too many. 0xFFFF read as a signed
		// short would be -1, which a plain comparison with the bytes left would let through.
		past.Byte( svc_extension ).Byte( 1 ).Byte( 2 ).Short( length ).Byte( 9 );
		EXPECT_EQ( past.Parse(), "CL_ParseServerMessage: Illegible server message" );
	}
}

// The handshake reads a whole message: a command after the first opcode still runs, and with
// cl_debug_serverCmd the commands of the handshake are traced.
TEST_F( ClParse, AHandshakeMessageIsReadPastItsFirstOpcode ) {
	ASSERT_EQ( cls.state, CLSTATE_HANDSHAKE );
	Cvar_ForceSet( "cl_debug_serverCmd", "1" );
	Message m;
	m.Byte( svc_nop ).Command( 1, "dance now" );
	PrintCapture out;
	EXPECT_EQ( m.Parse(), "" );
	Cvar_ForceSet( "cl_debug_serverCmd", "0" );
	// Comparing the whole text also shows that the trace comes before the command runs and that
	// svc_nop prints nothing at this level.
	EXPECT_EQ( out.Text(), "CL_ParseServerCommand: \"dance now\"\nUnknown server command: dance\n" );
	EXPECT_EQ( cls.last_executed_server_command, 1 );
}

TEST_F( ClParse, AServerDisconnectStopsTheMessage ) {
	env.ConnectTo( CLSTATE_ACTIVE );
	Message m;
	m.Command( 1, "disconnect 0 \"bye\"" ).Command( 2, "cs 5 late" );
	WriteSeed( "disconnect", m, 1 );
	// A disconnect sent by the server ends the connection without surfacing as a drop error, so
	// Parse returns the empty text.
	EXPECT_EQ( m.Parse(), "" );
	EXPECT_EQ( cls.state, CLSTATE_DISCONNECTED );
	EXPECT_STREQ( cl.configstrings[5], "" ) << "nothing of the message is read after it";
}

TEST_F( ClParse, AGameFolderOfTheServersRunsItsScriptsAfterTheMessageButNoneFromDownloads ) {
	const std::string home = std::string( FS_WriteDirectory() ) + "/mymod";
	testsupport::ZipArchive pack;
	// The pack and the loose file run the same captured command with different words, so the word
	// shows which of the two was executed.
	pack.Add( "autoexec.cfg", "probe from-pack\n" );
	ASSERT_TRUE( pack.WriteTo( home + "/downloaded.pk3" ) );
	ASSERT_TRUE( testsupport::WriteFileBytes( home + "/config.cfg", "probe loose\n" ) );

	ServerData d;
	// Only the game folder changes. The base folder must stay basezvr, as a different one is
	// refused.
	d.game = "mymod";
	Message m;
	m.Data( d );
	PrintCapture out;
	ASSERT_EQ( m.Parse(), "" );
	EXPECT_STREQ( FS_GameDirectory(), "mymod" );
	EXPECT_EQ( cls.state, CLSTATE_CONNECTED );
	// Reads the list directly, because TakeCaptured would run the command buffer and hide whether
	// something had already run during parsing.
	EXPECT_TRUE( testsupport::ClCaptured().empty() ) << "nothing ran inside the message";
	EXPECT_NE( out.Text().find( "Not executing autoexec.cfg from the downloaded pack mymod/downloaded.pk3\n" ),
		std::string::npos ) << out.Text();

	std::vector<ClCommand> probes;
	// TakeCaptured runs the buffer, and this is where the scripts execute. Menu commands are
	// captured too, so only the probes are kept.
	for( const ClCommand &c : ClTestEnv::TakeCaptured() ) {
		if( c[0] == "probe" )
			probes.push_back( c );
	}
	EXPECT_EQ( probes, ( std::vector<ClCommand>{ { "probe", "loose" } } ) );
	// Goes back to the base folder and runs whatever the change has queued while the environment
	// still stands.
	FS_SetGameDirectory( "basezvr", true );
	Cbuf_Execute();
}

}  // namespace
