// The server transfer: chunks in order fill the temporary file, wrong ones are skipped and the
// offset asked for again, a short chunk ends the connection, and time-outs retry five times.
#include "unit/client/download/cl_download_env.h"

namespace {

using testsupport::ClDownloadTest;
using testsupport::ClTestEnv;

class ClDownloadServer : public ClDownloadTest {
protected:
	const std::string file = Pattern( 6000 );
	const std::string name = "basezvr/maps/a.bsp";

	void Start() {
		ASSERT_TRUE( CL_DownloadRequest( "maps/a.bsp", false ) );
		Answer( Offer( name, file ) );
		ASSERT_EQ( LastQueued(), "nextdl \"" + name + "\" 0" );
	}
	std::string Next( int offset ) const { return "nextdl \"" + name + "\" " + std::to_string( offset ); }
	size_t QueuedCount() const { return Queued().size(); }
};

TEST_F( ClDownloadServer, ChunksInOrderMakeTheFile ) {
	// seeds: a chunk of the fuzz target's running transfer (connected, bit 5), and the same
	// chunk with no transfer running
	const std::string seedChunk = ChunkMessage( "basezvr/maps/f.bsp", 0, Pattern( 2608 ) );
	WriteSeed( "download_chunk", 1 | 32, seedChunk );
	WriteSeed( "download_stray_chunk", 1, seedChunk );
	Start();
	EXPECT_EQ( Chunk( name, 0, file.substr( 0, 2608 ) ), "" );
	EXPECT_EQ( LastQueued(), Next( 2608 ) );
	EXPECT_STREQ( Cvar_String( "cl_download_percent" ), "43.5" );
	EXPECT_EQ( Chunk( "BASEZVR/MAPS/A.BSP", 2608, file.substr( 2608, 2608 ) ), "" ) << "names match in any case";
	PrintCapture out;
	EXPECT_EQ( Chunk( name, 5216, file.substr( 5216 ) ), "" );
	EXPECT_EQ( out.Text(), "Download complete: " + name + "\n" );
	EXPECT_EQ( LastQueued(), Next( -1 ) );
	// sent at once (the packet is the only one the client sends here): loading what comes next may
	// take longer than the server waits for it
	EXPECT_FALSE( env.Received().empty() );
	EXPECT_TRUE( ReadBack( Dl( name ) ) == file );
	EXPECT_FALSE( Exists( Dl( name + ".tmp" ) ) );
	EXPECT_EQ( cls.download.requestname, nullptr );
	EXPECT_EQ( cls.download.success_count, 1 );
	EXPECT_EQ( cls.download.percent, 0.0 );
	EXPECT_STREQ( Cvar_String( "cl_download_name" ), "" );
}

// The chunk comes inside a server message: the message parser hands it to the download, and the
// opcode after it is read too.
TEST_F( ClDownloadServer, AChunkInAServerMessageReachesTheDownload ) {
	Start();
	std::string bytes = ChunkMessage( name, 0, file.substr( 0, 2608 ) );
	bytes += (char)svc_nop;
	static uint8_t data[MAX_MSGLEN];
	msg_t msg;
	MSG_Init( &msg, data, sizeof( data ) );
	MSG_WriteData( &msg, bytes.data(), bytes.size() );
	MSG_BeginReading( &msg );
	EXPECT_EQ( testsupport::ClDropError( [&] { CL_ParseServerMessage( &msg ); } ), "" );
	EXPECT_EQ( msg.readcount, msg.cursize + 1 ) << "read to its end";
	EXPECT_EQ( cls.download.offset, 2608 );
	EXPECT_EQ( LastQueued(), Next( 2608 ) );
	FS_Flush( cls.download.filenum );
	EXPECT_TRUE( ReadBack( Dl( name + ".tmp" ) ) == file.substr( 0, 2608 ) );
}

TEST_F( ClDownloadServer, WrongChunksAreSkippedAndTheOffsetAskedAgain ) {
	Start();
	ASSERT_EQ( Chunk( name, 0, file.substr( 0, 1000 ) ), "" );
	struct Case {
		const char *what;
		int offset, length;
		std::string bytes;
		const char *printed;
		bool asksAgain;
	};
	const Case cases[] = {
		{ "a later offset", 2000, 100, file.substr( 2000, 100 ), "Error: Download message for wrong position\n", true },
		{ "an earlier offset", 0, 100, file.substr( 0, 100 ), "Error: Download message for wrong position\n", true },
		{ "a negative length", 1000, -50, "", "Error: Invalid download message\n", true },
		{ "past the size", 5990, 100, Pattern( 100 ), "Error: Invalid download message\n", true },
		{ "a negative offset", -10, 10, Pattern( 10 ), "Error: Invalid download message\n", true },
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		const size_t before = QueuedCount();
		PrintCapture out;
		EXPECT_EQ( ChunkClaiming( name, c.offset, c.length, c.bytes ), "" );
		EXPECT_EQ( out.Text(), c.printed );
		EXPECT_EQ( QueuedCount(), before + 1 );
		EXPECT_EQ( LastQueued(), Next( 1000 ) );
		EXPECT_EQ( cls.download.offset, 1000 );
		FS_Flush( cls.download.filenum );
		EXPECT_TRUE( ReadBack( Dl( name + ".tmp" ) ) == file.substr( 0, 1000 ) ) << "nothing of the chunk was written";
	}

	// another file's chunk is skipped and asks nothing
	const size_t before = QueuedCount();
	PrintCapture out;
	EXPECT_EQ( Chunk( "basezvr/maps/b.bsp", 1000, file.substr( 1000, 10 ) ), "" );
	EXPECT_EQ( out.Text(), "Error: Download message for wrong file\n" );
	EXPECT_EQ( QueuedCount(), before );

	// the offset asked for goes on
	EXPECT_EQ( Chunk( name, 1000, file.substr( 1000 ) ), "" );
	EXPECT_TRUE( ReadBack( Dl( name ) ) == file );
}

TEST_F( ClDownloadServer, AShortChunkEndsTheConnection ) {
	Start();
	EXPECT_EQ( ChunkClaiming( name, 0, 101, file.substr( 0, 100 ) ),
		"Download message didn't have as much data as it promised" );
	EXPECT_EQ( cls.state, CLSTATE_DISCONNECTED );
	EXPECT_FALSE( Exists( Dl( name + ".tmp" ) ) ) << "the disconnect removes the partial file";
}

TEST_F( ClDownloadServer, ChunksWithoutATransferAreSkipped ) {
	PrintCapture out;
	// even one that claims more than the message holds: no transfer, nothing to end
	EXPECT_EQ( ChunkClaiming( name, 0, 2000, file.substr( 0, 100 ) ), "" );
	EXPECT_EQ( out.Text(), "Error: Download message while not dowloading\n" );
	EXPECT_EQ( cls.state, CLSTATE_CONNECTED );
	EXPECT_TRUE( Queued().empty() );
}

TEST_F( ClDownloadServer, SixTimeOutsGiveUpAndAChunkResetsTheCount ) {
	Start();
	ClTestEnv::Advance( 2999 );
	CL_CheckDownloadTimeout();
	EXPECT_EQ( cls.download.retries, 0 ) << "the first chunk has its whole time";
	for( int i = 0; i < 5; i++ ) {
		ClTestEnv::Advance( 3000 );
		CL_CheckDownloadTimeout();
		EXPECT_EQ( LastQueued(), Next( 0 ) );
	}
	EXPECT_EQ( cls.download.retries, 5 );
	ClTestEnv::Advance( 2999 );
	const size_t before = QueuedCount();
	CL_CheckDownloadTimeout();
	EXPECT_EQ( QueuedCount(), before ) << "not yet";

	// the chunk arrives after all
	ASSERT_EQ( Chunk( name, 0, file.substr( 0, 500 ) ), "" );
	EXPECT_EQ( cls.download.retries, 0 );
	const size_t afterChunk = QueuedCount();
	ClTestEnv::Advance( 2999 );
	CL_CheckDownloadTimeout();
	EXPECT_EQ( QueuedCount(), afterChunk ) << "the chunk gives the next one its whole time";
	for( int i = 0; i < 5; i++ ) {
		ClTestEnv::Advance( 3000 );
		CL_CheckDownloadTimeout();
		EXPECT_EQ( LastQueued(), Next( 500 ) );
	}
	ClTestEnv::Advance( 3000 );
	PrintCapture out;
	CL_CheckDownloadTimeout();
	EXPECT_EQ( out.Text(), "Download timed out: " + name + "\n" );
	EXPECT_EQ( LastQueued(), Next( -2 ) );
	EXPECT_EQ( cls.download.requestname, nullptr );
	EXPECT_EQ( cls.download.name, nullptr ) << "the transfer ended too";
	EXPECT_STREQ( Cvar_String( "cl_download_name" ), "" );
	EXPECT_TRUE( ReadBack( Dl( name + ".tmp" ) ) == file.substr( 0, 500 ) ) << "kept for a later resume";
}

TEST_F( ClDownloadServer, AnUnansweredRequestTimesOut ) {
	ASSERT_TRUE( CL_DownloadRequest( "maps/a.bsp", false ) );
	ClTestEnv::Advance( 4999 );
	CL_CheckDownloadTimeout();
	EXPECT_NE( cls.download.requestname, nullptr );
	ClTestEnv::Advance( 1 );
	PrintCapture out;
	CL_CheckDownloadTimeout();
	EXPECT_EQ( out.Text(), "Download request timed out.\n" );
	EXPECT_EQ( cls.download.requestname, nullptr );
}

}  // namespace
