// The server transfer: chunks over the game channel, one asked for at a time with "nextdl",
// their checks, and the time-outs: of the request, of the chunks with their retries, and of a
// disconnect that waits for a web transfer.
#include "client/download/cl_download_local.h"

#include <strings.h>

// Steps over the chunk's bytes that the message holds.
static void CL_SkipChunk( msg_t *msg, int length ) {
	if( length <= 0 )
		return;
	const size_t left = msg->cursize > msg->readcount ? msg->cursize - msg->readcount : 0;
	MSG_SkipData( msg, (size_t)length < left ? (size_t)length : left );
}

// The transfer can not go on (the disk refused the bytes): the server is told, the partial
// file goes and the request ends.
static void CL_AbandonServerDownload( void ) {
	CL_QueueNextDownload( CL_NEXTDL_GIVEUP );
	cls.download.cancelled = true;
	CL_StopServerDownload();
	CL_DownloadDone();
}

static void CL_FinishServerDownload( void ) {
	Com_Printf( "Download complete: %s\n", cls.download.name );
	CL_DownloadComplete();
	CL_QueueNextDownload( CL_NEXTDL_COMPLETE );
	// The server hears it now: what follows (the next file, or loading the map and the media)
	// may keep this frame longer than the server waits for the end of an upload.
	CL_SendMessagesToServer( true );
	CL_StopServerDownload();
	CL_DownloadDone();
}

void CL_ParseDownload( msg_t *msg ) {
	char name[MAX_MSG_STRING_CHARS];
	Q_strncpyz( name, MSG_ReadString( msg ), sizeof( name ) );
	const int offset = MSG_ReadLong( msg );
	const int length = MSG_ReadLong( msg );

	if( !cls.download.filenum ) {
		Com_Printf( "Error: Download message while not dowloading\n" );
		CL_SkipChunk( msg, length );
		return;
	}
	// The rest of the message can not be found past a chunk that promised more than it holds.
	const size_t left = msg->cursize > msg->readcount ? msg->cursize - msg->readcount : 0;
	if( length > 0 && (size_t)length > left ) {
		Com_Printf( "Error: Download message didn't have as much data as it promised\n" );
		Com_Error( ERR_DROP, "Download message didn't have as much data as it promised" );
	}
	if( !cls.download.name || strcasecmp( name, cls.download.name ) ) {
		Com_Printf( "Error: Download message for wrong file\n" );
		CL_SkipChunk( msg, length );
		return;
	}
	if( length < 0 || offset < 0 || (int64_t)offset + length > cls.download.size ) {
		Com_Printf( "Error: Invalid download message\n" );
		CL_SkipChunk( msg, length );
		CL_RetryDownload();
		return;
	}
	if( offset != cls.download.offset ) {
		Com_Printf( "Error: Download message for wrong position\n" );
		CL_SkipChunk( msg, length );
		CL_RetryDownload();
		return;
	}

	if( length > 0 ) {
		const int written = FS_Write( msg->data + msg->readcount, (size_t)length, cls.download.filenum );
		MSG_SkipData( msg, (size_t)length );
		if( written != length ) {
			Com_Printf( "Error: Couldn't write to %s\n", cls.download.tempname );
			CL_AbandonServerDownload();
			return;
		}
	}
	cls.download.offset += length;
	CL_UpdateDownloadPercent();
	if( cls.download.offset < cls.download.size ) {
		cls.download.timeout = CL_Milliseconds() + CL_DOWNLOAD_CHUNK_MSEC;
		cls.download.retries = 0;
		CL_QueueNextDownload( cls.download.offset );
		return;
	}
	CL_FinishServerDownload();
}

void CL_RetryDownload( void ) {
	if( ++cls.download.retries > CL_DOWNLOAD_MAX_RETRIES ) {
		Com_Printf( "Download timed out: %s\n", cls.download.name );
		CL_QueueNextDownload( CL_NEXTDL_GIVEUP );
		CL_StopServerDownload();
		CL_DownloadDone();
		return;
	}
	// the server sends the chunk at the offset again
	cls.download.timeout = CL_Milliseconds() + CL_DOWNLOAD_CHUNK_MSEC;
	CL_QueueNextDownload( cls.download.offset );
}

void CL_CheckDownloadTimeout( void ) {
	if( !cls.download.timeout || (int)( CL_Milliseconds() - cls.download.timeout ) < 0 )
		return;
	if( cls.download.web ) {
		// A web transfer keeps its own time-out in the HTTP client; a disconnect that waited for
		// it in vain ends it.
		if( cls.download.pending_disconnect ) {
			CL_AbortWebDownload();
			CL_Disconnect( nullptr );
		}
		return;
	}
	if( cls.download.filenum ) {
		CL_RetryDownload();
		return;
	}
	Com_Printf( "Download request timed out.\n" );
	CL_DownloadDone();
}
