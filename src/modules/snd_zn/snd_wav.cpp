// WAVE files through the engine's file system: the format and data chunks of 8- and 16-bit PCM,
// kept as 16-bit samples at the file's own rate (the mixer steps through them at the device's).
#include <cstdio>
#include <cstring>

#include "modules/snd_zn/snd_local.h"

static uint32_t S_ReadLE32( const uint8_t *p ) {
	return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static uint16_t S_ReadLE16( const uint8_t *p ) {
	return (uint16_t)( p[0] | p[1] << 8 );
}

struct wavinfo_t {
	int format, channels, rate, width;
	const uint8_t *data;
	uint32_t datalen;
};

// Walks the chunks after "RIFF....WAVE"; each chunk is padded to an even length.
static bool S_ParseWav( const uint8_t *buf, size_t len, wavinfo_t *info ) {
	if( len < 12 || memcmp( buf, "RIFF", 4 ) || memcmp( buf + 8, "WAVE", 4 ) )
		return false;
	bool haveFormat = false;
	info->data = nullptr;
	for( size_t p = 12; p + 8 <= len; ) {
		const uint32_t size = S_ReadLE32( buf + p + 4 );
		const uint8_t *body = buf + p + 8;
		if( size > len - p - 8 )
			return false;
		if( !memcmp( buf + p, "fmt ", 4 ) && size >= 16 ) {
			info->format = S_ReadLE16( body );
			info->channels = S_ReadLE16( body + 2 );
			info->rate = (int)S_ReadLE32( body + 4 );
			info->width = S_ReadLE16( body + 14 ) / 8;
			haveFormat = true;
		} else if( !memcmp( buf + p, "data", 4 ) ) {
			info->data = body;
			info->datalen = size;
		}
		p += 8 + (size_t)size + ( size & 1 );
	}
	return haveFormat && info->data && info->format == 1 && ( info->channels == 1 || info->channels == 2 ) &&
		( info->width == 1 || info->width == 2 ) && info->rate > 0;
}

bool S_LoadWav( sfx_s *sfx ) {
	int file;
	const int len = snd_import.FS_FOpenFile( sfx->name, &file, FS_READ );
	if( len <= 0 ) {
		if( len == 0 )
			snd_import.FS_FCloseFile( file );
		return false;
	}
	uint8_t *buf = (uint8_t *)S_Malloc( (size_t)len );
	const int got = snd_import.FS_Read( buf, (size_t)len, file );
	snd_import.FS_FCloseFile( file );

	wavinfo_t info = {};
	if( got != len || !S_ParseWav( buf, (size_t)len, &info ) ) {
		char msg[MAX_QPATH + 64];
		snprintf( msg, sizeof( msg ), "S_LoadSound: %s is not a PCM WAVE file\n", sfx->name );
		snd_import.Print( msg );
		S_Free( buf );
		return false;
	}

	const int frameBytes = info.channels * info.width;
	sfx->numframes = (int)( info.datalen / (uint32_t)frameBytes );
	sfx->channels = info.channels;
	sfx->rate = info.rate;
	sfx->samples = (int16_t *)S_Malloc( (size_t)sfx->numframes * (size_t)sfx->channels * sizeof( int16_t ) + 1 );
	const int count = sfx->numframes * sfx->channels;
	for( int i = 0; i < count; i++ ) {
		if( info.width == 1 )
			sfx->samples[i] = (int16_t)( ( (int)info.data[i] - 128 ) << 8 );
		else
			sfx->samples[i] = (int16_t)S_ReadLE16( info.data + 2 * i );
	}
	S_Free( buf );
	return true;
}
