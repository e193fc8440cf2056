// Client messages: the user command ring, running commands through the game, acknowledgements,
// string commands and malformed input.
#include <gtest/gtest.h>

#include "support/print_capture.h"
#include "support/sv_unit_env.h"

using testsupport::SvCalls;
using testsupport::SvUnitEnv;

namespace {

class SvClientParse : public ::testing::Test {
protected:
	SvUnitEnv env;
	uint8_t data[MAX_MSGLEN];
	msg_t msg;

	void SetUp() override { MSG_Init( &msg, data, sizeof( data ) ); }

	// A move message of commands numbered head - stamps.size() .. head - 1, running forward at
	// full speed and sideways and up by the fractions given.
	void WriteMove( int lastframe, unsigned head, const std::vector<unsigned> &stamps, float side = 0, float up = 0 ) {
		std::vector<usercmd_t> cmds;
		for( unsigned stamp : stamps ) {
			usercmd_t cmd = {};
			cmd.serverTimeStamp = stamp;
			cmd.forwardfrac = 1.0f;   // travels exactly, as -1 and 0 do
			cmd.sidefrac = side;
			cmd.upfrac = up;
			cmds.push_back( cmd );
		}
		WriteCommands( lastframe, head, cmds );
	}
	// A move of the commands as the client writes them: each as a change from the one before.
	void WriteCommands( int lastframe, unsigned head, const std::vector<usercmd_t> &cmds ) {
		MSG_WriteByte( &msg, clc_move );
		MSG_WriteLong( &msg, lastframe );
		MSG_WriteLong( &msg, (int)head );
		MSG_WriteByte( &msg, (int)cmds.size() );
		usercmd_t from = {};
		for( const usercmd_t &cmd : cmds ) {
			MSG_WriteDeltaUsercmd( &msg, &from, &cmd );
			from = cmd;
		}
	}

	void Parse( client_t *cl ) {
		MSG_BeginReading( &msg );
		SV_ParseClientMessage( cl, &msg );
	}
};

}  // namespace

TEST_F( SvClientParse, StoresTheCommandsOfAMoveInTheRing ) {
	client_t *cl = env.Client( 0 );
	cl->usercmds[10].serverTimeStamp = 12345;
	WriteMove( 0, 10, { 700, 800, 900 } );
	Parse( cl );
	EXPECT_EQ( cl->UcmdReceived, 9u );
	EXPECT_EQ( cl->usercmds[10].serverTimeStamp, 12345u ) << "the slot of the next number is left";
	EXPECT_EQ( cl->usercmds[7].serverTimeStamp, 700u );
	EXPECT_EQ( cl->usercmds[8].serverTimeStamp, 800u );
	EXPECT_EQ( cl->usercmds[9].serverTimeStamp, 900u );
	EXPECT_EQ( cl->usercmds[6].serverTimeStamp, 0u );
	EXPECT_EQ( cl->state, CS_SPAWNED );
}

TEST_F( SvClientParse, RunsPendingCommandsOnceInTimeOrder ) {
	client_t *cl = env.Client( 0 );
	svs.gametime = 2000;
	cl->UcmdTime = 1400;
	// 1500 twice (the second is skipped), 2000 is not before the game time, 1900 is 400 after 1500.
	WriteMove( 0, 5, { 1500, 1500, 1900, 2000 } );
	Parse( cl );
	SV_ExecuteClientThinks( 0 );

	const auto &thinks = SvCalls().thinks;
	ASSERT_EQ( thinks.size(), 2u );
	EXPECT_EQ( thinks[0].serverTimeStamp, 1500u );
	EXPECT_EQ( thinks[0].msec, 100u );
	EXPECT_EQ( thinks[0].forwardmove, 100 );
	EXPECT_EQ( thinks[0].entity, 1 );
	EXPECT_EQ( thinks[0].timeDelta, 0 );   // nothing acknowledged yet
	EXPECT_EQ( thinks[1].serverTimeStamp, 1900u );
	EXPECT_EQ( thinks[1].msec, 200u );     // 400 ms are clamped

	// The command stamped at the game time is never run, not even later.
	svs.gametime = 3000;
	SV_ExecuteClientThinks( 0 );
	EXPECT_EQ( SvCalls().thinks.size(), 2u );
}

// A packet carries the player's last commands, each written as a change from the one before: what
// a command leaves out is what the one before held, so the player keeps running forward through
// a strafe and a jump.
TEST_F( SvClientParse, ThePlayersCommandsOfOnePacketRunAsHeMadeThem ) {
	client_t *cl = env.Client( 0 );
	svs.gametime = 2000;
	cl->UcmdTime = 1850;
	struct Cmd { unsigned stamp; float forward, side, up; int forwardmove, sidemove, upmove; };
	const Cmd made[] = {
		{ 1900, 1.0f, -1.0f, 0.0f, 50, -50, 0 },   // forward and to the left
		{ 1950, 1.0f, 0.0f, 1.0f, 50, 0, 50 },     // forward, and jumps
		{ 1980, 1.0f, 0.0f, 1.0f, 30, 0, 30 },     // holds both
	};
	std::vector<usercmd_t> cmds;
	for( const Cmd &m : made ) {
		usercmd_t cmd = {};
		cmd.serverTimeStamp = m.stamp;
		cmd.forwardfrac = m.forward;
		cmd.sidefrac = m.side;
		cmd.upfrac = m.up;
		cmds.push_back( cmd );
	}
	WriteCommands( 0, 4, cmds );
	Parse( cl );
	SV_ExecuteClientThinks( 0 );

	const auto &thinks = SvCalls().thinks;
	ASSERT_EQ( thinks.size(), 3u );
	for( size_t i = 0; i < 3; i++ ) {
		EXPECT_EQ( thinks[i].serverTimeStamp, made[i].stamp ) << i;
		EXPECT_EQ( thinks[i].forwardmove, made[i].forwardmove ) << i;
		EXPECT_EQ( thinks[i].sidemove, made[i].sidemove ) << i;
		EXPECT_EQ( thinks[i].upmove, made[i].upmove ) << i;
	}
}

TEST_F( SvClientParse, CommandsOlderThanOneSecondAreNotRun ) {
	client_t *cl = env.Client( 0 );
	svs.gametime = 5000;
	WriteMove( 0, 3, { 3000, 4500 } );
	Parse( cl );
	SV_ExecuteClientThinks( 0 );
	ASSERT_EQ( SvCalls().thinks.size(), 1u );
	EXPECT_EQ( SvCalls().thinks[0].serverTimeStamp, 4500u );
	EXPECT_EQ( SvCalls().thinks[0].msec, 200u );   // from 4001
}

TEST_F( SvClientParse, AHugeCommandNumberDoesNotHoldTheServer ) {
	client_t *cl = env.Client( 0 );
	svs.gametime = 5000;
	WriteMove( 0, 0x7ffffff0u, { 4900 } );
	Parse( cl );
	SV_ExecuteClientThinks( 0 );   // scans at most the ring, not two billion numbers
	EXPECT_EQ( SvCalls().thinks.size(), 1u );
	EXPECT_EQ( cl->UcmdExecuted, 0x7fffffefu );
}

TEST_F( SvClientParse, AMoveOfCommandsBeforeTheLastRunOneRunsNothing ) {
	client_t *cl = env.Client( 0 );
	svs.gametime = 5000;
	WriteMove( 0, 10, { 4100, 4200 } );   // commands 8 and 9
	Parse( cl );
	SV_ExecuteClientThinks( 0 );
	ASSERT_EQ( SvCalls().thinks.size(), 2u );

	// Commands 2..4, then 5..7, come late, stamped as if new: all are older than command 9.
	for( const unsigned head : { 5u, 8u } ) {
		MSG_Clear( &msg );
		WriteMove( 0, head, { 4300, 4400, 4500 } );
		Parse( cl );
		SV_ExecuteClientThinks( 0 );
		EXPECT_EQ( SvCalls().thinks.size(), 2u ) << "head " << head;
		EXPECT_EQ( cl->UcmdExecuted, 9u ) << "head " << head;
	}

	// The next move runs its new commands only, not the ring behind them.
	MSG_Clear( &msg );
	WriteMove( 0, 11, { 4600 } );
	Parse( cl );
	SV_ExecuteClientThinks( 0 );
	ASSERT_EQ( SvCalls().thinks.size(), 3u );
	EXPECT_EQ( SvCalls().thinks[2].serverTimeStamp, 4600u );
}

// The operator hears of an illegible message without the developer setting. (Such reports are
// held to one a second for the whole process: this test comes before any other illegible one.)
TEST_F( SvClientParse, AnIllegibleMessageIsReportedOnTheConsole ) {
	client_t *cl = env.Client( 0 );
	MSG_WriteByte( &msg, 9 );
	PrintCapture capture;
	Parse( cl );
	EXPECT_NE( capture.Text().find( "illegible message from" ), std::string::npos ) << capture.Text();
}

// Anyone may forge a client's datagrams: an illegible message changes nothing and is only
// counted; the client is dropped, with the message's reason, once none of its messages was
// legible for sv_timeout.
TEST_F( SvClientParse, MalformedMessagesAreDiscardedAndDropTheClientOnlyAfterTheTimeout ) {
	struct Case { const char *what; std::string bytes; const char *reason; };
	const Case cases[] = {
		{ "move cut short", std::string( "\x02\x00\x00\x00\x00\x50\x00\x00\x00\x28\x01", 11 ), "Error: Bad message" },
		{ "too many commands", std::string( "\x02\x00\x00\x00\x00\x50\x00\x00\x00\x40", 10 ), "Error: Ucmd overflow" },
		{ "unknown opcode", std::string( "\x09", 1 ), "Error: Unknown command char" },
		{ "ack cut short", std::string( "\x03\x01", 2 ), "Error: Bad message" },
		{ "extension past the end", std::string( "\x05\x01\x01\x10\x00\x01", 6 ), "Error: Bad message" },
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		client_t *cl = env.Client( 0 );
		svs.realtime = 10000;
		cl->lastPacketReceivedTime = 10000;
		cl->UcmdReceived = 0;
		cl->illegibleMessages = 0;
		cl->usercmds[0x4f & CMD_MASK].serverTimeStamp = 77;
		MSG_Clear( &msg );
		MSG_WriteData( &msg, c.bytes.data(), c.bytes.size() );
		MSG_BeginReading( &msg );
		EXPECT_FALSE( SV_ParseClientMessage( cl, &msg ) ) << "nothing ran: discarded";
		EXPECT_EQ( cl->state, CS_SPAWNED );
		EXPECT_EQ( cl->UcmdReceived, 0u );
		EXPECT_EQ( cl->usercmds[0x4f & CMD_MASK].serverTimeStamp, 77u ) << "a move cut short leaves the ring";
		EXPECT_EQ( cl->illegibleMessages, 1u );

		svs.realtime += 125000;
		SV_CheckTimeouts();
		EXPECT_EQ( cl->state, CS_SPAWNED ) << "within sv_timeout";
		svs.realtime += 1;
		SV_CheckTimeouts();
		EXPECT_EQ( cl->state, CS_FREE );
		EXPECT_NE( strstr( cl->reliableCommands[cl->reliableSequence & 63], c.reason ), nullptr )
			<< cl->reliableCommands[cl->reliableSequence & 63];
	}

	// A legible message in between keeps the client; one whose first command ran before the
	// fault is kept too (what ran stays run), though it does not count as legible.
	client_t *cl = env.Client( 0 );
	cl->reliableSent = cl->reliableSequence = 5;
	cl->reliableAcknowledge = 0;
	cl->illegibleMessages = 0;
	cl->lastPacketReceivedTime = 0;
	svs.realtime = 10000;
	MSG_Clear( &msg );
	MSG_WriteByte( &msg, clc_svack );
	MSG_WriteLong( &msg, 4 );
	MSG_WriteByte( &msg, 9 );
	MSG_BeginReading( &msg );
	EXPECT_TRUE( SV_ParseClientMessage( cl, &msg ) );
	EXPECT_EQ( cl->reliableAcknowledge, 4u );
	EXPECT_EQ( cl->illegibleMessages, 1u );
	EXPECT_EQ( cl->lastPacketReceivedTime, 0u );
	MSG_Clear( &msg );
	WriteMove( 0, 3, { 100, 200 } );
	MSG_WriteByte( &msg, 9 );
	MSG_BeginReading( &msg );
	EXPECT_TRUE( SV_ParseClientMessage( cl, &msg ) ) << "a move ran before the fault";
	EXPECT_EQ( cl->UcmdReceived, 2u );
	EXPECT_EQ( cl->illegibleMessages, 2u );
	svs.realtime += 1000;
	MSG_Clear( &msg );
	MSG_WriteByte( &msg, clc_nop );
	MSG_BeginReading( &msg );
	EXPECT_TRUE( SV_ParseClientMessage( cl, &msg ) );
	EXPECT_EQ( cl->illegibleMessages, 0u );
	EXPECT_EQ( cl->lastPacketReceivedTime, 11000u );
}

TEST_F( SvClientParse, ResentClientCommandsAreSkipped ) {
	client_t *cl = env.Client( 0, CS_CONNECTED );
	MSG_WriteByte( &msg, clc_clientcommand );
	MSG_WriteLong( &msg, 1 );
	MSG_WriteString( &msg, "nodelta" );
	Parse( cl );
	EXPECT_TRUE( cl->nodelta );
	EXPECT_EQ( cl->clientCommandExecuted, 1u );

	cl->nodelta = false;
	Parse( cl );   // the same command again
	EXPECT_FALSE( cl->nodelta );
}

TEST_F( SvClientParse, AcknowledgementsOutsideTheSentRangeEndTheMessage ) {
	client_t *cl = env.Client( 0 );
	cl->reliableSent = cl->reliableSequence = 5;
	// an acknowledgement out of range comes with a command that must not run
	struct Step { unsigned ack; bool outside; unsigned acknowledged; };
	const Step steps[] = {
		{ 9, true, 0 },    // beyond what was sent
		{ 4, false, 4 },
		{ 3, true, 4 },    // below what was acknowledged
		{ 5, false, 5 },   // the next one up
	};
	for( const Step &step : steps ) {
		MSG_Clear( &msg );
		MSG_WriteByte( &msg, clc_svack );
		MSG_WriteLong( &msg, (int)step.ack );
		if( step.outside ) {
			MSG_WriteByte( &msg, clc_clientcommand );
			MSG_WriteLong( &msg, 1 );
			MSG_WriteString( &msg, "nodelta" );
		}
		Parse( cl );
		EXPECT_EQ( cl->reliableAcknowledge, step.acknowledged ) << step.ack;
		EXPECT_FALSE( cl->nodelta ) << step.ack;
	}
}

// A message carries one move: a second one ends it, unread, with what follows.
TEST_F( SvClientParse, ASecondMoveEndsTheMessage ) {
	client_t *cl = env.Client( 0 );
	WriteMove( 0, 3, { 100, 200 } );
	WriteMove( 0, 6, { 300, 400, 500 } );
	MSG_WriteByte( &msg, clc_clientcommand );
	MSG_WriteLong( &msg, 1 );
	MSG_WriteString( &msg, "nodelta" );
	Parse( cl );
	EXPECT_EQ( cl->UcmdReceived, 2u );
	EXPECT_EQ( cl->usercmds[5].serverTimeStamp, 0u );
	EXPECT_FALSE( cl->nodelta );
	EXPECT_EQ( cl->illegibleMessages, 0u );
}

// Commands over the budget are neither run nor acknowledged, so the client sends them again;
// the budget per second spans messages.
TEST_F( SvClientParse, StringCommandsRunWithinABudgetPerMessageAndPerSecond ) {
	client_t *cl = env.Client( 0 );
	// Every message carries the commands from the first one not yet acknowledged, as a client
	// resends them.
	auto send = [&]( unsigned last ) {
		MSG_Init( &msg, data, sizeof( data ) );
		for( unsigned n = cl->clientCommandExecuted + 1; n <= last; n++ ) {
			MSG_WriteByte( &msg, clc_clientcommand );
			MSG_WriteLong( &msg, (int)n );
			MSG_WriteString( &msg, "nodelta" );
		}
		Parse( cl );
	};
	struct Step { const char *what; unsigned realtime; unsigned last; unsigned executed; };
	const Step steps[] = {
		{ "eight of twenty in one message", 50000, 20, 8 },
		{ "the next eight when they come again", 50000, 20, 16 },
		{ "more messages at once", 50000, 60, 24 },
		{ "", 50000, 60, 32 },
		{ "", 50000, 60, 40 },
		{ "forty a second", 50000, 60, 40 },
		{ "a fifth of a second later, eight more", 50200, 60, 48 },
	};
	for( const Step &s : steps ) {
		svs.realtime = s.realtime;
		send( s.last );
		EXPECT_EQ( cl->clientCommandExecuted, s.executed ) << s.what << " at " << s.realtime;
	}
	EXPECT_EQ( cl->state, CS_SPAWNED );
}

// The client numbers its string commands afresh from the server data on. A "new" it repeats
// while the data waits for its rate or travels, and whatever else ran meanwhile, must leave
// the first number after the data free, or that command ("configstrings") would pass for a
// repeat and the handshake would stall.
TEST_F( SvClientParse, TheFirstCommandAfterTheServerDataAlwaysRuns ) {
	svs.spawncount = 9;
	svs.realtime = 10000;
	client_t *cl = env.Client( 0, CS_CONNECTED );
	auto command = [&]( unsigned number, const char *text ) {
		MSG_Clear( &msg );
		MSG_WriteByte( &msg, clc_clientcommand );
		MSG_WriteLong( &msg, (int)number );
		MSG_WriteString( &msg, text );
		Parse( cl );
	};
	command( 1, "new" );
	ASSERT_TRUE( cl->pending.serverdata );
	command( 1, "new" );
	EXPECT_EQ( cl->clientCommandExecuted, 0u ) << "repeated while the data waits";
	command( 2, "nodelta" );
	EXPECT_EQ( cl->clientCommandExecuted, 2u );

	SV_SendClientMessages();
	ASSERT_FALSE( cl->pending.serverdata );
	EXPECT_EQ( cl->clientCommandExecuted, 0u ) << "the count starts again with the data";
	svs.realtime += 50;
	command( 1, "new" );
	EXPECT_EQ( cl->clientCommandExecuted, 0u ) << "repeated while the data travels";
	EXPECT_FALSE( cl->pending.serverdata ) << "not answered twice";

	command( 1, "configstrings 9 0" );
	EXPECT_EQ( cl->clientCommandExecuted, 1u );
	EXPECT_EQ( cl->state, CS_CONNECTED ) << "the handshake goes on";
}

// The fractions a command carries become its moves for the time it covers: forward, sideways
// (here to the left) and up (a jump).
TEST_F( SvClientParse, ACommandsFractionsBecomeItsMovesForItsTime ) {
	client_t *cl = env.Client( 0 );
	svs.gametime = 2000;
	cl->UcmdTime = 1900;
	WriteMove( 0, 2, { 1950 }, -1.0f, 1.0f );
	Parse( cl );
	SV_ExecuteClientThinks( 0 );
	ASSERT_EQ( SvCalls().thinks.size(), 1u );
	EXPECT_EQ( SvCalls().thinks[0].msec, 50u );
	EXPECT_EQ( SvCalls().thinks[0].forwardmove, 50 );
	EXPECT_EQ( SvCalls().thinks[0].sidemove, -50 );
	EXPECT_EQ( SvCalls().thinks[0].upmove, 50 );
}

// The latency a player's ping is made of: one sample for each snapshot the client acknowledges,
// taken when the acknowledgement first comes, in that snapshot's own slot.
TEST_F( SvClientParse, EachAcknowledgedSnapshotGivesOneLatencySampleInItsSlot ) {
	client_t *cl = env.Client( 0 );
	svs.gametime = 5000;
	struct Step { const char *what; int lastframe; unsigned head, stamp; int slot, latency; };
	const Step steps[] = {
		{ "snapshot 3", 3, 2, 4900, 3, 100 },
		{ "snapshot 3 again, with a later command", 3, 3, 4950, 3, 100 },
		{ "snapshot 17", 17, 4, 4960, 1, 40 },
	};
	for( const Step &s : steps ) {
		MSG_Clear( &msg );
		WriteMove( s.lastframe, s.head, { s.stamp } );
		Parse( cl );
		EXPECT_EQ( cl->frame_latency[s.slot], s.latency - (int)svc.snapFrameTime ) << s.what;
	}
	EXPECT_EQ( cl->frame_latency[2], 0 ) << "no other slot is written";
}

// A block of an extension this server does not know is skipped whole: what follows it runs.
TEST_F( SvClientParse, AnExtensionBlockIsSkippedWhole ) {
	client_t *cl = env.Client( 0, CS_CONNECTED );
	MSG_WriteByte( &msg, clc_extension );
	MSG_WriteByte( &msg, 1 );
	MSG_WriteByte( &msg, 2 );
	MSG_WriteShort( &msg, 3 );
	MSG_WriteData( &msg, "\x05\x05\x05", 3 );
	MSG_WriteByte( &msg, clc_clientcommand );
	MSG_WriteLong( &msg, 1 );
	MSG_WriteString( &msg, "nodelta" );
	Parse( cl );
	EXPECT_TRUE( cl->nodelta );
	EXPECT_EQ( cl->illegibleMessages, 0u );
}
