// Printing: ANSI colours on standard output, control bytes kept off the terminal, redirection
// into a caller's buffer, message cuts, developer prints, errors, and game milliseconds.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <thread>
#include <string>
#include <unistd.h>
#include <vector>

#include "qcommon/common_local.h"

namespace {

// Runs fn with standard output sent to a pipe and returns what it wrote.
template<typename Fn> std::string CaptureStdout( Fn fn ) {
	// Text still waiting in the stdio buffer has to leave before the switch, or it would turn up
	// in the captured output.
	fflush( stdout );
	int fds[2];
	EXPECT_EQ( pipe( fds ), 0 );
	int saved = dup( STDOUT_FILENO );
	dup2( fds[1], STDOUT_FILENO );
	// Standard output is now the only write end of the pipe. Restoring it below closes that end,
	// and without this the read loop would never see the end of the data.
	close( fds[1] );
	fn();
	// Buffered text must be pushed out while the descriptor still points at the pipe.
	fflush( stdout );
	dup2( saved, STDOUT_FILENO );
	close( saved );
	std::string out;
	char buf[4096];
	ssize_t n;
	// Reading starts only after fn has returned, so what fn prints has to fit in the pipe's own
	// buffer. The non-blocking test below writes more than that and uses a reader thread instead.
	while( ( n = read( fds[0], buf, sizeof( buf ) ) ) > 0 )
		out.append( buf, (size_t)n );
	close( fds[0] );
	return out;
}

const std::string ESC = "\033";

// A newline puts a reset in front of itself even when the text has just reset, hence the two
// resets in the first case. Dropping a raw escape byte leaves the rest of its sequence as plain
// text, so "[2J" stays.
TEST( ComPrint, ColourCodesBecomeAnsiAndLinesResetColour ) {
	struct { const char *what, *text; std::string expected; } cases[] = {
		{ "red then reset", "^1red^7 text\n", ESC + "[31mred" + ESC + "[0m text" + ESC + "[0m\n" },
		{ "doubled caret", "a^^b", "a^b" },
		{ "lone caret at the end", "a^", "a^" },
		{ "cyan and magenta", "^5c^6m", ESC + "[36mc" + ESC + "[35mm" },
		{ "raw control bytes dropped, tab kept", "a\033[2Jb\tc\rd\x7f", "a[2Jb\tcd" },
	};
	for( auto &c : cases )
		EXPECT_EQ( CaptureStdout( [&] { Sys_AnsiColorPrint( c.text ); } ), c.expected ) << c.what;
}

// The text has no colour codes and no newline, so all 2095 bytes are text and the other 905 are
// cut.
TEST( ComPrint, ColourRunStopsAtItsBufferLength ) {
	std::string longText( 3000, 'x' );
	std::string out = CaptureStdout( [&] { Sys_AnsiColorPrint( longText.c_str() ); } );
	EXPECT_EQ( out.size(), 2095u );
}

TEST( ComPrint, FullNonBlockingOutputIsWaitedForNotLost ) {
	// a terminal shares the non-blocking mode the engine gives standard input
	int fds[2];
	ASSERT_EQ( pipe( fds ), 0 );
	// The mode belongs to the open pipe, not to the descriptor number, so standard output gets it
	// through dup2. A write to the full pipe then fails at once instead of waiting.
	fcntl( fds[1], F_SETFL, O_NONBLOCK );
	int saved = dup( STDOUT_FILENO );
	dup2( fds[1], STDOUT_FILENO );
	close( fds[1] );
	size_t received = 0;
	std::thread reader( [&] {
		std::this_thread::sleep_for( std::chrono::milliseconds( 50 ) ); // let the pipe fill up
		char buf[4096];
		ssize_t n;
		while( ( n = read( fds[0], buf, sizeof( buf ) ) ) > 0 )
			received += (size_t)n;
	} );
	// Each chunk stays under the 2095-character cut tested above, so 100 times 2000 must arrive as
	// 200000 bytes and any shortfall is a lost write.
	std::string chunk( 2000, 'z' );
	for( int i = 0; i < 100; i++ )
		Sys_AnsiColorPrint( chunk.c_str() );
	dup2( saved, STDOUT_FILENO ); // closes the last write end: the reader sees the end
	close( saved );
	// The counter is a plain variable written by the reader thread, so it may be read only after
	// the join.
	reader.join();
	close( fds[0] );
	EXPECT_EQ( received, 200000u );
}

TEST( ComPrint, PrintReachesStandardOutputWithoutControlBytes ) {
	// standard output is a pipe here, not a terminal: no escape sequences either
	std::string out = CaptureStdout( [] { Com_Printf( "hello %d\a\n", 5 ); } );
	// The bell character is gone, and no reset sequence comes before the newline.
	EXPECT_EQ( out, "hello 5\n" );
	out = CaptureStdout( [] { Com_Printf( "^1red^7 and ^^plain\n" ); } );
	EXPECT_EQ( out, "red and ^plain\n" );
}

TEST( ComPrint, DeveloperPrintsNeedTheDeveloperCvar ) {
	ASSERT_EQ( developer, nullptr ) << "not registered in a unit test";
	EXPECT_EQ( CaptureStdout( [] { Com_DPrintf( "hidden\n" ); } ), "" );
	cvar_t fake {};
	developer = &fake;
	EXPECT_EQ( CaptureStdout( [] { Com_DPrintf( "hidden %d", 0 ); } ), "" );
	fake.integer = 1;
	EXPECT_EQ( CaptureStdout( [] { Com_DPrintf( "shown %d", 1 ); } ), "shown 1" );
	// The pointer must not outlive the local variable it refers to.
	developer = nullptr;
}

// Collects what a redirect hands over. Its address travels through the redirect's extra pointer.
struct Flushes {
	std::vector<std::string> texts;
	int target = 0;
};

void RecordFlush( int target, const char *buffer, const void *extra ) {
	auto *f = (Flushes *)const_cast<void *>( extra );
	f->target = target;
	// The text is copied because the redirect fills the same buffer again after a flush.
	f->texts.emplace_back( buffer );
}

TEST( ComPrint, RedirectCollectsAndFlushesBeforeOverflow ) {
	Flushes flushes;
	// Room for 15 characters and the terminating zero.
	char buffer[16];
	std::string out = CaptureStdout( [&] {
		Com_BeginRedirect( 7, buffer, sizeof( buffer ), RecordFlush, &flushes );
		Com_Printf( "0123456789" );
		Com_Printf( "abcde" );  // 15 bytes: fits exactly
		Com_Printf( "f" );      // would overflow: the collected text goes first
		// Ending the redirect flushes what is left, which makes "f" the second text.
		Com_EndRedirect();
	} );
	EXPECT_EQ( out, "" ) << "redirected text reaches no other sink";
	ASSERT_EQ( flushes.texts.size(), 2u );
	EXPECT_EQ( flushes.texts[0], "0123456789abcde" );
	EXPECT_EQ( flushes.texts[1], "f" );
	EXPECT_EQ( flushes.target, 7 );
}

TEST( ComPrint, RedirectOfAMessageLongerThanTheBufferNeverWritesPastIt ) {
	Flushes flushes;
	// The guard lies directly behind the buffer, so a write past the end changes the 'G' bytes.
	struct {
		char buffer[8];
		char guard[8];
	} mem;
	memset( mem.guard, 'G', sizeof( mem.guard ) );
	Com_BeginRedirect( 1, mem.buffer, sizeof( mem.buffer ), RecordFlush, &flushes );
	Com_Printf( "ab" );
	// With "ab" there are 22 characters to deliver at up to 7 a time, so at least four flushes are
	// needed. Only the joined text is checked, not where it is split.
	Com_Printf( "%s", "0123456789ABCDEFGHIJ" );
	Com_EndRedirect();
	EXPECT_EQ( std::string( mem.guard, sizeof( mem.guard ) ), "GGGGGGGG" );
	std::string joined;
	for( auto &t : flushes.texts ) {
		EXPECT_LE( t.size(), 7u );
		joined += t;
	}
	EXPECT_EQ( joined, "ab0123456789ABCDEFGHIJ" ) << "nothing lost, order kept";
}

// Each request lacks one thing: a target, a size or a buffer. No redirect starts, so there is none
// to end and the print stays visible.
TEST( ComPrint, RedirectIgnoresIncompleteRequests ) {
	Flushes flushes;
	char buffer[16];
	Com_BeginRedirect( 0, buffer, sizeof( buffer ), RecordFlush, &flushes );
	Com_BeginRedirect( 1, buffer, 0, RecordFlush, &flushes );
	Com_BeginRedirect( 1, nullptr, 16, RecordFlush, &flushes );
	std::string out = CaptureStdout( [] { Com_Printf( "visible" ); } );
	EXPECT_EQ( out, "visible" );
	EXPECT_TRUE( flushes.texts.empty() );
}

TEST( ComPrint, MessagesAreCutAt3071Characters ) {
	Flushes flushes;
	// The buffer is far larger than the cut, so the single flush shows the limit of Com_Printf and
	// not that of the redirect.
	static char buffer[8192];
	std::string longText( 5000, 'y' );
	Com_BeginRedirect( 1, buffer, sizeof( buffer ), RecordFlush, &flushes );
	Com_Printf( "%s", longText.c_str() );
	Com_EndRedirect();
	ASSERT_EQ( flushes.texts.size(), 1u );
	EXPECT_EQ( flushes.texts[0].size(), 3071u );
}

TEST( ComError, DropUnwindsWithTheMessage ) {
	Flushes flushes;
	static char buffer[4096];
	Com_BeginRedirect( 1, buffer, sizeof( buffer ), RecordFlush, &flushes );
	try {
		Com_Error( ERR_DROP, "bad thing %d", 42 );
		ADD_FAILURE() << "Com_Error returned";
	} catch( const ComDropError &e ) {
		EXPECT_STREQ( e.what(), "bad thing 42" );
	}
	// Ending the redirect after the catch delivers any banner text still in the buffer before the
	// checks look for it.
	Com_EndRedirect();
	EXPECT_STREQ( com_errormsg, "bad thing 42" );
	ASSERT_FALSE( flushes.texts.empty() );
	EXPECT_NE( flushes.texts[0].find( "********************\nERROR: bad thing 42\n********************\n" ),
		std::string::npos );
	// a second drop error after the first was handled is not "recursive"
	EXPECT_THROW( Com_Error( ERR_DROP, "again" ), ComDropError );
}

TEST( ComErrorDeath, FatalErrorsExitWithStatusOne ) {
	// This style runs the test program anew for the child instead of going on from a plain fork,
	// which is unreliable once threads exist.
	GTEST_FLAG_SET( death_test_style, "threadsafe" );
	EXPECT_EXIT( Com_Error( ERR_FATAL, "it broke %s", "badly" ), ::testing::ExitedWithCode( 1 ),
		"Error: it broke badly" );
	EXPECT_EXIT( Com_Error( 7, "unknown levels are fatal" ), ::testing::ExitedWithCode( 1 ),
		"Error: unknown levels are fatal" );
	EXPECT_EXIT( Sys_Error( "direct" ), ::testing::ExitedWithCode( 1 ), "Error: direct" );
}

// At half speed the first millisecond gives 0.5, returned as 0 with 0.5 carried. The second makes
// it 1.0, returned as 1 with nothing carried.
TEST( ComFrame, GameMillisecondsFollowFixedtimeAndTimescale ) {
	struct Case {
		const char *what;
		int fixed;
		float scale;
		std::vector<unsigned> msec, expected;
	};
	const Case cases[] = {
		{ "half speed carries the fraction", 0, 0.5f, { 1, 1, 1, 1 }, { 0, 1, 0, 1 } },
		{ "paused", 0, 0.0f, { 5, 5 }, { 0, 0 } },
		{ "negative means real time", 0, -1.0f, { 3, 7 }, { 3, 7 } },
		{ "not a number means real time", 0, NAN, { 3 }, { 3 } },
		{ "double speed", 0, 2.0f, { 3 }, { 6 } },
		{ "fixed time wins", 10, 0.5f, { 1, 100 }, { 10, 10 } },
	};
	for( auto &c : cases ) {
		// The fraction passes from frame to frame within a case and starts at zero for the next
		// one.
		float extratime = 0;
		for( size_t i = 0; i < c.msec.size(); i++ )
			EXPECT_EQ( Com_GameMsec( c.msec[i], c.fixed, c.scale, &extratime ), c.expected[i] ) << c.what << " #" << i;
	}
	float extratime = 0.5f;
	Com_GameMsec( 1, 10, 1.0f, &extratime );
	EXPECT_EQ( extratime, 0.5f ) << "fixedtime leaves the carried fraction alone";
}

// Hours grow past two digits and never turn into days: 100 hours, 59 minutes and 7 seconds print
// as 100:59:07.
TEST( ComFrame, UptimeTextKeepsHoursUnwrapped ) {
	struct { uint64_t us; const char *text; } cases[] = {
		{ 0, "00:00:00.000000" },
		{ 61000001ULL, "00:01:01.000001" },
		{ 100ULL * 3600000000ULL + 59ULL * 60000000ULL + 7000000ULL, "100:59:07.000000" },
	};
	for( auto &c : cases ) {
		char text[64];
		Com_FormatUptime( c.us, text, sizeof( text ) );
		EXPECT_STREQ( text, c.text );
	}
}

} // namespace
