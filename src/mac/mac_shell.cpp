// Server links on the command line and while running: checked as a host and an optional port
// before they become a console line, so no quote, separator or line break reaches the buffer.
#include "mac/mac_shell.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include "qcommon/qcommon.h"

// Longer scheme first: "Ardvex://" is a prefix of neither, but the order keeps the rule plain.
static const char *const shell_schemes[] = { "Ardvex15://", "Ardvex://" };
constexpr size_t MAX_LINK_HOST = 255;

static const char *Sys_Shell_SkipScheme( const char *text ) {
	for( const char *scheme : shell_schemes ) {
		const size_t len = strlen( scheme );
		if( !strncasecmp( text, scheme, len ) )
			return text + len;
	}
	return nullptr;
}

static bool Sys_Shell_IsHostChar( char c ) {
	return isalnum( (unsigned char)c ) || c == '.' || c == '-' || c == '_';
}

// A port of 1 to 65535 without sign or leading zeros, ending at end.
static bool Sys_Shell_IsPort( const char *p, const char *end ) {
	const size_t len = (size_t)( end - p );
	if( len == 0 || len > 5 || *p == '0' )
		return false;
	long value = 0;
	for( ; p < end; p++ ) {
		if( !isdigit( (unsigned char)*p ) )
			return false;
		value = value * 10 + ( *p - '0' );
	}
	return value <= 65535;
}

// "name", "1.2.3.4" or "[v6 address]", optionally followed by ":port".
static bool Sys_Shell_IsHostAndPort( const char *p, const char *end ) {
	const char *hostEnd;
	if( *p == '[' ) {
		const char *close = (const char *)memchr( p, ']', (size_t)( end - p ) );
		if( !close || close == p + 1 )
			return false;
		for( const char *c = p + 1; c < close; c++ ) {
			if( !isxdigit( (unsigned char)*c ) && *c != ':' && *c != '.' )
				return false;
		}
		hostEnd = close + 1;
	} else {
		hostEnd = p;
		while( hostEnd < end && Sys_Shell_IsHostChar( *hostEnd ) )
			hostEnd++;
		if( hostEnd == p || *p == '-' || *p == '.' )
			return false;
	}
	if( (size_t)( hostEnd - p ) > MAX_LINK_HOST )
		return false;
	if( hostEnd == end )
		return true;
	return *hostEnd == ':' && Sys_Shell_IsPort( hostEnd + 1, end );
}

bool Sys_Shell_IsServerLink( const char *text ) {
	if( !text )
		return false;
	const char *rest = Sys_Shell_SkipScheme( text );
	if( !rest )
		return false;
	const char *end = rest + strlen( rest );
	if( end > rest && end[-1] == '/' )
		end--;
	return end > rest && Sys_Shell_IsHostAndPort( rest, end );
}

bool Sys_Shell_ConnectCommand( const char *link, char *out, size_t size ) {
	if( !out || !size )
		return false;
	out[0] = '\0';
	if( !Sys_Shell_IsServerLink( link ) )
		return false;
	const int n = snprintf( out, size, "connect %s\n", link );
	if( n < 0 || (size_t)n >= size ) {
		out[0] = '\0';
		return false;
	}
	return true;
}

char **Sys_Shell_PrepareArguments( int argc, char **argv, int *newArgc ) {
	// Each link may become two arguments; the vector lives as long as the program.
	static std::vector<char *> args;
	args.clear();
	for( int i = 0; i < argc; i++ ) {
		if( i > 0 && Sys_Shell_SkipScheme( argv[i] ) ) {
			if( !Sys_Shell_IsServerLink( argv[i] ) ) {
				fprintf( stderr, "Ignoring invalid server address: %s\n", argv[i] );
				continue;
			}
			args.push_back( (char *)"+connect" );
		}
		args.push_back( argv[i] );
	}
	*newArgc = (int)args.size();
	args.push_back( nullptr );
	return args.data();
}

bool Sys_Shell_OpenServerLink( const char *link ) {
	char line[1024];
	if( !Sys_Shell_ConnectCommand( link, line, sizeof( line ) ) ) {
		Com_Printf( "Ignoring invalid server address\n" );
		return false;
	}
	Cbuf_ExecuteText( EXEC_APPEND, line );
	return true;
}
