// URL files through the file system: a stream opens at once, reads wait for the transfer and
// drive it, and tell, end-of-file and closing follow the request.
#include "support/http_test_env.h"
#include "qcommon/fs/files.h"

class HttpFsStream : public HttpFixture {
protected:
	void SetUp() override {
		HttpFixture::SetUp();
		StartFileSystem();
	}
};

TEST_F( HttpFsStream, ReadsAUrlFileAfterAFrame ) {
	int f = 0;
	ASSERT_EQ( FS_FOpenFile( Url( "/hello" ).c_str(), &f, FS_READ | FS_NOSIZE ), 0 );
	ASSERT_NE( f, 0 );
	EXPECT_EQ( FS_Seek( f, 0, FS_SEEK_SET ), -1 ) << "a stream cannot seek";
	zvrcurl_perform(); // the request leaves the queue
	char buf[32];
	EXPECT_EQ( FS_Read( buf, 5, f ), 5 );
	EXPECT_EQ( std::string( buf, 5 ), "hello" );
	EXPECT_EQ( FS_Tell( f ), 6 ) << "bytes still unread of the announced size";
	EXPECT_FALSE( FS_Eof( f ) );
	EXPECT_EQ( FS_Read( buf, sizeof( buf ), f ), 6 );
	EXPECT_STREQ( buf, " world" );
	EXPECT_TRUE( FS_Eof( f ) );
	FS_FCloseFile( f );
}

TEST_F( HttpFsStream, OpeningWithoutNoSizeReportsTheSizeOnceRunning ) {
	int busy = 0;
	ASSERT_EQ( FS_FOpenFile( Url( "/bytes/3000" ).c_str(), &busy, FS_READ | FS_NOSIZE ), 0 );
	zvrcurl_perform();
	int f = 0;
	EXPECT_EQ( FS_FOpenFile( Url( "/bytes/5000" ).c_str(), &f, FS_READ ), 0 ) << "queued: size not known yet";
	ASSERT_NE( f, 0 );
	zvrcurl_perform();
	EXPECT_EQ( FS_Read( nullptr, 10, f ), 0 );
	std::string data( 5000, '\0' );
	EXPECT_EQ( FS_Read( &data[0], data.size(), f ), 5000 );
	EXPECT_EQ( (unsigned char)data[4999], 4999 % 251 );
	FS_FCloseFile( f );
	FS_FCloseFile( busy );
}

TEST_F( HttpFsStream, FailedStreamReadsNothing ) {
	int f = 0;
	ASSERT_EQ( FS_FOpenFile( "http://127.0.0.1:1/none", &f, FS_READ | FS_NOSIZE ), 0 );
	ASSERT_TRUE( RunFramesUntil( [&] { return FS_Eof( f ) != 0; } ) );
	char buf[8];
	EXPECT_EQ( FS_Read( buf, sizeof( buf ), f ), 0 );
	FS_FCloseFile( f );
}
