// The console's life: start and end, its cvars and commands (toggle, chat line, clear, dump),
// closing, the line width and the scroll-back as one text.
#include "client/console/cl_console_local.h"

console_buffer_t con;
bool con_initialized;

cvar_t *con_notifytime, *con_drawNotify, *con_printText, *con_chatmode;
cvar_t *con_chatCGame, *con_chatX, *con_chatY, *con_chatWidth, *con_chatFont;

// A ring of entered lines: edit_line is the slot being typed, history_line the one being recalled.
// Byte 0 of each slot holds the prompt, so the text starts at 1 and an empty line has its NUL
// there.
char key_lines[CON_HISTORY_LINES][CON_LINE_SIZE];
int edit_line, history_line;
// A byte offset into the UTF-8 line, not a character count; 1 is the first place after the prompt.
int key_linepos;
int input_prestep;

char chat_buffer[CON_LINE_SIZE];
int chat_bufferlen, chat_linepos, chat_prestep;
bool chat_team;

bool Con_Initialized( void ) {
	return con_initialized;
}

// While this holds, the toggle, Con_KeyDown and Con_CharEvent return without touching the line.
bool Con_EditorLocked( void ) {
	return cls.state == CLSTATE_GETTICKET || cls.state == CLSTATE_CONNECTING || cls.state == CLSTATE_CONNECTED;
}

void Con_ClearTyping( void ) {
	key_lines[edit_line][0] = CON_PROMPT;
	key_lines[edit_line][1] = 0;
	key_linepos = 1;
}

// A stamp of 0 means "not a notify line" to Con_NotifyShown; the text itself stays in the
// scroll-back.
void Con_ClearNotify( void ) {
	for( float &t : con.times )
		t = 0;
}

// Drops the console height to 0 in one step but leaves the key destination alone, so a caller that
// wants keys to go elsewhere must set it.
void Con_Close( void ) {
	scr_con_current = 0;
	Con_ClearTyping();
	Con_ClearNotify();
	Key_ClearStates();
}

// Reads cls.key_dest and chat_team, so both must be up to date before the call.
void Con_SetMessageModeCvar( void ) {
	const char *mode = "0";
	if( cls.key_dest == KEYDEST_MESSAGE )
		mode = chat_team ? "2" : "1";
	Cvar_ForceSet( "con_messageMode", mode );
}

void Con_ToggleConsole_f( void ) {
	SCR_EndLoadingPlaque(); // the console can always bring the screen back
	if( Con_EditorLocked() )
		return;
	Con_ClearTyping();
	Con_ClearNotify();
	if( cls.key_dest == KEYDEST_CONSOLE ) {
		CL_SetKeyDest( cls.old_key_dest );
	} else {
		// Remembers who had the keys: opened from the menu, the console gives them back to the
		// menu on the next toggle.
		CL_SetOldKeyDest( cls.key_dest );
		CL_SetKeyDest( KEYDEST_CONSOLE );
	}
}

static void Con_MessageMode_f( void ) {
	chat_team = false;
	if( cls.state == CLSTATE_ACTIVE )
		CL_SetKeyDest( KEYDEST_MESSAGE );
}

static void Con_MessageMode2_f( void ) {
	// Without a say_team command the line opens as a message to everybody, and its prompt says so.
	chat_team = Cmd_Exists( "say_team" );
	if( cls.state == CLSTATE_ACTIVE )
		CL_SetKeyDest( KEYDEST_MESSAGE );
}

// con owns its lines. display has to fall back to 0 with them, or it would index past the end; the
// line width is kept.
static void Con_FreeLines( void ) {
	for( char *&line : con.text ) {
		if( line )
			Mem_Free( line );
		line = nullptr;
	}
	con.numlines = 0;
	con.display = 0;
	con.x = 0;
}

static void Con_Clear_f( void ) {
	Con_FreeLines();
}

// A missing line counts as an empty one. Lines "ab" and "c" with "\r\n" give 4 + 3 = 7, so the
// buffer needs 8 bytes with the NUL.
size_t Con_BufferText( char *buffer, const char *delim ) {
	const size_t delimlen = strlen( delim );
	size_t length = 0;
	for( int l = con.numlines - 1; l >= 0; l-- ) {
		const char *line = con.text[l] ? con.text[l] : "";
		const size_t linelen = strlen( line );
		if( buffer ) {
			memcpy( buffer + length, line, linelen );
			memcpy( buffer + length + linelen, delim, delimlen );
		}
		length += linelen + delimlen;
	}
	if( buffer )
		buffer[length] = 0;
	return length;
}

static void Con_Dump_f( void ) {
	if( Cmd_Argc() != 2 ) {
		Com_Printf( "usage: condump <filename>\n" );
		return;
	}
	// Room for a four-character extension and the NUL: "demo" takes 9 bytes as "demo.txt".
	const size_t namesize = strlen( Cmd_Argv( 1 ) ) + 5;
	char *name = (char *)Mem_TempMalloc( namesize );
	Q_strncpyz( name, Cmd_Argv( 1 ), namesize );
	COM_SanitizeFilePath( name );
	COM_DefaultExtension( name, ".txt", namesize );
	// Both name checks come after the clean-up and the extension, so they judge the very name that
	// is opened.
	if( !COM_ValidateRelativeFilename( name ) ) {
		Com_Printf( "Invalid filename.\n" );
		Mem_Free( name );
		return;
	}
	if( !Com_IsTextFileName( name ) ) {
		Com_Printf( "condump: %s is not a text file name (.txt or .log)\n", name );
		Mem_Free( name );
		return;
	}
	int file;
	if( FS_FOpenFile( name, &file, FS_WRITE ) == -1 ) {
		Com_Printf( "Couldn't open: %s\n", name );
		Mem_Free( name );
		return;
	}
	// Counts first, then fills. Nothing may print to the console between the two calls, or the
	// text could outgrow its buffer.
	const size_t length = Con_BufferText( nullptr, "\r\n" );
	char *text = (char *)Mem_TempMalloc( length + 1 );
	Con_BufferText( text, "\r\n" );
	FS_Write( text, length, file );
	FS_FCloseFile( file );
	Mem_Free( text );
	Com_Printf( "Dumped console text: %s\n", name );
	Mem_Free( name );
}

void Con_CheckResize( void ) {
	// Reckons 8 pixels a character and leaves two columns free: 1024 pixels give 126. Under 24
	// pixels, or before a window size is known, the default width applies.
	int width = viddef.width / 8 - 2;
	if( width < 1 )
		width = CON_DEFAULT_WIDTH;
	if( width == con.linewidth )
		return;
	con.linewidth = width;
	// each line was sized for the width it began with: the next text starts a line of its own
	con.x = 0;
}

static const struct {
	const char *name;
	xcommand_t function;
} con_commands[] = {
	{ "toggleconsole", Con_ToggleConsole_f },
	{ "messagemode", Con_MessageMode_f },
	{ "messagemode2", Con_MessageMode2_f },
	{ "clear", Con_Clear_f },
	{ "condump", Con_Dump_f },
};

void Con_Init( void ) {
	if( con_initialized )
		return;
	for( int i = 0; i < CON_HISTORY_LINES; i++ ) {
		key_lines[i][0] = CON_PROMPT;
		key_lines[i][1] = 0;
	}
	edit_line = history_line = 0;
	key_linepos = 1;
	input_prestep = 0;
	chat_buffer[0] = 0;
	chat_bufferlen = chat_linepos = chat_prestep = 0;
	chat_team = false;

	memset( &con, 0, sizeof( con ) );
	con.totallines = CON_MAXLINES;
	con.linewidth = CON_DEFAULT_WIDTH;

	con_notifytime = Cvar_Get( "con_notifytime", "3", CVAR_ARCHIVE );
	con_drawNotify = Cvar_Get( "con_drawNotify", "1", CVAR_ARCHIVE );
	con_printText = Cvar_Get( "con_printText", "1", CVAR_ARCHIVE );
	con_chatmode = Cvar_Get( "con_chatmode", "3", CVAR_ARCHIVE );
	con_chatX = Cvar_Get( "con_chatX", "0", CVAR_READONLY );
	con_chatY = Cvar_Get( "con_chatY", "0", CVAR_READONLY );
	con_chatWidth = Cvar_Get( "con_chatWidth", "0", CVAR_READONLY );
	con_chatFont = Cvar_Get( "con_chatFont", "", CVAR_READONLY );
	con_chatCGame = Cvar_Get( "con_chatCGame", "0", CVAR_READONLY );

	// Set only after the lines and cvars are ready, since the key and character handlers test
	// nothing else before using them.
	con_initialized = true;
	Com_Printf( "Console initialized.\n" );

	for( const auto &c : con_commands )
		Cmd_AddCommand( c.name, c.function );
}

void Con_Shutdown( void ) {
	if( !con_initialized )
		return;
	Con_FreeLines();
	for( const auto &c : con_commands )
		Cmd_RemoveCommand( c.name );
	// Lets a later Con_Init build everything afresh.
	con_initialized = false;
}
