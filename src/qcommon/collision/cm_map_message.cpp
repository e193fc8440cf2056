// The worldspawn "message" of a map file, read without loading the map (the map list shows it),
// of one map or of many at once.
#include "qcommon/collision/cm_local.h"

#include <zlib.h>

#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

constexpr int MAX_KEY_CHARS = 32;
constexpr int MAX_VALUE_CHARS = 1024;

// Scans the entities for the worldspawn's "message": entities before the world are skipped, and
// the scan ends with the world entity.
static void CM_FindWorldMessage( const char *data, char *message, int size ) {
	for( ;; ) {
		const char *token = COM_ParseExt2( &data, true, true );
		if( !data || strcmp( token, "{" ) )
			return;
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
			return;
	}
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

	char *data = static_cast<char *>( Mem_TempMalloc( (size_t)lump[1] + 1 ) );
	FS_Seek( file, lump[0], FS_SEEK_SET );
	const int got = FS_Read( data, (size_t)lump[1], file );
	FS_FCloseFile( file );
	data[got > 0 ? got : 0] = '\0';
	CM_FindWorldMessage( data, message, size );
	Mem_Free( data );
	return message;
}

namespace {

// Reads an open file's bytes through its own stream, forward only, off the main thread: a
// deflated entry is inflated from its start, what lies before a read thrown away.
class CM_RawReader {
public:
	explicit CM_RawReader( const fs_rawfile_t &raw ) : raw_( raw ) {}
	~CM_RawReader() {
		if( inflating_ )
			inflateEnd( &zs_ );
	}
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
		uint8_t discard[16384];
		while( position_ < pos ) {
			const uint32_t skip = pos - position_ < sizeof( discard ) ? pos - position_ : (uint32_t)sizeof( discard );
			if( !Inflate( discard, skip ) )
				return false;
		}
		return Inflate( static_cast<uint8_t *>( out ), len );
	}

private:
	bool Start() {
		if( inflating_ )
			return true;
		memset( &zs_, 0, sizeof( zs_ ) );
		if( inflateInit2( &zs_, -MAX_WBITS ) != Z_OK )
			return false;
		inflating_ = true;
		restCompressed_ = raw_.compressedSize;
		return fseek( raw_.stream, (long)raw_.offset, SEEK_SET ) == 0;
	}

	bool Inflate( uint8_t *out, uint32_t len ) {
		zs_.next_out = out;
		zs_.avail_out = len;
		while( zs_.avail_out ) {
			if( !zs_.avail_in ) {
				if( !restCompressed_ )
					return false;
				const uint32_t block = restCompressed_ < sizeof( in_ ) ? restCompressed_ : (uint32_t)sizeof( in_ );
				if( fread( in_, 1, block, raw_.stream ) != block )
					return false;
				restCompressed_ -= block;
				zs_.next_in = in_;
				zs_.avail_in = block;
			}
			const int err = inflate( &zs_, Z_NO_FLUSH );
			if( err == Z_STREAM_END && zs_.avail_out )
				return false;
			if( err != Z_OK && err != Z_STREAM_END )
				return false;
		}
		position_ += len;
		return true;
	}

	fs_rawfile_t raw_;
	z_stream zs_;
	bool inflating_ = false;
	uint32_t position_ = 0, restCompressed_ = 0;
	uint8_t in_[16384];
};

struct CM_MessageJob {
	const char *name;
	int file = 0;
	fs_rawfile_t raw = {};
	bool ready = false;     // opened, with a stream of its own
	bool done = false;      // the entity string was read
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
	job->entities.resize( (size_t)lump[1] + 1 );
	if( !reader.Read( (uint32_t)lump[0], job->entities.data(), (uint32_t)lump[1] ) )
		return;
	job->entities[(size_t)lump[1]] = '\0';
	job->done = true;
}

} // namespace

void CM_LoadMapMessages( int count, const char *const *names, char *messages, int size ) {
	if( size <= 0 )
		return;
	// Open handles are limited: maps go in batches, each read by as many threads as cores.
	constexpr int BATCH = 64;
	const unsigned cores = std::thread::hardware_concurrency();
	for( int first = 0; first < count; first += BATCH ) {
		const int n = count - first < BATCH ? count - first : BATCH;
		std::vector<CM_MessageJob> jobs( (size_t)n );
		for( int i = 0; i < n; i++ ) {
			CM_MessageJob &job = jobs[(size_t)i];
			job.name = names[first + i];
			const int length = FS_FOpenFile( job.name, &job.file, FS_READ );
			job.ready = job.file && length > 0 && FS_GetRawFile( job.file, &job.raw );
		}

		std::atomic<int> next( 0 );
		auto work = [&jobs, &next, n]() {
			for( int i; ( i = next++ ) < n; ) {
				if( jobs[(size_t)i].ready )
					CM_ReadEntityLump( &jobs[(size_t)i] );
			}
		};
		const int threads = cores > 1 ? ( (int)cores < n ? (int)cores : n ) : 1;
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
			if( !job.done ) {
				CM_LoadMapMessage( job.name, message, size );
				continue;
			}
			message[0] = '\0';
			CM_FindWorldMessage( job.entities.data(), message, size );
		}
	}
}
