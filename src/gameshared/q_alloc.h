// Growable arrays and block pools of fixed-size elements whose memory comes from the caller's
// callbacks, so that each deliverable hands in its own memory pools. Elements are never freed
// one by one: everything is released at once.
#pragma once

#include "gameshared/q_shared.h"

// Allocation callbacks get the allocator's own source file and line.
typedef void *( *alloc_function_t )( size_t size, const char *filename, int fileline );
typedef void ( *free_function_t )( void *data, const char *filename, int fileline );

constexpr size_t LA_GROWTH = 16;           // elements added when a linear allocator is full
constexpr size_t BA_DEFAULT_BLOCKSIZE = 32; // elements per block when 0 is asked

struct linear_allocator_t {
	void *data;      // element storage: right after the record until the first growth
	size_t size;     // bytes per element
	size_t count;    // elements handed out
	size_t capacity; // elements the storage holds
	alloc_function_t alloc;
	free_function_t free;
};

// Null for an element size of 0. Growth invalidates element pointers: reach them by index.
linear_allocator_t *LinearAllocator( size_t size, size_t preAllocate, alloc_function_t alloc, free_function_t free );
void *LA_Alloc( linear_allocator_t *la );
void *LA_Pointer( linear_allocator_t *la, size_t index );
size_t LA_Size( const linear_allocator_t *la );
void LinearAllocator_Free( linear_allocator_t *la );

// A block header; its elements follow it in the same allocation.
struct block_allocator_block_t {
	void *data;
	size_t count; // elements handed out from this block
	block_allocator_block_t *prev, *next;
};

struct block_allocator_t {
	size_t blockSize;   // elements per block
	size_t size;        // bytes per element
	block_allocator_block_t *blocks; // newest first
	alloc_function_t alloc;
	free_function_t free;
};

// Null for an element size of 0; a block size of 0 means BA_DEFAULT_BLOCKSIZE.
block_allocator_t *BlockAllocator( size_t size, size_t blockSize, alloc_function_t alloc, free_function_t free );
void *BA_Alloc( block_allocator_t *ba );
void BlockAllocator_Free( block_allocator_t *ba );
