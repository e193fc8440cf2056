// The image registry over the recording GL and a temporary game folder: name cleaning, sharing
// by flags, the file search order, cube maps, the full table and freeing by registration.
#include "support/image_writer.h"
#include "support/print_capture.h"
#include "support/ref_fake_env.h"

namespace {

using testsupport::Bytes;

// Images are looked up in a temporary game folder that each test fills with small files. A
// returned pointer identifies a registry entry, so equal pointers mean that an image was shared
// and not loaded again.
class RefImages : public RefFakeGL {
protected:
	void SetUp() override {
		RefFakeGL::SetUp();
		StartFileSystem();
		StartFull();
	}
	// A w x h true-colour TGA whose every pixel is (r, g, b).
	void PutTga( const std::string &name, int w, int h, uint8_t r = 1, uint8_t g = 2, uint8_t b = 3 ) {
		// The pixels are three bytes each, and a single colour keeps the files independent of row
		// order.
		testsupport::TgaPicture p;
		p.width = w;
		p.height = h;
		p.topDown = true;
		for( int i = 0; i < w * h; i++ )
			p.pixels.insert( p.pixels.end(), { r, g, b } );
		PutGameFile( name, testsupport::AsString( testsupport::WriteTga( p ) ) );
	}
};

TEST_F( RefImages, CleansNamesIntoOneKey ) {
	PutTga( "textures/wall.tga", 4, 4 );
	// The name is stored without its extension, which goes into a field of its own and tells which
	// file was found.
	image_t *image = R_FindImage( "textures/wall", nullptr, 0, 0 );
	ASSERT_NE( image, nullptr );
	EXPECT_STREQ( image->name, "textures/wall" );
	EXPECT_STREQ( image->extension, ".tga" );
	// These differ from the stored name in case, a leading slash, backslashes and extension. Even
	// .jpg finds the loaded .tga, because the extension is cut off before the lookup.
	for( const char *name : { "textures/Wall.TGA", "/textures/wall", "\\textures\\wall.jpg", "TEXTURES/WALL" } )
		EXPECT_EQ( R_FindImage( name, nullptr, 0, 0 ), image ) << name;

	PutTga( "a.tga", 2, 2 );
	// The length is measured with the extension still in place: "a.tga" has 5 characters, while
	// "abcd" below has 4 and is refused although its file exists.
	image_t *a = R_FindImage( "a.tga", nullptr, 0, 0 );
	ASSERT_NE( a, nullptr ) << "cleaned length 5 is long enough";
	EXPECT_STREQ( a->name, "a" );
	PutTga( "abcd.tga", 2, 2 );
	EXPECT_EQ( R_FindImage( "abcd", nullptr, 0, 0 ), nullptr ) << "4 characters are too short";

	PutTga( "maps/dm.2/wall.tga", 2, 2 );
	image_t *inFolder = R_FindImage( "maps/dm.2/wall", nullptr, 0, 0 );
	ASSERT_NE( inFolder, nullptr );
	EXPECT_STREQ( inFolder->name, "maps/dm.2/wall" ) << "a dot before the last slash is no extension";

	PutTga( "textures/wall_norm.tga", 2, 2 );
	// The suffix goes on after the extension is cut and is put in lower case like the rest:
	// "textures/wall.tga" with "_NORM" becomes "textures/wall_norm".
	image_t *suffixed = R_FindImage( "textures/wall.tga", "_NORM", 0, 0 );
	ASSERT_NE( suffixed, nullptr );
	EXPECT_STREQ( suffixed->name, "textures/wall_norm" );
}

TEST_F( RefImages, NamesThatAreNoRelativePathsAreMissing ) {
	// The file exists, so names such as "x/../x/wall" or "x//wall" would find it if they were
	// resolved as paths. A null result therefore comes from the name.
	PutTga( "x/wall.tga", 2, 2 );
	for( const char *name : { "../basezvr/x/wall", "x/../x/wall", "//x/wall", "http://host/x/wall.tga", "x//wall" } )
		EXPECT_EQ( R_FindImage( name, nullptr, 0, 0 ), nullptr ) << name;
	EXPECT_EQ( R_FindImage( "", nullptr, 0, 0 ), nullptr );
	EXPECT_EQ( R_FindImage( nullptr, nullptr, 0, 0 ), nullptr );
}

TEST_F( RefImages, SharesAnImageWithEveryRequestedFlag ) {
	PutTga( "textures/stone.tga", 4, 4 );
	// An existing image serves a request when it has at least the flags asked for. Asking for more
	// makes a second entry under the same name, as the brick texture shows.
	image_t *both = R_FindImage( "textures/stone", nullptr, IT_CLAMP | IT_NOMIPMAP, 0 );
	ASSERT_NE( both, nullptr );
	EXPECT_EQ( R_FindImage( "textures/stone", nullptr, IT_CLAMP, 0 ), both ) << "a superset serves";

	PutTga( "textures/brick.tga", 4, 4 );
	image_t *clamp = R_FindImage( "textures/brick", nullptr, IT_CLAMP, 0 );
	image_t *more = R_FindImage( "textures/brick", nullptr, IT_CLAMP | IT_NOMIPMAP, 0 );
	ASSERT_NE( more, nullptr );
	EXPECT_NE( more, clamp ) << "a subset does not";
	EXPECT_STREQ( more->name, clamp->name );

	// For height maps the bump value is part of the match as well: 2 and 4 make two images, and
	// asking for 2 again returns the first.
	image_t *bump2 = R_FindImage( "textures/brick", nullptr, IT_HEIGHTMAP, 2 );
	image_t *bump4 = R_FindImage( "textures/brick", nullptr, IT_HEIGHTMAP, 4 );
	ASSERT_NE( bump2, nullptr );
	EXPECT_NE( bump2, bump4 );
	EXPECT_EQ( R_FindImage( "textures/brick", nullptr, IT_HEIGHTMAP, 2 ), bump2 );
	EXPECT_EQ( bump2->samples, 4 ) << "a normal map";
	// The TGA was read blue first, but the normal map made from it is red first, so the flag must
	// be gone.
	EXPECT_FALSE( bump2->flags & IT_BGRA );
}

TEST_F( RefImages, PrefersJpegToTgaInOneFolder ) {
	PutTga( "textures/both.tga", 4, 4 );
	Bytes rgb;
	for( int i = 0; i < 64; i++ )
		rgb.insert( rgb.end(), { 9, 9, 9 } );
	PutGameFile( "textures/both.jpg", testsupport::AsString( testsupport::WriteJpeg( 8, 8, 3, rgb ) ) );
	// Asking for .tga by name makes no difference, since the extension is dropped before the
	// search. The width of 8 confirms that the JPEG was read and not the 4 x 4 TGA.
	image_t *image = R_FindImage( "textures/both.tga", nullptr, 0, 0 );
	ASSERT_NE( image, nullptr );
	EXPECT_STREQ( image->extension, ".jpg" );
	EXPECT_EQ( image->width, 8 );
}

TEST_F( RefImages, BadFilesCountAsMissing ) {
	// Thirty bytes are enough for the 18-byte header, whose type byte is then 7, a type the reader
	// refuses.
	PutGameFile( "textures/bad.tga", std::string( 30, '\x07' ) );
	EXPECT_EQ( R_FindImage( "textures/bad", nullptr, 0, 0 ), nullptr );
	// The signature is right but no chunk follows it.
	PutGameFile( "textures/cut.png", "\x89PNG\r\n\x1a\n" );
	EXPECT_EQ( R_FindImage( "textures/cut", nullptr, 0, 0 ), nullptr );
}

TEST_F( RefImages, FindsCubeMapsThroughTheSecondSetOfFaceNames ) {
	static const char *const sides[] = { "rt", "lf", "bk", "ft", "up", "dn" };
	for( const char *s : sides )
		PutTga( std::string( "env/sky_" ) + s + ".tga", 8, 8 );
	// Drops the calls made while starting up, so that the uploads counted below belong to this
	// cube map.
	fakegl::ClearCalls();
	image_t *sky = R_FindImage( "env/sky", nullptr, IT_CUBEMAP, 0 );
	ASSERT_NE( sky, nullptr );
	EXPECT_STREQ( sky->name, "env/sky" );
	EXPECT_STREQ( sky->extension, ".tga" );
	size_t faceUploads = 0;
	// The six face targets are consecutive numbers. Counting level 0 alone gives one upload per
	// face, whatever number of mip levels follows.
	for( const auto &c : fakegl::CallsOf( "glTexImage2D" ) )
		faceUploads += c.args[1] == 0 && c.args[0] >= GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB &&
			c.args[0] < GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB + 6;
	EXPECT_EQ( faceUploads, 6u );

	// The first face is square and the second is 8 x 4, which is enough to refuse the whole cube
	// map. The message names the face at fault.
	PutTga( "env/odd_px.tga", 8, 8 );
	PutTga( "env/odd_nx.tga", 8, 4 );
	PrintCapture capture;
	EXPECT_EQ( R_FindImage( "env/odd", nullptr, IT_CUBEMAP, 0 ), nullptr );
	EXPECT_NE( capture.Text().find( "Not square cubemap image env/odd_nx.tga\n" ), std::string::npos );
}

TEST_F( RefImages, ConvertsCubeFacesToOneLayout ) {
	static const char *const sides[] = { "px", "nx", "py", "ny", "pz", "nz" };
	for( int i = 0; i < 6; i++ ) {
		// The third face is a JPEG, with three channels and red first. The other five are 32-bit
		// TGA files, read blue first with alpha.
		if( i == 2 ) {
			Bytes rgb;
			for( int p = 0; p < 64; p++ )
				rgb.insert( rgb.end(), { 200, 100, 50 } );
			PutGameFile( "env/mix_py.jpg", testsupport::AsString( testsupport::WriteJpeg( 8, 8, 3, rgb ) ) );
			continue;
		}
		testsupport::TgaPicture p;
		p.width = p.height = 8;
		p.bits = 32;
		for( int t = 0; t < 64; t++ )
			p.pixels.insert( p.pixels.end(), { 10, 20, 30, 40 } );
		PutGameFile( std::string( "env/mix_" ) + sides[i] + ".tga", testsupport::AsString( testsupport::WriteTga( p ) ) );
	}
	fakegl::ClearCalls();
	image_t *mixed = R_FindImage( "env/mix", nullptr, IT_CUBEMAP, 0 );
	ASSERT_NE( mixed, nullptr );
	// One face with alpha gives the whole cube map four samples, and all faces end up red first,
	// so the flag is off.
	EXPECT_EQ( mixed->samples, 4 );
	EXPECT_FALSE( mixed->flags & IT_BGRA );
	for( const auto &c : fakegl::CallsOf( "glTexImage2D" ) ) {
		if( c.args[1] != 0 )
			continue;
		ASSERT_EQ( c.data.size(), 8u * 8u * 4u );
		// The third target, positive X plus 2, is positive Y, which matches the "py" file.
		const bool jpegFace = c.args[0] == GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB + 2;
		// The JPEG has no alpha and gets 0xFF, while the TGA faces keep their 40. A TGA face left
		// blue first would show 30 instead of 10 in its first byte.
		EXPECT_EQ( c.data[3], jpegFace ? 0xFF : 40 );
		EXPECT_NEAR( c.data[0], jpegFace ? 200 : 10, 3 ) << "red first in every face";
	}
}

TEST_F( RefImages, TheImageAfterAFullTableIsADropErrorAndLookupsStillWork ) {
	PutTga( "textures/kept.tga", 2, 2 );
	image_t *kept = R_FindImage( "textures/kept", nullptr, 0, 0 );
	ASSERT_NE( kept, nullptr );
	uint8_t pixel[3] = { 1, 2, 3 };
	uint8_t *pic = pixel;
	// Counting starts from the images already present, so the loop fills exactly the free places.
	// Each name is new, which keeps the images from being shared.
	for( int i = R_NumImages(); i < MAX_GLIMAGES; i++ )
		ASSERT_NE( R_LoadPic( va( "gen/%i", i ), &pic, 1, 1, IT_NOMIPMAP, 3 ), nullptr );
	EXPECT_EQ( R_NumImages(), MAX_GLIMAGES );
	try {
		R_LoadPic( "gen/one_more", &pic, 1, 1, IT_NOMIPMAP, 3 );
		ADD_FAILURE() << "no drop error";
	} catch( const ComDropError &e ) {
		EXPECT_STREQ( e.what(), "R_InitPic: r_numImages == MAX_GLIMAGES" );
	}
	// Finding a loaded image needs no free place. The new file below does need one and raises the
	// drop error.
	EXPECT_EQ( R_FindImage( "textures/kept", nullptr, 0, 0 ), kept );
	PutTga( "textures/new.tga", 2, 2 );
	EXPECT_THROW( R_FindImage( "textures/new", nullptr, 0, 0 ), ComDropError );
}

TEST_F( RefImages, EndOfRegistrationFreesUntouchedImagesAndKeepsTheBuiltins ) {
	PutTga( "textures/used.tga", 2, 2 );
	PutTga( "textures/unused.tga", 2, 2 );
	// Taken before any file is loaded. The counts below are relative to it.
	const int builtins = R_NumImages();
	EXPECT_EQ( builtins, 15 ) << "nine built-ins, the cinematic slot, the draw-flat ramp and four bloom textures";
	// Images found between the begin and the end of a registration are touched, and the end frees
	// the others. Both files are touched in this first round, so both stay.
	R_BeginRegistration();
	image_t *used = R_FindImage( "textures/used", nullptr, 0, 0 );
	R_FindImage( "textures/unused", nullptr, 0, 0 );
	R_EndRegistration();
	EXPECT_EQ( R_NumImages(), builtins + 2 );

	R_BeginRegistration();
	EXPECT_EQ( R_FindImage( "textures/used", nullptr, 0, 0 ), used ) << "found again, and touched";
	// The one glDeleteTextures call counted below then comes from the end of the registration,
	// which frees the untouched "textures/unused".
	fakegl::ClearCalls();
	R_EndRegistration();
	EXPECT_EQ( R_NumImages(), builtins + 1 );
	EXPECT_EQ( fakegl::Count( "glDeleteTextures" ), 1u );
	// The built-in images were not looked up in either registration and still survive.
	EXPECT_NE( r_notexture->name, nullptr );
	EXPECT_STREQ( r_notexture->name, "***r_notexture***" );
	EXPECT_STREQ( r_cintexture->name, "*** cinematic ***" );
}

// A w x h true-colour TGA of one colour, run-length coded: a small file for a large picture.
static std::string UniformTga( int w, int h ) {
	// An 18-byte header of type 10 (run-length true colour) with 24 bits per pixel. Width and
	// height have their low byte first, and 0x20 in byte 17 puts the top row first.
	std::string file( 18, '\0' );
	file[2] = 10;
	file[12] = (char)( w & 0xFF );
	file[13] = (char)( w >> 8 );
	file[14] = (char)( h & 0xFF );
	file[15] = (char)( h >> 8 );
	file[16] = 24;
	file[17] = 0x20;
	// Each packet is a count byte, 0x80 plus the number of pixels less one, and one colour. A full
	// packet of 128 starts with 0xFF and a single pixel with 0x80. 8192 x 8191 pixels thus take
	// about 2 MB instead of 201 MB.
	for( int64_t left = (int64_t)w * h; left > 0; left -= 128 )
		file += std::string( { (char)( 0x80 | ( std::min<int64_t>( left, 128 ) - 1 ) ), 1, 2, 3 } );
	return file;
}

// A server may name many pictures each under the side limit, and the client game registers them
// all at once: the pictures of downloaded files hold at most MAX_DOWNLOADED_PIXELS among the
// images of a registration, the six faces of a cube map together. The player's own pictures do
// not count, and one refused loads in a later registration, where the earlier ones no longer do.
TEST_F( RefImages, DownloadedPicturesHoldAtMostTheirBudget ) {
	const std::string downloads = std::string( getenv( "XDG_DATA_HOME" ) ) + "/Ardvex-1.0/downloads/basezvr/";
	static const char *const sides[] = { "px", "nx", "py", "ny", "pz", "nz" };
	// Sets the developer cvar for this test, so that the refusals are printed. The destructor
	// resets the global also when an ASSERT leaves the test early.
	struct Developer {
		Developer() { developer = Cvar_Get( "developer", "1", 0 ); }
		~Developer() { developer = nullptr; }
	} messages;
	struct Case {
		const char *what, *name;
		int side, flags;
		bool downloaded, loaded;
	};
	constexpr int kMax = MAX_IMAGE_SIDE;
	// The order matters, since each loaded download leaves less for the next. The first leaves one
	// row, 8192 pixels. The sky takes 6 * 1024 = 6144 and leaves 2048. Two faces of the second sky
	// fit and the third does not, and the whole cube map is refused without keeping what its first
	// faces took, because the 2048 pixels after it still fit. Then nothing is left for a single
	// pixel.
	const Case cases[] = {
		{ "a download of the largest side less a row", "dl/first", kMax, 0, true, true },
		{ "another", "dl/second", kMax, 0, true, false },
		{ "the player's own picture, past what is left", "own/large", 128, 0, false, true },
		{ "a cube map of 6 x 1024 of the 8192 pixels left", "dl/sky", 32, IT_CUBEMAP, true, true },
		{ "a cube map whose third face passes the rest", "dl/sky2", 32, IT_CUBEMAP, true, false },
		{ "2048 pixels that fill the budget", "dl/last", 32, 0, true, true },
		{ "a pixel more", "dl/pixel", 1, 0, true, false },
	};
	for( const Case &c : cases ) {
		// One row less than the square keeps the first picture just under the budget.
		const int height = c.side == kMax ? kMax - 1 : c.side;
		// Twice the side gives 64 x 32 = 2048 pixels, exactly what remains at that point.
		const int width = !strcmp( c.name, "dl/last" ) ? 2 * c.side : c.side;
		const std::string file = UniformTga( width, height );
		const std::string folder = c.downloaded ? downloads : GameFolder() + "/";
		if( c.flags & IT_CUBEMAP ) {
			for( const char *face : sides )
				ASSERT_TRUE( testsupport::WriteFileBytes( folder + c.name + "_" + face + ".tga", file ) );
		} else {
			ASSERT_TRUE( testsupport::WriteFileBytes( folder + c.name + ".tga", file ) );
		}
	}
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		PrintCapture capture;
		image_t *image = R_FindImage( c.name, nullptr, c.flags, 0 );
		// The recording keeps the bytes of every upload, so it is emptied after each picture to
		// drop what the large ones left there.
		fakegl::ClearCalls();
		EXPECT_EQ( image != nullptr, c.loaded );
		// A refusal has to name the picture and say that it is refused. A picture that loads must
		// not print both.
		const bool told = capture.Text().find( std::string( "R_LoadImageFromDisk: " ) + c.name ) != std::string::npos &&
			capture.Text().find( " is refused: " ) != std::string::npos;
		EXPECT_EQ( told, !c.loaded ) << capture.Text();
	}

	// The pictures of the earlier registration no longer count, so the single pixel that was
	// refused above now loads.
	R_BeginRegistration();
	EXPECT_NE( R_FindImage( "dl/pixel", nullptr, 0, 0 ), nullptr ) << "the next registration holds it";
	fakegl::ClearCalls();
	// Frees the earlier pictures, which this registration did not touch.
	R_EndRegistration();
}

TEST_F( RefImages, ListsImagesWithTheirSizes ) {
	PutTga( "textures/list.tga", 300, 200 );
	ASSERT_NE( R_FindImage( "textures/list", nullptr, 0, 0 ), nullptr );
	// 131072 / 0.75 is 174762 whole texels, or 699048 bytes, which is the 682.7 KB expected below.
	const std::string text = Run( "imagelist\n" );
	EXPECT_EQ( text.rfind( "------------------\n", 0 ), 0u );
	// 512 x 256 with mipmaps: floor(131072 / 0.75) texels, 4 bytes each
	EXPECT_NE( text.find( "  512  256: textures/list.tga (mip) 682.7 KB\n" ), std::string::npos ) << text;
	EXPECT_NE( text.find( "   32   32   32: ***r_dlighttexture*** 32.0 KB\n" ), std::string::npos ) << "one byte a texel";
	// 128 texels of 4 bytes are 512 bytes.
	EXPECT_NE( text.find( "    1    1  128: ***drawflattexture*** 0.5 KB\n" ), std::string::npos );
	EXPECT_EQ( text.find( "cinematic" ), std::string::npos ) << "nothing uploaded yet";
	// Fifteen images exist at the start and the test adds one. The cinematic slot has no upload
	// yet and is left out, which gives 15 again.
	EXPECT_NE( text.find( "15 RGBA images, totalling " ), std::string::npos ) << text;
	EXPECT_EQ( text.find( "depth images" ), std::string::npos );
}

}  // namespace
