// Info strings: "\key\value" pairs carrying user info, server info and manifests.
// Every operation refuses (null or false) a null or invalid string, key or value and touches
// nothing then, so text from outside can be handed over after its caller reported the refusal.
#pragma once

constexpr int MAX_INFO_STRING = 512;
constexpr int MAX_INFO_KEY = 64;
constexpr int MAX_INFO_VALUE = 64;

bool Info_Validate( const char *info );
bool Info_ValidateKey( const char *key );
bool Info_ValidateValue( const char *value );

// Pointer to the backslash that begins the key's pair, or null.
const char *Info_FindKey( const char *info, const char *key );
// The key's value in one of two alternating static buffers, or null when absent.
char *Info_ValueForKey( const char *info, const char *key );
// True when a pair was removed.
bool Info_RemoveKey( char *info, const char *key );
// The info buffer holds MAX_INFO_STRING characters; false when the pair did not fit
// (the key's old pair is then gone) or an argument is invalid (nothing changed).
bool Info_SetValueForKey( char *info, const char *key, const char *value );
