// JPEG through libjpeg: decoding textures from a file held in memory, and writing screenshots and
// video frames through the file system's write path. The library's error exits jump back into the
// C-style bodies below, which hold no object with a destructor.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "ref_gl/r_local.h"

// Wraps libjpeg in its own error, source and destination managers, so that a fault ends the call
// with a failure result and not the process. Each manager struct puts the library's struct first,
// which lets the callbacks cast the library's pointer back and reach the extra fields. Decoding
// offers the whole file as one buffer, widens each row to RGB and hands out the picture only after
// the library has finished. Compression fills a 4096-byte buffer that is written out when full and
// once more at the end.
struct q_jpeg_error_mgr {
	jpeg_error_mgr pub;
	jmp_buf recover;
};

// libjpeg requires that error_exit does not return, so it jumps to the setjmp of the call in
// progress.
static void q_jpg_error_exit( j_common_ptr cinfo ) {
	char message[JMSG_LENGTH_MAX];
	cinfo->err->format_message( cinfo, message );
	Com_DPrintf( "q_jpg_error_exit: %s\n", message );
	longjmp( ( (q_jpeg_error_mgr *)cinfo->err )->recover, 1 );
}

// Warnings (corrupt data the library can step over) count as a bad file too.
static void q_jpg_emit_message( j_common_ptr cinfo, int level ) {
	if( level < 0 )
		q_jpg_error_exit( cinfo );
}

// ---- source in memory ----

struct q_jpeg_source_mgr {
	jpeg_source_mgr pub;
	bool premature;   // the decoder asked for bytes past the file
};

static const JOCTET q_jpg_eoi[2] = { 0xFF, JPEG_EOI };

static void q_jpg_noop( j_decompress_ptr cinfo ) {}

static boolean q_jpg_fill_input_buffer( j_decompress_ptr cinfo ) {
	// The whole file is the first buffer, so a call here means the data ran out.
	Com_DPrintf( "Premature end of jpeg file\n" );
	q_jpeg_source_mgr *src = (q_jpeg_source_mgr *)cinfo->src;
	src->premature = true;
	// an end marker of our own, so the library never reads past the file
	src->pub.next_input_byte = q_jpg_eoi;
	src->pub.bytes_in_buffer = sizeof( q_jpg_eoi );
	return TRUE;
}

static void q_jpg_skip_input_data( j_decompress_ptr cinfo, long num_bytes ) {
	jpeg_source_mgr *src = cinfo->src;
	if( num_bytes <= 0 )
		return;
	// Skipping 300 bytes with 100 left ends at the added end marker and sets premature; skipping
	// 10 leaves 90.
	if( (size_t)num_bytes > src->bytes_in_buffer ) {
		src->next_input_byte += src->bytes_in_buffer;
		src->bytes_in_buffer = 0;
		q_jpg_fill_input_buffer( cinfo );
		return;
	}
	src->next_input_byte += num_bytes;
	src->bytes_in_buffer -= (size_t)num_bytes;
}

static void q_jpeg_mem_src( j_decompress_ptr cinfo, q_jpeg_source_mgr *src, const uint8_t *data, size_t size ) {
	src->pub.init_source = q_jpg_noop;
	src->pub.fill_input_buffer = q_jpg_fill_input_buffer;
	src->pub.skip_input_data = q_jpg_skip_input_data;
	src->pub.resync_to_restart = jpeg_resync_to_restart;
	src->pub.term_source = q_jpg_noop;
	// The bytes are borrowed, not copied: data and src have to stay valid until decompression is
	// over.
	src->pub.next_input_byte = data;
	src->pub.bytes_in_buffer = size;
	src->premature = false;
	cinfo->src = &src->pub;
}

int R_DecodeJPG( const char *name, const uint8_t *data, size_t size, uint8_t *spare, size_t spareSize,
	uint8_t **pic, int *width, int *height, int *flags, int side ) {
	jpeg_decompress_struct cinfo;
	q_jpeg_error_mgr jerr;
	q_jpeg_source_mgr src;
	// Assigned after setjmp: without volatile its value would be indeterminate after a longjmp.
	uint8_t *volatile out = nullptr;

	*pic = nullptr;
	// The error manager and the jump target are set before jpeg_create_decompress, which can
	// already report errors.
	cinfo.err = jpeg_std_error( &jerr.pub );
	jerr.pub.error_exit = q_jpg_error_exit;
	jerr.pub.emit_message = q_jpg_emit_message;
	if( setjmp( jerr.recover ) ) {
		Com_DPrintf( "^3Bad jpeg file %s\n", name );
		jpeg_destroy_decompress( &cinfo );
		*pic = nullptr;
		return 0;
	}
	jpeg_create_decompress( &cinfo );
	q_jpeg_mem_src( &cinfo, &src, data, size );
	jpeg_read_header( &cinfo, TRUE );
	// Checked before jpeg_start_decompress, which allocates by these sizes.
	if( cinfo.image_width < 1 || cinfo.image_width > MAX_IMAGE_SIDE || cinfo.image_height < 1 ||
		cinfo.image_height > MAX_IMAGE_SIDE || src.premature ) {
		Com_DPrintf( "^3Bad jpeg file %s\n", name );
		jpeg_destroy_decompress( &cinfo );
		return 0;
	}
	jpeg_start_decompress( &cinfo );
	const int components = cinfo.output_components;
	if( components != 3 && components != 1 ) {
		Com_DPrintf( "^3Bad jpeg file %s\n", name );
		jpeg_destroy_decompress( &cinfo );
		return 0;
	}

	const size_t w = cinfo.output_width, h = cinfo.output_height;
	const size_t rowBytes = w * (size_t)components;
	out = _R_PrepareImageBuffer( side, w * h * 3 );
	// One row goes into the caller's spare bytes when it fits, otherwise into image buffer 7. A
	// 2000-pixel RGB row needs 6000 bytes.
	uint8_t *scanline = spare && rowBytes <= spareSize ? spare : _R_PrepareImageBuffer( 7, rowBytes );
	for( size_t row = 0; row < h; row++ ) {
		JSAMPROW rows[1] = { scanline };
		if( jpeg_read_scanlines( &cinfo, rows, 1 ) != 1 ) {
			Com_Printf( "^3Bad jpeg file %s\n", name );
			jpeg_destroy_decompress( &cinfo );
			return 0;
		}
		uint8_t *o = out + row * w * 3;
		if( components == 3 ) {
			memcpy( o, scanline, rowBytes );
		} else {
			for( size_t x = 0; x < w; x++, o += 3 )
				o[0] = o[1] = o[2] = scanline[x];
		}
	}
	jpeg_finish_decompress( &cinfo );
	jpeg_destroy_decompress( &cinfo );
	// The rows may all be filled and the file still have run out, so *pic is set only after this
	// test.
	if( src.premature ) {
		Com_DPrintf( "^3Bad jpeg file %s\n", name );
		return 0;
	}

	if( width )
		*width = (int)w;
	if( height )
		*height = (int)h;
	*pic = out;
	return 3;
}

int LoadJPG( const char *name, uint8_t **pic, int *width, int *height, int *flags, int side ) {
	return R_ReadImageFile( name, R_DecodeJPG, pic, width, height, flags, side );
}

// ---- destination through a file-system handle ----

struct q_jpeg_dest_mgr {
	jpeg_destination_mgr pub;
	int file;
	bool failed;
	JOCTET buffer[4096];
};

static void q_jpg_init_destination( j_compress_ptr cinfo ) {
	q_jpeg_dest_mgr *dest = (q_jpeg_dest_mgr *)cinfo->dest;
	dest->pub.next_output_byte = dest->buffer;
	dest->pub.free_in_buffer = sizeof( dest->buffer );
}

static boolean q_jpg_empty_output_buffer( j_compress_ptr cinfo ) {
	q_jpeg_dest_mgr *dest = (q_jpeg_dest_mgr *)cinfo->dest;
	// libjpeg wants the full buffer written here whatever free_in_buffer says. A failed write is
	// only recorded and the compression runs on; WriteJPG reports it at the end.
	if( FS_Write( dest->buffer, sizeof( dest->buffer ), dest->file ) != (int)sizeof( dest->buffer ) )
		dest->failed = true;
	q_jpg_init_destination( cinfo );
	return TRUE;
}

static void q_jpg_term_destination( j_compress_ptr cinfo ) {
	q_jpeg_dest_mgr *dest = (q_jpeg_dest_mgr *)cinfo->dest;
	// Bytes still unwritten: with 4000 free, 96 are left.
	const size_t left = sizeof( dest->buffer ) - dest->pub.free_in_buffer;
	if( left && FS_Write( dest->buffer, left, dest->file ) != (int)left )
		dest->failed = true;
}

struct q_jpeg_picture_t {
	const uint8_t *rgb;   // rows bottom to top, as GL reads them
	int width, height, quality;
};

static bool R_CompressJPG( q_jpeg_dest_mgr *dest, const q_jpeg_picture_t *picture ) {
	jpeg_compress_struct cinfo;
	q_jpeg_error_mgr jerr;

	cinfo.err = jpeg_std_error( &jerr.pub );
	jerr.pub.error_exit = q_jpg_error_exit;
	if( setjmp( jerr.recover ) ) {
		jpeg_destroy_compress( &cinfo );
		return false;
	}
	jpeg_create_compress( &cinfo );
	dest->pub.init_destination = q_jpg_init_destination;
	dest->pub.empty_output_buffer = q_jpg_empty_output_buffer;
	dest->pub.term_destination = q_jpg_term_destination;
	cinfo.dest = &dest->pub;

	cinfo.image_width = (JDIMENSION)picture->width;
	cinfo.image_height = (JDIMENSION)picture->height;
	cinfo.input_components = 3;
	cinfo.in_color_space = JCS_RGB;
	jpeg_set_defaults( &cinfo );
	jpeg_set_quality( &cinfo, picture->quality, TRUE );
	// From quality 85 up, luma gets the same 1x1 sampling as chroma, so colour keeps full
	// resolution. It has to follow jpeg_set_defaults, which sets the factors.
	if( picture->quality >= 85 ) {
		cinfo.comp_info[0].h_samp_factor = 1;
		cinfo.comp_info[0].v_samp_factor = 1;
	}

	jpeg_start_compress( &cinfo, TRUE );
	const size_t rowBytes = (size_t)picture->width * 3;
	while( cinfo.next_scanline < cinfo.image_height ) {
		// Flips the picture: with height 480, scanline 0 takes row 479. jpeg_write_scanlines
		// advances next_scanline and so ends the loop.
		const size_t row = (size_t)picture->height - 1 - cinfo.next_scanline;
		JSAMPROW rows[1] = { (JSAMPROW)( picture->rgb + row * rowBytes ) };
		jpeg_write_scanlines( &cinfo, rows, 1 );
	}
	jpeg_finish_compress( &cinfo );
	jpeg_destroy_compress( &cinfo );
	return true;
}

bool WriteJPG( const char *name, const uint8_t *rgb, int width, int height, int quality ) {
	q_jpeg_dest_mgr dest;
	if( FS_FOpenFile( name, &dest.file, FS_WRITE ) == -1 || !dest.file ) {
		Com_Printf( "WriteJPG: Couldn't create %s\n", name );
		return false;
	}
	dest.failed = false;
	// A quality outside 1..100 becomes 85, so 0 asks for the default.
	const q_jpeg_picture_t picture = { rgb, width, height, quality > 100 || quality < 1 ? 85 : quality };
	const bool compressed = R_CompressJPG( &dest, &picture );
	// Closed on both outcomes, since R_CompressJPG returns normally even after a library error.
	FS_FCloseFile( dest.file );
	if( !compressed || dest.failed ) {
		Com_Printf( "WriteJPG: Couldn't create %s\n", name );
		return false;
	}
	return true;
}
