// The console's input line: cursor movement over UTF-8 and colour codes, history, paste, Enter
// as command or chat, and the characters typed.
#include "client/console/cl_console_local.h"

#include <algorithm>

int Q_ColorCharCount( const char *s, int byteofs ) {
	const char *p = s, *end = s + byteofs;
	wchar_q c;
	int count = 0;
	while( p < end ) {
		const int kind = Q_GrabWCharFromColorString( &p, &c, nullptr );
		if( kind == GRABCHAR_END )
			break;
		if( kind == GRABCHAR_CHAR )
			count++;
	}
	return count;
}

int Q_ColorCharOffset( const char *s, int charcount ) {
	const char *p = s;
	wchar_q c;
	while( charcount > 0 ) {
		const int kind = Q_GrabWCharFromColorString( &p, &c, nullptr );
		if( kind == GRABCHAR_END )
			break;
		if( kind == GRABCHAR_CHAR )
			charcount--;
	}
	return (int)( p - s );
}

int Con_CursorLeft( const char *line, int pos, int start ) {
	const int count = Q_ColorCharCount( line + start, pos - start );
	if( count <= 0 )
		return start;
	return start + Q_ColorCharOffset( line + start, count - 1 );
}

int Con_CursorRight( const char *line, int pos ) {
	if( !line[pos] )
		return pos;
	const int count = Q_ColorCharCount( line, pos );
	return Q_ColorCharOffset( line, count + 1 );
}

int Con_DeleteBefore( char *line, int pos, int start ) {
	while( line[pos] == Q_COLOR_ESCAPE && line[pos + 1] >= '0' && line[pos + 1] <= '9' )
		pos += 2;
	if( pos <= start )
		return pos;
	const int from = std::max( (int)Q_Utf8SyncPos( line, (size_t)pos - 1, 0 ), start );
	memmove( line + from, line + pos, strlen( line + pos ) + 1 );
	return from;
}

void Con_DeleteAt( char *line, int pos ) {
	if( !line[pos] )
		return;
	const int next = (int)Q_Utf8SyncPos( line, (size_t)pos + 1, 1 );
	memmove( line + pos, line + next, strlen( line + next ) + 1 );
}

char *Con_NextPastePiece( char **cursor ) {
	static const char separators[] = "\n\r\b";
	char *p = *cursor + strspn( *cursor, separators );
	if( !*p ) {
		*cursor = p;
		return nullptr;
	}
	char *end = p + strcspn( p, separators );
	if( *end )
		*end++ = 0;
	*cursor = end;
	return p;
}

static mufont_t *Con_Font( void ) {
	return cls.fontSystemSmall;
}

static void Con_NewEditLine( void ) {
	edit_line = ( edit_line + 1 ) & CON_HISTORY_MASK;
	history_line = edit_line;
	key_lines[edit_line][0] = CON_PROMPT;
	key_lines[edit_line][1] = 0;
	key_linepos = 1;
}

// One word of an entered line, by its offsets; a quoted word keeps its quotes.
struct con_word_t {
	size_t start, end;
};

constexpr int CON_ECHO_WORDS = 3;
constexpr char CON_ECHO_MASK[] = "********";

// The next word of the command at *pos, cut as the command buffer cuts it: blanks separate
// words, and a semicolon outside a quoted word ends the command; the text ends at limit. False
// at the command's end, with *pos there.
static bool Con_NextWord( const char *line, size_t *pos, size_t limit, con_word_t *word ) {
	size_t p = *pos;
	while( p < limit && (unsigned char)line[p] <= ' ' )
		p++;
	*pos = p;
	if( p >= limit || line[p] == ';' )
		return false;
	const size_t start = p;
	if( line[p] == '"' ) {
		p++;
		while( p < limit && line[p] != '"' )
			p++;
		if( p < limit )
			p++;
	} else {
		while( p < limit && (unsigned char)line[p] > ' ' && line[p] != ';' )
			p++;
	}
	*word = { start, p };
	*pos = p;
	return true;
}

// The words (at most CON_ECHO_WORDS) of the command at pos. Returns the offset of its end.
static size_t Con_CommandWords( const char *line, size_t pos, con_word_t *words, int *count ) {
	*count = 0;
	const size_t limit = strlen( line );
	con_word_t word;
	while( Con_NextWord( line, &pos, limit, &word ) ) {
		if( *count < CON_ECHO_WORDS )
			words[( *count )++] = word;
	}
	return pos;
}

// The word's text without its quotes.
static void Con_WordText( const char *line, const con_word_t &word, char *text, size_t size ) {
	size_t start = word.start, end = word.end;
	if( line[start] == '"' ) {
		start++;
		if( end > start && line[end - 1] == '"' )
			end--;
	}
	Q_strncpyz( text, line + start, std::min( size, end - start + 1 ) );
}

static void Con_AppendPart( char *out, size_t size, const char *from, size_t len ) {
	const size_t used = strlen( out );
	if( used + 1 < size )
		Q_strncpyz( out + used, from, std::min( size - used, len + 1 ) );
}

// The end of the first word in line[pos, limit) that names a secret and has another word of its
// command after it; 0 when there is none. A quoted word's text is searched as commands of its
// own, since a quoted value may run later as a command (alias, set and vstr) and may set a
// secret there.
static size_t Con_SecretNameEnd( const char *line, size_t pos, size_t limit ) {
	while( pos < limit ) {
		con_word_t word;
		for( bool have = Con_NextWord( line, &pos, limit, &word ); have; ) {
			con_word_t next = {};
			have = Con_NextWord( line, &pos, limit, &next );
			if( line[word.start] == '"' ) {
				const bool closed = word.end > word.start + 1 && line[word.end - 1] == '"';
				if( const size_t inner = Con_SecretNameEnd( line, word.start + 1, word.end - ( closed ? 1 : 0 ) ) )
					return inner;
			}
			char text[MAX_TOKEN_CHARS];
			Con_WordText( line, word, text, sizeof( text ) );
			if( have && Cvar_IsSecretName( text ) )
				return word.end;
			word = next;
		}
		pos++;   // past the semicolon
	}
	return 0;
}

// Where the password of a connect address starts and its '@' stands; false without one.
static bool Con_ConnectPassword( const char *line, const con_word_t &address, size_t *start, size_t *at ) {
	size_t from = address.start + ( line[address.start] == '"' ? 1 : 0 );
	for( size_t i = from; i + 2 < address.end; i++ ) {
		if( !strncmp( line + i, "://", 3 ) ) {
			from = i + 3;
			break;
		}
	}
	for( size_t i = address.end; i > from; i-- ) {
		if( line[i - 1] == '@' ) {
			*start = from;
			*at = i - 1;
			return true;
		}
	}
	return false;
}

// What the console shows of an entered line: a secret never reaches the console or its log. What
// follows a secret's name (a word of any command, or of a quoted value: set, alias, toggle...)
// and a matchmaking login's password are masked with the rest of the line; so is the password
// part of a connect address.
static void Con_EchoText( const char *line, char *out, size_t size ) {
	out[0] = 0;
	size_t pos = 1;   // the prompt
	if( line[pos] == '\\' || line[pos] == '/' )
		pos++;
	const size_t secretEnd = Con_SecretNameEnd( line, pos, strlen( line ) );
	size_t shown = 0;   // the line is copied up to here
	while( line[pos] ) {
		con_word_t words[CON_ECHO_WORDS];
		int count;
		const size_t end = Con_CommandWords( line, pos, words, &count );
		char first[MAX_TOKEN_CHARS] = "";
		if( count > 0 )
			Con_WordText( line, words[0], first, sizeof( first ) );

		size_t hideAfter = 0;
		if( !strcasecmp( first, "mm_login" ) && count > 2 )
			hideAfter = words[1].end;
		if( secretEnd && secretEnd <= end && ( !hideAfter || secretEnd < hideAfter ) )
			hideAfter = secretEnd;
		if( hideAfter ) {
			Con_AppendPart( out, size, line + shown, hideAfter - shown );
			Con_AppendPart( out, size, " ", 1 );
			Con_AppendPart( out, size, CON_ECHO_MASK, strlen( CON_ECHO_MASK ) );
			return;
		}
		size_t start, at;
		if( !strcasecmp( first, "connect" ) && count > 1 && Con_ConnectPassword( line, words[1], &start, &at ) ) {
			Con_AppendPart( out, size, line + shown, start - shown );
			Con_AppendPart( out, size, CON_ECHO_MASK, strlen( CON_ECHO_MASK ) );
			shown = at;
		}
		pos = line[end] == ';' ? end + 1 : end;
	}
	Con_AppendPart( out, size, line + shown, strlen( line + shown ) );
}

// Echoes the edit line and moves to a fresh one; while disconnected the echo shows at once.
static void Con_FinishEditLine( void ) {
	char echo[CON_LINE_SIZE + sizeof( CON_ECHO_MASK ) * 4];
	Con_EchoText( key_lines[edit_line], echo, sizeof( echo ) );
	Com_Printf( "%s\n", echo );
	Con_NewEditLine();
	if( cls.state == CLSTATE_DISCONNECTED )
		SCR_UpdateScreen();
}

// The text of a command line: without one leading backslash, or one slash not doubled.
static const char *Con_CommandText( const char *text ) {
	if( text[0] == '\\' || ( text[0] == '/' && text[1] != '/' ) )
		return text + 1;
	return text;
}

void Con_SendChatMessage( const char *text, bool team ) {
	char buf[256];
	Q_strncpyz( buf, text, sizeof( buf ) );
	for( char *p = buf; *p; p++ ) {
		if( *p == '"' )
			*p = '\'';
	}
	const char *cmd;
	if( team && Cmd_Exists( "say_team" ) )
		cmd = "say_team";
	else if( Cmd_Exists( "say" ) )
		cmd = "say";
	else
		cmd = "cmd say";
	Cbuf_AddText( va( "%s \"%s\"\n", cmd, buf ) );
}

static void Con_Key_Enter( bool ignore_ctrl ) {
	const char *text = key_lines[edit_line] + 1;
	const int chatmode = con_chatmode ? con_chatmode->integer : 3;

	enum { CMD, CHAT, TEAMCHAT } kind;
	if( cls.state <= CLSTATE_HANDSHAKE || cls.demo.playing || text[0] == '\\' || text[0] == '/' )
		kind = CMD;
	else if( Key_IsDown( K_CTRL ) && !ignore_ctrl )
		kind = TEAMCHAT;
	else if( chatmode == 1 || !Cmd_CheckForCommand( text ) )
		kind = CHAT;
	else
		kind = CMD;

	if( kind == CMD ) {
		Cbuf_AddText( Con_CommandText( text ) );
		Cbuf_AddText( "\n" );
	} else if( text[strspn( text, " " )] ) {
		Con_SendChatMessage( text, kind == TEAMCHAT );
	}
	Con_FinishEditLine();
}

static void Con_Key_Paste( bool primary ) {
	char *cbd = CL_GetClipboardData( primary );
	if( !cbd )
		return;
	char *cursor = cbd;
	char *piece = Con_NextPastePiece( &cursor );
	while( piece ) {
		char *next = Con_NextPastePiece( &cursor );
		char *line = key_lines[edit_line];
		const size_t len = strlen( line );
		const size_t room = CON_LINE_SIZE - 1 - len;
		const size_t add = std::min( strlen( piece ), room );
		memcpy( line + len, piece, add );
		line[len + add] = 0;
		key_linepos = std::min( key_linepos + (int)add, (int)strlen( line ) );
		if( next ) {
			Cbuf_AddText( Con_CommandText( line + 1 ) );
			Cbuf_AddText( "\n" );
			Con_FinishEditLine();
		}
		piece = next;
	}
	CL_FreeClipboardData( cbd );
}

static void Con_CopyScrollback( void ) {
	const size_t length = Con_BufferText( nullptr, "\r\n" );
	char *text = (char *)Mem_TempMalloc( length + 1 );
	Con_BufferText( text, "\r\n" );
	CL_SetClipboardData( text );
	Mem_Free( text );
}

static void Con_SetEditLineFrom( int line ) {
	Q_strncpyz( key_lines[edit_line], key_lines[line], sizeof( key_lines[edit_line] ) );
	key_linepos = (int)strlen( key_lines[edit_line] );
	input_prestep = 0;
}

static void Con_HistoryUp( void ) {
	const int start = history_line;
	do {
		history_line = ( history_line - 1 ) & CON_HISTORY_MASK;
	} while( history_line != edit_line && !key_lines[history_line][1] );
	if( history_line == edit_line ) {
		// nothing older: the line shown stays, rather than an empty slot replacing it
		history_line = start;
		return;
	}
	Con_SetEditLineFrom( history_line );
}

static void Con_HistoryDown( void ) {
	if( history_line == edit_line )
		return;
	do {
		history_line = ( history_line + 1 ) & CON_HISTORY_MASK;
	} while( history_line != edit_line && !key_lines[history_line][1] );
	if( history_line == edit_line ) {
		key_lines[edit_line][0] = CON_PROMPT;
		key_linepos = 1;
		return;
	}
	Con_SetEditLineFrom( history_line );
}

// RIGHTARROW at the end of the line takes the next character of the previous history line.
static void Con_CopyFromPreviousLine( void ) {
	const char *prev = key_lines[( edit_line - 1 ) & CON_HISTORY_MASK];
	char *line = key_lines[edit_line];
	if( (int)strlen( prev ) <= key_linepos )
		return;
	const int end = (int)Q_Utf8SyncPos( prev, (size_t)key_linepos + 1, 1 );
	const int len = end - key_linepos;
	if( key_linepos + len > CON_LINE_SIZE - 1 )
		return;
	memcpy( line + key_linepos, prev + key_linepos, (size_t)len );
	key_linepos += len;
	line[key_linepos] = 0;
}

static int Con_VisibleRows( void ) {
	const int h = (int)SCR_strHeight( Con_Font() );
	if( h <= 0 )
		return 0;
	const float frac = std::clamp( scr_con_current, 0.0f, 1.0f );
	return ( (int)( viddef.height * frac ) - h - 14 ) / h;
}

static int Con_KeypadCharacter( int key ) {
	switch( key ) {
	case KP_SLASH: return '/';
	case KP_HOME: return '7';
	case KP_UPARROW: return '8';
	case KP_PGUP: return '9';
	case KP_MINUS: return '-';
	case KP_LEFTARROW: return '4';
	case KP_5: return '5';
	case KP_RIGHTARROW: return '6';
	case KP_PLUS: return '+';
	case KP_END: return '1';
	case KP_DOWNARROW: return '2';
	case KP_PGDN: return '3';
	case KP_INS: return '0';
	case KP_DEL: return '.';
	default: return key;
	}
}

void Con_KeyDown( int key ) {
	if( !con_initialized || Con_EditorLocked() )
		return;
	key = Con_KeypadCharacter( key );
	char *line = key_lines[edit_line];
	const bool ctrl = Key_IsDown( K_CTRL );

	switch( key ) {
	case K_INS:
		if( Key_IsDown( K_SHIFT ) )
			Con_Key_Paste( true );
		break;
	case K_ENTER:
	case KP_ENTER:
		Con_Key_Enter( false );
		break;
	case K_TAB:
		Con_CompleteCommandLine();
		break;
	case K_LEFTARROW:
		key_linepos = Con_CursorLeft( line, key_linepos, 1 );
		break;
	case K_RIGHTARROW:
		if( !line[key_linepos] )
			Con_CopyFromPreviousLine();
		else
			key_linepos = Con_CursorRight( line, key_linepos );
		break;
	case K_BACKSPACE:
		if( key_linepos > 1 ) {
			const int before = (int)SCR_strWidth( line, Con_Font(), (size_t)key_linepos );
			key_linepos = Con_DeleteBefore( line, key_linepos, 1 );
			const int after = (int)SCR_strWidth( line, Con_Font(), (size_t)key_linepos );
			input_prestep = std::max( 0, input_prestep - ( before - after ) );
		}
		break;
	case K_DEL:
		Con_DeleteAt( line, key_linepos );
		break;
	case K_UPARROW:
		Con_HistoryUp();
		break;
	case K_DOWNARROW:
		Con_HistoryDown();
		break;
	case K_PGUP:
	case K_MWHEELUP:
		con.display = std::max( 0, std::min( con.display + 2, con.numlines - 1 ) );
		break;
	case K_PGDN:
	case K_MWHEELDOWN:
		con.display = std::max( 0, con.display - 2 );
		break;
	case K_HOME:
		if( ctrl )
			con.display = std::max( 0, con.numlines - Con_VisibleRows() + 1 );
		else
			key_linepos = 1;
		break;
	case K_END:
		if( ctrl )
			con.display = 0;
		else
			key_linepos = (int)strlen( line );
		break;
	default:
		break;
	}
}

bool Con_InsertCharacter( char *line, int *pos, wchar_t c ) {
	const char *utf = Q_WCharToUtf8( (wchar_q)c );
	const size_t utflen = strlen( utf );
	const size_t len = strlen( line );
	if( len + utflen >= CON_LINE_SIZE )
		return false;
	memmove( line + *pos + utflen, line + *pos, len - (size_t)*pos + 1 );
	memcpy( line + *pos, utf, utflen );
	*pos += (int)utflen;
	return true;
}

void Con_CharEvent( wchar_t key ) {
	if( !con_initialized || Con_EditorLocked() )
		return;
	switch( key ) {
	case 1: key_linepos = 1; return;
	case 3: Con_CopyScrollback(); return;
	case 5: key_linepos = (int)strlen( key_lines[edit_line] ); return;
	case 12: Cbuf_AddText( "clear\n" ); return;
	case 14: Con_HistoryDown(); return;
	case 16: Con_HistoryUp(); return;
	case 22: Con_Key_Paste( false ); return;
	default: break;
	}
	if( key < 32 || key > 0x1FFFFF || key_linepos >= CON_LINE_SIZE - 1 )
		return;
	Con_InsertCharacter( key_lines[edit_line], &key_linepos, key );
}
