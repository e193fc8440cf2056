// POSIX services: the engine clock and the dedicated console's reading of standard input.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "qcommon/qcommon.h"

namespace {

TEST( UnixSys, ClockStartsNearZeroAndNeverGoesBack ) {
	unsigned int first = Sys_Milliseconds();
	EXPECT_LT( first, 1000u ) << "counts from the whole second of the first reading";
	uint64_t prev = Sys_Microseconds();
	for( int i = 0; i < 1000; i++ ) {
		uint64_t now = Sys_Microseconds();
		ASSERT_GE( now, prev );
		prev = now;
	}
	Sys_Sleep( 2 );
	EXPECT_GE( Sys_Milliseconds(), first + 2 );
}

// Standard input replaced by a pipe the test writes into, with the engine's non-blocking mode.
class ConsoleInput : public ::testing::Test {
protected:
	void SetUp() override {
		ASSERT_EQ( pipe( fds ), 0 );
		saved = dup( STDIN_FILENO );
		dup2( fds[0], STDIN_FILENO );
		close( fds[0] );
		Sys_SetStdinNonBlocking( true );
		fakeDedicated.integer = 1;
		dedicated = &fakeDedicated;
	}
	void TearDown() override {
		dedicated = nullptr;
		if( fds[1] != -1 )
			close( fds[1] );
		dup2( saved, STDIN_FILENO );
		close( saved );
	}
	void Type( const std::string &text ) {
		ASSERT_EQ( write( fds[1], text.data(), text.size() ), (ssize_t)text.size() );
	}
	std::string Next() {
		const char *line = Sys_ConsoleInput();
		return line ? line : "<none>";
	}
	int fds[2] = { -1, -1 };
	int saved = -1;
	cvar_t fakeDedicated {};
};

TEST_F( ConsoleInput, LinesArriveWithoutTheirLastNewline ) {
	EXPECT_EQ( Next(), "<none>" ) << "nothing typed";
	Type( "status\n" );
	EXPECT_EQ( Next(), "status" );
	Type( "map a\nmap b\n" );
	EXPECT_EQ( Next(), "map a\nmap b" ) << "a paste keeps its inner newlines";
	EXPECT_EQ( Next(), "<none>" );
}

TEST_F( ConsoleInput, LongLinesArriveInPieces ) {
	Type( std::string( 300, 'a' ) + "\n" );
	EXPECT_EQ( Next(), std::string( 255, 'a' ) ) << "the 256th byte read is dropped";
	EXPECT_EQ( Next(), std::string( 44, 'a' ) );
}

TEST_F( ConsoleInput, OnlyADedicatedServerReads ) {
	fakeDedicated.integer = 0;
	Type( "status\n" );
	EXPECT_EQ( Next(), "<none>" );
	fakeDedicated.integer = 1;
	EXPECT_EQ( Next(), "status" );
}

TEST_F( ConsoleInput, ClosedStandardInputCountsAsItsEnd ) {
	GTEST_FLAG_SET( death_test_style, "threadsafe" );
	// in a child: the end of input turns console input off for the rest of the process
	EXPECT_EXIT(
		{
			dup2( STDERR_FILENO, STDOUT_FILENO );
			close( STDIN_FILENO );
			bool none = !Sys_ConsoleInput() && !Sys_ConsoleInput();
			_exit( none ? 0 : 2 );
		},
		::testing::ExitedWithCode( 0 ), "EOF from stdin, console input disabled..." );
}

// Last, since end of input turns console input off for the rest of the process.
TEST_F( ConsoleInput, ZEndOfInputDisablesReadingOnce ) {
	close( fds[1] );
	fds[1] = -1;
	testing::internal::CaptureStdout();
	EXPECT_EQ( Next(), "<none>" );
	EXPECT_EQ( Next(), "<none>" );
	std::string out = testing::internal::GetCapturedStdout();
	size_t first = out.find( "EOF from stdin, console input disabled..." );
	EXPECT_NE( first, std::string::npos ) << out;
	EXPECT_EQ( out.find( "EOF from stdin", first + 1 ), std::string::npos ) << "said once";
}

} // namespace
