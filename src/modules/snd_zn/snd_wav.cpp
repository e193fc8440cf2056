// WAVE files through the engine's file system: the format and data chunks of 8- and 16-bit PCM,
// kept as the file holds them at the file's own rate (the mixer steps through them at the
// device's). A server may name a sound of its own: only what a game sound needs is loaded.
#include <cstdio>
#include <cstring>

#include "modules/snd_zn/snd_local.h"

// The samples are read into memory as they lie in the file.
static_assert( __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a WAVE file's samples are little-endian" );

static uint32_t S_ReadLE32( const uint8_t *p ) {
	return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static uint16_t S_ReadLE16( const uint8_t *p ) {
	return (uint16_t)( p[0] | p[1] << 8 );
}

struct wavinfo_t {
	int format, channels, rate, width;
	uint32_t dataoffset, datalen;
};

static bool S_ReadAt( int file, size_t offset, void *buffer, size_t size ) {
	return snd_import.FS_Seek( file, (int)offset, FS_SEEK_SET ) == 0 &&
		snd_import.FS_Read( buffer, size, file ) == (int)size;
}

// Walks the chunks after "RIFF....WAVE", reading their headers and the format only; each chunk
// is padded to an even length. The last format and data chunks count.
static bool S_ParseWav( int file, size_t len, wavinfo_t *info ) {
	uint8_t head[12];
	if( len < 12 || !S_ReadAt( file, 0, head, sizeof( head ) ) || memcmp( head, "RIFF", 4 ) ||
		memcmp( head + 8, "WAVE", 4 ) )
		return false;
	bool haveFormat = false, haveData = false;
	for( size_t p = 12; p + 8 <= len; ) {
		uint8_t chunk[8];
		if( !S_ReadAt( file, p, chunk, sizeof( chunk ) ) )
			return false;
		const uint32_t size = S_ReadLE32( chunk + 4 );
		if( size > len - p - 8 )
			return false;
		if( !memcmp( chunk, "fmt ", 4 ) && size >= 16 ) {
			uint8_t body[16];
			if( !S_ReadAt( file, p + 8, body, sizeof( body ) ) )
				return false;
			info->format = S_ReadLE16( body );
			info->channels = S_ReadLE16( body + 2 );
			info->rate = (int)S_ReadLE32( body + 4 );
			info->width = S_ReadLE16( body + 14 ) / 8;
			haveFormat = true;
		} else if( !memcmp( chunk, "data", 4 ) ) {
			info->dataoffset = (uint32_t)( p + 8 );
			info->datalen = size;
			haveData = true;
		}
		p += 8 + (size_t)size + ( size & 1 );
	}
	return haveFormat && haveData && info->format == 1 && ( info->channels == 1 || info->channels == 2 ) &&
		( info->width == 1 || info->width == 2 ) && info->rate > 0;
}

// A game sound is short: a longer or larger one (a server's own file) would only take memory.
static bool S_SoundFits( const sfx_s *sfx, size_t bytes ) {
	const uint64_t maxFrames = (uint64_t)SND_MAX_SOUND_SECONDS * (uint64_t)sfx->rate;
	if( bytes <= SND_MAX_SOUND_BYTES && (uint64_t)sfx->numframes <= maxFrames )
		return true;
	if( snd_import.Cvar_Value( "developer" ) ) {
		char msg[MAX_QPATH + 128];
		snprintf( msg, sizeof( msg ), "S_LoadSound: %s is refused: %zu bytes and %.0f seconds, a sound holds at most "
			"%zu MiB and %d minutes\n", sfx->name, bytes, (double)sfx->numframes / (double)sfx->rate,
			SND_MAX_SOUND_BYTES >> 20, SND_MAX_SOUND_SECONDS / 60 );
		snd_import.Print( msg );
	}
	return false;
}

// Many sounds each under the limits would still take memory without end.
static bool S_TotalFits( sfx_s *sfx, size_t bytes ) {
	const size_t held = S_RegisteredSoundBytes();
	if( bytes <= SND_MAX_TOTAL_BYTES && held <= SND_MAX_TOTAL_BYTES - bytes )
		return true;
	sfx->overTotal = true;
	if( snd_import.Cvar_Value( "developer" ) ) {
		char msg[MAX_QPATH + 128];
		snprintf( msg, sizeof( msg ), "S_LoadSound: %s is refused: %zu bytes, and the sounds loaded hold %zu of at "
			"most %zu MiB in all\n", sfx->name, bytes, held, SND_MAX_TOTAL_BYTES >> 20 );
		snd_import.Print( msg );
	}
	return false;
}

static bool S_ReadWav( sfx_s *sfx, int file, int len ) {
	wavinfo_t info = {};
	if( !S_ParseWav( file, (size_t)len, &info ) ) {
		char msg[MAX_QPATH + 64];
		snprintf( msg, sizeof( msg ), "S_LoadSound: %s is not a PCM WAVE file\n", sfx->name );
		snd_import.Print( msg );
		return false;
	}
	const uint32_t frameBytes = (uint32_t)( info.channels * info.width );
	sfx->numframes = (int)( info.datalen / frameBytes );
	sfx->channels = info.channels;
	sfx->width = info.width;
	sfx->rate = info.rate;
	const size_t bytes = (size_t)sfx->numframes * frameBytes;
	if( !S_SoundFits( sfx, bytes ) || !S_TotalFits( sfx, bytes ) )
		return false;
	// one byte more: a sound without frames still has a block
	sfx->samples = S_Malloc( bytes + 1 );
	if( !S_ReadAt( file, info.dataoffset, sfx->samples, bytes ) ) {
		S_Free( sfx->samples );
		sfx->samples = nullptr;
		return false;
	}
	return true;
}

bool S_LoadWav( sfx_s *sfx ) {
	int file;
	const int len = snd_import.FS_FOpenFile( sfx->name, &file, FS_READ );
	if( len <= 0 ) {
		if( len == 0 )
			snd_import.FS_FCloseFile( file );
		return false;
	}
	const bool loaded = S_ReadWav( sfx, file, len );
	snd_import.FS_FCloseFile( file );
	if( !loaded )
		sfx->numframes = sfx->channels = sfx->width = sfx->rate = 0;
	return loaded;
}
