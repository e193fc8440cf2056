// Heads-up display values, the player under the crosshair, the spectators of the scoreboard and
// the accuracy statistics command.
#include "support/players_fixture.h"

using testsupport::PlayersTest;

namespace {

// Drives the HUD code directly: a test fills in a player's state, calls the function under test,
// and reads back the player's stats, the shared scoreboard text or the commands sent to a client.
// SetUp starts a level whose only entity is the world, so a test brings in its own players. The
// pointed-player test then loads the room map and starts the level again, since it needs a wall to
// hide somebody behind. The scoreboard tests run no frames but step game.realtime themselves.
class HudTest : public PlayersTest {
protected:
	void SetUp() override {
		PlayersTest::SetUp();
		StartLevelWith( "{ \"classname\" \"worldspawn\" }\n" );
	}
	// Puts a player standing at (x, y) on the floor, looking east.
	edict_t *At( int n, const char *name, float x, float y = 0 ) {
		// Reuses a player who is already in, so a second call for the same number moves him
		// instead of joining him again.
		edict_t *e = PLAYERENT( n )->r.inuse ? PLAYERENT( n ) : Play( n, name );
		VectorSet( e->s.origin, x, y, 24 );
		VectorCopy( e->s.origin, e->r.client->ps.pmove.origin );
		VectorClear( e->r.client->ps.viewangles );
		GClip_LinkEntity( e );
		return e;
	}
};

TEST_F( HudTest, HealthScoreAndTeamsAsShown ) {
	edict_t *spec = Join( 0, "Spec" );
	G_SetClientStats( spec );
	EXPECT_EQ( spec->r.client->ps.stats[STAT_HEALTH], STAT_NOTSET );
	EXPECT_EQ( spec->r.client->ps.stats[STAT_SCORE], STAT_NOTSET );

	edict_t *ann = Play( 1, "Ann" );
	game_client_t *c = ann->r.client;
	// A fraction of health left still shows as 1, so a living player is not shown at 0. Above that
	// it rounds to the nearest: 150.5 gives 151, 150.4 gives 150.
	const std::pair<float, int> healths[] = { { 0.4f, 1 }, { 150.5f, 151 }, { 150.4f, 150 }, { -3, -3 } };
	for( const auto &h : healths ) {
		ann->health = h.first;
		G_SetClientStats( ann );
		EXPECT_EQ( c->ps.stats[STAT_HEALTH], h.second ) << h.first;
	}
	// Takes two updates: after the second the stat shows 9, while c->score still holds the 7 of
	// the first.
	c->levelState.stats.score = 7;
	G_SetClientStats( ann );
	c->levelState.stats.score = 9;
	G_SetClientStats( ann );
	EXPECT_EQ( c->ps.stats[STAT_SCORE], 9 );
	EXPECT_EQ( c->score, 7 ) << "the score word keeps the previous update";
	EXPECT_EQ( c->ps.stats[STAT_TEAM_ALPHA_SCORE], STAT_NOTSET );

	edict_t *killer = Play( 2, "Bob" );
	c->connState.lastKiller = killer;
	G_SetClientStats( ann );
	EXPECT_EQ( c->ps.stats[STAT_LAST_KILLER], ENTNUM( killer ) );
	ge->ClientDisconnect( killer, nullptr );
	G_SetClientStats( ann );
	EXPECT_EQ( c->ps.stats[STAT_LAST_KILLER], 0 ) << "a killer who left is not shown";

	// Team based with one player a side is the duel. The same flag with four a side brings the tab
	// back.
	gs.gameState.stats[GAMESTATE_STAT_FLAGS] |= MATCHFLAG_TEAM_BASED;
	gs.gameState.stats[GAMESTATE_STAT_MAXPLAYERSPERTEAM] = 1;
	G_SetClientStats( ann );
	EXPECT_FALSE( c->ps.stats[STAT_LAYOUTFLAGS] & STAT_LAYOUT_TEAMTAB ) << "a duel has no team tab";
	gs.gameState.stats[GAMESTATE_STAT_MAXPLAYERSPERTEAM] = 4;
	c->levelState.showscores = 1;
	G_SetClientStats( ann );
	EXPECT_EQ( c->ps.stats[STAT_LAYOUTFLAGS], STAT_LAYOUT_TEAMTAB | STAT_LAYOUT_SCOREBOARD );
}

// In the test room: the divider wall at x 0 with its doorway at y -64..64.
TEST_F( HudTest, ThePointedPlayerIsTheBestAlignedVisibleOneWithinRange ) {
	LoadMap( mapwriter::RoomMap() );
	StartLevelWith( "{ \"classname\" \"worldspawn\" }\n" );
	// The line from Ann to Hidden crosses x 0 at y 150, outside the doorway.
	edict_t *ann = At( 0, "Ann", -300, 150 );
	At( 1, "Hidden", 300, 150 );
	EXPECT_EQ( G_FindPointedPlayer( ann ), 0 ) << "behind the wall";

	ann = At( 0, "Ann", -500, 0 );
	// In plain view through the doorway, so the distance alone rules this player out: from -500 to
	// 505 is 1005 units.
	At( 1, "Far", 505, 0 );
	EXPECT_EQ( G_FindPointedPlayer( ann ), 0 ) << "beyond 1000 units";
	edict_t *near = At( 2, "Near", 400, 0 );
	// Aside is much nearer, about 427 units against 900, but some 20 degrees off Ann's line of
	// view, while Near is straight ahead.
	At( 3, "Aside", -100, 150 );
	EXPECT_EQ( G_FindPointedPlayer( ann ), ENTNUM( near ) ) << "the better aligned wins";

	// a team mate shows health and armour packed: 250 health is 100 over, with the over bit
	gs.gameState.stats[GAMESTATE_STAT_FLAGS] |= MATCHFLAG_TEAM_BASED;
	ann->s.team = near->s.team = TEAM_ALPHA;
	near->health = 250;
	near->r.client->spawnState.armor = 200;
	G_SetClientStats( ann );
	EXPECT_EQ( ann->r.client->ps.stats[STAT_POINTED_PLAYER], ENTNUM( near ) );
	// Armour sits from bit 6 up, five points to a step, so 150 gives 30. The low five bits are at
	// their greatest value, 31, and 0x20 is the over bit: 1920 + 32 + 31 = 1983.
	EXPECT_EQ( ann->r.client->ps.stats[STAT_POINTED_TEAMPLAYER], ( 30 << 6 ) | 0x20 | 31 )
		<< "armour 150 at most, health 100 over";

	ann->health = 0;   // the dead point at nobody
	EXPECT_EQ( G_FindPointedPlayer( ann ), 0 );
}

TEST_F( HudTest, SpectatorsAreAppendedWhileTheyFit ) {
	Join( 0, "Spec" );
	Play( 1, "Ann" );
	Connect( 2, Userinfo( "\\name\\Late" ) );   // still connecting
	// Shown as 999, the most the list gives. The connecting client gets -1, and Ann in slot 1 is
	// left out because she plays.
	game.clients[0].ping = 1500;
	G_Teams_UpdateMembersList();   // as every frame does
	Q_strncpyz( scoreboardString, "&t 1 ", sizeof( scoreboardString ) );
	G_ScoreboardMessage_AddSpectators();
	EXPECT_STREQ( scoreboardString, "&t 1 &s 0 999 2 -1 " );

	scoreboardString[0] = 0;   // the game type gave nothing
	G_ScoreboardMessage_AddSpectators();
	EXPECT_STREQ( scoreboardString, "" );

	// With the "&s " header the text is 1013 characters long. The entry "0 999 " would need six
	// more, so the header is left without one.
	std::string full( 1010, 'x' );
	Q_strncpyz( scoreboardString, full.c_str(), sizeof( scoreboardString ) );
	G_ScoreboardMessage_AddSpectators();
	EXPECT_EQ( std::string( scoreboardString ), full + "&s " ) << "the next entry no longer fits";
}

TEST_F( HudTest, AccuracyStatisticsListEveryWeapon ) {
	edict_t *ann = Play( 3, "Ann" );
	client_levelstats_t &stats = ann->r.client->levelState.stats;
	stats.accuracyShots[AMMO_ROCKETS - AMMO_GUNBLADE] = 10;
	stats.accuracyHits[AMMO_ROCKETS - AMMO_GUNBLADE] = 4;
	stats.accuracyShots[AMMO_LASERS - AMMO_GUNBLADE] = 50;
	stats.accuracyHits[AMMO_LASERS - AMMO_GUNBLADE] = 20;
	// The leading 3 is Ann's player number; "10 4" and "50 20" are shots and hits of rockets and
	// lasers.
	EXPECT_STREQ( G_PlayerStatsMessage( ann ), "plstats 0 \" 3 0 0 0 0 10 4 0 50 20 50 0 0\"" );

	// a chaser sees its target's
	edict_t *spec = Join( 0, "Spec" );
	spec->r.client->spawnState.chaseActive = 1;
	spec->r.client->spawnState.chaseTarget = ENTNUM( ann );
	EXPECT_STREQ( G_PlayerStatsMessage( spec ), "plstats 0 \" 3 0 0 0 0 10 4 0 50 20 50 0 0\"" );
}

TEST_F( HudTest, TheScoreboardGoesOutOncePerSecondToThoseLookingAtIt ) {
	edict_t *ann = Play( 0, "Ann" );
	Play( 1, "Bob" );
	ann->r.client->ps.stats[STAT_LAYOUTFLAGS] = STAT_LAYOUT_SCOREBOARD;
	game.snapFrameTime = 50;
	auto sent = [&]( int num ) {
		int n = 0;
		// A match at position 0 means the command starts with the prefix, so the statistics
		// commands are not counted.
		for( const std::string &c : CommandsTo( num ) )
			n += c.rfind( "scb \"", 0 ) == 0;
		return n;
	};
	// The delivery at 2050 moves the grid time to 3000. At 4000 the second is just full but not
	// yet past, so the next goes out at 4050. The loop ends before the one due at 12050.
	for( game.realtime = 0; game.realtime <= 12000; game.realtime += 50 )
		G_UpdateScoreBoardMessages();
	// a full second past the grid time, which is the next whole second after a delivery
	EXPECT_EQ( sent( 1 ), 5 ) << "at 2050, 4050, 6050, 8050 and 10050 ms";
	EXPECT_EQ( sent( 2 ), 1 ) << "everybody at the shared ten-second countdown";
	EXPECT_EQ( CommandsTo( 1 ).back().rfind( "plstats 0 \" 0 ", 0 ), 0u );
}

// The text is made only when somebody is to receive it, and then from the state of that moment.
TEST_F( HudTest, TheScoreboardIsBuiltOnlyWhenSomebodyIsDueIt ) {
	game.snapFrameTime = 50;
	// A marker that building the text would overwrite, so finding it intact shows that nothing was
	// built.
	Q_strncpyz( scoreboardString, "untouched", sizeof( scoreboardString ) );
	for( game.realtime = 0; game.realtime <= 12000; game.realtime += 50 )
		G_UpdateScoreBoardMessages();
	EXPECT_STREQ( scoreboardString, "untouched" ) << "nobody on the server";

	edict_t *ann = Play( 0, "Ann" );
	ann->r.client->ps.stats[STAT_LAYOUTFLAGS] = STAT_LAYOUT_SCOREBOARD;
	// Goes on from where the first loop left the clock, at 12050.
	for( ; game.realtime <= 16000; game.realtime += 50 )
		G_UpdateScoreBoardMessages();
	const std::vector<std::string> commands = CommandsTo( 1 );
	std::string last;
	for( const std::string &c : commands ) {
		if( c.rfind( "scb \"", 0 ) == 0 )
			last = c;
	}
	ASSERT_FALSE( last.empty() );
	EXPECT_EQ( last, scoreboardString );
}

}  // namespace
