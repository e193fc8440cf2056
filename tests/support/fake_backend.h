// A recording back end: the draw-list, scene and 2D tests are linked with the back end's
// entries wrapped (tests/CMakeLists.txt), so every push and render lands here instead.
#pragma once

#include <vector>

#include "ref_gl/scene/r_scene.h"

namespace fakebackend {

struct Push {
	int numVerts, numElems;
	bool vbo;
	meshfeatures_t features;
	std::vector<float> xyz;     // x, y, z of each vertex
	std::vector<float> st;      // s, t of each vertex
	std::vector<uint8_t> color; // RGBA of each vertex (colour array 0)
	int entity;                 // the view's current entity when pushed
};

struct Render {
	meshbuffer_t mb;
	int pushes; // pushes since the render before
	int entity; // the view's current entity
	mat4x4_t objectMatrix;
	backend_bones_t bones;  // zeroes when none were handed over
};

std::vector<Push> &Pushes();
std::vector<Render> &Renders();
void Reset();

} // namespace fakebackend
