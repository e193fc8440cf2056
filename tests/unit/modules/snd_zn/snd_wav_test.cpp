// WAVE files as the layer registers them: 8- and 16-bit PCM, mono and stereo, heard as written;
// what is no PCM WAVE file refused; an 8-bit sound held in its own size; and a sound larger or
// longer than a game sound needs refused before its samples are read, with a message for a
// developer.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/snd_layer_env.h"

namespace {

using testsupport::SoundLayerTest;

constexpr int kSteady = SND_LIMIT_FRAMES + SND_FADE_FRAMES;

class SoundWav : public SoundLayerTest {
protected:
	// The sound at full level, global: left and right once its start has faded in.
	std::pair<int, int> Heard( sfx_s *sfx ) {
		se->StartGlobalSound( sfx, 0, 1.0f );
		const std::vector<int16_t> mix = Paint( kSteady + 1 );
		se->StopAllSounds();
		Paint( 4 * kSteady );
		return { mix[2 * kSteady], mix[2 * kSteady + 1] };
	}
};

TEST_F( SoundWav, EightAndSixteenBitFilesAreHeardAsWritten ) {
	struct Case {
		const char *what;
		std::vector<uint8_t> file;
		int left, right;
	};
	std::vector<uint8_t> stereo8, mono8( 2000, 200 );
	for( int i = 0; i < 2000; i++ )
		stereo8.insert( stereo8.end(), { 160, 96 } );
	std::vector<int16_t> stereo16;
	for( int i = 0; i < 2000; i++ )
		stereo16.insert( stereo16.end(), { -3000, 7000 } );
	// a chunk of an odd length (padded) between the format and the data
	std::vector<uint8_t> listed = testsupport::WriteWav( std::vector<int16_t>( 2000, 4321 ), SND_DEFAULT_RATE );
	listed.insert( listed.begin() + 36, { 'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0 } );
	const Case cases[] = {
		{ "16-bit mono", testsupport::WriteWav( std::vector<int16_t>( 2000, -12345 ), SND_DEFAULT_RATE ), -12345, -12345 },
		{ "16-bit, another chunk of an odd length first", listed, 4321, 4321 },
		{ "16-bit stereo", testsupport::WriteWav( stereo16, SND_DEFAULT_RATE, 2 ), -3000, 7000 },
		{ "8-bit mono", testsupport::WriteWav8( mono8, SND_DEFAULT_RATE ), 72 * 256, 72 * 256 },
		{ "8-bit stereo", testsupport::WriteWav8( stereo8, SND_DEFAULT_RATE, 2 ), 32 * 256, -32 * 256 },
		{ "8-bit, an odd count padded", testsupport::WriteWav8( std::vector<uint8_t>( 1999, 100 ), SND_DEFAULT_RATE ),
			-28 * 256, -28 * 256 },
	};
	int n = 0;
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		const std::string name = "sounds/case" + std::to_string( n++ ) + ".wav";
		files[name].bytes = c.file;
		sfx_s *sfx = se->RegisterSound( name.c_str() );
		ASSERT_NE( sfx, nullptr );
		ASSERT_NE( sfx->samples, nullptr ) << printed;
		const std::pair<int, int> heard = Heard( sfx );
		EXPECT_NEAR( heard.first, c.left, 2 );
		EXPECT_NEAR( heard.second, c.right, 2 );
	}
}

// What is no PCM WAVE file is silent, with a message; no file is left open.
TEST_F( SoundWav, AFileThatIsNoPcmWaveIsRefused ) {
	const std::vector<uint8_t> good = testsupport::WriteWav( std::vector<int16_t>( 100, 1000 ), SND_DEFAULT_RATE );
	auto patched = [&]( size_t at, std::vector<uint8_t> bytes ) {
		std::vector<uint8_t> file = good;
		std::copy( bytes.begin(), bytes.end(), file.begin() + (long)at );
		return file;
	};
	struct Case {
		const char *what;
		std::vector<uint8_t> file;
		bool told;
	};
	const Case cases[] = {
		{ "an empty file", {}, false },
		{ "shorter than its header", std::vector<uint8_t>( good.begin(), good.begin() + 11 ), true },
		{ "RIFF of another kind", patched( 8, { 'A', 'V', 'I', ' ' } ), true },
		{ "not RIFF", patched( 0, { 'R', 'I', 'F', 'X' } ), true },
		{ "floating-point samples", patched( 20, { 3, 0 } ), true },
		{ "three channels", patched( 22, { 3, 0 } ), true },
		{ "a rate of 0", patched( 24, { 0, 0, 0, 0 } ), true },
		{ "24-bit samples", patched( 34, { 24, 0 } ), true },
		{ "no data chunk", patched( 36, { 'd', 'a', 't', 'x' } ), true },
		{ "no format chunk", patched( 12, { 'f', 'm', 't', 'x' } ), true },
		{ "a data chunk past the end", patched( 40, { 201, 0, 0, 0 } ), true },
	};
	int n = 0;
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		const std::string name = "sounds/bad" + std::to_string( n++ ) + ".wav";
		files[name].bytes = c.file;
		printed.clear();
		sfx_s *sfx = se->RegisterSound( name.c_str() );
		ASSERT_NE( sfx, nullptr );
		EXPECT_EQ( sfx->samples, nullptr );
		EXPECT_EQ( printed.find( "S_LoadSound: " + name + " is not a PCM WAVE file\n" ) != std::string::npos, c.told )
			<< printed;
		EXPECT_TRUE( opened.empty() ) << "the file is closed";
		EXPECT_EQ( Heard( sfx ), std::make_pair( 0, 0 ) );
	}
}

// Loading an 8-bit file takes what its samples need: no copy of the file, no 16-bit copy.
TEST_F( SoundWav, AnEightBitSoundIsHeldInItsOwnSize ) {
	constexpr size_t kFrames = 100000;
	files["sounds/eight.wav"].bytes = testsupport::WriteWav8( std::vector<uint8_t>( kFrames, 130 ), 22050 );
	const size_t before = liveBytes;
	peakBytes = liveBytes;
	sfx_s *sfx = se->RegisterSound( "sounds/eight.wav" );
	ASSERT_NE( sfx->samples, nullptr );
	EXPECT_EQ( sfx->numframes, (int)kFrames );
	EXPECT_LE( liveBytes - before, kFrames + 16 );
	EXPECT_LE( peakBytes - before, kFrames + 16 ) << "nothing more while it loads";
}

// A server may name a sound of its own: one larger than 32 MiB or longer than ten minutes is
// refused, and what it would have taken is never allocated.
TEST_F( SoundWav, ASoundLargerOrLongerThanAGameSoundNeedsIsRefused ) {
	const size_t kMaxSamples16 = SND_MAX_SOUND_BYTES / 2;
	const int kRate = 1000;   // ten minutes in 600 KB
	struct Case {
		const char *what;
		std::vector<uint8_t> file;
		bool loaded;
	};
	const Case cases[] = {
		{ "32 MiB of 16-bit samples", testsupport::WriteWav( std::vector<int16_t>( kMaxSamples16, 1 ), 44100 ), true },
		{ "a sample more", testsupport::WriteWav( std::vector<int16_t>( kMaxSamples16 + 1, 1 ), 44100 ), false },
		{ "16 MiB of 8-bit stereo frames and one more",
			testsupport::WriteWav8( std::vector<uint8_t>( SND_MAX_SOUND_BYTES + 2, 1 ), 44100, 2 ), false },
		{ "ten minutes", testsupport::WriteWav8( std::vector<uint8_t>( 600 * kRate, 1 ), kRate ), true },
		{ "ten minutes and a frame", testsupport::WriteWav8( std::vector<uint8_t>( 600 * kRate + 1, 1 ), kRate ), false },
	};
	int n = 0;
	for( const char *developer : { "1", "0" } ) {
		SetCvar( "developer", developer );
		for( const Case &c : cases ) {
			SCOPED_TRACE( std::string( c.what ) + ", developer " + developer );
			const std::string name = "sounds/big" + std::to_string( n++ ) + ".wav";
			files[name].bytes = c.file;
			printed.clear();
			const size_t before = liveBytes;
			peakBytes = liveBytes;
			sfx_s *sfx = se->RegisterSound( name.c_str() );
			files.erase( name );
			ASSERT_NE( sfx, nullptr );
			EXPECT_EQ( sfx->samples != nullptr, c.loaded );
			const bool told = printed.find( "S_LoadSound: " + name + " is refused: " ) != std::string::npos &&
				printed.find( "a sound holds at most 32 MiB and 10 minutes\n" ) != std::string::npos;
			EXPECT_EQ( told, !c.loaded && developer[0] == '1' ) << printed;
			if( !c.loaded ) {
				EXPECT_LE( peakBytes - before, 64u ) << "the samples are never read";
				EXPECT_EQ( Heard( sfx ), std::make_pair( 0, 0 ) );
			}
			se->BeginRegistration();   // lets the loaded ones go again
			se->EndRegistration();
		}
	}
}

// A server may name many sounds each under the limits, and the client game registers them all at
// once: the sounds of a registration hold at most 256 MiB. One refused loads in a later
// registration, where the sounds of the earlier one no longer count.
TEST_F( SoundWav, TheSoundsOfARegistrationHoldAtMostTheirTotal ) {
	SetCvar( "developer", "1" );
	const size_t kUnder = SND_MAX_SOUND_BYTES / 2 - 1;   // 16-bit samples: a sample under the limit
	const std::vector<uint8_t> large = testsupport::WriteWav( std::vector<int16_t>( kUnder, 1 ), 44100 );
	struct Case {
		const char *what;
		size_t samples;
		int copies;
		bool loaded;
	};
	const Case cases[] = {
		{ "eight sounds just under the limit", kUnder, 8, true },
		{ "a ninth", kUnder, 1, false },
		{ "eight samples that fill the total", 8, 1, true },
		{ "one sample more", 1, 1, false },
	};
	const size_t before = liveBytes;
	peakBytes = liveBytes;
	int n = 0;
	std::string name;
	for( const Case &c : cases ) {
		for( int copy = 0; copy < c.copies; copy++ ) {
			SCOPED_TRACE( std::string( c.what ) + ", copy " + std::to_string( copy ) );
			files.erase( name );
			name = "sounds/many" + std::to_string( n++ ) + ".wav";
			files[name].bytes = c.samples == kUnder ? large
				: testsupport::WriteWav( std::vector<int16_t>( c.samples, 1 ), 44100 );
			printed.clear();
			sfx_s *sfx = se->RegisterSound( name.c_str() );
			ASSERT_NE( sfx, nullptr );
			EXPECT_EQ( sfx->samples != nullptr, c.loaded );
			const bool told = printed.find( "S_LoadSound: " + name + " is refused: " ) != std::string::npos &&
				printed.find( " of at most 256 MiB in all\n" ) != std::string::npos;
			EXPECT_EQ( told, !c.loaded ) << printed;
		}
	}
	EXPECT_LE( peakBytes - before, SND_MAX_TOTAL_BYTES + 64 * (size_t)n ) << "nothing more while they load";

	se->BeginRegistration();
	sfx_s *again = se->RegisterSound( name.c_str() );   // the last one refused
	ASSERT_NE( again, nullptr );
	EXPECT_NE( again->samples, nullptr ) << "the next registration holds it";
	se->EndRegistration();
	EXPECT_LE( liveBytes - before, 64u );
}

}  // namespace
