// Signals: the first quit or hang-up signal is only recorded for the frame loop; a signal that
// arrives while one is being handled ends the process at once with status 1.
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

#include "unix/unix_local.h"

namespace {

// In the child: standard output joins standard error, where death tests read.
void JoinOutputs() {
	dup2( STDERR_FILENO, STDOUT_FILENO );
}

TEST( UnixSignals, FirstSignalIsOnlyRecorded ) {
	GTEST_FLAG_SET( death_test_style, "threadsafe" );
	EXPECT_EXIT(
		{
			JoinOutputs();
			Sys_InitSignals();
			raise( SIGINT );
			raise( SIGTERM ); // the quit of the first has not run yet: this one ends it at once
			_exit( 0 );
		},
		::testing::ExitedWithCode( 1 ), "Received signal 15, exiting..." );

	EXPECT_EXIT(
		{
			JoinOutputs();
			Sys_InitSignals();
			raise( SIGHUP );
			fprintf( stderr, "still running\n" );
			raise( SIGINT );
			_exit( 0 );
		},
		::testing::ExitedWithCode( 1 ), "still running\nReceived signal 2, exiting..." );
}

TEST( UnixSignals, FrameLoopQuitsOrFailsForTheFirstSignal ) {
	GTEST_FLAG_SET( death_test_style, "threadsafe" );
	struct { int sig, status; const char *message; } cases[] = {
		{ SIGINT, 0, "Received signal 2, exiting..." },
		{ SIGTERM, 0, "Received signal 15, exiting..." },
		{ SIGHUP, 1, "Error: Received signal 1\n" },
		{ SIGQUIT, 1, "Error: Received signal 3\n" },
	};
	for( auto &c : cases ) {
		EXPECT_EXIT(
			{
				JoinOutputs();
				Sys_InitSignals();
				raise( c.sig );
				Sys_CheckSignals();
				_exit( 9 );
			},
			::testing::ExitedWithCode( c.status ), c.message )
			<< c.sig;
	}
}

} // namespace
