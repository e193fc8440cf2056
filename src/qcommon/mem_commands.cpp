// The console side of the memory pools: "memlist", "memstats" and the developerMemory switch.
#include "qcommon/mem_local.h"

bool Mem_DeveloperMemory( void ) {
	return false;
}

void Mem_ForgetDeveloperMemory( void ) {
}

void Mem_PrintList( bool listchildren, bool listallocations ) {
}

void Mem_PrintPoolStats( mempool_t *pool, bool listchildren, bool listallocations ) {
}

void Mem_PrintStats( void ) {
}

void Memory_InitCommands( void ) {
}

void Memory_ShutdownCommands( void ) {
}
