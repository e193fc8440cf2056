// The client's matchmaking login: the two-step login with polling, logout, heartbeats, the
// connection ticket, the player's ratings and profile addresses, and the last error for the
// interface. Every exchange is a query of the matchmaker; answers arrive from the main loop.
#include "client/cl_local.h"
#include "matchmaker/mm_public.h"

#include <climits>
#include <cstdarg>

// Logs the client in to the matchmaker in two steps and keeps the session alive. CL_MM_Login
// settles the name and password, CL_MM_LoginReal sends them, and the answer brings a handle that
// CL_MM_Login2 sends again and again until cl_mm_login_done receives a session id. CL_MM_Frame
// drives the polls, the time limits and the heartbeats, so it has to keep running even while
// something blocks on a login. Answers come back through callbacks that change the same static
// state.
constexpr unsigned int CL_MM_POLL_MSEC = 3000;          // between step-2 requests
constexpr int CL_MM_MAX_POLLS = 7;
// A first step the service never answers ends too, so that "connect" does not wait forever.
constexpr unsigned int CL_MM_STEP1_TIMEOUT_MSEC = 15000;
// The connect ticket as well: a service that answers a byte at a time must not hold the player.
constexpr unsigned int CL_MM_TICKET_TIMEOUT_MSEC = 15000;
constexpr unsigned int CL_MM_HEARTBEAT_MSEC = 180000;
constexpr unsigned int CL_MM_LOGOUT_WAIT_MSEC = 3000;
constexpr unsigned int CL_MM_WAIT_SLEEP_MSEC = 20;
constexpr unsigned int CL_MM_LOGOUT_SLEEP_MSEC = 10;
constexpr size_t CL_MM_ERRMSG_CHARS = 2048;
// Each record is looked up by a walk of the list: a longer list is the service's fault.
constexpr int CL_MM_MAX_RATINGS = 64;
constexpr size_t CL_MM_GAMETYPE_CHARS = 30;

// IDLE also covers being logged in; cl_mm_enabled tells the two apart. SENT lasts from the first
// request to its answer, WAITING from that answer until a poll brings the verdict or the polls run
// out.
enum { CL_MM_LOGIN_IDLE = 0, CL_MM_LOGIN_SENT = 1, CL_MM_LOGIN_WAITING = 2 };

static bool cl_mm_initialized;
// True while a session is held. The login and logout callbacks change it together with
// cls.mm_session, so here it goes with a nonzero session id.
static bool cl_mm_enabled;
static int cl_mm_loginState;
static int cl_mm_loginHandle;
// Start of the current wait: the sending of step one, its answer, or the latest poll.
static unsigned int cl_mm_loginTime;
static int cl_mm_loginRetries;
static unsigned int cl_mm_last_heartbeat;
static stat_query_t *cl_mm_ticketQuery;   // the connect ticket's query while it runs
static unsigned int cl_mm_ticketTime;
// Set by cl_mm_logout_done, watched by a waiting CL_MM_Logout, and otherwise cleared by
// CL_MM_Frame.
static bool cl_mm_logout_semaphore;
static char *cl_mm_errmsg;
// Bytes allocated for cl_mm_errmsg, terminator included, not the length of the present text.
static size_t cl_mm_errmsg_size;
static char *cl_mm_profie_url, *cl_mm_profie_url_rml;
static mempool_t *cl_mm_mempool;
// Set from CL_MM_Init to CL_MM_Shutdown; code that uses it without a null check relies on
// cl_mm_initialized.
static stat_query_api_t *sq_api;
static cvar_t *cl_mm_session, *cl_mm_autologin, *cl_mm_user;

static void cl_mm_login_done( stat_query_t *query, bool success, void *customp );

//
// Strings and messages
//

static void CL_MM_SetString( char **store, const char *text ) {
	// The old string goes before the new one is copied, so text must not point into *store.
	if( *store )
		Mem_Free( *store );
	*store = nullptr;
	// An empty text leaves the store null, which CL_MM_CopyOut reports as nothing to show.
	if( text && text[0] && cl_mm_mempool ) {
		*store = (char *)Mem_Alloc( cl_mm_mempool, strlen( text ) + 1 );
		strcpy( *store, text );
	}
}

static void CL_MM_ErrorMessage( bool print, const char *format, ... ) Q_PRINTF_FMT( 2, 3 );
static void CL_MM_ErrorMessage( bool print, const char *format, ... ) {
	char text[CL_MM_ERRMSG_CHARS];
	va_list argptr;
	va_start( argptr, format );
	Q_vsnprintfz( text, sizeof( text ), format, argptr );
	va_end( argptr );

	const size_t size = strlen( text ) + 1;
	// Size counts the terminator: a first message of 60 characters allocates 61 bytes, and a later
	// one of 10 characters reuses them.
	if( cl_mm_mempool && size > cl_mm_errmsg_size ) {
		// the store only grows: its size tells the interface the longest message so far
		if( cl_mm_errmsg )
			Mem_Free( cl_mm_errmsg );
		cl_mm_errmsg = (char *)Mem_Alloc( cl_mm_mempool, size );
		cl_mm_errmsg_size = size;
	}
	if( cl_mm_errmsg )
		Q_strncpyz( cl_mm_errmsg, text, cl_mm_errmsg_size );
	if( print )
		Com_Printf( "%s\n", text );
}

// Returns the full length of the text even when the buffer cuts it, so a caller can tell: 30
// characters into a 10-byte buffer copy 9 and return 30. The buffer must have room for at least
// the terminator, which the callers check.
static int CL_MM_CopyOut( char *buffer, size_t buffer_size, const char *text ) {
	if( !text || !text[0] ) {
		buffer[0] = '\0';
		return 0;
	}
	Q_strncpyz( buffer, text, buffer_size );
	return (int)strlen( text );
}

// The answer's text for a developer print: a secret in it is left out.
static const char *CL_MM_PrintableReply( stat_query_t *query ) {
	return MM_PrintableAnswer( sq_api->GetRawResponse( query ) );
}

// A number of the answer as an int; one out of range or no number at all is 0.
static int CL_MM_AnswerInt( double value ) {
	// The test is negated so that NaN, which fails every comparison, also ends as 0. The range is
	// checked before the cast because converting a double that does not fit an int is undefined.
	// 3.9 becomes 3, and 3000000000 becomes 0.
	if( !( value >= (double)INT_MIN && value <= (double)INT_MAX ) )
		return 0;
	return (int)value;
}

static bool CL_MM_ServiceOff( void ) {
	// Keeps the notice to one print until mm_url has been seen set again, however often a login is
	// tried.
	static bool said;
	if( mm_url && mm_url->string[0] ) {
		said = false;
		return false;
	}
	if( !said )
		Com_Printf( "MM Login: the matchmaking service is off (mm_url is empty)\n" );
	said = true;
	return true;
}

// Starts a query that carries the current session id; the caller adds its own fields and callback
// and sends it. Null means there is nothing to send.
static stat_query_t *CL_MM_SessionQuery( const char *name ) {
	if( !sq_api || !sq_api->CreateQuery )
		return nullptr;
	stat_query_t *query = sq_api->CreateQuery( name, false );
	if( query )
		sq_api->SetField( query, "csession", va( "%d", cls.mm_session ) );
	return query;
}

static void CL_MM_SetSession( int session ) {
	cls.mm_session = session;
	// The cvar is registered as read-only userinfo, hence the forced set; it has to follow
	// cls.mm_session at each change.
	Cvar_ForceSet( "cl_mm_session", va( "%d", session ) );
}

//
// Ratings
//

static void CL_FreeRatings( void ) {
	while( rating_t *r = cls.ratings ) {
		cls.ratings = r->next;
		Mem_Free( r );
	}
}

static rating_t *CL_FindRating( const char *gametype ) {
	char name[CL_MM_GAMETYPE_CHARS + 1];
	// The name is cut to 30 characters just as CL_NewRating stores it. Without this a 35-character
	// name would never match its own record and would be added again at each login.
	Q_strncpyz( name, gametype, sizeof( name ) );
	return Rating_Find( cls.ratings, name );
}

static int CL_CountRatings( void ) {
	int count = 0;
	for( const rating_t *r = cls.ratings; r; r = r->next )
		count++;
	return count;
}

static rating_t *CL_NewRating( const char *gametype, float rating, float deviation ) {
	// At 64 records new game types are dropped; CL_AddRating still updates the known ones, since
	// it searches before it comes here.
	if( CL_CountRatings() >= CL_MM_MAX_RATINGS ) {
		Com_DPrintf( "CL_AddRating: too many ratings, %s left out\n", gametype );
		return nullptr;
	}
	rating_t *r = (rating_t *)Mem_Alloc( cl_mm_mempool, sizeof( *r ) );
	// The bound is the constant and not the field's size, so the gametype field must hold at least
	// 31 bytes.
	Q_strncpyz( r->gametype, gametype, CL_MM_GAMETYPE_CHARS + 1 );
	r->rating = rating;
	r->deviation = deviation;
	// Takes the session id as it is now, so cls.mm_session must be set before ratings are read.
	r->id = cls.mm_session;
	r->next = cls.ratings;
	cls.ratings = r;
	return r;
}

static void CL_AddRating( const char *gametype, float rating, float deviation ) {
	if( rating_t *r = CL_FindRating( gametype ) ) {
		r->rating = rating;
		r->deviation = deviation;
		return;
	}
	CL_NewRating( gametype, rating, deviation );
}

// Nothing in the client asks for it; kept for the interface's future use of default ratings.
[[maybe_unused]] static rating_t *CL_AddDefaultRating( const char *gametype ) {
	if( rating_t *r = CL_FindRating( gametype ) )
		return r;
	return CL_NewRating( gametype, 0.0f, 1.0f );
}

static void CL_MM_ReadRatings( stat_query_section_t *ratings ) {
	for( int i = 0; i < CL_MM_MAX_RATINGS; i++ ) {
		// The array's length is not asked for: the first index without a section ends it, and the
		// loop's limit holds for an answer that goes on.
		stat_query_section_t *element = sq_api->GetArraySection( ratings, i );
		if( !element )
			break;
		CL_AddRating( sq_api->GetString( element, "gametype" ), (float)sq_api->GetNumber( element, "rating" ),
			(float)sq_api->GetNumber( element, "deviation" ) );
	}
}

static void CL_MM_ReadProfile( stat_query_section_t *root, const char *name, char **store ) {
	// An address missing from the answer leaves the store as it is, which is empty because
	// CL_MM_LoginReal cleared it.
	if( sq_api->GetSection( root, name ) )
		CL_MM_SetString( store, sq_api->GetString( root, name ) );
}

//
// Login
//

static void CL_MM_ClearProfile( void ) {
	CL_MM_SetString( &cl_mm_profie_url, nullptr );
	CL_MM_SetString( &cl_mm_profie_url_rml, nullptr );
}

bool CL_MM_LoginReal( const char *user, const char *password ) {
	// One login at a time, and none on top of a held session: a second request would overwrite the
	// handle, time and poll count of the first.
	if( !cl_mm_initialized || cl_mm_loginState != CL_MM_LOGIN_IDLE || cl_mm_enabled )
		return false;
	if( cls.state >= CLSTATE_GETTICKET ) {
		CL_MM_ErrorMessage( true, "MM Login: Cant login to MM while connected to server" );
		return false;
	}
	stat_query_t *query = sq_api->CreateQuery ? sq_api->CreateQuery( "clogin", false ) : nullptr;
	if( !query )
		return false;
	sq_api->SetField( query, "login", user );
	sq_api->SetField( query, "passwd", password );
	sq_api->SetCallback( query, cl_mm_login_done, nullptr );
	// the state is set first: a query that cannot go out answers at once
	cl_mm_loginState = CL_MM_LOGIN_SENT;
	cl_mm_loginRetries = 0;
	cl_mm_loginTime = CL_Milliseconds();
	CL_MM_ClearProfile();
	// The callback may already have run when Send returns, so true means that the request was
	// handed over, not that a login is still in progress.
	sq_api->Send( query );
	return true;
}

bool CL_MM_Login( const char *user, const char *password ) {
	if( !cl_mm_initialized || CL_MM_ServiceOff() )
		return false;
	char name[MAX_STRING_CHARS];
	// A given name wins over cl_mm_user, and with cl_mm_autologin on it is also remembered there
	// for the next start.
	if( user && user[0] ) {
		Q_strncpyz( name, user, sizeof( name ) );
		if( cl_mm_autologin->integer )
			Cvar_Set( "cl_mm_user", user );
	} else {
		Q_strncpyz( name, cl_mm_user->string, sizeof( name ) );
	}

	char secret[MAX_STRING_CHARS];
	if( password && password[0] ) {
		Q_strncpyz( secret, password, sizeof( secret ) );
		if( cl_mm_autologin->integer )
			MM_PasswordWrite( name, password );
	} else {
		// Without a given password the one stored for this name is used; none stored gives an
		// empty secret, which is refused below before anything is sent.
		const char *stored = MM_PasswordRead( name );
		Q_strncpyz( secret, stored ? stored : "", sizeof( secret ) );
	}
	if( !secret[0] ) {
		CL_MM_ErrorMessage( true, "MM Login: Password error" );
		return false;
	}
	const bool sent = CL_MM_LoginReal( name, secret );
	memset( secret, 0, sizeof( secret ) );
	return sent;
}

// Sends one poll with the handle from step one. The answer goes to the same callback as the first
// step, which tells the steps apart by cl_mm_loginState.
static void CL_MM_Login2( void ) {
	if( cl_mm_loginState != CL_MM_LOGIN_WAITING || cl_mm_enabled ) {
		Com_Printf( "CL_MM_Login2: quitting early\n" );
		return;
	}
	stat_query_t *query = sq_api->CreateQuery ? sq_api->CreateQuery( "clogin", false ) : nullptr;
	if( !query ) {
		Com_Printf( "CL_MM_Login2: Failed to create StatQuery object\n" );
		return;
	}
	sq_api->SetField( query, "handle", va( "%d", cl_mm_loginHandle ) );
	sq_api->SetCallback( query, cl_mm_login_done, nullptr );
	cl_mm_loginState = CL_MM_LOGIN_WAITING;
	// Restarting the clock and counting the poll before Send keeps CL_MM_Frame from sending
	// another one for the next CL_MM_POLL_MSEC.
	cl_mm_loginTime = CL_Milliseconds();
	cl_mm_loginRetries++;
	sq_api->Send( query );
}

// The answer to either step; false while the login goes on.
static bool CL_MM_TakeLoginAnswer( stat_query_t *query ) {
	stat_query_section_t *root = sq_api->GetRoot( query );
	if( !root ) {
		CL_MM_ErrorMessage( true, "MM Login: Failed to parse data at step %d", cl_mm_loginState );
		cl_mm_loginHandle = 0;
		return true;
	}
	const int ready = CL_MM_AnswerInt( sq_api->GetNumber( root, "ready" ) );
	const int id = CL_MM_AnswerInt( sq_api->GetNumber( root, "id" ) );
	Com_DPrintf( "cl_mm_login_done %d %d\n", ready, id );
	// Zero, which is also what a value out of range turns into, ends the login in either step; the
	// session id is still 0 then, so the caller reports a failure.
	if( !ready )
		return true;

	// Step one accepts only -1, and step two goes on polling until it sees 2. With ready -1 and
	// handle 57 the polls carry 57; an answer of 1 changes nothing; ready 2 with id 1234 makes
	// 1234 the session.
	if( cl_mm_loginState == CL_MM_LOGIN_SENT ) {
		if( ready != -1 ) {
			cl_mm_loginHandle = 0;
			return true;
		}
		cl_mm_loginHandle = CL_MM_AnswerInt( sq_api->GetNumber( root, "handle" ) );
		cl_mm_loginState = CL_MM_LOGIN_WAITING;
		// The first poll is due a full CL_MM_POLL_MSEC after this answer, not after the first
		// request.
		cl_mm_loginTime = CL_Milliseconds();
		return false;
	}
	if( ready != 2 )
		return false;
	// Set before the ratings are read, because CL_NewRating stamps each new record with it. An id
	// of 0 is a refusal and brings no ratings or addresses.
	cls.mm_session = id;
	if( id ) {
		if( stat_query_section_t *ratings = sq_api->GetSection( root, "ratings" ) )
			CL_MM_ReadRatings( ratings );
		CL_MM_ReadProfile( root, "profile_url", &cl_mm_profie_url );
		CL_MM_ReadProfile( root, "profile_url_rml", &cl_mm_profie_url_rml );
	}
	return true;
}

static void cl_mm_login_done( stat_query_t *query, bool success, void * ) {
	if( !cl_mm_initialized )
		return;
	// An answer that comes after CL_MM_Frame has timed the login out ends here and cannot log the
	// player in late.
	if( cl_mm_loginState == CL_MM_LOGIN_IDLE ) {
		Com_DPrintf( "cl_mm_login_done called when no login in process!\n" );
		return;
	}
	cl_mm_enabled = false;
	// Cleared before the answer is read, so that each way of failing leaves session 0 and not an
	// earlier id.
	CL_MM_SetSession( 0 );
	// A failed query ends the whole login, even when it was only one of the polls.
	if( !success ) {
		CL_MM_ErrorMessage( true, "MM Login: StatQuery error" );
		cl_mm_loginState = CL_MM_LOGIN_IDLE;
		return;
	}
	Com_DPrintf( "MM Login: %s\n", CL_MM_PrintableReply( query ) );
	if( !CL_MM_TakeLoginAnswer( query ) )
		return;

	cl_mm_loginState = CL_MM_LOGIN_IDLE;
	cl_mm_enabled = cls.mm_session != 0;
	if( cl_mm_enabled ) {
		// Empties the last error without printing, so the interface stops showing an earlier
		// failure.
		CL_MM_ErrorMessage( false, "%s", "" );
		// the login itself shows the session alive: the first heartbeat is due a period later
		cl_mm_last_heartbeat = CL_Milliseconds();
		Com_DPrintf( "MM Login: Success, session id %u\n", (unsigned int)cls.mm_session );
	} else {
		CL_MM_ErrorMessage( true, "MM Login: Failed, no session id" );
	}
	// Publishes the id in the cvar; CL_MM_TakeLoginAnswer has set only cls.mm_session.
	CL_MM_SetSession( cls.mm_session );
}

//
// Logout, heartbeat, ticket
//

static void cl_mm_logout_done( stat_query_t *, bool, void * ) {
	if( !cl_mm_initialized )
		return;
	Com_DPrintf( "MM Logout: Logged off..\n" );
	cl_mm_logout_semaphore = true;
	cl_mm_enabled = false;
	cl_mm_loginState = CL_MM_LOGIN_IDLE;
	CL_MM_SetSession( 0 );
	CL_MM_ClearProfile();
}

// With wait the call blocks for up to CL_MM_LOGOUT_WAIT_MSEC and returns whether the answer came;
// without it, true means only that the request was handed over, and the state changes later in
// cl_mm_logout_done.
bool CL_MM_Logout( bool wait ) {
	if( !cl_mm_initialized || !cl_mm_enabled || !cls.mm_session ) {
		CL_MM_ErrorMessage( true, "MM Logout: not logged in" );
		return false;
	}
	if( cls.state > CLSTATE_DISCONNECTED ) {
		CL_MM_ErrorMessage( true, "MM Logout: can't logout from MM while connected to server" );
		return false;
	}
	stat_query_t *query = CL_MM_SessionQuery( "clogout" );
	if( !query )
		return false;
	// Cleared before Send, since a query that cannot go out answers inside it and the flag would
	// be lost if cleared afterwards.
	cl_mm_logout_semaphore = false;
	sq_api->SetCallback( query, cl_mm_logout_done, nullptr );
	sq_api->Send( query );
	if( !wait )
		return true;

	const unsigned int start = Sys_Milliseconds();
	while( !cl_mm_logout_semaphore && Sys_Milliseconds() - start < CL_MM_LOGOUT_WAIT_MSEC ) {
		// The main loop stands still during this wait, so the answer can arrive only through this
		// Poll.
		sq_api->Poll();
		Sys_Sleep( CL_MM_LOGOUT_SLEEP_MSEC );
	}
	const bool done = cl_mm_logout_semaphore;
	if( done )
		Com_DPrintf( "CL_MM_Logout: force logout successful\n" );
	else
		CL_MM_ErrorMessage( true, "MM Logout: Failed to force logout" );
	cl_mm_logout_semaphore = false;
	return done;
}

// The answer is ignored, so a heartbeat that fails does not end the session on the client.
static void cl_mm_heartbeat_done( stat_query_t *, bool, void * ) {
}

static void CL_MM_Heartbeat( void ) {
	if( !cls.mm_session )
		return;
	if( stat_query_t *query = CL_MM_SessionQuery( "chb" ) ) {
		sq_api->SetCallback( query, cl_mm_heartbeat_done, nullptr );
		sq_api->Send( query );
	}
}

static void cl_mm_connect_done( stat_query_t *query, bool success, void * ) {
	// Cleared before any return, so that the ticket timeout never destroys a query that has
	// already answered.
	cl_mm_ticketQuery = nullptr;
	if( !cl_mm_initialized )
		return;
	Com_DPrintf( "CL_MM_Connect: %s\n", CL_MM_PrintableReply( query ) );
	if( success ) {
		if( stat_query_section_t *root = sq_api->GetRoot( query ) )
			cls.mm_ticket = (unsigned int)CL_MM_AnswerInt( sq_api->GetNumber( root, "ticket" ) );
	} else {
		CL_MM_ErrorMessage( true, "MM Connect: StatQuery error" );
	}
	// a player who gave up waiting is not put back into a connection
	if( cls.state == CLSTATE_GETTICKET )
		CL_SetClientState( CLSTATE_CONNECTING );
	Com_DPrintf( "CL_MM_Connect: Using ticket %u\n", cls.mm_ticket );
}

bool CL_MM_Connect( const netadr_t *address ) {
	// Cleared before the checks, so that a ticket for an earlier server is not used when no new
	// one can be asked for.
	cls.mm_ticket = 0;
	if( !cl_mm_initialized || !cl_mm_enabled )
		return false;
	stat_query_t *query = CL_MM_SessionQuery( "ccc" );
	if( !query )
		return false;
	sq_api->SetField( query, "saddr", NET_AddressToString( address ) );
	sq_api->SetCallback( query, cl_mm_connect_done, nullptr );
	// Recorded before Send: if the query answers inside Send, the callback clears the pointer, and
	// setting it afterwards would leave one to a finished query.
	cl_mm_ticketQuery = query;
	cl_mm_ticketTime = CL_Milliseconds();
	sq_api->Send( query );   // a query that cannot go out has answered already
	return true;
}

// The ticket's query ends unanswered; the connection goes on without a ticket, as after an error.
static void CL_MM_CheckTicketTimeout( unsigned int now ) {
	if( !cl_mm_ticketQuery || now - cl_mm_ticketTime < CL_MM_TICKET_TIMEOUT_MSEC )
		return;
	stat_query_t *query = cl_mm_ticketQuery;
	// The pointer is dropped before the query is destroyed, so nothing can reach the query through
	// it any more.
	cl_mm_ticketQuery = nullptr;
	sq_api->DestroyQuery( query );
	cls.mm_ticket = 0;
	CL_MM_ErrorMessage( true, "MM Connect: ticket timeout" );
	if( cls.state == CLSTATE_GETTICKET )
		CL_SetClientState( CLSTATE_CONNECTING );
}

//
// Frame and waiting
//

void CL_MM_Frame( void ) {
	if( !cl_mm_initialized )
		return;
	// Times are compared by unsigned subtraction, which survives the clock's wrap: a wait begun at
	// 4294966296 and checked at 2000 counts 3000 milliseconds.
	const unsigned int now = CL_Milliseconds();
	CL_MM_CheckTicketTimeout( now );
	if( cl_mm_loginState == CL_MM_LOGIN_SENT && now - cl_mm_loginTime >= CL_MM_STEP1_TIMEOUT_MSEC ) {
		cl_mm_loginState = CL_MM_LOGIN_IDLE;
		CL_MM_ErrorMessage( true, "MM Login: authentication timeout" );
	}
	if( cl_mm_loginState == CL_MM_LOGIN_WAITING && now - cl_mm_loginTime >= CL_MM_POLL_MSEC ) {
		// If no verdict comes, polls go out about 3, 6 and so on up to 21 seconds after step one's
		// answer, and the login is given up at about 24.
		if( cl_mm_loginRetries >= CL_MM_MAX_POLLS ) {
			cl_mm_loginState = CL_MM_LOGIN_IDLE;
			CL_MM_ErrorMessage( true, "MM Login: authentication timeout" );
		} else {
			Com_DPrintf( "Fetching login authentication\n" );
			CL_MM_Login2();
		}
	}

	if( !cl_mm_enabled )
		return;
	if( cl_mm_logout_semaphore ) {
		cl_mm_logout_semaphore = false;
		return;
	}
	if( now - cl_mm_last_heartbeat > CL_MM_HEARTBEAT_MSEC ) {
		CL_MM_Heartbeat();
		// Moved on whether or not a query went out, so a failed heartbeat is not repeated before
		// the next period.
		cl_mm_last_heartbeat = now;
	}
}

bool CL_MM_CanConnect( void ) {
	return cl_mm_loginState == CL_MM_LOGIN_IDLE;
}

bool CL_MM_WaitForLogin( void ) {
	while( cl_mm_initialized && !CL_MM_CanConnect() ) {
		sq_api->Poll();
		// Called here because it sends the polls and applies the time limits; with Poll alone a
		// silent service would hold the loop.
		CL_MM_Frame();
		Sys_Sleep( CL_MM_WAIT_SLEEP_MSEC );
	}
	return cl_mm_enabled;
}

// Tells whether a session is held, not whether CL_MM_Init has run.
bool CL_MM_Initialized( void ) {
	return cl_mm_enabled;
}

//
// What the interface reads
//

int CL_MM_GetLoginState( void ) {
	if( cl_mm_loginState != CL_MM_LOGIN_IDLE )
		return 1;
	return cl_mm_enabled ? 2 : 0;
}

int CL_MM_GetLastErrorMessage( char *buffer, size_t buffer_size ) {
	if( !buffer || !buffer_size )
		return 0;
	if( !cl_mm_errmsg || !cl_mm_errmsg[0] ) {
		buffer[0] = '\0';
		return 0;
	}
	Q_strncpyz( buffer, cl_mm_errmsg, buffer_size );
	// Returns the room in the store and not the length of this message: after one of 60
	// characters, a message of 10 also returns 60.
	return (int)cl_mm_errmsg_size - 1;
}

int CL_MM_GetProfileURL( char *buffer, size_t buffer_size, bool rml ) {
	if( !buffer || !buffer_size )
		return 0;
	return CL_MM_CopyOut( buffer, buffer_size, rml ? cl_mm_profie_url_rml : cl_mm_profie_url );
}

// The service's web pages live on its host under "/kmq/": the scheme, host and port of mm_url.
int CL_MM_GetBaseWebURL( char *buffer, size_t buffer_size ) {
	if( !buffer || !buffer_size )
		return 0;
	const char *url = mm_url ? mm_url->string : "";
	const char *host = strstr( url, "://" );
	if( !url[0] || !host ) {
		buffer[0] = '\0';
		return 0;
	}
	// The search starts behind "://", or its own slashes would be taken for the path.
	const char *path = strchr( host + 3, '/' );
	const size_t hostlen = path ? (size_t)( path - url ) : strlen( url );
	char base[MAX_STRING_CHARS];
	// The size passed counts the terminator: with the path's slash at offset 20, hostlen is 20 and
	// the copy gets 21. A longer host part is cut to fit base.
	Q_strncpyz( base, url, hostlen + 1 < sizeof( base ) ? hostlen + 1 : sizeof( base ) );
	Q_strncatz( base, "/kmq/", sizeof( base ) );
	return CL_MM_CopyOut( buffer, buffer_size, base );
}

//
// Start-up and shutdown
//

static void CL_MM_Login_f( void ) {
	CL_MM_Login( Cmd_Argc() > 1 ? Cmd_Argv( 1 ) : nullptr, Cmd_Argc() > 2 ? Cmd_Argv( 2 ) : nullptr );
}

static void CL_MM_Logout_f( void ) {
	CL_MM_Logout( false );
}

// Only forgets pointers and frees nothing, so it belongs before the pool exists or after it and
// the ratings are gone.
static void CL_MM_ResetState( void ) {
	cl_mm_enabled = false;
	cl_mm_loginState = CL_MM_LOGIN_IDLE;
	cl_mm_loginHandle = 0;
	cl_mm_loginTime = 0;
	cl_mm_loginRetries = 0;
	cl_mm_last_heartbeat = 0;
	cl_mm_ticketQuery = nullptr;
	cl_mm_ticketTime = 0;
	cl_mm_logout_semaphore = false;
	cl_mm_errmsg = nullptr;
	cl_mm_errmsg_size = 0;
	cl_mm_profie_url = cl_mm_profie_url_rml = nullptr;
	cls.mm_session = 0;
	cls.mm_ticket = 0;
	cls.ratings = nullptr;
}

void CL_MM_Init( void ) {
	if( cl_mm_initialized )
		return;
	CL_MM_ResetState();
	cl_mm_mempool = Mem_AllocPool( nullptr, "cl_mm" );
	StatQuery_Init();
	sq_api = StatQuery_GetAPI();

	cl_mm_session = Cvar_Get( "cl_mm_session", "0", CVAR_USERINFO | CVAR_READONLY );
	cl_mm_autologin = Cvar_Get( "cl_mm_autologin", "0", CVAR_ARCHIVE );
	cl_mm_user = Cvar_Get( "cl_mm_user", "", CVAR_ARCHIVE );
	Cmd_AddCommand( "mm_login", CL_MM_Login_f );
	Cmd_AddCommand( "mm_logout", CL_MM_Logout_f );
	Cvar_ForceSet( "cl_mm_session", "0" );
	cl_mm_initialized = true;

	// Comes after cl_mm_initialized is set, as CL_MM_Login refuses before that. The two nulls
	// select the remembered name and its stored password.
	if( cl_mm_autologin->integer )
		CL_MM_Login( nullptr, nullptr );
}

void CL_MM_Shutdown( bool logout ) {
	if( !cl_mm_initialized )
		return;
	// Must run while cl_mm_initialized is still true: cl_mm_logout_done returns at once otherwise,
	// and the wait would run to its limit.
	if( logout && cl_mm_enabled )
		CL_MM_Logout( true );
	Cvar_ForceSet( "cl_mm_session", "0" );
	Cmd_RemoveCommand( "mm_login" );
	Cmd_RemoveCommand( "mm_logout" );

	// The ratings were allocated from the pool, so they are freed one by one before the pool
	// itself goes.
	CL_FreeRatings();
	Mem_FreePool( &cl_mm_mempool );
	CL_MM_ResetState();
	// Cleared before the query service shuts down, so that a callback run from there finds the
	// login gone and touches no freed text.
	cl_mm_initialized = false;
	StatQuery_Shutdown();
	sq_api = nullptr;
}
