// Biquadratic Bezier patches: how finely to subdivide a control grid, and its evaluation.
// Points are runs of any number of floats; the flatness measure reads the first three.
#pragma once

#include "gameshared/q_math.h"

// Subdivision is capped: a curve never asks for more halvings than this.
constexpr int PATCH_MAX_FLATNESS_LEVEL = 16;
// Floats per point Patch_Evaluate handles.
constexpr int PATCH_MAX_COMPONENTS = 16;

// Halvings a quadratic curve (start, control, end; 3 floats each) needs until its control
// point deviates from the chord by less than sqrt( maxflat2 ). Non-finite points count as flat.
int Patch_FlatnessTest( float maxflat2, const vec_t *point0, const vec_t *point1, const vec_t *point2 );
// flat[0] along the rows, flat[1] along the columns, for a grid of patch_cp[0] x patch_cp[1].
void Patch_GetFlatness( float maxflat, const vec_t *points, int comp, const int *patch_cp, int *flat );
void Patch_Evaluate_QuadricBezier( float t, const vec_t *point0, const vec_t *point1, const vec_t *point2,
	vec_t *out, int comp );
// Fills ( numcp[0] / 2 ) x tess[0] + 1 by ( numcp[1] / 2 ) x tess[1] + 1 points, row after row.
void Patch_Evaluate( const vec_t *p, const int *numcp, const int *tess, vec_t *dest, int comp );
