// Token buckets, per-host limits (an IPv6 host is its /64) with a total for all hosts, and the
// keyed challenges of the connect handshake.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "server/sv_ratelimit.h"
#include "support/sv_unit_env.h"

namespace {

// Drives the limiter by hand: the limiting and throttling calls take the time as a plain msec
// argument, so bursts, refills and windows are stepped through without waiting. Host and Address
// make the senders, Limit a fresh limiter with its two rates, and Attempt pairs the check with the
// count. The tests go from a single bucket to host keys, a full table and the total, then to the
// print throttle and the handshake's challenges, which run inside an SvUnitEnv.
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

netadr_t Address( const char *text ) {
	netadr_t a;
	EXPECT_TRUE( NET_StringToAddress( text, &a ) ) << text;
	return a;
}

// A failed attempt as the remote console counts it.
bool Attempt( sv_ratelimit_t *limit, const netadr_t &host, unsigned now ) {
	// The check comes first and spends nothing, so a refused attempt is not counted against the
	// host; SV_RateAllow does both steps in one call.
	if( SV_RateLimited( limit, &host, now ) )
		return false;
	SV_RateCount( limit, &host, now );
	return true;
}

std::unique_ptr<sv_ratelimit_t> Limit( sv_rate_t perHost, sv_rate_t total ) {
	std::unique_ptr<sv_ratelimit_t> limit( new sv_ratelimit_t() );
	limit->what = "tries";
	limit->perHost = perHost;
	limit->total = total;
	return limit;
}

}  // namespace

TEST( SvTokenBucket, SpendsABurstAndRefillsAtItsRate ) {
	const sv_rate_t rate = { 10, 1000 };   // ten a second
	struct Step { const char *what; unsigned now; int tries; int allowed; };
	// The steps share one bucket, so each starts from what the one before left: at 1100 the 100
	// msec since 1000 earn 100 * 10 / 1000 = 1 token, and two of the three tries fail.
	const Step steps[] = {
		{ "a full bucket gives its burst", 1000, 12, 10 },
		{ "nothing is left at once", 1000, 1, 0 },
		{ "a tenth of a second earns one", 1100, 3, 1 },
		{ "half a second earns five", 1600, 6, 5 },
		{ "a long pause earns no more than a burst", 60000, 20, 10 },
		{ "a clock that went back earns a burst at most", 100, 20, 10 },
	};
	sv_tokenbucket_t bucket = {};
	for( const Step &s : steps ) {
		int allowed = 0;
		for( int i = 0; i < s.tries; i++ )
			allowed += SV_TokenAllow( &bucket, rate, s.now ) ? 1 : 0;
		EXPECT_EQ( allowed, s.allowed ) << s.what;
	}
	// The last step emptied the bucket at 100, and ten tokens take the whole 1000 msec to come
	// back.
	EXPECT_FALSE( SV_TokenFull( &bucket, rate, 100 ) );
	EXPECT_TRUE( SV_TokenFull( &bucket, rate, 1100 ) );
}

TEST( SvRateLimit, HostKeysGroupIPv6By64AndIgnorePorts ) {
	struct Case { const char *what; const char *a, *b; bool same; };
	const Case cases[] = {
		{ "one IPv4 address, two ports", "10.0.0.1:1000", "10.0.0.1:2000", true },
		{ "two IPv4 addresses", "10.0.0.1", "10.0.0.2", false },
		{ "one IPv6 /64, two hosts", "[2001:db8:1:2::1]:1000", "[2001:db8:1:2:ffff:ffff:ffff:ffff]:2000", true },
		{ "two IPv6 /64s", "2001:db8:1:2::1", "2001:db8:1:3::1", false },
		{ "an IPv4 address and an IPv6 one of the same bytes", "10.0.0.1", "a00:1::", false },
	};
	for( const Case &c : cases ) {
		const netadr_t a = Address( c.a ), b = Address( c.b );
		// The keys are compared as raw bytes and start uninitialised, so SV_HostKey must write all
		// of them, any padding included.
		sv_hostkey_t ka, kb;
		SV_HostKey( &a, &ka );
		SV_HostKey( &b, &kb );
		EXPECT_EQ( memcmp( &ka, &kb, sizeof( ka ) ) == 0, c.same ) << c.what;
	}

	// The grouping is what the limit counts: a /64 is one host however many addresses it uses.
	auto limit = Limit( { 3, 10000 }, { 1000, 10000 } );
	int allowed = 0;
	for( int i = 1; i <= 10; i++ )
		allowed += Attempt( limit.get(), Address( va( "[2001:db8:1:2::%x]:%d", i, 1000 + i ) ), 1000 ) ? 1 : 0;
	EXPECT_EQ( allowed, 3 );
	EXPECT_TRUE( Attempt( limit.get(), Address( "2001:db8:1:3::1" ), 1000 ) ) << "the next /64 is another host";
}

TEST( SvRateLimit, ManyOtherSendersDoNotResetALimitedHost ) {
	auto limit = Limit( { 3, 10000 }, { 1000000, 1000 } );
	const netadr_t guesser = Host( 0 );
	unsigned now = 1000;
	for( int i = 0; i < 3; i++ )
		EXPECT_TRUE( Attempt( limit.get(), guesser, now ) );
	EXPECT_FALSE( Attempt( limit.get(), guesser, now ) );

	// Twice as many other hosts as the table holds, each trying once (within the time the
	// guesser earns less than one more try).
	for( int i = 1; i <= 2 * SV_RATELIMIT_ENTRIES; i++ )
		Attempt( limit.get(), Host( i ), now + (unsigned)i / 4096 );
	now += 2;
	EXPECT_FALSE( Attempt( limit.get(), guesser, now ) );

	// The window over, the host may try again.
	EXPECT_TRUE( Attempt( limit.get(), guesser, 1000 + 10000 ) );
}

TEST( SvRateLimit, AFloodOfHostsAtTheirLimitRefusesNewcomersUntilTheyRefill ) {
	// With a burst of one, each admitted host empties its bucket at 500, and its entry stays in
	// use until 1500, when the bucket is full again.
	auto limit = Limit( { 1, 1000 }, { 1000000, 1000 } );
	int admitted = 0;
	for( int i = 0; i < 4 * SV_RATELIMIT_ENTRIES; i++ )
		admitted += Attempt( limit.get(), Host( i ), 500 ) ? 1 : 0;
	EXPECT_LE( admitted, SV_RATELIMIT_ENTRIES ) << "a host without an entry counts as limited";
	EXPECT_GT( admitted, SV_RATELIMIT_ENTRIES / 2 ) << "the hashed table fills well";
	const netadr_t newcomer = Host( 4 * SV_RATELIMIT_ENTRIES );
	EXPECT_FALSE( Attempt( limit.get(), newcomer, 600 ) );
	EXPECT_TRUE( Attempt( limit.get(), newcomer, 1500 ) ) << "refilled entries make room";
}

TEST( SvRateLimit, AllHostsTogetherStayWithinTheTotal ) {
	// Each host asks once and may ask ten times, so just the total can refuse: 200 of the 1000 get
	// an answer.
	auto limit = Limit( { 10, 1000 }, { 200, 1000 } );
	int answered = 0;
	for( int i = 0; i < 1000; i++ ) {
		const netadr_t host = Host( i );
		answered += SV_RateAllow( limit.get(), &host, 5000 ) ? 1 : 0;
	}
	EXPECT_EQ( answered, 200 );
	const netadr_t later = Host( 5000 );
	EXPECT_TRUE( SV_RateAllow( limit.get(), &later, 6000 ) ) << "the total refills too";
}

TEST( SvPrintThrottle, SaysOnceAnIntervalWithTheCountOfEvents ) {
	// The first event is due although 100 is less than the interval, so a zeroed throttle must
	// mean nothing said yet rather than said at 0.
	sv_printthrottle_t throttle = {};
	unsigned count = 0;
	struct Step { unsigned now; bool due; unsigned count; };
	// The event at 1100 comes 1000 msec after the one that was due at 100; its count of 3 takes in
	// the held-back ones at 200 and 900 and itself.
	const Step steps[] = { { 100, true, 1 }, { 200, false, 0 }, { 900, false, 0 }, { 1100, true, 3 }, { 1200, false, 0 } };
	for( const Step &s : steps ) {
		count = 0;
		EXPECT_EQ( SV_ThrottleDue( &throttle, 1000, s.now, &count ), s.due ) << s.now;
		EXPECT_EQ( count, s.count ) << s.now;
	}
}

TEST( SvChallenge, IsKeyedToTheAddressAndValidPastItsBucket ) {
	testsupport::SvUnitEnv env;
	const netadr_t client = Address( "10.1.2.3:27960" );
	const unsigned issued = 100 * SV_CHALLENGE_BUCKET_MSEC + 1234;
	const int challenge = SV_MakeChallenge( &client, issued );
	EXPECT_GT( challenge, 0 );

	struct Case { const char *what; const char *address; int challenge; unsigned now; bool valid; };
	// A challenge holds for the bucket it was made in and the next one, so it lives between one
	// and two bucket lengths; the port plays no part in it.
	const Case cases[] = {
		{ "at once", "10.1.2.3:27960", challenge, issued, true },
		{ "from another port", "10.1.2.3:5000", challenge, issued, true },
		{ "in the next bucket", "10.1.2.3:27960", challenge, issued + SV_CHALLENGE_BUCKET_MSEC, true },
		{ "two buckets later", "10.1.2.3:27960", challenge, issued + 2 * SV_CHALLENGE_BUCKET_MSEC, false },
		{ "before it was made", "10.1.2.3:27960", challenge, issued - SV_CHALLENGE_BUCKET_MSEC, false },
		{ "from another address", "10.1.2.4:27960", challenge, issued, false },
		{ "one off", "10.1.2.3:27960", challenge + 1, issued, false },
		{ "none", "10.1.2.3:27960", 0, issued, false },
	};
	for( const Case &c : cases ) {
		const netadr_t from = Address( c.address );
		EXPECT_EQ( SV_ChallengeValid( &from, c.challenge, c.now ), c.valid ) << c.what;
	}

	// Another host of the same IPv6 /64 is another sender for the handshake.
	const netadr_t six = Address( "[2001:db8::1]:1" ), neighbour = Address( "[2001:db8::2]:1" );
	// The challenge covers the full IPv6 address, unlike the limiter's host key, which stops at
	// the /64.
	EXPECT_FALSE( SV_ChallengeValid( &neighbour, SV_MakeChallenge( &six, issued ), issued ) );
}

TEST( SvChallenge, SpreadsOverThirtyOneBits ) {
	testsupport::SvUnitEnv env;
	std::set<int> seen;
	bool high = false;
	for( int i = 0; i < 1000; i++ ) {
		const netadr_t host = Host( i );
		const int challenge = SV_ChallengeForBucket( &host, 7 );
		EXPECT_GT( challenge, 0 );
		// Above 0x3fffffff bit 30 is set, the top bit of a positive int; evenly spread values set
		// it about half the time.
		high = high || challenge > 0x3fffffff;
		seen.insert( challenge );
	}
	EXPECT_TRUE( high );
	// Among 1000 values spread over 2^31 about 0.0002 equal pairs are expected, so a collision
	// points to poor mixing rather than chance.
	EXPECT_EQ( seen.size(), 1000u ) << "no collisions among a thousand hosts";
	const netadr_t one = Host( 1 );
	EXPECT_NE( SV_ChallengeForBucket( &one, 7 ), SV_ChallengeForBucket( &one, 8 ) );
}
