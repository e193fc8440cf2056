// Mirrors, portal textures and environment shots in a small world on a real driver.
#include <cstdio>

#include "ref_gl/world/r_sky.h"
#include "support/image_writer.h"
#include "support/ref_room_env.h"

namespace {

// Draws a small room on the real driver and judges it by pixels read back, a captured texture,
// files on disk and the GL error state. StartRoom brings up the renderer with the shader under
// test and has to come before DrawRoom. Pixels are read between DrawRoom and R_EndFrame, while the
// finished frame is still there to be read.
class PortalGL : public RefRoomWindow {};

TEST_F( PortalGL, MirrorShowsTheBoxBehindTheEye ) {
	ASSERT_TRUE( StartRoom( "textures/test/mirror" ) );
	// The control frame: without the mirror entity there is no red at the centre, so red in the
	// second frame must come from the reflection.
	DrawRoom( false );
	const RefPixel without = ReadPixel( kWidth / 2, kHeight / 2 );
	R_EndFrame();
	DrawRoom( true );
	const RefPixel centre = ReadPixel( kWidth / 2, kHeight / 2 );
	const RefPixel side = ReadPixel( kWidth / 2 + 60, kHeight / 2 );
	R_EndFrame();
	EXPECT_FALSE( ColourNear( without, 1, 0, 0, 40 ) ) << "no mirror entity: the mirror is not drawn";
	EXPECT_TRUE( ColourNear( centre, 1, 0, 0, 40 ) ) << "the red box seen in the mirror";
	EXPECT_TRUE( ColourNear( side, 0.3f, 0.3f, 0.3f, 12 ) ) << "beside it the reflected grey walls";
	EXPECT_EQ( GLError(), GL_NO_ERROR );
}

TEST_F( PortalGL, PortalTextureGetsItsFrameStamp ) {
	for( const char *fbo : { "1", "0" } ) {
		SCOPED_TRACE( std::string( "gl_ext_framebuffer_object " ) + fbo );
		// Cvar_Get creates the cvar if it does not exist yet, and the forced set covers the case
		// that it does. Both come before StartRoom so that the new renderer sees the value.
		Cvar_Get( "gl_ext_framebuffer_object", fbo, CVAR_ARCHIVE );
		Cvar_ForceSet( "gl_ext_framebuffer_object", fbo );
		ASSERT_TRUE( StartRoom( "textures/test/camera" ) );
		DrawRoom( false );
		R_EndFrame();
		const int slot = R_FindPortalTextureSlot( "-1_0_0_-256", 1 );
		ASSERT_NE( slot, 0 );
		// Slots count from 1, since 0 means that none was found.
		image_t *t = r_portaltextures[slot - 1];
		ASSERT_NE( t, nullptr ) << "the capture made its texture";
		EXPECT_EQ( t->framenum, (unsigned)r_framecount );
		EXPECT_EQ( GLError(), GL_NO_ERROR ) << "the copy stays inside the window";
		// Stopped inside the loop so that the next round starts a renderer with the other setting.
		StopVideo();
	}
	Cvar_ForceSet( "gl_ext_framebuffer_object", "1" );
}

TEST_F( PortalGL, EnvironmentShotWritesSixFiles ) {
	ASSERT_TRUE( StartRoom( "textures/test/mirror" ) );
	DrawRoom( false );
	R_EndFrame();
	Cbuf_ExecuteText( EXEC_NOW, "envshot sky 128\n" );
	for( const char *suffix : { "px", "nx", "py", "ny", "pz", "nz" } ) {
		const std::string path = std::string( FS_WriteDirectory() ) + "/" + FS_GameDirectory() + "/env/sky_" + suffix + ".tga";
		FILE *f = fopen( path.c_str(), "rb" );
		ASSERT_NE( f, nullptr ) << path;
		fseek( f, 0, SEEK_END );
		// An 18-byte TGA header and 128 * 128 pixels of 3 bytes make 49170 bytes.
		EXPECT_EQ( ftell( f ), 18 + 128 * 128 * 3 ) << suffix;
		fclose( f );
	}
	// outside input names the files: nothing leaves the env folder
	Cbuf_ExecuteText( EXEC_NOW, "envshot ../../escape 64\n" );
	// Two steps up from the env folder is the write directory itself, so an escaped file would
	// turn up here.
	const std::string escaped = std::string( FS_WriteDirectory() ) + "/escape_px.tga";
	EXPECT_EQ( fopen( escaped.c_str(), "rb" ), nullptr );
	EXPECT_EQ( GLError(), GL_NO_ERROR );
}

TEST_F( PortalGL, SkyWallShowsTheFarBoxThroughTheWorld ) {
	const char *const suffixes[6] = { "rt", "bk", "lf", "ft", "up", "dn" };
	for( int i = 0; i < 6; i++ ) {
		testsupport::TgaPicture p;
		p.width = p.height = 4;
		for( int k = 0; k < 16; k++ )
			p.pixels.insert( p.pixels.end(), { (uint8_t)( i == 0 ? 0 : 255 ), (uint8_t)( i == 0 ? 200 : 0 ), 0 } );
		const testsupport::Bytes bytes = testsupport::WriteTga( p );
		PutGameFile( std::string( "env/room_" ) + suffixes[i] + ".tga", std::string( bytes.begin(), bytes.end() ) );
	}
	ASSERT_TRUE( StartRoom( "textures/test/sky" ) );
	DrawRoom( false );
	const RefPixel east = ReadPixel( kWidth / 2, kHeight / 2 );
	R_EndFrame();
	EXPECT_TRUE( ColourNear( east, 0, 200 / 255.0f, 0, 4 ) ) << "the east image of the box behind the sky wall";
	EXPECT_EQ( GLError(), GL_NO_ERROR );
}

} // namespace
