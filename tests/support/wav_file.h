// The sound files we ship and the tests read: RIFF "WAVE" with one "fmt " chunk of plain PCM and
// one "data" chunk. The writer makes 16-bit files; the reader takes any PCM layout and says
// what is wrong with anything else.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

constexpr int kShippedSoundRate = 22050;

// A 16-bit PCM file of the samples at the rate, mono or with the channels interleaved.
std::vector<uint8_t> WriteWav( const std::vector<int16_t> &samples, int rate = kShippedSoundRate, int channels = 1 );
// The same of 8-bit samples (unsigned, 128 the middle).
std::vector<uint8_t> WriteWav8( const std::vector<uint8_t> &samples, int rate = kShippedSoundRate, int channels = 1 );

struct WavInfo {
	int format = 0;          // 1: PCM
	int channels = 0;
	int rate = 0;
	int bits = 0;
	size_t frames = 0;       // samples per channel
	std::vector<int16_t> samples;  // 16-bit files: the samples of channel 0
};

// Parses the file; an empty string when it is a PCM "WAVE" file, else the reason it is not.
std::string ReadWav( const std::vector<uint8_t> &file, WavInfo &out );

}  // namespace testsupport
