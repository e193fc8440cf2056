// Texture file writers for fixtures; JPEG and PNG go through libjpeg's and libpng's encoders.
#include "support/image_writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

namespace testsupport {

// Builds whole texture files in memory and returns their bytes. TGA, PCX and WAL are put together
// by hand, header first and pixels after, with the low byte of each number first. JPEG and PNG
// come from the libraries' encoders, whose output is caught in a memory buffer or a write
// callback. Array lengths are not checked, so a caller must pass as many pixels and palette bytes
// as the sizes and format call for.
static void PutShort( Bytes &b, int v ) {
	b.push_back( (uint8_t)( v & 255 ) );
	b.push_back( (uint8_t)( ( v >> 8 ) & 255 ) );
}

// Low byte first: 0x01020304 goes out as 04 03 02 01.
static void PutLong( Bytes &b, uint32_t v ) {
	for( int i = 0; i < 4; i++ )
		b.push_back( (uint8_t)( v >> ( 8 * i ) ) );
}

// One stored value of a pixel in the file's byte order.
static Bytes TgaValue( const TgaPicture &p, size_t pixel ) {
	// True-colour values are stored blue first, so RGB 10, 20, 30 becomes 30, 20, 10, with alpha
	// last when there is one.
	if( p.type == 2 || p.type == 10 ) {
		const int n = p.bits / 8;
		const uint8_t *rgb = &p.pixels[pixel * n];
		Bytes v = { rgb[2], rgb[1], rgb[0] };
		if( n == 4 )
			v.push_back( rgb[3] );
		return v;
	}
	return { p.pixels[pixel] };
}

Bytes WriteTga( const TgaPicture &p ) {
	const bool mapped = p.type == 1 || p.type == 9;
	Bytes b = { 0, (uint8_t)( mapped ? 1 : 0 ), (uint8_t)p.type };
	PutShort( b, 0 );
	PutShort( b, mapped ? 256 : 0 );
	b.push_back( (uint8_t)( mapped ? p.colormapBits : 0 ) );
	PutShort( b, 0 );
	PutShort( b, 0 );
	PutShort( b, p.width );
	PutShort( b, p.height );
	b.push_back( (uint8_t)( p.type == 2 || p.type == 10 ? p.bits : 8 ) );
	b.push_back( (uint8_t)( p.topDown ? 0x20 : 0 ) );
	if( mapped ) {
		const int n = p.colormapBits / 8;
		for( int i = 0; i < 256; i++ ) {
			const uint8_t *e = &p.colormap[(size_t)i * n];
			b.insert( b.end(), { e[2], e[1], e[0] } );
			if( n == 4 )
				b.push_back( e[3] );
		}
	}

	std::vector<Bytes> values;
	for( int row = 0; row < p.height; row++ ) {
		// Values are gathered in file order. In a bottom-up picture of height 4 the first stored
		// row is y = 3.
		const int y = p.topDown ? row : p.height - 1 - row;
		for( int x = 0; x < p.width; x++ )
			values.push_back( TgaValue( p, (size_t)y * p.width + x ) );
	}
	// Types below 9 are the uncompressed ones and end here.
	if( p.type < 9 ) {
		for( const Bytes &v : values )
			b.insert( b.end(), v.begin(), v.end() );
		return b;
	}
	// runs of equal values as run packets, the rest as raw packets of one value
	for( size_t i = 0; i < values.size(); ) {
		size_t run = 1;
		// The packet's count is seven bits holding length minus one, hence the limit of 128. The
		// list has no row ends, so a run may cross from one row into the next.
		while( i + run < values.size() && run < 128 && values[i + run] == values[i] )
			run++;
		if( run > 1 ) {
			// A run of 5 equal values gives the header 0x84, followed by the value once.
			b.push_back( (uint8_t)( 0x80 | ( run - 1 ) ) );
			b.insert( b.end(), values[i].begin(), values[i].end() );
		} else {
			b.push_back( 0 );
			b.insert( b.end(), values[i].begin(), values[i].end() );
		}
		i += run;
	}
	return b;
}

Bytes WritePcx( int width, int height, const Bytes &indices, const Bytes &palette ) {
	Bytes b( 128, 0 );
	b[0] = 10;
	b[1] = 5;
	b[2] = 1;
	b[3] = 8;
	// The header holds the last column and row, not the size: width 320 is stored as 319, bytes
	// 0x3F 0x01.
	b[8] = (uint8_t)( ( width - 1 ) & 255 );
	b[9] = (uint8_t)( ( width - 1 ) >> 8 );
	b[10] = (uint8_t)( ( height - 1 ) & 255 );
	b[11] = (uint8_t)( ( height - 1 ) >> 8 );
	b[66] = (uint8_t)( width & 255 );
	b[67] = (uint8_t)( width >> 8 );
	for( size_t i = 0; i < indices.size(); ) {
		size_t run = 1;
		while( i + run < indices.size() && run < 63 && indices[i + run] == indices[i] )
			run++;
		// A byte with both top bits set is read as a count, so a lone index of 0xC0 or more needs
		// a count of 1: 0xC5 becomes C1 C5. Six bits remain for the count, which limits runs to
		// 63.
		if( run > 1 || indices[i] >= 0xC0 )
			b.push_back( (uint8_t)( 0xC0 | run ) );
		b.push_back( indices[i] );
		i += run;
	}
	// This marker byte announces the palette that closes the file.
	b.push_back( 0x0C );
	b.insert( b.end(), palette.begin(), palette.end() );
	return b;
}

Bytes WriteWal( int width, int height, const Bytes &indices ) {
	Bytes b( 32, 0 );
	memcpy( b.data(), "test/wal", 8 );
	PutLong( b, (uint32_t)width );
	PutLong( b, (uint32_t)height );
	const uint32_t level0 = 100;
	const size_t texels = (size_t)width * height;
	PutLong( b, level0 );
	// The three smaller levels share one offset just past level 0, where the file ends.
	PutLong( b, (uint32_t)( level0 + texels ) );
	PutLong( b, (uint32_t)( level0 + texels ) );
	PutLong( b, (uint32_t)( level0 + texels ) );
	b.resize( 100, 0 );
	b.insert( b.end(), indices.begin(), indices.end() );
	return b;
}

Bytes WriteJpeg( int width, int height, int components, const Bytes &pixels ) {
	jpeg_compress_struct cinfo;
	jpeg_error_mgr jerr;
	cinfo.err = jpeg_std_error( &jerr );
	jpeg_create_compress( &cinfo );
	unsigned char *out = nullptr;
	unsigned long size = 0;
	jpeg_mem_dest( &cinfo, &out, &size );
	cinfo.image_width = (JDIMENSION)width;
	cinfo.image_height = (JDIMENSION)height;
	cinfo.input_components = components;
	cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
	jpeg_set_defaults( &cinfo );
	jpeg_set_quality( &cinfo, 100, TRUE );
	jpeg_start_compress( &cinfo, TRUE );
	while( cinfo.next_scanline < cinfo.image_height ) {
		JSAMPROW row = (JSAMPROW)&pixels[(size_t)cinfo.next_scanline * width * components];
		jpeg_write_scanlines( &cinfo, &row, 1 );
	}
	jpeg_finish_compress( &cinfo );
	jpeg_destroy_compress( &cinfo );
	// The encoder allocated the buffer with malloc, and destroying the compressor does not release
	// it, so it is copied and then freed here.
	Bytes b( out, out + size );
	free( out );
	return b;
}

// Appends to the vector that WritePng registered as the io pointer.
static void PngWrite( png_structp png, png_bytep data, png_size_t length ) {
	Bytes *b = (Bytes *)png_get_io_ptr( png );
	b->insert( b->end(), data, data + length );
}

static void PngFlush( png_structp ) {}

Bytes WritePng( const PngPicture &p ) {
	Bytes b;
	png_structp png = png_create_write_struct( PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr );
	png_infop info = png_create_info_struct( png );
	png_set_write_fn( png, &b, PngWrite, PngFlush );
	png_set_IHDR( png, info, (png_uint_32)p.width, (png_uint_32)p.height, p.bitDepth, p.colorType,
		PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT );
	std::vector<png_color> palette;
	// Colours are taken in threes; one or two leftover bytes are ignored.
	for( size_t i = 0; i + 2 < p.palette.size(); i += 3 )
		palette.push_back( { p.palette[i], p.palette[i + 1], p.palette[i + 2] } );
	if( !palette.empty() )
		png_set_PLTE( png, info, palette.data(), (int)palette.size() );
	if( !p.transparency.empty() )
		png_set_tRNS( png, info, p.transparency.data(), (int)p.transparency.size(), nullptr );
	// This writes the chunks that precede the pixels, so the palette and transparency must be set
	// by now.
	png_write_info( png, info );

	const int channels = p.colorType == 0 || p.colorType == 3 ? 1 : p.colorType == 4 ? 2 : p.colorType == 2 ? 3 : 4;
	const size_t rowValues = (size_t)p.width * channels;
	Bytes row;
	for( int y = 0; y < p.height; y++ ) {
		row.clear();
		for( size_t i = 0; i < rowValues; i++ ) {
			const uint8_t v = p.pixels[y * rowValues + i];
			row.push_back( v );
			// Doubling the byte keeps the full range: 0x80 becomes 0x8080 and 255 becomes 65535.
			if( p.bitDepth == 16 )
				row.push_back( v );
		}
		png_write_row( png, row.data() );
	}
	png_write_end( png, nullptr );
	png_destroy_write_struct( &png, &info );
	return b;
}

std::string AsString( const Bytes &bytes ) {
	return std::string( bytes.begin(), bytes.end() );
}

}  // namespace testsupport
