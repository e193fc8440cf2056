// A dedicated server's automatic update from the update service, and the operator's pack
// download from a web address. Both block the server while they run. What the service sends
// is outside input: names are checked, and a file takes its place only once it is whole.
#include <cerrno>
#include <strings.h>

#include "server/server.h"
#include "qcommon/net/http.h"
#include "unix/sys_platform.h"

// Thirty minutes in milliseconds, counted from svc.lastActivity by SV_CheckAutoUpdate.
constexpr unsigned AUTOUPDATE_IDLE_MSEC = 1800000;
constexpr int WEB_TIMEOUT_SECONDS = 1800;
constexpr int WEB_CONNECT_TIMEOUT_SECONDS = 60;
constexpr const char *FILELIST_NAME = "filelist.txt";
// One limit serves twice: it caps the transfer of the list and is checked again before
// SV_ReadFileList allocates memory for it.
constexpr size_t MAX_FILELIST_BYTES = 1024 * 1024;
// Far above any real pack; a transfer past it fails instead of filling the disk.
constexpr int64_t MAX_DOWNLOAD_PACK_BYTES = 1024ll * 1024 * 1024;
// The three list limits count characters without the terminator, so the buffers that use them add
// 1.
constexpr size_t MAX_LIST_VERSION_CHARS = 63;
constexpr size_t MAX_LIST_CHECKSUM_CHARS = 31;
constexpr size_t MAX_LIST_PATH_CHARS = 63;
constexpr float PROGRAM_VERSION = 1.0f;

cvar_t *sv_autoUpdateUrl;

// Last percentage printed. SV_WebDownloadProgress gets only a fraction, so what it has already
// shown must live outside it.
static int webDownloadPercentPrint;
static bool webDownloadPercentStarted;

static void SV_UpdatePrint( bool silent, const char *format, ... ) Q_PRINTF_FMT( 2, 3 );
static void SV_UpdatePrint( bool silent, const char *format, ... ) {
	// A silent message is still printed while sv_developer is set, so quiet update failures can be
	// traced.
	if( silent && !sv_developer->integer )
		return;
	char text[MAX_PRINTMSG];
	va_list args;
	va_start( args, format );
	Q_vsnprintfz( text, sizeof( text ), format, args );
	va_end( args );
	// The finished text goes through "%s" so that a percent sign in a file name is not read as a
	// format a second time.
	Com_Printf( "%s", text );
}

// Formats into dst; false when the text does not fit (a cut name would name another file).
static bool SV_FormatFits( char *dst, size_t size, const char *format, ... ) Q_PRINTF_FMT( 3, 4 );
static bool SV_FormatFits( char *dst, size_t size, const char *format, ... ) {
	va_list args;
	va_start( args, format );
	const int n = vsnprintf( dst, size, format, args );
	va_end( args );
	// vsnprintf returns the length the whole text needs, without the terminator. With size 8, a
	// text of 7 characters fits, while one of 8 returns 8 and is refused. The emptied dst keeps a
	// cut name from being used by mistake.
	if( n < 0 || (size_t)n >= size ) {
		dst[0] = '\0';
		return false;
	}
	return true;
}

int SV_WebDownloadProgress( float fraction ) {
	if( !webDownloadPercentStarted ) {
		Com_Printf( "Download progress:" );
		webDownloadPercentStarted = true;
	}
	// NaN or infinity must not reach the cast below, as converting either to int is undefined.
	if( !std::isfinite( fraction ) )
		return 0;
	const int percent = (int)( fraction * 100.0f );
	// Prints only after a gain of at least 5 points on the last printed value. From 0, a report of
	// 3 is skipped, 7 is printed, and the next one printed is 12 or higher.
	if( percent - webDownloadPercentPrint >= 5 ) {
		Com_Printf( " %i%c", percent, '%' );
		webDownloadPercentPrint = percent;
	}
	return 0;
}

// What the update and the pack download fetch from: a web address, nothing else curl speaks.
static bool SV_IsWebUrl( const char *url ) {
	return !strncasecmp( url, "http://", 7 ) || !strncasecmp( url, "https://", 8 );
}

// Runs one blocking transfer of at most maxBytes into an absolute path, resuming what an
// earlier attempt left.
static bool SV_WebGet( const char *url, const char *path, int64_t maxBytes ) {
	FS_CreateAbsolutePath( path );
	// Web_Get takes no size argument, so the limit has to be set before the transfer starts.
	Web_SetMaxFileSize( maxBytes );
	return Web_Get( url, NULL, path, 1, WEB_TIMEOUT_SECONDS, WEB_CONNECT_TIMEOUT_SECONDS,
		SV_WebDownloadProgress, false );
}

// The checksum the update service states for a file, checked before the file replaces anything.
static unsigned SV_DownloadedChecksum( const char *tempname, const char *temppath, bool pak ) {
	if( !pak )
		return FS_ChecksumAbsoluteFile( temppath );
	unsigned checksum = 0;
	// An invalid pack yields 0. The caller compares only against a non-zero expected checksum, so
	// 0 always counts as a mismatch there.
	return FS_IsPakValid( tempname, &checksum ) ? checksum : 0;
}

// Moves the temporary file into place, keeping one backup of what it replaces.
static bool SV_PlaceDownload( const char *tempname, const char *filename, bool overwrite, bool silent ) {
	// The plain move is tried first, and the backup steps below run only once it has failed.
	if( FS_MoveBaseFile( tempname, filename ) )
		return true;
	if( !overwrite ) {
		SV_UpdatePrint( silent, "Failed to rename temporary file.\n" );
		return false;
	}
	// A negative length means there is no loadable file at the destination to back up, so the move
	// is simply tried once more.
	if( FS_LoadBaseFile( filename, NULL, NULL, 0 ) < 0 )
		return FS_MoveBaseFile( tempname, filename );

	char backup[MAX_QPATH * 2];
	Q_snprintfz( backup, sizeof( backup ), "%s.bak", filename );
	// The previous backup goes first to free its name, so only one older copy is ever kept.
	FS_RemoveBaseFile( backup );
	if( !FS_MoveBaseFile( filename, backup ) ) {
		SV_UpdatePrint( silent, "Failed to backup destination file.\n" );
		return false;
	}
	// The old file is already set aside here. If this move fails too, the backup is moved back, so
	// the old content remains under one of the two names.
	if( FS_MoveBaseFile( tempname, filename ) )
		return true;
	if( FS_MoveBaseFile( backup, filename ) )
		SV_UpdatePrint( silent, "Failed to rename temporary file, restoring from backup.\n" );
	else
		SV_UpdatePrint( silent, "Failed to rename temporary file and restore from backup.\n" );
	return false;
}

// Module files never come from the web: whatever lands in the write folder could be loaded.
static bool SV_IsModuleFile( const char *filename ) {
	// The extension is compared with its dot and without regard to case, so "game.SO" is refused
	// too.
	const char *ext = COM_FileExtension( filename );
	return ext && !strcasecmp( ext, ".so" );
}

static bool SV_HasExtension( const char *filename ) {
	const char *ext = COM_FileExtension( filename );
	return ext && ext[0];
}

// expectedChecksum 0: the answer stated none.
static bool SV_WebDownloadChecked( const char *baseUrl, const char *filename, bool overwrite, bool silent,
	unsigned expectedChecksum, int64_t maxBytes ) {
	if( !baseUrl || !baseUrl[0] || !filename )
		return false;
	if( !strchr( baseUrl, '/' ) || !SV_IsWebUrl( baseUrl ) ) {
		SV_UpdatePrint( silent, "SV_WebDownload: Invalid URL\n" );
		return false;
	}
	// One leading slash is dropped so that the name counts as relative and the joined URL gets no
	// double slash.
	if( filename[0] == '/' )
		filename++;
	if( !COM_ValidateRelativeFilename( filename ) || SV_IsModuleFile( filename ) ) {
		SV_UpdatePrint( silent, "SV_WebDownload: Invalid filename\n" );
		return false;
	}
	if( !SV_HasExtension( filename ) ) {
		SV_UpdatePrint( silent, "SV_WebDownload: no file extension\n" );
		return false;
	}

	const size_t baseLen = strlen( baseUrl );
	char url[MAX_STRING_CHARS], tempname[MAX_QPATH * 2], temppath[MAX_STRING_CHARS];
	// Three names are built: the remote address, the temporary file relative to the base folder
	// for the FS calls, and the same file as an absolute path for the transfer. For "base/a.pk3"
	// the temporary name is "base/a.pk3.tmp". Reading baseUrl[baseLen - 1] relies on the check
	// above that baseUrl is not empty.
	if( !SV_FormatFits( url, sizeof( url ), "%s%s%s", baseUrl, baseUrl[baseLen - 1] == '/' ? "" : "/", filename )
		|| !SV_FormatFits( tempname, sizeof( tempname ), "%s.tmp", filename )
		|| !SV_FormatFits( temppath, sizeof( temppath ), "%s/%s", FS_WriteDirectory(), tempname ) ) {
		SV_UpdatePrint( silent, "SV_WebDownload: Invalid filename\n" );
		return false;
	}

	webDownloadPercentPrint = 0;
	webDownloadPercentStarted = false;
	const bool fetched = SV_WebGet( url, temppath, maxBytes );
	if( webDownloadPercentStarted )
		Com_Printf( "\n" );

	// The temporary file is left in place here, because SV_WebGet can resume from it on the next
	// attempt.
	if( !fetched ) {
		SV_UpdatePrint( silent, "Failed to download remote file.\n" );
		return false;
	}

	bool placed = false;
	// An expected checksum of 0 skips the comparison, and the file goes straight to
	// SV_PlaceDownload.
	if( expectedChecksum
		&& SV_DownloadedChecksum( tempname, temppath, FS_CheckPakExtension( filename ) ) != expectedChecksum )
		SV_UpdatePrint( silent, "Checksum mismatch for downloaded file %s\n", filename );
	else
		placed = SV_PlaceDownload( tempname, filename, overwrite, silent );
	if( placed )
		return true;

	// A complete file that was refused or could not be placed is removed, unlike a partial one, so
	// a later attempt starts afresh.
	SV_UpdatePrint( silent, "Removing temporary file: %s\n", temppath );
	FS_RemoveBaseFile( tempname );
	return false;
}

// Downloads without a checksum. The size limit follows the extension: 1 GiB for packs, 1 MiB for
// anything else, which covers the file list.
bool SV_WebDownload( const char *baseUrl, const char *filename, bool overwrite, bool silent ) {
	return SV_WebDownloadChecked( baseUrl, filename, overwrite, silent, 0,
		FS_CheckPakExtension( filename ) ? MAX_DOWNLOAD_PACK_BYTES : (int64_t)MAX_FILELIST_BYTES );
}

// Reads the fetched list whole and deletes it; null when there is none or it is empty.
static char *SV_ReadFileList( void ) {
	int file;
	const int length = FS_FOpenBaseFile( FILELIST_NAME, &file, FS_READ );
	if( !file ) {
		Com_Printf( "WARNING: Couldn't find %s\n", FILELIST_NAME );
		return NULL;
	}
	if( length <= 0 || (size_t)length > MAX_FILELIST_BYTES ) {
		if( length > 0 )
			Com_Printf( "WARNING: %s is too large\n", FILELIST_NAME );
		// The list is closed before it is removed, and it is removed on this path as well, so a
		// bad list is not picked up by a later run.
		FS_FCloseFile( file );
		FS_RemoveBaseFile( FILELIST_NAME );
		return NULL;
	}
	// One byte extra holds the terminator. The caller owns the buffer and must release it with
	// Mem_Free.
	char *text = (char *)Mem_TempMalloc( (size_t)length + 1 );
	const int got = FS_Read( text, (size_t)length, file );
	// Terminates at the count really read, so a short read leaves no uninitialised bytes in the
	// text and a failed one gives an empty string.
	text[got > 0 ? got : 0] = '\0';
	FS_FCloseFile( file );
	FS_RemoveBaseFile( FILELIST_NAME );
	return text;
}

// A token that does not fit is refused rather than cut: a cut path names another file.
static bool SV_CopyListToken( char *dst, size_t size, const char *token ) {
	// size includes the terminator: a 64-byte path buffer takes tokens of up to 63 characters.
	if( strlen( token ) >= size )
		return false;
	Q_strncpyz( dst, token, size );
	return true;
}

static bool SV_ParseChecksum( const char *text, unsigned *checksum ) {
	// Only digits may pass. strtoull would also accept leading spaces and a sign, and would turn
	// "-1" into a huge value.
	if( !text[0] || strspn( text, "0123456789" ) != strlen( text ) )
		return false;
	// strtoull sets errno on overflow but never clears it, so an old error would otherwise be
	// taken for a bad checksum. 4294967295 is the largest value accepted.
	errno = 0;
	const unsigned long long value = strtoull( text, NULL, 10 );
	if( errno || value > 0xffffffffULL )
		return false;
	*checksum = (unsigned)value;
	return true;
}

// updated counts each listed file whose download was tried, failed ones included. Both counters
// being non-zero is what selects the "updated incompletely" wording in SV_ReportUpdate.
struct update_counts_t {
	int updated;
	int failed;
};

static void SV_PrintPurityWarning( const char *path ) {
	Com_Printf( "WARNING: Purity check failed for: %s\n", path );
	Com_Printf( "WARNING: This file has been locally modified. It is highly \n" );
	Com_Printf( "WARNING: recommended to restore the original file.\n" );
	Com_Printf( "WARNING: Reinstalling \"%s\" might be convenient.\n", APPLICATION );
}

// Handles one checksum and path pair from the list. The checks run from the name to the kind of
// file to the local copy, and each returns early, so the download is reached only by a pack that
// passed them all.
static void SV_UpdateListedFile( const char *checksumText, const char *path, bool checkOnly, update_counts_t *counts ) {
	unsigned remote;
	if( !COM_ValidateRelativeFilename( path ) || SV_IsModuleFile( path ) || !SV_ParseChecksum( checksumText, &remote ) ) {
		Com_Printf( "WARNING: Invalid filename %s\n", path );
		return;
	}

	// Only packs, directly in a game folder: anything else (scripts run at start-up, settings)
	// would let the service run commands on the server.
	if( !FS_CheckPakExtension( path ) || strchr( path, '/' ) != strrchr( path, '/' ) || !SV_IsInGameFolder( path ) ) {
		// First and last slash differ when the path has a subfolder: "base/maps/a.pk3" is turned
		// away here, while "base/a.pk3" has one slash and passes that test.
		Com_Printf( "WARNING: %s is not a pack in a game folder, not updated\n", path );
		return;
	}

	const unsigned local = FS_ChecksumBaseFile( path );
	char localText[16];
	Q_snprintfz( localText, sizeof( localText ), "%u", local );
	if( !strcmp( checksumText, localText ) )
		return;

	// A local pack with a non-zero checksum that differs from the list is reported but never
	// replaced. Only packs whose local checksum is 0 go on to be downloaded.
	if( FS_CheckPakExtension( path ) && local ) {
		SV_PrintPurityWarning( path );
		return;
	}
	// A check stops before any download, so it leaves both counters untouched.
	if( checkOnly ) {
		Com_Printf( "File update available : %s\n", path );
		return;
	}

	if( sv_developer->integer )
		Com_Printf( "Downloading update of %s (checksum %s local checksum %s)\n", path, checksumText, localText );
	else
		Com_Printf( "Updating %s\n", path );
	if( !SV_WebDownloadChecked( sv_autoUpdateUrl->string, path, true, true, remote, MAX_DOWNLOAD_PACK_BYTES ) ) {
		Com_Printf( "Failed to update %s\n", path );
		counts->failed++;
	}
	counts->updated++;
}

// Walks the list; returns the version token ("" when the list had none).
static void SV_UpdateFromList( const char *text, bool checkOnly, char *version, size_t versionSize,
	update_counts_t *counts ) {
	// Set first, so the caller finds an empty version on every early return.
	version[0] = '\0';
	const char *cursor = text;
	// The list is a version followed by pairs of checksum and path, such as: 1.1 12345 base/a.pk3
	// 678 base/b.pk3. An empty token ends it.
	const char *token = COM_ParseExt2( &cursor, true, true );
	if( !token[0] )
		return;
	if( !SV_CopyListToken( version, std::min( versionSize, MAX_LIST_VERSION_CHARS + 1 ), token ) ) {
		Com_Printf( "WARNING: Invalid version in %s\n", FILELIST_NAME );
		return;
	}

	for( ;; ) {
		char checksumText[MAX_LIST_CHECKSUM_CHARS + 1], path[MAX_LIST_PATH_CHARS + 1];
		token = COM_ParseExt2( &cursor, true, true );
		if( !token[0] )
			break;
		// A checksum that is too long is only remembered here. Its path must still be read before
		// the pair is skipped, or the next path would be taken for a checksum.
		const bool checksumFits = SV_CopyListToken( checksumText, sizeof( checksumText ), token );
		token = COM_ParseExt2( &cursor, true, true );
		if( !token[0] )
			break;
		if( token[0] == '/' )
			token++;
		if( !checksumFits || !SV_CopyListToken( path, sizeof( path ), token ) ) {
			Com_Printf( "WARNING: Invalid filename %s\n", token );
			continue;
		}
		SV_UpdateListedFile( checksumText, path, checkOnly, counts );
	}
}

static void SV_ReportUpdate( bool checkOnly, const char *version, const update_counts_t *counts ) {
	char ownVersion[16];
	Q_snprintfz( ownVersion, sizeof( ownVersion ), "%4.3f", PROGRAM_VERSION );
	// Versions are compared as decimal numbers: "1.05" is newer than "1.000", but "1.10" reads as
	// 1.1 and ranks below "1.9". An empty version never counts as newer.
	const bool newer = version[0] && atof( ownVersion ) < atof( version );

	if( newer ) {
		if( counts->updated )
			Com_Printf( counts->failed ? "This version of %s was updated incompletely\n"
				: "This version of %s was updated successfully\n\n", APPLICATION );
		// No download page exists for this system, so only the version is told.
		Com_Printf( "****** Version %s of %s is available. ******\n", version, APPLICATION );
	} else if( counts->updated ) {
		// A check reaches this point with nothing updated, so without a newer version it prints no
		// result line.
		Com_Printf( counts->failed ? "%s was updated incompletely\n" : "%s was updated successfully\n", APPLICATION );
	} else if( !checkOnly ) {
		if( counts->failed )
			Com_Printf( "At least one file failed to update\n" );
		else
			Com_Printf( "%s is up to date\n", APPLICATION );
	}
}

void SV_AutoUpdateFromWeb( bool checkOnly ) {
	if( !sv_dedicated->integer )
		return;
	const char *baseUrl = sv_autoUpdateUrl->string;
	if( !baseUrl[0] ) {
		Com_Printf( "Autoupdate: no update service set (sv_autoUpdateUrl is empty)\n" );
		return;
	}
	if( !SV_IsWebUrl( baseUrl ) ) {
		Com_Printf( "Autoupdate: sv_autoUpdateUrl must be an http or https address\n" );
		return;
	}

	if( !checkOnly )
		SV_UpdateActivity();
	Com_Printf( "\n" );
	Com_Printf( "========== Starting Auto Update ===========\n" );
	Com_Printf( "Checking for updates\n" );

	const bool fetched = SV_WebDownload( baseUrl, FILELIST_NAME, true, true );
	// The day is stored even when the fetch failed, so the automatic update waits for the next day
	// before trying again. A check does not use up the day.
	if( !checkOnly )
		Cvar_ForceSet( "sv_lastAutoUpdate", va( "%i", (int)Com_DaysSince1900() ) );

	char version[MAX_LIST_VERSION_CHARS + 1] = "";
	update_counts_t counts = {};
	if( !fetched ) {
		// Not reaching the service is a failure, never an "up to date".
		Com_Printf( "WARNING: Couldn't download %s from the update service\n", FILELIST_NAME );
		counts.failed++;
	} else {
		char *list = SV_ReadFileList();
		if( list ) {
			SV_UpdateFromList( list, checkOnly, version, sizeof( version ), &counts );
			Mem_Free( list );
		}
	}
	SV_ReportUpdate( checkOnly, version, &counts );

	Com_Printf( "========== Auto Update Finished ===========\n" );
	Com_Printf( "\n" );
	ML_Update();

	// A restart needs both newly noticed packs and a running server; otherwise no map command is
	// queued.
	if( ( FS_GetNotifications() & FS_NOTIFY_NEWPAKS ) && svs.initialized && sv.state != SERVERSTATE_OFF ) {
		Com_Printf( "The server will now restart...\n\n" );
		const char *map = svs.mapcmd[0] ? svs.mapcmd : sv_defaultmap->string;
		// The command is appended to the command buffer instead of being run here, so the map
		// changes only after this function has finished.
		Cbuf_ExecuteText( EXEC_APPEND, va( "map %s\n", map ) );
	}
}

void SV_CheckAutoUpdate( void ) {
	if( !sv_pure->integer && sv_autoUpdate->integer ) {
		Com_Printf( "WARNING: Autoupdate is not available for unpure servers.\n" );
		// Turning the setting off also keeps the warning above from repeating on each call.
		Cvar_ForceSet( "sv_autoUpdate", "0" );
	}
	if( !sv_autoUpdate->integer || !sv_dedicated->integer )
		return;

	// Without a service the update stays off; say so once.
	static bool saidNoService;
	if( !sv_autoUpdateUrl->string[0] ) {
		if( !saidNoService )
			Com_Printf( "Autoupdate: no update service set (sv_autoUpdateUrl is empty)\n" );
		saidNoService = true;
		return;
	}

	// Both conditions must hold: half an hour without activity, and a day number above the stored
	// one. With 45000 stored, nothing happens on day 45000, and the update may run from day 45001.
	if( svc.lastActivity + AUTOUPDATE_IDLE_MSEC <= Sys_Milliseconds()
		&& (unsigned)sv_lastAutoUpdate->integer < Com_DaysSince1900() )
		SV_AutoUpdateFromWeb( false );
}

// The operator's commands need a pure server too, but ignore sv_autoUpdate, the idle time and the
// stored day.
static void SV_AutoUpdateCommand( bool checkOnly ) {
	if( !sv_pure->integer ) {
		Com_Printf( "Autoupdate is only available for pure servers\n" );
		return;
	}
	SV_AutoUpdateFromWeb( checkOnly );
}

void SV_AutoUpdate_f( void ) {
	SV_AutoUpdateCommand( false );
}

void SV_AutoUpdateCheck_f( void ) {
	SV_AutoUpdateCommand( true );
}

void SV_Download_f( void ) {
	if( Cmd_Argc() != 2 ) {
		Com_Printf( "Usage: %s <url>\n", Cmd_Argv( 0 ) );
		Com_Printf( "Downloads .pk3 or .pak from URL to gamedir and adds it to the server\n" );
		Com_Printf( "Note, server will not function properly while downloading\n" );
		return;
	}

	char url[MAX_STRING_CHARS];
	// Any scheme counts as present here, so an ftp address is not given an http prefix and is
	// refused by the SV_IsWebUrl check below.
	if( Com_GlobMatch( "*://*", Cmd_Argv( 1 ), false ) )
		Q_strncpyz( url, Cmd_Argv( 1 ), sizeof( url ) );
	else
		Q_snprintfz( url, sizeof( url ), "http://%s", Cmd_Argv( 1 ) );

	const char *slash = strrchr( url, '/' );
	if( !SV_IsWebUrl( url ) ) {
		Com_Printf( "%s: only http and https addresses are supported\n", Cmd_Argv( 0 ) );
		return;
	}
	if( !slash ) {
		Com_Printf( "%s: invalid URL\n", Cmd_Argv( 0 ) );
		return;
	}
	// The last part of the address becomes the file name. A bare host name yields the host itself,
	// which then fails the pack extension check unless it happens to end like a pack.
	const char *filename = slash + 1;

	char destination[MAX_QPATH], tempname[MAX_QPATH];
	// An address ending in a slash gives an empty name and is refused. The temporary name has the
	// same size limit as the destination, so the destination must leave room for the four
	// characters of ".tmp".
	if( !filename[0] || !COM_ValidateRelativeFilename( filename )
		|| !SV_FormatFits( destination, sizeof( destination ), "%s/%s", FS_GameDirectory(), filename )
		|| !SV_FormatFits( tempname, sizeof( tempname ), "%s.tmp", destination )
		|| !FS_CheckPakExtension( destination ) ) {
		Com_Printf( "Missing or invalid archive extension. Only download of pack files is supported\n" );
		return;
	}

	Com_Printf( "download url: %s\n", url );
	webDownloadPercentPrint = 0;
	char temppath[MAX_STRING_CHARS];
	Q_snprintfz( temppath, sizeof( temppath ), "%s/%s", FS_WriteDirectory(), tempname );
	if( !SV_WebGet( url, temppath, MAX_DOWNLOAD_PACK_BYTES ) ) {
		Com_Printf( "Server web download failed\n" );
		return;
	}

	// No checksum is known for an operator's download, and no backup is made: the file is moved
	// once, without the fallback steps of SV_PlaceDownload.
	if( FS_MoveBaseFile( tempname, destination ) ) {
		Com_Printf( "Download successful\n" );
		ML_Update();
	} else {
		Com_Printf( "Couldn't rename the downloaded file. Download failed\n" );
	}
}
