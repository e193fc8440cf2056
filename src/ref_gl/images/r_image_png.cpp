// PNG through libpng from a file held in memory: palettes, grey and transparency expanded to RGB
// or RGBA, 16-bit channels cut to 8. The library's error jumps land in the C-style body below,
// which holds no object with a destructor.
#include <png.h>

#include "ref_gl/r_local.h"

struct q_png_source_t {
	const uint8_t *data;
	size_t size;
	size_t pos;
};

static void q_png_error_fn( png_structp png, png_const_charp message ) {
	Com_DPrintf( "q_png_error_fn: error: %s\n", message );
	png_longjmp( png, 1 );
}

static void q_png_warning_fn( png_structp png, png_const_charp message ) {
	Com_DPrintf( "q_png_warning_fn: warning: %s\n", message );
}

static void q_png_user_read_fn( png_structp png, png_bytep out, png_size_t length ) {
	q_png_source_t *src = (q_png_source_t *)png_get_io_ptr( png );
	const size_t left = src->size - src->pos;
	if( length > left ) {
		// a file that ends early is a bad file: the library's error jump takes it there, and
		// nothing is written, since the request may be as large as a chunk header claims
		Com_DPrintf( "q_png_user_read_fn: overrun by %zu bytes\n", length - left );
		src->pos = src->size;
		png_error( png, "truncated file" );
	}
	memcpy( out, src->data + src->pos, length );
	src->pos += length;
}

// Ancillary chunks (text, palettes, profiles) are kept in memory whole; a texture needs none
// larger than this.
static constexpr png_alloc_size_t PNG_CHUNK_MALLOC_MAX = 4 << 20;

// The library allocates (and clears) a chunk's claimed length before it reads the chunk, and
// takes an oversized ancillary chunk for a mere warning: every chunk up to the image's end must
// lie inside the file, which is all in memory.
static bool R_PNGChunksFit( const uint8_t *data, size_t size ) {
	size_t pos = 8;
	while( size - pos >= 8 ) {
		const uint32_t length = (uint32_t)data[pos] << 24 | (uint32_t)data[pos + 1] << 16 |
			(uint32_t)data[pos + 2] << 8 | data[pos + 3];
		if( length > PNG_UINT_31_MAX || length > size - pos - 8 || size - pos - 8 - length < 4 )
			return false;
		if( !memcmp( data + pos + 4, "IEND", 4 ) )
			return true;
		pos += 12 + (size_t)length;
	}
	return true;   // a file cut at a chunk's border fails in the library's own reads
}

int R_DecodePNG( const char *name, const uint8_t *data, size_t size, uint8_t *spare, size_t spareSize,
	uint8_t **pic, int *width, int *height, int *flags, int side ) {
	png_structp png = nullptr;
	png_infop info = nullptr;
	uint8_t **volatile rows = nullptr;
	q_png_source_t src = { data, size, 0 };

	*pic = nullptr;
	if( size < 8 || png_sig_cmp( data, 0, 8 ) || !R_PNGChunksFit( data, size ) ) {
		Com_DPrintf( "^3Bad png file %s\n", name );
		return 0;
	}
	png = png_create_read_struct( PNG_LIBPNG_VER_STRING, nullptr, q_png_error_fn, q_png_warning_fn );
	if( !png ) {
		Com_DPrintf( "^3Bad png file %s\n", name );
		return 0;
	}
	info = png_create_info_struct( png );
	if( !info || setjmp( png_jmpbuf( png ) ) ) {
		Com_DPrintf( "^3Bad png file %s\n", name );
		png_destroy_read_struct( &png, info ? &info : nullptr, nullptr );
		if( rows )
			Mem_Free( rows );
		*pic = nullptr;
		return 0;
	}

	png_set_user_limits( png, MAX_IMAGE_SIDE, MAX_IMAGE_SIDE );
	png_set_chunk_malloc_max( png, PNG_CHUNK_MALLOC_MAX );
	png_set_read_fn( png, &src, q_png_user_read_fn );
	png_set_sig_bytes( png, 0 );
	png_read_info( png, info );
	png_uint_32 w, h;
	int bitDepth, colorType;
	png_get_IHDR( png, info, &w, &h, &bitDepth, &colorType, nullptr, nullptr, nullptr );

	if( colorType == PNG_COLOR_TYPE_PALETTE )
		png_set_palette_to_rgb( png );
	if( colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA )
		png_set_gray_to_rgb( png );
	const bool trns = png_get_valid( png, info, PNG_INFO_tRNS ) != 0;
	if( trns )
		png_set_tRNS_to_alpha( png );
	if( bitDepth < 8 )
		png_set_expand( png );
	if( bitDepth == 16 )
		png_set_strip_16( png );
	png_set_interlace_handling( png );
	png_read_update_info( png, info );

	const int samples = png_get_channels( png, info );
	const size_t rowBytes = png_get_rowbytes( png, info );
	if( ( samples != 3 && samples != 4 ) || rowBytes != (size_t)w * samples )
		png_error( png, "unexpected row layout" );

	uint8_t *out = _R_PrepareImageBuffer( side, rowBytes * h );
	rows = (uint8_t **)Mem_TempMalloc( sizeof( uint8_t * ) * h );
	for( png_uint_32 i = 0; i < h; i++ )
		rows[i] = out + i * rowBytes;
	png_read_image( png, rows );
	png_read_end( png, nullptr );
	png_destroy_read_struct( &png, &info, nullptr );
	Mem_Free( rows );

	if( width )
		*width = (int)w;
	if( height )
		*height = (int)h;
	*pic = out;
	return samples;
}

int LoadPNG( const char *name, uint8_t **pic, int *width, int *height, int *flags, int side ) {
	return R_ReadImageFile( name, R_DecodePNG, pic, width, height, flags, side );
}
