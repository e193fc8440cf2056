// First failing bodies; replaced as the area is built.
#include "qcommon/trie.h"
#include "qcommon/common.h"

int Trie_AlwaysTrue( void *value, void *cookie ) { Com_Printf( "Trie_AlwaysTrue: not built yet\n" ); return (int)0; }
trie_error_t Trie_Create( trie_casing_t casing, trie_t **trie ) { Com_Printf( "Trie_Create: not built yet\n" ); return TRIE_INVALID_ARGUMENT; }
trie_error_t Trie_Destroy( trie_t *trie ) { Com_Printf( "Trie_Destroy: not built yet\n" ); return TRIE_INVALID_ARGUMENT; }
trie_error_t Trie_Clear( trie_t *trie ) { Com_Printf( "Trie_Clear: not built yet\n" ); return TRIE_INVALID_ARGUMENT; }
trie_error_t Trie_GetSize( trie_t *trie, unsigned int *size ) { Com_Printf( "Trie_GetSize: not built yet\n" ); return TRIE_INVALID_ARGUMENT; }
trie_error_t Trie_Insert( trie_t *trie, const char *key, void *value ) { Com_Printf( "Trie_Insert: not built yet\n" ); return TRIE_INVALID_ARGUMENT; }
trie_error_t Trie_Remove( trie_t *trie, const char *key, void **value ) { Com_Printf( "Trie_Remove: not built yet\n" ); return TRIE_INVALID_ARGUMENT; }
trie_error_t Trie_Replace( trie_t *trie, const char *key, void *newValue, void **oldValue ) { Com_Printf( "Trie_Replace: not built yet\n" ); return TRIE_INVALID_ARGUMENT; }
trie_error_t Trie_Find( const trie_t *trie, const char *key, trie_find_mode_t mode, void **value ) { Com_Printf( "Trie_Find: not built yet\n" ); return TRIE_INVALID_ARGUMENT; }
trie_error_t Trie_FindIf( const trie_t *trie, const char *key, trie_find_mode_t mode, trie_predicate_t predicate, void *cookie, void **value ) { Com_Printf( "Trie_FindIf: not built yet\n" ); return TRIE_INVALID_ARGUMENT; }
trie_error_t Trie_NoOfMatches( const trie_t *trie, const char *prefix, unsigned int *matches ) { Com_Printf( "Trie_NoOfMatches: not built yet\n" ); return TRIE_INVALID_ARGUMENT; }
trie_error_t Trie_NoOfMatchesIf( const trie_t *trie, const char *prefix, trie_predicate_t predicate, void *cookie, unsigned int *matches ) { Com_Printf( "Trie_NoOfMatchesIf: not built yet\n" ); return TRIE_INVALID_ARGUMENT; }
trie_error_t Trie_Dump( const trie_t *trie, const char *prefix, trie_dump_what_t what, trie_dump_t **dump ) { Com_Printf( "Trie_Dump: not built yet\n" ); return TRIE_INVALID_ARGUMENT; }
trie_error_t Trie_DumpIf( const trie_t *trie, const char *prefix, trie_dump_what_t what, trie_predicate_t predicate, void *cookie, trie_dump_t **dump ) { Com_Printf( "Trie_DumpIf: not built yet\n" ); return TRIE_INVALID_ARGUMENT; }
trie_error_t Trie_FreeDump( trie_dump_t *dump ) { Com_Printf( "Trie_FreeDump: not built yet\n" ); return TRIE_INVALID_ARGUMENT; }
