// RIFF WAVE files of 16-bit PCM for the sound tests: a sine tone of the length and rate asked.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

namespace testsupport {

inline std::string WavTone( int rate, int channels, int frames, float hz = 440.0f ) {
	auto le32 = []( std::string &s, uint32_t v ) {
		for( int i = 0; i < 4; i++ )
			s.push_back( (char)( ( v >> ( 8 * i ) ) & 0xFF ) );
	};
	auto le16 = []( std::string &s, uint16_t v ) {
		s.push_back( (char)( v & 0xFF ) );
		s.push_back( (char)( v >> 8 ) );
	};
	const uint32_t dataBytes = (uint32_t)( frames * channels * 2 );
	std::string wav = "RIFF";
	le32( wav, 36 + dataBytes );
	wav += "WAVEfmt ";
	le32( wav, 16 );
	le16( wav, 1 );
	le16( wav, (uint16_t)channels );
	le32( wav, (uint32_t)rate );
	le32( wav, (uint32_t)( rate * channels * 2 ) );
	le16( wav, (uint16_t)( channels * 2 ) );
	le16( wav, 16 );
	wav += "data";
	le32( wav, dataBytes );
	for( int i = 0; i < frames; i++ )
		for( int c = 0; c < channels; c++ )
			le16( wav, (uint16_t)(int16_t)( 8000.0 * std::sin( 2.0 * M_PI * hz * i / rate ) ) );
	return wav;
}

}  // namespace testsupport
