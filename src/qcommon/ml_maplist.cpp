// The map list: records and their two name tries, the name rules, lookups and enumeration.
#include <strings.h>

#include "qcommon/collision/collision.h"
#include "qcommon/ml_local.h"

// Keeps each map as one record, owned by a linked list and found through two tries, by file name
// and by full name. ML_AddMap creates the records and raises ml_flush, which makes ML_GetMapByNum
// throw away its snapshot and dump the trie again. The tries and the snapshot only point at the
// records, so ML_Shutdown destroys the tries before ML_FreeMaps releases the memory. Lookups find
// nothing until ML_Init has set ml_initialized.
mapinfo_t *maplist;
trie_t *mlist_filenames_trie;
trie_t *mlist_fullnames_trie;
bool ml_initialized;
bool ml_flush = true;

// ML_GetMapByNum walks one dump of the file-name trie while the list does not change.
static trie_dump_t *ml_snapshot;
// Index reached by the last ML_GetMapByNum call; it only moves forward within one snapshot.
static unsigned int ml_snapshot_pos;

static void ML_DropSnapshot( void ) {
	if( ml_snapshot )
		Trie_FreeDump( ml_snapshot );
	ml_snapshot = nullptr;
	ml_snapshot_pos = 0;
}

// The length limit is the same with or without the extension: a bare name may have 54 characters
// (54 + 5 + 4 = 63), one ending in ".bsp" 58. Any other extension is refused, so "a.b" fails.
bool ML_ValidateFilename( const char *filename ) {
	if( !filename || !*filename )
		return false;

	const char *ext = strrchr( filename, '.' );
	size_t len = strlen( filename );
	if( !ext ) {
		// "maps/" + name + ".bsp" must stay below ML_MAX_NAME
		if( len + strlen( "maps/" ) + strlen( ".bsp" ) >= ML_MAX_NAME )
			return false;
	} else {
		if( strcasecmp( ext, ".bsp" ) || len + strlen( "maps/" ) >= ML_MAX_NAME )
			return false;
	}

	return COM_ValidateRelativeFilename( filename ) && !strchr( filename, '/' );
}

// Accepts 1 to 63 characters. ML_AddMap lets an empty full name through by testing for it before
// calling this.
bool ML_ValidateFullname( const char *fullname ) {
	return fullname && *fullname && strlen( fullname ) < ML_MAX_NAME;
}

// The full name from "maps/<name>.txt"; false when there is no such file.
static bool ML_GetFullnameFromText( const char *filename, char *out, size_t size ) {
	out[0] = '\0';
	char *buffer = nullptr;
	if( FS_LoadFile( va( "maps/%s.txt", filename ), (void **)&buffer, nullptr, 0 ) < 0 || !buffer )
		return false;
	const char *cursor = buffer;
	// Only the first token becomes the full name, and it is copied out before the buffer it was
	// parsed from is freed.
	Q_strncpyz( out, COM_ParseExt2( &cursor, true, true ), size );
	FS_FreeFile( buffer );
	return true;
}

// The text file wins; the map itself is read only when there is none.
void ML_GetFullnameFromMap( const char *filename, char *out, size_t size ) {
	if( !ML_GetFullnameFromText( filename, out, size ) )
		CM_LoadMapMessage( va( "maps/%s.bsp", filename ), out, (int)size );
}

// Works in three passes: text files first, then one joint read of the remaining maps, then the
// adding in the caller's order. With three maps of which the second has a text file, fromMap is
// {0, 2}, so message 1 goes to full name slot 2.
void ML_AddMapsReadingNames( const char *const *filenames, int count ) {
	if( count <= 0 )
		return;
	// Per map: its full name, and for those without a text file the map's path and message.
	char *fullnames = (char *)Mem_TempMalloc( (size_t)count * ML_MAX_NAME );
	char *paths = (char *)Mem_TempMalloc( (size_t)count * ML_MAX_NAME );
	char *messages = (char *)Mem_TempMalloc( (size_t)count * ML_MAX_NAME );
	const char **pathList = (const char **)Mem_TempMalloc( (size_t)count * sizeof( char * ) );
	int *fromMap = (int *)Mem_TempMalloc( (size_t)count * sizeof( int ) );

	int numFromMap = 0;
	for( int i = 0; i < count; i++ ) {
		char *fullname = fullnames + (size_t)i * ML_MAX_NAME;
		// An invalid name leaves its slot unwritten; ML_AddMap refuses that name before it looks
		// at the full name.
		if( !ML_ValidateFilename( filenames[i] ) || ML_GetFullnameFromText( filenames[i], fullname, ML_MAX_NAME ) )
			continue;
		char *path = paths + (size_t)numFromMap * ML_MAX_NAME;
		Q_snprintfz( path, ML_MAX_NAME, "maps/%s.bsp", filenames[i] );
		pathList[numFromMap] = path;
		fromMap[numFromMap++] = i;
	}
	CM_LoadMapMessages( numFromMap, pathList, messages, (int)ML_MAX_NAME );
	for( int k = 0; k < numFromMap; k++ )
		Q_strncpyz( fullnames + (size_t)fromMap[k] * ML_MAX_NAME, messages + (size_t)k * ML_MAX_NAME, ML_MAX_NAME );

	for( int i = 0; i < count; i++ )
		ML_AddMap( filenames[i], fullnames + (size_t)i * ML_MAX_NAME );

	Mem_Free( fromMap );
	Mem_Free( pathList );
	Mem_Free( messages );
	Mem_Free( paths );
	Mem_Free( fullnames );
}

void ML_AddMap( const char *filename, const char *fullname ) {
	if( !ML_ValidateFilename( filename ) )
		return;

	char readname[ML_MAX_NAME];
	if( !fullname ) {
		ML_GetFullnameFromMap( filename, readname, sizeof( readname ) );
		fullname = readname;
	}
	// A map without a full name is still listed, but one whose full name has 64 or more characters
	// is dropped.
	if( *fullname && !ML_ValidateFullname( fullname ) )
		return;

	ml_flush = true;

	char plainname[ML_MAX_NAME];
	Q_strncpyz( plainname, COM_RemoveColorTokensExt( fullname, false ), sizeof( plainname ) );
	// ML_GetFilename lowers its argument the same way before searching.
	Q_strlwr( plainname );

	size_t filelen = strlen( filename ) + 1, fulllen = strlen( plainname ) + 1;
	// Record and both strings share one block, so a single Mem_Free releases them. The full name
	// starts after the unstripped file name: for "dm1.bsp" filelen is 8, and the offset stays 8
	// after the extension is cut.
	mapinfo_t *map = (mapinfo_t *)Mem_ZoneMalloc( sizeof( mapinfo_t ) + filelen + fulllen );
	map->filename = (char *)( map + 1 );
	memcpy( map->filename, filename, filelen );
	COM_StripExtension( map->filename );
	map->fullname = map->filename + filelen;
	memcpy( map->fullname, plainname, fulllen );

	// a second map under a name already present is listed, but the trie keeps the first
	Trie_Insert( mlist_filenames_trie, map->filename, map );
	Trie_Insert( mlist_fullnames_trie, map->fullname, map );
	// Linked even when a trie already had the name, since ML_FreeMaps finds records through this
	// list alone.
	map->next = maplist;
	maplist = map;
}

void ML_FreeMaps( void ) {
	// The snapshot's entries point at the records about to be freed.
	ML_DropSnapshot();
	while( maplist ) {
		mapinfo_t *next = maplist->next;
		Mem_Free( maplist );
		maplist = next;
	}
}

// With quick, being in the trie is enough; otherwise the map file must also still be found on disk
// or in a pack.
bool ML_FilenameExistsExt( const char *filename, bool quick ) {
	if( !ml_initialized || !ML_ValidateFilename( filename ) )
		return false;

	void *map;
	if( Trie_Find( mlist_filenames_trie, filename, TRIE_EXACT_MATCH, &map ) != TRIE_OK )
		return false;
	if( quick )
		return true;

	char path[ML_MAX_NAME];
	Q_snprintfz( path, sizeof( path ), "maps/%s.bsp", filename );
	Q_chrreplace( path, '\\', '/' );
	return FS_FOpenFile( path, nullptr, FS_READ ) != -1;
}

bool ML_FilenameExists( const char *filename ) {
	return ML_FilenameExistsExt( filename, false );
}

// The returned string lies inside the record and is valid only until ML_FreeMaps; the same holds
// for ML_GetFullname.
const char *ML_GetFilename( const char *fullname ) {
	if( !ml_initialized || !ML_ValidateFullname( fullname ) )
		return "";

	char lower[ML_MAX_NAME];
	Q_strncpyz( lower, fullname, sizeof( lower ) );
	Q_strlwr( lower );

	void *map;
	if( Trie_Find( mlist_fullnames_trie, lower, TRIE_EXACT_MATCH, &map ) != TRIE_OK )
		return "";
	return ( (mapinfo_t *)map )->filename;
}

const char *ML_GetFullname( const char *filename ) {
	if( !ml_initialized || !ML_ValidateFilename( filename ) )
		return "";

	void *map;
	if( Trie_Find( mlist_filenames_trie, filename, TRIE_EXACT_MATCH, &map ) != TRIE_OK )
		return "";
	return ( (mapinfo_t *)map )->fullname;
}

// Writes file name and full name as two NUL-terminated strings in a row and returns the bytes
// needed: "dm1" and "arena" give 4 + 6 = 10. A null or too small buffer gets nothing written but
// the size is still returned; 0 means there is no such map.
size_t ML_GetMapByNum( int num, char *out, size_t size ) {
	if( !ml_initialized || num < 0 )
		return 0;

	// Asking for 0, 1, 2 in turn uses one dump; going back to 1 afterwards takes a new one.
	if( ml_flush || (unsigned)num < ml_snapshot_pos ) {
		ML_DropSnapshot();
		ml_flush = false;
	}
	if( !ml_snapshot && Trie_Dump( mlist_filenames_trie, "", TRIE_DUMP_VALUES, &ml_snapshot ) != TRIE_OK ) {
		ml_snapshot = nullptr;
		return 0;
	}

	while( ml_snapshot_pos < (unsigned)num && ml_snapshot_pos < ml_snapshot->size )
		ml_snapshot_pos++;
	if( ml_snapshot_pos >= ml_snapshot->size )
		return 0;

	const mapinfo_t *map = (const mapinfo_t *)ml_snapshot->entries[ml_snapshot_pos].value;
	size_t filelen = strlen( map->filename ) + 1;
	size_t needed = filelen + strlen( map->fullname ) + 1;
	if( !out || size < needed )
		return needed;

	memcpy( out, map->filename, filelen );
	// A full name not read yet is replaced by the file name, so the marker never reaches the
	// caller.
	const char *second = strcmp( map->fullname, ML_FULLNAME_UNREAD ) ? map->fullname : map->filename;
	Q_strncpyz( out + filelen, second, size - filelen );
	return needed;
}

// Filter for the trie dump in ML_MapListCmd; a null pattern lets every map through.
int ML_PatternMatchesMap( void *map, void *pattern ) {
	if( !pattern )
		return 1;
	return Com_GlobMatch( (const char *)pattern, ( (const mapinfo_t *)map )->filename, false ) ? 1 : 0;
}

// The result is never a null list: without matches it holds just the terminator. The array is a
// temporary block of its own, while the strings still belong to the records and must not be freed
// or kept past ML_FreeMaps.
char **ML_CompleteBuildList( const char *partial ) {
	trie_dump_t *dump = nullptr;
	unsigned int count = 0;
	if( ml_initialized && Trie_Dump( mlist_filenames_trie, partial ? partial : "", TRIE_DUMP_VALUES, &dump ) == TRIE_OK )
		count = dump->size;

	char **list = (char **)Mem_TempMalloc( ( count + 1 ) * sizeof( char * ) );
	for( unsigned int i = 0; i < count; i++ )
		list[i] = ( (mapinfo_t *)dump->entries[i].value )->filename;
	list[count] = nullptr;

	if( dump )
		Trie_FreeDump( dump );
	return list;
}
