// Opening a web page runs xdg-open with the address as its one argument, never through a
// shell: a stand-in xdg-open on PATH records what it was given.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "mac/mac_shell.h"
#include "support/process_runner.h"

namespace {

class MacBrowser : public ::testing::Test {
protected:
	testsupport::TempDir dir{ "ardvex-browser" };
	std::string oldPath;

	void SetUp() override {
		oldPath = getenv( "PATH" ) ? getenv( "PATH" ) : "";
		const std::string script = dir.Path() + "/xdg-open";
		std::ofstream( script ) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" << Record() << ".part\"\nmv \""
								<< Record() << ".part\" \"" << Record() << "\"\n";
		std::filesystem::permissions( script, std::filesystem::perms::owner_all );
		setenv( "PATH", ( dir.Path() + ":" + oldPath ).c_str(), 1 );
	}
	void TearDown() override { setenv( "PATH", oldPath.c_str(), 1 ); }

	std::string Record() const { return dir.Path() + "/record"; }

	// What the stand-in recorded, waiting for it a little ("" when it never ran).
	std::string Recorded( int timeoutMs ) {
		const auto start = std::chrono::steady_clock::now();
		while( !std::filesystem::exists( Record() ) ) {
			if( std::chrono::steady_clock::now() - start > std::chrono::milliseconds( timeoutMs ) )
				return "";
			std::this_thread::sleep_for( std::chrono::milliseconds( 10 ) );
		}
		std::ifstream in( Record() );
		std::stringstream ss;
		ss << in.rdbuf();
		return ss.str();
	}
};

}  // namespace

TEST_F( MacBrowser, PassesTheAddressAsOneArgumentWithoutAShell ) {
	const std::string pwned = dir.Path() + "/pwned";
	const std::string url = "https://example.org/a b;touch " + pwned + " $(touch " + pwned + ")";
	Sys_OpenURLInBrowser( url.c_str() );
	EXPECT_EQ( Recorded( 5000 ), "1\n" + url + "\n" );
	EXPECT_FALSE( std::filesystem::exists( pwned ) );
}

TEST_F( MacBrowser, RefusesAnAddressThatReadsAsAnOption ) {
	Sys_OpenURLInBrowser( "--help" );
	Sys_OpenURLInBrowser( "" );
	EXPECT_EQ( Recorded( 300 ), "" );
}
