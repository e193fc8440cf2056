// zlib compression of channel message bodies, through one scratch buffer shared by every
// channel and both directions (each use completes before the next). Compression keeps one
// deflate state for the program's life and resets it for each message: setting one up costs
// more than compressing a snapshot, and its quarter megabyte would go to the kernel and come
// back every message. A reset state writes the same bytes as a new one.
#include "qcommon/net/network.h"

#include <zlib.h>

static uint8_t msg_process_data[MAX_MSGLEN];

// Names the zlib codes each operation can report; any other shows as a number.
static void Netchan_ZLibError( int result, int namedThird, const char *operation ) {
	const char *name = nullptr;
	if( result == Z_BUF_ERROR )
		name = "Z_BUF_ERROR";
	else if( result == Z_MEM_ERROR )
		name = "Z_MEM_ERROR";
	else if( result == namedThird )
		name = namedThird == Z_STREAM_ERROR ? "Z_STREAM_ERROR" : "Z_DATA_ERROR";

	if( name )
		Com_DPrintf( "ZLib data error! %s on %s.\n", name, operation );
	else
		Com_DPrintf( "ZLib data error! Error code %i on %s.\n", result, operation );
}

namespace {

struct DeflateState {
	z_stream stream = {};
	bool ready = false;

	~DeflateState() {
		if( ready )
			deflateEnd( &stream );
	}

	// Compresses the whole input into out as one zlib stream; the codes are those of compress2.
	int Compress( uint8_t *out, uLongf *outLength, const uint8_t *in, uLong inLength ) {
		if( !ready ) {
			const int result = deflateInit( &stream, Z_DEFAULT_COMPRESSION );
			if( result != Z_OK )
				return result;
			ready = true;
		} else {
			const int result = deflateReset( &stream );
			if( result != Z_OK )
				return result;
		}
		stream.next_in = const_cast<uint8_t *>( in );
		stream.avail_in = (uInt)inLength;
		stream.next_out = out;
		stream.avail_out = (uInt)*outLength;
		const int result = deflate( &stream, Z_FINISH );
		*outLength = stream.total_out;
		if( result == Z_STREAM_END )
			return Z_OK;
		return result == Z_OK ? Z_BUF_ERROR : result;
	}
};

DeflateState deflater;

} // namespace

int Netchan_CompressMessage( msg_t *msg ) {
	if( !msg->cursize )
		return 0;

	uLongf length = sizeof( msg_process_data );
	int result = deflater.Compress( msg_process_data, &length, msg->data, (uLong)msg->cursize );
	if( result != Z_OK ) {
		Netchan_ZLibError( result, Z_STREAM_ERROR, "compress" );
		return result < 0 ? result : -1;
	}
	if( length >= msg->cursize || length >= MAX_MSGLEN )
		return 0;

	MSG_Clear( msg );
	MSG_CopyData( msg, msg_process_data, length );
	msg->compressed = true;
	return (int)length;
}

int Netchan_DecompressMessage( msg_t *msg ) {
	if( !msg->compressed )
		return 0;
	if( msg->readcount > msg->cursize || msg->readcount > MAX_MSGLEN )
		return -1;

	uLongf length = MAX_MSGLEN - msg->readcount;
	int result = uncompress( msg_process_data, &length, msg->data + msg->readcount,
		(uLong)( msg->cursize - msg->readcount ) );
	if( result != Z_OK ) {
		Netchan_ZLibError( result, Z_DATA_ERROR, "decompress" );
		return result < 0 ? result : -1;
	}
	if( msg->readcount + length >= msg->maxsize ) {
		Com_Printf( "Netchan_DecompressMessage: Packet too big\n" );
		return -1;
	}

	msg->cursize = msg->readcount;
	MSG_CopyData( msg, msg_process_data, length );
	msg->compressed = false;
	return (int)length;
}
