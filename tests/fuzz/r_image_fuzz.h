// What the image readers' fuzz targets share: the texture pool and scratch buffers the readers
// decode into, and a walk over every decoded pixel by the transforms that loading applies next.
#pragma once

#include <cstdint>
#include <vector>

#include "ref_gl/r_local.h"

inline int R_FuzzDecode( imageDecoder_t decode, const uint8_t *data, size_t size ) {
	if( !r_texturesPool ) {
		if( !zoneMemPool )
			Memory_Init();
		r_texturesPool = Mem_AllocPool( nullptr, "Textures" );
	}
	// an exact copy, so that a read past the input is a read past an allocation
	std::vector<uint8_t> bytes( data, data + size );
	uint8_t *pic = nullptr;
	int width = 0, height = 0, flags = 0;
	const int samples = decode( "fuzz/image", bytes.data(), bytes.size(), nullptr, 0, &pic, &width, &height, &flags, 0 );
	if( !samples || !pic )
		return 0;
	R_SwapBlueRed( pic, width, height, samples );
	uint8_t *small = _R_PrepareImageBuffer( 6, 16 * 16 * (size_t)samples );
	R_ResampleTexture( pic, width, height, small, 16, 16, samples );
	if( samples >= 3 ) {
		uint8_t *normals = _R_PrepareImageBuffer( 9, (size_t)width * height * 4 );
		R_HeightmapToNormalmap( pic, normals, width, height, 1.0f, samples );
	}
	return 0;
}
