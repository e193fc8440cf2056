// Com_Error: a drop error takes the game and the connection down and unwinds to the start of
// the frame; any other level shuts everything down and leaves through Sys_Error.
#include "qcommon/common_local.h"
#include "client/client.h"
#include "matchmaker/mm_public.h"
#include "server/server.h"

char com_errormsg[MAX_PRINTMSG];

static bool recursive;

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
		SV_ShutdownGame( va( "Server crashed: %s\n", com_errormsg ), false );
		CL_Disconnect( com_errormsg );
		recursive = false;
		throw ComDropError( com_errormsg );
	}

	SV_Shutdown( va( "Server fatal crashed: %s\n", com_errormsg ) );
	CL_Shutdown();
	MM_Shutdown();
	Com_CloseConsoleLog();
	Sys_Error( "%s", com_errormsg );
}
