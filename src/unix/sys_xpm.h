// Window icons given as XPM text: the strings of an XPM source (without their quotes) turned
// into the array a window system takes, the height and width followed by 0xAARRGGBB pixels.
// Nothing installs an icon yet; a window layer that sets one from such data calls this.
#pragma once

#include <cstddef>

// Icons larger than this, or with a colour table larger than this many symbol characters, are
// refused: no icon needs them, and the sizes must not overflow the allocation.
constexpr size_t XPM_MAX_PIXELS = 1u << 22;
constexpr size_t XPM_MAX_TOKEN_CHARS = 31;

// The array (element 0 the height, 1 the width, then width x height pixels row by row, 0 for a
// transparent or unknown colour), allocated from the zone pool and freed by the caller with
// Mem_Free; null when the header is missing or refused.
int *parse_xpm_icon( int num_xpm_elements, const char *const *xpm_data );
