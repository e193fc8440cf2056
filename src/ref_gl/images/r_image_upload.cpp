// Texture upload: the uploaded size, internal format, filters and wrap of 2D, cube-map and 3D
// textures, the CPU resampling and mip chain, and the pixel transforms used while images are made.
#include <cmath>

#include "ref_gl/r_local.h"

// Shifts the r_picmip or r_skymip cvar gives; a shift of 32 or more would be undefined.
static int R_PicmipShift( int flags ) {
	if( flags & IT_NOPICMIP )
		return 0;
	const cvar_t *var = ( flags & IT_SKY ) ? r_skymip : r_picmip;
	return var ? std::clamp( var->integer, 0, 31 ) : 0;
}

// Rounds up and leaves exact powers alone: 300 gives 512, 256 stays 256, and 0 or less gives 1.
// The 1 << 30 limit ends the loop before the shift could overflow an int.
static int R_PowerOfTwoAbove( int size ) {
	int p = 1;
	while( p < size && p < ( 1 << 30 ) )
		p <<= 1;
	return p;
}

int R_TextureFormat( int samples, bool noCompress ) {
	// Compression takes precedence over r_texturebits. Any sample count other than 3 gets a format
	// with alpha.
	if( glConfig.ext.texture_compression && !noCompress )
		return samples == 3 ? GL_COMPRESSED_RGB_ARB : GL_COMPRESSED_RGBA_ARB;
	const int bits = r_texturebits ? r_texturebits->integer : 0;
	if( bits == 16 )
		return samples == 3 ? GL_RGB5 : GL_RGBA4;
	if( bits == 32 )
		return samples == 3 ? GL_RGB8 : GL_RGBA8;
	// Any other bit depth leaves the precision to the driver by naming an unsized format.
	return samples == 3 ? GL_RGB : GL_RGBA;
}

// The filters and anisotropy of a non-depth image on `target`.
static void R_SetTextureFilters( GLenum target, int flags ) {
	// The order of the tests decides when flags are combined: IT_NOFILTERING wins over IT_DEPTH,
	// which wins over IT_NOMIPMAP.
	if( flags & IT_NOFILTERING ) {
		qglTexParameteri( target, GL_TEXTURE_MIN_FILTER, GL_NEAREST );
		qglTexParameteri( target, GL_TEXTURE_MAG_FILTER, GL_NEAREST );
	} else if( flags & IT_DEPTH ) {
		qglTexParameteri( target, GL_TEXTURE_MIN_FILTER, gl_filter_depth );
		qglTexParameteri( target, GL_TEXTURE_MAG_FILTER, gl_filter_depth );
		if( glConfig.ext.texture_filter_anisotropic )
			qglTexParameteri( target, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1 );
	} else if( flags & IT_NOMIPMAP ) {
		// The magnification filter serves for both, because a minification filter that reads
		// mipmaps would make a texture with only level 0 incomplete.
		qglTexParameteri( target, GL_TEXTURE_MIN_FILTER, gl_filter_max );
		qglTexParameteri( target, GL_TEXTURE_MAG_FILTER, gl_filter_max );
		if( glConfig.ext.texture_filter_anisotropic )
			qglTexParameteri( target, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1 );
	} else {
		qglTexParameteri( target, GL_TEXTURE_MIN_FILTER, gl_filter_min );
		qglTexParameteri( target, GL_TEXTURE_MAG_FILTER, gl_filter_max );
		if( glConfig.ext.texture_filter_anisotropic )
			qglTexParameteri( target, GL_TEXTURE_MAX_ANISOTROPY_EXT, gl_anisotropic_filter );
	}
}

static void R_SetTextureWrap( GLenum target, int flags, bool withR ) {
	const int wrap = ( flags & IT_CLAMP ) ? ( glConfig.ext.texture_edge_clamp ? GL_CLAMP_TO_EDGE : GL_CLAMP ) : GL_REPEAT;
	qglTexParameteri( target, GL_TEXTURE_WRAP_S, wrap );
	qglTexParameteri( target, GL_TEXTURE_WRAP_T, wrap );
	if( withR )
		qglTexParameteri( target, GL_TEXTURE_WRAP_R, wrap );
}

static void R_UploadLevel( GLenum target, int level, int internal, int w, int h, GLenum format,
	const uint8_t *pixels, bool subImage ) {
	// A sub-image update replaces pixels in a level that must already exist and be at least this
	// large; the internal format is then ignored.
	if( subImage )
		qglTexSubImage2D( target, level, 0, 0, w, h, format, GL_UNSIGNED_BYTE, pixels );
	else
		qglTexImage2D( target, level, internal, w, h, 0, format, GL_UNSIGNED_BYTE, pixels );
}

// Takes one pixel pointer per face, so six for a cube map and one otherwise. inSamples describes
// the bytes in memory, while *samples selects the stored format and is overwritten for luminance
// images.
void R_Upload32( uint8_t **data, int width, int height, int flags, int *upload_width, int *upload_height,
	int *samples, int inSamples, bool subImage ) {
	assert( samples );

	int scaledWidth, scaledHeight;
	// Sizes that are not powers of two are kept only for images without mipmaps. With mipmaps, a
	// 300x200 image becomes 512x256, and a picmip shift of 1 then makes it 256x128.
	if( glConfig.ext.texture_non_power_of_two && ( flags & IT_NOMIPMAP ) ) {
		scaledWidth = width;
		scaledHeight = height;
	} else {
		scaledWidth = R_PowerOfTwoAbove( width );
		scaledHeight = R_PowerOfTwoAbove( height );
	}
	const int shift = R_PicmipShift( flags );
	scaledWidth >>= shift;
	scaledHeight >>= shift;

	int numFaces = 1;
	GLenum target = GL_TEXTURE_2D, faceTarget = GL_TEXTURE_2D;
	int maxSize = glConfig.maxTextureSize;
	if( flags & IT_CUBEMAP ) {
		numFaces = 6;
		target = GL_TEXTURE_CUBE_MAP_ARB;
		faceTarget = GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB;
		maxSize = glConfig.maxTextureCubemapSize;
	}
	maxSize = std::max( maxSize, 1 );
	// The shift can bring a side down to 0 (4 >> 3), so the lower bound of 1 matters as much as
	// the hardware limit.
	scaledWidth = std::clamp( scaledWidth, 1, maxSize );
	scaledHeight = std::clamp( scaledHeight, 1, maxSize );

	if( upload_width )
		*upload_width = scaledWidth;
	if( upload_height )
		*upload_height = scaledHeight;
	if( flags & IT_LUMINANCE )
		*samples = 1;

	int internal;
	GLenum format;
	if( flags & IT_DEPTH ) {
		internal = GL_DEPTH_COMPONENT;
		format = GL_DEPTH_COMPONENT;
	} else if( flags & IT_LUMINANCE ) {
		internal = GL_LUMINANCE;
		format = GL_LUMINANCE;
	} else {
		internal = R_TextureFormat( *samples, ( flags & IT_NOCOMPRESS ) != 0 );
		// The format must match the bytes in data, hence inSamples here and *samples for the
		// internal format above.
		if( inSamples == 4 )
			format = ( flags & IT_BGRA ) ? GL_BGRA_EXT : GL_RGBA;
		else
			format = ( flags & IT_BGRA ) ? GL_BGR_EXT : GL_RGB;
	}

	R_SetTextureFilters( target, flags );
	R_SetTextureWrap( target, flags, false );

	// With no resizing and no mip chain the caller's pixels go up directly. A null face pointer
	// makes glTexImage2D reserve the level with undefined contents.
	if( scaledWidth == width && scaledHeight == height && ( flags & IT_NOMIPMAP ) ) {
		for( int f = 0; f < numFaces; f++ )
			R_UploadLevel( faceTarget + f, 0, internal, scaledWidth, scaledHeight, format, data[f], subImage );
		return;
	}

	// Sized for level 0, so the smaller levels built in place fit too. The faces reuse it one
	// after another.
	uint8_t *scaled = _R_PrepareImageBuffer( 6, (size_t)scaledWidth * scaledHeight * inSamples );
	for( int f = 0; f < numFaces; f++ ) {
		int w = scaledWidth, h = scaledHeight;
		// A face without pixels gets only its level 0 storage; there is nothing to resample or
		// reduce.
		if( !data[f] ) {
			R_UploadLevel( faceTarget + f, 0, internal, w, h, format, nullptr, subImage );
			continue;
		}
		// Needed even when the sizes match, where it is a plain copy: R_MipMap overwrites its
		// input, which must not be the caller's image.
		R_ResampleTexture( data[f], width, height, scaled, w, h, inSamples );
		R_UploadLevel( faceTarget + f, 0, internal, w, h, format, scaled, subImage );
		if( flags & IT_NOMIPMAP )
			continue;
		// Runs until both sides are 1: 8x2 is followed by 4x1, 2x1 and 1x1. R_MipMap needs the
		// size of the level it reads, so w and h are halved after the call.
		for( int level = 1; w > 1 || h > 1; level++ ) {
			R_MipMap( scaled, w, h, inSamples );
			w = std::max( w >> 1, 1 );
			h = std::max( h >> 1, 1 );
			R_UploadLevel( faceTarget + f, level, internal, w, h, format, scaled, subImage );
		}
	}
}

static bool R_IsPowerOfTwo( int v ) {
	// v & (v - 1) clears the lowest set bit, which leaves 0 only for a power of two: 64 & 63 is 0,
	// but 96 & 95 is 64. The v > 0 test excludes zero and negative sizes.
	return v > 0 && !( v & ( v - 1 ) );
}

// Uploads level 0 of a volume exactly as given, from data[0] alone. Nothing is resampled, so the
// dimensions must be powers of two within the 3D limit, and the reported size equals the input
// size.
void R_Upload32_3D_Fast( uint8_t **data, int width, int height, int depth, int flags, int *upload_width,
	int *upload_height, int *upload_depth, int *samples, bool subImage ) {
	assert( samples );
	assert( ( flags & ( IT_NOMIPMAP | IT_NOPICMIP ) ) );

	if( !R_IsPowerOfTwo( width ) || !R_IsPowerOfTwo( height ) || !R_IsPowerOfTwo( depth ) )
		Com_Error( ERR_DROP, "R_Upload32_3D: bad texture dimensions (not a power of 2)" );
	const int maxSize = glConfig.maxTextureSize3D;
	if( width > maxSize || height > maxSize || depth > maxSize )
		Com_Error( ERR_DROP, "R_Upload32_3D: texture is too large (resizing is not supported)" );

	if( upload_width )
		*upload_width = width;
	if( upload_height )
		*upload_height = height;
	if( upload_depth )
		*upload_depth = depth;

	int internal;
	GLenum format;
	if( flags & IT_LUMINANCE ) {
		internal = GL_LUMINANCE;
		format = GL_LUMINANCE;
	} else {
		internal = R_TextureFormat( *samples, ( flags & IT_NOCOMPRESS ) != 0 );
		if( *samples == 4 )
			format = ( flags & IT_BGRA ) ? GL_BGRA_EXT : GL_RGBA;
		else
			format = ( flags & IT_BGRA ) ? GL_BGR_EXT : GL_RGB;
	}

	// IT_DEPTH is masked out so that a volume gets the ordinary colour filters; the format choice
	// above has no depth case either.
	R_SetTextureFilters( GL_TEXTURE_3D, flags & ~IT_DEPTH );
	R_SetTextureWrap( GL_TEXTURE_3D, flags, true );

	if( subImage )
		qglTexSubImage3D( GL_TEXTURE_3D, 0, 0, 0, 0, width, height, depth, format, GL_UNSIGNED_BYTE, data[0] );
	else
		qglTexImage3D( GL_TEXTURE_3D, 0, internal, width, height, depth, 0, format, GL_UNSIGNED_BYTE, data[0] );
}

// Each output pixel is the average of four input pixels, taken a quarter and three quarters of the
// way across its footprint in both directions.
void R_ResampleTexture( const uint8_t *in, int inwidth, int inheight, uint8_t *out, int outwidth, int outheight,
	int samples ) {
	if( inwidth == outwidth && inheight == outheight ) {
		memcpy( out, in, (size_t)inwidth * inheight * samples );
		return;
	}

	// One allocation holds both column tables. R_Upload32 passes buffer 6 as the output, so the
	// tables ask for a different number.
	unsigned *p1 = (unsigned *)_R_PrepareImageBuffer( 7, (size_t)outwidth * sizeof( unsigned ) * 2 );
	unsigned *p2 = p1 + outwidth;
	// Steps in 16.16 fixed point, so inwidth has to stay below 65536. For 4 columns to 2 the step
	// is 0x20000: p1 starts at 0x8000 and picks columns 0 and 2, p2 starts at 0x18000 and picks 1
	// and 3.
	const unsigned fracstep = (unsigned)inwidth * 0x10000u / (unsigned)outwidth;
	unsigned frac = fracstep >> 2;
	for( int i = 0; i < outwidth; i++ ) {
		p1[i] = samples * ( frac >> 16 );
		frac += fracstep;
	}
	frac = 3 * ( fracstep >> 2 );
	for( int i = 0; i < outwidth; i++ ) {
		p2[i] = samples * ( frac >> 16 );
		frac += fracstep;
	}

	const size_t inRow = (size_t)inwidth * samples;
	for( int i = 0; i < outheight; i++, out += (size_t)outwidth * samples ) {
		// Rows use the same quarter points: with 4 rows to 2, output row 1 reads rows 2 (2.5 cut
		// down) and 3 (3.5 cut down).
		const uint8_t *inrow = in + inRow * (size_t)( ( i + 0.25 ) * inheight / outheight );
		const uint8_t *inrow2 = in + inRow * (size_t)( ( i + 0.75 ) * inheight / outheight );
		for( int j = 0; j < outwidth; j++ ) {
			const uint8_t *pix1 = inrow + p1[j], *pix2 = inrow + p2[j];
			const uint8_t *pix3 = inrow2 + p1[j], *pix4 = inrow2 + p2[j];
			uint8_t *o = out + (size_t)j * samples;
			for( int k = 0; k < samples; k++ )
				o[k] = (uint8_t)( ( pix1[k] + pix2[k] + pix3[k] + pix4[k] ) >> 2 );
		}
	}
}

// A level whose one side is already 1 is averaged in pairs along the other side.
void R_MipMap( uint8_t *in, int width, int height, int samples ) {
	// Works in place: the output is packed from the start of the buffer and never overtakes the
	// pixels still to be read. An odd side loses its last row or column, so a width of 5 gives 2
	// pixels from columns 0 to 3.
	const int outWidth = std::max( width >> 1, 1 ), outHeight = std::max( height >> 1, 1 );
	const size_t rowBytes = (size_t)width * samples;
	uint8_t *out = in;
	for( int y = 0; y < outHeight; y++ ) {
		const uint8_t *row0 = in + rowBytes * (size_t)( height > 1 ? 2 * y : y );
		const uint8_t *row1 = height > 1 ? row0 + rowBytes : row0;
		for( int x = 0; x < outWidth; x++ ) {
			const size_t c0 = (size_t)( width > 1 ? 2 * x : x ) * samples;
			const size_t c1 = width > 1 ? c0 + samples : c0;
			for( int k = 0; k < samples; k++ )
				*out++ = (uint8_t)( ( row0[c0 + k] + row0[c1 + k] + row1[c0 + k] + row1[c1 + k] ) >> 2 );
		}
	}
}

void R_CutImage( const uint8_t *in, int inwidth, int inheight, uint8_t *out, int x, int y, int w, int h, int samples ) {
	// The rectangle is clipped at the right and bottom edges only, so x and y must not be
	// negative. Output rows are packed at the clipped width: 64 columns asked for at x 224 of a
	// 256-wide image give rows of 32.
	const int rows = std::min( h, inheight - y ), cols = std::min( w, inwidth - x );
	if( rows <= 0 || cols <= 0 )
		return;
	for( int r = 0; r < rows; r++ ) {
		memcpy( out, in + ( (size_t)( y + r ) * inwidth + x ) * samples, (size_t)cols * samples );
		out += (size_t)cols * samples;
	}
}

void R_FlipTexture( const uint8_t *in, uint8_t *out, int width, int height, int samples, bool flipx, bool flipy,
	bool flipdiagonal ) {
	// Maps a position to the mirrored source pixel. As pixels are read in mirrored order while out
	// is being filled, the two buffers must not overlap.
	auto source = [&]( int col, int row ) {
		const int x = flipx ? width - 1 - col : col;
		const int y = flipy ? height - 1 - row : row;
		return in + ( (size_t)y * width + x ) * samples;
	};
	if( !flipdiagonal ) {
		for( int row = 0; row < height; row++ )
			for( int col = 0; col < width; col++, out += samples )
				memcpy( out, source( col, row ), samples );
		return;
	}
	// Walking columns on the outside transposes the image: a 4x2 input is written as 4 rows of 2
	// pixels, so the caller has to swap width and height.
	for( int col = 0; col < width; col++ )
		for( int row = 0; row < height; row++, out += samples )
			memcpy( out, source( col, row ), samples );
}

// Needs at least 3 samples per pixel. A second call restores the original order.
void R_SwapBlueRed( uint8_t *data, int width, int height, int samples ) {
	const size_t count = (size_t)width * height;
	for( size_t i = 0; i < count; i++, data += samples )
		std::swap( data[0], data[2] );
}

// Writes 4 bytes per pixel whatever the input has, and returns that count. The input needs at
// least 3 samples, since the height is the sum of the first three. A bumpScale of 0 counts as 1.
int R_HeightmapToNormalmap( const uint8_t *in, uint8_t *out, int width, int height, float bumpScale, int samples ) {
	if( !bumpScale )
		bumpScale = 1.0f;
	const float cvarScale = r_lighting_bumpscale ? r_lighting_bumpscale->value : 8.0f;
	bumpScale *= std::max( cvarScale, 0.0f );

	const size_t count = (size_t)width * height;
	memset( out, 255, count * 4 );
	// A scale of 0 or below makes the height map flat; the normal then points straight up.
	const bool flat = !( bumpScale > 0.0f );
	// 765 is 3 * 255, the largest possible sum. Dividing z by the scale has the same effect, after
	// normalising, as multiplying the height differences by it; a scale of 8 gives about 95.6.
	const float z = flat ? 1.0f : (float)( 765.0 / bumpScale );

	auto sum = [&]( int x, int y ) {
		const uint8_t *p = in + ( (size_t)y * width + x ) * samples;
		return (int)p[0] + p[1] + p[2];
	};
	for( int y = 0; y < height; y++ ) {
		for( int x = 0; x < width; x++, out += 4 ) {
			const int c = sum( x, y );
			float v[3] = { 0.0f, 0.0f, 1.0f };
			if( !flat ) {
				// The neighbour past the last column or row is the first one, so the slopes stay
				// continuous when the texture repeats.
				v[0] = (float)( c - sum( x + 1 < width ? x + 1 : 0, y ) );
				v[1] = (float)( sum( x, y + 1 < height ? y + 1 : 0 ) - c );
				v[2] = z;
				const float len = std::sqrt( v[0] * v[0] + v[1] * v[1] + v[2] * v[2] );
				for( float &f : v )
					f /= len;
			}
			// Maps -1..1 to 0..255, cutting off the fraction: an upright normal becomes 127, 127,
			// 255. Alpha keeps the average height.
			out[0] = (uint8_t)(int)( ( v[0] + 1 ) * 127.5f );
			out[1] = (uint8_t)(int)( ( v[1] + 1 ) * 127.5f );
			out[2] = (uint8_t)(int)( ( v[2] + 1 ) * 127.5f );
			out[3] = (uint8_t)( c / 3 );
		}
	}
	return 4;
}
