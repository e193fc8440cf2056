// The GL window of SDL 1.2: display check, video mode, buffer swap, gamma ramp, and the key
// repeat, Unicode keys, hidden cursor and grabbed input of the game window.
#include "ref_gl/r_local.h"
#include "client/client.h"

#include <SDL.h>

// Key repeat of the window: first repeat after 500 ms, then every 30 ms.
constexpr int GLW_KEYREPEAT_DELAY = 500;
constexpr int GLW_KEYREPEAT_INTERVAL = 30;

static void GLimp_SetInputMode( void ) {
	SDL_EnableKeyRepeat( GLW_KEYREPEAT_DELAY, GLW_KEYREPEAT_INTERVAL );
	SDL_ShowCursor( 0 );
	SDL_EnableUNICODE( 1 );
	SDL_WM_GrabInput( SDL_GRAB_ON );
	SDL_SetCursor( nullptr );
}

bool GLimp_Init( void *hinstance, void *wndproc, void *parentWindow ) {
	VID_GetWindowCvars();
	// a change takes effect at once, so the end of the frame sees it
	Cvar_FlagUnset( &vid_fullscreen->flags, CVAR_LATCH_VIDEO );

	Com_Printf( "Display initialization\n" );
	if( !SDL_GetVideoInfo() ) {
		Com_Printf( "Video query failed: %s\n", SDL_GetError() );
		return false;
	}

	SDL_WM_SetCaption( "Ardvex", nullptr );
	GLimp_SetInputMode();
	return true;
}

int GLimp_SetMode( int x, int y, int width, int height, int fullscreen, int wideScreen ) {
	const int colorbits = r_colorbits ? r_colorbits->integer : 0;
	const int depth = ( colorbits == 16 || colorbits == 24 ) ? colorbits : 0;

	if( !glw_state.modeSetOnce ) {
		SDL_SetVideoMode( 0, 0, 0, 0 );
		glw_state.modeSetOnce = true;
	}

	SDL_GL_SetAttribute( SDL_GL_DOUBLEBUFFER, 1 );
	Uint32 flags = SDL_OPENGL;
	if( fullscreen == 1 )
		flags |= SDL_FULLSCREEN;
	if( !SDL_SetVideoMode( width, height, depth, flags ) ) {
		Com_Printf( " setting the video mode failed: %s", SDL_GetError() );
		return GLIMP_MODE_FAILED;
	}

	glState.width = width;
	glState.height = height;
	glState.fullScreen = fullscreen;
	glState.wideScreen = wideScreen;
	VID_NewWindow( width, height );
	GLimp_SetInputMode();
	return 0;
}

void GLimp_Shutdown( void ) {
	// the window closes with SDL's video subsystem, in QGL_Shutdown
}

void GLimp_BeginFrame( void ) {
}

void GLimp_AppActivate( bool active, bool destroy ) {
}

void GLimp_EndFrame( void ) {
	SDL_GL_SwapBuffers();
	if( !vid_fullscreen || !vid_multiscreen_head )
		return;
	if( vid_fullscreen->modified || ( vid_fullscreen->integer && vid_multiscreen_head->modified ) ) {
		Cbuf_ExecuteText( EXEC_APPEND, "vid_restart\n" );
		vid_fullscreen->modified = false;
		vid_multiscreen_head->modified = false;
	}
}

bool GLimp_GetGammaRamp( size_t stride, uint16_t *ramp ) {
	if( stride != 256 )
		return false;
	return SDL_GetGammaRamp( ramp, ramp + stride, ramp + 2 * stride ) != -1;
}

void GLimp_SetGammaRamp( size_t stride, uint16_t *ramp ) {
	if( stride != 256 )
		return;
	if( SDL_SetGammaRamp( ramp, ramp + stride, ramp + 2 * stride ) == -1 )
		Com_Printf( "SDL_SetGammaRamp(...) failed: %s\n", SDL_GetError() );
}
