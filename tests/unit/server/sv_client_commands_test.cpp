// The client string commands the server runs itself, and time-outs of silent slots.
#include <gtest/gtest.h>

#include "support/print_capture.h"
#include "support/sv_unit_env.h"

using testsupport::SvCalls;
using testsupport::SvUnitEnv;

namespace {

const char *Last( const client_t *cl ) {
	return cl->reliableCommands[cl->reliableSequence & ( MAX_RELIABLE_COMMANDS - 1 )];
}

}  // namespace

TEST( SvClientCommands, ConfigstringsWaitWhileTheRingIsNearlyFull ) {
	SvUnitEnv env;
	svs.spawncount = 77;
	Q_strncpyz( sv.configstrings[0], "host", sizeof( sv.configstrings[0] ) );
	client_t *cl = env.Client( 0, CS_CONNECTING );

	cl->reliableSequence = cl->reliableSent = 60;
	SV_ExecuteUserCommand( cl, "configstrings 77 0" );
	EXPECT_EQ( cl->state, CS_CONNECTED );
	EXPECT_EQ( cl->reliableSequence, 61u );
	EXPECT_STREQ( Last( cl ), "cmd configstrings 77 0" );

	cl->reliableAcknowledge = 61;
	SV_ExecuteUserCommand( cl, "configstrings 77 -5" );
	EXPECT_STREQ( cl->reliableCommands[62 & 63], "cs 0 \"host\"" );
	EXPECT_STREQ( Last( cl ), "cmd baselines 77 0" );

	SV_ExecuteUserCommand( cl, "configstrings 76 0" );
	EXPECT_STREQ( Last( cl ), "reconnect" );

	// a batch goes on from where the client asks
	Q_strncpyz( sv.configstrings[2], "early", sizeof( sv.configstrings[2] ) );
	Q_strncpyz( sv.configstrings[7], "late", sizeof( sv.configstrings[7] ) );
	cl->reliableAcknowledge = cl->reliableSent = cl->reliableSequence;
	const unsigned before = cl->reliableSequence;
	SV_ExecuteUserCommand( cl, "configstrings 77 5" );
	EXPECT_EQ( cl->reliableSequence, before + 2 );
	EXPECT_STREQ( cl->reliableCommands[( before + 1 ) & 63], "cs 7 \"late\"" );
	EXPECT_STREQ( Last( cl ), "cmd baselines 77 0" );
}

// The server data names every pack of the pure list with its checksum, for the client to load.
TEST( SvClientCommands, TheServerDataNamesThePurePacks ) {
	SvUnitEnv env;
	char name0[] = "pak0.pk3", name1[] = "maps.pk3";
	purelist_t second = { name1, 0x5678u, nullptr }, first = { name0, 0x1234u, &second };
	svs.purelist = &first;
	svs.spawncount = 7;
	client_t *cl = env.Client( 3, CS_CONNECTING );
	uint8_t data[MAX_MSGLEN];
	msg_t msg;
	MSG_Init( &msg, data, sizeof( data ) );
	SV_WriteServerData( cl, &msg );
	svs.purelist = nullptr;

	MSG_BeginReading( &msg );
	EXPECT_EQ( MSG_ReadByte( &msg ), svc_serverdata );
	EXPECT_EQ( MSG_ReadLong( &msg ), SERVER_PROTOCOL );
	EXPECT_EQ( MSG_ReadLong( &msg ), 7 );
	MSG_ReadShort( &msg );   // the snapshot time
	MSG_ReadString( &msg );
	MSG_ReadString( &msg );  // the game folders
	EXPECT_EQ( MSG_ReadShort( &msg ), 3 );
	MSG_ReadString( &msg );  // the map
	MSG_ReadByte( &msg );    // the flags
	ASSERT_EQ( MSG_ReadShort( &msg ), 2 );
	EXPECT_STREQ( MSG_ReadString( &msg ), "pak0.pk3" );
	EXPECT_EQ( (uint32_t)MSG_ReadLong( &msg ), 0x1234u );
	EXPECT_STREQ( MSG_ReadString( &msg ), "maps.pk3" );
	EXPECT_EQ( (uint32_t)MSG_ReadLong( &msg ), 0x5678u );
	EXPECT_EQ( msg.readcount, msg.cursize );
}

// "new" restarts the handshake once per level: a burst of them, or a repeat before a second
// has passed, queues no second reply.
TEST( SvClientCommands, NewIsAnsweredOncePerLevel ) {
	SvUnitEnv env;
	svs.spawncount = 9;
	svs.realtime = 10000;
	client_t *cl = env.Client( 0, CS_CONNECTED );
	SV_ExecuteUserCommand( cl, "new" );
	EXPECT_TRUE( cl->pending.serverdata );
	EXPECT_EQ( cl->state, CS_CONNECTING );

	cl->pending.serverdata = false;   // as sent with the next message
	svs.realtime = 10500;
	SV_ExecuteUserCommand( cl, "new" );
	EXPECT_FALSE( cl->pending.serverdata ) << "answered for this level already";
	svs.realtime = 11000;
	SV_ExecuteUserCommand( cl, "new" );
	EXPECT_TRUE( cl->pending.serverdata ) << "a lost answer may be asked for again";

	cl->pending.serverdata = false;
	svs.spawncount = 10;
	SV_ExecuteUserCommand( cl, "new" );
	EXPECT_TRUE( cl->pending.serverdata ) << "a new level";
}

TEST( SvClientCommands, BeginOnlyFromAConnectedClientOfThisLevel ) {
	SvUnitEnv env;
	svs.spawncount = 5;
	client_t *cl = env.Client( 0, CS_CONNECTED );
	SV_ExecuteUserCommand( cl, "begin 4" );
	EXPECT_EQ( cl->state, CS_CONNECTED );
	EXPECT_STREQ( Last( cl ), "reconnect" );
	EXPECT_STREQ( cl->reliableCommands[( cl->reliableSequence - 1 ) & 63], "changing" ) << "the level changes first";

	SV_ExecuteUserCommand( cl, "begin 5" );
	EXPECT_EQ( cl->state, CS_SPAWNED );

	SV_ExecuteUserCommand( cl, "begin 5" );
	EXPECT_EQ( cl->state, CS_ZOMBIE );
	EXPECT_STREQ( Last( cl ), "disconnect 0 \"Error: Begin while connected\"" );
}

TEST( SvClientCommands, UserinfoMustBeValidAndNamed ) {
	struct Case { const char *command; sv_client_state_t state; const char *reason; };
	const Case cases[] = {
		{ "usri \"\\name\\Fine\\rate\\500\"", CS_SPAWNED, nullptr },
		{ "usri \"no pairs\"", CS_ZOMBIE, "Error: Invalid userinfo" },
		{ "usri \"\\rate\\500\"", CS_ZOMBIE, "Error: No name set" },
	};
	for( const Case &c : cases ) {
		SvUnitEnv env;
		client_t *cl = env.Client( 0 );
		SV_ExecuteUserCommand( cl, c.command );
		EXPECT_EQ( cl->state, c.state ) << c.command;
		if( c.reason ) {
			EXPECT_NE( strstr( Last( cl ), c.reason ), nullptr ) << c.command << ": " << Last( cl );
		}
	}
	SvUnitEnv env;
	client_t *cl = env.Client( 0 );
	SV_ExecuteUserCommand( cl, "usri \"\\name\\Fine\\rate\\500\"" );
	EXPECT_STREQ( cl->name, "Fine" );
	EXPECT_EQ( cl->rate, 99999 );   // a loopback client is on the LAN
	EXPECT_STREQ( Info_ValueForKey( cl->userinfo, "ip" ), "loopback" );
	EXPECT_EQ( SvCalls().userinfoChanges, 1 );
}

TEST( SvClientCommands, MultiviewForTvClientsUpToTheLimit ) {
	SvUnitEnv env;
	Cvar_ForceSet( "sv_maxmvclients", "1" );
	client_t *player = env.Client( 0 );
	SV_ExecuteUserCommand( player, "multiview 1" );
	EXPECT_FALSE( player->mv );   // not a TV client

	client_t *tv1 = env.Client( 1 );
	client_t *tv2 = env.Client( 2 );
	tv1->tv = tv2->tv = true;
	SV_ExecuteUserCommand( tv1, "multiview 1" );
	EXPECT_TRUE( tv1->mv );
	SV_ExecuteUserCommand( tv2, "multiview 1" );
	EXPECT_FALSE( tv2->mv );
	EXPECT_NE( strstr( tv2->gameCommands[1].command, "maximum number of allowed multiview clients" ), nullptr );
	EXPECT_EQ( sv.num_mv_clients, 1 );

	SV_ExecuteUserCommand( tv1, "multiview 0" );
	EXPECT_FALSE( tv1->mv );
	EXPECT_EQ( sv.num_mv_clients, 0 );
	Cvar_ForceSet( "sv_maxmvclients", "4" );
}

TEST( SvTimeouts, SilentSlotsAreFreedAndZombiesLater ) {
	SvUnitEnv env;
	client_t *silent = env.Client( 0 );
	client_t *zombie = env.Client( 1, CS_ZOMBIE );
	client_t *bot = env.Client( 2 );
	env.Edict( 3 )->r.svflags |= SVF_FAKECLIENT;
	client_t *fresh = env.Client( 3 );

	svs.realtime = 200000;
	silent->lastPacketReceivedTime = 200000 - 126000;
	zombie->lastPacketReceivedTime = 200000 - 1500;
	bot->lastPacketReceivedTime = 0;
	fresh->lastPacketReceivedTime = 300000;   // from before the clock restarted
	SV_CheckTimeouts();
	EXPECT_EQ( silent->state, CS_FREE );
	EXPECT_EQ( zombie->state, CS_ZOMBIE );
	EXPECT_EQ( bot->state, CS_SPAWNED );
	EXPECT_EQ( fresh->state, CS_SPAWNED );
	EXPECT_EQ( fresh->lastPacketReceivedTime, 200000u );

	svs.realtime += 600;
	SV_CheckTimeouts();
	EXPECT_EQ( zombie->state, CS_FREE );
}

// A "new" starts the handshake again: a batch of baselines asked for before it is forgotten, or
// it would go out between the new level's configstrings.
TEST( SvClientCommands, ANewHandshakeForgetsTheBaselinesAskedFor ) {
	SvUnitEnv env;
	svs.spawncount = 4;
	client_t *cl = env.Client( 0, CS_CONNECTED );
	SV_ExecuteUserCommand( cl, "baselines 4 0" );
	ASSERT_TRUE( cl->pending.baselines );
	svs.spawncount = 5;
	SV_ExecuteUserCommand( cl, "new" );
	EXPECT_TRUE( cl->pending.serverdata );
	EXPECT_FALSE( cl->pending.baselines );
}

// Each request for whole frames waits for its own: the frame the last request waited for counts
// no more.
TEST( SvClientCommands, EachRequestForWholeFramesWaitsAfresh ) {
	SvUnitEnv env;
	client_t *cl = env.Client( 0 );
	cl->lastframe = 50;
	cl->nodelta_frame = 40;   // the first request's frame
	SV_ExecuteUserCommand( cl, "nodelta" );
	EXPECT_TRUE( cl->nodelta );
	EXPECT_EQ( cl->nodelta_frame, 0 );
	EXPECT_EQ( cl->lastframe, -1 );
}

// A client's "info" dumps the server's settings on the console, at most once a second.
TEST( SvClientCommands, InfoDumpsTheServerinfoAtMostOnceASecond ) {
	SvUnitEnv env;
	Cvar_Get( "sv_testinfo", "shown", CVAR_SERVERINFO );
	client_t *cl = env.Client( 0 );
	PrintCapture first;
	SV_ExecuteUserCommand( cl, "info" );
	EXPECT_NE( first.Text().find( "shown" ), std::string::npos ) << first.Text();
	EXPECT_EQ( first.Text().find( "asked for" ), std::string::npos ) << first.Text();
	PrintCapture second;
	SV_ExecuteUserCommand( cl, "info" );
	EXPECT_EQ( second.Text(), "" );
}
