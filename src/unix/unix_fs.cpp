// Folder services of this platform: the home, write and install folders, folder creation and
// removal, modification times, and the (empty) pack locks.
#include "unix/sys_fs.h"
#include "qcommon/qcommon.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

const char *Sys_FS_GetHomeDirectory( void ) {
	return getenv( "HOME" );
}

// XDG_DATA_HOME counts only when it is an absolute path, as the XDG rules say.
const char *Sys_FS_GetWriteDirectory( void ) {
	static char writedir[PATH_MAX];
	const char *xdg = getenv( "XDG_DATA_HOME" );
	const char *home = getenv( "HOME" );
	int n;
	if( xdg && xdg[0] == '/' )
		n = snprintf( writedir, sizeof( writedir ), "%s/%s-%d.%d", xdg, APPLICATION, APP_VERSION_MAJOR, APP_VERSION_MINOR );
	else if( home && home[0] )
		n = snprintf( writedir, sizeof( writedir ), "%s/.local/share/%s-%d.%d", home, APPLICATION, APP_VERSION_MAJOR, APP_VERSION_MINOR );
	else
		return nullptr;
	return n > 0 && (size_t)n < sizeof( writedir ) ? writedir : nullptr;
}

const char *Sys_FS_GetResourceDirectory( void ) {
	static char resourcedir[PATH_MAX];
	const ssize_t len = readlink( "/proc/self/exe", resourcedir, sizeof( resourcedir ) - 1 );
	if( len <= 0 )
		return ".";
	resourcedir[len] = '\0';
	char *slash = strrchr( resourcedir, '/' );
	if( !slash )
		return ".";
	*( slash == resourcedir ? slash + 1 : slash ) = '\0';
	return resourcedir;
}

void *Sys_FS_LockFile( const char *path ) {
	(void)path;
	return (void *)1;
}

void Sys_FS_UnlockFile( void *handle ) {
	(void)handle;
}

bool Sys_FS_CreateDirectory( const char *path ) {
	return mkdir( path, 0777 ) == 0;
}

bool Sys_FS_RemoveDirectory( const char *path ) {
	return rmdir( path ) == 0;
}

bool Sys_FS_RemoveFile( const char *path ) {
	return unlink( path ) == 0;
}

time_t Sys_FS_FileMTime( const char *filename ) {
	struct stat st;
	if( stat( filename, &st ) != 0 )
		return -1;
	return st.st_mtime;
}
