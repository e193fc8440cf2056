// The main of every test program: GoogleTest's run, which fails when the process exits before
// the run has ended. The engine's quit ends the process with exit(0): a test that reached it
// would otherwise end its program with success and leave the rest of itself unchecked.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Plain data, written by the listener and read by the exit handler after any destructor.
pid_t guarded_process;      // the process whose run is under way; 0 outside the run
char running_test[512];     // "Suite.Case" of the test under way; empty between tests

void FailAnExitWithinTheRun() {
	// a death test's forked child ends with the status its statement gives: that is its verdict
	if( guarded_process == 0 || getpid() != guarded_process )
		return;
	fflush( stdout );
	if( running_test[0] )
		fprintf( stderr, "\nFAILED: the process exited in the middle of %s, before the test program's run ended\n",
			running_test );
	else
		fprintf( stderr, "\nFAILED: the process exited between tests, before the test program's run ended\n" );
	fflush( stderr );
	_exit( 1 );
}

class ExitGuard : public ::testing::EmptyTestEventListener {
	void OnTestProgramStart( const ::testing::UnitTest & ) override {
		guarded_process = getpid();
		static const bool registered = atexit( FailAnExitWithinTheRun ) == 0;
		if( !registered )
			fprintf( stderr, "the exit guard could not be registered\n" );
	}
	void OnTestStart( const ::testing::TestInfo &test ) override {
		snprintf( running_test, sizeof( running_test ), "%s.%s", test.test_suite_name(), test.name() );
	}
	void OnTestEnd( const ::testing::TestInfo & ) override { running_test[0] = '\0'; }
	void OnTestProgramEnd( const ::testing::UnitTest & ) override { guarded_process = 0; }
};

}  // namespace

int main( int argc, char **argv ) {
	::testing::InitGoogleTest( &argc, argv );
	// the child a re-executing death test starts runs one statement to its own exit status
	if( GTEST_FLAG_GET( internal_run_death_test ).empty() )
		::testing::UnitTest::GetInstance()->listeners().Append( new ExitGuard );
	return RUN_ALL_TESTS();
}
