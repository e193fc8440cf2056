// Flare surfaces of the world drawn as camera-facing quads: on screen only, faded by the angle
// to the view and placed by a brush model's transform.
#include "ref_gl/models/r_model.h"
#include "support/ref_scene_env.h"

namespace {

class RefFlare : public RefScene {
protected:
	void SetUp() override {
		RefScene::SetUp();
		surf_ = surface_t{};
		surf_.facetype = FACETYPE_FLARE;
		world_ = brushmodel_t{};
		world_.surfaces = &surf_;
		world_.numsurfaces = 1;
		savedWorld_ = r_worldbrushmodel;
		savedModel_ = r_worldmodel;
		r_worldbrushmodel = &world_;
		r_worldmodel = &model_;
		ri.currentmodel = r_worldmodel;
		SetUpView( View() );  // no walk of the stand-in world: only the view matters
		shader_ = Shader( "flares/test", "{\n{\nmap $whiteimage\nrgbgen vertex\n}\n}" );
		ASSERT_NE( shader_, nullptr );
	}
	void TearDown() override {
		r_worldbrushmodel = savedWorld_;
		r_worldmodel = savedModel_;
		RefScene::TearDown();
	}

	// Pushes the flare at origin with colour (r, g, b); the pushes it made.
	const std::vector<fakebackend::Push> &PushAt( float x, float y, float z, float r = 1, float g = 0.5f, float b = 0 ) {
		VectorSet( surf_.mins, x, y, z );
		VectorSet( surf_.maxs, r, g, b );
		fakebackend::Reset();
		meshbuffer_t mb{};
		mb.infokey = 1;
		mb.shaderkey = (unsigned)( shader_ - r_shaders );
		R_PushFlareSurf( &mb );
		return fakebackend::Pushes();
	}

	surface_t surf_;
	brushmodel_t world_;
	model_t model_{};
	brushmodel_t *savedWorld_ = nullptr;
	model_t *savedModel_ = nullptr;
	shader_t *shader_ = nullptr;
};

TEST_F( RefFlare, OnScreenFlaresArePushedFadedByTheirAngle ) {
	Cvar_ForceSet( "r_flaresize", "10" );
	Cvar_ForceSet( "r_flarefade", "3" );
	const auto &ahead = PushAt( 100, 0, 0 );
	ASSERT_EQ( ahead.size(), 1u );
	EXPECT_EQ( ahead[0].numVerts, 4 );
	EXPECT_TRUE( ahead[0].features & MF_TRIFAN );
	// straight ahead: f = 255 / 3 = 85; colour (85, 42, 0) and opaque
	EXPECT_EQ( ahead[0].color[0], 85 );
	EXPECT_EQ( ahead[0].color[1], 42 );
	EXPECT_EQ( ahead[0].color[2], 0 );
	EXPECT_EQ( ahead[0].color[3], 255 );
	// the quad lies around the origin, r_flaresize from it along the view's left and up
	EXPECT_FLOAT_EQ( ahead[0].xyz[0], 100 );
	EXPECT_FLOAT_EQ( ahead[0].xyz[1] * ahead[0].xyz[1] + ahead[0].xyz[2] * ahead[0].xyz[2], 200 );

	// 45 degrees off the view axis: (cos 45)^2 halves the fade
	const auto &side = PushAt( 100, 40, 40 );
	ASSERT_EQ( side.size(), 1u );
	EXPECT_NEAR( side[0].color[0], 85 * 100.0 * 100 / ( 100 * 100 + 2 * 40 * 40 ), 1.0 );

	Cvar_ForceSet( "r_flarefade", "0.5" );
	EXPECT_EQ( PushAt( 100, 0, 0, 2, 0, 0 )[0].color[0], 255 ) << "clamped to a byte";
	Cvar_ForceSet( "r_flarefade", "3" );
	Cvar_ForceSet( "r_flaresize", "40" );
}

TEST_F( RefFlare, FlaresOffScreenOrBehindAreNotPushed ) {
	EXPECT_TRUE( PushAt( 100, 150, 0 ).empty() ) << "left of the view";
	EXPECT_TRUE( PushAt( 100, 0, -150 ).empty() ) << "below the view";

	meshbuffer_t bad{};
	bad.infokey = 2;  // past the world's surfaces
	fakebackend::Reset();
	R_PushFlareSurf( &bad );
	EXPECT_TRUE( fakebackend::Pushes().empty() );
}

TEST_F( RefFlare, ABrushModelMovesItsFlares ) {
	entity_t e{};
	Matrix_Identity( &e.axis[0][0] );
	VectorSet( e.origin, 0, 0, 200 );  // lifts the flare off the top of the screen
	model_t inline_{};
	ri.currententity = &e;
	ri.currentmodel = &inline_;
	EXPECT_TRUE( PushAt( 100, 0, 0 ).empty() );
	VectorSet( e.origin, 0, 0, -10 );
	const auto &moved = PushAt( 100, 0, 10 );
	ASSERT_EQ( moved.size(), 1u );
	float z = 0;
	for( int v = 0; v < 4; v++ )
		z += moved[0].xyz[v * 3 + 2];
	EXPECT_NEAR( z / 4, 0, 1e-4 ) << "the quad is centred on the moved origin";
	ri.currententity = r_worldent;
}

} // namespace
