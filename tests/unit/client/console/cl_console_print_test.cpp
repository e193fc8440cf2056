// Printing into the scroll-back: lines made lazily, word wrap, colour carried onto wrapped lines,
// the 500-line limit with a scrolled-back view, notify stamps and silent prints.
#include "support/client_fixture.h"
#include "client/console/cl_console_local.h"

namespace {

// Prints through the Con_Print calls and checks the result directly in the shared con state, where
// index 0 is the newest line and higher indexes go back in time. Each test begins with an empty
// buffer, because SetUp runs clear once the client fixture is up. Width, clock and scroll position
// are set by hand before the print that should use them.
class ConsolePrint : public ClientFixture {
protected:
	void SetUp() override {
		ClientFixture::SetUp();
		Run( "clear\n" );
	}
	// Line n back from the newest, or "<none>".
	static std::string Line( int n ) { return n < con.numlines && con.text[n] ? con.text[n] : "<none>"; }
};

TEST_F( ConsolePrint, LinesAreMadeLazily ) {
	Con_Print( "word\n" );
	Con_Print( "word\n" );
	EXPECT_EQ( con.numlines, 2 );
	Con_Print( "a" );
	Con_Print( "b" );
	EXPECT_EQ( con.numlines, 3 );
	EXPECT_EQ( Line( 0 ), "ab" );
	Con_Print( "\r\n" );
	EXPECT_EQ( con.numlines, 3 ) << "a line feed alone starts nothing";
	EXPECT_EQ( Line( 0 ), "ab" ) << "a carriage return is dropped";
}

TEST_F( ConsolePrint, WordsWrapAtTheLineWidth ) {
	con.linewidth = 10;
	// The first word and its space take 7 of the 10 columns, so the 4 letters of the second do not
	// fit in the remaining 3.
	Con_Print( "abcdef ghij\n" );
	EXPECT_EQ( Line( 1 ), "abcdef " );
	EXPECT_EQ( Line( 0 ), "ghij" ) << "a word longer than the room left starts a new line";
	Con_Print( "0123456789 AB\n" );
	EXPECT_EQ( Line( 1 ), "0123456789" ) << "a word as long as the line fills it";
	EXPECT_EQ( Line( 0 ), " AB" );
	// Of 14 characters, five stay: the 9 left are the first remainder shorter than the width of
	// 10.
	Con_Print( "0123456789ABCD\n" );
	EXPECT_EQ( Line( 1 ), "01234" ) << "a longer one breaks where the rest fits a line";
	EXPECT_EQ( Line( 0 ), "56789ABCD" );
}

TEST_F( ConsolePrint, WrappedLinesKeepTheirColour ) {
	con.linewidth = 10;
	Con_Print( "^1redred redred\n" );
	EXPECT_EQ( Line( 1 ), "^1redred " );
	EXPECT_EQ( Line( 0 ), "^1redred" );
	Con_Print( "^1aa ^^ bbbbbbb\n" );
	EXPECT_EQ( Line( 0 ), "^1bbbbbbb" ) << "a doubled caret leaves the colour";
	Con_Print( "^1aa^b cdefghij\n" );
	EXPECT_EQ( Line( 0 ), "cdefghij" ) << "a caret before another byte ends the colour";
	Con_Print( "^2x\nnext line\n" );
	EXPECT_EQ( Line( 0 ), "next line" ) << "a line feed returns to white";
}

TEST_F( ConsolePrint, The501stLineDropsTheOldestAndAScrolledViewStays ) {
	for( int i = 0; i < 500; i++ )
		Con_Print( va( "line %d\n", i ) );
	EXPECT_EQ( con.numlines, 500 );
	EXPECT_EQ( Line( 499 ), "line 0" );
	Con_Print( "line 500\n" );
	EXPECT_EQ( con.numlines, 500 );
	EXPECT_EQ( Line( 499 ), "line 1" );

	// The view counts back from the newest line, so holding the same text on screen means moving
	// from 10 to 11 when a line is added.
	con.display = 10;
	const std::string shown = Line( con.display );
	Con_Print( "line 501\n" );
	EXPECT_EQ( Line( con.display ), shown );
	EXPECT_EQ( con.display, 11 );
}

TEST_F( ConsolePrint, NotifyStampsAndSilentPrints ) {
	cls.realtime = 10000;
	Con_Print( "loud\n" );
	EXPECT_EQ( con.times[0], 10000.0f );
	Con_PrintSilent( "quiet\n" );
	EXPECT_LT( con.times[0], 10000.0f - 3000.0f ) << "a silent line is older than any notify line";
	EXPECT_EQ( con.times[1], 10000.0f );
	// These prints take indexes 0 to 3 and push the silent line beyond them, so times[3] belongs
	// to the first x.
	for( int i = 0; i < 4; i++ )
		Con_Print( "x\n" );
	EXPECT_EQ( con.times[3], 10000.0f ) << "only the four newest lines carry stamps";
}

TEST_F( ConsolePrint, NothingIsPrintedWhileSwitchedOffOrBeforeTheConsole ) {
	Cvar_Set( "con_printText", "0" );
	Con_Print( "hidden\n" );
	EXPECT_EQ( con.numlines, 0 );
	// Switched on again first, so that only the shutdown can be what stops the next print.
	Cvar_Set( "con_printText", "1" );
	Con_Shutdown();
	Con_Print( "after\n" );
	EXPECT_EQ( con.numlines, 0 );
	Con_Init();
}

TEST_F( ConsolePrint, AWiderWindowStartsANewLineRatherThanOverrunningTheOldOne ) {
	// A character is 8 wide and two columns are kept free: 160 / 8 - 2 = 18, and 640 / 8 - 2 = 78.
	viddef.width = 160; // 18 characters
	Con_CheckResize();
	EXPECT_EQ( con.linewidth, 18 );
	Con_Print( "short" );
	viddef.width = 640;
	Con_CheckResize();
	EXPECT_EQ( con.linewidth, 78 );
	Con_Print( "0123456789012345678901234567890123456789\n" );
	EXPECT_EQ( Line( 1 ), "short" );
	EXPECT_EQ( Line( 0 ), "0123456789012345678901234567890123456789" );

	viddef.width = 8; // below one character: the default width
	Con_CheckResize();
	EXPECT_EQ( con.linewidth, 78 );
}

TEST_F( ConsolePrint, TheNarrowestConsoleStillHoldsAWrappedColour ) {
	con.linewidth = 1;
	// The stored line is three bytes at a width of 1, so a colour code comes on top of the width.
	Con_Print( "^3abc\n" );
	EXPECT_EQ( Line( 1 ), "^3c" );
}

}  // namespace
