// The renderer's services that the client, the engine core and the IRC binding call directly;
// the renderer has no function table.
#pragma once

#include "gameshared/q_shared.h"

struct shader_s; // a shader, by handle
struct poly_s;   // a screen-space polygon of one shader

// R_Init results besides 0: no GL library or core function, and no window or mode.
constexpr int R_INIT_NO_GL = 3;
constexpr int R_INIT_NO_WINDOW = 5;

int R_Init( void *hinstance, void *wndproc, void *parentWindow, int x, int y, int width, int height,
	int fullscreen, int wideScreen, bool verbose );
int R_SetMode( int x, int y, int width, int height, int fullscreen, int wideScreen );
void R_BeginRegistration( void );
void R_EndRegistration( void );
void R_Shutdown( bool verbose );

// One frame of drawing: 2D pictures and scenes go between the two calls.
void R_BeginFrame( float cameraSeparation, int forceClear );
void R_EndFrame( void );

void GLimp_Shutdown( void );
shader_s *R_RegisterPic( const char *name );
void R_DrawStretchPic( int x, int y, int w, int h, float s1, float t1, float s2, float t2,
	const float *color, const shader_s *shader );
void R_DrawStretchPoly( const poly_s *poly, float x_offset, float y_offset );
