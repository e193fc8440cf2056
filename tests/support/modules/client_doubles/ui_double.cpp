// The user-interface test module: it reports its Init, Refresh and connect-screen arguments and
// the servers it is given in cvars, can start a request that never gets an answer, and says at
// Shutdown whether that request had already ended.
#include "modules/ui/ui_public.h"
#include "support/modules/client_doubles/client_double.h"

static ui_imports_t uii;
static ui_exports_t uie;
static int doneStatus;
static bool doneCalled;

static int API( void ) {
	return DoubleApi( uii, "uidouble_api", UI_API_VERSION );
}

static size_t Read( const void *, size_t numb, float, const char *, void * ) {
	return numb;
}

static void Done( int status, const char *, void * ) {
	doneCalled = true;
	doneStatus = status;
}

static void Init( int vidWidth, int vidHeight, int protocol, int sharedSeed, bool demoPlaying,
	const char *demoName ) {
	doneCalled = false;
	DoubleReport( uii, "uidouble_init", "%dx%d %d %d %d %s", vidWidth, vidHeight, protocol, sharedSeed, demoPlaying,
		demoName ? demoName : "(null)" );
	if( uii.Cvar_Value( "uidouble_request" ) ) {
		// the discard port: the test never runs the HTTP frame, so the request stays in flight
		const int started = uii.AsyncStream_PerformRequest( "http://127.0.0.1:9/never", "GET", nullptr, 10, Read,
			Done, nullptr );
		DoubleReport( uii, "uidouble_started", "%d", started );
	}
}

static void Shutdown( void ) {
	if( doneCalled )
		DoubleReport( uii, "uidouble_shutdown", "done %d before shutdown", doneStatus );
	else
		DoubleReport( uii, "uidouble_shutdown", "no done before shutdown" );
}

static void Refresh( unsigned int time, int clientState, int serverState, bool demoPaused, unsigned int demoTime,
	bool backGround, bool showCursor ) {
	DoubleReport( uii, "uidouble_refresh", "%d %d %u %d %d", clientState, demoPaused, demoTime, backGround, showCursor );
}

static void UpdateConnectScreen( const char *serverName, const char *rejectmessage, int downloadType,
	const char *downloadfilename, float downloadPercent, int downloadSpeed, int connectCount, bool backGround ) {
	DoubleReport( uii, "uidouble_connect", "%s|%s|%d|%s|%.1f|%d|%d|%d", serverName ? serverName : "(null)",
		rejectmessage ? rejectmessage : "(null)", downloadType, downloadfilename, downloadPercent, downloadSpeed,
		connectCount, backGround );
}

static void Keydown( int key ) {
	DoubleReport( uii, "uidouble_key", "%d", key );
}

static void Keyup( int key ) {
}

static void CharEvent( wchar_t key ) {
}

static void MouseMove( int dx, int dy ) {
}

static void ForceMenuOff( void ) {
	DoubleReport( uii, "uidouble_menuoff", "1" );
}

// "uidouble_servers" counts the entries; "uidouble_serverlist" holds them as "adr|info;" items.
static void AddToServerList( const char *adr, const char *info ) {
	DoubleReport( uii, "uidouble_servers", "%d", (int)uii.Cvar_Value( "uidouble_servers" ) + 1 );
	DoubleReport( uii, "uidouble_serverlist", "%s%s|%s;", uii.Cvar_String( "uidouble_serverlist" ), adr, info );
}

extern "C" __attribute__( ( visibility( "default" ) ) ) ui_exports_t *GetUIAPI( ui_imports_t *imports ) {
	uii = *imports;
	uie = { API, Init, Shutdown, Refresh, UpdateConnectScreen, Keydown, Keyup, CharEvent, MouseMove, ForceMenuOff,
		AddToServerList };
	return &uie;
}
