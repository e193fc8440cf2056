// Game commands to players: prints, chat, obituaries and the match help message.
#include "support/game_world_fixture.h"

using testsupport::GameWorldTest;

namespace {

// Calls the game's print, chat, obituary and match help functions on a bare level and compares the
// exact command strings that the fake engine recorded for each receiver. SetUp spawns three
// clients, names them player1 to player3 and wipes what the level start sent, so a test sees its
// own commands. CommandsTo takes the entity number, one above the client slot, and -1 for what
// goes to everybody.
class MessagesTest : public GameWorldTest {
protected:
	void SetUp() override {
		GameWorldTest::SetUp();
		for( int i = 0; i < 3; i++ )
			fake.clientStates[i] = CS_SPAWNED;
		StartLevelWith( "{\n\"classname\" \"worldspawn\"\n}\n" );
		for( int i = 1; i <= 3; i++ )
			Q_snprintfz( game.clients[i - 1].connState.name, MAX_NAME_BYTES, "player%d", i );
		// the warm-up that the level start launches sends its own help messages; the tests
		// start from clients that were sent none
		fake.gameCommands.clear();
		// Each client keeps the last match message it was sent, and an unchanged one is not sent
		// again. Clearing the recorded commands alone would let a leftover value swallow a test's
		// first message.
		for( int i = 0; i < 3; i++ )
			game.clients[i].levelState.matchMessage = 0;
	}
};

TEST_F( MessagesTest, TextsTravelQuotedWithTheirQuotesTurnedSingle ) {
	fake.SetCvar( "dedicated", "1" );
	G_PrintMsg( nullptr, "say \"%s\" 100%%\n", "hi" );
	EXPECT_EQ( CommandsTo( -1 ).back(), "pr \"say 'hi' 100%\n\"" );
	EXPECT_NE( fake.printed.find( "say 'hi' 100%\n" ), std::string::npos );

	G_PrintMsg( &game.edicts[1], "one" );
	EXPECT_EQ( CommandsTo( 1 ).back(), "pr \"one\"" );
	G_PrintMsg( &game.edicts[5], "to a free slot" );   // not in use: nothing
	G_CenterPrintMsg( &game.edicts[5], "centre" );     // handed over anyway
	EXPECT_EQ( CommandsTo( 5 ), std::vector<std::string>{ "cp \"centre\"" } );

	game.clients[1].spawnState.chaseActive = true;
	game.clients[1].spawnState.chaseTarget = 1;
	// chaseTarget is an entity number: slot 1, which is entity 2, follows entity 1 and so gets the
	// text. The percent sign comes in through an argument and must not be read as a format again.
	G_PrintChasersf( &game.edicts[1], "%s", "50% done" );
	EXPECT_EQ( CommandsTo( 2 ).back(), "pr \"50% done\"" );

	G_Obituary( &game.edicts[1], nullptr, MOD_TELEFRAG );
	G_Obituary( &game.edicts[1], &game.edicts[2], MOD_TELEFRAG );
	// The numbers are the victim, the attacker and the means of death.
	EXPECT_EQ( CommandsTo( -1 ).back(), "obry 1 2 64" );
}

TEST_F( MessagesTest, TeamChatReachesOnlyTheSendersTeam ) {
	fake.SetCvar( "dedicated", "1" );
	game.edicts[1].s.team = TEAM_SPECTATOR;
	game.edicts[2].s.team = TEAM_SPECTATOR;
	game.edicts[3].s.team = TEAM_ALPHA;
	G_ChatMsg( nullptr, &game.edicts[1], true, "%s", "gg" );
	EXPECT_EQ( CommandsTo( 1 ), std::vector<std::string>{ "tch 1 \"gg\"" } );
	EXPECT_EQ( CommandsTo( 2 ), std::vector<std::string>{ "tch 1 \"gg\"" } );
	EXPECT_TRUE( CommandsTo( 3 ).empty() );
	EXPECT_NE( fake.printed.find( "^3[SPEC]^7player1:^3 gg\n" ), std::string::npos );

	// Without a sender the team flag has no effect: the text goes to everybody as "ch" from number
	// 0.
	G_ChatMsg( nullptr, nullptr, true, "%s", "server here" );
	EXPECT_EQ( CommandsTo( -1 ).back(), "ch 0 \"server here\"" );
	EXPECT_NE( fake.printed.find( "^2console: server here\n" ), std::string::npos );

	G_ChatMsg( &game.edicts[3], &game.edicts[1], true, "%s", "psst" );   // another team: nothing
	EXPECT_TRUE( CommandsTo( 3 ).empty() );
}

TEST_F( MessagesTest, MatchHelpMessagesAreSentOnlyWhenTheyChange ) {
	edict_t *player = &game.edicts[1];
	player->s.team = TEAM_PLAYERS;
	gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE] = MATCH_STATE_WARMUP;
	G_UpdatePlayerMatchMsg( player );
	EXPECT_EQ( CommandsTo( 1 ), std::vector<std::string>{ "mm 4" } );
	level.ready[0] = true;
	G_UpdatePlayerMatchMsg( player );
	G_UpdatePlayerMatchMsg( player );
	// Three calls make two commands, because the last one finds 0 already stored.
	EXPECT_EQ( CommandsTo( 1 ), ( std::vector<std::string>{ "mm 4", "mm 0" } ) );

	player->s.team = TEAM_SPECTATOR;
	gs.gameState.stats[GAMESTATE_STAT_FLAGS] = MATCHFLAG_CHALLENGERS_QUEUE;
	G_UpdatePlayerMatchMsg( player );
	EXPECT_EQ( CommandsTo( 1 ).back(), "mm 2" );
	gs.gameState.stats[GAMESTATE_STAT_FLAGS] = MATCHFLAG_WAITING;
	G_UpdatePlayerMatchMsg( player );
	EXPECT_EQ( CommandsTo( 1 ).back(), "mm 5" );

	gs.gameState.stats[GAMESTATE_STAT_FLAGS] = 0;
	gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE] = MATCH_STATE_POSTMATCH;
	G_UpdatePlayersMatchMsgs();
	EXPECT_EQ( CommandsTo( 1 ).back(), "mm 0" );
	EXPECT_TRUE( CommandsTo( 2 ).empty() );   // already 0
}

}  // namespace
