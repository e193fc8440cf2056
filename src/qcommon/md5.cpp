// MD5 (RFC 1321) over caller-held state; the file system's pack checksums and map checksums use it.
#include "qcommon/md5.h"

// The round functions in forms where the fewest operations wait for x (the word the previous
// step produced); each step adds the message word and the constant first, so that work overlaps.
#define MD5_F( x, y, z ) ( ( z ) ^ ( ( x ) & ( ( y ) ^ ( z ) ) ) )
// G as a sum of two terms with nothing in common: the one without x is ready a step early.
#define MD5_G( x, y, z ) ( ( ( y ) & ~( z ) ) + ( ( x ) & ( z ) ) )
#define MD5_H( x, y, z ) ( ( x ) ^ ( ( y ) ^ ( z ) ) )
#define MD5_I( x, y, z ) ( ( y ) ^ ( ( x ) | ~( z ) ) )
// One step: a becomes b plus the left rotation by s of a + f(b, c, d) + xk. The shift s must lie
// in 1 to 31, since a shift by 32 is undefined. The argument a is evaluated several times, so it
// must be a plain variable.
#define MD5_STEP( f, a, b, c, d, xk, s ) \
	do { \
		( a ) += ( xk ); \
		( a ) += MD5_##f( b, c, d ); \
		( a ) = ( ( a ) << ( s ) | ( a ) >> ( 32 - ( s ) ) ) + ( b ); \
	} while( 0 )

// Mixes one 64-byte block into abcd. It touches neither count nor buf; md5_append keeps those, so
// the block may be the caller's own data or buf itself.
static void md5_process( md5_state_t *pms, const md5_byte_t *block ) {
	md5_word_t X[16];
#if defined( __BYTE_ORDER__ ) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
	// The message words are little-endian, so on such a host the bytes already lie in place. The
	// copy also lets block have any alignment.
	memcpy( X, block, sizeof( X ) );
#else
	for( int i = 0; i < 16; i++ ) {
		const md5_byte_t *b = block + i * 4;
		// Bytes 01 02 03 04 become 0x04030201. The casts keep the shift by 24 out of signed int.
		X[i] = (md5_word_t)b[0] | ( (md5_word_t)b[1] << 8 ) | ( (md5_word_t)b[2] << 16 ) | ( (md5_word_t)b[3] << 24 );
	}
#endif

	md5_word_t a = pms->abcd[0], b = pms->abcd[1], c = pms->abcd[2], d = pms->abcd[3];
	// Round one takes the words in order. The register names rotate from step to step instead of
	// the values being moved, so four steps update a, d, c and b once each. All sums wrap modulo
	// 2^32.
	MD5_STEP( F, a, b, c, d, X[0] + 0xd76aa478u, 7 );
	MD5_STEP( F, d, a, b, c, X[1] + 0xe8c7b756u, 12 );
	MD5_STEP( F, c, d, a, b, X[2] + 0x242070dbu, 17 );
	MD5_STEP( F, b, c, d, a, X[3] + 0xc1bdceeeu, 22 );
	MD5_STEP( F, a, b, c, d, X[4] + 0xf57c0fafu, 7 );
	MD5_STEP( F, d, a, b, c, X[5] + 0x4787c62au, 12 );
	MD5_STEP( F, c, d, a, b, X[6] + 0xa8304613u, 17 );
	MD5_STEP( F, b, c, d, a, X[7] + 0xfd469501u, 22 );
	MD5_STEP( F, a, b, c, d, X[8] + 0x698098d8u, 7 );
	MD5_STEP( F, d, a, b, c, X[9] + 0x8b44f7afu, 12 );
	MD5_STEP( F, c, d, a, b, X[10] + 0xffff5bb1u, 17 );
	MD5_STEP( F, b, c, d, a, X[11] + 0x895cd7beu, 22 );
	MD5_STEP( F, a, b, c, d, X[12] + 0x6b901122u, 7 );
	MD5_STEP( F, d, a, b, c, X[13] + 0xfd987193u, 12 );
	MD5_STEP( F, c, d, a, b, X[14] + 0xa679438eu, 17 );
	MD5_STEP( F, b, c, d, a, X[15] + 0x49b40821u, 22 );
	// Round two takes word (5i + 1) mod 16 at step i: 1, 6, 11, 0 and so on.
	MD5_STEP( G, a, b, c, d, X[1] + 0xf61e2562u, 5 );
	MD5_STEP( G, d, a, b, c, X[6] + 0xc040b340u, 9 );
	MD5_STEP( G, c, d, a, b, X[11] + 0x265e5a51u, 14 );
	MD5_STEP( G, b, c, d, a, X[0] + 0xe9b6c7aau, 20 );
	MD5_STEP( G, a, b, c, d, X[5] + 0xd62f105du, 5 );
	MD5_STEP( G, d, a, b, c, X[10] + 0x02441453u, 9 );
	MD5_STEP( G, c, d, a, b, X[15] + 0xd8a1e681u, 14 );
	MD5_STEP( G, b, c, d, a, X[4] + 0xe7d3fbc8u, 20 );
	MD5_STEP( G, a, b, c, d, X[9] + 0x21e1cde6u, 5 );
	MD5_STEP( G, d, a, b, c, X[14] + 0xc33707d6u, 9 );
	MD5_STEP( G, c, d, a, b, X[3] + 0xf4d50d87u, 14 );
	MD5_STEP( G, b, c, d, a, X[8] + 0x455a14edu, 20 );
	MD5_STEP( G, a, b, c, d, X[13] + 0xa9e3e905u, 5 );
	MD5_STEP( G, d, a, b, c, X[2] + 0xfcefa3f8u, 9 );
	MD5_STEP( G, c, d, a, b, X[7] + 0x676f02d9u, 14 );
	MD5_STEP( G, b, c, d, a, X[12] + 0x8d2a4c8au, 20 );
	// Round three takes word (3i + 5) mod 16: 5, 8, 11, 14, 1 and so on.
	MD5_STEP( H, a, b, c, d, X[5] + 0xfffa3942u, 4 );
	MD5_STEP( H, d, a, b, c, X[8] + 0x8771f681u, 11 );
	MD5_STEP( H, c, d, a, b, X[11] + 0x6d9d6122u, 16 );
	MD5_STEP( H, b, c, d, a, X[14] + 0xfde5380cu, 23 );
	MD5_STEP( H, a, b, c, d, X[1] + 0xa4beea44u, 4 );
	MD5_STEP( H, d, a, b, c, X[4] + 0x4bdecfa9u, 11 );
	MD5_STEP( H, c, d, a, b, X[7] + 0xf6bb4b60u, 16 );
	MD5_STEP( H, b, c, d, a, X[10] + 0xbebfbc70u, 23 );
	MD5_STEP( H, a, b, c, d, X[13] + 0x289b7ec6u, 4 );
	MD5_STEP( H, d, a, b, c, X[0] + 0xeaa127fau, 11 );
	MD5_STEP( H, c, d, a, b, X[3] + 0xd4ef3085u, 16 );
	MD5_STEP( H, b, c, d, a, X[6] + 0x04881d05u, 23 );
	MD5_STEP( H, a, b, c, d, X[9] + 0xd9d4d039u, 4 );
	MD5_STEP( H, d, a, b, c, X[12] + 0xe6db99e5u, 11 );
	MD5_STEP( H, c, d, a, b, X[15] + 0x1fa27cf8u, 16 );
	MD5_STEP( H, b, c, d, a, X[2] + 0xc4ac5665u, 23 );
	// Round four takes word 7i mod 16: 0, 7, 14, 5, 12 and so on.
	MD5_STEP( I, a, b, c, d, X[0] + 0xf4292244u, 6 );
	MD5_STEP( I, d, a, b, c, X[7] + 0x432aff97u, 10 );
	MD5_STEP( I, c, d, a, b, X[14] + 0xab9423a7u, 15 );
	MD5_STEP( I, b, c, d, a, X[5] + 0xfc93a039u, 21 );
	MD5_STEP( I, a, b, c, d, X[12] + 0x655b59c3u, 6 );
	MD5_STEP( I, d, a, b, c, X[3] + 0x8f0ccc92u, 10 );
	MD5_STEP( I, c, d, a, b, X[10] + 0xffeff47du, 15 );
	MD5_STEP( I, b, c, d, a, X[1] + 0x85845dd1u, 21 );
	MD5_STEP( I, a, b, c, d, X[8] + 0x6fa87e4fu, 6 );
	MD5_STEP( I, d, a, b, c, X[15] + 0xfe2ce6e0u, 10 );
	MD5_STEP( I, c, d, a, b, X[6] + 0xa3014314u, 15 );
	MD5_STEP( I, b, c, d, a, X[13] + 0x4e0811a1u, 21 );
	MD5_STEP( I, a, b, c, d, X[4] + 0xf7537e82u, 6 );
	MD5_STEP( I, d, a, b, c, X[11] + 0xbd3af235u, 10 );
	MD5_STEP( I, c, d, a, b, X[2] + 0x2ad7d2bbu, 15 );
	MD5_STEP( I, b, c, d, a, X[9] + 0xeb86d391u, 21 );
	// The result is added to the state the block started from, not stored over it; this chains
	// each block to all earlier ones.
	pms->abcd[0] += a;
	pms->abcd[1] += b;
	pms->abcd[2] += c;
	pms->abcd[3] += d;
}

#undef MD5_STEP
#undef MD5_F
#undef MD5_G
#undef MD5_H
#undef MD5_I

void md5_init( md5_state_t *pms ) {
	// A zero count also marks buf as empty, so buf needs no clearing.
	pms->count[0] = pms->count[1] = 0;
	pms->abcd[0] = 0x67452301;
	pms->abcd[1] = 0xefcdab89;
	pms->abcd[2] = 0x98badcfe;
	pms->abcd[3] = 0x10325476;
}

// Takes the message in pieces of any length; the split does not change the digest. After 100
// bytes, 36 wait in buf; 30 more fill it with 28, process it and leave 2 at its start.
void md5_append( md5_state_t *pms, const md5_byte_t *data, int32_t nbytes ) {
	if( nbytes <= 0 )
		return;

	const md5_byte_t *p = data;
	size_t left = (size_t)nbytes;
	// Bytes waiting in buf, read before count moves on below. The low word is enough, as the high
	// word stands for multiples of 2^29 bytes.
	size_t offset = ( pms->count[0] >> 3 ) & 63;
	md5_word_t nbits = (md5_word_t)nbytes << 3;

	// The three bits that the shift by 3 pushes out of nbits: 0x20000000 bytes give nbits 0 and
	// add 1 here.
	pms->count[1] += (md5_word_t)nbytes >> 29;
	pms->count[0] += nbits;
	// An unsigned sum smaller than what was added has wrapped, so a carry is due.
	if( pms->count[0] < nbits )
		pms->count[1]++;

	if( offset ) {
		size_t copy = offset + left > 64 ? 64 - offset : left;
		memcpy( pms->buf + offset, p, copy );
		// The block is still not full; going on would copy over the start of buf.
		if( offset + copy < 64 )
			return;
		p += copy;
		left -= copy;
		md5_process( pms, pms->buf );
	}
	for( ; left >= 64; p += 64, left -= 64 )
		md5_process( pms, p );
	if( left )
		memcpy( pms->buf, p, left );
}

void md5_finish( md5_state_t *pms, md5_byte_t digest[16] ) {
	// The first byte is the end marker; the rest are zero by initialisation.
	static const md5_byte_t pad[64] = { 0x80 };
	md5_byte_t data[8];

	// The length is saved, low byte first, before the padding, because md5_append counts the
	// padding too.
	for( int i = 0; i < 8; i++ )
		data[i] = (md5_byte_t)( pms->count[i >> 2] >> ( ( i & 3 ) << 3 ) );
	// Pads by 1 to 64 bytes so that 8 are left in the last block. For 3 bytes: 53, reaching 56;
	// for 55: 1; for 56: 64, reaching 120.
	md5_append( pms, pad, (int32_t)( ( ( 55 - ( pms->count[0] >> 3 ) ) & 63 ) + 1 ) );
	// These 8 bytes complete the block, so abcd is final afterwards.
	md5_append( pms, data, 8 );
	for( int i = 0; i < 16; i++ )
		digest[i] = (md5_byte_t)( pms->abcd[i >> 2] >> ( ( i & 3 ) << 3 ) );
}

// A length of 0 or less gives the digest of the empty message, and data is then not read.
void md5_digest( const void *data, int32_t length, md5_byte_t digest[16] ) {
	md5_state_t state;
	md5_init( &state );
	md5_append( &state, (const md5_byte_t *)data, length );
	md5_finish( &state, digest );
}

// XORs the four 32-bit words of the digest, each read high byte first, so the result is the same
// on every host.
uint32_t md5_reduce( const md5_byte_t digest[16] ) {
	uint32_t result = 0;
	for( int k = 0; k < 4; k++ ) {
		const md5_byte_t *d = digest + 4 * k;
		result ^= ( (uint32_t)d[0] << 24 ) | ( (uint32_t)d[1] << 16 ) | ( (uint32_t)d[2] << 8 ) | d[3];
	}
	return result;
}

uint32_t md5_digest32( const void *data, int32_t length ) {
	md5_byte_t digest[16];
	md5_digest( data, length, digest );
	return md5_reduce( digest );
}
