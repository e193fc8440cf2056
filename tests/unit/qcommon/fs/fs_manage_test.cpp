// File management: removing, copying and moving only inside the write folder (whole path
// components), absolute names, folder creation and removal, modification times and fs_mtime.
#include "fs_test_env.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// True for folders as well as files, which the folder tests rely on.
bool Exists( const std::string &path ) {
	return access( path.c_str(), F_OK ) == 0;
}

class FsManage : public FsTree {
protected:
	// Each place gets a file found nowhere else, and both.cfg has different bytes in the user and
	// install folders, so a test can tell which copy was read or removed.
	void SetUp() override {
		FsTree::SetUp();
		Put( install + "/basezvr/install_only.cfg", "install" );
		Put( user + "/basezvr/both.cfg", "user copy" );
		Put( install + "/basezvr/both.cfg", "install copy" );
		Put( user + "/basezvr/mine.cfg", "mine" );
		Put( user + "/top.cfg", "top" );
		PutZip( install + "/basezvr/data0.pk3", { { "packed.cfg", "packed" } } );
		// A sibling whose name begins with the write folder's name, used as the extra folder.
		extra = user + "-old";
		// Comparing only the leading characters of the paths would take these files for ones
		// inside the write folder; the comparison has to stop at a whole path component.
		Put( extra + "/basezvr/sibling.cfg", "sibling" );
		Put( extra + "/sibling_base.cfg", "sibling base" );
		Start( nullptr, true );
	}
};

TEST_F( FsManage, RemovingStaysInsideTheWriteFolder ) {
	// The path is the file on disk that must survive a refusal or vanish on success. For the
	// packed entry it is the pack itself, which must still be there.
	struct { const char *what; bool base; const char *name; bool removed; std::string path; } cases[] = {
		{ "only in the install folder", false, "install_only.cfg", false, install + "/basezvr/install_only.cfg" },
		{ "inside a pack", false, "packed.cfg", false, install + "/basezvr/data0.pk3" },
		{ "in a sibling of the write folder", false, "sibling.cfg", false, extra + "/basezvr/sibling.cfg" },
		{ "base file in a sibling of the write folder", true, "sibling_base.cfg", false, extra + "/sibling_base.cfg" },
		{ "outside the game", false, "../top.cfg", false, user + "/top.cfg" },
		{ "in the write folder and the install folder", false, "both.cfg", true, user + "/basezvr/both.cfg" },
		{ "base file in the write folder", true, "top.cfg", true, user + "/top.cfg" },
	};
	for( auto &c : cases ) {
		EXPECT_EQ( c.base ? FS_RemoveBaseFile( c.name ) : FS_RemoveFile( c.name ), c.removed ) << c.what;
		// The disk is checked besides the return value, so a call that reports failure but deletes
		// the file anyway is caught.
		EXPECT_EQ( Exists( c.path ), !c.removed ) << c.what;
	}
	// With the user's copy gone, the same name now finds the install copy, which shows that the
	// removal touched one folder only.
	EXPECT_EQ( Load( "both.cfg" ), "install copy" );
	EXPECT_FALSE( FS_RemoveAbsoluteFile( "a\\b" ) );
}

TEST_F( FsManage, CopyAndMove ) {
	// The source may come from anywhere on the search path, here a pack, while the copy lands in
	// the write folder, with the missing folder "copies" made on the way.
	EXPECT_TRUE( FS_CopyFile( "packed.cfg", "copies/packed.cfg" ) );
	EXPECT_EQ( testsupport::ReadFileBytes( user + "/basezvr/copies/packed.cfg" ), "packed" );
	EXPECT_TRUE( FS_CopyBaseFile( "top.cfg", "top2.cfg" ) );
	EXPECT_EQ( testsupport::ReadFileBytes( user + "/top2.cfg" ), "top" );

	// A missing source makes the copy fail, yet an empty destination file is left behind; the next
	// two checks hold that behaviour in place.
	EXPECT_FALSE( FS_CopyFile( "missing.cfg", "empty.cfg" ) );
	EXPECT_TRUE( Exists( user + "/basezvr/empty.cfg" ) );
	EXPECT_EQ( testsupport::ReadFileBytes( user + "/basezvr/empty.cfg" ), "" );
	EXPECT_FALSE( FS_CopyFile( "mine.cfg", "mine.cfg" ) ) << "a file copied onto itself";
	EXPECT_EQ( testsupport::ReadFileBytes( user + "/basezvr/mine.cfg" ), "mine" ) << "and it keeps its bytes";
	EXPECT_FALSE( FS_CopyFile( "mine.cfg", "../escape.cfg" ) );

	// Unlike a copy, a move takes its source away, so the source too must lie in the write folder.
	// The refusals below cover a destination that climbs out, then sources in the install folder,
	// the sibling folder and a pack.
	EXPECT_TRUE( FS_MoveFile( "mine.cfg", "moved.cfg" ) );
	EXPECT_FALSE( Exists( user + "/basezvr/mine.cfg" ) );
	EXPECT_EQ( Load( "moved.cfg" ), "mine" );
	EXPECT_FALSE( FS_MoveFile( "moved.cfg", "../x" ) );
	EXPECT_FALSE( FS_MoveFile( "install_only.cfg", "stolen.cfg" ) );
	EXPECT_FALSE( FS_MoveFile( "sibling.cfg", "stolen.cfg" ) );
	EXPECT_FALSE( FS_MoveFile( "packed.cfg", "stolen.cfg" ) );
	EXPECT_TRUE( FS_MoveBaseFile( "top.cfg", "top3.cfg" ) );
	EXPECT_TRUE( Exists( user + "/top3.cfg" ) );
}

TEST_F( FsManage, AbsoluteNamesAndFolders ) {
	// Only a file of its own on disk has an absolute name, so a packed entry gives null just as a
	// missing one does.
	EXPECT_EQ( std::string( FS_AbsoluteNameForFile( "both.cfg" ) ), user + "/basezvr/both.cfg" );
	EXPECT_EQ( FS_AbsoluteNameForFile( "packed.cfg" ), nullptr );
	EXPECT_EQ( FS_AbsoluteNameForFile( "missing.cfg" ), nullptr );
	EXPECT_EQ( std::string( FS_AbsoluteNameForBaseFile( "sibling_base.cfg" ) ), extra + "/sibling_base.cfg" );

	// The last component is taken as a file name: the folders a and b are made, c.txt is not.
	FS_CreateAbsolutePath( ( tree.Path() + "/a/b/c.txt" ).c_str() );
	EXPECT_TRUE( Exists( tree.Path() + "/a/b" ) );
	EXPECT_FALSE( Exists( tree.Path() + "/a/b/c.txt" ) );

	// Two empty folders share a name, one in the game folder and one above it. The climbing name
	// must fail although its target exists and is empty, which leaves that folder for the base
	// call to remove.
	ASSERT_EQ( mkdir( ( user + "/basezvr/olddir" ).c_str(), 0777 ), 0 );
	ASSERT_EQ( mkdir( ( user + "/olddir" ).c_str(), 0777 ), 0 );
	EXPECT_FALSE( FS_RemoveDirectory( "../olddir" ) );
	EXPECT_TRUE( FS_RemoveDirectory( "olddir" ) );
	EXPECT_TRUE( FS_RemoveBaseDirectory( "olddir" ) );
	EXPECT_FALSE( FS_RemoveBaseDirectory( "basezvr" ) ) << "only empty folders go";
	EXPECT_TRUE( FS_RemoveAbsoluteDirectory( ( tree.Path() + "/a/b" ).c_str() ) );
}

TEST_F( FsManage, ModificationTimes ) {
	testsupport::ZipArchive zip;
	// A DOS time packs the year since 1980 from bit 25, the month from 21, the day from 16, the
	// hour from 11 and the minute from 5; the low bits count seconds in twos. So 40, 2, 3, 4, 5, 3
	// reads as 2020-02-03 04:05:06.
	zip.Add( "dated.cfg", "d" ).dosTime = ( ( 2020u - 1980 ) << 25 | 2u << 21 | 3u << 16 ) | ( 4u << 11 | 5u << 5 | 3u );
	ASSERT_TRUE( zip.WriteTo( install + "/basezvr/data1.pk3" ) );
	testsupport::PakArchive pak;
	pak.Add( "undated.cfg", "u" );
	ASSERT_TRUE( pak.WriteTo( install + "/basezvr/data2.pak" ) );
	// The rescan reports the two packs just written, data1.pk3 and data2.pak; data0.pk3 was there
	// at the start and does not count.
	ASSERT_EQ( FS_Rescan(), 2 );

	struct stat st;
	ASSERT_EQ( stat( ( user + "/basezvr/mine.cfg" ).c_str(), &st ), 0 );
	EXPECT_EQ( FS_FileMTime( "mine.cfg" ), st.st_mtime );
	EXPECT_EQ( FS_FileMTime( "missing.cfg" ), 0 );
	// PACK directories store no times, so an entry found there gives 0, the same answer as a
	// missing file.
	EXPECT_EQ( FS_FileMTime( "undated.cfg" ), 0 );
	EXPECT_GT( FS_BaseFileMTime( "top.cfg" ), 0 );

	PrintCapture capture;
	Cmd_ExecuteString( "fs_mtime dated.cfg" );
	Cmd_ExecuteString( "fs_mtime" );
	Cmd_ExecuteString( "fs_mtime ../x" );
	const std::string text = capture.Text();
	EXPECT_NE( text.find( "dated.cfg was last modified on: 2020-02-03 04:05:06" ), std::string::npos ) << text;
	EXPECT_NE( text.find( "Usage: fs_mtime <path> [base]" ), std::string::npos ) << text;
	EXPECT_NE( text.find( "Invalid filename" ), std::string::npos ) << text;
}

}  // namespace
