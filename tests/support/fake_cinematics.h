// A cinematics module for tests behind the client's wrappers: videos by name, each a list of
// solid-coloured RGBA frames handed out one per due frame.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace fakecin {

struct Frame {
	int width, height;
	uint8_t r, g, b;
};

// Installs the module; videos named here open (names compared without case), others do not.
void Install( const std::map<std::string, std::vector<Frame>> &videos );
// Back to no module.
void Remove();

int Opens();              // videos opened so far
int OpenNow();            // videos open at the moment
// Makes the next frame of every open video due at the next NeedNextFrame.
void Advance();

}  // namespace fakecin
