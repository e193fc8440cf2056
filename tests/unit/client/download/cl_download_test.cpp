// The commands "downloadstatus" and "downloadcancel", and the end of a request: a reconnect the
// server asked for meanwhile runs then.
#include "unit/client/download/cl_download_env.h"

namespace {

using testsupport::ClDownloadTest;

class ClDownload : public ClDownloadTest {
protected:
	static std::string Run( const char *command ) {
		PrintCapture out;
		Cmd_ExecuteString( command );
		return out.Text();
	}
};

TEST_F( ClDownload, StatusShowsEachStep ) {
	EXPECT_EQ( Run( "downloadstatus" ), "No download active\n" );
	ASSERT_TRUE( CL_DownloadRequest( "maps/a.bsp", false ) );
	EXPECT_EQ( Run( "downloadstatus" ), "a.bsp: Requesting\n" );
	const std::string file = Pattern( 4000 );
	Answer( Offer( "basezvr/maps/a.bsp", file ) );
	ASSERT_EQ( Chunk( "basezvr/maps/a.bsp", 0, file.substr( 0, 1000 ) ), "" );
	EXPECT_EQ( Run( "downloadstatus" ), "a.bsp: Server download 25.00% done\n" );
	cls.download.web = true;
	EXPECT_EQ( Run( "downloadstatus" ), "a.bsp: Web download 25.00% done\n" );
	cls.download.web = false;
}

TEST_F( ClDownload, CancelEndsTheTransferAndRemovesItsFile ) {
	EXPECT_EQ( Run( "downloadcancel" ), "No download active\n" );

	ASSERT_TRUE( CL_DownloadRequest( "maps/a.bsp", false ) );
	EXPECT_EQ( Run( "downloadcancel" ), "Canceled download request\n" );
	EXPECT_EQ( cls.download.requestname, nullptr );

	const std::string file = Pattern( 4000 );
	ASSERT_TRUE( CL_DownloadRequest( "maps/a.bsp", false ) );
	Answer( Offer( "basezvr/maps/a.bsp", file ) );
	ASSERT_EQ( Chunk( "basezvr/maps/a.bsp", 0, file.substr( 0, 1000 ) ), "" );
	ASSERT_TRUE( Exists( Dl( "basezvr/maps/a.bsp.tmp" ) ) );
	EXPECT_EQ( Run( "downloadcancel" ), "Canceled download of basezvr/maps/a.bsp\n" );
	EXPECT_EQ( LastQueued(), "nextdl \"basezvr/maps/a.bsp\" -2" );
	EXPECT_FALSE( Exists( Dl( "basezvr/maps/a.bsp.tmp" ) ) );
	EXPECT_EQ( cls.download.requestname, nullptr );
	EXPECT_FALSE( cls.download.cancelled );
	EXPECT_STREQ( Cvar_String( "cl_download_percent" ), "0" );
}

// A step of the precache chain marks its request; once it ends, a file the player asks for is
// the player's own: not checked against the chain's tried names, and its end runs no chain step.
TEST_F( ClDownload, ARequestAfterAChainStepIsNotTakenForTheChain ) {
	const std::string pack = "basezvr/mappack.pk3", file = Pattern( 4000 );
	ASSERT_FALSE( CL_CheckOrDownloadFile( "maps/a.bsp" ) ) << "the chain asks for it";
	ASSERT_TRUE( cls.download.requestnext );
	Answer( Offer( pack, file ) );
	ASSERT_EQ( Chunk( pack, 0, file.substr( 0, 1000 ) ), "" );
	EXPECT_EQ( Run( "downloadcancel" ), "Canceled download of " + pack + "\n" );
	EXPECT_FALSE( cls.download.requestnext );

	// the client game asks for the same file, and is offered the same pack
	ASSERT_TRUE( CL_DownloadRequest( "maps/a.bsp", true ) );
	PrintCapture out;
	Answer( Offer( pack, file ) );
	EXPECT_EQ( out.Text().find( "already tried" ), std::string::npos ) << out.Text();
	EXPECT_EQ( LastQueued(), "nextdl \"" + pack + "\" 0" ) << "the transfer starts";
	EXPECT_EQ( Run( "downloadcancel" ), "Canceled download of " + pack + "\n" );
}

// The names a chain tried are kept until the chain ends, then freed with their list: a second
// chain leaves the pool as the first left it (what it prints is captured, so that the console
// keeps no lines of it).
TEST_F( ClDownload, TheTriedNamesGoWithTheirList ) {
	size_t zone[2];
	for( size_t &left : zone ) {
		PrintCapture quiet;
		ASSERT_FALSE( CL_CheckOrDownloadFile( "maps/a.bsp" ) );
		Answer( Offer( "basezvr/mappack.pk3", Pattern( 4000 ) ) );
		ASSERT_NE( cls.download.list, nullptr );
		CL_DownloadCancel_f();
		CL_FreeDownloadList();
		EXPECT_EQ( cls.download.list, nullptr );
		left = Mem_PoolTotalSize( zoneMemPool );
	}
	EXPECT_EQ( zone[1], zone[0] );
}

TEST_F( ClDownload, AReconnectAskedForDuringADownloadRunsAtItsEnd ) {
	ASSERT_TRUE( CL_DownloadRequest( "maps/a.bsp", false ) );
	CL_ServerReconnect_f();
	EXPECT_TRUE( cls.download.pending_reconnect );
	EXPECT_EQ( cls.state, CLSTATE_CONNECTED );
	PrintCapture out;
	Answer( "\"\" -1 0 0 \"File not found\"" );
	EXPECT_NE( out.Text().find( "Reconnecting...\n" ), std::string::npos ) << out.Text();
	EXPECT_FALSE( cls.download.pending_reconnect );
	EXPECT_EQ( cls.state, CLSTATE_HANDSHAKE );
	EXPECT_EQ( LastQueued(), "new" );
}

}  // namespace
