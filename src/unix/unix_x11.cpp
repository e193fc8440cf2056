// What SDL 1.2 leaves to chance on an X display: the pointer grab, which it waits for until no
// other client holds it, and its video start, which probes the display with a connection it
// closes at once (an X server whose last client leaves resets, and refuses the next one).
#include "unix/unix_sdl_local.h"
#include "qcommon/qcommon.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

// Attempts at a connection of our own while the server may be resetting, and the pause
// between them: a reset ends well within this.
constexpr int X11_OPEN_TRIES = 10;
constexpr unsigned int X11_OPEN_PAUSE_MSEC = 100;

#define SYS_X11_FUNCTIONS( X ) \
	X( XOpenDisplay ) X( XCloseDisplay ) X( XGrabPointer ) X( XUngrabPointer ) X( XDefaultRootWindow )

struct sys_x11_t {
#define SYS_X11_POINTER( name ) decltype( &::name ) name;
	SYS_X11_FUNCTIONS( SYS_X11_POINTER )
#undef SYS_X11_POINTER
	// SDL's, kept out of the SDL table so that only this file sees the X headers
	decltype( &::SDL_GetWMInfo ) GetWMInfo;
};

static sys_x11_t sys_x11_table;
static const sys_x11_t *sys_x11;
static bool sys_x11_failed;

// libX11 as SDL's own X driver maps it; null (said once) without it.
static const sys_x11_t *Sys_X11( void ) {
	if( sys_x11 || sys_x11_failed )
		return sys_x11;
	sys_x11_failed = true;
	sys_x11_t table;
#define SYS_X11_IMPORT( name ) { #name, reinterpret_cast<void **>( &table.name ) },
	library_import_t imports[] = { SYS_X11_FUNCTIONS( SYS_X11_IMPORT ) { nullptr, nullptr } };
#undef SYS_X11_IMPORT
	library_import_t sdlImports[] = { { "SDL_GetWMInfo", reinterpret_cast<void **>( &table.GetWMInfo ) },
		{ nullptr, nullptr } };
	if( !Com_LoadSystemLibrary( "libX11.so.6", imports, "The X display's checks" )
		|| !Com_LoadSystemLibrary( SYS_SDL_LIBRARY, sdlImports, "The X display's checks" ) )
		return nullptr;
	sys_x11_table = table;
	sys_x11 = &sys_x11_table;
	sys_x11_failed = false;
	return sys_x11;
}

void *Sys_X11_HoldDisplay( void ) {
	const sys_x11_t *x11 = Sys_X11();
	const char *name = getenv( "DISPLAY" );
	if( !x11 || !name || !name[0] )
		return nullptr;   // nothing to wait for: SDL says there is no display
	for( int tries = 0; tries < X11_OPEN_TRIES; tries++ ) {
		if( Display *display = x11->XOpenDisplay( nullptr ) )
			return display;
		Sys_Sleep( X11_OPEN_PAUSE_MSEC );
	}
	return nullptr;   // SDL's own start says why
}

void Sys_X11_ReleaseDisplay( void *held ) {
	if( held && sys_x11 )
		sys_x11->XCloseDisplay( (Display *)held );
}

bool Sys_SDL_StartVideo( const sys_sdl_t *sdl ) {
	if( sdl->WasInit( SDL_INIT_VIDEO ) )
		return true;
	void *held = Sys_X11_HoldDisplay();
	const bool started = sdl->InitSubSystem( SDL_INIT_VIDEO ) == 0;
	Sys_X11_ReleaseDisplay( held );
	return started;
}

enum x11_pointer_t { X11_POINTER_NOT_X11, X11_POINTER_TAKEN, X11_POINTER_FREE };

// SDL's X connection and window; false when the video driver is not X's (or has no display).
static bool Sys_X11_Info( const sys_x11_t *x11, SDL_SysWMinfo *info ) {
	SDL_VERSION( &info->version );
	return x11 && x11->GetWMInfo( info ) == 1 && info->subsystem == SDL_SYSWM_X11 && info->info.x11.display;
}

// Grabbing the pointer ourselves first tells at once whether SDL's grab would have to wait; a
// grab that succeeded makes SDL's own succeed at its first try. A window not mapped yet cannot
// take the pointer either.
static x11_pointer_t Sys_X11_Pointer( void ) {
	const sys_x11_t *x11 = Sys_X11();
	SDL_SysWMinfo info;
	if( !Sys_X11_Info( x11, &info ) )
		return X11_POINTER_NOT_X11;
	if( !info.info.x11.window )
		return X11_POINTER_TAKEN;
	info.info.x11.lock_func();
	const int result = x11->XGrabPointer( info.info.x11.display, info.info.x11.window, True, 0, GrabModeAsync,
		GrabModeAsync, info.info.x11.window, None, CurrentTime );
	info.info.x11.unlock_func();
	return result == GrabSuccess ? X11_POINTER_FREE : X11_POINTER_TAKEN;
}

void Sys_SDL_GrabInput( const sys_sdl_t *sdl, bool grab ) {
	if( !grab ) {
		sdl->WM_GrabInput( SDL_GRAB_OFF );
		return;
	}
	// other video drivers do not wait for the grab
	if( sdl->WM_GrabInput( SDL_GRAB_QUERY ) == SDL_GRAB_ON || Sys_X11_Pointer() == X11_POINTER_TAKEN )
		return;
	sdl->WM_GrabInput( SDL_GRAB_ON );
}

// SDL takes the pointer for a fullscreen window whatever it is asked, and waits for it. A grab of
// the root window through SDL's own connection, held across the mode set, tells at once whether
// it would have to, and keeps any other client from taking the pointer before SDL's grab: that
// one comes from the same client, so it replaces ours at its first try.
bool Sys_X11_HoldPointerForFullscreen( void ) {
	const sys_x11_t *x11 = Sys_X11();
	SDL_SysWMinfo info;
	if( !Sys_X11_Info( x11, &info ) )
		return true;   // not X: nothing waits
	Display *display = info.info.x11.display;
	info.info.x11.lock_func();
	const int result = x11->XGrabPointer( display, x11->XDefaultRootWindow( display ), False, 0, GrabModeAsync,
		GrabModeAsync, None, None, CurrentTime );
	info.info.x11.unlock_func();
	return result == GrabSuccess;
}

void Sys_X11_ReleasePointer( void ) {
	const sys_x11_t *x11 = Sys_X11();
	SDL_SysWMinfo info;
	if( !Sys_X11_Info( x11, &info ) )
		return;
	info.info.x11.lock_func();
	x11->XUngrabPointer( info.info.x11.display, CurrentTime );
	info.info.x11.unlock_func();
}
