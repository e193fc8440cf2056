// One raw deflate stream (a pack entry's data: no zlib header, no trailer) inflated piece by
// piece, for the pack reader and for readers of a raw file on other threads. It inflates about
// twice as fast as zlib, which matters where every title of a map pack is read at start.
#pragma once

#include <cstdint>

#include <isa-l/igzip_lib.h>

// Plain memory (about 90 KB), no allocation and no pointer into itself: it may live in a pool
// block or on any thread's stack, and be copied only before FS_InflateStart.
struct fs_inflate_t {
	inflate_state state;
};

enum fs_inflate_result_t {
	FS_INFLATE_MORE,   // the output is full, or the input is used up: go on
	FS_INFLATE_END,    // the stream's last block is out
	FS_INFLATE_FAULT   // the data is no deflate stream, or it was cut short
};

// A new stream, with no input yet.
void FS_InflateStart( fs_inflate_t *inflater );
// The next piece of the stream; it must stay in place until the inflater has used it.
void FS_InflateInput( fs_inflate_t *inflater, const uint8_t *data, uint32_t length );
uint32_t FS_InflateInputLeft( const fs_inflate_t *inflater );
// Fills out with up to length bytes of what follows in the stream; *written tells how many. A
// call with room for output that takes no input and gives no output is a fault: the stream
// needs more than it was given, so feed what is left before calling again.
fs_inflate_result_t FS_Inflate( fs_inflate_t *inflater, uint8_t *out, uint32_t length, uint32_t *written );
