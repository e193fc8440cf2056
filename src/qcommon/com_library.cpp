// Loader of outside modules and of game-type modules (temporary copies out of the game file system).
#include "qcommon/modules.h"

void *Com_LoadLibrary( const char *name, library_import_t *imports ) {
	fprintf( stderr, "Com_LoadLibrary: not built yet\n" );
	return nullptr;
}

void Com_UnloadLibrary( void **lib ) {
	if( lib )
		*lib = nullptr;
}

void *Com_LoadGameLibrary( const char *basename, const char *apifuncname, gamelib_t **handle,
	void *importParm, gamelib_entry_t builtinEntry, bool pure, char *manifest ) {
	if( handle )
		*handle = nullptr;
	if( builtinEntry )
		return builtinEntry( importParm );
	fprintf( stderr, "Com_LoadGameLibrary: not built yet\n" );
	return nullptr;
}

void Com_UnloadGameLibrary( gamelib_t **handle ) {
	*handle = nullptr;
}
