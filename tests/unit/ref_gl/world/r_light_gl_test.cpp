// A dynamic light drawn over a surface on Mesa under Xvfb: its spot is brighter at the light
// and fades to the surface's own colour past its radius, with and without 3D textures.
#include "ref_gl/models/r_model.h"
#include "ref_gl/scene/r_scene.h"
#include "support/image_writer.h"
#include "support/map_writer.h"
#include "support/ref_window_env.h"

namespace {

class LightGL : public RefWindow {
protected:
	static constexpr int kShaderSlot = 4000;

	void TearDown() override {
		Forget();
		RefWindow::TearDown();
	}
	// The test's shader is not the registry's to free.
	static void Forget() {
		memset( &r_shaders[kShaderSlot], 0, sizeof( shader_t ) );
		memset( &r_backView, 0, sizeof( r_backView ) );
		r_numDlights = 0;
	}

	// Draws the whole window as one world quad of a dark grey picture, lit by the lights of bits;
	// the quad lies in the plane z = 0 of window pixels, which is also where the lights are given.
	void DrawLitQuad( unsigned int dlightbits ) {
		static shaderfunc_t noFunc;
		uint8_t texels[4 * 4 * 4];
		memset( texels, 40, sizeof( texels ) );
		uint8_t *data = texels;
		image_t *grey = R_LoadPic( "***test_grey***", &data, 4, 4, IT_NOMIPMAP | IT_NOPICMIP | IT_CLAMP, 4 );
		ASSERT_NE( grey, nullptr );
		shaderpass_t pass{};
		pass.flags = SHADERPASS_BLEND_REPLACE | GLSB_DEPTH_WRITE;  // the light pass draws where depth is equal
		pass.rgbgen.type = RGB_GEN_IDENTITY;
		pass.rgbgen.func = &noFunc;
		pass.alphagen.type = ALPHA_GEN_IDENTITY;
		pass.alphagen.func = &noFunc;
		pass.tcgen = TC_GEN_BASE;
		pass.images[0] = grey;
		shader_t &s = r_shaders[kShaderSlot];
		s = shader_t{};
		static char name[] = "lit";
		s.name = name;
		s.sort = SHADER_SORT_OPAQUE;
		s.numpasses = 1;
		s.passes = &pass;

		BeginFrame();
		qglClearColor( 0, 0, 0, 1 );
		qglClear( GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT );
		qglMatrixMode( GL_PROJECTION );
		qglLoadIdentity();
		qglOrtho( 0, glState.width, glState.height, 0, -99999, 99999 );
		qglMatrixMode( GL_MODELVIEW );
		qglLoadIdentity();

		vec4_t xyz[4];
		vec2_t st[4];
		const float w = (float)glState.width, h = (float)glState.height;
		const float corners[4][2] = { { 0, 0 }, { w, 0 }, { w, h }, { 0, h } };
		for( int i = 0; i < 4; i++ ) {
			Vector4Set( xyz[i], corners[i][0], corners[i][1], 0, 1 );
			st[i][0] = corners[i][0] / w;
			st[i][1] = corners[i][1] / h;
		}
		mesh_t mesh{};
		mesh.numVerts = 4;
		mesh.xyzArray = xyz;
		mesh.stArray = st;
		meshbuffer_t mb{};
		mb.shaderkey = kShaderSlot;
		mb.infokey = 1;  // a world surface: only those take light passes
		mb.dlightbits = dlightbits;
		ASSERT_TRUE( R_PushMesh( &mesh, false, MF_TRIFAN | MF_STCOORDS ) );
		R_RenderMeshBuffer( &mb, nullptr );
		R_BackendCleanUpTextureUnits();
	}

	static void PutLight( int i, float x, float y, float r, float g, float b ) {
		r_dlights[i] = dlight_t{};
		VectorSet( r_dlights[i].origin, x, y, 0 );
		VectorSet( r_dlights[i].color, r, g, b );
		r_dlights[i].intensity = 48;
		R_LightBounds( r_dlights[i].origin, r_dlights[i].intensity, r_dlights[i].mins, r_dlights[i].maxs );
	}
};

TEST_F( LightGL, ALightBrightensItsSpotOnly ) {
	for( const char *tex3D : { "1", "0" } ) {
		SCOPED_TRACE( std::string( "gl_ext_texture3D " ) + tex3D );
		Cvar_Get( "gl_ext_texture3D", tex3D, CVAR_ARCHIVE );
		Cvar_ForceSet( "gl_ext_texture3D", tex3D );
		ASSERT_EQ( StartVideo(), 0 );
		if( tex3D[0] == '0' ) {
			EXPECT_FALSE( glConfig.ext.texture3D );
		}
		PutLight( 0, 64, 96, 1, 0.5f, 0 );
		PutLight( 1, 192, 96, 0, 0, 1 );
		r_numDlights = 2;
		DrawLitQuad( 0 );
		const RefPixel plain = ReadPixel( 64, 96 );
		EndFrame();
		DrawLitQuad( 1 );  // light 0 only
		const RefPixel centre = ReadPixel( 64, 96 ), near = ReadPixel( 64 + 24, 96 ), far = ReadPixel( 64 + 60, 96 );
		const RefPixel other = ReadPixel( 192, 96 );
		EndFrame();
		EXPECT_GT( centre.r, plain.r + 25 ) << "the spot is brighter at the light (the pass scales what is drawn)";
		EXPECT_GT( centre.g, plain.g + 10 );
		EXPECT_LE( abs( centre.b - plain.b ), 2 ) << "light 0 has no blue";
		EXPECT_GT( centre.r, near.r ) << "and fades away from it";
		EXPECT_GT( near.r, far.r );
		EXPECT_LE( abs( far.r - plain.r ), 2 ) << "past the radius the surface keeps its colour";
		EXPECT_LE( abs( other.b - plain.b ), 2 ) << "light 1 is not in the bits";
		EXPECT_EQ( GLError(), (GLenum)GL_NO_ERROR );
		Forget();
		StopVideo();
	}
}

// The room's west wall seen from the middle of the west hall, with and without a light near it:
// the world walk gives the wall the light's bit and the wall's passes add the light, through the
// GLSL programs and through the fixed-function light pass.
TEST_F( LightGL, ALightNearAWallOfTheWorldBrightensIt ) {
	mapwriter::MapSpec spec = mapwriter::DrawableRoomMap();
	spec.lightmapLevel = 8;  // dim, so that the light has room to show
	const std::vector<uint8_t> map = mapwriter::WriteMap( spec );
	PutGameFile( "maps/lit.bsp", std::string( map.begin(), map.end() ) );
	testsupport::TgaPicture wall;
	wall.width = wall.height = 4;
	for( int i = 0; i < 16; i++ )
		wall.pixels.insert( wall.pixels.end(), { 160, 160, 160 } );
	const testsupport::Bytes tga = testsupport::WriteTga( wall );
	PutGameFile( "textures/base/wall.tga", std::string( tga.begin(), tga.end() ) );

	// The summed colour of the 5 x 5 pixels in the middle of the view, and of the top left pixel.
	auto draw = [&]( bool light ) {
		R_BeginFrame( 0, 1 );
		R_ClearScene();
		if( light ) {
			const vec3_t org = { -480, 0, 64 };
			R_AddLightToScene( org, 200, 1, 1, 1, nullptr );
		}
		refdef_t rd{};
		rd.width = kWidth;
		rd.height = kHeight;
		rd.fov_x = 90;
		rd.fov_y = 73.74f;
		VectorSet( rd.vieworg, -256, 0, 64 );
		VectorSet( rd.viewaxis[0], -1, 0, 0 );
		VectorSet( rd.viewaxis[1], 0, -1, 0 );
		VectorSet( rd.viewaxis[2], 0, 0, 1 );
		R_RenderScene( &rd );
		int sum = 0;
		for( int dy = -2; dy <= 2; dy++ )
			for( int dx = -2; dx <= 2; dx++ ) {
				const RefPixel p = ReadPixel( kWidth / 2 + dx, kHeight / 2 + dy );
				sum += p.r + p.g + p.b;
			}
		const RefPixel corner = ReadPixel( 2, 2 );
		R_EndFrame();
		return std::make_pair( sum, corner.r + corner.g + corner.b );
	};
	for( const char *glsl : { "1", "0" } ) {
		SCOPED_TRACE( std::string( "gl_ext_GLSL " ) + glsl );
		Cvar_Get( "gl_ext_GLSL", glsl, CVAR_ARCHIVE );
		Cvar_ForceSet( "gl_ext_GLSL", glsl );
		ASSERT_EQ( StartVideo(), 0 );
		R_BeginRegistration();
		R_RegisterWorldModel( "maps/lit.bsp", nullptr );
		R_EndRegistration();
		ASSERT_NE( r_worldmodel, nullptr );
		const auto dark = draw( false ), lit = draw( true );
		EXPECT_GT( dark.first, 25 * 3 * 10 ) << "the wall is drawn";
		EXPECT_GT( lit.first, dark.first + 25 * 3 * 30 ) << "the spot in front of the light is brighter";
		EXPECT_LE( abs( lit.second - dark.second ), 6 ) << "the far corner of the view is not";
		EXPECT_EQ( GLError(), (GLenum)GL_NO_ERROR );
		Forget();
		StopVideo();
	}
}

} // namespace
