// Binding of the script-engine module: its import table, loading at start-up, shutdown, and the
// drop errors it reports, which are raised only once control is back in engine code.
#include <strings.h>

#include "qcommon/qcommon.h"
#include "modules/vornix/vornix_public.h"

static script_exports_t *ae;
static void *script_library;
static mempool_t *com_scriptmodulepool;

// A drop error the module reported through its error slot, waiting to be raised in engine code:
// the exception must never unwind through the script library's frames.
static bool script_error_pending;
static char script_error_text[MAX_PRINTMSG];

static void Com_ScriptModule_Print( const char *msg ) {
	Com_Printf( "%s", msg );
}

static int Com_ScriptModule_Error( const char *msg ) {
	if( !script_error_pending ) {
		Q_strncpyz( script_error_text, msg ? msg : "", sizeof( script_error_text ) );
		script_error_pending = true;
	}
	return VORNIX_ERROR_PENDING;
}

void Com_ScriptModule_RaisePendingError( void ) {
	if( !script_error_pending )
		return;
	script_error_pending = false;
	Com_Error( ERR_DROP, "%s", script_error_text );
}

// Commands of the module run through one engine function, so that an error the command reported
// is raised after it returned, and no command is left pointing into an unloaded module.
struct script_command_t {
	char *name;
	xcommand_t function;
};
static constexpr int MAX_SCRIPT_COMMANDS = 128;
static script_command_t script_commands[MAX_SCRIPT_COMMANDS];

// Depth of engine services the module is calling; errors wait while it is inside one.
static int script_call_depth;

static script_command_t *Com_ScriptModule_FindCommand( const char *name ) {
	for( script_command_t &cmd : script_commands ) {
		if( cmd.name && !strcasecmp( cmd.name, name ) )
			return &cmd;
	}
	return nullptr;
}

static void Com_ScriptModule_Command_f( void ) {
	script_command_t *cmd = Com_ScriptModule_FindCommand( Cmd_Argv( 0 ) );
	if( cmd )
		cmd->function();
	if( !script_call_depth )
		Com_ScriptModule_RaisePendingError();
}

static void Com_ScriptModule_AddCommand( const char *name, xcommand_t function ) {
	if( !name || !function || Com_ScriptModule_FindCommand( name ) || Cmd_Exists( name ) ) {
		Com_Printf( "Com_ScriptModule_AddCommand: %s already defined\n", name ? name : "" );
		return;
	}
	for( script_command_t &cmd : script_commands ) {
		if( !cmd.name ) {
			cmd.name = ZoneCopyString( name );
			cmd.function = function;
			Cmd_AddCommand( name, Com_ScriptModule_Command_f );
			return;
		}
	}
	Com_Printf( "Com_ScriptModule_AddCommand: too many commands, %s not added\n", name );
}

static void Com_ScriptModule_ForgetCommand( script_command_t *cmd ) {
	Cmd_RemoveCommand( cmd->name );
	Mem_Free( cmd->name );
	cmd->name = nullptr;
	cmd->function = nullptr;
}

static void Com_ScriptModule_RemoveCommand( const char *name ) {
	script_command_t *cmd = name ? Com_ScriptModule_FindCommand( name ) : nullptr;
	if( cmd )
		Com_ScriptModule_ForgetCommand( cmd );
}

static void Com_ScriptModule_RemoveAllCommands( void ) {
	for( script_command_t &cmd : script_commands ) {
		if( cmd.name )
			Com_ScriptModule_ForgetCommand( &cmd );
	}
}

// Text run at once may reach the module's own commands while the module is still inside a call.
static void Com_ScriptModule_ExecuteText( int exec_when, const char *text ) {
	script_call_depth++;
	Cbuf_ExecuteText( exec_when, text );
	script_call_depth--;
}

static mempool_t *Com_ScriptModule_MemAllocPool( const char *name, const char *filename, int fileline ) {
	return _Mem_AllocPool( com_scriptmodulepool, name, MEMPOOL_SCRIPT, filename, fileline );
}

static void *Com_ScriptModule_MemAlloc( mempool_t *pool, size_t size, const char *filename, int fileline ) {
	return _Mem_Alloc( pool, size, MEMPOOL_SCRIPT, 0, filename, fileline );
}

static void Com_ScriptModule_MemFree( void *data, const char *filename, int fileline ) {
	_Mem_Free( data, MEMPOOL_SCRIPT, 0, filename, fileline );
}

static void Com_ScriptModule_MemFreePool( mempool_t **pool, const char *filename, int fileline ) {
	_Mem_FreePool( pool, MEMPOOL_SCRIPT, 0, filename, fileline );
}

static void Com_ScriptModule_MemEmptyPool( mempool_t *pool, const char *filename, int fileline ) {
	_Mem_EmptyPool( pool, MEMPOOL_SCRIPT, 0, filename, fileline );
}

static void Com_FillScriptImports( script_imports_t *import ) {
	import->Print = Com_ScriptModule_Print;
	import->Error = Com_ScriptModule_Error;
	import->Milliseconds = Sys_Milliseconds;
	import->Cvar_Get = Cvar_Get;
	import->Cvar_Set = Cvar_Set;
	import->Cvar_SetValue = Cvar_SetValue;
	import->Cvar_ForceSet = Cvar_ForceSet;
	import->Cvar_Value = Cvar_Value;
	import->Cvar_String = Cvar_String;
	import->Cmd_Argc = Cmd_Argc;
	import->Cmd_Argv = Cmd_Argv;
	import->Cmd_Args = Cmd_Args;
	import->Cmd_AddCommand = Com_ScriptModule_AddCommand;
	import->Cmd_RemoveCommand = Com_ScriptModule_RemoveCommand;
	import->Cmd_ExecuteText = Com_ScriptModule_ExecuteText;
	import->MemAllocPool = Com_ScriptModule_MemAllocPool;
	import->MemAlloc = Com_ScriptModule_MemAlloc;
	import->MemFree = Com_ScriptModule_MemFree;
	import->MemFreePool = Com_ScriptModule_MemFreePool;
	import->MemEmptyPool = Com_ScriptModule_MemEmptyPool;
}

static void Com_UnloadScriptLibrary( void ) {
	Com_ScriptModule_RemoveAllCommands();
	Com_UnloadLibrary( &script_library );
	ae = nullptr;
}

static bool Com_LoadScriptLibrary( const char *name ) {
	Com_Printf( "Loading %s module.\n", name );

	if( script_library )
		Com_Error( ERR_FATAL, "Com_LoadScriptLibrary without Com_UnloadScriptLibrary" );

	char path[MAX_QPATH];
	Q_snprintfz( path, sizeof( path ), "libs/%s" LIB_SUFFIX, name );

	void *entry = nullptr;
	library_import_t imports[] = { { VORNIX_ENTRY_NAME, &entry }, { nullptr, nullptr } };
	script_library = Com_LoadLibrary( path, imports );
	if( !script_library ) {
		Com_Printf( "Loading %s failed\n", name );
		return false;
	}

	script_imports_t import;
	Com_FillScriptImports( &import );
	ae = ( (vornix_entry_t)entry )( &import );
	if( !ae ) {
		Com_UnloadScriptLibrary();
		Com_Printf( "Loading %s failed\n", name );
		return false;
	}

	int api = ae->API();
	if( api != VORNIX_API_VERSION ) {
		Com_UnloadScriptLibrary();
		Com_Printf( "Wrong module version for %s: %i, not %i\n", name, api, VORNIX_API_VERSION );
		return false;
	}

	bool initialized = ae->Init();
	if( !initialized || script_error_pending ) {
		// a half-initialised module is shut down so that its pools and commands go with it
		if( initialized )
			ae->Shutdown();
		Com_UnloadScriptLibrary();
		Com_Printf( "Initialization of %s failed\n", name );
		return false;
	}

	Com_Printf( "Initialization of %s successful\n", name );
	return true;
}

// The module was loaded (or tried) once since the engine started: a shut down module stays
// down until the next start.
static bool script_load_tried;

void Com_ScriptModule_AllowLoad( void ) {
	script_load_tried = false;
}

// Loads and starts the module; an error it reported stays pending for the caller to raise.
static void Com_ScriptModule_Load( void ) {
	Com_ScriptModule_Shutdown();
	script_load_tried = true;

	Com_Printf( "------- angel script initialization -------\n" );

	com_scriptmodulepool = Mem_AllocPool( nullptr, "Angel Script Module" );

	if( Com_LoadScriptLibrary( VORNIX_MODULE_NAME ) ) {
		Mem_CheckSentinelsGlobal();
		Com_Printf( "------------------------------------\n" );
	} else {
		Mem_FreePool( &com_scriptmodulepool );
	}
}

void Com_ScriptModule_Init( void ) {
	Com_ScriptModule_Load();
	Com_ScriptModule_RaisePendingError();
}

void Com_ScriptModule_Shutdown( void ) {
	if( !ae )
		return;
	ae->Shutdown();
	Com_UnloadScriptLibrary();
	Mem_FreePool( &com_scriptmodulepool );
	// nothing is left to abandon at shutdown: the error is only reported
	if( script_error_pending ) {
		script_error_pending = false;
		Com_Printf( "^1ERROR: %s\n", script_error_text );
	}
}

// The module (and the script engine library behind it) is loaded by the first script that
// needs it, a game type's, not at start; a load that failed, or a module shut down, is not
// tried again. The game asks through its import table, which no exception may cross: an error
// of the load is raised by the frame, as the errors of the module's calls are.
angel_exports_t *Com_asGetAngelExport( void ) {
	if( !ae && !script_load_tried )
		Com_ScriptModule_Load();
	return ae ? ae->asGetAngelExport() : nullptr;
}
