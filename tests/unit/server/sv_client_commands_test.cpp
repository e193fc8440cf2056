// The client string commands the server runs itself, and time-outs of silent slots.
#include <gtest/gtest.h>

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
