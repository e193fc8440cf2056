// Info strings: validation limits, lookups, removal and updates, and refusal of bad input.
#include <gtest/gtest.h>

#include <string>

#include "gameshared/q_shared.h"

namespace {

// Exercises strings of backslash-separated key and value pairs held in buffers of MAX_INFO_STRING
// bytes. Validation is tested first, for whole strings and for single keys and values, followed by
// the operations that look up, remove and set pairs. Setting removes the key's old pair and
// appends the new one, which is why the expected order changes and why a failed set can still
// alter the string. The last test checks that bad input is refused and left as it was.
TEST( Info_Validate, TableOfStrings ) {
	// The two sides of the length limit: 63 characters are accepted and 64 refused, for keys and
	// values alike.
	const std::string key63( 63, 'k' ), key64( 64, 'k' );
	struct { std::string info; bool valid; const char *what; } cases[] = {
		{ "", true, "empty" },
		{ "\\name\\Player", true, "one pair" },
		{ "\\a\\1\\b\\", true, "empty last value" },
		{ "\\\\x", true, "empty key" },
		{ "name\\Player", false, "no leading backslash" },
		{ "\\name", false, "key without value" },
		{ "\\a\\1\\b", false, "trailing key without value" },
		{ "\\na;me\\x", false, "semicolon" },
		{ "\\name\\x\"y", false, "double quote" },
		{ "\\" + key63 + "\\v", true, "63-character key" },
		{ "\\" + key64 + "\\v", false, "64-character key" },
		{ "\\k\\" + key63, true, "63-character value" },
		{ "\\k\\" + key64, false, "64-character value" },
		{ std::string( "\\k\\" ) + std::string( 508, 'v' ), false, "512 characters" },
		{ "\\ip\\1\\name\\a\\ip\\2", false, "a repeated key" },
		{ "\\ip\\1\\IP\\2", true, "keys differing in case" },
		{ "\\\\x\\\\y", true, "two empty keys (no operation addresses them)" },
	};
	for( const auto &c : cases )
		EXPECT_EQ( Info_Validate( c.info.c_str() ), c.valid ) << c.what;
}

TEST( Info_ValidateKeyAndValue, TableOfTexts ) {
	// Empty text is allowed as a value but not as a key. Backslash, semicolon and double quote are
	// refused in both, while colour codes are ordinary characters.
	struct { const char *text; bool key, value; } cases[] = {
		{ "", false, true }, { "name", true, true }, { "a\\b", false, false },
		{ "a;b", false, false }, { "a\"b", false, false }, { "^1red", true, true },
	};
	for( const auto &c : cases ) {
		EXPECT_EQ( Info_ValidateKey( c.text ), c.key ) << c.text;
		EXPECT_EQ( Info_ValidateValue( c.text ), c.value ) << c.text;
	}
	EXPECT_FALSE( Info_ValidateValue( std::string( 64, 'v' ).c_str() ) );
}

TEST( Info_ValueForKey, FindsExactCaseSensitiveKeys ) {
	// Here b has an empty value, so its lookup gives "" and not null, which is reserved for a
	// missing key. Neither the prefix "na" nor "x", which occurs only as a value, may match.
	const char *info = "\\a\\1\\b\\\\name\\x";
	struct { const char *key; const char *value; } cases[] = {
		{ "a", "1" }, { "b", "" }, { "name", "x" }, { "Name", nullptr }, { "na", nullptr }, { "x", nullptr },
	};
	for( const auto &c : cases ) {
		const char *v = Info_ValueForKey( info, c.key );
		if( c.value ) {
			EXPECT_STREQ( v, c.value ) << c.key;
		} else {
			EXPECT_EQ( v, nullptr ) << c.key;
		}
	}
	// Info_FindKey points at the backslash that opens the pair: "\a\1" takes up the first 4
	// characters.
	EXPECT_EQ( Info_FindKey( info, "b" ), info + 4 );
}

// A returned value lasts through one further lookup. The third call reuses the first buffer, so a
// caller that needs a value for longer must copy it.
TEST( Info_ValueForKey, AlternatesBetweenTwoBuffers ) {
	const char *info = "\\a\\1\\b\\2\\c\\3";
	char *first = Info_ValueForKey( info, "a" );
	char *second = Info_ValueForKey( info, "b" );
	EXPECT_NE( first, second );
	EXPECT_STREQ( first, "1" );
	EXPECT_STREQ( second, "2" );
	char *third = Info_ValueForKey( info, "c" );
	EXPECT_EQ( third, first );
	EXPECT_STREQ( first, "3" );
}

TEST( Info_RemoveKey, RemovesInPlace ) {
	struct { const char *key; const char *after; bool removed; } cases[] = {
		{ "b", "\\a\\1\\c\\3", true }, { "c", "\\a\\1\\b\\2", true },
		{ "a", "\\b\\2\\c\\3", true }, { "d", "\\a\\1\\b\\2\\c\\3", false },
	};
	for( const auto &c : cases ) {
		// A fresh copy for each row, since removal edits the buffer. The rows take the middle,
		// last and first pair, then a missing key, which leaves the string unchanged.
		char info[MAX_INFO_STRING] = "\\a\\1\\b\\2\\c\\3";
		EXPECT_EQ( Info_RemoveKey( info, c.key ), c.removed ) << c.key;
		EXPECT_STREQ( info, c.after ) << c.key;
	}
}

// A string with a repeated key (as a hostile sender writes it) loses every copy, so the value
// set afterwards is the only one.
TEST( Info_SetValueForKey, ReplacesEveryCopyOfARepeatedKey ) {
	char info[MAX_INFO_STRING] = "\\ip\\6.6.6.6\\name\\a\\ip\\7.7.7.7";
	// Confirms that validation refuses the starting string. Setting must still work on it, unlike
	// on a string whose last key has no value.
	ASSERT_FALSE( Info_Validate( info ) );
	EXPECT_TRUE( Info_SetValueForKey( info, "ip", "127.0.0.1" ) );
	EXPECT_STREQ( info, "\\name\\a\\ip\\127.0.0.1" );
	EXPECT_TRUE( Info_Validate( info ) );
}

TEST( Info_SetValueForKey, ReplacesAndMovesThePairToTheEnd ) {
	char info[MAX_INFO_STRING] = "\\a\\1\\b\\2";
	EXPECT_TRUE( Info_SetValueForKey( info, "a", "9" ) );
	EXPECT_STREQ( info, "\\b\\2\\a\\9" );
	// An empty value is stored as a pair ending in its backslash. It does not remove the key.
	EXPECT_TRUE( Info_SetValueForKey( info, "c", "" ) );
	EXPECT_STREQ( info, "\\b\\2\\a\\9\\c\\" );
}

// Ten pairs of 50 characters: the last one's key is "old".
static std::string InfoOf500() {
	std::string info;
	// Each pair is a backslash, a two-character key, a backslash and 46 characters, 50 in all.
	// Nine of them make 450, and the last pair adds 5 + 45.
	for( int i = 0; i < 9; i++ )
		info += "\\k" + std::to_string( i ) + "\\" + std::string( 46, 'v' );
	return info + "\\old\\" + std::string( 45, 'o' );
}

TEST( Info_SetValueForKey, StaysBelowTheLimit ) {
	const std::string base = InfoOf500();
	ASSERT_EQ( base.size(), 500u );
	ASSERT_TRUE( Info_Validate( base.c_str() ) );

	char info[MAX_INFO_STRING];
	Q_strncpyz( info, base.c_str(), sizeof( info ) );
	EXPECT_TRUE( Info_SetValueForKey( info, "key", "123456" ) ); // 11 characters: 511 in all
	EXPECT_EQ( strlen( info ), 511u );

	Q_strncpyz( info, base.c_str(), sizeof( info ) );
	EXPECT_FALSE( Info_SetValueForKey( info, "key", "1234567" ) ); // 12 characters would make 512
	EXPECT_EQ( strlen( info ), 500u );

	// Replacing "old" with a 62-character pair: the old pair goes and the new one does not fit.
	Q_strncpyz( info, base.c_str(), sizeof( info ) );
	EXPECT_FALSE( Info_SetValueForKey( info, "old", std::string( 57, 'n' ).c_str() ) );
	// 450 + 62 would make 512, so the set fails after the old pair is already gone. A false return
	// therefore does not promise an unchanged string.
	EXPECT_EQ( Info_ValueForKey( info, "old" ), nullptr );
	EXPECT_EQ( strlen( info ), 450u );
	// One character less gives a 61-character pair, and 450 + 61 = 511 just fits.
	EXPECT_TRUE( Info_SetValueForKey( info, "old", std::string( 56, 'n' ).c_str() ) );
	EXPECT_EQ( strlen( info ), 511u );
}

TEST( Info_Operations, RefuseInvalidInputWithoutTouchingIt ) {
	char bad[MAX_INFO_STRING] = "\\a\\1\\b";  // trailing key without value
	// The key a is present and well formed, but the string is refused as a whole, so even this
	// lookup finds nothing.
	EXPECT_EQ( Info_ValueForKey( bad, "a" ), nullptr );
	EXPECT_EQ( Info_FindKey( bad, "a" ), nullptr );
	EXPECT_FALSE( Info_RemoveKey( bad, "a" ) );
	EXPECT_FALSE( Info_SetValueForKey( bad, "c", "3" ) );
	EXPECT_STREQ( bad, "\\a\\1\\b" );

	char good[MAX_INFO_STRING] = "\\a\\1";
	const char *badTexts[] = { "", "x;y", "x\"y", "x\\y" };
	for( const char *t : badTexts ) {
		// The empty text is tried only as a key. As a value it is legal, so the set would succeed
		// and change good.
		if( *t ) {
			EXPECT_FALSE( Info_SetValueForKey( good, "k", t ) ) << t;
		}
		EXPECT_FALSE( Info_SetValueForKey( good, t, "v" ) ) << t;
		EXPECT_EQ( Info_ValueForKey( good, t ), nullptr ) << t;
	}
	EXPECT_STREQ( good, "\\a\\1" );
}

} // namespace
