// The renderer's services that the engine core and the IRC binding call. This build has no
// renderer yet: the window shutdown does nothing, drawing refuses with "not built yet".
#pragma once

#include "gameshared/q_shared.h"

struct shader_s; // a shader, by handle
struct poly_s;   // a screen-space polygon of one shader

void GLimp_Shutdown( void );
shader_s *R_RegisterPic( const char *name );
void R_DrawStretchPic( int x, int y, int w, int h, float s1, float t1, float s2, float t2,
	const float *color, const shader_s *shader );
void R_DrawStretchPoly( const poly_s *poly, float x_offset, float y_offset );
