// Measuring and drawing colour-coded UTF-8 strings against a recording 2D picture call: widths,
// byte counts, alignment, clipping, colours and missing glyphs.
#include "support/client_fixture.h"

namespace {

// Measures and draws strings with the console font and reads back the quads recorded. The test
// font has cells of 8 x 10 pixels, 16 to a row, beginning with code point 32: the letter a (97) is
// cell 65, thus column 1 of row 4, at pixel 8, 40 of the sheet. The expected texture coordinates
// are worked out that way. Pictures pile up over several draw calls, so an index into Pics counts
// from the last clear.
class Strings : public ClientFixture {
protected:
	void SetUp() override {
		ClientFixture::SetUp();
		StartConsoleMedia(); // the 8 x 10 test font on a 128 x 64 sheet
		font_ = cls.fontSystemSmall;
		fakeclient::Pics().clear();
	}
	static std::vector<fakeclient::Pic> &Pics() { return fakeclient::Pics(); }
	mufont_t *font_ = nullptr;
};

TEST_F( Strings, WidthsLeaveOutColourCodesAndStopAtALineFeed ) {
	EXPECT_EQ( SCR_strWidth( "abc", font_, 0 ), 24u );
	EXPECT_EQ( SCR_strWidth( "a^1bc", font_, 0 ), 24u );
	EXPECT_EQ( SCR_strWidth( "a^^b", font_, 0 ), 24u ) << "a doubled caret is one caret";
	EXPECT_EQ( SCR_strWidth( "ab\ncdef", font_, 0 ), 16u );
	EXPECT_EQ( SCR_strWidth( "abcdef", font_, 2 ), 16u ) << "a byte limit";
	EXPECT_EQ( SCR_strWidth( "a\tb", font_, 0 ), 16u ) << "control characters take no room";
	// Three bytes that encode one code point, so the width is one glyph of 8 and not three.
	EXPECT_EQ( SCR_strWidth( "\xe2\x82\xac", font_, 0 ), 8u ) << "a lacking code point measures as glyph 127";
	EXPECT_EQ( SCR_strWidth( nullptr, font_, 0 ), 0u );
	EXPECT_EQ( SCR_strWidth( "ab", nullptr, 0 ), 16u ) << "no font: the console font";
	EXPECT_EQ( SCR_strHeight( nullptr ), 10u );
}

TEST_F( Strings, ByteCountsForAWidth ) {
	EXPECT_EQ( SCR_StrlenForWidth( "ab\ncd", font_, 0 ), 3u ) << "the line feed counts";
	// A width of 0 means no limit. With the line feed counted, the result is the offset at which
	// the next line starts.
	EXPECT_EQ( SCR_StrlenForWidth( "abcd", font_, 20 ), 2u );
	// Only whole glyphs count: 20 pixels hold two of 8, while the third ends exactly at 24 and
	// still fits.
	EXPECT_EQ( SCR_StrlenForWidth( "abcd", font_, 24 ), 3u );
	// Two bytes for the code, which has no width, and two for a and b.
	EXPECT_EQ( SCR_StrlenForWidth( "^2abcd", font_, 16 ), 4u ) << "colour codes are counted in the bytes";
	EXPECT_EQ( SCR_StrlenForWidth( nullptr, font_, 16 ), 0u );
}

TEST_F( Strings, AlignmentMovesTheStringByItsSize ) {
	struct Case {
		int align, x, y;
	};
	// "abc" measures 24 x 10. Centring takes off half of each, giving 88 and 95; right and bottom
	// take off all of it, giving 76 and 90.
	static const Case cases[] = { { ALIGN_LEFT_TOP, 100, 100 }, { ALIGN_CENTER_MIDDLE, 88, 95 }, { ALIGN_RIGHT_BOTTOM, 76, 90 },
		{ ALIGN_RIGHT_TOP, 76, 100 }, { ALIGN_LEFT_BOTTOM, 100, 90 } };
	for( const Case &c : cases ) {
		Pics().clear();
		SCR_DrawString( 100, 100, c.align, "abc", font_, colorWhite );
		ASSERT_EQ( Pics().size(), 3u ) << c.align;
		EXPECT_EQ( Pics()[0].x, c.x ) << c.align;
		EXPECT_EQ( Pics()[0].y, c.y ) << c.align;
		EXPECT_EQ( Pics()[2].x, c.x + 16 ) << c.align;
	}
}

TEST_F( Strings, GlyphsAreQuadsOfTheSheetInTheCurrentColour ) {
	const vec4_t halfWhite = { 1, 1, 1, 0.5f };
	SCR_DrawString( 0, 0, ALIGN_LEFT_TOP, "a ^1b", font_, halfWhite );
	ASSERT_EQ( Pics().size(), 2u ) << "the space advances without a quad";
	const fakeclient::Pic &a = Pics()[0], &b = Pics()[1];
	EXPECT_EQ( a.shader, fakeclient::ShaderFor( "fonts/bitstream_10.tga" ) );
	EXPECT_EQ( a.w, 8 );
	EXPECT_EQ( a.h, 10 );
	// Column 65 % 16 = 1 gives 8 / 128, and below, row 65 / 16 = 4 gives 40 / 64.
	EXPECT_FLOAT_EQ( a.s1, ( 97 - 32 ) % 16 * 8 / 128.0f );
	EXPECT_FLOAT_EQ( a.t1, ( 97 - 32 ) / 16 * 10 / 64.0f );
	// a fills 0 to 7 and the space 8 to 15; the colour code in between moves nothing.
	EXPECT_EQ( b.x, 16 );
	EXPECT_FLOAT_EQ( b.color[0], color_table[1][0] );
	EXPECT_FLOAT_EQ( b.color[1], color_table[1][1] );
	EXPECT_FLOAT_EQ( b.color[2], color_table[1][2] );
	EXPECT_FLOAT_EQ( b.color[3], 0.5f ) << "a colour code keeps the alpha";
	EXPECT_FLOAT_EQ( a.color[3], 0.5f );

	Pics().clear();
	SCR_DrawString( 0, 0, ALIGN_LEFT_TOP, "\xe2\x82\xac", font_, colorWhite );
	ASSERT_EQ( Pics().size(), 1u );
	// The question mark is cell 31, in column 15, so its left edge is 120 / 128.
	EXPECT_FLOAT_EQ( Pics()[0].s1, ( '?' - 32 ) % 16 * 8 / 128.0f ) << "glyph 127, the question mark";
}

TEST_F( Strings, StringsOffTheScreenAreNotDrawn ) {
	// These four lie just outside each edge of the 640 x 480 screen: at -8 a glyph 8 wide ends
	// where the screen begins.
	SCR_DrawString( 640, 0, ALIGN_LEFT_TOP, "a", font_, colorWhite );
	SCR_DrawString( -8, 0, ALIGN_LEFT_TOP, "a", font_, colorWhite );
	SCR_DrawString( 0, -10, ALIGN_LEFT_TOP, "a", font_, colorWhite );
	SCR_DrawString( 0, 480, ALIGN_LEFT_TOP, "a", font_, colorWhite );
	SCR_DrawString( 0, 0, ALIGN_LEFT_TOP, "", font_, colorWhite );
	EXPECT_TRUE( Pics().empty() );
	// One pixel of the glyph is left in each direction, and that is enough for it to be drawn.
	SCR_DrawString( -7, -9, ALIGN_LEFT_TOP, "a", font_, colorWhite );
	EXPECT_EQ( Pics().size(), 1u ) << "partly on the screen";
}

TEST_F( Strings, ALimitedWidthReturnsTheBytesDrawn ) {
	EXPECT_EQ( SCR_DrawStringWidth( 0, 0, ALIGN_LEFT_TOP, "abcdef", 20, font_, colorWhite ), 2u );
	EXPECT_EQ( Pics().size(), 2u );
	Pics().clear();
	EXPECT_EQ( SCR_DrawStringWidth( 100, 0, ALIGN_RIGHT_TOP, "abcdef", 20, font_, colorWhite ), 2u );
	// The whole string would be 48 wide, so the limit of 20 is used: 100 - 20. The two glyphs
	// drawn take only 16 and do not reach the right edge.
	EXPECT_EQ( Pics()[0].x, 80 ) << "aligned by the limit, the smaller width";
	EXPECT_EQ( SCR_DrawStringWidth( 0, 0, ALIGN_LEFT_TOP, "ab\ncd", 0, font_, colorWhite ), 3u );
	// The cast makes a huge unsigned number, which must not be mistaken for a width to align by or
	// to stop at.
	EXPECT_EQ( SCR_DrawStringWidth( 0, 0, ALIGN_LEFT_TOP, "abc", (size_t)-5, font_, colorWhite ), 3u )
		<< "a negative limit is no limit";
	EXPECT_EQ( SCR_DrawStringWidth( 0, 0, ALIGN_LEFT_TOP, nullptr, 0, font_, colorWhite ), 0u );
}

TEST_F( Strings, ClampedStringsCutGlyphsAndTheirTexture ) {
	// The rectangle starts at 5 and a covers 2 to 10, so 3 pixels go from its left side, and the
	// texture's left edge moves by the same 3.
	SCR_DrawClampString( 2, 0, "ab", 5, 0, 640, 480, font_, colorWhite );
	ASSERT_EQ( Pics().size(), 2u );
	const fakeclient::Pic &a = Pics()[0];
	EXPECT_EQ( a.x, 5 );
	EXPECT_EQ( a.w, 5 );
	EXPECT_FLOAT_EQ( a.s1, ( 97 - 32 ) % 16 * 8 / 128.0f + 3 / 128.0f );
	EXPECT_EQ( Pics()[1].x, 10 );

	Pics().clear();
	// The glyphs cover rows 5 to 15 and the rectangle 8 to 12, so 3 rows go at the top and 3 at
	// the bottom. b covers columns 8 to 16 and keeps the 4 before 12.
	SCR_DrawClampString( 0, 5, "abc", 0, 8, 12, 12, font_, colorWhite );
	ASSERT_EQ( Pics().size(), 2u ) << "c lies past the right edge";
	EXPECT_EQ( Pics()[0].y, 8 );
	EXPECT_EQ( Pics()[0].h, 10 - 3 - 3 );
	EXPECT_FLOAT_EQ( Pics()[0].t1, ( ( 97 - 32 ) / 16 * 10 + 3 ) / 64.0f );
	EXPECT_EQ( Pics()[1].w, 4 );
	EXPECT_FLOAT_EQ( Pics()[1].s2, ( ( 98 - 32 ) % 16 * 8 + 4 ) / 128.0f );

	Pics().clear();
	// Here the right and lower limits lie before the left and upper ones.
	SCR_DrawClampString( 0, 0, "a", 10, 10, 5, 5, font_, colorWhite );
	SCR_DrawClampString( 700, 0, "a", 0, 0, 9999, 9999, font_, colorWhite );
	EXPECT_TRUE( Pics().empty() ) << "an empty rectangle, a start past the screen";
}

TEST_F( Strings, SingleGlyphsAndFilledRectangles ) {
	// Neither call may add a picture: a space has no quad, and a glyph 10 high at -10 ends above
	// the screen.
	SCR_DrawRawChar( 3, 4, ' ', font_, colorWhite );
	SCR_DrawRawChar( 3, -10, 'a', font_, colorWhite );
	EXPECT_TRUE( Pics().empty() );
	SCR_DrawRawChar( 3, 4, 'a', nullptr, colorWhite );
	ASSERT_EQ( Pics().size(), 1u );
	EXPECT_EQ( Pics()[0].h, 10 );
	SCR_DrawFillRect( 1, 2, 3, 4, colorRed );
	// Index 1 because the glyph before it was not cleared. The whole white picture is stretched
	// over the rectangle, so only the colour shows.
	EXPECT_EQ( Pics()[1].shader, cls.whiteShader );
	EXPECT_FLOAT_EQ( Pics()[1].s2, 1.0f );
	EXPECT_FLOAT_EQ( Pics()[1].t2, 1.0f );
	SCR_DrawString( 0, 0, ALIGN_LEFT_TOP, "a", nullptr, colorWhite );
	EXPECT_EQ( Pics().size(), 3u ) << "no font: the console font";
	EXPECT_EQ( Pics()[1].h, 4 );
}

}  // namespace
