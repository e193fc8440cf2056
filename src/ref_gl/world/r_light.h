// Dynamic lights, coronas and the light at a point, beyond what the back end and the world
// walk declare.
#pragma once

#include <cstdint>

// The distance field of a corona's shader key for its distance d past the light's radius:
// 0x4000 - d clamped to 1..0x3fff, so nearer coronas sort later.
uint32_t R_CoronaDistanceKey( float d );
