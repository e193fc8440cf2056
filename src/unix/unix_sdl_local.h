// SDL 1.2 as the window, GL and input code of this folder reach it: a table of its functions
// filled when the first window needs it. The library (and the sound, X and terminal libraries
// it brings along) is mapped then, not at start: a dedicated server never maps it.
#pragma once

#include <SDL.h>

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
