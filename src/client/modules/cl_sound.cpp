// The sound module bridge: the module chosen by number from a small table (with one fallback),
// loaded from libs/ with a fresh import table, and one wrapper per export so that the client and
// the other modules work the same with or without sound.
#include "client/cl_local.h"
#include "client/modules/cl_modules_local.h"
#include "modules/snd_zn/snd_public.h"

// Rows chosen by s_module and s_module_fallback: n selects row n-1, 0 means no module.
static const char *const sound_modules[] = { "zn", "openal", nullptr };
// Counts the named rows of sound_modules without its closing null. A new row needs this number
// raised too, because CL_SoundModule_CheckRange takes it as the highest valid selector.
constexpr int NUM_SOUND_MODULES = 2;
// Passed to the module's Init as its entity limit.
constexpr int SOUND_MAX_ENTITIES = 1024;

// Both are latched: a new value waits until CL_SoundModule_Init calls Cvar_GetLatchedVars, so the
// module in use always matches the setting it was loaded from.
static cvar_t *s_module, *s_module_fallback;
// Export table of the loaded module, null while there is none. Each wrapper below tests it before
// calling through, which is what lets the game run silent.
static sound_exports_t *se;
static void *sound_library;
// Parent of the pools the module creates. It lives from just before the first load attempt until
// shutdown, or until both attempts have failed.
static mempool_t *cl_soundmodulepool;

// The text goes in as an argument, not as the format, so a percent sign in a module's message is
// printed as it stands.
void CL_SoundModule_Error( const char *msg ) {
	Com_Error( ERR_FATAL, "%s", msg );
}

void CL_SoundModule_Print( const char *msg ) {
	Com_Printf( "%s", msg );
}

// Hangs the new pool under cl_soundmodulepool, so freeing that one at shutdown also releases pools
// the module left behind.
mempool_t *CL_SoundModule_MemAllocPool( const char *name, const char *filename, int fileline ) {
	return _Mem_AllocPool( cl_soundmodulepool, name, MEMPOOL_SOUND, filename, fileline );
}

void *CL_SoundModule_MemAlloc( mempool_t *pool, size_t size, const char *filename, int fileline ) {
	return _Mem_Alloc( pool, size, MEMPOOL_SOUND, 0, filename, fileline );
}

void CL_SoundModule_MemFree( void *data, const char *filename, int fileline ) {
	_Mem_Free( data, MEMPOOL_SOUND, 0, filename, fileline );
}

void CL_SoundModule_MemFreePool( mempool_t **pool, const char *filename, int fileline ) {
	_Mem_FreePool( pool, MEMPOOL_SOUND, 0, filename, fileline );
}

void CL_SoundModule_MemEmptyPool( mempool_t *pool, const char *filename, int fileline ) {
	_Mem_EmptyPool( pool, MEMPOOL_SOUND, 0, filename, fileline );
}

// Clearing the table first leaves any entry not assigned below null instead of random. The entries
// are the client's own functions, so they stay valid when the module is unloaded and loaded again.
static void CL_SoundModule_FillImports( sound_imports_t *import ) {
	memset( import, 0, sizeof( *import ) );
	import->Error = CL_SoundModule_Error;
	import->Print = CL_SoundModule_Print;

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
	import->PageInMemory = Com_PageInMemory;

	import->MemAllocPool = CL_SoundModule_MemAllocPool;
	import->MemAlloc = CL_SoundModule_MemAlloc;
	import->MemFree = CL_SoundModule_MemFree;
	import->MemFreePool = CL_SoundModule_MemFreePool;
	import->MemEmptyPool = CL_SoundModule_MemEmptyPool;

	import->GetEntitySpatilization = CL_GameModule_GetEntitySpatilization;

	import->LoadLibrary = Com_LoadLibrary;
	import->UnloadLibrary = Com_UnloadLibrary;
}

// A failed attempt leaves the pool in place, so that the fallback's pools go under it too.
static bool CL_SoundModule_Load( const char *name, sound_imports_t *import, bool verbose ) {
	if( verbose )
		Com_Printf( "Loading sound module: %s\n", name );

	// For example, the name zn gives libs/snd_zn followed by the platform's library suffix.
	char libname[MAX_QPATH];
	Q_snprintfz( libname, sizeof( libname ), "libs/snd_%s" LIB_SUFFIX, name );
	void *entry = nullptr;
	// Com_LoadLibrary fills entry with the address of the named function; the null row ends the
	// list.
	library_import_t funcs[] = { { SOUND_ENTRY_NAME, &entry }, { nullptr, nullptr } };
	sound_library = Com_LoadLibrary( libname, funcs );
	if( !sound_library ) {
		Com_Printf( "Loading %s failed\n", libname );
		return false;
	}

	// The entry function trades the import table for the module's exports. A null result is read
	// as version 0 instead of being called through.
	se = ( (sound_entry_t)entry )( import );
	const int apiversion = se ? se->API() : 0;
	// Nothing but API() may be called before this check, since with another version the table's
	// layout could differ.
	if( apiversion != SOUND_API_VERSION ) {
		Com_UnloadLibrary( &sound_library );
		se = nullptr;
		Com_Printf( "Wrong module version for %s: %i, not %i\n", name, apiversion, SOUND_API_VERSION );
		return false;
	}

	// A module whose Init fails still gets its Shutdown call, to release whatever it had set up,
	// and only then is its code unloaded.
	if( !se->Init( VID_GetWindowHandle(), SOUND_MAX_ENTITIES, verbose ) ) {
		se->Shutdown( verbose );
		Com_UnloadLibrary( &sound_library );
		// The functions behind se went with the library, so the pointer must be dropped too, or
		// the wrappers would call into unmapped code.
		se = nullptr;
		Com_Printf( "Initialization of %s failed\n", name );
		return false;
	}

	if( verbose )
		Com_Printf( "Initialization of %s succesful\n", name );
	return true;
}

// Accepts 0 to NUM_SOUND_MODULES; 3 or -1 is reported and set back to the variable's default. This
// keeps the later index n-1 inside sound_modules. The message is used as a format and must hold
// exactly one integer field.
static void CL_SoundModule_CheckRange( cvar_t *var, const char *message ) {
	if( var->integer < 0 || var->integer > NUM_SOUND_MODULES ) {
		Com_Printf( message, var->integer );
		Cvar_ForceSet( var->name, var->dvalue );
	}
}

static const char *const closing_line = "------------------------------------\n";

void CL_SoundModule_Init( bool verbose ) {
	// created by the first call; later calls find them
	s_module = Cvar_Get( "s_module", "1", CVAR_ARCHIVE | CVAR_LATCH_SOUND );
	// The fallback is not archived, so unlike s_module it returns to 2 with each new run unless it
	// is set again.
	s_module_fallback = Cvar_Get( "s_module_fallback", "2", CVAR_LATCH_SOUND );

	// Makes a second Init a full reload. After an explicit shutdown, as in CL_S_Restart, this call
	// does nothing.
	CL_SoundModule_Shutdown( verbose );
	if( verbose )
		Com_Printf( "------- sound initialization -------\n" );

	// The latched values must be taken over before the range checks, since a value set by the user
	// may be out of range only now.
	Cvar_GetLatchedVars( CVAR_LATCH_SOUND );
	CL_SoundModule_CheckRange( s_module, "Invalid value for s_module (%i), reseting to default\n" );
	CL_SoundModule_CheckRange( s_module_fallback, "Invalid value for s_module_fallback (%i), reseting to default\n" );

	// Silence by choice: se is already null after the shutdown above, and the fallback is not
	// tried.
	if( !s_module->integer ) {
		if( verbose ) {
			Com_Printf( "Not loading a sound module\n" );
			Com_Printf( "%s", closing_line );
		}
		return;
	}

	// The table lives on this function's stack, so a module has to copy it while loading if it
	// wants to use it later.
	sound_imports_t import;
	CL_SoundModule_FillImports( &import );
	// The pool has to exist before the load, because the module may ask for memory as early as its
	// entry function or Init.
	cl_soundmodulepool = Mem_AllocPool( nullptr, "Client Sound Module" );

	// With s_module 1 and s_module_fallback 2, row 0 (zn) is tried first and row 1 (openal) if
	// that fails; s_module is then forced to 2. A fallback of 0, or one equal to s_module, gives
	// no second attempt.
	bool loaded = CL_SoundModule_Load( sound_modules[s_module->integer - 1], &import, verbose );
	if( !loaded && s_module_fallback->integer != s_module->integer && s_module_fallback->integer ) {
		loaded = CL_SoundModule_Load( sound_modules[s_module_fallback->integer - 1], &import, verbose );
		if( loaded )
			Cvar_ForceSet( "s_module", va( "%i", s_module_fallback->integer ) );
	}

	// Not an error: the client carries on without sound, in the same state as with s_module 0.
	if( !loaded ) {
		if( verbose ) {
			Com_Printf( "Couldn't load a sound module\n" );
			Com_Printf( "%s", closing_line );
		}
		Mem_FreePool( &cl_soundmodulepool );
		se = nullptr;
		return;
	}

	CL_SoundModule_SetAttenuationModel();
	Mem_CheckSentinelsGlobal();
	if( verbose )
		Com_Printf( "%s", closing_line );
}

// se alone decides whether there is anything to release, since the library and the pool are kept
// only while it is set.
void CL_SoundModule_Shutdown( bool verbose ) {
	if( !se )
		return;
	// The order matters: the module shuts down while its code is loaded and its memory valid, and
	// its pool goes last.
	se->Shutdown( verbose );
	Com_UnloadLibrary( &sound_library );
	Mem_FreePool( &cl_soundmodulepool );
	se = nullptr;
}

void CL_SoundModule_BeginRegistration( void ) {
	if( se )
		se->BeginRegistration();
}

void CL_SoundModule_EndRegistration( void ) {
	if( se )
		se->EndRegistration();
}

void CL_SoundModule_StopAllSounds( void ) {
	if( se )
		se->StopAllSounds();
}

void CL_SoundModule_Clear( void ) {
	if( se )
		se->Clear();
}

void CL_SoundModule_Update( const vec3_t origin, const vec3_t velocity, const vec3_t forward, const vec3_t right,
	const vec3_t up, const char *identity, bool avidump ) {
	if( se )
		se->Update( origin, velocity, forward, right, up, avidump );
	// Outside the se test, so the Mumble link keeps working without a sound module. The identity
	// goes only there, avidump only to the module.
	CL_Mumble_Update( origin, forward, right, up, identity );
}

// Init calls this after each load, since a freshly loaded module has not been given these values
// yet.
void CL_SoundModule_SetAttenuationModel( void ) {
	if( se )
		se->SetAttenuationModel( 3, 8000.0f, 175.0f );
}

// The name with the first sound extension whose file exists, or unchanged; a temporary copy.
char *CL_SetSoundExtension( const char *name ) {
	static const char *extensions[] = { ".ogg", ".wav" };
	// Room for the longest extension and the terminator; both extensions have four characters. A
	// name of 10 characters gets 15 bytes.
	const size_t size = strlen( name ) + strlen( ".ogg" ) + 1;
	char *finalname = (char *)Mem_TempMalloc( size );
	Q_strncpyz( finalname, name, size );
	// A name that already has an extension is returned as it is, without looking for the file.
	if( COM_FileExtension( name ) )
		return finalname;
	// The order of the list is the preference: with both files present, .ogg wins over .wav.
	const char *extension = FS_FirstExtension( name, extensions, (int)( sizeof( extensions ) / sizeof( extensions[0] ) ) );
	if( extension )
		Q_strncatz( finalname, extension, size );
	return finalname;
}

// Returns null without a module or for a refused name. The handle belongs to the loaded module, so
// sounds must be registered again after a reload.
sfx_s *CL_SoundModule_RegisterSound( const char *name ) {
	if( !se )
		return nullptr;
	assert( name );
	// The name is checked before the extension search, so a refused one never reaches the file
	// system.
	if( !CL_MediaNameAllowed( name, "sound" ) )
		return nullptr;
	char *finalname = CL_SetSoundExtension( name );
	sfx_s *sfx = se->RegisterSound( finalname );
	// The temporary name ends here, so the module must not keep the pointer it was given.
	Mem_Free( finalname );
	return sfx;
}

void CL_SoundModule_StartFixedSound( sfx_s *sfx, const vec3_t origin, int channel, float fvol, float attenuation ) {
	if( se )
		se->StartFixedSound( sfx, origin, channel, fvol, attenuation );
}

void CL_SoundModule_StartRelativeSound( sfx_s *sfx, int entnum, int channel, float fvol, float attenuation ) {
	if( se )
		se->StartRelativeSound( sfx, entnum, channel, fvol, attenuation );
}

void CL_SoundModule_StartGlobalSound( sfx_s *sfx, int channel, float fvol ) {
	if( se )
		se->StartGlobalSound( sfx, channel, fvol );
}

void CL_SoundModule_StartLocalSound( const char *name ) {
	if( !se )
		return;
	assert( name );
	char *finalname = CL_SetSoundExtension( name );
	se->StartLocalSound( finalname );
	Mem_Free( finalname );
}

void CL_SoundModule_AddLoopSound( sfx_s *sfx, int entnum, float fvol, float attenuation ) {
	if( se )
		se->AddLoopSound( sfx, entnum, fvol, attenuation );
}

void CL_SoundModule_RawSamples( unsigned int samples, unsigned int rate, unsigned short width,
	unsigned short channels, const uint8_t *data, bool music ) {
	if( se )
		se->RawSamples( samples, rate, width, channels, data, music );
}

// Without a module the client's own clock stands in, so that callers timing themselves by this
// value still see it advance.
unsigned int CL_SoundModule_GetRawSamplesTime( void ) {
	return se ? se->GetRawSamplesTime() : cls.realtime;
}

void CL_SoundModule_StartBackgroundTrack( const char *intro, const char *loop ) {
	if( !se )
		return;
	assert( intro );
	// Empty names skip the check, and loop may also be null. If either name is refused, neither
	// track starts.
	if( ( intro[0] && !CL_MediaNameAllowed( intro, "music" ) ) || ( loop && loop[0] && !CL_MediaNameAllowed( loop, "music" ) ) )
		return;
	char *introname = CL_SetSoundExtension( intro );
	// A null loop stays null for the module instead of becoming an empty name.
	char *loopname = loop ? CL_SetSoundExtension( loop ) : nullptr;
	se->StartBackgroundTrack( introname, loopname );
	Mem_Free( introname );
	if( loopname )
		Mem_Free( loopname );
}

void CL_SoundModule_StopBackgroundTrack( void ) {
	if( se )
		se->StopBackgroundTrack();
}

void CL_SoundModule_BeginAviDemo( void ) {
	if( se )
		se->BeginAviDemo();
}

void CL_SoundModule_StopAviDemo( void ) {
	if( se )
		se->StopAviDemo();
}
