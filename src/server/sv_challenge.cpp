// Challenges of the connect handshake: a keyed hash of the sender's address and a time bucket.
// They need no table, so a flood can not push a player's challenge out, and without the
// server's secret they can not be guessed.
#include "server/server.h"

#include <cerrno>

static uint8_t sv_secret[16];
static bool sv_secretMade;

// Made once per process from the system's random source, before the first use.
static const uint8_t *SV_Secret( void ) {
	if( !sv_secretMade ) {
		if( !Sys_RandomBytes( sv_secret, sizeof( sv_secret ) ) )
			Com_Error( ERR_FATAL, "SV_Secret: could not read the system's random source: %s", strerror( errno ) );
		sv_secretMade = true;
	}
	return sv_secret;
}

uint64_t SV_KeyedHash( const void *data, size_t len ) {
	return Com_SipHash24( SV_Secret(), data, len );
}

// The host part of an address, ports left out: a client may ask from one port and connect
// from another.
static size_t SV_ChallengeInput( const netadr_t *address, unsigned bucket, uint8_t *out ) {
	size_t n = 0;
	static const char tag[] = "challenge";
	memcpy( out, tag, sizeof( tag ) );
	n += sizeof( tag );
	out[n++] = (uint8_t)address->type;
	if( address->type == NETADDR_IPV4 ) {
		memcpy( out + n, address->address.ipv4.ip, 4 );
		n += 4;
	} else if( address->type == NETADDR_IPV6 ) {
		memcpy( out + n, address->address.ipv6.ip, 16 );
		n += 16;
	}
	for( int i = 0; i < 4; i++ )
		out[n++] = (uint8_t)( bucket >> ( 8 * i ) );
	return n;
}

int SV_ChallengeForBucket( const netadr_t *address, unsigned bucket ) {
	uint8_t input[64];
	const size_t n = SV_ChallengeInput( address, bucket, input );
	// 31 bits keep the number positive in the protocol's signed decimal; 0 means "none".
	const int challenge = (int)( SV_KeyedHash( input, n ) & 0x7fffffffu );
	return challenge ? challenge : 1;
}

int SV_MakeChallenge( const netadr_t *address, unsigned now ) {
	return SV_ChallengeForBucket( address, now / SV_CHALLENGE_BUCKET_MSEC );
}

bool SV_ChallengeValid( const netadr_t *address, int challenge, unsigned now ) {
	const unsigned bucket = now / SV_CHALLENGE_BUCKET_MSEC;
	return challenge == SV_ChallengeForBucket( address, bucket ) ||
		challenge == SV_ChallengeForBucket( address, bucket - 1 );
}
