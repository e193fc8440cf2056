// Loading of outside modules and of the game-type modules, and the engine's bindings of the
// script-engine and IRC modules.
#pragma once

#include "gameshared/q_shared.h"
#include "qcommon/dynvar.h"

// One row of the symbol list given to Com_LoadLibrary; the list ends with a null name.
struct library_import_t {
	const char *name;
	void **funcPointer;
};

// A module loaded from the game file system through a temporary copy (opaque).
typedef struct gamelib_s gamelib_t;

// The entry function of a game-type module: import table in, export table out.
typedef void *( *gamelib_entry_t )( void *importParm );

// Largest manifest info string handed back by Com_LoadGameLibrary (terminator included).
constexpr size_t MAX_MANIFEST_INFO = 512;

// Opens a library lying as a plain file under the base folders and fills the listed symbols.
// Null when the name or the list is missing, the file is not found or cannot be opened;
// a symbol missing from a library that opened is fatal.
void *Com_LoadLibrary( const char *name, library_import_t *imports );
// Closes the library and clears the handle; null pointers and null handles are ignored.
void Com_UnloadLibrary( void **lib );
// Opens a library of the system by its file name (a soname: the loader's own search) and fills
// the listed symbols, for a feature that maps it at its first use. Null when it can't be opened
// or lacks a symbol, said on the console as "<feature> is not available: ...".
void *Com_LoadSystemLibrary( const char *name, library_import_t *imports, const char *feature );

// Loads "<basename>" by the platform's module name from the game file system (folders or packs)
// through a fresh copy in the run's temporary module folder, calls the entry symbol with
// importParm and returns its result (null on failure). *handle is cleared first and set only on
// success. With builtinEntry nothing is loaded: its result is returned. With pure, a module that
// is not in a pure pack is refused. With manifest (an emptied info string of MAX_MANIFEST_INFO
// bytes), the manifest of the pack holding the module is read into it.
void *Com_LoadGameLibrary( const char *basename, const char *apifuncname, gamelib_t **handle,
	void *importParm, gamelib_entry_t builtinEntry, bool pure, char *manifest );
// The loading of Com_LoadGameLibrary up to the entry symbol, which it returns uncalled (null on
// failure, with *handle cleared).
void *Com_OpenGameLibraryEntry( const char *basename, const char *apifuncname, gamelib_t **handle, bool pure,
	char *manifest );
// Com_LoadGameLibrary for a module whose entry is Exports *entry( Imports * ): the entry is
// called through the type it is defined with, never through another function type.
template<typename Exports, typename Imports>
Exports *Com_LoadGameLibraryOf( const char *basename, const char *apifuncname, gamelib_t **handle,
	Imports *importParm, bool pure, char *manifest ) {
	void *symbol = Com_OpenGameLibraryEntry( basename, apifuncname, handle, pure, manifest );
	return symbol ? reinterpret_cast<Exports *( * )( Imports * )>( symbol )( importParm ) : nullptr;
}
// Reads a module pack's manifest text into an info string of MAX_MANIFEST_INFO bytes; false
// (and an empty info string) when a pair is not a valid info pair or does not fit.
bool Com_ParseModuleManifest( const char *text, char *info );
// Unloads the module and clears *handle; a null *handle is ignored. The temporary copy is
// removed when no other loaded module uses it.
void Com_UnloadGameLibrary( gamelib_t **handle );

// The run's folder of module copies ("tempmodules<N>" in the write folder's game folder), which
// holds an owner record naming the process.
// Removes the folders of runs whose process is gone; called once at start.
void Com_RemoveStaleModuleFolders( void );
// The run's folder number, its owner record written; the number stays for the run unless
// another live run has taken the folder. 0 when no folder could be claimed.
int Com_ClaimModuleFolder( void );
// Records a copy made in the folder, and forgets a removed one; when the last goes, the owner
// record and the folder go too.
void Com_NoteModuleCopy( const char *abspath );
void Com_ForgetModuleCopy( const char *abspath );
// Removes the copies still recorded, the owner record and the folder with calls that are safe
// in a signal handler: for exits that skip the shutdown (a library's exit(), a second signal).
void Com_RemoveModuleCopiesNow( void );

// Script-engine module: bound once at start-up; the engine goes on without it when absent.
struct angel_exports_s;
typedef struct angel_exports_s angel_exports_t;

void Com_ScriptModule_Init( void );
void Com_ScriptModule_Shutdown( void );
// A new start of the engine: the first script that needs the module loads it again.
void Com_ScriptModule_AllowLoad( void );
// The script library's own function table, or null when no script module is loaded.
angel_exports_t *Com_asGetAngelExport( void );
// Raises, in engine code, a drop error that the script module reported through its error slot;
// the module itself only sees an error status and unwinds its own frames. The binding raises it
// after its own calls and the module's commands; callers of modules that call the script library
// directly (the game module's exports, the user interface) call it once those calls returned.
void Com_ScriptModule_RaisePendingError( void );

// IRC module: loaded on the first "irc_connect"; "irc_connected" carries its connection state.
void Irc_Connect_f( void );
void Irc_Disconnect_f( void );
// Getter and setter of the "irc_connected" dynvar (a 32-bit boolean), created at start-up.
dynvar_get_status_t Irc_GetConnected_f( void **connected );
dynvar_set_status_t Irc_SetConnected_f( void *connected );
void Irc_LoadLibrary( void );
void Irc_UnloadLibrary( void );
bool Irc_IsConnected( void );
// Chat history for the user interface: 0 or null while the module is not loaded.
struct irc_chat_history_node_s;
size_t Irc_HistorySize( void );
size_t Irc_HistoryTotalSize( void );
const irc_chat_history_node_s *Irc_GetHistoryHeadNode( void );
const irc_chat_history_node_s *Irc_GetNextHistoryNode( const irc_chat_history_node_s *node );
const irc_chat_history_node_s *Irc_GetPrevHistoryNode( const irc_chat_history_node_s *node );
const char *Irc_GetHistoryNodeLine( const irc_chat_history_node_s *node );
