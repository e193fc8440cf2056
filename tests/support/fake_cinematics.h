// A cinematics module for tests behind the client's cinematics bridge: videos by name, each a
// list of solid-coloured RGBA frames handed out one per due frame. The test program links with
// the module loader wrapped (tests/CMakeLists.txt), so that the bridge binds this module as it
// binds libs/cin_x86_64.so.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace fakecin {

struct Frame {
	int width, height;
	uint8_t r, g, b;
	int aspectNumerator = 1, aspectDenominator = 1;
};

// Installs the module and binds it; videos named here open (names compared without case),
// others do not. Needs the memory pools running.
void Install( const std::map<std::string, std::vector<Frame>> &videos );
// Unbinds it: back to no module.
void Remove();

int Opens();              // videos opened so far
int OpenNow();            // videos open at the moment
// Makes the next frame of every open video due at the next NeedNextFrame; past the last frame
// the read answers the end of the file.
void Advance();

}  // namespace fakecin
