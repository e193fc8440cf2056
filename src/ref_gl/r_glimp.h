// The window layer: the GL window of SDL, its video mode, the buffer swap and the gamma ramp.
#pragma once

#include <cstddef>
#include <cstdint>

struct glwstate_t {
	bool libraryLoaded; // QGL_Init loaded a GL library
	bool modeSetOnce;   // a video mode was set in this process; never cleared
};
extern glwstate_t glw_state;

// Result of GLimp_SetMode and R_Init when the window layer fails.
constexpr int GLIMP_MODE_FAILED = 5;
// Result of GLimp_SetMode when a fullscreen mode cannot be had now (another window of the
// display holds the pointer): the client's video code falls back to a window.
constexpr int GLIMP_MODE_NO_FULLSCREEN = 1;

bool GLimp_Init( void *hinstance, void *wndproc, void *parentWindow );
int GLimp_SetMode( int x, int y, int width, int height, int fullscreen, int wideScreen );
void GLimp_Shutdown( void );
void GLimp_BeginFrame( void );
void GLimp_EndFrame( void );
void GLimp_AppActivate( bool active, bool destroy );
bool GLimp_GetGammaRamp( size_t stride, uint16_t *ramp );
void GLimp_SetGammaRamp( size_t stride, uint16_t *ramp );
