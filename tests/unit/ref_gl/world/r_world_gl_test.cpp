// The shipped map drawn through the world walk and the real back end on a software driver: its
// textures under its lightmaps from fixed views in both halls, the lightmaps alone, the flat
// colours of floors and walls, the same picture without visibility, and nothing but the clear
// colour with the world switched off.
#include "support/ref_world_window_env.h"
#include "support/shipped_textures.h"

#include <algorithm>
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

	// The map's two lightmaps: grey 40 and 56, times 4 by the map's overbright bits.
	static constexpr float kFirstLight = 160 / 255.0f, kSecondLight = 224 / 255.0f;

	// A pixel of a texture under a light: inside the texture's colour range times the light.
	static ::testing::AssertionResult LitTexture( RefPixel p, const testsupport::TexelRange &range, float light ) {
		const int got[3] = { p.r, p.g, p.b };
		const int lo[3] = { range.lo.r, range.lo.g, range.lo.b }, hi[3] = { range.hi.r, range.hi.g, range.hi.b };
		for( int c = 0; c < 3; c++ )
			if( got[c] < (int)( lo[c] * light ) - 3 || got[c] > (int)( hi[c] * light + 0.5f ) + 3 )
				return ::testing::AssertionFailure() << "pixel (" << p.r << ", " << p.g << ", " << p.b
													 << ") outside the lit texture's range";
		return ::testing::AssertionSuccess();
	}
	// The spread of brightness along a row from x0 to x1: a texture's pattern shows, a flat colour not.
	static int RowSpread( const std::vector<RefPixel> &picture, int y, int x0, int x1 ) {
		int lo = 765, hi = 0;
		for( int x = x0; x < x1; x++ ) {
			const RefPixel p = At( picture, x, y );
			lo = std::min( lo, p.r + p.g + p.b );
			hi = std::max( hi, p.r + p.g + p.b );
		}
		return hi - lo;
	}
};

TEST_F( RefWorldGL, TheWestHallDrawsLitFromInside ) {
	const std::vector<RefPixel> picture = Render( View() );
	int lit = 0;
	for( const RefPixel &p : picture )
		lit += Lit( p );
	// a closed room: every pixel is some lit surface
	EXPECT_GT( lit, (int)picture.size() * 99 / 100 );
	// the bricks under the map's lightmaps: the north wall ahead under the first, the floor under
	// the second
	const testsupport::TexelRange bricks = testsupport::RangeOf( testsupport::ShippedWallTexel );
	EXPECT_TRUE( LitTexture( At( picture, kWidth / 2, kHeight / 2 ), bricks, kFirstLight ) );
	EXPECT_TRUE( LitTexture( At( picture, kWidth / 2, kHeight - 2 ), bricks, kSecondLight ) );
	// the west wall on the left (under the second lightmap), the ceiling at the top
	EXPECT_TRUE( Lit( At( picture, 4, kHeight / 2 ) ) );
	EXPECT_TRUE( Lit( At( picture, kWidth / 2, 1 ) ) );
	EXPECT_GT( c_world_leafs, 0 );
	EXPECT_GT( c_brush_polys, 0 );
	EXPECT_EQ( GLError(), GL_NO_ERROR );
}

// Looking through the doorway with its door open (no door in the scene, every area joined), the
// other hall is drawn: a part of the screen no surface covers keeps the last frame's pixels, and
// a player walking through it leaves a copy of himself there at every frame.
TEST_F( RefWorldGL, ThroughTheOpenDoorwayTheOtherHallIsDrawn ) {
	const vec3_t origin = { -200, 0, 54 }, forward = { 1, 0, 0 }, left = { 0, 1, 0 };
	const std::vector<RefPixel> picture = Render( ViewFrom( origin, forward, left ) );
	SaveShot( picture, "open_doorway" );
	int unlit = 0;
	for( int y = kHeight / 2 - 8; y <= kHeight / 2 + 8; y++ )
		for( int x = kWidth / 2 - 8; x <= kWidth / 2 + 8; x++ )
			unlit += !Lit( At( picture, x, y ) );
	EXPECT_EQ( unlit, 0 ) << "the doorway shows the east hall's far wall";
	const testsupport::TexelRange bricks = testsupport::RangeOf( testsupport::ShippedWallTexel );
	EXPECT_TRUE( LitTexture( At( picture, kWidth / 2, kHeight / 2 ), bricks, kFirstLight ) ||
		LitTexture( At( picture, kWidth / 2, kHeight / 2 ), bricks, kSecondLight ) );
}

// Fixed views through both halls: sampled wall and floor pixels are the bricks under their
// lightmap, and along the middle row the bricks' joints show.
TEST_F( RefWorldGL, FixedViewsShowTheTexturesUnderTheLightmaps ) {
	struct Sample {
		int x, y;
		float light;
	};
	struct Case {
		const char *name;
		vec3_t origin, forward;
		std::vector<Sample> samples;
	};
	const Case cases[] = {
		{ "west hall, north wall", { -300, -200, 64 }, { 0, 1, 0 },
			{ { kWidth / 2, kHeight / 2, kFirstLight }, { kWidth / 2, kHeight - 2, kSecondLight } } },
		{ "east hall, north wall", { 400, -200, 64 }, { 0, 1, 0 },
			{ { kWidth / 2, kHeight / 2, kFirstLight }, { kWidth / 2, kHeight - 2, kSecondLight } } },
		{ "west hall, west wall", { -256, 0, 128 }, { -1, 0, 0 },
			{ { kWidth / 2, kHeight / 2, kFirstLight }, { kWidth / 2, kHeight - 2, kSecondLight } } },
	};
	const testsupport::TexelRange bricks = testsupport::RangeOf( testsupport::ShippedWallTexel );
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		const vec3_t left = { -c.forward[1], c.forward[0], 0 };
		const std::vector<RefPixel> picture = Render( ViewFrom( c.origin, c.forward, left ) );
		for( const Sample &s : c.samples ) {
			SCOPED_TRACE( ::testing::Message() << "pixel " << s.x << ", " << s.y );
			EXPECT_TRUE( LitTexture( At( picture, s.x, s.y ), bricks, s.light ) );
		}
		EXPECT_GT( RowSpread( picture, kHeight / 2, kWidth / 4, kWidth * 3 / 4 ), 40 );
	}
}

// With r_lightmap the surfaces show their lightmaps alone: even greys, no texture.
TEST_F( RefWorldGL, TheLightmapOnlyViewShowsTheLightmapsAlone ) {
	Cvar_ForceSet( "r_lightmap", "1" );
	const std::vector<RefPixel> picture = Render( View() );
	Cvar_ForceSet( "r_lightmap", "0" );
	EXPECT_TRUE( ColourNear( At( picture, kWidth / 2, kHeight / 2 ), kFirstLight, kFirstLight, kFirstLight, 3 ) );
	EXPECT_TRUE( ColourNear( At( picture, kWidth / 2, kHeight - 2 ), kSecondLight, kSecondLight, kSecondLight, 3 ) );
	EXPECT_LE( RowSpread( picture, kHeight / 2, kWidth / 2 - 48, kWidth / 2 + 48 ), 9 );
	int grey = 0;
	for( const RefPixel &p : picture )
		grey += std::max( { p.r, p.g, p.b } ) - std::min( { p.r, p.g, p.b } ) <= 3;
	EXPECT_GT( grey, (int)picture.size() * 99 / 100 );
}

// With r_drawflat the lightmaps are tinted by the facing of the surface instead of the textures:
// walls in r_wallcolor (white), floors and ceilings in r_floorcolor (orange).
TEST_F( RefWorldGL, TheDrawFlatViewColoursFloorsAndWalls ) {
	Cvar_ForceSet( "r_drawflat", "1" );
	const std::vector<RefPixel> picture = Render( View() );
	Cvar_ForceSet( "r_drawflat", "0" );
	EXPECT_TRUE( ColourNear( At( picture, kWidth / 2, kHeight / 2 ), kFirstLight, kFirstLight, kFirstLight, 3 ) );
	EXPECT_TRUE( ColourNear( At( picture, kWidth / 2, kHeight - 2 ), kSecondLight, kSecondLight * 0.6f, 0, 3 ) );
	EXPECT_TRUE( ColourNear( At( picture, 4, kHeight / 2 ), kSecondLight, kSecondLight, kSecondLight, 3 ) );
	EXPECT_TRUE( ColourNear( At( picture, kWidth / 2, 1 ), kFirstLight, kFirstLight * 0.6f, 0, 3 ) );
	EXPECT_LE( RowSpread( picture, kHeight / 2, kWidth / 2 - 48, kWidth / 2 + 48 ), 9 );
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

// The arena, drawn from inside each of its halls and the loft: closed rooms, so every pixel is
// some lit surface, and the views differ from one another.
class FoundryGL : public RefWorldWindow {
protected:
	void SetUp() override {
		RefWorldWindow::SetUp();
		if( !IsSkipped() )
			StartShippedMap( "maps/foundry.bsp" );
	}
};

TEST_F( FoundryGL, EveryRoomDrawsLitFromInside ) {
	struct Case {
		const char *name;
		vec3_t origin, forward;
	};
	const Case cases[] = {
		{ "smelter, towards the window", { 0, -280, 64 }, { 0, 1, 0.25f } },
		{ "furnace, towards its stairs", { -640, -200, 64 }, { -0.6f, 1, 0.1f } },
		{ "forge, towards the smelter", { 900, 0, 64 }, { -1, 0, 0 } },
		{ "yard, towards the teleporter", { 0, -480, 64 }, { 0, -1, -0.2f } },
		{ "loft, towards the window", { 0, 920, 256 }, { 0, -1, -0.3f } },
		{ "west stairs, going up", { -832, 340, 64 }, { 0, 1, 0.2f } },
	};
	std::vector<std::vector<RefPixel>> pictures;
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.name );
		vec3_t forward, left = { -c.forward[1], c.forward[0], 0 };
		VectorNormalize2( c.forward, forward );
		VectorNormalize( left );
		R_BeginFrame( 0, 1 );
		R_ClearScene();
		refdef_t rd = ViewFrom( c.origin, forward, left );
		R_RenderScene( &rd );
		pictures.push_back( ReadWindow() );
		R_EndFrame();
		SaveShot( pictures.back(), std::string( "foundry_" ) + std::to_string( pictures.size() ) );
		int lit = 0;
		for( const RefPixel &p : pictures.back() )
			lit += p.r + p.g + p.b > 30;
		EXPECT_GT( lit, (int)pictures.back().size() * 97 / 100 );
	}
	auto differing = []( const std::vector<RefPixel> &x, const std::vector<RefPixel> &y ) {
		int n = 0;
		for( size_t i = 0; i < x.size(); i++ )
			n += abs( x[i].r - y[i].r ) + abs( x[i].g - y[i].g ) + abs( x[i].b - y[i].b ) > 24;
		return n;
	};
	for( size_t a = 0; a < pictures.size(); a++ )
		for( size_t b = a + 1; b < pictures.size(); b++ )
			EXPECT_GT( differing( pictures[a], pictures[b] ), (int)pictures[a].size() / 10 ) << cases[a].name << " and " << cases[b].name;
	EXPECT_GT( c_brush_polys, 0 );
	EXPECT_EQ( GLError(), GL_NO_ERROR );
}

// A spectator who flies through a wall sees the map from outside: the void has no cluster, so
// what no wall covers is cleared, and what the frame drew there before (the heads-up display's
// text of the last frame, here a white picture) does not stay on screen.
TEST_F( FoundryGL, AViewFromTheVoidIsClearedWhereNoWallIs ) {
	shader_t *white = R_RegisterPic( "$whiteimage" );
	ASSERT_NE( white, nullptr );
	const float colour[4] = { 1, 1, 1, 1 };
	const vec3_t above = { 0, 0, 3000 }, up = { 0, 0, 1 }, left = { 0, 1, 0 };
	R_BeginFrame( 0, 1 );
	R_ClearScene();
	R_DrawStretchPic( 0, 0, kWidth, kHeight, 0, 0, 1, 1, colour, white );
	refdef_t rd = ViewFrom( above, up, left );
	R_RenderScene( &rd );
	const std::vector<RefPixel> picture = ReadWindow();
	R_EndFrame();
	int lit = 0;
	for( const RefPixel &p : picture )
		lit += p.r + p.g + p.b > 30;
	EXPECT_EQ( lit, 0 );
	EXPECT_EQ( GLError(), GL_NO_ERROR );
}

} // namespace
