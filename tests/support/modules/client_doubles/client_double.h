// What the client's test modules share: they report what the engine handed them in cvars named
// by the test, so that a test reads a module's view without reaching into the loaded copy.
#pragma once

#include <cstdarg>
#include <cstdio>

#include "qcommon/qcommon.h"

template <typename Imports>
inline void DoubleReport( const Imports &imports, const char *name, const char *format, ... ) {
	char value[16384];
	va_list argptr;
	va_start( argptr, format );
	vsnprintf( value, sizeof( value ), format, argptr );
	va_end( argptr );
	imports.Cvar_Get( name, "", 0 );
	imports.Cvar_ForceSet( name, value );
}

// The version a test asks the module to report through a cvar, or the right one.
template <typename Imports>
inline int DoubleApi( const Imports &imports, const char *name, int right ) {
	const int asked = (int)imports.Cvar_Value( name );
	return asked ? asked : right;
}
