// The SDL audio device, whose callback plays the mix. Without a device (none present, or SDL's
// audio refused) the channels are kept, the mix rate is the default and nothing is heard.
#include <SDL.h>

#include <cstring>

#include "modules/snd_zn/snd_local.h"

static bool snd_device;

bool S_HaveDevice( void ) {
	return snd_device;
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

// While an AVI dump runs, the demo's frames draw the mix and the device plays silence.
static void S_AudioCallback( void *userdata, Uint8 *stream, int len ) {
	if( S_AviRunning() ) {
		memset( stream, 0, (size_t)len );
		return;
	}
	S_PaintSamples( (int16_t *)stream, len / 4 );
}

bool S_OpenDevice( bool verbose ) {
	snd_device = false;
	if( SDL_InitSubSystem( SDL_INIT_AUDIO ) != 0 ) {
		snd_import.Print( "SDL audio: no audio subsystem, sound stays silent\n" );
		return false;
	}
	SDL_AudioSpec desired, obtained;
	memset( &desired, 0, sizeof( desired ) );
	desired.freq = SND_DEFAULT_RATE;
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
	S_ResetMixer( obtained.freq );
	snd_device = true;
	if( verbose ) {
		char msg[256];
		char name[64];
		snprintf( msg, sizeof( msg ), "SDL audio: %s, %i Hz, 16-bit stereo\n",
			SDL_AudioDriverName( name, sizeof( name ) ) ? name : "unknown driver", obtained.freq );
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
