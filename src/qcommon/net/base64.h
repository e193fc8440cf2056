// Base64 in the URL- and file-name-safe alphabet, with "=" padding and no line breaks.
// Results come from the temporary pool and belong to the caller.
#pragma once

#include <stddef.h>

char *base64_encode( const unsigned char *src, size_t len, size_t *out_len );
unsigned char *base64_decode( const unsigned char *src, size_t len, size_t *out_len );
