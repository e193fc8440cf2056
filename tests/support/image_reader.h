// Reading back the pictures tests keep as references: 8-bit RGB PNG files.
#pragma once

#include <string>

#include "support/image_writer.h"

namespace testsupport {

// The RGB pixels of an 8-bit RGB PNG, top row first; false (and nothing read) for any other file.
bool ReadPngRgb( const std::string &path, int *width, int *height, Bytes *pixels );

}  // namespace testsupport
