// The client's screen in a real window: the back-quote typed through SDL drops the console, a
// command typed and entered shows in it as the font draws it, and a video restart comes back
// to the same picture. The reference is the shipped pixel font itself, placed where the
// console puts its rows.
#include "support/client_window_env.h"
#include "client/console/cl_console_local.h"

namespace {

class ScreenGL : public ClientWindow {
protected:
	// The share of the text's cells whose brightness disagrees with the font's bitmap.
	static float TextMismatch( const std::vector<RefPixel> &frame, int width, int x, int y, const std::string &text ) {
		const testsupport::ShippedFont &font = testsupport::kShippedFonts[0];
		int wrong = 0, all = 0;
		for( size_t i = 0; i < text.size(); i++ ) {
			const testsupport::PixelGlyph *glyph = nullptr;
			for( const testsupport::PixelGlyph &g : testsupport::kPixelGlyphs )
				if( g.c == text[i] )
					glyph = &g;
			for( int gy = 0; gy < font.cellHeight; gy++ )
				for( int gx = 0; gx < font.cellWidth; gx++ ) {
					const bool set = glyph && gx < testsupport::kPixelGlyphWidth && gy < testsupport::kPixelGlyphRows &&
						testsupport::PixelGlyphSet( *glyph, gx, gy );
					const RefPixel &p = frame[(size_t)( y + gy ) * width + x + (int)i * font.cellWidth + gx];
					const bool lit = p.r + p.g + p.b > 3 * 160;
					wrong += set != lit;
					all++;
				}
		}
		return (float)wrong / (float)all;
	}
};

TEST_F( ScreenGL, TypedTextShowsInTheDroppedConsole ) {
	cls.state = CLSTATE_DISCONNECTED;
	Start( "0" ); // 320 x 240
	ASSERT_EQ( viddef.width, 320 );
	ASSERT_NE( cls.fontSystemSmall, nullptr );
	EXPECT_EQ( cls.key_dest, KEYDEST_MENU );
	Run( "clear\n" );

	PushKey( '`', '`' );
	Frame();
	EXPECT_EQ( cls.key_dest, KEYDEST_CONSOLE );
	PushText( "echo hi" );
	PushKey( SDLK_RETURN, 13 );
	std::vector<RefPixel> frame;
	for( int i = 0; i < 20; i++ )
		frame = Frame();
	ASSERT_EQ( frame.size(), 320u * 240u );
	EXPECT_FLOAT_EQ( scr_con_current, 0.5f );

	// 120 pixels dropped, rows of 10: the input line at 96, the newest line above it
	EXPECT_LT( TextMismatch( frame, 320, 8, 86, "hi" ), 0.03f );
	EXPECT_LT( TextMismatch( frame, 320, 8, 76, "]echo hi" ), 0.03f );
	EXPECT_LT( TextMismatch( frame, 320, 8, 96, "]" ), 0.03f ) << "the empty input line";
	const RefPixel bar = frame[119 * 320 + 160];
	EXPECT_TRUE( bar.r > 200 && bar.g < 60 && bar.b < 60 ) << "the red bar at the bottom edge";
	const RefPixel below = frame[200 * 320 + 160];
	EXPECT_LT( below.r + below.g + below.b, 3 * 40 ) << "nothing under the console while the menu draws nothing";

	Run( "vid_restart\n" );
	VID_CheckChanges();
	EXPECT_NE( cls.fontSystemSmall, nullptr ) << "the media came back";
	cls.key_dest = KEYDEST_CONSOLE;
	scr_con_current = 0.5f;
	Run( "clear\n" );
	Con_Print( "back\n" );
	frame = Frame( 0 );
	ASSERT_EQ( frame.size(), 320u * 240u );
	EXPECT_LT( TextMismatch( frame, 320, 8, 86, "back" ), 0.03f ) << "after the restart";
}

}  // namespace
