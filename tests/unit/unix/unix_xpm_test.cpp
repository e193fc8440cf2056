// The XPM icon parser: a table of icons and the arrays they give, and headers it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qcommon/qcommon.h"
#include "support/console_core.h"
#include "unix/sys_xpm.h"

namespace {

// Gives the icon parser tables of text lines and compares the integer arrays it returns. Parse
// copies a result into a vector and frees the original, with an empty vector standing for a
// refused icon. That is unambiguous, because a parsed icon has at least its two size values. The
// console core has to run around each test.
class XpmIcon : public ::testing::Test {
protected:
	void SetUp() override { testsupport::StartConsoleCore(); }
	void TearDown() override { testsupport::StopConsoleCore(); }

	// The parsed array, or {} for none.
	static std::vector<uint32_t> Parse( const std::vector<std::string> &lines ) {
		std::vector<const char *> ptrs;
		for( const std::string &l : lines )
			ptrs.push_back( l.c_str() );
		int *icon = parse_xpm_icon( (int)ptrs.size(), ptrs.data() );
		if( !icon )
			return {};
		// The array starts with height and width, followed by one value for each pixel: the header
		// "2 1 2 1" gives 1, 2 and two pixels, four values in all.
		std::vector<uint32_t> out( (size_t)icon[0] * (size_t)icon[1] + 2 );
		for( size_t i = 0; i < out.size(); i++ )
			out[i] = (uint32_t)icon[i];
		Mem_Free( icon );
		return out;
	}
};

TEST_F( XpmIcon, IconsBecomeSizeAndPixels ) {
	struct Case {
		const char *what;
		std::vector<std::string> lines;
		std::vector<uint32_t> pixels;
	};
	// Pixels are 0xAARRGGBB, opaque for a hex colour and 0 for a transparent one. An unknown
	// symbol takes up no pixel: "azb" stores a, then b, and the third place stays 0. Only the
	// digits 0-9 and A-F count, so "#ffAAzz" becomes 00AA00.
	const Case cases[] = {
		{ "a hex colour and a named one", { "2 1 2 1", "a c #FF0000", "b c None", "ab" }, { 1, 2, 0xFFFF0000, 0 } },
		{ "a symbol missing from the table shifts the pixels", { "3 1 2 1", "a c #00FF00", "b c #0000FF", "azb" },
			{ 1, 3, 0xFF00FF00, 0xFF0000FF, 0 } },
		{ "rows past the height add nothing", { "1 1 1 1", "a c #123456", "a", "a" }, { 1, 1, 0xFF123456 } },
		{ "two characters a pixel, a cut group at the end", { "2 2 2 2", "aa c #ABCDEF", "bb c #010203", "aabbb",
			"bbaa" }, { 2, 2, 0xFFABCDEF, 0xFF010203, 0xFF010203, 0xFFABCDEF } },
		{ "lower-case and foreign hex digits read as 0", { "2 1 2 1", "a c #ffAAzz", "b c #12345G", "ab" },
			{ 1, 2, 0xFF00AA00, 0xFF123450 } },
		{ "a colour line shorter than seven characters is transparent", { "1 1 1 1", "a #FFF", "a" }, { 1, 1, 0 } },
		{ "the first equal symbol wins", { "1 1 2 1", "a c #111111", "a c #222222", "a" }, { 1, 1, 0xFF111111 } },
		{ "a colour line shorter than the symbol", { "2 1 2 3", "x", "yyy c #777777", "yyyx" }, { 1, 2, 0xFF777777, 0 } },
		{ "a header with a hot spot", { "1 1 1 1 0 0", "a c #010101", "a" }, { 1, 1, 0xFF010101 } },
	};
	for( const Case &c : cases )
		EXPECT_EQ( Parse( c.lines ), c.pixels ) << c.what;
}

TEST_F( XpmIcon, HeadersOutOfBoundsGiveNoIcon ) {
	const std::string longToken = "1" + std::string( 31, '0' );
	// 65536 * 65536 is 2^32, which wraps to 0 in 32 bits, so a size check on a wrapped product
	// would let that header pass.
	const std::vector<std::string> headers = {
		"0 1 1 1", "1 0 1 1", "1 1 0 1", "1 1 1 0", "-2 1 1 1", "1 1 1", "", "1  1 1 1",
		"65536 65536 1 1", "4097 4097 1 1", "1 1 4194304 2", longToken + " 1 1 1", "x y z w",
	};
	// The colour and pixel lines would suit "1 1 1 1", so the header alone causes the refusal.
	for( const std::string &h : headers )
		EXPECT_TRUE( Parse( { h, "a c #FFFFFF", "a" } ).empty() ) << "\"" << h << "\"";
	// With no lines the count is 0 and the pointer may be null, so the count has to be checked
	// before the header is read.
	EXPECT_TRUE( Parse( {} ).empty() );
	// Missing pixel rows do not shrink the array: it still has 4194304 + 2 values.
	EXPECT_EQ( Parse( { "2048 2048 1 1", "a c #FFFFFF" } ).size(), 2048u * 2048u + 2 ) << "the largest icon";
}

}  // namespace
