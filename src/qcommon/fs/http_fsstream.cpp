// URL files: the file system's handle slot holds a buffered HTTP request, whose reads drive
// every transfer while they wait.
#include "qcommon/fs/http_fsstream.h"
#include "qcommon/fs/fs_local.h"
#include "qcommon/net/http.h"

static void FS_UrlStreamDone( zvrcurl_req_t *, int, void *custom ) {
	( (filehandle_t *)custom )->streamDone = true;
}

// Returns -1 on failure. A result of 0 leaves the stream open with its length unknown or, with
// nosize, not asked for.
int FS_OpenUrlStream( const char *url, int *filenum, bool nosize ) {
	filehandle_t *fh;
	const int num = FS_OpenFileHandle( nullptr, &fh );
	if( !num )
		return -1;
	fh->streamHandle = nullptr;
	fh->streamDone = false;
	zvrcurl_req_t *req = zvrcurl_create( "%s", url );
	if( !req ) {
		FS_CloseFileHandle( fh );
		return -1;
	}
	fh->streamHandle = req;
	zvrcurl_set_limits( req, ZVRCURL_FILE_MAX_BYTES, ZVRCURL_FILE_MAX_SECONDS );
	// The callback is set before the start, so that an early finish still reaches the handle.
	zvrcurl_stream_callbacks( req, nullptr, FS_UrlStreamDone, fh );
	zvrcurl_start( req );
	*filenum = num;
	if( nosize )
		return 0;

	// Lengths beyond the int range are clamped: 3000000000 is returned as 2147483647.
	const size_t size = zvrcurl_getsize( req, nullptr );
	if( size > 0 )
		return size > INT32_MAX ? INT32_MAX : (int)size;
	// No size but data still to come is a usable stream; no size at the end counts as failure, and
	// the handle is released.
	if( !zvrcurl_eof( req ) )
		return 0;
	FS_CloseUrlStream( fh );
	*filenum = 0;
	return -1;
}

int FS_UrlStreamLength( const char *url ) {
	int file = 0;
	const int size = FS_OpenUrlStream( url, &file, false );
	if( file )
		FS_CloseUrlStream( FS_FileHandleForNum( file ) );
	return size;
}

// A short read marks the stream done: 40 bytes for a request of 100 set the flag.
int FS_ReadUrlStream( filehandle_t *fh, void *buffer, size_t len ) {
	const size_t got = zvrcurl_read( (zvrcurl_req_t *)fh->streamHandle, buffer, len );
	if( got < len )
		fh->streamDone = true;
	return (int)got;
}

int FS_TellUrlStream( const filehandle_t *fh ) {
	return (int)zvrcurl_tell( (const zvrcurl_req_t *)fh->streamHandle );
}

int FS_EofUrlStream( const filehandle_t *fh ) {
	return zvrcurl_eof( (const zvrcurl_req_t *)fh->streamHandle ) ? 1 : 0;
}

// The request goes first, since its pointer is kept in the slot being released.
void FS_CloseUrlStream( filehandle_t *fh ) {
	zvrcurl_delete( (zvrcurl_req_t *)fh->streamHandle );
	FS_CloseFileHandle( fh );
}
