// The script string type "String": a counted reference type whose first words are the bytes and
// the length, the layout the game reads; and the string constants of scripts.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "modules/vornix/vornix_local.h"

namespace {

// Strings start in Vx_StringAlloc with a reference count of 1, get their bytes through
// Vx_StringSet and Vx_StringAppend, which grow the buffer on demand, and are freed by
// Vx_StringRelease when the count reaches zero. Operators that change a string return a reference
// to it, while those that compute a new one return a fresh string whose single reference passes to
// the caller. Vx_RegisterString binds these functions to the script type and also installs the
// factory for string constants. The object is the last argument of the methods because they are
// registered with asCALL_CDECL_OBJLAST.
asstring_t *Vx_StringAlloc( unsigned int size ) {
	void *mem = asAllocMem( sizeof( asstring_t ) );
	asstring_t *str = static_cast<asstring_t *>( mem );
	// size is the capacity with the terminator and len the text without it, so len + 1 <= size
	// must hold at all times.
	str->size = size + 1;
	str->buffer = static_cast<char *>( asAllocMem( str->size ) );
	str->buffer[0] = 0;
	str->len = 0;
	str->asRefCount = 1;
	return str;
}

// Makes room for len characters and the terminator, keeping the present text. It changes buffer
// and size but not len, which the caller sets afterwards.
void Vx_StringReserve( asstring_t *str, unsigned int len ) {
	if( len + 1 <= str->size )
		return;
	// Doubling keeps repeated appends cheap. With size 8 and len 8, 9 bytes are needed and 16 are
	// taken; with size 1 and len 10, doubling gives only 2, so exactly 11 are taken.
	unsigned int size = str->size * 2;
	if( size < len + 1 )
		size = len + 1;
	char *buffer = static_cast<char *>( asAllocMem( size ) );
	memcpy( buffer, str->buffer, str->len + 1 );
	asFreeMem( str->buffer );
	str->buffer = buffer;
	str->size = size;
}

void Vx_StringSet( asstring_t *str, const char *bytes, unsigned int len ) {
	Vx_StringReserve( str, len );
	// Assigning a string to itself passes its own buffer here. Its length already fits, so nothing
	// was reallocated, and memmove accepts the overlap.
	memmove( str->buffer, bytes, len );
	str->buffer[len] = 0;
	str->len = len;
}

// Adds the bytes at the old end. len may grow only after the reserve, which copies the old len + 1
// bytes, and the terminator is then written at the new end.
void Vx_StringAppend( asstring_t *str, const char *bytes, unsigned int len ) {
	Vx_StringReserve( str, str->len + len );
	memmove( str->buffer + str->len, bytes, len );
	str->len += len;
	str->buffer[str->len] = 0;
}

asstring_t *Vx_StringNew( void ) {
	return Vx_StringAlloc( 0 );
}

asstring_t *Vx_StringCopy( const asstring_t &other ) {
	return Vx_StringFactoryBuffer( other.buffer, other.len );
}

void Vx_StringAddRef( asstring_t *str ) {
	str->asRefCount++;
}

// Script string constants: one shared object per constant, never released by the script.
class VxStringConstants : public asIStringFactory {
public:
	// Makes a new string with a count of 1 on each call; ReleaseStringConstant gives that
	// reference back.
	const void *GetStringConstant( const char *data, asUINT length ) override {
		return Vx_StringFactoryBuffer( data, length );
	}
	int ReleaseStringConstant( const void *str ) override {
		Vx_StringRelease( const_cast<asstring_t *>( static_cast<const asstring_t *>( str ) ) );
		return 0;
	}
	// Either output may be null, so the length can be asked for first and the bytes fetched into a
	// buffer of that size afterwards. No terminator is copied.
	int GetRawStringData( const void *str, char *data, asUINT *length ) const override {
		const asstring_t *s = static_cast<const asstring_t *>( str );
		if( length )
			*length = s->len;
		if( data )
			memcpy( data, s->buffer, s->len );
		return 0;
	}
};
VxStringConstants vx_string_constants;

asstring_t &Vx_StringAssign( const asstring_t &other, asstring_t *self ) {
	Vx_StringSet( self, other.buffer, other.len );
	return *self;
}

asstring_t &Vx_StringAddAssign( const asstring_t &other, asstring_t *self ) {
	Vx_StringAppend( self, other.buffer, other.len );
	return *self;
}

// Has no general body, so a type without its own version below fails at link time instead of being
// printed wrongly.
template <typename T>
void Vx_Format( char *text, size_t size, T value );
template <> void Vx_Format( char *text, size_t size, int value ) { snprintf( text, size, "%i", value ); }
template <> void Vx_Format( char *text, size_t size, unsigned value ) { snprintf( text, size, "%u", value ); }
// %g keeps six significant digits: 0.5 gives "0.5", but 1234567.0 gives "1.23457e+06".
template <> void Vx_Format( char *text, size_t size, double value ) { snprintf( text, size, "%g", value ); }
template <> void Vx_Format( char *text, size_t size, float value ) { snprintf( text, size, "%g", value ); }
template <> void Vx_Format( char *text, size_t size, bool value ) { snprintf( text, size, "%s", value ? "true" : "false" ); }

template <typename T>
asstring_t &Vx_StringAssignValue( T value, asstring_t *self ) {
	// 64 bytes are ample: -2147483648 takes 11 characters and -1.23457e+308 takes 13.
	char text[64];
	Vx_Format( text, sizeof( text ), value );
	Vx_StringSet( self, text, (unsigned)strlen( text ) );
	return *self;
}

template <typename T>
asstring_t &Vx_StringAddAssignValue( T value, asstring_t *self ) {
	char text[64];
	Vx_Format( text, sizeof( text ), value );
	Vx_StringAppend( self, text, (unsigned)strlen( text ) );
	return *self;
}

// Copies the left operand and appends to the copy, so neither operand changes.
asstring_t *Vx_StringAdd( const asstring_t &other, const asstring_t *self ) {
	asstring_t *str = Vx_StringFactoryBuffer( self->buffer, self->len );
	Vx_StringAppend( str, other.buffer, other.len );
	return str;
}

template <typename T>
asstring_t *Vx_StringAddValue( T value, const asstring_t *self ) {
	asstring_t *str = Vx_StringFactoryBuffer( self->buffer, self->len );
	// The append returns a reference to str itself, so its address is the new string, still with
	// its count of 1.
	return &Vx_StringAddAssignValue( value, str );
}

// Serves a value on the left of the operator, so the value's text goes first: 7 + "ab" gives
// "7ab".
template <typename T>
asstring_t *Vx_StringAddValueR( T value, const asstring_t *self ) {
	char text[64];
	Vx_Format( text, sizeof( text ), value );
	asstring_t *str = Vx_StringFactoryBuffer( text, (unsigned)strlen( text ) );
	Vx_StringAppend( str, self->buffer, self->len );
	return str;
}

bool Vx_StringEquals( const asstring_t &other, const asstring_t *self ) {
	// The lengths are compared first, which keeps memcmp inside both buffers. Zero bytes within
	// the text count like the others.
	return self->len == other.len && !memcmp( self->buffer, other.buffer, self->len );
}

int Vx_StringCmp( const asstring_t &other, const asstring_t *self ) {
	const int r = strcmp( self->buffer, other.buffer );
	// Reduces the result to -1, 0 or 1. Bytes are compared by value, so "B" (66) sorts before "a"
	// (97).
	return r < 0 ? -1 : r > 0;
}

char *Vx_StringIndex( unsigned int i, asstring_t *self ) {
	// The terminator's position is refused too: a string of length 3 accepts 0 to 2.
	if( i >= self->len ) {
		if( asIScriptContext *ctx = asGetActiveContext() )
			ctx->SetException( "Out of range" );
		// The exception stops the script only after this function returns, so a valid address is
		// still needed for the reference.
		static char outside;
		return &outside;
	}
	return &self->buffer[i];
}

unsigned int Vx_StringLength( const asstring_t *self ) {
	return self->len;
}

bool Vx_StringEmpty( const asstring_t *self ) {
	return !self->len;
}

asstring_t *Vx_StringCase( const asstring_t *self, bool upper ) {
	asstring_t *str = Vx_StringFactoryBuffer( self->buffer, self->len );
	for( unsigned int i = 0; i < str->len; i++ ) {
		const unsigned char c = (unsigned char)str->buffer[i];
		// Only ASCII letters change, by the 32 between the cases: 'a' (97) becomes 'A' (65). Other
		// bytes, including those of UTF-8 sequences, stay as they are.
		str->buffer[i] = (char)( upper ? ( c >= 'a' && c <= 'z' ? c - 32 : c ) : ( c >= 'A' && c <= 'Z' ? c + 32 : c ) );
	}
	return str;
}
asstring_t *Vx_StringToLower( const asstring_t *self ) { return Vx_StringCase( self, false ); }
asstring_t *Vx_StringToUpper( const asstring_t *self ) { return Vx_StringCase( self, true ); }

int Vx_StringToInt( const asstring_t *self ) {
	// Reads leading digits and ignores the rest: "12ab" gives 12, and text without a leading
	// number gives 0.
	return atoi( self->buffer );
}

float Vx_StringToFloat( const asstring_t *self ) {
	return (float)atof( self->buffer );
}

asstring_t *Vx_StringSubstr( unsigned int start, unsigned int length, const asstring_t *self ) {
	if( start >= self->len )
		return Vx_StringNew();
	// Compared by subtraction, since start + length could wrap around. For "hello", start 3 and
	// length 10 leave 5 - 3 = 2 characters, "lo".
	if( length > self->len - start )
		length = self->len - start;
	return Vx_StringFactoryBuffer( self->buffer + start, length );
}

asstring_t *Vx_StringSubstrFrom( unsigned int start, const asstring_t *self ) {
	// The whole length is deliberately too much for a start above 0; Vx_StringSubstr cuts it to
	// what remains.
	return Vx_StringSubstr( start, self->len, self );
}

// Position of the first occurrence at or after skip; the length when there is none.
unsigned int Vx_StringLocate( const asstring_t &what, unsigned int skip, const asstring_t *self ) {
	// An empty search text counts as not found, whereas strstr would match it at once. skip may
	// equal the length, where the search meets just the terminator.
	if( skip > self->len || !what.len )
		return self->len;
	const char *at = strstr( self->buffer + skip, what.buffer );
	// The position counts from the start of the string, not from skip: "bc" in "abcabc" with skip
	// 2 gives 4.
	return at ? (unsigned int)( at - self->buffer ) : self->len;
}

// The index-th word separated by blanks; empty past the last.
asstring_t *Vx_StringGetToken( unsigned int index, const asstring_t *self ) {
	const char *p = self->buffer;
	// n counts the words passed so far. In " say hi", index 1 skips "say" as word 0 and returns
	// "hi"; index 2 reaches the terminator and returns an empty string. Quotes do not group words.
	for( unsigned int n = 0;; n++ ) {
		while( *p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' )
			p++;
		if( !*p )
			return Vx_StringNew();
		const char *start = p;
		while( *p && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r' )
			p++;
		if( n == index )
			return Vx_StringFactoryBuffer( start, (unsigned int)( p - start ) );
	}
}

bool Vx_StringIsNumerical( const asstring_t *self ) {
	// Needed because strtod on an empty text leaves end at the terminator, which the test below
	// would take for a number.
	if( !self->len )
		return false;
	char *end = nullptr;
	strtod( self->buffer, &end );
	// True only if the number reaches the terminator: "1e3" and " 12" pass, "12a" and "12 " do
	// not.
	return end && !*end;
}

}  // namespace

// Copies the bytes into a new string with a count of 1 that the caller must release. The buffer is
// allocated at the right size, so Vx_StringSet does not grow it; a null buffer or zero length
// gives an empty string.
asstring_t *Vx_StringFactoryBuffer( const char *buffer, unsigned int length ) {
	asstring_t *str = Vx_StringAlloc( length );
	if( buffer && length )
		Vx_StringSet( str, buffer, length );
	return str;
}

void Vx_StringRelease( asstring_t *str ) {
	// Null is ignored. The call that drops the last reference frees the buffer before the object
	// that points to it.
	if( !str || --str->asRefCount > 0 )
		return;
	asFreeMem( str->buffer );
	asFreeMem( str );
}

int Vx_RegisterString( asIScriptEngine *engine ) {
	int r = 0;
	// Keeps the first failure and lets the remaining registrations run, so the result is 0 or the
	// earliest negative code.
	auto check = [&r]( int result ) {
		if( result < 0 && r >= 0 )
			r = result;
	};
	// The type must come first, as the later registrations name it.
	check( engine->RegisterObjectType( "String", 0, asOBJ_REF ) );
	check( engine->RegisterObjectBehaviour( "String", asBEHAVE_FACTORY, "String @f()", asFUNCTION( Vx_StringNew ), asCALL_CDECL ) );
	check( engine->RegisterObjectBehaviour( "String", asBEHAVE_FACTORY, "String @f(const String &in)",
		asFUNCTION( Vx_StringCopy ), asCALL_CDECL ) );
	check( engine->RegisterObjectBehaviour( "String", asBEHAVE_ADDREF, "void f()", asFUNCTION( Vx_StringAddRef ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectBehaviour( "String", asBEHAVE_RELEASE, "void f()", asFUNCTION( Vx_StringRelease ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterStringFactory( "String", &vx_string_constants ) );

	check( engine->RegisterObjectMethod( "String", "String &opAssign(const String &in)", asFUNCTION( Vx_StringAssign ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectMethod( "String", "String &opAssign(int)", asFUNCTION( Vx_StringAssignValue<int> ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectMethod( "String", "String &opAssign(uint)", asFUNCTION( Vx_StringAssignValue<unsigned> ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectMethod( "String", "String &opAssign(double)", asFUNCTION( Vx_StringAssignValue<double> ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectMethod( "String", "String &opAssign(float)", asFUNCTION( Vx_StringAssignValue<float> ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectMethod( "String", "String &opAssign(bool)", asFUNCTION( Vx_StringAssignValue<bool> ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectMethod( "String", "String &opAddAssign(const String &in)", asFUNCTION( Vx_StringAddAssign ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectMethod( "String", "String &opAddAssign(int)", asFUNCTION( Vx_StringAddAssignValue<int> ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectMethod( "String", "String &opAddAssign(uint)", asFUNCTION( Vx_StringAddAssignValue<unsigned> ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectMethod( "String", "String &opAddAssign(double)", asFUNCTION( Vx_StringAddAssignValue<double> ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectMethod( "String", "String &opAddAssign(float)", asFUNCTION( Vx_StringAddAssignValue<float> ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectMethod( "String", "String &opAddAssign(bool)", asFUNCTION( Vx_StringAddAssignValue<bool> ), asCALL_CDECL_OBJLAST ) );
	// From here on, "String @" results hand the script the reference the new string was created
	// with. The "String &" results above carry none, so those functions do not raise the count.
	check( engine->RegisterObjectMethod( "String", "String @opAdd(const String &in) const", asFUNCTION( Vx_StringAdd ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectMethod( "String", "String @opAdd(int) const", asFUNCTION( Vx_StringAddValue<int> ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectMethod( "String", "String @opAdd(uint) const", asFUNCTION( Vx_StringAddValue<unsigned> ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectMethod( "String", "String @opAdd(double) const", asFUNCTION( Vx_StringAddValue<double> ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectMethod( "String", "String @opAdd(float) const", asFUNCTION( Vx_StringAddValue<float> ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectMethod( "String", "String @opAdd(bool) const", asFUNCTION( Vx_StringAddValue<bool> ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectMethod( "String", "String @opAdd_r(int) const", asFUNCTION( Vx_StringAddValueR<int> ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectMethod( "String", "String @opAdd_r(uint) const", asFUNCTION( Vx_StringAddValueR<unsigned> ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectMethod( "String", "String @opAdd_r(double) const", asFUNCTION( Vx_StringAddValueR<double> ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectMethod( "String", "String @opAdd_r(float) const", asFUNCTION( Vx_StringAddValueR<float> ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectMethod( "String", "String @opAdd_r(bool) const", asFUNCTION( Vx_StringAddValueR<bool> ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectMethod( "String", "bool opEquals(const String &in) const", asFUNCTION( Vx_StringEquals ), asCALL_CDECL_OBJLAST ) );
	// Gives scripts the ordering operators, while == and != go through opEquals.
	check( engine->RegisterObjectMethod( "String", "int opCmp(const String &in) const", asFUNCTION( Vx_StringCmp ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectMethod( "String", "uint8 &opIndex(uint)", asFUNCTION( Vx_StringIndex ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectMethod( "String", "uint length() const", asFUNCTION( Vx_StringLength ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectMethod( "String", "uint len() const", asFUNCTION( Vx_StringLength ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectMethod( "String", "bool empty() const", asFUNCTION( Vx_StringEmpty ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectMethod( "String", "String @tolower() const", asFUNCTION( Vx_StringToLower ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectMethod( "String", "String @toupper() const", asFUNCTION( Vx_StringToUpper ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectMethod( "String", "int toInt() const", asFUNCTION( Vx_StringToInt ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectMethod( "String", "float toFloat() const", asFUNCTION( Vx_StringToFloat ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectMethod( "String", "bool isNumerical() const", asFUNCTION( Vx_StringIsNumerical ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectMethod( "String", "String @substr(uint, uint) const", asFUNCTION( Vx_StringSubstr ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectMethod( "String", "String @substr(uint) const", asFUNCTION( Vx_StringSubstrFrom ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectMethod( "String", "uint locate(const String &in, uint) const", asFUNCTION( Vx_StringLocate ), asCALL_CDECL_OBJLAST ) );
	check( engine->RegisterObjectMethod( "String", "String @getToken(uint) const", asFUNCTION( Vx_StringGetToken ), asCALL_CDECL_OBJLAST ) );
	return r;
}
