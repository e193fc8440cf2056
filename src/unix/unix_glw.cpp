// The GL window of SDL 1.2: display check, video mode, buffer swap, gamma ramp, and the key
// repeat, Unicode keys, hidden cursor and grabbed input of the game window.
#include "ref_gl/r_local.h"
#include "client/client.h"

#include "unix/unix_sdl_local.h"

// Key repeat of the window: first repeat after 500 ms, then every 30 ms.
constexpr int GLW_KEYREPEAT_DELAY = 500;
constexpr int GLW_KEYREPEAT_INTERVAL = 30;

static void GLimp_SetInputMode( const sys_sdl_t *sdl ) {
	sdl->EnableKeyRepeat( GLW_KEYREPEAT_DELAY, GLW_KEYREPEAT_INTERVAL );
	sdl->ShowCursor( 0 );
	sdl->EnableUNICODE( 1 );
	sdl->WM_GrabInput( SDL_GRAB_ON );
	sdl->SetCursor( nullptr );
}

bool GLimp_Init( void *hinstance, void *wndproc, void *parentWindow ) {
	VID_GetWindowCvars();
	// a change takes effect at once, so the end of the frame sees it
	Cvar_FlagUnset( &vid_fullscreen->flags, CVAR_LATCH_VIDEO );

	Com_Printf( "Display initialization\n" );
	const sys_sdl_t *sdl = Sys_SDL();
	if( !sdl )
		return false;
	if( !sdl->GetVideoInfo() ) {
		Com_Printf( "Video query failed: %s\n", sdl->GetError() );
		return false;
	}

	sdl->WM_SetCaption( "Ardvex", nullptr );
	GLimp_SetInputMode( sdl );
	return true;
}

int GLimp_SetMode( int x, int y, int width, int height, int fullscreen, int wideScreen ) {
	const int colorbits = r_colorbits ? r_colorbits->integer : 0;
	const int depth = ( colorbits == 16 || colorbits == 24 ) ? colorbits : 0;
	const sys_sdl_t *sdl = Sys_SDL();
	if( !sdl )
		return GLIMP_MODE_FAILED;

	if( !glw_state.modeSetOnce ) {
		sdl->SetVideoMode( 0, 0, 0, 0 );
		glw_state.modeSetOnce = true;
	}

	sdl->GL_SetAttribute( SDL_GL_DOUBLEBUFFER, 1 );
	Uint32 flags = SDL_OPENGL;
	if( fullscreen == 1 )
		flags |= SDL_FULLSCREEN;
	if( !sdl->SetVideoMode( width, height, depth, flags ) ) {
		Com_Printf( " setting the video mode failed: %s", sdl->GetError() );
		return GLIMP_MODE_FAILED;
	}

	glState.width = width;
	glState.height = height;
	glState.fullScreen = fullscreen;
	glState.wideScreen = wideScreen;
	VID_NewWindow( width, height );
	GLimp_SetInputMode( sdl );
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
	if( const sys_sdl_t *sdl = Sys_SDLLoaded() )
		sdl->GL_SwapBuffers();
	if( !vid_fullscreen || !vid_multiscreen_head )
		return;
	if( vid_fullscreen->modified || ( vid_fullscreen->integer && vid_multiscreen_head->modified ) ) {
		Cbuf_ExecuteText( EXEC_APPEND, "vid_restart\n" );
		vid_fullscreen->modified = false;
		vid_multiscreen_head->modified = false;
	}
}

bool GLimp_GetGammaRamp( size_t stride, uint16_t *ramp ) {
	const sys_sdl_t *sdl = Sys_SDLLoaded();
	if( stride != 256 || !sdl )
		return false;
	return sdl->GetGammaRamp( ramp, ramp + stride, ramp + 2 * stride ) != -1;
}

void GLimp_SetGammaRamp( size_t stride, uint16_t *ramp ) {
	const sys_sdl_t *sdl = Sys_SDLLoaded();
	if( stride != 256 || !sdl )
		return;
	if( sdl->SetGammaRamp( ramp, ramp + stride, ramp + 2 * stride ) == -1 )
		Com_Printf( "SDL_SetGammaRamp(...) failed: %s\n", sdl->GetError() );
}
