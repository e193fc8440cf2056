// Mirrors, portal textures and environment shots in a small world on a real driver.
#include <chrono>
#include <cstdio>

#include "ref_gl/r_model.h"
#include "ref_gl/r_public.h"
#include "ref_gl/r_sky.h"
#include "support/image_writer.h"
#include "support/map_writer.h"
#include "support/ref_window_env.h"

namespace {

// A closed room x, y -256..256, z 0..256 with grey walls, a red box behind the eye and, on the
// east wall (the plane x = 256, facing west), the shader under test.
class PortalGL : public RefWindow {
protected:
	void StartRoom( const std::string &eastShader, int width = kWidth, int height = kHeight ) {
		// The mirror stage blends with zero and one, which leaves the pixels under it as they are.
		// Whatever is seen in the mirror therefore has to come from the portal view. The camera
		// shader draws $portalmap instead, a texture captured from that view.
		PutGameFile( "scripts/room.shader",
			"textures/test/grey\n{\n{\nmap $whiteimage\nrgbgen const ( 0.3 0.3 0.3 )\n}\n}\n"
			"textures/test/red\n{\n{\nmap $whiteimage\nrgbgen const ( 1 0 0 )\n}\n}\n"
			"textures/test/mirror\n{\nportal\n{\nmap $whiteimage\nblendfunc gl_zero gl_one\n}\n}\n"
			"textures/test/camera\n{\nportal\n{\nmap $portalmap\n}\n}\n"
			"textures/test/sky\n{\nsurfaceparm sky\nskyparms env/room 512 -\n}\n" );
		mapwriter::MapSpec m;
		// The last number of each brush below is an index into this list, so the order matters: 1
		// is the shader under test and belongs to the east wall alone.
		m.shaders = { { "textures/test/grey", 0, 1 }, { eastShader, 0, 1 }, { "textures/test/red", 0, 1 } };
		m.brushes = {
			{ { -272, -272, -16 }, { 272, 272, 0 }, 0 },   // floor
			{ { -272, -272, 256 }, { 272, 272, 272 }, 0 }, // ceiling
			{ { -272, -272, 0 }, { -256, 272, 256 }, 0 },  // west wall
			{ { 256, -272, 0 }, { 272, 272, 256 }, 1 },    // east wall
			{ { -256, -272, 0 }, { 256, -256, 256 }, 0 },  // south wall
			{ { -256, 256, 0 }, { 256, 272, 256 }, 0 },    // north wall
			{ { -200, -40, 88 }, { -150, 40, 168 }, 2 },   // the red box behind the eye
		};
		m.withBrushFaces = true;
		m.drawable = true;
		m.entities = "{\n\"classname\" \"worldspawn\"\n}\n";
		const std::vector<uint8_t> bytes = mapwriter::WriteMap( m );
		PutGameFile( "maps/room.bsp", std::string( bytes.begin(), bytes.end() ) );
		// The scripts and the map are written before video starts, and the world is registered
		// after it. A failed ASSERT leaves only this method, so the calling test would still go
		// on.
		ASSERT_EQ( StartVideo( width, height ), 0 );
		R_BeginRegistration();
		R_RegisterWorldModel( "maps/room.bsp", nullptr );
		R_EndRegistration();
		ASSERT_NE( r_worldmodel, nullptr );
	}

	// The eye in the middle of the room at height 128, looking east.
	static refdef_t View( int width = kWidth, int height = kHeight ) {
		refdef_t rd{};
		rd.width = width;
		rd.height = height;
		rd.fov_x = 90;
		// The vertical angle follows from the horizontal 90 degrees and the shape of the window,
		// so the picture is not stretched at other sizes.
		rd.fov_y = CalcFov( 90, (float)width, (float)height );
		VectorSet( rd.vieworg, 0, 0, 128 );
		VectorSet( rd.viewaxis[0], 1, 0, 0 );
		// Seen by an eye that looks along +x with z up, +y is to the left, so the second axis
		// points left.
		VectorSet( rd.viewaxis[1], 0, 1, 0 );
		VectorSet( rd.viewaxis[2], 0, 0, 1 );
		rd.rdflags = SCENEFLAG_NOFOVADJUST;
		return rd;
	}

	// One frame of the room; with `mirror` a portal entity on the east wall.
	static void DrawRoom( bool mirror, int flags = 0, int width = kWidth, int height = kHeight ) {
		// The frame is begun but not ended here. Callers read their pixels first and then call
		// R_EndFrame themselves.
		R_BeginFrame( 0, 1 );
		R_ClearScene();
		if( mirror ) {
			entity_t e{};
			e.rtype = ENTKIND_PORTALSURFACE;
			VectorSet( e.origin, 250, 0, 128 );
			// Equal origins make the portal entity a mirror and not a view from another place. The
			// entity stands 6 units in front of the wall plane at x = 256.
			VectorCopy( e.origin, e.origin2 );
			e.scale = 1;
			Matrix_Copy( axis_identity, &e.axis[0][0] );
			R_AddEntityToScene( &e );
		}
		refdef_t rd = View( width, height );
		rd.rdflags |= flags;
		R_RenderScene( &rd );
	}
};

TEST_F( PortalGL, MirrorShowsTheBoxBehindTheEye ) {
	StartRoom( "textures/test/mirror" );
	DrawRoom( false );
	// The centre pixel looks straight along +x at the east wall. This first frame has no portal
	// entity and serves as the control: it must not be red.
	const RefPixel without = ReadPixel( kWidth / 2, kHeight / 2 );
	R_EndFrame();
	DrawRoom( true );
	const RefPixel centre = ReadPixel( kWidth / 2, kHeight / 2 );
	// The eye at x = 0 is mirrored to x = 512, which puts the near face of the box, at x = -150,
	// 662 units away. Its half width of 40 covers a slope of only about 0.06, so this pixel looks
	// past the box.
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
		// Cvar_Get creates the cvar if it does not exist yet, and the forced set gives it the
		// value of this pass even if it does. Both have to come before StartRoom, which starts
		// video.
		Cvar_Get( "gl_ext_framebuffer_object", fbo, CVAR_ARCHIVE );
		Cvar_ForceSet( "gl_ext_framebuffer_object", fbo );
		StartRoom( "textures/test/camera" );
		DrawRoom( false );
		R_EndFrame();
		// The key is the plane of the east wall: the normal (-1, 0, 0) faces west, and with x =
		// 256 the distance is -256. Slots count from 1 and 0 means not found, hence slot - 1 as
		// the index below.
		const int slot = R_FindPortalTextureSlot( "-1_0_0_-256", 1 );
		ASSERT_NE( slot, 0 );
		image_t *t = r_portaltextures[slot - 1];
		ASSERT_NE( t, nullptr ) << "the capture made its texture";
		EXPECT_EQ( t->framenum, (unsigned)r_framecount );
		EXPECT_EQ( GLError(), GL_NO_ERROR ) << "the copy stays inside the window";
		// Video is stopped inside the loop so that the next pass starts with the other setting.
		StopVideo();
	}
	// Cvars outlive the video, so the setting is put back to 1 at the end.
	Cvar_ForceSet( "gl_ext_framebuffer_object", "1" );
}

TEST_F( PortalGL, EnvironmentShotWritesSixFiles ) {
	StartRoom( "textures/test/mirror" );
	DrawRoom( false );
	R_EndFrame();
	Cbuf_ExecuteText( EXEC_NOW, "envshot sky 128\n" );
	for( const char *suffix : { "px", "nx", "py", "ny", "pz", "nz" } ) {
		const std::string path = std::string( FS_WriteDirectory() ) + "/" + FS_GameDirectory() + "/env/sky_" + suffix + ".tga";
		FILE *f = fopen( path.c_str(), "rb" );
		ASSERT_NE( f, nullptr ) << path;
		fseek( f, 0, SEEK_END );
		// An uncompressed TGA has an 18 byte header and three bytes for each pixel: 18 + 49152 =
		// 49170 for a side of 128.
		EXPECT_EQ( ftell( f ), 18 + 128 * 128 * 3 ) << suffix;
		fclose( f );
	}
	// outside input names the files: nothing leaves the env folder
	Cbuf_ExecuteText( EXEC_NOW, "envshot ../../escape 64\n" );
	// Two steps up from the env folder is the write directory, so a file that got out would be
	// found here.
	const std::string escaped = std::string( FS_WriteDirectory() ) + "/escape_px.tga";
	EXPECT_EQ( fopen( escaped.c_str(), "rb" ), nullptr );
	EXPECT_EQ( GLError(), GL_NO_ERROR );
}

TEST_F( PortalGL, SkyWallShowsTheFarBoxThroughTheWorld ) {
	const char *const suffixes[6] = { "rt", "bk", "lf", "ft", "up", "dn" };
	for( int i = 0; i < 6; i++ ) {
		testsupport::TgaPicture p;
		p.width = p.height = 4;
		// Only the first image, rt, is green with 200. The other five have 255 in their first
		// channel and no green, so a mixed-up side cannot pass the colour check.
		for( int k = 0; k < 16; k++ )
			p.pixels.insert( p.pixels.end(), { (uint8_t)( i == 0 ? 0 : 255 ), (uint8_t)( i == 0 ? 200 : 0 ), 0 } );
		const testsupport::Bytes bytes = testsupport::WriteTga( p );
		PutGameFile( std::string( "env/room_" ) + suffixes[i] + ".tga", std::string( bytes.begin(), bytes.end() ) );
	}
	// The six images have to be on disk by now, because the sky shader of the room names them as
	// env/room.
	StartRoom( "textures/test/sky" );
	DrawRoom( false );
	const RefPixel east = ReadPixel( kWidth / 2, kHeight / 2 );
	R_EndFrame();
	EXPECT_TRUE( ColourNear( east, 0, 200 / 255.0f, 0, 4 ) ) << "the east image of the box behind the sky wall";
	EXPECT_EQ( GLError(), GL_NO_ERROR );
}

// Frame times at 640 x 480 (run by hand: --gtest_also_run_disabled_tests); prints, asserts nothing.
TEST_F( PortalGL, DISABLED_FrameTimes ) {
	StartRoom( "textures/test/mirror", 640, 480 );
	auto time = [&]( bool mirror, int flags ) {
		// Three frames are drawn untimed, so that work done only on first use does not count.
		for( int i = 0; i < 3; i++ ) {
			DrawRoom( mirror, flags, 640, 480 );
			R_EndFrame();
		}
		const int frames = 30;
		const auto start = std::chrono::steady_clock::now();
		for( int i = 0; i < frames; i++ ) {
			DrawRoom( mirror, flags, 640, 480 );
			// GL may queue its work, so without waiting here the clock could stop before the
			// frames are drawn.
			qglFinish();
			R_EndFrame();
		}
		return std::chrono::duration<double, std::milli>( std::chrono::steady_clock::now() - start ).count() / frames;
	};
	printf( "frame without mirror: %.2f ms\n", time( false, 0 ) );
	printf( "frame with a visible mirror: %.2f ms\n", time( true, 0 ) );
	Cvar_ForceSet( "r_bloom", "1" );
	printf( "frame with bloom: %.2f ms\n", time( false, SCENEFLAG_BLOOM ) );
	Cvar_ForceSet( "r_bloom", "0" );
	// The scene flag stays set while the cvar is off, so the two bloom figures differ by the cvar
	// alone.
	printf( "frame with bloom off: %.2f ms\n", time( false, SCENEFLAG_BLOOM ) );
}

} // namespace
