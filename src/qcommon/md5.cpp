// MD5 (RFC 1321) over caller-held state; the file system's pack checksums and map checksums use it.
#include "qcommon/md5.h"

static inline md5_word_t MD5_Rotl( md5_word_t x, int n ) {
	return ( x << n ) | ( x >> ( 32 - n ) );
}

static void md5_process( md5_state_t *pms, const md5_byte_t *block ) {
	static const md5_word_t K[64] = {
		0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
		0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
		0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
		0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
		0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
		0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
		0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
		0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
	};
	static const int S[64] = {
		7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
		5, 9, 14, 20, 5, 9, 14, 20, 5, 9, 14, 20, 5, 9, 14, 20,
		4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
		6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21,
	};

	md5_word_t X[16];
	for( int i = 0; i < 16; i++ ) {
		const md5_byte_t *b = block + i * 4;
		X[i] = (md5_word_t)b[0] | ( (md5_word_t)b[1] << 8 ) | ( (md5_word_t)b[2] << 16 ) | ( (md5_word_t)b[3] << 24 );
	}

	md5_word_t a = pms->abcd[0], b = pms->abcd[1], c = pms->abcd[2], d = pms->abcd[3];
	for( int i = 0; i < 64; i++ ) {
		md5_word_t f;
		int g;
		if( i < 16 ) {
			f = ( b & c ) | ( ~b & d );
			g = i;
		} else if( i < 32 ) {
			f = ( b & d ) | ( c & ~d );
			g = ( 5 * i + 1 ) & 15;
		} else if( i < 48 ) {
			f = b ^ c ^ d;
			g = ( 3 * i + 5 ) & 15;
		} else {
			f = c ^ ( b | ~d );
			g = ( 7 * i ) & 15;
		}
		md5_word_t tmp = d;
		d = c;
		c = b;
		b = b + MD5_Rotl( a + f + K[i] + X[g], S[i] );
		a = tmp;
	}
	pms->abcd[0] += a;
	pms->abcd[1] += b;
	pms->abcd[2] += c;
	pms->abcd[3] += d;
}

void md5_init( md5_state_t *pms ) {
	pms->count[0] = pms->count[1] = 0;
	pms->abcd[0] = 0x67452301;
	pms->abcd[1] = 0xefcdab89;
	pms->abcd[2] = 0x98badcfe;
	pms->abcd[3] = 0x10325476;
}

void md5_append( md5_state_t *pms, const md5_byte_t *data, int32_t nbytes ) {
	if( nbytes <= 0 )
		return;

	const md5_byte_t *p = data;
	size_t left = (size_t)nbytes;
	size_t offset = ( pms->count[0] >> 3 ) & 63;
	md5_word_t nbits = (md5_word_t)nbytes << 3;

	pms->count[1] += (md5_word_t)nbytes >> 29;
	pms->count[0] += nbits;
	if( pms->count[0] < nbits )
		pms->count[1]++;

	if( offset ) {
		size_t copy = offset + left > 64 ? 64 - offset : left;
		memcpy( pms->buf + offset, p, copy );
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
	static const md5_byte_t pad[64] = { 0x80 };
	md5_byte_t data[8];

	for( int i = 0; i < 8; i++ )
		data[i] = (md5_byte_t)( pms->count[i >> 2] >> ( ( i & 3 ) << 3 ) );
	md5_append( pms, pad, (int32_t)( ( ( 55 - ( pms->count[0] >> 3 ) ) & 63 ) + 1 ) );
	md5_append( pms, data, 8 );
	for( int i = 0; i < 16; i++ )
		digest[i] = (md5_byte_t)( pms->abcd[i >> 2] >> ( ( i & 3 ) << 3 ) );
}

void md5_digest( const void *data, int32_t length, md5_byte_t digest[16] ) {
	md5_state_t state;
	md5_init( &state );
	md5_append( &state, (const md5_byte_t *)data, length );
	md5_finish( &state, digest );
}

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
