// SDL 1.2 as the window, GL and input code of this folder reach it: a table of its functions
// filled when the first window needs it. The library (and the sound, X and terminal libraries
// it brings along) is mapped then, not at start: a dedicated server never maps it.
#pragma once

#include <SDL.h>

#ifdef __APPLE__
constexpr const char *SYS_SDL_LIBRARY = "libSDL-1.2.0.dylib";
#else
constexpr const char *SYS_SDL_LIBRARY = "libSDL-1.2.so.0";
#endif

// The SDL functions the platform calls, by their names without the "SDL_" prefix.
#define SYS_SDL_FUNCTIONS( X ) \
	X( Init ) X( InitSubSystem ) X( QuitSubSystem ) X( GetError ) X( EnableUNICODE ) X( EnableKeyRepeat ) \
	X( ShowCursor ) X( SetCursor ) X( WM_GrabInput ) X( WM_SetCaption ) X( GetVideoInfo ) X( SetVideoMode ) \
	X( GL_SetAttribute ) X( GL_SwapBuffers ) X( GL_LoadLibrary ) X( GL_GetProcAddress ) X( GetGammaRamp ) \
	X( SetGammaRamp ) X( PollEvent ) X( WasInit )

struct sys_sdl_t {
#define SYS_SDL_POINTER( name ) decltype( &::SDL_##name ) name;
	SYS_SDL_FUNCTIONS( SYS_SDL_POINTER )
#undef SYS_SDL_POINTER
};

// Loads SDL and starts it (as the program's start did: no subsystem yet, Unicode keys on) the
// first time; null when the library or one of its functions is missing, said once on the
// console. The library stays mapped to the end.
const sys_sdl_t *Sys_SDL( void );

// The table when SDL was loaded already, else null; never loads it.
const sys_sdl_t *Sys_SDLLoaded( void );

// The pointer and keyboard grab of the game window, taken only when no other client of the
// display holds the pointer (SDL itself would wait until it is released, however long that
// takes); a grab not taken is for the caller to try again later. Releasing always works.
void Sys_SDL_GrabInput( const sys_sdl_t *sdl, bool grab );

// Takes the pointer for the fullscreen mode set that follows, so that no other client of the X
// display can take it before SDL's own grab (which would then wait for as long as that client
// holds it); false when another client holds it now. True without an X display. A grab held
// here is replaced by SDL's; one that SDL did not take over is given back by
// Sys_X11_ReleasePointer.
bool Sys_X11_HoldPointerForFullscreen( void );
void Sys_X11_ReleasePointer( void );

// A connection of our own to the X display, held while SDL's video starts so that the server
// does not reset between SDL's probe of the display and its real connections; null when none
// could be made (SDL's start then says why). Released by Sys_X11_ReleaseDisplay.
void *Sys_X11_HoldDisplay( void );
void Sys_X11_ReleaseDisplay( void *held );
// Starts SDL's video subsystem, the display held meanwhile, unless it runs already (a second
// start would only connect to the display once more); false when it could not start.
bool Sys_SDL_StartVideo( const sys_sdl_t *sdl );

// Why the window's last start failed ("" when it did not): SDL's own words, for the message
// the client ends with.
void GLimp_SetFailure( const char *text );
const char *GLimp_Failure( void );
