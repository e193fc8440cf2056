// The client's HTTP stream as a web download uses it, against a loopback test mirror on ::1: the
// brackets of an IPv6 literal host reach the HTTP client as brackets, the rest of the address
// is escaped.
#include "unit/client/download/cl_download_env.h"
#include "support/http_test_env.h"

namespace {

using testsupport::ClDownloadTest;

class ClAsyncStream : public ClDownloadTest {
protected:
	static void SetUpTestSuite() {
		char pattern[] = "/tmp/ardvex_mirror6_XXXXXX";
		mirrorDir_ = new std::string( mkdtemp( pattern ) );
		testsupport::WriteFileBytes( *mirrorDir_ + "/basezvr/maps/w.bsp", Pattern( kSize ) );
		mirror_ = new testsupport::HttpTestServer;
		ASSERT_TRUE( mirror_->Start( *mirrorDir_, true ) ) << "the test HTTP server did not start on ::1";
	}
	static void TearDownTestSuite() {
		delete mirror_;
		mirror_ = nullptr;
		std::error_code ignored;
		std::filesystem::remove_all( *mirrorDir_, ignored );
		delete mirrorDir_;
	}
	void SetUp() override {
		ClDownloadTest::SetUp();
		zvrcurl_init();
	}
	void TearDown() override {
		CL_AbortWebDownload();
		zvrcurl_cleanup();
	}

	static std::string WebOffer( const std::string &name, const std::string &base ) {
		return "\"basezvr/" + name + "\" " + std::to_string( kSize ) + " " + std::to_string( Checksum( Pattern( kSize ) ) ) +
			" 0 \"" + base + "\"";
	}

	static constexpr int kSize = 20000;
	static inline testsupport::HttpTestServer *mirror_;
	static inline std::string *mirrorDir_;
};

TEST_F( ClAsyncStream, AMirrorNamedByAnIpv6LiteralServesTheDownload ) {
	const std::string base = mirror_->Url( "/files" );
	ASSERT_EQ( base.rfind( "http://[::1]:", 0 ), 0u ) << base;
	ASSERT_TRUE( CL_DownloadRequest( "maps/w.bsp", false ) );
	PrintCapture out;
	Answer( WebOffer( "maps/w.bsp", base ) );
	ASSERT_TRUE( cls.download.web ) << out.Text();
	ASSERT_TRUE( RunHttpFramesUntil( [] { return !cls.download.requestname; } ) );
	EXPECT_NE( out.Text().find( "Web download successful: downloads/basezvr/maps/w.bsp.tmp" ), std::string::npos )
		<< out.Text();
	EXPECT_TRUE( ReadBack( Dl( "basezvr/maps/w.bsp" ) ) == Pattern( kSize ) );

	// brackets past the host are the path's own characters: escaped as ever
	FetchHttpTestLog( *mirror_, true );
	ASSERT_TRUE( CL_DownloadRequest( "maps/v.bsp", false ) );
	Answer( WebOffer( "maps/v.bsp", mirror_->Url( "/files/[x]" ) ) );
	ASSERT_TRUE( RunHttpFramesUntil( [] { return !cls.download.requestname; } ) );
	const std::string log = FetchHttpTestLog( *mirror_ );
	EXPECT_NE( log.find( "/files/%5bx%5d/basezvr/maps/v.bsp" ), std::string::npos ) << log;
}

}  // namespace
