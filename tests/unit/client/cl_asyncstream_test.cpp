// The client's HTTP stream as a web download uses it, against a loopback test mirror on ::1: the
// brackets of an IPv6 literal host reach the HTTP client as brackets, the rest of the address
// is escaped.
#include "unit/client/download/cl_download_env.h"
#include "support/http_test_env.h"

namespace {

class ClAsyncStream : public testsupport::ClWebDownloadTest {
protected:
	static void SetUpTestSuite() { StartMirror( { { "basezvr/maps/w.bsp", Pattern( kSize ) } }, true ); }

	static std::string WebOffer( const std::string &name, const std::string &base ) {
		return "\"basezvr/" + name + "\" " + std::to_string( kSize ) + " " + std::to_string( Checksum( Pattern( kSize ) ) ) +
			" 0 \"" + base + "\"";
	}

	static constexpr int kSize = 20000;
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

TEST_F( ClAsyncStream, UnsafeCharactersAreEscapedAndAnIpv6HostKeptWhole ) {
	struct Case {
		const char *url, *encoded;
	};
	const Case cases[] = {
		{ "http://[::1]:8080/a b", "http://[::1]:8080/a%20b" },
		{ "http://[fe80::1%25eth0]/x", "http://[fe80::1%25eth0]/x" },
		{ "https://us er@[fd00::1]/x[1]", "https://us%20er@[fd00::1]/x%5b1%5d" },
		{ "http://a@b@[::1]/", "http://a@b@[::1]/" },
		{ "http://host/[x]?y=[::1]", "http://host/%5bx%5d?y=%5b::1%5d" },
		{ "http://[::1", "http://%5b::1" },
		{ "http://[::1/x]", "http://%5b::1/x%5d" },
		{ "{}", "%7b%7d" },
		{ "http://x[::1]/", "http://x%5b::1%5d/" },
		{ "[::1]/x", "%5b::1%5d/x" },
		{ "h t://[::1]/", "h%20t://%5b::1%5d/" },
	};
	for( const Case &c : cases ) {
		char *encoded = CL_EncodeUnsafeChars( c.url );
		EXPECT_STREQ( encoded, c.encoded ) << c.url;
		Mem_Free( encoded );
	}
}

}  // namespace
