// Level memory: the first-fit zone over one block per map, its alignment, splitting and
// merging, and the fatal errors of its misuse.
#include "support/game_test_fixture.h"

#include <functional>

namespace {

// Exercises the allocator behind level memory on a small pool that is made before each test and
// freed after it. Sizes are worked out from the allocator's own header structures, so a test can
// fill the zone to the exact byte and then probe whether one more byte fits. Fatal errors are
// caught as text and compared word for word. Some tests make the pool again midway, which also
// discards what earlier steps left in it.
class LevelZoneTest : public testsupport::GameModuleTest {
protected:
	// The size appears as 65536 in an expected error text below, so the two change together.
	static constexpr size_t kZone = 64 * 1024;
	// The one free block a fresh zone holds.
	static constexpr size_t kFree = ( kZone - sizeof( memzone_t ) ) & ~(size_t)15;

	void SetUp() override { G_LevelInitPool( kZone ); }
	void TearDown() override { G_LevelFreePool(); }

	// A request whose piece (header, data and trailer, aligned) is exactly need bytes.
	static size_t RequestFor( size_t need ) { return need - sizeof( memblock_t ) - 4; }
};

TEST_F( LevelZoneTest, PiecesAreAlignedZeroedAndReused ) {
	for( size_t size : { 1, 15, 16, 17, 100, 4096 } ) {
		auto *data = static_cast<uint8_t *>( G_LevelMalloc( size ) );
		EXPECT_EQ( reinterpret_cast<uintptr_t>( data ) % 16, 0u ) << size;
		// The piece is dirtied before it is freed, so old bytes would show if the next request got
		// the same memory without clearing it.
		memset( data, 0xab, size );
		G_LevelFree( data );
		data = static_cast<uint8_t *>( G_LevelMalloc( size ) );
		for( size_t i = 0; i < size; i++ )
			ASSERT_EQ( data[i], 0 ) << size;
		G_LevelFree( data );
	}
	EXPECT_EQ( levelzone->count, 0 );
	EXPECT_EQ( levelzone->used, 0 );
}

TEST_F( LevelZoneTest, MisuseStopsTheGame ) {
	// The foreign pointer is taken one header's length into this array, so the header looked for
	// in front of it is still inside the array and reads as zeros.
	char outside[64] = {};
	struct MisuseCase { const char *what; std::function<void()> run; const char *error; };
	const MisuseCase cases[] = {
		{ "double free", [] {
			 void *p = G_Z_Malloc( 10, "a.cpp", 1 );
			 G_Z_Free( p, "a.cpp", 2 );
			 G_Z_Free( p, "b.cpp", 3 );
		 }, "G_Z_Free: freed a freed pointer (file b.cpp at line 3)" },
		{ "one byte past the end", [] {
			 auto *p = static_cast<char *>( G_Z_Malloc( 10, "a.cpp", 1 ) );
			 // Ten bytes were asked for, so index 10 is the first byte behind them.
			 p[10] = 1;
			 G_Z_Free( p, "a.cpp", 2 );
		 }, "G_Z_Free: memory block wrote past end" },
		{ "foreign pointer", [&] { G_Z_Free( outside + sizeof( memblock_t ), "c.cpp", 4 ); },
		  "G_Z_Free: freed a pointer without ZONEID (file c.cpp at line 4)" },
		{ "null pointer", [] { G_Z_Free( nullptr, "a.cpp", 1 ); }, "G_Z_Free: NULL pointer" },
		{ "tag 0", [] { G_Z_TagMalloc( 10, 0, "d.cpp", 5 ); },
		  "G_Z_TagMalloc: tried to use a 0 tag (file d.cpp at line 5)" },
		{ "more than the zone", [] { G_LevelMalloc( kZone ); }, "G_Z_Malloc: failed on allocation of 65536 bytes" },
	};
	for( const MisuseCase &c : cases ) {
		// A fresh zone for each case, since the one before may have left a piece allocated or
		// damaged.
		G_LevelInitPool( kZone );
		EXPECT_EQ( GameError( c.run ), c.error ) << c.what;
	}
}

TEST_F( LevelZoneTest, SmallRemaindersStayWithThePiece ) {
	struct SplitCase { size_t remainder; bool roomAfter; };
	const SplitCase cases[] = { { 48, false }, { 64, false }, { 80, true } };
	for( const SplitCase &c : cases ) {
		G_LevelInitPool( kZone );
		ASSERT_NE( G_Z_TagMalloc( RequestFor( kFree - c.remainder ), 1, __FILE__, __LINE__ ), nullptr );
		// G_Z_TagMalloc returns null when nothing fits, where G_LevelMalloc stops the game. A
		// leftover of 64 bytes is still given to the first piece; one of 80 becomes a free block
		// of its own.
		EXPECT_EQ( G_Z_TagMalloc( 1, 1, __FILE__, __LINE__ ) != nullptr, c.roomAfter ) << c.remainder;
	}
}

TEST_F( LevelZoneTest, FreedNeighboursMergeIntoOneBlock ) {
	const size_t quarter = RequestFor( kFree / 4 );
	void *a = G_LevelMalloc( quarter );
	void *b = G_LevelMalloc( quarter );
	void *c = G_LevelMalloc( quarter );
	void *d = G_LevelMalloc( quarter );
	EXPECT_EQ( G_Z_TagMalloc( 1, 1, __FILE__, __LINE__ ), nullptr );   // full
	// b and d are freed between pieces in use, a then joins b behind it, and c closes the gap
	// between both free parts.
	for( void *p : { b, d, a, c } )   // every order of neighbours: before, after, both
		G_LevelFree( p );
	// This needs the whole free space in one block, so it fails if a single merge was missed.
	EXPECT_NE( G_Z_TagMalloc( RequestFor( kFree ), 1, __FILE__, __LINE__ ), nullptr );
}

TEST_F( LevelZoneTest, CopiesStringsIntoLevelMemory ) {
	const char *text = "worldspawn";
	char *copy = G_LevelCopyString( text );
	EXPECT_STREQ( copy, text );
	EXPECT_NE( copy, text );
	EXPECT_EQ( levelzone->count, 1 );
}

TEST_F( LevelZoneTest, OneBlockPerLevelGoesBackToTheEngine ) {
	EXPECT_EQ( fake.LiveBlocks(), 1u );
	// Making the pool again gives the old block back first, so the count stays at one.
	G_LevelInitPool( kZone );
	EXPECT_EQ( fake.LiveBlocks(), 1u );
	G_LevelFreePool();
	G_LevelFreePool();   // nothing to free twice
	EXPECT_EQ( fake.LiveBlocks(), 0u );
	EXPECT_EQ( levelzone, nullptr );
}

}  // namespace
