// Names lists: reading a name by position, and building a list from a folder's files.
#include "support/game_test_fixture.h"

namespace {

using NamesListTest = testsupport::GameModuleTest;

TEST_F( NamesListTest, FindsTheNameAtAPosition ) {
	struct PositionCase { const char *list; int position; const char *name; };
	// Positions count from zero, and a name is readable once a separator closes it: "a;b;c;" gives
	// "c" at 2 and null at 3.
	const PositionCase cases[] = {
		{ "a;b;c;", 0, "a" },
		{ "a;b;c;", 2, "c" },
		{ "a;b;c;", 3, nullptr },
		{ "a;b;c", 2, nullptr },   // the last name lacks its separator
		{ "", 0, nullptr },
		{ nullptr, 0, nullptr },
		{ ";dm;", 1, "dm" },       // an empty name elsewhere is not read
	};
	for( const PositionCase &c : cases ) {
		const char *name = G_ListNameForPosition( c.list, c.position, ';' );
		// Null results are compared as pointers. No row pairs a null list with an expected name,
		// so the else branch alone has to guard the list it prints.
		if( c.name )
			EXPECT_STREQ( name, c.name ) << c.list << " @" << c.position;
		else
			EXPECT_EQ( name, nullptr ) << ( c.list ? c.list : "(null)" ) << " @" << c.position;
	}
}

TEST_F( NamesListTest, AnEmptyNameAtThePositionStopsTheGame ) {
	// In "a;;b;" position 0 is "a" and position 1 lies between the two separators. An empty name
	// that is asked for is an error with a message, unlike a missing one, which is null.
	EXPECT_EQ( GameError( [] { G_ListNameForPosition( "a;;b;", 1, ';' ); } ),
		"G_NameInStringList: empty name in list\n" );
}

TEST_F( NamesListTest, ALongNameIsCutWithAWarning ) {
	// The 1500 letters exceed the 1023 that come back; the name is still returned, so a caller
	// sees the cut through the warning.
	const std::string list = std::string( 1500, 'n' ) + ";";
	const char *name = G_ListNameForPosition( list.c_str(), 0, ';' );
	ASSERT_NE( name, nullptr );
	EXPECT_EQ( strlen( name ), 1023u );
	EXPECT_NE( fake.printed.find( "WARNING: G_NameInStringList: name is too long\n" ), std::string::npos );
}

TEST_F( NamesListTest, BuildsAListOfAFoldersFilesWithoutTheirExtensions ) {
	const std::string tooLong = std::string( 60, 'q' ) + ".bsp";   // "maps" + it reaches 64
	// The overlong name, 60 letters plus ".bsp", stands between two good ones, so the test also
	// shows that skipping it does not end the list.
	fake.files = { "halls.bsp", tooLong, "dm2.bsp" };
	char *list = G_AllocCreateNamesList( "maps", ".bsp", ';' );
	ASSERT_NE( list, nullptr );
	EXPECT_STREQ( list, "halls;dm2;" );
	EXPECT_NE( fake.printed.find( "Warning: G_AllocCreateNamesList :file name too long: " + tooLong ), std::string::npos );
	// The caller owns the list and releases it with G_Free; no block left afterwards means the
	// builder kept none for itself.
	G_Free( list );
	EXPECT_EQ( fake.LiveBlocks(), 0u );
}

TEST_F( NamesListTest, ReadsAFolderLargerThanOneBufferInPieces ) {
	std::string expected;
	// Counting from 100 keeps each file name at 20 characters, 2000 in total before any
	// terminators.
	for( int i = 0; i < 100; i++ ) {
		const std::string name = "arena_number_" + std::to_string( 100 + i );
		fake.files.push_back( name + ".bsp" );
		expected += name + ";";
	}
	char *list = G_AllocCreateNamesList( "maps", ".bsp", ';' );
	ASSERT_NE( list, nullptr );
	// Comparing the whole text in order catches a name lost, repeated or split where two pieces
	// meet.
	EXPECT_EQ( std::string( list ), expected );
	G_Free( list );
}

TEST_F( NamesListTest, RefusesBadRequestsAndEmptyFolders ) {
	fake.files = { "halls.bsp" };
	EXPECT_EQ( G_AllocCreateNamesList( nullptr, ".bsp", ';' ), nullptr );
	EXPECT_EQ( G_AllocCreateNamesList( "maps", nullptr, ';' ), nullptr );
	// An extension needs its leading dot and something after it, so "bsp" and "." are both refused
	// although the folder has a matching file.
	EXPECT_EQ( G_AllocCreateNamesList( "maps", "bsp", ';' ), nullptr );
	EXPECT_EQ( G_AllocCreateNamesList( "maps", ".", ';' ), nullptr );
	fake.files = { std::string( 70, 'q' ) + ".bsp" };
	EXPECT_EQ( G_AllocCreateNamesList( "maps", ".bsp", ';' ), nullptr );   // nothing kept
	fake.files.clear();
	EXPECT_EQ( G_AllocCreateNamesList( "maps", ".bsp", ';' ), nullptr );
	EXPECT_EQ( fake.LiveBlocks(), 0u );
}

}  // namespace
