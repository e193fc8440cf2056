// A download's life apart from its transfer: the request, the rules for names, the end of a
// transfer and of a request, and the commands "downloadstatus" and "downloadcancel".
#include "client/download/cl_download_local.h"

#include <strings.h>

// The name is later placed between double quotes in the "download" and "nextdl" commands, so a
// quote inside it would end the argument early. The unsigned cast lets bytes from 0x80 up through,
// which a signed char would make negative and refuse as control characters.
bool CL_ValidDownloadName( const char *name ) {
	if( !name || !name[0] || !COM_ValidateRelativeFilename( name ) )
		return false;
	for( const char *p = name; *p; p++ ) {
		if( *p == '"' || (unsigned char)*p < ' ' )
			return false;
	}
	return true;
}

static bool CL_EndsWith( const char *name, const char *tail ) {
	const size_t len = strlen( name ), taillen = strlen( tail );
	// The length test comes first, since a tail longer than the name would put the pointer before
	// its start. Case is ignored: "autoexec.CFG" ends with ".cfg".
	return len >= taillen && !strcasecmp( name + len - taillen, tail );
}

// A script would run with the player's rights at the next start; a module is native code; the
// rest of what steers the program is taken only from the player's own files (FS_NeverDownloaded).
const char *CL_ForbiddenDownload( const char *name ) {
	if( CL_EndsWith( name, ".cfg" ) )
		return "configuration scripts are never downloaded";
	if( CL_EndsWith( name, LIB_SUFFIX ) )
		return "modules are never downloaded";
	if( FS_BaseFileNeverDownloaded( name ) )
		return "scripts, modules, fonts, interface media and settings are never downloaded";
	return nullptr;
}

bool CL_IsModulePak( const char *name ) {
	// Only the first seven letters of the base name count, in any case, so a pak called
	// "Modules_extra" is a module pak too.
	return FS_CheckPakExtension( name ) && !strncasecmp( COM_FileBase( name ), "modules", 7 );
}

bool CL_CanDownloadModules( void ) {
	// A refusal here is an ERR_DROP error rather than a false result.
	if( !cl_download_allow_modules->integer )
		Com_Error( ERR_DROP, "Downloading of modules disabled." );
	return true;
}

// Only -1 means absent, so an empty file counts as existing. No handle is asked for, and so there
// is none to close.
bool CL_DownloadFileExists( const char *name ) {
	if( FS_CheckPakExtension( name ) )
		return FS_FOpenBaseFile( name, nullptr, FS_READ ) != -1;
	return FS_FOpenFile( name, nullptr, FS_READ ) != -1;
}

// Every check runs before cls.download is touched, so a refused request leaves no state to undo.
// The name check goes first because it also turns away null, which the later checks would
// dereference.
bool CL_DownloadRequest( const char *filename, bool requestpak ) {
	if( cls.download.requestname ) {
		Com_Printf( "Can't download: %s. Download already in progress.\n", filename );
		return false;
	}
	if( !CL_ValidDownloadName( filename ) ) {
		Com_Printf( "Can't download: %s. Invalid filename.\n", filename ? filename : "" );
		return false;
	}
	if( const char *reason = CL_ForbiddenDownload( filename ) ) {
		Com_Printf( "Can't download: %s. Refused: %s.\n", filename, reason );
		return false;
	}
	if( CL_DownloadFileExists( filename ) ) {
		Com_Printf( "Can't download: %s. File already exists.\n", filename );
		return false;
	}
	if( CL_IsModulePak( filename ) && !CL_CanDownloadModules() )
		return false;
	if( cls.socket && cls.socket->type == SOCKET_LOOPBACK ) {
		Com_DPrintf( "Can't download: %s. Loopback server.\n", filename );
		return false;
	}

	Com_Printf( "Asking to download: %s\n", filename );
	cls.download.requestpak = requestpak;
	// From here until CL_DownloadDone, a set requestname marks the one request in progress and
	// blocks others.
	cls.download.requestname = ZoneCopyString( filename );
	cls.download.timeout = CL_Milliseconds() + CL_DOWNLOAD_REQUEST_MSEC;
	CL_AddReliableCommand( va( "download %i \"%s\"", requestpak ? 1 : 0, filename ) );
	return true;
}

// Reads cls.download.name, so it must be called before CL_StopServerDownload frees that string.
void CL_QueueNextDownload( int offset ) {
	CL_AddReliableCommand( va( "nextdl \"%s\" %i", cls.download.name, offset ) );
}

void CL_UpdateDownloadPercent( void ) {
	// An unknown or zero size gives 0 instead of a division by zero. With offset 512 of size 2048
	// the fraction is 0.25 and the cvar reads "25.0".
	double percent = cls.download.size > 0 ? (double)cls.download.offset / (double)cls.download.size : 0.0;
	if( percent < 0.0 )
		percent = 0.0;
	else if( percent > 1.0 )
		percent = 1.0;
	cls.download.percent = percent;
	Cvar_ForceSet( "cl_download_percent", va( "%.1f", percent * 100.0 ) );
}

void CL_StopServerDownload( void ) {
	if( cls.download.filenum ) {
		FS_FCloseFile( cls.download.filenum );
		cls.download.filenum = 0;
	}
	// The temporary file is removed only after a cancel, and after its handle was closed above.
	// Any other stop leaves it on disk.
	if( cls.download.cancelled && cls.download.tempname )
		FS_RemoveBaseFile( cls.download.tempname );
	CL_FreeDownloadString( cls.download.name );
	CL_FreeDownloadString( cls.download.tempname );
	cls.download.offset = 0;
	cls.download.size = 0;
	cls.download.percent = 0;
	cls.download.timeout = 0;
	cls.download.retries = 0;
	cls.download.web = false;
	Cvar_ForceSet( "cl_download_name", "" );
	Cvar_ForceSet( "cl_download_percent", "0" );
}

// Ends the request, where CL_StopServerDownload ends only the transfer. The chain flag is copied
// first because the reset clears it.
void CL_DownloadDone( void ) {
	const bool chain = cls.download.requestnext;
	CL_FreeDownloadString( cls.download.requestname );
	cls.download.requestnext = false;
	cls.download.requestpak = false;
	cls.download.timeout = 0;
	cls.download.timestart = 0;
	cls.download.baseoffset = 0;
	cls.download.offset = 0;
	cls.download.web = false;
	if( cls.download.filenum ) {
		FS_FCloseFile( cls.download.filenum );
		cls.download.filenum = 0;
	}
	cls.download.cancelled = false;

	// A pending reconnect wins over the chain: the remaining list is dropped. The flag is cleared
	// before reconnecting so that a later call does not reconnect again.
	if( cls.download.pending_reconnect ) {
		cls.download.pending_reconnect = false;
		CL_FreeDownloadList();
		CL_ServerReconnect_f();
		return;
	}
	if( chain && cls.state > CLSTATE_DISCONNECTED )
		CL_RequestNextDownload();
}

void CL_FreeDownloadList( void ) {
	while( cl_download_list_t *entry = cls.download.list ) {
		// The head moves on before the entry is freed, as its next pointer is gone afterwards.
		cls.download.list = entry->next;
		Mem_Free( entry->filename );
		Mem_Free( entry );
	}
}

void CL_DownloadStatus_f( void ) {
	if( !cls.download.requestname ) {
		Com_Printf( "No download active\n" );
		return;
	}
	if( !cls.download.name ) {
		Com_Printf( "%s: Requesting\n", COM_FileBase( cls.download.requestname ) );
		return;
	}
	Com_Printf( "%s: %s download %3.2f%c done\n", COM_FileBase( cls.download.name ),
		cls.download.web ? "Web" : "Server", cls.download.percent * 100.0, '%' );
}

void CL_DownloadCancel_f( void ) {
	if( !cls.download.requestname ) {
		Com_Printf( "No download active\n" );
		return;
	}
	// With no name yet, no transfer has begun, so only the request has to be ended.
	if( !cls.download.name ) {
		CL_DownloadDone();
		Com_Printf( "Canceled download request\n" );
		return;
	}
	Com_Printf( "Canceled download of %s\n", cls.download.name );
	// Must be set before the transfer is stopped, as it decides whether the temporary file is
	// removed.
	cls.download.cancelled = true;
	if( cls.download.web )
		return;   // the transfer ends in its callbacks, which remove the file
	// The order matters: the give-up message needs the name, stopping frees it, and
	// CL_DownloadDone comes last because it may already request the next file.
	CL_QueueNextDownload( CL_NEXTDL_GIVEUP );
	CL_StopServerDownload();
	CL_DownloadDone();
}
