// The real program's file system at start-up: configuration scripts read from packs and from the
// user's folder, a game folder chosen on the command line, and broken packs that only print why.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/process_runner.h"
#include "support/zip_writer.h"

namespace {

using testsupport::ProcessRunner;
using testsupport::TempDir;

// Each test lays out an install tree under the one temporary directory, runs the real program
// against it once through Run, and checks the printed output with ExpectInOrder.
class FsStartup : public ::testing::Test {
protected:
	void SetUp() override {
		install = tree.Path() + "/install";
		home = tree.Path() + "/home";
		// Has to equal the write folder the program works out from the home given in Run; the
		// first test compares it with the printed "Using ... for writing".
		user = home + "/.local/share/Ardvex-1.0";
	}

	// The extra arguments follow the fixed ones and "+quit" comes last, so their commands run
	// before the server ends itself. The checks are EXPECT because gtest's ASSERT macros can't be
	// used in a function that returns a value.
	std::string Run( const std::vector<std::string> &extra ) {
		const std::string port = std::to_string( testsupport::FreeUdpPort() );
		std::vector<std::string> args = { ARDVEX_BIN, "+set", "dedicated", "1", "+set", "fs_basepath", install,
			"+set", "sv_ip", "127.0.0.1", "+set", "sv_ip6", "::1", "+set", "sv_port", port, "+set", "sv_port6", port,
			"+set", "sv_public", "0" };
		args.insert( args.end(), extra.begin(), extra.end() );
		args.push_back( "+quit" );
		ProcessRunner runner;
		EXPECT_TRUE( runner.Start( ARDVEX_BIN, args, testsupport::TestEnvironment( home ) ) ) << runner.Error();
		EXPECT_TRUE( runner.WaitOrKill( 20000 ) ) << runner.Stdout();
		return runner.Stdout();
	}

	// Each search starts where the previous match ended, so a needle given twice needs two
	// occurrences. A failed ASSERT leaves only this function; the calling test goes on.
	static void ExpectInOrder( const std::string &out, const std::vector<std::string> &needles ) {
		size_t at = 0;
		for( const std::string &needle : needles ) {
			const size_t found = out.find( needle, at );
			ASSERT_NE( found, std::string::npos ) << "missing or out of order: " << needle << "\n" << out;
			at = found + needle.size();
		}
	}

	TempDir tree{ "ardvex-fs-startup" };
	std::string install, home, user;
};

TEST_F( FsStartup, ScriptsComeFromPacksAndTheUserFolder ) {
	testsupport::ZipArchive zip;
	zip.Add( "default.cfg", "echo default from the pack\nset fs_probe pack\n", true );
	ASSERT_TRUE( zip.WriteTo( install + "/basezvr/data0.pk3" ) );
	ASSERT_TRUE( testsupport::WriteFileBytes( user + "/basezvr/dedicated_autoexec.cfg", "echo autoexec from the user folder\n" ) );

	// The bare cvar name prints its value, which shows that the pack's script really set it.
	const std::string out = Run( { "+fs_path", "+fs_probe" } );
	ExpectInOrder( out, {
		"Added pk3 file " + install + "/basezvr/data0.pk3 (1 files)",
		"Using " + user + " for writing",
		"default from the pack",
		"autoexec from the user folder",
		"Current search path:", user + "/basezvr", install + "/basezvr/data0.pk3 (1 files)",
		"\"fs_probe\" is \"pack\"",
	} );
}

TEST_F( FsStartup, GameFolderFromTheCommandLineComesFirst ) {
	// The same script name in both game folders: just the mod's copy may run.
	ASSERT_TRUE( testsupport::WriteFileBytes( install + "/basezvr/dedicated_autoexec.cfg", "echo base autoexec\n" ) );
	testsupport::ZipArchive zip;
	zip.Add( "dedicated_autoexec.cfg", "echo mod autoexec from its pack\n", true );
	ASSERT_TRUE( zip.WriteTo( install + "/mymod/mod0.pk3" ) );

	const std::string out = Run( { "+set", "fs_game", "mymod", "+fs_path" } );
	ExpectInOrder( out, { "Changing game directory to: mymod", "mod autoexec from its pack", "Mod files:", "Base files:" } );
	EXPECT_EQ( out.find( "base autoexec" ), std::string::npos ) << out;
}

TEST_F( FsStartup, BrokenPacksAreReportedAndLeftOut ) {
	// 3000 bytes of 'x' hold no zip directory record, so the file can't be opened as a pack.
	ASSERT_TRUE( testsupport::WriteFileBytes( install + "/basezvr/data0.pk3", std::string( 3000, 'x' ) ) );
	testsupport::ZipArchive zip;
	zip.Add( "../evil.cfg", "echo evil\n" );
	// Shares the pack with the forbidden name, and is still expected to run.
	zip.Add( "default.cfg", "echo default still runs\n" );
	ASSERT_TRUE( zip.WriteTo( install + "/basezvr/data1.pk3" ) );

	const std::string out = Run( {} );
	ExpectInOrder( out, { "No central directory found for PK3 file: " + install + "/basezvr/data0.pk3",
		"contains filename that's not allowed: ../evil.cfg", "default still runs", "Initialized" } );
}

}  // namespace
