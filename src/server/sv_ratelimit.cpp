// Token buckets, the per-host limit tables of the connectionless commands and the throttle of
// prints a peer can cause.
#include "server/server.h"
#include "server/sv_ratelimit.h"

#include <cstdarg>

static void SV_TokenRefill( sv_tokenbucket_t *bucket, const sv_rate_t &rate, unsigned now ) {
	const uint64_t capacity = (uint64_t)rate.burst * rate.periodMs;
	if( !bucket->started ) {
		bucket->started = true;
		bucket->credit = capacity;
		bucket->last = now;
		return;
	}
	const unsigned elapsed = now - bucket->last;
	bucket->last = now;
	// A clock that went back (elapsed wraps) earns at most one full bucket, as a long pause would.
	const uint64_t earned = (uint64_t)elapsed * rate.burst;
	bucket->credit = earned >= capacity - std::min( capacity, bucket->credit ) ? capacity : bucket->credit + earned;
}

bool SV_TokenAvailable( sv_tokenbucket_t *bucket, const sv_rate_t &rate, unsigned now ) {
	SV_TokenRefill( bucket, rate, now );
	return bucket->credit >= rate.periodMs;
}

void SV_TokenTake( sv_tokenbucket_t *bucket, const sv_rate_t &rate, unsigned now ) {
	if( SV_TokenAvailable( bucket, rate, now ) )
		bucket->credit -= rate.periodMs;
}

bool SV_TokenAllow( sv_tokenbucket_t *bucket, const sv_rate_t &rate, unsigned now ) {
	if( !SV_TokenAvailable( bucket, rate, now ) )
		return false;
	bucket->credit -= rate.periodMs;
	return true;
}

bool SV_TokenFull( const sv_tokenbucket_t *bucket, const sv_rate_t &rate, unsigned now ) {
	sv_tokenbucket_t copy = *bucket;
	SV_TokenRefill( &copy, rate, now );
	return copy.credit >= (uint64_t)rate.burst * rate.periodMs;
}

bool SV_ThrottleDue( sv_printthrottle_t *throttle, unsigned intervalMs, unsigned now, unsigned *count ) {
	throttle->count++;
	if( throttle->started && now - throttle->last < intervalMs )
		return false;
	throttle->started = true;
	throttle->last = now;
	*count = throttle->count;
	throttle->count = 0;
	return true;
}

constexpr unsigned SV_PEER_PRINT_INTERVAL_MSEC = 1000;

void SV_ThrottledPrint( sv_printthrottle_t *throttle, bool developerOnly, const char *format, ... ) {
	if( developerOnly && !sv_developer->integer )
		return;
	unsigned count;
	if( !SV_ThrottleDue( throttle, SV_PEER_PRINT_INTERVAL_MSEC, Sys_Milliseconds(), &count ) )
		return;

	char text[MAX_PRINTMSG];
	va_list argptr;
	va_start( argptr, format );
	vsnprintf( text, sizeof( text ), format, argptr );
	va_end( argptr );
	if( count > 1 )
		Com_Printf( "%s (%u times since the last such line)\n", text, count );
	else
		Com_Printf( "%s\n", text );
}

void SV_HostKey( const netadr_t *address, sv_hostkey_t *key ) {
	memset( key, 0, sizeof( *key ) );
	key->type = (uint8_t)address->type;
	if( address->type == NETADDR_IPV4 )
		memcpy( key->bytes, address->address.ipv4.ip, 4 );
	else if( address->type == NETADDR_IPV6 )
		memcpy( key->bytes, address->address.ipv6.ip, 8 );
}

// The first of the host's probe entries, and the key that finds it there.
static unsigned SV_LimitProbe( const netadr_t *address, sv_hostkey_t *key ) {
	SV_HostKey( address, key );
	return (unsigned)( SV_KeyedHash( key, sizeof( *key ) ) % SV_RATELIMIT_ENTRIES );
}

// The host's entry, or a new one among its probe entries. An entry whose bucket is full says
// nothing and is taken first; otherwise the one with the most credit that the host's limit
// still lets through, so that a host at its limit keeps its entry however many others come.
// Null when every candidate is at its limit: the newcomer then counts as limited.
static sv_ratelimit_entry_t *SV_LimitEntry( sv_ratelimit_t *limit, const netadr_t *address, unsigned now ) {
	sv_hostkey_t key;
	const unsigned first = SV_LimitProbe( address, &key );

	sv_ratelimit_entry_t *unused = NULL, *evictable = NULL;
	for( int i = 0; i < SV_RATELIMIT_PROBE; i++ ) {
		sv_ratelimit_entry_t *e = &limit->entries[( first + i ) % SV_RATELIMIT_ENTRIES];
		if( !e->used ) {
			if( !unused )
				unused = e;
			continue;
		}
		if( !memcmp( &e->key, &key, sizeof( key ) ) )
			return e;
		if( SV_TokenAvailable( &e->bucket, limit->perHost, now ) &&
			( !evictable || e->bucket.credit > evictable->bucket.credit ) )
			evictable = e;
	}
	sv_ratelimit_entry_t *taken = unused ? unused : evictable;
	if( !taken )
		return NULL;
	memset( taken, 0, sizeof( *taken ) );
	taken->used = true;
	taken->key = key;
	return taken;
}

static void SV_ReportRefusal( sv_ratelimit_t *limit, sv_ratelimit_entry_t *e, const netadr_t *address, unsigned now ) {
	unsigned count;
	if( SV_ThrottleDue( &limit->drops, SV_PEER_PRINT_INTERVAL_MSEC, now, &count ) )
		Com_DPrintf( "Dropped %u %s since the last such line\n", count, limit->what );
	if( limit->reportHosts && e && SV_ThrottleDue( &e->refusals, limit->perHost.periodMs, now, &count ) )
		Com_Printf( "Refused %u %s from %s\n", count, limit->what, NET_AddressToString( address ) );
}

bool SV_RateLimited( sv_ratelimit_t *limit, const netadr_t *address, unsigned now ) {
	sv_ratelimit_entry_t *e = SV_LimitEntry( limit, address, now );
	const bool hostShort = !e || !SV_TokenAvailable( &e->bucket, limit->perHost, now );
	const bool totalShort = !SV_TokenAvailable( &limit->totalBucket, limit->total, now );
	if( !hostShort && !totalShort )
		return false;
	SV_ReportRefusal( limit, e, address, now );
	return true;
}

void SV_RateCount( sv_ratelimit_t *limit, const netadr_t *address, unsigned now ) {
	sv_ratelimit_entry_t *e = SV_LimitEntry( limit, address, now );
	if( e )
		SV_TokenTake( &e->bucket, limit->perHost, now );
	SV_TokenTake( &limit->totalBucket, limit->total, now );
}

bool SV_RateAllow( sv_ratelimit_t *limit, const netadr_t *address, unsigned now ) {
	if( SV_RateLimited( limit, address, now ) )
		return false;
	SV_RateCount( limit, address, now );
	return true;
}

bool SV_RateUnused( sv_ratelimit_t *limit, const netadr_t *address, unsigned now ) {
	sv_hostkey_t key;
	const unsigned first = SV_LimitProbe( address, &key );
	for( int i = 0; i < SV_RATELIMIT_PROBE; i++ ) {
		const sv_ratelimit_entry_t *e = &limit->entries[( first + i ) % SV_RATELIMIT_ENTRIES];
		if( e->used && !memcmp( &e->key, &key, sizeof( key ) ) )
			return SV_TokenFull( &e->bucket, limit->perHost, now );
	}
	return true;
}

void SV_RateReset( sv_ratelimit_t *limit ) {
	memset( limit->entries, 0, sizeof( limit->entries ) );
	memset( &limit->totalBucket, 0, sizeof( limit->totalBucket ) );
	memset( &limit->drops, 0, sizeof( limit->drops ) );
}

// Browser queries: players behind one shared address each see the server; all senders
// together can not turn it into an amplifier.
static sv_ratelimit_t sv_queryLimit = { "browser queries", { 10, 1000 }, { 200, 1000 }, false, {}, {}, {} };
// Password guesses: three per host and ten for all hosts in ten seconds.
static sv_ratelimit_t sv_rconFailLimit = { "rcon attempts", { 3, 10000 }, { 10, 10000 }, true, {}, {}, {} };
// A real client asks for one challenge and connects once per try.
static sv_ratelimit_t sv_challengeLimit = { "challenge requests", { 10, 1000 }, { 1000, 1000 }, false, {}, {}, {} };
static sv_ratelimit_t sv_connectLimit = { "connect requests", { 10, 1000 }, { 200, 1000 }, false, {}, {}, {} };
static sv_ratelimit_t sv_pingLimit = { "pings", { 10, 1000 }, { 500, 1000 }, false, {}, {}, {} };
// A real client's datagram misses only after its slot was freed; a sweep for a player's qport
// misses tens of thousands of times.
static sv_ratelimit_t sv_qportMissLimit = { "datagrams for no client", { 10, 1000 }, { 1000, 1000 }, false, {}, {}, {} };

// The qports that missed lately, a host's and a qport's to an entry. A freed slot's client goes
// on sending with its one qport, tens of datagrams a second, and a sweep tries new ones: only a
// qport not seen missing is counted against its host, so the former does not pass for a sweep.
constexpr int SV_QPORT_MISS_ENTRIES = 1024;
struct sv_qportmiss_t {
	bool used;
	sv_hostkey_t key;
	uint16_t qport;
};
static sv_qportmiss_t sv_qportMisses[SV_QPORT_MISS_ENTRIES];

sv_ratelimit_t *SV_QueryLimit( void ) {
	return &sv_queryLimit;
}

sv_ratelimit_t *SV_RconFailLimit( void ) {
	return &sv_rconFailLimit;
}

sv_ratelimit_t *SV_ChallengeLimit( void ) {
	return &sv_challengeLimit;
}

sv_ratelimit_t *SV_ConnectLimit( void ) {
	return &sv_connectLimit;
}

sv_ratelimit_t *SV_PingLimit( void ) {
	return &sv_pingLimit;
}

sv_ratelimit_t *SV_QportMissLimit( void ) {
	return &sv_qportMissLimit;
}

void SV_QportMissCount( const netadr_t *address, uint16_t qport, unsigned now ) {
	uint8_t hashed[sizeof( sv_hostkey_t ) + sizeof( qport )];
	sv_hostkey_t key;
	SV_HostKey( address, &key );
	memcpy( hashed, &key, sizeof( key ) );
	memcpy( hashed + sizeof( key ), &qport, sizeof( qport ) );
	sv_qportmiss_t *seen = &sv_qportMisses[SV_KeyedHash( hashed, sizeof( hashed ) ) % SV_QPORT_MISS_ENTRIES];
	if( seen->used && seen->qport == qport && !memcmp( &seen->key, &key, sizeof( key ) ) )
		return;
	seen->used = true;
	seen->key = key;
	seen->qport = qport;
	SV_RateCount( &sv_qportMissLimit, address, now );
}

void SV_ResetQueryLimits( void ) {
	sv_ratelimit_t *limits[] = { &sv_queryLimit, &sv_rconFailLimit, &sv_challengeLimit, &sv_connectLimit, &sv_pingLimit,
		&sv_qportMissLimit };
	for( sv_ratelimit_t *limit : limits )
		SV_RateReset( limit );
	memset( sv_qportMisses, 0, sizeof( sv_qportMisses ) );
}
