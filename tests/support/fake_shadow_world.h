// What the shadows ask of the models, the world trace and the lights, answered by a test: the
// shadow tests are linked with those entries wrapped (tests/CMakeLists.txt).
#pragma once

#include <functional>
#include <vector>

#include "ref_gl/scene/r_scene.h"

namespace fakeshadow {

// Model bounds are the model's own mins and maxs (an entity without a model has an empty box).
// The world is one horizontal floor at groundZ when hasGround; the light comes from lightDir
// with ambient colour ambient.
struct World {
	bool hasGround = false;
	float groundZ = 0;
	vec3_t lightDir = { 0, 0, 1 };
	vec3_t ambient = { 0, 0, 0 };
	int traces = 0;        // R_TraceLine calls
	int lightQueries = 0;  // R_LightForOrigin calls
	// R_DrawWorld of every view runs this (it may add buffers and mark receivers).
	std::function<void()> drawWorld;
	// A kind-0 buffer of info key k draws meshes[|k| - 1] in its entity's frame.
	std::vector<const mesh_t *> meshes;
	// The model drawing of a test model: every model entity is visible, casts into the shadow
	// groups, and adds meshes[entityMesh] with entityShader (and its planar shadow when asked).
	int entityMesh = -1;
	shader_s *entityShader = nullptr;
};

World &Get();
void Reset();

} // namespace fakeshadow
