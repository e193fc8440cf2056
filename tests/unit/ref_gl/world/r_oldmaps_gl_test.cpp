// One room written in the three map families and seen from one place on Mesa under Xvfb: the
// older loaders' faces, lightmaps and meshes draw the same picture as the main family's.
#include "ref_gl/scene/r_scene.h"
#include "support/image_writer.h"
#include "support/map_writer.h"
#include "support/ref_window_env.h"

#include <vector>

namespace {

using namespace mapwriter;

class OldMapsGL : public RefWindow {
protected:
	void SetUp() override {
		RefWindow::SetUp();
		if( IsSkipped() )
			return;
		// One flat colour per kind of surface, the same images for every family (the version-29
		// textures are named without their folder).
		const struct { const char *name; uint8_t rgb[3]; } images[] = {
			{ "textures/test/floor.tga", { 200, 60, 40 } },
			{ "textures/test/wall.tga", { 60, 200, 80 } },
			{ "textures/test/ceiling.tga", { 50, 70, 220 } },
			{ "textures/floor.tga", { 200, 60, 40 } },
			{ "textures/wall.tga", { 60, 200, 80 } },
			{ "textures/ceiling.tga", { 50, 70, 220 } },
		};
		for( const auto &im : images ) {
			testsupport::TgaPicture tga;
			tga.width = tga.height = 8;
			for( int i = 0; i < 64; i++ )
				tga.pixels.insert( tga.pixels.end(), im.rgb, im.rgb + 3 );
			PutGameFile( im.name, testsupport::AsString( testsupport::WriteTga( tga ) ) );
		}
	}

	// The room with its pool and dividers, every cluster seeing every other, in three textures.
	static MapSpec Room() {
		MapSpec m = RoomMap();
		m.shaders = { { "textures/test/floor", 0, 1 }, { "textures/test/wall", 0, 1 }, { "textures/test/ceiling", 0, 1 } };
		m.brushes.erase( m.brushes.begin() + 9 );  // the area portal: the version-29 family has none
		for( Brush &b : m.brushes )
			b.shader = 1;
		m.brushes[0].shader = 0;
		m.brushes[1].shader = 2;
		m.visSameAreaOnly = false;
		m.drawable = true;
		m.lightmaps = 1;
		m.lightmapLevel = 160;
		m.withBrushFaces = true;
		return m;
	}

	// The picture from the west hall looking east through the doorway, slightly down.
	std::vector<RefPixel> Picture( const std::vector<uint8_t> &map, const char *name ) {
		PutGameFile( name, std::string( map.begin(), map.end() ) );
		R_BeginRegistration();
		R_RegisterWorldModel( name, nullptr );
		R_EndRegistration();
		EXPECT_NE( r_worldmodel, nullptr ) << name;
		R_BeginFrame( 0, 1 );
		R_ClearScene();
		refdef_t rd{};
		rd.width = kWidth;
		rd.height = kHeight;
		rd.fov_x = 90;
		rd.fov_y = 73.74f;
		VectorSet( rd.vieworg, -400, 40, 96 );
		vec3_t angles = { 10, -10, 0 };
		mat3_t axis;
		AnglesToAxis( angles, axis );
		memcpy( rd.viewaxis, axis, sizeof( axis ) );
		R_RenderScene( &rd );
		std::vector<RefPixel> picture;
		for( int y = 0; y < kHeight; y += 2 )
			for( int x = 0; x < kWidth; x += 2 )
				picture.push_back( ReadPixel( x, y ) );
		R_EndFrame();
		return picture;
	}

	// The share of pixels that differ by more than the tolerance on any channel.
	static float Differing( const std::vector<RefPixel> &a, const std::vector<RefPixel> &b, int tolerance ) {
		int n = 0;
		for( size_t i = 0; i < a.size(); i++ )
			if( abs( a[i].r - b[i].r ) > tolerance || abs( a[i].g - b[i].g ) > tolerance || abs( a[i].b - b[i].b ) > tolerance )
				n++;
		return (float)n / a.size();
	}
};

TEST_F( OldMapsGL, TheRoomLooksAlikeInEveryFamily ) {
	ASSERT_EQ( StartVideo(), 0 );
	const std::vector<RefPixel> main = Picture( WriteMap( Room() ), "maps/room46.bsp" );
	const std::vector<RefPixel> q2 = Picture( WriteQ2Map( Room() ), "maps/room38.bsp" );
	const std::vector<RefPixel> q1 = Picture( WriteQ1Map( Room() ), "maps/room29.bsp" );
	// The picture shows all three surfaces: it is not one flat colour.
	int floor = 0, wall = 0, ceiling = 0;
	for( const RefPixel &p : main ) {
		floor += p.r > p.g && p.r > p.b;
		wall += p.g > p.r && p.g > p.b;
		ceiling += p.b > p.r && p.b > p.g;
	}
	EXPECT_GT( floor, (int)main.size() / 20 );
	EXPECT_GT( wall, (int)main.size() / 20 );
	EXPECT_GT( ceiling, (int)main.size() / 20 );
	// Edges may fall a pixel apart where the older faces are cut by the tree.
	EXPECT_LT( Differing( main, q2, 12 ), 0.02f );
	EXPECT_LT( Differing( main, q1, 12 ), 0.02f );
	EXPECT_EQ( GLError(), (GLenum)GL_NO_ERROR );
}

} // namespace
