// Per-address limits on what outside senders may make the server do: answer browser
// queries (so it can not be used to amplify traffic) and try remote console passwords.
#include "server/server.h"
#include "server/sv_ratelimit.h"

static sv_ratelimit_t sv_queryLimit = { {}, 1000, 4 };
static sv_ratelimit_t sv_rconFailLimit = { {}, 10000, 3 };

sv_ratelimit_t *SV_QueryLimit( void ) {
	return &sv_queryLimit;
}

sv_ratelimit_t *SV_RconFailLimit( void ) {
	return &sv_rconFailLimit;
}

// The host's entry, or a new one. A host still at its limit keeps its entry while its window
// runs, so that many other senders can not push it out and reset its count; when every entry
// is such a host, there is no room (null) and the newcomer counts as limited.
static sv_ratelimit_entry_t *SV_LimitEntry( sv_ratelimit_t *limit, const netadr_t *address, unsigned now ) {
	sv_ratelimit_entry_t *oldest = NULL;
	for( sv_ratelimit_entry_t &e : limit->entries ) {
		if( e.used && NET_CompareBaseAddress( &e.adr, address ) )
			return &e;
		if( !e.used ) {
			oldest = &e;
			break;
		}
		if( e.count >= limit->maxPerWindow && now - e.windowStart < limit->window )
			continue;
		if( !oldest || now - e.windowStart > now - oldest->windowStart )
			oldest = &e;
	}
	if( !oldest )
		return NULL;
	oldest->used = true;
	oldest->adr = *address;
	oldest->windowStart = now;
	oldest->count = 0;
	return oldest;
}

bool SV_RateLimited( sv_ratelimit_t *limit, const netadr_t *address, unsigned now ) {
	sv_ratelimit_entry_t *e = SV_LimitEntry( limit, address, now );
	if( !e )
		return true;
	if( now - e->windowStart >= limit->window ) {
		e->windowStart = now;
		e->count = 0;
	}
	return e->count >= limit->maxPerWindow;
}

void SV_RateCount( sv_ratelimit_t *limit, const netadr_t *address, unsigned now ) {
	sv_ratelimit_entry_t *e = SV_LimitEntry( limit, address, now );
	if( !e )
		return;
	if( now - e->windowStart >= limit->window ) {
		e->windowStart = now;
		e->count = 0;
	}
	e->count++;
}

void SV_ResetQueryLimits( void ) {
	memset( sv_queryLimit.entries, 0, sizeof( sv_queryLimit.entries ) );
	memset( sv_rconFailLimit.entries, 0, sizeof( sv_rconFailLimit.entries ) );
}
