// The shared library's fatal errors end the program through the engine; only the module file
// holds this (the layer's tests link the engine's own).
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "modules/snd_zn/snd_local.h"

[[noreturn]] void Sys_Error( const char *format, ... ) {
	char msg[1024];
	va_list argptr;
	va_start( argptr, format );
	vsnprintf( msg, sizeof( msg ), format, argptr );
	va_end( argptr );
	snd_import.Error( msg );
	abort();
}
