// File lists merged over every search path: sorted, without repeats, cached for the rest of the
// frame so that callers can ask for the size and then page through the names; game folder
// candidates; the command fs_search.
#include "qcommon/fs/fs_local.h"
#include "qcommon/common.h"
#include "qcommon/cmd.h"
#include "qcommon/wildcard.h"
#include "unix/sys_fs.h"

#include <algorithm>
#include <string>

// A query is checked, then compared with the key of the last one. On a match the table is paged
// from as it stands; otherwise it is emptied and refilled by a visitor run over the search paths,
// then sorted and rid of repeats before names are copied out. The table, its fill count and the
// key are state shared between calls, so FS_InitFileLists must come before a query, and a query
// after the shutdown gives 0. Freeing a name looks at its search path, so the table must be
// emptied while the search paths still exist. Game folder candidates and the pack search leave
// this table alone.
typedef struct {
	char *name;
	searchpath_t *searchPath;    // a pack entry's name points into the pack; others are owned
} searchfile_t;

static searchfile_t *fs_searchfiles;
// Slots allocated; fs_cursearchfiles counts the slots in use from the front.
static int fs_numsearchfiles;
static int fs_cursearchfiles;
// The last query. It counts only while the table holds names, see FS_SameSearchKey.
static struct {
	int maxFiles;
	char dir[64];
	char extension[64];
} fs_searchKey;

static void FS_FreeSearchFileNames( searchfile_t *files, int count ) {
	for( int i = 0; i < count; i++ ) {
		if( !files[i].searchPath->pack )
			Mem_Free( files[i].name );
		files[i].name = nullptr;
	}
}

// Drops the names but keeps the table at its grown size for the next query. The count of 0 also
// makes the stored key invalid.
void FS_FreeSearchFiles( void ) {
	if( fs_searchfiles )
		FS_FreeSearchFileNames( fs_searchfiles, fs_cursearchfiles );
	fs_cursearchfiles = 0;
}

static void FS_Search_f( void );

void FS_InitFileLists( void ) {
	fs_numsearchfiles = FS_INITIAL_SEARCHFILES;
	fs_searchfiles = (searchfile_t *)Mem_Alloc( fs_mempool, sizeof( searchfile_t ) * (size_t)fs_numsearchfiles );
	fs_cursearchfiles = 0;
	memset( &fs_searchKey, 0, sizeof( fs_searchKey ) );
	Cmd_AddCommand( "fs_search", FS_Search_f );
}

void FS_ShutdownFileLists( void ) {
	Cmd_RemoveCommand( "fs_search" );
	// The names go before the table, which holds the only pointers to them.
	FS_FreeSearchFiles();
	if( fs_searchfiles )
		Mem_Free( fs_searchfiles );
	fs_searchfiles = nullptr;
	fs_numsearchfiles = 0;
}

// A folder is a relative name without a final slash; an extension is "/" (subfolders), or has
// neither slash, backslash nor "..": nothing a caller passes may reach outside the game folders.
static bool FS_ValidListQuery( const char *dir, const char *extension ) {
	if( dir && dir[0] && ( !COM_ValidateRelativeFilename( dir ) || dir[strlen( dir ) - 1] == '/' ) )
		return false;
	if( extension && extension[0] && strcmp( extension, "/" ) &&
		( strchr( extension, '/' ) || strchr( extension, '\\' ) || strstr( extension, ".." ) ) )
		return false;
	return true;
}

// The name must be longer than the tail, which also keeps the pointer from starting before the
// name: ".cfg" does not match the tail ".cfg", "a.cfg" does.
static bool FS_EndsWithNoCase( const char *s, size_t slen, const char *tail ) {
	const size_t tlen = strlen( tail );
	return slen > tlen && !strcasecmp( s + slen - tlen, tail );
}

// Walks one extension bucket instead of the whole pack and stores pointers into the entry names,
// so nothing is copied. It stops at freeFiles, which the caller reads as "there may be more".
static int FS_PackGetFileList( searchpath_t *search, const char *dir, const char *extension,
	searchfile_t *files, int freeFiles ) {
	pack_t *pack = search->pack;
	const bool noExt = !extension || !extension[0];
	// Index FS_EXT_HASH_SIZE is the extra last bucket, used for a query without extension and for
	// subfolders.
	const int bucket = ( noExt || !strcmp( extension, "/" ) ) ? FS_EXT_HASH_SIZE
		: (int)FS_PackHashKey( FS_PackHashValue( extension ), FS_EXT_HASH_SIZE );
	const size_t dirlen = dir ? strlen( dir ) : 0;
	int found = 0;

	for( packfile_t *file = pack->extHash[bucket]; file && found < freeFiles; file = file->extNext ) {
		const size_t namelen = strlen( file->name );
		const char *rest = file->name;
		if( dirlen ) {
			// The folder's own entry is left out too: for dir "maps", "maps/" has 5 characters,
			// and 5 <= 4 + 1.
			if( namelen <= dirlen + 1 || strncasecmp( file->name, dir, dirlen ) || file->name[dirlen] != '/' )
				continue;
			rest = file->name + dirlen + 1;
		}
		// Different extensions can share a bucket, so the hash alone proves nothing.
		if( !noExt && !FS_EndsWithNoCase( file->name, namelen, extension ) )
			continue;
		// Only direct children are listed. Below "maps", "a/b.bsp" has text after its slash and is
		// skipped, while the subfolder "a/" is kept.
		const char *slash = strchr( rest, '/' );
		if( slash && slash[1] )
			continue;
		if( search->downloaded && FS_NeverDownloaded( file->name ) )
			continue;
		files[found].name = (char *)rest;
		files[found].searchPath = search;
		found++;
	}
	return found;
}

// Lists the matches on disk as names relative to dir, each in its own zone block that the table
// then owns.
static int FS_FolderGetFileList( searchpath_t *search, const char *dir, const char *extension,
	searchfile_t *files, int freeFiles ) {
	char prefix[1024];
	const int n = snprintf( prefix, sizeof( prefix ), "%s/%s%s", search->path, dir ? dir : "", dir ? "/" : "" );
	if( n < 0 || (size_t)n >= sizeof( prefix ) )
		return 0;
	// What is cut from the front of each listed path to leave the name below dir.
	const size_t prefixlen = strlen( prefix );
	const bool noExt = !extension || !extension[0];
	const bool folders = !noExt && extension[0] == '/';

	char pattern[1024 + 64];
	unsigned musthave = 0, canthave = 0;
	if( noExt ) {
		snprintf( pattern, sizeof( pattern ), "%s*.*", prefix );
	} else if( folders ) {
		snprintf( pattern, sizeof( pattern ), "%s*.*", prefix );
		musthave = FS_ATTR_DIRECTORY;
	} else {
		snprintf( pattern, sizeof( pattern ), "%s*%s", prefix, extension );
		canthave = FS_ATTR_DIRECTORY;
	}

	int numfiles = 0;
	char **list = FS_ListFiles( pattern, &numfiles, musthave, canthave | 2 | 16 );
	if( !list )
		return 0;
	int found = 0;
	for( int i = 0; i < numfiles; i++ ) {
		const char *name = list[i] + prefixlen;
		// the full name below the folder is what a look-up would ask for
		const char *relative = list[i] + strlen( search->path ) + 1;
		const bool refused = search->downloaded && FS_NeverDownloaded( relative );
		// With an extension given, a file whose whole name is that extension is left out. Names
		// past freeFiles are dropped here, but the loop runs on because each listed string has to
		// be freed.
		if( !refused && found < freeFiles && !( !noExt && !folders && strlen( name ) <= strlen( extension ) ) ) {
			size_t len = strlen( name );
			// Subfolders end in a slash, as they do in a pack, so that both forms compare equal
			// when repeats are removed; len + 2 leaves room for that slash and the terminator.
			const bool addSlash = folders && ( !len || name[len - 1] != '/' );
			char *copy = (char *)Mem_ZoneMalloc( len + 2 );
			memcpy( copy, name, len );
			if( addSlash )
				copy[len++] = '/';
			copy[len] = '\0';
			files[found].name = copy;
			files[found].searchPath = search;
			found++;
		}
		Mem_Free( list[i] );
	}
	Mem_Free( list );
	return found;
}

static int FS_PathGetFileListExt( searchpath_t *search, const char *dir, const char *extension,
	searchfile_t *files, int freeFiles ) {
	if( freeFiles <= 0 )
		return 0;
	return search->pack ? FS_PackGetFileList( search, dir, extension, files, freeFiles )
		: FS_FolderGetFileList( search, dir, extension, files, freeFiles );
}

struct listCollect_t {
	const char *dir, *extension;
	int maxFiles;
	bool cut;
};

// Appends one search path's names. A result smaller than the free space is complete; one that
// fills it exactly may be cut, so the table grows and the same path is asked again. With 1000 of
// 1024 slots used and 40 matches, the first try gives 24 of 24; the table grows to 2048 and the
// second try gives all 40, for 1040 in use.
static bool FS_CollectFromPath( searchpath_t *search, void *ctx ) {
	listCollect_t *collect = (listCollect_t *)ctx;
	if( collect->cut )
		return true;
	for( ;; ) {
		const int freeFiles = fs_numsearchfiles - fs_cursearchfiles;
		const int found = FS_PathGetFileListExt( search, collect->dir, collect->extension,
			fs_searchfiles + fs_cursearchfiles, freeFiles );
		// Leaving here with found < freeFiles means at least one slot is free for the next path.
		if( found < freeFiles || freeFiles <= 0 ) {
			fs_cursearchfiles += found;
			return false;
		}
		// The table may not grow further: keep what fits and end the visit.
		if( fs_numsearchfiles >= collect->maxFiles ) {
			fs_cursearchfiles += found;
			collect->cut = true;
			return true;
		}
		// Exactly full: this path may hold more. Grow and ask it again.
		if( !search->pack )
			FS_FreeSearchFileNames( fs_searchfiles + fs_cursearchfiles, found );
		// Doubling is capped at the limit, so 32768 slots grow to 65535 and not to 65536. The
		// count in use has not moved, so the next try overwrites the partial result.
		const int grown = std::min( fs_numsearchfiles * 2, collect->maxFiles );
		fs_searchfiles = (searchfile_t *)Mem_Realloc( fs_searchfiles, sizeof( searchfile_t ) * (size_t)grown );
		fs_numsearchfiles = grown;
	}
}

static void FS_SortSearchFiles( void ) {
	// The sort must be stable: equal names stay in the order of the visit, so the loop below keeps
	// the one from the search path visited first.
	std::stable_sort( fs_searchfiles, fs_searchfiles + fs_cursearchfiles, []( const searchfile_t &a, const searchfile_t &b ) {
		return strcasecmp( a.name, b.name ) < 0;
	} );
	int kept = 0;
	for( int i = 0; i < fs_cursearchfiles; i++ ) {
		if( kept && !strcasecmp( fs_searchfiles[kept - 1].name, fs_searchfiles[i].name ) ) {
			// The repeat's name is freed before a later entry can overwrite its slot; kept never
			// runs ahead of i.
			FS_FreeSearchFileNames( &fs_searchfiles[i], 1 );
			continue;
		}
		fs_searchfiles[kept++] = fs_searchfiles[i];
	}
	fs_cursearchfiles = kept;
}

// An empty table never matches, so a query that found nothing searches again. A null dir or
// extension equals an empty one.
static bool FS_SameSearchKey( int maxFiles, const char *dir, const char *extension ) {
	return fs_cursearchfiles && fs_searchKey.maxFiles == maxFiles && !strcmp( fs_searchKey.dir, dir ? dir : "" ) &&
		!strcmp( fs_searchKey.extension, extension ? extension : "" );
}

// With a buffer it copies whole names, each with its terminator, and returns how many fitted.
// Without one it stores the bytes needed in *bufsize and returns the count. For "a.cfg" and
// "b.cfg" that is 12 bytes; a buffer of 10 gets only the first name, and the caller can go on from
// start 1.
static int _FS_GetFileListExt( const char *dir, const char *extension, char *buf, size_t *bufsize,
	int maxFiles, int start, int end ) {
	if( !bufsize || !fs_searchfiles )
		return 0;
	// An empty dir becomes null, or the folder search would build its prefix with two slashes.
	if( dir && !dir[0] )
		dir = nullptr;
	if( !FS_ValidListQuery( dir, extension ) ) {
		Com_DPrintf( "FS_GetFileList: refused folder %s with extension %s\n", dir ? dir : "", extension ? extension : "" );
		return 0;
	}

	if( !FS_SameSearchKey( maxFiles, dir, extension ) ) {
		FS_FreeSearchFiles();
		listCollect_t collect = { dir, extension, maxFiles, false };
		FS_VisitSearchPaths( FS_CollectFromPath, &collect );
		FS_SortSearchFiles();
	}
	fs_searchKey.maxFiles = maxFiles;
	Q_strncpyz( fs_searchKey.dir, dir ? dir : "", sizeof( fs_searchKey.dir ) );
	Q_strncpyz( fs_searchKey.extension, extension ? extension : "", sizeof( fs_searchKey.extension ) );

	if( start < 0 )
		start = 0;
	// An end of 0 means up to the last name; a start at or past the end gives 0 names.
	if( !end || end > fs_cursearchfiles )
		end = fs_cursearchfiles;

	int count = 0;
	if( buf ) {
		size_t used = 0;
		for( int i = start; i < end; i++, count++ ) {
			const size_t len = strlen( fs_searchfiles[i].name ) + 1;
			if( used + len > *bufsize )
				break;
			memcpy( buf + used, fs_searchfiles[i].name, len );
			used += len;
		}
		return count;
	}
	size_t needed = 0;
	for( int i = start; i < end; i++, count++ )
		needed += strlen( fs_searchfiles[i].name ) + 1;
	*bufsize = needed;
	return count;
}

int FS_GetFileListExt( const char *dir, const char *extension, char *buf, size_t *bufsize, int start, int end ) {
	return _FS_GetFileListExt( dir, extension, buf, bufsize, FS_MAX_SEARCHFILES, start, end );
}

// The size is passed by value, so a call without a buffer gives only the count; use
// FS_GetFileListExt to learn the bytes needed.
int FS_GetFileList( const char *dir, const char *extension, char *buf, size_t bufsize, int start, int end ) {
	return FS_GetFileListExt( dir, extension, buf, &bufsize, start, end );
}

// Steps from terminator to terminator through the used bytes; with used at 0 it reads nothing.
static bool FS_ListHoldsName( const char *buf, size_t used, const char *name ) {
	for( size_t pos = 0; pos < used; pos += strlen( buf + pos ) + 1 )
		if( !strcasecmp( buf + pos, name ) )
			return true;
	return false;
}

// Writes the names one after another, closed by an empty string. A folder present below several
// base paths is listed once, whatever its case.
int FS_GetGameDirectoryList( char *buf, size_t bufsize ) {
	if( !buf || !bufsize )
		return 0;
	buf[0] = '\0';
	size_t used = 0;
	int count = 0;
	for( searchpath_t *base = fs_basepaths; base; base = base->next ) {
		int numdirs = 0;
		const std::string pattern = std::string( base->path ) + "/*";
		char **dirs = FS_ListFiles( pattern.c_str(), &numdirs, FS_ATTR_DIRECTORY, 2 | 16 );
		if( !dirs )
			continue;
		bool full = false;
		for( int i = 0; i < numdirs; i++ ) {
			const char *slash = strrchr( dirs[i], '/' );
			const char *name = slash ? slash + 1 : dirs[i];
			const size_t len = strlen( name );
			if( !full && COM_ValidateRelativeFilename( name ) && !FS_IsForbiddenGameDir( name ) &&
				!FS_ListHoldsName( buf, used, name ) ) {
				// Two bytes beyond the name: its own terminator and the one closing the list. A
				// first name of 5 letters needs a buffer of 7. Once full, the loop goes on only to
				// free the strings.
				if( used + len + 2 > bufsize ) {
					full = true;
				} else {
					memcpy( buf + used, name, len + 1 );
					used += len + 1;
					buf[used] = '\0';
					count++;
				}
			}
			Mem_Free( dirs[i] );
		}
		Mem_Free( dirs );
	}
	return count;
}

static void FS_Search_f( void ) {
	if( Cmd_Argc() != 2 ) {
		Com_Printf( "Usage: %s <pattern>\n", Cmd_Argv( 0 ) );
		return;
	}
	const char *pattern = Cmd_Argv( 1 );
	int total = 0;
	// Folders on disk are not searched, and repeats are not merged: a name found in two packs is
	// printed under both and counted twice.
	for( searchpath_t *s = fs_searchpaths; s; s = s->next ) {
		if( !s->pack )
			continue;
		bool first = true;
		for( int i = 0; i < s->pack->numFiles; i++ ) {
			const packfile_t *file = &s->pack->files[i];
			if( !glob_match( pattern, file->name, 0 ) )
				continue;
			// The pack's heading waits for its first match, so packs without one print nothing.
			if( first )
				Com_Printf( "\n^3%s%s\n", s->pack->filename, s->pack->pure ? " (P)" : "" );
			first = false;
			Com_Printf( "   %s\n", file->name );
			total++;
		}
	}
	Com_Printf( "\nFound ^3%i^7 files matching the pattern.\n", total );
}
