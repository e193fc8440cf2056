// The shipped sounds: each committed file is what its generator makes, and each is a PCM file a
// player can play: 16-bit mono at 22050 Hz, short, audible, with headroom for the mix, and the
// loops wrap without a step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>

#include "support/shipped_data.h"
#include "support/wav_file.h"

namespace {

using testsupport::ShippedFile;

std::vector<uint8_t> Committed( const std::string &path ) {
	std::ifstream in( std::string( ARDVEX_SOURCE_DIR "/basezvr/" ) + path, std::ios::binary );
	return std::vector<uint8_t>( std::istreambuf_iterator<char>( in ), std::istreambuf_iterator<char>() );
}

TEST( ShippedSounds, CommittedFilesAreWhatTheGeneratorMakes ) {
	const std::vector<ShippedFile> files = testsupport::ShippedSoundFiles();
	ASSERT_EQ( files.size(), std::size( testsupport::kShippedSounds ) );
	for( const ShippedFile &file : files )
		EXPECT_TRUE( Committed( file.path ) == file.bytes )
			<< file.path << " differs; run make_shipped_data " ARDVEX_SOURCE_DIR "/basezvr";
}

TEST( ShippedSounds, EachIsShortAudiblePcmAndTheSetStaysSmall ) {
	size_t total = 0;
	std::set<std::string> names;
	for( const ShippedFile &file : testsupport::ShippedSoundFiles() ) {
		EXPECT_TRUE( names.insert( file.path ).second ) << file.path << " is listed twice";
		testsupport::WavInfo wav;
		ASSERT_EQ( testsupport::ReadWav( file.bytes, wav ), "" ) << file.path;
		EXPECT_EQ( wav.channels, 1 ) << file.path;
		EXPECT_EQ( wav.bits, 16 ) << file.path;
		EXPECT_EQ( wav.rate, testsupport::kShippedSoundRate ) << file.path;
		// between a twentieth of a second and a second and a half
		EXPECT_GE( wav.frames, (size_t)wav.rate / 20 ) << file.path;
		EXPECT_LE( wav.frames, (size_t)wav.rate * 3 / 2 ) << file.path;
		int peak = 0;
		for( int16_t s : wav.samples )
			peak = std::max( peak, std::abs( (int)s ) );
		EXPECT_GT( peak, 16000 ) << file.path << " is nearly silent";
		// -4 dBFS at most: a few sounds at once still fit under full scale
		EXPECT_LE( peak, 20675 ) << file.path << " leaves the mix no headroom";
		total += file.bytes.size();
	}
	EXPECT_LT( total, 4u << 20 );
}

// A loop's wrap, from its last sample to its first, is a step like those inside it (a
// sample-to-sample step that 99% of its steps reach), not a jump.
TEST( ShippedSounds, LoopsWrapWithoutAStep ) {
	const std::vector<std::string> loops = testsupport::ShippedLoopSounds();
	EXPECT_EQ( loops.size(), 10u );
	for( const ShippedFile &file : testsupport::ShippedSoundFiles() ) {
		const std::string name = file.path.substr( 0, file.path.size() - 4 );
		if( std::find( loops.begin(), loops.end(), name ) == loops.end() )
			continue;
		testsupport::WavInfo wav;
		ASSERT_EQ( testsupport::ReadWav( file.bytes, wav ), "" ) << file.path;
		const std::vector<int16_t> &s = wav.samples;
		std::vector<int> steps;
		for( size_t i = 1; i < s.size(); i++ )
			steps.push_back( std::abs( s[i] - s[i - 1] ) );
		std::sort( steps.begin(), steps.end() );
		const int usual = steps[steps.size() * 99 / 100];
		EXPECT_LE( std::abs( s.front() - s.back() ), usual ) << file.path << " jumps where it wraps";
	}
}

// The reader the tests trust says why a file is no PCM WAVE file.
TEST( ShippedSounds, TheReaderRefusesWhatIsNoPcmWave ) {
	const std::vector<uint8_t> good = testsupport::WriteWav( { 1, -1, 2, -2 } );
	testsupport::WavInfo wav;
	ASSERT_EQ( testsupport::ReadWav( good, wav ), "" );
	EXPECT_EQ( wav.frames, 4u );
	EXPECT_EQ( wav.samples[3], -2 );

	struct Case {
		const char *what;
		size_t offset;
		uint8_t value;
		const char *reason;
	};
	const Case cases[] = {
		{ "not RIFF", 0, 'X', "not a RIFF WAVE file" },
		{ "a compressed format", 20, 2, "not PCM" },
		{ "twelve-bit samples", 34, 12, "a PCM layout no player reads" },
		{ "a data chunk longer than the file", 41, 1, "a chunk runs past the end of the file" },
	};
	for( const Case &c : cases ) {
		std::vector<uint8_t> bad = good;
		bad[c.offset] = c.value;
		EXPECT_EQ( testsupport::ReadWav( bad, wav ), c.reason ) << c.what;
	}
	// an odd-sized chunk before the data is padded to an even size
	// (room reserved up front: GCC 12 warns of a zero-length move in a growing insert at the end)
	std::vector<uint8_t> listed;
	listed.reserve( good.size() + 12 );
	listed.assign( good.begin(), good.begin() + 36 );
	listed.insert( listed.end(), { 'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0 } );
	listed.insert( listed.end(), good.begin() + 36, good.end() );
	listed[4] = (uint8_t)( listed.size() - 8 );
	ASSERT_EQ( testsupport::ReadWav( listed, wav ), "" );
	EXPECT_EQ( wav.frames, 4u );
	std::vector<uint8_t> cut( good.begin(), good.end() - 1 );
	EXPECT_EQ( testsupport::ReadWav( cut, wav ), "the RIFF size is not the file's" );
}

}  // namespace
