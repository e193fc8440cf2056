// The level's string pool: one shared copy per text, its hash chains, and a full pool.
#include "support/game_test_fixture.h"

namespace {

class StringPoolTest : public testsupport::GameModuleTest {
protected:
	void SetUp() override {
		// The level pool exceeds the string pool by 65536 bytes and is made first; TearDown
		// releases just the level pool.
		G_LevelInitPool( G_STRINGPOOL_SIZE + 0x10000 );
		G_StringPoolInit();
	}
	void TearDown() override { G_LevelFreePool(); }
};

TEST_F( StringPoolTest, EqualTextsShareOneCopy ) {
	// Two arrays with the same text have different addresses, so a shared result can come from
	// comparing contents alone.
	char first[] = "info_player_deathmatch", second[] = "info_player_deathmatch";
	const char *a = G_RegisterLevelString( first );
	EXPECT_EQ( G_RegisterLevelString( second ), a );
	EXPECT_NE( a, first );
	first[0] = 'X';   // the pool holds its own copy
	EXPECT_STREQ( a, "info_player_deathmatch" );

	EXPECT_NE( G_RegisterLevelString( "INFO_player_deathmatch" ), a );   // case matters
	EXPECT_EQ( G_RegisterLevelString( nullptr ), nullptr );
	EXPECT_STREQ( G_RegisterLevelString( "" ), "" );
	EXPECT_EQ( reinterpret_cast<uintptr_t>( a ) % 16, 0u );
}

TEST_F( StringPoolTest, HashKeysAreTheLowFiveBits ) {
	struct HashCase { const char *text; unsigned int key; };
	// 'a' is 97, and 97 & 31 is 1. 'b' leaves 2, yet "ab" gives 12 and not 3, so the key is no
	// plain sum of the characters.
	const HashCase cases[] = { { "", 0 }, { "a", 1 }, { "ab", 12 } };
	for( const HashCase &c : cases )
		EXPECT_EQ( G_StringPoolHashKey( c.text ), c.key ) << c.text;
}

TEST_F( StringPoolTest, AFullPoolStopsTheGameWithoutWritingPastIt ) {
	std::string text( 1000, 'x' );
	const char *firstCopy = nullptr;
	int registered = 0;
	const std::string error = GameError( [&] {
		// The loop has no exit of its own: the game error ends it, and GameError hands back the
		// message.
		for( ;; registered++ ) {
			char number[16];
			snprintf( number, sizeof( number ), "%07d", registered );
			// Overwriting the first seven characters makes each text new while its length stays
			// 1000, so no registration is answered with an earlier copy.
			text.replace( 0, 7, number, 7 );
			const char *copy = G_RegisterLevelString( text.c_str() );
			if( !firstCopy )
				firstCopy = copy;
		}
	} );
	EXPECT_EQ( error.rfind( "G_RegisterLevelString: out of memory (str:", 0 ), 0u ) << error;
	EXPECT_GT( registered, 1000 );
	EXPECT_LT( registered, 1100 );
	// The first copy still starts with its own number, so later copies did not run over it.
	EXPECT_EQ( std::string( firstCopy, 7 ), "0000000" );
}

}  // namespace
