// MD5 digests (RFC 1321) with an incremental interface, and a 32-bit fold used for checksums.
#pragma once

#include "gameshared/q_shared.h"

typedef uint8_t md5_byte_t;
typedef uint32_t md5_word_t;

struct md5_state_t {
	md5_word_t count[2];  // message length in bits, low word first
	md5_word_t abcd[4];
	md5_byte_t buf[64];
};

void md5_init( md5_state_t *pms );
void md5_append( md5_state_t *pms, const md5_byte_t *data, int32_t nbytes );
void md5_finish( md5_state_t *pms, md5_byte_t digest[16] );
void md5_digest( const void *data, int32_t length, md5_byte_t digest[16] );
uint32_t md5_reduce( const md5_byte_t digest[16] );
uint32_t md5_digest32( const void *data, int32_t length );
