// MD5: RFC 1321 test vectors, piecewise appending and the 32-bit fold.
#include <gtest/gtest.h>

#include <string>

#include "qcommon/qcommon.h"

namespace {

std::string Hex( const md5_byte_t digest[16] ) {
	char buf[33];
	for( int i = 0; i < 16; i++ )
		snprintf( buf + 2 * i, 3, "%02x", digest[i] );
	return buf;
}

TEST( md5_digest, Rfc1321Vectors ) {
	struct { const char *text, *hex; } cases[] = {
		{ "", "d41d8cd98f00b204e9800998ecf8427e" },
		{ "a", "0cc175b9c0f1b6a831c399e269772661" },
		{ "abc", "900150983cd24fb0d6963f7d28e17f72" },
		{ "message digest", "f96b697d7cb7938d525a2f31aaf161d0" },
		{ "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b" },
		{ "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
			"57edf4a22be3c955ac49da2e2107b67a" },
	};
	for( const auto &c : cases ) {
		md5_byte_t digest[16];
		md5_digest( c.text, (int32_t)strlen( c.text ), digest );
		EXPECT_EQ( Hex( digest ), c.hex ) << c.text;
	}
}

TEST( md5_append, PiecesGiveTheSameDigest ) {
	std::string text;
	for( int i = 0; i < 164; i++ )
		text += (char)( 'a' + i % 26 );
	md5_byte_t whole[16], pieces[16];
	md5_digest( text.data(), (int32_t)text.size(), whole );

	md5_state_t state;
	md5_init( &state );
	const md5_byte_t *p = (const md5_byte_t *)text.data();
	md5_append( &state, p, 1 );
	md5_append( &state, p + 1, 63 );
	md5_append( &state, p + 64, -5 ); // adds nothing
	md5_append( &state, p + 64, 0 );
	md5_append( &state, p + 64, 100 );
	md5_finish( &state, pieces );
	EXPECT_EQ( Hex( pieces ), Hex( whole ) );
}

TEST( md5_reduce, FoldsTheDigestBigEndianWise ) {
	md5_byte_t digest[16];
	md5_digest( "", 0, digest );
	EXPECT_EQ( md5_reduce( digest ), 0x5e65753bu );
	EXPECT_EQ( md5_digest32( "", 0 ), 0x5e65753bu );
	EXPECT_EQ( Com_MD5Digest32( (const uint8_t *)"", 0 ), 0x5e65753bu );
}

} // namespace
