// The window services of this platform for the client's video code: the renderer's start, the
// desktop's size from SDL's video information, and the window calls it needs no counterpart of.
#include "client/client.h"
#include "ref_gl/r_public.h"

#include "unix/unix_local.h"
#include "unix/unix_sdl_local.h"

int VID_Sys_Init( int x, int y, int width, int height, int fullscreen, int wideScreen, bool verbose ) {
	// the parent window is given in any base: decimal, octal or hexadecimal
	void *parent = (void *)(intptr_t)strtol( vid_parentwid ? vid_parentwid->string : "0", nullptr, 0 );
	GLimp_SetFailure( "" );
	Sys_BeginQuitAtOnce();
	const int result = R_Init( nullptr, nullptr, parent, x, y, width, height, fullscreen, wideScreen, verbose );
	Sys_EndQuitAtOnce();
	return result;
}

const char *VID_Sys_StartFailure( void ) {
	return GLimp_Failure();
}

// Before the first window the video subsystem is started for the question and left running for
// the window that follows: a second start would connect to the display all over again.
bool VID_GetScreenSize( int *width, int *height ) {
	const sys_sdl_t *sdl = Sys_SDL();
	if( !sdl )
		return false;
	Sys_BeginQuitAtOnce();
	const bool started = Sys_SDL_StartVideo( sdl );
	const SDL_VideoInfo *info = started ? sdl->GetVideoInfo() : nullptr;
	Sys_EndQuitAtOnce();
	const bool known = info && info->current_w > 0 && info->current_h > 0;
	if( known ) {
		*width = info->current_w;
		*height = info->current_h;
	}
	return known;
}

void *VID_GetWindowHandle( void ) {
	return nullptr;
}

void VID_FlashWindow( int count ) {
}

void VID_EnableAltTab( bool enable ) {
}

void VID_EnableWinKeys( bool enable ) {
}

void VID_UpdateWindowPosAndSize( int x, int y ) {
}

void VID_Front_f( void ) {
}
