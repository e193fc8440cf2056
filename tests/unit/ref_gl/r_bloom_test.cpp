// Bloom sizes and kernels, and the bloom textures following the window.
#include <gtest/gtest.h>

#include "ref_gl/world/r_sky.h"
#include "support/ref_fake_env.h"

namespace {

// Checks how bloom picks its texture sizes and blur kernel, and that its textures are rebuilt when
// the window changes. The size and kernel tests set a cvar, call the function directly, then read
// back both the result and the cvar, since the renderer writes the value it really used into it.
// The last test goes through R_BloomBlend and counts the images left behind. Each test needs
// StartFull first.
class RefBloom : public RefFakeGL {};

TEST_F( RefBloom, TextureSizesFollowTheWindowAndTheDriver ) {
	StartFull();
	struct Case {
		int w, h;
		bool npot;
		const char *sampleSize;
		int fast;
		int screenW, screenH, size, downsample, backup;
		const char *sampleAfter;
	} cases[] = {
		{ 1024, 768, false, "320", 0, 1024, 1024, 256, 512, 512, "256" },
		{ 1024, 768, true, "320", 0, 1024, 768, 320, 640, 640, "320" },
		{ 1024, 768, false, "320", 1, 1024, 1024, 256, 0, 256, "256" },   // fast sampling: no two steps
		{ 640, 480, false, "8", 0, 1024, 512, 32, 64, 64, "32" },          // raised to 32
		{ 256, 192, true, "320", 0, 256, 192, 192, 0, 192, "192" },        // not above the screen texture
		{ 100, 100, false, "100", 0, 128, 128, 64, 0, 64, "64" },       // 2 x 64 is not below the window
	};
	for( const Case &c : cases ) {
		// Set anew for each case, because the call below overwrites it: after the first case it
		// holds 256, not 320.
		Cvar_ForceSet( "r_bloom_sample_size", c.sampleSize );
		Cvar_ForceSet( "r_bloom_fast_sample", c.fast ? "1" : "0" );
		bloomstate_t s;
		// Without npot, sizes become powers of two: 1024 x 768 gets a 1024 x 1024 screen texture,
		// and a sample size of 320 drops to 256.
		R_BloomSizes( c.w, c.h, c.npot, 4096, &s );
		EXPECT_EQ( s.screenWidth, c.screenW ) << c.w;
		EXPECT_EQ( s.screenHeight, c.screenH ) << c.w;
		EXPECT_EQ( s.size, c.size ) << c.w << " " << c.sampleSize;
		EXPECT_EQ( s.downsampleSize, c.downsample ) << c.w;
		EXPECT_EQ( s.backupWidth, c.backup ) << c.w;
		EXPECT_EQ( s.backupHeight, c.backup ) << c.w;
		EXPECT_STREQ( r_bloom_sample_size->string, c.sampleAfter ) << "the cvar shows the size used";
	}

	// Switched on first, so that the 0 read below can only come from the refused size.
	Cvar_ForceSet( "r_bloom", "1" );
	bloomstate_t s;
	R_BloomSizes( 5000, 100, true, 4096, &s );
	EXPECT_EQ( s.size, 0 ) << "too wide for a texture";
	EXPECT_EQ( r_bloom->integer, 0 ) << "bloom turns itself off";
}

TEST_F( RefBloom, DiamondSizesAndScales ) {
	StartFull();
	struct Case { const char *set; int size; const char *after; float scale; } cases[] = {
		{ "4", 4, "4", 1.3f * 0.8f }, { "5", 4, "4", 1.3f * 0.8f }, { "6", 6, "6", 1.3f * 0.5f },
		{ "7", 6, "6", 1.3f * 0.5f }, { "8", 8, "8", 1.3f * 0.3f }, { "2", 8, "8", 0.39f }, { "12", 8, "8", 0.39f },
	};
	for( const Case &c : cases ) {
		Cvar_ForceSet( "r_bloom_diamond_size", c.set );
		const float *kernel;
		float scale;
		EXPECT_EQ( R_BloomKernel( &kernel, &scale ), c.size ) << c.set;
		EXPECT_STREQ( r_bloom_diamond_size->string, c.after );
		EXPECT_NEAR( scale, c.scale, 1e-5 ) << c.set;
	}
	// the 8 kernel at 0.39: the 0.1 entries (0.039) are drawn, the zeros skipped
	Cvar_ForceSet( "r_bloom_diamond_size", "8" );
	// The loop below reads 8 x 8 entries, which is right only for the kernel of size 8.
	const float *kernel;
	float scale;
	R_BloomKernel( &kernel, &scale );
	int drawn = 0;
	for( int i = 0; i < 64; i++ )
		drawn += kernel[i] * scale >= 0.01f;
	EXPECT_EQ( drawn, 40 );
}

TEST_F( RefBloom, TexturesAreMadeAgainForANewWindowSize ) {
	StartFull();
	EXPECT_EQ( r_bloomstate.windowWidth, 640 ) << "made when the images start";
	Cvar_ForceSet( "r_bloom", "1" );
	refdef_t rd{};
	rd.width = 800;
	rd.height = 600;
	rd.rdflags = SCENEFLAG_BLOOM;
	glState.width = 800;
	glState.height = 600;
	R_BloomBlend( &rd );
	EXPECT_EQ( r_bloomstate.windowWidth, 800 );
	EXPECT_EQ( r_bloomstate.windowHeight, 600 );
	int bloomImages = 0;
	// Image slots may have no name, so the name is tested before it is searched.
	for( const image_t &image : images )
		bloomImages += image.name && strstr( image.name, "r_bloom" ) != nullptr;
	EXPECT_EQ( bloomImages, r_bloomstate.downsampleSize ? 4 : 3 ) << "the old ones are freed";
}

} // namespace
