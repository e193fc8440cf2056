// The packs' inflater: streams of every block kind come back whole however they are cut into
// input and output pieces; streams that are cut short, broken or reach before their start fail.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qcommon/fs/fs_inflate.h"

namespace {

// A raw deflate stream of the bytes (no zlib header), optionally against a preset dictionary.
std::vector<uint8_t> Deflate( const std::vector<uint8_t> &in, int level, int strategy = Z_DEFAULT_STRATEGY,
	const std::string &dictionary = "" ) {
	z_stream zs = {};
	deflateInit2( &zs, level, Z_DEFLATED, -15, 8, strategy );
	if( !dictionary.empty() )
		deflateSetDictionary( &zs, (const Bytef *)dictionary.data(), (uInt)dictionary.size() );
	std::vector<uint8_t> out( deflateBound( &zs, (uLong)in.size() ) + 16 );
	zs.next_in = const_cast<Bytef *>( in.data() );
	zs.avail_in = (uInt)in.size();
	zs.next_out = out.data();
	zs.avail_out = (uInt)out.size();
	deflate( &zs, Z_FINISH );
	out.resize( zs.total_out );
	deflateEnd( &zs );
	return out;
}

// Text, runs and noise, as maps hold: long matches, short ones and literals.
std::vector<uint8_t> Sample( size_t size ) {
	std::vector<uint8_t> bytes;
	uint32_t seed = 7;
	while( bytes.size() < size ) {
		const std::string text = "{\n\"classname\" \"worldspawn\"\n\"message\" \"Sample " + std::to_string( bytes.size() ) + "\"\n}\n";
		bytes.insert( bytes.end(), text.begin(), text.end() );
		bytes.insert( bytes.end(), 300, (uint8_t)( bytes.size() & 0xff ) );
		for( int i = 0; i < 700; i++ ) {
			seed = seed * 1664525u + 1013904223u;
			bytes.push_back( (uint8_t)( seed >> 24 ) );
		}
	}
	bytes.resize( size );
	return bytes;
}

struct Outcome {
	std::vector<uint8_t> bytes;
	fs_inflate_result_t last = FS_INFLATE_MORE;
};

// Feeds the stream inPiece bytes at a time and takes outPiece bytes a call, as the readers do,
// until the stream ends or fails (or has no more to give).
Outcome Inflate( const std::vector<uint8_t> &stream, size_t inPiece, uint32_t outPiece ) {
	fs_inflate_t inflater;
	FS_InflateStart( &inflater );
	Outcome o;
	std::vector<uint8_t> out( outPiece );
	size_t fed = 0;
	for( int calls = 0; calls < 10000000; calls++ ) {
		if( !FS_InflateInputLeft( &inflater ) && fed < stream.size() ) {
			const size_t n = stream.size() - fed < inPiece ? stream.size() - fed : inPiece;
			FS_InflateInput( &inflater, stream.data() + fed, (uint32_t)n );
			fed += n;
		}
		uint32_t written = 0;
		o.last = FS_Inflate( &inflater, out.data(), outPiece, &written );
		o.bytes.insert( o.bytes.end(), out.begin(), out.begin() + written );
		if( o.last != FS_INFLATE_MORE )
			break;
	}
	return o;
}

TEST( FsInflate, StreamsOfEveryKindComeBackWholeInAnyPieces ) {
	const std::vector<uint8_t> sample = Sample( 100000 );   // three windows and more
	struct Stream {
		const char *what;
		std::vector<uint8_t> bytes, deflated;
	};
	const Stream streams[] = {
		{ "dynamic blocks", sample, Deflate( sample, 9 ) },
		{ "stored blocks", sample, Deflate( sample, 0 ) },
		{ "fixed blocks", sample, Deflate( sample, 6, Z_FIXED ) },
		{ "one run", std::vector<uint8_t>( 100000, 'a' ), Deflate( std::vector<uint8_t>( 100000, 'a' ), 9 ) },
		{ "nothing", {}, Deflate( {}, 9 ) },
	};
	struct Pieces {
		size_t in;
		uint32_t out;
	};
	const Pieces pieces[] = { { 1 << 20, 1 << 20 }, { 16384, 65536 }, { 1, 4096 }, { 4096, 1 }, { 7, 13 } };
	for( const Stream &s : streams ) {
		for( const Pieces &p : pieces ) {
			SCOPED_TRACE( std::string( s.what ) + ", input " + std::to_string( p.in ) + ", output " + std::to_string( p.out ) );
			const Outcome o = Inflate( s.deflated, p.in, p.out );
			EXPECT_EQ( o.last, FS_INFLATE_END );
			EXPECT_TRUE( o.bytes == s.bytes ) << o.bytes.size() << " of " << s.bytes.size() << " bytes";
		}
	}
}

TEST( FsInflate, TheEndStaysTheEndWithBytesAfterItAndAStartBeginsAnew ) {
	const std::vector<uint8_t> sample = Sample( 5000 );
	std::vector<uint8_t> stream = Deflate( sample, 9 );
	stream.insert( stream.end(), 100, 0xAB );
	fs_inflate_t inflater;
	FS_InflateStart( &inflater );
	FS_InflateInput( &inflater, stream.data(), (uint32_t)stream.size() );
	std::vector<uint8_t> out( 10000 );
	uint32_t written = 0;
	ASSERT_EQ( FS_Inflate( &inflater, out.data(), (uint32_t)out.size(), &written ), FS_INFLATE_END );
	out.resize( written );
	EXPECT_TRUE( out == sample );
	EXPECT_EQ( FS_Inflate( &inflater, out.data(), 1, &written ), FS_INFLATE_END );
	EXPECT_EQ( written, 0u );

	// started again, the same inflater reads a new stream
	FS_InflateStart( &inflater );
	FS_InflateInput( &inflater, stream.data(), (uint32_t)stream.size() );
	std::vector<uint8_t> again( 10000 );
	EXPECT_EQ( FS_Inflate( &inflater, again.data(), (uint32_t)again.size(), &written ), FS_INFLATE_END );
	EXPECT_EQ( written, sample.size() );
}

TEST( FsInflate, CutBrokenAndTooFarBackStreamsFail ) {
	const std::vector<uint8_t> sample = Sample( 100000 );
	const std::vector<uint8_t> whole = Deflate( sample, 9 );
	const std::vector<uint8_t> cut( whole.begin(), whole.begin() + (long)whole.size() / 2 );
	const std::vector<uint8_t> none;
	const std::vector<uint8_t> garbage( 4096, 0xFF );   // block type 3 does not exist
	// a stream made against a dictionary reaches back before its own start
	const std::string dictionary( 4096, 'd' );
	const std::vector<uint8_t> reaching = Deflate( std::vector<uint8_t>( 2000, 'd' ), 9, Z_DEFAULT_STRATEGY, dictionary );
	struct Case {
		const char *what;
		const std::vector<uint8_t> &stream;
		size_t maxGood;   // bytes that may come out before the failure
	};
	const Case cases[] = {
		{ "cut in half", cut, sample.size() },
		{ "nothing at all", none, 0 },
		{ "no deflate data", garbage, 0 },
		{ "too far back", reaching, 2000 },
	};
	for( const Case &c : cases ) {
		for( uint32_t out : { 1u << 20, 100u } ) {
			SCOPED_TRACE( std::string( c.what ) + ", output " + std::to_string( out ) );
			const Outcome o = Inflate( c.stream, 16384, out );
			EXPECT_EQ( o.last, FS_INFLATE_FAULT );
			EXPECT_LE( o.bytes.size(), c.maxGood );
			if( &c.stream == &cut ) {
				EXPECT_TRUE( std::equal( o.bytes.begin(), o.bytes.end(), sample.begin() ) ) << "what came out is right";
			}
		}
	}
}

}  // namespace
