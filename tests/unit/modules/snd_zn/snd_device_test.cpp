// The audio device plays the mix: on SDL's disk driver, which writes what the callback hands it
// to a file, the sound started comes out whole, an AVI dump leaves the device silent until it
// ends, and a device that cannot open leaves the layer working without one.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "support/snd_layer_env.h"

namespace {

using testsupport::SoundLayerTest;

class SoundDevice : public SoundLayerTest {
protected:
	void SetUp() override {
		if( file_.empty() ) {
			char pattern[] = "/tmp/ardvex_snd_disk_XXXXXX";
			const int fd = mkstemp( pattern );
			ASSERT_GE( fd, 0 );
			close( fd );
			file_ = pattern;
		}
		setenv( "SDL_DISKAUDIOFILE", file_.c_str(), 1 );
		setenv( "SDL_DISKAUDIODELAY", "1", 1 );
		driver_ = "disk";
		SoundLayerTest::SetUp();
	}
	void TearDown() override {
		SoundLayerTest::TearDown();
		unsetenv( "SDL_DISKAUDIOFILE" );
		unsetenv( "SDL_DISKAUDIODELAY" );
		unlink( file_.c_str() );
	}
	// Waits (for at most ten seconds) until the device has written that many more frames.
	long WaitForFrames( long frames ) {
		const long start = Size();
		for( int i = 0; i < 10000 && Size() < start + 4 * frames; i++ )
			usleep( 1000 );
		return Size() / 4;
	}
	long Size() const {
		struct stat st;
		return stat( file_.c_str(), &st ) == 0 ? (long)st.st_size : 0;
	}
	// What the device played, interleaved left and right.
	std::vector<int16_t> Played() const {
		std::ifstream in( file_, std::ios::binary );
		const std::string bytes( ( std::istreambuf_iterator<char>( in ) ), std::istreambuf_iterator<char>() );
		std::vector<int16_t> out( bytes.size() / 2 );
		memcpy( out.data(), bytes.data(), out.size() * 2 );
		return out;
	}
	// The longest run of frames that hold the value on both sides.
	static long LongestRun( const std::vector<int16_t> &played, int value, long from = 0 ) {
		long best = 0, run = 0;
		for( size_t i = 2 * (size_t)from; i + 1 < played.size(); i += 2 ) {
			run = played[i] == value && played[i + 1] == value ? run + 1 : 0;
			best = std::max( best, run );
		}
		return best;
	}
	std::string file_;
};

TEST_F( SoundDevice, TheDevicePlaysTheMixAndFallsSilentForAnAviDump ) {
	ASSERT_TRUE( S_HaveDevice() );
	se->StartGlobalSound( Level( "sounds/level.wav", 8000, 10 * SND_DEFAULT_RATE ), 0, 1.0f );
	WaitForFrames( 8192 );
	SetCvar( "cl_demoavi_video", "1" );
	SetCvar( "cl_demoavi_fps", "25" );
	se->BeginAviDemo();
	const long dumpStart = WaitForFrames( 0 );
	WaitForFrames( 8192 );
	const vec3_t zero = { 0, 0, 0 }, forward = { 1, 0, 0 }, right = { 0, -1, 0 }, up = { 0, 0, 1 };
	se->Update( zero, zero, forward, right, up, true );
	se->StopAviDemo();
	const long dumpEnd = WaitForFrames( 0 );
	WaitForFrames( 8192 );
	se->Shutdown( false );
	EXPECT_FALSE( S_HaveDevice() );
	const std::vector<int16_t> played = Played();
	ASSERT_GT( played.size(), 2u * 16384 );
	EXPECT_GE( LongestRun( played, 8000 ), 4096 ) << "whole buffers of the sound";
	// the buffers after the dump began, but for those already on their way, are silence
	EXPECT_GE( LongestRun( played, 0, dumpStart ), 4096 );
	EXPECT_EQ( files["avi/audio.wav"].bytes.size(), 44u + 4u * SND_DEFAULT_RATE / 25 );
	EXPECT_GE( LongestRun( played, 8000, dumpEnd ), 4096 ) << "after the dump the device plays the mix again";
	ASSERT_TRUE( se->Init( nullptr, 1024, false ) );
}

class SoundDeviceRefused : public SoundDevice {
protected:
	void SetUp() override {
		file_ = "/nonexistent-ardvex-folder/audio.raw";
		SoundDevice::SetUp();
	}
};

TEST_F( SoundDeviceRefused, ADeviceThatCannotOpenLeavesTheLayerWorkingWithoutOne ) {
	EXPECT_FALSE( S_HaveDevice() );
	EXPECT_NE( printed.find( "SDL audio: no audio device (" ), std::string::npos ) << printed;
	EXPECT_NE( printed.find( "), sound stays silent\n" ), std::string::npos ) << printed;
	se->StartGlobalSound( Level( "sounds/level.wav", 8000, 1000 ), 0, 1.0f );
	const std::vector<int16_t> mix = Paint( SND_LIMIT_FRAMES + SND_FADE_FRAMES + 1 );
	EXPECT_EQ( mix.back(), 8000 );
}

}  // namespace
