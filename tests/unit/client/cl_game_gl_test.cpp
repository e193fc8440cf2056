// Our client game layer through the bridge, drawing the shipped map's west hall from a snapshot
// and a user command on Mesa's software GL, against the same view drawn directly.
#include "client/cl_input_local.h"
#include "support/client_game_driver.h"
#include "support/print_capture.h"
#include "support/ref_world_window_env.h"
#include "support/zip_writer.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

class ClientGameGL : public RefWorldWindow {
protected:
	void SetUp() override {
		RefWorldWindow::SetUp();
		if( IsSkipped() )
			return;
		PutGameFile( "cgame_x86_64.so",
			testsupport::ReadFileBytes( std::string( ARDVEX_STAGE_DIR ) + "/basezvr/cgame_x86_64.so" ) );
		StartShippedWorld();
		// the client game builds the current user command from the client's input
		CL_InitInput();
		driver_ = std::make_unique<testsupport::ClientGameDriver>( cms_, kWidth, kHeight );
	}
	void TearDown() override {
		driver_.reset();
		CL_ShutdownInput();
		RefWorldWindow::TearDown();
	}

	std::vector<RefPixel> RenderThroughTheBridge() {
		R_BeginFrame( 0, 1 );
		driver_->RenderView( 1000 );
		numEntities_ = r_numEntities;
		std::vector<RefPixel> picture = ReadWindow();
		R_EndFrame();
		return picture;
	}

	// The same eye, looking north, with the door where the snapshot has it.
	std::vector<RefPixel> RenderDirectly() {
		const vec3_t origin = { -300, -200, 64 }, forward = { 0, 1, 0 }, left = { -1, 0, 0 };
		refdef_t rd = ViewFrom( origin, forward, left );
		rd.time = 1000;
		rd.areabits = const_cast<uint8_t *>( driver_->AreaBits() );
		entity_t door = {};
		door.rtype = ENTKIND_MODEL;
		door.model = R_RegisterModel( "*1" );
		Matrix_Identity( (vec_t *)door.axis );
		door.scale = 1.0f;
		door.shaderRGBA[0] = door.shaderRGBA[1] = door.shaderRGBA[2] = door.shaderRGBA[3] = 255;
		R_BeginFrame( 0, 1 );
		R_ClearScene();
		R_AddEntityToScene( &door );
		R_RenderScene( &rd );
		std::vector<RefPixel> picture = ReadWindow();
		R_EndFrame();
		return picture;
	}

	std::unique_ptr<testsupport::ClientGameDriver> driver_;
	int numEntities_ = 0;
};

TEST_F( ClientGameGL, OurLayerDrawsThePlayersViewOfTheHall ) {
	ASSERT_GT( CM_NumInlineModels( cms_ ), 1 ) << "the hall has its door";
	driver_->SetWorldModel( "maps/halls.bsp" );
	driver_->SetModel( 1, "*1" );
	R_BeginRegistration();
	ASSERT_TRUE( driver_->LoadModule() );
	R_EndRegistration();

	// standing in the west hall, eye at 40 + 24, turned 90 degrees by the server's delta: north
	testsupport::DriverPlayer player = { { -300, -200, 40 }, 24, 90, 1, { 0, 16384, 0 } };
	driver_->AddGameCommand( "pr \"to everyone\"", true, 0 );
	driver_->AddGameCommand( "pr \"to slot 3\"", false, 3 );
	driver_->AddGameCommand( "cp \"to us\"", false, 0 );
	PrintCapture capture;
	ASSERT_TRUE( driver_->NewSnapshot( 1000, player, { { 1, 1, { 0, 0, 0 } }, { 5, 1, { 0, 0, 0 } } } ) );
	EXPECT_EQ( capture.Text(), "to everyone" ) << "the print to everyone; the one to slot 3 is not ours, the centre print is drawn";
	const std::vector<RefPixel> drawn = RenderThroughTheBridge();
	EXPECT_EQ( numEntities_, 2 ) << "the world and the door; the viewer's own entity is left out";

	const std::vector<RefPixel> reference = RenderDirectly();
	ASSERT_EQ( drawn.size(), reference.size() );
	int differing = 0, lit = 0;
	for( size_t i = 0; i < drawn.size(); i++ ) {
		const RefPixel a = drawn[i], b = reference[i];
		differing += abs( a.r - b.r ) > 3 || abs( a.g - b.g ) > 3 || abs( a.b - b.b ) > 3;
		lit += a.r + a.g + a.b > 30;
	}
	EXPECT_LT( differing, (int)drawn.size() / 200 ) << "within half a percent of the reference";
	EXPECT_GT( lit, (int)drawn.size() * 99 / 100 ) << "a closed room: every pixel is some lit surface";
}

}  // namespace
