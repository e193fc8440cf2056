// The one folder search that may be open at a time, with a name pattern and a folder filter,
// and the listing of full paths built on it.
#include "unix/sys_fs.h"
#include "qcommon/qcommon.h"

#include <dirent.h>
#include <sys/stat.h>

// Walks one folder and hands out the full path of each entry that passes the filter and the
// pattern. The search lives in these statics, so FindFirst, FindNext and FindClose must run in
// that order, and FindClose is due even after FindFirst returned null. A returned path lasts only
// until the next FindNext or FindClose, which is why FS_ListFiles copies each one.
static DIR *fdir;
static char *findbase;
static size_t findbase_size;
static char *findpattern;
static char *findpath;
static size_t findpath_size;
static int fdots;

static bool Sys_FS_EntryIsDirectory( const struct dirent *d ) {
	if( d->d_type != DT_UNKNOWN )
		return d->d_type == DT_DIR;
	// Some file systems do not report the type in the listing.
	char path[4096];
	struct stat st;
	snprintf( path, sizeof( path ), "%s/%s", findbase, d->d_name );
	// lstat does not follow links, so a link to a folder counts as a file, just as DT_LNK does
	// above.
	return lstat( path, &st ) == 0 && S_ISDIR( st.st_mode );
}

static bool Sys_FS_PassesFilter( const struct dirent *d, unsigned musthave, unsigned canthave ) {
	if( Sys_FS_EntryIsDirectory( d ) ) {
		if( canthave & FS_ATTR_DIRECTORY )
			return false;
	} else if( musthave & FS_ATTR_DIRECTORY ) {
		return false;
	}
	return true;
}

const char *Sys_FS_FindFirst( const char *path, unsigned musthave, unsigned canthave ) {
	if( fdir || findbase )
		Sys_Error( "Sys_BeginFind without close" );
	assert( path && path[0] );

	findbase_size = strlen( path ) + 1;
	// The 2 extra bytes hold "*" and its terminator when the path has no slash: "maps" fills bytes
	// 0 to 4 and the pattern starts at 5.
	findbase = (char *)Mem_TempMalloc( findbase_size + 2 );
	memcpy( findbase, path, findbase_size );
	char *slash = strrchr( findbase, '/' );
	if( slash ) {
		*slash = '\0';
		findpattern = slash + 1;
		if( !strcmp( findpattern, "*.*" ) )
			findpattern[1] = '\0';
	} else {
		findpattern = findbase + findbase_size;
		strcpy( findpattern, "*" );
	}

	// For "/x" the cut at the slash leaves an empty base, which means the root folder.
	fdir = opendir( findbase[0] ? findbase : "/" );
	// findbase stays set here, so another FindFirst without FindClose ends in Sys_Error.
	if( !fdir )
		return nullptr;
	fdots = 2;
	return Sys_FS_FindNext( musthave, canthave );
}

const char *Sys_FS_FindNext( unsigned musthave, unsigned canthave ) {
	if( !fdir )
		return nullptr;
	while( const struct dirent *d = readdir( fdir ) ) {
		if( !Sys_FS_PassesFilter( d, musthave, canthave ) )
			continue;
		if( fdots > 0 && ( !strcmp( d->d_name, "." ) || !strcmp( d->d_name, ".." ) ) ) {
			fdots--;
			continue;
		}
		// An empty pattern, as in "maps/", accepts every name.
		if( findpattern[0] && !glob_match( findpattern, d->d_name, 0 ) )
			continue;

		const size_t needed = strlen( findbase ) + 1 + strlen( d->d_name ) + 1;
		if( needed > findpath_size ) {
			if( findpath )
				Mem_Free( findpath );
			findpath_size = needed * 2;
			findpath = (char *)Mem_TempMalloc( findpath_size );
		}
		snprintf( findpath, findpath_size, "%s/%s", findbase, d->d_name );
		return findpath;
	}
	return nullptr;
}

void Sys_FS_FindClose( void ) {
	if( fdir )
		closedir( fdir );
	fdir = nullptr;
	if( findbase )
		Mem_Free( findbase );
	findbase = nullptr;
	findbase_size = 0;
	findpattern = nullptr;
	if( findpath )
		Mem_Free( findpath );
	findpath = nullptr;
	findpath_size = 0;
}

char **FS_ListFiles( const char *findname, int *numfiles, unsigned musthave, unsigned canthave ) {
	int count = 0;
	for( const char *s = Sys_FS_FindFirst( findname, musthave, canthave ); s; s = Sys_FS_FindNext( musthave, canthave ) )
		if( COM_ValidateFilename( s ) )
			count++;
	Sys_FS_FindClose();
	if( !count )
		return nullptr;

	char **list = (char **)Mem_ZoneMalloc( sizeof( char * ) * ( (size_t)count + 1 ) );
	int stored = 0;
	// The folder may change between the two passes; the count bound keeps new entries from
	// overrunning the list.
	for( const char *s = Sys_FS_FindFirst( findname, musthave, canthave ); s && stored < count;
		s = Sys_FS_FindNext( musthave, canthave ) ) {
		if( COM_ValidateFilename( s ) )
			list[stored++] = ZoneCopyString( s );
	}
	Sys_FS_FindClose();
	list[stored] = nullptr;
	*numfiles = stored;
	return list;
}
