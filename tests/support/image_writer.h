// Writers of the texture file formats the renderer reads, for fixtures built in the tests:
// TGA of every supported type, PCX with its palette, .wal, JPEG and PNG through the libraries'
// own encoders. Pixels are given top row first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

typedef std::vector<uint8_t> Bytes;

struct TgaPicture {
	int type = 2;             // 1, 2, 3, 9, 10 or 11
	int bits = 24;            // pixel size of types 2 and 10 (24 or 32)
	int colormapBits = 24;    // entry size of types 1 and 9 (24 or 32)
	bool topDown = false;     // descriptor bit 0x20; bottom-up rows otherwise
	int width = 0, height = 0;
	// types 2, 10: RGB(A) per pixel; types 1, 9: indices; types 3, 11: grey bytes
	Bytes pixels;
	Bytes colormap;           // types 1, 9: 256 entries of RGB(A)
};
Bytes WriteTga( const TgaPicture &picture );

// 8-bit run-length coded PCX; palette of 256 RGB entries.
Bytes WritePcx( int width, int height, const Bytes &indices, const Bytes &palette );

// A .wal texture with its mip level 0 (the other levels are not read).
Bytes WriteWal( int width, int height, const Bytes &indices );

// components 1 (grey), 3 (RGB) or 4 (CMYK); quality 100.
Bytes WriteJpeg( int width, int height, int components, const Bytes &pixels );

struct PngPicture {
	int width = 0, height = 0;
	int colorType = 2;        // PNG_COLOR_TYPE_*: 0 grey, 2 RGB, 3 palette, 4 grey-alpha, 6 RGBA
	int bitDepth = 8;         // 16: every channel's byte is written twice (high and low)
	Bytes pixels;             // channels of the colour type, 8 bits each
	Bytes palette;            // colour type 3: RGB entries
	Bytes transparency;       // tRNS chunk: alphas of palette entries; empty for none
};
Bytes WritePng( const PngPicture &picture );

std::string AsString( const Bytes &bytes );

}  // namespace testsupport
