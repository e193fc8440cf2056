// A script-engine test module: binds with the engine's tables and misbehaves on demand, as the
// cvar "vornix_double_mode" says: "version12", "initfail", or normal operation.
#include <cstring>

#include "modules/vornix/vornix_public.h"

static script_imports_t imports;
static script_exports_t exports;
static mempool_t *pool;
static int angel_marker;

static const char *VornixDouble_Mode( void ) {
	return imports.Cvar_Get( "vornix_double_mode", "", 0 )->string;
}

// Reports an error through the engine and records whether control came back here.
static void VornixDouble_Fail_f( void ) {
	int status = imports.Error( "script failed" );
	imports.Cvar_ForceSet( "vornix_double_status", status == VORNIX_ERROR_PENDING ? "returned" : "other" );
}

static int VornixDouble_API( void ) {
	return strcmp( VornixDouble_Mode(), "version12" ) ? VORNIX_API_VERSION : 12;
}

static bool VornixDouble_Init( void ) {
	if( !strcmp( VornixDouble_Mode(), "initfail" ) )
		return false;
	pool = imports.MemAllocPool( "Vornix Double", __FILE__, __LINE__ );
	imports.MemAlloc( pool, 100, __FILE__, __LINE__ );
	imports.Cmd_AddCommand( "vornix_double_fail", VornixDouble_Fail_f );
	return true;
}

// Leaves its pool and its command behind on purpose: the engine must clean both up.
static void VornixDouble_Shutdown( void ) {
	pool = nullptr;
}

static angel_exports_t *VornixDouble_AngelExport( void ) {
	return reinterpret_cast<angel_exports_t *>( &angel_marker );
}

extern "C" __attribute__( ( visibility( "default" ) ) ) script_exports_t *GetVornixAPI( script_imports_t *import ) {
	imports = *import;
	exports.API = VornixDouble_API;
	exports.Init = VornixDouble_Init;
	exports.Shutdown = VornixDouble_Shutdown;
	exports.asGetAngelExport = VornixDouble_AngelExport;
	return &exports;
}

// The module's copy of the engine's table, for tests that call a slot directly.
extern "C" __attribute__( ( visibility( "default" ) ) ) const script_imports_t *VornixDouble_Imports( void ) {
	return &imports;
}
