// Level memory: one block taken from the engine per map, handed out by a first-fit zone and
// given back whole at the next level start. Pieces are aligned to 16 bytes.
#include "game/g_traps.h"

#include <climits>

namespace {

constexpr size_t ZONE_ALIGN = 16;
// A remainder of exactly 64 bytes stays with the piece; only more than that is split off.
constexpr int ZONE_SPLIT_SLACK = 64;   // a larger remainder becomes a free block of its own
constexpr size_t ZONE_TRAILER = 4;

// The mask works because the alignment is a power of two: 17 becomes 32, and 32 stays 32.
constexpr size_t AlignUp( size_t n ) {
	return ( n + ZONE_ALIGN - 1 ) & ~( ZONE_ALIGN - 1 );
}

}  // namespace

memzone_t *levelzone;

static uint8_t *G_Z_Data( memblock_t *block ) {
	return reinterpret_cast<uint8_t *>( block ) + sizeof( memblock_t );
}

static void G_Z_WriteTrailer( memblock_t *block ) {
	const int32_t id = ZONEID;
	// Copied bytewise because the trailer follows the data directly and may lie at an odd address.
	memcpy( G_Z_Data( block ) + block->datasize, &id, sizeof( id ) );
}

static bool G_Z_TrailerIntact( memblock_t *block ) {
	int32_t id;
	memcpy( &id, G_Z_Data( block ) + block->datasize, sizeof( id ) );
	return id == ZONEID;
}

// Lays out the header and one free block over the rest, linked in a circle through the sentinel.
// Anything handed out before is forgotten.
void G_Z_ClearZone( memzone_t *zone, size_t size ) {
	memblock_t *block = reinterpret_cast<memblock_t *>( reinterpret_cast<uint8_t *>( zone ) + sizeof( memzone_t ) );
	zone->size = (int)size;
	zone->count = 0;
	zone->used = 0;
	zone->blocklist.next = zone->blocklist.prev = block;
	zone->blocklist.tag = 1;   // never free, so no merge runs through it
	zone->blocklist.id = 0;
	zone->blocklist.size = 0;
	zone->rover = block;

	block->prev = block->next = &zone->blocklist;
	block->tag = 0;
	block->id = ZONEID;
	// Whole alignment units only, so that every split keeps the pieces aligned.
	block->size = (int)( ( size - sizeof( memzone_t ) ) & ~( ZONE_ALIGN - 1 ) );
	block->datasize = 0;
}

static memblock_t *G_Z_FirstFit( memzone_t *zone, size_t need ) {
	// The block before the rover ends the search after one full circle. The rover may rest on the
	// sentinel, whose tag keeps it from being chosen.
	memblock_t *start = zone->rover->prev;
	for( memblock_t *block = zone->rover;; block = block->next ) {
		if( !block->tag && (size_t)block->size >= need )
			return block;
		if( block == start )
			return nullptr;
	}
}

// Returns null without a zone, for an oversized request or when no block fits. The data is not
// cleared; G_Z_Malloc does that and treats null as fatal.
void *G_Z_TagMalloc( size_t size, int tag, const char *filename, int fileline ) {
	if( !tag )
		G_Error( "G_Z_TagMalloc: tried to use a 0 tag (file %s at line %i)", filename, fileline );
	memzone_t *zone = levelzone;
	if( !zone || size > (size_t)INT_MAX / 2 )
		return nullptr;

	// With 64-bit pointers the header takes 32 bytes, so 100 bytes need 136, rounded to 144. A
	// free block of 208 is then used whole, while one of 224 leaves a free block of 80.
	const size_t need = AlignUp( size + sizeof( memblock_t ) + ZONE_TRAILER );
	memblock_t *block = G_Z_FirstFit( zone, need );
	if( !block )
		return nullptr;

	const int extra = block->size - (int)need;
	if( extra > ZONE_SPLIT_SLACK ) {
		memblock_t *rest = reinterpret_cast<memblock_t *>( reinterpret_cast<uint8_t *>( block ) + need );
		rest->size = extra;
		rest->tag = 0;
		rest->id = ZONEID;
		rest->datasize = 0;
		rest->prev = block;
		rest->next = block->next;
		rest->next->prev = rest;
		block->next = rest;
		block->size = (int)need;
	}

	block->tag = tag;
	block->id = ZONEID;
	block->datasize = (int)size;
	zone->rover = block->next;
	// Counts the full block, unsplit slack included, so that G_Z_Free can subtract the same
	// number.
	zone->used += block->size;
	zone->count++;
	G_Z_WriteTrailer( block );
	return G_Z_Data( block );
}

void *G_Z_Malloc( size_t size, const char *filename, int fileline ) {
	void *data = G_Z_TagMalloc( size, 1, filename, fileline );
	if( !data )
		G_Error( "G_Z_Malloc: failed on allocation of %i bytes", size > (size_t)INT_MAX ? INT_MAX : (int)size );
	memset( data, 0, size );
	return data;
}

void G_Z_Free( void *ptr, const char *filename, int fileline ) {
	if( !ptr )
		G_Error( "G_Z_Free: NULL pointer" );
	memblock_t *block = reinterpret_cast<memblock_t *>( static_cast<uint8_t *>( ptr ) - sizeof( memblock_t ) );
	// G_Error does not return, so each check guards the next: the size used to find the trailer is
	// read only from a header that carries the id.
	if( block->id != ZONEID )
		G_Error( "G_Z_Free: freed a pointer without ZONEID (file %s at line %i)", filename, fileline );
	if( block->tag == 0 )
		G_Error( "G_Z_Free: freed a freed pointer (file %s at line %i)", filename, fileline );
	if( !G_Z_TrailerIntact( block ) )
		G_Error( "G_Z_Free: memory block wrote past end" );

	memzone_t *zone = levelzone;
	zone->used -= block->size;
	zone->count--;
	block->tag = 0;

	memblock_t *other = block->prev;
	// Free neighbours are joined at once, so two free blocks never lie side by side. The rover
	// must leave a header that is swallowed, or the next search would start inside another block.
	if( !other->tag ) {
		other->size += block->size;
		other->next = block->next;
		other->next->prev = other;
		if( block == zone->rover )
			zone->rover = other;
		block = other;
	}
	// After a backward merge this continues with the enlarged block: 144 bytes freed between free
	// blocks of 80 and 208 end as one of 432.
	other = block->next;
	if( !other->tag ) {
		block->size += other->size;
		block->next = other->next;
		block->next->prev = block;
		if( other == zone->rover )
			zone->rover = block;
	}
}

void G_LevelInitPool( size_t size ) {
	// The old pool goes first, so every pointer into the previous level's memory is dead from here
	// on.
	G_LevelFreePool();
	// Sizes are kept as int, hence the upper bound; the lower one leaves room for both headers and
	// one alignment unit.
	if( size < sizeof( memzone_t ) + sizeof( memblock_t ) + ZONE_ALIGN || size > (size_t)INT_MAX )
		G_Error( "G_LevelInitPool: bad size %i", size > (size_t)INT_MAX ? INT_MAX : (int)size );
	levelzone = static_cast<memzone_t *>( G_Malloc( size ) );
	G_Z_ClearZone( levelzone, size );
}

void G_LevelFreePool( void ) {
	if( levelzone ) {
		G_Free( levelzone );
		levelzone = nullptr;
	}
}

void *_G_LevelMalloc( size_t size, const char *filename, int fileline ) {
	return G_Z_Malloc( size, filename, fileline );
}

void _G_LevelFree( void *data, const char *filename, int fileline ) {
	G_Z_Free( data, filename, fileline );
}

char *_G_LevelCopyString( const char *in, const char *filename, int fileline ) {
	// The length includes the terminator, and the input must not be null.
	const size_t len = strlen( in ) + 1;
	char *out = static_cast<char *>( _G_LevelMalloc( len, filename, fileline ) );
	memcpy( out, in, len );
	return out;
}

void G_LevelGarbageCollect( void ) {
}
