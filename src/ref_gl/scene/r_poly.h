// Decal fragments clipped from the world's drawable surfaces (the polys and line traces are
// declared with the scene).
#pragma once

#include "gameshared/q_collision.h"
#include "ref_gl/scene/r_scene.h"

// Clips the square of side 2 radius around origin (axis[0] the decal's normal, axis[1] and
// axis[2] spanning the square) against the world; the number of fragments written.
int R_GetClippedFragments( const vec3_t origin, float radius, const vec3_t axis[3], int maxfverts, vec3_t *fverts,
	int maxfragments, fragment_t *fragments );
