// Room for downloads: the total the download folder may hold, checked before a transfer starts,
// and the unfinished files that can never be resumed.
#include "client/download/cl_download_local.h"

#include <cstdlib>
#include <ctime>
#include <string>

// An unfinished file is resumed when the same file is offered again; one untouched this long
// is taken for abandoned.
constexpr time_t CL_DOWNLOAD_STALE_SECONDS = 24 * 60 * 60;

static std::string CL_TemporaryName( const char *name ) {
	return std::string( FS_DOWNLOAD_DIRECTORY ) + "/" + name + ".tmp";
}

// Bytes; what is no whole number of bytes allows nothing.
static int64_t CL_DownloadTotalLimit( void ) {
	char *end = nullptr;
	const long long limit = strtoll( cl_download_maxtotal->string, &end, 10 );
	return end && end != cl_download_maxtotal->string && !*end && limit > 0 ? (int64_t)limit : 0;
}

bool CL_DownloadFitsTotal( const char *name, int size ) {
	// what an interrupted transfer of this file left is part of it, not more
	int64_t partial = FS_FOpenBaseFile( CL_TemporaryName( name ).c_str(), nullptr, FS_READ );
	if( partial < 0 || partial > size )
		partial = 0;
	const int64_t held = FS_DownloadFolderBytes();
	const int64_t limit = CL_DownloadTotalLimit();
	if( held - partial + size <= limit )
		return true;
	Com_Printf( "Not downloading %s: %i bytes, and the download folder already holds %lld of the %lld bytes "
		"cl_download_maxtotal allows; delete what you no longer need from %s/%s or raise cl_download_maxtotal\n",
		name, size, (long long)held, (long long)limit, FS_WriteDirectory(), FS_DOWNLOAD_DIRECTORY );
	return false;
}

void CL_RemoveUnfinishedDownload( const char *name ) {
	const std::string tempname = CL_TemporaryName( name );
	if( FS_FOpenBaseFile( tempname.c_str(), nullptr, FS_READ ) < 0 )
		return;
	if( FS_RemoveBaseFile( tempname.c_str() ) )
		Com_Printf( "Removed %s: it can no longer be finished\n", tempname.c_str() );
}

void CL_InitDownloads( void ) {
	FS_RemoveStaleDownloads( time( nullptr ) - CL_DOWNLOAD_STALE_SECONDS );
}
