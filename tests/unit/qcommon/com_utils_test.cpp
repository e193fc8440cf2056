// Common utilities: saved arguments, hashes, the info printer, CPU features and build stamps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qcommon/qcommon.h"
#include "support/print_capture.h"

namespace {

// An argument of 1024 characters is already too long to be kept. It reads back as an empty string,
// but it still counts and still holds its slot, so "1" stays at index 4 and the count stays 5.
TEST( COM_Argv, KeepsCopiesOfTheArgumentsAndEmptiesLongOnes ) {
	std::string longArg( 1024, 'l' );
	char a0[] = "ardvex", a1[] = "+set", a2[] = "x", a4[] = "1";
	char *argv[] = { a0, a1, a2, longArg.data(), a4 };
	COM_InitArgv( 5, argv );
	EXPECT_EQ( COM_Argc(), 5 );
	EXPECT_STREQ( COM_Argv( 3 ), "" );
	EXPECT_STREQ( COM_Argv( 4 ), "1" );
	EXPECT_STREQ( COM_Argv( -1 ), "" );
	EXPECT_STREQ( COM_Argv( 5 ), "" );
	// COM_CheckParm compares with case and returns the argument's index, with 0 meaning not found,
	// so "x" gives 2 and "X" gives 0.
	EXPECT_EQ( COM_CheckParm( "x" ), 2 );
	EXPECT_EQ( COM_CheckParm( "X" ), 0 );
	COM_ClearArgv( 2 );
	// An index past the end must be ignored by COM_ClearArgv, just as COM_Argv answers -1 and 5
	// with an empty string.
	COM_ClearArgv( 99 );
	EXPECT_STREQ( COM_Argv( 2 ), "" );
	EXPECT_STREQ( a2, "x" ) << "the process's own strings, which ps shows, stay as they were";
	EXPECT_EQ( COM_CheckParm( "1" ), 4 );

	// a second start: an argument too long where a shorter one stood before is empty, not the old one
	char b0[] = "ardvex";
	// Slot 4 held "1" after the first start, so the long argument lands where stale text would
	// show.
	char *again[] = { b0, a1, a2, a2, longArg.data() };
	COM_InitArgv( 5, again );
	EXPECT_STREQ( COM_Argv( 2 ), "x" );
	EXPECT_STREQ( COM_Argv( 4 ), "" );
	// The first list is put back so that the added parameter has a known place, index 5.
	COM_InitArgv( 5, argv );

	char added[] = "+map";
	COM_AddParm( added );
	EXPECT_EQ( COM_Argc(), 6 );
	EXPECT_STREQ( COM_Argv( 5 ), "+map" );
}

// The message says how many there were and how many are taken.
TEST( COM_InitArgvDeathTest, MoreThanFiftyArgumentsAreFatal ) {
	// One more than the limit of 50. The process dies in the death test's child, so this process
	// keeps its own argument list.
	std::vector<char *> argv( 51, const_cast<char *>( "x" ) );
	EXPECT_DEATH( COM_InitArgv( 51, argv.data() ),
		"argc > MAX_NUM_ARGVS: 51 words on the command line with the program's name, at most 50" );
}

// The last check works out to 98 * 37 + 98 = 3724, far below the table size of 1 << 30, so it sees
// the hash before any reduction to the table size.
TEST( Com_HashKey, FoldsCaseAndSlashes ) {
	EXPECT_EQ( Com_HashKey( "Textures\\Wall.TGA", 1024 ), Com_HashKey( "textures/wall.tga", 1024 ) );
	EXPECT_NE( Com_HashKey( "textures/wall.tga", 1 << 20 ), Com_HashKey( "textures/wall2.tga", 1 << 20 ) );
	// 7 is not a power of two, and the result must still be a valid index for it.
	EXPECT_LT( Com_HashKey( "anything", 7 ), 7u );
	// hash = ( 0 + 0 ) * 37 + 'a', then ( 97 + 1 ) * 37 + 'b'
	EXPECT_EQ( Com_HashKey( "ab", 1 << 30 ), ( 97u + 1 ) * 37 + 98 );
}

// The published algorithm, whose tail bytes are read as signed.
uint32_t PublishedSuperFastHash( const uint8_t *data, size_t len, uint32_t hash ) {
	// Builds the word from single bytes, low byte first, so neither alignment nor the machine's
	// byte order matters.
	auto get16 = []( const uint8_t *d ) { return (uint32_t)d[0] | ( (uint32_t)d[1] << 8 ); };
	size_t rem = len & 3;
	for( len >>= 2; len; len--, data += 4 ) {
		hash += get16( data );
		uint32_t tmp = ( get16( data + 2 ) << 11 ) ^ hash;
		hash = ( hash << 16 ) ^ tmp;
		hash += hash >> 11;
	}
	switch( rem ) {
		// The signed cast matters from 0x80 up: 0xA0 becomes -96, or 0xFFFFFFA0 as unsigned, where
		// a plain byte read would give 0x000000A0.
		case 3: hash += get16( data ); hash ^= hash << 16; hash ^= (uint32_t)( (signed char)data[2] ) << 18; hash += hash >> 11; break;
		case 2: hash += get16( data ); hash ^= hash << 11; hash += hash >> 17; break;
		case 1: hash += (uint32_t)(signed char)data[0]; hash ^= hash << 10; hash += hash >> 1; break;
	}
	hash ^= hash << 3; hash += hash >> 5; hash ^= hash << 4; hash += hash >> 17; hash ^= hash << 25; hash += hash >> 6;
	return hash;
}

TEST( Com_SuperFastHash, MatchesThePublishedAlgorithmForLowTailBytes ) {
	const uint8_t low[] = { 'a', 'b', 'c', 'd', 'e', 'f', 'g' };
	// The bytes from index 4 on are 0x80 or more, so a length of 5 ends in a one-byte tail of 0x80
	// and a length of 7 has 0xA0 as its third tail byte.
	const uint8_t high[] = { 'a', 'b', 'c', 'd', 0x80, 0x90, 0xA0 };
	for( size_t len = 1; len <= 7; len++ ) {
		EXPECT_EQ( Com_SuperFastHash( low, len, 1234 ), PublishedSuperFastHash( low, len, 1234 ) ) << len;
		if( len == 5 || len == 7 ) { // a tail of two is read as a 16-bit word by both
			EXPECT_NE( Com_SuperFastHash( high, len, 1234 ), PublishedSuperFastHash( high, len, 1234 ) ) << len;
		}
	}
	EXPECT_EQ( Com_SuperFastHash( nullptr, 4, 1 ), 0u );
	EXPECT_EQ( Com_SuperFastHash( low, 0, 1 ), 0u );

	// The array is the number in little-endian memory order, and its length, 8, is also the
	// starting hash.
	const uint64_t value = 0x0102030405060708ULL;
	const uint8_t bytes[] = { 8, 7, 6, 5, 4, 3, 2, 1 };
	EXPECT_EQ( Com_SuperFastHash64BitInt( value ), Com_SuperFastHash( bytes, 8, 8 ) );
}

// The published test vectors: key 00..0f, messages 00..(n-1).
TEST( Com_SipHash24, MatchesThePublishedVectors ) {
	uint8_t key[16], message[64];
	for( int i = 0; i < 16; i++ )
		key[i] = (uint8_t)i;
	for( int i = 0; i < 64; i++ )
		message[i] = (uint8_t)i;
	// The lengths cover no input, a partial block, exactly one 8-byte block, and a block with a
	// 7-byte tail.
	struct { size_t length; uint64_t hash; } cases[] = {
		{ 0, 0x726fdb47dd0e0e31ULL },
		{ 1, 0x74f839c593dc67fdULL },
		{ 8, 0x93f5f5799a932462ULL },
		{ 15, 0xa129ca6149be45e5ULL },
	};
	for( const auto &c : cases )
		EXPECT_EQ( Com_SipHash24( key, message, c.length ), c.hash ) << c.length << " bytes";
}

// Keys are padded to 20 columns. The 24-character key gets no padding and no space, so its value
// "v" follows at once.
TEST( Info_Print, PadsKeysAndReportsMissingValues ) {
	PrintCapture capture;
	Info_Print( "\\name\\Player\\a_key_longer_than_twenty\\v\\last" );
	EXPECT_EQ( capture.Text(), "name                Player\n"
		"a_key_longer_than_twentyv\n"
		"last                MISSING VALUE\n" );
}

TEST( CommonStates, AreSetAndRead ) {
	Com_SetServerState( SERVERSTATE_LOADING );
	Com_SetClientState( 7 );
	Com_SetDemoPlaying( true );
	EXPECT_EQ( Com_ServerState(), SERVERSTATE_LOADING );
	EXPECT_EQ( Com_ClientState(), 7 );
	EXPECT_TRUE( Com_DemoPlaying() );
	// These states are shared by the whole process, so they go back to zero for the tests that
	// follow.
	Com_SetServerState( 0 );
	Com_SetClientState( 0 );
	Com_SetDemoPlaying( false );
}

TEST( BuildStamps, CpuFeaturesAndRevision ) {
	unsigned int features = COM_CPUFeatures();
	EXPECT_TRUE( features & QCPU_HAS_SSE2 ); // every x86_64 processor has it
	EXPECT_FALSE( features & 8 );
	EXPECT_EQ( COM_CPUFeatures(), features );
	EXPECT_EQ( SVN_RevNumber(), 0 );
	const std::string stamp = SVN_RevString();
	// The length fits an 11-character date, a space and an 8-character time, which puts the first
	// colon at index 14.
	ASSERT_EQ( stamp.size(), 20u ) << stamp;
	EXPECT_EQ( stamp[11], ' ' );
	EXPECT_EQ( stamp[14], ':' );
	EXPECT_GT( Com_DaysSince1900(), 125u * 365 );
}

} // namespace
