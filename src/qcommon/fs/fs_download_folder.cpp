// The download folder on disk: the bytes it holds, which its total is checked against, and the
// partial files of transfers that were never finished.
#include "qcommon/fs/fs_local.h"
#include "qcommon/common.h"
#include "unix/sys_fs.h"

#include <string>
#include <vector>

// Deeper than any name a download can have (a game folder and a path of MAX_QPATH).
constexpr int FS_DOWNLOAD_FOLDER_DEPTH = 32;

static std::vector<std::string> FS_ListBelow( const std::string &folder, unsigned musthave, unsigned canthave ) {
	std::vector<std::string> paths;
	int count = 0;
	char **list = FS_ListFiles( ( folder + "/*" ).c_str(), &count, musthave, canthave );
	if( !list )
		return paths;
	for( int i = 0; i < count; i++ ) {
		paths.push_back( list[i] );
		Mem_Free( list[i] );
	}
	Mem_Free( list );
	return paths;
}

// Every plain file below the folder, by full path. A link is not followed into a folder.
static void FS_CollectFiles( const std::string &folder, int depth, std::vector<std::string> &files ) {
	for( std::string &file : FS_ListBelow( folder, 0, FS_ATTR_DIRECTORY ) )
		files.push_back( std::move( file ) );
	if( depth >= FS_DOWNLOAD_FOLDER_DEPTH )
		return;
	for( const std::string &sub : FS_ListBelow( folder, FS_ATTR_DIRECTORY, 0 ) )
		FS_CollectFiles( sub, depth + 1, files );
}

static std::vector<std::string> FS_DownloadFolderFiles( void ) {
	std::vector<std::string> files;
	if( FS_Initialized() )
		FS_CollectFiles( std::string( FS_WriteDirectory() ) + "/" + FS_DOWNLOAD_DIRECTORY, 0, files );
	return files;
}

int64_t FS_DownloadFolderBytes( void ) {
	int64_t total = 0;
	for( const std::string &path : FS_DownloadFolderFiles() ) {
		FILE *f = FS_OpenRegularFile( path.c_str() );
		if( !f )
			continue;
		const long length = FS_StreamLength( f );
		fclose( f );
		if( length > 0 )
			total += length;
	}
	return total;
}

static bool FS_IsTemporaryName( const std::string &path ) {
	static const std::string suffix = ".tmp";
	return path.size() > suffix.size() && !path.compare( path.size() - suffix.size(), suffix.size(), suffix );
}

int FS_RemoveStaleDownloads( time_t before ) {
	int removed = 0;
	for( const std::string &path : FS_DownloadFolderFiles() ) {
		if( !FS_IsTemporaryName( path ) )
			continue;
		const time_t mtime = Sys_FS_FileMTime( path.c_str() );
		if( mtime == -1 || mtime >= before || !FS_RemoveAbsoluteFile( path.c_str() ) )
			continue;
		Com_Printf( "Removed the unfinished download %s\n", path.c_str() );
		removed++;
	}
	return removed;
}
