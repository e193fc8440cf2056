// Bounded copies and formats, the temporary rings, path helpers and byte swaps.
#include <gtest/gtest.h>

#include <string>

#include "gameshared/q_shared.h"

// These cases pin down the small string helpers at their edges: sizes of 0 and 1, text that is too
// long, empty or null input, and missing separators. Many of the helpers edit their argument in
// place, so the tests hand them local arrays and not literals. Size arguments count the whole
// buffer with its terminator.
TEST( QString, BoundedCopyAndAppendAlwaysTerminateAndCut ) {
	char buf[10];
	memset( buf, 'x', sizeof( buf ) );
	Q_strncpyz( buf, "abc", 0 );
	EXPECT_EQ( buf[0], 'x' ) << "size 0 writes nothing";
	Q_strncpyz( buf, "abc", 1 );
	EXPECT_STREQ( buf, "" );
	Q_strncpyz( buf, "0123456789abc", sizeof( buf ) );
	EXPECT_STREQ( buf, "012345678" );

	Q_strncpyz( buf, "abcdef", sizeof( buf ) );
	// The size is that of the whole buffer, not of the space left: six characters are there, so
	// three more and the terminator fill all ten bytes.
	Q_strncatz( buf, "ghijk", sizeof( buf ) );
	EXPECT_STREQ( buf, "abcdefghi" );

	char unterminated[4] = { 'a', 'b', 'c', 'd' };
	// There is no zero within the four bytes, so the last one is overwritten to end the string and
	// "d" is lost.
	Q_strncatz( unterminated, "e", sizeof( unterminated ) );
	EXPECT_STREQ( unterminated, "abc" ) << "a destination without terminator is cut, nothing appended";
}

TEST( QString, FormatReportsFullLengthButWritesWithinBuffer ) {
	char buf[8];
	memset( buf, 'x', sizeof( buf ) );
	Q_snprintfz( buf, 4, "%s", "abcdef" );
	EXPECT_STREQ( buf, "abc" );
	EXPECT_EQ( buf[4], 'x' );

	// Q_FormattedLength turns the raw result of a format call into the number of characters really
	// in the buffer. For 20 in a buffer of 8 that is 7, and an error counts as 0.
	struct { int result; size_t size; size_t written; } cases[] = {
		{ 3, 8, 3 },   // fits
		{ 7, 8, 7 },   // exactly fills
		{ 20, 8, 7 },  // cut: the untruncated length must not move a pointer past the buffer
		{ -1, 8, 0 },  // encoding error
	};
	for( auto &c : cases )
		EXPECT_EQ( Q_FormattedLength( c.result, c.size ), c.written ) << c.result << " in " << c.size;
}

TEST( QString, VaRingHoldsEightResultsAndCutsLongText ) {
	char *first = va( "%d", 1 );
	// Together with the first call this uses all eight buffers, so a pointer from va must be
	// copied if it has to outlive seven more calls.
	for( int i = 2; i <= 8; i++ )
		va( "%d", i );
	EXPECT_STREQ( first, "1" ) << "still valid through the next 7 calls";
	EXPECT_EQ( va( "%d", 9 ), first ) << "the ninth call reuses the first buffer";

	std::string longText( 3000, 'a' );
	// Each buffer holds 2048 bytes, one of them for the terminator.
	EXPECT_EQ( strlen( va( "%s", longText.c_str() ) ), 2047u );

	float v[3] = { 1, -2, 0.5f };
	EXPECT_STREQ( vtos( v ), "(+1.000 -2.000 +0.500)" );
	float *t = tv( 1, 2, 3 );
	EXPECT_EQ( t[2], 3.0f );
}

TEST( QString, ExtensionsFollowTheLastSlash ) {
	// The extension includes its dot. A dot with nothing after it is no extension and is not
	// stripped either. An empty path gives an empty string where other paths without an extension
	// give null, so callers must expect both.
	struct { const char *path; const char *ext; const char *stripped; } cases[] = {
		{ "maps/dm1.bsp", ".bsp", "maps/dm1" },
		{ "file.", nullptr, "file." },
		{ "dir.d/file", nullptr, "dir.d/file" },
		{ ".cfg", ".cfg", "" },
		{ "", "", "" },
	};
	for( auto &c : cases ) {
		const char *ext = COM_FileExtension( c.path );
		if( c.ext )
			EXPECT_STREQ( ext, c.ext ) << c.path;
		else
			EXPECT_EQ( ext, nullptr ) << c.path;
		char buf[64];
		Q_strncpyz( buf, c.path, sizeof( buf ) );
		COM_StripExtension( buf );
		EXPECT_STREQ( buf, c.stripped ) << c.path;
	}
}

TEST( QString, DefaultAndReplaceExtension ) {
	// The limit of 10 includes the terminator. For the default extension "longname" is cut to 5
	// characters, as 5 + 4 + 1 = 10. Replacing keeps the 8 of "abcdefgh", which leaves room for
	// the dot alone. A path without a file name gets no extension.
	struct { const char *path; bool replace; size_t size; const char *result; } cases[] = {
		{ "longname", false, 10, "longn.cfg" },  // cut to make room
		{ "a.txt", false, 10, "a.txt" },         // already has one
		{ "a", false, 10, "a.cfg" },
		{ "maps/", true, 10, "maps/" },
		{ "", true, 10, "" },
		{ "a.txt", true, 10, "a.cfg" },
		{ "abcdefgh", true, 10, "abcdefgh." }, // never cuts the path: the extension is cut
	};
	for( auto &c : cases ) {
		char buf[16];
		Q_strncpyz( buf, c.path, sizeof( buf ) );
		if( c.replace )
			COM_ReplaceExtension( buf, ".cfg", c.size );
		else
			COM_DefaultExtension( buf, ".cfg", c.size );
		EXPECT_STREQ( buf, c.result ) << c.path << ( c.replace ? " replace" : " default" );
	}
}

TEST( QString, FileNameValidation ) {
	struct { const char *name; bool valid; } cases[] = {
		{ "", false }, { "a\\b", false }, { "a/../b", false }, { "a//b", false },
		{ "/abs", false }, { ".hidden", false }, { "maps/dm1.bsp", true },
	};
	for( auto &c : cases )
		EXPECT_EQ( COM_ValidateRelativeFilename( c.name ), c.valid ) << c.name;

	char path[] = "a\\b\\c";
	EXPECT_STREQ( COM_SanitizeFilePath( path ), "a/b/c" );
	EXPECT_STREQ( COM_FileBase( "a/b/c.txt" ), "c.txt" );
	// The length stops before the last slash: "a/b" is 3 characters.
	EXPECT_EQ( COM_FilePathLength( "a/b/c" ), 3 );
	char file[] = "file";
	COM_StripFilename( file );
	EXPECT_STREQ( file, "" );
	char dir[] = "a/b/c";
	COM_StripFilename( dir );
	EXPECT_STREQ( dir, "a/b" );
}

TEST( QString, SearchCountAndTrim ) {
	const char *s = "a-b-c";
	// The last argument is a zero-based occurrence, so 1 means the second dash, at index 3. Too
	// high or negative numbers find nothing.
	EXPECT_EQ( Q_strlocate( s, "-", 1 ), s + 3 );
	EXPECT_EQ( Q_strlocate( s, "-", 2 ), nullptr );
	EXPECT_EQ( Q_strlocate( s, "-", -1 ), nullptr );
	// Counting moves past each match, so "aaaa" holds two and not three, unlike the backward
	// search below.
	EXPECT_EQ( Q_strcount( "aaaa", "aa" ), 2u );
	EXPECT_EQ( Q_strcount( "", "a" ), 0u );
	const char *aaa = "aaa";
	EXPECT_EQ( Q_strrstr( aaa, "aa" ), aaa + 1 ) << "overlapping occurrences count";
	EXPECT_EQ( Q_strrstr( aaa, "b" ), nullptr );

	char t1[] = "  \t x y \r\n";
	EXPECT_STREQ( Q_trim( t1 ), "x y" );
	char t2[] = "    ";
	EXPECT_STREQ( Q_trim( t2 ), "" );

	EXPECT_FALSE( Q_isdigit( "" ) );
	EXPECT_FALSE( Q_isdigit( nullptr ) );
	EXPECT_TRUE( Q_isdigit( "123" ) );
	EXPECT_FALSE( Q_isdigit( "12a" ) );

	EXPECT_FALSE( COM_ValidateConfigstring( nullptr ) );
	// A single quote mark is refused while a pair passes.
	EXPECT_FALSE( COM_ValidateConfigstring( "a\"b" ) );
	EXPECT_TRUE( COM_ValidateConfigstring( "\"a\"" ) );

	char up[] = "MiXeD";
	EXPECT_STREQ( Q_strlwr( up ), "mixed" );
	EXPECT_STREQ( Q_strupr( up ), "MIXED" );
	char rep[] = "a.b.c";
	EXPECT_STREQ( Q_chrreplace( rep, '.', '_' ), "a_b_c" );
}

TEST( QString, ByteSwapsAndFill ) {
	// The swapped value has its top bit set and must come back as a negative 16-bit number, not as
	// 32769.
	EXPECT_EQ( ShortSwap( 0x0180 ), (int16_t)0x8001 );
	EXPECT_LT( ShortSwap( 0x0180 ), 0 );
	EXPECT_EQ( LongSwap( 0x01020304 ), 0x04030201 );
	EXPECT_EQ( FloatSwap( FloatSwap( 1.5f ) ), 1.5f );

	uint32_t words[4] = {};
	// The count is in 32-bit words, not bytes, so the fourth word stays 0.
	Q_memset32( words, 0x11223344, 3 );
	EXPECT_EQ( words[2], 0x11223344u );
	EXPECT_EQ( words[3], 0u );
}
