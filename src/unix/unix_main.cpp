// Program entry: SDL 1.2 does not rename main on this platform, so main hands over to the
// engine's platform entry, which installs the signal handlers and runs the frame loop.
#include "unix/unix_local.h"
#include "mac/mac_shell.h"

#include <cstdlib>

// SDL itself is loaded and started by the first window (unix_sdl.cpp): a dedicated server
// never maps it.
int SDL_main( int argc, char **argv ) {
	Sys_InitSignals();
	// The window needs GL, which of SDL's video drivers only X11 gives here; left to itself SDL
	// would fall back to a text-mode driver on a machine without a display and paint the terminal.
	setenv( "SDL_VIDEODRIVER", "x11", 0 );

	Qcommon_Init( argc, argv );

	Sys_SetStdinNonBlocking( true );
	nostdout = Cvar_Get( "nostdout", "0", 0 );
	if( !nostdout->integer )
		Sys_SetStdinNonBlocking( true );

	// a dedicated server waits a whole millisecond between idle clock readings, so it rests
	unsigned int idle = dedicated && dedicated->integer ? 1 : 0;
	unsigned int oldtime = Sys_Milliseconds();
	for( ;; ) {
		unsigned int newtime, time;
		for( ;; ) {
			Sys_CheckSignals();
			newtime = Sys_Milliseconds();
			time = newtime - oldtime;
			if( time )
				break;
			Sys_Sleep( idle );
		}
		oldtime = newtime;
		Qcommon_Frame( time );
	}
}

int main( int argc, char **argv ) {
	// Server links on the command line become "+connect" arguments, as the desktop shell makes them.
	int shellArgc;
	char **shellArgv = Sys_Shell_PrepareArguments( argc, argv, &shellArgc );
	return SDL_main( shellArgc, shellArgv );
}
