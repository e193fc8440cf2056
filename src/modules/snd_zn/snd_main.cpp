// Entry of our sound module layer ("zn"): registration of WAVE sounds, channels placed by the
// listener's position, loop sounds renewed every frame and a background track. Init succeeds
// with or without an audio device; without one nothing is heard.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "modules/snd_zn/snd_local.h"

sound_imports_t snd_import;
mempool_t *snd_pool;

static sound_exports_t snd_export;
static sfx_s snd_sfx[SND_MAX_SFX];
static int snd_registration;
static cvar_t *s_volume;

static vec3_t listener_origin, listener_right;
static float attn_max = 8000.0f, attn_ref = 175.0f;

// The background track: the intro plays once on its channel, then the loop repeats.
static sfx_s *music_intro, *music_loop;
static channel_t *music_channel;

static int S_API( void ) {
	return SOUND_API_VERSION;
}

static bool S_Init( void *hwnd, int maxEntities, bool verbose ) {
	snd_pool = snd_import.MemAllocPool( "ZN Sound", __FILE__, __LINE__ );
	s_volume = snd_import.Cvar_Get( "s_volume", "0.8", CVAR_ARCHIVE );
	memset( snd_sfx, 0, sizeof( snd_sfx ) );
	memset( snd_channels, 0, sizeof( snd_channels ) );
	music_intro = music_loop = nullptr;
	music_channel = nullptr;
	S_ResetMixer( SND_DEFAULT_RATE );
	S_OpenDevice( verbose );
	return true;
}

static void S_Shutdown( bool verbose ) {
	S_StopAviDemo();
	S_CloseDevice();
	memset( snd_channels, 0, sizeof( snd_channels ) );
	memset( snd_sfx, 0, sizeof( snd_sfx ) );
	music_intro = music_loop = nullptr;
	music_channel = nullptr;
	if( snd_pool )
		snd_import.MemFreePool( &snd_pool, __FILE__, __LINE__ );
}

static void S_StopChannels( bool keepMusic ) {
	S_LockMixer();
	for( channel_t &ch : snd_channels )
		if( !keepMusic || !ch.music )
			S_StopChannel( &ch );
	S_UnlockMixer();
}

static void S_StopAllSounds( void ) {
	S_StopChannels( false );
	music_intro = music_loop = nullptr;
	music_channel = nullptr;
}

static void S_Clear( void ) {
	S_StopChannels( false );
	music_channel = nullptr;
}

static void S_BeginRegistration( void ) {
	snd_registration++;
}

static void S_FreeSfx( sfx_s *sfx ) {
	if( sfx->samples )
		S_Free( sfx->samples );
	memset( sfx, 0, sizeof( *sfx ) );
}

// Frees the channels that play the sound; the caller holds the mixer lock.
static void S_ReleaseChannels( const sfx_s *sfx ) {
	for( channel_t &ch : snd_channels )
		if( ch.sfx == sfx )
			ch.sfx = nullptr;
}

static void S_EndRegistration( void ) {
	S_LockMixer();
	for( sfx_s &sfx : snd_sfx ) {
		if( !sfx.name[0] || sfx.registration == snd_registration )
			continue;
		S_ReleaseChannels( &sfx );
		S_FreeSfx( &sfx );
	}
	S_UnlockMixer();
}

static bool S_IsWav( const char *name ) {
	const size_t len = strlen( name );
	return len > 4 && !strcasecmp( name + len - 4, ".wav" );
}

size_t S_RegisteredSoundBytes( void ) {
	size_t total = 0;
	for( const sfx_s &sfx : snd_sfx )
		if( sfx.samples && sfx.registration == snd_registration )
			total += (size_t)sfx.numframes * (size_t)sfx.channels * (size_t)sfx.width;
	return total;
}

static sfx_s *S_RegisterSound( const char *name ) {
	if( !name || !name[0] || strlen( name ) >= MAX_QPATH )
		return nullptr;
	sfx_s *freeslot = nullptr;
	for( sfx_s &sfx : snd_sfx ) {
		if( sfx.name[0] && !strcasecmp( sfx.name, name ) ) {
			// the sounds an earlier registration held no longer count
			const bool retry = sfx.overTotal && sfx.registration != snd_registration;
			sfx.registration = snd_registration;
			if( retry ) {
				// a silent loop may still hold a channel: the mixer must not see the samples arrive
				S_LockMixer();
				S_ReleaseChannels( &sfx );
				S_UnlockMixer();
				sfx.overTotal = false;
				S_LoadWav( &sfx );
			}
			return &sfx;
		}
		if( !sfx.name[0] && !freeslot )
			freeslot = &sfx;
	}
	if( !freeslot ) {
		snd_import.Print( "S_RegisterSound: too many sounds\n" );
		return nullptr;
	}
	sfx_s *sfx = freeslot;
	strcpy( sfx->name, name );
	sfx->registration = snd_registration;
	sfx->tried = true;
	if( S_IsWav( name ) )
		S_LoadWav( sfx );
	// other formats stay silent: this layer decodes only PCM WAVE files
	return sfx;
}

// The channel a new sound takes: a free slot. The sound it replaces on the same entity channel
// fades out; with SND_MAX_CHANNELS sounds playing, the one-shot played furthest fades out to make
// room. Every stop fades: while every slot plays or still fades, the new sound is not started.
static channel_t *S_PickChannel( int entnum, int entchannel ) {
	if( entnum >= 0 && entchannel != 0 ) {
		for( channel_t &ch : snd_channels )
			if( ch.sfx && !ch.loop && ch.entnum == entnum && ch.entchannel == entchannel )
				S_StopChannel( &ch );
	}
	channel_t *slot = nullptr;
	int playing = 0;
	for( channel_t &ch : snd_channels ) {
		if( !ch.sfx && !slot )
			slot = &ch;
		playing += ch.sfx && !ch.stopping;
	}
	if( !slot || playing < SND_MAX_CHANNELS )
		return slot;
	channel_t *furthest = nullptr;
	for( channel_t &ch : snd_channels )
		if( ch.sfx && !ch.stopping && !ch.loop && !ch.music && ( !furthest || ch.pos > furthest->pos ) )
			furthest = &ch;
	if( !furthest )
		return nullptr;
	S_StopChannel( furthest );
	return slot;
}

static void S_Spatialize( channel_t *ch ) {
	const float master = s_volume ? std::clamp( s_volume->value, 0.0f, 1.0f ) : 1.0f;
	float gain = ch->volume * master;
	if( ch->global || ch->attenuation <= 0.0f ) {
		ch->leftgain = ch->rightgain = gain;
		return;
	}
	vec3_t origin, velocity;
	if( ch->fixed ) {
		VectorCopy( ch->origin, origin );
	} else {
		VectorClear( origin );
		snd_import.GetEntitySpatilization( ch->entnum, origin, velocity );
	}
	vec3_t dir;
	VectorSubtract( origin, listener_origin, dir );
	const float dist = VectorNormalize( dir );
	const float range = attn_max > attn_ref ? attn_max - attn_ref : 1.0f;
	gain *= std::clamp( 1.0f - ch->attenuation * std::max( 0.0f, dist - attn_ref ) / range, 0.0f, 1.0f );
	const float pan = dist > 0.0f ? DotProduct( dir, listener_right ) : 0.0f;
	ch->leftgain = gain * std::min( 1.0f, 1.0f - pan );
	ch->rightgain = gain * std::min( 1.0f, 1.0f + pan );
}

// Takes a channel for the sound; the caller holds the mixer lock while it sets the channel up.
static channel_t *S_StartChannel( sfx_s *sfx, int entnum, int entchannel, float fvol, float attenuation ) {
	channel_t *ch = S_PickChannel( entnum, entchannel );
	if( ch ) {
		memset( ch, 0, sizeof( *ch ) );
		ch->sfx = sfx;
		ch->entnum = entnum;
		ch->entchannel = entchannel;
		ch->volume = fvol;
		ch->attenuation = attenuation;
	}
	return ch;
}

static void S_StartFixedSound( sfx_s *sfx, const vec3_t origin, int channel, float fvol, float attenuation ) {
	if( !sfx )
		return;
	S_LockMixer();
	if( channel_t *ch = S_StartChannel( sfx, -1, channel, fvol, attenuation ) ) {
		ch->fixed = true;
		VectorCopy( origin, ch->origin );
		S_Spatialize( ch );
	}
	S_UnlockMixer();
}

static void S_StartRelativeSound( sfx_s *sfx, int entnum, int channel, float fvol, float attenuation ) {
	if( !sfx )
		return;
	S_LockMixer();
	if( channel_t *ch = S_StartChannel( sfx, entnum, channel, fvol, attenuation ) )
		S_Spatialize( ch );
	S_UnlockMixer();
}

static void S_StartGlobalSound( sfx_s *sfx, int channel, float fvol ) {
	if( !sfx )
		return;
	S_LockMixer();
	if( channel_t *ch = S_StartChannel( sfx, -1, channel, fvol, 0.0f ) ) {
		ch->global = true;
		S_Spatialize( ch );
	}
	S_UnlockMixer();
}

static void S_StartLocalSound( const char *name ) {
	S_StartGlobalSound( S_RegisterSound( name ), 0, 1.0f );
}

static void S_AddLoopSound( sfx_s *sfx, int entnum, float fvol, float attenuation ) {
	if( !sfx )
		return;
	S_LockMixer();
	channel_t *ch = nullptr;
	for( channel_t &c : snd_channels )
		if( c.sfx == sfx && c.loop && !c.music && c.entnum == entnum )
			ch = &c;
	if( ch ) {
		// a loop fading out since the last frame comes back where it is
		ch->stopping = false;
		ch->volume = fvol;
		ch->attenuation = attenuation;
	} else if( ( ch = S_StartChannel( sfx, entnum, 0, fvol, attenuation ) ) != nullptr ) {
		ch->loop = true;
		S_Spatialize( ch );
	}
	if( ch )
		ch->touched = true;
	S_UnlockMixer();
}

// Starts the track's sound on a channel of its own; the caller holds the mixer lock.
static void S_StartMusic( sfx_s *sfx, bool loop ) {
	music_channel = S_StartChannel( sfx, -1, 0, 1.0f, 0.0f );
	if( !music_channel )
		return;
	music_channel->global = true;
	music_channel->music = true;
	music_channel->loop = loop;
	S_Spatialize( music_channel );
}

static void S_StartBackgroundTrack( const char *intro, const char *loop ) {
	S_LockMixer();
	if( music_channel )
		S_StopChannel( music_channel );
	music_channel = nullptr;
	S_UnlockMixer();
	music_intro = intro ? S_RegisterSound( intro ) : nullptr;
	music_loop = loop ? S_RegisterSound( loop ) : nullptr;
	S_LockMixer();
	if( music_intro )
		S_StartMusic( music_intro, !music_loop );
	S_UnlockMixer();
}

static void S_StopBackgroundTrack( void ) {
	S_LockMixer();
	if( music_channel )
		S_StopChannel( music_channel );
	S_UnlockMixer();
	music_channel = nullptr;
	music_intro = music_loop = nullptr;
}

static void S_Update( const vec3_t origin, const vec3_t velocity, const vec3_t forward, const vec3_t right,
	const vec3_t up, bool avidump ) {
	VectorCopy( origin, listener_origin );
	VectorCopy( right, listener_right );
	S_LockMixer();
	for( channel_t &ch : snd_channels ) {
		if( !ch.sfx )
			continue;
		if( ch.loop && !ch.music ) {
			if( !ch.touched )
				S_StopChannel( &ch );
			ch.touched = false;
		}
		S_Spatialize( &ch );
	}
	// a finished intro frees its channel, which another sound may have taken since
	const bool introDone = music_channel && ( !music_channel->sfx || !music_channel->music );
	if( introDone && music_loop )
		S_StartMusic( music_loop, true );
	S_UnlockMixer();
	S_AviFrame( avidump );
}

static void S_Activate( bool active ) {
	S_PauseDevice( !active );
}

static void S_SetAttenuationModel( int model, float maxdistance, float refdistance ) {
	attn_max = maxdistance;
	attn_ref = refdistance;
}

// Raw streams come only from cinematics, which our cinematics layer never opens: the samples are
// dropped and the stream's clock is the engine's.
static void S_RawSamples( unsigned int samples, unsigned int rate, unsigned short width, unsigned short channels,
	const uint8_t *data, bool music ) {
}

static unsigned int S_GetRawSamplesTime( void ) {
	return snd_import.Milliseconds();
}

extern "C" __attribute__( ( visibility( "default" ) ) ) sound_exports_t *GetSoundAPI( sound_imports_t *imports ) {
	snd_import = *imports;

	snd_export.API = S_API;
	snd_export.Init = S_Init;
	snd_export.Shutdown = S_Shutdown;
	snd_export.BeginRegistration = S_BeginRegistration;
	snd_export.EndRegistration = S_EndRegistration;
	snd_export.StopAllSounds = S_StopAllSounds;
	snd_export.Clear = S_Clear;
	snd_export.Update = S_Update;
	snd_export.Activate = S_Activate;
	snd_export.SetAttenuationModel = S_SetAttenuationModel;
	snd_export.RegisterSound = S_RegisterSound;
	snd_export.StartFixedSound = S_StartFixedSound;
	snd_export.StartRelativeSound = S_StartRelativeSound;
	snd_export.StartGlobalSound = S_StartGlobalSound;
	snd_export.StartLocalSound = S_StartLocalSound;
	snd_export.AddLoopSound = S_AddLoopSound;
	snd_export.RawSamples = S_RawSamples;
	snd_export.GetRawSamplesTime = S_GetRawSamplesTime;
	snd_export.StartBackgroundTrack = S_StartBackgroundTrack;
	snd_export.StopBackgroundTrack = S_StopBackgroundTrack;
	snd_export.BeginAviDemo = S_BeginAviDemo;
	snd_export.StopAviDemo = S_StopAviDemo;
	return &snd_export;
}
