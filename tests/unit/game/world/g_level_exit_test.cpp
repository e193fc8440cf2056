// The next map: forced maps, the ordered and random rotations, the map's own keys and
// changelevel targets, names that may not become commands, the exit itself and the download filter.
#include "support/map_entities_fixture.h"

using testsupport::MapEntitiesTest;

namespace {

// The tests set the rotation cvars and the level's own fields, then ask for the next map or leave
// the level. Leaving for another map shows up as a gamemap command in the fake engine's command
// text, which Gamemaps filters out; the fake does not load it, so the level stays on the map
// "test". Rotation sets the list and the mode together, since the choice depends on both.
class LevelExitTest : public MapEntitiesTest {
protected:
	void SetUp() override {
		MapEntitiesTest::SetUp();
		StartWith( "" );
	}
	// The map loads the game asked of the engine (other start-up commands left out).
	std::vector<std::string> Gamemaps() const {
		std::vector<std::string> out;
		for( const std::string &c : fake.commandText ) {
			// Searching backwards from position 0 can match just at the start, so this is a prefix
			// test.
			if( c.rfind( "gamemap ", 0 ) == 0 )
				out.push_back( c );
		}
		return out;
	}
	void Rotation( const char *list, const char *mode ) {
		fake.SetCvar( "g_maplist", list );
		fake.SetCvar( "g_maprotation", mode );
	}
};

TEST_F( LevelExitTest, TheOrderedRotationCyclesThroughItsNames ) {
	// Commas, spaces and the newline all separate names, and the empty entry between two commas is
	// skipped. The current map "test" is not in the list, so repeated calls step on from the last
	// choice.
	Rotation( "dm1, dm2,,dm3\n", "1" );
	const char *expected[] = { "dm1", "dm2", "dm3", "dm1", "dm2" };
	for( const char *name : expected )
		EXPECT_STREQ( G_SelectNextMapName(), name );
	EXPECT_STREQ( level.nextmap, "dm2" );

	Rotation( "other", "1" );   // a changed list starts again
	EXPECT_STREQ( G_SelectNextMapName(), "other" );
}

// Each map chosen is then played: the rotation must go on after the map being played.
TEST_F( LevelExitTest, TheOrderedRotationGoesOnAfterTheMapBeingPlayed ) {
	struct Case {
		const char *what, *list, *current;
		std::vector<std::string> expected;
	} cases[] = {
		{ "started on the list's first map", "halls foundry", "halls", { "foundry", "halls", "foundry" } },
		{ "started on its last map", "dm1 dm2 dm3", "DM3", { "dm1", "dm2", "dm3", "dm1" } },
		{ "a map listed twice", "a b a c", "a", { "b", "a", "c", "a", "b" } },
		{ "a map not in the list", "dm1 dm2", "other", { "dm1", "dm2", "dm1" } },
	};
	for( const Case &c : cases ) {
		Rotation( c.list, "1" );
		Q_strncpyz( level.mapname, c.current, sizeof( level.mapname ) );
		std::vector<std::string> played;
		for( size_t i = 0; i < c.expected.size(); i++ ) {
			// The name is copied into a string before the level's map name is changed, so later
			// calls cannot alter what was recorded.
			played.push_back( G_SelectNextMapName() );
			Q_strncpyz( level.mapname, played.back().c_str(), sizeof( level.mapname ) );
		}
		EXPECT_EQ( played, c.expected ) << c.what;
	}
	Rotation( "dm1 dm2 dm3", "1" );
	Q_strncpyz( level.mapname, "dm1", sizeof( level.mapname ) );
	EXPECT_STREQ( G_SelectNextMapName(), "dm2" );
	// The choice of dm2 is not played; dm1 is on again. The rotation therefore goes on from the
	// current map and gives dm2, not dm3 as it would by stepping on from the last choice.
	Q_strncpyz( level.mapname, "dm1", sizeof( level.mapname ) );
	EXPECT_STREQ( G_SelectNextMapName(), "dm2" ) << "a map the operator started again goes on after it";
}

TEST_F( LevelExitTest, TheNextMapFallsBackToTheCurrentOneOrTheMapsOwnChoice ) {
	struct Case {
		// Mode 0 is off, 1 is ordered and 2 is random. "test" is the map the fixture runs, so it
		// is the answer whenever nothing else is chosen.
		const char *what, *list, *mode, *forced, *expected;
	} cases[] = {
		{ "no rotation keeps the map", "", "1", "", "test" },
		{ "rotation off keeps the map", "dm1 dm2", "0", "", "test" },
		{ "a random rotation of one name keeps the map", "dm1", "2", "", "test" },
		{ "a forced map wins over the rotation", "dm1 dm2", "1", "duel1", "duel1" },
	};
	for( const Case &c : cases ) {
		Rotation( c.list, c.mode );
		// Writing the empty names too clears a forced map, so it cannot carry over into another
		// case.
		Q_strncpyz( level.forcemap, c.forced, sizeof( level.forcemap ) );
		EXPECT_STREQ( G_SelectNextMapName(), c.expected ) << c.what;
	}
}

TEST_F( LevelExitTest, ARandomRotationNeverRepeatsTheLastChoice ) {
	Rotation( "a b c", "2" );
	std::string last;
	for( int i = 0; i < 20; i++ ) {
		// The clock differs in each round, so the rounds do not all ask under the same conditions.
		game.realtime = 1000 + i * 37;
		const std::string name = G_SelectNextMapName();
		EXPECT_TRUE( name == "a" || name == "b" || name == "c" || name == "test" ) << name;
		// Staying on the current map is an allowed answer and may come twice in a row. A name from
		// the list must differ from the answer just before it.
		if( name != "test" ) {
			EXPECT_NE( name, last );
		}
		last = name;
	}
}

TEST_F( LevelExitTest, OtherRotationValuesAskTheMap ) {
	// In this mode the list is not used: dm1 must not come out below.
	Rotation( "dm1", "3" );
	StartWith( "{ \"classname\" \"target_changelevel\" \"map\" \"dm7\" \"targetname\" \"exit\" }" );
	edict_t *changelevel = Find( "target_changelevel" );
	EXPECT_EQ( G_ChooseNextMap(), changelevel ) << "the map's own target_changelevel decides";
	// A nextmap that is already set is taken before any target_changelevel in the map, so dm9 wins
	// over dm7.
	Q_strncpyz( level.nextmap, "dm9", sizeof( level.nextmap ) );
	EXPECT_STREQ( G_SelectNextMapName(), "dm9" ) << "the worldspawn's nextmap comes first";
}

TEST_F( LevelExitTest, LeavingForAnotherMapQueuesAGamemapAndTheSameMapRestartsInPlace ) {
	Rotation( "second", "1" );
	G_ExitLevel();
	EXPECT_EQ( Gamemaps(), std::vector<std::string>{ "gamemap \"second\"\n" } );

	Rotation( "test", "1" );
	// The recorded commands add up over the test, so the first exit's gamemap has to be cleared
	// before checking that the second one adds none.
	fake.commandText.clear();
	const int64_t time = level.time;
	G_ExitLevel();
	EXPECT_TRUE( Gamemaps().empty() ) << "restarted in place";
	EXPECT_EQ( level.time, time );

	Rotation( "test", "1" );
	// The same map normally restarts without a command; this flag makes the exit go through a full
	// load instead.
	level.forceMapLoad = true;
	G_ExitLevel();
	EXPECT_EQ( Gamemaps(), std::vector<std::string>{ "gamemap \"test\"\n" } ) << "a forced load reloads the same map";
}

TEST_F( LevelExitTest, NamesThatCannotStandInACommandStayOnThisMap ) {
	// A semicolon separates commands in the command text, so this name could run quit as a command
	// of its own. It must be dropped with a message and not reach a gamemap command.
	StartWith( "{ \"classname\" \"target_changelevel\" \"map\" \"dm1;quit\" }" );
	Rotation( "x", "3" );
	G_ExitLevel();
	EXPECT_TRUE( Gamemaps().empty() ) << "the level restarts in place instead";
	EXPECT_NE( fake.printed.find( "G_ExitLevel: ignoring invalid next map \"dm1;quit\"" ), std::string::npos );
}

TEST_F( LevelExitTest, OnlyServerDemosOfThisProtocolMayBeUploaded ) {
	fake.SetCvar( "g_uploads_demos", "1" );
	struct Case {
		const char *name;
		bool allowed;
	} cases[] = {
		{ "basezvr/demos/server/match.ad15", true },
		{ "basezvr/DEMOS/Server/match.AD15", true },
		{ "demos/server/match.ad15", false },
		{ "basezvr/demos/client/match.ad15", false },
		{ "basezvr/demos/server/match.ad14", false },
		{ "basezvr/demos/server/match", false },
		{ "match.ad15", false },
	};
	for( const Case &c : cases )
		EXPECT_EQ( G_AllowDownload( nullptr, "x", c.name ), c.allowed ) << c.name;
	fake.SetCvar( "g_uploads_demos", "0" );
	// The first name passed a moment ago, so the refusal here comes from the cvar alone.
	EXPECT_FALSE( G_AllowDownload( nullptr, "x", cases[0].name ) );
}

}  // namespace
