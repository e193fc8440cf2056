// Per-host event limits: a host at its limit stays limited for its window, however many
// other senders come and go meanwhile.
#include <gtest/gtest.h>

#include "server/sv_ratelimit.h"

namespace {

netadr_t Host( int n ) {
	netadr_t a;
	NET_InitAddress( &a, NETADDR_IPV4 );
	a.address.ipv4.ip[0] = 10;
	a.address.ipv4.ip[1] = (uint8_t)( n >> 16 );
	a.address.ipv4.ip[2] = (uint8_t)( n >> 8 );
	a.address.ipv4.ip[3] = (uint8_t)n;
	NET_SetAddressPort( &a, 27960 );
	return a;
}

// A failed attempt as the remote console counts it.
bool Attempt( sv_ratelimit_t *limit, const netadr_t &host, unsigned now ) {
	if( SV_RateLimited( limit, &host, now ) )
		return false;
	SV_RateCount( limit, &host, now );
	return true;
}

}  // namespace

TEST( SvRateLimit, ManyOtherSendersDoNotResetALimitedHost ) {
	static sv_ratelimit_t limit = { {}, 10000, 3 };
	const netadr_t guesser = Host( 0 );
	unsigned now = 1000;
	for( int i = 0; i < 3; i++ )
		EXPECT_TRUE( Attempt( &limit, guesser, now ) );
	EXPECT_FALSE( Attempt( &limit, guesser, now ) );

	// Twice as many other hosts as the table holds, each trying once.
	for( int i = 1; i <= 2 * SV_RATELIMIT_ENTRIES; i++ )
		Attempt( &limit, Host( i ), ++now );
	EXPECT_FALSE( Attempt( &limit, guesser, now ) );

	// The window over, the host may try again.
	EXPECT_TRUE( Attempt( &limit, guesser, 1000 + 10000 ) );
}

TEST( SvRateLimit, ATableFullOfLimitedHostsRefusesNewcomersUntilAWindowEnds ) {
	static sv_ratelimit_t limit = { {}, 1000, 1 };
	for( int i = 0; i < SV_RATELIMIT_ENTRIES; i++ )
		EXPECT_TRUE( Attempt( &limit, Host( i ), 500 ) );
	const netadr_t newcomer = Host( SV_RATELIMIT_ENTRIES );
	EXPECT_FALSE( Attempt( &limit, newcomer, 600 ) );
	EXPECT_TRUE( Attempt( &limit, newcomer, 1500 ) );
}
