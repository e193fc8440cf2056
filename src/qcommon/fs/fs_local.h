// Records and state shared by the file-system files: search paths, packs and their entries,
// the handle table and the inflate states. Only the files of qcommon/fs/ include it.
#pragma once

#include <strings.h>
#include "qcommon/fs/fs_inflate.h"

#include "qcommon/fs/files.h"
#include "qcommon/mem.h"

constexpr int FS_PACKFILE_DEFLATED = 1;
constexpr int FS_PACKFILE_COHERENT = 2;
constexpr int FS_PACKFILE_DIRECTORY = 4;

constexpr int FS_ZIP_BUFSIZE = 16384;
constexpr size_t FS_MAX_BLOCK_SIZE = 0x10000;
constexpr int FS_MAX_HASH_SIZE = 512;
constexpr int FS_EXT_HASH_SIZE = 64;            // plus one bucket for names without extension
constexpr int FS_MAX_SEARCHFILES = 0xffff;
constexpr int FS_INITIAL_SEARCHFILES = 1024;

typedef struct packfile_s {
	char *name;
	int32_t flags;
	uint32_t compressedSize;
	uint32_t uncompressedSize;
	uint32_t offset;
	time_t mtime;
	struct packfile_s *hashNext;
	struct packfile_s *extNext;
} packfile_t;

typedef struct pack_s {
	char *filename;
	char *manifest;
	uint32_t checksum;
	bool pure;
	void *sysHandle;
	int32_t numFiles;
	int hashSize;
	packfile_t *files;
	char *names;
	packfile_t **filesHash;
	packfile_t *extHash[FS_EXT_HASH_SIZE + 1];
} pack_t;

typedef struct searchpath_s {
	char *path;
	pack_t *pack;
	bool downloaded;            // below the download folder: data only (FS_NeverDownloaded)
	struct searchpath_s *next;
} searchpath_t;

typedef struct {
	uint8_t readBuffer[FS_ZIP_BUFSIZE];
	fs_inflate_t inflater;
	uint32_t compressedSize;
	uint32_t restReadCompressed;
} zipEntry_t;

typedef struct filehandle_s {
	FILE *fstream;
	uint32_t offset;
	uint32_t uncompressedSize;
	uint32_t restlength;
	zipEntry_t *zipEntry;
	void *streamHandle;
	bool streamDone;
	struct filehandle_s *next;
} filehandle_t;

// The extension with its dot, "" when the name has none.
inline const char *FS_FileExtension( const char *name ) {
	const char *ext = COM_FileExtension( name );
	return ext ? ext : "";
}

// fs_searchpath.cpp
extern mempool_t *fs_mempool;
extern searchpath_t *fs_basepaths;
extern searchpath_t *fs_searchpaths;
extern searchpath_t *fs_base_searchpaths;
extern const char *const pak_extensions[];
extern const int num_pak_extensions;
extern const char *const forbidden_gamedirs[];
extern const int num_forbidden_gamedirs;

char *FS_TempName( size_t size );
const char *FS_LastTriedPath( void );
searchpath_t *FS_SearchPathForFile( const char *filename );
searchpath_t *FS_SearchPathForBaseFile( const char *filename );
// The look-ups with the open-mode bits of a read: FS_NODOWNLOADS leaves downloaded search paths
// out whatever the name.
searchpath_t *FS_SearchPathForFileMode( const char *filename, int mode );
searchpath_t *FS_SearchPathForBaseFileMode( const char *filename, int mode );
bool FS_SearchDirectoryForFile( searchpath_t *search, const char *filename, FILE **out );
bool FS_IsForbiddenGameDir( const char *dir );
// Visits the search list in the order of look-ups: pure packs first, then the other entries that
// are not downloaded, then the downloaded ones. Stops and returns the first entry for which the
// visitor returns true.
typedef bool ( *fs_pathvisitor_t )( searchpath_t *search, void *ctx );
searchpath_t *FS_VisitSearchPaths( fs_pathvisitor_t visit, void *ctx );
bool FS_AddBasePath( const char *path );
int FS_AddGameDirectory( const char *dir );
int FS_UpdateGameDirectory( const char *dir );

// fs_handles.cpp
void FS_ResetHandles( void );
// Opens the write folder's file for writing or appending, without the check of its name: the
// copy of a module to the folder it runs from is the one writer of a module file.
int FS_OpenForWriting( const char *filename, int *filenum, int mode, bool base );
// Takes a free slot for an open stream; on failure the stream is closed and 0 returned.
int FS_OpenFileHandle( FILE *f, filehandle_t **fh );
void FS_CloseFileHandle( filehandle_t *fh );
filehandle_t *FS_FileHandleForNum( int file );
// The size of the file a read of that mode would open, or -1.
int FS_FileExists( const char *filename, int mode, bool base );
int FS_AbsoluteFileExists( const char *filename );
// Reads from the platform stream in blocks; false (with a message) when it falls short.
bool FS_ReadStream( FILE *f, void *buffer, size_t len, const char *what );
// Opens a path for reading only when it is a plain file: a folder is never a file here.
FILE *FS_OpenRegularFile( const char *path );
long FS_StreamLength( FILE *f );

// fs_pack.cpp
unsigned FS_PackHashValue( const char *name );
inline unsigned FS_PackHashKey( unsigned hash, int size ) { return hash & ( size - 1 ); }
int FS_PackHashSize( int numEntries );
pack_t *FS_AllocPack( const char *path, int numFiles, size_t namesSize, int hashSize );
void FS_LinkPackFile( pack_t *pack, packfile_t *file );
bool FS_IsModulePack( const char *path );
bool FS_IsModuleFileName( const char *name );
bool FS_IsManifestName( const char *name );
bool FS_CheckPackEntryName( const char *packPath, const char *name, bool silent );
bool FS_PackEntryFits( const char *packPath, const char *name, uint64_t start, uint64_t length,
	uint64_t fileSize, bool silent );
pack_t *FS_LoadPackFile( const char *packfilename, bool silent );
void FS_FreePakFile( pack_t *pack );
bool FS_SearchPakForFile( pack_t *pack, const char *filename, int hash, packfile_t **pout );
int _FS_FOpenPakFile( const char *filename, pack_t *pack, int *filenum );
int FS_ReadPK3File( uint8_t *buf, size_t len, filehandle_t *fh );
int FS_SeekPK3File( filehandle_t *fh, uint32_t target );
void FS_ReleaseZipEntry( filehandle_t *fh );
void FS_ResetZipEntries( void );

// What a pack load holds until it succeeds: a refusal releases the file, the lock and the block.
struct packLoad_t {
	const char *path;
	bool silent;
	FILE *f = nullptr;
	void *lock = nullptr;
	pack_t *pack = nullptr;

	packLoad_t( const char *packPath, bool quiet ) : path( packPath ), silent( quiet ) {}
	~packLoad_t();
	packLoad_t( const packLoad_t & ) = delete;
	packLoad_t &operator=( const packLoad_t & ) = delete;
	// Prints the format (with the path) unless silent; gives no pack.
	pack_t *Refuse( const char *format );
	// Hands the loaded pack over with its lock.
	pack_t *Keep();
};

// fs_pack_zip.cpp, fs_pack_pak.cpp
pack_t *FS_LoadPK3File( const char *packfilename, bool silent );
pack_t *FS_LoadPakFile( const char *packfilename, bool silent );
bool FS_PK3CheckFileCoherency( FILE *f, packfile_t *file, uint64_t fileSize );
time_t FS_DosTimeToUnixtime( uint32_t dostime );

// fs_pure.cpp
constexpr uint32_t FS_PACK_CHECKSUM_END = 0x41726476;
unsigned FS_ChecksumPK3File( const char *filename, int numPakFiles, const uint32_t *checksums );
void FS_ReadPackManifest( pack_t *pack );
const char *FS_PakNameForPath( pack_t *pack );
void FS_InitPureCommands( void );
void FS_ShutdownPureCommands( void );

// fs_lists.cpp
void FS_InitFileLists( void );
void FS_ShutdownFileLists( void );

// fs_manage.cpp
bool FS_IsInsideWriteDirectory( const char *path );
// The full path a write of that relative name goes to, or null when the name is refused.
const char *FS_WritePathFor( char *buf, size_t size, const char *filename, bool base );
void FS_InitManageCommands( void );
void FS_ShutdownManageCommands( void );
