// Colour codes and UTF-8: readers, strip and tidy operations, terminators, packed colours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gameshared/q_shared.h"

namespace {

// Runs the colour-code and UTF-8 helpers over tables of short literal strings. The readers take
// the address of a text pointer and advance it past what they consume, so those tests check the
// position as well as the decoded value. The functions that strip, tidy or terminate text are
// checked by the string they produce. The encoder is checked against fixed bytes and then by
// reading its output back with the UTF-8 reader.
TEST( Q_GrabCharFromColorString, ReadsCodesCaretsAndCharacters ) {
	struct Unit { int kind; int value; };
	// A doubled caret is one literal caret. A caret before a non-digit, or at the end of the text,
	// stands for itself, and the character after it is read separately. Reading again at the end
	// keeps returning GRABCHAR_END.
	struct { const char *text; std::vector<Unit> units; } cases[] = {
		{ "^1a^^b^x", { { GRABCHAR_COLOR, 1 }, { GRABCHAR_CHAR, 'a' }, { GRABCHAR_CHAR, '^' }, { GRABCHAR_CHAR, 'b' },
			{ GRABCHAR_CHAR, '^' }, { GRABCHAR_CHAR, 'x' }, { GRABCHAR_END, 0 } } },
		{ "ab^", { { GRABCHAR_CHAR, 'a' }, { GRABCHAR_CHAR, 'b' }, { GRABCHAR_CHAR, '^' }, { GRABCHAR_END, 0 } } },
		{ "", { { GRABCHAR_END, 0 }, { GRABCHAR_END, 0 } } },
	};
	for( const auto &c : cases ) {
		const char *p = c.text;
		for( size_t i = 0; i < c.units.size(); i++ ) {
			// Starting from 'z' shows that reaching the end stores 0 in ch, since the expected
			// value of the GRABCHAR_END units is 0.
			char ch = 'z';
			int color = -1;
			int kind = Q_GrabCharFromColorString( &p, &ch, &color );
			ASSERT_EQ( kind, c.units[i].kind ) << c.text << " unit " << i;
			EXPECT_EQ( kind == GRABCHAR_COLOR ? color : ch, c.units[i].value ) << c.text << " unit " << i;
		}
		EXPECT_EQ( *p, 0 ) << c.text;
	}
}

TEST( Q_GrabWCharFromUtf8String, DecodesAndRefusesMalformedSequences ) {
	// Valid bytes C3 A9 decode as (3 << 6) + 0x29 = 0xE9. A malformed sequence gives a single '?'
	// and consumes only its lead and continuation bytes, so in "\xC3x" the x is left for the next
	// read. Four-byte sequences are refused as a unit, and the F0 row with five continuation bytes
	// stops after 5 of its 6 bytes.
	struct { const char *bytes; wchar_q wc; int moved; } cases[] = {
		{ "a", 'a', 1 },
		{ "\xC3\xA9", 0xE9, 2 },
		{ "\xC0\x80", '?', 2 },          // overlong
		{ "\xC3x", '?', 1 },
		{ "\xE2\x82\xAC", 0x20AC, 3 },
		{ "\xE0\x80\x80", '?', 3 },      // overlong
		{ "\xE2\x82x", '?', 2 },
		{ "\xE2x", '?', 1 },
		{ "\xF0\x9F\x98\x80", '?', 4 },
		{ "\xF0\x80\x80\x80\x80\x80", '?', 5 },
		{ "\x80", '?', 1 },
		{ "\xFF", '?', 1 },
		{ "", 0, 0 },
	};
	for( const auto &c : cases ) {
		const char *p = c.bytes;
		EXPECT_EQ( Q_GrabWCharFromUtf8String( &p ), c.wc ) << (const void *)c.bytes;
		EXPECT_EQ( p - c.bytes, c.moved ) << c.wc;
	}
}

TEST( Q_GrabWCharFromColorString, ReadsCodesOverUtf8 ) {
	// Of the three carets at the end, the first two form one literal caret and the last stands for
	// itself.
	const char *p = "^2\xC3\xA9^^^";
	wchar_q wc;
	int color = -1;
	EXPECT_EQ( Q_GrabWCharFromColorString( &p, &wc, &color ), GRABCHAR_COLOR );
	EXPECT_EQ( color, 2 );
	EXPECT_EQ( Q_GrabWCharFromColorString( &p, &wc, &color ), GRABCHAR_CHAR );
	EXPECT_EQ( wc, 0xE9u );
	// The colour pointer may be null here, as the remaining units are characters and carry no
	// colour.
	EXPECT_EQ( Q_GrabWCharFromColorString( &p, &wc, nullptr ), GRABCHAR_CHAR );
	EXPECT_EQ( wc, (wchar_q)'^' );
	EXPECT_EQ( Q_GrabWCharFromColorString( &p, &wc, nullptr ), GRABCHAR_CHAR );
	EXPECT_EQ( wc, (wchar_q)'^' );
	EXPECT_EQ( Q_GrabWCharFromColorString( &p, &wc, nullptr ), GRABCHAR_END );
}

TEST( COM_RemoveColorTokensExt, StripsCodes ) {
	EXPECT_STREQ( COM_RemoveColorTokensExt( "^1Hello ^^ ^7World", false ), "Hello ^ World" );
	// With true, literal carets stay doubled, so the result still reads as the same text if parsed
	// for colours again. A lone caret at the end is doubled for the same reason.
	EXPECT_STREQ( COM_RemoveColorTokensExt( "^1Hello ^^ ^7World", true ), "Hello ^^ World" );
	EXPECT_STREQ( COM_RemoveColorTokensExt( "a^", true ), "a^^" );
	std::string longText( 3000, 'x' );
	// Long input is cut to 1023 characters.
	EXPECT_EQ( strlen( COM_RemoveColorTokensExt( longText.c_str(), false ) ), 1023u );
}

TEST( COM_SanitizeColorString, DropsRedundantCodes ) {
	// A code is written only when a visible character needs it. In the first row ^1 is replaced by
	// ^2 before any character, the second ^2 changes nothing, and ^3 waits past the space until c.
	// The count covers characters, not codes, and ^^ counts as one. With 3 bytes of room, "a^^b"
	// stops at "a", because half of an escaped caret would be left otherwise.
	struct { const char *in; int bufsize, maxchars, start; const char *out; int count; } cases[] = {
		{ "^1^2a ^2b^3 c", 64, -1, 7, "^2a b ^3c", 5 },
		{ "^7abc", 64, -1, 7, "abc", 3 },
		{ "^1abc", 4, -1, 7, "^1a", 1 },
		{ "abcdef", 64, 3, 7, "abc", 3 },
		{ "a^^b", 64, -1, 7, "a^^b", 3 },
		{ "a^^b", 3, -1, 7, "a", 1 },
	};
	for( const auto &c : cases ) {
		char buf[64];
		EXPECT_EQ( COM_SanitizeColorString( c.in, buf, c.bufsize, c.maxchars, c.start ), c.count ) << c.in;
		EXPECT_STREQ( buf, c.out ) << c.in;
	}
}

TEST( Q_ColorStringTerminator, EndsTextInTheRequestedColour ) {
	// Text ending in an open caret needs another one first: "abc^" plus "^^2" reads as a literal
	// caret followed by ^2. In "abc^^" the caret is already closed, so "^2" is enough. Text
	// without codes counts as colour 7.
	struct { const char *text; int color; const char *suffix; } cases[] = {
		{ "^3abc", 3, "" }, { "^3abc", 7, "^7" }, { "abc^", 2, "^^2" }, { "abc", 7, "" },
		{ "abc^^", 2, "^2" }, { "", 1, "^1" },
	};
	for( const auto &c : cases )
		EXPECT_STREQ( Q_ColorStringTerminator( c.text, c.color ), c.suffix ) << c.text << " " << c.color;
}

TEST( COM_RemoveJunkChars, KeepsLettersDigitsAndTranslatesBrackets ) {
	// Angle brackets become parentheses, the dot and the slash become underscores, and the space
	// is dropped.
	EXPECT_STREQ( COM_RemoveJunkChars( "my<map>.a1/x y" ), "my(map)_a1_xy" );
	EXPECT_STREQ( COM_RemoveJunkChars( "[a]{b}_" ), "(a)(b)_" );
	EXPECT_STREQ( COM_RemoveJunkChars( nullptr ), "" );
}

TEST( PlayerColor, ReadAndValidate ) {
	// Red is the low byte: 255 + 128 * 256 = 33023. Fewer than three numbers, or a negative one,
	// give -1.
	EXPECT_EQ( COM_ReadColorRGBString( "255 128 0" ), 33023 );
	EXPECT_EQ( COM_ReadColorRGBString( "1 2" ), -1 );
	EXPECT_EQ( COM_ReadColorRGBString( "" ), -1 );
	EXPECT_EQ( COM_ReadColorRGBString( nullptr ), -1 );
	EXPECT_EQ( COM_ReadColorRGBString( "-1 0 0" ), -1 );

	// Colours that are too dark get 128 added to each channel, so 120, 120, 0 becomes 248, 248,
	// 128. The total alone does not decide: a single 200 is kept although 120 + 120 is raised.
	struct { int in, out; } cases[] = {
		{ COLOR_RGB( 0, 0, 0 ), COLOR_RGB( 128, 128, 128 ) },
		{ COLOR_RGB( 200, 0, 0 ), COLOR_RGB( 200, 0, 0 ) },
		{ COLOR_RGB( 120, 120, 0 ), COLOR_RGB( 248, 248, 128 ) },
		{ COLOR_RGB( 130, 130, 0 ), COLOR_RGB( 130, 130, 0 ) }, // red and green sum to 260
	};
	for( const auto &c : cases )
		EXPECT_EQ( COM_ValidatePlayerColor( c.in ), c.out ) << c.in;
}

TEST( Utf8, EncodeAndSync ) {
	struct { wchar_q wc; const char *bytes; } cases[] = {
		{ 'A', "A" }, { 0xE9, "\xC3\xA9" }, { 0x7FF, "\xDF\xBF" }, { 0x20AC, "\xE2\x82\xAC" }, { 0x10000, "?" },
	};
	for( const auto &c : cases ) {
		EXPECT_STREQ( Q_WCharToUtf8( c.wc ), c.bytes ) << c.wc;
		const char *p = c.bytes;
		// The encoder writes "?" above 0xFFFF, which cannot be read back as the original value.
		if( c.wc <= 0xFFFF ) {
			EXPECT_EQ( Q_GrabWCharFromUtf8String( &p ), c.wc ) << "round trip " << c.wc;
		}
	}
	// The literal is split because b is a hex digit and would otherwise be taken into the \xA9
	// escape. Offset 2 falls inside the two-byte character at 1, so syncing goes back to 1 or
	// forward to 3.
	const char text[] = "a\xC3\xA9" "b";
	EXPECT_EQ( Q_Utf8SyncPos( text, 2, 0 ), 1u );
	EXPECT_EQ( Q_Utf8SyncPos( text, 2, 1 ), 3u );
	// Without a lead byte, the backward search stops at the start of the text, and the forward one
	// below stops at its terminator.
	EXPECT_EQ( Q_Utf8SyncPos( "\x80\x80", 1, 0 ), 0u );
	EXPECT_EQ( Q_Utf8SyncPos( "a\x80", 1, 1 ), 2u );
}

} // namespace
