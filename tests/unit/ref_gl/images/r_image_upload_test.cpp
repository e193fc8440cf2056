// Texture upload over the recording GL: uploaded sizes and mip levels, picmip, internal formats,
// 3D limits, and the pixel transforms as bytes.
#include "support/print_capture.h"
#include "support/ref_fake_env.h"

namespace {

typedef std::vector<uint8_t> Bytes;

class RefUpload : public RefFakeGL {
protected:
	void SetUp() override {
		RefFakeGL::SetUp();
		StartFull();
	}
	// Level, width and height of each 2D upload of one R_LoadPic.
	std::vector<std::vector<int>> Levels( int width, int height, int flags, int samples = 3 ) {
		// One grey value fills the picture, since the callers look at sizes and not at bytes.
		Bytes pixels( (size_t)width * height * samples, 100 );
		uint8_t *pic = pixels.data();
		// Leaves out uploads made at startup or by an earlier call.
		fakegl::ClearCalls();
		// The counter gives each load a name of its own.
		R_LoadPic( va( "upload/%i", ++count_ ), &pic, width, height, flags, samples );
		std::vector<std::vector<int>> levels;
		// In glTexImage2D argument 1 is the level, and 3 and 4 are the width and height. Argument
		// 2, the internal format, is skipped.
		for( const auto &c : fakegl::CallsOf( "glTexImage2D" ) )
			levels.push_back( { (int)c.args[1], (int)c.args[3], (int)c.args[4] } );
		return levels;
	}
	int count_ = 0;
};

TEST_F( RefUpload, RoundsToPowersOfTwoAndUploadsEveryMipLevel ) {
	const auto levels = Levels( 300, 200, 0 );
	// 300 x 200 rounds up to 512 x 256. Each level halves both sides, and a side that has reached
	// 1 stays there, as from 2 x 1 to 1 x 1.
	const std::vector<std::vector<int>> expected = { { 0, 512, 256 }, { 1, 256, 128 }, { 2, 128, 64 },
		{ 3, 64, 32 }, { 4, 32, 16 }, { 5, 16, 8 }, { 6, 8, 4 }, { 7, 4, 2 }, { 8, 2, 1 }, { 9, 1, 1 } };
	EXPECT_EQ( levels, expected );
}

TEST_F( RefUpload, PicmipShrinksWithinItsBounds ) {
	struct Case { const char *what; const char *picmip; int w, h, flags; bool npot; int upW, upH; };
	static const Case cases[] = {
		{ "one step", "1", 300, 200, 0, false, 256, 128 },
		{ "down to one texel", "4", 8, 8, 0, false, 1, 1 },
		{ "a shift past 31 is clamped", "40", 300, 200, 0, false, 1, 1 },
		{ "a negative shift is none", "-3", 300, 200, 0, false, 512, 256 },
		{ "nopicmip", "2", 64, 64, IT_NOPICMIP, false, 64, 64 },
		{ "without mipmaps on a power-of-two GL", "0", 300, 200, IT_NOMIPMAP, false, 512, 256 },
		{ "without mipmaps on any-size GL the size stays", "0", 300, 200, IT_NOMIPMAP, true, 300, 200 },
		{ "mipmaps round up on any-size GL too", "0", 300, 200, 0, true, 512, 256 },
	};
	// The shift applies to the rounded size: 300 x 200 becomes 512 x 256, and one step makes it
	// 256 x 128. No side drops below 1.
	for( const Case &c : cases ) {
		Cvar_ForceSet( "r_picmip", c.picmip );
		glConfig.ext.texture_non_power_of_two = c.npot;
		const auto levels = Levels( c.w, c.h, c.flags );
		ASSERT_FALSE( levels.empty() ) << c.what;
		EXPECT_EQ( levels[0], ( std::vector<int>{ 0, c.upW, c.upH } ) ) << c.what;
	}
	// Puts the settings back, so that r_skymip alone can shrink the sky below from 64 to 32.
	glConfig.ext.texture_non_power_of_two = false;
	Cvar_ForceSet( "r_picmip", "0" );
	Cvar_ForceSet( "r_skymip", "1" );
	EXPECT_EQ( Levels( 64, 64, IT_SKY )[0], ( std::vector<int>{ 0, 32, 32 } ) ) << "skies follow r_skymip";
}

TEST_F( RefUpload, UploadsAPictureThatNeedsNoResizingAsItIs ) {
	// Both sides are powers of two and no mipmaps are asked for, so one upload with exactly these
	// bytes is expected. The varying values would show a shift or a swapped channel.
	Bytes pixels( 64 * 64 * 3 );
	for( size_t i = 0; i < pixels.size(); i++ )
		pixels[i] = (uint8_t)( i * 7 );
	uint8_t *pic = pixels.data();
	fakegl::ClearCalls();
	image_t *image = R_LoadPic( "upload/direct", &pic, 64, 64, IT_NOMIPMAP | IT_CLAMP, 3 );
	const auto uploads = fakegl::CallsOf( "glTexImage2D" );
	ASSERT_EQ( uploads.size(), 1u );
	EXPECT_EQ( uploads[0].data, pixels );
	EXPECT_EQ( image->upload_width, 64 );
	bool clamped = false;
	// The arguments are the target, the parameter and its value. Any matching call is enough.
	for( const auto &c : fakegl::CallsOf( "glTexParameteri" ) )
		clamped |= c.args[1] == GL_TEXTURE_WRAP_S && c.args[2] == GL_CLAMP_TO_EDGE;
	EXPECT_TRUE( clamped );
}

TEST_F( RefUpload, ChoosesTheInternalFormat ) {
	struct Case { const char *what; bool compression; const char *bits; int samples; bool noCompress; int format; };
	static const Case cases[] = {
		{ "16 bits, RGBA", false, "16", 4, false, GL_RGBA4 },
		{ "16 bits, RGB", false, "16", 3, false, GL_RGB5 },
		{ "32 bits", false, "32", 4, false, GL_RGBA8 },
		{ "driver's choice", false, "0", 3, false, GL_RGB },
		{ "compression wins over bits", true, "16", 4, false, GL_COMPRESSED_RGBA_ARB },
		{ "compressed RGB", true, "0", 3, false, GL_COMPRESSED_RGB_ARB },
		{ "nocompress", true, "32", 3, true, GL_RGB8 },
	};
	// Compression comes first where the GL has it and the image allows it, then r_texturebits
	// decides. A value of 0 names no size and leaves it to the driver.
	for( const Case &c : cases ) {
		glConfig.ext.texture_compression = c.compression;
		Cvar_ForceSet( "r_texturebits", c.bits );
		EXPECT_EQ( R_TextureFormat( c.samples, c.noCompress ), c.format ) << c.what;
	}
}

TEST_F( RefUpload, Refuses3DTexturesItCannotUploadAsTheyAre ) {
	// The buffer holds 128 texels, enough for the depth of 100 but not for 512, so the second
	// refusal has to come before the pixels are read.
	Bytes pixels( 128 * 3 );
	uint8_t *pic = pixels.data();
	try {
		R_Load3DPic( "upload/3d", &pic, 1, 1, 100, IT_NOMIPMAP, 3 );
		ADD_FAILURE();
	} catch( const ComDropError &e ) {
		EXPECT_STREQ( e.what(), "R_Upload32_3D: bad texture dimensions (not a power of 2)" );
	}
	try {
		// 512 is a power of two, so it passes the first check and fails at the size limit.
		R_Load3DPic( "upload/3d", &pic, 1, 1, 512, IT_NOMIPMAP, 3 );
		ADD_FAILURE();
	} catch( const ComDropError &e ) {
		EXPECT_STREQ( e.what(), "R_Upload32_3D: texture is too large (resizing is not supported)" );
	}
}

TEST_F( RefUpload, TurnsHeightMapsIntoNormalMaps ) {
	// A flat surface has its normal straight up, stored as 127 127 255, and the height itself, 90,
	// goes into the alpha.
	const Bytes grey( 4 * 4 * 3, 90 );
	Bytes out( 4 * 4 * 4 );
	EXPECT_EQ( R_HeightmapToNormalmap( grey.data(), out.data(), 4, 4, 2.0f, 3 ), 4 );
	for( size_t i = 0; i < out.size(); i += 4 )
		ASSERT_EQ( Bytes( out.begin() + i, out.begin() + i + 4 ), ( Bytes{ 127, 127, 255, 90 } ) ) << i;

	// a step between columns 0 and 1 leans the normal; with no bump scale it stays flat
	Bytes step( 2 * 1 * 3, 0 );
	// Column 0 has height 0 and column 1 has 255.
	step[3] = step[4] = step[5] = 255;
	R_HeightmapToNormalmap( step.data(), out.data(), 2, 1, 1.0f, 3 );
	EXPECT_LT( out[0], 127 );
	// With the cvar at 0 the slope no longer counts, although the call still passes a scale of 1.
	// The two alphas still carry the heights 0 and 255.
	Cvar_ForceSet( "r_lighting_bumpscale", "0" );
	R_HeightmapToNormalmap( step.data(), out.data(), 2, 1, 1.0f, 3 );
	EXPECT_EQ( Bytes( out.begin(), out.begin() + 8 ), ( Bytes{ 127, 127, 255, 0, 127, 127, 255, 255 } ) );
}

TEST_F( RefUpload, TransformsPixels ) {
	// 3 x 2, one byte per pixel: 1 2 3 / 4 5 6
	const Bytes in = { 1, 2, 3, 4, 5, 6 };
	struct Case { const char *what; bool x, y, diagonal; Bytes out; };
	static const Case cases[] = {
		{ "none", false, false, false, { 1, 2, 3, 4, 5, 6 } },
		{ "x", true, false, false, { 3, 2, 1, 6, 5, 4 } },
		{ "y", false, true, false, { 4, 5, 6, 1, 2, 3 } },
		{ "diagonal", false, false, true, { 1, 4, 2, 5, 3, 6 } },
		{ "x and diagonal", true, false, true, { 3, 6, 2, 5, 1, 4 } },
		{ "all", true, true, true, { 6, 3, 5, 2, 4, 1 } },
	};
	// The flips come before the diagonal: x turns the rows into 3 2 1 / 6 5 4, and the diagonal
	// then reads them by columns as 3 6 / 2 5 / 1 4, which is 2 wide and 3 high.
	for( const Case &c : cases ) {
		Bytes out( 6 );
		R_FlipTexture( in.data(), out.data(), 3, 2, 1, c.x, c.y, c.diagonal );
		EXPECT_EQ( out, c.out ) << c.what;
	}

	Bytes cut( 2, 0 );
	// Asks for five columns from column 2 of a picture three wide. One column is left, so two
	// bytes are written, which is all that cut can hold.
	R_CutImage( in.data(), 3, 2, cut.data(), 2, 0, 5, 2, 1 );
	EXPECT_EQ( cut, ( Bytes{ 3, 6 } ) ) << "bounded by the picture";

	Bytes rgba = { 1, 2, 3, 4, 5, 6, 7, 8 };
	// The first and third byte of each pixel change places, and the alpha stays.
	R_SwapBlueRed( rgba.data(), 2, 1, 4 );
	EXPECT_EQ( rgba, ( Bytes{ 3, 2, 1, 4, 7, 6, 5, 8 } ) );

	Bytes mip = { 0, 4, 8, 12, 100, 100, 100, 100 };  // 4 x 2
	// Averages blocks of 2 x 2 in place: (0 + 4 + 100 + 100) / 4 = 51 and (8 + 12 + 100 + 100) / 4
	// = 55.
	R_MipMap( mip.data(), 4, 2, 1 );
	EXPECT_EQ( Bytes( mip.begin(), mip.begin() + 2 ), ( Bytes{ 51, 55 } ) );
	Bytes row = { 0, 4, 8, 12 };  // 4 x 1: pairs along the row
	R_MipMap( row.data(), 4, 1, 1 );
	EXPECT_EQ( Bytes( row.begin(), row.begin() + 2 ), ( Bytes{ 2, 10 } ) );

	const Bytes two = { 0, 200 };  // 2 x 1 stretched to 4 x 1
	Bytes wide( 4 );
	// Each output pixel copies one source pixel here. Blending would give values between 0 and
	// 200.
	R_ResampleTexture( two.data(), 2, 1, wide.data(), 4, 1, 1 );
	EXPECT_EQ( wide, ( Bytes{ 0, 0, 200, 200 } ) );
}

}  // namespace
