// Token parser and script compressor: the cases that every text format relies on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gameshared/q_shared.h"

namespace {

// The tests feed short texts to COM_ParseExt2 and COM_Compress and compare the results with
// tables. One parser call gives one Token: a copy of the returned text, and whether the cursor was
// null afterwards. That flag tells two empty tokens apart: with a null cursor the text has ended,
// with a live one the parser met a line break or a pair of empty quotes.
struct Token { std::string text; bool cursorNull; };

// Runs the parser until it has returned `count` tokens and reports each with the cursor state.
std::vector<Token> Tokens( const char *text, int count, bool allowLineBreaks, bool stripQuotes = true,
	const char **rest = nullptr ) {
	std::vector<Token> out;
	const char *cursor = text;
	for( int i = 0; i < count; i++ ) {
		const char *token = COM_ParseExt2( &cursor, allowLineBreaks, stripQuotes );
		out.push_back( { token, cursor == nullptr } );
	}
	// This is where the last call left the cursor, so it is null if that call ran off the end.
	if( rest )
		*rest = cursor;
	return out;
}

// The length of the expected list also sets how many calls are made, so a row checks the end of
// the text only if it lists the final empty token with a null cursor.
struct ParseCase {
	const char *what;
	const char *text;
	bool allowLineBreaks;
	bool stripQuotes;
	std::vector<Token> expected;
};

TEST( COM_ParseExt2, TableOfTexts ) {
	const ParseCase cases[] = {
		{ "blanks then two words", "  foo bar", true, true, { { "foo", false }, { "bar", false }, { "", true } } },
		{ "line break stops", "a\nb", false, true, { { "a", false }, { "", false }, { "b", false } } },
		{ "line break allowed", "a\nb", true, true, { { "a", false }, { "b", false }, { "", true } } },
		{ "block comment hides line break", "a /* x\ny */ b", false, true, { { "a", false }, { "b", false } } },
		{ "line comment ends on its line feed", "a // x\nb", false, true, { { "a", false }, { "", false } } },
		{ "slashes inside a word", "a//b", true, true, { { "a//b", false }, { "", true } } },
		{ "quotes inside a word", "x\"y\"", true, true, { { "x\"y\"", false }, { "", true } } },
		{ "quoted string with blank", "\"hello world\" next", true, true,
			{ { "hello world", false }, { "next", false }, { "", true } } },
		{ "comment markers inside quotes", "\"a // b /* c\"", true, true, { { "a // b /* c", false } } },
		{ "unclosed quote", "\"abc", true, true, { { "abc", false }, { "", true } } },
		{ "empty quotes", "\"\" x", true, true, { { "", false }, { "x", false } } },
		{ "quotes kept", "\"a b\" c", true, false, { { "\"a b\"", false }, { "c", false } } },
		{ "closing quote added", "\"ab", true, false, { { "\"ab\"", false }, { "", true } } },
		{ "unclosed block comment", "a /* x", true, true, { { "a", false }, { "", true } } },
		{ "only blanks", " \t\r\n ", true, true, { { "", true } } },
		{ "high bytes are token characters", "\xC3\xA9t\xC3\xA9 x", true, true, { { "\xC3\xA9t\xC3\xA9", false } } },
	};
	for( const ParseCase &c : cases ) {
		std::vector<Token> got = Tokens( c.text, (int)c.expected.size(), c.allowLineBreaks, c.stripQuotes );
		// Tokens returned exactly this many entries, so the index is valid for both lists.
		for( size_t i = 0; i < c.expected.size(); i++ ) {
			EXPECT_EQ( got[i].text, c.expected[i].text ) << c.what << ", token " << i;
			EXPECT_EQ( got[i].cursorNull, c.expected[i].cursorNull ) << c.what << ", token " << i;
		}
	}
}

TEST( COM_ParseExt2, StopsAtLineBreakWithCursorOnNextLine ) {
	const char *rest = nullptr;
	// The first call returns "a". The second skips the comment, stops at the line feed with an
	// empty token and steps over it, so a third call would read "b".
	Tokens( "a // x\nb", 2, false, true, &rest );
	ASSERT_NE( rest, nullptr );
	EXPECT_STREQ( rest, "b" );
}

TEST( COM_ParseExt2, OverlongTokensComeBackEmptyAndAreSkipped ) {
	// 1023 characters is the longest token returned; 1024 and 3000 give an empty one. The parser
	// still has to pass the whole word, or its tail would come back in place of "next".
	for( size_t len : { size_t( 1023 ), size_t( 1024 ), size_t( 3000 ) } ) {
		std::string text = std::string( len, 'x' ) + " next";
		std::vector<Token> got = Tokens( text.c_str(), 2, true );
		EXPECT_EQ( got[0].text, len < 1024 ? std::string( len, 'x' ) : "" ) << len;
		EXPECT_EQ( got[1].text, "next" ) << len;
	}
	// Quotes kept count towards the limit: 1022 characters and two quotes make 1024.
	std::string quoted = "\"" + std::string( 1022, 'q' ) + "\" next";
	std::vector<Token> got = Tokens( quoted.c_str(), 2, true, false );
	EXPECT_EQ( got[0].text, "" );
	EXPECT_EQ( got[1].text, "next" );
}

TEST( COM_ParseExt2, NullCursorStaysNull ) {
	const char *cursor = nullptr;
	// The result has to be an empty string and not a null pointer, so a caller may compare it
	// without a check even after the end.
	EXPECT_STREQ( COM_ParseExt2( &cursor, true, true ), "" );
	EXPECT_EQ( cursor, nullptr );
}

TEST( COM_Compress, TableOfTexts ) {
	struct { const char *in, *out; } cases[] = {
		{ "a  \t b", "a b" },
		{ "a \r\n\n  b", "a\nb" },
		{ "a/*x*/b", "ab" },
		{ "abc//x\ny", "abc\ny" },
		{ "/*/x", "x" },
		{ "x /* never closed", "x" },
		{ "say \"a  // b\"  c", "say \"a  // b\" c" },
		{ "a b \r\n \t", "a b" },
		{ "", "" },
	};
	for( const auto &c : cases ) {
		char buf[128];
		// Compression works in place, so each literal is first copied into a writable buffer.
		Q_strncpyz( buf, c.in, sizeof( buf ) );
		int len = COM_Compress( buf );
		EXPECT_STREQ( buf, c.out ) << c.in;
		EXPECT_EQ( len, (int)strlen( c.out ) ) << c.in;
	}
}

} // namespace
