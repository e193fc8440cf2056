// Placeholders for the server services that are not built yet: snapshots, master servers,
// downloads, automatic update, server demos, matchmaking and the message of the day.
// Each one fails clearly or, where the service is off when unset, stays off.
#include "server/server.h"

// Says once per service that it is missing, so a running server does not flood its console.
static void SV_NotBuiltOnce( bool *said, const char *what ) {
	if( *said )
		return;
	*said = true;
	Com_Printf( "%s: not built yet\n", what );
}

//
// Server demos: never recording.
//

void SV_Demo_WriteSnap( void ) {
}

void SV_Demo_Stop( bool cancel, bool silent ) {
}

void SV_Demo_Start_f( void ) {
	Com_Printf( "serverrecord: not built yet\n" );
}

void SV_Demo_Stop_f( void ) {
	Com_Printf( "serverrecordstop: not built yet\n" );
}

void SV_Demo_Cancel_f( void ) {
	Com_Printf( "serverrecordcancel: not built yet\n" );
}

void SV_Demo_Purge_f( void ) {
	Com_Printf( "serverrecordpurge: not built yet\n" );
}

void SV_DemoList_f( client_t *client ) {
	SV_AddGameCommand( client, "pr \"Server demos are not available\n\"" );
}

void SV_DemoGet_f( client_t *client ) {
	SV_AddGameCommand( client, "pr \"Server demos are not available\n\"" );
}

// No demo can be offered while server demos are not built.
bool SV_IsDemoDownloadRequest( const char *request ) {
	static bool said;
	SV_NotBuiltOnce( &said, "SV_IsDemoDownloadRequest" );
	return false;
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
