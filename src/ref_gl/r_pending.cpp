// Stand-ins for the renderer until it is built: there is no window, so nothing can be drawn.
#include "ref_gl/r_public.h"
#include "qcommon/qcommon.h"

void GLimp_Shutdown( void ) {
	// the window, when there is one, goes with the process on this platform
}

shader_s *R_RegisterPic( const char *name ) {
	Com_Printf( "R_RegisterPic: the renderer is not built yet\n" );
	return nullptr;
}

void R_DrawStretchPic( int x, int y, int w, int h, float s1, float t1, float s2, float t2,
	const float *color, const shader_s *shader ) {
	Com_Error( ERR_DROP, "R_DrawStretchPic: the renderer is not built yet" );
}

void R_DrawStretchPoly( const poly_s *poly, float x_offset, float y_offset ) {
	Com_Error( ERR_DROP, "R_DrawStretchPoly: the renderer is not built yet" );
}
