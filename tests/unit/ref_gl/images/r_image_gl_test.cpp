// Images uploaded to a real driver under Xvfb: the sizes and mip levels GL reports, and the
// pixels of a level read back from the texture.
#include "support/image_writer.h"
#include "support/ref_window_env.h"

namespace {

// Uploads a picture whose sides are not powers of two and asks the driver what it holds. The two
// query functions are fetched by name through these pointer types once video has started, and they
// read the texture that GL_Bind has made current.
typedef void( APIENTRY *GetTexLevelParameteriv_t )( GLenum, GLint, GLenum, GLint * );
typedef void( APIENTRY *GetTexImage_t )( GLenum, GLint, GLenum, GLenum, void * );

class RefImageGL : public RefWindow {};

TEST_F( RefImageGL, TheDriverHoldsEveryLevelAtThePowerOfTwoSize ) {
	ASSERT_EQ( StartVideo(), 0 );
	testsupport::TgaPicture p;
	p.width = 300;
	p.height = 200;
	p.topDown = true;
	// One flat colour survives scaling and averaging unchanged, so even the last level has known
	// bytes.
	for( int i = 0; i < 300 * 200; i++ )
		p.pixels.insert( p.pixels.end(), { 40, 80, 160 } );
	PutGameFile( "textures/big.tga", testsupport::AsString( testsupport::WriteTga( p ) ) );
	image_t *image = R_FindImage( "textures/big", nullptr, 0, 0 );
	ASSERT_NE( image, nullptr );
	EXPECT_EQ( GLError(), (GLenum)GL_NO_ERROR );

	auto getLevel = (GetTexLevelParameteriv_t)qglGetProcAddress( "glGetTexLevelParameteriv" );
	auto getImage = (GetTexImage_t)qglGetProcAddress( "glGetTexImage" );
	ASSERT_TRUE( getLevel && getImage );
	GL_Bind( 0, image );
	// Sides round up, 300 to 512 and 200 to 256, then halve at each level but stop at 1: level 9
	// is 512 / 512 = 1 wide and still 1 high.
	const int expected[][3] = { { 0, 512, 256 }, { 1, 256, 128 }, { 8, 2, 1 }, { 9, 1, 1 } };
	for( const auto &e : expected ) {
		GLint w = 0, h = 0;
		getLevel( GL_TEXTURE_2D, e[0], GL_TEXTURE_WIDTH, &w );
		getLevel( GL_TEXTURE_2D, e[0], GL_TEXTURE_HEIGHT, &h );
		EXPECT_EQ( w, e[1] ) << "level " << e[0];
		EXPECT_EQ( h, e[2] ) << "level " << e[0];
	}
	uint8_t texel[3] = {};
	getImage( GL_TEXTURE_2D, 9, GL_RGB, GL_UNSIGNED_BYTE, texel );
	EXPECT_EQ( texel[0], 40 ) << "the file's red, not its stored blue";
	EXPECT_EQ( texel[2], 160 );
	EXPECT_EQ( GLError(), (GLenum)GL_NO_ERROR );
}

}  // namespace
