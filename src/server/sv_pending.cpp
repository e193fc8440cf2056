// Placeholders for the server services that are not built yet: snapshots, master servers,
// downloads, automatic update, server demos, matchmaking and the message of the day.
// Each one fails clearly or, where the service is off when unset, stays off.
#include "server/server.h"

// Says once per service that it is missing, so a running server does not flood its console.
[[maybe_unused]] static void SV_NotBuiltOnce( bool *said, const char *what ) {
	if( *said )
		return;
	*said = true;
	Com_Printf( "%s: not built yet\n", what );
}

