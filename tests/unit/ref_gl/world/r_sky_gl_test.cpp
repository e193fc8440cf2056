// The sky box and light bloom on a real driver, read back before the swap.
#include "ref_gl/world/r_sky.h"
#include "support/image_writer.h"
#include "support/ref_window_env.h"

#include <string>
#include <vector>

namespace {

class RefSkyGL : public RefWindow {
protected:
	static refdef_t View( const vec3_t forward, const vec3_t left, const vec3_t up, int flags ) {
		refdef_t rd{};
		rd.width = kWidth;
		rd.height = kHeight;
		rd.fov_x = 90;
		rd.fov_y = 73.74f;
		VectorCopy( forward, rd.viewaxis[0] );
		VectorCopy( left, rd.viewaxis[1] );
		VectorCopy( up, rd.viewaxis[2] );
		rd.rdflags = flags;
		return rd;
	}

	// Sets the view up by hand (the sky normally comes with a world walk).
	static void SetUpView( const refdef_t &rd ) {
		ri.refdef = rd;
		ri.params = 0;
		R_IntersectScissor( glState.scissor, &ri.refdef, ri.scissor );
		Vector4Set( ri.viewport, 0, 0, kWidth, kHeight );
		ri.currententity = r_worldent;
		R_SetupFrame();
		R_SetupViewMatrices();
		R_SetupFrustum();
		R_SetupGL();
		R_Clear( ~0 );
	}

	void PutColourTga( const std::string &name, uint8_t r, uint8_t g, uint8_t b ) {
		testsupport::TgaPicture p;
		p.width = p.height = 4;
		for( int i = 0; i < 16; i++ )
			p.pixels.insert( p.pixels.end(), { r, g, b } );
		const testsupport::Bytes bytes = testsupport::WriteTga( p );
		PutGameFile( name, std::string( bytes.begin(), bytes.end() ) );
	}

	// Grey everywhere, a white square in the middle; then a view with the given flags.
	static void DrawSquareScene( int flags ) {
		R_BeginFrame( 0, 1 );
		shader_s *white = R_RegisterPic( "gfx/flat" );
		const float grey[4] = { 0.3f, 0.3f, 0.3f, 1 }, full[4] = { 1, 1, 1, 1 };
		R_DrawStretchPic( 0, 0, kWidth, kHeight, 0, 0, 1, 1, grey, white );
		R_DrawStretchPic( kWidth / 2 - 20, kHeight / 2 - 20, 40, 40, 0, 0, 1, 1, full, white );
		R_ClearScene();
		const vec3_t f = { 1, 0, 0 }, l = { 0, 1, 0 }, u = { 0, 0, 1 };
		refdef_t rd = View( f, l, u, SCENEFLAG_NOWORLDMODEL | flags );
		R_RenderScene( &rd );
	}
};

TEST_F( RefSkyGL, FarBoxShowsItsSixImagesInTheSixDirections ) {
	struct Face { const char *suffix; uint8_t r, g, b; } faces[6] = {
		{ "rt", 255, 0, 0 }, { "bk", 0, 255, 0 }, { "lf", 0, 0, 255 },
		{ "ft", 255, 255, 0 }, { "up", 0, 255, 255 }, { "dn", 255, 0, 255 },
	};
	for( const Face &f : faces )
		PutColourTga( std::string( "env/test_" ) + f.suffix + ".tga", f.r, f.g, f.b );
	PutGameFile( "scripts/sky.shader", "textures/testsky\n{\nskyparms env/test 512 -\nsurfaceparm sky\n}\n" );
	ASSERT_EQ( StartVideo(), 0 );
	shader_t *sky = R_RegisterShader( "textures/testsky" );
	ASSERT_NE( sky, nullptr );
	ASSERT_NE( r_skydomes[sky - r_shaders], nullptr );

	// looking along +x sees image rt, -x lf, +y bk, -y ft, up and down their own
	struct Look { vec3_t forward, left, up; int face; } looks[6] = {
		{ { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 }, 0 },
		{ { -1, 0, 0 }, { 0, -1, 0 }, { 0, 0, 1 }, 2 },
		{ { 0, 1, 0 }, { -1, 0, 0 }, { 0, 0, 1 }, 1 },
		{ { 0, -1, 0 }, { 1, 0, 0 }, { 0, 0, 1 }, 3 },
		{ { 0, 0, 1 }, { 0, 1, 0 }, { -1, 0, 0 }, 4 },
		{ { 0, 0, -1 }, { 0, 1, 0 }, { 1, 0, 0 }, 5 },
	};
	for( const Look &l : looks ) {
		R_BeginFrame( 0, 1 );
		R_Set2DMode( false );
		const viewstate_t saved = ri;
		SetUpView( View( l.forward, l.left, l.up, SCENEFLAG_NOWORLDMODEL ) );
		for( int side = 0; side < 6; side++ ) {
			ri.skyMins[0][side] = ri.skyMins[1][side] = -1;
			ri.skyMaxs[0][side] = ri.skyMaxs[1][side] = 1;
		}
		EXPECT_TRUE( R_DrawSky( sky ) );
		const Face &f = faces[l.face];
		for( auto [x, y] : { std::pair{ kWidth / 2, kHeight / 2 }, std::pair{ 10, 10 }, std::pair{ kWidth - 10, kHeight - 10 } } )
			EXPECT_TRUE( ColourNear( ReadPixel( x, y ), f.r / 255.0f, f.g / 255.0f, f.b / 255.0f ) )
				<< "face " << f.suffix << " at " << x << "," << y;
		R_EndGL();
		ri = saved;
		R_EndFrame();
	}
	EXPECT_EQ( GLError(), GL_NO_ERROR );
}

TEST_F( RefSkyGL, BloomSpreadsLightAroundAWhiteSquareAndPutsTheCornerBack ) {
	PutGameFile( "scripts/pics.shader", "gfx/flat\n{\nnopicmip\n{\nmap $whiteimage\nrgbgen vertex\n}\n}\n" );
	ASSERT_EQ( StartVideo(), 0 );
	Cvar_ForceSet( "r_bloom", "1" );

	DrawSquareScene( 0 );
	const std::vector<RefPixel> plain = ReadWindow();
	R_EndFrame();
	DrawSquareScene( SCENEFLAG_BLOOM );
	const std::vector<RefPixel> bloomed = ReadWindow();
	R_EndFrame();
	Cvar_ForceSet( "r_bloom", "0" );
	EXPECT_EQ( GLError(), GL_NO_ERROR );

	auto at = [&]( const std::vector<RefPixel> &p, int x, int y ) { return p[(size_t)y * kWidth + x]; };
	// without the flag the view is left as drawn
	EXPECT_TRUE( ColourNear( at( plain, kWidth / 2 + 22, kHeight / 2 ), 0.3f, 0.3f, 0.3f ) );
	EXPECT_TRUE( ColourNear( at( plain, kWidth / 2, kHeight / 2 ), 1, 1, 1 ) );
	// just outside the square it glows; far from it the grey stays (darkening keeps grey dark)
	// the square covers columns up to kWidth / 2 + 19; the glow is strongest right past its edge
	for( int dx : { 20, 21, 22 } ) {
		const int x = kWidth / 2 + dx;
		EXPECT_GT( at( bloomed, x, kHeight / 2 ).r, at( plain, x, kHeight / 2 ).r + ( dx == 20 ? 20 : 2 ) ) << dx;
		EXPECT_GT( at( bloomed, kWidth / 2, kHeight / 2 - dx - 1 ).g, at( plain, kWidth / 2, kHeight / 2 - dx - 1 ).g + 2 ) << dx;
	}
	EXPECT_TRUE( ColourNear( at( bloomed, kWidth / 2, kHeight / 2 ), 1, 1, 1 ) );
	// the lower-left corner served as scratch space: it holds the grey again, not the shrunk view
	for( auto [x, y] : { std::pair{ 3, kHeight - 3 }, std::pair{ 60, kHeight - 60 }, std::pair{ kWidth - 3, 3 } } )
		EXPECT_TRUE( ColourNear( at( bloomed, x, y ), 0.3f, 0.3f, 0.3f, 3 ) ) << x << "," << y;
}

TEST_F( RefSkyGL, BloomWithoutTheViewFlagChangesNothing ) {
	PutGameFile( "scripts/pics.shader", "gfx/flat\n{\nnopicmip\n{\nmap $whiteimage\nrgbgen vertex\n}\n}\n" );
	ASSERT_EQ( StartVideo(), 0 );
	DrawSquareScene( 0 );
	const std::vector<RefPixel> before = ReadWindow();
	R_EndFrame();
	Cvar_ForceSet( "r_bloom", "1" );
	DrawSquareScene( 0 );
	const std::vector<RefPixel> after = ReadWindow();
	R_EndFrame();
	Cvar_ForceSet( "r_bloom", "0" );
	int differing = 0;
	for( size_t i = 0; i < before.size(); i++ )
		differing += before[i].r != after[i].r || before[i].g != after[i].g || before[i].b != after[i].b;
	EXPECT_EQ( differing, 0 );
}

} // namespace
