// The tables exchanged between the client and the cinematics module, shared by the client's
// bridge and our module layer so that both sides are built from one definition.
#pragma once

#include "qcommon/qcommon.h"

// Two structs of plain pointers make up the interface. The client passes a filled import table to
// the entry function and gets the export table back. Calls are bound by position, so the order and
// signature of the slots matter as much as their number.
constexpr int CIN_API_VERSION = 1;
// Must be spelled like the extern "C" function in cin_main.cpp; the compiler does not compare the
// string with it.
#define CIN_ENTRY_NAME "GetCinematicsAPI"

// Engine services, 38 slots in this order.
struct cin_imports_t {
	void ( *Error )( const char *msg );
	void ( *Print )( const char *msg );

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
	void ( *Cmd_RemoveCommand )( const char *cmd_name );
	void ( *Cbuf_ExecuteText )( int exec_when, const char *text );
	void ( *Cbuf_Execute )( void );
	void ( *Cmd_SetCompletionFunc )( const char *cmd_name, xcompletionf_t completion_func );

	int ( *FS_FOpenFile )( const char *filename, int *filenum, int mode );
	int ( *FS_Read )( void *buffer, size_t len, int file );
	int ( *FS_Write )( const void *buffer, size_t len, int file );
	int ( *FS_Print )( int file, const char *msg );
	int ( *FS_Tell )( int file );
	int ( *FS_Seek )( int file, int offset, int whence );
	int ( *FS_Eof )( int file );
	int ( *FS_Flush )( int file );
	void ( *FS_FCloseFile )( int file );
	bool ( *FS_RemoveFile )( const char *filename );
	int ( *FS_GetFileList )( const char *dir, const char *extension, char *buf, size_t bufsize, int start, int end );
	bool ( *FS_IsUrl )( const char *url );

	unsigned int ( *Milliseconds )( void );
	uint64_t ( *Microseconds )( void );

	// Each allocation names its pool, unlike the IRC table, where MemAlloc takes no pool.
	mempool_t *( *MemAllocPool )( const char *name, const char *filename, int fileline );
	void *( *MemAlloc )( mempool_t *pool, size_t size, const char *filename, int fileline );
	void ( *MemFree )( void *data, const char *filename, int fileline );
	// Takes the address of the pool pointer, where MemEmptyPool takes the pointer itself.
	void ( *MemFreePool )( mempool_t **pool, const char *filename, int fileline );
	void ( *MemEmptyPool )( mempool_t *pool, const char *filename, int fileline );

	void ( *S_Clear )( void );
	void ( *S_RawSamples )( unsigned int samples, unsigned int rate, unsigned short width, unsigned short channels,
		const uint8_t *data, bool music );
	unsigned int ( *S_GetRawSamplesTime )( void );
};
// With 8-byte pointers this is 304 bytes. Only the size is checked: two swapped slots would still
// pass.
static_assert( sizeof( cin_imports_t ) == 38 * sizeof( void * ), "the cinematics import table has 38 slots" );

// The module's services, 7 slots in this order.
struct cin_exports_t {
	// Our module answers this without needing Init, so the version can be compared first.
	int ( *API )( void );
	bool ( *Init )( bool verbose );
	void ( *Shutdown )( bool verbose );
	// Returns the handle that the calls below take; our module returns 0, for no cinematic.
	int ( *Open )( const char *name, unsigned int start_time, int flags );
	bool ( *NeedNextFrame )( int handle, unsigned int curtime );
	// Our module returns null and leaves the outputs unwritten, so test the result before reading
	// them.
	uint8_t *( *ReadNextFrame )( int handle, int *width, int *height, int *aspect_numerator,
		int *aspect_denominator, bool *redraw );
	void ( *Close )( int handle );
};
static_assert( sizeof( cin_exports_t ) == 7 * sizeof( void * ), "the cinematics export table has 7 slots" );

// Our module copies the imports during the call and returns the address of its own static table,
// which the caller must not free.
typedef cin_exports_t *( *cin_entry_t )( cin_imports_t *imports );
