// The shipped player model's animations: the rows of its animation.cfg, by animation number, with
// the frame numbering that the lower and upper parts share.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

enum class AnimPart { Both, Lower, Upper };

struct PlayerAnimation {
	int number;            // 1..49, the shared animation numbering
	const char *name;
	AnimPart part;
	int first, last;       // frames, both included
	int looping;           // frames at the end that repeat; 0 none
	int fps;
};

// Every animation number 1..49 in order.
const std::vector<PlayerAnimation> &ShippedPlayerAnimations();
// Frames of lower.md3 and upper.md3.
int ShippedPlayerFrames();
// The text of animation.cfg.
std::string ShippedPlayerAnimationConfig();

}  // namespace testsupport
