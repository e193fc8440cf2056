// Leaving a server: by the user, by the server, by errors and on quit; the connect-failure menu.
#include "client/cl_local.h"

constexpr int CL_DISCONNECT_PACKETS = 3;

bool CL_DownloadActive( void ) {
	return cls.download.requestname || cls.download.filenum || cls.download.web;
}

// The menu line is executed as one command: a double quote in a server's text would end its
// argument and add arguments of the server's choosing.
static void CL_MenuQuotedText( char *out, size_t size, const char *text ) {
	Q_strncpyz( out, text ? text : "", size );
	for( char *p = out; *p; p++ ) {
		if( *p == '"' )
			*p = '\'';
	}
}

void CL_ConnectFailedMenu( int dropreason, int droptype, const char *message ) {
	char servername[MAX_STRING_CHARS], text[MAX_STRING_CHARS];
	CL_MenuQuotedText( servername, sizeof( servername ), cls.servername );
	CL_MenuQuotedText( text, sizeof( text ), message );
	Cbuf_ExecuteText( EXEC_NOW, va( "menu_open connfailed dropreason %i servername \"%s\" droptype %i rejectmessage \"%s\"",
		dropreason, servername, droptype, text ) );
}

void CL_Disconnect_SendCommand( void ) {
	for( int i = 0; i < CL_DISCONNECT_PACKETS; i++ ) {
		// a full ring would be a drop error inside the disconnect: the packets go without it
		if( CL_ReliableRoom() )
			CL_AddReliableCommand( "disconnect" );
		CL_SendMessagesToServer( true );
	}
}

static void CL_PrintTimedemoReport( void ) {
	if( !cl_timedemo || !cl_timedemo->integer )
		return;
	Com_Printf( "\n" );
	for( int i = 1; i < CL_TIMEDEMO_SLOTS; i++ ) {
		if( !cl.timedemo.counts[i] || !cl.timedemo.frames )
			continue;
		Com_Printf( "%2ims - %7.2ffps: %6.2f%c\n", i, 1000.0 / i,
			cl.timedemo.counts[i] * 100.0 / cl.timedemo.frames, '%' );
	}
	Com_Printf( "\n" );
	const unsigned int elapsed = Sys_Milliseconds() - cl.timedemo.start;
	if( elapsed )
		Com_Printf( "%i frames, %3.1f seconds: %3.1f fps\n", cl.timedemo.frames, elapsed / 1000.0,
			cl.timedemo.frames * 1000.0 / elapsed );
}

// Ends whatever ran on the connection: recording, a cinematic, demo playback, or the server's side.
static void CL_EndConnectionActivity( void ) {
	cls.connect_time = 0;
	cls.connect_count = 0;
	cls.rejected = false;
	if( cls.demo.recording )
		CL_Stop_f();
	if( cls.state == CLSTATE_CINEMATIC )
		SCR_StopCinematic();
	else if( cls.demo.playing )
		CL_DemoCompleted();
	else
		CL_Disconnect_SendCommand();
}

static void CL_ResetConnection( void ) {
	FS_RemovePurePaks();
	Com_FreePureList( &cls.purelist );
	cls.pure = false;
	// The UDP sockets serve every connection and the browser until shutdown; the loopback one
	// stays open for the next local game.
	cls.socket = nullptr;
	cls.reliable = false;
	cls.mv = false;
	CL_RestartMedia();
	CL_Mumble_Unlink();
	CL_ClearState();
	CL_SetClientState( CLSTATE_DISCONNECTED );
}

static void CL_EndDownload( void ) {
	if( !cls.download.requestname )
		return;
	if( cls.download.filenum ) {
		cls.download.cancelled = true;
		CL_StopServerDownload();   // removes the partial file
	}
	CL_DownloadDone();
}

void CL_Disconnect( const char *message ) {
	// Only the user's "disconnect" waits for a web transfer: an error, a new connection or the
	// shutdown end it here, so that the error's text reaches the user and nothing runs on after.
	CL_AbortWebDownload();
	if( cls.state == CLSTATE_UNINITIALIZED )
		return;

	if( cls.state != CLSTATE_DISCONNECTED ) {
		char text[MAX_PRINTMSG];
		Q_strncpyz( text, message ? message : "", sizeof( text ) );   // may be a buffer the steps reuse
		const bool wasConnecting = cls.state < CLSTATE_LOADING;

		SV_ShutdownGame( "Owner left the listen server", false );
		CL_PrintTimedemoReport();
		CL_EndConnectionActivity();
		CL_ResetConnection();
		CL_EndDownload();
		if( message )
			CL_ConnectFailedMenu( wasConnecting ? 0 : 2, DROP_TYPE_GENERAL, text );
	}

	SCR_EndLoadingPlaque();
	CL_FreeDownloadList();
	CL_ExecuteNext();
}

void CL_Disconnect_f( void ) {
	if( cls.download.web ) {
		CL_DeferDisconnectForWebDownload();
		return;
	}
	CL_Disconnect( nullptr );
}

void CL_ServerDisconnect_f( void ) {
	int droptype = atoi( Cmd_Argv( 1 ) );
	if( droptype < 0 || droptype >= DROP_TYPE_TOTAL )
		droptype = DROP_TYPE_GENERAL;
	char reason[MAX_STRING_CHARS];
	Q_strncpyz( reason, Cmd_Argv( 2 ), sizeof( reason ) );

	CL_Disconnect_f();
	Com_Printf( "Connection was closed by server: %s\n", reason );
	CL_ConnectFailedMenu( 1, droptype, reason );
}

void CL_Quit( void ) {
	CL_Disconnect( nullptr );
	Com_Quit();
}

void CL_Quit_f( void ) {
	CL_Quit();
}
