// First bodies of the file-system interface: each fails clearly until its real file lands.
#include "qcommon/files.h"
#include "unix/sys_fs.h"

// Gives the declared file-system calls bodies, so that code which uses them links and runs. A stub
// that goes through NB prints its own name to stderr and returns a fixed result, often one that
// reads as failure or emptiness, such as null, false, 0 or -1. Others do their nothing silently,
// and FS_IsUrl and Sys_FS_GetHomeDirectory give real answers. No state is kept, so the calls may
// come in any order.
static void FS_NotBuilt( const char *func ) {
	fprintf( stderr, "%s: the file system is not built yet\n", func );
}
// The macro expands inside the stub, so __func__ is the stub's name and not FS_NotBuilt. The
// do/while makes it one statement; an empty argument leaves a plain return, which is what the void
// stubs need.
#define NB( ret ) do { FS_NotBuilt( __func__ ); return ret; } while( 0 )

purelist_t *Com_AddPakToPureList( purelist_t **, const char *, uint32_t, struct mempool_s * ) { NB( nullptr ); }
unsigned Com_CountPureListFiles( const purelist_t * ) { NB( 0 ); }
purelist_t *Com_FindPakInPureList( purelist_t *, const char * ) { NB( nullptr ); }
void Com_FreePureList( purelist_t ** ) { NB(); }

void FS_Init( void ) { NB(); }
void FS_Shutdown( void ) {}
// Stays silent because a message here would repeat on every frame.
void FS_Frame( void ) {}
bool FS_Initialized( void ) { return false; }
// Returns a real string and not null, so a caller that builds a path from it gets a relative one
// under the current directory.
const char *FS_WriteDirectory( void ) { NB( "." ); }
const char *FS_GameDirectory( void ) { NB( DEFAULT_BASEGAME ); }
const char *FS_BaseGameDirectory( void ) { NB( DEFAULT_BASEGAME ); }
bool FS_SetGameDirectory( const char *, bool ) { NB( false ); }
int FS_Rescan( void ) { NB( 0 ); }
int FS_GetNotifications( void ) { return 0; }
int FS_RemoveNotifications( int ) { return 0; }
void FS_AddNotifications( int ) {}
const char *FS_FirstExtension( const char *, const char *[], int ) { NB( nullptr ); }
const char *FS_BaseNameForFile( const char * ) { NB( nullptr ); }

bool FS_IsUrl( const char *url ) { return url && !strncmp( url, "http://", 7 ); }
// The handle is cleared before NB, because NB returns; a caller that looks only at the handle then
// finds 0 and not an old value. A null filenum is accepted.
int FS_FOpenFile( const char *, int *filenum, int ) { if( filenum ) *filenum = 0; NB( -1 ); }
int FS_FOpenBaseFile( const char *, int *filenum, int ) { if( filenum ) *filenum = 0; NB( -1 ); }
int FS_FOpenAbsoluteFile( const char *, int *filenum, int ) { if( filenum ) *filenum = 0; NB( -1 ); }
// Silent, since no open above ever hands out a handle to close.
void FS_FCloseFile( int ) {}
int FS_Read( void *, size_t, int ) { NB( 0 ); }
int FS_Write( const void *, size_t, int ) { NB( 0 ); }
int FS_Print( int, const char * ) { NB( 0 ); }
int FS_Printf( int, const char *, ... ) { NB( 0 ); }
int FS_Tell( int ) { NB( 0 ); }
int FS_Seek( int, int, int ) { NB( -1 ); }
// Reports the end at once, so a loop that reads until end of file stops; 0 here would keep it
// spinning on FS_Read's 0 bytes.
int FS_Eof( int ) { NB( 1 ); }
int FS_Flush( int ) { NB( 0 ); }
// The buffer pointer is nulled as well as -1 returned, for callers that test the pointer instead
// of the length.
int FS_LoadFileExt( const char *, void **buffer, void *, size_t, const char *, int ) { if( buffer ) *buffer = nullptr; NB( -1 ); }
int FS_LoadBaseFileExt( const char *, void **buffer, void *, size_t, const char *, int ) { if( buffer ) *buffer = nullptr; NB( -1 ); }
void FS_FreeFile( void * ) {}
void FS_FreeBaseFile( void * ) {}

unsigned FS_ChecksumAbsoluteFile( const char * ) { NB( 0 ); }
unsigned FS_ChecksumBaseFile( const char * ) { NB( 0 ); }
unsigned FS_PakChecksum( const char * ) { NB( 0 ); }
bool FS_CheckPakExtension( const char * ) { NB( false ); }
bool FS_IsPakValid( const char *, unsigned * ) { NB( false ); }
bool FS_AddPurePak( unsigned ) { NB( false ); }
void FS_RemovePurePaks( void ) {}
bool FS_IsPureFile( const char * ) { NB( false ); }
const char *FS_PakNameForFile( const char * ) { NB( nullptr ); }
int FS_GetExplicitPurePakList( char ***paknames ) { if( paknames ) *paknames = nullptr; NB( 0 ); }
const char *FS_FileManifest( const char * ) { NB( nullptr ); }

// A count of 0 leaves the output buffer unwritten, so callers must go by the count before they
// read names from it.
int FS_GetFileList( const char *, const char *, char *, size_t, int, int ) { NB( 0 ); }
int FS_GetFileListExt( const char *, const char *, char *, size_t *, int, int ) { NB( 0 ); }
void FS_FreeSearchFiles( void ) {}
int FS_GetGameDirectoryList( char *, size_t ) { NB( 0 ); }

void FS_CreateAbsolutePath( const char * ) { NB(); }
const char *FS_AbsoluteNameForFile( const char * ) { NB( nullptr ); }
const char *FS_AbsoluteNameForBaseFile( const char * ) { NB( nullptr ); }
bool FS_RemoveFile( const char * ) { NB( false ); }
bool FS_RemoveBaseFile( const char * ) { NB( false ); }
bool FS_RemoveAbsoluteFile( const char * ) { NB( false ); }
bool FS_RemoveDirectory( const char * ) { NB( false ); }
bool FS_RemoveBaseDirectory( const char * ) { NB( false ); }
bool FS_RemoveAbsoluteDirectory( const char * ) { NB( false ); }
bool FS_CopyFile( const char *, const char * ) { NB( false ); }
bool FS_CopyBaseFile( const char *, const char * ) { NB( false ); }
bool FS_MoveFile( const char *, const char * ) { NB( false ); }
bool FS_MoveBaseFile( const char *, const char * ) { NB( false ); }
time_t FS_FileMTime( const char * ) { NB( 0 ); }
time_t FS_BaseFileMTime( const char * ) { NB( 0 ); }

const char *Sys_FS_FindFirst( const char *, unsigned, unsigned ) { NB( nullptr ); }
const char *Sys_FS_FindNext( unsigned, unsigned ) { NB( nullptr ); }
void Sys_FS_FindClose( void ) {}
// May be null when HOME is unset. The string belongs to the environment and must not be freed.
const char *Sys_FS_GetHomeDirectory( void ) { return getenv( "HOME" ); }
const char *Sys_FS_GetWriteDirectory( void ) { NB( nullptr ); }
// A non-null token, so a caller's null test passes; it points at nothing and must not be
// dereferenced.
void *Sys_FS_LockFile( const char * ) { return (void *)1; }
void Sys_FS_UnlockFile( void * ) {}
bool Sys_FS_CreateDirectory( const char * ) { NB( false ); }
bool Sys_FS_RemoveDirectory( const char * ) { NB( false ); }
// Uses -1, the usual time_t error value, where FS_FileMTime uses 0.
time_t Sys_FS_FileMTime( const char * ) { NB( -1 ); }
char **FS_ListFiles( const char *, int *, unsigned, unsigned ) { NB( nullptr ); }
