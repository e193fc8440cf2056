// Scene polys in the draw list, decal fragments clipped from the world's surfaces, and line
// traces against the drawable surfaces of the world and the scene's brush models.
#pragma once

#include "gameshared/q_collision.h"
#include "ref_gl/r_scene.h"

// One clipped piece of a decal; its points are in the caller's vertex array.
struct fragment_t {
	int32_t firstvert;
	int32_t numverts;
	int32_t fognum;  // fog volume + 1, or -1 without fog
	vec3_t normal;
};

// Clips the square of side 2 radius around origin (axis[0] the decal's normal, axis[1] and
// axis[2] spanning the square) against the world; the number of fragments written.
int R_GetClippedFragments( const vec3_t origin, float radius, const vec3_t axis[3], int maxfverts, vec3_t *fverts,
	int maxfragments, fragment_t *fragments );

// Traces start-end against the surfaces of one brush-model entity (or the world entity); the hit
// surface or null. A moved model's end position and plane come back in world coordinates.
surface_t *R_TransformedTraceLine( trace_t *tr, const vec3_t start, const vec3_t end, entity_t *e, int surfumask );
// The same over the world and every brush model of the scene; the nearest hit wins.
surface_t *R_TraceLine( trace_t *tr, const vec3_t start, const vec3_t end, int surfumask );
