// Private state of our sound module layer: the engine's table, the registered sounds, the
// playing channels and the SDL audio device that mixes them.
#pragma once

#include "modules/snd_zn/snd_public.h"

constexpr int SND_MAX_SFX = 512;
constexpr int SND_MAX_CHANNELS = 48;

extern sound_imports_t snd_import;
extern mempool_t *snd_pool;

#define S_Malloc( size ) snd_import.MemAlloc( snd_pool, size, __FILE__, __LINE__ )
#define S_Free( data ) snd_import.MemFree( data, __FILE__, __LINE__ )

// A registered sound: 16-bit samples at the file's own rate, mono or stereo.
struct sfx_s {
	char name[MAX_QPATH];
	int registration;            // the sequence that last touched it
	bool tried;                  // loading was attempted
	int16_t *samples;            // null when the file is missing or not a PCM WAV file
	int numframes;
	int channels;                // 1 or 2
	int rate;
};

// What the mixer plays of one channel, with its gains set on the main thread.
struct channel_t {
	sfx_s *sfx;                  // null for a free channel
	uint32_t pos;                // in frames of the sound, 16.16 fixed point
	bool loop;
	bool touched;                // loop sounds not re-added in a frame stop
	bool music;
	int entnum;                  // -1 for fixed and global sounds
	int entchannel;
	bool fixed, global;
	vec3_t origin;
	float volume, attenuation;
	float leftgain, rightgain;
};

// Reads a RIFF WAVE file of 8- or 16-bit PCM; false with a message for anything else.
bool S_LoadWav( sfx_s *sfx );

// The audio device; without one the mixer only keeps the channels' records.
bool S_OpenDevice( bool verbose );
void S_CloseDevice( void );
bool S_HaveDevice( void );
void S_LockMixer( void );
void S_UnlockMixer( void );
void S_PauseDevice( bool pause );
int S_DeviceRate( void );

extern channel_t snd_channels[SND_MAX_CHANNELS];
