// The console side of the memory pools: "memlist", "memstats", the listings behind them and
// the developerMemory switch that traces every allocation.
#include "qcommon/mem_local.h"

#include <strings.h>

// Prints what the memory pools hold and offers this as two console commands. The listings walk
// from poolChain through the child and next links, either summing a whole subtree or printing it
// pool by pool. Mem_PrintPoolStats also writes: it stores the size it printed in the pool, and the
// next listing shows the difference. Memory_InitCommands registers the commands and fetches the
// cvar, and Memory_ShutdownCommands undoes both before the pools go away.
static cvar_t *developerMemory;
static bool commands_initialized;

static constexpr double MB = 1048576.0;

bool Mem_DeveloperMemory( void ) {
	// The null test lets the pool code ask before the cvar is registered and after it has been
	// dropped.
	return developerMemory && developerMemory->integer;
}

void Mem_ForgetDeveloperMemory( void ) {
	developerMemory = nullptr;
}

static int Mem_KiB( size_t bytes ) {
	// Rounds up, so 1 byte shows as 1 and 1025 bytes as 2; only 0 shows as 0.
	return (int)( ( bytes + 1023 ) / 1024 );
}

// Totals of a pool and all its descendants.
static void Mem_CountPoolStats( const mempool_t *pool, int *count, size_t *size, size_t *realsize ) {
	// Adds to the totals, so callers start them at zero; a null pointer skips that total.
	if( count )
		( *count )++;
	if( size )
		*size += pool->totalsize;
	if( realsize )
		*realsize += pool->realsize;
	for( const mempool_t *child = pool->child; child; child = child->next )
		Mem_CountPoolStats( child, count, size, realsize );
}

static void Mem_PrintBlocks( const mempool_t *pool ) {
	for( const memheader_t *mem = pool->chain; mem; mem = mem->next )
		Com_Printf( "%10i bytes allocated at %s:%i\n", (int)mem->size, mem->filename, mem->fileline );
}

void Mem_PrintPoolStats( mempool_t *pool, bool listchildren, bool listallocations ) {
	size_t size = 0, realsize = 0;
	Mem_CountPoolStats( pool, nullptr, &size, &realsize );
	int kib = Mem_KiB( size ), realkib = Mem_KiB( realsize );
	// A stored size of 0 means never listed or empty at the time, and no change is reported then.
	bool changed = pool->lastchecksize && pool->lastchecksize != size;
	// Signed arithmetic, because a pool may shrink: from 1000 to 600 bytes gives -400.
	int change = (int)( (int64_t)size - (int64_t)pool->lastchecksize );
	if( pool->parent ) {
		if( changed )
			Com_Printf( "%6ik (%6ik actual) %s:%s (%i byte change)\n", kib, realkib, pool->parent->name, pool->name, change );
		else
			Com_Printf( "%6ik (%6ik actual) %s:%s\n", kib, realkib, pool->parent->name, pool->name );
	} else {
		if( changed )
			Com_Printf( "%6ik (%6ik actual) %s (%i byte change)\n", kib, realkib, pool->name, change );
		else
			Com_Printf( "%6ik (%6ik actual) %s\n", kib, realkib, pool->name );
	}
	pool->lastchecksize = size;

	if( listallocations )
		Mem_PrintBlocks( pool );
	if( listchildren ) {
		// The pool's own line already includes these children, so the printed lines must not be
		// added up.
		for( mempool_t *child = pool->child; child; child = child->next )
			Mem_PrintPoolStats( child, listchildren, listallocations );
	}
}

void Mem_PrintList( bool listchildren, bool listallocations ) {
	// Runs before the walk, so damaged memory ends in a fatal error that names its allocation
	// instead of a walk along broken links.
	Mem_CheckSentinelsGlobal();
	Com_Printf( "memory pool list:\nsize    name\n" );
	for( mempool_t *pool = poolChain; pool; pool = pool->next )
		Mem_PrintPoolStats( pool, listchildren, listallocations );
}

void Mem_PrintStats( void ) {
	Mem_CheckSentinelsGlobal();
	int count = 0;
	size_t size = 0, realsize = 0;
	for( const mempool_t *pool = poolChain; pool; pool = pool->next )
		Mem_CountPoolStats( pool, &count, &size, &realsize );
	Com_Printf( "%i memory pools, totalling %i bytes (%.3fMB), %i bytes (%.3fMB) actual\n", count, (int)size,
		size / MB, (int)realsize, realsize / MB );

	// Looking at top-level pools is enough, since temporary pools are created without a parent.
	for( const mempool_t *pool = poolChain; pool; pool = pool->next ) {
		if( !( pool->flags & MEMPOOL_TEMPORARY ) || !pool->chain )
			continue;
		Com_Printf( "%i bytes (%.3fMB) (%i bytes (%.3fMB actual)) of temporary memory still allocated (Leak!)\n",
			(int)pool->totalsize, pool->totalsize / MB, (int)pool->realsize, pool->realsize / MB );
		Com_Printf( "listing temporary memory allocations for %s:\n", pool->name );
		Mem_PrintBlocks( pool );
	}
}

static void MemList_f( void ) {
	if( Cmd_Argc() == 1 ) {
		Mem_PrintList( true, false );
		Mem_PrintStats();
		return;
	}
	if( Cmd_Argc() == 2 && !strcasecmp( Cmd_Argv( 1 ), "all" ) ) {
		Mem_PrintList( true, true );
		Mem_PrintStats();
		return;
	}
	// With several words the whole argument text is the name, so that names with spaces, such as
	// "Temporary Memory", can be asked for.
	const char *name = Cmd_Argc() == 2 ? Cmd_Argv( 1 ) : Cmd_Args();
	// Only top-level names are compared; child pools appear under their parent.
	for( mempool_t *pool = poolChain; pool; pool = pool->next ) {
		if( !strcasecmp( pool->name, name ) ) {
			Com_Printf( "memory pool list:\nsize    name\n" );
			Mem_PrintPoolStats( pool, true, true );
			return;
		}
	}
	Com_Printf( "MemList_f: unknown pool name '%s'. Usage: [all|pool]\n", name );
}

static void MemStats_f( void ) {
	Mem_CheckSentinelsGlobal();
	Mem_PrintStats();
}

void Memory_InitCommands( void ) {
	assert( !commands_initialized );
	developerMemory = Cvar_Get( "developerMemory", "0", 0 );
	Cmd_AddCommand( "memlist", MemList_f );
	Cmd_AddCommand( "memstats", MemStats_f );
	commands_initialized = true;
}

void Memory_ShutdownCommands( void ) {
	// Makes a call without registration, or a second call, do nothing.
	if( !commands_initialized )
		return;
	Cmd_RemoveCommand( "memlist" );
	Cmd_RemoveCommand( "memstats" );
	// the cvar system shuts down before the pools, and frees through them
	developerMemory = nullptr;
	commands_initialized = false;
}
