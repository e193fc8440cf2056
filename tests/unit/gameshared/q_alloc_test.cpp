// Linear and block allocators over counting allocation callbacks.
#include <gtest/gtest.h>

#include <map>

#include "gameshared/q_shared.h"

namespace {

// Live blocks by address with their sizes; the allocators must give back all they take.
std::map<void *, size_t> g_live;
// Counts every CountingAlloc call since SetUp. Freeing does not lower it, so it shows how often
// memory was requested, while g_live shows what is still held.
int g_allocs;

// Also checks that the allocators pass a usable source file and line to their callbacks.
void *CountingAlloc( size_t size, const char *file, int line ) {
	EXPECT_NE( file, nullptr );
	EXPECT_GT( line, 0 );
	void *p = calloc( 1, size );
	g_live[p] = size;
	g_allocs++;
	return p;
}

void CountingFree( void *p, const char *file, int line ) {
	// ASSERT leaves the function on failure, so an unknown pointer is reported and does not reach
	// free().
	ASSERT_EQ( g_live.count( p ), 1u ) << "freed a block it did not allocate";
	g_live.erase( p );
	free( p );
}

void *FailingAlloc( size_t, const char *, int ) {
	return nullptr;
}

// Every test must free its allocators before it ends, because TearDown fails on any block left in
// g_live. SetUp clears the map so that one test's leak is not counted against the next.
class QAlloc : public testing::Test {
protected:
	void SetUp() override {
		g_live.clear();
		g_allocs = 0;
	}
	void TearDown() override { EXPECT_TRUE( g_live.empty() ) << g_live.size() << " blocks leaked"; }
};

// The double gives the record a stricter alignment than its int, which makes the alignment checks
// on returned elements meaningful.
struct Item {
	int id;
	double weight;
	char name[20];
};

} // namespace

TEST_F( QAlloc, LinearAllocatorGrowsAndKeepsElementsByIndex ) {
	// A zero element size is refused with null, unlike the failures in the death tests, which end
	// the process.
	EXPECT_EQ( LinearAllocator( 0, 4, CountingAlloc, CountingFree ), nullptr );

	linear_allocator_t *la = LinearAllocator( sizeof( Item ), 0, CountingAlloc, CountingFree );
	ASSERT_NE( la, nullptr );
	EXPECT_EQ( g_allocs, 1 ) << "record and storage in one allocation";
	// A requested capacity of 0 selects the default of 16.
	EXPECT_EQ( la->capacity, 16u );
	EXPECT_EQ( LA_Size( la ), 0u );

	for( int i = 0; i < 40; i++ ) {
		// The pointer is used at once and not kept, because a later LA_Alloc may move the elements
		// to new storage. Lasting references have to go by index through LA_Pointer.
		Item *item = (Item *)LA_Alloc( la );
		EXPECT_EQ( (uintptr_t)item % alignof( Item ), 0u );
		item->id = i;
		item->weight = i * 0.5;
		snprintf( item->name, sizeof( item->name ), "item %d", i );
		if( i == 16 ) {
			EXPECT_EQ( la->capacity, 32u ) << "the 17th element grows the storage by 16";
			EXPECT_EQ( LA_Size( la ), 17u );
		}
	}
	// Growth happens at the 17th and 33rd elements: 16, 32, then 48, which holds all 40.
	EXPECT_EQ( la->capacity, 48u );
	EXPECT_EQ( g_live.size(), 2u ) << "the record and one outside storage: older storage given back";
	// Every element is read back after both moves. The weights are multiples of a half, which a
	// double stores exactly, so plain equality is enough.
	for( size_t i = 0; i < LA_Size( la ); i++ ) {
		const Item *item = (const Item *)LA_Pointer( la, i );
		EXPECT_EQ( item->id, (int)i );
		EXPECT_EQ( item->weight, i * 0.5 );
		EXPECT_EQ( std::string( item->name ), "item " + std::to_string( i ) );
	}
	LinearAllocator_Free( la );
}

TEST_F( QAlloc, LinearAllocatorPreallocatesAndFreesWithoutGrowth ) {
	linear_allocator_t *la = LinearAllocator( 3, 100, CountingAlloc, CountingFree );
	EXPECT_EQ( la->capacity, 100u );
	// Fills the requested capacity exactly. The 100th element must still fit, so the allocation
	// count stays at 1.
	for( int i = 0; i < 100; i++ )
		memset( LA_Alloc( la ), i, 3 );
	EXPECT_EQ( g_allocs, 1 );
	EXPECT_EQ( *(uint8_t *)LA_Pointer( la, 99 ), 99 );
	LinearAllocator_Free( la );
}

TEST_F( QAlloc, BlockAllocatorStartsANewBlockWhenFull ) {
	EXPECT_EQ( BlockAllocator( 0, 2, CountingAlloc, CountingFree ), nullptr );

	block_allocator_t *ba = BlockAllocator( sizeof( Item ), 2, CountingAlloc, CountingFree );
	ASSERT_NE( ba, nullptr );
	EXPECT_EQ( g_allocs, 1 ) << "no block before the first element";
	Item *a = (Item *)BA_Alloc( ba );
	Item *b = (Item *)BA_Alloc( ba );
	EXPECT_EQ( g_allocs, 2 );
	EXPECT_EQ( b, a + 1 ) << "two elements from the first block";
	Item *c = (Item *)BA_Alloc( ba );
	EXPECT_EQ( g_allocs, 3 ) << "then a second block";
	EXPECT_EQ( (uintptr_t)c % alignof( Item ), 0u );
	a->id = 1, b->id = 2, c->id = 3;
	EXPECT_EQ( a->id + b->id, 3 ) << "elements keep their contents";
	ASSERT_NE( ba->blocks, nullptr );
	EXPECT_EQ( ba->blocks->data, (void *)c ) << "the newest block is first";
	// The blocks are linked both ways: the older block must point back to the newest one.
	EXPECT_EQ( ba->blocks->next->prev, ba->blocks );
	BlockAllocator_Free( ba );
	EXPECT_TRUE( g_live.empty() ) << "both blocks and the allocator released";

	block_allocator_t *def = BlockAllocator( 8, 0, CountingAlloc, CountingFree );
	EXPECT_EQ( def->blockSize, BA_DEFAULT_BLOCKSIZE );
	for( size_t i = 0; i < BA_DEFAULT_BLOCKSIZE + 1; i++ )
		BA_Alloc( def );
	// The count runs on from the first half: 3 for the first allocator and its two blocks, 1 for
	// the second allocator, and 2 blocks because one element more than the default block size was
	// taken.
	EXPECT_EQ( g_allocs, 3 + 1 + 2 );
	BlockAllocator_Free( def );
}

using QAllocDeathTest = QAlloc;

// EXPECT_EXIT runs each statement in a child process, so allocators left unfreed there do not
// appear in this process's g_live and TearDown still passes.
TEST_F( QAllocDeathTest, BadIndexAndFailedAllocationAreFatal ) {
	// With one element stored, index 0 is the last valid one, so LA_Size itself is the first index
	// that must be refused.
	EXPECT_EXIT(
		{
			linear_allocator_t *la = LinearAllocator( 4, 0, CountingAlloc, CountingFree );
			LA_Alloc( la );
			LA_Pointer( la, LA_Size( la ) );
		},
		testing::ExitedWithCode( 1 ), "LinearAllocator: Incorrect index in LA_Pointer" );
	// The largest size_t would wrap to 0 in a check that adds 1 to the index, so it must be
	// refused on an empty allocator too.
	EXPECT_EXIT(
		{
			linear_allocator_t *la = LinearAllocator( 4, 0, CountingAlloc, CountingFree );
			LA_Pointer( la, (size_t)-1 );
		},
		testing::ExitedWithCode( 1 ), "Incorrect index" );
	EXPECT_EXIT( LinearAllocator( 4, 0, FailingAlloc, CountingFree ), testing::ExitedWithCode( 1 ),
		"LinearAllocator: failed to create allocator" );
	// This size times 16 elements does not fit in size_t. It must be refused instead of allocating
	// a wrapped, smaller amount.
	EXPECT_EXIT( LinearAllocator( SIZE_MAX / 2, 16, CountingAlloc, CountingFree ), testing::ExitedWithCode( 1 ),
		"LinearAllocator: failed to create allocator" );
	EXPECT_EXIT( BlockAllocator( 4, 0, FailingAlloc, CountingFree ), testing::ExitedWithCode( 1 ),
		"BlockAllocator: Failed to create allocator" );
	// The size times 8 overflows as well, but creating the allocator succeeds because no block is
	// taken yet. The first BA_Alloc is what fails, hence the different message.
	EXPECT_EXIT(
		{
			block_allocator_t *ba = BlockAllocator( SIZE_MAX / 4, 8, CountingAlloc, CountingFree );
			BA_Alloc( ba );
		},
		testing::ExitedWithCode( 1 ), "BlockAllocator: Failed to allocate element" );
}
