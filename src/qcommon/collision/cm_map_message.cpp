// The worldspawn "message" of a map file, read without loading the map (the map list shows it),
// of one map or of many at once.
#include "qcommon/collision/cm_local.h"
#include "qcommon/fs/fs_inflate.h"

#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

constexpr int MAX_KEY_CHARS = 32;
constexpr int MAX_VALUE_CHARS = 1024;

// The entity text is read in pieces, each twice the last, until the scan has its answer: the
// world comes first, so a long lump is seldom read whole.
constexpr uint32_t CM_FIRST_ENTITY_PIECE = 16384;

// Scans the entities for the worldspawn's "message": entities before the world are skipped, and
// the scan ends with the world entity. Returns where it ended (just past the token that decided
// it), or null when it ran to the end of the text.
static const char *CM_FindWorldMessage( const char *data, char *message, int size ) {
	for( ;; ) {
		const char *token = COM_ParseExt2( &data, true, true );
		if( !data || strcmp( token, "{" ) )
			return data;
		bool isworld = true;
		for( ;; ) {
			char key[MAX_KEY_CHARS], value[MAX_VALUE_CHARS];
			token = COM_ParseExt2( &data, true, true );
			if( !token[0] || !strcmp( token, "}" ) )
				break;
			Q_strncpyz( key, token, sizeof( key ) );
			for( size_t len = strlen( key ); len && key[len - 1] == ' '; len-- )
				key[len - 1] = '\0';
			token = COM_ParseExt2( &data, true, true );
			if( !token[0] )
				break;
			Q_strncpyz( value, token, sizeof( value ) );
			if( !strcmp( key, "classname" ) && strcmp( value, "worldspawn" ) )
				isworld = false;
			if( !strcmp( key, "message" ) ) {
				Q_strncpyz( message, value, (size_t)size );
				break;
			}
		}
		if( isworld )
			return data;
	}
}

// Scans the first `have` bytes of a lump of `length` (NUL-terminated after them); true when
// the message is final: the scan ended on a token that more text could not have changed.
static bool CM_ScanEntityPrefix( const char *text, uint32_t have, uint32_t length, char *message, int size ) {
	message[0] = '\0';
	const char *end = CM_FindWorldMessage( text, message, size );
	return have == length || ( end && end < text + have );
}

static uint32_t CM_NextEntityPiece( uint32_t have, uint32_t length ) {
	const uint32_t want = have ? ( have > length / 2 ? length : have * 2 ) : CM_FIRST_ENTITY_PIECE;
	return want < length ? want : length;
}

char *CM_LoadMapMessage( const char *name, char *message, int size ) {
	if( size <= 0 )
		return message;
	message[0] = '\0';

	int file = 0;
	const int length = FS_FOpenFile( name, &file, FS_READ );
	if( !file || length <= 0 ) {
		if( file )
			FS_FCloseFile( file );
		return message;
	}

	uint8_t header[8];
	const bspformat_t *bspFormat = nullptr;
	const modelformat_t *descr = nullptr;
	if( FS_Read( header, sizeof( header ), file ) == (int)sizeof( header ) )
		descr = Com_FindFormatDescriptor( cm_supportedformats, header, &bspFormat );
	if( !descr || !bspFormat ) {
		Com_Printf( "CM_LoadMapMessage: %s: unknown bsp format\n", name );
		FS_FCloseFile( file );
		return message;
	}

	int32_t lump[2] = { 0, 0 };
	FS_Seek( file, 4 + descr->magicLength + 8 * bspFormat->entityLump, FS_SEEK_SET );
	const bool haveLump = FS_Read( lump, sizeof( lump ), file ) == (int)sizeof( lump );
	// The lump must lie inside the file: its length decides an allocation.
	if( !haveLump || lump[1] <= 0 || lump[0] < 0 || lump[0] > length || lump[1] > length - lump[0] ) {
		FS_FCloseFile( file );
		return message;
	}

	// The text grows as it is read: a lump's length is the file's word, its bytes are not.
	FS_Seek( file, lump[0], FS_SEEK_SET );
	const uint32_t lumpLength = (uint32_t)lump[1];
	char *data = nullptr;
	for( uint32_t have = 0;; ) {
		const uint32_t want = CM_NextEntityPiece( have, lumpLength );
		data = static_cast<char *>( data ? Mem_Realloc( data, (size_t)want + 1 ) : Mem_TempMalloc( (size_t)want + 1 ) );
		const int got = FS_Read( data + have, want - have, file );
		const bool short_ = got != (int)( want - have );   // what came is all there is
		have += got > 0 ? (uint32_t)got : 0;
		data[have] = '\0';
		if( CM_ScanEntityPrefix( data, have, short_ ? have : lumpLength, message, size ) )
			break;
	}
	FS_FCloseFile( file );
	Mem_Free( data );
	return message;
}

namespace {

// Reads an open file's bytes through its own stream, forward only, off the main thread: a
// deflated entry is inflated from its start, what lies before a read thrown away. It needs no
// allocation, but is large (about 220 KB): it lives on a worker's stack.
class CM_RawReader {
public:
	explicit CM_RawReader( const fs_rawfile_t &raw ) : raw_( raw ) {}
	CM_RawReader( const CM_RawReader & ) = delete;
	CM_RawReader &operator=( const CM_RawReader & ) = delete;

	// Exactly len bytes from pos on; false on any shortfall or fault.
	bool Read( uint32_t pos, void *out, uint32_t len ) {
		if( pos > raw_.uncompressedSize || len > raw_.uncompressedSize - pos )
			return false;
		if( !raw_.deflated )
			return fseek( raw_.stream, (long)raw_.offset + (long)pos, SEEK_SET ) == 0 &&
				fread( out, 1, len, raw_.stream ) == len;
		if( pos < position_ || !Start() )
			return false;
		while( position_ < pos ) {
			const uint32_t skip = pos - position_ < sizeof( discard_ ) ? pos - position_ : (uint32_t)sizeof( discard_ );
			if( !Inflate( discard_, skip ) )
				return false;
		}
		return Inflate( static_cast<uint8_t *>( out ), len );
	}

private:
	bool Start() {
		if( started_ )
			return true;
		started_ = true;
		FS_InflateStart( &inflater_ );
		restCompressed_ = raw_.compressedSize;
		return fseek( raw_.stream, (long)raw_.offset, SEEK_SET ) == 0;
	}

	bool Inflate( uint8_t *out, uint32_t len ) {
		for( uint32_t done = 0; done < len; ) {
			if( !FS_InflateInputLeft( &inflater_ ) && restCompressed_ ) {
				const uint32_t block = restCompressed_ < sizeof( in_ ) ? restCompressed_ : (uint32_t)sizeof( in_ );
				if( fread( in_, 1, block, raw_.stream ) != block )
					return false;
				restCompressed_ -= block;
				FS_InflateInput( &inflater_, in_, block );
			}
			uint32_t written;
			const fs_inflate_result_t result = FS_Inflate( &inflater_, out + done, len - done, &written );
			done += written;
			if( result == FS_INFLATE_FAULT || ( result == FS_INFLATE_END && done < len ) )
				return false;
		}
		position_ += len;
		return true;
	}

	fs_rawfile_t raw_;
	bool started_ = false;
	uint32_t position_ = 0, restCompressed_ = 0;
	fs_inflate_t inflater_;
	uint8_t in_[65536];
	uint8_t discard_[65536];
};

struct CM_MessageJob {
	const char *name;
	int file = 0;
	fs_rawfile_t raw = {};
	bool ready = false;     // opened, with a stream of its own
	bool done = false;      // the first piece of the entity text was read
	uint32_t have = 0, length = 0;   // its length and the whole lump's
	std::vector<char> entities;
};

// The steps of CM_LoadMapMessage on a stream; anything it would complain about or find short
// leaves the job undone, for the main thread to read the usual way.
void CM_ReadEntityLump( CM_MessageJob *job ) {
	CM_RawReader reader( job->raw );
	uint8_t header[8];
	if( !reader.Read( 0, header, sizeof( header ) ) )
		return;
	const bspformat_t *bspFormat = nullptr;
	const modelformat_t *descr = Com_FindFormatDescriptor( cm_supportedformats, header, &bspFormat );
	if( !descr || !bspFormat )
		return;
	int32_t lump[2];
	if( !reader.Read( (uint32_t)( 4 + descr->magicLength + 8 * bspFormat->entityLump ), lump, sizeof( lump ) ) )
		return;
	const int64_t length = job->raw.uncompressedSize;
	if( lump[1] <= 0 || lump[0] < 0 || lump[0] > length || lump[1] > length - lump[0] )
		return;
	// The parser is the main thread's: a first piece goes back to it, which holds the world in
	// any map a compiler wrote; a map whose world lies further on is read again there.
	job->length = (uint32_t)lump[1];
	job->have = CM_NextEntityPiece( 0, job->length );
	job->entities.resize( (size_t)job->have + 1 );
	if( !reader.Read( (uint32_t)lump[0], job->entities.data(), job->have ) )
		return;
	job->entities[job->have] = '\0';
	job->done = true;
}

} // namespace

void CM_LoadMapMessages( int count, const char *const *names, char *messages, int size ) {
	if( size <= 0 )
		return;
	// Open handles are limited: maps go in batches, each read by up to as many threads as cores.
	constexpr int BATCH = 64;
	const unsigned cores = std::thread::hardware_concurrency();
	for( int first = 0; first < count; first += BATCH ) {
		const int n = count - first < BATCH ? count - first : BATCH;
		std::vector<CM_MessageJob> jobs( (size_t)n );
		int deflated = 0;
		for( int i = 0; i < n; i++ ) {
			CM_MessageJob &job = jobs[(size_t)i];
			job.name = names[first + i];
			const int length = FS_FOpenFile( job.name, &job.file, FS_READ );
			job.ready = job.file && length > 0 && FS_GetRawFile( job.file, &job.raw );
			deflated += job.ready && job.raw.deflated;
		}

		std::atomic<int> next( 0 );
		auto work = [&jobs, &next, n]() {
			for( int i; ( i = next++ ) < n; ) {
				if( jobs[(size_t)i].ready )
					CM_ReadEntityLump( &jobs[(size_t)i] );
			}
		};
		// A loose map's title is a seek and a read away: only inflating is worth a thread, and
		// on a busy machine a thread may wait longer for a core than the reading takes.
		const int threads = cores > 1 && deflated > 1 ? ( (int)cores < deflated ? (int)cores : deflated ) : 1;
		std::vector<std::thread> pool;
		for( int t = 1; t < threads; t++ ) {
			try {
				pool.emplace_back( work );
			} catch( const std::system_error & ) {
				break;   // no more threads to be had: the ones running and this one do the rest
			}
		}
		work();
		for( std::thread &t : pool )
			t.join();

		for( int i = 0; i < n; i++ ) {
			CM_MessageJob &job = jobs[(size_t)i];
			if( job.file )
				FS_FCloseFile( job.file );
			char *message = messages + (size_t)( first + i ) * (size_t)size;
			if( !job.done || !CM_ScanEntityPrefix( job.entities.data(), job.have, job.length, message, size ) )
				CM_LoadMapMessage( job.name, message, size );
		}
	}
}
