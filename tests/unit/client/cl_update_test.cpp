// The update check: how answers are judged, when no request goes out, and one real check against
// the test HTTP server on loopback.
#include <gtest/gtest.h>

#include <unistd.h>

#include "qcommon/net/http.h"
#include "support/http_test_server.h"
#include "unit/client/cl_test_env.h"

namespace {

using testsupport::ClCommand;
using testsupport::ClTestEnv;

// Feeds made-up HTTP answers straight into the update check's read and done callbacks, then lets
// one real request run against a local server. The verdict shows in two places, which the tests
// compare: the printed text, and the menu_msgbox command that the test environment captures for a
// newer version. The tests between them cover the parsing of the version, the settings that hold a
// request back, and the whole path from cvar to announcement.
class ClUpdate : public ::testing::Test {
protected:
	ClTestEnv env;

	// The answer in pieces with a final status; what was printed.
	static std::string Answer( const std::vector<std::string> &pieces, int status ) {
		PrintCapture out;
		// Each piece must be reported as taken in full, even bytes past the kept kilobyte: curl
		// treats a smaller count from a write callback as an error and aborts the transfer.
		for( const std::string &p : pieces )
			EXPECT_EQ( CL_CheckForUpdateReadCb( p.data(), p.size(), 50.0f, "text/plain", nullptr ), p.size() );
		CL_CheckForUpdateDoneCb( status, "text/plain", nullptr );
		return out.Text();
	}
};

TEST_F( ClUpdate, AnswersAreJudgedAgainstThisVersion ) {
	const std::string newer = "Ardvex version %s is available.\n";
	struct Case {
		const char *what;
		std::vector<std::string> pieces;
		int status;
		const char *version;   // announced, or null
		bool upToDate;
	};
	// The version in use is 1.0, so 1.05 is newer and 0.9 older. An older answer gives neither an
	// announcement nor the up-to-date line. In the last case 1024 zeros fill the kept text; if the
	// "2" after them counted, it would be announced like the plain "2" above.
	const Case cases[] = {
		{ "a newer version", { "1.05\n" }, 200, "1.05", false },
		{ "in several pieces", { "1.", "0", "5" }, 200, "1.05", false },
		{ "a whole number", { "2" }, 200, "2", false },
		{ "this version", { "1.0\n" }, 200, nullptr, true },
		{ "an older version", { "0.9" }, 200, nullptr, false },
		{ "a missing file", { "1.05" }, 404, nullptr, false },
		{ "a number no version has", { "1000" }, 200, nullptr, false },
		{ "only the first kilobyte counts", { std::string( 1024, '0' ), "2" }, 200, nullptr, false },
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		const std::string printed = Answer( c.pieces, c.status );
		const std::vector<ClCommand> run = ClTestEnv::TakeCaptured();
		if( c.version ) {
			EXPECT_NE( printed.find( std::string( "Ardvex version " ) + c.version + " is available.\n" ), std::string::npos )
				<< printed;
			// An ASSERT, since run[0] below must not be read from an empty vector.
			ASSERT_EQ( run.size(), 1u );
			EXPECT_EQ( run[0], ( ClCommand{ "menu_msgbox", std::string( "Version " ) + c.version + " of Ardvex is available",
				"See the Ardvex web site for the download" } ) );
		} else {
			EXPECT_EQ( printed.find( "is available" ), std::string::npos ) << printed;
			EXPECT_TRUE( run.empty() );
		}
		EXPECT_EQ( printed.find( "Your Ardvex version is up-to-date.\n" ) != std::string::npos, c.upToDate ) << printed;
	}
}

TEST_F( ClUpdate, NoRequestGoesOutWhenTheCheckIsOffOrHasNoAddress ) {
	// The address is well formed, so the silence here comes from cl_checkForUpdate alone.
	Cvar_Set( "cl_updateUrl", "http://127.0.0.1:1/" );
	Cvar_Set( "cl_checkForUpdate", "0" );
	{
		PrintCapture out;
		CL_CheckForUpdate();
		EXPECT_EQ( out.Text(), "" );
	}
	Cvar_Set( "cl_checkForUpdate", "1" );
	Cvar_Set( "cl_updateUrl", "ftp://127.0.0.1/" );
	{
		PrintCapture out;
		CL_CheckForUpdate();
		EXPECT_EQ( out.Text(), "Update check: cl_updateUrl must be an http or https address\n" );
	}
	// an empty address was reported once at start-up already
	Cvar_Set( "cl_updateUrl", "" );
	PrintCapture out;
	CL_CheckForUpdate();
	EXPECT_EQ( out.Text(), "" );
}

TEST_F( ClUpdate, ACheckAgainstAnUpdateServiceAnnouncesTheNewVersion ) {
	testsupport::TempDir files( "ardvex-update" );
	ASSERT_TRUE( testsupport::WriteFileBytes( files.Path() + "/ardvex_last_version.txt", "1.5\n" ) );
	testsupport::HttpTestServer server;
	ASSERT_TRUE( server.Start( files.Path() ) );
	zvrcurl_init();

	Cvar_Set( "cl_updateUrl", server.Url( "/files/" ).c_str() );
	PrintCapture out;
	CL_CheckForUpdate();
	const auto end = std::chrono::steady_clock::now() + std::chrono::seconds( 10 );
	// Each round drives the transfer once. The condition itself takes the captured message box, so
	// the checks below go by the printed text. If no answer comes, the loop ends after ten seconds
	// and the test fails there instead of hanging.
	while( ClTestEnv::TakeCaptured().empty() && std::chrono::steady_clock::now() < end ) {
		zvrcurl_perform();
		usleep( 1000 );
	}
	const std::string text = out.Text();
	EXPECT_NE( text.find( "Checking for Ardvex update.\n" ), std::string::npos );
	EXPECT_NE( text.find( "Ardvex version 1.5 is available.\n" ), std::string::npos ) << text;
	zvrcurl_cleanup();
}

}  // namespace
