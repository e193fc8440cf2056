// Platform input over SDL 1.2: the event pump turns key symbols, mouse buttons and the wheel into
// the client's key and character events, gathers relative mouse motion, and grabs the mouse
// while the game owns it.
#include "client/client.h"
#include "unix/unix_sdl_local.h"

static int mx, my;            // motion gathered since it was last handed on
static bool mouse_active;     // motion turns the view (the mouse is grabbed)
static bool input_initialized;
static const sys_sdl_t *in_sdl;  // SDL, loaded by the window before input starts
static bool mouse_scaling_enabled = true;

static cvar_t *in_grabinconsole, *in_disablemacosxmouseaccel;

constexpr int IN_KEYREPEAT_DELAY = 500;
constexpr int IN_KEYREPEAT_INTERVAL = 30;
// How often a grab that another window of the display keeps from us is tried again.
constexpr unsigned int IN_GRAB_RETRY_MSEC = 250;
static unsigned int grab_tried_at;

// The engine key of an SDL key symbol (or of a typed character code); anything unlisted keeps
// its number, so letters, digits and punctuation stay and symbols above 255 are dropped later.
static int IN_TranslateKey( int sym ) {
	switch( sym ) {
	case SDLK_BACKSPACE: case SDLK_DELETE: return K_BACKSPACE;
	case SDLK_TAB: return K_TAB;
	case SDLK_RETURN: return K_ENTER;
	case SDLK_ESCAPE: return K_ESCAPE;
	case SDLK_SPACE: return K_SPACE;
	case SDLK_WORLD_0: return '~';
	case SDLK_UP: return K_UPARROW;
	case SDLK_DOWN: return K_DOWNARROW;
	case SDLK_RIGHT: return K_RIGHTARROW;
	case SDLK_LEFT: return K_LEFTARROW;
	case SDLK_INSERT: return K_INS;
	case SDLK_HOME: return K_HOME;
	case SDLK_END: return K_END;
	case SDLK_PAGEUP: return K_PGUP;
	case SDLK_PAGEDOWN: return K_PGDN;
	case SDLK_NUMLOCK: return K_NUMLOCK;
	case SDLK_CAPSLOCK: return K_CAPSLOCK;
	case SDLK_SCROLLOCK: return K_SCROLLLOCK;
	case SDLK_RSHIFT: case SDLK_LSHIFT: return K_SHIFT;
	case SDLK_RCTRL: case SDLK_LCTRL: return K_CTRL;
	// ALT, so that ALT+ENTER toggles the fullscreen setting
	case SDLK_RALT: case SDLK_LALT: return K_ALT;
	case SDLK_RMETA: case SDLK_LMETA: return K_COMMAND;
	default:
		if( sym >= SDLK_F1 && sym <= SDLK_F15 )
			return K_F1 + ( sym - SDLK_F1 );
		return sym;
	}
}

static void IN_KeyEvent( const SDL_KeyboardEvent &event, bool down ) {
	const int key = IN_TranslateKey( event.keysym.sym );
	if( key < 0 || key > 255 )
		return;
	Key_Event( key, down, Sys_Milliseconds() );
	if( !down || event.keysym.unicode < 1 || event.keysym.unicode > 255 )
		return;
	const int c = IN_TranslateKey( event.keysym.unicode );
	// a delete produces no character
	Key_CharEvent( c, c == K_BACKSPACE ? 0 : (wchar_t)c );
}

static void IN_ButtonEvent( const SDL_MouseButtonEvent &event, bool down ) {
	const unsigned button = event.button;
	const unsigned time = Sys_Milliseconds();
	switch( button ) {
	case 0: return;
	case SDL_BUTTON_LEFT: Key_MouseEvent( K_MOUSE1, down, time ); return;
	case SDL_BUTTON_MIDDLE: Key_MouseEvent( K_MOUSE3, down, time ); return;
	case SDL_BUTTON_RIGHT: Key_MouseEvent( K_MOUSE2, down, time ); return;
	// wheel steps are no clicks: they bypass the double-click detection
	case SDL_BUTTON_WHEELUP: Key_Event( K_MWHEELUP, down, time ); return;
	case SDL_BUTTON_WHEELDOWN: Key_Event( K_MWHEELDOWN, down, time ); return;
	default:
		if( button <= 10 )
			Key_MouseEvent( K_MOUSE4 + (int)( button - 6 ), down, time );
		else
			Com_Printf( "sdl_input: Unsupported mouse button (button = %u)\n", button );
		return;
	}
}

// Grabbed while the game has the mouse: fullscreen, or any destination but the console (unless
// the console keeps the grab). The switch happens only when the cursor has to change; a grab
// that another window of the display keeps from us is tried again now and then.
static void IN_UpdateGrab( void ) {
	const bool fullscreen = vid_fullscreen && vid_fullscreen->integer;
	if( fullscreen || CL_GetKeyDest() != KEYDEST_CONSOLE || in_grabinconsole->integer ) {
		mouse_active = true;
		const unsigned int now = Sys_Milliseconds();
		if( in_sdl->ShowCursor( SDL_QUERY ) ) {
			IN_SetMouseScalingEnabled( false );
			Sys_SDL_GrabInput( in_sdl, true );
			grab_tried_at = now;
			in_sdl->ShowCursor( SDL_DISABLE );
		} else if( now - grab_tried_at >= IN_GRAB_RETRY_MSEC ) {
			Sys_SDL_GrabInput( in_sdl, true );
			grab_tried_at = now;
		}
	} else {
		mouse_active = false;
		if( !in_sdl->ShowCursor( SDL_QUERY ) ) {
			IN_SetMouseScalingEnabled( true );
			Sys_SDL_GrabInput( in_sdl, false );
			in_sdl->ShowCursor( SDL_ENABLE );
		}
	}
}

void IN_Frame( void ) {
	if( !input_initialized )
		return;
	IN_UpdateGrab();
	SDL_Event event;
	while( in_sdl->PollEvent( &event ) ) {
		switch( event.type ) {
		case SDL_KEYDOWN: IN_KeyEvent( event.key, true ); break;
		case SDL_KEYUP: IN_KeyEvent( event.key, false ); break;
		case SDL_MOUSEMOTION:
			mx += event.motion.xrel;
			my += event.motion.yrel;
			break;
		case SDL_MOUSEBUTTONDOWN: IN_ButtonEvent( event.button, true ); break;
		case SDL_MOUSEBUTTONUP: IN_ButtonEvent( event.button, false ); break;
		// closing the window quits in order, so that the configuration is written
		case SDL_QUIT: Com_Quit(); break;
		default: break;
		}
	}
}

void IN_MouseMove( usercmd_t *cmd ) {
	if( ( mx || my ) && mouse_active ) {
		CL_MouseMove( cmd, mx, my );
		mx = my = 0;
	}
}

unsigned int IN_GetIOHandle( void ) {
	return 0; // no system service switches the mouse acceleration here
}

void IN_SetMouseScalingEnabled( bool isRestore ) {
	if( isRestore == mouse_scaling_enabled )
		return;
	if( !in_disablemacosxmouseaccel || !in_disablemacosxmouseaccel->integer )
		return;
	if( !IN_GetIOHandle() ) {
		Com_Printf( "Could not disable mouse acceleration (failed at IO_GetIOHandle).\n" );
		Cvar_ForceSet( "in_disablemacosxmouseaccel", "0" );
	}
}

void IN_Init( void ) {
	if( input_initialized )
		return;
	in_grabinconsole = Cvar_Get( "in_grabinconsole", "0", CVAR_ARCHIVE );
	in_disablemacosxmouseaccel = Cvar_Get( "in_disablemacosxmouseaccel", "0", CVAR_ARCHIVE );
	Com_Printf( "Initializing SDL Input\n" );
	in_sdl = Sys_SDL();
	if( !in_sdl )
		return;
	in_sdl->EnableKeyRepeat( IN_KEYREPEAT_DELAY, IN_KEYREPEAT_INTERVAL );
	Com_Printf( "SDL_ShowCursor = %i", in_sdl->ShowCursor( SDL_QUERY ) );
	in_sdl->ShowCursor( SDL_DISABLE );
	in_sdl->EnableUNICODE( 1 );
	Sys_SDL_GrabInput( in_sdl, true );
	grab_tried_at = Sys_Milliseconds();
	in_sdl->SetCursor( nullptr );
	IN_SetMouseScalingEnabled( false );
	mx = my = 0;
	input_initialized = true;
}

void IN_Shutdown( void ) {
	if( !input_initialized )
		return;
	Com_Printf( "Shutdown SDL Input\n" );
	IN_Activate( false );
	input_initialized = false;
	Sys_SDL_GrabInput( in_sdl, false );
	IN_SetMouseScalingEnabled( true );
}

void IN_Restart( void ) {
	IN_Shutdown();
	IN_Init();
}

void IN_Commands( void ) {
}

void IN_JoyMove( usercmd_t *cmd ) {
}

void IN_Activate( bool active ) {
}
