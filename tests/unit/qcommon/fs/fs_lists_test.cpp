// File lists over every search path: sorted without regard to case and without repeats, by
// extension or subfolder, sized and paged within a frame; game folder candidates; fs_search.
#include "fs_test_env.h"

namespace {

using Strings = std::vector<std::string>;

// Walks names packed back to back, each ended by a NUL: with "a.bsp\0b.bsp\0" and a count of 2 it
// steps 6 bytes at a time. Only the count stops the walk, so it must not exceed the names in the
// buffer.
Strings Split( const char *buf, int count ) {
	Strings out;
	for( int i = 0; i < count; i++ ) {
		out.push_back( buf );
		buf += strlen( buf ) + 1;
	}
	return out;
}

// Asks twice: first without a buffer, for the count and the bytes needed, then with a buffer of
// that size, and both counts must agree. The extra byte keeps the buffer from being empty when no
// name matches.
Strings List( const char *dir, const char *ext, int start = 0, int end = 0 ) {
	size_t size = 0;
	const int count = FS_GetFileListExt( dir, ext, nullptr, &size, start, end );
	std::vector<char> buf( size + 1 );
	EXPECT_EQ( FS_GetFileList( dir, ext, buf.data(), buf.size(), start, end ), count );
	return Split( buf.data(), count );
}

class FsLists : public FsTree {
protected:
	void SetUp() override {
		FsTree::SetUp();
		// The map b.bsp appears in both packs, once as B.bsp, and loose as well, so a list that
		// misses a repeat grows past five. maps/deep/x.bsp and top.bsp lie outside the folder
		// itself and must stay out of its list.
		PutZip( install + "/basezvr/data0.pk3", { { "maps/b.bsp", "" }, { "maps/c.BSP", "" }, { "maps/deep/x.bsp", "" },
			{ "maps/readme", "" }, { "maps/sub/", "" }, { "top.bsp", "" } } );
		PutZip( install + "/basezvr/data1.pk3", { { "maps/B.bsp", "" }, { "maps/e.bsp", "" } } );
		Put( user + "/basezvr/maps/a.bsp", "" );
		Put( install + "/basezvr/maps/b.bsp", "" );
		Put( install + "/basezvr/maps/d.bsp", "" );
		Put( install + "/basezvr/maps/notes.txt", "" );
		Put( install + "/basezvr/maps/levels/.keep", "" );
		Put( install + "/basezvr/maps/.bsp", "" );
		Start();
	}
};

TEST_F( FsLists, MapsComeSortedOnceFromPacksAndFolders ) {
	// Compared without regard to case, since the test does not fix which spelling of b.bsp is
	// kept.
	const Strings maps = List( "maps", ".bsp" );
	ASSERT_EQ( maps.size(), 5u ) << ::testing::PrintToString( maps );
	const char *expected[] = { "a.bsp", "b.bsp", "c.BSP", "d.bsp", "e.bsp" };
	for( int i = 0; i < 5; i++ )
		EXPECT_EQ( strcasecmp( maps[i].c_str(), expected[i] ), 0 ) << maps[i];
}

TEST_F( FsLists, QueriesOfEveryKind ) {
	struct Case { const char *what, *dir, *ext; Strings expected; };
	// Without its dot, "bsp" also matches the file named just ".bsp", while c.BSP and e.bsp are
	// absent because only packs hold them.
	const Case cases[] = {
		{ "extension without its dot: folders only", "maps", "bsp", { ".bsp", "a.bsp", "b.bsp", "d.bsp" } },
		{ "subfolders of a folder", "maps", "/", { "levels/", "sub/" } },
		{ "top of the game", nullptr, ".bsp", { "top.bsp" } },
		{ "folder that is not there", "nothing", ".bsp", {} },
		{ "folder outside the game", "..", ".bsp", {} },
		{ "folder with a final slash", "maps/", ".bsp", {} },
		{ "extension that climbs", "maps", "/../../x", {} },
	};
	for( const Case &c : cases )
		EXPECT_EQ( List( c.dir, c.ext ), c.expected ) << c.what;
}

TEST_F( FsLists, SizeThenPagesWithinOneFrame ) {
	size_t size = 0;
	EXPECT_EQ( FS_GetFileListExt( "maps", ".bsp", nullptr, &size, 0, 0 ), 5 );
	// Five names of five characters, each with its NUL: 30 bytes.
	EXPECT_EQ( size, 5u * 6u );
	Put( install + "/basezvr/maps/f.bsp", "" );
	EXPECT_EQ( List( "maps", ".bsp" ).size(), 5u ) << "the cached list serves the rest of the frame";
	FS_Frame();
	EXPECT_EQ( List( "maps", ".bsp" ).size(), 6u );

	// An end of 0 means up to the last name. Out of range bounds are clamped: -4 to 2 gives the
	// first two names, and 1 to 99 gives five of the six.
	EXPECT_EQ( List( "maps", ".bsp", 3, 0 ), ( Strings{ "d.bsp", "e.bsp", "f.bsp" } ) );
	EXPECT_EQ( List( "maps", ".bsp", -4, 2 ).size(), 2u );
	EXPECT_EQ( List( "maps", ".bsp", 1, 99 ).size(), 5u );

	char small[3];
	EXPECT_EQ( FS_GetFileList( "maps", ".bsp", small, sizeof( small ), 0, 0 ), 0 );
	// Twelve bytes hold exactly two names of six bytes; the names that do not fit are left out
	// whole.
	char two[12];
	EXPECT_EQ( FS_GetFileList( "maps", ".bsp", two, sizeof( two ), 0, 0 ), 2 );
	EXPECT_EQ( FS_GetFileListExt( "maps", ".bsp", two, nullptr, 0, 0 ), 0 );
}

TEST_F( FsLists, GameFolderCandidatesSkipRepeatsAndForbiddenNames ) {
	Put( user + "/MyMod/.keep", "" );
	Put( install + "/mymod/.keep", "" );
	Put( install + "/docs/.keep", "" );
	Put( install + "/.git/.keep", "" );
	char buf[256];
	const int count = FS_GetGameDirectoryList( buf, sizeof( buf ) );
	Strings names = Split( buf, count );
	std::sort( names.begin(), names.end() );
	EXPECT_EQ( names, ( Strings{ "MyMod", "basezvr" } ) ) << "the user's folder is listed first";
	EXPECT_EQ( buf[strlen( buf ) + 1 + strlen( buf + strlen( buf ) + 1 ) + 1], '\0' ) << "an empty name ends the list";

	// Nine bytes fit "basezvr" with its NUL and the empty name that ends the list, or "MyMod"
	// likewise, but not both names.
	char nine[9];
	EXPECT_EQ( FS_GetGameDirectoryList( nine, sizeof( nine ) ), 1 );
	EXPECT_EQ( FS_GetGameDirectoryList( nullptr, 100 ), 0 );
}

TEST_F( FsLists, SearchCommandListsPackEntriesPerPack ) {
	PrintCapture capture;
	// The matches are counted per pack, three in data0 and two in data1, so b.bsp counts twice.
	// The star also crosses slashes, which brings in maps/deep/x.bsp.
	Cmd_ExecuteString( "fs_search maps/*.bsp" );
	const std::string text = capture.Text();
	EXPECT_NE( text.find( "data0.pk3" ), std::string::npos ) << text;
	EXPECT_NE( text.find( "   maps/deep/x.bsp" ), std::string::npos ) << text;
	EXPECT_NE( text.find( "Found ^3" ), std::string::npos ) << text;
	EXPECT_NE( text.find( "5^7 files matching" ), std::string::npos ) << text;
}

}  // namespace
