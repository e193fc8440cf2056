// The engine function that the shared library code calls, served inside the module through the
// import table (the module links no engine code). Not part of the test library: there the
// engine's own definition serves.
#include <cstdarg>
#include <cstdio>

#include "modules/cgame/cg_local.h"

[[noreturn]] void Sys_Error( const char *format, ... ) {
	char msg[1024];
	va_list argptr;
	va_start( argptr, format );
	vsnprintf( msg, sizeof( msg ), format, argptr );
	va_end( argptr );
	CG_Error( "%s", msg );
}
