// Platform folder services: the folder search with patterns and the folder filter, listings of
// full paths, and this platform's write and install folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "qcommon/qcommon.h"
#include "support/process_runner.h"
#include "support/zip_writer.h"
#include "unix/sys_fs.h"

namespace {

using Strings = std::vector<std::string>;

// Checks the folder services against a small tree of real files that is written anew for each
// test. SetUpTestSuite starts the memory pools once if nothing has done so, because the listings
// are freed with Mem_Free. Names turns a listing into sorted bare names for the pattern table,
// while the other tests call the services directly. The last test changes the process's
// environment to steer the write folder.
class FsPlatform : public ::testing::Test {
protected:
	static void SetUpTestSuite() {
		if( !zoneMemPool )
			Memory_Init();
	}
	void SetUp() override {
		// The name with the backslash is in none of the expected listings, so the search has to
		// leave it out. README has no dot and must still match "*.*".
		for( const char *f : { "maps/a.bsp", "maps/README", "maps/data0.pk3", "maps/sub/x.bsp", "maps/back\\slash.bsp" } )
			ASSERT_TRUE( testsupport::WriteFileBytes( dir.Path() + "/" + f, "x" ) );
	}
	// Names (not paths) of one listing, sorted.
	Strings Names( const std::string &pattern, unsigned musthave, unsigned canthave ) {
		int count = -1;
		char **list = FS_ListFiles( ( dir.Path() + "/" + pattern ).c_str(), &count, musthave, canthave );
		Strings out;
		// A null list and an empty one both come back as no names, so the missing-folder case
		// accepts either.
		if( !list )
			return out;
		for( int i = 0; i < count; i++ ) {
			// The six characters are "/maps/": the temporary folder plus "/maps/a.bsp" becomes
			// "a.bsp". A pattern in a folder with a name of another length would be cut at the
			// wrong place.
			out.push_back( std::string( list[i] ).substr( dir.Path().size() + 6 ) );
			Mem_Free( list[i] );
		}
		// The array holds one entry past count, a null that ends it. The caller owns the strings
		// and the array and frees both.
		EXPECT_EQ( list[count], nullptr );
		Mem_Free( list );
		// The file system gives entries in no fixed order. Sorting by bytes puts README before the
		// lower-case names.
		std::sort( out.begin(), out.end() );
		return out;
	}
	testsupport::TempDir dir{ "ardvex-fs-platform" };
};

TEST_F( FsPlatform, PatternsAndTheFolderFilter ) {
	struct { const char *what, *pattern; unsigned musthave, canthave; Strings expected; } cases[] = {
		{ "every entry, dots never", "maps/*.*", 0, 0, { "README", "a.bsp", "data0.pk3", "sub" } },
		{ "folders only", "maps/*", FS_ATTR_DIRECTORY, 0, { "sub" } },
		{ "no folders", "maps/*", 0, FS_ATTR_DIRECTORY | 2 | 16, { "README", "a.bsp", "data0.pk3" } },
		{ "pattern ignores case", "maps/*.PK3", 0, 0, { "data0.pk3" } },
		{ "missing folder", "nothing/*", 0, 0, {} },
	};
	for( auto &c : cases )
		EXPECT_EQ( Names( c.pattern, c.musthave, c.canthave ), c.expected ) << c.what;
}

TEST_F( FsPlatform, PathWithoutSlashListsThatFolder ) {
	char cwd[4096];
	ASSERT_NE( getcwd( cwd, sizeof( cwd ) ), nullptr );
	ASSERT_EQ( chdir( dir.Path().c_str() ), 0 );
	int count = 0;
	char **list = FS_ListFiles( "maps", &count, 0, 0 );
	// The working folder belongs to the whole process, so it is put back before any assertion can
	// leave the test.
	EXPECT_EQ( chdir( cwd ), 0 );
	ASSERT_NE( list, nullptr );
	Strings names( list, list + count );
	std::sort( names.begin(), names.end() );
	EXPECT_EQ( names, ( Strings{ "maps/README", "maps/a.bsp", "maps/data0.pk3", "maps/sub" } ) );
	for( int i = 0; i < count; i++ )
		Mem_Free( list[i] );
	Mem_Free( list );
}

TEST_F( FsPlatform, SearchOnAMissingFolderStillCloses ) {
	EXPECT_EQ( Sys_FS_FindFirst( ( dir.Path() + "/nothing/*" ).c_str(), 0, 0 ), nullptr );
	// Closing after a search that found nothing must leave the state ready for the next FindFirst.
	Sys_FS_FindClose();
	const char *first = Sys_FS_FindFirst( ( dir.Path() + "/maps/*.bsp" ).c_str(), 0, 0 );
	ASSERT_NE( first, nullptr );
	EXPECT_EQ( std::string( first ).substr( 0, dir.Path().size() ), dir.Path() );
	Sys_FS_FindClose();
}

TEST_F( FsPlatform, FoldersTimesAndLocks ) {
	const std::string sub = dir.Path() + "/made";
	EXPECT_TRUE( Sys_FS_CreateDirectory( sub.c_str() ) );
	// A folder that already exists counts as a failure, as does removing one that still holds
	// files, below.
	EXPECT_FALSE( Sys_FS_CreateDirectory( sub.c_str() ) );
	EXPECT_TRUE( Sys_FS_RemoveDirectory( sub.c_str() ) );
	EXPECT_FALSE( Sys_FS_RemoveDirectory( ( dir.Path() + "/maps" ).c_str() ) );
	EXPECT_GT( Sys_FS_FileMTime( ( dir.Path() + "/maps/a.bsp" ).c_str() ), 0 );
	EXPECT_EQ( Sys_FS_FileMTime( ( dir.Path() + "/none" ).c_str() ), -1 );
	void *lock = Sys_FS_LockFile( "x" );
	EXPECT_NE( lock, nullptr );
	Sys_FS_UnlockFile( lock );
}

TEST_F( FsPlatform, WriteFolderFollowsXdgThenHome ) {
	struct { const char *what, *xdg, *home; const char *expected; } cases[] = {
		{ "data home set", "/tmp/xdg", "/tmp/home", "/tmp/xdg/Ardvex-1.0" },
		{ "data home empty", "", "/tmp/home", "/tmp/home/.local/share/Ardvex-1.0" },
		{ "data home relative", "rel", "/tmp/home", "/tmp/home/.local/share/Ardvex-1.0" },
		{ "data home missing", nullptr, "/tmp/home", "/tmp/home/.local/share/Ardvex-1.0" },
		{ "nothing set", nullptr, nullptr, nullptr },
	};
	for( auto &c : cases ) {
		// A null unsets the variable, which is a separate case from setting it to an empty string.
		// The write folder has to be worked out again on each call, or the first answer would fail
		// the next case.
		c.xdg ? setenv( "XDG_DATA_HOME", c.xdg, 1 ) : unsetenv( "XDG_DATA_HOME" );
		c.home ? setenv( "HOME", c.home, 1 ) : unsetenv( "HOME" );
		const char *got = Sys_FS_GetWriteDirectory();
		if( c.expected )
			EXPECT_STREQ( got, c.expected ) << c.what;
		else
			EXPECT_EQ( got, nullptr ) << c.what;
	}
	char exe[4096];
	// readlink writes no terminating null, so one byte of the buffer is held back for it.
	const ssize_t n = readlink( "/proc/self/exe", exe, sizeof( exe ) - 1 );
	ASSERT_GT( n, 0 );
	exe[n] = '\0';
	*strrchr( exe, '/' ) = '\0';
	EXPECT_STREQ( Sys_FS_GetResourceDirectory(), exe );
}

}  // namespace
