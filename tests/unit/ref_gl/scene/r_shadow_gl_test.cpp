// Shadows on a real driver: the GLSL shadow programs compile, a planar shadow darkens the floor
// under a box by r_shadows_alpha, and a shadow-map group darkens the floor it falls on. Read back
// before the swap.
#include "ref_gl/backend/r_program.h"
#include "support/ref_shadow_window.h"

namespace {

class ShadowGL : public RefShadowWindow {};

TEST_F( ShadowGL, ShadowProgramsCompile ) {
	StartScene( true );
	const uint64_t variants[] = { 0, 0x100000000ull, 0x200000000ull, 0x300000000ull, 0x1 };
	for( uint64_t f : variants ) {
		const int p = R_RegisterGLSLProgram( GLSL_PROGRAM_TYPE_SHADOWMAP, "*r_defaultShadowmapProgram", nullptr,
			nullptr, nullptr, 0, f );
		EXPECT_NE( R_GetProgramObject( p ), 0 ) << std::hex << f;
	}
	const uint64_t planar[] = { 0, 0x1, 0x1000 };
	for( uint64_t f : planar ) {
		const int p = R_RegisterGLSLProgram( GLSL_PROGRAM_TYPE_PLANAR_SHADOW, DEFAULT_GLSL_PLANAR_SHADOW_PROGRAM,
			nullptr, nullptr, nullptr, 0, f );
		EXPECT_NE( R_GetProgramObject( p ), 0 ) << std::hex << f;
	}
}

TEST_F( ShadowGL, PlanarShadowDarkensTheFloorByItsAlpha ) {
	const struct { const char *what; bool glsl; const char *alpha; float left; } cases[] = {
		{ "GLSL", true, "0.4", 0.6f },
		{ "fixed function", false, "0.4", 0.6f },
		{ "alpha above 1 is black", true, "1.5", 0 },
	};
	for( const auto &k : cases ) {
		SCOPED_TRACE( k.what );
		StartScene( k.glsl );
		Cvar_Set( "cg_shadows", "2" );
		Cvar_Set( "r_shadows_alpha", k.alpha );
		const std::vector<RefPixel> px = Draw( floorPoints_ );
		EXPECT_TRUE( ColourNear( px[1], 1, 1, 1 ) );
		if( glState.stencilEnabled ) {
			EXPECT_TRUE( ColourNear( px[0], k.left, k.left, k.left, 3 ) );
		} else {
			// without a stencil buffer overlapping faces of the silhouette darken twice
			EXPECT_LE( px[0].r, (int)( k.left * 255 ) + 3 );
			EXPECT_LT( px[0].r, 250 );
		}
	}
}

// The group's depth image is taken without its frame buffer object, so the depth view is drawn
// on the screen and copied, as on a driver without frame buffer objects.
TEST_F( ShadowGL, ShadowMapDarkensTheFloorItFallsOn ) {
	StartScene( true );
	ASSERT_TRUE( glConfig.ext.depth_texture && glConfig.ext.shadow );
	R_InitShadowmapTexture( &r_shadowmapTextures[0], 0, kWidth, kHeight, 0 );
	image_t *image = r_shadowmapTextures[0];
	ASSERT_NE( image, nullptr );
	if( image->fbo )
		R_DeleteFBObject( R_FBObjectSlot( image->fbo ) );
	image->fbo = 0;

	Cvar_Set( "cg_shadows", "3" );
	const std::vector<RefPixel> px = Draw( floorPoints_ );
	ASSERT_EQ( r_numShadowGroups, 1 );
	EXPECT_EQ( r_shadowGroups[0].depthTexture, image );
	EXPECT_EQ( R_ActiveFBObject(), 0 );
	EXPECT_TRUE( ColourNear( px[1], 1, 1, 1 ) );
	// the receiver is lit by f + w / projection distance + 0.25 without ambient light
	EXPECT_LT( px[0].r, 235 );
	EXPECT_GT( px[0].r, 120 );

	// without shadows the same floor is lit
	Cvar_Set( "cg_shadows", "0" );
	const std::vector<RefPixel> lit = Draw( floorPoints_ );
	EXPECT_TRUE( ColourNear( lit[0], 1, 1, 1 ) );
}

// Through the group's own frame buffer object. Mesa's llvmpipe leaves random tiles of the main
// view wrong after a depth view drawn into a depth-only frame buffer object (softpipe and the copy
// path draw the same scene correctly), so this runs on softpipe.
TEST_F( ShadowGL, ShadowMapThroughItsFrameBufferObject ) {
	setenv( "GALLIUM_DRIVER", "softpipe", 1 );
	StartScene( true );
	unsetenv( "GALLIUM_DRIVER" );
	ASSERT_TRUE( glConfig.ext.framebuffer_object );
	Cvar_Set( "cg_shadows", "3" );
	const std::vector<RefPixel> px = Draw( floorPoints_ );
	ASSERT_EQ( r_numShadowGroups, 1 );
	ASSERT_NE( r_shadowGroups[0].depthTexture, nullptr );
	EXPECT_NE( r_shadowGroups[0].depthTexture->fbo, 0 );
	EXPECT_EQ( R_ActiveFBObject(), 0 );
	EXPECT_TRUE( ColourNear( px[1], 1, 1, 1 ) );
	EXPECT_LT( px[0].r, 235 );
	EXPECT_GT( px[0].r, 120 );

	// the scene has only greys: anything coloured is a broken tile
	RenderBoxes( { { 20, 10, 0 } } );
	int coloured = 0;
	for( int y = 0; y < kHeight; y += 2 )
		for( int x = 0; x < kWidth; x += 2 ) {
			const RefPixel p = ReadPixel( x, y );
			coloured += p.r != p.g || p.g != p.b;
		}
	EndFrame();
	EXPECT_EQ( coloured, 0 );
}

} // namespace
