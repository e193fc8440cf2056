// Info strings: validation, lookup, removal and update of "\key\value" pairs in place.
#include "gameshared/q_shared.h"

static bool Info_HasForbidden( const char *s, const char *forbidden ) {
	return strpbrk( s, forbidden ) != nullptr;
}

bool Info_Validate( const char *info ) {
	assert( info );
	if( !info )
		return false;
	if( strlen( info ) >= (size_t)MAX_INFO_STRING || Info_HasForbidden( info, "\";" ) )
		return false;

	const char *p = info;
	while( *p ) {
		if( *p != '\\' )
			return false;
		const char *key = p + 1;
		const char *keyEnd = strchr( key, '\\' );
		if( !keyEnd || keyEnd - key >= MAX_INFO_KEY )
			return false;
		const char *value = keyEnd + 1;
		const char *valueEnd = strchr( value, '\\' );
		if( !valueEnd )
			valueEnd = value + strlen( value );
		if( valueEnd - value >= MAX_INFO_VALUE )
			return false;
		p = valueEnd;
	}
	return true;
}

bool Info_ValidateKey( const char *key ) {
	assert( key );
	return key && *key && strlen( key ) < (size_t)MAX_INFO_KEY && !Info_HasForbidden( key, "\\;\"" );
}

bool Info_ValidateValue( const char *value ) {
	assert( value );
	return value && strlen( value ) < (size_t)MAX_INFO_VALUE && !Info_HasForbidden( value, "\\;\"" );
}

static bool Info_ArgumentsValid( const char *info, const char *key ) {
	return info && key && Info_Validate( info ) && Info_ValidateKey( key );
}

// Walks a valid string; no assertion, so that callers can rely on the refusal.
static const char *Info_FindKeyIn( const char *info, const char *key ) {
	size_t keyLen = strlen( key );
	const char *p = info;
	while( *p == '\\' ) {
		const char *k = p + 1;
		const char *keyEnd = strchr( k, '\\' );
		if( !keyEnd )
			return nullptr;
		if( (size_t)( keyEnd - k ) == keyLen && !strncmp( k, key, keyLen ) )
			return p;
		const char *next = strchr( keyEnd + 1, '\\' );
		if( !next )
			return nullptr;
		p = next;
	}
	return nullptr;
}

const char *Info_FindKey( const char *info, const char *key ) {
	if( !Info_ArgumentsValid( info, key ) )
		return nullptr;
	return Info_FindKeyIn( info, key );
}

char *Info_ValueForKey( const char *info, const char *key ) {
	static char value[2][MAX_INFO_VALUE];
	static int valueIndex;

	valueIndex ^= 1;
	if( !Info_ArgumentsValid( info, key ) )
		return nullptr;
	const char *pair = Info_FindKeyIn( info, key );
	if( !pair )
		return nullptr;

	const char *start = strchr( pair + 1, '\\' ) + 1;
	const char *end = strchr( start, '\\' );
	size_t len = end ? (size_t)( end - start ) : strlen( start );
	char *out = value[valueIndex];
	memcpy( out, start, len ); // a valid string keeps values below MAX_INFO_VALUE
	out[len] = 0;
	return out;
}

bool Info_RemoveKey( char *info, const char *key ) {
	if( !Info_ArgumentsValid( info, key ) )
		return false;
	char *pair = const_cast<char *>( Info_FindKeyIn( info, key ) );
	if( !pair )
		return false;

	char *valueStart = strchr( pair + 1, '\\' ) + 1;
	char *next = strchr( valueStart, '\\' );
	if( next )
		memmove( pair, next, strlen( next ) + 1 );
	else
		*pair = 0;
	return true;
}

bool Info_SetValueForKey( char *info, const char *key, const char *value ) {
	if( !Info_ArgumentsValid( info, key ) || !value || !Info_ValidateValue( value ) )
		return false;

	Info_RemoveKey( info, key );

	char pair[MAX_INFO_KEY + MAX_INFO_VALUE + 2];
	snprintf( pair, sizeof( pair ), "\\%s\\%s", key, value );
	if( strlen( info ) + strlen( pair ) >= (size_t)MAX_INFO_STRING )
		return false;
	strcat( info, pair );
	return true;
}
