// The shipped map drawn through the world walk and the real back end on a software driver: lit
// walls, floor and ceiling from inside the west hall, the same picture without visibility, and
// nothing but the clear colour with the world switched off.
#include "support/ref_world_window_env.h"

#include <vector>

namespace {

class RefWorldGL : public RefWorldWindow {
protected:
	void SetUp() override {
		RefWorldWindow::SetUp();
		if( !IsSkipped() )
			StartShippedWorld();
	}

	// From the south-west of the west hall, eye height, looking north: the north wall ahead, the
	// west wall on the left, the divider on the right past its doorway (the closed door's area
	// portal keeps the east hall out of the visible set, so the doorway is not in sight).
	static refdef_t View() {
		const vec3_t origin = { -300, -200, 64 }, forward = { 0, 1, 0 }, left = { -1, 0, 0 };
		return ViewFrom( origin, forward, left );
	}

	static std::vector<RefPixel> Render( const refdef_t &rd ) {
		R_BeginFrame( 0, 1 );
		R_ClearScene();
		R_RenderScene( &rd );
		std::vector<RefPixel> all = ReadWindow();
		R_EndFrame();
		return all;
	}

	static RefPixel At( const std::vector<RefPixel> &picture, int x, int y ) { return picture[y * kWidth + x]; }
	static bool Lit( RefPixel p ) { return p.r + p.g + p.b > 30; }
};

TEST_F( RefWorldGL, TheWestHallDrawsLitFromInside ) {
	const std::vector<RefPixel> picture = Render( View() );
	int lit = 0;
	for( const RefPixel &p : picture )
		lit += Lit( p );
	// a closed room: every pixel is some lit surface
	EXPECT_GT( lit, (int)picture.size() * 99 / 100 );
	// the map's two lightmaps (grey 40 and 56, times 4 by the map's overbright bits) over the wall
	// colour (0.7, 0.62, 0.5): the north wall ahead under the first, the floor under the second
	const float first = 160 / 255.0f, second = 224 / 255.0f;
	EXPECT_TRUE( ColourNear( At( picture, kWidth / 2, kHeight / 2 ), 0.7f * first, 0.62f * first, 0.5f * first, 3 ) );
	EXPECT_TRUE( ColourNear( At( picture, kWidth / 2, kHeight - 2 ), 0.7f * second, 0.62f * second, 0.5f * second, 3 ) );
	// the west wall on the left, the ceiling at the top
	EXPECT_TRUE( Lit( At( picture, 4, kHeight / 2 ) ) );
	EXPECT_TRUE( Lit( At( picture, kWidth / 2, 1 ) ) );
	EXPECT_GT( c_world_leafs, 0 );
	EXPECT_GT( c_brush_polys, 0 );
	EXPECT_EQ( GLError(), GL_NO_ERROR );
}

TEST_F( RefWorldGL, WithoutVisibilityThePictureIsTheSame ) {
	const std::vector<RefPixel> withVis = Render( View() );
	Cvar_ForceSet( "r_novis", "1" );
	const std::vector<RefPixel> novis = Render( View() );
	Cvar_ForceSet( "r_novis", "0" );
	int differing = 0;
	for( size_t i = 0; i < withVis.size(); i++ )
		differing += abs( withVis[i].r - novis[i].r ) + abs( withVis[i].g - novis[i].g ) +
			abs( withVis[i].b - novis[i].b ) > 6;
	EXPECT_EQ( differing, 0 );
}

TEST_F( RefWorldGL, WithTheWorldOffOnlyTheClearColourRemains ) {
	Cvar_ForceSet( "r_drawworld", "0" );
	const std::vector<RefPixel> picture = Render( View() );
	Cvar_ForceSet( "r_drawworld", "1" );
	for( const RefPixel &p : picture )
		ASSERT_FALSE( Lit( p ) );
}

} // namespace
