// The real client against a hostile game server of our own (tests/support/fake_game_server.h):
// a frame flooded with entities ends the connection with a drop error, game commands named
// like the player's variables, aliases and secrets never take the player's lines, and "cvarinfo"
// learns neither the player's folders nor his logins.
#include <gtest/gtest.h>

#include "gameshared/gamedefs/gs_enums.h"
#include "qcommon/net/network.h"
#include "support/client_process.h"
#include "support/fake_game_server.h"

namespace {

class ClHostileServer : public testsupport::ClientProcessTest {
protected:
	void StartClientOf( const std::vector<std::string> &extra ) {
		std::vector<std::string> args = { "+set", "developer", "1", "+set", "name", "Visitor" };
		args.insert( args.end(), extra.begin(), extra.end() );
		StartClient( args );
	}
	// The fake server answers the client until it is in the game.
	void JoinFake() {
		ASSERT_TRUE( fake.PumpUntil( [&] { return fake.InGame() || !client.Running(); }, kStartMs ) )
			<< "the client never reached the game\n" << client.Stdout();
	}
	bool ClientSaid( const std::string &text ) { return client.Stdout().find( text ) != std::string::npos; }

	testsupport::FakeGameServer fake;
};

TEST_F( ClHostileServer, AFrameFloodedWithOneEntityEndsTheConnectionWithADropError ) {
	StartClientOf( { "+connect", fake.Address() } );
	JoinFake();
	// one entity number 3000 times: the count would pass the array the client game reads
	fake.SendFrameWith( []( msg_t *msg ) {
		entity_state_t e = {};
		e.number = 5;
		e.modelindex = 1;
		for( int i = 0; i < 3000; i++ )
			MSG_WriteDeltaEntity( &e, &e, msg, true, false );
		MSG_WriteShort( msg, 0 );
	} );
	EXPECT_TRUE( fake.PumpUntil( [&] { return ClientSaid( "SNAP_ParsePacketEntities: entity 5 does not follow entity 5" ); },
		kStartMs ) ) << client.Stdout();
	EXPECT_TRUE( fake.PumpUntil( [&] { return fake.ClientSent( "disconnect" ); }, kStartMs ) )
		<< "the connection ends through the client's own disconnect\n" << client.Stdout();
	EXPECT_TRUE( client.Running() ) << client.Stderr();
}

// The player's later "rcon_password hunter2" or "password letmein" must not be forwarded to the
// server that named a game command so; a free name still works as a game command.
TEST_F( ClHostileServer, GameCommandsNamedLikeThePlayersNamesAreRefused ) {
	const char *const borrowed[] = { "rcon_password", "password", "cl_mm_user", "hostilealias", "irc_password",
		"sv_mm_authkey", "g_operator_password", "name", "quit" };
	int slot = 0;
	for( const char *name : borrowed )
		fake.SetConfigString( CS_GAMECOMMANDS + slot++, name );
	fake.SetConfigString( CS_GAMECOMMANDS + slot, "gc_free" );
	// the player's lines, once a frame for as long as the client runs
	StartClientOf( { "+alias", "hostilealias", "set hostile_alias_ran 1", "+connect", fake.Address(), "+alias", "tick",
		"rcon_password hunter2;password letmein;cl_mm_user someone;hostilealias;sv_mm_authkey key;"
		"g_operator_password hunter2;gc_free probe;wait;wait;"
		"wait;wait;tick",
		"+tick" } );
	JoinFake();
	ASSERT_TRUE( fake.PumpUntil( [&] { return fake.ClientSent( "gc_free probe" ); }, kStartMs ) )
		<< "a game command of a free name goes to the server\n" << client.Stdout();
	fake.PumpFor( 1000 );
	for( const char *name : borrowed ) {
		EXPECT_FALSE( fake.ClientSent( name ) ) << name;
		EXPECT_TRUE( ClientSaid( std::string( "The client game's command \"" ) + name + "\" is refused" ) ) << name;
	}
	EXPECT_EQ( client.Stdout().find( "hunter2" ), std::string::npos ) << client.Stdout();
}

TEST_F( ClHostileServer, CvarinfoLearnsNeitherThePlayersFoldersNorHisLogins ) {
	// the operator's password of the player's own listen server, kept in his configuration: the
	// client never loaded the game module that declares it
	StartClientOf( { "+set", "cl_mm_user", "someone", "+set", "password", "letmein", "+set", "rcon_password",
		"hunter2", "+set", "g_operator_password", "opsecret", "+connect", fake.Address() } );
	JoinFake();
	const char *const hidden[] = { "fs_basepath", "fs_cdpath", "cl_mm_user", "password", "rcon_password",
		"g_operator_password" };
	for( const char *name : hidden )
		fake.SendCommand( std::string( "cvarinfo " ) + name );
	fake.SendCommand( "cvarinfo name" );
	ASSERT_TRUE( fake.PumpUntil( [&] { return fake.ClientSent( "cvarinfo \"name\"" ); }, kStartMs ) ) << client.Stdout();
	EXPECT_TRUE( fake.ClientSent( "cvarinfo \"name\" \"Visitor\"" ) ) << "an ordinary one is answered";
	for( const char *name : hidden )
		EXPECT_TRUE( fake.ClientSent( std::string( "cvarinfo \"" ) + name + "\" \"not found\"" ) ) << name;
}

}  // namespace
