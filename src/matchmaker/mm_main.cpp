// The matchmaker's common part: the service address, the frame and shutdown hooks, the
// remembered per-user passwords and the word splitter for plain-text answers.
#include "matchmaker/mm_local.h"
#include "qcommon/net/base64.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Decides whether there is a usable service address, keeps a password file per user name and cuts
// plain answers into words. MM_ServiceUrl gives null before MM_Init and after MM_Shutdown, and
// judges the cvar's current text anew at each call. Reading and writing a password both name the
// file through mm_passwordFilename, so they meet at the same one. An answer cut by
// MM_ParseResponse consists of two memory blocks, which go back through MM_FreeResponse.
cvar_t *mm_url;
static bool mm_initialized;

void MM_Init( void ) {
	mm_initialized = false;
	// No public service of our own: an operator gives the address.
	mm_url = Cvar_Get( "mm_url", "", CVAR_ARCHIVE | CVAR_NOSET );
	mm_initialized = true;
}

void MM_Frame( int realmsec ) {
}

void MM_Shutdown( void ) {
	mm_url = NULL;
	mm_initialized = false;
}

bool MM_Initialized( void ) {
	return mm_initialized;
}

const char *MM_ServiceUrl( void ) {
	static bool said;
	if( !mm_initialized || !mm_url ) {
		Com_Printf( "Matchmaker: not started, no query can be made\n" );
		return NULL;
	}
	if( !mm_url->string[0] ) {
		if( !said )
			Com_Printf( "Matchmaker: mm_url is empty, matchmaking is off\n" );
		said = true;
		return NULL;
	}
	// Logins, passwords and server keys go there: only over TLS, or to this machine. Each refused
	// address is said once.
	static char refused[MAX_STRING_CHARS];
	if( strncasecmp( mm_url->string, "https://", 8 ) &&
		( strncasecmp( mm_url->string, "http://", 7 ) || !zvrcurl_url_host_is_loopback( mm_url->string ) ) ) {
		if( strcmp( refused, mm_url->string ) )
			Com_Printf( "Matchmaker: mm_url %s is no https:// address (http:// is taken only for this machine), "
				"matchmaking is off\n", mm_url->string );
		Q_strncpyz( refused, mm_url->string, sizeof( refused ) );
		return NULL;
	}
	// An accepted address re-arms both messages, so a later empty or refused one is reported
	// again.
	refused[0] = 0;
	said = false;
	return mm_url->string;
}

//
// Profile files
//

const char *mm_passwordFilename( const char *user ) {
	// The next call overwrites this buffer; MM_PasswordWrite therefore works on its own copy of
	// the name.
	static char filename[1024];
	char *b64 = base64_encode( (const unsigned char *)user, strlen( user ), NULL );
	Q_strncpyz( filename, b64 ? b64 : "", 1023 );
	Q_strncatz( filename, ".profile", sizeof( filename ) );
	if( b64 )
		Mem_Free( b64 );
	return filename;
}

const char *MM_PasswordRead( const char *user ) {
	static char buffer[1024];
	Com_DPrintf( "MM_PasswordRead %s\n", user );
	const char *filename = mm_passwordFilename( user );
	// the password is only ever the one this program stored in the write folder
	int f;
	if( FS_FOpenFile( filename, &f, FS_READ | FS_OWNFILE ) < 0 || !f ) {
		Com_Printf( "MM_PasswordRead: Couldnt open file %s\n", filename );
		return NULL;
	}
	const int bytes = FS_Read( buffer, sizeof( buffer ) - 1, f );
	FS_FCloseFile( f );
	// A read that fills all 1023 bytes may have been cut short, so it gives null rather than part
	// of a password. An empty file gives null too.
	if( bytes <= 0 || bytes == (int)sizeof( buffer ) - 1 )
		return NULL;
	buffer[bytes] = 0;
	return buffer;
}

// The file exists with owner-only rights before the password goes in, whoever made it first.
static void MM_RestrictProfileFile( const char *filename ) {
	const char *path = va( "%s/%s/%s", FS_WriteDirectory(), FS_GameDirectory(), filename );
	FS_CreateAbsolutePath( path );
	// The mode given to open counts only when the file is created, so fchmod sets the rights of
	// one that already exists. O_NOFOLLOW makes the open fail when the last part of the path is a
	// symbolic link.
	const int fd = open( path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR );
	if( fd >= 0 ) {
		fchmod( fd, S_IRUSR | S_IWUSR );
		close( fd );
	}
}

void MM_PasswordWrite( const char *user, const char *password ) {
	const char *filename = mm_passwordFilename( user );
	char name[1024];
	Q_strncpyz( name, filename, sizeof( name ) );
	MM_RestrictProfileFile( name );
	int f;
	if( FS_FOpenFile( name, &f, FS_WRITE ) < 0 || !f ) {
		Com_Printf( "MM_PasswordWrite: Failed to open %s for writing\n", name );
		return;
	}
	FS_Write( password, strlen( password ), f );
	FS_FCloseFile( f );
	Com_DPrintf( "MM_PasswordWrite: wrote %s\n", name );
}

//
// Plain-text answers
//

const char *MM_PrintableAnswer( const char *raw ) {
	if( !raw )
		return "";
	// Case-sensitive search anywhere in the text. When nothing matches, raw itself is returned,
	// and MM_ParseResponse compares the pointers to learn which case it was.
	if( strstr( raw, "authkey" ) || strstr( raw, "password" ) )
		return "(withheld: the answer names a secret)";
	return raw;
}

static bool MM_IsSeparator( char c ) {
	// As signed values, bytes from 128 up are negative and separate words just like blanks and
	// control characters. The terminator also passes this test, so the loops check for it
	// separately.
	return (signed char)c <= 32;
}

char **MM_ParseResponse( zvrcurl_req_t *req, int *argc ) {
	if( argc )
		*argc = 0;
	size_t size = 0;
	zvrcurl_getsize( req, &size );
	if( !size )
		return NULL;

	char *text = (char *)Mem_TempMalloc( size + 1 );
	const size_t got = zvrcurl_read( req, text, size );
	text[got] = 0;
	// Must be settled before the text is cut, because afterwards a search would stop at the end of
	// the first word.
	const bool secret = MM_PrintableAnswer( text ) != text;
	Com_DPrintf( "MM_ParseResponse: Parsing string\n%s\n", MM_PrintableAnswer( text ) );

	int count = 0;
	char *first = NULL;
	for( char *p = text; *p; ) {
		while( *p && MM_IsSeparator( *p ) )
			p++;
		if( !*p )
			break;
		if( !first )
			first = p;
		count++;
		while( *p && !MM_IsSeparator( *p ) )
			p++;
	}
	if( !count ) {
		Mem_Free( text );
		return NULL;
	}
	if( argc )
		*argc = count;

	char **argv = (char **)Mem_TempMalloc( ( count + 1 ) * sizeof( char * ) );
	// MM_FreeResponse frees the text through argv[0], so the first word has to start its block.
	// For " ok 1" first is text + 1, and the words move to a new block.
	if( first != text ) {
		char *moved = (char *)Mem_TempMalloc( strlen( first ) + 1 );
		strcpy( moved, first );
		Mem_Free( text );
		text = moved;
	}
	int n = 0;
	for( char *p = text; *p; ) {
		argv[n++] = p;
		while( *p && !MM_IsSeparator( *p ) )
			p++;
		// The whole run of separators is zeroed, so "a  b" gives two words with no empty one
		// between them.
		while( *p && MM_IsSeparator( *p ) )
			*p++ = 0;
		if( !secret )
			Com_DPrintf( "MM_ParseResponse: parsed token %s\n", argv[n - 1] );
	}
	argv[n] = NULL;
	return argv;
}

void MM_FreeResponse( char **argv ) {
	if( !argv )
		return;
	if( argv[0] )
		Mem_Free( argv[0] );
	Mem_Free( argv );
}
