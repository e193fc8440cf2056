// Interface of the virtual file system: game and base files through search paths over folders
// and pack files, file handles, pure packs and checksums, file lists, file management; and the
// URL files of http_fsstream.h. Called by every engine area that reads or writes files; the game
// module reaches it through its import table.
#pragma once

#include <cstdio>
#include <ctime>

#include "gameshared/q_shared.h"
#include "qcommon/mem.h"

// ---- pure list: pack names with checksums that a pure server requires ----

typedef struct purelist_s {
	char *filename;             // stored right behind the node, freed with it
	uint32_t checksum;
	struct purelist_s *next;
} purelist_t;

purelist_t *Com_AddPakToPureList( purelist_t **purelist, const char *pakname, uint32_t checksum,
	mempool_t *mempool );
unsigned Com_CountPureListFiles( const purelist_t *purelist );
purelist_t *Com_FindPakInPureList( purelist_t *purelist, const char *pakname );
void Com_FreePureList( purelist_t **purelist );

// ---- modes, seek origins, notifications ----

typedef enum {
	FS_READ = 0,
	FS_WRITE = 1,
	FS_APPEND = 2,
	FS_NODOWNLOADS = 0x20,      // a read that never takes the file from a downloaded search path
	FS_OWNFILE = 0x40,          // a read of a file the program wrote: the write folder's game folder only
	FS_NOSIZE = 0x80,           // a URL stream returns at once, before its size is known
} fs_mode_t;

// The system's own order, not the C library's.
typedef enum {
	FS_SEEK_CUR = 0,
	FS_SEEK_SET = 1,
	FS_SEEK_END = 2,
} fs_seek_t;

constexpr int FS_MAX_FILEHANDLES = 1024;
constexpr int FS_NOTIFY_NEWPAKS = 1;

// ---- downloads: data only ----

// The folder below the write folder that receives what the client downloads, game folder first
// (downloads/basezvr/x.pk3): its search paths are marked downloaded, which survives a restart.
constexpr char FS_DOWNLOAD_DIRECTORY[] = "downloads";

// True for a name of a kind that steers the program and so never comes from a downloaded search
// path: configuration scripts, game scripts under progs/, modules, the client's fonts and
// interface media, the stored settings (server list cache, matchmaking profiles).
bool FS_NeverDownloaded( const char *filename );
// The same for a base file's name, which begins with its game folder ("basezvr/progs/...").
bool FS_BaseFileNeverDownloaded( const char *filename );
// True when a read of the file would take it from a downloaded search path: what a server gave.
bool FS_IsDownloadedFile( const char *filename );
// The bytes of the plain files below the download folder, unfinished ones included.
int64_t FS_DownloadFolderBytes( void );
// Removes the unfinished downloads (".tmp" files) below the download folder that were last
// written before the time; gives how many went.
int FS_RemoveStaleDownloads( time_t before );
// True for a name that the engine would load as code or as a pack: a module or a pack file.
// Such a file is never written by name (only installers move one into place).
bool FS_IsModuleOrPackName( const char *filename );

// ---- start, stop, folders ----

void FS_Init( void );
void FS_Shutdown( void );
void FS_Frame( void );
bool FS_Initialized( void );

const char *FS_WriteDirectory( void );
const char *FS_GameDirectory( void );
const char *FS_BaseGameDirectory( void );
bool FS_SetGameDirectory( const char *dir, bool force );
int FS_Rescan( void );
int FS_GetNotifications( void );
int FS_RemoveNotifications( int bits );
void FS_AddNotifications( int bits );

const char *FS_FirstExtension( const char *filename, const char *extensions[], int num_extensions );
const char *FS_BaseNameForFile( const char *filename );

// ---- handles: numbers 1..FS_MAX_FILEHANDLES, 0 means none; opens return -1 on failure ----

bool FS_IsUrl( const char *url );
int FS_FOpenFile( const char *filename, int *filenum, int mode );
int FS_FOpenBaseFile( const char *filename, int *filenum, int mode );
int FS_FOpenAbsoluteFile( const char *filename, int *filenum, int mode );
void FS_FCloseFile( int file );

// Where an open file's bytes lie, for a reader on another thread: the handle's own stream, the
// offset of the data in it, its sizes and whether it is deflated (raw, no zlib header). False
// for a handle without a stream of its own. The handle must stay open and unused meanwhile.
struct fs_rawfile_t {
	FILE *stream;
	uint32_t offset;
	uint32_t compressedSize;   // the bytes to read from offset
	uint32_t uncompressedSize;
	bool deflated;
};
bool FS_GetRawFile( int file, fs_rawfile_t *raw );

int FS_Read( void *buffer, size_t len, int file );
int FS_Write( const void *buffer, size_t len, int file );
int FS_Print( int file, const char *msg );
int FS_Printf( int file, const char *format, ... ) Q_PRINTF_FMT( 2, 3 );
int FS_Tell( int file );
int FS_Seek( int file, int offset, int whence );
int FS_Eof( int file );
int FS_Flush( int file );

int FS_LoadFileExt( const char *path, void **buffer, void *stack, size_t stackSize,
	const char *filename, int fileline );
int FS_LoadBaseFileExt( const char *path, void **buffer, void *stack, size_t stackSize,
	const char *filename, int fileline );
void FS_FreeFile( void *buffer );
void FS_FreeBaseFile( void *buffer );
#define FS_LoadFile( path, buffer, stack, stacksize ) \
	FS_LoadFileExt( path, buffer, stack, stacksize, __FILE__, __LINE__ )
#define FS_LoadBaseFile( path, buffer, stack, stacksize ) \
	FS_LoadBaseFileExt( path, buffer, stack, stacksize, __FILE__, __LINE__ )
// The load with read-mode bits that narrow where the file may come from (FS_NODOWNLOADS, FS_OWNFILE).
int FS_LoadFileModeExt( const char *path, int mode, void **buffer, void *stack, size_t stackSize,
	const char *filename, int fileline );
#define FS_LoadFileMode( path, mode, buffer, stack, stacksize ) \
	FS_LoadFileModeExt( path, mode, buffer, stack, stacksize, __FILE__, __LINE__ )

// ---- pure packs, checksums, manifests ----

unsigned FS_ChecksumAbsoluteFile( const char *filename );
unsigned FS_ChecksumBaseFile( const char *filename );
unsigned FS_PakChecksum( const char *filename );
bool FS_CheckPakExtension( const char *filename );
bool FS_IsPakValid( const char *filename, unsigned *checksum );
// True when the pack (a base file, which may carry ".tmp" behind its extension) holds the file.
bool FS_PakHoldsFile( const char *pakname, const char *filename );
bool FS_AddPurePak( unsigned checksum );
void FS_RemovePurePaks( void );
bool FS_IsPureFile( const char *filename );
const char *FS_PakNameForFile( const char *filename );
int FS_GetExplicitPurePakList( char ***paknames );
const char *FS_FileManifest( const char *filename );

// ---- file lists ----

int FS_GetFileList( const char *dir, const char *extension, char *buf, size_t bufsize, int start, int end );
int FS_GetFileListExt( const char *dir, const char *extension, char *buf, size_t *bufsize, int start, int end );
void FS_FreeSearchFiles( void );
int FS_GetGameDirectoryList( char *buf, size_t bufsize );

// ---- file management, confined to the write folder where destructive ----

void FS_CreateAbsolutePath( const char *path );
const char *FS_AbsoluteNameForFile( const char *filename );
const char *FS_AbsoluteNameForBaseFile( const char *filename );

bool FS_RemoveFile( const char *filename );
bool FS_RemoveBaseFile( const char *filename );
bool FS_RemoveAbsoluteFile( const char *filename );
bool FS_RemoveDirectory( const char *dirname );
bool FS_RemoveBaseDirectory( const char *dirname );
bool FS_RemoveAbsoluteDirectory( const char *dirname );

bool FS_CopyFile( const char *src, const char *dst );
bool FS_CopyBaseFile( const char *src, const char *dst );
bool FS_MoveFile( const char *src, const char *dst );
bool FS_MoveBaseFile( const char *src, const char *dst );

time_t FS_FileMTime( const char *filename );
time_t FS_BaseFileMTime( const char *filename );
