// Private to the memory pools: the pool list, the fatal exit and the developerMemory switch.
#pragma once

#include "qcommon/qcommon.h"

extern mempool_t *poolChain; // top-level pools, newest first

[[noreturn]] void _Mem_Error( const char *format, ... ) Q_PRINTF_FMT( 1, 2 );

// True while the cvar developerMemory is registered and non-zero.
bool Mem_DeveloperMemory( void );
void Mem_ForgetDeveloperMemory( void );
