// Linear (growable array) and block allocators over the caller's allocation callbacks.
#include <algorithm>

#include "gameshared/q_alloc.h"
#include "gameshared/q_math.h"

// The element storage that follows a record starts on the platform's allocation alignment.
static constexpr size_t Q_AlignedSize( size_t size ) {
	// Adding the alignment less one and clearing the low bits rounds up, which works because an
	// alignment is a power of two. With 16, a size of 48 stays 48 and 50 becomes 64.
	return ( size + alignof( std::max_align_t ) - 1 ) & ~( alignof( std::max_align_t ) - 1 );
}

// header + count x size bytes, or 0 when that does not fit in a size_t.
static size_t Q_AllocationSize( size_t header, size_t count, size_t size ) {
	// Dividing keeps the test itself from overflowing. It needs a size above 0, which both
	// constructors ensure by returning null for 0.
	if( count > ( SIZE_MAX - header ) / size )
		return 0;
	return header + count * size;
}

// Besides locating the first storage, this address tells it apart from storage that LA_Grow
// allocated, which is the only kind that may be freed by itself.
static void *LA_InlineStorage( linear_allocator_t *la ) {
	return (uint8_t *)la + Q_AlignedSize( sizeof( linear_allocator_t ) );
}

linear_allocator_t *LinearAllocator( size_t size, size_t preAllocate, alloc_function_t alloc, free_function_t free ) {
	if( !size )
		return nullptr;
	// A smaller request is raised to LA_GROWTH: 0 gives room for 16 elements, 100 gives room for
	// 100.
	const size_t capacity = std::max( preAllocate, LA_GROWTH );
	const size_t bytes = Q_AllocationSize( Q_AlignedSize( sizeof( linear_allocator_t ) ), capacity, size );
	linear_allocator_t *la = bytes ? (linear_allocator_t *)alloc( bytes, __FILE__, __LINE__ ) : nullptr;
	if( !la )
		Sys_Error( "LinearAllocator: failed to create allocator\n" );
	la->data = LA_InlineStorage( la );
	la->size = size;
	la->count = 0;
	la->capacity = capacity;
	la->alloc = alloc;
	la->free = free;
	return la;
}

// Moves the elements into storage for LA_GROWTH more; the record itself stays where it is.
static void LA_Grow( linear_allocator_t *la ) {
	const size_t capacity = la->capacity + LA_GROWTH;
	// A capacity that wrapped around yields 0 bytes and so ends in the same error as a failed
	// allocation.
	const size_t bytes = capacity > la->capacity ? Q_AllocationSize( 0, capacity, la->size ) : 0;
	void *data = bytes ? la->alloc( bytes, __FILE__, __LINE__ ) : nullptr;
	if( !data )
		Sys_Error( "LinearAllocator: Failed to allocate element\n" );
	std::memcpy( data, la->data, la->count * la->size );
	// The first storage is part of the record's own allocation, so it stays unused after growth
	// until the record is freed.
	if( la->data != LA_InlineStorage( la ) )
		la->free( la->data, __FILE__, __LINE__ );
	la->data = data;
	la->capacity = capacity;
}

void *LA_Alloc( linear_allocator_t *la ) {
	// Growth has to come before the address is worked out, because it replaces the data pointer.
	if( la->count >= la->capacity )
		LA_Grow( la );
	return (uint8_t *)la->data + la->size * la->count++;
}

void *LA_Pointer( linear_allocator_t *la, size_t index ) {
	if( index >= la->count )
		Sys_Error( "LinearAllocator: Incorrect index in LA_Pointer\n" );
	return (uint8_t *)la->data + la->size * index;
}

size_t LA_Size( const linear_allocator_t *la ) {
	return la->count;
}

void LinearAllocator_Free( linear_allocator_t *la ) {
	if( !la )
		return;
	// Separate storage goes first, while the record that holds its pointer and the callback still
	// exists.
	if( la->data != LA_InlineStorage( la ) )
		la->free( la->data, __FILE__, __LINE__ );
	la->free( la, __FILE__, __LINE__ );
}

block_allocator_t *BlockAllocator( size_t size, size_t blockSize, alloc_function_t alloc, free_function_t free ) {
	if( !size )
		return nullptr;
	block_allocator_t *ba = (block_allocator_t *)alloc( sizeof( block_allocator_t ), __FILE__, __LINE__ );
	if( !ba )
		Sys_Error( "BlockAllocator: Failed to create allocator\n" );
	ba->blockSize = blockSize ? blockSize : BA_DEFAULT_BLOCKSIZE;
	ba->size = size;
	ba->blocks = nullptr;
	ba->alloc = alloc;
	ba->free = free;
	return ba;
}

static block_allocator_block_t *BA_NewBlock( block_allocator_t *ba ) {
	const size_t header = Q_AlignedSize( sizeof( block_allocator_block_t ) );
	const size_t bytes = Q_AllocationSize( header, ba->blockSize, ba->size );
	block_allocator_block_t *block = bytes ? (block_allocator_block_t *)ba->alloc( bytes, __FILE__, __LINE__ ) : nullptr;
	if( !block )
		Sys_Error( "BlockAllocator: Failed to allocate element\n" );
	block->data = (uint8_t *)block + header;
	block->count = 0;
	block->prev = nullptr;
	block->next = ba->blocks;
	if( ba->blocks )
		ba->blocks->prev = block;
	ba->blocks = block;
	return block;
}

void *BA_Alloc( block_allocator_t *ba ) {
	block_allocator_block_t *block = ba->blocks;
	// A block is added only once all the others are full, so just the newest can have room.
	while( block && block->count >= ba->blockSize )
		block = block->next;
	if( !block )
		block = BA_NewBlock( ba );
	return (uint8_t *)block->data + ba->size * block->count++;
}

void BlockAllocator_Free( block_allocator_t *ba ) {
	if( !ba )
		return;
	for( block_allocator_block_t *block = ba->blocks, *next; block; block = next ) {
		// The link is read before the block that holds it is freed.
		next = block->next;
		ba->free( block, __FILE__, __LINE__ );
	}
	ba->free( ba, __FILE__, __LINE__ );
}
