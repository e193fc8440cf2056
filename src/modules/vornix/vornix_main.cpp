// Entry of the script-engine module layer: the export table the engine binds, start-up, shutdown,
// and AngelScript's memory routed through the module's pool.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "modules/vornix/vornix_local.h"

// GetVornixAPI copies the engine's services into vornix_import and hands back the table through
// which the engine starts and stops the module. Vx_Init routes AngelScript's allocations to the
// module's pool before it fills the table for the game. Vx_Shutdown releases the script engines
// first and the pool last, because their memory comes from it.
script_imports_t vornix_import;

static script_exports_t vornix_export;
static angel_exports_t angel_export;
static mempool_t *vornix_pool;

void Vx_Printf( const char *format, ... ) {
	// Longer messages are cut to 4095 characters plus the terminator.
	char text[4096];
	va_list args;
	va_start( args, format );
	vsnprintf( text, sizeof( text ), format, args );
	va_end( args );
	vornix_import.Print( text );
}

static void *Vx_Alloc( size_t size ) {
	// A request for 0 bytes becomes 1, so the pool never sees an empty size.
	return vornix_import.MemAlloc( vornix_pool, size ? size : 1, __FILE__, __LINE__ );
}

static void Vx_Free( void *data ) {
	if( data )
		vornix_import.MemFree( data, __FILE__, __LINE__ );
}

void Vx_InitMemory( void ) {
	if( !vornix_pool )
		vornix_pool = vornix_import.MemAllocPool( "AngelScript", __FILE__, __LINE__ );
	asSetGlobalMemoryFunctions( Vx_Alloc, Vx_Free );
}

void Vx_ShutdownMemory( void ) {
	// The library gets its default allocator back first, so no later allocation can reach the
	// freed pool.
	asResetGlobalMemoryFunctions();
	if( vornix_pool )
		vornix_import.MemFreePool( &vornix_pool, __FILE__, __LINE__ );
}

static int Vx_API( void ) {
	return VORNIX_API_VERSION;
}

static bool Vx_Init( void ) {
	if( strstr( asGetLibraryOptions(), "AS_MAX_PORTABILITY" ) )
		Vx_Printf( "AngelScript %s can call natives only through the generic convention\n", asGetLibraryVersion() );
	Vx_InitMemory();
	Vx_FillAngelExports( &angel_export );
	Vx_Printf( "AngelScript %s\n", asGetLibraryVersion() );
	return true;
}

static void Vx_Shutdown( void ) {
	Vx_ReleaseAllEngines();
	Vx_ShutdownMemory();
}

static angel_exports_t *Vx_GetAngelExport( void ) {
	return &angel_export;
}

extern "C" __attribute__( ( visibility( "default" ) ) ) script_exports_t *GetVornixAPI( script_imports_t *imports ) {
	vornix_import = *imports;
	vornix_export.API = Vx_API;
	vornix_export.Init = Vx_Init;
	vornix_export.Shutdown = Vx_Shutdown;
	vornix_export.asGetAngelExport = Vx_GetAngelExport;
	return &vornix_export;
}
