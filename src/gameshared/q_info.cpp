// First failing bodies; replaced as the area is built.
#include "gameshared/q_info.h"

bool Info_Validate( const char *info ) { return false; }
bool Info_ValidateKey( const char *key ) { return false; }
bool Info_ValidateValue( const char *value ) { return false; }
const char * Info_FindKey( const char *info, const char *key ) { return nullptr; }
char * Info_ValueForKey( const char *info, const char *key ) { return nullptr; }
bool Info_RemoveKey( char *info, const char *key ) { return false; }
bool Info_SetValueForKey( char *info, const char *key, const char *value ) { return false; }
