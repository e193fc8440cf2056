// The engine functions that the shared library code calls, served inside the module through
// the import table (the module links no engine code). Not part of the test library: there the
// engine's own definitions serve.
#include "game/g_traps.h"

[[noreturn]] void Sys_Error( const char *format, ... ) {
	char msg[1024];
	va_list argptr;
	va_start( argptr, format );
	Q_vsnprintfz( msg, sizeof( msg ), format, argptr );
	va_end( argptr );
	G_Error( "%s", msg );
}

void Com_Printf( const char *format, ... ) {
	char msg[1024];
	va_list argptr;
	va_start( argptr, format );
	Q_vsnprintfz( msg, sizeof( msg ), format, argptr );
	va_end( argptr );
	G_Printf( "%s", msg );
}

// Every error of the shared code ends the game: the engine's error slot is a drop error.
[[noreturn]] void Com_Error( int code, const char *format, ... ) {
	char msg[1024];
	va_list argptr;
	va_start( argptr, format );
	Q_vsnprintfz( msg, sizeof( msg ), format, argptr );
	va_end( argptr );
	(void)code;
	G_Error( "%s", msg );
}
