// The reliable command ring with configstring merging and overflow, and game commands.
#include <gtest/gtest.h>

#include "support/sv_unit_env.h"

using testsupport::SvUnitEnv;

namespace {

// Checks how commands queue up for a client until it acknowledges them. SV_AddServerCommand fills
// the ring at the next reliableSequence, SV_AddReliableCommandsToMessage copies the waiting
// commands into a message, and reliableAcknowledge, set by hand here, releases them. Slot finds a
// command by its sequence number; its mask needs a ring size that is a power of two.
const char *Slot( const client_t *cl, unsigned n ) {
	return cl->reliableCommands[n & ( MAX_RELIABLE_COMMANDS - 1 )];
}

}  // namespace

TEST( SvReliableCommands, UnsentConfigstringChangesMerge ) {
	SvUnitEnv env;
	client_t *cl = env.Client( 0 );

	SV_AddServerCommand( cl, "cs 5 \"a\"" );
	SV_AddServerCommand( cl, "cs 6 \"b\"" );
	EXPECT_EQ( cl->reliableSequence, 1u );
	EXPECT_STREQ( Slot( cl, 1 ), "cs 5 \"a\" 6 \"b\"" );

	// Once written into a message, the next change starts a new command.
	uint8_t data[MAX_MSGLEN];
	msg_t msg;
	SV_InitClientMessage( cl, &msg, data, sizeof( data ) );
	// Writing marks the command as sent, and a sent command must not change any more, or the
	// client could hold another text under the same number.
	SV_AddReliableCommandsToMessage( cl, &msg );
	SV_AddServerCommand( cl, "cs 7 \"c\"" );
	EXPECT_EQ( cl->reliableSequence, 2u );
	EXPECT_STREQ( Slot( cl, 2 ), "cs 7 \"c\"" );

	// A merge that would not fit starts a new command too.
	SV_AddServerCommand( cl, ( "cs 8 \"" + std::string( 1010, 'x' ) + "\"" ).c_str() );
	// The text alone is 1017 characters; merged into the 8 of slot 2 without its own cs it would
	// make 1023.
	EXPECT_EQ( cl->reliableSequence, 3u );
}

TEST( SvReliableCommands, TheSixtyFifthUnacknowledgedCommandDropsTheClient ) {
	SvUnitEnv env;
	client_t *cl = env.Client( 0 );
	for( int i = 0; i < MAX_RELIABLE_COMMANDS; i++ )
		SV_AddServerCommand( cl, va( "print %d", i ) );
	EXPECT_EQ( cl->state, CS_SPAWNED );

	SV_AddServerCommand( cl, "print one too many" );
	EXPECT_EQ( cl->state, CS_ZOMBIE );
	// The drop queues a command of its own, so the error is looked up under the latest sequence
	// number.
	EXPECT_NE( strstr( Slot( cl, cl->reliableSequence ), "Error: Server command overflow" ), nullptr );
}

TEST( SvReliableCommands, BroadcastsReachConnectingClientsOnlyWithAMap ) {
	SvUnitEnv env;
	client_t *spawned = env.Client( 0 );
	client_t *connecting = env.Client( 1, CS_CONNECTING );
	client_t *zombie = env.Client( 2, CS_ZOMBIE );

	SV_BroadcastCommand( "changing\n" );
	EXPECT_EQ( spawned->reliableSequence, 1u );
	EXPECT_EQ( connecting->reliableSequence, 1u );
	EXPECT_EQ( zombie->reliableSequence, 0u );

	sv.state = SERVERSTATE_OFF;
	SV_BroadcastCommand( "reconnect\n" );
	EXPECT_EQ( spawned->reliableSequence, 1u );
}

TEST( SvReliableCommands, MessagesRepeatUnacknowledgedCommands ) {
	SvUnitEnv env;
	client_t *cl = env.Client( 0 );
	SV_AddServerCommand( cl, "print a" );
	SV_AddServerCommand( cl, "print b" );

	uint8_t data[MAX_MSGLEN];
	msg_t msg;
	// Nothing is acknowledged between the passes, so the second message must carry both commands
	// again under the same numbers.
	for( int pass = 0; pass < 2; pass++ ) {
		SV_InitClientMessage( cl, &msg, data, sizeof( data ) );
		SV_AddReliableCommandsToMessage( cl, &msg );
		MSG_BeginReading( &msg );
		EXPECT_EQ( MSG_ReadByte( &msg ), svc_clcack );
		MSG_ReadLong( &msg );
		MSG_ReadLong( &msg );
		for( unsigned n = 1; n <= 2; n++ ) {
			EXPECT_EQ( MSG_ReadByte( &msg ), svc_servercmd );
			EXPECT_EQ( MSG_ReadLong( &msg ), (int)n );
			EXPECT_STREQ( MSG_ReadString( &msg ), n == 1 ? "print a" : "print b" );
		}
	}
	cl->reliableAcknowledge = 2;
	SV_InitClientMessage( cl, &msg, data, sizeof( data ) );
	SV_AddReliableCommandsToMessage( cl, &msg );
	// One byte for svc_clcack and two longs: 1 + 4 + 4 = 9.
	EXPECT_EQ( msg.cursize, 9u );   // the acknowledgement header alone
}

TEST( SvGameCommands, AreDueFromTheNextFrameSent ) {
	SvUnitEnv env;
	client_t *cl = env.Client( 0 );
	sv.framenum = 40;
	SV_AddGameCommand( cl, "first" );
	EXPECT_EQ( cl->gameCommands[1].framenum, 40u );
	cl->lastSentFrameNum = 41;
	// The stamp is the current frame unless that one has gone out already: with 41 sent and
	// framenum still 40, the command waits for 42.
	SV_AddGameCommand( cl, "second" );
	EXPECT_EQ( cl->gameCommands[2].framenum, 42u );
	EXPECT_STREQ( cl->gameCommands[2].command, "second" );
}
