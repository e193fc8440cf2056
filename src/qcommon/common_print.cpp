// Com_Printf and Com_DPrintf: formatting once, then redirection into a caller's buffer or the
// console, standard output and the console log named by "logconsole".
#include "qcommon/common_local.h"
#include "client/client.h"

#include <ctime>
#include <strings.h>

cvar_t *logconsole;
cvar_t *logconsole_append;
cvar_t *logconsole_flush;
cvar_t *logconsole_timestamp;

static int log_file;

static int rd_target;
static char *rd_buffer;
static size_t rd_buffersize;
static com_redirect_flush_t rd_flush;
static const void *rd_extra;

void Com_BeginRedirect( int target, char *buffer, int buffersize, com_redirect_flush_t flush, const void *extra ) {
	if( !target || !buffer || buffersize <= 0 || !flush )
		return;
	rd_target = target;
	rd_buffer = buffer;
	rd_buffersize = (size_t)buffersize;
	rd_flush = flush;
	rd_extra = extra;
	*rd_buffer = '\0';
}

void Com_EndRedirect( void ) {
	if( !rd_target )
		return; // unmatched end: nothing collected, nobody to call
	rd_flush( rd_target, rd_buffer, rd_extra );
	rd_target = 0;
	rd_buffer = nullptr;
	rd_buffersize = 0;
	rd_flush = nullptr;
	rd_extra = nullptr;
}

// Appends to the redirect buffer, flushing first when the message would not fit. A message
// longer than the whole buffer goes out in buffer-sized pieces, never past the buffer.
static void Com_Redirect( const char *msg ) {
	size_t room = rd_buffersize - 1;
	size_t len = strlen( msg );
	size_t held = strlen( rd_buffer );
	if( len + held > room ) {
		rd_flush( rd_target, rd_buffer, rd_extra );
		*rd_buffer = '\0';
		held = 0;
	}
	while( len > room ) {
		memcpy( rd_buffer, msg, room );
		rd_buffer[room] = '\0';
		rd_flush( rd_target, rd_buffer, rd_extra );
		*rd_buffer = '\0';
		msg += room;
		len -= room;
	}
	memcpy( rd_buffer + held, msg, len + 1 );
}

void Com_StripControlBytes( char *text ) {
	char *out = text;
	for( const char *in = text; *in; in++ ) {
		unsigned char c = (unsigned char)*in;
		if( ( c < 32 && c != '\n' && c != '\t' ) || c == 127 )
			continue;
		*out++ = (char)c;
	}
	*out = '\0';
}

void Com_CloseConsoleLog( void ) {
	if( log_file ) {
		FS_FCloseFile( log_file );
		log_file = 0;
	}
}

void Com_ForgetConsoleLog( void ) {
	logconsole = nullptr;
	logconsole_append = nullptr;
	logconsole_flush = nullptr;
	logconsole_timestamp = nullptr;
}

bool Com_IsTextFileName( const char *name ) {
	const char *extension = COM_FileExtension( name );
	return extension && ( !strcasecmp( extension, ".txt" ) || !strcasecmp( extension, ".log" ) );
}

// Reopens the log after "logconsole" was registered or changed. Every console line (a server's
// text, another player's chat) goes into the log: a name the program would run is refused.
static void Com_ReopenConsoleLog( void ) {
	logconsole->modified = false;
	Com_CloseConsoleLog();
	if( !logconsole->string[0] )
		return;
	size_t namesize = strlen( logconsole->string ) + 5;
	char *name = (char *)Mem_TempMalloc( namesize );
	Q_strncpyz( name, logconsole->string, namesize );
	COM_DefaultExtension( name, ".log", namesize );
	if( !Com_IsTextFileName( name ) ) {
		Com_Printf( "logconsole: %s is not a text file name (.txt or .log), no console log\n", name );
		Mem_Free( name );
		return;
	}
	bool append = logconsole_append && logconsole_append->integer;
	if( FS_FOpenFile( name, &log_file, append ? FS_APPEND : FS_WRITE ) == -1 ) {
		log_file = 0;
		Com_Printf( "Couldn't open: %s\n", name );
	}
	Mem_Free( name );
}

static void Com_WriteConsoleLog( const char *stamp, const char *msg ) {
	// a message the file system prints about the log itself is not logged again
	static bool writing;
	if( writing )
		return;
	struct Guard {
		Guard() { writing = true; }
		~Guard() { writing = false; } // also when a drop error unwinds through the write
	} guard;
	if( logconsole_timestamp && logconsole_timestamp->integer )
		FS_Write( stamp, strlen( stamp ), log_file );
	char plain[MAX_PRINTMSG];
	// read as plain text, as standard output is when it goes to a file: colour codes dropped, a
	// doubled caret standing for one
	COM_RemoveColorTokensTo( msg, plain, sizeof( plain ), false );
	FS_Write( plain, strlen( plain ), log_file );
	if( logconsole_flush && logconsole_flush->integer )
		FS_Flush( log_file );
}

void Com_Printf( const char *format, ... ) {
	char stamp[MAX_PRINTMSG];
	time_t now = time( nullptr );
	struct tm utc;
	if( !gmtime_r( &now, &utc ) || !strftime( stamp, sizeof( stamp ), "%Y-%m-%dT%H:%M:%SZ ", &utc ) )
		stamp[0] = '\0';

	char msg[MAX_PRINTMSG];
	va_list argptr;
	va_start( argptr, format );
	Q_vsnprintfz( msg, sizeof( msg ), format, argptr );
	va_end( argptr );

	if( rd_target ) {
		Com_Redirect( msg );
		return;
	}

	Com_StripControlBytes( msg );
	Con_Print( msg );
	Sys_ConsoleOutput( msg );

	// the options are registered right after the name; waiting for the last of them keeps a
	// print in between from opening the log without its append setting
	if( logconsole && logconsole->modified && logconsole_timestamp )
		Com_ReopenConsoleLog();
	if( log_file )
		Com_WriteConsoleLog( stamp, msg );
}

void Com_DPrintf( const char *format, ... ) {
	if( !developer || !developer->integer )
		return;
	char msg[MAX_PRINTMSG];
	va_list argptr;
	va_start( argptr, format );
	Q_vsnprintfz( msg, sizeof( msg ), format, argptr );
	va_end( argptr );
	Com_Printf( "%s", msg );
}
