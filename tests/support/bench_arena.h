// The renderer's benchmark arena (mapwriter::BenchArenaMap): the shader script and the images
// that go with it, and the fixed path of views through it. The benchmark and the test of its
// pictures draw the same path.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "support/image_writer.h"

namespace testsupport {

// The arena's shaders: every name the map uses, in the map's shader order.
const std::vector<std::string> &ArenaShaderNames();
// The script of those shaders ("scripts/arena.shader").
std::string ArenaShaderScript();
// The images the script names: paths under the game folder and their TGA files.
std::vector<std::pair<std::string, Bytes>> ArenaTextureFiles();

// A view of the path: the eye and the unit direction it looks along (level).
struct ArenaView {
	std::array<float, 3> origin, forward;
};
// count views spread evenly along the path: along the rows of rooms through their corridors,
// one row after the other, looking ahead with a slow sway to either side.
std::vector<ArenaView> ArenaPath( int count );

}  // namespace testsupport
