// Memory pools: alignment, totals, reallocation, the pool tree, the listings, and the fatal
// misuse cases (each ends the process with status 1 and its message).
#include <gtest/gtest.h>

#include <string>

#include "qcommon/qcommon.h"

namespace {

std::string captured;

void CaptureFlush( int target, const char *buffer, const void *extra ) {
	captured += buffer;
}

// Collects everything printed while it lives.
struct PrintCapture {
	char buffer[4096];
	PrintCapture() {
		captured.clear();
		Com_BeginRedirect( 1, buffer, sizeof( buffer ), CaptureFlush, nullptr );
	}
	~PrintCapture() { Com_EndRedirect(); }
};

class MemPool : public ::testing::Test {
protected:
	static void SetUpTestSuite() {
		if( !zoneMemPool )
			Memory_Init();
	}
	void SetUp() override { pool = Mem_AllocPool( nullptr, "Test Pool" ); }
	void TearDown() override { Mem_FreePool( &pool ); }
	mempool_t *pool = nullptr;
};

TEST_F( MemPool, ZeroSizeAndNullAreNoOps ) {
	EXPECT_EQ( Mem_Alloc( pool, 0 ), nullptr );
	EXPECT_EQ( Mem_PoolTotalSize( pool ), 0u );
	EXPECT_EQ( pool->realsize, sizeof( mempool_t ) );
	Mem_Free( nullptr );
}

TEST_F( MemPool, BlocksAreAlignedZeroedAndCounted ) {
	const size_t sizes[] = { 1, 3, 15, 16, 17, 100, 4096 };
	void *blocks[std::size( sizes )];
	size_t total = 0;
	for( size_t i = 0; i < std::size( sizes ); i++ ) {
		blocks[i] = Mem_Alloc( pool, sizes[i] );
		ASSERT_NE( blocks[i], nullptr );
		EXPECT_EQ( (uintptr_t)blocks[i] % 16, 0u ) << sizes[i];
		for( size_t b = 0; b < sizes[i]; b++ )
			ASSERT_EQ( ( (uint8_t *)blocks[i] )[b], 0 ) << sizes[i];
		total += sizes[i];
	}
	EXPECT_EQ( Mem_PoolTotalSize( pool ), total );
	void *wide = _Mem_AllocExt( pool, 10, 64, 0, 0, 0, __FILE__, __LINE__ );
	EXPECT_EQ( (uintptr_t)wide % 64, 0u );
	Mem_Free( wide );
	for( void *b : blocks )
		Mem_Free( b );
	EXPECT_EQ( Mem_PoolTotalSize( pool ), 0u );
	EXPECT_EQ( pool->realsize, sizeof( mempool_t ) );
	EXPECT_EQ( pool->chain, nullptr );
}

TEST_F( MemPool, ReallocNeverShrinksAndKeepsData ) {
	auto *data = (char *)Mem_Alloc( pool, 8 );
	strcpy( data, "abcdefg" );
	EXPECT_EQ( Mem_Realloc( data, 4 ), data );
	auto *grown = (char *)Mem_Realloc( data, 64 );
	EXPECT_NE( grown, data );
	EXPECT_STREQ( grown, "abcdefg" );
	EXPECT_EQ( Mem_PoolTotalSize( pool ), 64u );
	EXPECT_EQ( Mem_Realloc( grown, 0 ), nullptr );
	EXPECT_EQ( Mem_PoolTotalSize( pool ), 0u );
}

TEST_F( MemPool, FreeingAPoolFreesItsChildrenEmptyingKeepsThem ) {
	mempool_t *child = Mem_AllocPool( pool, "Child" );
	mempool_t *grandchild = Mem_AllocPool( child, "Grandchild" );
	Mem_Alloc( pool, 10 );
	Mem_Alloc( child, 20 );
	Mem_Alloc( grandchild, 30 );

	Mem_EmptyPool( pool );
	EXPECT_EQ( pool->child, child );
	EXPECT_EQ( child->child, grandchild );
	EXPECT_EQ( Mem_PoolTotalSize( pool ) + Mem_PoolTotalSize( child ) + Mem_PoolTotalSize( grandchild ), 0u );

	char *copy = ZoneCopyString( "copied" );
	EXPECT_STREQ( copy, "copied" );
	Mem_Free( copy );
	// TearDown frees the whole tree; the global check then finds every pool sound
	Mem_CheckSentinelsGlobal();
}

TEST_F( MemPool, ListingShowsChangesSinceTheLastListing ) {
	mempool_t *child = Mem_AllocPool( pool, "Child" );
	{
		PrintCapture capture;
		Mem_PrintPoolStats( pool, true, false );
	}
	Mem_Alloc( pool, 10 ); // a first listing of 0 bytes records nothing to compare with
	{
		PrintCapture capture;
		Mem_PrintPoolStats( pool, true, false );
	}
	Mem_Alloc( child, 1000 );
	{
		PrintCapture capture;
		Mem_PrintPoolStats( pool, true, true );
	}
	EXPECT_NE( captured.find( "Test Pool (1000 byte change)\n" ), std::string::npos ) << captured;
	EXPECT_NE( captured.find( "Test Pool:Child\n" ), std::string::npos ) << captured;
	EXPECT_NE( captured.find( "        10 bytes allocated at " ), std::string::npos ) << captured;
	EXPECT_NE( captured.find( "      1000 bytes allocated at " ), std::string::npos ) << captured;
	EXPECT_NE( captured.find( "     1k (     2k actual) Test Pool (1000 byte change)" ), std::string::npos ) << captured;
}

TEST_F( MemPool, StatsReportTemporaryMemoryLeftAllocated ) {
	void *leak = Mem_TempMalloc( 123 );
	{
		PrintCapture capture;
		Mem_PrintStats();
	}
	Mem_Free( leak );
	EXPECT_NE( captured.find( "memory pools, totalling" ), std::string::npos ) << captured;
	EXPECT_NE( captured.find( "123 bytes (0.000MB)" ), std::string::npos ) << captured;
	EXPECT_NE( captured.find( "of temporary memory still allocated (Leak!)\n"
							  "listing temporary memory allocations for Temporary Memory:\n"
							  "       123 bytes allocated at " ),
		std::string::npos )
		<< captured;
}

TEST_F( MemPool, ShutdownReportsBlocksNobodyFreed ) {
	GTEST_FLAG_SET( death_test_style, "threadsafe" );
	// in a child process: the shutdown takes every pool with it
	EXPECT_EXIT(
		{
			mempool_t *child = Mem_AllocPool( pool, "Leaky Child" );
			Mem_Alloc( child, 77 );
			{
				PrintCapture capture;
				Memory_Shutdown();
			}
			fprintf( stderr, "%s", captured.c_str() );
			exit( zoneMemPool == nullptr && tempMemPool == nullptr ? 0 : 2 );
		},
		::testing::ExitedWithCode( 0 ),
		"77 bytes of pool Leaky Child still allocated at shutdown \\(Leak!\\)\n        77 bytes allocated at .*mem_pool_test.cpp" );
}

// Each misuse is fatal: status 1 and the message on standard error.
using MemPoolDeath = MemPool;

TEST_F( MemPoolDeath, MisuseAndCorruptionAreFatal ) {
	GTEST_FLAG_SET( death_test_style, "threadsafe" );
	struct Case {
		const char *what;
		void ( *misuse )( mempool_t *pool );
		const char *message;
	};
	static const Case cases[] = {
		{ "write past the end, then free",
			[]( mempool_t *p ) { auto *b = (char *)Mem_Alloc( p, 8 ); b[8] = 0; Mem_Free( b ); },
			"Mem_Free: trashed header sentinel 2 \\(alloc at .*mem_pool_test.cpp:[0-9]+, free at .*\\)" },
		{ "write past the end, then check",
			[]( mempool_t *p ) { auto *b = (char *)Mem_Alloc( p, 8 ); b[8] = 0; Mem_CheckSentinels( b ); },
			"Mem_CheckSentinels: trashed header sentinel 2 \\(block allocated at" },
		{ "write in front, then free",
			[]( mempool_t *p ) { auto *b = (char *)Mem_Alloc( p, 8 ); b[-1] ^= 0x55; Mem_Free( b ); },
			"Mem_Free: trashed header sentinel 1" },
		{ "write past the end, then list",
			[]( mempool_t *p ) { auto *b = (char *)Mem_Alloc( p, 8 ); b[8] = 0; Mem_PrintStats(); },
			"Mem_CheckSentinels: trashed header sentinel 2" },
		{ "double free",
			[]( mempool_t *p ) { void *b = Mem_Alloc( p, 8 ); Mem_Free( b ); Mem_Free( b ); },
			"Mem_Free: not allocated or double freed \\(free at .*mem_pool_test.cpp:[0-9]+\\)" },
		{ "free of a pointer never allocated",
			[]( mempool_t *p ) { static char notablock[64]; Mem_Free( notablock + 32 ); },
			"Mem_Free: not allocated or double freed" },
		{ "module frees a zone block",
			[]( mempool_t *p ) { _Mem_Free( Mem_ZoneMalloc( 8 ), MEMPOOL_SCRIPT, 0, "module.cpp", 7 ); },
			"Mem_Free: bad pool flags \\(musthave\\) \\(alloc at module.cpp:7\\)" },
		{ "allocation in a forbidden pool",
			[]( mempool_t *p ) { _Mem_Alloc( tempMemPool, 8, 0, MEMPOOL_TEMPORARY, "a.cpp", 3 ); },
			"Mem_Alloc: bad pool flags \\(canthave\\) \\(alloc at a.cpp:3\\)" },
		{ "allocation without a pool",
			[]( mempool_t *p ) { _Mem_Alloc( nullptr, 8, 0, 0, "a.cpp", 4 ); },
			"Mem_Alloc: pool == NULL \\(alloc at a.cpp:4\\)" },
		{ "pool freed twice",
			[]( mempool_t *p ) { mempool_t *q = Mem_AllocPool( nullptr, "Q" ), *copy = q; Mem_FreePool( &q ); Mem_FreePool( &copy ); },
			"Mem_FreePool: pool already free \\(freepool at" },
		{ "temporary pool nested",
			[]( mempool_t *p ) { Mem_AllocPool( tempMemPool, "nested" ); },
			"Mem_AllocPool: nested temporary pools are not allowed" },
		{ "temporary flag asked of AllocPool",
			[]( mempool_t *p ) { _Mem_AllocPool( nullptr, "t", MEMPOOL_TEMPORARY, "a.cpp", 5 ); },
			"Mem_AllocPool: tried to allocate temporary pool, use Mem_AllocTempPool instead \\(allocpool at a.cpp:5\\)" },
		{ "realloc of null",
			[]( mempool_t *p ) { _Mem_Realloc( nullptr, 8, "a.cpp", 6 ); },
			"Mem_Realloc: data == NULL \\(called at a.cpp:6\\)" },
		{ "empty a null pool",
			[]( mempool_t *p ) { _Mem_EmptyPool( nullptr, 0, 0, "a.cpp", 8 ); },
			"Mem_EmptyPool: pool == NULL \\(emptypool at a.cpp:8\\)" },
		{ "corruption found by the shutdown of a fatal error",
			[]( mempool_t *p ) { auto *b = (char *)Mem_Alloc( p, 8 ); b[8] = 0; Sys_Error( "first" ); },
			"first\nRecursive Sys_Error: Mem_CheckSentinels: trashed header sentinel 2" },
		{ "trashed pool record",
			[]( mempool_t *p ) { p->sentinel2 = 0; Mem_CheckSentinelsGlobal(); },
			"_Mem_CheckSentinelsPool: trashed pool sentinel 2 \\(allocpool at .*mem_pool_test.cpp" },
	};
	for( const Case &c : cases ) {
		mempool_t *p = pool;
		EXPECT_EXIT( c.misuse( p ), ::testing::ExitedWithCode( 1 ), std::string( "Error: " ) + c.message ) << c.what;
	}
}

} // namespace
