// The shipped maps' textures (basezvr/textures/ardvex/), as patterns of texels: the fixture tool
// writes them and the world's GL tests expect their colour ranges under the maps' lightmaps.
#pragma once

#include <algorithm>
#include <cstdint>

#include "support/image_writer.h"

namespace testsupport {

struct Texel {
	uint8_t r, g, b;
};

constexpr int kShippedTextureSize = 64;

// A small fixed hash of a cell, for a little variation between bricks and tiles.
inline int CellShade( int cx, int cy, int spread ) {
	const uint32_t h = ( (uint32_t)cx * 73856093u ) ^ ( (uint32_t)cy * 19349663u );
	return (int)( ( h >> 7 ) % (uint32_t)( 2 * spread + 1 ) ) - spread;
}

inline Texel Shaded( Texel t, int d ) {
	auto c = []( int v ) { return (uint8_t)std::clamp( v, 0, 255 ); };
	return { c( t.r + d ), c( t.g + d ), c( t.b + d ) };
}

// Sandstone bricks of 32 x 16 in a running bond, with mortar joints of 2 texels.
inline Texel ShippedWallTexel( int x, int y ) {
	const int row = y / 16, bx = x + ( row & 1 ) * 16;
	if( y % 16 < 2 || bx % 32 < 2 )
		return { 96, 88, 80 };
	return Shaded( { 179, 158, 128 }, CellShade( bx / 32, row, 6 ) );
}

// Blue-grey tiles of 32 x 32 in a checker, with dark seams of 1 texel.
inline Texel ShippedFloorTexel( int x, int y ) {
	if( x % 32 == 0 || y % 32 == 0 )
		return { 70, 76, 84 };
	const Texel tile = ( ( x / 32 + y / 32 ) & 1 ) ? Texel{ 104, 116, 130 } : Texel{ 128, 140, 153 };
	return Shaded( tile, CellShade( x / 32, y / 32, 4 ) );
}

// A warm round glow on black, for additive light panels.
inline Texel ShippedGlowTexel( int x, int y ) {
	const float dx = x - 31.5f, dy = y - 31.5f;
	const float f = std::clamp( 1.0f - ( dx * dx + dy * dy ) / ( 32.0f * 32.0f ), 0.0f, 1.0f );
	return { (uint8_t)( 255 * f ), (uint8_t)( 230 * f ), (uint8_t)( 160 * f ) };
}

// Steel plates of 32 x 32 with a lighter top-left edge, a dark seam and a rivet in each corner.
inline Texel ShippedMetalTexel( int x, int y ) {
	const int px = x % 32, py = y % 32;
	if( px == 0 || py == 0 )
		return { 40, 42, 46 };
	if( px == 1 || py == 1 )
		return { 130, 134, 140 };
	const int rx = px < 16 ? px - 4 : px - 28, ry = py < 16 ? py - 4 : py - 28;
	if( rx * rx + ry * ry <= 2 )
		return { 150, 152, 158 };
	return Shaded( { 92, 96, 104 }, CellShade( x / 32, y / 32, 5 ) + ( ( px * 7 + py * 3 ) % 5 ) - 2 );
}

// Yellow and black stripes across the diagonal, for the jump pad.
inline Texel ShippedHazardTexel( int x, int y ) {
	return ( ( x + y ) / 16 ) & 1 ? Texel{ 30, 30, 32 } : Texel{ 230, 186, 40 };
}

// The shipped textures below the base folder and their files: 24-bit TGA, top row first.
struct ShippedTexture {
	const char *path;
	Texel ( *texel )( int x, int y );
};
inline const ShippedTexture kShippedTextures[] = {
	{ "textures/ardvex/floor.tga", ShippedFloorTexel },
	{ "textures/ardvex/wall.tga", ShippedWallTexel },
	{ "textures/ardvex/glow.tga", ShippedGlowTexel },
	{ "textures/ardvex/metal.tga", ShippedMetalTexel },
	{ "textures/ardvex/hazard.tga", ShippedHazardTexel },
};
inline Bytes ShippedTextureFile( const ShippedTexture &texture ) {
	TgaPicture p;
	p.width = p.height = kShippedTextureSize;
	p.topDown = true;
	for( int y = 0; y < p.height; y++ )
		for( int x = 0; x < p.width; x++ ) {
			const Texel t = texture.texel( x, y );
			p.pixels.insert( p.pixels.end(), { t.r, t.g, t.b } );
		}
	return WriteTga( p );
}

// The smallest and largest value of each channel over a texture.
struct TexelRange {
	Texel lo, hi;
};
template <typename TexelOf> TexelRange RangeOf( TexelOf texel ) {
	TexelRange r{ { 255, 255, 255 }, { 0, 0, 0 } };
	for( int y = 0; y < kShippedTextureSize; y++ )
		for( int x = 0; x < kShippedTextureSize; x++ ) {
			const Texel t = texel( x, y );
			r.lo = { std::min( r.lo.r, t.r ), std::min( r.lo.g, t.g ), std::min( r.lo.b, t.b ) };
			r.hi = { std::max( r.hi.r, t.r ), std::max( r.hi.g, t.g ), std::max( r.hi.b, t.b ) };
		}
	return r;
}

} // namespace testsupport
