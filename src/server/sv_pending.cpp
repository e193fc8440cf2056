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

//
// Server matchmaking: no service, so every client plays in a local session.
//

void SV_MM_Init( void ) {
}

void SV_MM_Shutdown( bool logout ) {
}

void SV_MM_Frame( void ) {
}

bool SV_MM_Initialized( void ) {
	return false;
}

// Local sessions are negative; with no service every client gets one.
int SV_MM_ClientConnect( const netadr_t *address, char *userinfo, unsigned int ticket, int session ) {
	static int localSession;
	if( --localSession >= 0 )
		localSession = -1;
	return localSession;
}

void SV_MM_ClientDisconnect( client_t *client ) {
}

void SV_MM_GetMatchUUID( void ( *callback )( const char *uuid ) ) {
}

void SV_MM_SendQuery( stat_query_t *query ) {
	static bool said;
	SV_NotBuiltOnce( &said, "SV_MM_SendQuery" );
}

void SV_MM_GameState( bool gameon ) {
}
