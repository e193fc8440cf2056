// The handle table and every operation on a handle: opening game files, base files and absolute
// paths, reading, writing, formatted writing, seeking, closing and loading whole files.
#include "qcommon/fs/fs_local.h"
#include "qcommon/common.h"
#include "qcommon/fs/http_fsstream.h"

#include <sys/stat.h>

// Hands out small numbers for open files from a fixed table and runs reads, writes and seeks
// through them. The open functions resolve a name to a plain stream, a pack entry or a URL stream,
// and later calls branch on zipEntry and streamHandle to pick the matching routine. A handle's
// position in a file is not stored: it is uncompressedSize minus restlength, so reads, writes and
// seeks must keep both in step with the stream. FS_ResetHandles has to build the free list before
// the first open, and a number is valid until FS_FCloseFile.
static filehandle_t fs_filehandles[FS_MAX_FILEHANDLES];
// Head of the list that runs through the unused slots; null means that no slot is left.
static filehandle_t *fs_free_filehandles;

// Chains the slots in index order; the memset leaves the last next null, which ends the list.
// Streams still held by slots are forgotten without fclose, so they have to be closed beforehand.
void FS_ResetHandles( void ) {
	memset( fs_filehandles, 0, sizeof( fs_filehandles ) );
	for( int i = 0; i < FS_MAX_FILEHANDLES - 1; i++ )
		fs_filehandles[i].next = &fs_filehandles[i + 1];
	fs_free_filehandles = &fs_filehandles[0];
	FS_ResetZipEntries();
}

// A full table is the caller's failure, not the program's end.
int FS_OpenFileHandle( FILE *f, filehandle_t **out ) {
	filehandle_t *fh = fs_free_filehandles;
	*out = nullptr;
	// The function owns f from the call on: with no slot left it closes the stream itself, and
	// callers must not close it again.
	if( !fh ) {
		Com_Printf( "FS_OpenFileHandle: no free file handles\n" );
		if( f )
			fclose( f );
		return 0;
	}
	// The head moves on before the memset, which wipes next.
	fs_free_filehandles = fh->next;
	memset( fh, 0, sizeof( *fh ) );
	fh->fstream = f;
	*out = fh;
	// The number is the slot index plus one, which keeps 0 free to mean no handle: slot 0 gives 1,
	// slot 1023 gives 1024.
	return (int)( fh - fs_filehandles ) + 1;
}

// Does not close the stream; FS_FCloseFile does that first. The slot goes to the head of the list,
// so the next open reuses the same number, and a stale copy of it would then reach the new file.
void FS_CloseFileHandle( filehandle_t *fh ) {
	memset( fh, 0, sizeof( *fh ) );
	fh->next = fs_free_filehandles;
	fs_free_filehandles = fh;
}

// A number out of range or a slot with neither kind of stream is a fatal error, so callers use the
// result without a null check.
filehandle_t *FS_FileHandleForNum( int file ) {
	if( file < 1 || file > FS_MAX_FILEHANDLES || ( !fs_filehandles[file - 1].fstream && !fs_filehandles[file - 1].streamHandle ) )
		Com_Error( ERR_FATAL, "FS_FileHandleForNum: bad handle: %i", file );
	return &fs_filehandles[file - 1];
}

bool FS_GetRawFile( int file, fs_rawfile_t *raw ) {
	// Unlike FS_FileHandleForNum, a bad number is answered with false, not with a fatal error.
	if( file < 1 || file > FS_MAX_FILEHANDLES )
		return false;
	const filehandle_t *fh = &fs_filehandles[file - 1];
	if( !fh->fstream || fh->streamHandle )
		return false;
	raw->stream = fh->fstream;
	raw->offset = fh->offset;
	raw->uncompressedSize = fh->uncompressedSize;
	raw->deflated = fh->zipEntry != nullptr;
	// Without a zipEntry the bytes lie in the stream as they are, so both sizes agree; a deflated
	// entry takes up compressedSize bytes.
	raw->compressedSize = fh->zipEntry ? fh->zipEntry->compressedSize : fh->uncompressedSize;
	return true;
}

// Measures by seeking to the end, then puts the position back so that the caller's next read goes
// on where it was. Gives -1 when the stream cannot seek.
long FS_StreamLength( FILE *f ) {
	const long pos = ftell( f );
	if( pos < 0 || fseek( f, 0, SEEK_END ) != 0 )
		return -1;
	const long end = ftell( f );
	if( fseek( f, pos, SEEK_SET ) != 0 )
		return -1;
	return end;
}

bool FS_ReadStream( FILE *f, void *buffer, size_t len, const char *what ) {
	size_t got = fread( buffer, 1, len, f );
	// A short read gets one more try for the remainder before it counts as a failure.
	if( got < len )
		got += fread( (uint8_t *)buffer + got, 1, len - got, f );
	if( got < len ) {
		Com_Printf( "%s: can't read %i bytes\n", what, (int)len );
		return false;
	}
	return true;
}

FILE *FS_OpenRegularFile( const char *path ) {
	FILE *f = fopen( path, "rb" );
	struct stat st;
	// On Unix systems fopen can open a folder for reading, hence the type check. Asking the open
	// stream rather than the path means that the file checked is the file read.
	if( f && ( fstat( fileno( f ), &st ) != 0 || !S_ISREG( st.st_mode ) ) ) {
		fclose( f );
		return nullptr;
	}
	return f;
}

bool FS_IsUrl( const char *url ) {
	return url && !strncmp( url, "http://", 7 );
}

// Readers pass the full length as restlength and so start at position 0; writers pass 0 and start
// at the end. Appending to a 500-byte file gives size 500, rest 0, position 500. On failure f is
// already closed.
static int FS_TakeSlot( FILE *f, uint32_t size, uint32_t restlength, int *filenum ) {
	filehandle_t *fh;
	const int num = FS_OpenFileHandle( f, &fh );
	if( !num )
		return -1;
	fh->uncompressedSize = size;
	fh->restlength = restlength;
	*filenum = num;
	return (int)size;
}

// The read-mode bits narrow a read; they mean nothing to a write.
constexpr int FS_READ_FLAGS = FS_NODOWNLOADS | FS_OWNFILE;

// FS_READ is 0, so a read flag by itself is still a read: 0x20 passes, while 0x21 (FS_NODOWNLOADS
// with FS_WRITE) is refused. A call without room for a handle is a size query and has to be a
// read.
static bool FS_CheckOpenMode( int mode, bool haveHandle, const char *filename ) {
	const int flags = mode & FS_READ_FLAGS;
	mode &= ~FS_READ_FLAGS;
	if( ( mode != FS_READ && mode != FS_WRITE && mode != FS_APPEND ) || ( !haveHandle && mode != FS_READ ) ||
		( flags && mode != FS_READ ) ) {
		Com_Printf( "FS_OpenFile: bad mode %i for %s\n", mode | flags, filename );
		return false;
	}
	return true;
}

// The write folder's own copy of a file, never a search path's: what the program wrote itself.
static FILE *FS_OpenOwnFile( const char *filename, bool base ) {
	char fullpath[1024];
	if( !FS_WritePathFor( fullpath, sizeof( fullpath ), filename, base ) )
		return nullptr;
	return FS_OpenRegularFile( fullpath );
}

// Closes the stream in either case. Lengths above INT32_MAX become -1 because the callers return
// sizes as int.
static long FS_ClosedLength( FILE *f ) {
	const long len = FS_StreamLength( f );
	fclose( f );
	return len < 0 || len > INT32_MAX ? -1 : len;
}

// Answers with the length instead of yes or no: 0 is an existing empty file, -1 a missing one.
int FS_FileExists( const char *filename, int mode, bool base ) {
	if( FS_IsUrl( filename ) )
		return FS_UrlStreamLength( filename );
	if( mode & FS_OWNFILE ) {
		FILE *f = FS_OpenOwnFile( filename, base );
		return f ? (int)FS_ClosedLength( f ) : -1;
	}
	searchpath_t *search = base ? FS_SearchPathForBaseFileMode( filename, mode ) : FS_SearchPathForFileMode( filename, mode );
	if( !search )
		return -1;
	if( search->pack ) {
		packfile_t *file;
		// The size comes from the pack's own record of the file, so no handle is taken.
		if( FS_SearchPakForFile( search->pack, filename, -1, &file ) )
			return (int)file->uncompressedSize;
		return -1;
	}
	FILE *f;
	if( !FS_SearchDirectoryForFile( search, filename, &f ) )
		return -1;
	return (int)FS_ClosedLength( f );
}

int FS_OpenForWriting( const char *filename, int *filenum, int mode, bool base ) {
	char fullpath[1024];
	if( !FS_WritePathFor( fullpath, sizeof( fullpath ), filename, base ) )
		return -1;
	// fopen does not create missing folders, so they are made first.
	FS_CreateAbsolutePath( fullpath );
	FILE *f = fopen( fullpath, mode == FS_WRITE ? "wb" : "ab" );
	if( !f )
		return -1;
	// Mode "wb" has just emptied the file, so 0 is right for it; an append needs the present
	// length to start from the correct position.
	long size = 0;
	if( mode == FS_APPEND && ( size = FS_StreamLength( f ) ) < 0 ) {
		fclose( f );
		return -1;
	}
	return FS_TakeSlot( f, (uint32_t)size, 0, filenum );
}

// The handle of a file found for reading, or -1.
static int FS_OpenForReading( const char *filename, int *filenum, int mode, bool base ) {
	FILE *f = nullptr;
	if( mode & FS_OWNFILE ) {
		f = FS_OpenOwnFile( filename, base );
		if( !f ) {
			Com_DPrintf( "FS_FOpen%sFile: no %s of our own\n", base ? "Base" : "", filename );
			return -1;
		}
	} else {
		searchpath_t *search = base ? FS_SearchPathForBaseFileMode( filename, mode ) : FS_SearchPathForFileMode( filename, mode );
		if( !search ) {
			Com_DPrintf( "FS_FOpen%sFile: can't find %s\n", base ? "Base" : "", filename );
			return -1;
		}
		if( search->pack ) {
			// The pack routine fills filenum itself, which is why this path does not go through
			// FS_TakeSlot.
			const int len = _FS_FOpenPakFile( filename, search->pack, filenum );
			if( len < 0 )
				return -1;
			Com_DPrintf( "PackFile: %s : %s\n", search->pack->filename, filename );
			return len;
		}
		if( !FS_SearchDirectoryForFile( search, filename, &f ) )
			return -1;
	}
	const long len = FS_StreamLength( f );
	// No slot holds the stream yet, so a failure here has to close it.
	if( len < 0 || len > INT32_MAX ) {
		fclose( f );
		return -1;
	}
	Com_DPrintf( "FS_FOpen%sFile: %s\n", base ? "Base" : "", ( mode & FS_OWNFILE ) ? filename : FS_LastTriedPath() );
	return FS_TakeSlot( f, (uint32_t)len, (uint32_t)len, filenum );
}

static int _FS_FOpenFile( const char *filename, int *filenum, int mode, bool base ) {
	// Cleared before a check can fail, because FS_LoadWholeFile tests the handle, not the returned
	// length, to learn whether the open worked.
	if( filenum )
		*filenum = 0;
	const bool nosize = ( mode & FS_NOSIZE ) != 0;
	// FS_NOSIZE is taken off here because FS_CheckOpenMode would refuse it; it is handed on to URL
	// streams alone.
	mode &= ~FS_NOSIZE;
	if( !filename || !FS_CheckOpenMode( mode, filenum != nullptr, filename ? filename : "(null)" ) )
		return -1;
	if( !filenum )
		return FS_FileExists( filename, mode, base );
	if( FS_IsUrl( filename ) ) {
		if( mode != FS_READ ) {
			Com_DPrintf( "FS_OpenFile: Tried to open URL %s in write-mode!", filename );
			return -1;
		}
		return FS_OpenUrlStream( filename, filenum, nosize );
	}
	if( mode == FS_WRITE || mode == FS_APPEND ) {
		// The refusal comes before FS_OpenForWriting, which would already create folders and empty
		// an existing file.
		if( FS_IsModuleOrPackName( filename ) ) {
			Com_Printf( "Refusing to write %s: modules and packs are never written by name\n", filename );
			return -1;
		}
		return FS_OpenForWriting( filename, filenum, mode, base );
	}
	return FS_OpenForReading( filename, filenum, mode, base );
}

int FS_FOpenFile( const char *filename, int *filenum, int mode ) {
	return _FS_FOpenFile( filename, filenum, mode, false );
}

int FS_FOpenBaseFile( const char *filename, int *filenum, int mode ) {
	return _FS_FOpenFile( filename, filenum, mode, true );
}

int FS_AbsoluteFileExists( const char *filename ) {
	if( !filename || !COM_ValidateFilename( filename ) )
		return -1;
	FILE *f = FS_OpenRegularFile( filename );
	if( !f )
		return -1;
	const long len = FS_StreamLength( f );
	fclose( f );
	return len < 0 || len > INT32_MAX ? -1 : (int)len;
}

int FS_FOpenAbsoluteFile( const char *filename, int *filenum, int mode ) {
	if( filenum )
		*filenum = 0;
	mode &= ~FS_NOSIZE;
	if( !filename || !FS_CheckOpenMode( mode, filenum != nullptr, filename ? filename : "(null)" ) )
		return -1;
	if( !filenum )
		return FS_AbsoluteFileExists( filename );
	// No search path is involved: the name is opened as given once COM_ValidateFilename accepts
	// it.
	if( !COM_ValidateFilename( filename ) )
		return -1;
	if( mode != FS_READ )
		FS_CreateAbsolutePath( filename );
	FILE *f = mode == FS_READ ? FS_OpenRegularFile( filename ) : fopen( filename, mode == FS_WRITE ? "wb" : "ab" );
	if( !f ) {
		Com_DPrintf( "FS_FOpenAbsoluteFile: can't %s %s\n", mode == FS_READ ? "find" : "write to", filename );
		return -1;
	}
	long len = 0;
	if( mode != FS_WRITE && ( ( len = FS_StreamLength( f ) ) < 0 || len > INT32_MAX ) ) {
		fclose( f );
		return -1;
	}
	return FS_TakeSlot( f, (uint32_t)len, mode == FS_READ ? (uint32_t)len : 0, filenum );
}

void FS_FCloseFile( int file ) {
	// A failed open leaves 0 in the caller's variable, so closing 0 is allowed and does nothing.
	if( !file )
		return;
	filehandle_t *fh = FS_FileHandleForNum( file );
	fh->restlength = 0;
	// The zip state is released while the slot still points to it; FS_CloseFileHandle wipes the
	// slot.
	FS_ReleaseZipEntry( fh );
	if( fh->fstream )
		fclose( fh->fstream );
	if( fh->streamHandle ) {
		// FS_CloseUrlStream takes the whole handle and finishes the close, hence the return.
		FS_CloseUrlStream( fh );
		return;
	}
	FS_CloseFileHandle( fh );
}

// A platform read that falls short ends the handle's data with a message; it never ends the program.
static int FS_ReadPlain( uint8_t *buf, size_t len, filehandle_t *fh ) {
	size_t total = 0;
	while( total < len ) {
		const size_t block = len - total < FS_MAX_BLOCK_SIZE ? len - total : FS_MAX_BLOCK_SIZE;
		size_t got = fread( buf + total, 1, block, fh->fstream );
		// One empty read is retried; a second one in a row gives up, even if earlier blocks of
		// this call arrived.
		if( !got )
			got = fread( buf + total, 1, block, fh->fstream );
		if( !got ) {
			Com_Printf( "FS_Read: could not read %i bytes\n", (int)block );
			return -1;
		}
		total += got;
	}
	return (int)total;
}

int FS_Read( void *buffer, size_t len, int file ) {
	filehandle_t *fh = FS_FileHandleForNum( file );
	if( fh->streamHandle )
		return buffer && len ? FS_ReadUrlStream( fh, buffer, len ) : 0;
	// Cuts the request to what is left: at position 90 of a 100-byte file, asking for 50 reads 10.
	if( len > fh->restlength )
		len = fh->restlength;
	if( !len || !buffer )
		return 0;
	const int got = fh->zipEntry ? FS_ReadPK3File( (uint8_t *)buffer, len, fh ) : FS_ReadPlain( (uint8_t *)buffer, len, fh );
	if( got < 0 ) {
		// With nothing left, later reads give 0 and FS_Eof reports the end, so loops that wait for
		// the end still stop.
		fh->restlength = 0;
		return 0;
	}
	fh->restlength -= (uint32_t)got;
	return got;
}

int FS_Write( const void *buffer, size_t len, int file ) {
	filehandle_t *fh = FS_FileHandleForNum( file );
	if( fh->zipEntry )
		Com_Error( ERR_FATAL, "FS_Write: writing to compressed file" );
	if( !fh->fstream || !buffer )
		return 0;

	const uint8_t *buf = (const uint8_t *)buffer;
	for( size_t done = 0; done < len; ) {
		const size_t block = len - done < FS_MAX_BLOCK_SIZE ? len - done : FS_MAX_BLOCK_SIZE;
		size_t written = fwrite( buf + done, 1, block, fh->fstream );
		// A partial write is continued once from where it stopped; if the block is still
		// incomplete, the program ends.
		if( written < block )
			written += fwrite( buf + done + written, 1, block - written, fh->fstream );
		if( written < block )
			Com_Error( ERR_FATAL, "FS_Write: can't write %i bytes", (int)block );
		done += block;
	}

	// The part of a write that passes the old end makes the file grow. With size 100 and rest 30
	// (position 70), writing 50 bytes adds 20: size 120, rest 0. Writing 10 instead leaves size
	// 100 and rest 20.
	if( len > fh->restlength ) {
		fh->uncompressedSize += (uint32_t)( len - fh->restlength );
		fh->restlength = 0;
	} else {
		fh->restlength -= (uint32_t)len;
	}
	return (int)len;
}

int FS_Print( int file, const char *msg ) {
	return msg ? FS_Write( msg, strlen( msg ), file ) : 0;
}

int FS_Printf( int file, const char *format, ... ) {
	char msg[8192];
	va_list argptr;
	va_start( argptr, format );
	const int len = vsnprintf( msg, sizeof( msg ), format, argptr );
	va_end( argptr );
	// Text of 8191 characters or more is reported, and the part that fits the buffer is still
	// written.
	if( len < 0 || len >= (int)sizeof( msg ) - 1 ) {
		msg[sizeof( msg ) - 1] = '\0';
		Com_Printf( "FS_Printf: Buffer overflow" );
	}
	return FS_Write( msg, strlen( msg ), file );
}

int FS_Tell( int file ) {
	filehandle_t *fh = FS_FileHandleForNum( file );
	if( fh->streamHandle )
		return FS_TellUrlStream( fh );
	return (int)( fh->uncompressedSize - fh->restlength );
}

int FS_Seek( int file, int offset, int whence ) {
	filehandle_t *fh = FS_FileHandleForNum( file );
	if( !fh->fstream )
		return -1;
	// The sums are done in 64 bits so that a large position plus offset cannot overflow. With size
	// 100 and rest 30 the position is 70; FS_SEEK_CUR with -20 gives 50.
	const int64_t position = (int64_t)fh->uncompressedSize - fh->restlength;
	int64_t target;
	switch( whence ) {
		case FS_SEEK_CUR: target = position + offset; break;
		case FS_SEEK_SET: target = offset; break;
		case FS_SEEK_END: target = (int64_t)fh->uncompressedSize + offset; break;
		default: return -1;
	}
	// Targets outside the file are pulled to its ends instead of failing: FS_SEEK_END with +10 on
	// 100 bytes lands on 100.
	if( target < 0 )
		target = 0;
	if( target > fh->uncompressedSize )
		target = fh->uncompressedSize;
	if( target == position )
		return 0;
	if( fh->zipEntry )
		return FS_SeekPK3File( fh, (uint32_t)target );
	fh->restlength = fh->uncompressedSize - (uint32_t)target;
	// The handle's data may begin inside a larger stream, so its offset is added to the target.
	return fseek( fh->fstream, (long)( fh->offset + target ), SEEK_SET ) == 0 ? 0 : -1;
}

int FS_Eof( int file ) {
	filehandle_t *fh = FS_FileHandleForNum( file );
	if( fh->streamHandle )
		return FS_EofUrlStream( fh );
	// True as soon as the last byte is consumed, unlike feof, which needs a read that fails first.
	// A newly opened write handle is at its end too.
	return fh->restlength == 0;
}

int FS_Flush( int file ) {
	filehandle_t *fh = FS_FileHandleForNum( file );
	return fh->fstream ? fflush( fh->fstream ) : 0;
}

// A read that falls short fails the whole load: callers never see a half-filled buffer.
static int FS_LoadWholeFile( const char *path, int mode, void **buffer, void *stack, size_t stackSize,
	const char *filename, int fileline, bool base ) {
	int file;
	const int len = base ? FS_FOpenBaseFile( path, &file, mode ) : FS_FOpenFile( path, &file, mode );
	if( !file ) {
		if( buffer )
			*buffer = nullptr;
		return -1;
	}
	// Without a buffer the call just returns the length, after opening and closing the file.
	if( buffer ) {
		uint8_t *buf;
		// Strictly less, because a zero byte follows the data: 255 bytes fit a 256-byte stack
		// buffer, 256 bytes are allocated with room for 257.
		if( stack && (size_t)len < stackSize )
			buf = (uint8_t *)stack;
		else
			buf = (uint8_t *)_Mem_Alloc( tempMemPool, (size_t)len + 1, 0, 0, filename, fileline );
		buf[len] = 0;
		if( FS_Read( buf, (size_t)len, file ) != len ) {
			Com_Printf( "FS_LoadFile: could not read %s\n", path );
			// The caller's own buffer must not go to Mem_Free. The same holds for callers after a
			// successful load: they pass the result to FS_FreeFile only if it is not their stack
			// buffer.
			if( buf != stack )
				Mem_Free( buf );
			FS_FCloseFile( file );
			*buffer = nullptr;
			return -1;
		}
		*buffer = buf;
	}
	FS_FCloseFile( file );
	return len;
}

int FS_LoadFileExt( const char *path, void **buffer, void *stack, size_t stackSize, const char *filename, int fileline ) {
	return FS_LoadWholeFile( path, FS_READ, buffer, stack, stackSize, filename, fileline, false );
}

int FS_LoadFileModeExt( const char *path, int mode, void **buffer, void *stack, size_t stackSize,
	const char *filename, int fileline ) {
	// Loading is reading, so write modes are turned away before an open could empty or create the
	// file.
	if( mode & ( FS_WRITE | FS_APPEND ) ) {
		Com_Printf( "FS_LoadFile: bad mode %i for %s\n", mode, path ? path : "(null)" );
		if( buffer )
			*buffer = nullptr;
		return -1;
	}
	return FS_LoadWholeFile( path, mode, buffer, stack, stackSize, filename, fileline, false );
}

int FS_LoadBaseFileExt( const char *path, void **buffer, void *stack, size_t stackSize, const char *filename, int fileline ) {
	return FS_LoadWholeFile( path, FS_READ, buffer, stack, stackSize, filename, fileline, true );
}

void FS_FreeFile( void *buffer ) {
	if( buffer )
		Mem_Free( buffer );
}

void FS_FreeBaseFile( void *buffer ) {
	FS_FreeFile( buffer );
}
