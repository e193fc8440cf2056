// The shipped sounds: each committed file is what its generator makes, and each is a PCM file a
// player can play: 16-bit mono at 22050 Hz, short, audible and not clipped.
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
		EXPECT_LT( peak, 32767 ) << file.path << " clips";
		total += file.bytes.size();
	}
	EXPECT_LT( total, 4u << 20 );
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
	// (built in room reserved beforehand: g++ 12 takes the growth of a 36-byte vector by an
	// initializer list for a read past its end, a false -Warray-bounds)
	const uint8_t listChunk[] = { 'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0 };
	std::vector<uint8_t> listed;
	listed.reserve( good.size() + sizeof( listChunk ) );
	listed.insert( listed.end(), good.begin(), good.begin() + 36 );
	listed.insert( listed.end(), listChunk, listChunk + sizeof( listChunk ) );
	listed.insert( listed.end(), good.begin() + 36, good.end() );
	listed[4] = (uint8_t)( listed.size() - 8 );
	ASSERT_EQ( testsupport::ReadWav( listed, wav ), "" );
	EXPECT_EQ( wav.frames, 4u );
	std::vector<uint8_t> cut( good.begin(), good.end() - 1 );
	EXPECT_EQ( testsupport::ReadWav( cut, wav ), "the RIFF size is not the file's" );
}

}  // namespace
