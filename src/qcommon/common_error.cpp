// Com_Error: a drop error unwinds to the start of the frame, where the game and the connection
// are taken down; any other level shuts everything down and leaves through Sys_Error.
#include "qcommon/common_local.h"
#include "client/client.h"
#include "matchmaker/mm_public.h"
#include "server/server.h"

char com_errormsg[MAX_PRINTMSG];

static bool recursive;

static void Com_ShutdownForFatalError( void ) {
	SV_Shutdown( va( "Server fatal crashed: %s\n", com_errormsg ) );
	CL_Shutdown();
	MM_Shutdown();
	Com_CloseConsoleLog();
}

void Com_Error( int code, const char *format, ... ) {
	if( recursive ) {
		Com_Printf( "recursive error after: %s", com_errormsg );
		Sys_Error( "recursive error after: %s", com_errormsg );
	}
	recursive = true;

	va_list argptr;
	va_start( argptr, format );
	Q_vsnprintfz( com_errormsg, sizeof( com_errormsg ), format, argptr );
	va_end( argptr );

	Com_Printf( "********************\nERROR: %s\n********************\n", com_errormsg );
	if( code == ERR_DROP ) {
		// The game goes down only once the stack has unwound: the frames being left may still
		// run in the game module or hold the collision state, and both go with the game.
		recursive = false;
		throw ComDropError( com_errormsg );
	}

	Com_ShutdownForFatalError();
	Sys_Error( "%s", com_errormsg );
}

void Com_FinishDropError( void ) {
	// an error while the game goes down is an error inside error handling
	recursive = true;
	SV_ShutdownGame( va( "Server crashed: %s\n", com_errormsg ), false );
	CL_Disconnect( com_errormsg );
	recursive = false;
}

void Com_FailStartup( void ) {
	Com_FinishDropError();
	recursive = true;
	Com_ShutdownForFatalError();
	Sys_Error( "Error during initialization: %s", com_errormsg );
}
