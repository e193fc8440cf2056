// Portable string, path, formatting and byte-order helpers shared by the engine and the game module.
// Calls only the standard library so that both deliverables behave the same.
#include "gameshared/q_shared.h"

#include <cctype>

// Works on plain C strings, mostly in place in the caller's buffer: bounded copies and formats,
// path edits, substring searches and byte swaps. Bounded copying rests on Q_strncpyz and
// formatting on Q_vsnprintfz, so the cutting rules sit in those two. The extension helpers all ask
// COM_ExtensionDot and so agree on where an extension starts. va, tv and vtos hand out slots of
// static rings without any locking.
const char *const IMAGE_EXTENSIONS[NUM_IMAGE_EXTENSIONS] = { ".jpg", ".tga", ".png", ".pcx", ".wal" };
const char *const SOUND_EXTENSIONS[NUM_SOUND_EXTENSIONS] = { ".ogg", ".wav" };

void Q_strncpyz( char *dest, const char *src, size_t size ) {
	if( !size )
		return;
	size_t i = 0;
	// The test on i + 1 keeps one byte for the terminator: with size 4, "abcdef" is stored as
	// "abc".
	for( ; i + 1 < size && src[i]; i++ )
		dest[i] = src[i];
	dest[i] = '\0';
}

// Looks for the end of dest within size, then lets Q_strncpyz fill what remains. With size 8 and
// "abcde" in dest, len is 5 and 3 bytes are left, so two more characters fit.
void Q_strncatz( char *dest, const char *src, size_t size ) {
	if( !size )
		return;
	size_t len = 0;
	while( len < size - 1 && dest[len] )
		len++;
	// Also true when dest is exactly full, where writing the terminator changes nothing.
	if( len == size - 1 ) {
		// no terminator inside the buffer: cut it and append nothing
		dest[len] = '\0';
		return;
	}
	Q_strncpyz( dest + len, src, size - len );
}

int Q_vsnprintfz( char *dest, size_t size, const char *format, va_list argptr ) {
	assert( dest );
	assert( size );
	int len = vsnprintf( dest, size, format, argptr );
	dest[size - 1] = '\0';
	return len;
}

void Q_snprintfz( char *dest, size_t size, const char *format, ... ) {
	va_list argptr;
	va_start( argptr, format );
	Q_vsnprintfz( dest, size, format, argptr );
	va_end( argptr );
}

// With size 8, a result of 5 stays 5 and a result of 20 becomes 7. A negative result, the error
// value of vsnprintf, counts as nothing written.
size_t Q_FormattedLength( int result, size_t size ) {
	if( result < 0 || !size )
		return 0;
	return (size_t)result < size ? (size_t)result : size - 1;
}

char *va( const char *format, ... ) {
	static char strings[8][2048];
	static int index;
	// The mask wraps 7 to 0 and works only while the number of slots is a power of two.
	index = ( index + 1 ) & 7;
	char *buf = strings[index];
	va_list argptr;
	va_start( argptr, format );
	Q_vsnprintfz( buf, sizeof( strings[0] ), format, argptr );
	va_end( argptr );
	return buf;
}

float *tv( float x, float y, float z ) {
	static float vecs[8][3];
	static int index;
	float *v = vecs[index];
	index = ( index + 1 ) & 7;
	v[0] = x;
	v[1] = y;
	v[2] = z;
	return v;
}

char *vtos( const float v[3] ) {
	static char strings[8][32];
	static int index;
	char *s = strings[index];
	index = ( index + 1 ) & 7;
	// A slot holds 31 characters: three values like +1.000 take 22, but three like +12345.678 need
	// 34 and are cut.
	Q_snprintfz( s, sizeof( strings[0] ), "(%+6.3f %+6.3f %+6.3f)", v[0], v[1], v[2] );
	return s;
}

char *COM_SanitizeFilePath( char *path ) {
	assert( path );
	for( char *p = path; *p; p++ ) {
		if( *p == '\\' )
			*p = '/';
	}
	return path;
}

bool COM_ValidateFilename( const char *filename ) {
	assert( filename );
	return filename[0] && !strchr( filename, '\\' );
}

bool COM_ValidateRelativeFilename( const char *filename ) {
	if( !COM_ValidateFilename( filename ) )
		return false;
	// ".." is refused anywhere, so "a..b" fails as well as "../b".
	if( strstr( filename, ".." ) || strstr( filename, "//" ) )
		return false;
	return filename[0] != '/' && filename[0] != '.';
}

// The dot of the extension: the last '.' after the last '/', with something after it.
static const char *COM_ExtensionDot( const char *in ) {
	const char *slash = strrchr( in, '/' );
	// Starting at the last slash keeps folder dots out: for "v1.2/readme" only "/readme" is
	// searched and no dot is found.
	const char *dot = strrchr( slash ? slash : in, '.' );
	if( !dot || !dot[1] )
		return nullptr;
	return dot;
}

void COM_StripExtension( char *filename ) {
	const char *dot = COM_ExtensionDot( filename );
	if( dot )
		filename[dot - filename] = '\0';
}

// The result includes the dot. An empty name gives back the empty string, a name without an
// extension gives null, so callers must expect both.
const char *COM_FileExtension( const char *in ) {
	if( !in[0] )
		return in;
	return COM_ExtensionDot( in );
}

void COM_DefaultExtension( char *path, const char *extension, size_t size ) {
	assert( extension && extension[0] && strlen( extension ) < size );
	if( COM_ExtensionDot( path ) )
		return;
	size_t extlen = strlen( extension );
	// Cuts the path, not the extension: with size 10 and ".cfg", a path of 8 characters is cut to
	// 5 and the result fills the buffer.
	if( strlen( path ) + extlen >= size )
		path[size - extlen - 1] = '\0';
	Q_strncatz( path, extension, size );
}

void COM_ReplaceExtension( char *path, const char *extension, size_t size ) {
	assert( path );
	assert( extension && extension[0] && strlen( extension ) < size );
	COM_StripExtension( path );
	size_t len = strlen( path );
	// A path that is empty or ends in a slash has no file name left to extend. Here an overlong
	// result loses the end of the extension, unlike in COM_DefaultExtension.
	if( len && path[len - 1] != '/' )
		Q_strncatz( path, extension, size );
}

const char *COM_FileBase( const char *in ) {
	const char *slash = strrchr( in, '/' );
	return slash ? slash + 1 : in;
}

void COM_StripFilename( char *filename ) {
	char *slash = strrchr( filename, '/' );
	if( slash )
		*slash = '\0';
	else
		filename[0] = '\0';
}

int COM_FilePathLength( const char *in ) {
	const char *slash = strrchr( in, '/' );
	return slash ? (int)( slash - in ) : 0;
}

char *Q_strupr( char *s ) {
	if( !s )
		return nullptr;
	// toupper is undefined for negative values other than EOF, hence the cast to unsigned char.
	for( char *p = s; *p; p++ )
		*p = (char)toupper( (unsigned char)*p );
	return s;
}

char *Q_strlwr( char *s ) {
	if( !s )
		return nullptr;
	for( char *p = s; *p; p++ )
		*p = (char)tolower( (unsigned char)*p );
	return s;
}

const char *Q_strlocate( const char *s, const char *substr, int skip ) {
	if( !s || !*s || !substr || !*substr || skip < 0 )
		return nullptr;
	size_t sublen = strlen( substr );
	const char *p = strstr( s, substr );
	// Matches do not overlap: for "ab" in "abab", skip 1 gives offset 2 and skip 2 gives null.
	for( int i = 0; p && i < skip; i++ )
		p = strstr( p + sublen, substr );
	return p;
}

size_t Q_strcount( const char *s, const char *substr ) {
	if( !s || !*s || !substr || !*substr )
		return 0;
	size_t sublen = strlen( substr ), count = 0;
	for( const char *p = strstr( s, substr ); p; p = strstr( p + sublen, substr ) )
		count++;
	return count;
}

const char *Q_strrstr( const char *s, const char *substr ) {
	const char *last = nullptr;
	if( !s || !substr || !*substr )
		return nullptr;
	// Steps by one character, so overlapping matches count: "aa" in "aaa" is last found at offset
	// 1.
	for( const char *p = strstr( s, substr ); p; p = strstr( p + 1, substr ) )
		last = p;
	return last;
}

static bool Q_IsTrimmed( char c ) {
	return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

char *Q_trim( char *s ) {
	char *start = s;
	while( Q_IsTrimmed( *start ) )
		start++;
	size_t len = strlen( start );
	while( len && Q_IsTrimmed( start[len - 1] ) )
		len--;
	// The two ranges can overlap, which memmove allows and memcpy does not.
	memmove( s, start, len );
	s[len] = '\0';
	return s;
}

bool Q_isdigit( const char *str ) {
	if( !str || !*str )
		return false;
	for( const char *p = str; *p; p++ ) {
		if( *p < '0' || *p > '9' )
			return false;
	}
	return true;
}

char *Q_chrreplace( char *s, char subj, char repl ) {
	for( char *p = s; *p; p++ ) {
		if( *p == subj )
			*p = repl;
	}
	return s;
}

void *Q_memset32( void *dest, int c, size_t dwords ) {
	assert( ( (uintptr_t)dest & 3 ) == 0 );
	uint32_t value = (uint32_t)c;
	auto *d = static_cast<unsigned char *>( dest );
	// memcpy stores each word without accessing the buffer as uint32_t, whatever type it really
	// has.
	for( size_t i = 0; i < dwords; i++ )
		memcpy( d + i * 4, &value, 4 );
	return dest;
}

bool COM_ValidateConfigstring( const char *string ) {
	if( !string )
		return false;
	size_t quotes = 0;
	for( const char *p = string; *p; p++ ) {
		if( *p == '"' )
			quotes++;
	}
	return !( quotes & 1 );
}

int16_t ShortSwap( int16_t l ) {
	uint16_t u = (uint16_t)l;
	// The shift is done in int, so the cast to uint16_t must drop the bits above 15: 0x1234
	// becomes 0x3412.
	return (int16_t)(uint16_t)( ( u >> 8 ) | ( u << 8 ) );
}

int32_t LongSwap( int32_t l ) {
	return (int32_t)__builtin_bswap32( (uint32_t)l );
}

float FloatSwap( float f ) {
	uint32_t u;
	// memcpy takes over the bits unchanged, where a cast would convert the value.
	memcpy( &u, &f, 4 );
	u = __builtin_bswap32( u );
	memcpy( &f, &u, 4 );
	return f;
}

void Swap_Init( void ) {
}
