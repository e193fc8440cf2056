// Binding of the IRC module: its import table, loading on the first "irc_connect", the IRC
// commands, the "irc_connected" state and the history accessors for the user interface.
#include "qcommon/qcommon.h"
#include "modules/irc/irc_public.h"

// Keeps the IRC module's lifetime and passes calls between it and the engine. Irc_Connect_f loads
// the module on demand: Irc_LoadLibrary fills the import table, calls the entry point, checks the
// version and runs Init. From then on the "irc_connected" dynvar, not a return value, tells
// whether a connection stands. Irc_UnloadLibrary undoes the load, whether it is called by command,
// at quit or after a failed start. The history accessors forward to the export table while there
// is one and otherwise return 0 or null.
static void *irc_libhandle;
static irc_exports_t *irc_export;
// True only from a successful Init until Shutdown. The handle can be set while this is still
// false, during a load that fails, and Irc_UnloadLibrary then leaves the module's Disconnect and
// Shutdown alone.
static bool irc_initialized;
static mempool_t *irc_pool;
// Looked up at each use rather than kept: the records go when the cvar and dynvar systems stop.
static cvar_t *irc_server;
static dynvar_t *irc_connected;
static irc_bool_t connected_b;

// Static: the module keeps the table's address for as long as it is loaded.
static irc_imports_t irc_import;

// Hands out the address of connected_b rather than a copy, so the caller must read it as an
// irc_bool_t.
dynvar_get_status_t Irc_GetConnected_f( void **connected ) {
	*connected = &connected_b;
	return DYNVAR_GET_OK;
}

dynvar_set_status_t Irc_SetConnected_f( void *connected ) {
	connected_b = *(const irc_bool_t *)connected;
	return DYNVAR_SET_OK;
}

// The text goes through "%s" so that percent signs in chat lines are not taken as format
// directives.
static void Irc_Print( const char *msg ) {
	Com_Printf( "%s", msg );
}

// Pools the module asks for are created with irc_pool as their parent. The file and line passed on
// are the module's own.
static mempool_t *Irc_MemAllocPool( const char *name, const char *filename, int fileline ) {
	return _Mem_AllocPool( irc_pool, name, 0, filename, fileline );
}

static void *Irc_MemAlloc( size_t size, const char *filename, int fileline ) {
	return _Mem_Alloc( irc_pool, size, 0, 0, filename, fileline );
}

static void Irc_MemFree( void *data, const char *filename, int fileline ) {
	_Mem_Free( data, 0, 0, filename, fileline );
}

static void Irc_MemFreePool( const char *filename, int fileline ) {
	_Mem_FreePool( &irc_pool, 0, 0, filename, fileline );
}

static void Irc_MemEmptyPool( const char *filename, int fileline ) {
	_Mem_EmptyPool( irc_pool, 0, 0, filename, fileline );
}

// Must run before the module's entry point receives the table. vid is a pointer to the engine's
// viddef, so the module sees later changes of the video size.
static void Irc_FillImports( irc_imports_t *import ) {
	import->Printf = Irc_Print;
	import->CL_GetKeyDest = CL_GetKeyDest;
	import->CL_GetClientState = CL_GetClientState;
	import->Key_DelegatePush = Key_DelegatePush;
	import->Key_DelegatePop = Key_DelegatePop;
	import->SCR_RegisterFont = SCR_RegisterFont;
	import->SCR_DrawString = SCR_DrawString;
	import->SCR_DrawStringWidth = SCR_DrawStringWidth;
	import->SCR_DrawRawChar = SCR_DrawRawChar;
	import->SCR_strHeight = SCR_strHeight;
	import->SCR_strWidth = SCR_strWidth;
	import->SCR_StrlenForWidth = SCR_StrlenForWidth;
	import->R_RegisterPic = R_RegisterPic;
	import->R_DrawStretchPic = R_DrawStretchPic;
	import->R_DrawStretchPoly = R_DrawStretchPoly;
	import->vid = &viddef;
	import->Milliseconds = Sys_Milliseconds;
	import->Microseconds = Sys_Microseconds;
	import->MemAllocPool = Irc_MemAllocPool;
	import->MemAlloc = Irc_MemAlloc;
	import->MemFree = Irc_MemFree;
	import->MemFreePool = Irc_MemFreePool;
	import->MemEmptyPool = Irc_MemEmptyPool;
	import->Dynvar_Create = Dynvar_Create;
	import->Dynvar_Destroy = Dynvar_Destroy;
	import->Dynvar_Lookup = Dynvar_Lookup;
	import->Dynvar_GetName = Dynvar_GetName;
	import->Dynvar_GetValue = Dynvar_GetValue;
	import->Dynvar_SetValue = Dynvar_SetValue;
	import->Dynvar_CallListeners = Dynvar_CallListeners;
	import->Dynvar_AddListener = Dynvar_AddListener;
	import->Dynvar_RemoveListener = Dynvar_RemoveListener;
	import->DYNVAR_WRITEONLY = DYNVAR_WRITEONLY;
	import->DYNVAR_READONLY = DYNVAR_READONLY;
	import->Cvar_Get = Cvar_Get;
	import->Cvar_Set = Cvar_Set;
	import->Cvar_SetValue = Cvar_SetValue;
	import->Cvar_ForceSet = Cvar_ForceSet;
	import->Cvar_Integer = Cvar_Integer;
	import->Cvar_Value = Cvar_Value;
	import->Cvar_String = Cvar_String;
	import->Cmd_Argc = Cmd_Argc;
	import->Cmd_Argv = Cmd_Argv;
	import->Cmd_Args = Cmd_Args;
	import->Cmd_AddCommand = Cmd_AddCommand;
	import->Cmd_RemoveCommand = Cmd_RemoveCommand;
	import->Cmd_ExecuteString = Cmd_ExecuteString;
	import->Cmd_SetCompletionFunc = Cmd_SetCompletionFunc;
	import->Com_BeginRedirect = Com_BeginRedirect;
	import->Com_EndRedirect = Com_EndRedirect;
	import->Cbuf_AddText = Cbuf_AddText;
	import->Trie_Create = Trie_Create;
	import->Trie_Destroy = Trie_Destroy;
	import->Trie_Clear = Trie_Clear;
	import->Trie_GetSize = Trie_GetSize;
	import->Trie_Insert = Trie_Insert;
	import->Trie_Remove = Trie_Remove;
	import->Trie_Replace = Trie_Replace;
	import->Trie_Find = Trie_Find;
	import->Trie_FindIf = Trie_FindIf;
	import->Trie_NoOfMatches = Trie_NoOfMatches;
	import->Trie_NoOfMatchesIf = Trie_NoOfMatchesIf;
	import->Trie_Dump = Trie_Dump;
	import->Trie_DumpIf = Trie_DumpIf;
	import->Trie_FreeDump = Trie_FreeDump;
}

// The state as the module last set it; false while "irc_connected" does not exist.
static bool Irc_ConnectedState( void ) {
	// Refreshing irc_connected is a side effect others rely on: Irc_Connect_f tests the pointer
	// and adds its listener to it right after calling this.
	irc_connected = Dynvar_Lookup( "irc_connected" );
	void *value = nullptr;
	if( !irc_connected || Dynvar_GetValue( irc_connected, &value ) != DYNVAR_GET_OK || !value )
		return false;
	return *(const irc_bool_t *)value != 0;
}

// Takes itself off once the state turns false, so that a connection ended from the other side
// leaves no listener behind for the next connect to double.
static void Irc_ConnectedListener_f( void *connected ) {
	if( !*(const irc_bool_t *)connected )
		Dynvar_RemoveListener( irc_connected, Irc_ConnectedListener_f );
}

static void Irc_Quit_f( void *value ) {
	if( !irc_initialized )
		return;
	// Read before unloading, since Irc_UnloadLibrary disconnects and the answer would be lost.
	// Unloading also removes this very listener while it is running.
	bool wasConnected = Irc_ConnectedState();
	Irc_UnloadLibrary();
	if( wasConnected )
		Sys_Sleep( 1000 );   // lets the module's QUIT reach the server before the process exits
}

static void Irc_QuitListener( bool add ) {
	dynvar_t *quit = Dynvar_Lookup( "quit" );
	if( !quit )
		return;
	if( add )
		Dynvar_AddListener( quit, Irc_Quit_f );
	else
		Dynvar_RemoveListener( quit, Irc_Quit_f );
}

// Must not be called while a module is loaded. On failure irc_libhandle is null again, which is
// how Irc_Connect_f notices it.
void Irc_LoadLibrary( void ) {
	assert( !irc_libhandle );

	Irc_FillImports( &irc_import );

	Com_Printf( "Loading IRC module... " );

	void *entry = nullptr;
	library_import_t imports[] = { { IRC_ENTRY_NAME, &entry }, { nullptr, nullptr } };
	// Com_LoadLibrary fills entry, and raises a fatal error if the symbol is missing, so a
	// non-null handle means entry can be called.
	irc_libhandle = Com_LoadLibrary( "libs/" IRC_MODULE_NAME LIB_SUFFIX, imports );
	if( !irc_libhandle ) {
		Com_Printf( "Not found.\n" );
		Mem_CheckSentinelsGlobal();
		return;
	}

	irc_export = ( (irc_entry_t)entry )( &irc_import );
	// The pool comes after the entry point but before Init, so the module may use the memory
	// imports from Init on, not inside its entry point.
	irc_pool = Mem_AllocPool( nullptr, "IRC Module" );

	// A null export table counts as version 0, which lets the version test run without touching
	// the table.
	int api = irc_export ? irc_export->API() : 0;
	if( api != IRC_API_VERSION ) {
		Mem_FreePool( &irc_pool );
		Com_Printf( "Wrong version: %i, not %i.\n", api, IRC_API_VERSION );
		Irc_UnloadLibrary();
	} else if( !irc_export->Init() ) {
		Mem_FreePool( &irc_pool );
		Com_Printf( "Initialization failed.\n" );
		Irc_UnloadLibrary();
	} else {
		// The quit listener and "irc_unload" are set up only after Init succeeds;
		// Irc_UnloadLibrary removes both under irc_initialized.
		Irc_QuitListener( true );
		irc_initialized = true;
		Cmd_AddCommand( "irc_unload", Irc_UnloadLibrary );
		Com_Printf( "Success.\n" );
	}

	Mem_CheckSentinelsGlobal();
}

void Irc_UnloadLibrary( void ) {
	if( !irc_libhandle )
		return;

	// Disconnect and Shutdown run module code, so they have to come before the library is closed.
	if( irc_initialized ) {
		if( Irc_ConnectedState() )
			irc_export->Disconnect();
		irc_export->Shutdown();
		Cmd_RemoveCommand( "irc_unload" );
		Irc_QuitListener( false );
		irc_initialized = false;
	}

	// Com_UnloadLibrary also sets irc_libhandle to null, so a second unload does nothing and the
	// next connect loads the module afresh.
	Com_UnloadLibrary( &irc_libhandle );
	// The table came from the closed module; null turns the history accessors to their empty
	// results.
	irc_export = nullptr;
	Com_Printf( "IRC module unloaded.\n" );
}

static void Irc_FetchServerCvar( cvar_flag_t flags ) {
	irc_server = Cvar_Get( "irc_server", "", flags );
}

void Irc_Connect_f( void ) {
	// The count includes the command name, so 3 means both server and port were given.
	if( Cmd_Argc() > 3 ) {
		Com_Printf( "usage: irc_connect [<server>] [<port>]\n" );
		return;
	}

	// The second test catches a load that failed; Irc_LoadLibrary has already printed why.
	if( !irc_libhandle )
		Irc_LoadLibrary();
	if( !irc_libhandle )
		return;

	Irc_FetchServerCvar( CVAR_ARCHIVE );
	if( Irc_ConnectedState() ) {
		Com_Printf( "Already connected.\n" );
		return;
	}
	if( !irc_connected )
		return;   // the state is created at start-up; without it nothing can be told

	// Connect takes no arguments, so server and port are left in cvars. An omitted one keeps its
	// earlier value.
	if( Cmd_Argc() >= 2 )
		Cvar_Set( "irc_server", Cmd_Argv( 1 ) );
	if( Cmd_Argc() >= 3 )
		Cvar_Set( "irc_port", Cmd_Argv( 2 ) );

	// Added before Connect so that a change of state during the call is not missed.
	Dynvar_AddListener( irc_connected, Irc_ConnectedListener_f );
	irc_export->Connect();

	// Connect's outcome is read from the dynvar. On failure the listener is removed here, because
	// it may never have been called with a false state.
	if( !Irc_ConnectedState() ) {
		const char *error = irc_export->ERROR_MSG;
		Com_Printf( "Could not connect to %s (%s).\n", irc_server->string, error ? error : "" );
		Dynvar_RemoveListener( irc_connected, Irc_ConnectedListener_f );
	}
}

void Irc_Disconnect_f( void ) {
	if( !irc_libhandle ) {
		Com_Printf( "IRC module not loaded. Connect first.\n" );
		return;
	}

	Irc_FetchServerCvar( 0 );
	if( Irc_ConnectedState() ) {
		irc_export->Disconnect();
		Dynvar_RemoveListener( irc_connected, Irc_ConnectedListener_f );
	} else {
		Com_Printf( "Not connected.\n" );
	}
}

// The handle is tested first, so a state left over from an unloaded module does not count as
// connected.
bool Irc_IsConnected( void ) {
	return irc_libhandle && Irc_ConnectedState();
}

size_t Irc_HistorySize( void ) {
	return irc_export ? irc_export->HistorySize() : 0;
}

size_t Irc_HistoryTotalSize( void ) {
	return irc_export ? irc_export->HistoryTotalSize() : 0;
}

const irc_chat_history_node_s *Irc_GetHistoryHeadNode( void ) {
	return irc_export ? irc_export->GetHistoryHeadNode() : nullptr;
}

// Without a module the node is not looked at and null comes back, which ends a walk through the
// history.
const irc_chat_history_node_s *Irc_GetNextHistoryNode( const irc_chat_history_node_s *node ) {
	return irc_export ? irc_export->GetNextHistoryNode( node ) : nullptr;
}

const irc_chat_history_node_s *Irc_GetPrevHistoryNode( const irc_chat_history_node_s *node ) {
	return irc_export ? irc_export->GetPrevHistoryNode( node ) : nullptr;
}

// Callers must be ready for null, which is the result whenever no module is loaded.
const char *Irc_GetHistoryNodeLine( const irc_chat_history_node_s *node ) {
	return irc_export ? irc_export->GetHistoryNodeLine( node ) : nullptr;
}
