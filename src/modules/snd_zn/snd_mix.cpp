// The mixer: every playing channel stepped through at the mix rate with gains that ramp toward
// their targets, summed, and held under full scale by a look-ahead limiter, so that neither a
// start, a stop, a move nor a loud moment clicks. The device's callback and the AVI dump both
// draw from it; the caller holds the mixer lock.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "modules/snd_zn/snd_local.h"

channel_t snd_channels[SND_CHANNEL_SLOTS];

static int mix_rate = SND_DEFAULT_RATE;

// The limiter: the last SND_LIMIT_FRAMES + 1 frames of the mix, the gain each of them needs to
// stay under the ceiling, the newest one's slot, and how far under 1 the gain of the last frame
// out was (kept as that cut, which decays all the way to 0, where a gain near 1 would stop short
// of 1 in single precision), with the share of the cut each frame keeps.
constexpr int LIMIT_RING = SND_LIMIT_FRAMES + 1;
static float lim_delay[LIMIT_RING][2];
static float lim_need[LIMIT_RING];
static int lim_newest;
static int lim_quiet;  // frames in a row that needed no cut: the whole ring asks for gain 1
static float lim_cut, lim_keep;

void S_ResetMixer( int rate ) {
	mix_rate = rate > 0 ? rate : SND_DEFAULT_RATE;
	memset( lim_delay, 0, sizeof( lim_delay ) );
	std::fill( lim_need, lim_need + LIMIT_RING, 1.0f );
	lim_newest = 0;
	lim_quiet = LIMIT_RING;
	lim_cut = 0.0f;
	lim_keep = expf( -1.0f / ( SND_LIMIT_RELEASE * (float)mix_rate ) );
}

int S_MixRate( void ) {
	return mix_rate;
}

void S_StopChannel( channel_t *ch ) {
	if( ch->sfx )
		ch->stopping = true;
}

static float S_Ramp( float current, float target ) {
	const float step = 1.0f / SND_FADE_FRAMES;
	if( current < target )
		return std::min( current + step, target );
	return std::max( current - step, target );
}

// A sample as a 16-bit value.
static float S_Sample( const sfx_s *sfx, int index ) {
	if( sfx->width == 1 )
		return (float)( ( (const uint8_t *)sfx->samples )[index] - 128 ) * 256.0f;
	return ( (const int16_t *)sfx->samples )[index];
}

// One channel into the mix; a finished sound frees its channel unless it loops, and a stopped
// one once it has faded out. A sound's last SND_FADE_FRAMES frames out fade to silence.
static void S_MixChannel( channel_t *ch, float *mix, int frames ) {
	const sfx_s *sfx = ch->sfx;
	if( !sfx->samples || !sfx->numframes ) {
		if( !ch->loop || ch->stopping )
			ch->sfx = nullptr;
		return;
	}
	const uint64_t step = ( (uint64_t)sfx->rate << 16 ) / (uint64_t)mix_rate;
	const uint64_t end = (uint64_t)sfx->numframes << 16;
	const uint64_t tail = step * SND_FADE_FRAMES;
	const float left = ch->stopping ? 0.0f : ch->leftgain, right = ch->stopping ? 0.0f : ch->rightgain;
	for( int i = 0; i < frames; i++ ) {
		if( ch->pos >= end ) {
			if( !ch->loop ) {
				ch->sfx = nullptr;
				return;
			}
			ch->pos %= end;
		}
		ch->mixleft = S_Ramp( ch->mixleft, left );
		ch->mixright = S_Ramp( ch->mixright, right );
		float fade = 1.0f;
		if( !ch->loop && end - ch->pos < tail )
			fade = (float)( end - ch->pos ) / (float)tail;
		const int frame = (int)( ch->pos >> 16 );
		const float l = S_Sample( sfx, frame * sfx->channels );
		const float r = sfx->channels == 2 ? S_Sample( sfx, frame * 2 + 1 ) : l;
		mix[2 * i] += l * ch->mixleft * fade;
		mix[2 * i + 1] += r * ch->mixright * fade;
		ch->pos += step;
	}
	if( ch->stopping && ch->mixleft == 0.0f && ch->mixright == 0.0f )
		ch->sfx = nullptr;
}

// One frame of the mix in, the frame SND_LIMIT_FRAMES before it out. A frame that needs gain g
// pulls the gain of each frame before it down to the straight line from g at that frame to 1
// SND_LIMIT_FRAMES earlier, so the gain is already there when the loud frame comes out.
static void S_LimitFrame( const float *in, int16_t *out ) {
	lim_newest = ( lim_newest + 1 ) % LIMIT_RING;
	lim_delay[lim_newest][0] = in[0];
	lim_delay[lim_newest][1] = in[1];
	const float peak = std::max( fabsf( in[0] ), fabsf( in[1] ) );
	lim_need[lim_newest] = peak > SND_LIMIT_CEILING ? SND_LIMIT_CEILING / peak : 1.0f;

	lim_quiet = lim_need[lim_newest] < 1.0f ? 0 : std::min( lim_quiet + 1, LIMIT_RING );

	const int oldest = ( lim_newest + 1 ) % LIMIT_RING;
	float attack = 1.0f;
	// with every need at 1 each line is 1 all along: the scan would give 1
	for( int j = 0, k = oldest; lim_quiet < LIMIT_RING && j < LIMIT_RING; j++, k = ( k + 1 ) % LIMIT_RING ) {
		const float need = lim_need[k];
		attack = std::min( attack, need + ( 1.0f - need ) * (float)j / (float)SND_LIMIT_FRAMES );
	}
	lim_cut = std::max( 1.0f - attack, lim_cut * lim_keep );
	const float gain = 1.0f - lim_cut;
	for( int c = 0; c < 2; c++ )
		out[c] = (int16_t)std::clamp( lrintf( lim_delay[oldest][c] * gain ), -32768L, 32767L );
}

void S_PaintSamples( int16_t *out, int frames ) {
	static float mix[2 * SND_MIX_CHUNK];
	for( int done = 0; done < frames; ) {
		const int n = std::min( SND_MIX_CHUNK, frames - done );
		memset( mix, 0, sizeof( float ) * 2 * (size_t)n );
		for( channel_t &ch : snd_channels )
			if( ch.sfx )
				S_MixChannel( &ch, mix, n );
		for( int i = 0; i < n; i++ )
			S_LimitFrame( mix + 2 * i, out + 2 * ( done + i ) );
		done += n;
	}
}
