// The process runner that process-level tests stand on: input, output, environment, exit codes,
// signals and the kill on time-out.
#include <gtest/gtest.h>

#include <csignal>

#include "support/process_runner.h"

namespace {

using testsupport::ProcessRunner;

// Runs short shell scripts through ProcessRunner and checks what it hands to the child and what it
// reports afterwards. Each runner goes through Start, then input, output or signals, then Wait or
// WaitOrKill, and only then are the exit code or the ending signal read.
TEST( ProcessRunner, PassesInputEnvironmentAndFolderAndReportsTheExit ) {
	testsupport::TempDir dir;
	ProcessRunner p;
	ASSERT_TRUE( p.Start( "/bin/sh", { "-c", "read line; echo \"got $line in $PWD as $PROBE\"; echo oops >&2; exit 3" },
		{ { "PROBE", "probe-env" } }, dir.Path() ) )
		<< p.Error();
	ASSERT_TRUE( p.Write( "hello\n" ) );
	EXPECT_TRUE( p.WaitForOutput( "got hello in " + dir.Path() + " as probe-env", 10000 ) ) << p.Stdout();
	ASSERT_TRUE( p.Wait( 10000 ) );
	EXPECT_TRUE( p.Exited() );
	EXPECT_EQ( p.ExitCode(), 3 );
	EXPECT_EQ( p.Stderr(), "oops\n" );
}

TEST( ProcessRunner, SignalsAndKillsOnTimeOut ) {
	ProcessRunner p;
	ASSERT_TRUE( p.Start( "/bin/sh", { "-c", "trap 'echo caught; exit 0' TERM; echo ready; while :; do sleep 0.05; done" } ) );
	// The script prints "ready" after setting its trap. A SIGTERM sent earlier could kill the
	// shell before it can print "caught".
	ASSERT_TRUE( p.WaitForOutput( "ready", 10000 ) );
	ASSERT_TRUE( p.Signal( SIGTERM ) );
	ASSERT_TRUE( p.Wait( 10000 ) );
	EXPECT_EQ( p.ExitCode(), 0 );
	EXPECT_NE( p.Stdout().find( "caught" ), std::string::npos );

	ProcessRunner stuck;
	// An ignored signal stays ignored across exec, so sleep does not end on SIGTERM and SIGKILL is
	// needed.
	ASSERT_TRUE( stuck.Start( "/bin/sh", { "-c", "trap '' TERM; exec sleep 30" } ) );
	EXPECT_FALSE( stuck.WaitForOutput( "never", 100 ) );
	EXPECT_FALSE( stuck.WaitOrKill( 200 ) ) << "did not end by itself";
	EXPECT_FALSE( stuck.Exited() );
	EXPECT_EQ( stuck.TermSignal(), SIGKILL );
	EXPECT_FALSE( stuck.Running() );
}

TEST( ProcessRunner, ReportsAProgramThatCannotRun ) {
	ProcessRunner p;
	// Start succeeds even for a missing program; the failure shows up as exit code 127, the
	// shell's code for a command not found.
	ASSERT_TRUE( p.Start( "/nonexistent/program", {} ) );
	ASSERT_TRUE( p.Wait( 10000 ) );
	EXPECT_EQ( p.ExitCode(), 127 );
	EXPECT_GT( testsupport::FreeUdpPort(), 0 );
}

} // namespace
