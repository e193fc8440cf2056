// RIFF "WAVE" files of plain PCM: the writer of the shipped sounds and the reader their tests use.
#include "support/wav_file.h"

#include <cstring>

namespace testsupport {

namespace {

// Builds the bytes of a WAVE file from samples and parses such bytes back into a WavInfo. Both
// writers take their header from WavHead, which fixes the sizes before a sample is written, so the
// byte count passed to it must equal what is appended. ReadWav walks the chunks in order, checks a
// chunk's size before reading its body, and finishes at the first data chunk. Numbers pass through
// the byte helpers, so the host's byte order does not matter.
void Put32( std::vector<uint8_t> &b, uint32_t v ) {
	for( int i = 0; i < 4; i++ )
		b.push_back( (uint8_t)( v >> ( 8 * i ) ) );
}
void Put16( std::vector<uint8_t> &b, uint16_t v ) {
	b.push_back( (uint8_t)v );
	b.push_back( (uint8_t)( v >> 8 ) );
}
uint32_t Get32( const uint8_t *p ) {
	return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
uint16_t Get16( const uint8_t *p ) {
	return (uint16_t)( p[0] | p[1] << 8 );
}

// The file up to its data chunk's header, for samples of that many bytes.
std::vector<uint8_t> WavHead( uint32_t dataBytes, int rate, int channels, int width ) {
	std::vector<uint8_t> b;
	b.insert( b.end(), { 'R', 'I', 'F', 'F' } );
	// Counts what follows this field: 4 for "WAVE", 24 for the format chunk, 8 for the data
	// header, then the samples and their pad byte. Three 8-bit samples give 36 + 3 + 1 = 40 in a
	// file of 48 bytes.
	Put32( b, 36 + dataBytes + ( dataBytes & 1 ) );
	b.insert( b.end(), { 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ' } );
	Put32( b, 16 );
	Put16( b, 1 );                  // PCM
	Put16( b, (uint16_t)channels );
	Put32( b, (uint32_t)rate );
	Put32( b, (uint32_t)( rate * channels * width ) ); // bytes per second
	Put16( b, (uint16_t)( channels * width ) );        // bytes per frame
	Put16( b, (uint16_t)( 8 * width ) );
	b.insert( b.end(), { 'd', 'a', 't', 'a' } );
	// Without the pad byte, so a reader gets the true sample count.
	Put32( b, dataBytes );
	return b;
}

}  // namespace

std::vector<uint8_t> WriteWav( const std::vector<int16_t> &samples, int rate, int channels ) {
	std::vector<uint8_t> b = WavHead( (uint32_t)samples.size() * 2, rate, channels, 2 );
	for( int16_t s : samples )
		Put16( b, (uint16_t)s );
	return b;
}

std::vector<uint8_t> WriteWav8( const std::vector<uint8_t> &samples, int rate, int channels ) {
	std::vector<uint8_t> b = WavHead( (uint32_t)samples.size(), rate, channels, 1 );
	b.insert( b.end(), samples.begin(), samples.end() );
	if( samples.size() & 1 )
		b.push_back( 0 );   // a chunk is padded to an even length
	return b;
}

std::string ReadWav( const std::vector<uint8_t> &file, WavInfo &out ) {
	out = WavInfo{};
	// The length test comes first and keeps both compares inside the buffer.
	if( file.size() < 12 || memcmp( file.data(), "RIFF", 4 ) || memcmp( file.data() + 8, "WAVE", 4 ) )
		return "not a RIFF WAVE file";
	if( Get32( file.data() + 4 ) != file.size() - 8 )
		return "the RIFF size is not the file's";
	bool haveFormat = false;
	for( size_t at = 12; at + 8 <= file.size(); ) {
		const uint8_t *chunk = file.data() + at;
		const uint32_t size = Get32( chunk + 4 );
		// Cannot wrap, since the loop condition holds at + 8 within the file.
		if( size > file.size() - at - 8 )
			return "a chunk runs past the end of the file";
		const uint8_t *body = chunk + 8;
		if( !memcmp( chunk, "fmt ", 4 ) ) {
			if( size < 16 )
				return "the format chunk is too short";
			out.format = Get16( body );
			out.channels = Get16( body + 2 );
			out.rate = (int)Get32( body + 4 );
			out.bits = Get16( body + 14 );
			if( out.format != 1 )
				return "not PCM";
			if( out.channels < 1 || ( out.bits != 8 && out.bits != 16 ) || out.rate <= 0 )
				return "a PCM layout no player reads";
			// For 22050 Hz, two channels and 16 bits: frame size 4, byte rate 88200.
			if( Get16( body + 12 ) != out.channels * out.bits / 8 ||
				Get32( body + 8 ) != (uint32_t)out.rate * out.channels * out.bits / 8 )
				return "the frame size or byte rate does not match the layout";
			haveFormat = true;
		} else if( !memcmp( chunk, "data", 4 ) ) {
			// Without a format the frame size below would be 0 and the remainder a division by
			// zero.
			if( !haveFormat )
				return "the data chunk comes before the format chunk";
			const size_t frameBytes = (size_t)out.channels * out.bits / 8;
			if( size % frameBytes )
				return "the data is not a whole number of frames";
			out.frames = size / frameBytes;
			// Stepping by whole frames picks channel 0; 8-bit files report their frames but leave
			// samples empty.
			if( out.bits == 16 )
				for( size_t i = 0; i < out.frames; i++ )
					out.samples.push_back( (int16_t)Get16( body + i * frameBytes ) );
			return "";
		}
		// Odd chunks carry a pad byte: a size of 5 moves on by 14.
		at += 8 + size + ( size & 1 );
	}
	return haveFormat ? "no data chunk" : "no format chunk";
}

}  // namespace testsupport
