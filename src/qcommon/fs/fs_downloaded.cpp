// What a downloaded file may be: data only. The names that never come from a download (what the
// program runs or trusts) and the names never written by name (what it would load as code).
#include "qcommon/fs/fs_local.h"

#include <strings.h>

static bool FS_HasPrefix( const char *name, const char *prefix ) {
	return !strncasecmp( name, prefix, strlen( prefix ) );
}

static bool FS_HasSuffix( const char *name, const char *suffix ) {
	const size_t len = strlen( name ), slen = strlen( suffix );
	return len >= slen && !strcasecmp( name + len - slen, suffix );
}

// Folders whose files steer the program: game-type and other scripts, the fonts the client needs
// to start and the interface's own media.
static const char *const fs_trustedFolders[] = { "progs/", "fonts/", "gfx/ui/" };

// Configuration scripts and matchmaking profiles, wherever they lie.
static const char *const fs_settingsSuffixes[] = { ".cfg", ".profile" };

// The server browser's cache, at the top of the game folder.
static const char fs_serverCacheName[] = "serverscache.txt";

bool FS_NeverDownloaded( const char *filename ) {
	if( !filename )
		return false;
	for( const char *folder : fs_trustedFolders )
		if( FS_HasPrefix( filename, folder ) )
			return true;
	for( const char *suffix : fs_settingsSuffixes )
		if( FS_HasSuffix( filename, suffix ) )
			return true;
	return !strcasecmp( filename, fs_serverCacheName ) || FS_IsModuleFileName( filename );
}

bool FS_BaseFileNeverDownloaded( const char *filename ) {
	if( FS_NeverDownloaded( filename ) )
		return true;
	const char *slash = filename ? strchr( filename, '/' ) : nullptr;
	return slash && FS_NeverDownloaded( slash + 1 );
}

bool FS_IsDownloadedFile( const char *filename ) {
	const searchpath_t *search = FS_SearchPathForFile( filename );
	return search && search->downloaded;
}

bool FS_IsModuleOrPackName( const char *filename ) {
	return filename && ( FS_IsModuleFileName( filename ) || FS_CheckPakExtension( filename ) );
}
