// The tables exchanged between the engine and the script-engine module "vornix".
// Shared by the engine's binding and every build of the module.
#pragma once

#include "qcommon/cmd.h"
#include "qcommon/cvar.h"
#include "qcommon/mem.h"

constexpr int VORNIX_API_VERSION = 13;
#define VORNIX_MODULE_NAME "vornix"
#define VORNIX_ENTRY_NAME "GetVornixAPI"

// The script library's own function table, passed on to the game and user-interface modules.
#include "modules/vornix/angel_api.h"

// Returned by the error slot: the error is raised as a drop error once control is back in the
// engine, so the module must unwind its script call and return.
constexpr int VORNIX_ERROR_PENDING = -1;

// Engine services; the table exists only during the module's entry call and Init, so the module
// copies what it keeps.
struct script_imports_t {
	void ( *Print )( const char *msg );
	int ( *Error )( const char *msg );
	unsigned int ( *Milliseconds )( void );

	cvar_t *( *Cvar_Get )( const char *name, const char *value, cvar_flag_t flags );
	cvar_t *( *Cvar_Set )( const char *name, const char *value );
	void ( *Cvar_SetValue )( const char *name, float value );
	cvar_t *( *Cvar_ForceSet )( const char *name, const char *value );
	float ( *Cvar_Value )( const char *name );
	const char *( *Cvar_String )( const char *name );

	int ( *Cmd_Argc )( void );
	const char *( *Cmd_Argv )( int arg );
	const char *( *Cmd_Args )( void );
	void ( *Cmd_AddCommand )( const char *name, xcommand_t cmd );
	void ( *Cmd_RemoveCommand )( const char *name );
	void ( *Cmd_ExecuteText )( int exec_when, const char *text );

	mempool_t *( *MemAllocPool )( const char *name, const char *filename, int fileline );
	void *( *MemAlloc )( mempool_t *pool, size_t size, const char *filename, int fileline );
	void ( *MemFree )( void *data, const char *filename, int fileline );
	void ( *MemFreePool )( mempool_t **pool, const char *filename, int fileline );
	void ( *MemEmptyPool )( mempool_t *pool, const char *filename, int fileline );
};
static_assert( sizeof( script_imports_t ) == 20 * sizeof( void * ), "the script import table has 20 slots" );

// The module's table.
struct script_exports_t {
	int ( *API )( void );
	bool ( *Init )( void );
	void ( *Shutdown )( void );
	angel_exports_t *( *asGetAngelExport )( void );
};
static_assert( sizeof( script_exports_t ) == 4 * sizeof( void * ), "the script export table has 4 slots" );

typedef script_exports_t *( *vornix_entry_t )( script_imports_t *imports );
