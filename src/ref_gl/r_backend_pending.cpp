// What the back end asks of the scene and nothing draws yet.
#include "ref_gl/r_backend.h"

// Normals are not drawn (the outline mode asks for them, nothing draws them).
void R_DrawNormals( void ) {}
