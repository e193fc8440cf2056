// Hashes, the day counter, the info-string printer, page touching, CPU features and build stamps.
#include "qcommon/qcommon.h"

#include <cpuid.h>
#include <ctime>

// Independent helpers that reduce names, byte blocks and integers to hashes, and answer small
// queries about the date, the processor and the build. The byte-based hashes put their words
// together from single bytes, low byte first, so the result does not depend on the host's byte
// order. Com_SuperFastHash64BitInt feeds Com_SuperFastHash, and Com_SipHash24 is built from the
// three small helpers above it. The state kept between calls is paged_total and the cached feature
// mask in COM_CPUFeatures.
static int paged_total;

// tm_year counts from 1900 and tm_yday from 0, so 1 January 2024 gives 124 * 365 + 0 = 45260. The
// last day of a leap year has tm_yday 365 and shares its number with the following 1 January.
unsigned int Com_DaysSince1900( void ) {
	time_t now = time( nullptr );
	struct tm local;
	if( !localtime_r( &now, &local ) )
		return 0;
	// Leap days are deliberately not counted: stored day counts compare this way.
	return (unsigned int)local.tm_year * 365u + (unsigned int)local.tm_yday;
}

// Case and slash direction do not matter: "AB" and "ab" both give 97, then (97 + 1) * 37 + 98 =
// 3724, which is bucket 140 of 256. hashsize must not be 0.
unsigned int Com_HashKey( const char *name, int hashsize ) {
	uint32_t hash = 0;
	for( uint32_t i = 0; name[i]; i++ ) {
		signed char c = (signed char)name[i];
		if( c == '\\' )
			c = '/';
		if( c >= 'A' && c <= 'Z' )
			c = (signed char)( c - 'A' + 'a' );
		hash = ( hash + i ) * 37u + (uint32_t)(int32_t)c;
	}
	return hash % (unsigned int)hashsize;
}

static inline uint32_t Com_Get16Bits( const uint8_t *d ) {
	return (uint32_t)d[0] | ( (uint32_t)d[1] << 8 );
}

// Empty or null input gives 0 whatever the seed. Otherwise the data is mixed four bytes at a time
// and the switch takes the last one to three: 11 bytes make two rounds and a tail of 3.
uint32_t Com_SuperFastHash( const uint8_t *data, size_t len, uint32_t hash ) {
	if( !data || !len )
		return 0;

	size_t rem = len & 3;
	for( len >>= 2; len > 0; len--, data += 4 ) {
		hash += Com_Get16Bits( data );
		uint32_t tmp = ( Com_Get16Bits( data + 2 ) << 11 ) ^ hash;
		hash = ( hash << 16 ) ^ tmp;
		hash += hash >> 11;
	}

	switch( rem ) {
		case 3:
			hash += Com_Get16Bits( data );
			hash ^= hash << 16;
			hash ^= (uint32_t)data[2] << 18;
			hash += hash >> 11;
			break;
		case 2:
			hash += Com_Get16Bits( data );
			hash ^= hash << 11;
			hash += hash >> 17;
			break;
		case 1:
			hash += data[0];
			hash ^= hash << 10;
			hash += hash >> 1;
			break;
	}

	hash ^= hash << 3;
	hash += hash >> 5;
	hash ^= hash << 4;
	hash += hash >> 17;
	hash ^= hash << 25;
	hash += hash >> 6;
	return hash;
}

// The 8 passed last is the starting hash, not a length; changing it changes every result.
uint32_t Com_SuperFastHash64BitInt( uint64_t data ) {
	uint8_t bytes[8];
	for( int i = 0; i < 8; i++ )
		bytes[i] = (uint8_t)( data >> ( 8 * i ) );
	return Com_SuperFastHash( bytes, sizeof( bytes ), 8 );
}

uint32_t Com_MD5Digest32( const uint8_t *data, size_t len ) {
	return md5_digest32( data, (int32_t)len );
}

bool Com_GlobMatch( const char *pattern, const char *text, bool casecmp ) {
	return glob_match( pattern, text, casecmp ? 1 : 0 ) != 0;
}

// Copies up to the next backslash or the end; returns where it stopped.
static const char *Info_PrintCopy( const char *s, char *out, size_t outSize ) {
	size_t n = 0;
	// Text that does not fit is dropped but still stepped over, so the caller resumes at the right
	// backslash.
	while( *s && *s != '\\' ) {
		if( n + 1 < outSize )
			out[n++] = *s;
		s++;
	}
	out[n] = 0;
	return s;
}

void Info_Print( const char *s ) {
	char key[512];
	char value[512];

	if( *s == '\\' )
		s++;
	while( *s ) {
		s = Info_PrintCopy( s, key, sizeof( key ) );
		size_t len = strlen( key );
		// Short keys are padded to 20 columns so that the values line up; longer ones are printed
		// as they are.
		if( len < 20 ) {
			memset( key + len, ' ', 20 - len );
			key[20] = 0;
		}
		Com_Printf( "%s", key );

		if( !*s ) {
			Com_Printf( "MISSING VALUE\n" );
			return;
		}
		s = Info_PrintCopy( s + 1, value, sizeof( value ) );
		if( *s )
			s++;
		Com_Printf( "%s\n", value );
	}
}

// Touches one byte per 4096, from the last one down: size 10000 reads offsets 9999, 5903 and 1807.
// Offset 0 is not read.
void Com_PageInMemory( const uint8_t *buffer, int size ) {
	for( int i = size - 1; i > 0; i -= 4096 )
		paged_total += buffer[i];
}

unsigned int COM_CPUFeatures( void ) {
	static int com_CPUFeatures = -1;
	if( com_CPUFeatures != -1 )
		return (unsigned int)com_CPUFeatures;

	// CPUID always exists on x86_64, so the flags-register probe is not needed.
	unsigned int features = 0;
	unsigned int eax, ebx, ecx, edx;
	// A CPUID leaf may be queried only if the processor reports it, hence the check of the highest
	// leaf here and again for the extended range.
	if( __get_cpuid_max( 0, nullptr ) >= 1 ) {
		__cpuid( 1, eax, ebx, ecx, edx );
		if( edx & ( 1u << 4 ) )
			features |= QCPU_HAS_RDTSC;
		if( edx & ( 1u << 23 ) )
			features |= QCPU_HAS_MMX;
		if( edx & ( 1u << 25 ) )
			features |= QCPU_HAS_SSE;
		if( edx & ( 1u << 26 ) )
			features |= QCPU_HAS_SSE2;
	}
	if( __get_cpuid_max( 0x80000000, nullptr ) >= 0x80000001 ) {
		__cpuid( 0x80000001, eax, ebx, ecx, edx );
		if( edx & ( 1u << 22 ) )
			features |= QCPU_HAS_MMXEXT;
		if( edx & ( 1u << 31 ) )
			features |= QCPU_HAS_3DNOW;
		if( edx & ( 1u << 30 ) )
			features |= QCPU_HAS_3DNOWEXT;
	}
	com_CPUFeatures = (int)features;
	return features;
}

int SVN_RevNumber( void ) {
	return 0;
}

const char *SVN_RevString( void ) {
	return __DATE__ " " __TIME__;
}

// b must lie between 1 and 63, as a shift by 64 is undefined.
static inline uint64_t Com_Rotl64( uint64_t x, int b ) {
	return ( x << b ) | ( x >> ( 64 - b ) );
}

static inline void Com_SipRound( uint64_t v[4] ) {
	v[0] += v[1]; v[1] = Com_Rotl64( v[1], 13 ); v[1] ^= v[0]; v[0] = Com_Rotl64( v[0], 32 );
	v[2] += v[3]; v[3] = Com_Rotl64( v[3], 16 ); v[3] ^= v[2];
	v[0] += v[3]; v[3] = Com_Rotl64( v[3], 21 ); v[3] ^= v[0];
	v[2] += v[1]; v[1] = Com_Rotl64( v[1], 17 ); v[1] ^= v[2]; v[2] = Com_Rotl64( v[2], 32 );
}

static inline uint64_t Com_ReadLE64( const uint8_t *p ) {
	uint64_t x = 0;
	for( int i = 7; i >= 0; i-- )
		x = ( x << 8 ) | p[i];
	return x;
}

// SipHash-2-4: two rounds for each 8-byte word and four at the end, keyed by 16 bytes.
uint64_t Com_SipHash24( const uint8_t key[16], const void *data, size_t len ) {
	const uint64_t k0 = Com_ReadLE64( key ), k1 = Com_ReadLE64( key + 8 );
	uint64_t v[4] = { k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
		k1 ^ 0x7465646279746573ULL };
	const uint8_t *in = (const uint8_t *)data;
	const size_t whole = len - len % 8;
	for( size_t i = 0; i < whole; i += 8 ) {
		const uint64_t m = Com_ReadLE64( in + i );
		v[3] ^= m;
		Com_SipRound( v );
		Com_SipRound( v );
		v[0] ^= m;
	}
	// The final word holds the length modulo 256 in its top byte and the leftover bytes below: for
	// 11 bytes, three in bits 0 to 23 and 11 at the top. It is mixed in even when nothing is left
	// over.
	uint64_t last = (uint64_t)( len & 0xff ) << 56;
	for( size_t i = 0; i < len % 8; i++ )
		last |= (uint64_t)in[whole + i] << ( 8 * i );
	v[3] ^= last;
	Com_SipRound( v );
	Com_SipRound( v );
	v[0] ^= last;
	v[2] ^= 0xff;
	for( int i = 0; i < 4; i++ )
		Com_SipRound( v );
	return v[0] ^ v[1] ^ v[2] ^ v[3];
}
