// The server's answer to a download request, "initdownload": every refusal of what the client
// will not take, then the start of the transfer over the game channel or from a web mirror.
#include "client/download/cl_download_local.h"

#include <strings.h>

#include <cstdlib>

// What the server offered; the name and the address are the server's text.
struct cl_download_offer_t {
	const char *name;
	int size;
	unsigned int checksum;
	bool fromServer;
	const char *url;     // empty when no usable web address came with it
};

// Prints the refusal (a format with the offered name or none) and ends the request.
static void CL_RefuseDownload( const char *format, const char *name ) {
	Com_Printf( format, name );
	CL_DownloadDone();
}

// The offered name must lie directly in the current or the base game folder; the game folder
// of a pack is where it must land to be found.
static bool CL_OfferInGameFolder( const char *name ) {
	const char *folders[] = { FS_GameDirectory(), FS_BaseGameDirectory() };
	for( const char *folder : folders ) {
		const size_t len = folder ? strlen( folder ) : 0;
		if( len && !strncmp( name, folder, len ) && name[len] == '/' )
			return true;
	}
	return false;
}

// The checks on what the offer says of itself; true when it may be taken.
static bool CL_CheckOfferHeader( const cl_download_offer_t &offer ) {
	if( !offer.fromServer && !offer.url[0] ) {
		CL_RefuseDownload( "Neither server or web download provided by the server\n", nullptr );
		return false;
	}
	if( offer.size <= 0 ) {
		CL_RefuseDownload( "Server gave invalid size, not downloading\n", nullptr );
		return false;
	}
	if( offer.size > cl_download_maxsize->integer ) {
		Com_Printf( "Not downloading %s: %i bytes, more than cl_download_maxsize (%i)\n", offer.name, offer.size,
			cl_download_maxsize->integer );
		CL_DownloadDone();
		return false;
	}
	if( !offer.checksum ) {
		CL_RefuseDownload( "Server didn't provide checksum, not downloading\n", nullptr );
		return false;
	}
	if( !CL_ValidDownloadName( offer.name ) ) {
		CL_RefuseDownload( "Not downloading, invalid filename: %s\n", offer.name );
		return false;
	}
	if( const char *reason = CL_ForbiddenDownload( offer.name ) ) {
		Com_Printf( "Not downloading %s: %s\n", offer.name, reason );
		CL_DownloadDone();
		return false;
	}
	if( !cl_downloads_from_web->integer && !offer.fromServer ) {
		CL_RefuseDownload( "Not downloading, server only provided web download\n", nullptr );
		return false;
	}
	return true;
}

// The checks that the offer is for the file asked, in a place it may go; true when it may be taken.
static bool CL_CheckOfferName( const cl_download_offer_t &offer ) {
	const bool pak = FS_CheckPakExtension( offer.name );
	if( pak && !cls.download.requestpak ) {
		CL_RefuseDownload( "Got a pak file when requesting normal one, not downloading\n", nullptr );
		return false;
	}
	if( !pak && cls.download.requestpak ) {
		CL_RefuseDownload( "Got a non pak file when requesting pak, not downloading\n", nullptr );
		return false;
	}
	const char *slash = strchr( offer.name, '/' );
	if( !slash ) {
		CL_RefuseDownload( "Refusing to download file with no gamedir: %s\n", offer.name );
		return false;
	}
	if( !CL_OfferInGameFolder( offer.name ) ) {
		CL_RefuseDownload( "Can't download, invalid game directory: %s\n", offer.name );
		return false;
	}

	if( !pak ) {
		if( strcmp( slash + 1, cls.download.requestname ) ) {
			CL_RefuseDownload( "Can't download, got different file than requested: %s\n", offer.name );
			return false;
		}
		return true;
	}
	if( strchr( slash + 1, '/' ) ) {
		CL_RefuseDownload( "Refusing to download pack file to subdirectory: %s\n", offer.name );
		return false;
	}
	// A pack asked for by name must be that pack; one that holds an asked file is checked for it
	// once it is here.
	if( FS_CheckPakExtension( cls.download.requestname ) && strcasecmp( offer.name, cls.download.requestname ) ) {
		CL_RefuseDownload( "Can't download, got different file than requested: %s\n", offer.name );
		return false;
	}
	if( CL_IsModulePak( offer.name ) && !CL_CanDownloadModules() )
		return false;
	if( CL_DownloadFileExists( offer.name ) ) {
		CL_RemoveUnfinishedDownload( offer.name );
		CL_RefuseDownload( "Can't download, file already exists: %s\n", offer.name );
		return false;
	}
	return true;
}

static bool CL_AlreadyTried( const char *name ) {
	for( const cl_download_list_t *entry = cls.download.list; entry; entry = entry->next ) {
		if( !strcasecmp( entry->filename, name ) )
			return true;
	}
	return false;
}

static void CL_RememberTried( const char *name ) {
	cl_download_list_t *entry = (cl_download_list_t *)Mem_ZoneMalloc( sizeof( *entry ) );
	entry->filename = ZoneCopyString( name );
	entry->next = cls.download.list;
	cls.download.list = entry;
}

static void CL_SetUpTransfer( const cl_download_offer_t &offer ) {
	cls.download.name = ZoneCopyString( offer.name );
	// below the download folder, which marks what lies there as downloaded: data only
	const size_t size = sizeof( FS_DOWNLOAD_DIRECTORY ) + strlen( offer.name ) + sizeof( ".tmp" );
	cls.download.tempname = (char *)Mem_ZoneMalloc( size );
	Q_snprintfz( cls.download.tempname, size, "%s/%s.tmp", FS_DOWNLOAD_DIRECTORY, offer.name );
	cls.download.web = false;
	cls.download.cancelled = false;
	cls.download.pending_disconnect = false;
	cls.download.size = offer.size;
	cls.download.checksum = offer.checksum;
	cls.download.percent = 0;
	cls.download.timeout = 0;
	cls.download.retries = 0;
	cls.download.timestart = CL_Milliseconds();
	cls.download.offset = 0;
	cls.download.baseoffset = 0;
	cls.download.pending_reconnect = false;
	Cvar_ForceSet( "cl_download_name", COM_FileBase( offer.name ) );
	Cvar_ForceSet( "cl_download_percent", "0" );
	if( cls.download.requestnext )
		CL_RememberTried( offer.name );
}

// Opens the temporary file for appending: what an interrupted transfer left is kept, unless it
// is longer than the whole file can be.
static bool CL_OpenTemporaryFile( void ) {
	int length = FS_FOpenBaseFile( cls.download.tempname, &cls.download.filenum, FS_APPEND );
	if( cls.download.filenum && length > cls.download.size ) {
		Com_Printf( "Removing %s: longer than the file it should become\n", cls.download.tempname );
		FS_FCloseFile( cls.download.filenum );
		cls.download.filenum = 0;
		FS_RemoveBaseFile( cls.download.tempname );
		length = FS_FOpenBaseFile( cls.download.tempname, &cls.download.filenum, FS_APPEND );
	}
	if( !cls.download.filenum || length < 0 ) {
		if( cls.download.filenum )
			FS_FCloseFile( cls.download.filenum );
		cls.download.filenum = 0;
		return false;
	}
	cls.download.offset = length;
	cls.download.baseoffset = length;
	return true;
}

static void CL_StartServerTransfer( void ) {
	cls.download.web = false;
	cls.download.timeout = CL_Milliseconds() + CL_DOWNLOAD_CHUNK_MSEC;
	cls.download.retries = 0;
	CL_QueueNextDownload( cls.download.offset );
}

// A temporary file that is already whole needs no web transfer, only the checks.
static void CL_FinishWholeTemporaryFile( void ) {
	Com_Printf( "Download complete: %s\n", cls.download.name );
	CL_DownloadComplete();
	CL_StopServerDownload();
	CL_DownloadDone();
}

static void CL_StartTransfer( const cl_download_offer_t &offer ) {
	CL_SetUpTransfer( offer );
	const bool web = cl_downloads_from_web->integer && offer.url[0];
	if( web )
		Com_Printf( "Web download: %s from %s/%s\n", cls.download.tempname, offer.url, offer.name );
	else
		Com_Printf( "Server download: %s\n", cls.download.tempname );

	if( !CL_OpenTemporaryFile() ) {
		Com_Printf( "Can't download, couldn't open %s for writing\n", cls.download.tempname );
		CL_FreeDownloadString( cls.download.name );
		CL_FreeDownloadString( cls.download.tempname );
		CL_DownloadDone();
		return;
	}
	if( !web ) {
		CL_StartServerTransfer();
		return;
	}
	if( cls.download.offset == cls.download.size ) {
		CL_FinishWholeTemporaryFile();
		return;
	}
	if( CL_StartWebDownload( offer.url ) )
		return;
	if( offer.fromServer ) {
		Com_Printf( "Web download of %s did not start, the server sends it instead\n", offer.name );
		CL_StartServerTransfer();
		return;
	}
	Com_Printf( "Web download of %s did not start\n", offer.name );
	CL_StopServerDownload();
	CL_DownloadDone();
}

void CL_InitDownload_f( void ) {
	if( cls.demo.playing )
		return;
	if( !cls.download.requestname ) {
		Com_Printf( "Got init download message without request\n" );
		return;
	}
	if( cls.download.filenum || cls.download.web ) {
		Com_Printf( "Got init download message while already downloading\n" );
		return;
	}

	cl_download_offer_t offer;
	offer.name = Cmd_Argv( 1 );
	offer.size = atoi( Cmd_Argv( 2 ) );
	offer.checksum = (unsigned int)strtoul( Cmd_Argv( 3 ), nullptr, 10 );
	offer.fromServer = atoi( Cmd_Argv( 4 ) ) != 0;
	offer.url = Cmd_Argv( 5 );
	if( offer.size == -1 ) {
		CL_RefuseDownload( "Server refused download request: %s\n", offer.url );
		return;
	}
	if( offer.url[0] && !CL_WebDownloadAllowed( offer.url ) )
		offer.url = "";

	if( !CL_CheckOfferHeader( offer ) || !CL_CheckOfferName( offer ) )
		return;
	if( cls.download.requestnext && CL_AlreadyTried( offer.name ) ) {
		CL_RefuseDownload( "Skipping, already tried downloading: %s\n", offer.name );
		return;
	}
	if( !CL_DownloadFitsTotal( offer.name, offer.size ) ) {
		CL_DownloadDone();
		return;
	}
	CL_StartTransfer( offer );
}
