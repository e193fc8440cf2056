// Key names, the binding table and its commands, the configuration's binding block, and the
// start and end of the key system (which runs before the configuration scripts bind keys).
#include "client/input/cl_input_local.h"

#include <cctype>
#include <strings.h>

// Turns key names into key numbers and back, and keeps one owned command string per key in
// keybindings. The bind commands, the configuration writer and the toggle-console test all work on
// that table; changes go through Key_SetBinding, which keeps consolebinded in step. Key_Init
// resets the key state and registers the commands, and Key_Shutdown removes them, frees the
// bindings and lets Key_Init run again. A null entry means unbound, while an empty string is a
// binding that the list and the writer pass over.
char *keybindings[KEY_COUNT];
bool keydown[KEY_COUNT];
int key_repeats[KEY_COUNT];
bool consolekeys[KEY_COUNT];
bool menubound[KEY_COUNT];
// Number of keys bound to "toggleconsole"; while it is above 0, the default console keys lose that
// role.
int consolebinded;
char alt_color_escape = '$';
cvar_t *in_debug;
int anykeydown;

static bool key_initialized;

// Each keynum must stay below KEY_COUNT, because Key_Bind_f indexes keybindings with a lookup's
// result after testing it only against -1.
struct keyname_t {
	const char *name;
	int keynum;
};

// Lookups by number take the first row: SCROLLOCK and KP_NUMLOCK only read back.
static const keyname_t keynames[] = {
	{ "TAB", K_TAB }, { "ENTER", K_ENTER }, { "ESCAPE", K_ESCAPE }, { "SPACE", K_SPACE },
	{ "CAPSLOCK", K_CAPSLOCK }, { "SCROLLLOCK", K_SCROLLLOCK }, { "SCROLLOCK", K_SCROLLLOCK },
	{ "NUMLOCK", K_NUMLOCK }, { "KP_NUMLOCK", K_NUMLOCK }, { "BACKSPACE", K_BACKSPACE },
	{ "UPARROW", K_UPARROW }, { "DOWNARROW", K_DOWNARROW }, { "LEFTARROW", K_LEFTARROW },
	{ "RIGHTARROW", K_RIGHTARROW }, { "ALT", K_ALT }, { "CTRL", K_CTRL }, { "SHIFT", K_SHIFT },
	{ "F1", K_F1 }, { "F2", K_F2 }, { "F3", K_F3 }, { "F4", K_F4 }, { "F5", K_F5 }, { "F6", K_F6 },
	{ "F7", K_F7 }, { "F8", K_F8 }, { "F9", K_F9 }, { "F10", K_F10 }, { "F11", K_F11 }, { "F12", K_F12 },
	{ "F13", K_F13 }, { "F14", K_F14 }, { "F15", K_F15 },
	{ "INS", K_INS }, { "DEL", K_DEL }, { "PGDN", K_PGDN }, { "PGUP", K_PGUP }, { "HOME", K_HOME },
	{ "END", K_END }, { "WINKEY", K_WIN }, { "POPUPMENU", K_MENU }, { "COMMAND", K_COMMAND },
	{ "OPTION", K_OPTION },
	{ "MOUSE1", K_MOUSE1 }, { "MOUSE2", K_MOUSE2 }, { "MOUSE3", K_MOUSE3 }, { "MOUSE4", K_MOUSE4 },
	{ "MOUSE5", K_MOUSE5 }, { "MOUSE6", K_MOUSE6 }, { "MOUSE7", K_MOUSE7 }, { "MOUSE8", K_MOUSE8 },
	{ "JOY1", K_JOY1 }, { "JOY2", K_JOY2 }, { "JOY3", K_JOY3 }, { "JOY4", K_JOY4 },
	{ "AUX1", K_AUX1 + 0 }, { "AUX2", K_AUX1 + 1 }, { "AUX3", K_AUX1 + 2 }, { "AUX4", K_AUX1 + 3 },
	{ "AUX5", K_AUX1 + 4 }, { "AUX6", K_AUX1 + 5 }, { "AUX7", K_AUX1 + 6 }, { "AUX8", K_AUX1 + 7 },
	{ "AUX9", K_AUX1 + 8 }, { "AUX10", K_AUX1 + 9 }, { "AUX11", K_AUX1 + 10 }, { "AUX12", K_AUX1 + 11 },
	{ "AUX13", K_AUX1 + 12 }, { "AUX14", K_AUX1 + 13 }, { "AUX15", K_AUX1 + 14 }, { "AUX16", K_AUX1 + 15 },
	{ "AUX17", K_AUX1 + 16 }, { "AUX18", K_AUX1 + 17 }, { "AUX19", K_AUX1 + 18 }, { "AUX20", K_AUX1 + 19 },
	{ "AUX21", K_AUX1 + 20 }, { "AUX22", K_AUX1 + 21 }, { "AUX23", K_AUX1 + 22 }, { "AUX24", K_AUX1 + 23 },
	{ "AUX25", K_AUX1 + 24 }, { "AUX26", K_AUX1 + 25 }, { "AUX27", K_AUX1 + 26 }, { "AUX28", K_AUX1 + 27 },
	{ "AUX29", K_AUX1 + 28 }, { "AUX30", K_AUX1 + 29 }, { "AUX31", K_AUX1 + 30 }, { "AUX32", K_AUX1 + 31 },
	{ "KP_HOME", KP_HOME }, { "KP_UPARROW", KP_UPARROW }, { "KP_PGUP", KP_PGUP },
	{ "KP_LEFTARROW", KP_LEFTARROW }, { "KP_5", KP_5 }, { "KP_RIGHTARROW", KP_RIGHTARROW },
	{ "KP_END", KP_END }, { "KP_DOWNARROW", KP_DOWNARROW }, { "KP_PGDN", KP_PGDN },
	{ "KP_ENTER", KP_ENTER }, { "KP_INS", KP_INS }, { "KP_DEL", KP_DEL }, { "KP_STAR", KP_STAR },
	{ "KP_SLASH", KP_SLASH }, { "KP_MINUS", KP_MINUS }, { "KP_PLUS", KP_PLUS }, { "KP_MULT", KP_MULT },
	{ "KP_EQUAL", KP_EQUAL },
	{ "MWHEELUP", K_MWHEELUP }, { "MWHEELDOWN", K_MWHEELDOWN },
	{ "PAUSE", K_PAUSE },
	// the one-character names of these two would end or open a quoted word of a command line
	{ "SEMICOLON", ';' },
	{ "DOUBLEQUOTE", '"' },
	{ nullptr, 0 },
};

int Key_StringToKeynum( const char *str ) {
	if( !str || !str[0] )
		return -1;
	// A single character is its own key number with its case kept: "a" gives 97 and "A" gives 65.
	// The unsigned cast keeps characters above 127 positive, so none of them can be mistaken for
	// -1.
	if( !str[1] )
		return (unsigned char)str[0];
	for( const keyname_t *kn = keynames; kn->name; kn++ ) {
		if( !strcasecmp( str, kn->name ) )
			return kn->keynum;
	}
	return -1;
}

// For a printable key the result points to a static buffer that the next such call overwrites, so
// it must be used or copied before then.
const char *Key_KeynumToString( int keynum ) {
	static char tinystr[2];
	if( keynum == -1 )
		return "<KEY NOT FOUND>";
	// The range is printable ASCII without the space: 97 gives "a", while 32 goes on to the table
	// and gives "SPACE". The semicolon and the double quote return here too, which is why
	// Key_ArchiveName tests for them first.
	if( keynum > 32 && keynum < 127 ) {
		tinystr[0] = (char)keynum;
		tinystr[1] = 0;
		return tinystr;
	}
	for( const keyname_t *kn = keynames; kn->name; kn++ ) {
		if( keynum == kn->keynum )
			return kn->name;
	}
	return "<UNKNOWN KEYNUM>";
}

// The name a configuration file can carry: the table's own for keys whose character would
// break the line.
static const char *Key_ArchiveName( int keynum ) {
	if( keynum == ';' )
		return "SEMICOLON";
	if( keynum == '"' )
		return "DOUBLEQUOTE";
	return Key_KeynumToString( keynum );
}

// The whole string has to match, in either case: "ToggleConsole" counts, but "toggleconsole; wave"
// does not.
static bool Key_BindsToggleConsole( const char *binding ) {
	return binding && !strcasecmp( binding, "toggleconsole" );
}

// Stores a copy of the command, or only unbinds when binding is null. The old string is freed
// before the new one is copied, so binding must not point into the key's current string.
void Key_SetBinding( int keynum, const char *binding ) {
	if( keynum < 0 || keynum >= KEY_COUNT )
		return;
	if( keybindings[keynum] ) {
		// The count is lowered while the old string can still be read. Binding the sole console
		// key to "toggleconsole" again takes it from 1 to 0 and back to 1.
		if( Key_BindsToggleConsole( keybindings[keynum] ) )
			consolebinded--;
		Mem_Free( keybindings[keynum] );
		keybindings[keynum] = nullptr;
	}
	if( !binding )
		return;
	keybindings[keynum] = ZoneCopyString( binding );
	if( Key_BindsToggleConsole( binding ) )
		consolebinded++;
}

const char *Key_GetBindingBuf( int binding ) {
	if( binding < 0 || binding >= KEY_COUNT )
		return nullptr;
	return keybindings[binding];
}

bool Key_IsDown( int keynum ) {
	if( keynum < 0 || keynum >= KEY_COUNT )
		return false;
	return keydown[keynum];
}

bool Key_IsToggleConsole( int key ) {
	if( key < 0 || key >= KEY_COUNT )
		return false;
	// Once a key carries the command, only such keys match: with F1 bound to it, the backquote
	// stops matching until F1 is unbound.
	if( consolebinded > 0 )
		return Key_BindsToggleConsole( keybindings[key] );
	return key == '`' || key == '~';
}

bool Key_IsNonPrintable( int key ) {
	// Before Key_Init and after Key_Shutdown no key matches, not even the two defaults.
	return key_initialized && Key_IsToggleConsole( key );
}

void Key_WriteBindings( int file ) {
	// Clearing first makes the file replace the whole table when it is executed, so a key the
	// player has unbound stays unbound.
	FS_Printf( file, "unbindall\r\n" );
	for( int i = 0; i < KEY_COUNT; i++ ) {
		if( !keybindings[i] || !keybindings[i][0] )
			continue;
		// A semicolon key bound to "say hi" is written as bind SEMICOLON "say hi". A line that
		// fails the check is left out with a warning, and the remaining keys are still written.
		const char *name = Key_ArchiveName( i );
		if( !Cmd_ArchiveLineIsSafe( "bind", name, keybindings[i] ) ) {
			Com_Printf( S_COLOR_YELLOW "WARNING: binding of key %i not archived: its name or command can not be written back safely\n", i );
			continue;
		}
		FS_Printf( file, "bind %s \"%s\"\r\n", name, keybindings[i] );
	}
}

static void Key_Unbind_f( void ) {
	if( Cmd_Argc() != 2 ) {
		Com_Printf( "unbind <key> : remove commands from a key\n" );
		return;
	}
	const int b = Key_StringToKeynum( Cmd_Argv( 1 ) );
	if( b == -1 ) {
		Com_Printf( "\"%s\" isn't a valid key\n", Cmd_Argv( 1 ) );
		return;
	}
	Key_SetBinding( b, nullptr );
}

static void Key_Unbindall( void ) {
	for( int i = 0; i < KEY_COUNT; i++ )
		Key_SetBinding( i, nullptr );
}

static void Key_Bind_f( void ) {
	const int c = Cmd_Argc();
	if( c < 2 ) {
		Com_Printf( "bind <key> [command] : attach a command to a key\n" );
		return;
	}
	const int b = Key_StringToKeynum( Cmd_Argv( 1 ) );
	if( b == -1 ) {
		Com_Printf( "\"%s\" isn't a valid key\n", Cmd_Argv( 1 ) );
		return;
	}
	// With a key and no command, bind only reports the current binding.
	if( c == 2 ) {
		if( keybindings[b] )
			Com_Printf( "\"%s\" = \"%s\"\n", Cmd_Argv( 1 ), keybindings[b] );
		else
			Com_Printf( "\"%s\" is not bound\n", Cmd_Argv( 1 ) );
		return;
	}
	// The arguments are joined with single spaces and none after the last, so bind x say hi stores
	// "say hi". Both appends are bounded by the buffer's size, which cuts a longer command to 1023
	// characters.
	char cmd[1024];
	cmd[0] = 0;
	for( int i = 2; i < c; i++ ) {
		Q_strncatz( cmd, Cmd_Argv( i ), sizeof( cmd ) );
		if( i != c - 1 )
			Q_strncatz( cmd, " ", sizeof( cmd ) );
	}
	Key_SetBinding( b, cmd );
}

static void Key_Bindlist_f( void ) {
	for( int i = 0; i < KEY_COUNT; i++ ) {
		if( keybindings[i] && keybindings[i][0] )
			Com_Printf( "%s \"%s\"\n", Key_KeynumToString( i ), keybindings[i] );
	}
}

static dynvar_get_status_t Key_GetColorEscape_f( void **value ) {
	// Static because the caller reads it through the returned pointer after this function has
	// ended.
	static char buf[2];
	buf[0] = alt_color_escape;
	buf[1] = 0;
	*value = buf;
	return DYNVAR_GET_OK;
}

static dynvar_set_status_t Key_SetColorEscape_f( void *value ) {
	const char *text = (const char *)value;
	// Exactly one character that is neither letter nor digit is accepted: "$" or "^" passes, while
	// "", "$$" and "a" leave the old escape in place.
	if( !text || strlen( text ) != 1 || isalnum( (unsigned char)text[0] ) )
		return DYNVAR_SET_INVALID;
	alt_color_escape = text[0];
	return DYNVAR_SET_OK;
}

// Leaves keybindings untouched, so setting consolebinded to 0 is right only while the table is
// empty, as it is at start-up and after Key_Shutdown.
static void Key_InitTables( void ) {
	memset( keydown, 0, sizeof( keydown ) );
	memset( key_repeats, 0, sizeof( key_repeats ) );
	anykeydown = 0;
	consolebinded = 0;
	alt_color_escape = '$';
	memset( consolekeys, 0, sizeof( consolekeys ) );
	memset( menubound, 0, sizeof( menubound ) );
	for( int i = 32; i < 128; i++ )
		consolekeys[i] = true;
	// Both characters lie in the range the loop has just set, so they have to be cleared after it.
	consolekeys[(int)'`'] = false;
	consolekeys[(int)'~'] = false;
	static const int editorKeys[] = { K_ENTER, KP_ENTER, K_TAB, K_LEFTARROW, KP_LEFTARROW, K_RIGHTARROW,
		KP_RIGHTARROW, K_UPARROW, KP_UPARROW, K_DOWNARROW, KP_DOWNARROW, K_BACKSPACE, K_HOME, KP_HOME, K_END,
		KP_END, K_PGUP, KP_PGUP, K_PGDN, KP_PGDN, K_SHIFT, K_CTRL, K_ALT, K_INS, K_DEL, KP_INS, KP_DEL,
		KP_SLASH, KP_PLUS, KP_MINUS, KP_5, K_WIN, K_MENU, K_MWHEELUP, K_MWHEELDOWN };
	for( int k : editorKeys )
		consolekeys[k] = true;
	menubound[K_ESCAPE] = true;
}

void Key_Init( void ) {
	assert( !key_initialized );
	Key_InitTables();
	Cmd_AddCommand( "bind", Key_Bind_f );
	Cmd_AddCommand( "unbind", Key_Unbind_f );
	Cmd_AddCommand( "unbindall", Key_Unbindall );
	Cmd_AddCommand( "bindlist", Key_Bindlist_f );
	// Key_Shutdown does not destroy this variable, so a later Key_Init finds it and must not
	// create it twice.
	if( !Dynvar_Lookup( "key_colorEscape" ) )
		Dynvar_Create( "key_colorEscape", true, Key_GetColorEscape_f, Key_SetColorEscape_f );
	in_debug = Cvar_Get( "in_debug", "0", 0 );
	key_initialized = true;
}

void Key_Shutdown( void ) {
	if( !key_initialized )
		return;
	Cmd_RemoveCommand( "bind" );
	Cmd_RemoveCommand( "unbind" );
	Cmd_RemoveCommand( "unbindall" );
	Cmd_RemoveCommand( "bindlist" );
	// Goes through Key_SetBinding for each key, which frees the strings and brings consolebinded
	// back to 0.
	Key_Unbindall();
	key_initialized = false;
}
