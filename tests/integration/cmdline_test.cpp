// The command line against the configuration scripts in a real dedicated server: "+set" groups
// run before and again after the scripts and win over them, "+exec" runs after the scripts,
// the other "+" groups run as commands once the program has started.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/process_runner.h"
#include "support/zip_writer.h"

namespace {

using testsupport::ProcessRunner;
using testsupport::TempDir;

class CmdlineTest : public ::testing::Test {
protected:
	void SetUp() override {
		install = tree.Path() + "/install";
		Put( "default.cfg", "set override default\nset from_default yes\nseta from_script 1\n" );
		Put( "dedicated_autoexec.cfg", "set override autoexec\nset probe autoexec\n" );
		Put( "late.cfg", "echo late script ran\nset probe fromexec\n" );
	}
	void Put( const std::string &name, const std::string &text ) {
		ASSERT_TRUE( testsupport::WriteFileBytes( install + "/basezvr/" + name, text ) ) << name;
	}

	// Runs a dedicated server on loopback with the extra arguments and returns its output.
	std::string Run( const std::vector<std::string> &extra ) {
		const std::string port = std::to_string( testsupport::FreeUdpPort() );
		std::vector<std::string> args = { ARDVEX_BIN, "+set", "dedicated", "1", "+set", "fs_basepath", install,
			"+set", "sv_ip", "127.0.0.1", "+set", "sv_ip6", "::1", "+set", "sv_port", port, "+set", "sv_port6", port,
			"+set", "sv_public", "0" };
		args.insert( args.end(), extra.begin(), extra.end() );
		ProcessRunner runner;
		EXPECT_TRUE( runner.Start( ARDVEX_BIN, args, testsupport::TestEnvironment( tree.Path() + "/home" ) ) )
			<< runner.Error();
		EXPECT_TRUE( runner.WaitOrKill( 20000 ) ) << runner.Stdout();
		return runner.Stdout();
	}

	TempDir tree{ "ardvex-cmdline" };
	std::string install;
};

TEST_F( CmdlineTest, SetGroupsWinOverScriptsAndLateGroupsRunAfterStartup ) {
	const std::string out = Run( { "+set", "override", "cmdline", "+exec", "late.cfg", "+override", "+probe",
		"+from_default", "+echo", "two words", "last", "+quit" } );

	const std::vector<std::string> inOrder = {
		"Executing: default.cfg", "Executing: dedicated_autoexec.cfg", "Executing: late.cfg", "late script ran",
		"\"override\" is \"cmdline\"", "\"probe\" is \"fromexec\"", "\"from_default\" is \"yes\"", "two words last",
	};
	size_t at = 0;
	for( const std::string &needle : inOrder ) {
		size_t found = out.find( needle, at );
		ASSERT_NE( found, std::string::npos ) << "missing or out of order: " << needle << "\n" << out;
		at = found + needle.size();
	}
}

TEST_F( CmdlineTest, ArgumentsCanNotInjectCommands ) {
	Put( "marker.cfg", "echo INJECTED\n" );
	const std::string out = Run( { "+set", "name", "a\";exec marker;\"", "+echo", "x\"\nexec marker", "+echo", "ok",
		"+quit" } );
	EXPECT_EQ( out.find( "INJECTED" ), std::string::npos ) << out;
	EXPECT_NE( out.find( "ok" ), std::string::npos ) << out;
}

// A word that ends in a backslash: the line cutter and the tokenizer read its closing quote alike,
// so the next word's semicolon stays text.
TEST_F( CmdlineTest, AWordEndingInABackslashCanNotInjectCommands ) {
	Put( "marker.cfg", "echo INJECTED\n" );
	const std::string out = Run( { "+echo", "a\\", ";exec marker", "+set", "name", "b\\", ";exec marker;",
		"+echo", "ok", "+quit" } );
	EXPECT_EQ( out.find( "INJECTED" ), std::string::npos ) << out;
	EXPECT_NE( out.find( "a\\ ;exec marker" ), std::string::npos ) << "the words are printed as given\n" << out;
}

} // namespace
