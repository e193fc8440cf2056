// The process exits: the fatal Sys_Error (status 1) and the normal Sys_Quit (status 0).
#include "unix/unix_local.h"
#include "client/client.h"

#include <fcntl.h>
#include <unistd.h>

void Sys_SetStdinNonBlocking( bool nonblocking ) {
	int flags = fcntl( STDIN_FILENO, F_GETFL, 0 );
	if( flags == -1 )
		return;
	flags = nonblocking ? ( flags | O_NONBLOCK ) : ( flags & ~O_NONBLOCK );
	fcntl( STDIN_FILENO, F_SETFL, flags );
}

// Keeps nostdout's value and drops the handle: the cvar records go with the shutdown.
static void Sys_ForgetNoStdout( void ) {
	if( nostdout )
		nostdout_backup_val = nostdout->integer != 0;
	nostdout = nullptr;
}

void Sys_Error( const char *format, ... ) {
	static bool recursive;
	char msg[1024];

	Sys_SetStdinNonBlocking( false );
	va_list argptr;
	va_start( argptr, format );
	Q_vsnprintfz( msg, sizeof( msg ), format, argptr );
	va_end( argptr );

	if( recursive ) {
		fprintf( stderr, "Recursive Sys_Error: %s\n", msg );
		fflush( stderr );
		_exit( 1 );
	}
	recursive = true;
	fprintf( stderr, "Error: %s\n", msg );
	fflush( stderr );
	Sys_ForgetNoStdout();
	try {
		CL_Shutdown();
		Qcommon_Shutdown();
	} catch( const ComDropError & ) {
		// a drop error inside the shutdown must not carry the process on past a fatal error
	}
	fflush( stdout );
	_exit( 1 );
}

void Sys_Quit( void ) {
	Sys_ForgetNoStdout();
	Sys_SetStdinNonBlocking( false );
	try {
		Qcommon_Shutdown();
	} catch( const ComDropError & ) {
		// the quit goes on: a half shut-down engine must not return to its frames
		fprintf( stderr, "Error during shutdown: %s\n", com_errormsg );
		fflush( stdout );
		_exit( 1 );
	}
	exit( 0 );
}
