// The SDL audio device and the mixer its callback runs: every playing channel stepped through at
// the device's rate with its two gains, clipped into 16-bit stereo. Without a device (none
// present, or SDL's audio refused) the channels are kept and nothing is heard.
#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "modules/snd_zn/snd_local.h"

channel_t snd_channels[SND_MAX_CHANNELS];

static bool snd_device;
static int snd_rate;

bool S_HaveDevice( void ) {
	return snd_device;
}

int S_DeviceRate( void ) {
	return snd_rate;
}

void S_LockMixer( void ) {
	if( snd_device )
		SDL_LockAudio();
}

void S_UnlockMixer( void ) {
	if( snd_device )
		SDL_UnlockAudio();
}

void S_PauseDevice( bool pause ) {
	if( snd_device )
		SDL_PauseAudio( pause ? 1 : 0 );
}

// One channel into the 32-bit mix; a finished sound frees its channel unless it loops.
static void S_MixChannel( channel_t *ch, int32_t *mix, int frames ) {
	const sfx_s *sfx = ch->sfx;
	if( !sfx->samples || !sfx->numframes ) {
		if( !ch->loop )
			ch->sfx = nullptr;
		return;
	}
	const uint32_t step = (uint32_t)( ( (uint64_t)sfx->rate << 16 ) / (uint32_t)snd_rate );
	const int left = (int)( ch->leftgain * 256.0f ), right = (int)( ch->rightgain * 256.0f );
	const uint64_t end = (uint64_t)sfx->numframes << 16;
	for( int i = 0; i < frames; i++ ) {
		if( ch->pos >= end ) {
			if( !ch->loop ) {
				ch->sfx = nullptr;
				return;
			}
			ch->pos = 0;
		}
		const int frame = (int)( ch->pos >> 16 );
		const int l = sfx->samples[frame * sfx->channels];
		const int r = sfx->channels == 2 ? sfx->samples[frame * 2 + 1] : l;
		mix[2 * i] += ( l * left ) >> 8;
		mix[2 * i + 1] += ( r * right ) >> 8;
		ch->pos += step;
	}
}

static void S_AudioCallback( void *userdata, Uint8 *stream, int len ) {
	const int frames = len / 4;
	static int32_t mix[2 * 8192];
	const int chunk = std::min( frames, 8192 );
	int16_t *out = (int16_t *)stream;
	for( int done = 0; done < frames; done += chunk ) {
		const int n = std::min( chunk, frames - done );
		memset( mix, 0, sizeof( int32_t ) * 2 * (size_t)n );
		for( channel_t &ch : snd_channels )
			if( ch.sfx )
				S_MixChannel( &ch, mix, n );
		for( int i = 0; i < 2 * n; i++ )
			out[2 * done + i] = (int16_t)std::clamp( mix[i], -32768, 32767 );
	}
}

bool S_OpenDevice( bool verbose ) {
	snd_device = false;
	if( SDL_InitSubSystem( SDL_INIT_AUDIO ) != 0 ) {
		snd_import.Print( "SDL audio: no audio subsystem, sound stays silent\n" );
		return false;
	}
	SDL_AudioSpec desired, obtained;
	memset( &desired, 0, sizeof( desired ) );
	desired.freq = 44100;
	desired.format = AUDIO_S16SYS;
	desired.channels = 2;
	desired.samples = 1024;
	desired.callback = S_AudioCallback;
	if( SDL_OpenAudio( &desired, &obtained ) < 0 ) {
		char msg[256];
		snprintf( msg, sizeof( msg ), "SDL audio: no audio device (%s), sound stays silent\n", SDL_GetError() );
		snd_import.Print( msg );
		SDL_QuitSubSystem( SDL_INIT_AUDIO );
		return false;
	}
	if( obtained.format != AUDIO_S16SYS || obtained.channels != 2 || obtained.freq <= 0 ) {
		snd_import.Print( "SDL audio: the device offers no 16-bit stereo, sound stays silent\n" );
		SDL_CloseAudio();
		SDL_QuitSubSystem( SDL_INIT_AUDIO );
		return false;
	}
	snd_rate = obtained.freq;
	snd_device = true;
	if( verbose ) {
		char msg[256];
		char name[64];
		snprintf( msg, sizeof( msg ), "SDL audio: %s, %i Hz, 16-bit stereo\n",
			SDL_AudioDriverName( name, sizeof( name ) ) ? name : "unknown driver", snd_rate );
		snd_import.Print( msg );
	}
	SDL_PauseAudio( 0 );
	return true;
}

void S_CloseDevice( void ) {
	if( !snd_device )
		return;
	SDL_CloseAudio();
	SDL_QuitSubSystem( SDL_INIT_AUDIO );
	snd_device = false;
}
