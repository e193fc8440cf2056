// The server's part in matchmaking: login and logout with the service, heartbeats, confirming
// connecting clients' tickets, reporting leaving clients, match identifiers and the game's queries.
#include "server/sv_mm.h"
#include "matchmaker/mm_public.h"

#include <limits.h>
#include <stdint.h>

// Talks to a remote service through asynchronous queries: each is created from sq_api, given its
// fields and a callback, and sent. SV_MM_Init fetches the API, then SV_MM_Frame starts the login,
// whose callback stores the session number that later queries carry. While that session lasts, the
// frame sends heartbeats and fetches a match identifier, and connecting and leaving clients cause
// queries of their own. Positive client sessions belong to the service, negative ones are made up
// here, and zero means none. Callbacks run later than the call that sent the query, so they look
// up their client again.
constexpr unsigned int SV_MM_HEARTBEAT_MSEC = 180000;
constexpr unsigned int SV_MM_UUID_RETRY_MSEC = 20000;
constexpr unsigned int SV_MM_LOGOUT_WAIT_MSEC = 3000;
// The usual text form of a UUID has 36 characters; the last byte holds the terminating zero.
constexpr size_t SV_MM_UUID_SIZE = 37;
// Each look-up walks the answer's list from its start: a longer list is the service's fault.
constexpr int SV_MM_MAX_RATINGS = 64;

static stat_query_api_t *sq_api;
static bool sv_mm_initialized;
static int sv_mm_session;
static unsigned int sv_mm_localsession;
static bool sv_mm_gameon;
// Raised by sv_mm_logout_done and read in two places: the polling loop of SV_MM_Logout when it
// waits, and SV_MM_Frame when it does not.
static bool sv_mm_logout_semaphore;
static unsigned int sv_mm_last_heartbeat;
static stat_query_t *sv_login_query;
static char sv_mm_match_uuid[SV_MM_UUID_SIZE];
static stat_query_t *sv_mm_match_uuid_fetch_query;
static unsigned int sv_mm_next_match_uuid_fetch;
static void ( *sv_mm_match_uuid_callback_fn )( const char *uuid );

static cvar_t *sv_mm_enable, *sv_mm_loginonly, *sv_mm_debug_reportbots, *sv_skillRating, *sv_mm_authkey;
static cvar_t *sv_mm_accounturl;

// A ticket confirmation in flight: its answer is applied only to the connection that asked.
struct sv_mm_confirm_t {
	stat_query_t *query;
	int session;
	netadr_t address;
};
static sv_mm_confirm_t sv_mm_confirms[MAX_CLIENTS];

// Gives NULL before SV_MM_Init has fetched the API and again after a full shutdown, so a caller
// that did get a query can use sq_api without testing it.
static stat_query_t *SV_MM_CreateQuery( const char *name ) {
	return sq_api && sq_api->CreateQuery ? sq_api->CreateQuery( name, false ) : NULL;
}

static void SV_MM_SetSessionField( stat_query_t *query, const char *name, int session ) {
	sq_api->SetField( query, name, va( "%d", session ) );
}

// A query that speaks for the server's session: "ssession" is its first field.
static stat_query_t *SV_MM_SessionQuery( const char *name ) {
	stat_query_t *query = SV_MM_CreateQuery( name );
	if( query )
		SV_MM_SetSessionField( query, "ssession", sv_mm_session );
	return query;
}

// A session number of the answer; one out of range or not a number at all is no session.
static int SV_MM_AnswerInt( double value ) {
	// The range test is negated so that NaN, for which both comparisons are false, also gives 0.
	// Converting such a value, or one out of range, to int would be undefined.
	if( !( value >= (double)INT_MIN && value <= (double)INT_MAX ) )
		return 0;
	return (int)value;
}

static void SV_MM_PrintAnswer( const char *prefix, stat_query_t *query ) {
	if( Cvar_Integer( "developer" ) )
		Com_DPrintf( "%s: %s\n", prefix, MM_PrintableAnswer( sq_api->GetRawResponse( query ) ) );
}

//
// Sessions
//

client_t *SV_MM_ClientForSession( int session ) {
	if( !svs.clients )
		return NULL;
	for( int i = 0; i < sv_maxclients->integer; i++ ) {
		client_t *cl = &svs.clients[i];
		if( cl->state != CS_FREE && cl->mm_session == session )
			return cl;
	}
	return NULL;
}

// Counts upwards in 31 bits and returns the negated count, skipping zero and numbers a connected
// client still holds. The first call after SV_MM_Init gives -1; after 0x7fffffff the mask yields
// 0, which becomes 1. The largest count negates to -2147483647, which still fits an int.
int SV_MM_GenerateLocalSession( void ) {
	do {
		sv_mm_localsession = ( sv_mm_localsession + 1 ) & 0x7fffffff;
		if( !sv_mm_localsession )
			sv_mm_localsession = 1;
	} while( SV_MM_ClientForSession( -(int)sv_mm_localsession ) );
	return -(int)sv_mm_localsession;
}

//
// Login, logout and heartbeats
//

static void sv_mm_heartbeat_done( stat_query_t *, bool, void * ) {
}

void SV_MM_Heartbeat( void ) {
	if( !sv_mm_initialized || !sv_mm_session )
		return;
	stat_query_t *query = SV_MM_SessionQuery( "shb" );
	if( !query )
		return;
	sq_api->SetCallback( query, sv_mm_heartbeat_done, NULL );
	sq_api->Send( query );
}

static void sv_mm_login_done( stat_query_t *query, bool success, void * ) {
	sv_login_query = NULL;
	sv_mm_initialized = false;
	// Forcing the cvar to 0 keeps a failed login from being repeated: SV_MM_Frame tries again only
	// once the cvar is changed and nonzero.
	if( !success ) {
		Com_Printf( "SV_MM_Login_Done: Error\n" );
		Cvar_ForceSet( "sv_mm_enable", "0" );
		return;
	}

	SV_MM_PrintAnswer( "SV_MM_Login", query );
	stat_query_section_t *root = sq_api->GetRoot( query );
	if( root ) {
		sv_mm_session = SV_MM_AnswerInt( sq_api->GetNumber( root, "id" ) );
		sv_mm_initialized = sv_mm_session != 0;
	} else {
		Com_Printf( "SV_MM_Login: Failed to parse data\n" );
	}

	if( sv_mm_initialized ) {
		Com_Printf( "SV_MM_Login: Success, session id %u\n", (unsigned)sv_mm_session );
	} else {
		sv_mm_session = 0;
		Com_Printf( "SV_MM_Login: Failed, no session id\n" );
		Cvar_ForceSet( "sv_mm_enable", "0" );
	}
}

// True means only that the query was sent; whether the login worked is known when sv_mm_login_done
// runs. A login in flight or already completed makes a further call return false.
bool SV_MM_Login( void ) {
	if( sv_login_query || sv_mm_initialized || !sv_mm_authkey || !sv_mm_authkey->string[0] )
		return false;

	Com_Printf( "SV_MM_Login: Creating query\n" );
	stat_query_t *query = SV_MM_CreateQuery( "slogin" );
	if( !query )
		return false;
	sq_api->SetField( query, "authkey", sv_mm_authkey->string );
	sq_api->SetField( query, "port", va( "%d", sv_port->integer ) );
	sq_api->SetField( query, "hostname", sv.configstrings[CS_HOSTNAME] );
	sq_api->SetField( query, "demos_baseurl", sv_uploads_demos_baseurl ? sv_uploads_demos_baseurl->string : "" );
	sq_api->SetCallback( query, sv_mm_login_done, NULL );
	// Stored before Send, so that the callback's reset to NULL is the last write even if the
	// answer were delivered inside Send.
	sv_login_query = query;
	sq_api->Send( query );
	return true;
}

static void sv_mm_logout_done( stat_query_t *, bool, void * ) {
	Com_Printf( "SV_MM_Logout: Loggin off..\n" );
	sv_mm_logout_semaphore = true;
}

// Without wait this returns at once and leaves the session in place; SV_MM_Frame clears it when
// the answer has raised the flag. With wait it polls the service itself, because no frames run
// meanwhile, and gives up after 3000 ms.
void SV_MM_Logout( bool wait ) {
	if( !sv_mm_initialized )
		return;
	sv_mm_logout_semaphore = false;
	stat_query_t *query = SV_MM_SessionQuery( "slogout" );
	if( !query )
		return;
	sq_api->SetCallback( query, sv_mm_logout_done, NULL );
	sq_api->Send( query );
	if( !wait )
		return;

	const unsigned int start = Sys_Milliseconds();
	// The unsigned difference stays right when the millisecond clock wraps: from a start of
	// 4294967290, a reading of 4 gives 10 elapsed.
	while( !sv_mm_logout_semaphore && Sys_Milliseconds() - start < SV_MM_LOGOUT_WAIT_MSEC ) {
		sq_api->Poll();
		Sys_Sleep( 10 );
	}
	if( sv_mm_logout_semaphore )
		Com_Printf( "SV_MM_Logout: force logout successful\n" );
	else
		Com_Printf( "SV_MM_Logout: Failed to force logout\n" );
	sv_mm_logout_semaphore = false;
}

//
// Start-up, frame and shutdown
//

void SV_MM_Init( void ) {
	sq_api = NULL;
	sv_mm_initialized = false;
	sv_mm_session = 0;
	sv_mm_localsession = 0;
	sv_mm_gameon = false;
	sv_mm_logout_semaphore = false;
	sv_mm_last_heartbeat = 0;
	sv_login_query = NULL;
	sv_mm_match_uuid[0] = 0;
	sv_mm_match_uuid_fetch_query = NULL;
	// Set to the present time so that the first identifier can be asked for as soon as the login
	// is through, without the retry delay.
	sv_mm_next_match_uuid_fetch = Sys_Milliseconds();
	sv_mm_match_uuid_callback_fn = NULL;
	memset( sv_mm_confirms, 0, sizeof( sv_mm_confirms ) );

	StatQuery_Init();
	sq_api = StatQuery_GetAPI();

	sv_mm_enable = Cvar_Get( "sv_mm_enable", "0", CVAR_ARCHIVE | CVAR_SERVERINFO | CVAR_NOSET );
	sv_mm_loginonly = Cvar_Get( "sv_mm_loginonly", "0", CVAR_ARCHIVE | CVAR_SERVERINFO );
	sv_mm_debug_reportbots = Cvar_Get( "sv_mm_debug_reportbots", "0", CVAR_CHEAT );
	sv_skillRating = Cvar_Get( "sv_skillRating", va( "%.0f", 0.0 ), CVAR_SERVERINFO | CVAR_READONLY );
	sv_mm_authkey = Cvar_Get( "sv_mm_authkey", "", CVAR_CREDENTIAL );
	// The service's account page, named to players a login-only server turns away.
	sv_mm_accounturl = Cvar_Get( "sv_mm_accounturl", "", CVAR_ARCHIVE );
	// Marks the cvar as changed so that the first SV_MM_Frame looks at it and logs in if its
	// stored value is nonzero.
	Cvar_SetModified( sv_mm_enable );
}

// With the logout flag (the server's own shutdown) the query service is let go as well, whether
// or not the server was logged in; after an asynchronous logout it stays for a later login.
void SV_MM_Shutdown( bool logout ) {
	if( sv_mm_initialized ) {
		Com_Printf( "SV_MM_Shutdown..\n" );
		if( logout )
			SV_MM_Logout( true );
		Cvar_ForceSet( "sv_mm_enable", "0" );
		sv_mm_gameon = false;
		sv_mm_last_heartbeat = 0;
		sv_mm_logout_semaphore = false;
		sv_mm_initialized = false;
		sv_mm_session = 0;
	}
	if( !logout || !sq_api )
		return;
	sv_login_query = NULL;
	sv_mm_match_uuid_fetch_query = NULL;
	// Emptied before the service goes down: a confirmation callback that still arrives finds a
	// slot whose query no longer matches and returns without touching a client.
	memset( sv_mm_confirms, 0, sizeof( sv_mm_confirms ) );
	StatQuery_Shutdown();
	sq_api = NULL;
}

// Drives the whole session. A changed enable cvar starts a login or an asynchronous logout, and
// everything below that needs a completed login. The logout flag is tested before the heartbeat,
// so nothing more is sent for a session the service has been told to end.
void SV_MM_Frame( void ) {
	if( sv_mm_enable && sv_mm_enable->modified ) {
		if( sv_mm_enable->integer && !sv_mm_initialized )
			SV_MM_Login();
		else if( !sv_mm_enable->integer && sv_mm_initialized )
			SV_MM_Logout( false );
		sv_mm_enable->modified = false;
	}
	if( !sv_mm_initialized )
		return;
	if( sv_mm_logout_semaphore ) {
		// Passing false matters: the logout has already been answered, so the state is only reset
		// and no second logout goes out.
		SV_MM_Shutdown( false );
		sv_mm_logout_semaphore = false;
		return;
	}
	const unsigned int now = Sys_Milliseconds();
	// The comparison is strict: after a heartbeat at 200000 the next goes out in the first frame
	// at 380001 or later.
	if( sv_mm_last_heartbeat + SV_MM_HEARTBEAT_MSEC < now ) {
		SV_MM_Heartbeat();
		sv_mm_last_heartbeat = now;
	}
	SV_MM_GetMatchUUIDThink();
}

bool SV_MM_Initialized( void ) {
	return sv_mm_initialized;
}

//
// Clients
//

static void SV_MM_ApplyRatings( client_t *cl, stat_query_section_t *root ) {
	// Ratings go to the game's entity, so they are skipped when no game is loaded or the client
	// has no edict yet. The walk ends at the first missing element or after 64.
	stat_query_section_t *ratings = sq_api->GetSection( root, "ratings" );
	if( !ge || !cl->edict || !ratings )
		return;
	for( int i = 0; i < SV_MM_MAX_RATINGS; i++ ) {
		stat_query_section_t *element = sq_api->GetArraySection( ratings, i );
		if( !element )
			break;
		ge->AddRating( cl->edict, sq_api->GetString( element, "gametype" ), (float)sq_api->GetNumber( element, "rating" ),
			(float)sq_api->GetNumber( element, "deviation" ) );
	}
}

// Accepts the client only if the answer parses and names the very session the client claimed. The
// userinfo is changed only after all these tests, so a refused client keeps it as it was and the
// caller decides what becomes of the connection.
static bool SV_MM_ConfirmClient( client_t *cl, stat_query_t *query, bool success ) {
	if( !success ) {
		Com_Printf( "SV_MM_ClientConnect: Error\n" );
		return false;
	}
	stat_query_section_t *root = sq_api->GetRoot( query );
	if( !root ) {
		Com_Printf( "SV_MM_ParseResponse: Failed to parse data\n" );
		return false;
	}
	const int id = SV_MM_AnswerInt( sq_api->GetNumber( root, "id" ) );
	if( !id ) {
		Com_Printf( "SV_MM_ClientConnect: Client not logged in\n" );
		return false;
	}
	if( id != cl->mm_session ) {
		Com_Printf( "SV_MM_ClientConnect: Session-id doesnt match %d -> %d\n", id, cl->mm_session );
		return false;
	}

	const char *login = sq_api->GetString( root, "login" );
	if( !Info_SetValueForKey( cl->userinfo, "cl_mm_login", login ) )
		Com_Printf( "Failed to set infokey cl_mm_login for player %s\n", login );
	SV_MM_ApplyRatings( cl, root );
	// Comes after the login name has been put into the userinfo, so that the server processes the
	// string with the name in it.
	SV_UserinfoChanged( cl );
	return true;
}

// The session number alone is not enough: the slot may have been taken over by another connection
// since the query went out, so the remote address must match as well.
static client_t *SV_MM_ClientForConfirm( const sv_mm_confirm_t *confirm ) {
	if( !svs.clients )
		return NULL;
	for( int i = 0; i < sv_maxclients->integer; i++ ) {
		client_t *cl = &svs.clients[i];
		if( cl->state != CS_FREE && cl->mm_session == confirm->session &&
			NET_CompareAddress( &cl->netchan.remoteAddress, &confirm->address ) )
			return cl;
	}
	return NULL;
}

static void sv_mm_clientconnect_done( stat_query_t *query, bool success, void *customp ) {
	sv_mm_confirm_t *confirm = (sv_mm_confirm_t *)customp;
	if( confirm->query != query )
		return; // the table was cleared since this query went out
	// The request is copied and its slot emptied before anything else, so that every return below
	// leaves the slot free for the next client.
	const sv_mm_confirm_t asked = *confirm;
	memset( confirm, 0, sizeof( *confirm ) );

	client_t *cl = SV_MM_ClientForConfirm( &asked );
	if( !cl ) {
		Com_Printf( "SV_MM_ClientConnect: Couldnt find client with session-id %d\n", asked.session );
		return;
	}

	if( !SV_MM_ConfirmClient( cl, query, success ) ) {
		if( sv_mm_loginonly->integer ) {
			if( sv_mm_accounturl->string[0] )
				SV_DropClient( cl, DROP_TYPE_GENERAL, "Error: This server requires login. Create account at %s", sv_mm_accounturl->string );
			else
				SV_DropClient( cl, DROP_TYPE_GENERAL, "Error: This server requires login." );
			return;
		}
		// A server open to anonymous players keeps the client under a negative session.
		// SV_MM_ClientDisconnect then reports nothing for it, and the userinfo is brought into
		// line with the new number.
		cl->mm_session = SV_MM_GenerateLocalSession();
		Com_Printf( "SV_MM_ClientConnect: Forcing local_session %d on client %s\n", cl->mm_session, cl->name );
		Info_SetValueForKey( cl->userinfo, "cl_mm_session", va( "%d", cl->mm_session ) );
	}
	Com_Printf( "SV_MM_ClientConnect: %s with session id %d\n", cl->name, cl->mm_session );
}

static sv_mm_confirm_t *SV_MM_FreeConfirm( void ) {
	for( sv_mm_confirm_t &confirm : sv_mm_confirms ) {
		if( !confirm.query )
			return &confirm;
	}
	return NULL;
}

// Only a positive session is the service's; a client cannot claim a local (negative) one.
int SV_MM_ClientConnect( const netadr_t *address, char *userinfo, unsigned int ticket, int session ) {
	// The result is -1 while the server is not logged in, 0 when no session can be given, a
	// negative local number for an anonymous client, and otherwise the claimed session. That last
	// one is returned before the service has confirmed it, and the callback finds the client only
	// if its mm_session holds this number.
	if( !sv_mm_initialized || !sv_mm_session )
		return -1;

	bool hasSession = session > 0 && address;
	if( sv_mm_loginonly->integer && ( !hasSession || !ticket ) ) {
		Com_Printf( "SV_MM_ClientConnect: Login-only\n" );
		return 0;
	}
	// A session claimed without a ticket can not be confirmed. Session 25 with ticket 0 gets 0 on
	// a login-only server, through the test above, and a local number elsewhere.
	if( hasSession && !ticket ) {
		Com_Printf( "SV_MM_ClientConnect: Logged-in client didnt declare ticket, marking as anonymous\n" );
		hasSession = false;
	}
	if( !hasSession ) {
		const int local = SV_MM_GenerateLocalSession();
		Com_Printf( "SV_MM_ClientConnect: Generated local session %d\n", local );
		return local;
	}

	sv_mm_confirm_t *confirm = SV_MM_FreeConfirm();
	// The query is created only once a slot is found, so a full table leaves no unsent query
	// behind. If creation fails, the slot's query stays NULL and the slot stays free.
	stat_query_t *query = confirm ? SV_MM_SessionQuery( "scc" ) : NULL;
	if( !query )
		return 0;
	sq_api->SetField( query, "cticket", va( "%u", ticket ) );
	SV_MM_SetSessionField( query, "csession", session );
	sq_api->SetField( query, "cip", NET_AddressToString( address ) );
	confirm->query = query;
	confirm->session = session;
	confirm->address = *address;
	sq_api->SetCallback( query, sv_mm_clientconnect_done, confirm );
	sq_api->Send( query );
	return session;
}

static void sv_mm_clientdisconnect_done( stat_query_t *, bool success, void *customp ) {
	if( success )
		Com_Printf( "SV_MM_ClientDisconnect: Acknowledged %d\n", (int)(intptr_t)customp );
	else
		Com_Printf( "SV_MM_ClientDisconnect: Error\n" );
}

// Only sessions of the service are reported; local ones are negative and unknown to it.
void SV_MM_ClientDisconnect( client_t *client ) {
	if( !sv_mm_initialized || client->mm_session <= 0 )
		return;
	stat_query_t *query = SV_MM_SessionQuery( "scd" );
	if( !query )
		return;
	SV_MM_SetSessionField( query, "csession", client->mm_session );
	sq_api->SetField( query, "gameon", sv_mm_gameon ? "1" : "0" );
	// The number itself travels in the pointer, not the client's address, because the slot may
	// belong to somebody else when the answer comes.
	sq_api->SetCallback( query, sv_mm_clientdisconnect_done, (void *)(intptr_t)client->mm_session );
	sq_api->Send( query );
}

//
// The game's queries and match identifiers
//

void SV_MM_SendQuery( stat_query_t *query ) {
	// The game fills in its own query, and the server's session is added here just before sending.
	if( !sq_api || !sq_api->Send || !query )
		return;
	SV_MM_SetSessionField( query, "ssession", sv_mm_session );
	sq_api->Send( query );
}

// Kept only to be sent as the "gameon" field when a client leaves.
void SV_MM_GameState( bool gameon ) {
	sv_mm_gameon = gameon;
}

// The identifier becomes a configstring: only the characters of an identifier pass.
static bool SV_MM_ValidUUID( const char *uuid ) {
	// An empty string passes. It is stored as no identifier, so SV_MM_GetMatchUUIDThink asks again
	// after the delay.
	for( const char *p = uuid; *p; p++ ) {
		const char c = *p;
		if( !( ( c >= '0' && c <= '9' ) || ( c >= 'a' && c <= 'z' ) || ( c >= 'A' && c <= 'Z' ) || c == '-' ) )
			return false;
	}
	return true;
}

static void sv_mm_match_uuid_done( stat_query_t *query, bool success, void * ) {
	// Every answer, good or bad, starts the 20 second delay and frees the query pointer, without
	// which no later fetch could start. A failed or unparsable answer does not reach the callback,
	// but a refused identifier does, as an empty string.
	sv_mm_next_match_uuid_fetch = Sys_Milliseconds() + SV_MM_UUID_RETRY_MSEC;
	sv_mm_match_uuid_fetch_query = NULL;
	if( !success )
		return;
	SV_MM_PrintAnswer( "SV_MM_GetMatchUUID", query );
	stat_query_section_t *root = sq_api->GetRoot( query );
	if( !root ) {
		Com_Printf( "SV_MM_GetMatchUUID: Failed to parse data\n" );
		return;
	}
	const char *uuid = sq_api->GetString( root, "uuid" );
	if( !SV_MM_ValidUUID( uuid ) ) {
		Com_Printf( "SV_MM_GetMatchUUID: Refusing an identifier with bad characters\n" );
		uuid = "";
	}
	Q_strncpyz( sv_mm_match_uuid, uuid, sizeof( sv_mm_match_uuid ) );
	if( sv_mm_match_uuid_callback_fn )
		sv_mm_match_uuid_callback_fn( sv_mm_match_uuid );
}

// Runs each frame while logged in and also straight from SV_MM_GetMatchUUID. It sends at most one
// query at a time and rests once an identifier is held.
void SV_MM_GetMatchUUIDThink( void ) {
	if( !sv_mm_initialized || !sv_mm_session || sv_mm_match_uuid_fetch_query || sv_mm_match_uuid[0] )
		return;
	if( Sys_Milliseconds() < sv_mm_next_match_uuid_fetch )
		return;
	Com_DPrintf( "SV_MM_GetMatchUUIDThink: Creating query\n" );
	stat_query_t *query = SV_MM_SessionQuery( "smuuid" );
	if( !query )
		return;
	sq_api->SetCallback( query, sv_mm_match_uuid_done, NULL );
	sv_mm_match_uuid_fetch_query = query;
	sq_api->Send( query );
}

// Asks for a fresh identifier, dropping the one held. A call made during a fetch or within 20
// seconds of the last answer is ignored, and its callback is not remembered.
void SV_MM_GetMatchUUID( void ( *callback )( const char *uuid ) ) {
	if( !sv_mm_initialized || sv_mm_match_uuid_fetch_query )
		return;
	if( Sys_Milliseconds() < sv_mm_next_match_uuid_fetch )
		return;
	// Must be emptied first, since SV_MM_GetMatchUUIDThink does nothing while an identifier is
	// present.
	sv_mm_match_uuid[0] = 0;
	sv_mm_match_uuid_callback_fn = callback;
	sv_mm_next_match_uuid_fetch = Sys_Milliseconds();
	SV_MM_GetMatchUUIDThink();
}
