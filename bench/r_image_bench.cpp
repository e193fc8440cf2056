// Image loading's CPU work: decoding a TGA and a JPEG from memory, resampling to a power of two
// and building the mip chain in place.
#include <benchmark/benchmark.h>

#include "ref_gl/r_local.h"
#include "support/image_writer.h"

// Times the decoders and the resampling on synthetic pictures held in memory, so no disk access is
// measured. Each benchmark calls this first, because the image code needs the memory system and
// the texture pool; the pool pointer doubles as the flag that start-up is done. Input pictures are
// made and encoded before the timed loops.
static void R_BenchStart() {
	if( !r_texturesPool ) {
		Memory_Init();
		r_texturesPool = Mem_AllocPool( nullptr, "Textures" );
	}
}

static testsupport::Bytes R_BenchPixels( int w, int h ) {
	testsupport::Bytes rgb( (size_t)w * h * 3 );
	// 13 * 256 is a multiple of 256, so the first term alone would repeat every 256 bytes and make
	// all 512-pixel rows equal. The shifted term changes that: row 1 starts at byte 1536 with
	// value 3, row 0 with 0.
	for( size_t i = 0; i < rgb.size(); i++ )
		rgb[i] = (uint8_t)( i * 13 + ( i >> 9 ) );
	return rgb;
}

static void BM_DecodeTga512( benchmark::State &state ) {
	R_BenchStart();
	testsupport::TgaPicture p;
	p.width = p.height = 512;
	p.pixels = R_BenchPixels( 512, 512 );
	const testsupport::Bytes file = testsupport::WriteTga( p );
	for( auto _ : state ) {
		uint8_t *pic;
		int w, h, flags = 0;
		benchmark::DoNotOptimize( R_DecodeTGA( "bench", file.data(), file.size(), nullptr, 0, &pic, &w, &h, &flags, 0 ) );
	}
}
BENCHMARK( BM_DecodeTga512 );

static void BM_DecodeJpeg512( benchmark::State &state ) {
	R_BenchStart();
	const testsupport::Bytes file = testsupport::WriteJpeg( 512, 512, 3, R_BenchPixels( 512, 512 ) );
	for( auto _ : state ) {
		uint8_t *pic;
		int w, h, flags = 0;
		benchmark::DoNotOptimize( R_DecodeJPG( "bench", file.data(), file.size(), nullptr, 0, &pic, &w, &h, &flags, 0 ) );
	}
}
BENCHMARK( BM_DecodeJpeg512 );

static void BM_ResampleAndMipmap300x200( benchmark::State &state ) {
	R_BenchStart();
	const testsupport::Bytes in = R_BenchPixels( 300, 200 );
	uint8_t *out = _R_PrepareImageBuffer( 6, 512 * 256 * 3 );
	for( auto _ : state ) {
		// The mip chain overwrites out, so the full-size picture is resampled again in each
		// iteration.
		R_ResampleTexture( in.data(), 300, 200, out, 512, 256, 3 );
		// Nine reductions, from 512 x 256 down to 2 x 1; the clamp holds the height at 1 while the
		// width still shrinks.
		for( int w = 512, h = 256; w > 1 || h > 1; w = std::max( w >> 1, 1 ), h = std::max( h >> 1, 1 ) )
			R_MipMap( out, w, h, 3 );
		benchmark::DoNotOptimize( out[0] );
	}
}
BENCHMARK( BM_ResampleAndMipmap300x200 );

BENCHMARK_MAIN();
