// The sound of an AVI dump: "avi/audio.wav" holds the mix, one picture's length of it for each
// frame of the dump (or the real clock's when no pictures are written), in a WAVE file whose
// sizes are set when the dump stops.
#include <gtest/gtest.h>

#include "support/snd_layer_env.h"
#include "support/wav_file.h"

namespace {

using testsupport::SoundLayerTest;

class SoundAvi : public SoundLayerTest {
protected:
	void SetUp() override {
		SoundLayerTest::SetUp();
		SetCvar( "cl_demoavi_video", "1" );
		SetCvar( "cl_demoavi_fps", "25" );
	}
	// A frame of the demo: the client game's update with the dump's flag.
	void Frame( bool avidump = true, unsigned int msec = 17 ) {
		clock += msec;
		const vec3_t zero = { 0, 0, 0 }, forward = { 1, 0, 0 }, right = { 0, -1, 0 }, up = { 0, 0, 1 };
		se->Update( zero, zero, forward, right, up, avidump );
	}
	testsupport::WavInfo Written() {
		testsupport::WavInfo wav;
		EXPECT_EQ( testsupport::ReadWav( files["avi/audio.wav"].bytes, wav ), "" );
		return wav;
	}
};

TEST_F( SoundAvi, EachPictureAddsItsLengthOfTheMix ) {
	se->StartGlobalSound( Level( "sounds/level.wav", 8000, SND_DEFAULT_RATE ), 0, 1.0f );
	se->BeginAviDemo();
	for( int i = 0; i < 10; i++ )
		Frame();
	se->StopAviDemo();
	const testsupport::WavInfo wav = Written();
	EXPECT_EQ( wav.channels, 2 );
	EXPECT_EQ( wav.bits, 16 );
	EXPECT_EQ( wav.rate, SND_DEFAULT_RATE );
	EXPECT_EQ( wav.frames, 10u * SND_DEFAULT_RATE / 25 ) << "ten pictures at 25 a second";
	// the mix, from the sound's start: silent through the limiter's look-ahead, then the level
	EXPECT_EQ( wav.samples[0], 0 );
	EXPECT_EQ( wav.samples[SND_LIMIT_FRAMES + SND_FADE_FRAMES], 8000 );
	EXPECT_EQ( wav.samples.back(), 8000 );
	EXPECT_TRUE( opened.empty() ) << "the file is closed";
}

TEST_F( SoundAvi, TheFramesFollowThePicturesRateOrWithoutPicturesTheClock ) {
	struct Case {
		const char *what;
		const char *video, *fps;
		unsigned int msec;   // real time of each frame
		size_t frames;       // of sound after 30 frames
	};
	// 44100 / 32 is 1378.125 frames a picture: 30 give 41343 and three quarters
	const Case cases[] = {
		{ "25 pictures a second", "1", "25", 5, 30 * SND_DEFAULT_RATE / 25 },
		{ "a rate whose pictures are no whole number of frames, the fraction carried", "1", "32", 90, 41343 },
		{ "the same again: a dump carries no fraction over from the last", "1", "32", 90, 41343 },
		{ "no pictures: the clock", "0", "25", 20, 30 * SND_DEFAULT_RATE * 20 / 1000 },
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		SetCvar( "cl_demoavi_video", c.video );
		SetCvar( "cl_demoavi_fps", c.fps );
		se->BeginAviDemo();
		for( int i = 0; i < 30; i++ )
			Frame( true, c.msec );
		se->StopAviDemo();
		EXPECT_EQ( Written().frames, c.frames );
	}
}

// A dump's mix starts from an empty limiter: what was loud before it does not hold its start down.
TEST_F( SoundAvi, ADumpStartsFromAnEmptyLimiter ) {
	sfx_s *loud = Level( "sounds/loud.wav", 30000, 2000 );
	se->StartGlobalSound( loud, 0, 1.0f );
	se->StartGlobalSound( loud, 0, 1.0f );
	S_PaintSamples( std::vector<int16_t>( 2 * 2100 ).data(), 2100 );
	se->StartGlobalSound( Level( "sounds/quiet.wav", 8000, SND_DEFAULT_RATE ), 0, 1.0f );
	se->BeginAviDemo();
	Frame();
	se->StopAviDemo();
	EXPECT_EQ( Written().samples[SND_LIMIT_FRAMES + SND_FADE_FRAMES], 8000 );
}

// A frame that writes no picture (a jump in the demo, a load) writes no sound, and the time it
// took is not owed afterwards.
TEST_F( SoundAvi, AFrameOutsideTheDumpWritesNothing ) {
	SetCvar( "cl_demoavi_video", "0" );
	se->BeginAviDemo();
	Frame( true, 100 );
	Frame( false, 5000 );
	Frame( true, 100 );
	se->StopAviDemo();
	EXPECT_EQ( Written().frames, 2u * SND_DEFAULT_RATE / 10 );
	// and without a dump running the flag writes nothing at all
	files.clear();
	Frame( true, 100 );
	EXPECT_TRUE( files.empty() );
}

TEST_F( SoundAvi, ADumpThatCannotOpenItsFileSaysSoAndWritesNothing ) {
	failWrites = true;
	printed.clear();
	se->BeginAviDemo();
	EXPECT_EQ( printed, "S_BeginAviDemo: couldn't create avi/audio.wav\n" );
	Frame();
	se->StopAviDemo();
	EXPECT_TRUE( files.find( "avi/audio.wav" ) == files.end() );
}

// A new dump starts its file again; shutting the layer down closes a running dump's file whole.
TEST_F( SoundAvi, ARestartedOrShutDownDumpLeavesAWholeFile ) {
	se->BeginAviDemo();
	Frame();
	Frame();
	se->BeginAviDemo();
	Frame();
	EXPECT_EQ( opened.size(), 1u );
	se->Shutdown( false );
	EXPECT_EQ( Written().frames, (size_t)SND_DEFAULT_RATE / 25 );
	EXPECT_TRUE( opened.empty() );
	ASSERT_TRUE( se->Init( nullptr, 1024, false ) );
}

}  // namespace
