// The frame and scene on a real driver: a raw frame, clearing, poly blend, software gamma,
// null-model axes, sprites, occlusion queries and high entity numbers, read back before the swap.
#include "ref_gl/models/r_model_alias.h"
#include "ref_gl/scene/r_scene.h"
#include "support/model_writer.h"
#include "support/ref_window_env.h"

#include <vector>

namespace {

// Renders small scenes into a real GL window and compares pixels read back from it with values
// worked out by hand. The fixture supplies a view along +x that needs no world and a null-model
// entity to look at; the tests add entities, lights or pictures to it. Files a test needs are put
// in place before StartVideo, drawing and readback happen between R_BeginFrame and R_EndFrame, and
// the GL error state is checked last. In this view +y lies to the left, and pixel rows count from
// the top, so a smaller y is higher on the screen.
class RefSceneGL : public RefWindow {
protected:
	// A view along +x from the origin over the whole window, without a world.
	static refdef_t View() {
		refdef_t rd{};
		rd.width = kWidth;
		rd.height = kHeight;
		rd.fov_x = 90;
		// Half of this angle has a tangent of 0.75, against 1 for half of fov_x, so a unit covers
		// as many pixels vertically as horizontally and pixel offsets worked out for x also hold
		// for y.
		rd.fov_y = 73.74f; // the window's aspect
		VectorSet( rd.viewaxis[0], 1, 0, 0 );
		VectorSet( rd.viewaxis[1], 0, 1, 0 );
		VectorSet( rd.viewaxis[2], 0, 0, 1 );
		rd.rdflags = SCENEFLAG_NOWORLDMODEL;
		return rd;
	}

	// A null model 100 units ahead, forward to the screen's right, up to the top.
	static entity_t AxesAhead() {
		entity_t e{};
		e.scale = 1;
		VectorSet( e.origin, 100, 0, 0 );
		VectorSet( e.axis[0], 0, -1, 0 );
		// The second axis points straight away from the eye and so projects onto the centre of the
		// screen, leaving the other two lines clear to be sampled.
		VectorSet( e.axis[1], 1, 0, 0 );
		VectorSet( e.axis[2], 0, 0, 1 );
		return e;
	}

	// Renders `fillers` null models behind the eye and then the axes ahead, so the axes are
	// entity fillers + 1, and reads the picture back.
	static std::vector<RefPixel> AxesAsEntity( int fillers ) {
		R_BeginFrame( 0, 1 );
		R_ClearScene();
		entity_t behind = AxesAhead();
		// Behind the eye these take up entity numbers without touching the picture: after 499 of
		// them the visible axes are entity 500.
		VectorSet( behind.origin, -100, 0, 0 );
		for( int i = 0; i < fillers; i++ )
			R_AddEntityToScene( &behind );
		entity_t e = AxesAhead();
		R_AddEntityToScene( &e );
		refdef_t rd = View();
		R_RenderScene( &rd );
		// Read before R_EndFrame, because the contents of the back buffer are undefined once the
		// buffers have been swapped.
		std::vector<RefPixel> picture = ReadWindow();
		R_EndFrame();
		return picture;
	}
};

TEST_F( RefSceneGL, RawFrameOfTwoByTwoFillsItsQuarters ) {
	ASSERT_EQ( StartVideo(), 0 );
	R_BeginFrame( 0, 1 );
	const uint8_t pixels[16] = { 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255 };
	R_DrawStretchRaw( 0, 0, kWidth, kHeight, 2, 2, pixels );
	// The four RGBA texels run left to right from the top row: red, green, then blue, white.
	// Stretched over the window their centres lie a quarter in from the edges, so samples an
	// eighth in stay clear of the middle, where filtering could mix neighbours.
	EXPECT_TRUE( ColourNear( ReadPixel( kWidth / 8, kHeight / 8 ), 1, 0, 0 ) );
	EXPECT_TRUE( ColourNear( ReadPixel( kWidth * 7 / 8, kHeight / 8 ), 0, 1, 0 ) );
	EXPECT_TRUE( ColourNear( ReadPixel( kWidth / 8, kHeight * 7 / 8 ), 0, 0, 1 ) );
	EXPECT_TRUE( ColourNear( ReadPixel( kWidth * 7 / 8, kHeight * 7 / 8 ), 1, 1, 1 ) );
	R_EndFrame();
	EXPECT_EQ( GLError(), GL_NO_ERROR );
}

TEST_F( RefSceneGL, StretchPicThroughTheBackEndKeepsItsColour ) {
	PutGameFile( "scripts/pics.shader",
		"gfx/tinted\n{\nnopicmip\n{\nmap $whiteimage\nrgbgen vertex\nalphagen vertex\n}\n}\n" );
	ASSERT_EQ( StartVideo(), 0 );
	shader_s *pic = R_RegisterPic( "gfx/tinted" );
	ASSERT_NE( pic, nullptr );
	R_BeginFrame( 0, 1 );
	const float colour[4] = { 1, 0.5f, 0, 1 };
	// The picture covers the middle half of the window each way, from a quarter to three quarters.
	// Samples two pixels inside its corner and at an eighth of the window therefore fall on either
	// side of its edge. The shader's rgbgen vertex takes the colour passed here.
	R_DrawStretchPic( kWidth / 4, kHeight / 4, kWidth / 2, kHeight / 2, 0, 0, 1, 1, colour, pic );
	R_Set2DMode( false ); // hands the batched picture to the back end
	EXPECT_TRUE( ColourNear( ReadPixel( kWidth / 2, kHeight / 2 ), 1, 0.5f, 0 ) );
	EXPECT_TRUE( ColourNear( ReadPixel( kWidth / 4 + 2, kHeight / 4 + 2 ), 1, 0.5f, 0 ) );
	EXPECT_TRUE( ColourNear( ReadPixel( kWidth / 8, kHeight / 8 ), 0, 0, 0 ) ) << "outside the picture";
	EXPECT_TRUE( ColourNear( ReadPixel( kWidth * 7 / 8, kHeight * 7 / 8 ), 0, 0, 0 ) ) << "outside the picture";
	R_EndFrame();
	EXPECT_EQ( GLError(), GL_NO_ERROR );
}

TEST_F( RefSceneGL, ClearThenPolyBlendTintsTheView ) {
	ASSERT_EQ( StartVideo(), 0 );
	R_BeginFrame( 0, 1 );
	EXPECT_TRUE( ColourNear( ReadPixel( 5, 5 ), 0, 0, 0 ) ) << "forced clear to the map's (black) colour";
	R_ClearScene();
	refdef_t rd = View();
	// Blue at half alpha over the black clear gives 1 * 0.5 + 0 * 0.5 = 0.5. Reading near opposite
	// corners shows that the blend covers the whole view.
	Vector4Set( rd.blend, 0, 0, 1, 0.5f );
	R_RenderScene( &rd );
	EXPECT_TRUE( ColourNear( ReadPixel( 5, 5 ), 0, 0, 0.5f ) );
	EXPECT_TRUE( ColourNear( ReadPixel( kWidth - 3, kHeight - 3 ), 0, 0, 0.5f ) );
	R_EndFrame();
	EXPECT_EQ( GLError(), GL_NO_ERROR );
}

TEST_F( RefSceneGL, SoftwareGammaBrightensByHalfAtGammaOne ) {
	ASSERT_EQ( StartVideo(), 0 );
	Cvar_ForceSet( "r_ignorehwgamma", "1" );
	R_BeginFrame( 0, 0 );
	// Cleared directly through GL so that the buffer holds a known grey. Brightening by half turns
	// 0.4 into 0.6, which is below 1, so clamping cannot hide a wrong factor.
	qglClearColor( 0.4f, 0.4f, 0.4f, 1 );
	qglClear( GL_COLOR_BUFFER_BIT );
	R_Set2DMode( false );
	R_ApplySoftwareGamma();
	EXPECT_TRUE( ColourNear( ReadPixel( 10, 10 ), 0.6f, 0.6f, 0.6f, 3 ) );
	R_EndFrame();
	Cvar_ForceSet( "r_ignorehwgamma", "0" );
	EXPECT_EQ( GLError(), GL_NO_ERROR );
}

TEST_F( RefSceneGL, NullModelDrawsItsAxes ) {
	ASSERT_EQ( StartVideo(), 0 );
	R_BeginFrame( 0, 1 );
	R_ClearScene();
	entity_t e = AxesAhead();
	R_AddEntityToScene( &e );
	refdef_t rd = View();
	R_RenderScene( &rd );
	// at distance 100 the 15-unit lines reach 19 pixels from the centre
	auto brightest = [&]( int x0, int y0, int dx, int dy, int channel ) {
		int best = 0;
		for( int i = -1; i <= 1; i++ ) {
			// ( dx, dy ) is the direction of the line, and swapping the two steps across it.
			// Rasterisation may put a one-pixel line on either side of the centre, so the
			// brightest of three neighbouring pixels is taken.
			RefPixel p = ReadPixel( x0 + dy * i, y0 + dx * i );
			best = std::max( best, channel == 0 ? p.r : channel == 1 ? p.g : p.b );
		}
		return best;
	};
	EXPECT_NEAR( brightest( kWidth / 2 + 10, kHeight / 2, 1, 0, 0 ), 128, 4 ) << "red forward, half alpha";
	EXPECT_NEAR( brightest( kWidth / 2, kHeight / 2 - 10, 0, 1, 2 ), 128, 4 ) << "blue up";
	EXPECT_EQ( brightest( kWidth / 2 + 30, kHeight / 2, 1, 0, 0 ), 0 ) << "15 units long";
	R_EndFrame();
	EXPECT_EQ( GLError(), GL_NO_ERROR );
}

TEST_F( RefSceneGL, SpriteDrawsItsShaderColourAroundItsOrigin ) {
	PutGameFile( "scripts/sprites.shader",
		"sprites/green\n{\nnopicmip\n{\nmap $whiteimage\nrgbgen entity\n}\n}\n" );
	ASSERT_EQ( StartVideo(), 0 );
	shader_s *green = R_RegisterShader( "sprites/green" );
	ASSERT_NE( green, nullptr );
	R_BeginFrame( 0, 1 );
	R_ClearScene();
	entity_t e{};
	e.rtype = ENTKIND_SPRITE;
	e.scale = 1;
	e.radius = 20;
	e.customShader = green;
	Vector4Set( e.shaderRGBA, 0, 255, 0, 255 );
	VectorSet( e.origin, 100, 0, 0 );
	R_AddEntityToScene( &e );
	refdef_t rd = View();
	R_RenderScene( &rd );
	// at distance 100 a radius of 20 reaches a fifth of the half width from the centre
	const int half = kWidth / 2 / 5;
	EXPECT_TRUE( ColourNear( ReadPixel( kWidth / 2, kHeight / 2 ), 0, 1, 0 ) );
	// With a half window of 128 pixels the radius covers 25.6, which the integer division makes
	// 25. This sample is 23 pixels out both ways and the next one 28 pixels out, so they bracket
	// the edge; a green corner also shows that the sprite is a square and not a disc.
	EXPECT_TRUE( ColourNear( ReadPixel( kWidth / 2 - half + 2, kHeight / 2 - half + 2 ), 0, 1, 0 ) ) << "its corner";
	EXPECT_TRUE( ColourNear( ReadPixel( kWidth / 2 + half + 3, kHeight / 2 ), 0, 0, 0 ) ) << "beyond its radius";
	EXPECT_TRUE( ColourNear( ReadPixel( 5, 5 ), 0, 0, 0 ) );
	R_EndFrame();
	EXPECT_EQ( GLError(), GL_NO_ERROR );
}

TEST_F( RefSceneGL, BoxBehindAnOccluderPassesNoSamples ) {
	ASSERT_EQ( StartVideo(), 0 );
	ASSERT_TRUE( glConfig.ext.occlusion_query );
	R_BeginFrame( 0, 1 );
	R_Set2DMode( false ); // depth tests are off in 2D
	// A view's occlusion pass runs only over a world, so the view is set up here by hand.
	const viewstate_t saved = ri;
	// ri is view state shared across the renderer, and the setup calls below work from it, so
	// refdef, scissor and viewport are filled in first. The saved copy goes back before
	// R_EndFrame.
	ri.refdef = View();
	R_IntersectScissor( glState.scissor, &ri.refdef, ri.scissor );
	Vector4Set( ri.viewport, 0, 0, kWidth, kHeight );
	R_SetupFrame();
	R_SetupViewMatrices();
	R_SetupFrustum();
	R_SetupGL();
	R_Clear( ~0 );
	R_BeginOcclusionPass();

	// a wall across the whole view 50 units ahead
	static vec4_t wall[4] = { { 50, 200, 200, 1 }, { 50, -200, 200, 1 }, { 50, -200, -200, 1 }, { 50, 200, -200, 1 } };
	static elem_t wallElems[6] = { 0, 1, 2, 0, 2, 3 }; // wound so the occluder's face culling keeps it
	mesh_t mesh{};
	mesh.numVerts = 4;
	mesh.xyzArray = wall;
	mesh.numElems = 6;
	mesh.elems = wallElems;
	// The wall's corners are world coordinates, hence the world entity. At 50 units the view is 50
	// units wide to either side, so corners at 200 cover it completely.
	ri.currententity = r_worldent;
	R_AddOccludingSurface( &mesh, false, R_OcclusionShader() );

	const vec3_t behindMins = { 90, -10, -10 }, behindMaxs = { 110, 10, 10 };
	const vec3_t frontMins = { 20, -5, -5 }, frontMaxs = { 30, 5, 5 };
	// A query counts the samples that pass the depth test, so the wall has to be drawn first. The
	// first box starts at x = 90, beyond the wall at 50; the second ends at x = 30, before it.
	const int behind = R_IssueOcclusionQuery( 0, r_worldent, behindMins, behindMaxs );
	const int front = R_IssueOcclusionQuery( 1, r_worldent, frontMins, frontMaxs );
	R_EndOcclusionPass();
	ASSERT_EQ( behind, 0 );
	ASSERT_EQ( front, 1 );
	EXPECT_EQ( R_GetOcclusionQueryResult( behind, true ), 0u ) << "hidden by the wall";
	// The visible box is only compared with zero, since the exact sample count depends on how the
	// driver rasterises it and on multisampling.
	EXPECT_GT( R_GetOcclusionQueryResult( front, true ), 0u ) << "in front of the wall";
	R_EndGL();
	ri = saved;
	R_EndFrame();
	EXPECT_EQ( GLError(), GL_NO_ERROR );
}

TEST_F( RefSceneGL, EntityFifteenHundredDrawsLikeEntityFiveHundred ) {
	ASSERT_EQ( StartVideo(), 0 );
	const std::vector<RefPixel> at500 = AxesAsEntity( 499 );
	const std::vector<RefPixel> at1500 = AxesAsEntity( 1499 );
	ASSERT_EQ( at500.size(), at1500.size() );
	int lit = 0, differing = 0;
	for( size_t i = 0; i < at500.size(); i++ ) {
		const RefPixel &a = at500[i], &b = at1500[i];
		// Counts pixels with any channel set. Without this count two entirely black pictures would
		// pass as equal; the tolerance of 4 below absorbs small rounding differences.
		lit += ( a.r | a.g | a.b ) != 0;
		differing += std::abs( a.r - b.r ) > 4 || std::abs( a.g - b.g ) > 4 || std::abs( a.b - b.b ) > 4;
	}
	EXPECT_GT( lit, 20 ) << "the axes were drawn";
	EXPECT_EQ( differing, 0 );
	EXPECT_EQ( GLError(), GL_NO_ERROR );
}

// A square of 20 units facing the view, on the left of the model's origin in frame 0 and on its
// right in frame 1.
static std::vector<uint8_t> SlidingSquare( uint8_t lat = 0, uint8_t lng = 0 ) {
	using namespace modelwriter;
	Md3Mesh mesh;
	mesh.name = "square";
	mesh.triangles = { { 0, 1, 2 }, { 0, 2, 3 } };
	mesh.st = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
	for( int f = 0; f < 2; f++ ) {
		// MD3 stores positions in 1/64 units as 16-bit integers, so 20 units are 1280. Frame 0
		// runs from y = 1280 to 0 and frame 1 from 0 to -1280; +y is left in the view, so the
		// square slides right by its own width.
		const int16_t left = f ? 0 : 20 * 64, right = (int16_t)( left - 20 * 64 );
		mesh.frames.push_back( { { 0, left, 10 * 64, lat, lng }, { 0, right, 10 * 64, lat, lng },
			{ 0, right, -10 * 64, lat, lng }, { 0, left, -10 * 64, lat, lng } } );
	}
	Md3Model m;
	// Two entries here and in the tags, one for each frame pushed above; the model has no tags, so
	// both tag lists are empty.
	m.frameOrigins = { { 0, 0, 0 }, { 0, 0, 0 } };
	m.tags = { {}, {} };
	m.meshes = { mesh };
	return WriteMd3( m );
}

TEST_F( RefSceneGL, AnimatedModelDrawsEachFrameWhereItLies ) {
	PutGameFile( "scripts/models.shader",
		"models/green\n{\nnopicmip\ncull none\n{\nmap $whiteimage\nrgbgen entity\n}\n}\n" );
	const std::vector<uint8_t> bytes = SlidingSquare();
	// The string is built from a range because the binary model contains zero bytes, which would
	// cut short a string made from a plain char pointer.
	PutGameFile( "models/square.md3", std::string( bytes.begin(), bytes.end() ) );
	ASSERT_EQ( StartVideo(), 0 );
	ASSERT_TRUE( glConfig.ext.vertex_buffer_object );
	model_t *mod = R_RegisterModel( "models/square.md3" );
	ASSERT_NE( mod, nullptr );
	shader_s *green = R_RegisterShader( "models/green" );
	ASSERT_NE( green, nullptr );
	ASSERT_TRUE( green->features & MF_STATIC_MESH ) << "frame 0 may come from the buffer";
	// Together with the feature bit this makes sure that the first case below really exercises the
	// static buffer.
	ASSERT_NE( static_cast<aliasmodel_t *>( mod->extradata )->meshes[0].vbo, nullptr );

	// at distance 100 the half window is 100 units wide: 20 units are 25.6 pixels
	const int cx = kWidth / 2, cy = kHeight / 2;
	// Frame 0 covers cx - 25.6 to cx and frame 1 covers cx to cx + 25.6, so 13 pixels from the
	// centre is the middle of one and empty in the other, while 40 is beyond both. Halfway, y runs
	// from 10 to -10, or 12.8 pixels either side, which leaves 20 pixels out black.
	const struct {
		int frame, oldframe;
		float backlerp;
		int greenX, blackX[2];
	} cases[] = {
		{ 0, 0, 0, cx - 13, { cx + 13, cx - 40 } },  // drawn from the mesh's static buffer
		{ 1, 1, 0, cx + 13, { cx - 13, cx + 40 } },
		{ 1, 0, 0.5f, cx, { cx - 20, cx + 20 } },     // halfway: 10 units either side
	};
	for( const auto &c : cases ) {
		SCOPED_TRACE( testing::Message() << c.frame << "/" << c.oldframe );
		R_BeginFrame( 0, 1 );
		R_ClearScene();
		entity_t e{};
		e.model = mod;
		e.scale = 1;
		e.frame = c.frame;
		e.oldframe = c.oldframe;
		e.backlerp = c.backlerp;
		e.customShader = green;
		Vector4Set( e.shaderRGBA, 0, 255, 0, 255 );
		VectorSet( e.origin, 100, 0, 0 );
		VectorSet( e.axis[0], 1, 0, 0 );
		VectorSet( e.axis[1], 0, 1, 0 );
		VectorSet( e.axis[2], 0, 0, 1 );
		R_AddEntityToScene( &e );
		refdef_t rd = View();
		R_RenderScene( &rd );
		EXPECT_TRUE( ColourNear( ReadPixel( c.greenX, cy ), 0, 1, 0 ) );
		for( int x : c.blackX )
			EXPECT_TRUE( ColourNear( ReadPixel( x, cy ), 0, 0, 0 ) ) << x;
		R_EndFrame();
	}
	EXPECT_EQ( GLError(), GL_NO_ERROR );
}

TEST_F( RefSceneGL, AModelIsLitByADynamicLightInFrontOfIt ) {
	PutGameFile( "scripts/models.shader",
		"models/lit\n{\nnopicmip\ncull none\n{\nmap $whiteimage\nrgbgen lightingDiffuse\n}\n}\n" );
	// The normal is stored as two byte angles: 64 is about a quarter turn down from the up axis
	// and 128 about half a turn around it, which gives sin 90 * cos 180 = -1 along x.
	const std::vector<uint8_t> bytes = SlidingSquare( 64, 128 );  // facing the view, along -x
	PutGameFile( "models/square.md3", std::string( bytes.begin(), bytes.end() ) );
	ASSERT_EQ( StartVideo(), 0 );
	model_t *mod = R_RegisterModel( "models/square.md3" );
	ASSERT_NE( mod, nullptr );
	shader_s *lit = R_RegisterShader( "models/lit" );
	ASSERT_NE( lit, nullptr );
	// The dark pass sets the baseline: without it, red in the second pass could come from some
	// other light. R_ClearScene starts each pass with an empty scene.
	for( const bool light : { false, true } ) {
		SCOPED_TRACE( light ? "with the light" : "in the dark" );
		R_BeginFrame( 0, 1 );
		R_ClearScene();
		entity_t e{};
		e.model = mod;
		e.scale = 1;
		e.customShader = lit;
		Vector4Set( e.shaderRGBA, 255, 255, 255, 255 );
		// Frame 0 lies 0 to 20 units left of the origin, so moving the model 10 to the right
		// centres it on the view axis, where the pixel is read. The light sits 20 units nearer the
		// eye, on the side the normals face.
		VectorSet( e.origin, 100, -10, 0 );
		VectorCopy( e.origin, e.lightingOrigin );
		VectorSet( e.axis[0], 1, 0, 0 );
		VectorSet( e.axis[1], 0, 1, 0 );
		VectorSet( e.axis[2], 0, 0, 1 );
		R_AddEntityToScene( &e );
		const vec3_t at = { 80, 0, 0 };
		if( light )
			R_AddLightToScene( at, 200, 1, 0, 0, nullptr );
		refdef_t rd = View();
		R_RenderScene( &rd );
		const RefPixel p = ReadPixel( kWidth / 2, kHeight / 2 );
		if( light ) {
			EXPECT_GT( p.r, 100 ) << "red light";
			EXPECT_LT( p.g, 30 );
		} else {
			EXPECT_LT( p.r, 30 ) << "no world light and no dynamic light";
		}
		R_EndFrame();
	}
	EXPECT_EQ( GLError(), GL_NO_ERROR );
}

} // namespace
