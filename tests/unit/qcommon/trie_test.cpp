// Trie dictionary: exact and prefix lookups, casing, removal, counts and sorted dumps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qcommon/qcommon.h"

namespace {

// Runs the trie through lookups, removal, counts and dumps, with one fixture that owns the tries
// and the memory system beneath them. Make stores each key's own pointer as its value, so a lookup
// shows by its text which key was hit, and the keys must outlive the trie; literals do. Tries are
// destroyed before Memory_Shutdown takes their memory away. Find and Keys also check what holds
// for each lookup or dump, so the tests compare plain strings.
class TrieTest : public ::testing::Test {
protected:
	void SetUp() override { Memory_Init(); }
	void TearDown() override {
		for( trie_t *t : tries_ )
			Trie_Destroy( t );
		Memory_Shutdown();
	}
	trie_t *Make( trie_casing_t casing, std::vector<const char *> keys ) {
		trie_t *t = nullptr;
		EXPECT_EQ( Trie_Create( casing, &t ), TRIE_OK );
		for( const char *k : keys )
			EXPECT_EQ( Trie_Insert( t, k, (void *)k ), TRIE_OK ) << k;
		tries_.push_back( t );
		return t;
	}
	// Copies the keys into strings before the dump is freed. A dump that has entries also has one
	// more after the last, with a null key; an empty dump has no array, so that end mark is looked
	// for only when entries is set.
	static std::vector<std::string> Keys( trie_t *t, const char *prefix, trie_predicate_t pred = Trie_AlwaysTrue,
		void *cookie = nullptr ) {
		trie_dump_t *dump = nullptr;
		EXPECT_EQ( Trie_DumpIf( t, prefix, TRIE_DUMP_BOTH, pred, cookie, &dump ), TRIE_OK );
		std::vector<std::string> keys;
		for( unsigned int i = 0; i < dump->size; i++ )
			keys.push_back( dump->entries[i].key );
		if( dump->entries ) {
			EXPECT_EQ( dump->entries[dump->size].key, nullptr );
		}
		Trie_FreeDump( dump );
		return keys;
	}
	static const char *Find( trie_t *t, const char *key, trie_find_mode_t mode ) {
		// Starts non-null, so a failed lookup passes only if Trie_Find itself writes null.
		void *v = (void *)1;
		trie_error_t e = Trie_Find( t, key, mode, &v );
		EXPECT_EQ( e == TRIE_OK, v != nullptr ) << key;
		return (const char *)v;
	}
	std::vector<trie_t *> tries_;
};

TEST_F( TrieTest, ExactAndPrefixLookups ) {
	trie_t *t = Make( TRIE_CASE_SENSITIVE, { "abc", "ab", "xab", "xb", "yaab", "yac" } );
	unsigned int size = 0;
	Trie_GetSize( t, &size );
	EXPECT_EQ( size, 6u );

	struct { const char *key; trie_find_mode_t mode; const char *found; } cases[] = {
		{ "ab", TRIE_EXACT_MATCH, "ab" }, { "a", TRIE_EXACT_MATCH, nullptr }, { "abcd", TRIE_EXACT_MATCH, nullptr },
		{ "a", TRIE_PREFIX_MATCH, "ab" }, { "abc", TRIE_PREFIX_MATCH, "abc" },
		{ "x", TRIE_PREFIX_MATCH, "xb" },    // the shallower key wins
		{ "y", TRIE_PREFIX_MATCH, "yac" },   // a level is searched under the first child only
		{ "z", TRIE_PREFIX_MATCH, nullptr }, { "AB", TRIE_EXACT_MATCH, nullptr },
	};
	for( const auto &c : cases ) {
		const char *found = Find( t, c.key, c.mode );
		EXPECT_STREQ( found ? found : "(none)", c.found ? c.found : "(none)" ) << c.key << " mode " << c.mode;
	}
}

TEST_F( TrieTest, DuplicatesAndCaseInsensitiveKeys ) {
	trie_t *t = Make( TRIE_CASE_INSENSITIVE, { "Foo" } );
	// The refused inserts must leave the stored value alone; the lookup below still gives "Foo".
	EXPECT_EQ( Trie_Insert( t, "FOO", (void *)"other" ), TRIE_DUPLICATED_KEY );
	EXPECT_EQ( Trie_Insert( t, "Foo", (void *)"other" ), TRIE_DUPLICATED_KEY );
	EXPECT_STREQ( Find( t, "fOo", TRIE_EXACT_MATCH ), "Foo" );
	unsigned int size = 0;
	Trie_GetSize( t, &size );
	EXPECT_EQ( size, 1u );
	// A dumped key is the prefix as it was passed plus the stored rest: "fo" and "o" make "foo",
	// while the empty prefix gives back the stored "Foo".
	EXPECT_EQ( Keys( t, "fo" ), std::vector<std::string>{ "foo" } );
	EXPECT_EQ( Keys( t, "" ), std::vector<std::string>{ "Foo" } );

	trie_t *s = Make( TRIE_CASE_SENSITIVE, { "Foo", "foo" } );
	EXPECT_EQ( Keys( s, "" ), ( std::vector<std::string>{ "Foo", "foo" } ) );
}

TEST_F( TrieTest, RemovalLeavesNoEmptyBranch ) {
	trie_t *t = Make( TRIE_CASE_SENSITIVE, { "abc" } );
	void *v = nullptr;
	// "ab" is a node on the way to "abc" but no key, so removing it must fail and leave the longer
	// key reachable.
	EXPECT_EQ( Trie_Remove( t, "ab", &v ), TRIE_KEY_NOT_FOUND );
	EXPECT_STREQ( Find( t, "abc", TRIE_EXACT_MATCH ), "abc" );
	EXPECT_EQ( Trie_Remove( t, "abc", &v ), TRIE_OK );
	EXPECT_STREQ( (const char *)v, "abc" );
	// Preset to a wrong number, so that the 0 must come from the call.
	unsigned int size = 7;
	Trie_GetSize( t, &size );
	EXPECT_EQ( size, 0u );
	EXPECT_EQ( Find( t, "a", TRIE_PREFIX_MATCH ), nullptr ); // the branch went with the key
	EXPECT_EQ( Trie_Insert( t, "abd", (void *)"abd" ), TRIE_OK );
	EXPECT_EQ( Keys( t, "" ), std::vector<std::string>{ "abd" } );

	// The empty key lives on the root.
	EXPECT_EQ( Trie_Insert( t, "", (void *)"root" ), TRIE_OK );
	EXPECT_STREQ( Find( t, "", TRIE_EXACT_MATCH ), "root" );
	EXPECT_EQ( Keys( t, "" ), ( std::vector<std::string>{ "", "abd" } ) );
	EXPECT_EQ( Trie_Remove( t, "", &v ), TRIE_OK );
	EXPECT_EQ( Find( t, "", TRIE_EXACT_MATCH ), nullptr );
}

TEST_F( TrieTest, CountsAndDumpsInOrder ) {
	trie_t *t = Make( TRIE_CASE_SENSITIVE, { "b", "abc", "a", "ab", "\xE9t\xE9" } );
	// Keys sort by signed char: 0xE9 is -23 there and comes before 'a' (97). As unsigned, 233, it
	// would come last.
	EXPECT_EQ( Keys( t, "" ), ( std::vector<std::string>{ "\xE9t\xE9", "a", "ab", "abc", "b" } ) );
	EXPECT_EQ( Keys( t, "ab" ), ( std::vector<std::string>{ "ab", "abc" } ) );
	unsigned int n = 99;
	Trie_NoOfMatches( t, "ab", &n );
	EXPECT_EQ( n, 2u );
	Trie_NoOfMatches( t, "abd", &n );
	EXPECT_EQ( n, 0u );
	Trie_NoOfMatches( t, "", &n );
	EXPECT_EQ( n, 5u );

	trie_dump_t *dump = nullptr;
	// No match is still a success: a dump of size 0 is allocated and has to be freed like a full
	// one.
	EXPECT_EQ( Trie_Dump( t, "zz", TRIE_DUMP_KEYS, &dump ), TRIE_OK );
	EXPECT_EQ( dump->size, 0u );
	EXPECT_EQ( dump->entries, nullptr );
	EXPECT_EQ( Trie_FreeDump( dump ), TRIE_OK );

	// A predicate filters counts and dumps.
	auto longKeys = []( void *value, void * ) { return (int)( strlen( (const char *)value ) > 1 ); };
	EXPECT_EQ( Keys( t, "a", longKeys ), ( std::vector<std::string>{ "ab", "abc" } ) );
	Trie_NoOfMatchesIf( t, "", longKeys, nullptr, &n );
	EXPECT_EQ( n, 3u );
}

TEST_F( TrieTest, ReplaceAndInvalidArguments ) {
	trie_t *t = Make( TRIE_CASE_SENSITIVE, { "k" } );
	void *old = nullptr;
	// A failed replace must not insert the key, which the lookup after it confirms.
	EXPECT_EQ( Trie_Replace( t, "missing", (void *)"x", &old ), TRIE_KEY_NOT_FOUND );
	EXPECT_EQ( Find( t, "missing", TRIE_EXACT_MATCH ), nullptr );
	EXPECT_EQ( Trie_Replace( t, "k", (void *)"new", &old ), TRIE_OK );
	EXPECT_STREQ( (const char *)old, "k" );
	EXPECT_STREQ( Find( t, "k", TRIE_EXACT_MATCH ), "new" );

	void *v = nullptr;
	unsigned int n = 0;
	trie_dump_t *dump = nullptr;
	EXPECT_EQ( Trie_Create( TRIE_CASE_SENSITIVE, nullptr ), TRIE_INVALID_ARGUMENT );
	EXPECT_EQ( Trie_Insert( t, nullptr, nullptr ), TRIE_INVALID_ARGUMENT );
	EXPECT_EQ( Trie_Remove( t, "k", nullptr ), TRIE_INVALID_ARGUMENT );
	EXPECT_EQ( Trie_Find( t, nullptr, TRIE_EXACT_MATCH, &v ), TRIE_INVALID_ARGUMENT );
	EXPECT_EQ( Trie_NoOfMatches( t, nullptr, &n ), TRIE_INVALID_ARGUMENT );
	EXPECT_EQ( Trie_Dump( t, nullptr, TRIE_DUMP_KEYS, &dump ), TRIE_INVALID_ARGUMENT );
	EXPECT_EQ( Trie_Destroy( nullptr ), TRIE_INVALID_ARGUMENT );
	// Clearing empties the trie but keeps it alive: it can still be searched, and TearDown
	// destroys it.
	EXPECT_EQ( Trie_Clear( t ), TRIE_OK );
	EXPECT_EQ( Find( t, "k", TRIE_EXACT_MATCH ), nullptr );
}

} // namespace
