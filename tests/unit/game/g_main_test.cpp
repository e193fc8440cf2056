// The module's entry and start-up: the export table, the game cvars, the entity and client
// arrays reported to the engine, the shared hooks, and what shutdown gives back.
#include "qcommon/cvar.h"
#include "support/game_test_fixture.h"

using testsupport::GameModuleTest;

// Starts the game module against a fake engine and checks what passes between the two: the export
// table, the cvars it registers, the arrays it reports, the hooks shared code calls and the memory
// it holds. Settings have to be in place before the module's Init, which reads them. Tests that
// need several start-ups give each one a fake engine of its own and hand the module back to the
// fixture's engine at the end. Counts of live blocks show whether memory was returned.
TEST_F( GameModuleTest, ExportsEverySlotAndReportsVersion46 ) {
	// The table is read as a plain array of pointers, so an entry left unfilled is found by its
	// number.
	void *const *slots = reinterpret_cast<void *const *>( ge );
	for( int i = 0; i < GAME_EXPORT_SLOTS; i++ )
		EXPECT_NE( slots[i], nullptr ) << "export slot " << i;
	EXPECT_EQ( ge->API(), 46 );
}

// The engine knows every secret of the game by name before the game declares it: a value set
// from a script or the command line is never shown, answered to a server or archived meanwhile.
TEST_F( GameModuleTest, EverySecretTheGameDeclaresIsASecretToTheEngineByName ) {
	StartGame();
	const std::vector<std::string> secrets = fake.CvarsWith( CVAR_CREDENTIAL );
	// An empty list would let the loop below pass without checking a name.
	EXPECT_FALSE( secrets.empty() );
	// With no such cvar on the engine's side, the answer has to come from the name and cannot come
	// from a flag on the variable.
	ASSERT_EQ( Cvar_Find( secrets.front().c_str() ), nullptr ) << "the engine's cvars are not started here";
	for( const std::string &name : secrets )
		EXPECT_TRUE( Cvar_IsSecretName( name.c_str() ) ) << name;
}

TEST_F( GameModuleTest, InitReportsTheArraysWithTheGamesRecordSize ) {
	StartGame();
	EXPECT_EQ( fake.located.edicts, game.edicts );
	EXPECT_EQ( fake.located.edictSize, (int)sizeof( edict_t ) );
	EXPECT_EQ( fake.located.numEdicts, 9 );   // the world and 8 clients
	EXPECT_EQ( fake.located.maxEdicts, 1024 );
	EXPECT_EQ( gs.maxclients, 8 );
	// One block is the entity array and the other the client array. The entity block has room for
	// all 1024 records, though 9 are reported in use.
	EXPECT_EQ( fake.LiveBlocks(), 2u );
	EXPECT_EQ( fake.LiveBytes(), 1024 * sizeof( edict_t ) + 8 * sizeof( game_client_t ) );
	EXPECT_EQ( ge->GetGameState(), &gs.gameState );
}

TEST_F( GameModuleTest, RegistersTheGameCvarsWithTheirDefaultsAndFlags ) {
	StartGame();
	struct CvarCase { const char *name, *value; cvar_flag_t flags; bool modified; };
	const CvarCase cases[] = {
		{ "g_maxvelocity", "16000", 0, true },
		{ "dedicated", "0", CVAR_NOSET, true },
		{ "sv_cheats", "0", CVAR_SERVERINFO | CVAR_LATCH, true },
		{ "gamedate", "Oct  3 2020", CVAR_SERVERINFO | CVAR_LATCH, true },
		{ "password", "", CVAR_USERINFO, true },
		{ "g_operator_password", "", CVAR_ARCHIVE | CVAR_CREDENTIAL, false },
		{ "g_self_knockback", "1.18", CVAR_DEVELOPER, false },
		{ "g_antilag", "1", CVAR_ARCHIVE | CVAR_SERVERINFO | CVAR_LATCH, true },
		{ "g_antilag_maxtimedelta", "200", CVAR_ARCHIVE, true },
		{ "g_floodprotection_delay", "10", 0, true },
		{ "g_autorecord", "0", CVAR_ARCHIVE, true },
		{ "g_needpass", "", CVAR_SERVERINFO | CVAR_READONLY, false },
		{ "sv_skillRating", "0", CVAR_SERVERINFO | CVAR_READONLY, true },
		{ "sv_maxentities", "1024", CVAR_LATCH, true },
	};
	for( const CvarCase &c : cases ) {
		cvar_t *var = fake.Cvar( c.name );
		ASSERT_NE( var, nullptr ) << c.name;
		EXPECT_STREQ( var->string, c.value ) << c.name;
		// The flags are compared as a whole, so an extra flag fails as surely as a missing one.
		EXPECT_EQ( var->flags, c.flags ) << c.name;
		// False in the table means that the modified mark is not checked, not that it must be
		// clear.
		if( c.modified ) {
			EXPECT_TRUE( var->modified ) << c.name;
		}
	}
	// The variable and its cvar have different names here, so a search for one does not find the
	// other.
	EXPECT_EQ( g_floodprotection_penalty, fake.Cvar( "g_floodprotection_delay" ) );
	EXPECT_EQ( g_skillRating, fake.Cvar( "sv_skillRating" ) );
	// 59 game cvars and the engine's nextmap, which start-up force-sets.
	EXPECT_EQ( fake.CvarCount(), 60u );
	EXPECT_STREQ( fake.Cvar( "nextmap" )->string, "match \"advance\"" );
}

TEST_F( GameModuleTest, StartUpFollowsTheSettingsAlreadyMade ) {
	// The cvar that is set and the one that is read may differ, as one setting can decide
	// another's default: dedicated 1 makes g_autorecord 1.
	struct SettingCase { const char *what, *name, *value, *readName, *expected; };
	const SettingCase cases[] = {
		{ "a low max velocity is raised to 20", "g_maxvelocity", "10", "g_maxvelocity", "20" },
		{ "a dedicated server records demos", "dedicated", "1", "g_autorecord", "1" },
		{ "a dedicated server keeps 20 demos", "dedicated", "1", "g_autorecord_maxdemos", "20" },
		{ "a listen server keeps none", "dedicated", "0", "g_autorecord_maxdemos", "0" },
		{ "gamename keeps the engine's value", "gamename", "Ardvex", "gamename", "Ardvex" },
	};
	for( const SettingCase &c : cases ) {
		// A new engine for each case, so that cvars registered by the last start-up do not carry
		// over.
		testsupport::FakeGameImports local;
		game_exports_t *exports = GetGameAPI( local.Table() );
		// Set after the table is handed over but before Init, so the module finds the value
		// already there when it registers its own default.
		local.SetCvar( c.name, c.value );
		exports->Init( 1, 50, 15 );
		EXPECT_STREQ( local.Cvar( c.readName )->string, c.expected ) << c.what;
		exports->Shutdown();
		EXPECT_EQ( local.LiveBlocks(), 0u ) << c.what;
	}
	// The local engines are gone by now, so the module must be pointed back at the one that lives
	// as long as the test.
	GetGameAPI( fake.Table() );
}

TEST_F( GameModuleTest, EntityArrayStaysWithinTheEnginesArrays ) {
	struct SizeCase { const char *setting; int expected; };
	// The setting is held between the number of clients plus one and 1024: with 8 clients, 2
	// becomes 9 and 5000 becomes 1024.
	const SizeCase cases[] = {
		{ "5000", 1024 },   // the engine's fixed arrays hold 1024
		{ "300", 300 },
		{ "2", 9 },         // the world and every client need a record
	};
	for( const SizeCase &c : cases ) {
		testsupport::FakeGameImports local;
		game_exports_t *exports = GetGameAPI( local.Table() );
		local.SetCvar( "sv_maxentities", c.setting, CVAR_LATCH );
		exports->Init( 1, 50, 15 );
		EXPECT_EQ( local.located.maxEdicts, c.expected ) << c.setting;
		EXPECT_EQ( game.maxentities, c.expected ) << c.setting;
		exports->Shutdown();
	}
	GetGameAPI( fake.Table() );
}

TEST_F( GameModuleTest, MaxclientsMustLieWithinOneTo1024 ) {
	struct ClientsCase { const char *configstring; const char *error; };
	const ClientsCase cases[] = {
		{ "0", "Invalid maxclients value 0\n" },
		{ "1025", "Invalid maxclients value 1025\n" },
		{ "", "Invalid maxclients value 0\n" },
		{ "1", "" },
		{ "1024", "" },
	};
	for( const ClientsCase &c : cases ) {
		fake.configstrings[CS_MAXCLIENTS] = c.configstring;
		// GameError gives an empty text when no error was raised, which is what the valid rows
		// expect. An empty configstring reads as 0 and is refused.
		EXPECT_EQ( GameError( [] { G_InitGameShared(); } ), c.error ) << c.configstring;
	}
	// Left by the last row, so a row added after it changes this number.
	EXPECT_EQ( gs.maxclients, 1024 );
}

TEST_F( GameModuleTest, SharedCodeReachesTheGameThroughItsHooks ) {
	StartGame();
	EXPECT_EQ( gs.module, GS_MODULE_GAME );
	EXPECT_STREQ( module_GetConfigString( CS_MAXCLIENTS ), "8" );
	module_Printf( "from the shared code %d\n", 7 );
	EXPECT_NE( fake.printed.find( "from the shared code 7\n" ), std::string::npos );
	EXPECT_EQ( GameError( [] { module_Error( "bad %s", "box" ); } ), "bad box" );

	// Memory for shared code is a block of its own from the engine, on top of the two arrays, and
	// not a piece of level memory.
	void *block = module_Malloc( 40 );
	EXPECT_EQ( fake.LiveBlocks(), 3u );
	module_Free( block );
	EXPECT_EQ( fake.LiveBlocks(), 2u );
}

TEST_F( GameModuleTest, LevelMemoryIsKeptPerMapAndEverythingIsGivenBackAtShutdown ) {
	StartGame();
	StartLevel( "halls" );
	const size_t perMap = fake.LiveBlocks();
	EXPECT_EQ( perMap, 3u );   // the arrays and one level block
	EXPECT_STREQ( level.mapname, "halls" );
	EXPECT_STREQ( game.edicts[0].classname, "worldspawn" );
	EXPECT_EQ( G_MapLocationTAGForName( "someplace" ), 0 );

	// The second map's block takes the place of the first one's, so the count does not grow from
	// map to map.
	StartLevel( "dm2" );
	EXPECT_EQ( fake.LiveBlocks(), perMap );
	EXPECT_EQ( game.levelSpawnCount, 2 );

	StopGame();
	EXPECT_EQ( fake.LiveBlocks(), 0u );
	// Shutdown replaces the command set at start-up with one that names the last map played.
	EXPECT_STREQ( fake.Cvar( "nextmap" )->string, "map \"dm2\"" );
}

TEST_F( GameModuleTest, EntityNumbersAreIndicesOfTheArray ) {
	StartGame();
	edict_t outside = {};
	// A player number is the entity number less one, with no check against the number of clients:
	// record 1023 gives 1022 though there are 8 clients. Null and foreign records give -1 for
	// both, not -2 for the player.
	struct NumberCase { const char *what; const edict_t *ent; int entNum, playerNum; };
	const NumberCase cases[] = {
		{ "the world", &game.edicts[0], 0, -1 },
		{ "the first client", &game.edicts[1], 1, 0 },
		{ "the last record", &game.edicts[1023], 1023, 1022 },
		{ "null", nullptr, -1, -1 },
		{ "a record made outside the array", &outside, -1, -1 },
	};
	for( const NumberCase &c : cases ) {
		EXPECT_EQ( ENTNUM( c.ent ), c.entNum ) << c.what;
		EXPECT_EQ( PLAYERNUM( c.ent ), c.playerNum ) << c.what;
	}
}
