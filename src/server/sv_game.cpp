// Loading and unloading the game module, and where its entity array lies.
#include "server/server.h"

#include <ctime>

// Loads the game module, checks its API version and starts it, and later shuts it down and unloads
// it. A non-null ge marks a loaded module, and the library handle and memory pool live and die
// with it. The module reports its entity array through SV_LocateEntities, which fills sv.gi for
// the rest of the server.
static gamelib_t *module_handle;
static mempool_t *sv_gameprogspool;

mempool_t *SV_GameProgsPool( void ) {
	return sv_gameprogspool;
}

void SV_LocateEntities( edict_t *edicts, int edict_size, int num_edicts, int max_edicts ) {
	if( !edicts || edict_size < MIN_EDICT_SIZE )
		Com_Error( ERR_DROP, "SV_LocateEntities: bad edicts" );
	// The server's fixed arrays (baselines, snapshot lists) hold MAX_EDICTS entities.
	if( max_edicts < 1 || max_edicts > MAX_EDICTS || num_edicts < 0 || num_edicts > max_edicts )
		Com_Error( ERR_DROP, "SV_LocateEntities: bad edicts count (%i of %i, at most %i)", num_edicts, max_edicts,
			MAX_EDICTS );

	sv.gi.edicts = edicts;
	sv.gi.clients = svs.clients;
	sv.gi.edict_size = edict_size;
	sv.gi.num_edicts = num_edicts;
	sv.gi.max_edicts = max_edicts;
	sv.gi.max_clients = num_edicts < sv_maxclients->integer ? num_edicts : sv_maxclients->integer;
}

void SV_ShutdownGameProgs( void ) {
	if( !ge )
		return;
	ge->Shutdown();
	// The module's Shutdown has to run first: its code lies in the library and its allocations in
	// this pool.
	Mem_FreePool( &sv_gameprogspool );
	Com_UnloadGameLibrary( &module_handle );
	ge = NULL;
}

void SV_InitGameProgs( void ) {
	if( ge )
		SV_ShutdownGameProgs();

	static game_imports_t import;
	SV_FillGameImports( &import );

	sv_gameprogspool = _Mem_AllocPool( NULL, "Game Progs", MEMPOOL_GAMEPROGS, __FILE__, __LINE__ );

	char manifest[MAX_INFO_STRING];
	manifest[0] = 0;
	ge = Com_LoadGameLibraryOf<game_exports_t>( "game", "GetGameAPI", &module_handle, &import, false, manifest );
	if( !ge ) {
		Mem_FreePool( &sv_gameprogspool );
		Com_Error( ERR_DROP, "Failed to load game DLL" );
	}

	// Kept in a local because ge can not be called once the library is unloaded, yet the error
	// message still needs the number.
	const int apiversion = ge->API();
	if( apiversion != GAME_API_VERSION ) {
		Com_UnloadGameLibrary( &module_handle );
		Mem_FreePool( &sv_gameprogspool );
		ge = NULL;
		Com_Error( ERR_DROP, "Game is version %i, not %i", apiversion, GAME_API_VERSION );
	}

	Cvar_ForceSet( "sv_modmanifest", manifest );
	SV_SetServerConfigStrings();

	ge->Init( (unsigned int)time( NULL ), svc.snapFrameTime, SERVER_PROTOCOL );
}
