// 2D drawing over the recording back end: batching, scissor rejects, rotation, colours, quad lists.
#include <vector>

#include "support/ref_scene_env.h"

using fakebackend::Pushes;
using fakebackend::Renders;

// Checks the 2D calls by what they leave in the recording back end, where Pushes() has the queued
// geometry and Renders() the flushes. A picture is pushed at once but stays unrendered until
// something forces it out, such as another shader or a scissor change. A test that counts renders
// therefore has to cause the flush itself, while one that only asks whether a picture was accepted
// can look at Pushes() right away.
class RefDraw2D : public RefScene {
protected:
	void SetUp() override {
		RefScene::SetUp();
		// Cleared first so that 2D mode is entered from the same state, whatever an earlier test
		// left in glState.
		glState.in2DMode = false;
		R_Set2DMode( true );
		fakebackend::Reset();
	}
	const float white[4] = { 1, 1, 1, 1 };
};

TEST_F( RefDraw2D, PicturesOfOneShaderShareAFlushAndAnotherShaderFlushes ) {
	shader_t *a = Shader( "t/a" ), *b = Shader( "t/b" );
	R_DrawStretchPic( 0, 0, 8, 8, 0, 0, 1, 1, white, a );
	R_DrawStretchPic( 8, 0, 8, 8, 0, 0, 1, 1, white, a );
	EXPECT_TRUE( Renders().empty() );
	R_DrawStretchPic( 16, 0, 8, 8, 0, 0, 1, 1, white, b );
	ASSERT_EQ( Renders().size(), 1u );
	EXPECT_EQ( Renders()[0].pushes, 2 );
	// The shader's sort sits from bit 26 up and its index in r_shaders at the bottom; the distance
	// bits between them stay zero.
	EXPECT_EQ( Renders()[0].mb.shaderkey, ( a->sort << 26 ) | (uint32_t)( a - r_shaders ) );
	R_SetScissorRegion( -1, 0, 10, 10 );
	// The picture of shader b was still queued; rendered any later, it would be clipped by the new
	// region.
	EXPECT_EQ( Renders().size(), 2u ) << "the scissor flushes";
	EXPECT_EQ( std::vector<int>( glState.scissor, glState.scissor + 4 ), ( std::vector<int>{ 0, 0, 640, 480 } ) )
		<< "a negative argument restores the window";
	R_DrawStretchPic( 0, 0, 8, 8, 0, 0, 1, 1, white, nullptr );
	R_Set2DMode( false );
	EXPECT_EQ( Renders().size(), 2u ) << "nothing queued by a null shader";

	const fakebackend::Push &p = Pushes()[0];
	EXPECT_EQ( p.features & ( MF_TRIFAN | MF_NOCULL ), MF_TRIFAN | MF_NOCULL );
	EXPECT_EQ( std::vector<float>( p.xyz.begin(), p.xyz.end() ),
		( std::vector<float>{ 0, 0, 0, 8, 0, 0, 8, 8, 0, 0, 8, 0 } ) );
}

TEST_F( RefDraw2D, ScissorRejectsOnlyPicturesWhollyOutside ) {
	shader_t *a = Shader( "t/a" );
	// A picture that just touches the edge is drawn: at x -50 a width of 50 ends at 0 and is kept,
	// a width of 49 ends at -1 and is dropped.
	const struct {
		int x, y, w, h;
		bool drawn;
	} cases[] = { { -50, 0, 50, 10, true }, { -50, 0, 49, 10, false }, { 640, 0, 5, 5, true }, { 641, 0, 5, 5, false },
		{ 10, -20, 5, 19, false }, { 10, 480, 5, 5, true } };
	for( const auto &c : cases ) {
		fakebackend::Reset();
		R_DrawStretchPic( c.x, c.y, c.w, c.h, 0, 0, 1, 1, white, a );
		EXPECT_EQ( Pushes().size(), c.drawn ? 1u : 0u ) << c.x << " " << c.y << " " << c.w << " " << c.h;
	}
}

TEST_F( RefDraw2D, RotationTurnsTextureCoordinatesAboutTheCentre ) {
	shader_t *a = Shader( "t/a" );
	R_DrawRotatedStretchPic( 0, 0, 8, 8, 0, 0, 1, 1, 360, white, a );
	R_DrawRotatedStretchPic( 0, 0, 8, 8, 0, 0, 1, 1, 90, white, a );
	ASSERT_EQ( Pushes().size(), 2u );
	EXPECT_EQ( std::vector<float>( Pushes()[0].st.begin(), Pushes()[0].st.end() ),
		( std::vector<float>{ 0, 0, 1, 0, 1, 1, 0, 1 } ) );
	// Seen from the centre (0.5, 0.5) the corner is (-0.5, -0.5); a quarter turn makes that (0.5,
	// -0.5), which is (1, 0).
	EXPECT_NEAR( Pushes()[1].st[0], 1, 1e-6 ) << "(0, 0) goes to (1, 0)";
	EXPECT_NEAR( Pushes()[1].st[1], 0, 1e-6 );
}

TEST_F( RefDraw2D, ColourComponentsBecomeBytes ) {
	// The pairs fit a scale of 256 with a clamp at 255: 255/256 gives 255, where a scale of 255
	// would give 254.
	const struct {
		float f;
		uint8_t b;
	} cases[] = { { 1, 255 }, { 0.5f, 128 }, { 0, 0 }, { 255.0f / 256, 255 }, { 2, 255 }, { 0.25f, 64 } };
	for( const auto &c : cases )
		EXPECT_EQ( R_FloatToByte( c.f ), c.b ) << c.f;
	const float colour[4] = { 1, 0.5f, 0, 0.25f };
	R_DrawStretchPic( 0, 0, 8, 8, 0, 0, 1, 1, colour, Shader( "t/a" ) );
	for( int v = 0; v < 4; v++ )
		EXPECT_EQ( std::vector<uint8_t>( Pushes()[0].color.begin() + 4 * v, Pushes()[0].color.begin() + 4 * v + 4 ),
			( std::vector<uint8_t>{ 255, 128, 0, 64 } ) );
}

TEST_F( RefDraw2D, PolysAreDrawnInChunksOfWholeQuads ) {
	shader_t *a = Shader( "t/a" );
	for( int numverts : { 5000, 6, 3 } ) {
		fakebackend::Reset();
		std::vector<float> xyz( 3 * numverts ), st( 2 * numverts );
		std::vector<uint8_t> colours( 4 * numverts, 255 );
		// x carries the vertex number, so a chunk's first coordinate tells where it starts.
		for( int i = 0; i < numverts; i++ )
			xyz[3 * i] = (float)i;
		poly_t poly{};
		poly.numverts = numverts;
		poly.verts = reinterpret_cast<vec3_t *>( xyz.data() );
		poly.stcoords = reinterpret_cast<vec2_t *>( st.data() );
		poly.colors = reinterpret_cast<byte_vec4_t *>( colours.data() );
		poly.shader = a;
		R_DrawStretchPoly( &poly, 3, 4 );
		// Leaving 2D mode pushes out what is still queued, so the counts below are complete.
		R_Set2DMode( false );
		R_Set2DMode( true );
		if( numverts == 5000 ) {
			ASSERT_EQ( Pushes().size(), 2u );
			EXPECT_EQ( Pushes()[0].numVerts, 4096 );
			EXPECT_EQ( Pushes()[1].numVerts, 904 );
			EXPECT_EQ( Pushes()[1].xyz[0], 4096 ) << "the second chunk starts at vertex 4096";
			EXPECT_TRUE( Pushes()[0].features & MF_QUAD );
			EXPECT_EQ( Renders().size(), 2u ) << "each full chunk is flushed";
		} else if( numverts == 6 ) {
			ASSERT_EQ( Pushes().size(), 1u );
			EXPECT_EQ( Pushes()[0].numVerts, 4 ) << "trailing vertices make no quad";
		} else {
			EXPECT_TRUE( Pushes().empty() );
		}
	}
	R_DrawStretchPoly( nullptr, 0, 0 );
}

TEST_F( RefDraw2D, RawFramesFlushThePicturesBeforeThem ) {
	R_DrawStretchPic( 0, 0, 8, 8, 0, 0, 1, 1, white, Shader( "t/a" ) );
	fakegl::ClearCalls();
	const uint8_t pixels[16] = { 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255 };
	// The raw frame is drawn at once, so a picture still queued would end up on top of it.
	R_DrawStretchRaw( 0, 0, 64, 64, 2, 2, pixels );
	EXPECT_EQ( Renders().size(), 1u );
	EXPECT_EQ( fakegl::Count( "glBegin" ), 1u );
	EXPECT_EQ( r_cintexture->width, 2 );
	R_DrawStretchRaw( -100, 0, 10, 10, 2, 2, pixels );
	EXPECT_EQ( fakegl::Count( "glBegin" ), 1u ) << "outside the scissor";
}
