// Entry of the IRC module layer: the export table the engine binds, start-up and shutdown.
#include <cstdio>

#include "modules/irc/irc_local.h"

// The entry function stores the engine's table and fills the export table with functions from
// here, the connection and the history. Start-up, allocation and networking all go through the
// stored pointer, so the entry call must come before them.
irc_imports_t *IRC_IMPORT;
char irc_error[256];

static irc_exports_t irc_export;

// Longer text is cut to 255 characters and a zero.
void Irc_SetError( const char *format, ... ) {
	va_list args;
	va_start( args, format );
	vsnprintf( irc_error, sizeof( irc_error ), format, args );
	va_end( args );
}

static int Irc_API( void ) {
	return IRC_API_VERSION;
}

static bool Irc_Init( void ) {
	irc_error[0] = '\0';
	// The connection state is published through this dynvar, so start-up fails without it.
	if( !IRC_IMPORT->Dynvar_Lookup( "irc_connected" ) ) {
		IRC_IMPORT->Printf( "IRC: the engine has no \"irc_connected\" state\n" );
		return false;
	}
	// the engine registers these at start-up; asking again only finds them
	IRC_IMPORT->Cvar_Get( "irc_server", "", CVAR_ARCHIVE );
	IRC_IMPORT->Cvar_Get( "irc_port", "6667", CVAR_ARCHIVE );
	IRC_IMPORT->Cvar_Get( "irc_nick", "ArdvexPlayer", CVAR_ARCHIVE );
	IRC_IMPORT->Cvar_Get( "irc_user", "ArdvexUser", CVAR_ARCHIVE );
	IRC_IMPORT->Cvar_Get( "irc_password", "", 0 );
	return true;
}

static void Irc_Shutdown( void ) {
	// The order matters: the history frees its nodes one by one, so it must be emptied before
	// their pool goes.
	if( Irc_Net_IsConnected() )
		Irc_Net_Disconnect();
	Irc_History_Clear();
	IRC_IMPORT->MemFreePool( __FILE__, __LINE__ );
}

extern "C" __attribute__( ( visibility( "default" ) ) ) irc_exports_t *GetIrcAPI( irc_imports_t *imports ) {
	// The pointer is kept, not a copy, so the engine's table must outlive the module's use.
	IRC_IMPORT = imports;

	irc_export.API = Irc_API;
	irc_export.Init = Irc_Init;
	irc_export.Shutdown = Irc_Shutdown;
	irc_export.Connect = Irc_Net_Connect;
	irc_export.Disconnect = Irc_Net_Disconnect;
	irc_export.HistorySize = Irc_History_Size;
	irc_export.HistoryTotalSize = Irc_History_TotalSize;
	irc_export.GetHistoryHeadNode = Irc_History_Head;
	irc_export.GetNextHistoryNode = Irc_History_Next;
	irc_export.GetPrevHistoryNode = Irc_History_Prev;
	irc_export.GetHistoryNodeLine = Irc_History_Line;
	// The engine gets the buffer's address once; later errors appear in place.
	irc_export.ERROR_MSG = irc_error;
	return &irc_export;
}
