// Bounded string copies and formats, temporary formatted strings, path and extension helpers,
// 32-bit fills and byte-order swaps. Sizes always count the whole buffer with its terminator.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// Extension lists in lookup priority order.
constexpr int NUM_IMAGE_EXTENSIONS = 5;
extern const char *const IMAGE_EXTENSIONS[NUM_IMAGE_EXTENSIONS];
constexpr int NUM_SOUND_EXTENSIONS = 2;
extern const char *const SOUND_EXTENSIONS[NUM_SOUND_EXTENSIONS];

// Bounded copying and formatting: always terminated, silently cut.
void Q_strncpyz( char *dest, const char *src, size_t size );
void Q_strncatz( char *dest, const char *src, size_t size );
// Returns what vsnprintf returns: the untruncated length, which may exceed size - 1.
// A caller that advances a pointer by it must clamp it first (see Q_FormattedLength).
int Q_vsnprintfz( char *dest, size_t size, const char *format, va_list argptr );
void Q_snprintfz( char *dest, size_t size, const char *format, ... )
	__attribute__( ( format( printf, 3, 4 ) ) );
// How many characters Q_vsnprintfz really wrote into a buffer of that size for its result.
size_t Q_FormattedLength( int result, size_t size );

// Temporary results in static rings of 8; copy what must outlive the next 7 calls.
char *va( const char *format, ... ) __attribute__( ( format( printf, 1, 2 ) ) );
float *tv( float x, float y, float z );
char *vtos( const float v[3] );

// Paths and file names.
char *COM_SanitizeFilePath( char *path );
bool COM_ValidateFilename( const char *filename );
bool COM_ValidateRelativeFilename( const char *filename );
void COM_StripExtension( char *filename );
const char *COM_FileExtension( const char *in );
void COM_DefaultExtension( char *path, const char *extension, size_t size );
void COM_ReplaceExtension( char *path, const char *extension, size_t size );
const char *COM_FileBase( const char *in );
void COM_StripFilename( char *filename );
int COM_FilePathLength( const char *in );

// Other string helpers.
char *Q_strupr( char *s );
char *Q_strlwr( char *s );
const char *Q_strlocate( const char *s, const char *substr, int skip );
size_t Q_strcount( const char *s, const char *substr );
const char *Q_strrstr( const char *s, const char *substr );
char *Q_trim( char *s );
bool Q_isdigit( const char *str );
char *Q_chrreplace( char *s, char subj, char repl );
void *Q_memset32( void *dest, int c, size_t dwords );
bool COM_ValidateConfigstring( const char *string );

// Byte order: the platform and every file and wire format are little-endian, so only
// network (big-endian) orders need these.
int16_t ShortSwap( int16_t l );
int32_t LongSwap( int32_t l );
float FloatSwap( float f );
void Swap_Init( void );
