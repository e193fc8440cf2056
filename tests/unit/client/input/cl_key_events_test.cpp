// The routing of key, character and mouse-button events: bound lines in the command buffer,
// auto-repeat, the toggle-console keys, escape by state and destination, double clicks, the
// chords ALT+ENTER and COMMAND+q, releases of held keys and the delegate stack.
#include "support/client_fixture.h"
#include "client/console/cl_console_local.h"

namespace {

class KeyEvents : public ClientFixture {
protected:
	void SetUp() override {
		ClientFixture::SetUp();
		fakeclient::captureCommands = true;
	}
	// What the events appended to the command buffer since the last call.
	static std::string Appended() {
		std::string text = fakeclient::commands;
		fakeclient::commands.clear();
		return text;
	}
	static std::string Calls() {
		std::string all;
		for( const std::string &c : fakeclient::Calls() )
			all += c + ";";
		fakeclient::Calls().clear();
		return all;
	}
	// The first character of an edit line is not typed text, so it is skipped.
	static const char *Typed() { return key_lines[edit_line] + 1; }
	static void Type( const char *text ) {
		// Goes straight to the console, past the routing by destination that Key_CharEvent does.
		for( const char *p = text; *p; p++ )
			Con_CharEvent( *p );
	}
};

TEST_F( KeyEvents, PlusBindingsRunOnPressAndReleaseWithKeyAndTime ) {
	cls.state = CLSTATE_ACTIVE;
	Key_SetBinding( 'a', "+forward" );
	Key_Event( 'a', true, 1000 );
	EXPECT_EQ( Appended(), "+forward 97 1000\n" );
	EXPECT_TRUE( Key_IsDown( 'a' ) );
	EXPECT_EQ( anykeydown, 1 );
	// The release line is the binding with its plus turned into a minus, followed by the key
	// number and the time of the release.
	Key_Event( 'a', false, 1250 );
	EXPECT_EQ( Appended(), "-forward 97 1250\n" );
	EXPECT_EQ( anykeydown, 0 );

	Key_SetBinding( 'c', "+back" );
	// Without a recorded press there is nothing to undo; running -back or lowering the count here
	// would put them out of step with the keys.
	Key_Event( 'c', false, 1400 );
	EXPECT_EQ( Appended(), "" ) << "a release whose press was never recorded";
	EXPECT_EQ( anykeydown, 0 ) << "never below 0";
}

TEST_F( KeyEvents, PlainBindingsRunOncePerPressNeverForRepeatsOrReleases ) {
	cls.state = CLSTATE_ACTIVE;
	Key_SetBinding( K_F1, "screenshot" );
	Key_Event( K_F1, true, 10 );
	// A press while the key is already down is a repeat, so these two add nothing. Only after the
	// release does a press run the binding again.
	Key_Event( K_F1, true, 40 );
	Key_Event( K_F1, true, 70 );
	Key_Event( K_F1, false, 100 );
	EXPECT_EQ( Appended(), "screenshot\n" );
	Key_Event( K_F1, true, 200 );
	EXPECT_EQ( Appended(), "screenshot\n" );
}

TEST_F( KeyEvents, AutoRepeatReachesTheConsoleEditorButNotTheGame ) {
	Type( "wxyz" );
	// not active yet: the game destination hands console keys to the editor, repeats are dropped
	Key_Event( K_BACKSPACE, true, 10 );
	// Dropped as a repeat: the three events delete one character, the z.
	Key_Event( K_BACKSPACE, true, 40 );
	Key_Event( K_BACKSPACE, false, 50 );
	EXPECT_STREQ( Typed(), "wxy" );

	cls.key_dest = KEYDEST_CONSOLE;
	Key_Event( K_BACKSPACE, true, 100 );
	// In the console the repeat deletes as well, so y and x both go.
	Key_Event( K_BACKSPACE, true, 130 );
	Key_Event( K_BACKSPACE, false, 140 );
	EXPECT_STREQ( Typed(), "w" );

	// the menu sees repeats of typing keys, but not of the back-quote or of a function key
	Key_SetBinding( K_F12, "toggleconsole" );
	cls.key_dest = KEYDEST_MENU;
	fakeclient::Calls().clear();
	for( int key : { (int)'x', (int)'`', (int)K_F3 } ) {
		Key_Event( key, true, 200 );
		Key_Event( key, true, 230 );
		Key_Event( key, false, 240 );
	}
	// x (120) arrives down twice, while the back-quote (96) and F3 (140) arrive once each. All
	// three send one key-up.
	EXPECT_EQ( Calls(), "CL_UIModule_Keydown 120;CL_UIModule_Keydown 120;CL_UIModule_Keyup 120;"
						"CL_UIModule_Keydown 96;CL_UIModule_Keyup 96;CL_UIModule_Keydown 140;CL_UIModule_Keyup 140;" );
	// KEY_COUNT is the first number past the table and -1 lies before it.
	Key_Event( KEY_COUNT, true, 250 ); // outside the table: ignored
	Key_Event( -1, true, 250 );
	EXPECT_EQ( Calls(), "" );
}

TEST_F( KeyEvents, WhichBindingsRunByDestination ) {
	Key_SetBinding( 'a', "+forward" );
	Key_SetBinding( K_F2, "echo f2" );
	Key_SetBinding( K_MOUSE1, "+attack" );
	struct Case {
		const char *what;
		keydest_t dest;
		clstate_t state;
		int key;
		const char *appended;
		const char *calls;
	};
	// Plus bindings give two lines, one for the press at 5 and one for the release at 6; the plain
	// F2 binding gives one.
	static const Case cases[] = {
		{ "active game: a letter runs its binding", KEYDEST_GAME, CLSTATE_ACTIVE, 'a', "+forward 97 5\n-forward 97 6\n", "" },
		{ "game not active: a letter goes to the line editor", KEYDEST_GAME, CLSTATE_DISCONNECTED, 'a', "", "" },
		{ "console: a letter is typing", KEYDEST_CONSOLE, CLSTATE_ACTIVE, 'a', "", "" },
		{ "console: mouse buttons run", KEYDEST_CONSOLE, CLSTATE_ACTIVE, K_MOUSE1, "+attack 200 5\n-attack 200 6\n", "" },
		{ "console: function keys run", KEYDEST_CONSOLE, CLSTATE_ACTIVE, K_F2, "echo f2\n", "" },
		{ "chat line: function keys run", KEYDEST_MESSAGE, CLSTATE_ACTIVE, K_F2, "echo f2\n", "" },
		{ "chat line: a letter does not", KEYDEST_MESSAGE, CLSTATE_ACTIVE, 'a', "", "" },
		{ "menu: nothing runs, the menu sees both", KEYDEST_MENU, CLSTATE_ACTIVE, 'a', "",
			"CL_UIModule_Keydown 97;CL_UIModule_Keyup 97;" },
		{ "menu: not even a function key", KEYDEST_MENU, CLSTATE_DISCONNECTED, K_F2, "",
			"CL_UIModule_Keydown 139;CL_UIModule_Keyup 139;" },
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		cls.key_dest = c.dest;
		cls.state = c.state;
		Key_Event( c.key, true, 5 );
		// The release also matters to later rows, where a key still down would count as a repeat.
		Key_Event( c.key, false, 6 );
		EXPECT_EQ( Appended(), c.appended );
		EXPECT_EQ( Calls(), c.calls );
	}
}

TEST_F( KeyEvents, TheBackQuoteTogglesUntilAKeyIsBoundToToggleTheConsole ) {
	cls.state = CLSTATE_DISCONNECTED;
	Key_Event( '`', true, 1 );
	// The press has already opened the console, so its character would land in the edit line if it
	// were not swallowed.
	Key_CharEvent( '`', '`' );
	Key_Event( '`', false, 2 );
	EXPECT_EQ( cls.key_dest, KEYDEST_CONSOLE );
	EXPECT_STREQ( Typed(), "" ) << "the toggle key types nothing";
	EXPECT_FALSE( Key_IsDown( '`' ) ) << "its held state is not recorded";

	// From here F12 is the toggle key, and the back-quote types itself into the console that is
	// still open.
	Key_SetBinding( K_F12, "toggleconsole" );
	Key_Event( '`', true, 3 );
	Key_CharEvent( '`', '`' );
	Key_Event( '`', false, 4 );
	EXPECT_STREQ( Typed(), "`" );
	Key_Event( K_F12, true, 5 );
	// Captured commands do not run, so the change of destination shows that the key event toggles
	// the console itself.
	EXPECT_EQ( cls.key_dest, KEYDEST_GAME ) << "F12 closed the console";
	EXPECT_EQ( Appended(), "" ) << "the toggle never runs as a binding";
}

TEST_F( KeyEvents, EscapeByStateAndDestination ) {
	struct Case {
		const char *what;
		clstate_t state;
		keydest_t dest;
		const char *appended;
		keydest_t destAfter;
		const char *call;
	};
	static const Case cases[] = {
		{ "connecting: disconnects", CLSTATE_CONNECTING, KEYDEST_GAME, "disconnect\n", KEYDEST_GAME, "" },
		{ "loading in the menu: disconnects", CLSTATE_CONNECTED, KEYDEST_MENU, "disconnect\n", KEYDEST_MENU, "" },
		{ "disconnected in the menu: the menu", CLSTATE_DISCONNECTED, KEYDEST_MENU, "", KEYDEST_MENU,
			"CL_UIModule_Keydown 27" },
		{ "disconnected in the game: nothing", CLSTATE_DISCONNECTED, KEYDEST_GAME, "", KEYDEST_GAME, "" },
		{ "active game: the client game", CLSTATE_ACTIVE, KEYDEST_GAME, "", KEYDEST_GAME, "CL_GameModule_EscapeKey" },
		{ "active menu: the menu", CLSTATE_ACTIVE, KEYDEST_MENU, "", KEYDEST_MENU, "CL_UIModule_Keydown 27" },
		{ "console open: closes it", CLSTATE_CONNECTING, KEYDEST_CONSOLE, "", KEYDEST_CONSOLE, "" },
		{ "console open while active: closes it", CLSTATE_ACTIVE, KEYDEST_CONSOLE, "", KEYDEST_MENU, "" },
		{ "chat line: back to the game", CLSTATE_ACTIVE, KEYDEST_MESSAGE, "", KEYDEST_GAME, "" },
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		cls.state = c.state;
		cls.key_dest = c.dest;
		// Closing the console while active goes back to this destination, which is why that row
		// ends in the menu.
		cls.old_key_dest = KEYDEST_MENU;
		fakeclient::Calls().clear();
		Key_Event( K_ESCAPE, true, 10 );
		// The release of escape adds nothing in any row: where the menu is called, it gets the
		// key-down alone.
		Key_Event( K_ESCAPE, false, 11 );
		EXPECT_EQ( Appended(), c.appended );
		EXPECT_EQ( cls.key_dest, c.destAfter );
		std::string call;
		for( const std::string &m : fakeclient::Calls() )
			if( !m.rfind( "CL_GameModule", 0 ) || !m.rfind( "CL_UIModule", 0 ) )
				call += m;
		EXPECT_EQ( call, c.call );
	}
}

TEST_F( KeyEvents, ChordsToggleFullscreenAndQuit ) {
	cls.state = CLSTATE_ACTIVE;
	Key_SetBinding( K_ENTER, "echo enter" );
	Key_SetBinding( 'q', "echo q" );
	Key_Event( K_ALT, true, 1 );
	Key_Event( K_ENTER, true, 2 );
	// The chord takes the key press, so the binding of ENTER does not run as well.
	EXPECT_EQ( Appended(), "toggle vid_fullscreen\n" );
	Key_Event( K_ALT, false, 3 );
	Key_Event( K_ENTER, false, 4 );
	Key_Event( K_COMMAND, true, 5 );
	Key_Event( 'q', true, 6 );
	EXPECT_EQ( Appended(), "quit\n" );
	Key_Event( K_COMMAND, false, 7 );
	Key_Event( 'q', false, 8 );
	// With COMMAND up again, q is an ordinary key and runs its binding.
	Key_Event( 'q', true, 9 );
	EXPECT_EQ( Appended(), "echo q\n" );
}

TEST_F( KeyEvents, DoubleClicksWithin350Milliseconds ) {
	cls.state = CLSTATE_ACTIVE;
	Key_SetBinding( K_MOUSE1, "+attack" );
	Key_SetBinding( K_MOUSE1DBLCLK, "+double" );
	Key_MouseEvent( K_MOUSE1, true, 100000 );
	Key_MouseEvent( K_MOUSE1, false, 100100 );
	// The gap is measured from press to press: 100349 - 100000 = 349 ms, just inside the limit.
	Key_MouseEvent( K_MOUSE1, true, 100349 );
	Key_MouseEvent( K_MOUSE1, false, 100360 );
	// The double click is a key of its own, 246, sent down and up at the time of the second press,
	// between that button's own press and release.
	EXPECT_EQ( Appended(), "+attack 200 100000\n-attack 200 100100\n+attack 200 100349\n+double 246 100349\n"
						   "-double 246 100349\n-attack 200 100360\n" );

	Key_MouseEvent( K_MOUSE1, true, 200000 );
	Key_MouseEvent( K_MOUSE1, false, 200010 );
	Key_MouseEvent( K_MOUSE1, true, 200350 );
	Key_MouseEvent( K_MOUSE1, false, 200360 );
	EXPECT_EQ( Appended().find( "double" ), std::string::npos ) << "350 ms is no double click";

	Key_MouseEvent( K_MOUSE1, true, 300000 );
	Key_MouseEvent( K_MOUSE1, false, 300010 );
	Key_MouseEvent( K_MOUSE2, true, 300020 );
	Key_MouseEvent( K_MOUSE2, false, 300030 );
	// Only 100 ms after the first press, so it is the other button in between that prevents the
	// double click.
	Key_MouseEvent( K_MOUSE1, true, 300100 );
	EXPECT_EQ( Appended().find( "double" ), std::string::npos ) << "a right click between cancels";
	Key_MouseEvent( K_MOUSE1, false, 300110 );
}

TEST_F( KeyEvents, ClearingStatesReleasesHeldKeysAtTimeZero ) {
	cls.state = CLSTATE_ACTIVE;
	Key_SetBinding( 'a', "+forward" );
	Key_SetBinding( 'b', "echo b" );
	Key_Event( 'a', true, 10 );
	Key_Event( 'b', true, 11 );
	// Drops the lines of the two presses, leaving only what clearing adds.
	Appended();
	Key_ClearStates();
	// The plus binding gets its release so that the button does not stay held; the plain binding
	// has nothing to undo.
	EXPECT_EQ( Appended(), "-forward 97 0\n" );
	EXPECT_FALSE( Key_IsDown( 'a' ) );
	EXPECT_EQ( anykeydown, 0 );

	cls.key_dest = KEYDEST_MENU;
	Key_Event( 'x', true, 20 );
	// Forgets the key-down of x, so that only the key-up made by clearing is compared.
	fakeclient::Calls().clear();
	Key_ClearStates();
	EXPECT_EQ( Calls(), "CL_UIModule_Keyup 120;" ) << "the menu gets its key-ups";
}

TEST_F( KeyEvents, TheTracePrintsEveryBoundEvent ) {
	cls.state = CLSTATE_ACTIVE;
	Key_SetBinding( 'a', "+forward" );
	Cvar_Set( "in_debug", "1" );
	PrintCapture capture;
	Key_Event( 'a', true, 77 );
	// Read before the release below, which would be traced too.
	EXPECT_EQ( capture.Text(), "key:97 down:1 time:77 +forward\n" );
	Key_Event( 'a', false, 78 );
}

TEST_F( KeyEvents, CharactersGoByDestinationWithTheColourEscape ) {
	// key_colorEscape has to take effect here, so commands must run rather than be captured.
	fakeclient::captureCommands = false;
	Run( "key_colorEscape #\n" );
	Key_CharEvent( '#', '#' );
	Key_CharEvent( '1', '1' );
	// The chosen character is turned into the caret that starts a colour code; the digit after it
	// passes unchanged.
	EXPECT_STREQ( Typed(), "^1" );
	cls.key_dest = KEYDEST_MENU;
	Key_CharEvent( 'z', 'z' );
	EXPECT_EQ( Calls(), "CL_UIModule_CharEvent 122;" );
}

// One log for both pairs of callbacks. It outlives a test, so the test that reads it clears it
// first.
static std::vector<std::string> delegated;
// The delegate is handed the table of held keys, so it can see modifiers such as shift.
static void DelegateKey( int key, bool *down ) {
	delegated.push_back( "key " + std::to_string( key ) + ( down[K_SHIFT] ? " shift" : "" ) );
}
static void DelegateChar( wchar_t c ) {
	delegated.push_back( "char " + std::to_string( c ) );
}
// The bottom pair logs fixed words, which tells the two levels of the stack apart.
static void BottomKey( int key, bool *down ) {
	delegated.push_back( "bottom key" );
}
static void BottomChar( wchar_t c ) {
	delegated.push_back( "bottom char" );
}

TEST_F( KeyEvents, DelegatesTakeKeysUntilPopped ) {
	delegated.clear();
	cls.state = CLSTATE_ACTIVE;
	cls.key_dest = KEYDEST_MENU;
	Key_SetBinding( 'a', "+forward" );
	// A push returns the destination it replaced, and the caller hands that back to the matching
	// pop.
	const keydest_t saved = Key_DelegatePush( BottomKey, BottomChar );
	EXPECT_EQ( saved, KEYDEST_MENU );
	EXPECT_EQ( cls.key_dest, KEYDEST_DELEGATE );
	EXPECT_EQ( cls.old_key_dest, KEYDEST_MENU );
	EXPECT_EQ( Key_DelegatePush( DelegateKey, DelegateChar ), KEYDEST_DELEGATE ) << "a second push";

	Key_Event( K_SHIFT, true, 1 );
	Key_Event( 'a', true, 2 );
	Key_Event( 'a', false, 3 );
	Key_CharEvent( 'A', 'A' );
	Key_Event( K_ESCAPE, true, 4 );
	// Four entries for five events: the release of a is not passed on. Shift already counts as
	// down during its own press, and escape goes to the delegate instead of the menu.
	EXPECT_EQ( delegated, ( std::vector<std::string>{ "key 137 shift", "key 97 shift", "char 65", "key 27 shift" } ) )
		<< "the top delegate takes them";
	EXPECT_EQ( Appended(), "" ) << "no bindings run for a delegate";

	// One delegate remains below, so the destination given back is KEYDEST_DELEGATE.
	Key_DelegatePop( KEYDEST_DELEGATE );
	delegated.clear();
	Key_CharEvent( 'b', 'b' );
	EXPECT_EQ( delegated, std::vector<std::string>{ "bottom char" } );
	Key_DelegatePop( saved );
	EXPECT_EQ( cls.key_dest, KEYDEST_MENU );
	PrintCapture capture;
	// With the stack empty, the destination passed in is ignored and the menu keeps the keys.
	Key_DelegatePop( KEYDEST_GAME );
	EXPECT_EQ( capture.Text(), "Key_DelegatePop: the delegate stack is empty\n" );
	EXPECT_EQ( cls.key_dest, KEYDEST_MENU );
}

TEST_F( KeyEvents, TheThirtyThirdDelegateIsRefused ) {
	for( int i = 0; i < KEY_DELEGATE_STACK_SIZE; i++ )
		Key_DelegatePush( DelegateKey, DelegateChar );
	PrintCapture capture;
	// A refused push still returns the current destination, so the printed line is what tells it
	// from a push that worked.
	EXPECT_EQ( Key_DelegatePush( DelegateKey, DelegateChar ), KEYDEST_DELEGATE );
	EXPECT_EQ( capture.Text(), "Key_DelegatePush: the delegate stack is full\n" );
	// Pops exactly as many as were accepted; one more would find the stack empty.
	for( int i = 0; i < KEY_DELEGATE_STACK_SIZE; i++ )
		Key_DelegatePop( KEYDEST_GAME );
	EXPECT_EQ( cls.key_dest, KEYDEST_GAME );
}

TEST_F( KeyEvents, ADelegateDestinationWithoutADelegateIgnoresKeys ) {
	// Set by hand without a push, so there is no callback to call, and the binding must not run in
	// its place.
	cls.key_dest = KEYDEST_DELEGATE;
	Key_Event( 'a', true, 1 );
	Key_CharEvent( 'a', 'a' );
	EXPECT_EQ( Appended(), "" );
}

using KeyEventsDeathTest = KeyEvents;
TEST_F( KeyEventsDeathTest, ABadDestinationIsFatal ) {
	// In this style the child process starts the test program anew and runs only this test,
	// instead of continuing from a fork of the current process.
	GTEST_FLAG_SET( death_test_style, "threadsafe" );
	// The statement runs in the child, so the destination 7 never reaches this process. The
	// message is matched against what the child writes to stderr.
	EXPECT_EXIT(
		{
			cls.key_dest = (keydest_t)7;
			Key_Event( 'a', true, 1 );
		},
		::testing::ExitedWithCode( 1 ), "Bad cls.key_dest" );
}

}  // namespace
