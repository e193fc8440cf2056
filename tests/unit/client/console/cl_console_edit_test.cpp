// The console's input line: Enter as command or chat, completion, UTF-8 and colour-code editing,
// history, paste and the control characters.
#include "support/client_fixture.h"
#include "client/console/cl_console_local.h"
#include "client/input/cl_input_local.h"

namespace {

// Types into the console's input line as a user would and checks the line, the cursor, the echo
// and the command that Enter produces. Typed text enters through Con_CharEvent and editing keys
// through Con_KeyDown; both work on key_lines[edit_line] and key_linepos. Enter moves on to the
// next slot of that ring, which is what the history keys walk through. Tests turn on
// fakeclient::captureCommands to read what would be run, and PrintCapture to read what is printed.
class ConsoleEdit : public ClientFixture {
protected:
	void SetUp() override {
		ClientFixture::SetUp();
		cls.key_dest = KEYDEST_CONSOLE;
	}
	// Con_CharEvent takes one whole character, so the UTF-8 text is decoded first;
	// Q_GrabWCharFromUtf8String moves p on, which is why the loop has no step of its own.
	static void Type( const char *text ) {
		for( const char *p = text; *p; ) {
			const wchar_q c = Q_GrabWCharFromUtf8String( &p );
			Con_CharEvent( (wchar_t)c );
		}
	}
	// The line includes its prompt "]" at index 0, so the first typed character sits at index 1
	// and an empty line has key_linepos 1.
	static std::string Line() { return key_lines[edit_line]; }
	static void Press( int key ) {
		Con_KeyDown( key );
	}
	// What Enter on the typed text appended to the command buffer.
	static std::string Enter( const char *text ) {
		// Clears what an earlier call or test step left on the line, so that the result depends on
		// this text alone.
		Con_ClearTyping();
		Type( text );
		fakeclient::captureCommands = true;
		fakeclient::commands.clear();
		Press( K_ENTER );
		fakeclient::captureCommands = false;
		return fakeclient::commands;
	}
};

// Enter and completion only look for the command's name, so an empty body is enough.
static void Noop( void ) {
}

TEST_F( ConsoleEdit, EnterRunsACommandOrSendsChat ) {
	Cvar_Get( "zz_setting", "0", 0 );
	Cmd_AddCommand( "say", Noop );
	struct Case {
		const char *what;
		clstate_t state;
		int chatmode;
		bool ctrl;
		const char *text, *appended;
	};
	// With mode 3 on a live connection the first word decides: zz_setting is a known cvar and
	// runs, while hello is unknown and becomes chat. Mode 1 sends all but slashed lines as chat.
	// The CTRL case gets plain say because say_team is not registered until after the loop.
	static const Case cases[] = {
		{ "not connected: a command", CLSTATE_DISCONNECTED, 3, false, "hello there", "hello there\n" },
		{ "connected, a cvar first: a command", CLSTATE_ACTIVE, 3, false, "zz_setting 1", "zz_setting 1\n" },
		{ "connected, no command first: chat", CLSTATE_ACTIVE, 3, false, "hello there", "say \"hello there\"\n" },
		{ "a slash: a command", CLSTATE_ACTIVE, 1, false, "/zz_setting 2", "zz_setting 2\n" },
		{ "a backslash: a command", CLSTATE_ACTIVE, 1, false, "\\hello", "hello\n" },
		{ "a doubled slash stays", CLSTATE_DISCONNECTED, 3, false, "//note", "//note\n" },
		{ "chat mode 1: chat even for a cvar", CLSTATE_ACTIVE, 1, false, "zz_setting 1", "say \"zz_setting 1\"\n" },
		{ "double quotes become single ones", CLSTATE_ACTIVE, 3, false, "he said \"hi\"", "say \"he said 'hi'\"\n" },
		{ "CTRL: team chat, falling back to say", CLSTATE_ACTIVE, 3, true, "zz_setting", "say \"zz_setting\"\n" },
		{ "only spaces: nothing", CLSTATE_ACTIVE, 3, false, "   ", "" },
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		cls.state = c.state;
		Cvar_SetValue( "con_chatmode", (float)c.chatmode );
		keydown[K_CTRL] = c.ctrl;
		EXPECT_EQ( Enter( c.text ), c.appended );
		keydown[K_CTRL] = false;
	}
	Cmd_AddCommand( "say_team", Noop );
	cls.state = CLSTATE_ACTIVE;
	keydown[K_CTRL] = true;
	EXPECT_EQ( Enter( "hi team" ), "say_team \"hi team\"\n" );
	keydown[K_CTRL] = false;
	Cmd_RemoveCommand( "say" );
	Cmd_RemoveCommand( "say_team" );
	EXPECT_EQ( Enter( "nobody" ), "cmd say \"nobody\"\n" ) << "no say command: the server's";
}

TEST_F( ConsoleEdit, EnterEchoesTheLineAndStartsTheNext ) {
	cls.state = CLSTATE_ACTIVE;
	Type( "echo x" );
	const int before = edit_line;
	PrintCapture capture;
	fakeclient::captureCommands = true;
	Press( KP_ENTER );
	EXPECT_EQ( capture.Text(), "]echo x\n" );
	// The mask wraps the index, so after the last slot the edit line starts again at the first and
	// overwrites the oldest entry.
	EXPECT_EQ( edit_line, ( before + 1 ) & CON_HISTORY_MASK );
	EXPECT_EQ( history_line, edit_line );
	EXPECT_EQ( Line(), "]" );
	EXPECT_EQ( key_linepos, 1 );
}

// The echo goes to the scroll-back, "condump" and the console log.
TEST_F( ConsoleEdit, TheEchoHidesSecrets ) {
	struct Case {
		const char *typed, *echoed;
	};
	// What precedes the value is echoed as typed, then one mask replaces the rest of the line,
	// later commands included: "password letmein; echo b" loses its echo as well. mm_login keeps
	// its first argument and masks from the second. In connect only the part before the address's
	// last @ is hidden, so "p@w@host" shows as "********@host" and the rest stays readable. A name
	// with no value after it is left alone.
	const Case cases[] = {
		{ "mm_login bob hunter2", "]mm_login bob ********\n" },
		{ "/MM_LOGIN  bob  hunter2 more", "]/MM_LOGIN  bob ********\n" },
		{ "mm_login bob", "]mm_login bob\n" },
		{ "mm_loginx bob hunter2", "]mm_loginx bob hunter2\n" },
		{ "rcon_password hunter2", "]rcon_password ********\n" },
		{ "/RCON_PASSWORD \"hunter 2\"", "]/RCON_PASSWORD ********\n" },
		{ "set rcon_password hunter2", "]set rcon_password ********\n" },
		{ "seta irc_password \"x y\" more", "]seta irc_password ********\n" },
		{ "setu password letmein", "]setu password ********\n" },
		{ "sets rcon_password hunter2", "]sets rcon_password ********\n" },
		{ "setas sv_mm_authkey key", "]setas sv_mm_authkey ********\n" },
		{ "SETAU http_proxyuserpwd u:p", "]SETAU http_proxyuserpwd ********\n" },
		{ "toggle irc_password hunter2 x", "]toggle irc_password ********\n" },
		{ "g_operator_password hunter2", "]g_operator_password ********\n" },
		{ "seta g_operator_password hunter2", "]seta g_operator_password ********\n" },
		{ "rcon_password irc_password x", "]rcon_password ********\n" },   // the value is a secret name
		{ "password letmein", "]password ********\n" },
		{ "echo a;  password letmein; echo b", "]echo a;  password ********\n" },
		{ "echo \"a;password\" letmein", "]echo \"a;password\" letmein\n" },
		// a quoted value may run as a command later: a secret's name in it masks the rest too
		{ "echo \"a; rcon_password x\"", "]echo \"a; rcon_password ********\n" },
		{ "set xx \"rcon_password hunter21\"", "]set xx \"rcon_password ********\n" },
		{ "alias a \"rcon_password hunter22\"", "]alias a \"rcon_password ********\n" },
		{ "alias a \"echo x; seta irc_password y\"; echo z", "]alias a \"echo x; seta irc_password ********\n" },
		{ "bind k \"set sv_mm_authkey k", "]bind k \"set sv_mm_authkey ********\n" },   // the quote never closes
		{ "set xx \"a\" b \"password\" letmein", "]set xx \"a\" b \"password\" ********\n" },
		{ "echo 1 2 3 4 5 6 rcon_password x", "]echo 1 2 3 4 5 6 rcon_password ********\n" },
		{ "set xx \"rcon_password\"", "]set xx \"rcon_password\"\n" },   // names it, sets nothing
		{ "alias a \"echo rcon_password\"; echo b", "]alias a \"echo rcon_password\"; echo b\n" },
		{ "set \"rcon_password\" hunter2", "]set \"rcon_password\" ********\n" },
		{ "rcon_password", "]rcon_password\n" },
		{ "set rcon_password", "]set rcon_password\n" },
		{ "set name rcon_password", "]set name rcon_password\n" },
		{ "connect pw@127.0.0.1:44400", "]connect ********@127.0.0.1:44400\n" },
		{ "connect Ardvex://p@w@host#team;echo x", "]connect Ardvex://********@host#team;echo x\n" },
		{ "connect 127.0.0.1", "]connect 127.0.0.1\n" },
		{ "connect pw@h;sets rcon_password x", "]connect ********@h;sets rcon_password ********\n" },
		{ "echo pw@host", "]echo pw@host\n" },
	};
	cls.state = CLSTATE_DISCONNECTED;
	for( const Case &c : cases ) {
		Con_ClearTyping();
		Type( c.typed );
		// Starts after the typing, so the capture holds only what Enter prints.
		PrintCapture capture;
		fakeclient::captureCommands = true;
		fakeclient::commands.clear();
		Press( K_ENTER );
		fakeclient::captureCommands = false;
		EXPECT_EQ( capture.Text(), c.echoed ) << c.typed;
		// One leading slash is skipped in the expected text: "/MM_LOGIN ..." runs as "MM_LOGIN
		// ...", with its double spaces and its secret intact.
		EXPECT_EQ( fakeclient::commands, std::string( c.typed + ( c.typed[0] == '/' ? 1 : 0 ) ) + "\n" )
			<< "the command itself is run whole";
	}
}

// A completion function returning a null-terminated list from the temporary pool. Four slots hold
// the three names and the terminator: "ar" gives argon, argument, null. The entries point at
// string literals, so they must not be written to or freed.
static char **Arguments( const char *partial ) {
	static const char *const all[] = { "argon", "argument", "other" };
	char **list = (char **)Mem_TempMalloc( 4 * sizeof( char * ) );
	int n = 0;
	for( const char *a : all )
		if( !strncmp( a, partial, strlen( partial ) ) )
			list[n++] = const_cast<char *>( a );
	list[n] = nullptr;
	return list;
}

TEST_F( ConsoleEdit, CompletionExtendsToTheCommonPrefixAndListsTheGroups ) {
	Cmd_AddCommand( "zzalpha", Noop );
	Cmd_AddCommand( "zzalphabet", Noop );
	Cvar_Get( "zzalpine", "0", 0 );
	Type( "zzal" );
	PrintCapture capture;
	Press( K_TAB );
	// zzalpha, zzalphabet and zzalpine agree up to "zzalp"; with the prompt that puts the cursor
	// at 6.
	EXPECT_EQ( Line(), "]zzalp" );
	EXPECT_EQ( key_linepos, 6 );
	const std::string &text = capture.Text();
	// "^1" is a colour code and the 2 after it the count; likewise "^51" below is "^5" and a count
	// of 1. The names are padded to one column width, here the ten letters of zzalphabet and a
	// space.
	EXPECT_NE( text.find( "^12 possible commands: ^7\n" ), std::string::npos ) << text;
	EXPECT_NE( text.find( "^51 possible variable:^7\n" ), std::string::npos ) << text;
	EXPECT_NE( text.find( "zzalpha    zzalphabet \n\n" ), std::string::npos ) << text;

	Con_ClearTyping();
	Type( "/zzalphab" );
	Press( K_TAB );
	EXPECT_EQ( Line(), "]zzalphabet " ) << "a unique command gets a trailing space";

	// In this mode a bare cvar name would be sent as chat on Enter, so the completed line needs
	// the slash to stay a command.
	Cvar_SetValue( "con_chatmode", 1 );
	Con_ClearTyping();
	Type( "zzalpi" );
	Press( K_TAB );
	EXPECT_EQ( Line(), "]/zzalpine " ) << "with chat mode 1 the line begins with a slash";
}

TEST_F( ConsoleEdit, CompletionOfAnArgumentKeepsTheCommand ) {
	Cmd_AddCommand( "zzload", Noop );
	Cmd_SetCompletionFunc( "zzload", Arguments );
	Type( "zzload ar" );
	PrintCapture capture;
	Press( K_TAB );
	EXPECT_EQ( Line(), "]zzload arg" );
	EXPECT_NE( capture.Text().find( "^22 possible arguments: ^7\n" ), std::string::npos ) << capture.Text();
	// "argu" rules out argon and leaves a single candidate.
	Type( "u" );
	Press( K_TAB );
	EXPECT_EQ( Line(), "]zzload argument" ) << "a unique argument, without a space";
}

TEST_F( ConsoleEdit, CompletionWithoutCandidatesSaysSoAndKeepsTheLine ) {
	Type( "qqqnothing" );
	PrintCapture capture;
	Press( K_TAB );
	EXPECT_EQ( capture.Text(), "\nNo matching aliases, commands, cvars, or dynvars were found.\n\n" );
	EXPECT_EQ( Line(), "]qqqnothing" );
}

TEST_F( ConsoleEdit, TheCursorMovesOverWholeCharactersAndColourCodes ) {
	// Byte positions in the line: the prompt at 0, a at 1, e-acute at 2 and 3, the euro sign at 4
	// to 6, the colour code at 7 and 8, b at 9, the end at 10. The cursor values below are these
	// offsets, not character counts.
	Type( "a\xc3\xa9\xe2\x82\xac^1b" ); // a, e-acute, the euro sign, a colour code, b
	EXPECT_EQ( Line(), "]a\xc3\xa9\xe2\x82\xac^1b" );
	EXPECT_EQ( key_linepos, 10 );
	Press( K_LEFTARROW );
	EXPECT_EQ( key_linepos, 7 ) << "past b, stopping before its colour code";
	Press( K_LEFTARROW );
	EXPECT_EQ( key_linepos, 4 ) << "over the three bytes of the euro sign";
	Press( KP_LEFTARROW ); // a digit on the keypad: no movement
	EXPECT_EQ( key_linepos, 4 );
	Press( K_RIGHTARROW );
	EXPECT_EQ( key_linepos, 7 );
	Press( K_HOME );
	EXPECT_EQ( key_linepos, 1 );
	Press( K_LEFTARROW );
	EXPECT_EQ( key_linepos, 1 ) << "never onto the prompt";
	Press( K_END );
	EXPECT_EQ( key_linepos, 10 );

	Press( K_BACKSPACE );
	EXPECT_EQ( Line(), "]a\xc3\xa9\xe2\x82\xac^1" );
	// Puts the cursor between the euro sign and the colour code.
	key_linepos = 7;
	Press( K_BACKSPACE );
	EXPECT_EQ( Line(), "]a\xc3\xa9\xe2\x82\xac^" ) << "a colour code at the cursor goes first, byte by byte";
	Press( K_HOME );
	Press( K_DEL );
	EXPECT_EQ( Line(), "]\xc3\xa9\xe2\x82\xac^" );
	Press( K_DEL );
	EXPECT_EQ( Line(), "]\xe2\x82\xac^" ) << "the whole two-byte character";
	Press( K_BACKSPACE );
	EXPECT_EQ( Line(), "]\xe2\x82\xac^" ) << "backspace at the prompt does nothing";
	Press( K_END );
	Press( K_BACKSPACE );
	Press( K_BACKSPACE );
	EXPECT_EQ( Line(), "]" ) << "the caret, then the three bytes of the euro sign";
}

TEST_F( ConsoleEdit, TypingStopsBelow256Bytes ) {
	// The limit of 255 bytes includes the prompt, so 254 of the 300 characters fit.
	for( int i = 0; i < 300; i++ )
		Con_CharEvent( 'x' );
	EXPECT_EQ( Line().size(), 255u );
	Con_CharEvent( 0x20AC );
	EXPECT_EQ( Line().size(), 255u );
	// Inserting in the middle of a full line must be refused too, without pushing out its last
	// byte.
	key_linepos = 100;
	Con_CharEvent( 'y' );
	EXPECT_EQ( Line().size(), 255u );
	Con_CharEvent( 7 );   // a bell: no character
	Con_CharEvent( 0x200000 );
	EXPECT_EQ( Line().find_first_not_of( "]x" ), std::string::npos );
}

TEST_F( ConsoleEdit, HistorySkipsEmptyLinesAndKeepsTheTypedLine ) {
	Type( "typed" );
	Press( K_UPARROW );
	EXPECT_EQ( Line(), "]typed" ) << "an empty history leaves the line";
	cls.state = CLSTATE_DISCONNECTED;
	// Capture stays on for the rest of the test, so the entered words are recorded and not looked
	// up as commands.
	fakeclient::captureCommands = true;
	Con_ClearTyping();
	Type( "first" );
	Press( K_ENTER );
	Press( K_ENTER ); // an empty line in the history
	Type( "second" );
	Press( K_ENTER );
	Press( K_UPARROW );
	EXPECT_EQ( Line(), "]second" );
	Press( K_UPARROW );
	EXPECT_EQ( Line(), "]first" ) << "the empty line is skipped";
	EXPECT_EQ( key_linepos, 6 );
	Press( K_UPARROW );
	EXPECT_EQ( Line(), "]first" ) << "nothing older";
	Con_CharEvent( 14 ); // Ctrl+N
	EXPECT_EQ( Line(), "]second" );
	Press( K_DOWNARROW );
	EXPECT_EQ( key_linepos, 1 ) << "back at the edit line";
	Con_CharEvent( 16 ); // Ctrl+P
	EXPECT_EQ( Line(), "]second" );
}

TEST_F( ConsoleEdit, RightArrowAtTheEndTakesThePreviousLinesCharacter ) {
	cls.state = CLSTATE_DISCONNECTED;
	fakeclient::captureCommands = true;
	// After Enter "]abc" is the previous line. The x stands in place of its a, so the first two
	// presses copy b and c from the same positions; the third finds nothing left there and adds
	// nothing.
	Type( "abc" );
	Press( K_ENTER );
	Type( "x" );
	Press( K_RIGHTARROW );
	Press( K_RIGHTARROW );
	Press( K_RIGHTARROW );
	EXPECT_EQ( Line(), "]xbc" );
}

TEST_F( ConsoleEdit, PastingTwoLinesRunsTheFirst ) {
	cls.state = CLSTATE_DISCONNECTED;
	fakeclient::captureCommands = true;
	// The paste lands after the typed x, so the slash is no longer first on the line and stays in
	// the command. The \r\n counts as a single break, and the text after it waits on the new line.
	fakeclient::clipboard = "/echo one\r\necho two";
	Type( "x" );
	PrintCapture capture;
	keydown[K_SHIFT] = true;
	Press( K_INS );
	keydown[K_SHIFT] = false;
	EXPECT_EQ( fakeclient::commands, "x/echo one\n" );
	EXPECT_EQ( capture.Text(), "]x/echo one\n" );
	EXPECT_EQ( Line(), "]echo two" );
	EXPECT_EQ( fakeclient::CallsOf( "CL_GetClipboardData" ), std::vector<std::string>{ "CL_GetClipboardData primary" } );

	Con_ClearTyping();
	fakeclient::commands.clear();
	// A break with nothing after it does not run the line: the user still has to press Enter.
	fakeclient::clipboard = "\\say hi\n";
	Con_CharEvent( 22 ); // Ctrl+V
	EXPECT_EQ( fakeclient::commands, "" ) << "the last piece stays in the line";
	EXPECT_EQ( Line(), "]\\say hi" );
}

TEST_F( ConsoleEdit, ControlCharacters ) {
	fakeclient::captureCommands = true;
	Type( "abc" );
	// These are Ctrl+A and Ctrl+E for the two ends of the line, Ctrl+L to clear the console and,
	// further down, Ctrl+C to copy the scroll-back with \r\n line ends.
	Con_CharEvent( 1 );
	EXPECT_EQ( key_linepos, 1 );
	Con_CharEvent( 5 );
	EXPECT_EQ( key_linepos, 4 );
	Con_CharEvent( 12 );
	EXPECT_EQ( fakeclient::commands, "clear\n" );
	// The clear has to run for real here, or older output would be part of the copied text.
	fakeclient::captureCommands = false;
	Run( "clear\n" );
	Con_Print( "one\ntwo\n" );
	Con_CharEvent( 3 );
	EXPECT_EQ( fakeclient::copied, "one\r\ntwo\r\n" );
}

TEST_F( ConsoleEdit, PagingAndTheEndsOfTheScrollBack ) {
	StartConsoleMedia();
	Run( "clear\n" );
	for( int i = 0; i < 100; i++ )
		Con_Print( "line\n" );
	// Up by page and by wheel makes four lines together; the three steps down that follow must
	// stop at 0, the newest line.
	Press( K_PGUP );
	Press( K_MWHEELUP );
	EXPECT_EQ( con.display, 4 );
	Press( K_PGDN );
	Press( K_MWHEELDOWN );
	Press( K_PGDN );
	EXPECT_EQ( con.display, 0 );
	keydown[K_CTRL] = true;
	scr_con_current = 0.5f; // 240 of 480 pixels: 21 rows of 10
	Press( K_HOME );
	// When scrolled back, the lowest of the 21 rows holds the scroll marks, which leaves 20 for
	// text. Going back 80 of the 100 lines therefore shows the 20 oldest, with the very first in
	// the top row.
	EXPECT_EQ( con.display, 100 - 21 + 1 );
	Press( K_END );
	EXPECT_EQ( con.display, 0 );
	keydown[K_CTRL] = false;
}

TEST_F( ConsoleEdit, TheEditorWaitsWhileTheConnectionIsSetUp ) {
	// In each of these states a typed character is dropped, not kept for later, so the line still
	// holds only its prompt.
	for( clstate_t state : { CLSTATE_GETTICKET, CLSTATE_CONNECTING, CLSTATE_CONNECTED } ) {
		cls.state = state;
		Con_CharEvent( 'a' );
		EXPECT_EQ( Line(), "]" ) << state;
	}
}

}  // namespace
