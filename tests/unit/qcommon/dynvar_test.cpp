// Dynamic variables: getters and setters from the console, listener order and removal during
// a pass, the listing and completion.
#include <gtest/gtest.h>

#include <string>

#include "support/console_fixture.h"

namespace {

// Drives the dynamic variable functions directly and through console lines. Each listener appends
// its own letter to one shared string, so a single comparison shows both which listeners ran and
// in what order. The getter and setter work on one static buffer, so a value set by one line is
// what the next read returns. SetUp resets the string and the buffer, but selfRemoving must be
// pointed at the dynvar under test before a listener that uses it is called.
std::string calls;

void ListenerA( void * ) { calls += "A"; }
void ListenerB( void * ) { calls += "B"; }

dynvar_t *selfRemoving;
void ListenerSelfRemoving( void * ) {
	calls += "S";
	Dynvar_RemoveListener( selfRemoving, ListenerSelfRemoving );
}
// Swaps itself for ListenerB while the pass is still running, so one call tests both a removal and
// an addition to the list being walked.
void ListenerAddsB( void * ) {
	calls += "+";
	Dynvar_RemoveListener( selfRemoving, ListenerAddsB );
	Dynvar_AddListener( selfRemoving, ListenerB );
}

char text[64] = "start";
dynvar_get_status_t GetText( void **value ) {
	*value = text;
	return DYNVAR_GET_OK;
}
// The empty string needs its own check: strspn and strlen would both give 0 for it and it would
// pass as digits. For "4a2" the span is 1 and the length 3, so it is refused before the buffer is
// touched.
dynvar_set_status_t SetDigits( void *value ) {
	const char *s = (const char *)value;
	if( !*s || strspn( s, "0123456789" ) != strlen( s ) )
		return DYNVAR_SET_INVALID;
	Q_strncpyz( text, s, sizeof( text ) );
	return DYNVAR_SET_OK;
}
dynvar_get_status_t GetTransient( void ** ) { return DYNVAR_GET_TRANSIENT; }
dynvar_set_status_t SetTransient( void * ) { return DYNVAR_SET_TRANSIENT; }

class DynvarTest : public ConsoleFixture {
protected:
	void SetUp() override {
		ConsoleFixture::SetUp();
		calls.clear();
		Q_strncpyz( text, "start", sizeof( text ) );
	}
};

TEST_F( DynvarTest, ListenersRunInOrderAndMayRemoveThemselves ) {
	// DYNVAR_WRITEONLY stands in the getter's place and DYNVAR_READONLY in the setter's, so this
	// dynvar holds no value and serves only to call listeners.
	dynvar_t *d = Dynvar_Create( "event", false, DYNVAR_WRITEONLY, DYNVAR_READONLY );
	ASSERT_NE( d, nullptr );
	selfRemoving = d;
	Dynvar_AddListener( d, ListenerA );
	Dynvar_AddListener( d, ListenerSelfRemoving );
	Dynvar_AddListener( d, ListenerB );
	Dynvar_AddListener( d, ListenerA );
	Dynvar_AddListener( d, ListenerAddsB );
	// The list is A, S, B, A, +. S leaves without the pass skipping B, and + puts a new B at the
	// end, which gives the sixth letter.
	Dynvar_CallListeners( d, nullptr );
	EXPECT_EQ( calls, "ASBA+B" ); // a listener added during the pass is reached in it
	calls.clear();
	Dynvar_CallListeners( d, nullptr );
	EXPECT_EQ( calls, "ABAB" );
	calls.clear();
	Dynvar_RemoveListener( d, ListenerA ); // only the first node goes
	// S already took itself off in the first pass, so this removal finds nothing and B, A, B
	// remain.
	Dynvar_RemoveListener( d, ListenerSelfRemoving );
	Dynvar_CallListeners( d, nullptr );
	EXPECT_EQ( calls, "BAB" );
	Dynvar_Destroy( d );
	EXPECT_EQ( Dynvar_Lookup( "event" ), nullptr );
}

// Removes itself before it throws, otherwise the second pass of the test would throw again.
void ListenerDrops( void * ) {
	calls += "D";
	Dynvar_RemoveListener( selfRemoving, ListenerDrops );
	throw ComDropError( "dropped" );
}

// A drop error that leaves a listener pass must not leave the list closed for ever.
TEST_F( DynvarTest, ListenerPassEndsOnADropError ) {
	dynvar_t *d = Dynvar_Create( "frametick", false, DYNVAR_WRITEONLY, DYNVAR_READONLY );
	selfRemoving = d;
	Dynvar_AddListener( d, ListenerDrops );
	Dynvar_AddListener( d, ListenerA );
	EXPECT_THROW( Dynvar_CallListeners( d, nullptr ), ComDropError );
	Dynvar_AddListener( d, ListenerB );
	Dynvar_CallListeners( d, nullptr );
	EXPECT_EQ( calls, "DAB" );
	Dynvar_Destroy( d );
}

TEST_F( DynvarTest, CreationRefusesMissingPartsAndTakenNames ) {
	EXPECT_NE( Dynvar_Create( "Taken", true, GetText, SetDigits ), nullptr );
	// Names are compared without case, and the spelling of the first creation is the one kept.
	EXPECT_EQ( Dynvar_Create( "tAKEN", true, GetText, SetDigits ), nullptr );
	EXPECT_EQ( Dynvar_Create( "nogetter", true, nullptr, SetDigits ), nullptr );
	EXPECT_EQ( Dynvar_Create( "nosetter", true, GetText, nullptr ), nullptr );
	EXPECT_EQ( Dynvar_Create( "", true, GetText, SetDigits ), nullptr );
	EXPECT_STREQ( Dynvar_GetName( Dynvar_Lookup( "taken" ) ), "Taken" );
}

TEST_F( DynvarTest, ConsoleReadsAndSetsThroughTheFunctions ) {
	dynvar_t *d = Dynvar_Create( "digits", true, GetText, SetDigits );
	Dynvar_AddListener( d, ListenerA );
	Dynvar_Create( "ro", true, GetText, DYNVAR_READONLY );
	Dynvar_Create( "wo", true, DYNVAR_WRITEONLY, SetDigits );
	Dynvar_Create( "gone", true, GetTransient, SetTransient );
	Dynvar_Create( "hidden", false, GetText, SetDigits );

	// The lines run in order and share the buffer: the 42 set by the second is what the third
	// prints, and the last accepted set leaves 7.
	struct { const char *line; const char *printed; } cases[] = {
		{ "digits\n", "\"digits\" is \"start\"\n" },
		{ "digits 42 extra\n", "" },
		{ "DIGITS\n", "\"digits\" is \"42\"\n" },
		{ "digits abc\n", "\"abc\" is an invalid value for \"digits\". Not set.\n" },
		{ "setdyn digits x1\n", "\"x1\" is an invalid value for \"digits\". Not set.\n" },
		{ "setdyn digits 7\n", "" },
		{ "setdyn digits\n", "usage: setdyn <dynvar> <value>\n" },
		{ "setdyn nothere 1\n", "no such dynvar: nothere\n" },
		{ "setdyn HIDDEN 1\n", "no such dynvar: hidden\n" },
		{ "hidden\n", "Unknown command \"hidden\"\n" },
		{ "ro 5\n", "\"ro\" is read-only.\n" },
		{ "wo\n", "\"wo\" is write-only.\n" },
		{ "gone\n", "\"gone\" is currently not available.\n" },
		{ "gone 1\n", "\"gone\" is currently not available.\n" },
	};
	for( const auto &c : cases )
		EXPECT_EQ( Run( c.line ), c.printed ) << c.line;
	EXPECT_STREQ( text, "7" );
	EXPECT_EQ( calls, "AA" ); // only the two accepted sets announced

	void *value = nullptr;
	EXPECT_EQ( Dynvar_GetValue( d, &value ), DYNVAR_GET_OK );
	EXPECT_STREQ( (const char *)value, "7" );
	EXPECT_EQ( Dynvar_SetValue( d, (void *)"no" ), DYNVAR_SET_INVALID );
}

TEST_F( DynvarTest, ListingAndCompletionSeeOnlyConsoleDynvars ) {
	EXPECT_EQ( Run( "dynvarlist\n" ), "No dynvars\n" );
	Dynvar_Create( "sys_b", true, GetText, DYNVAR_READONLY );
	Dynvar_Create( "sys_a", true, GetText, DYNVAR_READONLY );
	Dynvar_Create( "sys_event", false, DYNVAR_WRITEONLY, DYNVAR_READONLY );
	// The names come out sorted although sys_b was created first, and sys_event is neither shown
	// nor counted.
	EXPECT_EQ( Run( "dynvarlist\n" ), "\nDynvars:\nsys_a\nsys_b\n2 dynvars\n" );
	EXPECT_EQ( Run( "dynvarlist *B\n" ), "\nDynvars:\nsys_b\n1 dynvars\n" );
	EXPECT_EQ( Run( "dynvarlist nomatch\n" ), "\nDynvars:\n0 dynvars\n" );

	EXPECT_EQ( Dynvar_CompleteCountPossible( "sys" ), 2 );
	// An empty prefix matches nothing rather than everything.
	EXPECT_EQ( Dynvar_CompleteCountPossible( "" ), 0 );
	EXPECT_STREQ( Dynvar_CompleteDynvar( "SYS_" ), "sys_a" );
	EXPECT_EQ( Dynvar_CompleteDynvar( "sys_e" ), nullptr );
	// The array ends with a null pointer and is released with one Mem_Free.
	char **list = Dynvar_CompleteBuildList( "sys" );
	ASSERT_NE( list, nullptr );
	EXPECT_STREQ( list[0], "sys_a" );
	EXPECT_STREQ( list[1], "sys_b" );
	EXPECT_EQ( list[2], nullptr );
	Mem_Free( list );
}

} // namespace
