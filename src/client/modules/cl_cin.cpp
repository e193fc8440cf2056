// The cinematics module bridge: loaded once from libs/ at client start-up, and the four decoding
// calls that the client's playback and the renderer's video textures share. Without a module
// nothing opens and every wrapper answers 0.
#include "client/cl_local.h"
#include "client/modules/cl_modules_local.h"
#include "modules/cin/cin_public.h"

// Loads the cinematics library, hands it a table of engine functions and forwards playback calls
// to the table it returns. CIN_LoadLibrary keeps the module only if its version matches and its
// Init succeeds; otherwise it undoes the load and leaves cin_export null. The playback wrappers
// test that pointer on each call, so callers need not know whether a module is present. The memory
// callbacks tag the module's allocations as cinematics memory, and its pools are created with
// cin_mempool as their parent argument.
static void *cin_libhandle;
static cin_exports_t *cin_export;
static mempool_t *cin_mempool;
// The module may keep this table's address for as long as it is loaded.
static cin_imports_t cin_import;

// The message is passed as an argument and not as the format, so a percent sign in it is printed
// as it stands. An error from this module is raised as fatal, unlike one from the client game,
// which uses ERR_DROP.
void CL_CinModule_Error( const char *msg ) {
	Com_Error( ERR_FATAL, "%s", msg );
}

void CL_CinModule_Print( const char *msg ) {
	Com_Printf( "%s", msg );
}

// Reads cin_mempool at the time of the call; CIN_LoadLibrary sets it before Init, so pools
// requested from Init onwards get it as their parent.
mempool_t *CL_CinModule_MemAllocPool( const char *name, const char *filename, int fileline ) {
	return _Mem_AllocPool( cin_mempool, name, MEMPOOL_CINEMATICS, filename, fileline );
}

void *CL_CinModule_MemAlloc( mempool_t *pool, size_t size, const char *filename, int fileline ) {
	return _Mem_Alloc( pool, size, MEMPOOL_CINEMATICS, 0, filename, fileline );
}

void CL_CinModule_MemFree( void *data, const char *filename, int fileline ) {
	_Mem_Free( data, MEMPOOL_CINEMATICS, 0, filename, fileline );
}

void CL_CinModule_MemFreePool( mempool_t **pool, const char *filename, int fileline ) {
	_Mem_FreePool( pool, MEMPOOL_CINEMATICS, 0, filename, fileline );
}

void CL_CinModule_MemEmptyPool( mempool_t *pool, const char *filename, int fileline ) {
	_Mem_EmptyPool( pool, MEMPOOL_CINEMATICS, 0, filename, fileline );
}

static void CIN_FillImports( cin_imports_t *import ) {
	// Clearing first leaves a table entry that is not assigned below as null instead of stack or
	// stale data.
	memset( import, 0, sizeof( *import ) );
	import->Error = CL_CinModule_Error;
	import->Print = CL_CinModule_Print;

	import->Cvar_Get = Cvar_Get;
	import->Cvar_Set = Cvar_Set;
	import->Cvar_SetValue = Cvar_SetValue;
	import->Cvar_ForceSet = Cvar_ForceSet;
	import->Cvar_Value = Cvar_Value;
	import->Cvar_String = Cvar_String;

	import->Cmd_Argc = Cmd_Argc;
	import->Cmd_Argv = Cmd_Argv;
	import->Cmd_Args = Cmd_Args;
	import->Cmd_AddCommand = Cmd_AddCommand;
	import->Cmd_RemoveCommand = Cmd_RemoveCommand;
	import->Cbuf_ExecuteText = Cbuf_ExecuteText;
	import->Cbuf_Execute = Cbuf_Execute;
	import->Cmd_SetCompletionFunc = Cmd_SetCompletionFunc;

	import->FS_FOpenFile = FS_FOpenFile;
	import->FS_Read = FS_Read;
	import->FS_Write = FS_Write;
	import->FS_Print = FS_Print;
	import->FS_Tell = FS_Tell;
	import->FS_Seek = FS_Seek;
	import->FS_Eof = FS_Eof;
	import->FS_Flush = FS_Flush;
	import->FS_FCloseFile = FS_FCloseFile;
	import->FS_RemoveFile = FS_RemoveFile;
	import->FS_GetFileList = FS_GetFileList;
	import->FS_IsUrl = FS_IsUrl;

	import->Milliseconds = Sys_Milliseconds;
	import->Microseconds = Sys_Microseconds;

	import->MemAllocPool = CL_CinModule_MemAllocPool;
	import->MemAlloc = CL_CinModule_MemAlloc;
	import->MemFree = CL_CinModule_MemFree;
	import->MemFreePool = CL_CinModule_MemFreePool;
	import->MemEmptyPool = CL_CinModule_MemEmptyPool;

	import->S_Clear = CL_SoundModule_Clear;
	import->S_RawSamples = CL_SoundModule_RawSamples;
	import->S_GetRawSamplesTime = CL_SoundModule_GetRawSamplesTime;
}

void CIN_LoadLibrary( bool verbose ) {
	// A loaded module has to be unloaded with CIN_UnloadLibrary before another load.
	assert( !cin_libhandle );

	CIN_FillImports( &cin_import );
	cin_export = nullptr;
	if( verbose )
		Com_Printf( "Loading CIN module... " );

	void *entry = nullptr;
	// The list pairs the symbol's name with the place for its address and ends with a null row;
	// entry is used only after the load has succeeded.
	library_import_t funcs[] = { { CIN_ENTRY_NAME, &entry }, { nullptr, nullptr } };
	cin_libhandle = Com_LoadLibrary( "libs/cin" LIB_SUFFIX, funcs );
	if( !cin_libhandle ) {
		if( verbose )
			Com_Printf( "Not found.\n" );
		Mem_CheckSentinelsGlobal();
		return;
	}

	cin_export = ( (cin_entry_t)entry )( &cin_import );
	cin_mempool = Mem_AllocPool( nullptr, "CIN Module" );
	// A null export table counts as version 0 and so takes the mismatch path, where nothing is
	// called through it. That message is printed even when verbose is false.
	const int apiversion = cin_export ? cin_export->API() : 0;
	if( apiversion != CIN_API_VERSION ) {
		Mem_FreePool( &cin_mempool );
		Com_Printf( "CIN_LoadLibrary: wrong version: %i, not %i.\n", apiversion, CIN_API_VERSION );
		cin_export = nullptr;
		Com_UnloadLibrary( &cin_libhandle );
	} else if( !cin_export->Init( verbose ) ) {
		// Shutdown runs also after a failed Init, and it has to come before the unload, while the
		// module's code is still mapped.
		cin_export->Shutdown( verbose );
		cin_export = nullptr;
		Com_UnloadLibrary( &cin_libhandle );
		Mem_FreePool( &cin_mempool );
		if( verbose )
			Com_Printf( "Initialization failed.\n" );
	} else if( verbose ) {
		Com_Printf( "Success.\n" );
	}

	Mem_CheckSentinelsGlobal();
}

// Each stage tests its own pointer, so a call after a failed load, or a second call, does nothing.
// The pool goes last, because the module's Shutdown may still free memory from it.
void CIN_UnloadLibrary( bool verbose ) {
	if( cin_export ) {
		cin_export->Shutdown( verbose );
		cin_export = nullptr;
	}
	if( cin_libhandle ) {
		Com_UnloadLibrary( &cin_libhandle );
		if( cin_mempool )
			Mem_FreePool( &cin_mempool );
		if( verbose )
			Com_Printf( "CIN module unloaded.\n" );
	}
}

// A result of 0 stands for no cinematic, the same value given when no module is loaded.
int CIN_Open( const char *name, unsigned int start_time, int flags ) {
	return cin_export ? cin_export->Open( name, start_time, flags ) : 0;
}

bool CIN_NeedNextFrame( int handle, unsigned int curtime ) {
	return cin_export ? cin_export->NeedNextFrame( handle, curtime ) : false;
}

uint8_t *CIN_ReadNextFrame( int handle, int *width, int *height, int *aspect_numerator, int *aspect_denominator,
	bool *redraw ) {
	// Without a module the output parameters are not written, so the caller must test the result
	// before reading them.
	if( !cin_export )
		return nullptr;
	return cin_export->ReadNextFrame( handle, width, height, aspect_numerator, aspect_denominator, redraw );
}

void CIN_Close( int handle ) {
	if( cin_export )
		cin_export->Close( handle );
}
