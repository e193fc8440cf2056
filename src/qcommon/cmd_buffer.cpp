// The command buffer: a growing ring of text cut into lines at semicolons and line feeds,
// and the passes that turn the command line into buffered commands.
#include "qcommon/cmd_local.h"

#include <string>
#include <strings.h>

static constexpr size_t CBUF_INITIAL_SIZE = 1024;
static constexpr size_t CBUF_GROWTH = 1024;
static constexpr size_t MAX_LINE = MAX_STRING_CHARS;

static mempool_t *cbuf_pool;
static char *cbuf_text;
static size_t cbuf_text_size;
static size_t cbuf_text_head;
static size_t cbuf_text_tail;
static bool cbuf_initialized;

static size_t Cbuf_FreeBytes( void ) {
	if( cbuf_text_head < cbuf_text_tail )
		return cbuf_text_tail - cbuf_text_head - 1;
	return cbuf_text_size - cbuf_text_head + cbuf_text_tail - 1;
}

static size_t Cbuf_UsedBytes( void ) {
	if( cbuf_text_head >= cbuf_text_tail )
		return cbuf_text_head - cbuf_text_tail;
	return cbuf_text_size - cbuf_text_tail + cbuf_text_head;
}

void Cbuf_Init( void ) {
	assert( !cbuf_initialized );
	cbuf_pool = Mem_AllocPool( nullptr, "Command buffer" );
	cbuf_text_size = CBUF_INITIAL_SIZE;
	cbuf_text = (char *)Mem_Alloc( cbuf_pool, cbuf_text_size );
	cbuf_text_head = cbuf_text_tail = 0;
	cbuf_initialized = true;
}

void Cbuf_Shutdown( void ) {
	if( !cbuf_initialized )
		return;
	Mem_Free( cbuf_text );
	Mem_FreePool( &cbuf_pool );
	cbuf_text = nullptr;
	cbuf_text_size = cbuf_text_head = cbuf_text_tail = 0;
	cbuf_initialized = false;
}

// Refuses text that would take the buffer past its bound: a script or a peer can not make the
// program allocate without limit. The text is dropped whole so that no cut command runs.
static bool Cbuf_Accepts( size_t len ) {
	if( Cbuf_UsedBytes() + len <= CBUF_MAX_SIZE )
		return true;
	Com_Printf( S_COLOR_YELLOW "WARNING: command buffer full, %u bytes of text dropped\n", (unsigned)len );
	return false;
}

static void Cbuf_EnsureSpace( size_t n ) {
	size_t freeBytes = Cbuf_FreeBytes();
	if( n < freeBytes )
		return;

	size_t grow = n - freeBytes + CBUF_GROWTH;
	size_t oldSize = cbuf_text_size;
	cbuf_text = (char *)Mem_Realloc( cbuf_text, oldSize + grow );
	cbuf_text_size = oldSize + grow;
	if( cbuf_text_head < cbuf_text_tail ) {
		// The wrapped part from the tail to the old end moves up to end at the new end.
		memmove( cbuf_text + cbuf_text_tail + grow, cbuf_text + cbuf_text_tail, oldSize - cbuf_text_tail );
		cbuf_text_tail += grow;
	}
}

void Cbuf_AddText( const char *text ) {
	assert( cbuf_initialized );
	size_t len = strlen( text );
	if( !len || !Cbuf_Accepts( len ) )
		return;
	Cbuf_EnsureSpace( len + 1 );

	size_t room = cbuf_text_size - cbuf_text_head;
	if( len <= room ) {
		memcpy( cbuf_text + cbuf_text_head, text, len );
		cbuf_text_head += len;
		if( cbuf_text_head == cbuf_text_size )
			cbuf_text_head = 0;
	} else {
		memcpy( cbuf_text + cbuf_text_head, text, room );
		memcpy( cbuf_text, text + room, len - room );
		cbuf_text_head = len - room;
	}
}

void Cbuf_InsertText( const char *text ) {
	assert( cbuf_initialized );
	size_t len = strlen( text );
	if( !len || !Cbuf_Accepts( len ) )
		return;
	Cbuf_EnsureSpace( len + 1 );

	if( len <= cbuf_text_tail ) {
		memcpy( cbuf_text + cbuf_text_tail - len, text, len );
		cbuf_text_tail -= len;
	} else {
		size_t wrapped = len - cbuf_text_tail;
		memcpy( cbuf_text + cbuf_text_size - wrapped, text, wrapped );
		memcpy( cbuf_text, text + wrapped, cbuf_text_tail );
		cbuf_text_tail = cbuf_text_tail + cbuf_text_size - len;
	}
}

void Cbuf_ExecuteText( int exec_when, const char *text ) {
	switch( exec_when ) {
		case EXEC_NOW:
			Cmd_ExecuteString( text );
			break;
		case EXEC_INSERT:
			Cbuf_InsertText( text );
			break;
		case EXEC_APPEND:
			Cbuf_AddText( text );
			break;
		default:
			Com_Error( ERR_FATAL, "Cbuf_ExecuteText: bad exec_when" );
	}
}

static void Cbuf_FreeSpace( void ) {
	size_t used = Cbuf_UsedBytes();
	if( used >= cbuf_text_size / 2 || used + CBUF_GROWTH >= cbuf_text_size )
		return;

	size_t newSize = used + CBUF_GROWTH;
	char *text = (char *)Mem_Alloc( cbuf_pool, newSize );
	for( size_t i = 0; i < used; i++ )
		text[i] = cbuf_text[( cbuf_text_tail + i ) % cbuf_text_size];
	Mem_Free( cbuf_text );
	cbuf_text = text;
	cbuf_text_size = newSize;
	cbuf_text_tail = 0;
	cbuf_text_head = used;
}

// Cuts the next line at the tail: a semicolon outside quotes or a line feed ends it. Quotes are
// read as the tokenizer reads them, so that a semicolon the tokenizer takes as text never starts
// a command of its own: a quote opens quoted text only where a word begins, the next quote
// closes it, and a backslash escapes nothing.
static void Cbuf_CutLine( char *line ) {
	size_t len = 0;
	enum { BETWEEN, WORD, QUOTED } where = BETWEEN;

	while( cbuf_text_tail != cbuf_text_head && len < MAX_LINE - 1 ) {
		char c = cbuf_text[cbuf_text_tail];
		cbuf_text_tail = ( cbuf_text_tail + 1 ) % cbuf_text_size;
		if( c == '\n' )
			break;
		if( where == QUOTED ) {
			if( c == '"' )
				where = BETWEEN;   // the next word may start right after the quote
		} else if( c == ';' ) {
			break;
		} else if( (unsigned char)c <= ' ' ) {
			where = BETWEEN;
		} else if( where == BETWEEN ) {
			where = c == '"' ? QUOTED : WORD;
		}
		line[len++] = c;
	}
	line[len] = 0;
}

void Cbuf_Execute( void ) {
	char line[MAX_LINE];

	alias_count = 0;
	while( cbuf_initialized && cbuf_text_tail != cbuf_text_head ) {
		Cbuf_CutLine( line );
		Cmd_ExecuteString( line );
		if( cmd_wait ) {
			cmd_wait = false;
			break;
		}
	}
	if( cbuf_initialized )
		Cbuf_FreeSpace();
}

// A command-line word is put between double quotes; one that holds a quote or a line break
// could end the quotes or the line and start a command of its own, so it is refused.
static bool Cbuf_ArgumentIsQuotable( const char *arg ) {
	if( !strpbrk( arg, "\"\r\n" ) )
		return true;
	Com_Printf( S_COLOR_YELLOW "WARNING: a command-line argument holding a double quote or a line break was ignored\n" );
	return false;
}

void Cbuf_AddEarlyCommands( bool clear ) {
	int argc = COM_Argc();
	for( int i = 1; i < argc; i++ ) {
		const char *s = COM_Argv( i );
		if( !strncasecmp( s, "+set", 4 ) ) {
			const char *name = COM_Argv( i + 1 ), *value = COM_Argv( i + 2 );
			if( Cbuf_ArgumentIsQuotable( s ) && Cbuf_ArgumentIsQuotable( name ) && Cbuf_ArgumentIsQuotable( value ) ) {
				std::string text = "\"set" + std::string( s + 4 ) + "\" \"" + name + "\" \"" + value + "\"\n";
				Cbuf_AddText( text.c_str() );
			}
			if( clear ) {
				COM_ClearArgv( i );
				COM_ClearArgv( i + 1 );
				COM_ClearArgv( i + 2 );
			}
			i += 2;
		} else if( clear && !strcasecmp( s, "+exec" ) ) {
			const char *name = COM_Argv( i + 1 );
			if( Cbuf_ArgumentIsQuotable( name ) ) {
				std::string text = "exec \"" + std::string( name ) + "\"\n";
				Cbuf_AddText( text.c_str() );
			}
			COM_ClearArgv( i );
			COM_ClearArgv( i + 1 );
			i += 1;
		}
	}
}

bool Cbuf_AddLateCommands( void ) {
	int argc = COM_Argc();
	bool any = false;
	for( int i = 1; i < argc && !any; i++ )
		any = COM_Argv( i )[0] != 0;
	if( !any )
		return false;

	// Built group by group: a group with an argument that can not be quoted is left out whole.
	std::string text, group;
	bool groupQuotable = true;
	for( int i = 1; i <= argc; i++ ) {
		const char *arg = i < argc ? COM_Argv( i ) : nullptr;
		if( arg && !*arg )
			continue;
		if( !arg || arg[0] == '+' ) {
			if( groupQuotable )
				text += group;
			group.clear();
			groupQuotable = true;
			if( !arg )
				break;
			group = "\n\"" + std::string( arg + 1 ) + "\" ";
			groupQuotable = Cbuf_ArgumentIsQuotable( arg );
		} else {
			group += "\"" + std::string( arg ) + "\" ";
			groupQuotable = Cbuf_ArgumentIsQuotable( arg ) && groupQuotable;
		}
	}
	text += "\n";
	Cbuf_AddText( text.c_str() );
	return true;
}
