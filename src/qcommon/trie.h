// Trie dictionary from string keys to caller-owned pointers; behind commands, aliases, cvars,
// dynamic variables and map lists. Case-sensitive or not, fixed at creation.
#pragma once

#include "gameshared/q_shared.h"

enum trie_casing_t { TRIE_CASE_SENSITIVE = 0, TRIE_CASE_INSENSITIVE = 1 };
enum trie_error_t { TRIE_OK = 0, TRIE_DUPLICATED_KEY = 1, TRIE_KEY_NOT_FOUND = 2, TRIE_INVALID_ARGUMENT = 3 };
enum trie_find_mode_t { TRIE_PREFIX_MATCH = 0, TRIE_EXACT_MATCH = 1 };
enum trie_dump_what_t { TRIE_DUMP_KEYS = 1, TRIE_DUMP_VALUES = 2, TRIE_DUMP_BOTH = 3 };

struct trie_s;
typedef struct trie_s trie_t;

struct trie_key_value_t {
	char *key;    // own copy when keys were dumped, else null
	void *value;  // the value when values were dumped, else null
};

struct trie_dump_t {
	unsigned int size;
	trie_dump_what_t what;        // 0 when there is no array
	trie_key_value_t *entries;    // size + 1 entries, the last empty; null when nothing matched
};

// Returns non-zero to accept a value; cookie is passed through unchanged.
typedef int ( *trie_predicate_t )( void *value, void *cookie );

int Trie_AlwaysTrue( void *value, void *cookie );

trie_error_t Trie_Create( trie_casing_t casing, trie_t **trie );
trie_error_t Trie_Destroy( trie_t *trie );
trie_error_t Trie_Clear( trie_t *trie );
trie_error_t Trie_GetSize( trie_t *trie, unsigned int *size );
trie_error_t Trie_Insert( trie_t *trie, const char *key, void *value );
trie_error_t Trie_Remove( trie_t *trie, const char *key, void **value );
trie_error_t Trie_Replace( trie_t *trie, const char *key, void *newValue, void **oldValue );
trie_error_t Trie_Find( const trie_t *trie, const char *key, trie_find_mode_t mode, void **value );
trie_error_t Trie_FindIf( const trie_t *trie, const char *key, trie_find_mode_t mode,
	trie_predicate_t predicate, void *cookie, void **value );
trie_error_t Trie_NoOfMatches( const trie_t *trie, const char *prefix, unsigned int *matches );
trie_error_t Trie_NoOfMatchesIf( const trie_t *trie, const char *prefix, trie_predicate_t predicate,
	void *cookie, unsigned int *matches );
trie_error_t Trie_Dump( const trie_t *trie, const char *prefix, trie_dump_what_t what, trie_dump_t **dump );
trie_error_t Trie_DumpIf( const trie_t *trie, const char *prefix, trie_dump_what_t what,
	trie_predicate_t predicate, void *cookie, trie_dump_t **dump );
trie_error_t Trie_FreeDump( trie_dump_t *dump );
