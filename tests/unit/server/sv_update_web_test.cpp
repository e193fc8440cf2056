// The web download's checks before any transfer starts, and its progress line.
#include <gtest/gtest.h>

#include <cmath>

#include "support/print_capture.h"
#include "support/sv_unit_env.h"

using testsupport::SvUnitEnv;

// Calls the web download with arguments it has to refuse, with the silent flag clear and then set,
// and compares the printed text with a table. With the developer cvar at 1, a silent call must
// print the message too. A second test feeds fractions to the progress callback, which returns 0
// for each and prints only when a new step of five percent is reached.
TEST( SvUpdateWeb, RefusesBadAddressesAndNamesBeforeFetching ) {
	SvUnitEnv env;
	struct Case {
		const char *what;
		const char *base;
		const char *file;
		const char *said;   // with the silent flag clear
	};
	const Case cases[] = {
		{ "no base address", "", "basezvr/a.txt", "" },
		{ "no file name", "http://h/", nullptr, "" },
		{ "base without a slash", "nohost", "basezvr/a.txt", "SV_WebDownload: Invalid URL\n" },
		{ "parent folder", "http://h/", "../a.txt", "SV_WebDownload: Invalid filename\n" },
		{ "leading slash dropped once only", "http://h/", "//a.txt", "SV_WebDownload: Invalid filename\n" },
		{ "backslash", "http://h/", "basezvr\\a.txt", "SV_WebDownload: Invalid filename\n" },
		{ "module file", "http://h/", "basezvr/game_x86_64.so", "SV_WebDownload: Invalid filename\n" },
		{ "no extension", "http://h/", "basezvr/readme", "SV_WebDownload: no file extension\n" },
	};
	for( const Case &c : cases ) {
		for( const bool silent : { false, true } ) {
			PrintCapture capture;
			EXPECT_FALSE( SV_WebDownload( c.base, c.file, true, silent ) ) << c.what;
			EXPECT_EQ( capture.Text(), silent ? "" : c.said ) << c.what << ( silent ? " (silent)" : "" );
		}
	}

	// A developer sees what a silent download says.
	Cvar_ForceSet( "developer", "1" );
	PrintCapture capture;
	EXPECT_FALSE( SV_WebDownload( "nohost", "basezvr/a.txt", true, true ) );
	EXPECT_EQ( capture.Text(), "SV_WebDownload: Invalid URL\n" );
	Cvar_ForceSet( "developer", "0" );
}

TEST( SvUpdateWeb, ProgressPrintsStepsOfFiveAndNeverStops ) {
	SvUnitEnv env;
	PrintCapture capture;
	// 0.01 and 0.049 lie below the first step, 0.07 falls in the 5% step already printed and 0.54
	// in the 50% step. NAN and INFINITY print nothing, and the steps jumped over between 5% and
	// 50% are not filled in.
	for( const float f : { 0.01f, 0.049f, NAN, 0.05f, 0.07f, 0.5f, INFINITY, 0.54f, 1.0f } )
		EXPECT_EQ( SV_WebDownloadProgress( f ), 0 );
	EXPECT_EQ( capture.Text(), "Download progress: 5% 50% 100%" );
}
