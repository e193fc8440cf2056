// The GL window of SDL 1.2: display check, video mode, buffer swap, gamma ramp, and the key
// repeat, Unicode keys, hidden cursor and grabbed input of the game window.
#include "ref_gl/r_local.h"
#include "client/client.h"

#include "unix/unix_local.h"
#include "unix/unix_sdl_local.h"

// Key repeat of the window: first repeat after 500 ms, then every 30 ms.
constexpr int GLW_KEYREPEAT_DELAY = 500;
constexpr int GLW_KEYREPEAT_INTERVAL = 30;

static char glimp_failure[MAX_PRINTMSG];

void GLimp_SetFailure( const char *text ) {
	Q_strncpyz( glimp_failure, text, sizeof( glimp_failure ) );
}

const char *GLimp_Failure( void ) {
	return glimp_failure;
}

// The grab is only tried here: while another window of the display holds the pointer the game
// goes on without it, and the input code tries again.
static void GLimp_SetInputMode( const sys_sdl_t *sdl ) {
	sdl->EnableKeyRepeat( GLW_KEYREPEAT_DELAY, GLW_KEYREPEAT_INTERVAL );
	sdl->ShowCursor( 0 );
	sdl->EnableUNICODE( 1 );
	Sys_SDL_GrabInput( sdl, true );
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
		GLimp_SetFailure( va( "Video query failed: %s", sdl->GetError() ) );
		Com_Printf( "%s\n", GLimp_Failure() );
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

	// A grab SDL holds is taken again at the end of each mode set, where SDL would wait for as
	// long as another window of the display holds the pointer: it is released first and tried
	// again afterwards. A fullscreen mode takes the pointer whatever it is asked: only with the
	// pointer in hand from before the mode set on.
	Sys_SDL_GrabInput( sdl, false );
	if( fullscreen == 1 && !Sys_X11_HoldPointerForFullscreen() ) {
		Com_Printf( " another window of the display holds the pointer: no fullscreen mode now\n" );
		return GLIMP_MODE_NO_FULLSCREEN;
	}
	Sys_BeginQuitAtOnce();
	if( !glw_state.modeSetOnce ) {
		sdl->SetVideoMode( 0, 0, 0, 0 );
		glw_state.modeSetOnce = true;
	}

	sdl->GL_SetAttribute( SDL_GL_DOUBLEBUFFER, 1 );
	Uint32 flags = SDL_OPENGL;
	if( fullscreen == 1 )
		flags |= SDL_FULLSCREEN;
	const bool set = sdl->SetVideoMode( width, height, depth, flags ) != nullptr;
	Sys_EndQuitAtOnce();
	if( !set && fullscreen == 1 )
		Sys_X11_ReleasePointer();
	if( !set ) {
		GLimp_SetFailure( va( "setting the video mode failed: %s", sdl->GetError() ) );
		Com_Printf( " %s", GLimp_Failure() );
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
