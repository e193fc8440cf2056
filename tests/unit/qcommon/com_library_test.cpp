// The module loader: plain libraries by symbol list, game-type modules from folders and packs
// through a fresh temporary copy, the pure and download refusals and the pack manifest.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "qcommon/qcommon.h"
#include "support/modules/game_double/game_double.h"
#include "support/modules/module_test_env.h"
#include "support/print_capture.h"
#include "support/zip_writer.h"

namespace fs = std::filesystem;
using testsupport::ModuleTestEnv;

namespace {

// The test module as built; the tests copy or pack it under the names the loader looks for, such
// as game_x86_64.so.
const char *const kModule = "testgame_x86_64.so";

// The temporary module folders below the write folder's game folder.
std::vector<std::string> TempFolders( const ModuleTestEnv &env ) {
	std::vector<std::string> found;
	std::error_code ec;
	// With the error code passed in, a missing game folder gives an empty list instead of an
	// exception.
	for( const auto &entry : fs::directory_iterator( env.WriteGameDir(), ec ) ) {
		std::string name = entry.path().filename().string();
		// A search from the end limited to position 0 matches just at the start, so this tests for
		// a prefix.
		if( name.rfind( "tempmodules", 0 ) == 0 )
			found.push_back( name );
	}
	return found;
}

// Leaving out the manifest differs from an empty one: the pack then has no such entry at all. A
// failed ASSERT here returns from this helper but does not stop the test that called it.
void PutModulePack( const std::string &path, const std::string &manifest, bool withManifest = true ) {
	testsupport::ZipArchive zip;
	zip.Add( "game_x86_64.so", ModuleTestEnv::ModuleBytes( kModule ), true );
	if( withManifest )
		zip.Add( "manifest.txt", manifest );
	ASSERT_TRUE( zip.WriteTo( path ) );
}

// The outcome of one load. Nothing is released when it goes out of scope, so a test that got a
// handle passes it to Com_UnloadGameLibrary itself.
struct Loaded {
	const game_double_exports_t *exports = nullptr;
	gamelib_t *handle = nullptr;
	std::string printed;
};

// The address of the local parm goes to the module's entry, and the module's exports show the 7 as
// received. parm is gone once this returns, so a test may look at that copied value but not at the
// parameter.
Loaded LoadGame( const char *base, const char *entry = "GetGameAPI", bool pure = false, char *manifest = nullptr ) {
	Loaded result;
	int parm = 7;
	PrintCapture capture;
	result.exports = (const game_double_exports_t *)Com_LoadGameLibrary( base, entry, &result.handle, &parm, nullptr, pure, manifest );
	result.printed = capture.Text();
	return result;
}

TEST( com_library, LoadsFromAFolderThroughACopyThatGoesWithTheLastUser ) {
	ModuleTestEnv env;
	ASSERT_TRUE( ModuleTestEnv::CopyModule( kModule, env.Install() + "/basezvr/game_x86_64.so" ) );
	ASSERT_TRUE( ModuleTestEnv::CopyModule( kModule, env.Install() + "/basezvr/cgame_x86_64.so" ) );
	env.Start();

	Loaded game = LoadGame( "game" );
	ASSERT_NE( game.exports, nullptr ) << game.printed;
	EXPECT_EQ( game.exports->api, GAME_DOUBLE_API );
	EXPECT_EQ( game.exports->received, 7 );
	ASSERT_NE( game.handle, nullptr );
	std::vector<std::string> folders = TempFolders( env );
	// One load makes exactly one folder; its name is kept to compare with the later loads.
	ASSERT_EQ( folders.size(), 1u );
	const std::string folder = env.WriteGameDir() + "/" + folders[0];
	EXPECT_TRUE( fs::exists( folder + "/game_x86_64.so" ) );

	// a second module goes into the same folder; the folder stays until both are gone
	Loaded cgame = LoadGame( "cgame" );
	ASSERT_NE( cgame.exports, nullptr ) << cgame.printed;
	EXPECT_TRUE( fs::exists( folder + "/cgame_x86_64.so" ) );
	Com_UnloadGameLibrary( &game.handle );
	EXPECT_EQ( game.handle, nullptr );
	// Each unload removes its own copy at once, while the folder waits for the last one.
	EXPECT_FALSE( fs::exists( folder + "/game_x86_64.so" ) );
	EXPECT_TRUE( fs::exists( folder ) );
	Com_UnloadGameLibrary( &cgame.handle );
	EXPECT_FALSE( fs::exists( folder ) );

	// loading again in the same run uses the same folder number
	game = LoadGame( "game" );
	ASSERT_NE( game.exports, nullptr );
	// The whole list is compared, so a second folder beside the first would fail too.
	EXPECT_EQ( TempFolders( env ), folders );
	Com_UnloadGameLibrary( &game.handle );

	gamelib_t *none = nullptr;
	Com_UnloadGameLibrary( &none );   // a null handle is ignored
}

TEST( com_library, NeverRunsAStaleOrPlantedCopy ) {
	ModuleTestEnv env;
	ASSERT_TRUE( ModuleTestEnv::CopyModule( kModule, env.Install() + "/basezvr/game_x86_64.so" ) );
	env.Start();

	Loaded game = LoadGame( "game" );
	ASSERT_NE( game.exports, nullptr );
	// The run keeps its folder number, so this path is also where the next load puts its copy, and
	// the planted file lies exactly in its way.
	const std::string copy = env.WriteGameDir() + "/" + TempFolders( env ).at( 0 ) + "/game_x86_64.so";
	Com_UnloadGameLibrary( &game.handle );

	ASSERT_TRUE( testsupport::WriteFileBytes( copy, "planted, not a library" ) );
	game = LoadGame( "game" );
	ASSERT_NE( game.exports, nullptr ) << game.printed;
	EXPECT_EQ( game.exports->loads, 1 );
	// The planted text has to be replaced by the module's own bytes; a loader that kept an
	// existing file would leave the text there.
	EXPECT_EQ( testsupport::ReadFileBytes( copy ), ModuleTestEnv::ModuleBytes( kModule ) );
	Com_UnloadGameLibrary( &game.handle );
}

TEST( com_library, RefusesWhatCannotBeLoadedAndLeavesNoCopy ) {
	ModuleTestEnv env;
	ASSERT_TRUE( ModuleTestEnv::CopyModule( kModule, env.Install() + "/basezvr/game_x86_64.so" ) );
	ASSERT_TRUE( testsupport::WriteFileBytes( env.Install() + "/basezvr/text_x86_64.so", "not a library" ) );
	// an entry whose local header disagrees is listed but cannot be read
	testsupport::ZipArchive zip;
	zip.Add( "broken_x86_64.so", ModuleTestEnv::ModuleBytes( kModule ) ).localOffsetOverride = 1;
	ASSERT_TRUE( zip.WriteTo( env.Install() + "/basezvr/modules_broken.pk3" ) );
	env.Start();

	// 60 letters and the 10 characters of _x86_64.so make a file name of 70, which is refused
	// before any file is looked for by that name.
	const std::string longBase( 60, 'g' );
	struct Case { const char *base, *entry, *message; };
	const Case cases[] = {
		{ "missing", "GetGameAPI", "LoadLibrary (missing_x86_64.so):(File not found)\n" },
		{ longBase.c_str(), "GetGameAPI", "):(Name too long)\n" },
		{ "game", "GetOtherAPI", "/game_x86_64.so):(" },
		{ "text", "GetGameAPI", "/text_x86_64.so):(" },
		{ "broken", "GetGameAPI", "LoadLibrary (broken_x86_64.so):(FS_CopyFile failed)\n" },
	};
	for( const Case &c : cases ) {
		Loaded result = LoadGame( c.base, c.entry );
		EXPECT_EQ( result.exports, nullptr ) << c.base;
		EXPECT_EQ( result.handle, nullptr ) << c.base;
		// A part of the text is searched for, since the folder's path and the system's own error
		// text differ from run to run.
		EXPECT_NE( result.printed.find( c.message ), std::string::npos ) << c.base << ": " << result.printed;
		// The messages for "game" and "text" name a path, so these two failed after their file was
		// found; no folder may remain from them either.
		EXPECT_TRUE( TempFolders( env ).empty() ) << c.base;
	}
}

TEST( com_library, BuiltInEntryLoadsNothing ) {
	ModuleTestEnv env;
	env.Start();
	static int marker;
	// Starts as a non-null pointer so that the null found afterwards proves the call cleared it.
	gamelib_t *handle = (gamelib_t *)&marker;
	// The built-in entry hands back its parameter, so getting &marker as the result shows that it
	// ran and with which argument. No module file was installed, so nothing else could have
	// answered.
	void *result = Com_LoadGameLibrary( "game", "GetGameAPI", &handle, &marker,
		[]( void *parm ) -> void * { return parm; }, false, nullptr );
	EXPECT_EQ( result, &marker );
	EXPECT_EQ( handle, nullptr );
	EXPECT_TRUE( TempFolders( env ).empty() );
}

TEST( com_library, PureServerTakesOnlyModulesOfPurePacks ) {
	ModuleTestEnv env;
	PutModulePack( env.Install() + "/basezvr/modules_test.pk3", "", false );
	env.Start();

	// The pack is present but not yet on the pure list, and that alone makes the difference: the
	// same load succeeds once its checksum is added.
	Loaded refused = LoadGame( "game", "GetGameAPI", true );
	EXPECT_EQ( refused.exports, nullptr );
	EXPECT_NE( refused.printed.find( "LoadLibrary (game_x86_64.so):(Unpure file)\n" ), std::string::npos ) << refused.printed;

	ASSERT_TRUE( FS_AddPurePak( FS_PakChecksum( "modules_test.pk3" ) ) );
	Loaded pure = LoadGame( "game", "GetGameAPI", true );
	ASSERT_NE( pure.exports, nullptr ) << pure.printed;
	Com_UnloadGameLibrary( &pure.handle );
}

TEST( com_library, RefusesModulesFromDownloadedPacks ) {
	ModuleTestEnv env;
	// The pack lies below the home folder instead of the install folder, which is what marks it as
	// downloaded here.
	PutModulePack( env.Home() + "/Ardvex-1.0/basezvr/modules_fetched.pk3", "", false );
	env.Start();

	// Loaded with pure off, so this refusal is separate from the one for unpure files.
	Loaded refused = LoadGame( "game" );
	EXPECT_EQ( refused.exports, nullptr );
	EXPECT_NE( refused.printed.find( "LoadLibrary (game_x86_64.so):(Module in a downloaded pack)\n" ), std::string::npos )
		<< refused.printed;
	EXPECT_TRUE( TempFolders( env ).empty() );
}

TEST( com_library, ReadsTheManifestOfTheModulePack ) {
	// Seven letters longer than the 63 that are kept, so the expected text uses substr( 0, 63 )
	// while the value v stays whole.
	const std::string longKey( 70, 'k' );
	struct Case { const char *what; std::string manifest, info; bool warns; };
	const Case cases[] = {
		{ "two pairs", "{ name \"Test Game\" version 2 }", "\\name\\Test Game\\version\\2", false },
		{ "two blocks", "{ a 1 }\n{ b 2 }", "\\a\\1\\b\\2", false },
		{ "no opening brace", "name Test", "", false },
		{ "long key cut to 63", "{ " + longKey + " v }", "\\" + longKey.substr( 0, 63 ) + "\\v", false },
		{ "key with a semicolon", "{ good 1 \"bad;key\" x }", "", true },
		{ "value with a quote inside", "{ key \"a\\\"b\" }", "", true },
	};
	for( const Case &c : cases ) {
		// A new environment for each case, so that one pack's manifest can't answer for another's.
		ModuleTestEnv env;
		PutModulePack( env.Install() + "/basezvr/modules_test.pk3", c.manifest );
		env.Start();

		char manifest[MAX_MANIFEST_INFO] = "";
		Loaded game = LoadGame( "game", "GetGameAPI", false, manifest );
		// A bad manifest does not stop the module from loading; it costs the info string.
		ASSERT_NE( game.exports, nullptr ) << c.what << ": " << game.printed;
		// In the semicolon case the good pair before the bad key is dropped as well: the result is
		// empty, not \good\1.
		EXPECT_EQ( std::string( manifest ), c.info ) << c.what;
		// Both sides are bools, so a warning that appears where none is expected fails just like a
		// missing one.
		EXPECT_EQ( game.printed.find( "WARNING" ) != std::string::npos, c.warns ) << c.what << ": " << game.printed;
		Com_UnloadGameLibrary( &game.handle );
	}
}

TEST( com_library, LoadLibraryFillsTheSymbolList ) {
	ModuleTestEnv env;
	ASSERT_TRUE( ModuleTestEnv::CopyModule( kModule, env.Install() + "/libs/testgame_x86_64.so" ) );
	ASSERT_TRUE( testsupport::WriteFileBytes( env.Install() + "/libs/text_x86_64.so", "not a library" ) );
	env.Start();

	void *entry = nullptr;
	// Each entry pairs a symbol name with the address of the pointer to fill, and an entry with a
	// null name ends the list.
	library_import_t imports[] = { { "GetGameAPI", &entry }, { nullptr, nullptr } };
	void *lib = Com_LoadLibrary( "libs/testgame_x86_64.so", imports );
	ASSERT_NE( lib, nullptr );
	ASSERT_NE( entry, nullptr );
	int parm = 3;
	// Calling through the filled pointer shows that it is the module's real entry: the 3 passed in
	// comes back in received.
	EXPECT_EQ( ( (const game_double_exports_t *)( (gamelib_entry_t)entry )( &parm ) )->received, 3 );
	Com_UnloadLibrary( &lib );
	EXPECT_EQ( lib, nullptr );
	// The pointer was cleared by the first unload, so unloading twice has no effect, and neither
	// has a null address.
	Com_UnloadLibrary( &lib );
	Com_UnloadLibrary( nullptr );

	// A missing file, a null name and a null list each give null, and the test program has to
	// survive all three.
	EXPECT_EQ( Com_LoadLibrary( "libs/none_x86_64.so", imports ), nullptr );
	EXPECT_EQ( Com_LoadLibrary( nullptr, imports ), nullptr );
	EXPECT_EQ( Com_LoadLibrary( "libs/testgame_x86_64.so", nullptr ), nullptr );

	// Starts after the failures above so that the text holds the message of this load alone.
	PrintCapture capture;
	EXPECT_EQ( Com_LoadLibrary( "libs/text_x86_64.so", imports ), nullptr );
	const std::string printed = capture.Text();
	EXPECT_NE( printed.find( "/libs/text_x86_64.so):(" ), std::string::npos ) << printed;
}

TEST( com_libraryDeathTest, MissingSymbolOfAPlainLibraryIsFatal ) {
	ModuleTestEnv env;
	ASSERT_TRUE( ModuleTestEnv::CopyModule( kModule, env.Install() + "/libs/testgame_x86_64.so" ) );
	env.Start();
	void *entry = nullptr, *other = nullptr;
	// The first symbol exists and the second does not, so one missing name is enough to end the
	// program.
	library_import_t imports[] = { { "GetGameAPI", &entry }, { "GetOtherAPI", &other }, { nullptr, nullptr } };
	// The load runs in a child process, whose exit code and error output are checked; the test
	// program itself goes on.
	EXPECT_EXIT( Com_LoadLibrary( "libs/testgame_x86_64.so", imports ), ::testing::ExitedWithCode( 1 ),
		"Sys_GetProcAddress failed for GetOtherAPI" );
}

}  // namespace

// A library of the system for a feature that maps it at its first use: by its soname, and any
// failure is a message and a null, never fatal.
TEST( com_library, SystemLibraryLoadsBySonameAndFailsQuietly ) {
	void *compress = nullptr;
	library_import_t imports[] = { { "compress2", &compress }, { nullptr, nullptr } };
	void *lib = Com_LoadSystemLibrary( "libz.so.1", imports, "Packing" );
	ASSERT_NE( lib, nullptr );
	// The pointer is compared with null and not called; it must not be used after the unload
	// below.
	EXPECT_NE( compress, nullptr );
	Com_UnloadLibrary( &lib );

	const struct {
		const char *library, *symbol, *said;
	} failures[] = {
		{ "libnone-such.so.9", "compress2", "Packing is not available: can't load libnone-such.so.9: " },
		{ "libz.so.1", "no_such_function", "Packing is not available: libz.so.1 has no no_such_function\n" },
	};
	// The first case fails at the library and the second at the symbol, after the library was
	// found. The first expected text stops at the colon because the system's own reason follows
	// it.
	for( const auto &f : failures ) {
		void *symbol = nullptr;
		library_import_t list[] = { { f.symbol, &symbol }, { nullptr, nullptr } };
		PrintCapture capture;
		EXPECT_EQ( Com_LoadSystemLibrary( f.library, list, "Packing" ), nullptr ) << f.library;
		EXPECT_NE( capture.Text().find( f.said ), std::string::npos ) << capture.Text();
	}
}
