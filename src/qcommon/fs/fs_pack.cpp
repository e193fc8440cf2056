// What both pack formats share: the name hash, the single-block pack record, the entry rules,
// look-up, opening an entry as a handle, and reading and seeking deflated entries.
#include "qcommon/fs/fs_local.h"
#include "qcommon/common.h"
#include "unix/sys_fs.h"

// Keeps the entries of a loaded pack in hash chains and serves them as file handles. A loader gets
// its block from FS_AllocPack, fills the entries, links each with FS_LinkPackFile and hands the
// result over through packLoad_t, whose destructor cleans up after a failed load. Opening finds
// the entry, gives the handle its own stream and checks the local header once if the entry still
// needs it. Deflated entries also need an inflate record: one static record serves the first user,
// and further handles get theirs from the heap.
static zipEntry_t fs_globalZipEntry;
// The handle that holds the static record, or null while it is free.
static filehandle_t *fs_globalZipEntryUser;

static int FS_LowerAscii( int c ) {
	return ( c >= 'A' && c <= 'Z' ) ? c + ( 'a' - 'A' ) : c;
}

unsigned FS_PackHashValue( const char *name ) {
	uint32_t hash = 0;
	for( uint32_t i = 0; name[i]; i++ ) {
		// The cast fixes the sign of bytes above 127, so the hash does not depend on whether plain
		// char is signed on the platform.
		int c = FS_LowerAscii( (signed char)name[i] );
		if( c == '\\' )
			c = '/';
		c = FS_LowerAscii( c );
		// The position is part of the factor, so swapped letters change the sum. For "a" or "A"
		// this adds (97 - 32) * 119 = 7735, and the folding below turns that into 7735 ^ 7 = 7728.
		hash += (uint32_t)( c - 32 ) * ( i + 119 );
	}
	return hash ^ ( hash >> 10 ) ^ ( hash >> 20 );
}

// The smallest power of two above the count, at most FS_MAX_HASH_SIZE.
int FS_PackHashSize( int numEntries ) {
	int size = 1;
	// With 5 entries the size runs 1, 2, 4, 8 and stops; 8 entries give 16, as long as the limit
	// allows it. No entries give 1, so there is always a bucket to look in.
	while( size <= numEntries && size < FS_MAX_HASH_SIZE )
		size <<= 1;
	return size;
}

static size_t FS_AlignUp( size_t n ) {
	// Rounds up to a multiple of 16: 17 becomes 32, while 16 and 0 stay as they are. This keeps
	// the entry array and the pointer table aligned behind the record.
	return ( n + 15 ) & ~(size_t)15;
}

// The record, the entries, the name table, the names area and the path copy in one block.
pack_t *FS_AllocPack( const char *path, int numFiles, size_t namesSize, int hashSize ) {
	const size_t recordSize = FS_AlignUp( sizeof( pack_t ) );
	const size_t filesSize = FS_AlignUp( sizeof( packfile_t ) * (size_t)numFiles );
	const size_t hashBytes = FS_AlignUp( sizeof( packfile_t * ) * (size_t)hashSize );
	const size_t pathSize = strlen( path ) + 1;
	// One block means that one Mem_Free releases everything but the manifest. The bucket heads are
	// not set here, so the chains rely on the block arriving zeroed.
	uint8_t *block = (uint8_t *)Mem_Alloc( fs_mempool, recordSize + filesSize + hashBytes + namesSize + pathSize );

	pack_t *pack = (pack_t *)block;
	pack->files = (packfile_t *)( block + recordSize );
	pack->filesHash = (packfile_t **)( block + recordSize + filesSize );
	pack->names = (char *)( block + recordSize + filesSize + hashBytes );
	pack->filename = pack->names + namesSize;
	memcpy( pack->filename, path, pathSize );
	pack->hashSize = hashSize;
	// numFiles starts at zero although the array has room for all entries; the loaders raise it
	// for each entry they accept.
	pack->numFiles = 0;
	return pack;
}

// Bucket of the extension table: the extension of the last component, dot included, or the
// extra bucket for names without one (folders among them).
static int FS_PackExtBucket( const char *name ) {
	const char *slash = strrchr( name, '/' );
	const char *base = slash ? slash + 1 : name;
	const char *dot = strrchr( base, '.' );
	if( !dot )
		return FS_EXT_HASH_SIZE;
	return (int)FS_PackHashKey( FS_PackHashValue( dot ), FS_EXT_HASH_SIZE );
}

// The name must be set before this call, since both keys come from it. New entries go to the head
// of their chains, so of two entries with the same name the one linked last is found first.
void FS_LinkPackFile( pack_t *pack, packfile_t *file ) {
	const unsigned key = FS_PackHashKey( FS_PackHashValue( file->name ), pack->hashSize );
	file->hashNext = pack->filesHash[key];
	pack->filesHash[key] = file;

	const int ext = FS_PackExtBucket( file->name );
	file->extNext = pack->extHash[ext];
	pack->extHash[ext] = file;
}

bool FS_IsModulePack( const char *path ) {
	return !strncasecmp( COM_FileBase( path ), "modules", 7 );
}

bool FS_IsModuleFileName( const char *name ) {
	const char *ext = FS_FileExtension( name );
	return !strcasecmp( ext, ".so" ) || !strcasecmp( ext, ".dll" ) || !strcasecmp( ext, ".dylib" );
}

bool FS_IsManifestName( const char *name ) {
	return !strcasecmp( name, "manifest.txt" );
}

// Entry names must be plain relative names: an archive must never reach outside its folder.
bool FS_CheckPackEntryName( const char *packPath, const char *name, bool silent ) {
	if( name[0] && COM_ValidateRelativeFilename( name ) )
		return true;
	if( !silent )
		Com_Printf( "%s contains filename that's not allowed: %s\n", packPath, name );
	return false;
}

bool FS_PackEntryFits( const char *packPath, const char *name, uint64_t start, uint64_t length,
	uint64_t fileSize, bool silent ) {
	// Testing start first keeps the subtraction from wrapping. In a file of 1000 bytes, start 900
	// with length 100 fits and length 101 does not. The INT32_MAX limit matters because sizes are
	// returned as int.
	if( length <= (uint64_t)INT32_MAX && start <= fileSize && length <= fileSize - start )
		return true;
	if( !silent )
		Com_Printf( "^3WARNING: %s has an entry that runs past the end of the file: %s\n", packPath, name );
	return false;
}

// Runs on each way out of a loader. Members that are null were never acquired, were closed early
// or were handed over by Keep.
packLoad_t::~packLoad_t() {
	if( f )
		fclose( f );
	if( pack )
		Mem_Free( pack );
	if( lock )
		Sys_FS_UnlockFile( lock );
}

// Only prints and returns null, so a loader can refuse in one statement; the destructor does the
// releasing. The format gets the path as its one argument.
pack_t *packLoad_t::Refuse( const char *format ) {
	if( !silent && format )
		Com_Printf( format, path );
	return nullptr;
}

// Passes the pack and its lock to the caller. Both members are cleared because the destructor
// would otherwise free a pack that is in use; FS_FreePakFile releases them later.
pack_t *packLoad_t::Keep() {
	pack_t *kept = pack;
	kept->sysHandle = lock;
	pack = nullptr;
	lock = nullptr;
	return kept;
}

pack_t *FS_LoadPackFile( const char *packfilename, bool silent ) {
	char name[1024];
	Q_strncpyz( name, packfilename, sizeof( name ) );
	const size_t len = strlen( name );
	// The suffix is dropped only to choose the reader: "x.pk3.tmp" goes to the pk3 reader, which
	// still opens the file under its full name.
	if( len > 4 && !strcasecmp( name + len - 4, ".tmp" ) )
		name[len - 4] = '\0';

	const char *ext = FS_FileExtension( name );
	if( !strcasecmp( ext, ".pk3" ) || !strcasecmp( ext, ".pk2" ) )
		return FS_LoadPK3File( packfilename, silent );
	if( !strcasecmp( ext, ".pak" ) )
		return FS_LoadPakFile( packfilename, silent );
	return nullptr;
}

void FS_FreePakFile( pack_t *pack ) {
	if( !pack )
		return;
	// The lock handle is stored in the pack, so it must be released before the block is freed.
	Sys_FS_UnlockFile( pack->sysHandle );
	if( pack->manifest )
		Mem_Free( pack->manifest );
	Mem_Free( pack );
}

// A hash of -1 asks for the value to be computed here; a caller with the value at hand can pass it
// in. With pout null this is a plain test for existence.
bool FS_SearchPakForFile( pack_t *pack, const char *filename, int hash, packfile_t **pout ) {
	if( pout )
		*pout = nullptr;
	const unsigned value = hash == -1 ? FS_PackHashValue( filename ) : (unsigned)hash;
	for( packfile_t *file = pack->filesHash[FS_PackHashKey( value, pack->hashSize )]; file; file = file->hashNext ) {
		if( !strcasecmp( file->name, filename ) ) {
			if( pout )
				*pout = file;
			return true;
		}
	}
	return false;
}

static zipEntry_t *FS_AcquireZipEntry( filehandle_t *fh ) {
	zipEntry_t *entry;
	if( !fs_globalZipEntryUser ) {
		entry = &fs_globalZipEntry;
		fs_globalZipEntryUser = fh;
	} else {
		entry = (zipEntry_t *)Mem_Alloc( fs_mempool, sizeof( zipEntry_t ) );
	}
	FS_InflateStart( &entry->inflater );
	return entry;
}

// Marks the static record as free without asking its user. No handle may still be reading through
// it, or the next deflated open would share its state.
void FS_ResetZipEntries( void ) {
	fs_globalZipEntryUser = nullptr;
}

void FS_ReleaseZipEntry( filehandle_t *fh ) {
	zipEntry_t *entry = fh->zipEntry;
	if( !entry )
		return;
	// The address tells where the record came from: the static one is only marked free, as it must
	// not go to Mem_Free.
	if( entry == &fs_globalZipEntry )
		fs_globalZipEntryUser = nullptr;
	else
		Mem_Free( entry );
	fh->zipEntry = nullptr;
}

// Sets the handle up for one entry; false leaves the caller to close the slot.
static bool FS_SetupPakHandle( filehandle_t *fh, packfile_t *file, const char *filename ) {
	fh->uncompressedSize = file->uncompressedSize;
	fh->restlength = file->uncompressedSize;

	// A zip entry starts out with the offset of its local header, and the check moves it to the
	// data. The flag makes this happen once; a second run would look for a header in the middle of
	// the data.
	if( !( file->flags & FS_PACKFILE_COHERENT ) ) {
		const long size = FS_StreamLength( fh->fstream );
		if( size < 0 || !FS_PK3CheckFileCoherency( fh->fstream, file, (uint64_t)size ) ) {
			Com_DPrintf( "_FS_FOpenPakFile: can't get proper offset for %s\n", filename );
			return false;
		}
		file->flags |= FS_PACKFILE_COHERENT;
	}
	fh->offset = file->offset;

	if( file->flags & FS_PACKFILE_DEFLATED ) {
		fh->zipEntry = FS_AcquireZipEntry( fh );
		fh->zipEntry->compressedSize = file->compressedSize;
		fh->zipEntry->restReadCompressed = file->compressedSize;
	}
	// The check above may have moved the stream, so it is placed at the start of the data in each
	// case.
	if( fseek( fh->fstream, (long)fh->offset, SEEK_SET ) != 0 ) {
		Com_DPrintf( "_FS_FOpenPakFile: can't inflate %s\n", filename );
		return false;
	}
	return true;
}

int _FS_FOpenPakFile( const char *filename, pack_t *pack, int *filenum ) {
	*filenum = 0;
	packfile_t *file;
	// Folder entries are found by the look-up but have nothing to read, so they fail like a
	// missing name.
	if( !FS_SearchPakForFile( pack, filename, -1, &file ) || ( file->flags & FS_PACKFILE_DIRECTORY ) )
		return -1;

	// A pack that went away while loaded is a read failure, not a reason to stop the program.
	FILE *f = fopen( pack->filename, "rb" );
	if( !f ) {
		Com_Printf( "Error opening pak file: %s\n", pack->filename );
		return -1;
	}
	filehandle_t *fh;
	const int num = FS_OpenFileHandle( f, &fh );
	if( !num )
		return -1;
	if( !FS_SetupPakHandle( fh, file, filename ) ) {
		FS_FCloseFile( num );
		return -1;
	}
	*filenum = num;
	// The cast loses nothing, because both loaders drop entries larger than INT32_MAX.
	return (int)file->uncompressedSize;
}

// Inflates up to len bytes; a platform or data error prints a message and gives what came out.
int FS_ReadPK3File( uint8_t *buf, size_t len, filehandle_t *fh ) {
	zipEntry_t *entry = fh->zipEntry;
	fs_inflate_t *inflater = &entry->inflater;
	size_t total = 0;
	while( total < len ) {
		// New input is fetched only when the last block is used up. The block is limited to what
		// remains of the entry, so reading does not run into the data behind it.
		if( !FS_InflateInputLeft( inflater ) && entry->restReadCompressed ) {
			const uint32_t block = entry->restReadCompressed < (uint32_t)FS_ZIP_BUFSIZE
				? entry->restReadCompressed : (uint32_t)FS_ZIP_BUFSIZE;
			if( !FS_ReadStream( fh->fstream, entry->readBuffer, block, "FS_Read" ) )
				return -1;
			entry->restReadCompressed -= block;
			FS_InflateInput( inflater, entry->readBuffer, block );
		}
		const size_t want = len - total < UINT32_MAX ? len - total : UINT32_MAX;
		uint32_t written;
		const fs_inflate_result_t result = FS_Inflate( inflater, buf + total, (uint32_t)want, &written );
		total += written;
		// The stream may end before len bytes are out; the count returned is then short.
		// restlength is not changed here, that is left to the caller.
		if( result == FS_INFLATE_END )
			break;
		if( result == FS_INFLATE_FAULT ) {
			Com_Printf( "FS_ReadPK3File: can't inflate file\n" );
			return -1;
		}
	}
	return (int)total;
}

// Moves a deflated entry to target (already clamped, different from the position).
int FS_SeekPK3File( filehandle_t *fh, uint32_t target ) {
	static uint8_t scratch[FS_MAX_BLOCK_SIZE];
	zipEntry_t *entry = fh->zipEntry;
	// With 1000 bytes in the entry and 400 left, the position is 600. A target of 700 inflates 100
	// bytes more; a target of 200 starts over and inflates 200.
	const uint32_t position = fh->uncompressedSize - fh->restlength;
	uint32_t distance;

	if( target > position ) {
		distance = target - position;
	} else {
		// Deflated data can only be decoded from its start, so going back resets the stream, the
		// inflater and both counters together. If one kept its old value, the next read would be
		// out of step.
		if( fseek( fh->fstream, (long)fh->offset, SEEK_SET ) != 0 )
			return -1;
		FS_InflateStart( &entry->inflater );
		fh->restlength = fh->uncompressedSize;
		entry->restReadCompressed = entry->compressedSize;
		distance = target;
	}

	while( distance ) {
		const size_t piece = distance < FS_MAX_BLOCK_SIZE ? distance : FS_MAX_BLOCK_SIZE;
		const int got = FS_ReadPK3File( scratch, piece, fh );
		if( got <= 0 ) {
			// After a failure the position is unknown, so the handle is marked as having nothing
			// left.
			fh->restlength = 0;
			return -1;
		}
		fh->restlength -= (uint32_t)got;
		distance -= (uint32_t)got;
	}
	return 0;
}
