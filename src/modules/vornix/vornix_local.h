// Inside of the script-engine module layer: the engine services it copied, its memory, the script
// string and vector types it registers on every engine, and the engine and context tables.
#pragma once

#include <angelscript.h>

#include "modules/vornix/vornix_public.h"

#ifdef AS_DEBIAN_LIB
using namespace AngelScript;
#endif

// Function ids of the table are the library's functions.
inline asIScriptFunction *Vx_Func( angel_funcid_t id ) {
	return reinterpret_cast<asIScriptFunction *>( id );
}
inline angel_funcid_t Vx_Id( asIScriptFunction *func ) {
	return reinterpret_cast<angel_funcid_t>( func );
}

extern script_imports_t vornix_import;

void Vx_Printf( const char *format, ... ) __attribute__( ( format( printf, 1, 2 ) ) );

// AngelScript's memory, from the module's own pool.
void Vx_InitMemory( void );
void Vx_ShutdownMemory( void );

// The types every engine gets before the game registers its API.
int Vx_RegisterString( asIScriptEngine *engine );
int Vx_RegisterVec3( asIScriptEngine *engine );
asstring_t *Vx_StringFactoryBuffer( const char *buffer, unsigned int length );
void Vx_StringRelease( asstring_t *str );

// The table given to the game.
void Vx_FillAngelExports( angel_exports_t *table );
// Releases every engine (module shutdown).
void Vx_ReleaseAllEngines( void );

// A run longer than this is aborted.
constexpr unsigned int VX_SCRIPT_TIME_LIMIT_MSEC = 5000;
