// Trie dictionary: a first-child, next-sibling tree of letters whose children lists are sorted.
// The trie never owns its values; nodes, dumps and key copies live in the zone pool.
#include "qcommon/qcommon.h"

#include <cctype>
#include <string>

// Stores each key as a path of one-letter nodes below a root that stands for the empty key.
// Lookups, insertions and removals go down one letter at a time through Trie_ChildLink, which
// relies on the sorted sibling lists and keeps them sorted. Counting and dumping first find the
// node of the prefix and then visit everything below it. The plain variants call the filtered ones
// with a predicate that accepts everything.
struct trie_node_t {
	// Number of letters from the root, which has depth 0; dumping uses it to recognise the root.
	int32_t depth;
	signed char letter;
	trie_node_t *child;
	trie_node_t *sibling;
	// Tells a stored null value from a node that is only part of a longer key.
	int data_is_set;
	void *data;
};

struct trie_s {
	trie_node_t *root;
	// Counts the keys that hold a value, not the nodes.
	int32_t size;
	trie_casing_t casing;
};

int Trie_AlwaysTrue( void *value, void *cookie ) {
	return 1;
}

// The casts to unsigned char are needed because tolower is undefined for negative values other
// than EOF. The result orders letters as signed bytes, so bytes above 127 sort before ASCII.
static int Trie_LetterCompare( signed char a, signed char b, trie_casing_t casing ) {
	if( casing == TRIE_CASE_INSENSITIVE ) {
		a = (signed char)tolower( (unsigned char)a );
		b = (signed char)tolower( (unsigned char)b );
	}
	return (int)a - (int)b;
}

// Leaves child, data and data_is_set unset, yet insertion and lookup read them at once, so this
// relies on the allocation being zero-filled.
static trie_node_t *Trie_CreateNode( int32_t depth, signed char letter, trie_node_t *sibling ) {
	trie_node_t *node = (trie_node_t *)Mem_ZoneMalloc( sizeof( trie_node_t ) );
	node->depth = depth;
	node->letter = letter;
	node->sibling = sibling;
	return node;
}

// Frees a node with its siblings and everything below them.
static void Trie_Destroy_Rec( trie_node_t *node ) {
	// Siblings are handled by the loop and only children by recursion, so the stack grows with key
	// length, not with the number of siblings. The sibling link is read before the node is freed.
	while( node ) {
		trie_node_t *next = node->sibling;
		Trie_Destroy_Rec( node->child );
		Mem_Free( node );
		node = next;
	}
}

// The link (parent's child pointer or left neighbour's sibling pointer) at which the letter's
// node is or would be inserted among the children of parent.
static trie_node_t **Trie_ChildLink( const trie_t *trie, trie_node_t *parent, signed char letter ) {
	// With children a and c, a search for b stops at a's sibling link, which points to c. A node
	// put there with c as its sibling keeps the order. Callers must still compare the letter,
	// since the link may be null or hold a later one.
	trie_node_t **link = &parent->child;
	while( *link && Trie_LetterCompare( ( *link )->letter, letter, trie->casing ) < 0 )
		link = &( *link )->sibling;
	return link;
}

// The node at which the key ends, whether or not it holds a value; null when the walk fails.
static trie_node_t *TRIE_Find_Rec( const trie_t *trie, trie_node_t *node, const char *key ) {
	assert( node && key );
	if( !*key )
		return node;
	trie_node_t *next = *Trie_ChildLink( trie, node, (signed char)*key );
	if( !next || Trie_LetterCompare( next->letter, (signed char)*key, trie->casing ) )
		return nullptr;
	return TRIE_Find_Rec( trie, next, key + 1 );
}

trie_error_t Trie_Create( trie_casing_t casing, trie_t **trie ) {
	if( !trie )
		return TRIE_INVALID_ARGUMENT;
	trie_t *t = (trie_t *)Mem_ZoneMalloc( sizeof( trie_t ) );
	t->root = Trie_CreateNode( 0, 0, nullptr );
	t->size = 0;
	t->casing = casing;
	*trie = t;
	return TRIE_OK;
}

trie_error_t Trie_Destroy( trie_t *trie ) {
	if( !trie )
		return TRIE_INVALID_ARGUMENT;
	Trie_Destroy_Rec( trie->root );
	Mem_Free( trie );
	return TRIE_OK;
}

// Keeps the trie and its casing but replaces the whole tree. The stored values are not freed, so a
// caller that owns them must release them first.
trie_error_t Trie_Clear( trie_t *trie ) {
	if( !trie )
		return TRIE_INVALID_ARGUMENT;
	Trie_Destroy_Rec( trie->root );
	trie->root = Trie_CreateNode( 0, 0, nullptr );
	trie->size = 0;
	return TRIE_OK;
}

trie_error_t Trie_GetSize( trie_t *trie, unsigned int *size ) {
	if( !trie || !size )
		return TRIE_INVALID_ARGUMENT;
	*size = (unsigned int)trie->size;
	return TRIE_OK;
}

// Walks down the key and creates the nodes that are missing. In a case-insensitive trie an
// existing node keeps the case it was first inserted with. An empty key stores its value at the
// root.
trie_error_t Trie_Insert( trie_t *trie, const char *key, void *value ) {
	if( !trie || !key )
		return TRIE_INVALID_ARGUMENT;

	trie_node_t *node = trie->root;
	for( const char *p = key; *p; p++ ) {
		signed char letter = (signed char)*p;
		trie_node_t **link = Trie_ChildLink( trie, node, letter );
		if( !*link || Trie_LetterCompare( ( *link )->letter, letter, trie->casing ) )
			*link = Trie_CreateNode( node->depth + 1, letter, *link );
		node = *link;
	}
	// A new path always ends in a fresh node, so a refusal never leaves an empty branch behind.
	if( node->data_is_set )
		return TRIE_DUPLICATED_KEY;
	node->data = value;
	node->data_is_set = 1;
	trie->size++;
	return TRIE_OK;
}

// Clears the value at the end of the key, then frees empty nodes while returning upwards. With
// "ab" and "abc" stored, removing "abc" frees c but keeps b, which holds a value; removing "ab"
// instead only clears b, because c hangs below it. The root is never freed, since a node is freed
// only by its parent's call.
static trie_error_t Trie_Remove_Rec( trie_t *trie, trie_node_t *node, const char *key, void **value ) {
	if( !*key ) {
		if( !node->data_is_set )
			return TRIE_KEY_NOT_FOUND;
		*value = node->data;
		node->data = nullptr;
		node->data_is_set = 0;
		return TRIE_OK;
	}

	trie_node_t **link = Trie_ChildLink( trie, node, (signed char)*key );
	trie_node_t *next = *link;
	if( !next || Trie_LetterCompare( next->letter, (signed char)*key, trie->casing ) )
		return TRIE_KEY_NOT_FOUND;
	trie_error_t result = Trie_Remove_Rec( trie, next, key + 1, value );
	if( result == TRIE_OK && !next->data_is_set && !next->child ) {
		*link = next->sibling;
		Mem_Free( next );
	}
	return result;
}

// On failure neither the size nor *value changes.
trie_error_t Trie_Remove( trie_t *trie, const char *key, void **value ) {
	if( !trie || !key || !value )
		return TRIE_INVALID_ARGUMENT;
	trie_error_t result = Trie_Remove_Rec( trie, trie->root, key, value );
	if( result == TRIE_OK )
		trie->size--;
	return result;
}

// Works only on a key that already holds a value and never adds one, so the size stays the same.
// The old value goes back to the caller.
trie_error_t Trie_Replace( trie_t *trie, const char *key, void *newValue, void **oldValue ) {
	if( !trie || !key || !oldValue )
		return TRIE_INVALID_ARGUMENT;
	trie_node_t *node = TRIE_Find_Rec( trie, trie->root, key );
	if( !node || !node->data_is_set )
		return TRIE_KEY_NOT_FOUND;
	*oldValue = node->data;
	node->data = newValue;
	return TRIE_OK;
}

trie_error_t Trie_Find( const trie_t *trie, const char *key, trie_find_mode_t mode, void **value ) {
	return Trie_FindIf( trie, key, mode, Trie_AlwaysTrue, nullptr, value );
}

static bool Trie_Accepts( const trie_node_t *node, trie_predicate_t predicate, void *cookie ) {
	return node->data_is_set && predicate( node->data, cookie );
}

// The predicate filters too: a prefix lookup takes the shallowest accepted value, searching each
// level only under the first child of the level above.
trie_error_t Trie_FindIf( const trie_t *trie, const char *key, trie_find_mode_t mode,
	trie_predicate_t predicate, void *cookie, void **value ) {
	if( !trie || !key || !value )
		return TRIE_INVALID_ARGUMENT;
	// A null predicate means no filter here, whereas the counting and dumping variants refuse it
	// as an invalid argument.
	if( !predicate )
		predicate = Trie_AlwaysTrue;

	*value = nullptr;
	const trie_node_t *node = TRIE_Find_Rec( trie, trie->root, key );
	if( !node )
		return TRIE_KEY_NOT_FOUND;

	if( mode == TRIE_EXACT_MATCH ) {
		if( !Trie_Accepts( node, predicate, cookie ) )
			return TRIE_KEY_NOT_FOUND;
		*value = node->data;
		return TRIE_OK;
	}

	// The prefix itself wins when it is an accepted key; only then are longer keys tried. With
	// "cat" and "cod" stored, prefix "c" finds no value at a or o, goes on below a and returns the
	// value of "cat".
	if( Trie_Accepts( node, predicate, cookie ) ) {
		*value = node->data;
		return TRIE_OK;
	}
	for( const trie_node_t *level = node->child; level; level = level->child ) {
		for( const trie_node_t *n = level; n; n = n->sibling ) {
			if( Trie_Accepts( n, predicate, cookie ) ) {
				*value = n->data;
				return TRIE_OK;
			}
		}
	}
	return TRIE_KEY_NOT_FOUND;
}

// Counts the accepted keys at node and below it; with siblings, also under its right siblings.
static unsigned int Trie_NoOfKeys( const trie_node_t *node, bool siblings, trie_predicate_t predicate, void *cookie ) {
	// The outer call passes siblings as false, because the right neighbours of the prefix node
	// belong to other prefixes. Below it, whole sibling lists are counted.
	unsigned int count = 0;
	for( ; node; node = siblings ? node->sibling : nullptr ) {
		if( Trie_Accepts( node, predicate, cookie ) )
			count++;
		count += Trie_NoOfKeys( node->child, true, predicate, cookie );
	}
	return count;
}

trie_error_t Trie_NoOfMatches( const trie_t *trie, const char *prefix, unsigned int *matches ) {
	return Trie_NoOfMatchesIf( trie, prefix, Trie_AlwaysTrue, nullptr, matches );
}

trie_error_t Trie_NoOfMatchesIf( const trie_t *trie, const char *prefix, trie_predicate_t predicate,
	void *cookie, unsigned int *matches ) {
	if( !trie || !prefix || !matches || !predicate )
		return TRIE_INVALID_ARGUMENT;
	const trie_node_t *node = TRIE_Find_Rec( trie, trie->root, prefix );
	*matches = node ? Trie_NoOfKeys( node, false, predicate, cookie ) : 0;
	return TRIE_OK;
}

struct trie_dump_state_t {
	trie_dump_t *dump;
	unsigned int filled;
	trie_predicate_t predicate;
	void *cookie;
	// The key spelled so far; each level adds its letter and cuts it off again.
	std::string key;
};

static void Trie_Dump_Rec( trie_dump_state_t *state, const trie_node_t *node, bool siblings ) {
	for( ; node; node = siblings ? node->sibling : nullptr ) {
		size_t keyLen = state->key.size();
		// The first node's letter is already in the key as the end of the prefix, so only the
		// levels below add theirs.
		if( node->depth > 0 && siblings )
			state->key.push_back( (char)node->letter );

		if( Trie_Accepts( node, state->predicate, state->cookie ) ) {
			trie_key_value_t *entry = &state->dump->entries[state->filled++];
			if( state->dump->what & TRIE_DUMP_KEYS ) {
				entry->key = (char *)Mem_ZoneMalloc( state->key.size() + 1 );
				memcpy( entry->key, state->key.c_str(), state->key.size() + 1 );
			}
			if( state->dump->what & TRIE_DUMP_VALUES )
				entry->value = node->data;
		}
		Trie_Dump_Rec( state, node->child, true );
		state->key.resize( keyLen );
	}
}

trie_error_t Trie_Dump( const trie_t *trie, const char *prefix, trie_dump_what_t what, trie_dump_t **dump ) {
	return Trie_DumpIf( trie, prefix, what, Trie_AlwaysTrue, nullptr, dump );
}

trie_error_t Trie_DumpIf( const trie_t *trie, const char *prefix, trie_dump_what_t what,
	trie_predicate_t predicate, void *cookie, trie_dump_t **dump ) {
	if( !trie || !prefix || !dump || !predicate )
		return TRIE_INVALID_ARGUMENT;

	// The dump is allocated even when nothing matches, so after TRIE_OK the caller has to release
	// it with Trie_FreeDump.
	trie_dump_t *d = (trie_dump_t *)Mem_ZoneMalloc( sizeof( trie_dump_t ) );
	*dump = d;
	const trie_node_t *node = TRIE_Find_Rec( trie, trie->root, prefix );
	if( !node ) {
		d->size = 0;
		d->what = (trie_dump_what_t)0;
		d->entries = nullptr;
		return TRIE_OK;
	}

	// The array is sized by one pass and filled by a second one, so the predicate must give the
	// same answers both times. If it accepted more in the second pass, entries would be written
	// past the count.
	d->size = Trie_NoOfKeys( node, false, predicate, cookie );
	d->what = what;
	d->entries = (trie_key_value_t *)Mem_ZoneMalloc( ( d->size + 1 ) * sizeof( trie_key_value_t ) );

	// Keys are spelled with the caller's prefix, but its last letter as stored.
	trie_dump_state_t state{ d, 0, predicate, cookie, prefix };
	// The root is left out because its prefix is empty and has no last letter. In a
	// case-insensitive trie holding "Map", the prefix "mA" ends at the stored a and the key is
	// dumped as "map".
	if( node->depth > 0 )
		state.key.back() = (char)node->letter;
	Trie_Dump_Rec( &state, node, false );
	assert( state.filled == d->size );
	return TRIE_OK;
}

// Frees the key copies, the array and the dump, but not the values, which still belong to whoever
// inserted them.
trie_error_t Trie_FreeDump( trie_dump_t *dump ) {
	if( !dump )
		return TRIE_OK;
	if( dump->entries ) {
		for( unsigned int i = 0; i < dump->size; i++ )
			Mem_Free( dump->entries[i].key );
		Mem_Free( dump->entries );
	}
	Mem_Free( dump );
	return TRIE_OK;
}
