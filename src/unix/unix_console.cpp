// Standard output of the engine's prints: colour codes become ANSI colours on a terminal and
// vanish when the output goes to a file or a pipe.
#include "unix/unix_local.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

cvar_t *nostdout;
bool nostdout_backup_val;

// SGR numbers by colour index; 8 (orange) and 9 (grey) have no ANSI colour of their own.
static const int q3ToAnsi[MAX_S_COLORS] = { 30, 31, 32, 33, 34, 36, 35, 0, 33, 90 };

// On a terminal, standard output shares standard input's non-blocking mode: a full terminal
// is waited for a little, while a closed or stuck one loses the text, never the process.
static void Sys_WriteOut( const char *text, size_t len ) {
	while( len ) {
		ssize_t n = write( STDOUT_FILENO, text, len );
		if( n < 0 && ( errno == EAGAIN || errno == EINTR ) ) {
			struct pollfd pfd = { STDOUT_FILENO, POLLOUT, 0 };
			if( errno == EINTR || poll( &pfd, 1, 1000 ) > 0 )
				continue;
			return;
		}
		if( n <= 0 )
			return;
		text += n;
		len -= (size_t)n;
	}
}

static void Sys_WriteSGR( int number ) {
	char code[16];
	Q_snprintfz( code, sizeof( code ), "\033[%im", number );
	Sys_WriteOut( code, strlen( code ) );
}

// Writes the text with its colour codes turned into escape sequences, or dropped.
static void Sys_ColorPrint( const char *msg, bool colours ) {
	static char buffer[2096];
	size_t length = 0;
	const char *p = msg;
	char c;
	int colorindex = 0;
	for( ;; ) {
		int kind = Q_GrabCharFromColorString( &p, &c, &colorindex );
		if( kind == GRABCHAR_END )
			break;
		if( kind == GRABCHAR_CHAR && c != '\n' ) {
			unsigned char u = (unsigned char)c;
			if( ( u < 32 && c != '\t' ) || u == 127 )
				continue; // raw control bytes never reach the terminal
			if( length >= sizeof( buffer ) - 1 )
				break;
			buffer[length++] = c;
			continue;
		}
		Sys_WriteOut( buffer, length );
		length = 0;
		if( kind == GRABCHAR_CHAR ) {
			if( colours )
				Sys_WriteSGR( 0 );
			Sys_WriteOut( "\n", 1 );
		} else if( colours ) {
			Sys_WriteSGR( q3ToAnsi[colorindex] );
		}
	}
	Sys_WriteOut( buffer, length );
}

void Sys_AnsiColorPrint( const char *msg ) {
	Sys_ColorPrint( msg, true );
}

void Sys_ConsoleOutput( const char *string ) {
	if( nostdout_backup_val || ( nostdout && nostdout->integer ) )
		return;
	// escape sequences belong on a terminal only; a log file or a pipe gets the plain text
	static const bool terminal = isatty( STDOUT_FILENO ) != 0;
	Sys_ColorPrint( string, terminal );
}
