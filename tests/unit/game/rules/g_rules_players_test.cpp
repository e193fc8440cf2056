// The players' entry points reaching the match rules: the game type's respawn loadout, the
// leaving player's report and invitations, the generic scoreboard as delivered, and the award
// marks a death clears.
#include "support/players_fixture.h"

using testsupport::PlayersTest;

namespace {

// Takes players through connecting, respawning, dying and leaving, and checks what the match rules
// make of it. SetUp starts a level with nothing but a worldspawn. Play puts a named player into
// the match, while Join leaves a named client a spectator. The results are read from the client's
// state, from game.reportList and from the commands sent to the clients.
class RulesPlayersTest : public PlayersTest {
protected:
	void SetUp() override {
		PlayersTest::SetUp();
		StartLevelWith( "{ \"classname\" \"worldspawn\" }\n" );
	}
};

TEST_F( RulesPlayersTest, ARespawnInWarmupGivesTheGenericLoadoutAndAGhostNothing ) {
	ASSERT_EQ( gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE], MATCH_STATE_WARMUP );
	edict_t *ann = Play( 0, "Ann" );
	const game_client_t *c = ann->r.client;
	// The loop relies on the weapon tags from gunblade to electrobolt being consecutive.
	for( int weapon = WEAP_GUNBLADE; weapon <= WEAP_ELECTROBOLT; weapon++ )
		EXPECT_EQ( c->ps.inventory[weapon], 1 ) << "weapon " << weapon;
	EXPECT_EQ( c->ps.stats[STAT_PENDING_WEAPON], WEAP_ROCKETLAUNCHER );
	EXPECT_EQ( c->spawnState.armor, (float)GS_Armor_MaxCountForTag( ARMOR_YA ) );

	edict_t *spec = Join( 1, "Spec" );
	EXPECT_EQ( spec->r.client->ps.inventory[WEAP_GUNBLADE], 0 );
	EXPECT_EQ( spec->r.client->spawnState.armor, 0.0f );
}

TEST_F( RulesPlayersTest, LeavingDuringPlayTimeIsReportedAndDropsTheInvitations ) {
	fake.SetCvar( "g_teams_maxplayers", "0" );
	// Connected step by step instead of through Play, because the userinfo must carry the session
	// id under which the leaver is reported.
	ASSERT_TRUE( Connect( 0, Userinfo( "\\name\\Ann\\cl_mm_session\\7" ) ) );
	fake.clientStates[0] = CS_SPAWNED;
	edict_t *ann = PLAYERENT( 0 );
	ge->ClientBegin( ann );
	ann->r.client->connState.team = TEAM_PLAYERS;
	G_ClientRespawn( ann, false );
	G_Teams_InvitePlayer( TEAM_ALPHA, ann );
	ASSERT_TRUE( G_Teams_PlayerIsInvited( TEAM_ALPHA, ann ) );

	G_Match_LaunchState( MATCH_STATE_PLAYTIME );
	gs.gameState.stats[GAMESTATE_STAT_FLAGS] |= MATCHFLAG_MM_COMPATIBLE;
	ann->r.client->levelState.stats.frags = 3;
	ann->r.client->levelState.stats.accuracyShots[AMMO_ROCKETS - AMMO_GUNBLADE] = 9;
	ge->ClientDisconnect( ann, "bye" );

	ASSERT_NE( game.reportList, nullptr ) << "the leaver's statistics reach the match report";
	EXPECT_STREQ( game.reportList->name, "Ann" );
	EXPECT_EQ( game.reportList->sessionId, 7 );
	EXPECT_EQ( game.reportList->team, TEAM_PLAYERS );
	EXPECT_EQ( game.reportList->stats.frags, 3 );
	EXPECT_EQ( game.reportList->stats.accuracyShots[AMMO_ROCKETS - AMMO_GUNBLADE], 9 );
	EXPECT_FALSE( G_Teams_PlayerIsInvited( TEAM_ALPHA, ann ) ) << "the slot's next player is not invited";
}

TEST_F( RulesPlayersTest, TheDeliveredScoreboardIsTheGenericOneWithItsSpectators ) {
	edict_t *ann = Play( 0, "Ann" );
	Play( 1, "Bob" );
	Join( 2, "Spec" );
	game.clients[1].levelState.stats.score = 5;
	// The score was written straight into the statistics, so the members list, which is kept in
	// score order, must be rebuilt before the scoreboard is made.
	G_Teams_UpdateMembersList();
	ann->r.client->ps.stats[STAT_LAYOUTFLAGS] = STAT_LAYOUT_SCOREBOARD;
	game.snapFrameTime = 50;
	game.realtime = 5000;
	G_UpdateScoreBoardMessages();

	std::string scoreboard;
	// Other commands may be among those sent, so the last scoreboard is picked out. In it Bob,
	// slot 1 with score 5, comes before Ann, slot 0 with 0.
	for( const std::string &c : CommandsTo( 1 ) )
		if( c.rfind( "scb \"", 0 ) == 0 )
			scoreboard = c;
	// the higher score first; no icons, nobody ready in warm-up; then the spectators
	EXPECT_EQ( scoreboard, "scb \"&t 1 0 0 &p 1 5 0 0 0 &p 0 0 0 0 0 &s 2 0 \"" );
}

TEST_F( RulesPlayersTest, ADeathClearsTheMarksOthersHoldAndARespawnTheOwnAwardState ) {
	edict_t *ann = Play( 0, "Ann" );
	edict_t *bob = Play( 1, "Bob" );
	// The marks are indexed by the victim's player number: these are Bob's against Ann. Her death
	// must clear them, while her own spree is checked only after her respawn.
	bob->r.client->spawnState.awardInfo.combo[PLAYERNUM( ann )] = 0xff;
	ann->r.client->spawnState.awardInfo.frag_spree = 4;

	ann->health = -10;
	player_die( ann, game.edicts, game.edicts, 20, vec3_origin );
	EXPECT_EQ( bob->r.client->spawnState.awardInfo.combo[PLAYERNUM( ann )], 0 );

	G_ClientRespawn( ann, false );
	EXPECT_EQ( ann->r.client->spawnState.awardInfo.frag_spree, 0 );
}

}  // namespace
