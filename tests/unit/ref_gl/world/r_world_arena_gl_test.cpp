// The benchmark arena drawn along its path on a software driver: every picture stays within a
// small tolerance of the reference drawn by the renderer before its speed work, so that a faster
// way of drawing never changes what is drawn. With ARDVEX_ARENA_REFERENCES naming a folder the
// test writes the pictures there instead (that is how tests/fixtures/arena/ was made).
#include "support/image_reader.h"
#include "support/image_writer.h"
#include "support/ref_arena_env.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kPathViews = 96, kEvery = 8;
// A pixel differs when a channel is more than this far from the reference...
constexpr int kChannelTolerance = 6;
// ...and a picture may have this many per ten thousand of such pixels.
constexpr int kDifferingPerTenThousand = 20;

class RefArenaGL : public RefArenaWindow {
protected:
	void SetUp() override {
		RefArenaWindow::SetUp();
		if( !IsSkipped() )
			StartArena( kWidth, kHeight );
	}

	// The frame being drawn, RGB, top row first.
	static testsupport::Bytes ReadFrame() {
		testsupport::Bytes bottomUp( (size_t)kWidth * kHeight * 3 ), rows( bottomUp.size() );
		qglReadBuffer( GL_BACK );
		qglPixelStorei( GL_PACK_ALIGNMENT, 1 );
		qglReadPixels( 0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data() );
		for( int y = 0; y < kHeight; y++ )
			memcpy( &rows[(size_t)y * kWidth * 3], &bottomUp[(size_t)( kHeight - 1 - y ) * kWidth * 3], (size_t)kWidth * 3 );
		return rows;
	}

	static std::string ReferenceName( int view ) {
		char name[32];
		snprintf( name, sizeof( name ), "view_%02d.png", view );
		return name;
	}
};

TEST_F( RefArenaGL, ThePathDrawsItsReferencePictures ) {
	const char *out = getenv( "ARDVEX_ARENA_REFERENCES" );
	const std::vector<testsupport::ArenaView> path = testsupport::ArenaPath( kPathViews );
	for( int v = 0; v < kPathViews; v += kEvery ) {
		SCOPED_TRACE( ::testing::Message() << "view " << v );
		DrawScene( ArenaRefdef( path[(size_t)v], v, kWidth, kHeight ), true );
		const testsupport::Bytes picture = ReadFrame();
		R_EndFrame();
		EXPECT_EQ( GLError(), GL_NO_ERROR );
		if( out ) {
			testsupport::PngPicture png;
			png.width = kWidth;
			png.height = kHeight;
			png.pixels = picture;
			const testsupport::Bytes file = testsupport::WritePng( png );
			FILE *f = fopen( ( std::string( out ) + "/" + ReferenceName( v ) ).c_str(), "wb" );
			ASSERT_NE( f, nullptr );
			fwrite( file.data(), 1, file.size(), f );
			fclose( f );
			continue;
		}
		int w = 0, h = 0;
		testsupport::Bytes reference;
		ASSERT_TRUE( testsupport::ReadPngRgb( std::string( ARDVEX_SOURCE_DIR "/tests/fixtures/arena/" ) + ReferenceName( v ),
			&w, &h, &reference ) );
		ASSERT_EQ( w, kWidth );
		ASSERT_EQ( h, kHeight );
		int differing = 0;
		for( size_t p = 0; p < picture.size(); p += 3 ) {
			bool differs = false;
			for( int c = 0; c < 3; c++ )
				differs = differs || abs( picture[p + c] - reference[p + c] ) > kChannelTolerance;
			differing += differs;
		}
		EXPECT_LE( differing, kWidth * kHeight * kDifferingPerTenThousand / 10000 );
	}
}

} // namespace
