// Info strings: validation, lookup, removal and update of "\key\value" pairs in place.
#include "gameshared/q_shared.h"

static bool Info_HasForbidden( const char *s, const char *forbidden ) {
	return strpbrk( s, forbidden ) != nullptr;
}

// True when the pair at pair has a key that an earlier pair of info already has: a repeated
// key would let a sender hide a second value behind the one others read and replace. Pairs
// with an empty key can not be addressed and do not count.
static bool Info_KeyRepeats( const char *info, const char *pair ) {
	const char *key = pair + 1;
	const char *keyEnd = strchr( key, '\\' );
	if( !keyEnd || keyEnd == key )
		return false;
	const size_t len = (size_t)( keyEnd - key );
	for( const char *p = info; p < pair; ) {
		const char *k = p + 1;
		const char *kEnd = strchr( k, '\\' );
		if( (size_t)( kEnd - k ) == len && !strncmp( k, key, len ) )
			return true;
		const char *next = strchr( kEnd + 1, '\\' );
		p = next ? next : pair;
	}
	return false;
}

// The format checks; repeated keys only when asked, so that the operations that clear them can
// still work on such a string.
static bool Info_WellFormed( const char *info, bool refuseRepeats ) {
	if( !info )
		return false;
	if( strlen( info ) >= (size_t)MAX_INFO_STRING || Info_HasForbidden( info, "\";" ) )
		return false;

	const char *p = info;
	while( *p ) {
		if( *p != '\\' )
			return false;
		if( refuseRepeats && Info_KeyRepeats( info, p ) )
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

bool Info_Validate( const char *info ) {
	assert( info );
	return Info_WellFormed( info, true );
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

// Every pair of the key goes, so that no copy survives beside a value set afterwards.
bool Info_RemoveKey( char *info, const char *key ) {
	if( !key || !Info_ValidateKey( key ) || !Info_WellFormed( info, false ) )
		return false;
	bool removed = false;
	char *pair;
	while( ( pair = const_cast<char *>( Info_FindKeyIn( info, key ) ) ) != nullptr ) {
		char *valueStart = strchr( pair + 1, '\\' ) + 1;
		char *next = strchr( valueStart, '\\' );
		if( next )
			memmove( pair, next, strlen( next ) + 1 );
		else
			*pair = 0;
		removed = true;
	}
	return removed;
}

bool Info_SetValueForKey( char *info, const char *key, const char *value ) {
	if( !key || !Info_ValidateKey( key ) || !value || !Info_ValidateValue( value ) || !Info_WellFormed( info, false ) )
		return false;

	Info_RemoveKey( info, key );

	char pair[MAX_INFO_KEY + MAX_INFO_VALUE + 2];
	snprintf( pair, sizeof( pair ), "\\%s\\%s", key, value );
	if( strlen( info ) + strlen( pair ) >= (size_t)MAX_INFO_STRING )
		return false;
	strcat( info, pair );
	return true;
}
