// Base64 in the URL-safe alphabet: known texts, padding, round trips, skipped characters and
// refused lengths.
#include <gtest/gtest.h>

#include <string>

#include "qcommon/net/base64.h"
#include "qcommon/qcommon.h"

// Checks the encoder and decoder through two helpers that copy the results into strings and free
// them. The memory system is started for each test because the results are released with Mem_Free.
// Decode turns a null result into a text, so refused input can stand in the same table as decoded
// bytes.
class Base64 : public ::testing::Test {
protected:
	void SetUp() override { Memory_Init(); }
	void TearDown() override { Memory_Shutdown(); }

	static std::string Encode( const std::string &in, size_t *len = nullptr ) {
		char *out = base64_encode( (const unsigned char *)in.data(), in.size(), len );
		std::string s = out ? out : "(null)";
		Mem_Free( out );
		return s;
	}
	// "(null)" when decoding fails.
	static std::string Decode( const std::string &in ) {
		// This odd start value reveals whether a failed decode has written to the length.
		size_t len = 12345;
		unsigned char *out = base64_decode( (const unsigned char *)in.data(), in.size(), &len );
		if( !out )
			return len == 12345 ? "(null)" : "(null, length touched)";
		EXPECT_EQ( out[len], 0 ) << "the result is followed by a zero byte";
		// The length is passed on because decoded data may contain zero bytes.
		std::string s( (const char *)out, len );
		Mem_Free( out );
		return s;
	}
};

TEST_F( Base64, EncodesWithTheUrlSafeAlphabetAndPadding ) {
	struct Case { std::string in, out; };
	// The bytes fb ff split into the six-bit values 62, 63 and 60, which are "-", "_" and "8"; one
	// pad fills the group.
	const Case cases[] = {
		{ "", "" },
		{ "abc", "YWJj" },
		{ "ab", "YWI=" },
		{ "a", "YQ==" },
		{ "\xfb\xff", "-_8=" },
		{ "\xfb\xef\xbe", "----" },
		{ "\xff\xff\xff", "____" },
		{ std::string( "\0\0\0", 3 ), "AAAA" },
	};
	for( const Case &c : cases ) {
		size_t len = 99;
		EXPECT_EQ( Encode( c.in, &len ), c.out );
		EXPECT_EQ( len, c.out.size() );
	}
}

TEST_F( Base64, DecodesSkippingStrangersAndRefusesPartialGroups ) {
	struct Case { const char *what; std::string in, out; };
	// Skipping comes before grouping: "+/8=" shrinks to "8=", a partial group, and is refused.
	const Case cases[] = {
		{ "plain", "YWJj", "abc" },
		{ "one pad", "YWI=", "ab" },
		{ "two pads", "YQ==", "a" },
		{ "safe alphabet", "-_8=", "\xfb\xff" },
		{ "line breaks and spaces skipped", "YW\r\nJj Y Q = =", "abca" },
		{ "three characters", "YWJ", "(null)" },
		{ "five characters", "YWJjY", "(null)" },
		{ "standard alphabet characters are absent", "+/8=", "(null)" },
		{ "empty", "", "" },
		{ "pad inside decodes as zero", "A=AA", std::string( "\0\0\0", 3 ) },
	};
	for( const Case &c : cases )
		EXPECT_EQ( Decode( c.in ), c.out ) << c.what;
}

TEST_F( Base64, RoundTripsEveryByteValueAtEveryTailLength ) {
	std::string all;
	for( int i = 0; i < 256; i++ )
		all.push_back( (char)i );
	// These lengths leave 1, 2, 0 and 1 bytes after the last full group of three; only 256
	// includes the byte 255.
	for( size_t len : { 253, 254, 255, 256 } ) {
		const std::string in = all.substr( 0, len );
		const std::string coded = Encode( in );
		EXPECT_EQ( coded.find_first_of( "+/" ), std::string::npos );
		EXPECT_EQ( Decode( coded ), in ) << len;
	}
}
