// Font description files and the font list: parsing, invalid files, registering once by name,
// the system fonts with their fallbacks, and the fonts the base folder ships.
#include <filesystem>

#include "support/client_fixture.h"
#include "support/shipped_fonts.h"

namespace {

// Two ways into the font code: Parse hands description text straight to the parser, while the
// other tests write font files into a game folder and ask for them by name. Parse leaves its
// latest result in desc_, whose glyphs come from the pool made in SetUp, and Glyph reads from that
// result. Tests of the font list start the file system and write their files before
// SCR_RegisterConsoleMedia, and end with SCR_ShutDownConsoleMedia, so that no loaded font outlives
// its test.
class Fonts : public ClientFixture {
protected:
	void SetUp() override {
		ClientFixture::SetUp();
		pool_ = Mem_AllocPool( nullptr, "Font test" );
	}
	// The glyphs of the last Parse are still in the pool here; no test frees them itself.
	void TearDown() override {
		Mem_FreePool( &pool_ );
		ClientFixture::TearDown();
	}
	// Can be called again and again in one test, since it gives back the glyphs of the call
	// before. The freed pointer is not cleared here, so the parser has to overwrite desc_.glyphs
	// even when it fails; otherwise the next call would free it twice.
	bool Parse( const char *text ) {
		if( desc_.glyphs )
			Mem_Free( desc_.glyphs );
		return SCR_ParseFontDescription( text, pool_, &desc_ );
	}
	// No range check: c has to be below desc_.numglyphs, and the last Parse must have succeeded.
	const muglyph_t &Glyph( int c ) const { return desc_.glyphs[c]; }

	mempool_t *pool_ = nullptr;
	mufont_description_t desc_ = {};
};

TEST_F( Fonts, ParsesSizesAndGlyphRecords ) {
	// After the sheet's width and height each record is code point, x, y, width, height. The
	// records need not be in order, and the comments between them have to be skipped, or their
	// words would be read as numbers.
	ASSERT_TRUE( Parse( "/* sheet */ 256 128\n"
						"97 16 32 8 12 // a\n"
						"45 0 0 6 2\n"
						"63 40 60 7 12\n"
						"300 100 50 9 11\n"
						"9000 0 0 5 5\n" // beyond the range: skipped
						"8704 0 0 5 5\n" // the first code point past it
						"31 0 0 5 5\n" ) );
	EXPECT_EQ( desc_.imagewidth, 256 );
	EXPECT_EQ( desc_.imageheight, 128 );
	// One more than the highest code point accepted, 300; the skipped 8704 and 9000 do not enlarge
	// the table.
	EXPECT_EQ( desc_.numglyphs, 301u );
	EXPECT_EQ( desc_.fontheight, 12 ) << "the height of a";
	const muglyph_t &a = Glyph( 'a' );
	EXPECT_EQ( a.x, 16 );
	EXPECT_EQ( a.y, 32 );
	EXPECT_EQ( a.width, 8 );
	// Texture coordinates are pixels divided by the sheet's size: the right edge is (16 + 8) / 256
	// and the lower edge (32 + 12) / 128.
	EXPECT_FLOAT_EQ( a.s1, 16 / 256.0f );
	EXPECT_FLOAT_EQ( a.t1, 32 / 128.0f );
	EXPECT_FLOAT_EQ( a.s2, 24 / 256.0f );
	EXPECT_FLOAT_EQ( a.t2, 44 / 128.0f );
	// The text has no record for code point 32; the 6 comes from the record of 45.
	EXPECT_EQ( Glyph( ' ' ).width, 6 ) << "the space takes the hyphen's width";
	EXPECT_EQ( Glyph( 127 ).x, 40 ) << "glyph 127 is a copy of the question mark";
	EXPECT_EQ( Glyph( 300 ).height, 11 );
	// 31 lies below the first printable character, so its record is dropped and the entry stays
	// zero.
	EXPECT_EQ( Glyph( 31 ).height, 0 );
}

TEST_F( Fonts, TheListEndsAtCodePointZeroAndACutRecordReadsZeros ) {
	// The 0 stands where the next code point is expected, so it ends the list and the record for
	// 98 is never read.
	ASSERT_TRUE( Parse( "64 64 97 1 2 3 4 0 98 1 1 1 1" ) );
	EXPECT_EQ( Glyph( 'b' ).height, 0 ) << "after the end of the list";
	// The last record breaks off after its x: 99 gets the 7, and the numbers that are lacking
	// count as 0 instead of failing the whole description.
	ASSERT_TRUE( Parse( "64 64 98 5 5 5 5 97 1 2 3 4 99 7" ) );
	EXPECT_EQ( Glyph( 'c' ).x, 7 );
	EXPECT_EQ( Glyph( 'c' ).width, 0 );
	EXPECT_EQ( Glyph( 'c' ).height, 0 );
}

TEST_F( Fonts, InvalidDescriptionsGiveNoFont ) {
	struct Case {
		const char *what, *text;
	};
	// The last two cases follow from the font height being taken from the letter a: without an a,
	// or with one of height 0, there is no usable line height.
	static const Case cases[] = {
		{ "empty", "" },
		{ "no height", "256" },
		{ "only the sizes", "256 256" },
		{ "a sheet without width", "0 64 97 0 0 8 8" },
		{ "a sheet without height", "64 0 97 0 0 8 8" },
		{ "no a", "64 64 98 0 0 8 8" },
		{ "an a of no height", "64 64 97 0 0 8 0" },
	};
	for( const Case &c : cases ) {
		EXPECT_FALSE( Parse( c.text ) ) << c.what;
		// A refused description must leave no glyphs behind; a null pointer also tells the next
		// Parse that there is nothing to free.
		EXPECT_EQ( desc_.glyphs, nullptr ) << c.what;
	}
}

TEST_F( Fonts, RegisteringFindsALoadedFontByItsName ) {
	StartFileSystem();
	// The default small system font. With it in place SCR_RegisterConsoleMedia loads it from the
	// folder and has no need of the built-in one.
	PutGameFile( "fonts/bitstream_10.afd", TestFontDescription() );
	PutGameFile( "fonts/plain.afd", TestFontDescription() );
	PutGameFile( "fonts/plainer.afd", TestFontDescription() );
	// This has a glyph for b (98) but none for a, so the file is found and its parsing fails.
	PutGameFile( "fonts/broken.afd", "256 256 98 0 0 8 8" );
	PutGameFile( "fonts/empty.afd", "" );
	SCR_RegisterConsoleMedia();

	mufont_t *font = SCR_RegisterFont( "plain" );
	ASSERT_NE( font, nullptr );
	EXPECT_STREQ( font->shadername, "fonts/plain.tga" );
	EXPECT_EQ( font->fontheight, 10 );
	// Cleared so that the check below sees only what the second registration asks of the renderer.
	fakeclient::Calls().clear();
	EXPECT_EQ( SCR_RegisterFont( "PLAIN.tga" ), font ) << "without case, without extension";
	EXPECT_EQ( fakeclient::CallsOf( "R_RegisterPic" ), std::vector<std::string>{ "R_RegisterPic fonts/plain.tga" } )
		<< "the sheet is registered again";
	// Names are compared whole: "plain" is already loaded and begins "plainer", yet must not be
	// returned for it. The next line tries the reverse, a mere beginning of a loaded name.
	mufont_t *longer = SCR_RegisterFont( "plainer" );
	EXPECT_NE( longer, font ) << "a name only a prefix of another is another font";
	EXPECT_EQ( SCR_RegisterFont( "plai" ), nullptr );
	EXPECT_EQ( SCR_RegisterFont( "broken" ), nullptr );
	EXPECT_EQ( SCR_RegisterFont( "empty" ), nullptr );
	EXPECT_EQ( SCR_RegisterFont( "" ), nullptr );
	// The description is good here; only the picture is refused, and that alone must be enough to
	// give no font.
	fakeclient::missingPics.insert( "fonts/plainest.tga" );
	PutGameFile( "fonts/plainest.afd", TestFontDescription() );
	EXPECT_EQ( SCR_RegisterFont( "plainest" ), nullptr ) << "the sheet must register";
	SCR_ShutDownConsoleMedia();
}

TEST_F( Fonts, TheSystemFontsFallBackToTheDefaults ) {
	StartFileSystem();
	PutGameFile( "fonts/bitstream_10.afd", TestFontDescription() );
	PutGameFile( "fonts/custom.afd", TestFontDescription() );
	// These cvars have to exist before the media are registered, so that the names given here are
	// used in place of the defaults.
	Cvar_Get( "con_fontSystemSmall", "custom", 0 );
	Cvar_Get( "con_fontSystemMedium", "nosuchfont", 0 );
	SCR_RegisterConsoleMedia();
	ASSERT_NE( cls.fontSystemSmall, nullptr );
	EXPECT_STREQ( cls.fontSystemSmall->name, "custom" );
	EXPECT_EQ( cls.fontSystemMedium, nullptr ) << "neither it nor its fallback exists";
	EXPECT_EQ( cls.fontSystemBig, nullptr );
	EXPECT_EQ( cls.whiteShader, fakeclient::ShaderFor( "$whiteimage" ) );
	EXPECT_EQ( cls.consoleShader, fakeclient::ShaderFor( "gfx/ui/console" ) );
	SCR_ShutDownConsoleMedia();
	EXPECT_EQ( cls.fontSystemSmall, nullptr );
	// custom.afd is still in the folder, so it is the closed font list that refuses, not a lacking
	// file.
	EXPECT_EQ( SCR_RegisterFont( "custom" ), nullptr ) << "no fonts between media";
}

TEST_F( Fonts, TheShippedFilesAreTheFixtureToolsOutputAndParse ) {
	const std::string base = ARDVEX_SOURCE_DIR "/basezvr/";
	const char *regenerate = "run make_fixture_fonts " ARDVEX_SOURCE_DIR "/basezvr";
	for( const testsupport::ShippedFont &f : testsupport::kShippedFonts ) {
		SCOPED_TRACE( f.name );
		const std::string stem = base + "fonts/" + f.name;
		// Compared byte for byte, so a change to the generator without newly written files, or a
		// file edited by hand, fails here and prints the command to run.
		EXPECT_EQ( testsupport::ReadFileBytes( stem + ".tga" ), testsupport::AsString( testsupport::ShippedFontSheet( f ) ) )
			<< regenerate;
		const std::string afd = testsupport::ReadFileBytes( stem + ".afd" );
		EXPECT_EQ( afd, testsupport::ShippedFontDescription( f ) ) << regenerate;
		ASSERT_TRUE( Parse( afd.c_str() ) );
		EXPECT_EQ( desc_.fontheight, f.cellHeight );
		// Entries 0 to 127: the tilde is 126, and 127 holds the copy of the question mark.
		EXPECT_EQ( desc_.numglyphs, 128u );
		EXPECT_EQ( Glyph( '~' ).width, f.cellWidth );
		EXPECT_EQ( Glyph( 127 ).x, Glyph( '?' ).x );
	}
	EXPECT_EQ( testsupport::ReadFileBytes( base + testsupport::kConsoleBackgroundPath ),
		testsupport::AsString( testsupport::ShippedConsoleBackground() ) )
		<< regenerate;
}

// The built-in font stands in for a small font that does not load, under the name the modules ask
// for; its sheet and glyphs are those of the shipped bitstream_10.
TEST_F( Fonts, ADamagedOrMissingSmallFontFallsBackToTheBuiltInFont ) {
	struct Case {
		const char *what;
		const char *afd;   // the game folder's fonts/bitstream_10.afd, or none
	};
	const Case cases[] = { { "no font files at all", nullptr }, { "an empty description", "" },
		{ "a description without glyphs", "128 64\n" } };
	const testsupport::ShippedFont &shipped = testsupport::kShippedFonts[0];
	// desc_ keeps this parse as the reference for all the cases below; nothing in the loop may
	// call Parse.
	ASSERT_TRUE( Parse( testsupport::ShippedFontDescription( shipped ).c_str() ) );
	const std::string sheet = testsupport::AsString( testsupport::ShippedFontSheet( shipped ) );
	// A TGA file without an identification field has its pixels right after the 18 byte header.
	constexpr size_t kTgaHeader = 18;
	StartFileSystem();
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		// Takes away the file of the case before. On the first round there is none, which remove
		// reports by returning false and not by throwing.
		std::filesystem::remove( GameFolder() + "/fonts/bitstream_10.afd" );
		if( c.afd )
			PutGameFile( "fonts/bitstream_10.afd", c.afd );
		PrintCapture out;
		SCR_RegisterConsoleMedia();
		// The name appears twice because the font asked for is itself the default that would be
		// tried next.
		EXPECT_NE( out.Text().find( "WARNING: Couldn't load the font \"bitstream_10\" nor \"bitstream_10\": using the "
			"built-in font\n" ), std::string::npos ) << out.Text();
		mufont_t *font = cls.fontSystemSmall;
		ASSERT_NE( font, nullptr );
		EXPECT_STREQ( font->name, "bitstream_10" );
		EXPECT_EQ( SCR_RegisterFont( "bitstream_10" ), font ) << "the modules find it by the cvar's name";
		ASSERT_EQ( font->numglyphs, desc_.numglyphs );
		EXPECT_EQ( font->fontheight, desc_.fontheight );
		for( int g = 0; g < (int)font->numglyphs; g++ ) {
			EXPECT_EQ( font->glyphs[g].x, Glyph( g ).x ) << g;
			EXPECT_EQ( font->glyphs[g].height, Glyph( g ).height ) << g;
			EXPECT_FLOAT_EQ( font->glyphs[g].s2, Glyph( g ).s2 ) << g;
		}
		const std::vector<uint8_t> &pixels = fakeclient::rawPics[font->shadername];
		// Holds only if both have four bytes a pixel and the sheet has nothing after its pixels;
		// it also keeps the loop below inside the sheet.
		ASSERT_EQ( pixels.size() + kTgaHeader, sheet.size() );
		size_t differing = 0;
		// Only alpha is compared, the fourth byte of a pixel whichever order the colours have. The
		// first one is pixels[3] against byte 21 of the sheet.
		for( size_t i = 3; i < pixels.size(); i += 4 )
			differing += pixels[i] != (uint8_t)sheet[kTgaHeader + i];
		EXPECT_EQ( differing, 0u ) << "the glyphs are drawn where the shipped sheet has them";
		EXPECT_EQ( font->shader, fakeclient::ShaderFor( font->shadername ) );
		// Empties the font list, so that the next case loads anew and does not find this font by
		// its name.
		SCR_ShutDownConsoleMedia();
	}
}

}  // namespace
