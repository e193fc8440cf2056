// The level's string pool: shared copies of level strings in a 1 MB arena of level memory,
// found again through 32 hash chains. Entries are aligned to 16 bytes.
#include "game/g_traps.h"

namespace {

// Keeps one copy of each distinct non-empty string, so equal strings registered during a level
// share one pointer. G_StringPoolInit has to run before the first registration; after that a
// registration hashes the string, walks its chain and, on a miss, appends an entry header and the
// text to the arena. Entries are not freed singly, as their storage belongs to level memory.
struct stringpool_entry_t {
	char *buf;
	stringpool_entry_t *hashnext;
};

constexpr size_t POOL_ALIGN = 16;
constexpr size_t ENTRY_SIZE = ( sizeof( stringpool_entry_t ) + POOL_ALIGN - 1 ) & ~( POOL_ALIGN - 1 );

uint8_t *g_stringpool;
size_t g_stringpool_offset;
stringpool_entry_t *g_stringpool_hash[G_STRINGPOOL_HASH_SIZE];

}  // namespace

// "ab" gives 97, then ( 97 + 1 ) * 37 + 98 = 3724, which the mask cuts to chain 12; the mask needs
// a power-of-two table size.
unsigned int G_StringPoolHashKey( const char *string ) {
	unsigned int hash = 0;
	for( unsigned int i = 0; string[i]; i++ )
		hash = ( hash + i ) * 37 + (unsigned char)string[i];
	return hash & ( G_STRINGPOOL_HASH_SIZE - 1 );
}

void G_StringPoolInit( void ) {
	memset( g_stringpool_hash, 0, sizeof( g_stringpool_hash ) );
	g_stringpool = static_cast<uint8_t *>( G_LevelMalloc( G_STRINGPOOL_SIZE ) );
	g_stringpool_offset = 0;
}

const char *_G_RegisterLevelString( const char *string, const char *filename, int fileline ) {
	if( !string )
		return nullptr;
	if( !*string )
		return "";

	const size_t len = strlen( string );
	// Rounding keeps the next entry aligned: 4 characters need 16 + 4 + 1 = 21 bytes and take 32.
	const size_t size = ( ENTRY_SIZE + len + 1 + POOL_ALIGN - 1 ) & ~( POOL_ALIGN - 1 );
	if( !g_stringpool || size > G_STRINGPOOL_SIZE - g_stringpool_offset )
		G_Error( "G_RegisterLevelString: out of memory (str:%s at %s:%i)\n", string, filename, fileline );

	const unsigned int hashkey = G_StringPoolHashKey( string );
	for( stringpool_entry_t *entry = g_stringpool_hash[hashkey]; entry; entry = entry->hashnext ) {
		if( !strcmp( entry->buf, string ) )
			return entry->buf;
	}

	stringpool_entry_t *entry = reinterpret_cast<stringpool_entry_t *>( g_stringpool + g_stringpool_offset );
	entry->buf = reinterpret_cast<char *>( entry ) + ENTRY_SIZE;
	memcpy( entry->buf, string, len + 1 );
	entry->hashnext = g_stringpool_hash[hashkey];
	g_stringpool_hash[hashkey] = entry;
	g_stringpool_offset += size;
	return entry->buf;
}
