// The blocking download against the loopback test server: whole files, resuming, HTTP errors,
// the redirect limit and a progress callback that stops the transfer.
#include "support/http_test_env.h"

#include <fstream>
#include <sstream>

// Byte i is i % 251, so Pattern( 0, 1000 ) is the start of Pattern( 0, 5000 ) and a resumed file
// can be compared with a fresh one. As 251 is prime, data shifted by a power-of-two block does not
// match.
static std::string Pattern( size_t from, size_t to ) {
	std::string s;
	for( size_t i = from; i < to; i++ )
		s.push_back( (char)( i % 251 ) );
	return s;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
static std::string Slurp( const std::string &path ) {
	std::ifstream in( path, std::ios::binary );
	std::stringstream ss;
	ss << in.rdbuf();
	return ss.str();
}

class WebGet : public HttpFixture {
protected:
	void SetUp() override {
		HttpFixture::SetUp();
		dir_ = std::make_unique<testsupport::TempDir>( "ardvex-webget" );
		path_ = dir_->Path() + "/download.bin";
	}
	// ASSERT_TRUE leaves only this helper when the write fails; the failure is recorded, but the
	// calling test runs on.
	void Prefill( const std::string &bytes ) { ASSERT_TRUE( testsupport::WriteFileBytes( path_, bytes ) ); }
	std::unique_ptr<testsupport::TempDir> dir_;
	std::string path_;
};

TEST_F( WebGet, DownloadsAndResumesOnlyWithResumeFlagOne ) {
	struct Case { const char *what; int resume; std::string before; };
	const Case cases[] = {
		{ "fresh", 0, "" },
		{ "resumes from the file's length", 1, Pattern( 0, 1000 ) },
		{ "flag 2 starts over", 2, std::string( 1000, 'x' ) },
		{ "flag 0 starts over", 0, std::string( 7000, 'x' ) },
	};
	// The cases share path_, so the fresh one has to come first. The 7000 old bytes outnumber the
	// 5000 served, which shows that starting over also cuts off the old tail.
	for( const Case &c : cases ) {
		if( !c.before.empty() )
			Prefill( c.before );
		EXPECT_TRUE( Web_Get( Url( "/bytes/5000" ).c_str(), nullptr, path_.c_str(), c.resume, 10, 5, nullptr, false ) ) << c.what;
		EXPECT_EQ( Slurp( path_ ), Pattern( 0, 5000 ) ) << c.what;
	}
}

TEST_F( WebGet, FailuresNameThePathAndTheUrl ) {
	for( const char *path : { "/status/404", "/redirect/3" } ) {
		PrintCapture capture;
		EXPECT_FALSE( Web_Get( Url( path ).c_str(), "http://referer.invalid/", path_.c_str(), 0, 10, 5, nullptr, true ) ) << path;
		const std::string text = capture.Text();
		EXPECT_NE( text.find( "Failed to download " + path_ + " from " + Url( path ) ), std::string::npos ) << text;
		EXPECT_NE( text.find( "Error: " ), std::string::npos ) << text;
	}
	EXPECT_TRUE( Web_Get( Url( "/redirect/2" ).c_str(), nullptr, path_.c_str(), 0, 10, 5, nullptr, false ) ) << "two redirects are followed";
	EXPECT_EQ( Slurp( path_ ), "hello world" );
}

static float lastFraction;
// A fraction of 0 lets the transfer go on; the first one above 0 returns 1 and stops it.
static int StopAtOnce( float fraction ) {
	lastFraction = fraction;
	return fraction > 0.0f;
}
// Only NaN differs from itself, so a call with NaN leaves lastFraction alone.
static int KeepGoing( float fraction ) {
	if( fraction == fraction )
		lastFraction = fraction;
	return 0;
}

TEST_F( WebGet, ProgressCallbackSeesFractionsAndCanStop ) {
	// -1 is no valid fraction, so a callback that is never called fails the check for 1.0.
	lastFraction = -1;
	EXPECT_TRUE( Web_Get( Url( "/bytes/300000" ).c_str(), nullptr, path_.c_str(), 0, 10, 5, KeepGoing, false ) );
	EXPECT_FLOAT_EQ( lastFraction, 1.0f );
	EXPECT_FALSE( Web_Get( Url( "/bytes/3000000" ).c_str(), nullptr, path_.c_str(), 0, 10, 5, StopAtOnce, false ) );
	EXPECT_LT( Slurp( path_ ).size(), 3000000u );
}

TEST_F( WebGet, BrokenTransferKeepsWhatArrived ) {
	EXPECT_FALSE( Web_Get( Url( "/stall/3" ).c_str(), nullptr, path_.c_str(), 0, 1, 5, nullptr, false ) );
	EXPECT_EQ( Slurp( path_ ), "stall" ) << "every chunk is on disk as it arrives";
}
