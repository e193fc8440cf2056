// Readers of TGA, PCX and .wal texture files held in memory, the shared palette table and the
// conversion of 8-bit palette pictures. Image files are outside input: every read stays inside
// the file and every write inside the picture.
#include "ref_gl/r_local.h"

// Turns file bytes into tightly packed pixels. R_ReadImageFile loads a file, runs one decoder on
// it and releases the file; the decoders write into the image buffer chosen by side, leave *pic
// null until they succeed, and return the bytes per pixel or 0. Palette pictures go through one
// shared table of 256 colours, built by the first R_GetPalette call and kept until R_FreePalette.
// The PCX reader also leaves its palette in pcx_pal, which R_GetQ2Palette reads straight after
// loading.
uint8_t pcx_pal[768];
static uint32_t *r_8to24table;

static uint16_t R_LittleShort( const uint8_t *p ) {
	return (uint16_t)( p[0] | p[1] << 8 );
}

static uint32_t R_LittleLong( const uint8_t *p ) {
	return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static bool R_SideFits( uint32_t side ) {
	return side >= 1 && side <= MAX_IMAGE_SIDE;
}

int R_ReadImageFile( const char *name, imageDecoder_t decode, uint8_t **pic, int *width, int *height, int *flags,
	int side ) {
	*pic = nullptr;
	uint8_t stack[16384];
	void *data;
	const int len = FS_LoadFile( name, &data, stack, sizeof( stack ) );
	if( !data || len < 0 )
		return 0;
	// Decoders may use what the file leaves free in the stack buffer: a 5000-byte file leaves
	// 16384 - 5000 - 1 = 11383 bytes. A file held outside the stack buffer gives no spare room.
	uint8_t *spare = data == stack ? stack + len + 1 : nullptr;
	const size_t spareSize = spare ? sizeof( stack ) - (size_t)len - 1 : 0;
	// The decoder must not leave *pic pointing into data or spare, as both end with this function.
	const int samples = decode( name, (const uint8_t *)data, (size_t)len, spare, spareSize, pic, width, height,
		flags, side );
	if( data != stack )
		FS_FreeFile( data );
	return samples;
}

// ---- TGA ----

enum tgaPixels_t { TGA_COLORMAPPED, TGA_TRUECOLOR, TGA_GREY };

struct tgaDecode_t {
	tgaPixels_t kind;
	int inBytes;           // bytes of one stored value
	int outBytes;
	uint8_t colormap[256][4];
};

static void R_TGAPixel( const tgaDecode_t &tga, const uint8_t *in, uint8_t *out ) {
	switch( tga.kind ) {
	case TGA_COLORMAPPED: {
		// Swaps back to blue first, to match the IT_BGRA flag that R_DecodeTGA sets: file bytes
		// 10, 20, 30 are held as 30, 20, 10 and written as 10, 20, 30.
		const uint8_t *entry = tga.colormap[in[0]];
		out[0] = entry[2];
		out[1] = entry[1];
		out[2] = entry[0];
		if( tga.outBytes == 4 )
			out[3] = entry[3];
		break;
	}
	case TGA_TRUECOLOR:
		memcpy( out, in, tga.outBytes );
		break;
	case TGA_GREY:
		out[0] = out[1] = out[2] = in[0];
		break;
	}
}

// Decodes `total` pixels from data[pos..size); false when the file ends first.
static bool R_TGADecodePixels( const tgaDecode_t &tga, bool rle, const uint8_t *data, size_t size, size_t pos,
	uint8_t *out, size_t total ) {
	const size_t in = (size_t)tga.inBytes;
	if( !rle ) {
		// Dividing the bytes left avoids a product that could overflow; 10 bytes of 3-byte pixels
		// hold 3.
		if( pos > size || ( size - pos ) / in < total )
			return false;
		for( size_t i = 0; i < total; i++ )
			R_TGAPixel( tga, data + pos + i * in, out + i * tga.outBytes );
		return true;
	}
	size_t done = 0;
	while( done < total ) {
		if( pos >= size )
			return false;
		const uint8_t header = data[pos++];
		// The low seven bits hold the count less one: 0x83 repeats the next value 4 times, 0x03 is
		// followed by 4 separate values.
		const size_t count = ( header & 0x7F ) + 1u;
		// A packet may run past the last pixel; only the pixels that fit are written, though a raw
		// packet must still lie whole in the file.
		const size_t written = std::min( count, total - done );
		if( header & 0x80 ) {
			if( size - pos < in )
				return false;
			for( size_t i = 0; i < written; i++ )
				R_TGAPixel( tga, data + pos, out + ( done + i ) * tga.outBytes );
			pos += in;
		} else {
			if( ( size - pos ) / in < count )
				return false;
			for( size_t i = 0; i < written; i++ )
				R_TGAPixel( tga, data + pos + i * in, out + ( done + i ) * tga.outBytes );
			pos += count * in;
		}
		done += written;
	}
	return true;
}

static void R_FlipRows( uint8_t *pixels, int width, int height, int samples ) {
	const size_t rowBytes = (size_t)width * samples;
	uint8_t *row = (uint8_t *)Mem_TempMalloc( rowBytes );
	for( int top = 0, bottom = height - 1; top < bottom; top++, bottom-- ) {
		memcpy( row, pixels + top * rowBytes, rowBytes );
		memcpy( pixels + top * rowBytes, pixels + bottom * rowBytes, rowBytes );
		memcpy( pixels + bottom * rowBytes, row, rowBytes );
	}
	Mem_Free( row );
}

int R_DecodeTGA( const char *name, const uint8_t *data, size_t size, uint8_t *spare, size_t spareSize,
	uint8_t **pic, int *width, int *height, int *flags, int side ) {
	*pic = nullptr;
	if( size < 18 ) {
		Com_DPrintf( "^3Bad tga file %s\n", name );
		return 0;
	}
	const int idLength = data[0], imageType = data[2];
	const int colormapIndex = R_LittleShort( data + 3 ), colormapLength = R_LittleShort( data + 5 );
	const int colormapSize = data[7];
	const int w = R_LittleShort( data + 12 ), h = R_LittleShort( data + 14 );
	const int pixelSize = data[16], attributes = data[17];
	// The colour map or the pixels follow the 18-byte header and the id field. The id length is
	// not checked yet, hence the pos > size tests later.
	size_t pos = 18 + (size_t)idLength;

	tgaDecode_t tga;
	tga.outBytes = 3;
	switch( imageType ) {
	case 1:
	case 9: {
		if( pixelSize != 8 ) {
			Com_DPrintf( "^3LoadTGA: Only 8 bit images supported for type 1 and 9" );
			return 0;
		}
		if( colormapLength != 256 ) {
			Com_DPrintf( "^3LoadTGA: Only 8 bit colormaps are supported for type 1 and 9" );
			return 0;
		}
		if( colormapIndex ) {
			Com_DPrintf( "^3LoadTGA: colormap_index is not supported for type 1 and 9" );
			return 0;
		}
		if( colormapSize != 24 && colormapSize != 32 ) {
			Com_DPrintf( "^3LoadTGA: only 24 and 32 bit colormaps are supported for type 1 and 9" );
			return 0;
		}
		const size_t entryBytes = (size_t)colormapSize / 8;
		if( pos > size || size - pos < 256 * entryBytes ) {
			Com_DPrintf( "^3Bad tga file %s\n", name );
			return 0;
		}
		for( int i = 0; i < 256; i++, pos += entryBytes ) {
			tga.colormap[i][0] = data[pos + 2];
			tga.colormap[i][1] = data[pos + 1];
			tga.colormap[i][2] = data[pos];
			tga.colormap[i][3] = entryBytes == 4 ? data[pos + 3] : 255;
		}
		if( entryBytes == 4 )
			tga.outBytes = 4;
		tga.kind = TGA_COLORMAPPED;
		tga.inBytes = 1;
		break;
	}
	case 2:
	case 10:
		if( pixelSize != 24 && pixelSize != 32 ) {
			Com_DPrintf( "^3LoadTGA: Only 32 or 24 bit images supported for type 2 and 10" );
			return 0;
		}
		tga.kind = TGA_TRUECOLOR;
		tga.inBytes = tga.outBytes = pixelSize / 8;
		break;
	case 3:
	case 11:
		if( pixelSize != 8 ) {
			Com_DPrintf( "^3LoadTGA: Only 8 bit images supported for type 3 and 11" );
			return 0;
		}
		tga.kind = TGA_GREY;
		tga.inBytes = 1;
		break;
	default:
		Com_DPrintf( "^3LoadTGA: image type %i of %s is not supported\n", imageType, name );
		return 0;
	}
	if( !R_SideFits( (uint32_t)w ) || !R_SideFits( (uint32_t)h ) ) {
		Com_DPrintf( "^3Bad tga file %s: size %ix%i\n", name, w, h );
		return 0;
	}

	uint8_t *out = _R_PrepareImageBuffer( side, (size_t)w * h * tga.outBytes );
	// Types 9, 10 and 11 are the run-length forms of 1, 2 and 3.
	if( !R_TGADecodePixels( tga, imageType >= 9, data, size, pos, out, (size_t)w * h ) ) {
		Com_DPrintf( "^3Bad tga file %s: truncated\n", name );
		return 0;
	}
	// Without bit 0x20 the file stores the bottom row first, and the rows are flipped to top
	// first.
	if( !( attributes & 0x20 ) )
		R_FlipRows( out, w, h, tga.outBytes );

	if( width )
		*width = w;
	if( height )
		*height = h;
	if( flags )
		*flags |= IT_BGRA;
	*pic = out;
	return tga.outBytes;
}

int LoadTGA( const char *name, uint8_t **pic, int *width, int *height, int *flags, int side ) {
	return R_ReadImageFile( name, R_DecodeTGA, pic, width, height, flags, side );
}

// ---- PCX ----

constexpr size_t PCX_HEADER_SIZE = 128;

int R_DecodePCX( const char *name, const uint8_t *data, size_t size, uint8_t *spare, size_t spareSize,
	uint8_t **pic, int *width, int *height, int *flags, int side ) {
	*pic = nullptr;
	if( size < PCX_HEADER_SIZE + 768 || data[0] != 10 || data[1] != 5 || data[2] != 1 || data[3] != 8 ) {
		Com_DPrintf( "^3Bad pcx file %s\n", name );
		return 0;
	}
	// The header stores the last column and row, so 319 means a width of 320.
	const uint32_t w = R_LittleShort( data + 8 ) + 1u, h = R_LittleShort( data + 10 ) + 1u;
	if( !R_SideFits( w ) || !R_SideFits( h ) ) {
		Com_DPrintf( "^3Bad pcx file %s\n", name );
		return 0;
	}
	const uint8_t *palette = data + size - 768;
	memcpy( pcx_pal, palette, 768 );

	// the palette closes the file: the pixel runs end before it
	const size_t end = size - 768;
	size_t pos = PCX_HEADER_SIZE;
	const size_t total = (size_t)w * h;
	uint8_t *out = _R_PrepareImageBuffer( side, total * 3 );
	for( size_t done = 0; done < total; ) {
		if( pos >= end ) {
			Com_DPrintf( "^3PCX file %s was malformed", name );
			return 0;
		}
		size_t run = 1;
		uint8_t index = data[pos++];
		// The two top bits mark a run: 0xC5 0x07 gives five pixels of index 7. A run of 0 writes
		// nothing but still moves pos, so the loop ends at the palette at the latest.
		if( index >= 0xC0 ) {
			run = index & 0x3F;
			if( pos >= end ) {
				Com_DPrintf( "^3PCX file %s was malformed", name );
				return 0;
			}
			index = data[pos++];
		}
		for( run = std::min( run, total - done ); run; run--, done++ )
			memcpy( out + done * 3, palette + index * 3, 3 );
	}

	if( width )
		*width = (int)w;
	if( height )
		*height = (int)h;
	*pic = out;
	return 3;
}

int LoadPCX( const char *name, uint8_t **pic, int *width, int *height, int *flags, int side ) {
	return R_ReadImageFile( name, R_DecodePCX, pic, width, height, flags, side );
}

// ---- .wal ----

constexpr size_t WAL_HEADER_SIZE = 100;

// Finds an opaque index to colour a transparent texel with, trying above, below, before and after;
// 0 when all four are 255 or absent.
static uint32_t R_WalNeighbour( const uint8_t *indices, size_t i, uint32_t w, uint32_t h ) {
	const size_t total = (size_t)w * h;
	const size_t y = i / w;
	if( y > 0 && indices[i - w] != 255 )
		return indices[i - w];
	if( y + 1 < h && indices[i + w] != 255 )
		return indices[i + w];
	if( i > 0 && indices[i - 1] != 255 )
		return indices[i - 1];
	if( i + 1 < total && indices[i + 1] != 255 )
		return indices[i + 1];
	return 0;
}

int R_DecodeWAL( const char *name, const uint8_t *data, size_t size, uint8_t *spare, size_t spareSize,
	uint8_t **pic, int *width, int *height, int *flags, int side ) {
	*pic = nullptr;
	// Fetched before the output buffer is taken: the first call may decode a PCX into image buffer
	// 0, which can be the same buffer.
	const uint32_t *palette = R_GetPalette( IT_WAL );
	if( size < WAL_HEADER_SIZE ) {
		Com_DPrintf( "^3Bad wal file %s\n", name );
		return 0;
	}
	const uint32_t w = R_LittleLong( data + 32 ), h = R_LittleLong( data + 36 ), offset = R_LittleLong( data + 40 );
	// offset > size is tested first, because size - offset would wrap around otherwise.
	if( !R_SideFits( w ) || !R_SideFits( h ) || offset > size || size - offset < (size_t)w * h ) {
		Com_DPrintf( "^3Bad wal file %s\n", name );
		return 0;
	}
	const uint8_t *indices = data + offset;
	const size_t total = (size_t)w * h;
	uint8_t *out = _R_PrepareImageBuffer( side, total * 4 );
	const bool transparent = memchr( indices, 255, total ) != nullptr;
	const int samples = transparent ? 4 : 3;
	for( size_t i = 0; i < total; i++ ) {
		uint32_t colour = palette[indices[i]];
		// Index 255 keeps its own alpha but takes a neighbour's colour, so that texture filtering
		// does not bleed the palette's colour for 255 into the edges.
		if( indices[i] == 255 )
			colour = ( palette[R_WalNeighbour( indices, i, w, h )] & 0x00FFFFFFu ) | ( palette[255] & 0xFF000000u );
		uint8_t *o = out + i * samples;
		o[0] = colour & 0xFF;
		o[1] = ( colour >> 8 ) & 0xFF;
		o[2] = ( colour >> 16 ) & 0xFF;
		if( transparent )
			o[3] = colour >> 24;
	}
	if( width )
		*width = (int)w;
	if( height )
		*height = (int)h;
	if( flags )
		*flags |= IT_WAL;
	*pic = out;
	return samples;
}

int LoadWAL( const char *name, uint8_t **pic, int *width, int *height, int *flags, int side ) {
	return R_ReadImageFile( name, R_DecodeWAL, pic, width, height, flags, side );
}

// ---- palettes ----

static uint32_t R_PaletteEntry( const uint8_t *rgb, uint8_t alpha ) {
	// Red 1, green 2, blue 3 with alpha 255 gives 0xFF030201.
	return (uint32_t)rgb[0] | (uint32_t)rgb[1] << 8 | (uint32_t)rgb[2] << 16 | (uint32_t)alpha << 24;
}

static uint32_t *R_AllocPaletteTable( void ) {
	return (uint32_t *)Mem_Alloc( r_texturesPool, 256 * sizeof( uint32_t ) );
}

uint32_t *R_GetQ1Palette( void ) {
	uint8_t stack[1024];
	void *data;
	const int len = FS_LoadFile( "gfx/palette.lmp", &data, stack, sizeof( stack ) );
	const uint8_t *palette = data && len >= 768 ? (const uint8_t *)data : r_builtinQ1Palette;
	uint32_t *table = R_AllocPaletteTable();
	for( int i = 0; i < 256; i++ )
		table[i] = R_PaletteEntry( palette + i * 3, 255 );
	// Entry 255 becomes transparent black; the Q2 table clears only its alpha and keeps the
	// colour.
	table[255] = 0;
	if( data && data != stack )
		FS_FreeFile( data );
	return table;
}

uint32_t *R_GetQ2Palette( void ) {
	uint8_t *pic;
	LoadPCX( "pics/colormap.pcx", &pic, nullptr, nullptr, nullptr, 0 );
	if( !pic )
		return nullptr;
	uint32_t *table = R_AllocPaletteTable();
	for( int i = 0; i < 256; i++ )
		table[i] = R_PaletteEntry( pcx_pal + i * 3, 255 );
	table[255] &= 0x00FFFFFFu;
	return table;
}

// The first call picks the palette. Later calls get the same table whatever their flags, until
// R_FreePalette; the table stays owned here and callers must not free it.
uint32_t *R_GetPalette( int flags ) {
	if( r_8to24table )
		return r_8to24table;
	if( flags & IT_MIPTEX )
		r_8to24table = R_GetQ1Palette();
	else if( flags & IT_WAL )
		r_8to24table = R_GetQ2Palette();
	if( !r_8to24table ) {
		r_8to24table = R_AllocPaletteTable();
		for( uint32_t i = 0; i < 256; i++ )
			r_8to24table[i] = i;
	}
	return r_8to24table;
}

void R_FreePalette( void ) {
	if( r_8to24table )
		Mem_Free( r_8to24table );
	r_8to24table = nullptr;
}

// ---- 8-bit palette pictures ----

static void R_PutEntry( uint8_t *out, uint32_t colour, int samples ) {
	out[0] = colour & 0xFF;
	out[1] = ( colour >> 8 ) & 0xFF;
	out[2] = ( colour >> 16 ) & 0xFF;
	if( samples == 4 )
		out[3] = colour >> 24;
}

int LoadMipTex( uint8_t **pic, int width, int height, int flags ) {
	const uint32_t *palette = R_GetPalette( IT_MIPTEX );
	// pic[0] comes in as 8-bit indices and leaves as the converted picture. The indices must not
	// lie in image buffer 0, which takes the output.
	const uint8_t *in = pic[0];
	const size_t total = (size_t)width * height;
	uint8_t *out = _R_PrepareImageBuffer( 0, total * 4 );
	pic[0] = out;

	if( flags & IT_SKY ) {
		// The right half goes first, since its average colour is needed for the left: there index
		// 0 becomes that average with alpha 0, so filtering at the edges of the see-through parts
		// blends towards the right half's own colour.
		const int half = width / 2;
		uint64_t r = 0, g = 0, b = 0;
		for( int y = 0; y < height; y++ ) {
			for( int x = half; x < half * 2; x++ ) {
				const size_t i = (size_t)y * width + x;
				const uint32_t c = palette[in[i]];
				R_PutEntry( out + i * 4, c, 4 );
				r += c & 0xFF;
				g += ( c >> 8 ) & 0xFF;
				b += ( c >> 16 ) & 0xFF;
			}
		}
		// The count is at least 1, so a width below 2 does not divide by zero.
		const uint64_t count = std::max<uint64_t>( (uint64_t)height * half, 1 );
		const uint32_t average = (uint32_t)( r / count ) | (uint32_t)( g / count ) << 8 | (uint32_t)( b / count ) << 16;
		for( int y = 0; y < height; y++ ) {
			for( int x = 0; x < half; x++ ) {
				const size_t i = (size_t)y * width + x;
				R_PutEntry( out + i * 4, in[i] ? palette[in[i]] : average, 4 );
			}
		}
		return 4;
	}
	// Indices 224 to 255 keep their palette entry and the rest turn to transparent black.
	if( flags & IT_LUMA ) {
		for( size_t i = 0; i < total; i++ )
			R_PutEntry( out + i * 4, in[i] > 223 ? palette[in[i]] : 0, 4 );
		return 4;
	}
	for( size_t i = 0; i < total; i++ )
		R_PutEntry( out + i * 3, palette[in[i]], 3 );
	return 3;
}

// Uses the same bound, 223, as the IT_LUMA case of LoadMipTex; the two have to change together.
int R_MiptexHasFullbrights( const uint8_t *pixels, int width, int height ) {
	const size_t total = (size_t)width * height;
	for( size_t i = 0; i < total; i++ )
		if( pixels[i] > 223 )
			return 1;
	return 0;
}
