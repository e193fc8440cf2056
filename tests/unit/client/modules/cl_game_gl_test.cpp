// Our client game layer through the bridge, drawing the shipped map's west hall from a snapshot
// and a user command on Mesa's software GL, against the same view drawn directly; and a known view
// of another player and the heads-up display against its reference picture.
#include "client/input/cl_input.h"
#include "client/screen/cl_screen.h"
#include "support/client_game_driver.h"
#include "support/client_game_scene.h"
#include "support/image_reader.h"
#include "support/print_capture.h"
#include "support/ref_world_window_env.h"
#include "support/shipped_data.h"
#include "support/shipped_fonts.h"
#include "support/zip_writer.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

// The renderer's 2D mode switch: leaving the mode draws the pictures still batched.
void R_Set2DMode( bool enable );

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

// With every shipped model, picture and font in the game folder, so the layer draws players and
// its heads-up display.
class ClientGameMediaGL : public ClientGameGL {
protected:
	void SetUp() override {
		RefWorldWindow::SetUp();
		if( IsSkipped() )
			return;
		PutShippedModelsAndPictures();
		for( const testsupport::ShippedFont &f : testsupport::kShippedFonts )
			for( const char *ext : { ".tga", ".afd" } ) {
				const std::string name = std::string( "fonts/" ) + f.name + ext;
				PutGameFile( name, ShippedFile( name.c_str() ) );
			}
		PutGameFile( "cgame_x86_64.so",
			testsupport::ReadFileBytes( std::string( ARDVEX_STAGE_DIR ) + "/basezvr/cgame_x86_64.so" ) );
		StartShippedWorld();
		SCR_InitFonts();
		CL_InitInput();
		started_ = true;
		driver_ = std::make_unique<testsupport::ClientGameDriver>( cms_, kWidth, kHeight );
	}
	void TearDown() override {
		driver_.reset();
		if( started_ ) {
			CL_ShutdownInput();
			SCR_ShutdownFonts();
		}
		RefWorldWindow::TearDown();
	}
	bool started_ = false;

	// The frame with the 2D pictures drawn, read before the swap.
	std::vector<RefPixel> Frame( unsigned int serverTime ) {
		R_BeginFrame( 0, 1 );
		driver_->RenderView( serverTime );
		R_Set2DMode( false );
		std::vector<RefPixel> picture = ReadWindow();
		R_EndFrame();
		return picture;
	}

	static std::string ReferencePath( const char *name ) {
		return std::string( ARDVEX_SOURCE_DIR ) + "/tests/fixtures/references/" + name + ".png";
	}
	// The committed reference picture, RGB rows as the window reads them; empty when missing.
	static std::vector<RefPixel> ReadReference( const char *name ) {
		int width = 0, height = 0;
		testsupport::Bytes rgb;
		if( !testsupport::ReadPngRgb( ReferencePath( name ), &width, &height, &rgb ) || width != kWidth ||
			height != kHeight )
			return {};
		std::vector<RefPixel> picture;
		for( size_t i = 0; i + 2 < rgb.size(); i += 3 )
			picture.push_back( { rgb[i], rgb[i + 1], rgb[i + 2], 255 } );
		return picture;
	}
	// Blocks of 4 x 4 pixels whose mean colour is off by more than 16 in a channel: small shifts of
	// edges and rounding of the software driver do not count, a missing or moved shape does.
	static int DifferingBlocks( const std::vector<RefPixel> &a, const std::vector<RefPixel> &b ) {
		int differing = 0;
		for( int by = 0; by < kHeight; by += 4 )
			for( int bx = 0; bx < kWidth; bx += 4 ) {
				int sum[2][3] = {};
				for( int y = by; y < by + 4; y++ )
					for( int x = bx; x < bx + 4; x++ ) {
						const RefPixel &p = a[y * kWidth + x], &q = b[y * kWidth + x];
						sum[0][0] += p.r, sum[0][1] += p.g, sum[0][2] += p.b;
						sum[1][0] += q.r, sum[1][1] += q.g, sum[1][2] += q.b;
					}
				bool off = false;
				for( int c = 0; c < 3; c++ )
					off |= abs( sum[0][c] - sum[1][c] ) > 16 * 16;
				differing += off;
			}
		return differing;
	}
};

TEST_F( ClientGameGL, OurLayerDrawsThePlayersViewOfTheHall ) {
	ASSERT_GT( CM_NumInlineModels( cms_ ), 1 ) << "the hall has its door";
	driver_->SetWorldModel( "maps/halls.bsp" );
	driver_->SetModel( 1, "*1" );
	R_BeginRegistration();
	ASSERT_TRUE( driver_->LoadModule() );
	R_EndRegistration();

	// standing in the west hall, eye at 40 + 24, turned 90 degrees by the server's delta: north
	testsupport::DriverPlayer player = { { -300, -200, 40 }, 24, 90, 1, { 0, 16384, 0 }, {}, {} };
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

// A known view: the west hall looking north, another player with his rocket launcher in front,
// and the heads-up display of an armed player. ARDVEX_WRITE_REFERENCE=1 writes the reference
// picture anew (look at it before committing it).
TEST_F( ClientGameMediaGL, AnotherPlayerAndTheHudDrawAsTheReferenceShows ) {
	driver_->SetWorldModel( "maps/halls.bsp" );
	testsupport::SetPlayerMedia( *driver_, 2, 1 );
	R_BeginRegistration();
	ASSERT_TRUE( driver_->LoadModule() );
	R_EndRegistration();

	const float eye[3] = { -300, -200, 24 }, there[3] = { -300, -110, 24 };
	const testsupport::DriverPlayer viewer = testsupport::ArmedViewer( eye, 90 );
	ASSERT_TRUE( driver_->NewSnapshot( 1000, viewer, {} ) );
	const std::vector<RefPixel> empty = Frame( 1000 );
	ASSERT_TRUE( driver_->NewSnapshot( 1000, viewer, { testsupport::StandingPlayer( 2, 2, 1, there, -90 ) } ) );
	const std::vector<RefPixel> drawn = Frame( 1000 );
	SaveShot( drawn, "cgame_player_hud" );

	// the player stands as a figure in the middle of the view, taller than wide
	int x0 = kWidth, x1 = -1, y0 = kHeight, y1 = -1, changed = 0;
	for( int y = 0; y < kHeight; y++ )
		for( int x = kWidth / 4; x < kWidth * 3 / 4; x++ ) {
			const RefPixel a = empty[y * kWidth + x], b = drawn[y * kWidth + x];
			if( abs( a.r - b.r ) + abs( a.g - b.g ) + abs( a.b - b.b ) < 24 )
				continue;
			changed++;
			x0 = std::min( x0, x ), x1 = std::max( x1, x ), y0 = std::min( y0, y ), y1 = std::max( y1, y );
		}
	ASSERT_GT( changed, 300 ) << "the other player is drawn";
	EXPECT_GT( y1 - y0, x1 - x0 ) << "as a figure";

	if( getenv( "ARDVEX_WRITE_REFERENCE" ) ) {
		testsupport::PngPicture png;
		png.width = kWidth;
		png.height = kHeight;
		for( const RefPixel &p : drawn )
			png.pixels.insert( png.pixels.end(), { (uint8_t)p.r, (uint8_t)p.g, (uint8_t)p.b } );
		const testsupport::Bytes bytes = testsupport::WritePng( png );
		std::ofstream( ReferencePath( "cl_game_player_hud" ), std::ios::binary )
			.write( (const char *)bytes.data(), (std::streamsize)bytes.size() );
		GTEST_SKIP() << "wrote " << ReferencePath( "cl_game_player_hud" );
	}
	const std::vector<RefPixel> reference = ReadReference( "cl_game_player_hud" );
	ASSERT_EQ( reference.size(), drawn.size() ) << "the reference picture " << ReferencePath( "cl_game_player_hud" );
	const int blocks = ( kWidth / 4 ) * ( kHeight / 4 );
	EXPECT_LT( DifferingBlocks( drawn, reference ), blocks / 100 ) << "within one block in a hundred of the reference";
	EXPECT_GT( DifferingBlocks( empty, reference ), blocks / 100 ) << "and the reference is not the empty view";
}

}  // namespace
