// Building the map list from the maps on disk or from the cache file "mapcache.txt", writing the
// cache back, the list's lifecycle and the "maplist" command.
#include <strings.h>

#include "qcommon/ml_local.h"

#define ML_CACHE_FILE "mapcache.txt"

static constexpr size_t ML_CHUNK_SIZE = 2048;

// Names of maps/*.bsp come in chunks of whole names; a name that does not fit even alone is skipped.
// Their full names are read together once all are known.
static void ML_InitFromMaps( void ) {
	int total = FS_GetFileList( "maps", ".bsp", nullptr, 0, 0, 0 );
	if( total <= 0 )
		return;
	char buffer[ML_CHUNK_SIZE];
	char *found = (char *)Mem_TempMalloc( (size_t)total * ML_MAX_NAME );
	const char **names = (const char **)Mem_TempMalloc( (size_t)total * sizeof( char * ) );
	int numNames = 0;

	for( int i = 0; i < total; ) {
		int count = FS_GetFileList( "maps", ".bsp", buffer, sizeof( buffer ), i, total );
		if( count <= 0 ) {
			i++;
			continue;
		}
		char *name = buffer;
		for( int j = 0; j < count; j++ ) {
			size_t len = strlen( name );
			if( len ) {
				char mapname[ML_CHUNK_SIZE];
				Q_strncpyz( mapname, name, sizeof( mapname ) );
				Q_chrreplace( mapname, '\\', '/' );
				COM_StripExtension( mapname );
				// a name that is not valid would be refused unread anyway
				if( numNames < total && ML_ValidateFilename( mapname ) ) {
					char *slot = found + (size_t)numNames * ML_MAX_NAME;
					Q_strncpyz( slot, mapname, ML_MAX_NAME );
					names[numNames++] = slot;
				}
			}
			name += len + 1;
		}
		i += count;
	}

	ML_AddMapsReadingNames( names, numNames );
	Mem_Free( names );
	Mem_Free( found );
}

// All names of maps/*.bsp at once, extension removed, in one temporary block of NUL-separated
// names; *count gets their number. Null when there is none.
static char *ML_ListMapsOnDisk( int *count ) {
	size_t size = 0;
	*count = FS_GetFileListExt( "maps", ".bsp", nullptr, &size, 0, 0 );
	if( *count <= 0 || !size )
		return nullptr;

	char *names = (char *)Mem_TempMalloc( size );
	*count = FS_GetFileListExt( "maps", ".bsp", names, &size, 0, 0 );
	if( *count <= 0 ) {
		Mem_Free( names );
		return nullptr;
	}
	return names;
}

void ML_ParseCache( char *text, ml_cachepair_f pair, void *cookie ) {
	char *line = text, *filename = nullptr;
	for( char *lf; ( lf = strchr( line, '\n' ) ) != nullptr; line = lf + 1 ) {
		*lf = '\0';
		if( lf > line && lf[-1] == '\r' )
			lf[-1] = '\0';
		if( !filename ) {
			filename = line;
			continue;
		}
		pair( filename, line, cookie );
		filename = nullptr;
	}
}

struct ml_diskmap_t {
	char *name;
	ml_diskmap_t *next;
};

// Takes a map off the disk list; false when the cache names a map that is gone.
static bool ML_TakeDiskMap( ml_diskmap_t **list, const char *filename ) {
	for( ml_diskmap_t **link = list; *link; link = &( *link )->next ) {
		if( !strcasecmp( ( *link )->name, filename ) ) {
			*link = ( *link )->next;
			return true;
		}
	}
	return false;
}

static void ML_AddCachedMap( char *filename, const char *fullname ) {
	Q_chrreplace( filename, '\\', '/' );
	bool unread = !strcmp( fullname, ML_FULLNAME_UNREAD );
	void *found = nullptr;
	ML_AddMap( filename, unread ? nullptr : fullname );
	// an edited cache must not hide a map that is on disk: read its name from the map instead
	if( !unread && Trie_Find( mlist_filenames_trie, filename, TRIE_EXACT_MATCH, &found ) != TRIE_OK )
		ML_AddMap( filename, nullptr );
}

static void ML_InitFromCache( void ) {
	int count;
	char *names = ML_ListMapsOnDisk( &count );
	if( !names )
		return;

	ml_diskmap_t *nodes = (ml_diskmap_t *)Mem_TempMalloc( count * sizeof( ml_diskmap_t ) );
	ml_diskmap_t *disk = nullptr;
	char *name = names;
	for( int i = 0; i < count; i++ ) {
		size_t len = strlen( name );
		COM_StripExtension( name );
		nodes[i].name = name;
		nodes[i].next = disk;
		disk = &nodes[i];
		name += len + 1;
	}

	char *cache = nullptr;
	if( FS_LoadFile( ML_CACHE_FILE, (void **)&cache, nullptr, 0 ) >= 0 && cache ) {
		ML_ParseCache( cache, []( char *filename, char *fullname, void *disk ) {
			if( ML_TakeDiskMap( (ml_diskmap_t **)disk, filename ) )
				ML_AddCachedMap( filename, fullname );
		}, &disk );
		FS_FreeFile( cache );
	}

	// maps that came after the cache was written
	const char **later = (const char **)Mem_TempMalloc( count * sizeof( char * ) );
	int numLater = 0;
	for( ml_diskmap_t *map = disk; map && numLater < count; map = map->next )
		later[numLater++] = map->name;
	ML_AddMapsReadingNames( later, numLater );
	Mem_Free( later );

	Mem_Free( nodes );
	Mem_Free( names );
}

void ML_BuildCache( void ) {
	if( !ml_initialized )
		return;

	int file;
	if( FS_FOpenFile( ML_CACHE_FILE, &file, FS_WRITE ) == -1 )
		return;

	trie_dump_t *dump = nullptr;
	if( Trie_Dump( mlist_filenames_trie, "", TRIE_DUMP_VALUES, &dump ) == TRIE_OK ) {
		for( unsigned int i = 0; i < dump->size; i++ ) {
			const mapinfo_t *map = (const mapinfo_t *)dump->entries[i].value;
			FS_Printf( file, "%s\r\n%s\r\n", map->filename, map->fullname );
		}
		Trie_FreeDump( dump );
	}
	FS_FCloseFile( file );
}

void ML_Init( void ) {
	if( ml_initialized )
		return;

	Trie_Create( TRIE_CASE_INSENSITIVE, &mlist_filenames_trie );
	Trie_Create( TRIE_CASE_INSENSITIVE, &mlist_fullnames_trie );
	Cmd_AddCommand( "maplist", ML_MapListCmd );

	if( FS_FOpenFile( ML_CACHE_FILE, nullptr, FS_READ ) != -1 )
		ML_InitFromCache();
	else
		ML_InitFromMaps();

	ml_initialized = true;
	ML_BuildCache();
	ml_flush = true;
}

void ML_Shutdown( void ) {
	if( !ml_initialized )
		return;

	Cmd_RemoveCommand( "maplist" );
	ML_BuildCache();
	ml_initialized = false;

	Trie_Destroy( mlist_filenames_trie );
	mlist_filenames_trie = nullptr;
	Trie_Destroy( mlist_fullnames_trie );
	mlist_fullnames_trie = nullptr;
	ML_FreeMaps();
	ml_flush = true;
}

void ML_Restart( bool forcemaps ) {
	ML_Shutdown();
	if( forcemaps )
		FS_RemoveFile( ML_CACHE_FILE );
	FS_Rescan();
	ML_Init();
}

bool ML_Update( void ) {
	if( !FS_Rescan() )
		return false;
	if( !ml_initialized )
		return true;   // the next ML_Init reads the new packs anyway
	// a list of maps taken earlier in this frame predates the new packs
	FS_FreeSearchFiles();

	int count;
	char *names = ML_ListMapsOnDisk( &count );
	const char *name = names;
	for( int i = 0; i < count && names; i++ ) {
		char filename[ML_MAX_NAME * 4];
		Q_strncpyz( filename, COM_FileBase( name ), sizeof( filename ) );
		COM_StripExtension( filename );
		if( !ML_FilenameExistsExt( filename, true ) )
			ML_AddMap( filename, ML_FULLNAME_UNREAD );
		name += strlen( name ) + 1;
	}
	if( names )
		Mem_Free( names );
	return true;
}

void ML_MapListCmd( void ) {
	if( Cmd_Argc() > 2 ) {
		Com_Printf( "Usage: %s [rebuild]\n", Cmd_Argv( 0 ) );
		return;
	}

	const char *arg = Cmd_Argv( 1 );
	if( !strcmp( arg, "rebuild" ) ) {
		Com_Printf( "Rebuilding map list...\n" );
		ML_Restart( true );
		return;
	}
	if( !strcmp( arg, "update" ) ) {
		Com_Printf( "Updating map list...\n" );
		ML_Update();
		return;
	}

	const char *pattern = ( Cmd_Argc() > 1 && *arg ) ? arg : nullptr;
	trie_dump_t *dump = nullptr;
	unsigned int printed = 0;
	if( Trie_DumpIf( mlist_filenames_trie, "", TRIE_DUMP_VALUES, ML_PatternMatchesMap, (void *)pattern, &dump ) == TRIE_OK ) {
		for( unsigned int i = 0; i < dump->size; i++ ) {
			const mapinfo_t *map = (const mapinfo_t *)dump->entries[i].value;
			Com_Printf( "%s: %s\n", map->filename, map->fullname );
		}
		printed = dump->size;
		Trie_FreeDump( dump );
	}
	Com_Printf( "%d map(s) %s\n", printed, pattern ? "matching" : "total" );
}
