// The routing of every key, character and mouse-button event to its consumer: bound commands,
// the console and chat editors, the user interface, the client game's escape, or a delegate.
#include "client/input/cl_input_local.h"

key_delegate_t key_delegate_stack[KEY_DELEGATE_STACK_SIZE];
// The number of delegates pushed: the receiving entry sits one below it, and 0 means there is
// none.
int key_delegate_stack_index;

// Time of the last MOUSE1 press in milliseconds, 0 for none.
static unsigned int key_last_mouse1_time;
constexpr unsigned int KEY_DOUBLECLICK_MSEC = 350;

[[noreturn]] static void Key_BadDest( void ) {
	Com_Error( ERR_FATAL, "Bad cls.key_dest" );
}

// Auto-repeat reaches only the editors' movement and typing keys, and never the game.
static bool Key_RepeatPasses( int key ) {
	// The first press has already run its binding; letting repeats through would run it again for
	// as long as the key is held.
	if( cls.key_dest == KEYDEST_GAME )
		return false;
	switch( key ) {
	case K_BACKSPACE: case K_DEL: case K_LEFTARROW: case K_RIGHTARROW:
	case K_UPARROW: case K_DOWNARROW: case K_PGUP: case K_PGDN:
		return true;
	default:
		return key >= 32 && key <= 126 && key != '`';
	}
}

static void Key_DelegateKey( int key ) {
	// the destination can be set by a module without a push; then nobody takes the key
	if( key_delegate_stack_index <= 0 )
		return;
	key_delegate_stack[key_delegate_stack_index - 1].key_del( key, keydown );
}

static void Key_DelegateChar( wchar_t c ) {
	if( key_delegate_stack_index <= 0 )
		return;
	key_delegate_stack[key_delegate_stack_index - 1].char_del( c );
}

static void Key_Escape( int key ) {
	// Escape goes to the current destination while the game is active, or while the console, chat
	// or a delegate has the keys. Otherwise it gives up a connection in progress, or reaches the
	// menu when disconnected.
	if( cls.state == CLSTATE_ACTIVE || ( cls.key_dest != KEYDEST_GAME && cls.key_dest != KEYDEST_MENU ) ) {
		switch( cls.key_dest ) {
		case KEYDEST_GAME: CL_GameModule_EscapeKey(); break;
		case KEYDEST_CONSOLE: Con_ToggleConsole_f(); break;
		case KEYDEST_MESSAGE: Con_MessageKeyDown( key ); break;
		case KEYDEST_MENU: CL_UIModule_Keydown( key ); break;
		case KEYDEST_DELEGATE: Key_DelegateKey( key ); break;
		default: Key_BadDest();
		}
		return;
	}
	if( cls.state != CLSTATE_DISCONNECTED )
		Cbuf_ExecuteText( EXEC_APPEND, "disconnect\n" );
	else if( cls.key_dest == KEYDEST_MENU )
		CL_UIModule_Keydown( key );
}

// Whether the key's binding runs rather than the destination's editor.
static bool Key_BindingTakes( int key ) {
	// In the game destination before the connection is active, console keys are kept from their
	// bindings so that Key_Event can pass them to Con_KeyDown.
	switch( cls.key_dest ) {
	case KEYDEST_MENU: return menubound[key];
	case KEYDEST_CONSOLE: return !consolekeys[key];
	case KEYDEST_GAME: return cls.state == CLSTATE_ACTIVE || !consolekeys[key];
	case KEYDEST_MESSAGE: return key >= K_F1 && key <= K_F15;
	default: return false;
	}
}

static void Key_RunBinding( int key, bool down, unsigned time ) {
	const char *kb = keybindings[key];
	if( !kb )
		return;
	if( in_debug && in_debug->integer )
		Com_Printf( "key:%i down:%i time:%i %s\n", key, down, time, kb );
	char cmd[1024];
	// The key number lets KeyDown and KeyUp tell apart two keys holding one button, and the time
	// lets them measure the hold.
	if( kb[0] == '+' ) {
		if( down ) {
			Q_snprintfz( cmd, sizeof( cmd ), "%s %i %u\n", kb, key, time );
			Cbuf_AddText( cmd );
		} else if( keydown[key] ) {
			// The release goes out only if the press was recorded, with the sign swapped:
			// "+forward" becomes "-forward".
			Q_snprintfz( cmd, sizeof( cmd ), "-%s %i %u\n", kb + 1, key, time );
			Cbuf_AddText( cmd );
		}
	} else if( down ) {
		Cbuf_AddText( kb );
		Cbuf_AddText( "\n" );
	}
}

void Key_Event( int key, bool down, unsigned time ) {
	if( key < 0 || key >= KEY_COUNT )
		return;

	if( down ) {
		// Auto-repeat sends presses with no release between them, so a count above 1 marks a
		// repeat.
		key_repeats[key]++;
		if( key_repeats[key] > 1 && !Key_RepeatPasses( key ) )
			return;
	} else {
		key_repeats[key] = 0;
	}

	// This shortcut and the next return before keydown is updated, and no binding or editor sees
	// the press.
	if( key == K_ENTER && down && keydown[K_ALT] ) {
		Cbuf_ExecuteText( EXEC_APPEND, "toggle vid_fullscreen\n" );
		return;
	}
	if( key == 'q' && down && keydown[K_COMMAND] ) {
		Cbuf_ExecuteText( EXEC_APPEND, "quit\n" );
		return;
	}
	if( Key_IsToggleConsole( key ) ) {
		if( down )
			Con_ToggleConsole_f();
		return;
	}
	if( key == K_ESCAPE ) {
		if( down )
			Key_Escape( key );
		return;
	}

	const bool consumed = Key_BindingTakes( key );
	if( consumed )
		Key_RunBinding( key, down, time );

	keydown[key] = down;
	if( down ) {
		// Only a first press counts, since a repeat has no release of its own to balance it.
		if( key_repeats[key] == 1 )
			anykeydown++;
	} else if( anykeydown > 0 ) {
		anykeydown--;
	}

	// The menu gets presses and releases even when a binding ran; the destinations below get only
	// presses that no binding took.
	if( cls.key_dest == KEYDEST_MENU ) {
		if( down )
			CL_UIModule_Keydown( key );
		else
			CL_UIModule_Keyup( key );
		return;
	}
	if( consumed || !down )
		return;
	switch( cls.key_dest ) {
	case KEYDEST_GAME:
	case KEYDEST_CONSOLE: Con_KeyDown( key ); break;
	case KEYDEST_MESSAGE: Con_MessageKeyDown( key ); break;
	case KEYDEST_DELEGATE: Key_DelegateKey( key ); break;
	default: Key_BadDest();
	}
}

void Key_CharEvent( int key, wchar_t charkey ) {
	if( Key_IsToggleConsole( key ) )
		return;
	// The cast through unsigned char keeps a character above 127 from being sign-extended where
	// char is signed, which would spoil the match.
	if( charkey == (wchar_t)(unsigned char)alt_color_escape )
		charkey = Q_COLOR_ESCAPE;
	switch( cls.key_dest ) {
	case KEYDEST_GAME:
	case KEYDEST_CONSOLE: Con_CharEvent( charkey ); break;
	case KEYDEST_MESSAGE: Con_MessageCharEvent( charkey ); break;
	case KEYDEST_MENU: CL_UIModule_CharEvent( charkey ); break;
	case KEYDEST_DELEGATE: Key_DelegateChar( charkey ); break;
	default: Key_BadDest();
	}
}

void Key_MouseEvent( int key, bool down, unsigned time ) {
	if( key == K_MOUSE1 && down ) {
		// Presses at 1000 and 1200 are 200 ms apart and make a double click. Zeroing the time lets
		// a third press start a new pair. The double-click key gets its release at once, since no
		// physical key stands behind it.
		if( key_last_mouse1_time && time - key_last_mouse1_time < KEY_DOUBLECLICK_MSEC ) {
			key_last_mouse1_time = 0;
			Key_Event( key, true, time );
			Key_Event( K_MOUSE1DBLCLK, true, time );
			Key_Event( K_MOUSE1DBLCLK, false, time );
			return;
		}
		key_last_mouse1_time = time;
	} else if( key == K_MOUSE2 || key == K_MOUSE3 ) {
		// Another button in between breaks the pair.
		key_last_mouse1_time = 0;
	}
	Key_Event( key, down, time );
}

void Key_ClearStates( void ) {
	anykeydown = 0;
	for( int i = 0; i < KEY_COUNT; i++ ) {
		// Going through Key_Event lets a held "+" binding get its "-" command, which needs keydown
		// still set. The time 0 makes KeyUp add a flat 10 ms, as there is no real release time.
		if( keydown[i] || key_repeats[i] )
			Key_Event( i, false, 0 );
		// Key_Event can return before it reaches keydown, as it does for Escape, so the entry is
		// cleared here as well.
		keydown[i] = false;
		key_repeats[i] = 0;
	}
}

keydest_t Key_DelegatePush( key_delegate_f key_del, key_char_delegate_f char_del ) {
	if( key_delegate_stack_index >= KEY_DELEGATE_STACK_SIZE ) {
		Com_Printf( "Key_DelegatePush: the delegate stack is full\n" );
		return KEYDEST_DELEGATE;
	}
	key_delegate_stack[key_delegate_stack_index].key_del = key_del;
	key_delegate_stack[key_delegate_stack_index].char_del = char_del;
	// The first push switches the destination and returns the old one; a nested push returns
	// KEYDEST_DELEGATE. Handing the returned value to the matching Key_DelegatePop brings back the
	// destination that was set before.
	if( ++key_delegate_stack_index == 1 ) {
		const keydest_t saved = cls.key_dest;
		CL_SetOldKeyDest( saved );
		CL_SetKeyDest( KEYDEST_DELEGATE );
		return saved;
	}
	return KEYDEST_DELEGATE;
}

void Key_DelegatePop( keydest_t next_dest ) {
	if( key_delegate_stack_index <= 0 ) {
		Com_Printf( "Key_DelegatePop: the delegate stack is empty\n" );
		return;
	}
	key_delegate_stack_index--;
	CL_SetKeyDest( next_dest );
}
