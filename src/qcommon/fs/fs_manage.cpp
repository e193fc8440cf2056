// Copying, moving and removing files and folders, absolute names and modification times, and
// the command fs_mtime. Whatever destroys or moves a file is confined to the write folder.
#include "qcommon/fs/fs_local.h"
#include "qcommon/common.h"
#include "qcommon/cmd.h"
#include "unix/sys_fs.h"

// Removes, copies and moves files by first turning a game or base name into an absolute path.
// Sources are located through the search paths, while targets are built by FS_WritePathFor under
// the write folder. The public game and base forms are thin wrappers that pass a flag to one
// shared worker. Located names come back in static buffers, so a name must be used or copied
// before the next call of the same function. Modification times use the same look-up, but can also
// come from a pack entry.
void FS_CreateAbsolutePath( const char *path ) {
	char buf[1024];
	Q_strncpyz( buf, path, sizeof( buf ) );
	// The search starts after the first character, so the leading slash of an absolute path is not
	// cut. "/a/b/c.txt" creates "/a" and then "/a/b"; the last component is left alone unless a
	// slash follows it.
	for( char *p = strchr( buf + 1, '/' ); p; p = strchr( p + 1, '/' ) ) {
		*p = '\0';
		Sys_FS_CreateDirectory( buf );
		*p = '/';
	}
}

// Whole path components: "/x/Ardvex-1.0-old" does not lie inside "/x/Ardvex-1.0".
bool FS_IsInsideWriteDirectory( const char *path ) {
	const char *writedir = FS_WriteDirectory();
	const size_t len = strlen( writedir );
	// A match over len characters proves that path has at least that many, so path[len] can be
	// read. The write folder itself does not count as inside, because path[len] is then the
	// terminator.
	return !strncmp( path, writedir, len ) && path[len] == '/';
}

// Base names join two parts and pass null for c; game names join three, with the game folder in
// the middle.
static const char *FS_JoinPath( char *buf, size_t size, const char *a, const char *b, const char *c ) {
	const int n = c ? snprintf( buf, size, "%s/%s/%s", a, b, c ) : snprintf( buf, size, "%s/%s", a, b );
	// snprintf returns the length it wanted to write, so a result equal to size already means a
	// lost character. Null is returned then, because a shortened path could name a different file.
	return n < 0 || (size_t)n >= size ? nullptr : buf;
}

// Gives null for a file inside a pack, since a pack entry has no path of its own on disk.
const char *FS_AbsoluteNameForFile( const char *filename ) {
	static char absolutename[1024];
	searchpath_t *search = FS_SearchPathForFile( filename );
	if( !search || search->pack )
		return nullptr;
	Q_snprintfz( absolutename, sizeof( absolutename ), "%s/%s", search->path, filename );
	return absolutename;
}

const char *FS_AbsoluteNameForBaseFile( const char *filename ) {
	static char absolutename[1024];
	searchpath_t *search = FS_SearchPathForBaseFile( filename );
	if( !search )
		return nullptr;
	Q_snprintfz( absolutename, sizeof( absolutename ), "%s/%s", search->path, filename );
	return absolutename;
}

bool FS_RemoveAbsoluteFile( const char *filename ) {
	return filename && COM_ValidateFilename( filename ) && remove( filename ) == 0;
}

// Deletes the copy that the look-up finds. If that copy lies outside the write folder the call
// fails, and no other copy is tried.
static bool _FS_RemoveFile( const char *filename, bool base ) {
	const char *fullname = base ? FS_AbsoluteNameForBaseFile( filename ) : FS_AbsoluteNameForFile( filename );
	if( !fullname || !FS_IsInsideWriteDirectory( fullname ) )
		return false;
	return FS_RemoveAbsoluteFile( fullname );
}

bool FS_RemoveFile( const char *filename ) {
	return _FS_RemoveFile( filename, false );
}

bool FS_RemoveBaseFile( const char *filename ) {
	return _FS_RemoveFile( filename, true );
}

bool FS_RemoveAbsoluteDirectory( const char *dirname ) {
	return dirname && COM_ValidateFilename( dirname ) && Sys_FS_RemoveDirectory( dirname );
}

// The path is built under the write folder and not looked up, so a folder of the same name in
// another search path is not touched.
static bool _FS_RemoveDirectory( const char *dirname, bool base ) {
	if( !dirname || !COM_ValidateRelativeFilename( dirname ) || !FS_Initialized() )
		return false;
	char path[1024];
	const char *full = base ? FS_JoinPath( path, sizeof( path ), FS_WriteDirectory(), dirname, nullptr )
		: FS_JoinPath( path, sizeof( path ), FS_WriteDirectory(), FS_GameDirectory(), dirname );
	return full && Sys_FS_RemoveDirectory( full );
}

bool FS_RemoveBaseDirectory( const char *dirname ) {
	return _FS_RemoveDirectory( dirname, true );
}

bool FS_RemoveDirectory( const char *dirname ) {
	return _FS_RemoveDirectory( dirname, false );
}

// Returns buf, or null when the name is refused, the file system is not initialized or the joined
// path does not fit in size bytes.
const char *FS_WritePathFor( char *buf, size_t size, const char *filename, bool base ) {
	if( !filename || !COM_ValidateRelativeFilename( filename ) || !FS_Initialized() )
		return nullptr;
	return base ? FS_JoinPath( buf, size, FS_WriteDirectory(), filename, nullptr )
		: FS_JoinPath( buf, size, FS_WriteDirectory(), FS_GameDirectory(), filename );
}

static bool _FS_CopyFile( const char *src, const char *dst, bool base ) {
	// Opening the destination first would truncate a source that is the same file.
	char dstpath[1024];
	const char *dstfull = FS_WritePathFor( dstpath, sizeof( dstpath ), dst, base );
	// srcfull is null for a game file that lives in a pack. That is no error here: such a source
	// cannot be the destination, and it can still be read through a handle below.
	const char *srcfull = base ? FS_AbsoluteNameForBaseFile( src ) : FS_AbsoluteNameForFile( src );
	if( !dstfull || ( srcfull && !strcmp( srcfull, dstfull ) ) )
		return false;

	int dstnum = 0, srcnum;
	if( FS_OpenForWriting( dst, &dstnum, FS_WRITE, base ) < 0 || !dstnum )
		return false;
	const int length = base ? FS_FOpenBaseFile( src, &srcnum, FS_READ ) : FS_FOpenFile( src, &srcnum, FS_READ );
	if( length < 0 || !srcnum ) {
		FS_FCloseFile( dstnum );
		return false;
	}

	static uint8_t buffer[FS_MAX_BLOCK_SIZE];
	int total = 0, got;
	// total counts the bytes read, and the loop ends at the end of the data as well as on a read
	// error. The comparison with length below tells the two apart.
	while( ( got = FS_Read( buffer, sizeof( buffer ), srcnum ) ) > 0 ) {
		FS_Write( buffer, (size_t)got, dstnum );
		total += got;
	}
	FS_FCloseFile( srcnum );
	FS_FCloseFile( dstnum );
	// If 3000 of 5000 bytes arrived, the copy is incomplete, so it is removed and the call fails.
	// Both handles are closed before that.
	if( total < length ) {
		_FS_RemoveFile( dst, base );
		return false;
	}
	return true;
}

bool FS_CopyFile( const char *src, const char *dst ) {
	return _FS_CopyFile( src, dst, false );
}

bool FS_CopyBaseFile( const char *src, const char *dst ) {
	return _FS_CopyFile( src, dst, true );
}

// A game file never becomes a module or a pack by a move; the installers of downloads and updates
// move base files into place.
static bool _FS_MoveFile( const char *src, const char *dst, bool base ) {
	if( !base && FS_IsModuleOrPackName( dst ) ) {
		Com_Printf( "Refusing to move %s to %s: modules and packs are never written by name\n", src ? src : "", dst );
		return false;
	}
	const char *srcfull = base ? FS_AbsoluteNameForBaseFile( src ) : FS_AbsoluteNameForFile( src );
	if( !srcfull || !FS_IsInsideWriteDirectory( srcfull ) )
		return false;
	char from[1024], to[1024];
	// srcfull points into the static buffer of the look-up, so the name is copied out before more
	// path work is done.
	Q_strncpyz( from, srcfull, sizeof( from ) );
	if( !FS_WritePathFor( to, sizeof( to ), dst, base ) )
		return false;
	// rename creates no folders, so the folder of the destination must already exist.
	return rename( from, to ) == 0;
}

bool FS_MoveFile( const char *src, const char *dst ) {
	return _FS_MoveFile( src, dst, false );
}

bool FS_MoveBaseFile( const char *src, const char *dst ) {
	return _FS_MoveFile( src, dst, true );
}

// Returns 0 when no search path has the file. Entries of "PACK" packs also give 0, as their loader
// stores no time.
static time_t _FS_FileMTime( const char *filename, bool base ) {
	searchpath_t *search = base ? FS_SearchPathForBaseFile( filename ) : FS_SearchPathForFile( filename );
	if( !search )
		return 0;
	if( search->pack ) {
		packfile_t *file;
		return FS_SearchPakForFile( search->pack, filename, -1, &file ) ? file->mtime : 0;
	}
	// The look-up left the full path it found in the scratch buffer.
	return Sys_FS_FileMTime( FS_LastTriedPath() );
}

time_t FS_FileMTime( const char *filename ) {
	return _FS_FileMTime( filename, false );
}

time_t FS_BaseFileMTime( const char *filename ) {
	return _FS_FileMTime( filename, true );
}

static void FS_MTime_f( void ) {
	if( Cmd_Argc() < 2 ) {
		Com_Printf( "Usage: %s <path> [base]\n", Cmd_Argv( 0 ) );
		return;
	}
	const char *name = Cmd_Argv( 1 );
	// The second argument is read as a number: 1 selects the base look-up, while 0 or a word
	// without leading digits selects the game look-up.
	const bool base = Cmd_Argc() > 2 && atoi( Cmd_Argv( 2 ) ) != 0;
	if( !COM_ValidateRelativeFilename( name ) ) {
		Com_Printf( "Invalid filename\n" );
		return;
	}
	const time_t mtime = _FS_FileMTime( name, base );
	struct tm t;
	if( mtime >= 0 && localtime_r( &mtime, &t ) ) {
		// struct tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 prints
		// as 2024-01.
		Com_Printf( "%s was last modified on: %04d-%02d-%02d %02d:%02d:%02d\n", name, t.tm_year + 1900,
			t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec );
	} else {
		Com_Printf( "Uknown mtime for %s\n", name );
	}
}

void FS_InitManageCommands( void ) {
	Cmd_AddCommand( "fs_mtime", FS_MTime_f );
}

void FS_ShutdownManageCommands( void ) {
	Cmd_RemoveCommand( "fs_mtime" );
}
