// The web transfer against the loopback test mirror: resuming a partial file, data past the
// announced size, failures, the fall-back to the server, cancelling, and a drop error or the
// user's disconnect during the transfer.
#include "unit/client/download/cl_download_env.h"
#include "support/http_test_env.h"

#include <filesystem>

namespace {

using testsupport::ClCommand;
using testsupport::ClDropError;
using testsupport::ClTestEnv;

// Runs web downloads from start to end without a game server. Each test asks for a file, feeds the
// server's offer in with Answer, and pumps HTTP frames until the request is over, then checks the
// printed text, the files on disk and the state in cls.download. The offer names the test mirror
// as its web address, and the client adds the file's path to it. The mirror is shared by the whole
// suite, while the client's state is global, so a test that changes configstrings, the server's
// address or the HTTP client puts them back.
class ClDownloadWeb : public testsupport::ClWebDownloadTest {
protected:
	// GoogleTest calls this once before the suite's first test, so the tests share one mirror. The
	// map and the pack hold the same bytes.
	static void SetUpTestSuite() {
		StartMirror( { { "basezvr/maps/w.bsp", Pattern( kSize ) }, { "basezvr/wpack.pk3", Pattern( kSize ) } } );
	}

	// The real length of the mirror's files. Tests announce this size, a smaller one or a larger
	// one to choose how the transfer ends.
	static constexpr int kSize = 50000;
	static std::string Base() { return mirror_->Url( "/files" ); }
	// Builds the arguments of the server's answer: name, size, checksum, whether the server can
	// send the file itself, and the web address. The checksum is that of the full pattern whatever
	// the size, so WebOffer( 2000 ) announces 2000 bytes for a file that has 50000.
	static std::string WebOffer( int size, int fromServer = 0 ) {
		return "\"basezvr/maps/w.bsp\" " + std::to_string( size ) + " " + std::to_string( Checksum( Pattern( kSize ) ) ) +
			" " + std::to_string( fromServer ) + " \"" + Base() + "\"";
	}
	// A cleared requestname marks the end of a success and of a failure alike, so a true result
	// says only that the request is over; the caller has to check which it was.
	static bool RequestEnds() {
		return RunHttpFramesUntil( [] { return !cls.download.requestname; } );
	}
};

TEST_F( ClDownloadWeb, APartialFileResumesFromTheMirror ) {
	const std::string file = Pattern( kSize );
	// The partial file has to be there before the offer is answered, as its length becomes the
	// offset to resume from: 1000 bytes are present, so 49000 remain to be fetched.
	Put( Dl( "basezvr/maps/w.bsp.tmp" ), file.substr( 0, 1000 ) );
	ASSERT_TRUE( CL_DownloadRequest( "maps/w.bsp", false ) );
	PrintCapture out;
	// Measured around the answer alone, so the request and the later HTTP frames do not count in
	// the comparison.
	const size_t temp = Mem_PoolTotalSize( tempMemPool );
	Answer( WebOffer( kSize ) );
	EXPECT_EQ( Mem_PoolTotalSize( tempMemPool ), temp ) << "the address made for the request is freed";
	EXPECT_TRUE( cls.download.web );
	EXPECT_EQ( cls.download.baseoffset, 1000 );
	ASSERT_TRUE( RequestEnds() );
	EXPECT_NE( out.Text().find( "Web download: downloads/basezvr/maps/w.bsp.tmp from " + Base() + "/basezvr/maps/w.bsp\n" ),
		std::string::npos ) << out.Text();
	// 206 is HTTP's Partial Content; a mirror that sent the whole file again would answer 200.
	EXPECT_NE( out.Text().find( "Web download successful: downloads/basezvr/maps/w.bsp.tmp (206)\n" ), std::string::npos )
		<< "only the rest was asked for: " << out.Text();
	EXPECT_EQ( out.Text().find( "Failed to set" ), std::string::npos ) << out.Text();
	EXPECT_TRUE( ReadBack( Dl( "basezvr/maps/w.bsp" ) ) == file );
	EXPECT_FALSE( Exists( Dl( "basezvr/maps/w.bsp.tmp" ) ) );
	EXPECT_EQ( cls.download.success_count, 1 );
}

// Whether a descriptor of the process is open on the file: one removed while open still is.
static bool OpenInProcess( const std::string &name ) {
	// On Linux each entry here is a link to what the descriptor has open. The link of a removed
	// file still holds its path, with a mark after it, so the name is searched for within the
	// target instead of compared with it.
	for( const auto &fd : std::filesystem::directory_iterator( "/proc/self/fd" ) ) {
		std::error_code error;
		// With the error argument a link that can't be read gives an empty path, which matches
		// nothing, instead of an exception that would end the test.
		if( std::filesystem::read_symlink( fd.path(), error ).string().find( name ) != std::string::npos )
			return true;
	}
	return false;
}

TEST_F( ClDownloadWeb, MoreDataThanAnnouncedEndsTheTransferAndRemovesTheFile ) {
	// The second size is 49999, so only the file's very last byte is too many. The first pass must
	// leave no temporary file, or the second would resume from it.
	for( const int announced : { 2000, kSize - 1 } ) {   // past the first chunk, or by a byte at the end
		SCOPED_TRACE( announced );
		ASSERT_TRUE( CL_DownloadRequest( "maps/w.bsp", false ) );
		PrintCapture out;
		Answer( WebOffer( announced ) );
		ASSERT_TRUE( RequestEnds() );
		EXPECT_NE( out.Text().find( "Web download downloads/basezvr/maps/w.bsp.tmp: more than the " +
			std::to_string( announced ) + " bytes announced, removed\n" ), std::string::npos ) << out.Text();
		EXPECT_NE( out.Text().find( "Web download failed: downloads/basezvr/maps/w.bsp.tmp" ), std::string::npos );
		EXPECT_FALSE( Exists( Dl( "basezvr/maps/w.bsp.tmp" ) ) );
		EXPECT_FALSE( OpenInProcess( "w.bsp.tmp" ) ) << "closed before it was removed";
		EXPECT_FALSE( Exists( Dl( "basezvr/maps/w.bsp" ) ) );
	}
}

// A mirror that ends early: what arrived stays for a later resume; and the mirror is told, in
// lower case, which server sent the player (the test server's echo is the short answer).
TEST_F( ClDownloadWeb, AShortAnswerFailsAndKeepsWhatArrivedWithTheReferer ) {
	ASSERT_TRUE( CL_DownloadRequest( "maps/w.bsp", false ) );
	PrintCapture out;
	// The client adds the file's path to the address, so here it lands in the query after "at="
	// and the echo still answers. The echo is far shorter than the 100000 bytes announced, and
	// that makes the transfer fail although its status is 200.
	Answer( "\"basezvr/maps/w.bsp\" 100000 12345 0 \"" + mirror_->Url( "/echo?at=" ) + "\"" );
	ASSERT_TRUE( RequestEnds() );
	EXPECT_NE( out.Text().find( "Web download failed: downloads/basezvr/maps/w.bsp.tmp (200)\n" ), std::string::npos )
		<< out.Text();
	const std::string echo = ReadBack( Dl( "basezvr/maps/w.bsp.tmp" ) );
	std::string server = NET_AddressToString( &env.ServerAddress() );
	EXPECT_NE( echo.find( "\"Referer\": \"ardvex://" + server + "\"" ), std::string::npos ) << echo;
	EXPECT_FALSE( Exists( Dl( "basezvr/maps/w.bsp" ) ) );
}

// What an interrupted transfer left is the whole file already: it is checked and installed
// without a transfer.
TEST_F( ClDownloadWeb, AWholeTemporaryFileIsInstalledWithoutATransfer ) {
	const std::string file = Pattern( kSize );
	Put( Dl( "basezvr/maps/w.bsp.tmp" ), file );
	ASSERT_TRUE( CL_DownloadRequest( "maps/w.bsp", false ) );
	PrintCapture out;
	Answer( WebOffer( kSize ) );
	// No HTTP frame is run before this check: the file has to be complete by the time the answer
	// has been handled.
	EXPECT_NE( out.Text().find( "Download complete: basezvr/maps/w.bsp\n" ), std::string::npos ) << out.Text();
	EXPECT_FALSE( cls.download.web );
	EXPECT_EQ( cls.download.requestname, nullptr );
	EXPECT_TRUE( ReadBack( Dl( "basezvr/maps/w.bsp" ) ) == file );
	EXPECT_EQ( cls.download.success_count, 1 );
}

TEST_F( ClDownloadWeb, AMissingFileFailsWithoutWritingItsErrorPage ) {
	ASSERT_TRUE( CL_DownloadRequest( "maps/none.bsp", false ) );
	PrintCapture out;
	// The mirror has no such file, so the size and checksum are never compared with anything.
	Answer( "\"basezvr/maps/none.bsp\" 500 77 0 \"" + Base() + "\"" );
	ASSERT_TRUE( RequestEnds() );
	EXPECT_NE( out.Text().find( "Web download failed: downloads/basezvr/maps/none.bsp.tmp (-22)\n" ), std::string::npos )
		<< out.Text();
	// Text of an error page left here would be taken for the start of the file by a later resume.
	EXPECT_EQ( ReadBack( Dl( "basezvr/maps/none.bsp.tmp" ) ), "" );
	EXPECT_FALSE( Exists( Dl( "basezvr/maps/none.bsp" ) ) );
}

TEST_F( ClDownloadWeb, ATransferThatDoesNotStartFallsBackToTheServer ) {
	zvrcurl_cleanup();   // no HTTP client: no request can be made
	ASSERT_TRUE( CL_DownloadRequest( "maps/w.bsp", false ) );
	PrintCapture out;
	// The 1 says that the server can send the file itself, which is what allows the fall-back.
	Answer( WebOffer( kSize, 1 ) );
	EXPECT_NE( out.Text().find( "Web download of basezvr/maps/w.bsp did not start, the server sends it instead\n" ),
		std::string::npos ) << out.Text();
	EXPECT_FALSE( cls.download.web );
	EXPECT_EQ( LastQueued(), "nextdl \"basezvr/maps/w.bsp\" 0" );
	// Ends the server transfer that has just begun, so that the second request starts with none
	// running.
	CL_DownloadCancel_f();

	// with no server transfer offered the file is given up
	ASSERT_TRUE( CL_DownloadRequest( "maps/w.bsp", false ) );
	PrintCapture alone;
	Answer( WebOffer( kSize, 0 ) );
	EXPECT_NE( alone.Text().find( "Web download of basezvr/maps/w.bsp did not start\n" ), std::string::npos );
	EXPECT_EQ( cls.download.requestname, nullptr );
	// The HTTP client is shared by the process, so the tests after this one need it back.
	zvrcurl_init();
}

TEST_F( ClDownloadWeb, AWebAddressOnThePlayersMachineOrNetworkIsNotUsed ) {
	// Whether a private address is allowed depends on the server's own address, so the table needs
	// a server that is outside the private ranges.
	NET_StringToAddress( "192.0.2.10:44400", &cls.serveraddress );   // a documentation address: nothing is sent
	struct Case {
		const char *url;
		bool allowed;
	};
	const Case cases[] = {
		{ "http://mirror.invalid/files", true },
		{ "HTTPS://mirror.invalid/files", true },
		{ "http://127.0.0.1:8080/files", false },
		{ "http://localhost/files", false },
		{ "http://LocalHost./files", false },
		{ "http://[::1]/files", false },
		{ "http://169.254.10.10/files", false },
		{ "http://[fe80::1]/files", false },
		{ "http://0.0.0.0/files", false },
		{ "http://[::ffff:127.0.0.1]/files", false },
		{ "file:///etc", false },
		{ "gopher://mirror.invalid/", false },
		// the player's own network: a router's pages
		{ "http://10.0.0.1/files", false },
		{ "http://172.16.5.5:80/files", false },
		{ "http://172.31.0.1/files", false },
		{ "http://192.168.1.1/files", false },
		{ "http://[::ffff:192.168.1.1]/files", false },
		{ "http://[fd00::2]/files", false },
		{ "http://[fc00::1]:8080/files", false },
		{ "http://100.64.1.1/files", false },               // behind the carrier's NAT
		{ "http://[64:ff9b::10.9.9.2]/files", false },      // the same, through a translator
		{ "http://[2002:c0a8:101::1]/files", false },
		{ "http://172.32.0.1/files", true },
		{ "http://[64:ff9b::8.8.8.8]/files", true },
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.url );
		PrintCapture out;
		EXPECT_EQ( CL_WebDownloadAllowed( c.url ), c.allowed );
		// A refusal prints its reason and an allowed address prints nothing.
		EXPECT_EQ( out.Text().empty(), c.allowed );
	}

	// a server on a private network may name a mirror there, never one on the player's machine
	NET_StringToAddress( "10.1.2.3:44400", &cls.serveraddress );   // only compared: nothing is sent
	{
		PrintCapture quiet;
		EXPECT_TRUE( CL_WebDownloadAllowed( "http://192.168.1.1/files" ) );
		EXPECT_FALSE( CL_WebDownloadAllowed( "http://127.0.0.1/files" ) );
		NET_StringToAddress( "[fd00::5]:44400", &cls.serveraddress );   // a unique-local network
		EXPECT_TRUE( CL_WebDownloadAllowed( "http://[fd00::6]/files" ) );
		EXPECT_FALSE( CL_WebDownloadAllowed( "http://[::1]/files" ) );
	}
	NET_StringToAddress( "192.0.2.10:44400", &cls.serveraddress );
	{
		PrintCapture out;
		EXPECT_FALSE( CL_WebDownloadAllowed( "http://192.168.1.1/files" ) );
		EXPECT_NE( out.Text().find( "a host of a private network" ), std::string::npos ) << out.Text();
	}

	// offered with the server's own transfer, the server sends it
	ASSERT_TRUE( CL_DownloadRequest( "maps/w.bsp", false ) );
	// The mirror runs on the loopback, so this offer's address is refused and only the server's
	// transfer is left.
	Answer( WebOffer( kSize, 1 ) );
	EXPECT_FALSE( cls.download.web );
	EXPECT_EQ( LastQueued(), "nextdl \"basezvr/maps/w.bsp\" 0" );
	env.ConnectTo( CLSTATE_CONNECTED );
}

TEST_F( ClDownloadWeb, CancelEndsTheTransferThroughItsCallbacks ) {
	ASSERT_TRUE( CL_DownloadRequest( "maps/w.bsp", false ) );
	Answer( WebOffer( kSize ) );
	ASSERT_TRUE( cls.download.web );
	CL_DownloadCancel_f();
	EXPECT_TRUE( cls.download.web ) << "the transfer ends in the HTTP client's frame";
	// Captured only from here, so the failure text must come from the HTTP frames and not from the
	// cancel command.
	PrintCapture out;
	ASSERT_TRUE( RequestEnds() );
	EXPECT_NE( out.Text().find( "Web download failed: downloads/basezvr/maps/w.bsp.tmp" ), std::string::npos ) << out.Text();
	// A cancel removes the partial file, unlike a mirror that ends early, whose bytes are kept for
	// a resume.
	EXPECT_FALSE( Exists( Dl( "basezvr/maps/w.bsp.tmp" ) ) );
	EXPECT_FALSE( cls.download.cancelled );
}

// The player cancelled a file the precache chain asked for: the chain asks for nothing more.
TEST_F( ClDownloadWeb, ACancelledChainDownloadEndsTheChain ) {
	Q_strncpyz( cl.configstrings[CS_WORLDMODEL], "maps/w.bsp", sizeof( cl.configstrings[0] ) );
	// A second missing file gives the chain something to ask for, so a chain that went on after
	// the cancel would show in the queue.
	Q_strncpyz( cl.configstrings[CS_MODELS + 1], "models/missing.md3", sizeof( cl.configstrings[0] ) );
	CL_BeginPrecache( 1 );
	ASSERT_EQ( LastQueued(), "download 1 \"maps/w.bsp\"" );
	// The pack is offered in place of the map. Its checksum does not matter, as the transfer is
	// cancelled before it can finish.
	Answer( "\"basezvr/wpack.pk3\" 50000 77 0 \"" + Base() + "\"" );
	ASSERT_TRUE( cls.download.web );
	CL_DownloadCancel_f();
	ASSERT_TRUE( RequestEnds() );
	// The last command is still the first request: neither the model nor anything else was queued
	// after the cancel.
	EXPECT_EQ( LastQueued(), "download 1 \"maps/w.bsp\"" );
	EXPECT_EQ( cls.download.requestname, nullptr );
	// The configstrings are global and would otherwise reach the precache of a later test.
	cl.configstrings[CS_WORLDMODEL][0] = cl.configstrings[CS_MODELS + 1][0] = 0;
}

TEST_F( ClDownloadWeb, ADropErrorEndsTheTransferAtOnceAndKeepsItsText ) {
	ASSERT_TRUE( CL_DownloadRequest( "maps/w.bsp", false ) );
	Answer( WebOffer( kSize ) );
	ASSERT_TRUE( cls.download.web );
	// Empties the captured commands, so that the search for the menu below sees only what the
	// error caused.
	ClTestEnv::TakeCaptured();
	CL_ServerReconnect_f();   // the player's, waiting for the download's end
	PrintCapture out;
	// No HTTP frame runs in this test, so the transfer has to be ended within the error's own
	// handling. The reconnect that waits for the download's end must not run then.
	EXPECT_EQ( ClDropError( [] { Com_Error( ERR_DROP, "the map broke" ); } ), "the map broke" );
	EXPECT_NE( out.Text().find( "Web download failed: downloads/basezvr/maps/w.bsp.tmp (-2)\n" ), std::string::npos ) << out.Text();
	EXPECT_EQ( out.Text().find( "Reconnecting" ), std::string::npos ) << "the error ends the connection: " << out.Text();
	EXPECT_EQ( zvrcurl_perform(), 0 ) << "no transfer is left running";
	EXPECT_EQ( cls.state, CLSTATE_DISCONNECTED );
	EXPECT_FALSE( cls.download.web );
	EXPECT_EQ( cls.download.requestname, nullptr );
	EXPECT_FALSE( Exists( Dl( "basezvr/maps/w.bsp.tmp" ) ) );
	bool shown = false;
	// The length is checked first, so c[0] and c.back() are never read from an empty command.
	for( const ClCommand &c : ClTestEnv::TakeCaptured() )
		shown |= c.size() > 8 && c[0] == "menu_open" && c.back() == "the map broke";
	EXPECT_TRUE( shown ) << "the connect-failure menu has the error's text";
}

TEST_F( ClDownloadWeb, TheUsersDisconnectWaitsForTheTransfer ) {
	ASSERT_TRUE( CL_DownloadRequest( "maps/w.bsp", false ) );
	Answer( WebOffer( kSize ) );
	Cmd_ExecuteString( "disconnect" );
	EXPECT_EQ( cls.state, CLSTATE_CONNECTED );
	EXPECT_TRUE( cls.download.pending_disconnect );
	// Waits for the state and not for requestname, since the postponed disconnect is what has to
	// follow the transfer's end.
	ASSERT_TRUE( RunHttpFramesUntil( [] { return cls.state == CLSTATE_DISCONNECTED; } ) );
	EXPECT_FALSE( cls.download.web );
	EXPECT_FALSE( cls.download.pending_disconnect );
	EXPECT_EQ( cls.download.requestname, nullptr );
}

TEST_F( ClDownloadWeb, ADisconnectDoesNotWaitForASilentMirrorForEver ) {
	ASSERT_TRUE( CL_DownloadRequest( "maps/w.bsp", false ) );
	Answer( WebOffer( kSize ) );
	Cmd_ExecuteString( "disconnect" );
	// no HTTP frame runs: nothing arrives
	ClTestEnv::Advance( 2999 );
	// One millisecond short of the limit the disconnect still waits; the next one makes 3000 and
	// ends the transfer and the connection together.
	CL_CheckDownloadTimeout();
	EXPECT_EQ( cls.state, CLSTATE_CONNECTED );
	ClTestEnv::Advance( 1 );
	CL_CheckDownloadTimeout();
	EXPECT_EQ( cls.state, CLSTATE_DISCONNECTED );
	EXPECT_FALSE( cls.download.web );
	EXPECT_EQ( cls.download.requestname, nullptr );
	EXPECT_FALSE( Exists( Dl( "basezvr/maps/w.bsp.tmp" ) ) );
}

TEST_F( ClDownloadWeb, TheShutdownEndsTheTransferAndItsPendingDisconnect ) {
	ASSERT_TRUE( CL_DownloadRequest( "maps/w.bsp", false ) );
	Answer( WebOffer( kSize ) );
	Cmd_ExecuteString( "disconnect" );   // a pending mark does not hold the shutdown up
	PrintCapture out;
	// Ends the transfer itself, with no HTTP frame to help, and leaves neither the request nor its
	// temporary file behind.
	CL_Shutdown();
	EXPECT_NE( out.Text().find( "Web download failed: downloads/basezvr/maps/w.bsp.tmp (-2)\n" ), std::string::npos ) << out.Text();
	EXPECT_EQ( cls.state, CLSTATE_UNINITIALIZED );
	EXPECT_FALSE( cls.download.web );
	EXPECT_EQ( cls.download.requestname, nullptr );
	EXPECT_FALSE( Exists( Dl( "basezvr/maps/w.bsp.tmp" ) ) );
	CL_Init();   // for the fixture's own shutdown
}

}  // namespace
