// File handles: opening in the three name spaces, reading to the end, seeking with the system's
// own origins, writing and appending, formatted writing, whole-file loads, misuse that ends the
// program, and packs that change under an open handle.
#include "fs_test_env.h"
#include "qcommon/net/http.h"

#include <unistd.h>

namespace {

// Opens files by game name, base name, absolute path and URL, and checks the lengths, positions
// and bytes that come back through integer handles. SetUp writes a 30-byte game file and an
// 11-byte base file before Start. A successful open for reading or appending returns the file's
// length, a new file gives 0 and a failure -1. Each handle must be closed once, since using it
// after that ends the program. A pack written after Start needs FS_Rescan before its files are
// found.
class FsHandles : public FsTree {
protected:
	void SetUp() override {
		FsTree::SetUp();
		Put( install + "/basezvr/thirty.txt", std::string( 30, 't' ) );
		Put( install + "/base.txt", "a base file" );
		Start();
	}
	// Stops at the first result that is 0 or negative, so a read error ends the loop just as the
	// end of the file does, and the caller gets what was read until then.
	static std::string ReadAll( int f ) {
		std::string out;
		char buf[4096];
		int got;
		while( ( got = FS_Read( buf, sizeof( buf ), f ) ) > 0 )
			out.append( buf, (size_t)got );
		return out;
	}
};

TEST_F( FsHandles, LengthWithoutHandleKeepsEverySlotFree ) {
	EXPECT_EQ( FS_FOpenFile( "thirty.txt", nullptr, FS_READ ), 30 );
	EXPECT_EQ( FS_FOpenFile( "missing.txt", nullptr, FS_READ ), -1 );
	EXPECT_EQ( FS_FOpenBaseFile( "base.txt", nullptr, FS_READ ), 11 );
	EXPECT_EQ( FS_FOpenBaseFile( "thirty.txt", nullptr, FS_READ ), -1 ) << "base files skip the game folders";
	Put( install + "/basezvr/folder.txt/inner", "x" );
	EXPECT_EQ( FS_FOpenFile( "folder.txt", nullptr, FS_READ ), -1 ) << "a folder is not a file";
	EXPECT_EQ( FS_FOpenAbsoluteFile( install.c_str(), nullptr, FS_READ ), -1 );
	int f;
	// If one of the length-only opens above had kept its slot, this handle would be higher than 1.
	ASSERT_EQ( FS_FOpenFile( "thirty.txt", &f, FS_READ ), 30 );
	EXPECT_EQ( f, 1 ) << "the first slot is still free";
	FS_FCloseFile( f );
}

TEST_F( FsHandles, ReadsStopAtTheEndAndSeeksClamp ) {
	int f;
	ASSERT_EQ( FS_FOpenFile( "thirty.txt", &f, FS_READ ), 30 );
	char buf[100];
	EXPECT_EQ( FS_Read( buf, 100, f ), 30 );
	EXPECT_EQ( FS_Read( buf, 100, f ), 0 );
	EXPECT_TRUE( FS_Eof( f ) );

	// Each step starts where the last one stopped. An offset of -5 is held at 0 and one of 500 at
	// the length 30; three back from the end is 27, and the unknown origin 3 fails without moving.
	struct { int offset, whence, result, tell; } steps[] = {
		{ -5, FS_SEEK_SET, 0, 0 },
		{ 10, FS_SEEK_CUR, 0, 10 },
		{ 500, FS_SEEK_SET, 0, 30 },
		{ -3, FS_SEEK_END, 0, 27 },
		{ 1, 3, -1, 27 },
		{ 0, FS_SEEK_SET, 0, 0 },
	};
	for( auto &s : steps ) {
		EXPECT_EQ( FS_Seek( f, s.offset, s.whence ), s.result ) << s.offset << "/" << s.whence;
		EXPECT_EQ( FS_Tell( f ), s.tell ) << s.offset << "/" << s.whence;
	}
	EXPECT_FALSE( FS_Eof( f ) );
	FS_FCloseFile( f );
	// Handle 0 stands for no file, and closing it is allowed, unlike closing a handle a second
	// time.
	FS_FCloseFile( 0 );
}

TEST_F( FsHandles, WritingGrowsTheFileAndAppendingStartsAtItsEnd ) {
	int f;
	ASSERT_EQ( FS_FOpenFile( "out/w.txt", &f, FS_WRITE ), 0 );
	EXPECT_EQ( FS_Write( "0123456789", 10, f ), 10 );
	// Ten bytes written from position 4 replace the last six of the old text and add four more, so
	// the file ends at 14.
	EXPECT_EQ( FS_Seek( f, 4, FS_SEEK_SET ), 0 );
	EXPECT_EQ( FS_Write( "abcdefghij", 10, f ), 10 );
	EXPECT_EQ( FS_Tell( f ), 14 );
	FS_FCloseFile( f );
	EXPECT_EQ( testsupport::ReadFileBytes( user + "/basezvr/out/w.txt" ), "0123abcdefghij" );

	ASSERT_EQ( FS_FOpenFile( "out/w.txt", &f, FS_APPEND ), 14 );
	EXPECT_EQ( FS_Tell( f ), 14 );
	EXPECT_EQ( FS_Print( f, "++" ), 2 );
	EXPECT_EQ( FS_Print( f, nullptr ), 0 );
	EXPECT_EQ( FS_Flush( f ), 0 );
	FS_FCloseFile( f );
	EXPECT_EQ( Load( "out/w.txt" ), "0123abcdefghij++" );

	// A base name starts at the write folder itself, so the file lands beside basezvr and not
	// inside it.
	ASSERT_EQ( FS_FOpenBaseFile( "top.txt", &f, FS_WRITE ), 0 );
	FS_Print( f, "top" );
	FS_FCloseFile( f );
	EXPECT_EQ( testsupport::ReadFileBytes( user + "/top.txt" ), "top" );
}

TEST_F( FsHandles, NamesOutsideTheGameFoldersAreNeverOpened ) {
	for( const char *bad : { "../escape.txt", ".hidden", "/abs.txt", "a\\b.txt", "a//b.txt", "" } ) {
		// Starts at 7 so that the 0 afterwards shows the failed open reset the handle.
		int f = 7;
		EXPECT_EQ( FS_FOpenFile( bad, &f, FS_WRITE ), -1 ) << bad;
		EXPECT_EQ( f, 0 ) << bad;
		EXPECT_EQ( FS_FOpenBaseFile( bad, &f, FS_APPEND ), -1 ) << bad;
	}
	EXPECT_NE( access( ( user + "/../escape.txt" ).c_str(), F_OK ), 0 );
}

TEST_F( FsHandles, PrintfCutsLongTextsAndSaysSo ) {
	int f;
	ASSERT_EQ( FS_FOpenFile( "long.txt", &f, FS_WRITE ), 0 );
	PrintCapture capture;
	// The text is cut to 8191 characters. The four of "5-ok" follow it, which makes the 8195 bytes
	// counted at the end.
	EXPECT_EQ( FS_Printf( f, "%s", std::string( 10000, 'x' ).c_str() ), 8191 );
	EXPECT_NE( capture.Text().find( "FS_Printf: Buffer overflow" ), std::string::npos );
	EXPECT_EQ( FS_Printf( f, "%d-%s", 5, "ok" ), 4 );
	FS_FCloseFile( f );
	EXPECT_EQ( FS_FOpenFile( "long.txt", nullptr, FS_READ ), 8195 );
}

TEST_F( FsHandles, UrlsOpenOnlyForReading ) {
	int f = 3;
	EXPECT_TRUE( FS_IsUrl( "http://example.invalid/x.pk3" ) );
	// The scheme is compared with case, so capitals do not make a URL.
	EXPECT_FALSE( FS_IsUrl( "HTTP://example.invalid/x.pk3" ) );
	EXPECT_EQ( FS_FOpenFile( "http://example.invalid/x.pk3", &f, FS_WRITE ), -1 );
	zvrcurl_init();
	// Without a frame the request is only queued: nothing leaves the machine.
	EXPECT_EQ( FS_FOpenFile( "http://127.0.0.1:1/x.pk3", &f, FS_READ | FS_NOSIZE ), 0 );
	// With FS_NOSIZE the open returns 0 for a length not yet known, so the handle is what shows
	// that it worked.
	EXPECT_NE( f, 0 ) << "a URL stream opens at once with a handle";
	FS_FCloseFile( f );
	zvrcurl_cleanup();
}

TEST_F( FsHandles, WholeFileLoadsUseTheStackBufferWhenItFits ) {
	// With its terminator the first file needs 1024 bytes and just fits the stack buffer. The
	// second needs 1025, so it gets memory of its own, which has to be released with FS_FreeFile.
	Put( user + "/basezvr/k1023.bin", std::string( 1023, 'k' ) );
	Put( user + "/basezvr/k1024.bin", std::string( 1024, 'k' ) );
	char stack[1024];
	void *buf = nullptr;
	EXPECT_EQ( FS_LoadFile( "k1023.bin", &buf, stack, sizeof( stack ) ), 1023 );
	EXPECT_EQ( buf, (void *)stack );
	EXPECT_EQ( stack[1023], '\0' );
	EXPECT_EQ( FS_LoadFile( "k1024.bin", &buf, stack, sizeof( stack ) ), 1024 );
	ASSERT_NE( buf, (void *)stack );
	EXPECT_EQ( ( (char *)buf )[1024], '\0' );
	FS_FreeFile( buf );
	EXPECT_EQ( FS_LoadFile( "missing.bin", &buf, nullptr, 0 ), -1 );
	EXPECT_EQ( buf, nullptr );
	EXPECT_EQ( FS_LoadBaseFile( "base.txt", nullptr, nullptr, 0 ), 11 );
}

TEST_F( FsHandles, AbsolutePathsOpenDirectly ) {
	const std::string path = tree.Path() + "/abs/dir/a.txt";
	int f;
	// Nothing has created abs/dir before this, so opening for writing also makes the missing
	// folders.
	ASSERT_EQ( FS_FOpenAbsoluteFile( path.c_str(), &f, FS_WRITE ), 0 );
	FS_Print( f, "absolute" );
	FS_FCloseFile( f );
	EXPECT_EQ( FS_FOpenAbsoluteFile( path.c_str(), nullptr, FS_READ ), 8 );
	ASSERT_EQ( FS_FOpenAbsoluteFile( path.c_str(), &f, FS_READ ), 8 );
	EXPECT_EQ( ReadAll( f ), "absolute" );
	FS_FCloseFile( f );
	EXPECT_EQ( FS_FOpenAbsoluteFile( ( tree.Path() + "/none" ).c_str(), &f, FS_READ ), -1 );
	EXPECT_EQ( FS_FOpenAbsoluteFile( "a\\b", &f, FS_READ ), -1 );
}

TEST_F( FsHandles, PackChangedUnderAnOpenHandleGivesReadErrors ) {
	const std::string big( 200000, 'p' );
	testsupport::ZipArchive zip;
	// Added without the compression flag, so its 200000 bytes lie in the pack as they are and
	// cutting the pack to 1000 bytes removes nearly all of them.
	zip.Add( "big.dat", big );
	zip.Add( "small.txt", "small", true );
	const std::string pakPath = install + "/basezvr/data0.pk3";
	ASSERT_TRUE( zip.WriteTo( pakPath ) );
	ASSERT_EQ( FS_Rescan(), 1 );

	int f;
	ASSERT_EQ( FS_FOpenFile( "big.dat", &f, FS_READ ), 200000 );
	ASSERT_EQ( truncate( pakPath.c_str(), 1000 ), 0 );
	PrintCapture capture;
	const std::string got = ReadAll( f );
	EXPECT_LT( got.size(), big.size() );
	EXPECT_TRUE( FS_Eof( f ) ) << "after a read error the handle is at its end";
	FS_FCloseFile( f );
	EXPECT_EQ( Load( "big.dat" ), "<missing>" ) << "a short read fails the whole load";

	// The pack was indexed by the earlier rescan, so small.txt is still known by name; the open
	// fails only when the pack itself cannot be opened.
	ASSERT_EQ( unlink( pakPath.c_str() ), 0 );
	EXPECT_EQ( FS_FOpenFile( "small.txt", &f, FS_READ ), -1 );
	EXPECT_EQ( f, 0 );
	EXPECT_NE( capture.Text().find( "Error opening pak file" ), std::string::npos ) << capture.Text();
}

using FsHandlesDeathTest = FsHandles;

TEST_F( FsHandlesDeathTest, MisusedHandlesEndTheProgram ) {
	// In this style each child process runs the test again from its start up to the statement that
	// should exit, so the setup is repeated there, while the parent carries on.
	GTEST_FLAG_SET( death_test_style, "threadsafe" );
	int f;
	ASSERT_EQ( FS_FOpenFile( "thirty.txt", &f, FS_READ ), 30 );
	FS_FCloseFile( f );
	EXPECT_EXIT( FS_FCloseFile( f ), ::testing::ExitedWithCode( 1 ), "FS_FileHandleForNum: bad handle: 1" );
	EXPECT_EXIT( FS_Read( nullptr, 1, FS_MAX_FILEHANDLES + 1 ), ::testing::ExitedWithCode( 1 ), "bad handle: 1025" );

	testsupport::ZipArchive zip;
	// The last argument stores the entry compressed, which is what makes the write below a fatal
	// error.
	zip.Add( "z.txt", "deflated text", true );
	ASSERT_TRUE( zip.WriteTo( install + "/basezvr/data0.pk3" ) );
	ASSERT_EQ( FS_Rescan(), 1 );
	ASSERT_GT( FS_FOpenFile( "z.txt", &f, FS_READ ), 0 );
	EXPECT_EXIT( FS_Write( "x", 1, f ), ::testing::ExitedWithCode( 1 ), "FS_Write: writing to compressed file" );
	FS_FCloseFile( f );
}

}  // namespace
