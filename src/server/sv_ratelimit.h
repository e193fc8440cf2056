// Per-address event limits of the connectionless handlers: at most maxPerWindow counted
// events per window of milliseconds from one host (any port).
#pragma once

#include "server/server.h"

constexpr int SV_RATELIMIT_ENTRIES = 256;

struct sv_ratelimit_entry_t {
	bool used;
	netadr_t adr;
	unsigned windowStart;
	int count;
};

struct sv_ratelimit_t {
	sv_ratelimit_entry_t entries[SV_RATELIMIT_ENTRIES];   // the oldest window is reused when full
	unsigned window;
	int maxPerWindow;
};

sv_ratelimit_t *SV_QueryLimit( void );
sv_ratelimit_t *SV_RconFailLimit( void );
// True when the host has used up its events of the current window.
bool SV_RateLimited( sv_ratelimit_t *limit, const netadr_t *address, unsigned now );
void SV_RateCount( sv_ratelimit_t *limit, const netadr_t *address, unsigned now );
