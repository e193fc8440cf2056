// The mixer's output: a known sound at a known place gives known left and right samples, the
// volumes scale it, sounds add up, starts and stops fade over a few frames, a long sound ends,
// and a mix louder than full scale is held under it without a step.
#include <gtest/gtest.h>

#include <cmath>

#include "support/snd_layer_env.h"

namespace {

using testsupport::SoundLayerTest;

// The mix comes out SND_LIMIT_FRAMES late; a started sound is at full gain SND_FADE_FRAMES later.
constexpr int kDelay = SND_LIMIT_FRAMES;
constexpr int kSteady = SND_LIMIT_FRAMES + SND_FADE_FRAMES;

int Left( const std::vector<int16_t> &mix, int frame ) {
	return mix[2 * (size_t)frame];
}
int Right( const std::vector<int16_t> &mix, int frame ) {
	return mix[2 * (size_t)frame + 1];
}

class SoundMix : public SoundLayerTest {
protected:
	// Stops everything and draws the mix until it is silent.
	void Quiet() {
		se->StopAllSounds();
		Paint( 4 * kSteady );
		ASSERT_EQ( BusyChannels(), 0 );
	}
};

TEST_F( SoundMix, AKnownSoundAtAKnownPlaceGivesKnownLeftAndRightSamples ) {
	sfx_s *level = Level( "sounds/level.wav", 10000, 4000 );
	struct Case {
		const char *what;
		vec3_t origin;
		float left, right;
	};
	const Case cases[] = {
		{ "ahead, inside the reference distance", { 100, 0, 0 }, 1.0f, 1.0f },
		{ "to the right", { 0, -100, 0 }, 0.0f, 1.0f },
		{ "to the left", { 0, 100, 0 }, 1.0f, 0.0f },
		{ "ahead and to the right", { 100, -100, 0 }, 1.0f - 0.70710678f, 1.0f },
		{ "ahead, half way to the end of the range", { 4087.5f, 0, 0 }, 0.5f, 0.5f },
		{ "beyond the range", { 9000, 0, 0 }, 0.0f, 0.0f },
		{ "half way in a shorter range", { 2050, 0, 0 }, 0.5f, 0.5f },
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		if( c.origin[0] == 2050 )
			se->SetAttenuationModel( 3, 4000.0f, 100.0f );
		se->StartFixedSound( level, c.origin, 0, 1.0f, 1.0f );
		const std::vector<int16_t> mix = Paint( kSteady + 100 );
		for( int frame = 0; frame < kDelay; frame++ )
			ASSERT_EQ( Left( mix, frame ) | Right( mix, frame ), 0 ) << "frame " << frame;
		for( int frame = kSteady; frame < kSteady + 100; frame += 33 ) {
			EXPECT_NEAR( Left( mix, frame ), 10000 * c.left, 1 ) << "frame " << frame;
			EXPECT_NEAR( Right( mix, frame ), 10000 * c.right, 1 ) << "frame " << frame;
		}
		Quiet();
	}

	// an entity's sound follows the entity from the right to the left
	entities[7] = { 0, -100, 0 };
	se->StartRelativeSound( level, 7, 1, 1.0f, 1.0f );
	std::vector<int16_t> mix = Paint( kSteady );
	EXPECT_EQ( Left( mix, kSteady - 1 ), 0 );
	EXPECT_EQ( Right( mix, kSteady - 1 ), 10000 );
	entities[7] = { 0, 100, 0 };
	Listen( { 0, 0, 0 } );
	mix = Paint( kSteady );
	EXPECT_EQ( Left( mix, kSteady - 1 ), 10000 );
	EXPECT_EQ( Right( mix, kSteady - 1 ), 0 );
	Quiet();

	// a sound beyond the range plays on unheard, and is heard once the listener comes near it
	const vec3_t far = { 9000, 0, 0 };
	se->StartFixedSound( level, far, 0, 1.0f, 1.0f );
	mix = Paint( kSteady );
	EXPECT_EQ( Left( mix, kSteady - 1 ), 0 );
	Listen( { 8900, 0, 0 } );
	mix = Paint( kSteady );
	EXPECT_EQ( Left( mix, kSteady - 1 ), 10000 );
	EXPECT_EQ( Right( mix, kSteady - 1 ), 10000 );
}

TEST_F( SoundMix, TheSoundsAndTheMastersVolumeScaleIt ) {
	sfx_s *level = Level( "sounds/level.wav", 10000, 8000 );
	struct Case {
		const char *what;
		float fvol;
		const char *master;
		int expected;
	};
	const Case cases[] = {
		{ "full", 1.0f, "1", 10000 },
		{ "the sound at half", 0.5f, "1", 5000 },
		{ "the master at a quarter", 1.0f, "0.25", 2500 },
		{ "both", 0.5f, "0.5", 2500 },
		{ "a master above 1 counts as 1", 1.0f, "3", 10000 },
		{ "a master of 0 is silent", 1.0f, "0", 0 },
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		SetCvar( "s_volume", c.master );
		se->StartGlobalSound( level, 0, c.fvol );
		const std::vector<int16_t> mix = Paint( kSteady + 10 );
		EXPECT_NEAR( Left( mix, kSteady + 5 ), c.expected, 1 );
		EXPECT_NEAR( Right( mix, kSteady + 5 ), c.expected, 1 );
		Quiet();
	}

	// a new master volume reaches a playing sound at the next update, without a step
	SetCvar( "s_volume", "1" );
	se->StartGlobalSound( level, 0, 1.0f );
	Paint( kSteady );
	SetCvar( "s_volume", "0.5" );
	Listen( { 0, 0, 0 } );
	const std::vector<int16_t> mix = Paint( kSteady );
	for( int frame = 1; frame < kSteady; frame++ )
		ASSERT_LE( std::abs( Left( mix, frame ) - Left( mix, frame - 1 ) ), 10000 / SND_FADE_FRAMES + 1 ) << frame;
	EXPECT_EQ( Left( mix, kSteady - 1 ), 5000 );
}

TEST_F( SoundMix, SoundsAddUpAndStereoFilesKeepTheirSides ) {
	sfx_s *a = Level( "sounds/a.wav", 4000, 4000 );
	sfx_s *b = Level( "sounds/b.wav", 3000, 4000 );
	const vec3_t left = { 0, 100, 0 }, right = { 0, -100, 0 };
	se->StartGlobalSound( a, 0, 1.0f );
	se->StartGlobalSound( b, 0, 1.0f );
	std::vector<int16_t> mix = Paint( kSteady + 1 );
	EXPECT_EQ( Left( mix, kSteady ), 7000 );
	EXPECT_EQ( Right( mix, kSteady ), 7000 );
	Quiet();

	se->StartFixedSound( a, left, 0, 1.0f, 1.0f );
	se->StartFixedSound( b, right, 0, 1.0f, 1.0f );
	mix = Paint( kSteady + 1 );
	EXPECT_EQ( Left( mix, kSteady ), 4000 );
	EXPECT_EQ( Right( mix, kSteady ), 3000 );
	Quiet();

	std::vector<int16_t> frames;
	for( int i = 0; i < 2000; i++ )
		frames.insert( frames.end(), { 1000, -2000 } );
	PutWav( "sounds/stereo.wav", frames, SND_DEFAULT_RATE, 2 );
	se->StartGlobalSound( se->RegisterSound( "sounds/stereo.wav" ), 0, 1.0f );
	mix = Paint( kSteady + 1 );
	EXPECT_EQ( Left( mix, kSteady ), 1000 );
	EXPECT_EQ( Right( mix, kSteady ), -2000 );
}

// Each sample comes out in order on both sides, twice for a file at half the mix rate; each frame
// of a stereo file keeps its two sides.
TEST_F( SoundMix, SamplesComeOutInOrderAtTheFilesRate ) {
	for( int channels : { 1, 2 } ) {
		for( int rate : { SND_DEFAULT_RATE, SND_DEFAULT_RATE / 2 } ) {
			SCOPED_TRACE( std::to_string( rate ) + " Hz, channels " + std::to_string( channels ) );
			const int repeat = SND_DEFAULT_RATE / rate;
			std::vector<int16_t> ramp;
			for( int i = 0; i < 1000; i++ ) {
				ramp.push_back( (int16_t)( 8 * i ) );
				if( channels == 2 )
					ramp.push_back( (int16_t)( -4 * i ) );
			}
			const std::string name = "sounds/ramp" + std::to_string( rate ) + "_" + std::to_string( channels ) + ".wav";
			PutWav( name, ramp, rate, channels );
			se->StartGlobalSound( se->RegisterSound( name.c_str() ), 0, 1.0f );
			const std::vector<int16_t> mix = Paint( kDelay + 1000 );
			for( int out = SND_FADE_FRAMES; out < 1000 - SND_FADE_FRAMES; out++ ) {
				const int frame = out / repeat;
				ASSERT_EQ( Left( mix, kDelay + out ), 8 * frame ) << "frame " << out;
				ASSERT_EQ( Right( mix, kDelay + out ), channels == 2 ? -4 * frame : 8 * frame ) << "frame " << out;
			}
			Quiet();
		}
	}
}

TEST_F( SoundMix, StartsAndStopsFadeOverAFewFrames ) {
	sfx_s *level = Level( "sounds/level.wav", 6400, 20000 );
	se->StartGlobalSound( level, 0, 1.0f );
	std::vector<int16_t> mix = Paint( kSteady );
	for( int i = 0; i < SND_FADE_FRAMES; i++ )
		ASSERT_EQ( Left( mix, kDelay + i ), 6400 * ( i + 1 ) / SND_FADE_FRAMES ) << "frame " << i << " of the start";

	// stopped: the gain falls the same way, then the channel is free
	se->StopAllSounds();
	mix = Paint( kSteady + 10 );
	for( int i = 0; i < SND_FADE_FRAMES; i++ )
		ASSERT_EQ( Left( mix, kDelay + i ), 6400 * ( SND_FADE_FRAMES - 1 - i ) / SND_FADE_FRAMES ) << "frame " << i;
	EXPECT_EQ( Left( mix, kSteady + 5 ), 0 );
	EXPECT_EQ( BusyChannels(), 0 );

	// a new sound on an entity's channel (the world's too) takes over from the last one without a step
	sfx_s *other = Level( "sounds/other.wav", -6400, 20000 );
	for( int entity : { 3, 0 } ) {
		SCOPED_TRACE( entity );
		se->StartRelativeSound( level, entity, 2, 1.0f, 0.0f );
		Paint( kSteady );
		se->StartRelativeSound( other, entity, 2, 1.0f, 0.0f );
		mix = Paint( kSteady );
		for( int i = 1; i < kSteady; i++ )
			ASSERT_LE( std::abs( Left( mix, i ) - Left( mix, i - 1 ) ), 2 * 6400 / SND_FADE_FRAMES + 1 ) << i;
		EXPECT_EQ( Left( mix, kSteady - 1 ), -6400 );
		EXPECT_EQ( BusyChannels(), 1 );
		Quiet();
	}

	// a sound's own end fades out, and frees its channel
	se->StartGlobalSound( Level( "sounds/short.wav", 6400, 1000 ), 0, 1.0f );
	mix = Paint( kDelay + 1000 + 10 );
	for( int i = 1; i < SND_FADE_FRAMES; i++ )
		ASSERT_LT( Left( mix, kDelay + 1000 - i ), Left( mix, kDelay + 1000 - i - 1 ) ) << i << " frames before the end";
	EXPECT_LE( Left( mix, kDelay + 999 ), 6400 / SND_FADE_FRAMES );
	EXPECT_EQ( BusyChannels(), 0 );

	// a stop heard more on one side fades out there whole, though the quieter side is silent
	// first: mixed a frame at a time, the mixer looks at the channel after each
	const vec3_t aheadRight = { 100, -100, 0 };
	se->StartFixedSound( level, aheadRight, 0, 1.0f, 1.0f );
	Paint( kSteady );
	se->StopAllSounds();
	mix.clear();
	for( int i = 0; i < kSteady; i++ ) {
		const std::vector<int16_t> frame = Paint( 1 );
		mix.insert( mix.end(), frame.begin(), frame.end() );
	}
	for( int i = 0; i < SND_FADE_FRAMES; i++ )
		ASSERT_EQ( Right( mix, kDelay + i ), 6400 * ( SND_FADE_FRAMES - 1 - i ) / SND_FADE_FRAMES ) << "frame " << i;
	EXPECT_EQ( BusyChannels(), 0 );
}

TEST_F( SoundMix, ALoopPlaysOnWhileItIsAddedAndFadesOutWhenItIsNot ) {
	sfx_s *level = Level( "sounds/loop.wav", 5000, 100 );
	se->AddLoopSound( level, 4, 1.0f, 0.0f );
	Listen( { 0, 0, 0 } );
	std::vector<int16_t> mix = Paint( kSteady + 1000 );
	for( int frame = kSteady; frame < kSteady + 1000; frame++ )
		ASSERT_EQ( Left( mix, frame ), 5000 ) << "a loop of 100 frames plays on at frame " << frame;

	// one update without it: it fades; added again before it is silent, it comes back on its channel
	Listen( { 0, 0, 0 } );
	mix = Paint( SND_FADE_FRAMES / 2 );
	se->AddLoopSound( level, 4, 1.0f, 0.0f );
	Listen( { 0, 0, 0 } );
	mix = Paint( kSteady + 10 );
	EXPECT_LT( Left( mix, kDelay ), 5000 );
	EXPECT_EQ( Left( mix, kSteady + 5 ), 5000 );
	EXPECT_EQ( BusyChannels(), 1 );

	Listen( { 0, 0, 0 } );
	mix = Paint( kSteady + 10 );
	EXPECT_EQ( Left( mix, kSteady + 5 ), 0 );
	EXPECT_EQ( BusyChannels(), 0 );

	// two loops on one entity play together
	se->AddLoopSound( level, 4, 1.0f, 0.0f );
	se->AddLoopSound( Level( "sounds/loop2.wav", 2000, 100 ), 4, 1.0f, 0.0f );
	Listen( { 0, 0, 0 } );
	mix = Paint( kSteady + 1 );
	EXPECT_EQ( Left( mix, kSteady ), 7000 );
}

// A sound without samples (its file missing, or a WAVE file whose data chunk is empty: a loop
// of no frames would never end a pass) takes no channel, unless it loops: then it holds its
// channel, silent, while it is added, and lets it go when it is not.
TEST_F( SoundMix, ASoundWithoutSamplesHoldsAChannelOnlyWhileItLoops ) {
	PutWav( "sounds/empty.wav", {} );
	for( const char *name : { "sounds/missing.wav", "sounds/empty.wav" } ) {
		SCOPED_TRACE( name );
		sfx_s *sfx = se->RegisterSound( name );
		ASSERT_NE( sfx, nullptr );
		EXPECT_EQ( sfx->numframes, 0 );
		se->StartGlobalSound( sfx, 0, 1.0f );
		Paint( 10 );
		EXPECT_EQ( BusyChannels(), 0 );
		se->AddLoopSound( sfx, 4, 1.0f, 0.0f );
		Listen( { 0, 0, 0 } );
		const std::vector<int16_t> mix = Paint( 10 );
		EXPECT_EQ( BusyChannels(), 1 );
		EXPECT_EQ( Left( mix, 9 ), 0 );
		Listen( { 0, 0, 0 } );
		Paint( 10 );
		EXPECT_EQ( BusyChannels(), 0 );
	}
}

// A sound heard on one side only (the other side's gain 0) plays on past the first chunk of the
// mix, and a loop there plays on through the frames that add it, instead of starting again.
TEST_F( SoundMix, ASoundHeardOnOneSideOnlyPlaysOn ) {
	std::vector<int16_t> ramp( 3 * SND_MIX_CHUNK );
	for( size_t i = 0; i < ramp.size(); i++ )
		ramp[i] = (int16_t)( i + 1 );
	PutWav( "sounds/ramp.wav", ramp );
	sfx_s *sfx = se->RegisterSound( "sounds/ramp.wav" );
	const int length = (int)ramp.size();
	struct Side {
		const char *what;
		float y;
		int heard;   // 0 left, 1 right
	};
	const Side sides[] = { { "to the left", 100.0f, 0 }, { "to the right", -100.0f, 1 } };
	for( const Side &side : sides ) {
		SCOPED_TRACE( side.what );
		auto expectRamp = [&]( const std::vector<int16_t> &mix, int from, int to ) {
			for( int frame = from; frame < to; frame++ ) {
				ASSERT_EQ( mix[2 * (size_t)frame + (size_t)side.heard], ( frame - kDelay ) % length + 1 )
					<< "frame " << frame;
				ASSERT_EQ( mix[2 * (size_t)frame + 1 - (size_t)side.heard], 0 ) << "frame " << frame;
			}
		};
		const vec3_t origin = { 0, side.y, 0 };
		se->StartFixedSound( sfx, origin, 0, 1.0f, 1.0f );
		expectRamp( Paint( kDelay + length ), kSteady, kDelay + length - SND_FADE_FRAMES );
		Quiet();

		entities[5] = { 0, side.y, 0 };
		std::vector<int16_t> mix;
		for( int frame = 0; frame < 6; frame++ ) {
			se->AddLoopSound( sfx, 5, 1.0f, 1.0f );
			Listen( { 0, 0, 0 } );
			const std::vector<int16_t> part = Paint( SND_MIX_CHUNK );
			mix.insert( mix.end(), part.begin(), part.end() );
		}
		expectRamp( mix, kSteady, 6 * SND_MIX_CHUNK );
		Quiet();
	}
}

// A position of 16.16 bits in 32 overflows after 65536 frames: such a sound never ended.
TEST_F( SoundMix, ASoundLongerThanSixtyFiveThousandFramesEnds ) {
	const int frames = 200000;
	se->StartGlobalSound( Level( "sounds/long.wav", 3000, frames ), 0, 1.0f );
	std::vector<int16_t> mix = Paint( frames - 1000 );
	EXPECT_EQ( Left( mix, frames - 1001 ), 3000 );
	mix = Paint( 1000 + kDelay + 100 );
	EXPECT_EQ( Left( mix, 1000 + kDelay + 50 ), 0 );
	EXPECT_EQ( BusyChannels(), 0 );
}

// Two sounds at nearly full scale, the second half of each louder still: the sum is held at the
// ceiling, and the gain that does it moves by at most a step of the look-ahead a frame.
TEST_F( SoundMix, AMixLouderThanFullScaleIsHeldUnderItWithoutAStep ) {
	std::vector<int16_t> shape( 1000, 8000 );
	shape.resize( 4000, 30000 );
	PutWav( "sounds/loud.wav", shape );
	sfx_s *loud = se->RegisterSound( "sounds/loud.wav" );
	se->StartGlobalSound( loud, 0, 1.0f );
	se->StartGlobalSound( loud, 0, 1.0f );
	const std::vector<int16_t> mix = Paint( kDelay + 4000 );
	int top = 0;
	for( int16_t s : mix )
		top = std::max( top, std::abs( (int)s ) );
	EXPECT_LE( top, (int)SND_LIMIT_CEILING + 1 );
	EXPECT_GE( top, (int)SND_LIMIT_CEILING - 1 ) << "the limiter holds the mix at its ceiling, not under it";
	float last = 1.0f;
	for( int i = SND_FADE_FRAMES; i < 4000 - SND_FADE_FRAMES; i++ ) {
		const float in = 2.0f * shape[(size_t)i];
		const float gain = (float)Left( mix, kDelay + i ) / in;
		ASSERT_LE( std::fabs( gain - last ), 1.0f / SND_LIMIT_FRAMES + 0.001f ) << "frame " << i;
		last = gain;
	}
	EXPECT_NEAR( Left( mix, kDelay + 500 ), 16000, 1 ) << "the quiet part before the loud one passes unchanged";

	// a mix loud on one side only is held on that side
	const vec3_t right = { 0, -100, 0 };
	se->StartFixedSound( loud, right, 0, 1.0f, 1.0f );
	se->StartFixedSound( loud, right, 0, 1.0f, 1.0f );
	const std::vector<int16_t> oneSide = Paint( kDelay + 4000 );
	top = 0;
	for( int i = 0; i < kDelay + 4000; i++ ) {
		EXPECT_EQ( Left( oneSide, i ), 0 );
		top = std::max( top, std::abs( Right( oneSide, i ) ) );
	}
	EXPECT_LE( top, (int)SND_LIMIT_CEILING + 1 );

	// the gain comes back: a quiet sound half a second later is heard whole
	se->StartGlobalSound( Level( "sounds/quiet.wav", 10000, SND_DEFAULT_RATE ), 0, 1.0f );
	const std::vector<int16_t> later = Paint( SND_DEFAULT_RATE / 2 );
	EXPECT_EQ( Left( later, SND_DEFAULT_RATE / 2 - 1 ), 10000 );
}

}  // namespace
