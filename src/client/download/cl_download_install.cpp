// Installing a finished download: the temporary file is checked against what the server said
// (size, checksum, a pack that opens and holds the file asked for) before the rename puts it in
// place. Nothing is loaded whole: checksums are computed while reading.
#include "client/download/cl_download_local.h"

#include <strings.h>

static void CL_RemoveTemporaryFile( void ) {
	FS_RemoveBaseFile( cls.download.tempname );
}

// The checksum of the temporary file; false, with the reason printed and the file removed where
// it is no use, when it is not what it should be.
static bool CL_TemporaryFileChecksum( bool pak, unsigned int *checksum ) {
	if( !pak ) {
		if( FS_FOpenBaseFile( cls.download.tempname, nullptr, FS_READ ) != cls.download.size ) {
			Com_Printf( "Error: Couldn't load downloaded file\n" );
			CL_RemoveTemporaryFile();   // its transfer is over: it will never become the file
			return false;
		}
		*checksum = FS_ChecksumBaseFile( cls.download.tempname );
		return true;
	}
	if( !FS_IsPakValid( cls.download.tempname, checksum ) ) {
		Com_Printf( "Downloaded file is not a valid pack file. Removing\n" );
		CL_RemoveTemporaryFile();
		return false;
	}
	// a pack that came for a file it does not hold is not the answer to the request
	const char *asked = cls.download.requestname;
	if( asked && !FS_CheckPakExtension( asked ) && !FS_PakHoldsFile( cls.download.tempname, asked ) ) {
		Com_Printf( "Downloaded pack does not hold %s. Removing\n", asked );
		CL_RemoveTemporaryFile();
		return false;
	}
	return true;
}

static bool CL_EndsWithBsp( const char *name ) {
	const size_t len = strlen( name );
	return len >= 4 && !strcasecmp( name + len - 4, ".bsp" );
}

void CL_DownloadComplete( void ) {
	if( cls.download.filenum ) {
		FS_FCloseFile( cls.download.filenum );
		cls.download.filenum = 0;
	}
	const bool pak = FS_CheckPakExtension( cls.download.name );
	unsigned int checksum = 0;
	if( !CL_TemporaryFileChecksum( pak, &checksum ) )
		return;
	if( checksum != cls.download.checksum ) {
		Com_Printf( "Downloaded file has wrong checksum. Removing: %u %u %s\n", cls.download.checksum, checksum,
			cls.download.tempname );
		CL_RemoveTemporaryFile();
		return;
	}
	// the temporary file's name without ".tmp": the file stays in the download folder
	const size_t length = strlen( cls.download.tempname ) - strlen( ".tmp" );
	char *installed = (char *)Mem_TempMalloc( length + 1 );
	memcpy( installed, cls.download.tempname, length );
	installed[length] = '\0';
	const bool moved = FS_MoveBaseFile( cls.download.tempname, installed );
	Mem_Free( installed );
	if( !moved ) {
		Com_Printf( "Failed to rename the downloaded file\n" );
		return;
	}
	// a new pack or map joins the search paths and the map list
	if( pak || CL_EndsWithBsp( cls.download.name ) )
		ML_Update();
	cls.download.success_count++;
	cls.download.timeout = 0;
}
