// Command-line completion of commands, cvars, aliases, dynamic variables and command arguments,
// with the candidates listed in columns.
#include "client/console/cl_console_local.h"

#include <algorithm>

// Prints names padded to the longest one, in as many columns as the console width allows.
static void Con_DisplayList( char **list ) {
	size_t longest = 0;
	int count = 0;
	for( char **p = list; *p; p++, count++ )
		longest = std::max( longest, strlen( *p ) );
	const size_t column = longest + 1;
	size_t pos = 0;
	for( char **p = list; *p; p++ ) {
		if( pos && pos + column >= (size_t)std::max( con.linewidth - 4, 0 ) ) {
			Com_Printf( "\n" );
			pos = 0;
		}
		Com_Printf( "%s%*s", *p, (int)( column - strlen( *p ) ), "" );
		pos += column;
	}
	if( count )
		Com_Printf( "\n\n" );
}

static int Con_ListSize( char **list ) {
	int n = 0;
	while( list && list[n] )
		n++;
	return n;
}

// Raises the common prefix length while every entry of the list has the candidate's character.
static size_t Con_CommonPrefix( char **list, const char *candidate, size_t length ) {
	for( ; candidate[length]; length++ ) {
		for( char **p = list; *p; p++ ) {
			if( strlen( *p ) <= length || ( *p )[length] != candidate[length] )
				return length;
		}
	}
	return length;
}

static void Con_PrintGroup( const char *format, int count, const char *plural, char **list ) {
	if( !count )
		return;
	Com_Printf( format, count, count == 1 ? ":" : plural, S_COLOR_WHITE );
	Con_DisplayList( list );
}

void Con_CompleteCommandLine( void ) {
	char typed[CON_LINE_SIZE];
	const char *p = key_lines[edit_line] + 1;
	if( *p == '\\' || *p == '/' )
		p++;
	if( !*p )
		return;
	Q_strncpyz( typed, p, sizeof( typed ) );

	const int c = Cmd_CompleteCountPossible( typed );
	const int v = Cvar_CompleteCountPossible( typed );
	const int a = Cmd_CompleteAliasCountPossible( typed );
	const int d = Dynvar_CompleteCountPossible( typed );

	char **lists[5] = {};
	int argCount = 0;
	if( !( c + v + a + d ) ) {
		lists[4] = Cmd_CompleteBuildArgList( typed );
		if( !lists[4] ) {
			Com_Printf( "\nNo matching aliases, commands, cvars, or dynvars were found.\n\n" );
			return;
		}
		argCount = Con_ListSize( lists[4] );
		if( !argCount ) {
			Mem_Free( lists[4] );
			return;
		}
	} else {
		lists[0] = c ? Cmd_CompleteBuildList( typed ) : nullptr;
		lists[1] = v ? Cvar_CompleteBuildList( typed ) : nullptr;
		lists[2] = a ? Cmd_CompleteAliasBuildList( typed ) : nullptr;
		lists[3] = d ? Dynvar_CompleteBuildList( typed ) : nullptr;
	}

	// the candidate: the first entry of the last list that has one
	const char *candidate = nullptr;
	for( int i = 4; i >= 0 && !candidate; i-- ) {
		if( lists[i] && lists[i][0] )
			candidate = lists[i][0];
	}
	const bool arguments = argCount > 0;
	const char *space = strchr( typed, ' ' );
	const size_t cmdPart = arguments && space ? (size_t)( space - typed ) + 1 : 0;
	size_t prefix;
	bool uniqueName = false;

	if( !candidate ) {
		for( char **list : lists )
			if( list )
				Mem_Free( list );
		return;
	}
	if( c + v + a + d + argCount == 1 ) {
		prefix = strlen( candidate );
		uniqueName = !arguments;
	} else {
		// the prefix every entry of every list taking part shares with the candidate
		const size_t typedPrefix = strlen( typed ) - cmdPart;
		prefix = strlen( candidate );
		for( int i = arguments ? 4 : 0; i < ( arguments ? 5 : 4 ); i++ )
			if( lists[i] )
				prefix = std::min( prefix, Con_CommonPrefix( lists[i], candidate, typedPrefix ) );
		Con_PrintGroup( "^1%i possible command%s%s\n", c, "s: ", lists[0] );
		Con_PrintGroup( "^5%i possible variable%s%s\n", v, "s: ", lists[1] );
		Con_PrintGroup( "^6%i possible alias%s%s\n", a, "es: ", lists[2] );
		Con_PrintGroup( "^3%i possible dynvar%s%s\n", d, "s: ", lists[3] );
		Con_PrintGroup( "^2%i possible argument%s%s\n", argCount, "s: ", lists[4] );
	}

	// the rewritten line: an optional slash, the command part of an argument, the completion
	char *line = key_lines[edit_line];
	int start = 1;
	if( con_chatmode && con_chatmode->integer != 3 )
		line[start++] = '/';
	line[start] = 0;
	char rest[CON_LINE_SIZE];
	Q_snprintfz( rest, sizeof( rest ), "%.*s%s", (int)cmdPart, typed, candidate );
	Q_strncpyz( line + start, rest, CON_LINE_SIZE - (size_t)start );
	key_linepos = std::min( start + (int)( cmdPart + prefix ), CON_LINE_SIZE - 1 );
	key_linepos = std::min( key_linepos, (int)strlen( line ) );
	if( uniqueName && key_linepos < CON_LINE_SIZE - 1 )
		line[key_linepos++] = ' ';
	line[key_linepos] = 0;

	for( char **list : lists )
		if( list )
			Mem_Free( list );
}
