// 8-bit RGB PNG files read through libpng's simplified interface.
#include "support/image_reader.h"

#include <png.h>

#include <cstring>

namespace testsupport {

// Decodes a PNG file into packed RGB in two libpng steps, because the buffer can be sized only
// after the header is read. Width and height are set only on success, while pixels may already be
// resized on failure.
bool ReadPngRgb( const std::string &path, int *width, int *height, Bytes *pixels ) {
	png_image image;
	memset( &image, 0, sizeof( image ) );
	image.version = PNG_IMAGE_VERSION;
	if( !png_image_begin_read_from_file( &image, path.c_str() ) )
		return false;
	image.format = PNG_FORMAT_RGB;
	pixels->assign( PNG_IMAGE_SIZE( image ), 0 );
	if( !png_image_finish_read( &image, nullptr, pixels->data(), 0, nullptr ) ) {
		png_image_free( &image );
		return false;
	}
	*width = (int)image.width;
	*height = (int)image.height;
	return true;
}

}  // namespace testsupport
