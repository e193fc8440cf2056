// Spawning from the entity string: key parsing, filters, unknown classes, malformed text, the
// worldspawn's keys, team linking and level start.
#include <vector>

#include "support/game_world_fixture.h"

using testsupport::GameWorldTest;

namespace {

class SpawnTest : public GameWorldTest {
protected:
	void SetUp() override {
		GameWorldTest::SetUp();
		// The map must be loaded before the level starts, because the world entity takes its
		// bounds from the map's model.
		LoadMap( mapwriter::RoomMap() );
		// an editor key leaves room in the level's parsed strings for the blocks the tests parse
		StartLevelWith( "{\n\"classname\" \"worldspawn\"\n\"_pad\" \"" + std::string( 4000, 'x' ) + "\"\n}\n" );
	}

	// Parses one block (text after its brace) into a fresh entity.
	edict_t *Parse( const char *block ) {
		edict_t *ent = G_Spawn();
		ED_ParseEdict( block, ent );
		return ent;
	}

	// Map entities in use: the body queue's slots after the clients are the level's own.
	int EntitiesInUse() const {
		int n = 0;
		// The 1 stands for the world in slot 0, which comes before the clients.
		for( int i = gs.maxclients + 1 + BODY_QUEUE_SIZE; i < game.numentities; i++ )
			n += game.edicts[i].r.inuse ? 1 : 0;
		return n;
	}
};

TEST_F( SpawnTest, KeysFillFieldsIgnoringCaseAndEditorKeysAreSkipped ) {
	edict_t *ent = Parse( "\"ClassName\" \"func_wall\" \"angle\" \"90\" \"origin\" \"1 2\" \"_color\" \"1 0 0\" "
		"\"message\" \"a\\nb\\xc\\\\nd\\\" \"lip\" \"8\" \"notafield\" \"3\" }" );
	EXPECT_STREQ( ent->classname, "func_wall" );
	EXPECT_EQ( ent->s.angles[0], 0 );
	// A single "angle" fills the yaw alone, so pitch stays 0. In the same way the third number
	// missing from "origin" reads as 0.
	EXPECT_EQ( ent->s.angles[1], 90 );
	EXPECT_EQ( ent->s.origin[0], 1 );
	EXPECT_EQ( ent->s.origin[1], 2 );
	EXPECT_EQ( ent->s.origin[2], 0 );
	EXPECT_EQ( ent->color[0], 0 );   // "_color" is the editor's
	// \n a newline, \x "/x", \\ "/\" then n, a last backslash "/"
	EXPECT_STREQ( ent->message, "a\nb/xc/\\nd/" );
	// This key has no place in the entity: it goes into the shared st. The unknown key in the same
	// block is passed over without an error.
	EXPECT_EQ( st.lip, 8 );
	EXPECT_STREQ( G_GetEntitySpawnKey( "NOTAFIELD", ent ), "" );   // no block text of its own

	// Keys that match no field can be looked up in the entity's own block text. The lookup ignores
	// case, returns the whole value with its spaces, and gives an empty string, not null, for a
	// missing or editor key.
	ent->spawnString = "\"_hidden\" \"1\" \"Custom\" \"x y\" }";
	EXPECT_STREQ( G_GetEntitySpawnKey( "custom", ent ), "x y" );
	EXPECT_STREQ( G_GetEntitySpawnKey( "_hidden", ent ), "" );
}

// Numbers a map gives go into sums and products: they are held where none can overflow, with
// a developer warning; the flags keep their bits.
TEST_F( SpawnTest, NumbersOutOfRangeAreHeldAndFlagsKeepTheirBits ) {
	fake.SetCvar( "developer", "1" );
	// The bound is 2^24 = 16777216, up to which a float holds each whole number exactly, so the
	// comparisons below need no tolerance. The count is too big even for 64 bits and must still
	// end at the negative bound instead of wrapping round.
	edict_t *ent = Parse( "\"classname\" \"func_explosive\" \"dmg\" \"2147483647\" \"count\" \"-99999999999999999999\" "
		"\"delay\" \"1e30\" \"wait\" \"nan\" \"health\" \"-inf\" \"origin\" \"1 1e20 -2\" \"radius\" \"1e20\" "
		"\"spawnflags\" \"4294967295\" \"mass\" \"16777216\" }" );
	EXPECT_EQ( ent->dmg, 1 << 24 );
	EXPECT_EQ( ent->count, -( 1 << 24 ) );
	EXPECT_EQ( ent->delay, (float)( 1 << 24 ) );
	// Values that are not finite have no nearest bound, so "nan" and "-inf" become 0.
	EXPECT_EQ( ent->wait, 0.0f );
	EXPECT_EQ( ent->health, 0.0f );
	// The parts of a vector are held one by one: the second is cut to the bound while the third
	// keeps its -2.
	EXPECT_EQ( ent->s.origin[1], (float)( 1 << 24 ) );
	EXPECT_EQ( ent->s.origin[2], -2.0f );
	EXPECT_EQ( st.radius, (float)( 1 << 24 ) );
	// 4294967295 has all 32 bits set, which reads as -1 in a signed int. Clamping it would lose
	// flags.
	EXPECT_EQ( ent->spawnflags, -1 );
	EXPECT_EQ( ent->mass, 1 << 24 ) << "the bound itself is in range";
	EXPECT_NE( fake.printed.find( "WARNING: dmg \"2147483647\" is out of range: it is now 16777216\n" ),
		std::string::npos ) << fake.printed;
	EXPECT_EQ( fake.printed.find( "mass" ), std::string::npos );
	EXPECT_EQ( fake.printed.find( "spawnflags" ), std::string::npos );
}

TEST_F( SpawnTest, ParsedStringsNeverRunPastTheirBuffer ) {
	// The buffer for parsed strings is sized by the entity string. This one has 28 characters and
	// the value below has 43, so it cannot fit; the padded level from SetUp would have had room
	// for it.
	StartLevelWith( "{ \"classname\" \"worldspawn\" }" );
	EXPECT_NE( GameError( [] { ED_NewString( "a value longer than the whole entity string" ); } ).find( "ED_NewString" ),
		std::string::npos );
}

TEST_F( SpawnTest, MangledEntityStringsEndInALevelOrAGameError ) {
	// Whole tokens in random order reach deeper into the parser than random bytes would. Some hold
	// a backslash right before the closing quote, and a comment swallows the rest of its line.
	static const char *const pieces[] = { "{", "}", "\"classname\"", "\"worldspawn\"", "\"info_null\"", "\"origin\"",
		"\"1 2\"", "\"angle\"", "\"x\\\"", "\"\\n\\\\\"", "\"_k\"", "\"team\"", "\"t\"", "\"nextmap\"", "\"a;b\"",
		"\"gametype\"", "\"dm ctf\"", "\"message\"", "\"\"", "//c\n", "\n", " " };
	// A fixed seed gives the same 400 texts in each run, so a failure can be repeated.
	int seed = 16;
	int levels = 0, errors = 0;
	for( int round = 0; round < 400; round++ ) {
		std::string text;
		// Between 0 and 39 pieces, so an empty entity string is possible too.
		const int count = Q_rand( &seed ) % 40;
		for( int i = 0; i < count; i++ )
			text += std::string( pieces[Q_rand( &seed ) % ( sizeof( pieces ) / sizeof( pieces[0] ) )] ) + " ";
		const std::string error = GameError( [&] { StartLevelWith( text ); } );
		( error.empty() ? levels : errors )++;
		// This must hold after a failed start as well as after a good one: the strings parsed so
		// far never take more than the buffer has.
		EXPECT_LE( level.map_parsed_len, level.mapStrlen ) << text;
	}
	// Both outcomes have to occur, or the mix of pieces would exercise only one of the two paths.
	EXPECT_GT( levels, 0 );
	EXPECT_GT( errors, 0 );
}

TEST_F( SpawnTest, MalformedBlocksStopTheGame ) {
	struct Case {
		const char *what, *block, *error;
	};
	const Case cases[] = {
		{ "text ends inside a block", "\"classname\" \"x\"", "ED_ParseEntity: EOF without closing brace" },
		{ "text ends after a key", "\"classname\"", "ED_ParseEntity: EOF without closing brace" },
		{ "a key without value", "\"classname\" }", "ED_ParseEntity: closing brace without data" },
	};
	for( const Case &c : cases ) {
		const std::string error = GameError( [&] { Parse( c.block ); } );
		EXPECT_NE( error.find( c.error ), std::string::npos ) << c.what << ": " << error;
	}
	// Between blocks only an opening brace may follow, and the error names the token found
	// instead.
	EXPECT_NE( GameError( [&] { StartLevelWith( "{ \"classname\" \"worldspawn\" }\n\"stray\"" ); } )
		.find( "G_SpawnMapEntities: found stray when expecting {" ), std::string::npos );
}

TEST_F( SpawnTest, GameTypeFiltersAreWholeWordsOfTheKey ) {
	struct Case {
		const char *what, *gametype, *keys;
		int spawnflags;
		bool spawns;
	};
	// The third row is the reason for matching whole words: "dm" is a part of "tdm", so a plain
	// substring search would let it spawn.
	const Case cases[] = {
		{ "listed first", "ctf", "\"gametype\" \"ctf tdm\"", 0, true },
		{ "listed second", "tdm", "\"gametype\" \"ctf tdm\"", 0, true },
		{ "a part of a word is no match", "dm", "\"gametype\" \"ctf tdm\"", 0, false },
		{ "not listed", "duel", "\"gametype\" \"ctf tdm\"", 0, false },
		{ "names are case-sensitive", "ctf", "\"gametype\" \"CTF\"", 0, false },
		{ "notfree refuses dm", "dm", "\"notfree\" \"1\"", 0, false },
		{ "notfree leaves duel", "duel", "\"notfree\" \"1\"", 0, true },
		{ "notduel refuses any case", "DUEL", "\"notduel\" \"1\"", 0, false },
		{ "notteam refuses tdm", "tdm", "\"notteam\" \"1\"", 0, false },
		{ "notctf refuses ctf", "ctf", "\"notctf\" \"1\"", 0, false },
		{ "notsingle refuses nothing", "dm", "\"notsingle\" \"1\"", 0, true },
		{ "old maps' single-player flag", "dm", "", 0x800, false },
		{ "no filter", "dm", "", 0, true },
	};
	for( const Case &c : cases ) {
		Q_strncpyz( gs.gametypeName, c.gametype, sizeof( gs.gametypeName ) );
		// The number is written in decimal, so the flag 0x800 reaches the parser as "2048".
		const std::string block =
			std::string( "\"classname\" \"info_null\" \"spawnflags\" \"" ) + std::to_string( c.spawnflags ) + "\" " + c.keys + " }";
		edict_t *ent = Parse( block.c_str() );
		EXPECT_EQ( G_CanSpawnEntity( ent ), c.spawns ) << c.what;
		G_FreeEdict( ent );
	}
	EXPECT_TRUE( G_CanSpawnEntity( game.edicts ) );   // the world always spawns
}

TEST_F( SpawnTest, LevelStartKeepsOnlyEntitiesSomeSpawnFunctionTook ) {
	fake.SetCvar( "developer", "1" );
	// The first block takes slot 0 even with another class, and here that slot ends up free. The
	// empty block and the unknown class must not leave an entity behind either.
	StartLevelWith( "{ \"classname\" \"info_null\" \"message\" \"first block\" }\n"
		"{ }\n"
		"{ \"classname\" \"no_such_class\" }\n" );
	// the first block is the world whatever it says; the others found no function
	EXPECT_EQ( game.edicts[0].r.inuse, 0 );
	EXPECT_EQ( EntitiesInUse(), 0 );
	EXPECT_NE( fake.printed.find( "no_such_class doesn't have a spawn function\n" ), std::string::npos );

	// A proper start right after the broken one must bring the world back completely.
	StartLevelWith( "{ \"classname\" \"worldspawn\" \"message\" \"Twin Halls\" }" );
	EXPECT_EQ( game.edicts[0].r.inuse, 1 );
	EXPECT_EQ( game.edicts[0].r.solid, SOLID_YES );
	EXPECT_EQ( game.edicts[0].moveType, MOVETYPE_PUSH );
	EXPECT_GE( game.edicts[0].r.maxs[0], 528 );   // the world model's bounds
	EXPECT_EQ( fake.configstrings[CS_MESSAGE], "Twin Halls" );
	EXPECT_STREQ( level.level_name, "Twin Halls" );
	EXPECT_EQ( fake.configstrings[CS_MAPNAME], "test" );
	EXPECT_EQ( fake.configstrings[CS_STATNUMS], "7 1 15" );
	EXPECT_EQ( fake.configstrings[CS_POWERUPEFFECTS], "8 2 16 4096" );
	EXPECT_EQ( fake.configstrings[CS_LIGHTS + 63], "a" );
	EXPECT_EQ( fake.configstrings[CS_LOCATIONS], "someplace" );
	// IndexOf gives 0 for a name that was not registered, so any other value means the level start
	// loaded it.
	EXPECT_NE( fake.IndexOf( CS_MODELS, "$models/players/zoruda" ), 0 );
	EXPECT_NE( fake.IndexOf( CS_SKINFILES, "models/players/zoruda/default" ), 0 );
	EXPECT_EQ( fake.IndexOf( CS_SOUNDS, "sounds/announcer/score/team_lost_lead01" ), 0 );   // not team based
	// With no map entities the count is exactly the reserved slots: the world, the clients and the
	// body queue.
	EXPECT_EQ( fake.located.numEdicts, gs.maxclients + 1 + BODY_QUEUE_SIZE );
}

TEST_F( SpawnTest, TeamGameTypesRegisterTheTeamLeadAnnouncements ) {
	const char *teamSound = "sounds/announcer/score/team_tied_lead02";
	EXPECT_EQ( fake.IndexOf( CS_SOUNDS, teamSound ), 0 );
	level.gametype.isTeamBased = true;
	// The level from SetUp started without teams, so the media step is run again by hand once the
	// flag is set.
	G_PrecacheMedia();
	EXPECT_NE( fake.IndexOf( CS_SOUNDS, teamSound ), 0 );
}

TEST_F( SpawnTest, WorldspawnKeysReachTheLevelOnlyInASafeForm ) {
	struct Case {
		const char *what, *nextmap, *kept;
	};
	// A refused value leaves the next map empty; it is not cut down to its first part, so "halls;
	// quit" does not become "halls". The line break is written as an escape, which the parser
	// turns into a real newline before the check.
	const Case cases[] = {
		{ "a plain map name", "halls2", "halls2" },
		{ "a command after a semicolon", "halls; quit", "" },
		{ "two words", "halls quit", "" },
		{ "a line break", "halls\\nquit", "" },
		{ "a path out of the folder", "../halls", "" },
	};
	for( const Case &c : cases ) {
		StartLevelWith( std::string( "{ \"classname\" \"worldspawn\" \"nextmap\" \"" ) + c.nextmap + "\" }" );
		EXPECT_STREQ( level.nextmap, c.kept ) << c.what;
	}

	StartLevelWith( "{ \"classname\" \"worldspawn\" \"music\" \"sounds/music/theme\" \"gravity\" \"600\" }" );
	EXPECT_EQ( fake.configstrings[CS_MESSAGE], "test" );   // no message: the map's name
	EXPECT_EQ( fake.configstrings[CS_AUDIOTRACK], "sounds/music/theme" );
	EXPECT_EQ( fake.pureSounds.back(), "sounds/music/theme" );
	EXPECT_EQ( fake.Cvar( "g_gravity" )->integer, 600 );
}

TEST_F( SpawnTest, EntitiesOfOneTeamNameAreChainedBehindTheFirst ) {
	edict_t *a = Parse( "\"classname\" \"x\" \"team\" \"lift\" }" );
	edict_t *other = Parse( "\"classname\" \"x\" \"team\" \"other\" }" );
	edict_t *b = Parse( "\"classname\" \"x\" \"team\" \"lift\" }" );
	edict_t *c = Parse( "\"classname\" \"x\" \"team\" \"lift\" }" );
	fake.SetCvar( "developer", "1" );
	// The chain follows the order of the entities and skips strangers in between: a, b, c, with
	// "other" left out although it was parsed second. An entity alone under its name is its own
	// master and still counts as a team, hence 2 teams with 4 entities.
	G_FindTeams();
	EXPECT_EQ( a->teammaster, a );
	EXPECT_EQ( a->teamchain, b );
	EXPECT_EQ( b->teamchain, c );
	EXPECT_EQ( c->teammaster, a );
	EXPECT_TRUE( c->flags & FL_TEAMSLAVE );
	EXPECT_FALSE( a->flags & FL_TEAMSLAVE );
	EXPECT_EQ( other->teammaster, other );
	EXPECT_NE( fake.printed.find( "2 teams with 4 entities\n" ), std::string::npos );
}

TEST_F( SpawnTest, RestartInPlaceKeepsPlayersAndSpawnsTheMapAnew ) {
	// The first two clients must be in the game before the level starts, so that it sets up their
	// entities. Client n uses entity n + 1, as slot 0 is the world.
	fake.clientStates[0] = fake.clientStates[1] = CS_SPAWNED;
	StartLevelWith( "{ \"classname\" \"worldspawn\" }" );
	edict_t *player = &game.edicts[1], *other = &game.edicts[2];
	other->r.solid = SOLID_YES;
	GClip_LinkEntity( other );
	EXPECT_EQ( player->r.inuse, 1 );
	EXPECT_EQ( player->r.client, &game.clients[0] );
	// An unusual value, so that finding it after the restart proves the record was kept and not
	// filled in anew.
	player->health = 77;
	player->r.solid = SOLID_YES;
	GClip_LinkEntity( player );
	edict_t *thing = G_Spawn();
	// The number is kept because the record is looked up again after the restart has freed it.
	const int thingNum = ENTNUM( thing );

	level.time = 5000;
	EXPECT_TRUE( G_RespawnLevel() );
	// The level clock runs on through a restart in place; it does not go back to 0.
	EXPECT_EQ( level.time, 5000 );
	EXPECT_EQ( player->health, 77 );
	EXPECT_EQ( player->s.number, 1 );
	EXPECT_EQ( game.edicts[thingNum].r.inuse, 0 );
	EXPECT_EQ( game.edicts[0].r.inuse, 1 );
	EXPECT_GE( game.edicts[0].r.maxs[0], 528 );

	// the players' links into the old tree are gone: linking one again lists only it (the new
	// level made every player a ghost spectator, so the body is made solid again first)
	player->r.solid = SOLID_YES;
	GClip_LinkEntity( player );
	int list[8];
	// The other player was linked before the restart and not since. A count of 1 shows that its
	// old link is not found any more.
	EXPECT_EQ( GClip_AreaEdicts( player->r.absmin, player->r.absmax, list, 8, AREA_SOLID, 0 ), 1 );
}

// A new level clears and numbers every record an earlier level handed out, however many it
// had; records never handed out are numbered when G_Spawn hands them out.
TEST_F( SpawnTest, ANewLevelClearsEveryRecordAnEarlierLevelUsed ) {
	std::vector<int> used;
	for( int i = 0; i < 40; i++ ) {
		edict_t *e = G_Spawn();
		// Each record is made dirty in several ways, including a link into the collision lists, so
		// that a partial clearing would show.
		e->health = 55;
		e->r.solid = SOLID_YES;
		e->s.origin[0] = 16.0f * (float)i;
		GClip_LinkEntity( e );
		used.push_back( ENTNUM( e ) );
	}
	const int highest = game.numentities;
	StartLevelWith( "{ \"classname\" \"worldspawn\" }" );
	// If the new level used as many records as the old one, the checks below would look at live
	// entities instead of cleared ones.
	ASSERT_LT( game.numentities, highest );
	for( int num : used ) {
		const edict_t &e = game.edicts[num];
		EXPECT_EQ( e.health, 0 ) << num;
		EXPECT_EQ( e.r.inuse, 0 ) << num;
		// A link left from the old level would point into lists that have been rebuilt, and
		// unlinking the entity later would write through it.
		EXPECT_EQ( e.r.area.prev, nullptr ) << num;
		EXPECT_EQ( e.s.number, num );
	}
	// The range runs from the records just cleared to four past the old highest, so it also covers
	// some that were never handed out before.
	for( int i = game.numentities; i < highest + 4; i++ ) {
		edict_t *e = G_Spawn();
		EXPECT_EQ( e->s.number, ENTNUM( e ) );
		EXPECT_EQ( e->health, 0 );
	}
}

}  // namespace
