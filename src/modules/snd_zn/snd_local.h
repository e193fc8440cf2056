// Private state of our sound module layer: the engine's table, the registered sounds, the
// playing channels, the mixer and the SDL audio device that plays it, and the AVI dump.
#pragma once

#include "modules/snd_zn/snd_public.h"

constexpr int SND_MAX_SFX = 512;
// Sounds heard at once; a new one beyond them takes over from one of them, which fades out in a
// slot of its own, one of the few kept for that: no sound is cut from its level at once.
constexpr int SND_MAX_CHANNELS = 48;
constexpr int SND_FADE_CHANNELS = 16;
constexpr int SND_CHANNEL_SLOTS = SND_MAX_CHANNELS + SND_FADE_CHANNELS;

// The mix rate without a device (and the rate asked of one).
constexpr int SND_DEFAULT_RATE = 44100;
// A channel's gains move at most this many frames from silence to full: starts, stops and
// moves of a sound never step.
constexpr int SND_FADE_FRAMES = 64;
// The limiter looks this many frames ahead (the mix comes out that much later) and holds every
// sample at or under the ceiling, -1 dBFS; it lets go with this time constant.
constexpr int SND_LIMIT_FRAMES = 64;
constexpr float SND_LIMIT_CEILING = 0.891f * 32767.0f;
constexpr float SND_LIMIT_RELEASE = 0.05f;
// Frames mixed in one pass.
constexpr int SND_MIX_CHUNK = 1024;

extern sound_imports_t snd_import;
extern mempool_t *snd_pool;

#define S_Malloc( size ) snd_import.MemAlloc( snd_pool, size, __FILE__, __LINE__ )
#define S_Free( data ) snd_import.MemFree( data, __FILE__, __LINE__ )

// The most a loaded sound holds: a sound's samples in memory, and its length.
constexpr size_t SND_MAX_SOUND_BYTES = 32u << 20;
constexpr int SND_MAX_SOUND_SECONDS = 600;
// The most the sounds of one registration hold in all: the client game registers every sound a
// server names at once.
constexpr size_t SND_MAX_TOTAL_BYTES = 256u << 20;

// A registered sound: its samples as the file holds them, at the file's own rate, mono or stereo.
struct sfx_s {
	char name[MAX_QPATH];
	int registration;            // the sequence that last touched it
	bool tried;                  // loading was attempted
	void *samples;               // null when the file is missing, not a PCM WAVE file, or too large
	int width;                   // 1: unsigned 8-bit samples, 2: signed 16-bit ones
	int numframes;
	int channels;                // 1 or 2
	int rate;
	bool overTotal;              // refused for SND_MAX_TOTAL_BYTES: tried again in a later registration
};

// What the mixer plays of one channel, with its target gains set on the main thread.
struct channel_t {
	sfx_s *sfx;                  // null for a free channel
	uint64_t pos;                // in frames of the sound, 16.16 fixed point: long sounds end too
	bool loop;
	bool touched;                // loop sounds not re-added in a frame stop
	bool music;
	bool stopping;               // fading out; the mixer frees the channel once it is silent
	int entnum;                  // -1 for fixed and global sounds
	int entchannel;
	bool fixed, global;
	vec3_t origin;
	float volume, attenuation;
	float leftgain, rightgain;   // where the gains go
	float mixleft, mixright;     // where the mixer has them, stepping toward the targets
};

// Reads a RIFF WAVE file of 8- or 16-bit PCM; false with a message for anything else, and for a
// sound larger than SND_MAX_SOUND_BYTES, longer than SND_MAX_SOUND_SECONDS or bringing the
// registration's sounds past SND_MAX_TOTAL_BYTES (a developer's one).
bool S_LoadWav( sfx_s *sfx );
// The bytes of samples that the sounds of this registration hold: those of an earlier one go at
// its end unless registered again.
size_t S_RegisteredSoundBytes( void );

// The mixer: the channels, stepped at the mix rate, into 16-bit stereo frames.
extern channel_t snd_channels[SND_CHANNEL_SLOTS];
void S_ResetMixer( int rate );
int S_MixRate( void );
void S_PaintSamples( int16_t *out, int frames );
// Lets a channel fade out; the mixer frees it.
void S_StopChannel( channel_t *ch );

// The audio device; without one the mixer only keeps the channels' records.
bool S_OpenDevice( bool verbose );
void S_CloseDevice( void );
bool S_HaveDevice( void );
void S_LockMixer( void );
void S_UnlockMixer( void );
void S_PauseDevice( bool pause );

// The AVI dump of the mix: while it runs, the demo's frames draw the mix instead of the device.
void S_BeginAviDemo( void );
void S_StopAviDemo( void );
void S_AviFrame( bool avidump );
bool S_AviRunning( void );
