// A stand-in for the image lookups and the cinematics that the shader code calls: images exist
// for the names a test adds, every lookup is recorded; the built-in textures stay the registry's.
// A test program links it with the linker's --wrap of the functions it stands in for (see
// tests/CMakeLists.txt); touches and frees of the registry's own images go on to the registry.
#pragma once

#include <string>
#include <vector>

#include "ref_gl/shaders/r_shader.h"

namespace fakeimages {

struct Lookup {
	std::string name;   // as asked, with the suffix appended
	int flags;
	float bumpScale;
	bool found;
};

// Forgets every image, lookup and video.
void Reset();
// Makes name (cleaned as the registry cleans it, suffix included) findable; its size is 32 x 16.
image_t *Add( const std::string &name, int flags = 0 );
// Videos that R_StartCinematic can open.
void AddVideo( const std::string &name );

const std::vector<Lookup> &Lookups();
// The lookups whose name is this one.
std::vector<Lookup> LookupsOf( const std::string &name );
const std::vector<std::string> &Freed();     // names of images given to R_FreeImage
const std::vector<std::string> &Touched();   // names of images given to R_TouchImage
const std::vector<int> &FreedCinematics();
const std::vector<int> &TouchedCinematics();

}  // namespace fakeimages
