// Limits on what outside senders and clients may make the server do: token buckets, per-host
// tables of them (an IPv6 host is its /64) with a total across all hosts, and prints that a
// peer can cause, said at most once per interval with a count.
#pragma once

#include "server/server.h"

// Adds the credit earned since the last call; true when one event may pass.
bool SV_TokenAvailable( sv_tokenbucket_t *bucket, const sv_rate_t &rate, unsigned now );
// Spends one event's credit (nothing when there is not enough).
void SV_TokenTake( sv_tokenbucket_t *bucket, const sv_rate_t &rate, unsigned now );
// Both: true and spent when an event may pass.
bool SV_TokenAllow( sv_tokenbucket_t *bucket, const sv_rate_t &rate, unsigned now );
// True when the bucket holds all the credit it can: it can be forgotten without effect.
bool SV_TokenFull( const sv_tokenbucket_t *bucket, const sv_rate_t &rate, unsigned now );

// A print said at most once per interval; the events in between are counted.
struct sv_printthrottle_t {
	bool started;
	unsigned last;
	unsigned count;                 // events since the last print, this one included
};

// Counts one event; true when a line is due now, with *count the events it stands for.
bool SV_ThrottleDue( sv_printthrottle_t *throttle, unsigned intervalMs, unsigned now, unsigned *count );
// Prints (a developer print when developerOnly) at most once a second, with the number of
// events since the last line when there were more than one.
void SV_ThrottledPrint( sv_printthrottle_t *throttle, bool developerOnly, const char *format, ... )
	Q_PRINTF_FMT( 3, 4 );

// The part of an address that one sender controls: an IPv4 address, an IPv6 /64, or the
// loopback socket; ports are left out.
struct sv_hostkey_t {
	uint8_t type;
	uint8_t bytes[8];
};
void SV_HostKey( const netadr_t *address, sv_hostkey_t *key );

constexpr int SV_RATELIMIT_ENTRIES = 4096;
// A host lives in one of this many neighbouring entries from its keyed hash.
constexpr int SV_RATELIMIT_PROBE = 8;

struct sv_ratelimit_entry_t {
	bool used;
	sv_hostkey_t key;
	sv_tokenbucket_t bucket;
	sv_printthrottle_t refusals;    // of this host, reported once per period
};

struct sv_ratelimit_t {
	const char *what;               // in the report lines, e.g. "browser queries"
	sv_rate_t perHost;
	sv_rate_t total;                // all hosts together
	bool reportHosts;               // a console line per host and period with its refusals
	sv_tokenbucket_t totalBucket;
	sv_printthrottle_t drops;       // a developer line per second with all refusals
	sv_ratelimit_entry_t entries[SV_RATELIMIT_ENTRIES];
};

// The limits of the connectionless commands.
sv_ratelimit_t *SV_QueryLimit( void );          // "info", "getinfo", "getstatus"
sv_ratelimit_t *SV_RconFailLimit( void );       // wrong remote console passwords
sv_ratelimit_t *SV_ChallengeLimit( void );      // "getchallenge"
sv_ratelimit_t *SV_ConnectLimit( void );        // "connect"
sv_ratelimit_t *SV_PingLimit( void );           // "ping"
// Sequenced datagrams whose qport is no client's of their host.
sv_ratelimit_t *SV_QportMissLimit( void );
// Counts such a datagram against its host, once for each qport it missed with lately.
void SV_QportMissCount( const netadr_t *address, uint16_t qport, unsigned now );

// True when the host or all hosts together have used up their events; the refusal is counted
// and reported.
bool SV_RateLimited( sv_ratelimit_t *limit, const netadr_t *address, unsigned now );
// Spends one event of the host and of the total.
void SV_RateCount( sv_ratelimit_t *limit, const netadr_t *address, unsigned now );
// Both: true (and spent) when the event may pass.
bool SV_RateAllow( sv_ratelimit_t *limit, const netadr_t *address, unsigned now );
// True when the host has used none of its events for a while (its bucket is full again).
bool SV_RateUnused( sv_ratelimit_t *limit, const netadr_t *address, unsigned now );
// Empties the tables of one limit.
void SV_RateReset( sv_ratelimit_t *limit );
