// Screenshots of a real window under Xvfb: the JPEG and TGA files hold what was drawn, named and
// refused as on the console.
#include "support/ref_window_env.h"

namespace {

class RefScreenshotGL : public RefWindow {
protected:
	// The written file's bytes; empty when there is none.
	static std::string Written( const std::string &relative ) {
		return testsupport::ReadFileBytes( std::string( FS_WriteDirectory() ) + "/" + FS_GameDirectory() + "/" + relative );
	}
	// A frame with a red background and a green block in the top-left quarter.
	void DrawFrame() {
		BeginFrame();
		qglDisable( GL_SCISSOR_TEST );
		qglClearColor( 1, 0, 0, 1 );
		qglClear( GL_COLOR_BUFFER_BIT );
		qglEnable( GL_SCISSOR_TEST );
		qglScissor( 0, glState.height / 2, glState.width / 2, glState.height / 2 );
		qglClearColor( 0, 1, 0, 1 );
		qglClear( GL_COLOR_BUFFER_BIT );
		qglScissor( 0, 0, glState.width, glState.height );
		qglFinish();
	}
};

TEST_F( RefScreenshotGL, WritesTheDrawnPixelsAsTga ) {
	ASSERT_EQ( StartVideo(), 0 );
	DrawFrame();
	const int w = glState.width, h = glState.height;
	std::vector<uint8_t> drawn( (size_t)w * h * 3 );
	qglReadBuffer( GL_BACK );
	qglReadPixels( 0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, drawn.data() );

	Cvar_ForceSet( "r_screenshot_jpeg", "0" );
	EXPECT_EQ( Run( "screenshot exact silent\n" ), "" );
	EndFrame();
	EXPECT_EQ( GLError(), (GLenum)GL_NO_ERROR );

	const std::string tga = Written( "screenshots/exact.tga" );
	ASSERT_EQ( tga.size(), 18u + drawn.size() );
	EXPECT_EQ( (uint8_t)tga[12] | (uint8_t)tga[13] << 8, w );
	EXPECT_EQ( (uint8_t)tga[14] | (uint8_t)tga[15] << 8, h );
	size_t mismatches = 0;
	for( size_t i = 0; i < drawn.size(); i += 3 ) {
		// stored blue, green, red, bottom row first as GL reads
		mismatches += (uint8_t)tga[18 + i] != drawn[i + 2] || (uint8_t)tga[18 + i + 1] != drawn[i + 1] ||
			(uint8_t)tga[18 + i + 2] != drawn[i];
	}
	EXPECT_EQ( mismatches, 0u );
	const size_t topLeft = 18 + ( (size_t)( h - 1 ) * w ) * 3, bottomLeft = 18;
	EXPECT_EQ( tga.substr( topLeft, 3 ), std::string( "\x00\xFF\x00", 3 ) ) << "green block at the top";
	EXPECT_EQ( tga.substr( bottomLeft, 3 ), std::string( "\x00\x00\xFF", 3 ) ) << "red below";
}

TEST_F( RefScreenshotGL, WritesJpegSilentlyAndRefusesPathsOutOfTheFolder ) {
	ASSERT_EQ( StartVideo(), 0 );
	DrawFrame();
	EXPECT_EQ( Run( "screenshot mine silent\n" ), "" );
	EXPECT_EQ( Run( "screenshot ../x\n" ), "Invalid filename\n" );
	EndFrame();
	const std::string jpeg = Written( "screenshots/mine.jpg" );
	ASSERT_GT( jpeg.size(), 3u );
	EXPECT_EQ( jpeg.compare( 0, 3, "\xFF\xD8\xFF" ), 0 );
	EXPECT_EQ( Written( "x.jpg" ), "" );

	// read back through the renderer's own reader: the green block comes out on top
	uint8_t *pic = nullptr;
	int w = 0, h = 0;
	ASSERT_EQ( LoadJPG( "screenshots/mine.jpg", &pic, &w, &h, nullptr, 0 ), 3 );
	EXPECT_EQ( w, glState.width );
	EXPECT_EQ( h, glState.height );
	EXPECT_LT( pic[0], 30 );
	EXPECT_GT( pic[1], 220 );
	const uint8_t *last = pic + ( (size_t)h * w - 1 ) * 3;
	EXPECT_GT( last[0], 220 );
	EXPECT_LT( last[1], 30 );
}

}  // namespace
