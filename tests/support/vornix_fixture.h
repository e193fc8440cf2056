// The script-engine module layer driven in-process: its entry called with a small import table
// (prints captured, memory from the C heap, a clock that moves one millisecond at every reading).
// Include only in tests that link the layer's static library (tests named vornix_* and g_as_*).
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

#include "modules/vornix/vornix_public.h"

extern "C" script_exports_t *GetVornixAPI( script_imports_t *imports );

namespace testsupport {

struct VornixHost {
	static std::string &Printed() {
		static std::string printed;
		return printed;
	}
	static unsigned int &Clock() {
		static unsigned int clock;
		return clock;
	}
	static void Print( const char *msg ) { Printed() += msg; }
	static int Error( const char *msg ) {
		Printed() += msg;
		return VORNIX_ERROR_PENDING;
	}
	static unsigned int Milliseconds( void ) { return Clock()++; }
	static mempool_t *AllocPool( const char *, const char *, int ) {
		static int pool;
		return reinterpret_cast<mempool_t *>( &pool );
	}
	static void *Alloc( mempool_t *, size_t size, const char *, int ) {
		const size_t rounded = ( size + 15 ) & ~(size_t)15;
		void *data = aligned_alloc( 16, rounded );
		memset( data, 0, rounded );
		return data;
	}
	static void Free( void *data, const char *, int ) { free( data ); }
	static void FreePool( mempool_t **pool, const char *, int ) { *pool = nullptr; }
	static void EmptyPool( mempool_t *, const char *, int ) {}

	static script_imports_t *Imports() {
		static script_imports_t imports;
		imports = script_imports_t{};
		imports.Print = Print;
		imports.Error = Error;
		imports.Milliseconds = Milliseconds;
		imports.MemAllocPool = AllocPool;
		imports.MemAlloc = Alloc;
		imports.MemFree = Free;
		imports.MemFreePool = FreePool;
		imports.MemEmptyPool = EmptyPool;
		return &imports;
	}
	// Starts the layer and returns the script library's table.
	static angel_exports_t *Start() {
		script_exports_t *exports = GetVornixAPI( Imports() );
		if( !exports || exports->API() != VORNIX_API_VERSION || !exports->Init() )
			return nullptr;
		return exports->asGetAngelExport();
	}
	static void Stop() { GetVornixAPI( Imports() )->Shutdown(); }
};

}  // namespace testsupport
