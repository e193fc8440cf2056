// Loader of outside modules (plain files under the base folders) and of game-type modules, which
// run from a fresh copy in the run's temporary module folder so that they may come from packs.
#include "qcommon/qcommon.h"

struct gamelib_s {
	void *lib;          // system handle, null when the open failed
	char *fullname;     // absolute path of the temporary copy, a zone block
	gamelib_s *next;
};

static gamelib_t *gamelibs;    // newest first

//==========================================================================
// Plain libraries
//==========================================================================

void *Com_LoadLibrary( const char *name, library_import_t *imports ) {
	if( !name || !imports )
		return nullptr;

	Com_DPrintf( "LoadLibrary (%s)\n", name );

	const char *path = FS_AbsoluteNameForBaseFile( name );
	if( !path ) {
		Com_DPrintf( "LoadLibrary (%s):(Not found)\n", name );
		return nullptr;
	}

	void *lib = Sys_Library_Open( path );
	if( !lib ) {
		const char *reason = Sys_Library_ErrorString();
		Com_Printf( "LoadLibrary (%s):(%s)\n", path, reason ? reason : "" );
		return nullptr;
	}

	for( library_import_t *imp = imports; imp->name; imp++ ) {
		*imp->funcPointer = Sys_Library_ProcAddress( lib, imp->name );
		if( !*imp->funcPointer ) {
			Sys_Library_Close( lib );
			Com_Error( ERR_FATAL, "%s: Sys_GetProcAddress failed for %s", path, imp->name );
		}
	}

	return lib;
}

void *Com_LoadSystemLibrary( const char *name, library_import_t *imports, const char *feature ) {
	void *lib = Sys_Library_Open( name );
	if( !lib ) {
		const char *reason = Sys_Library_ErrorString();
		Com_Printf( "%s is not available: can't load %s: %s\n", feature, name, reason ? reason : "unknown error" );
		return nullptr;
	}
	for( library_import_t *imp = imports; imp->name; imp++ ) {
		*imp->funcPointer = Sys_Library_ProcAddress( lib, imp->name );
		if( !*imp->funcPointer ) {
			Com_Printf( "%s is not available: %s has no %s\n", feature, name, imp->name );
			Sys_Library_Close( lib );
			return nullptr;
		}
	}
	return lib;
}

void Com_UnloadLibrary( void **lib ) {
	if( !lib || !*lib )
		return;
	if( !Sys_Library_Close( *lib ) )
		Com_Error( ERR_FATAL, "Sys_CloseLibrary failed" );
	*lib = nullptr;
}

//==========================================================================
// Game-type modules
//==========================================================================

// Downloaded packs and what the update service fetched land below the write folder; native code
// from there would run whatever a server or a mirror handed out, so it is never loaded.
static bool Com_ModuleFromDownloadedPack( const char *filename ) {
	const char *pakname = FS_PakNameForFile( filename );
	if( !pakname )
		return false;
	const char *pakpath = FS_AbsoluteNameForBaseFile( pakname );
	if( !pakpath )
		return true;   // a pack of unknown origin is not trusted either
	const char *writedir = FS_WriteDirectory();
	size_t len = strlen( writedir );
	return !strncmp( pakpath, writedir, len ) && pakpath[len] == '/';
}

// Reads "{ key value ... }" blocks into an info string. A pair that is not a valid info pair, or
// does not fit, makes the whole manifest suspect: false, and info stays empty.
bool Com_ParseModuleManifest( const char *text, char *info ) {
	char parsed[MAX_INFO_STRING];
	parsed[0] = '\0';
	info[0] = '\0';

	const char *cursor = text;
	while( !strcmp( COM_ParseExt2( &cursor, true, true ), "{" ) ) {
		for( ;; ) {
			char key[MAX_INFO_KEY], value[MAX_INFO_VALUE];
			const char *token = COM_ParseExt2( &cursor, true, true );
			if( !token[0] || !strcmp( token, "}" ) )
				break;
			Q_strncpyz( key, token, sizeof( key ) );
			for( size_t n = strlen( key ); n > 0 && ( key[n - 1] == ' ' || key[n - 1] == '\t' ); n-- )
				key[n - 1] = '\0';

			token = COM_ParseExt2( &cursor, true, true );
			if( !token[0] )
				break;
			Q_strncpyz( value, token, sizeof( value ) );

			if( !Info_ValidateKey( key ) || !Info_ValidateValue( value ) || !Info_SetValueForKey( parsed, key, value ) ) {
				Com_Printf( "^3Invalid manifest key/value pair: %s/%s\n", key, value );
				return false;
			}
		}
	}

	Q_strncpyz( info, parsed, MAX_MANIFEST_INFO );
	return true;
}

static void Com_LoadGameLibraryManifest( const char *filename, char *manifest ) {
	const char *text = FS_FileManifest( filename );
	if( text && !Com_ParseModuleManifest( text, manifest ) )
		Com_Printf( "^3WARNING: ignoring the manifest of %s\n", filename );
}

// Copies the module out of the game file system into the temporary folder. Whatever lies at the
// destination is removed first, so a stale or planted copy is never the one that runs, and a
// loaded copy of the same name keeps its own (unlinked) file.
static void Com_RemoveTempCopy( const char *abspath ) {
	FS_RemoveAbsoluteFile( abspath );
	Com_ForgetModuleCopy( abspath );
}

static bool Com_CopyModuleToTempFolder( const char *filename, const char *tempname, const char *abspath ) {
	FS_RemoveAbsoluteFile( abspath );
	if( FS_CopyFile( filename, tempname ) ) {
		Com_NoteModuleCopy( abspath );
		return true;
	}
	Com_RemoveTempCopy( abspath );
	return false;
}

void *Com_OpenGameLibraryEntry( const char *basename, const char *apifuncname, gamelib_t **handle, bool pure,
	char *manifest ) {
	assert( handle );
	*handle = nullptr;
	if( !basename || !apifuncname )
		return nullptr;

	// a cut name could name another file: names that do not fit are refused
	char filename[MAX_QPATH];
	if( (size_t)snprintf( filename, sizeof( filename ), "%s" LIB_SUFFIX, basename ) >= sizeof( filename ) ) {
		Com_Printf( "LoadLibrary (%s):(Name too long)\n", basename );
		return nullptr;
	}

	if( FS_FOpenFile( filename, nullptr, FS_READ ) == -1 ) {
		Com_Printf( "LoadLibrary (%s):(File not found)\n", filename );
		return nullptr;
	}
	if( pure && !FS_IsPureFile( filename ) ) {
		Com_Printf( "LoadLibrary (%s):(Unpure file)\n", filename );
		return nullptr;
	}
	if( Com_ModuleFromDownloadedPack( filename ) ) {
		Com_Printf( "LoadLibrary (%s):(Module in a downloaded pack)\n", filename );
		return nullptr;
	}

	const int folder = Com_ClaimModuleFolder();
	char tempname[MAX_QPATH * 2];
	Q_snprintfz( tempname, sizeof( tempname ), "tempmodules%i/%s", folder, filename );
	char abspath[MAX_QPATH * 16];
	if( !folder || (size_t)snprintf( abspath, sizeof( abspath ), "%s/%s/%s", FS_WriteDirectory(), FS_GameDirectory(), tempname )
		>= sizeof( abspath ) ) {
		Com_Printf( "LoadLibrary (%s):(FS_CopyFile failed)\n", filename );
		return nullptr;
	}
	COM_SanitizeFilePath( abspath );

	if( !Com_CopyModuleToTempFolder( filename, tempname, abspath ) ) {
		Com_Printf( "LoadLibrary (%s):(FS_CopyFile failed)\n", filename );
		return nullptr;
	}

	gamelib_t *gamelib = (gamelib_t *)Mem_ZoneMalloc( sizeof( *gamelib ) );
	gamelib->fullname = ZoneCopyString( abspath );
	gamelib->lib = Sys_Library_Open( gamelib->fullname );
	gamelib->next = gamelibs;
	gamelibs = gamelib;

	void *entry = nullptr;
	if( gamelib->lib )
		entry = Sys_Library_ProcAddress( gamelib->lib, apifuncname );
	if( !entry ) {
		const char *reason = Sys_Library_ErrorString();
		Com_Printf( "LoadLibrary (%s):(%s)\n", gamelib->fullname, reason ? reason : "" );
		Com_UnloadGameLibrary( &gamelib );
		return nullptr;
	}

	*handle = gamelib;
	if( manifest )
		Com_LoadGameLibraryManifest( filename, manifest );
	return entry;
}

void *Com_LoadGameLibrary( const char *basename, const char *apifuncname, gamelib_t **handle,
	void *importParm, gamelib_entry_t builtinEntry, bool pure, char *manifest ) {
	assert( handle );
	*handle = nullptr;
	if( builtinEntry )
		return builtinEntry( importParm );
	void *entry = Com_OpenGameLibraryEntry( basename, apifuncname, handle, pure, manifest );
	return entry ? reinterpret_cast<gamelib_entry_t>( entry )( importParm ) : nullptr;
}

void Com_UnloadGameLibrary( gamelib_t **handle ) {
	assert( handle );
	gamelib_t *gamelib = *handle;
	if( !gamelib )
		return;

	for( gamelib_t **link = &gamelibs; *link; link = &( *link )->next ) {
		if( *link == gamelib ) {
			*link = gamelib->next;
			break;
		}
	}

	if( gamelib->lib && !Sys_Library_Close( gamelib->lib ) )
		Com_Error( ERR_FATAL, "Sys_CloseLibrary failed" );

	if( gamelib->fullname ) {
		bool shared = false;
		for( const gamelib_t *other = gamelibs; other; other = other->next )
			shared = shared || ( other->fullname && !strcmp( other->fullname, gamelib->fullname ) );
		if( !shared )
			Com_RemoveTempCopy( gamelib->fullname );
		Mem_Free( gamelib->fullname );
	}

	Mem_Free( gamelib );
	*handle = nullptr;
}
