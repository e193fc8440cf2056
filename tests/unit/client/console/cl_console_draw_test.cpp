// Drawing the console against a recording 2D picture call: the dropped view with its rows, the
// scrolled-back marks, the input line and its scroll, the notify lines' timing and the chat line.
#include "support/client_fixture.h"
#include "client/console/cl_console_local.h"

namespace {

class ConsoleDraw : public ClientFixture {
protected:
	void SetUp() override {
		ClientFixture::SetUp();
		StartConsoleMedia(); // glyphs 8 x 10
		Run( "clear\n" );
		fakeclient::Pics().clear();
	}
	static std::vector<fakeclient::Pic> &Pics() { return fakeclient::Pics(); }
	// The character of a glyph quad of the test font.
	static char CharOf( const fakeclient::Pic &p ) {
		const int col = (int)( p.s1 * 128 + 0.5f ) / 8, row = (int)( p.t1 * 64 + 0.5f ) / 10;
		return (char)( 32 + row * 16 + col );
	}
	// The glyph quads drawn in a row at y as text (spaces draw no quads).
	static std::string TextAt( int y ) {
		std::string text;
		for( const fakeclient::Pic &p : Pics() )
			if( p.y == y && p.shader == cls.fontSystemSmall->shader )
				text += CharOf( p );
		return text;
	}
	// The notify lines drawn now, top to bottom.
	static std::vector<std::string> Notified() {
		Pics().clear();
		Con_DrawNotify();
		std::vector<std::string> lines;
		for( int y = 0; !TextAt( y ).empty(); y += 10 )
			lines.push_back( TextAt( y ) );
		return lines;
	}
};

TEST_F( ConsoleDraw, TheDroppedConsoleShowsTheNewestLinesAboveTheInput ) {
	Con_Print( "older\nnewer\n" );
	cls.key_dest = KEYDEST_CONSOLE;
	cls.realtime = 256; // the cursor blinks on
	Con_CharEvent( 'h' );
	Con_CharEvent( 'i' );
	Con_DrawConsole( 0.5f ); // 240 pixels
	ASSERT_GE( Pics().size(), 2u );
	EXPECT_EQ( Pics()[0].shader, cls.consoleShader );
	EXPECT_EQ( Pics()[0].h, 240 );
	EXPECT_EQ( Pics()[1].y, 238 ) << "the red bar along the bottom edge";
	EXPECT_EQ( Pics()[1].h, 2 );
	EXPECT_FLOAT_EQ( Pics()[1].color[1], 0 );
	const int input = 240 - 10 - 14;
	EXPECT_EQ( TextAt( input - 10 ), "newer" );
	EXPECT_EQ( TextAt( input - 20 ), "older" );
	EXPECT_EQ( TextAt( input ), "]hi_" ) << "the input line with its cursor";
	const std::string version = TextAt( 240 - 20 );
	EXPECT_EQ( version.substr( 5 ), "Ardvexv1.00" ) << version;
	EXPECT_EQ( version[2], ':' );

	Pics().clear();
	cls.realtime = 0;
	Con_DrawConsole( 0.5f );
	EXPECT_EQ( TextAt( input ), "]hi" ) << "the cursor's off half";
	Pics().clear();
	Con_DrawConsole( 0 );
	EXPECT_TRUE( Pics().empty() );
}

TEST_F( ConsoleDraw, AScrolledBackViewMarksItsFirstRow ) {
	for( int i = 0; i < 40; i++ )
		Con_Print( va( "line %d\n", i ) );
	con.display = 3;
	Con_DrawConsole( 0.5f );
	const int input = 240 - 10 - 14;
	EXPECT_EQ( TextAt( input - 10 ).substr( 0, 3 ), "^^^" );
	EXPECT_EQ( TextAt( input - 20 ), "line36" ) << "three lines back";
	int carets = 0;
	for( const fakeclient::Pic &p : Pics() )
		carets += p.y == input - 10;
	EXPECT_EQ( carets, 20 ) << "one caret for every four columns of 78";
	EXPECT_EQ( TextAt( 6 ), "line17" ) << "the top row that fits";
	for( const fakeclient::Pic &p : Pics() )
		EXPECT_GE( p.y, 0 ) << "no row above the screen";
}

TEST_F( ConsoleDraw, ALongInputLineScrollsToKeepTheCursorInView ) {
	cls.key_dest = KEYDEST_CONSOLE;
	for( int i = 0; i < 100; i++ )
		Con_CharEvent( 'a' + i % 26 );
	Con_DrawConsole( 0.5f );
	// 101 glyphs of 8 end at 808 + 8 for the cursor: the line moves left by 808 + 8 - 640 + 16
	EXPECT_EQ( input_prestep, 192 );
	// "]" and the letters from "a": the 24 glyphs scrolled past the left edge are not drawn
	const std::string shown = TextAt( 240 - 24 );
	EXPECT_EQ( shown.size(), 77u ) << shown;
	EXPECT_EQ( shown.substr( 0, 3 ), "xyz" ) << shown;
	EXPECT_EQ( shown.back(), 'v' ) << "the last letter typed";
	int glyphs = 0;
	for( const fakeclient::Pic &p : Pics() )
		if( p.y == 240 - 24 && p.shader == cls.fontSystemSmall->shader ) {
			glyphs++;
			EXPECT_GE( p.x, 8 );
			EXPECT_LE( p.x + p.w, 640 - 8 + 8 ) << "clipped, the cursor aside";
		}
	EXPECT_EQ( glyphs, 77 );
	key_linepos = 1;
	Pics().clear();
	Con_DrawConsole( 0.5f );
	EXPECT_EQ( input_prestep, 0 ) << "back at the start";
}

TEST_F( ConsoleDraw, NotifyLinesLastTheirTimeAndOnlyTheFourNewest ) {
	cls.realtime = 10000;
	Con_Print( "shown\n" );
	Con_PrintSilent( "silent\n" );
	cls.realtime = 13000;
	EXPECT_EQ( Notified(), std::vector<std::string>{ "shown" } );
	cls.realtime = 13001;
	EXPECT_TRUE( Notified().empty() );

	for( int i = 0; i < 6; i++ )
		Con_Print( va( "n%d\n", i ) );
	EXPECT_EQ( Notified(), ( std::vector<std::string>{ "n2", "n3", "n4", "n5" } ) );
	Cvar_Set( "con_drawNotify", "0" );
	EXPECT_TRUE( Notified().empty() );
}

TEST_F( ConsoleDraw, TheChatLineFollowsTheNotifyLines ) {
	cls.realtime = 500;
	Con_Print( "news\n" );
	cls.key_dest = KEYDEST_MESSAGE;
	chat_team = true;
	for( const char *p = "gg"; *p; p++ )
		Con_MessageCharEvent( *p );
	Pics().clear();
	Con_DrawNotify();
	EXPECT_EQ( TextAt( 0 ), "news" );
	EXPECT_EQ( TextAt( 10 ), "say_team:gg_" );
	int firstG = -1;
	for( const fakeclient::Pic &p : Pics() )
		if( p.y == 10 && CharOf( p ) == 'g' ) {
			firstG = p.x;
			break;
		}
	EXPECT_EQ( firstG, 8 + 80 ) << "the text starts after \"say_team: \"";
	int cursor = -1;
	for( const fakeclient::Pic &p : Pics() )
		if( p.y == 10 && CharOf( p ) == '_' )
			cursor = p.x;
	EXPECT_EQ( cursor, 8 + 80 + 16 ) << "the cursor after the text";

	// a line longer than the screen scrolls; at its start again it is drawn from its first letter
	for( int i = 0; i < 100; i++ )
		Con_MessageCharEvent( 'a' + i % 26 );
	Pics().clear();
	Con_DrawNotify();
	EXPECT_EQ( TextAt( 10 ).substr( 0, 13 ), "say_team:lmno" ) << "scrolled to keep the cursor in view";
	Con_MessageKeyDown( K_HOME );
	Pics().clear();
	Con_DrawNotify();
	EXPECT_EQ( TextAt( 10 ).substr( 0, 13 ), "say_team:ggab" );
	for( const fakeclient::Pic &p : Pics() )
		if( p.y == 10 && p.x < 8 + 80 ) {
			EXPECT_LT( p.x, 8 + 72 ) << "only the prompt left of the text";
		}
}

}  // namespace
