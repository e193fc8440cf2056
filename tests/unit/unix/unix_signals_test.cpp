// Signals: the first quit or hang-up signal is only recorded for the frame loop; a signal that
// arrives while one is being handled ends the process at once with status 1.
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

#include "qcommon/qcommon.h"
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

// The window's start may wait on the X server for good, and the frame loop does not run then.
TEST( UnixSignals, AQuitSignalWhileTheWindowOpensEndsTheProcessAtOnce ) {
	GTEST_FLAG_SET( death_test_style, "threadsafe" );
	struct {
		const char *what;
		int sig;
		int begins, ends;      // around the signal
		bool pendingFirst;     // raised before the first begin
		int status;
		const char *message;
	} cases[] = {
		{ "Ctrl-C", SIGINT, 1, 0, false, 1, "Received signal 2 while the window opens, exiting..." },
		{ "SIGTERM", SIGTERM, 1, 0, false, 1, "Received signal 15 while the window opens, exiting..." },
		{ "nested, one end", SIGINT, 2, 1, false, 1, "Received signal 2 while the window opens, exiting..." },
		{ "already pending", SIGTERM, 1, 0, true, 1, "Received signal 15 while the window opens, exiting..." },
		{ "after the end: only recorded", SIGINT, 1, 1, false, 0, "recorded" },
	};
	for( auto &c : cases ) {
		EXPECT_EXIT(
			{
				JoinOutputs();
				Sys_InitSignals();
				if( c.pendingFirst )
					raise( c.sig );
				for( int i = 0; i < c.begins; i++ )
					Sys_BeginQuitAtOnce();
				for( int i = 0; i < c.ends; i++ )
					Sys_EndQuitAtOnce();
				if( !c.pendingFirst )
					raise( c.sig );
				fprintf( stderr, "recorded\n" );
				_exit( 0 );
			},
			::testing::ExitedWithCode( c.status ), c.message )
			<< c.what;
	}
}

// Nothing of the run may be left either: the module copies go with it.
TEST( UnixSignals, AQuitAtOnceRemovesTheModuleCopies ) {
	GTEST_FLAG_SET( death_test_style, "fast" );   // the child is a copy: it knows the parent's file
	char path[] = "/tmp/ardvex-signal-copy-XXXXXX";
	const int fd = mkstemp( path );
	ASSERT_GE( fd, 0 );
	close( fd );
	EXPECT_EXIT(
		{
			Sys_InitSignals();
			Com_NoteModuleCopy( path );
			Sys_BeginQuitAtOnce();
			raise( SIGINT );
			_exit( 0 );
		},
		::testing::ExitedWithCode( 1 ), "" );
	EXPECT_NE( access( path, F_OK ), 0 ) << "the copy is still there";
	unlink( path );
	GTEST_FLAG_SET( death_test_style, "threadsafe" );
}

} // namespace
