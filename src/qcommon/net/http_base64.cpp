// Base64 coding of matchmaking bodies and profile file names: the URL- and file-name-safe
// alphabet, so the text is safe both in a form field and in a file name.
#include "qcommon/net/base64.h"
#include "qcommon/mem.h"

#include <string.h>

// Encodes three bytes as four characters and decodes them back, with the decoding table built from
// this one on each call so that the two can't disagree. The encoder's out_len may be null, the
// decoder's may not.
static const char base64_table[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
static const unsigned char BASE64_INVALID = 0x80;

char *base64_encode( const unsigned char *src, size_t len, size_t *out_len ) {
	// Rounded down, 4 * len / 3 can miss the last group's padding; the 5 covers that and the
	// terminator. For len 4 this gives 10, and 9 are used.
	char *out = (char *)Mem_Alloc( tempMemPool, ( 4 * len ) / 3 + 5 );
	if( !out )
		return NULL;

	char *pos = out;
	const unsigned char *in = src, *end = src + len;
	// The bytes 4d 61 6e split into the values 19, 22, 5 and 46, which gives "TWFu".
	for( ; end - in >= 3; in += 3 ) {
		*pos++ = base64_table[in[0] >> 2];
		*pos++ = base64_table[( ( in[0] & 0x03 ) << 4 ) | ( in[1] >> 4 )];
		*pos++ = base64_table[( ( in[1] & 0x0f ) << 2 ) | ( in[2] >> 6 )];
		*pos++ = base64_table[in[2] & 0x3f];
	}
	if( end - in == 1 ) {
		*pos++ = base64_table[in[0] >> 2];
		*pos++ = base64_table[( in[0] & 0x03 ) << 4];
		*pos++ = '=';
		*pos++ = '=';
	} else if( end - in == 2 ) {
		*pos++ = base64_table[in[0] >> 2];
		*pos++ = base64_table[( ( in[0] & 0x03 ) << 4 ) | ( in[1] >> 4 )];
		*pos++ = base64_table[( in[1] & 0x0f ) << 2];
		*pos++ = '=';
	}
	*pos = '\0';
	if( out_len )
		*out_len = (size_t)( pos - out );
	return out;
}

// Characters outside the alphabet (line breaks, spaces, the standard alphabet's "+" and "/")
// are skipped rather than refused.
unsigned char *base64_decode( const unsigned char *src, size_t len, size_t *out_len ) {
	unsigned char dtable[256];
	memset( dtable, BASE64_INVALID, sizeof( dtable ) );
	for( int i = 0; i < 64; i++ )
		dtable[(unsigned char)base64_table[i]] = (unsigned char)i;
	dtable['='] = 0;

	size_t count = 0;
	for( size_t i = 0; i < len; i++ ) {
		if( dtable[src[i]] != BASE64_INVALID )
			count++;
	}
	// Only whole groups of four decode, padding included; any other count gives NULL.
	if( count % 4 )
		return NULL;

	unsigned char *out = (unsigned char *)Mem_Alloc( tempMemPool, ( count / 4 ) * 3 + 1 );
	if( !out )
		return NULL;

	unsigned char *pos = out;
	unsigned char block[4], group[4];
	size_t filled = 0;
	for( size_t i = 0; i < len; i++ ) {
		const unsigned char v = dtable[src[i]];
		if( v == BASE64_INVALID )
			continue;
		// The characters are kept beside their values because "=" and "A" both have the value 0,
		// and only the character tells padding from data.
		group[filled] = src[i];
		block[filled++] = v;
		if( filled < 4 )
			continue;
		*pos++ = (unsigned char)( ( block[0] << 2 ) | ( block[1] >> 4 ) );
		*pos++ = (unsigned char)( ( block[1] << 4 ) | ( block[2] >> 2 ) );
		*pos++ = (unsigned char)( ( block[2] << 6 ) | block[3] );
		filled = 0;
	}
	// Padding is taken off the last group: "TQ==" decodes to three bytes, of which two go and 4d
	// stays. With no group at all, the group array was not filled and must not be read.
	if( pos > out ) {
		if( group[2] == '=' )
			pos -= 2;
		else if( group[3] == '=' )
			pos--;
	}
	*out_len = (size_t)( pos - out );
	return out;
}
