// The connection to the IRC server: connect and register, read lines once per engine frame,
// answer pings, keep messages in the history, quit. The state is told through "irc_connected".
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "modules/irc/irc_local.h"

// One non-blocking TCP socket serves the module, and its descriptor doubles as the state: -1 means
// not connected. Connecting checks the settings, opens the socket, registers, and hooks the frame
// function to the engine's "frametick". Each tick drains the socket into a buffer, cuts it into
// lines and handles them one at a time. A disconnect and a failed read both end in the same
// teardown, which undoes the hook and the published state.
static constexpr int IRC_CONNECT_TIMEOUT_MSEC = 5000;
static constexpr size_t IRC_LINE_MAX = 512;   // the protocol's line limit, CR LF included

static int irc_socket = -1;
// Holds 2048 bytes, the last one reserved for the zero that the line search needs. An unfinished
// line waits at the front between reads.
static char irc_inbuf[IRC_LINE_MAX * 4];
static size_t irc_inlen;

bool Irc_Net_IsConnected( void ) {
	return irc_socket >= 0;
}

static void Irc_SetConnectedState( bool connected ) {
	dynvar_t *state = IRC_IMPORT->Dynvar_Lookup( "irc_connected" );
	irc_bool_t value = connected ? 1 : 0;
	if( state )
		IRC_IMPORT->Dynvar_SetValue( state, &value );
}

static bool Irc_Send( const char *format, ... ) __attribute__( ( format( printf, 1, 2 ) ) );
static bool Irc_Send( const char *format, ... ) {
	char line[IRC_LINE_MAX + 1];
	va_list args;
	va_start( args, format );
	int len = vsnprintf( line, sizeof( line ), format, args );
	va_end( args );
	// A line of 512 characters still fits. A longer one is refused, since sending it cut would
	// lose its line end.
	if( len < 0 || (size_t)len >= sizeof( line ) )
		return false;
	// A partial send counts as failure. MSG_NOSIGNAL turns a closed peer into an error return
	// instead of a SIGPIPE.
	return send( irc_socket, line, (size_t)len, MSG_NOSIGNAL ) == len;
}

// A setting that goes into a protocol line must not carry a line break (it would start another
// command) and, for words, no blank.
static bool Irc_ValidWord( const char *text, bool allowBlanks ) {
	if( !*text )
		return false;
	for( const char *p = text; *p; p++ ) {
		if( *p == '\r' || *p == '\n' || ( !allowBlanks && *p == ' ' ) )
			return false;
	}
	return true;
}

// Also forgets buffered input, so half a line cannot run into the next connection.
static void Irc_CloseSocket( void ) {
	if( irc_socket >= 0 )
		close( irc_socket );
	irc_socket = -1;
	irc_inlen = 0;
}

// Returns a descriptor, or a negative errno value so that the caller can try the next address.
static int Irc_ConnectAddress( const addrinfo *ai ) {
	// Non-blocking mode lets the connect below be timed and keeps the later reads from stalling a
	// frame.
	int fd = socket( ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol );
	if( fd < 0 )
		return -errno;
	if( connect( fd, ai->ai_addr, ai->ai_addrlen ) == 0 )
		return fd;
	if( errno != EINPROGRESS ) {
		// Saved first, because close may overwrite errno.
		int error = errno;
		close( fd );
		return -error;
	}

	pollfd pfd = { fd, POLLOUT, 0 };
	int ready = poll( &pfd, 1, IRC_CONNECT_TIMEOUT_MSEC );
	int error = ready == 0 ? ETIMEDOUT : ( ready < 0 ? errno : 0 );
	if( !error ) {
		socklen_t len = sizeof( error );
		// A writable socket may still have failed to connect; SO_ERROR gives the outcome, for
		// example ECONNREFUSED.
		if( getsockopt( fd, SOL_SOCKET, SO_ERROR, &error, &len ) < 0 )
			error = errno;
	}
	if( error ) {
		close( fd );
		return -error;
	}
	return fd;
}

static void Irc_Frame_f( void *frame );

bool Irc_Net_Connect( void ) {
	if( Irc_Net_IsConnected() )
		return true;
	irc_error[0] = '\0';

	const char *server = IRC_IMPORT->Cvar_String( "irc_server" );
	const char *port = IRC_IMPORT->Cvar_String( "irc_port" );
	const char *nick = IRC_IMPORT->Cvar_String( "irc_nick" );
	const char *user = IRC_IMPORT->Cvar_String( "irc_user" );
	const char *password = IRC_IMPORT->Cvar_String( "irc_password" );

	if( !*server ) {
		Irc_SetError( "no IRC server set in irc_server" );
		return false;
	}
	char *end;
	// "6667x" fails because end stops at the x; an empty port converts to 0 and fails the range
	// check.
	long portnum = strtol( port, &end, 10 );
	if( *end || portnum < 1 || portnum > 65535 ) {
		Irc_SetError( "invalid port %s", port );
		return false;
	}
	if( !Irc_ValidWord( nick, false ) || !Irc_ValidWord( user, false ) ) {
		Irc_SetError( "irc_nick and irc_user must be single words" );
		return false;
	}
	if( *password && !Irc_ValidWord( password, false ) ) {
		Irc_SetError( "irc_password must be a single word" );
		return false;
	}

	addrinfo hints = {};
	hints.ai_family = AF_UNSPEC;
	hints.ai_socktype = SOCK_STREAM;
	addrinfo *addresses = nullptr;
	int gai = getaddrinfo( server, port, &hints, &addresses );
	if( gai ) {
		Irc_SetError( "%s", gai_strerror( gai ) );
		return false;
	}

	// A negative start lets the loop run, and is the error reported if there is no address to try.
	int result = -EHOSTUNREACH;
	// Stops at the first address that connects. Each may wait 5 seconds, so three silent ones hold
	// the caller for 15.
	for( const addrinfo *ai = addresses; ai && result < 0; ai = ai->ai_next )
		result = Irc_ConnectAddress( ai );
	freeaddrinfo( addresses );
	if( result < 0 ) {
		Irc_SetError( "%s", strerror( -result ) );
		return false;
	}

	irc_socket = result;
	irc_inlen = 0;
	// The password must come before NICK and USER; an empty one is skipped. The first failed send
	// stops the rest.
	bool sent = ( !*password || Irc_Send( "PASS %s\r\n", password ) )
		&& Irc_Send( "NICK %s\r\n", nick ) && Irc_Send( "USER %s 0 * :%s\r\n", user, user );
	if( !sent ) {
		Irc_SetError( "%s", strerror( errno ) );
		Irc_CloseSocket();
		return false;
	}

	dynvar_t *frametick = IRC_IMPORT->Dynvar_Lookup( "frametick" );
	// Hooked only after registration was sent, so the failure paths above have no listener to
	// remove.
	if( frametick )
		IRC_IMPORT->Dynvar_AddListener( frametick, Irc_Frame_f );
	Irc_SetConnectedState( true );
	return true;
}

// Ends the connection; with quit, the server is told first.
static void Irc_EndConnection( bool quit ) {
	// The result is ignored, as the socket is closed next either way.
	if( quit )
		Irc_Send( "QUIT :Leaving\r\n" );
	Irc_CloseSocket();
	dynvar_t *frametick = IRC_IMPORT->Dynvar_Lookup( "frametick" );
	if( frametick )
		IRC_IMPORT->Dynvar_RemoveListener( frametick, Irc_Frame_f );
	Irc_SetConnectedState( false );
}

bool Irc_Net_Disconnect( void ) {
	if( !Irc_Net_IsConnected() )
		return false;
	Irc_EndConnection( true );
	return true;
}

// ":nick!user@host COMMAND params :trailing"
static void Irc_HandleLine( char *line ) {
	// Cuts the line in place. ":bob!b@h PRIVMSG #c :hi there" gives prefix "bob", command
	// "PRIVMSG" and trailing "hi there", stored as "<bob> hi there".
	char *prefix = nullptr;
	if( *line == ':' ) {
		prefix = line + 1;
		line = strchr( line, ' ' );
		if( !line )
			return;
		*line++ = '\0';
		char *bang = strchr( prefix, '!' );
		if( bang )
			*bang = '\0';
	}

	char *params = strchr( line, ' ' );
	if( params )
		*params++ = '\0';
	else
		params = line + strlen( line );
	// Without a colon part the whole parameter text is used: "PING abc" is answered with "PONG
	// :abc".
	char *trailing = params;
	if( *params == ':' ) {
		trailing = params + 1;
	} else if( char *colon = strstr( params, " :" ) ) {
		trailing = colon + 2;
	}

	char text[IRC_LINE_MAX * 2];
	if( !strcmp( line, "PING" ) ) {
		Irc_Send( "PONG :%s\r\n", trailing );
	} else if( !strcmp( line, "PRIVMSG" ) ) {
		snprintf( text, sizeof( text ), "<%s> %s", prefix ? prefix : "?", trailing );
		Irc_History_Add( text );
	} else if( !strcmp( line, "NOTICE" ) ) {
		snprintf( text, sizeof( text ), "-%s- %s", prefix ? prefix : "?", trailing );
		Irc_History_Add( text );
	} else if( !strcmp( line, "ERROR" ) ) {
		// Kept so that the close which follows does not replace the server's reason with the
		// general text.
		Irc_SetError( "%s", trailing );
		Irc_History_Add( trailing );
	}
}

static void Irc_Frame_f( void *frame ) {
	if( !Irc_Net_IsConnected() )
		return;

	for( ;; ) {
		ssize_t got = recv( irc_socket, irc_inbuf + irc_inlen, sizeof( irc_inbuf ) - 1 - irc_inlen, 0 );
		// Nothing more to read now; the next tick goes on from here.
		if( got < 0 && ( errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ) )
			break;
		// Zero means that the server closed the connection.
		if( got <= 0 ) {
			if( got < 0 )
				Irc_SetError( "%s", strerror( errno ) );
			else if( !irc_error[0] )
				Irc_SetError( "connection closed by the server" );
			Irc_EndConnection( false );
			return;
		}
		irc_inlen += (size_t)got;
		irc_inbuf[irc_inlen] = '\0';

		char *line = irc_inbuf;
		for( char *lf; ( lf = strchr( line, '\n' ) ) != nullptr; line = lf + 1 ) {
			*lf = '\0';
			if( lf > line && lf[-1] == '\r' )
				lf[-1] = '\0';
			Irc_HandleLine( line );
			if( !Irc_Net_IsConnected() )
				return;
		}
		// Moves the unfinished rest to the front: after "PING :a\r\nPRIV", 13 bytes, the first 9
		// are used and the 4 of "PRIV" stay.
		irc_inlen -= (size_t)( line - irc_inbuf );
		memmove( irc_inbuf, line, irc_inlen );
		// a line longer than the protocol allows is dropped rather than kept growing
		if( irc_inlen >= sizeof( irc_inbuf ) - 1 )
			irc_inlen = 0;
	}
}
