// What the scene code supplies to the back end and is not built yet: planar shadows. Until it
// exists it says so once.
#include "ref_gl/r_backend.h"

static void R_SceneNotBuilt( bool *warned, const char *name ) {
	if( !*warned )
		Com_Printf( "%s: not built yet\n", name );
	*warned = true;
}

void R_PlanarShadowPass( glstatebits_t state ) {
	static bool warned;
	R_SceneNotBuilt( &warned, "R_PlanarShadowPass" );
}

// Normals are not drawn (the outline mode asks for them, nothing draws them).
void R_DrawNormals( void ) {}
