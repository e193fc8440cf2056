// The built-in palette of version-29 maps, used when a map ships no gfx/palette.lmp: sixteen
// rows of sixteen shades, each row an even ramp towards one tint, with the entries that maps of
// that family rely on (black, white, the first dark shades, the full-bright red) in place.
#include <array>

#include "ref_gl/r_local.h"

namespace {

// Tints of the sixteen rows, in 0..255 per channel.
constexpr uint8_t rowTints[16][3] = {
	{ 255, 255, 255 }, { 255, 187, 119 }, { 180, 180, 255 }, { 120, 255, 120 },
	{ 255, 90, 90 }, { 255, 200, 120 }, { 200, 140, 80 }, { 255, 255, 140 },
	{ 140, 200, 255 }, { 255, 140, 220 }, { 150, 255, 220 }, { 220, 170, 255 },
	{ 200, 220, 200 }, { 160, 120, 80 }, { 255, 170, 60 }, { 255, 230, 120 },
};

constexpr std::array<uint8_t, 768> MakePalette() {
	std::array<uint8_t, 768> p = {};
	for( int row = 0; row < 16; row++ ) {
		for( int j = 0; j < 16; j++ ) {
			const int shade = j * 235 / 15;
			for( int c = 0; c < 3; c++ )
				p[( row * 16 + j ) * 3 + c] = (uint8_t)( shade * rowTints[row][c] / 255 );
		}
	}
	auto set = [&p]( int i, uint8_t r, uint8_t g, uint8_t b ) {
		p[i * 3] = r;
		p[i * 3 + 1] = g;
		p[i * 3 + 2] = b;
	};
	set( 0, 0, 0, 0 );
	set( 1, 15, 15, 15 );
	set( 2, 31, 31, 31 );
	set( 15, 235, 235, 235 );
	set( 16, 15, 11, 7 );
	set( 224, 43, 0, 0 );
	set( 254, 255, 255, 255 );
	set( 255, 159, 91, 83 );
	return p;
}

constexpr std::array<uint8_t, 768> builtinPalette = MakePalette();

}  // namespace

const uint8_t *const r_builtinQ1Palette = builtinPalette.data();
