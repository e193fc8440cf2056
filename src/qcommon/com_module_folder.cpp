// The run's folder of module copies, "tempmodules<N>" in the write folder's game folder: an owner
// record in it names the process, so that a start removes the folders of runs that ended without
// their shutdown (a crash, a kill, an exit inside a library) and only those.
#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "qcommon/qcommon.h"
#include "unix/sys_fs.h"

constexpr const char *MODULE_FOLDER_PREFIX = "tempmodules";
constexpr const char *MODULE_FOLDER_OWNER = "owner";
constexpr int MODULE_FOLDER_NUMBERS = 9999;      // folders tempmodules1 .. tempmodules9999
constexpr int MODULE_FOLDER_TRIES = 16;
// A folder without an owner record is another run's only while it is this young: the record is
// written just after the folder is made.
constexpr time_t MODULE_FOLDER_UNCLAIMED_SECONDS = 60;
constexpr int MAX_MODULE_COPIES = 8;
constexpr size_t MODULE_PATH_SIZE = MAX_QPATH * 16;

// Kept outside the pools, so that an exit that skips the shutdown can still remove the copies.
static int folder_number;                       // 0 until chosen
static char folder_path[MODULE_PATH_SIZE];
static char owner_path[MODULE_PATH_SIZE];
static char copy_paths[MAX_MODULE_COPIES][MODULE_PATH_SIZE];
static bool exit_hook_set;

static bool Com_ModuleFolderPath( char *out, size_t size, int number, const char *file ) {
	const int n = file ? snprintf( out, size, "%s/%s/%s%i/%s", FS_WriteDirectory(), FS_GameDirectory(),
		MODULE_FOLDER_PREFIX, number, file )
		: snprintf( out, size, "%s/%s/%s%i", FS_WriteDirectory(), FS_GameDirectory(), MODULE_FOLDER_PREFIX, number );
	if( n < 0 || (size_t)n >= size )
		return false;
	COM_SanitizeFilePath( out );
	return true;
}

// The process id in a folder's owner record; 0 when it has none (or none that reads as one).
static int Com_ModuleFolderOwner( const char *folder ) {
	char path[MODULE_PATH_SIZE];
	if( (size_t)snprintf( path, sizeof( path ), "%s/%s", folder, MODULE_FOLDER_OWNER ) >= sizeof( path ) )
		return 0;
	int file;
	const int length = FS_FOpenAbsoluteFile( path, &file, FS_READ );
	if( length < 0 )
		return 0;
	char text[32] = { 0 };
	if( length > 0 && length < (int)sizeof( text ) )
		FS_Read( text, (size_t)length, file );
	FS_FCloseFile( file );
	char *end;
	const long pid = strtol( text, &end, 10 );
	return pid > 0 && pid <= 0x7fffffff && ( *end == '\n' || *end == '\0' ) && end != text ? (int)pid : 0;
}

static bool Com_ModuleFolderIsStale( const char *folder ) {
	const int owner = Com_ModuleFolderOwner( folder );
	if( !owner ) {
		const time_t made = Sys_FS_FileMTime( folder );
		return made != (time_t)-1 && time( nullptr ) - made > MODULE_FOLDER_UNCLAIMED_SECONDS;
	}
	// at start this run has made no folder: one that names our id is from an earlier process
	return owner == Sys_ProcessId() || !Sys_ProcessExists( owner );
}

// "tempmodules" and a number: anything else in the game folder is not ours to remove.
static bool Com_IsModuleFolderName( const char *name ) {
	const size_t prefix = strlen( MODULE_FOLDER_PREFIX );
	if( strncmp( name, MODULE_FOLDER_PREFIX, prefix ) || !name[prefix] || strlen( name + prefix ) > 4 )
		return false;
	for( const char *c = name + prefix; *c; c++ ) {
		if( *c < '0' || *c > '9' )
			return false;
	}
	return true;
}

// The plain files of the folder (module copies and the owner record), then the folder itself.
static void Com_RemoveModuleFolder( const char *folder ) {
	char pattern[MODULE_PATH_SIZE];
	if( (size_t)snprintf( pattern, sizeof( pattern ), "%s/*", folder ) >= sizeof( pattern ) )
		return;
	int count = 0;
	if( char **files = FS_ListFiles( pattern, &count, 0, FS_ATTR_DIRECTORY ) ) {
		for( int i = 0; i < count; i++ ) {
			FS_RemoveAbsoluteFile( files[i] );
			Mem_Free( files[i] );
		}
		Mem_Free( files );
	}
	FS_RemoveAbsoluteDirectory( folder );
}

void Com_RemoveStaleModuleFolders( void ) {
	char pattern[MODULE_PATH_SIZE];
	if( (size_t)snprintf( pattern, sizeof( pattern ), "%s/%s/%s*", FS_WriteDirectory(), FS_GameDirectory(),
		MODULE_FOLDER_PREFIX ) >= sizeof( pattern ) )
		return;
	int count = 0;
	char **folders = FS_ListFiles( pattern, &count, FS_ATTR_DIRECTORY, 0 );
	if( !folders )
		return;
	for( int i = 0; i < count; i++ ) {
		const char *slash = strrchr( folders[i], '/' );
		if( slash && Com_IsModuleFolderName( slash + 1 ) && Com_ModuleFolderIsStale( folders[i] ) ) {
			Com_RemoveModuleFolder( folders[i] );
			Com_Printf( "Removed the module copies of an ended run: %s\n", folders[i] );
		}
		Mem_Free( folders[i] );
	}
	Mem_Free( folders );
}

static int Com_DrawModuleFolderNumber( void ) {
	uint16_t draw;
	if( !Sys_RandomBytes( &draw, sizeof( draw ) ) )
		draw = (uint16_t)rand();
	return 1 + draw % MODULE_FOLDER_NUMBERS;
}

static bool Com_WriteModuleFolderOwner( void ) {
	int file;
	if( FS_FOpenAbsoluteFile( owner_path, &file, FS_WRITE ) < 0 )
		return false;
	const bool written = FS_Printf( file, "%i\n", Sys_ProcessId() ) > 0;
	FS_FCloseFile( file );
	return written;
}

static void Com_RemoveModuleCopiesAtExit( void ) {
	Com_RemoveModuleCopiesNow();
}

int Com_ClaimModuleFolder( void ) {
	const int self = Sys_ProcessId();
	// The run keeps its number, unless another live run has drawn the same one: its folder is
	// left to it.
	for( int tries = 0; tries < MODULE_FOLDER_TRIES; tries++ ) {
		const int number = tries == 0 && folder_number ? folder_number : Com_DrawModuleFolderNumber();
		char folder[MODULE_PATH_SIZE], owner[MODULE_PATH_SIZE];
		if( !Com_ModuleFolderPath( folder, sizeof( folder ), number, nullptr )
			|| !Com_ModuleFolderPath( owner, sizeof( owner ), number, MODULE_FOLDER_OWNER ) )
			return 0;
		const int current = Com_ModuleFolderOwner( folder );
		if( current == self && !strcmp( folder, folder_path ) )
			return number;
		if( current && current != self && Sys_ProcessExists( current ) )
			continue;

		folder_number = number;
		Q_strncpyz( folder_path, folder, sizeof( folder_path ) );
		Q_strncpyz( owner_path, owner, sizeof( owner_path ) );
		if( !Com_WriteModuleFolderOwner() ) {
			Com_Printf( "Com_ClaimModuleFolder: can't write %s: %s\n", owner_path, strerror( errno ) );
			return 0;
		}
		if( !exit_hook_set ) {
			atexit( Com_RemoveModuleCopiesAtExit );
			exit_hook_set = true;
		}
		return folder_number;
	}
	Com_Printf( "Com_ClaimModuleFolder: every folder drawn belongs to another run\n" );
	return 0;
}

void Com_NoteModuleCopy( const char *abspath ) {
	char *free = nullptr;
	for( char *copy : copy_paths ) {
		if( !strcmp( copy, abspath ) )
			return;
		if( !free && !copy[0] )
			free = copy;
	}
	// more copies than slots: the rest goes at the shutdown or with the next start's sweep
	if( free )
		Q_strncpyz( free, abspath, MODULE_PATH_SIZE );
}

void Com_ForgetModuleCopy( const char *abspath ) {
	bool remaining = false;
	for( char *copy : copy_paths ) {
		if( !strcmp( copy, abspath ) )
			copy[0] = '\0';
		remaining = remaining || copy[0];
	}
	if( !remaining && owner_path[0] ) {
		// the last copy went: the folder goes, as it does without a record, and is no longer
		// this run's (another run may claim it; the next load claims it again)
		FS_RemoveAbsoluteFile( owner_path );
		FS_RemoveAbsoluteDirectory( folder_path );
		owner_path[0] = '\0';
	}
}

// Only calls that are safe in a signal handler, on paths kept outside the pools.
void Com_RemoveModuleCopiesNow( void ) {
	for( char *copy : copy_paths ) {
		if( copy[0] )
			Sys_FS_RemoveFile( copy );
		copy[0] = '\0';
	}
	if( owner_path[0] ) {
		Sys_FS_RemoveFile( owner_path );
		Sys_FS_RemoveDirectory( folder_path );
	}
}
