// Pool allocation, freeing, emptying and sentinel checks. Live blocks and pools are also kept in
// sets so that a double free is recognised without reading memory that was already released.
#include "qcommon/mem_local.h"

#include <unordered_set>

// Hands out memory blocks that carry their header directly before the data and a sentinel byte
// directly after it. _Mem_AllocExt builds a block, links it into its pool's chain and enters its
// address in the live set; freeing, resizing and checking look the address up there before they
// read the header. Pools form a tree below poolChain, and freeing one takes its children and
// blocks with it. Errors end in _Mem_Error, which does not return. Memory_Init must come before
// any use of the zone and temporary pools. No lock is taken here, so concurrent callers must
// serialise their calls.
mempool_t *zoneMemPool;
mempool_t *tempMemPool;
mempool_t *poolChain;

static bool memory_initialized;

// Built on first use and never destroyed, so that they exist whatever the order of static
// construction and destruction around them.
static std::unordered_set<const void *> &Mem_LiveBlocks( void ) {
	static auto *blocks = new std::unordered_set<const void *>;
	return *blocks;
}

static std::unordered_set<const mempool_t *> &Mem_LivePools( void ) {
	static auto *pools = new std::unordered_set<const mempool_t *>;
	return *pools;
}

[[noreturn]] void _Mem_Error( const char *format, ... ) {
	char msg[1024];
	va_list argptr;
	va_start( argptr, format );
	Q_vsnprintfz( msg, sizeof( msg ), format, argptr );
	va_end( argptr );
	// Passed through "%s" so that a percent sign in the finished text, from a file name for
	// instance, is not read as a format again.
	Sys_Error( "%s", msg );
}

static memheader_t *Mem_Header( const void *data ) {
	// Only meaningful for an address that _Mem_AllocExt returned, so callers check Mem_IsLive
	// first.
	return (memheader_t *)( (const uint8_t *)data - sizeof( memheader_t ) );
}

static bool Mem_BackSentinelOk( const memheader_t *mem ) {
	// Finds the byte through mem->size, so the front sentinel must be checked before this; a
	// damaged header would send the read anywhere.
	return ( (const uint8_t *)mem + sizeof( memheader_t ) )[mem->size] == MEMHEADER_SENTINEL2;
}

static void Mem_CheckFlags( const mempool_t *pool, int musthave, int canthave, const char *what,
	const char *filename, int fileline ) {
	// All musthave bits are required, while a single canthave bit is enough to fail. With flags 4,
	// a mask of 6 fails either way. A mask of 0 asks for nothing.
	if( musthave && ( pool->flags & musthave ) != musthave )
		_Mem_Error( "%s: bad pool flags (musthave) (alloc at %s:%i)", what, filename, fileline );
	if( pool->flags & canthave )
		_Mem_Error( "%s: bad pool flags (canthave) (alloc at %s:%i)", what, filename, fileline );
}

void *_Mem_AllocExt( mempool_t *pool, size_t size, size_t alignment, int z, int musthave, int canthave,
	const char *filename, int fileline ) {
	// A request for nothing gives null even without a pool; _Mem_Free accepts that null again.
	if( !size )
		return nullptr;
	if( !alignment )
		alignment = MEMALIGNMENT_DEFAULT;
	// The rounding mask below works only for powers of two.
	assert( ( alignment & ( alignment - 1 ) ) == 0 );
	// the header sits right in front of the data, so the data must be aligned for it too
	if( alignment < alignof( memheader_t ) )
		alignment = alignof( memheader_t );

	if( !pool )
		_Mem_Error( "Mem_Alloc: pool == NULL (alloc at %s:%i)", filename, fileline );
	Mem_CheckFlags( pool, musthave, canthave, "Mem_Alloc", filename, fileline );
	if( Mem_DeveloperMemory() )
		Com_DPrintf( "Mem_Alloc: pool %s, file %s:%i, size %i bytes\n", pool->name, filename, fileline, (int)size );

	// Room for the header, for moving the data up to its alignment, and for the sentinel byte
	// behind it. With a 64-byte header, 100 bytes at alignment 16 take 184.
	size_t realsize = size + sizeof( memheader_t ) + alignment + 4;
	// A sum that wrapped around is smaller than size; without this test a huge request would get a
	// tiny block.
	if( realsize < size )
		_Mem_Error( "Mem_Alloc: out of memory (alloc at %s:%i)", filename, fileline );
	// A zeroed block comes zeroed from calloc: a large one is then left untouched (fresh pages
	// are zero), so memory reserved but not yet used stays out of the resident set.
	void *base = z ? calloc( 1, realsize ) : malloc( realsize );
	if( !base )
		_Mem_Error( "Mem_Alloc: out of memory (alloc at %s:%i)", filename, fileline );
	pool->totalsize += size;
	pool->realsize += realsize;

	// Leaves room for the header, then rounds up. With a 64-byte header, alignment 64 and base
	// 0x1010, the data starts at 0x1080 and the header at 0x1040.
	uintptr_t data = ( (uintptr_t)base + sizeof( memheader_t ) + alignment - 1 ) & ~(uintptr_t)( alignment - 1 );
	memheader_t *mem = Mem_Header( (void *)data );
	// The data and header may lie past the start of the system block, so free needs this pointer.
	mem->base = base;
	mem->pool = pool;
	mem->size = size;
	mem->realsize = realsize;
	mem->filename = filename;
	mem->fileline = fileline;
	mem->sentinel1 = MEMHEADER_SENTINEL1;
	( (uint8_t *)data )[size] = MEMHEADER_SENTINEL2;

	// New blocks go to the head of the chain, so listings show the newest first.
	mem->prev = nullptr;
	mem->next = pool->chain;
	if( pool->chain )
		pool->chain->prev = mem;
	pool->chain = mem;
	// The key is the data address, the same one that Mem_Release erases.
	Mem_LiveBlocks().insert( (void *)data );
	return (void *)data;
}

void *_Mem_Alloc( mempool_t *pool, size_t size, int musthave, int canthave, const char *filename, int fileline ) {
	// Alignment 0 selects the default, and 1 asks for zeroed memory.
	return _Mem_AllocExt( pool, size, 0, 1, musthave, canthave, filename, fileline );
}

static bool Mem_IsLive( const void *data ) {
	return Mem_LiveBlocks().count( data ) != 0;
}

// Releases a block whose header was already found sound.
static void Mem_Release( memheader_t *mem, const char *filename, int fileline ) {
	mempool_t *pool = mem->pool;
	if( Mem_DeveloperMemory() )
		Com_DPrintf( "Mem_Free: pool %s, alloc %s:%i, free %s:%i, size %i bytes\n", pool->name, mem->filename,
			mem->fileline, filename, fileline, (int)mem->size );
	// Both neighbours, or the pool's chain for the first block, must point back at this block.
	// With damaged links the unlinking below would write to stray addresses.
	bool linked = mem->prev ? mem->prev->next == mem : pool->chain == mem;
	if( !linked || ( mem->next && mem->next->prev != mem ) )
		_Mem_Error( "Mem_Free: not allocated or double freed (free at %s:%i)", filename, fileline );

	if( mem->prev )
		mem->prev->next = mem->next;
	else
		pool->chain = mem->next;
	if( mem->next )
		mem->next->prev = mem->prev;
	pool->totalsize -= mem->size;
	// Subtracts the size stored at allocation, which keeps the pool's totals exact whatever the
	// alignment was.
	pool->realsize -= mem->realsize;
	// Erased before the memory is released, because the system may give the same address to a
	// later block.
	Mem_LiveBlocks().erase( (uint8_t *)mem + sizeof( memheader_t ) );
	mem->sentinel1 = 0; // a stale pointer into released memory must not look like a block
	free( mem->base );
}

void _Mem_Free( void *data, int musthave, int canthave, const char *filename, int fileline ) {
	if( !data )
		return;
	// The tests go from the live set to the front sentinel, the back sentinel and then the flags;
	// each relies on the one before it.
	if( !Mem_IsLive( data ) )
		_Mem_Error( "Mem_Free: not allocated or double freed (free at %s:%i)", filename, fileline );
	memheader_t *mem = Mem_Header( data );
	if( mem->sentinel1 != MEMHEADER_SENTINEL1 )
		_Mem_Error( "Mem_Free: trashed header sentinel 1 (alloc at %s:%i, free at %s:%i)", mem->filename,
			mem->fileline, filename, fileline );
	if( !Mem_BackSentinelOk( mem ) )
		_Mem_Error( "Mem_Free: trashed header sentinel 2 (alloc at %s:%i, free at %s:%i)", mem->filename,
			mem->fileline, filename, fileline );
	Mem_CheckFlags( mem->pool, musthave, canthave, "Mem_Free", filename, fileline );
	Mem_Release( mem, filename, fileline );
}

// Unlike realloc, null data is fatal. Size 0 frees the block and returns null. On growth the data
// moves, so old pointers into it become invalid.
void *_Mem_Realloc( void *data, size_t size, const char *filename, int fileline ) {
	if( !data )
		_Mem_Error( "Mem_Realloc: data == NULL (called at %s:%i)", filename, fileline );
	if( !size ) {
		_Mem_Free( data, 0, 0, filename, fileline );
		return nullptr;
	}
	if( !Mem_IsLive( data ) )
		_Mem_Error( "Mem_Realloc: not allocated or already freed (called at %s:%i)", filename, fileline );
	memheader_t *mem = Mem_Header( data );
	// The block stays as it is and keeps its recorded size. A 100-byte block cut to 40 still
	// counts as 100, and can later go back up to 100 in place.
	if( size <= mem->size )
		return data;
	// Not zeroed: on growth from 100 to 150 bytes, the last 50 are undefined until the caller
	// writes them.
	void *newdata = _Mem_AllocExt( mem->pool, size, 0, 0, 0, 0, __FILE__, __LINE__ );
	// No null test is needed, as size is not 0 here and a failed allocation does not return.
	memcpy( newdata, data, mem->size );
	_Mem_Free( data, 0, 0, filename, fileline );
	return newdata;
}

mempool_t *_Mem_AllocPool( mempool_t *parent, const char *name, int flags, const char *filename, int fileline ) {
	if( parent && ( parent->flags & MEMPOOL_TEMPORARY ) )
		_Mem_Error( "Mem_AllocPool: nested temporary pools are not allowed (allocpool at %s:%i)", filename, fileline );
	if( flags & MEMPOOL_TEMPORARY )
		_Mem_Error( "Mem_AllocPool: tried to allocate temporary pool, use Mem_AllocTempPool instead (allocpool at %s:%i)",
			filename, fileline );
	// The record comes straight from the system and belongs to no pool. Zeroing gives it an empty
	// chain, no children and zero totals.
	auto *pool = (mempool_t *)calloc( 1, sizeof( mempool_t ) );
	if( !pool )
		_Mem_Error( "Mem_AllocPool: out of memory (allocpool at %s:%i)", filename, fileline );
	// The sentinels are the first and last fields, so a write running into the record from either
	// side is noticed. Both hold the same value.
	pool->sentinel1 = MEMHEADER_SENTINEL1;
	pool->sentinel2 = MEMHEADER_SENTINEL1;
	pool->flags = flags;
	pool->filename = filename;
	pool->fileline = fileline;
	// The record counts towards the real size from the start, while totalsize covers blocks only.
	pool->realsize = sizeof( mempool_t );
	Q_strncpyz( pool->name, name, sizeof( pool->name ) );
	pool->parent = parent;
	if( parent ) {
		pool->next = parent->child;
		parent->child = pool;
	} else {
		pool->next = poolChain;
		poolChain = pool;
	}
	Mem_LivePools().insert( pool );
	return pool;
}

mempool_t *_Mem_AllocTempPool( const char *name, const char *filename, int fileline ) {
	mempool_t *pool = _Mem_AllocPool( nullptr, name, 0, filename, fileline );
	// Set afterwards because _Mem_AllocPool refuses this flag. The null parent keeps temporary
	// pools at the top level.
	pool->flags = MEMPOOL_TEMPORARY;
	return pool;
}

static void Mem_CheckPoolSentinels( const mempool_t *pool, const char *what, const char *action,
	const char *filename, int fileline ) {
	if( pool->sentinel1 != MEMHEADER_SENTINEL1 )
		_Mem_Error( "%s: trashed pool sentinel 1 (allocpool at %s:%i, %s at %s:%i)", what, pool->filename,
			pool->fileline, action, filename, fileline );
	if( pool->sentinel2 != MEMHEADER_SENTINEL1 )
		_Mem_Error( "%s: trashed pool sentinel 2 (allocpool at %s:%i, %s at %s:%i)", what, pool->filename,
			pool->fileline, action, filename, fileline );
}

static void Mem_FreeBlocks( mempool_t *pool, const char *filename, int fileline ) {
	// _Mem_Free unlinks the head, so the chain shortens each time. Going through it also checks
	// the sentinels of each block on the way out.
	while( pool->chain )
		_Mem_Free( (uint8_t *)pool->chain + sizeof( memheader_t ), 0, 0, filename, fileline );
}

static void Mem_FreePoolRecursive( mempool_t **poolptr, const char *filename, int fileline ) {
	mempool_t *pool = *poolptr;
	if( !Mem_LivePools().count( pool ) )
		_Mem_Error( "Mem_FreePool: pool already free (freepool at %s:%i)", filename, fileline );
	// Each call unlinks the child it frees, so pool->child moves on to the next sibling until none
	// is left.
	while( pool->child ) {
		// The copy matters: the call nulls the pointer it is given, and through &pool->child that
		// would drop the remaining siblings.
		mempool_t *child = pool->child;
		Mem_FreePoolRecursive( &child, filename, fileline );
	}
	Mem_CheckPoolSentinels( pool, "Mem_FreePool", "freepool", filename, fileline );

	// Holds the address of whichever pointer leads to this pool, so a head and a later entry are
	// unlinked in the same way.
	mempool_t **link = pool->parent ? &pool->parent->child : &poolChain;
	while( *link && *link != pool )
		link = &( *link )->next;
	if( !*link )
		_Mem_Error( "Mem_FreePool: pool already free (freepool at %s:%i)", filename, fileline );
	Mem_FreeBlocks( pool, filename, fileline );
	*link = pool->next;
	Mem_LivePools().erase( pool );
	pool->sentinel1 = pool->sentinel2 = 0;
	free( pool );
	*poolptr = nullptr;
}

void _Mem_FreePool( mempool_t **pool, int musthave, int canthave, const char *filename, int fileline ) {
	if( !pool || !*pool )
		return;
	// checked before anything is read from the record, which may already be released
	if( !Mem_LivePools().count( *pool ) )
		_Mem_Error( "Mem_FreePool: pool already free (freepool at %s:%i)", filename, fileline );
	// The flags are tested for this pool alone, not for the children that go with it.
	Mem_CheckFlags( *pool, musthave, canthave, "Mem_FreePool", filename, fileline );
	Mem_FreePoolRecursive( pool, filename, fileline );
}

static void Mem_EmptyPoolRecursive( mempool_t *pool, const char *filename, int fileline ) {
	// Children are emptied but not removed. The pool records stay linked, and pointers to the
	// pools remain valid.
	for( mempool_t *child = pool->child; child; child = child->next )
		Mem_EmptyPoolRecursive( child, filename, fileline );
	Mem_CheckPoolSentinels( pool, "Mem_EmptyPool", "emptypool", filename, fileline );
	Mem_FreeBlocks( pool, filename, fileline );
}

void _Mem_EmptyPool( mempool_t *pool, int musthave, int canthave, const char *filename, int fileline ) {
	if( !pool )
		_Mem_Error( "Mem_EmptyPool: pool == NULL (emptypool at %s:%i)", filename, fileline );
	if( !Mem_LivePools().count( pool ) )
		_Mem_Error( "Mem_EmptyPool: pool already free (emptypool at %s:%i)", filename, fileline );
	Mem_CheckFlags( pool, musthave, canthave, "Mem_EmptyPool", filename, fileline );
	Mem_EmptyPoolRecursive( pool, filename, fileline );
}

// Changes nothing; it returns if the block is sound and is fatal otherwise.
void _Mem_CheckSentinels( void *data, const char *filename, int fileline ) {
	if( !data )
		_Mem_Error( "Mem_CheckSentinels: data == NULL (sentinel check at %s:%i)", filename, fileline );
	if( !Mem_IsLive( data ) )
		_Mem_Error( "Mem_CheckSentinels: not allocated or already freed (sentinel check at %s:%i)", filename, fileline );
	const memheader_t *mem = Mem_Header( data );
	if( mem->sentinel1 != MEMHEADER_SENTINEL1 )
		_Mem_Error( "Mem_CheckSentinels: trashed header sentinel 1 (block allocated at %s:%i, sentinel check at %s:%i)",
			mem->filename, mem->fileline, filename, fileline );
	if( !Mem_BackSentinelOk( mem ) )
		_Mem_Error( "Mem_CheckSentinels: trashed header sentinel 2 (block allocated at %s:%i, sentinel check at %s:%i)",
			mem->filename, mem->fileline, filename, fileline );
}

void _Mem_CheckSentinelsPool( mempool_t *pool, const char *filename, int fileline ) {
	// Tested before the record is read; a null pool gives the same message as a released one.
	if( !pool || !Mem_LivePools().count( pool ) )
		_Mem_Error( "_Mem_CheckSentinelsPool: pool already free (sentinel check at %s:%i)", filename, fileline );
	for( mempool_t *child = pool->child; child; child = child->next )
		_Mem_CheckSentinelsPool( child, filename, fileline );
	Mem_CheckPoolSentinels( pool, "_Mem_CheckSentinelsPool", "sentinel check", filename, fileline );
	// Each block must also be in the live set. The cost grows with the number of blocks, as the
	// whole subtree is visited.
	for( memheader_t *mem = pool->chain; mem; mem = mem->next )
		_Mem_CheckSentinels( (uint8_t *)mem + sizeof( memheader_t ), filename, fileline );
}

void _Mem_CheckSentinelsGlobal( const char *filename, int fileline ) {
	for( mempool_t *pool = poolChain; pool; pool = pool->next )
		_Mem_CheckSentinelsPool( pool, filename, fileline );
}

size_t Mem_PoolTotalSize( mempool_t *pool ) {
	assert( pool );
	// Counts the pool's own live blocks and leaves out its children's, unlike the sums behind
	// memlist.
	return pool->totalsize;
}

static char *Mem_CopyString( mempool_t *pool, const char *str, const char *filename, int fileline ) {
	// The terminator is included, so even "" takes one byte and the copy is never null. The string
	// itself must not be null.
	size_t len = strlen( str ) + 1;
	// No zeroing, as the copy overwrites every byte.
	auto *out = (char *)_Mem_AllocExt( pool, len, 0, 0, 0, 0, filename, fileline );
	memcpy( out, str, len );
	return out;
}

char *_ZoneCopyString( const char *str, const char *filename, int fileline ) {
	return Mem_CopyString( zoneMemPool, str, filename, fileline );
}

char *_TempCopyString( const char *str, const char *filename, int fileline ) {
	return Mem_CopyString( tempMemPool, str, filename, fileline );
}

void Memory_Init( void ) {
	assert( !memory_initialized );
	zoneMemPool = Mem_AllocPool( nullptr, "Zone" );
	tempMemPool = Mem_AllocTempPool( "Temporary Memory" );
	memory_initialized = true;
}

// Whatever is still allocated when every subsystem has shut down was never freed by its owner.
static void Mem_ReportLeaks( const mempool_t *pool ) {
	for( const mempool_t *child = pool->child; child; child = child->next )
		Mem_ReportLeaks( child );
	if( !pool->chain )
		return;
	Com_Printf( "%i bytes of pool %s still allocated at shutdown (Leak!)\n", (int)pool->totalsize, pool->name );
	for( const memheader_t *mem = pool->chain; mem; mem = mem->next )
		Com_Printf( "%10i bytes allocated at %s:%i\n", (int)mem->size, mem->filename, mem->fileline );
}

void Memory_Shutdown( void ) {
	if( !memory_initialized )
		return;
	// The frees below ask Mem_DeveloperMemory, which must not read a cvar whose memory may already
	// be gone.
	Mem_ForgetDeveloperMemory();
	// Done before the reports and frees, which walk the same chains.
	Mem_CheckSentinelsGlobal();
	for( const mempool_t *pool = poolChain; pool; pool = pool->next )
		Mem_ReportLeaks( pool );
	// Passing the global itself leaves it null afterwards.
	Mem_FreePool( &zoneMemPool );
	Mem_FreePool( &tempMemPool );
	while( poolChain ) {
		// A local copy, because freeing nulls the pointer it is given; with &poolChain the rest of
		// the list would be lost.
		mempool_t *pool = poolChain;
		Mem_FreePool( &pool );
	}
	memory_initialized = false;
}

void *Q_malloc( size_t size ) {
	// malloc( 0 ) may return null, which would look like a failure, so at least one byte is asked
	// for. These blocks belong to no pool: they go back through Q_free, as Mem_Free would reject
	// them.
	void *buf = malloc( size ? size : 1 );
	if( !buf )
		Sys_Error( "Q_malloc: failed on allocation of %i bytes.\n", (int)size );
	return buf;
}

void *Q_realloc( void *buf, size_t newsize ) {
	void *newbuf = realloc( buf, newsize );
	// A null result for size 0 is not an error, so only a real request ends the program.
	if( !newbuf && newsize )
		Sys_Error( "Q_realloc: failed on allocation of %i bytes.\n", (int)newsize );
	return newbuf;
}

void Q_free( void *buf ) {
	free( buf );
}
