// The layer's channels and tracks as the mix shows them: a new sound when every channel plays,
// the end of a registration, and the background track's intro, loop, stop and clear.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/snd_layer_env.h"

namespace {

using testsupport::SoundLayerTest;

constexpr int kSteady = SND_LIMIT_FRAMES + SND_FADE_FRAMES;

int Left( const std::vector<int16_t> &mix, int frame ) {
	return mix[2 * (size_t)frame];
}

class SoundChannels : public SoundLayerTest {};

// With every channel playing, a new sound takes over from the one-shot played furthest, never a
// loop.
TEST_F( SoundChannels, ANewSoundWhenEveryChannelPlaysTakesTheOneShotPlayedFurthest ) {
	sfx_s *loop = Level( "sounds/loop.wav", 10, 100 );
	sfx_s *oneshot = Level( "sounds/oneshot.wav", 10, 100000 );
	for( int i = 0; i < SND_MAX_CHANNELS / 2; i++ )
		se->AddLoopSound( loop, 100 + i, 1.0f, 0.0f );
	se->StartGlobalSound( oneshot, 0, 1.0f );
	Paint( 1000 );
	for( int i = 1; i < SND_MAX_CHANNELS / 2; i++ )
		se->StartGlobalSound( oneshot, 0, 1.0f );
	Paint( 10 );
	ASSERT_EQ( BusyChannels(), SND_MAX_CHANNELS );

	sfx_s *fresh = Level( "sounds/fresh.wav", 1000, 100000 );
	se->StartGlobalSound( fresh, 0, 1.0f );
	int loops = 0, furthest = 0, fading = 0, freshOnes = 0;
	for( const channel_t &ch : snd_channels ) {
		loops += ch.sfx == loop && !ch.stopping;
		furthest += ch.sfx == oneshot && !ch.stopping && ( ch.pos >> 16 ) >= 1000;
		fading += ch.sfx == oneshot && ch.stopping && ( ch.pos >> 16 ) >= 1000;
		freshOnes += ch.sfx == fresh;
	}
	EXPECT_EQ( loops, SND_MAX_CHANNELS / 2 );
	EXPECT_EQ( furthest, 0 ) << "the one played furthest is the one taken";
	EXPECT_EQ( fading, 1 ) << "it fades out";
	EXPECT_EQ( freshOnes, 1 );
}

// Every stop fades, a sound that gives way to a new one too (a sound cut from its level at once
// clicks): each of a burst of new sounds takes over from a playing one, which fades out in a
// slot of its own; once every slot plays or fades, a further new sound is not started.
TEST_F( SoundChannels, ASoundThatGivesWayToANewOneFadesOut ) {
	// every channel plays at a level the mix holds unlimited
	constexpr int kLevel = 600;
	static_assert( kLevel * SND_MAX_CHANNELS < SND_LIMIT_CEILING, "the limiter stays out of it" );
	sfx_s *playing = Level( "sounds/playing.wav", kLevel, 100000 );
	for( int i = 0; i < SND_MAX_CHANNELS; i++ )
		se->StartGlobalSound( playing, 0, 1.0f );
	std::vector<int16_t> mix = Paint( kSteady );
	ASSERT_EQ( Left( mix, kSteady - 1 ), kLevel * SND_MAX_CHANNELS );

	sfx_s *silent = Level( "sounds/silent.wav", 0, 100000 );
	for( int i = 0; i <= SND_FADE_CHANNELS; i++ )
		se->StartGlobalSound( silent, 0, 1.0f );
	EXPECT_EQ( BusyChannels(), SND_CHANNEL_SLOTS );
	int started = 0;
	for( const channel_t &ch : snd_channels )
		started += ch.sfx == silent;
	EXPECT_EQ( started, SND_FADE_CHANNELS ) << "the last of the burst found no slot";

	mix = Paint( 2 * kSteady );
	const int fadeStep = SND_FADE_CHANNELS * kLevel / SND_FADE_FRAMES + 1;
	for( int i = 1; i < 2 * kSteady; i++ )
		ASSERT_LE( std::abs( Left( mix, i ) - Left( mix, i - 1 ) ), fadeStep ) << "frame " << i;
	EXPECT_EQ( Left( mix, 2 * kSteady - 1 ), kLevel * ( SND_MAX_CHANNELS - SND_FADE_CHANNELS ) );
	EXPECT_EQ( BusyChannels(), SND_MAX_CHANNELS ) << "the faded ones give their slots back";
}

// A new sound on an entity's channel ends (fades out) the entity's last sound there, and nothing
// else: not another entity's, another channel's, the automatic channel 0's or a fixed sound's.
TEST_F( SoundChannels, ANewSoundEndsOnlyTheSameEntitysSoundOnTheSameChannel ) {
	sfx_s *old = Level( "sounds/old.wav", 1000, 100000 );
	sfx_s *fresh = Level( "sounds/fresh.wav", 10, 100000 );
	const vec3_t here = { 0, 0, 0 };
	struct Case {
		const char *what;
		int oldEntity, oldChannel, newEntity, newChannel;
		bool fixed, ended;
	};
	const Case cases[] = {
		{ "the same entity and channel", 3, 2, 3, 2, false, true },
		{ "another channel", 3, 2, 3, 1, false, false },
		{ "another entity", 3, 2, 4, 2, false, false },
		{ "the automatic channel", 3, 0, 3, 0, false, false },
		{ "fixed sounds", -1, 2, -1, 2, true, false },
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		if( c.fixed ) {
			se->StartFixedSound( old, here, c.oldChannel, 1.0f, 0.0f );
			se->StartFixedSound( fresh, here, c.newChannel, 1.0f, 0.0f );
		} else {
			se->StartRelativeSound( old, c.oldEntity, c.oldChannel, 1.0f, 0.0f );
			se->StartRelativeSound( fresh, c.newEntity, c.newChannel, 1.0f, 0.0f );
		}
		int ending = 0;
		for( const channel_t &ch : snd_channels )
			ending += ch.sfx == old && ch.stopping;
		EXPECT_EQ( ending, c.ended ? 1 : 0 );
		EXPECT_EQ( BusyChannels(), 2 );
		se->StopAllSounds();
		Paint( 4 * kSteady );
		ASSERT_EQ( BusyChannels(), 0 );
	}
}

// What a new registration does not touch stops; what it touches plays on.
TEST_F( SoundChannels, ASoundNotRegisteredAgainStopsAtTheEndOfARegistration ) {
	sfx_s *kept = Level( "sounds/kept.wav", 1000, 50000 );
	sfx_s *dropped = Level( "sounds/dropped.wav", 2000, 50000 );
	se->StartGlobalSound( kept, 0, 1.0f );
	se->StartGlobalSound( dropped, 0, 1.0f );
	std::vector<int16_t> mix = Paint( kSteady + 1 );
	EXPECT_EQ( Left( mix, kSteady ), 3000 );
	se->BeginRegistration();
	EXPECT_EQ( se->RegisterSound( "sounds/kept.wav" ), kept );
	se->EndRegistration();
	EXPECT_EQ( BusyChannels(), 1 );
	mix = Paint( kSteady + 1 );
	EXPECT_EQ( Left( mix, kSteady ), 1000 );
}

TEST_F( SoundChannels, TheBackgroundTrackPlaysItsIntroThenRepeatsItsLoop ) {
	PutWav( "music/intro.wav", std::vector<int16_t>( 1000, 3000 ) );
	PutWav( "music/loop.wav", std::vector<int16_t>( 500, 1500 ) );
	se->StartBackgroundTrack( "music/intro.wav", "music/loop.wav" );
	std::vector<int16_t> mix = Paint( kSteady + 1 );
	EXPECT_EQ( Left( mix, kSteady ), 3000 ) << "the intro is heard before the next update";
	Paint( 1000 );
	Listen( { 0, 0, 0 } );
	mix = Paint( 4000 );
	EXPECT_EQ( Left( mix, kSteady ), 1500 ) << "then the loop";
	EXPECT_EQ( Left( mix, 3999 ), 1500 ) << "over and over";
	Listen( { 0, 0, 0 } );
	EXPECT_EQ( BusyChannels(), 1 ) << "one channel for the track";

	se->StopBackgroundTrack();
	Listen( { 0, 0, 0 } );
	mix = Paint( 2 * kSteady );
	EXPECT_EQ( Left( mix, 2 * kSteady - 1 ), 0 );
	EXPECT_EQ( BusyChannels(), 0 );

	// a track silenced by a clear stays silent after its intro's channel is gone
	se->StartBackgroundTrack( "music/intro.wav", "music/loop.wav" );
	Paint( kSteady );
	se->Clear();
	Paint( 2 * kSteady );
	Listen( { 0, 0, 0 } );
	mix = Paint( 2 * kSteady );
	EXPECT_EQ( Left( mix, 2 * kSteady - 1 ), 0 );
	EXPECT_EQ( BusyChannels(), 0 );

	// without a loop the intro itself repeats
	se->StartBackgroundTrack( "music/intro.wav", nullptr );
	mix = Paint( 3000 );
	EXPECT_EQ( Left( mix, 2999 ), 3000 );
}

}  // namespace
