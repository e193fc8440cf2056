// A view over the current world set up as the scene does it before the world walk (frame,
// matrices, frustum), without drawing anything: for the world's tests and benchmarks.
#pragma once

#include <cmath>

#include "ref_gl/models/r_model.h"
#include "ref_gl/scene/r_scene.h"

namespace testsupport {

// A view of width x height from the origin along the forward axis (left given, up follows).
inline refdef_t WorldViewFrom( const vec3_t origin, const vec3_t forward, const vec3_t left, int width, int height ) {
	refdef_t rd{};
	rd.width = width;
	rd.height = height;
	rd.fov_x = 90;
	rd.fov_y = (float)( atan( tan( M_PI / 4 ) * height / width ) * 360 / M_PI );
	VectorCopy( origin, rd.vieworg );
	VectorCopy( forward, rd.viewaxis[0] );
	VectorCopy( left, rd.viewaxis[1] );
	CrossProduct( forward, left, rd.viewaxis[2] );
	return rd;
}

// `ri` as the scene leaves it for the leaf marking and the walk, with an empty draw list.
inline void SetUpWorldView( const refdef_t &rd, unsigned int params = 0 ) {
	ri.refdef = rd;
	ri.params = PASS_SKYDRAWN | params;
	ri.clipFlags = 15;
	ri.farClip = 0;
	ri.meshlist = r_currentlist = &r_worldlist;
	ri.currententity = r_worldent;
	R_ClearMeshList( ri.meshlist );
	VectorCopy( rd.vieworg, ri.pvsOrigin );
	R_SetupFrame();
	R_SetupViewMatrices();
	R_SetupFrustum();
	c_brush_polys = c_world_leafs = c_world_verts = c_world_tris = c_world_vbos = 0;
}

} // namespace testsupport
