// The map list over a fixture game folder: name rules, full names from text files and worldspawn
// messages, lookups, enumeration, completion, the cache file and the "maplist" command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qcommon/qcommon.h"
#include "support/map_writer.h"
#include "support/modules/module_test_env.h"
#include "support/print_capture.h"
#include "support/zip_writer.h"

using testsupport::ModuleTestEnv;

namespace {

// Writes a small install of four maps and drives the map list against it through the ML_ functions
// and the console. SetUp puts the files in place before a test calls env.Start() and ML_Init(),
// since building the list reads the disk at that point. Titles are expected in lower case with
// colour codes removed, because the list stores them that way. Every fixture map comes from this
// helper, which leaves the message key out when it is given null.
std::string MapWithMessage( const char *message ) {
	mapwriter::MapSpec spec = mapwriter::RoomMap();
	spec.entities = "{\n\"classname\" \"worldspawn\"\n";
	if( message )
		spec.entities += std::string( "\"message\" \"" ) + message + "\"\n";
	spec.entities += "}\n";
	std::vector<uint8_t> bytes = mapwriter::WriteMap( spec );
	return std::string( bytes.begin(), bytes.end() );
}

class MapList : public ::testing::Test {
protected:
	// dm1 (coloured message), dm2 (title from its text file), empty3 (no title), ctf1 (in a pack).
	void SetUp() override {
		const std::string maps = env.Install() + "/basezvr/maps/";
		// The colour code ^1 is dropped, ^^ stands for one caret and letters become lower case, so
		// this title is expected as "the ^room".
		ASSERT_TRUE( testsupport::WriteFileBytes( maps + "dm1.bsp", MapWithMessage( "^1The ^^Room" ) ) );
		ASSERT_TRUE( testsupport::WriteFileBytes( maps + "dm2.bsp", MapWithMessage( "ignored" ) ) );
		// The text file wins over the map's message, and just the part between the quotes becomes
		// the title.
		ASSERT_TRUE( testsupport::WriteFileBytes( maps + "dm2.txt", "\"Quoted Title\" and more\n" ) );
		ASSERT_TRUE( testsupport::WriteFileBytes( maps + "empty3.bsp", MapWithMessage( nullptr ) ) );
		testsupport::ZipArchive pack;
		pack.Add( "maps/ctf1.bsp", MapWithMessage( "Flag Town" ), true );
		ASSERT_TRUE( pack.WriteTo( env.Install() + "/basezvr/maps0.pk3" ) );
	}
	// Some tests have already shut the list down by now, so a second ML_Shutdown must do no harm.
	void TearDown() override { ML_Shutdown(); }

	std::string CachePath() const { return env.Home() + "/Ardvex-1.0/basezvr/mapcache.txt"; }

	static std::string Run( const char *line ) {
		PrintCapture capture;
		Cmd_ExecuteString( line );
		return capture.Text();
	}

	// Every map as "file=full" pairs in enumeration order.
	static std::string Listing() {
		std::string out;
		char buf[256];
		// An entry is two zero-terminated strings back to back, so the title starts one past the
		// first terminator. A return of 0 means there is no such entry and ends the loop.
		for( int i = 0; ML_GetMapByNum( i, buf, sizeof( buf ) ); i++ )
			out += std::string( buf ) + "=" + ( buf + strlen( buf ) + 1 ) + ";";
		return out;
	}

	ModuleTestEnv env;
};

TEST( ml_names, ValidatorsFollowTheNameRules ) {
	// The limit of 54 characters leaves out the extension: 54 + 4 = 58 passes with ".bsp", 59 does
	// not.
	const std::string n54( 54, 'a' ), n55( 55, 'a' );
	struct Case { const char *what; std::string name; bool valid; };
	const Case files[] = {
		{ "empty", "", false },
		{ "54 without extension", n54, true },
		{ "55 without extension", n55, false },
		{ "58 with .bsp", n54 + ".bsp", true },
		{ "59 with .bsp", n55 + ".bsp", false },
		{ "upper-case extension", "dm1.BSP", true },
		{ "other extension", "dm1.map", false },
		{ "folder", "x/y", false },
		{ "parent", "..", false },
	};
	for( const Case &c : files )
		EXPECT_EQ( ML_ValidateFilename( c.name.c_str() ), c.valid ) << c.what;
	EXPECT_FALSE( ML_ValidateFilename( nullptr ) );

	EXPECT_TRUE( ML_ValidateFullname( std::string( 63, 'x' ).c_str() ) );
	EXPECT_FALSE( ML_ValidateFullname( std::string( 64, 'x' ).c_str() ) );
	EXPECT_FALSE( ML_ValidateFullname( "" ) );
	EXPECT_FALSE( ML_ValidateFullname( nullptr ) );
}

TEST_F( MapList, BuildsFromTheMapsAndTranslatesNames ) {
	env.Start();
	EXPECT_STREQ( ML_GetFullname( "dm1" ), "" );   // not built yet
	ML_Init();

	struct Case { const char *file, *full; };
	// A map without a title, an unknown map and a refused name all give an empty string, so
	// ML_FilenameExists is needed to tell them apart.
	const Case cases[] = {
		{ "dm1", "the ^room" },
		{ "dm2", "quoted title" },
		{ "empty3", "" },
		{ "ctf1", "flag town" },
		{ "nothere", "" },
		{ "x/y", "" },
	};
	for( const Case &c : cases )
		EXPECT_STREQ( ML_GetFullname( c.file ), c.full ) << c.file;
	EXPECT_STREQ( ML_GetFilename( "THE ^ROOM" ), "dm1" );
	EXPECT_STREQ( ML_GetFilename( "no such title" ), "" );
	EXPECT_TRUE( ML_FilenameExists( "ctf1" ) );
	EXPECT_FALSE( ML_FilenameExists( "nothere" ) );

	EXPECT_EQ( Listing(), "ctf1=flag town;dm1=the ^room;dm2=quoted title;empty3=;" );
	// Without a buffer the call still reports the size needed: 3 + 9 characters and two
	// terminators make 14.
	EXPECT_EQ( ML_GetMapByNum( 1, nullptr, 0 ), strlen( "dm1" ) + strlen( "the ^room" ) + 2 );
	char tiny[4];
	// Entry 0 needs 4 + 9 + 2 = 15 bytes; a buffer of 4 does not change the answer.
	EXPECT_EQ( ML_GetMapByNum( 0, tiny, sizeof( tiny ) ), 15u );
	EXPECT_EQ( ML_GetMapByNum( 4, tiny, sizeof( tiny ) ), 0u );
	EXPECT_EQ( ML_GetMapByNum( -1, tiny, sizeof( tiny ) ), 0u );

	// The prefix matches in either case. The list ends with a null pointer and is released with a
	// single Mem_Free.
	char **list = ML_CompleteBuildList( "DM" );
	ASSERT_NE( list, nullptr );
	ASSERT_STREQ( list[0], "dm1" );
	ASSERT_STREQ( list[1], "dm2" );
	EXPECT_EQ( list[2], nullptr );
	Mem_Free( list );

	// ML_Init has already written the cache: a file line and a title line per map. The empty title
	// of empty3 leaves a blank line, hence the two line ends.
	EXPECT_EQ( testsupport::ReadFileBytes( CachePath() ),
		"ctf1\r\nflag town\r\ndm1\r\nthe ^room\r\ndm2\r\nquoted title\r\nempty3\r\n\r\n" );
}

TEST_F( MapList, ReadsTheCacheAndCorrectsItAgainstTheDisk ) {
	// dm1 cached under another title, a map that is gone, an unread title, and a last pair
	// without a line end; dm2 is missing from the cache.
	ASSERT_TRUE( testsupport::WriteFileBytes( CachePath(),
		"dm1\r\ncached title\r\ngone\r\ngone title\r\nctf1\r\n@#$\r\nempty3\r\nunfinished" ) );
	env.Start();
	ML_Init();
	// The cached title of dm1 beats its map's message. The mark "@#$" means not read yet, so ctf1
	// is read from its map; "gone" has no map and is dropped; empty3's unfinished pair is not
	// used.
	EXPECT_EQ( Listing(), "ctf1=flag town;dm1=cached title;dm2=quoted title;empty3=;" );

	// the cache written back reproduces the same list
	ML_Shutdown();
	ML_Init();
	EXPECT_EQ( Listing(), "ctf1=flag town;dm1=cached title;dm2=quoted title;empty3=;" );

	// rebuilding drops the cache and reads every title from the maps again
	EXPECT_EQ( Run( "maplist rebuild" ), "Rebuilding map list...\n" );
	EXPECT_EQ( Listing(), "ctf1=flag town;dm1=the ^room;dm2=quoted title;empty3=;" );
}

TEST_F( MapList, EditedCacheCannotHideAMap ) {
	// A title of 80 characters is over the limit of 63, so the pair is refused and the title comes
	// from the map.
	ASSERT_TRUE( testsupport::WriteFileBytes( CachePath(), "dm1\r\n" + std::string( 80, 't' ) + "\r\n" ) );
	env.Start();
	ML_Init();
	EXPECT_STREQ( ML_GetFullname( "dm1" ), "the ^room" );
}

TEST_F( MapList, ListsMapsOnTheConsole ) {
	env.Start();
	ML_Init();
	struct Case { const char *line, *printed; };
	const Case cases[] = {
		{ "maplist", "ctf1: flag town\ndm1: the ^room\ndm2: quoted title\nempty3: \n4 map(s) total\n" },
		{ "maplist DM*", "dm1: the ^room\ndm2: quoted title\n2 map(s) matching\n" },
		{ "maplist zz*", "0 map(s) matching\n" },
		{ "maplist a b", "Usage: maplist [rebuild]\n" },
	};
	for( const Case &c : cases )
		EXPECT_EQ( Run( c.line ), c.printed ) << c.line;

	ML_Shutdown();
	EXPECT_FALSE( Cmd_Exists( "maplist" ) );
}

TEST_F( MapList, UpdateAddsTheMapsOfNewPacksUnread ) {
	env.Start();
	ML_Init();
	EXPECT_FALSE( ML_Update() );

	testsupport::ZipArchive pack;
	pack.Add( "maps/new1.bsp", MapWithMessage( "New One" ) );
	ASSERT_TRUE( pack.WriteTo( env.Install() + "/basezvr/maps1.pk3" ) );
	// Searching with rfind at position 0 tests for a prefix, so the command may print more after
	// this line.
	EXPECT_EQ( Run( "maplist update" ).rfind( "Updating map list...\n", 0 ), 0u );
	EXPECT_STREQ( ML_GetFullname( "new1" ), "@#$" );
	EXPECT_TRUE( ML_FilenameExists( "new1" ) );
	// Enumeration shows the file name in place of the unread mark, while ML_GetFullname above
	// returns the mark itself.
	EXPECT_EQ( Listing(), "ctf1=flag town;dm1=the ^room;dm2=quoted title;empty3=;new1=new1;" );
	EXPECT_FALSE( ML_Update() );

	// the next start reads the deferred title
	ML_Shutdown();
	ML_Init();
	EXPECT_STREQ( ML_GetFullname( "new1" ), "new one" );
}

}  // namespace
