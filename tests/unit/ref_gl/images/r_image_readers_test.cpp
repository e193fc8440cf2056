// The texture file readers over fixtures made by our writers: every TGA type, PCX, .wal, JPEG
// and PNG, their refusals and messages, truncated and oversized files, and the palettes.
#include <png.h>
#include <sys/resource.h>

#include "support/image_writer.h"
#include "support/print_capture.h"
#include "support/ref_fake_env.h"

namespace {

using testsupport::Bytes;

// Holds what one decoder call left behind. samples is the decoder's return value, which Decode
// sets to 0 when no picture came back, so a refused file shows samples 0 and empty pixels. printed
// is the console text of that call.
struct Decoded {
	int samples = 0;
	int width = 0, height = 0, flags = 0;
	Bytes pixels;
	std::string printed;
};

// Decodes a heap copy of exactly the file's bytes, so that any read past them is caught.
Decoded Decode( imageDecoder_t decode, const Bytes &file ) {
	Decoded d;
	// An empty file still gets a one-byte block, while the size handed to the decoder stays 0.
	uint8_t *copy = new uint8_t[file.size() ? file.size() : 1];
	// data() of an empty vector may be null, and memcpy must not be given a null pointer even for
	// zero bytes.
	if( !file.empty() )
		memcpy( copy, file.data(), file.size() );
	uint8_t *pic = nullptr;
	{
		// The capture lasts for this block, so its text is taken before the block ends and holds
		// what this one call printed.
		PrintCapture capture;
		// The name "test/image" is the one that the expected messages below repeat.
		d.samples = decode( "test/image", copy, file.size(), nullptr, 0, &pic, &d.width, &d.height, &d.flags, 0 );
		d.printed = capture.Text();
	}
	// The file's copy is released before the pixels are read, so a decoder has to return a picture
	// in memory of its own. One that pointed back into the file would be read here after its
	// release.
	delete[] copy;
	// The pixels are copied out as width * height * samples bytes, for example 4 * 2 * 3 = 24 for
	// a small 24-bit TGA, so a result stays comparable whatever a later decode does with the
	// buffer. pic is not freed here.
	if( d.samples && pic )
		d.pixels.assign( pic, pic + (size_t)d.width * d.height * d.samples );
	else
		d.samples = 0;
	return d;
}

// Gives each test a file system, a developer cvar at 1 and a fully started renderer, in that
// order. Tests that need palettes put their game files in place before their first decode.
class RefImageReaders : public RefFakeGL {
protected:
	void SetUp() override {
		RefFakeGL::SetUp();
		StartFileSystem();
		// developer is a global pointer, so TearDown has to take it back. The refusal messages in
		// these tests are all compared with the cvar at 1.
		developer = Cvar_Get( "developer", "1", 0 );
		StartFull();
	}
	void TearDown() override {
		// Reset before the base class takes the environment down, so that the global does not
		// outlive the cvar it points to.
		developer = nullptr;
		RefFakeGL::TearDown();
	}
};

// Four colours; pixels 0 0 1 2 / 3 3 3 1 so that runs and raw values both occur.
const uint8_t kColours[4][4] = { { 10, 20, 30, 40 }, { 50, 60, 70, 80 }, { 90, 100, 110, 120 }, { 130, 140, 150, 160 } };
const int kLayout[8] = { 0, 0, 1, 2, 3, 3, 3, 1 };

// Builds a 4 x 2 picture of the kLayout pixels. Types 1 and 9 store the palette index, 3 and 11
// store the first channel as grey, and the rest store bits / 8 bytes of the colour, so 24 bits
// drop the alpha. The rows are listed top first whatever topDown says.
testsupport::TgaPicture TgaOf( int type, int bits, int colormapBits, bool topDown ) {
	testsupport::TgaPicture p;
	p.type = type;
	p.bits = bits;
	p.colormapBits = colormapBits;
	p.topDown = topDown;
	p.width = 4;
	p.height = 2;
	// The run-length types are the plain ones plus 8: 9 goes with 1, 10 with 2 and 11 with 3.
	const bool mapped = type == 1 || type == 9, grey = type == 3 || type == 11;
	for( int i : kLayout ) {
		if( mapped || grey )
			p.pixels.push_back( grey ? kColours[i][0] : (uint8_t)i );
		else
			p.pixels.insert( p.pixels.end(), kColours[i], kColours[i] + bits / 8 );
	}
	if( mapped ) {
		// The map has all 256 entries although the pixels use four, because the reader refuses a
		// shorter map, as the 255-entry case below shows. Unused entries stay zero.
		p.colormap.assign( 256 * ( colormapBits / 8 ), 0 );
		// Entries are packed at colormapBits / 8 bytes each: colour 2 starts at byte 6 of a 24-bit
		// map and at byte 8 of a 32-bit one.
		for( int i = 0; i < 4; i++ )
			memcpy( &p.colormap[i * ( colormapBits / 8 )], kColours[i], colormapBits / 8 );
	}
	return p;
}

// Runs each type, with both row orders among the cases, against an expectation that depends on
// neither, so the reader has to undo palettes, runs and bottom-up rows.
TEST_F( RefImageReaders, EveryTgaTypeComesOutTopRowFirstInBlueGreenRed ) {
	struct Case { const char *what; int type, bits, colormapBits; bool topDown; int samples; };
	static const Case cases[] = {
		{ "colour-mapped, 24-bit map, bottom-up", 1, 8, 24, false, 3 },
		{ "colour-mapped, 32-bit map takes each entry's alpha", 1, 8, 32, true, 4 },
		{ "true colour 24, bottom-up", 2, 24, 0, false, 3 },
		{ "true colour 24, top-down", 2, 24, 0, true, 3 },
		{ "true colour 32", 2, 32, 0, false, 4 },
		{ "grey", 3, 8, 0, false, 3 },
		{ "run-length colour-mapped, 32-bit map", 9, 8, 32, false, 4 },
		{ "run-length colour-mapped, 24-bit map, top-down", 9, 8, 24, true, 3 },
		{ "run-length true colour 24", 10, 24, 0, false, 3 },
		{ "run-length true colour 32, top-down", 10, 32, 0, true, 4 },
		{ "run-length grey", 11, 8, 0, true, 3 },
	};
	for( const Case &c : cases ) {
		const Decoded d = Decode( R_DecodeTGA, testsupport::WriteTga( TgaOf( c.type, c.bits, c.colormapBits, c.topDown ) ) );
		// A fatal check, because the byte comparison below means nothing when the sample count is
		// wrong. The decoder's own message is added to explain a refusal.
		ASSERT_EQ( d.samples, c.samples ) << c.what << ": " << d.printed;
		EXPECT_EQ( d.width, 4 ) << c.what;
		EXPECT_EQ( d.height, 2 ) << c.what;
		EXPECT_TRUE( d.flags & IT_BGRA ) << c.what;
		Bytes expected;
		// Colours are written red first in kColours but expected blue first, which IT_BGRA
		// announces. Colour 0 (10, 20, 30, 40) becomes 30 20 10, followed by 40 when there are
		// four samples. Grey becomes 10 10 10.
		for( int i : kLayout ) {
			const uint8_t *col = kColours[i];
			if( c.type == 3 || c.type == 11 )
				expected.insert( expected.end(), { col[0], col[0], col[0] } );
			else
				expected.insert( expected.end(), { col[2], col[1], col[0] } );
			if( c.samples == 4 )
				expected.push_back( col[3] );
		}
		EXPECT_EQ( d.pixels, expected ) << c.what;
	}
}

// Each case writes a valid file and then changes header bytes, so that one property at a time is
// wrong.
TEST_F( RefImageReaders, RefusesTgaFilesItCannotReadWithTheirMessages ) {
	struct Case { const char *what; testsupport::TgaPicture picture; void ( *edit )( Bytes & ); const char *message; };
	// Header positions used by the edits: byte 2 is the type, 3 the first map index, 5 and 6 the
	// map length, 7 the bits of a map entry, 12 and 13 the width, 14 and 15 the height, 16 the
	// bits per pixel. Two-byte numbers have the low byte first, so 0x01 0x20 is 0x2001 = 8193.
	// Raising the height to 3 asks for 36 bytes of pixels where the file was written with 24.
	const Case cases[] = {
		{ "16-bit true colour", TgaOf( 2, 24, 0, false ), []( Bytes &b ) { b[16] = 16; },
			"^3LoadTGA: Only 32 or 24 bit images supported for type 2 and 10" },
		{ "16-bit colour-mapped pixels", TgaOf( 1, 8, 24, false ), []( Bytes &b ) { b[16] = 16; },
			"^3LoadTGA: Only 8 bit images supported for type 1 and 9" },
		{ "short colour map", TgaOf( 1, 8, 24, false ), []( Bytes &b ) { b[5] = 255; b[6] = 0; },
			"^3LoadTGA: Only 8 bit colormaps are supported for type 1 and 9" },
		{ "colour map index", TgaOf( 9, 8, 24, false ), []( Bytes &b ) { b[3] = 1; },
			"^3LoadTGA: colormap_index is not supported for type 1 and 9" },
		{ "16-bit colour map", TgaOf( 1, 8, 24, false ), []( Bytes &b ) { b[7] = 16; },
			"^3LoadTGA: only 24 and 32 bit colormaps are supported for type 1 and 9" },
		{ "16-bit grey", TgaOf( 11, 8, 0, false ), []( Bytes &b ) { b[16] = 16; },
			"^3LoadTGA: Only 8 bit images supported for type 3 and 11" },
		{ "unknown type", TgaOf( 2, 24, 0, false ), []( Bytes &b ) { b[2] = 7; },
			"^3LoadTGA: image type 7 of test/image is not supported\n" },
		{ "no pixels wide", TgaOf( 2, 24, 0, false ), []( Bytes &b ) { b[12] = b[13] = 0; },
			"^3Bad tga file test/image: size 0x2\n" },
		{ "wider than 8192", TgaOf( 2, 24, 0, false ), []( Bytes &b ) { b[12] = 0x01; b[13] = 0x20; },
			"^3Bad tga file test/image: size 8193x2\n" },
		{ "fewer pixels than the header says", TgaOf( 2, 24, 0, false ), []( Bytes &b ) { b[14] = 3; },
			"^3Bad tga file test/image: truncated\n" },
		{ "run past the end of the file", TgaOf( 10, 24, 0, false ), []( Bytes &b ) { b.back() = 0x05; b.resize( b.size() - 0 ); b[14] = 4; },
			"^3Bad tga file test/image: truncated\n" },
	};
	for( const Case &c : cases ) {
		Bytes file = testsupport::WriteTga( c.picture );
		c.edit( file );
		const Decoded d = Decode( R_DecodeTGA, file );
		EXPECT_EQ( d.samples, 0 ) << c.what;
		// The whole captured text is compared, so a second message or a changed line end fails as
		// well. Some of these messages end in a newline and some do not.
		EXPECT_EQ( d.printed, c.message ) << c.what;
	}
}

// Values wrap at 256: a ramp of step 9 starts 0, 9, 18, and one of step 1 returns to 0 after 255.
Bytes Ramp( size_t n, int step ) {
	Bytes b;
	for( size_t i = 0; i < n; i++ )
		b.push_back( (uint8_t)( i * step ) );
	return b;
}

// Entry i is (i, 255 - i, i / 2), not a true grey: entry 5 is (5, 250, 2). The channels differ for
// nearly all entries, so a swapped channel or a wrong index shows up in the comparisons.
Bytes GreyPalette() {
	Bytes p;
	for( int i = 0; i < 256; i++ )
		p.insert( p.end(), { (uint8_t)i, (uint8_t)( 255 - i ), (uint8_t)( i / 2 ) } );
	return p;
}

TEST_F( RefImageReaders, PcxIndicesBecomeTheirPaletteColours ) {
	// runs longer than one row and an index above 0xC0 that must be coded as a run
	Bytes indices( 12, 7 );
	// A PCX byte with its two top bits set is a run count, so a bare 0xC5 would be read as a run
	// of 5 instead of as colour 197.
	indices[3] = 0xC5;
	indices[11] = 2;
	const Decoded d = Decode( R_DecodePCX, testsupport::WritePcx( 4, 3, indices, GreyPalette() ) );
	ASSERT_EQ( d.samples, 3 ) << d.printed;
	EXPECT_EQ( d.width, 4 );
	EXPECT_EQ( d.height, 3 );
	EXPECT_EQ( d.flags, 0 );
	const Bytes palette = GreyPalette();
	// Pixel i and its palette entry both take three bytes. Pixel 3 has index 197, so bytes 9 to 11
	// of the picture must equal palette bytes 591 to 593, which are 197, 58 and 98.
	for( size_t i = 0; i < indices.size(); i++ )
		EXPECT_EQ( Bytes( d.pixels.begin() + i * 3, d.pixels.begin() + i * 3 + 3 ),
			Bytes( palette.begin() + indices[i] * 3, palette.begin() + indices[i] * 3 + 3 ) ) << i;
	// Decoding also leaves the file's palette, 256 * 3 = 768 bytes, in the global pcx_pal.
	EXPECT_EQ( memcmp( pcx_pal, palette.data(), 768 ), 0 );

	Bytes badVersion = testsupport::WritePcx( 4, 3, indices, GreyPalette() );
	// Byte 1 of the header is the version. The rest of the file stays valid.
	badVersion[1] = 3;
	EXPECT_EQ( Decode( R_DecodePCX, badVersion ).printed, "^3Bad pcx file test/image\n" );

	// two pixels short: the runs end before the picture does
	const Decoded shortRuns = Decode( R_DecodePCX, testsupport::WritePcx( 4, 4, indices, GreyPalette() ) );
	// The header asks for 4 x 4 = 16 pixels while 12 indices were given. This has a message of its
	// own, apart from the one for a bad header.
	EXPECT_EQ( shortRuns.samples, 0 );
	EXPECT_EQ( shortRuns.printed, "^3PCX file test/image was malformed" );
}

TEST_F( RefImageReaders, WalPixelsOfIndex255TakeANeighboursColourAndNoAlpha ) {
	// The .wal reader takes its colours from this file's palette, so it must exist before the
	// first .wal is decoded. The picture itself does not matter, hence 1 x 1.
	PutGameFile( "pics/colormap.pcx", testsupport::AsString( testsupport::WritePcx( 1, 1, { 0 }, GreyPalette() ) ) );
	const Bytes palette = GreyPalette();

	const Decoded opaque = Decode( R_DecodeWAL, testsupport::WriteWal( 2, 2, { 1, 2, 3, 4 } ) );
	// Without an index of 255 no alpha is needed, and three samples come out.
	ASSERT_EQ( opaque.samples, 3 ) << opaque.printed;
	EXPECT_TRUE( opaque.flags & IT_WAL );
	// The last pixel has index 4: picture bytes 9 to 11 against palette bytes 12 to 14, which are
	// 4, 251 and 2.
	EXPECT_EQ( Bytes( opaque.pixels.begin() + 9, opaque.pixels.end() ), Bytes( palette.begin() + 12, palette.begin() + 15 ) );

	// 3 x 3 with 255 in the middle: the pixel above (index 20) gives the colour
	const Decoded holed = Decode( R_DecodeWAL, testsupport::WriteWal( 3, 3, { 9, 20, 9, 30, 255, 40, 9, 50, 9 } ) );
	// A single 255 turns the whole picture into four samples.
	ASSERT_EQ( holed.samples, 4 );
	// The centre is pixel 4, at bytes 16 to 19. Index 20 starts at palette byte 60, so the result
	// is 20, 235, 10 with alpha 0. The colour matters although the pixel is clear, since filtering
	// blends it into the neighbours.
	const Bytes centre( holed.pixels.begin() + 16, holed.pixels.begin() + 20 );
	EXPECT_EQ( centre, ( Bytes{ palette[60], palette[61], palette[62], 0 } ) );
	EXPECT_EQ( holed.pixels[3], 255 ) << "other pixels stay opaque";

	Bytes pastEnd = testsupport::WriteWal( 3, 3, Bytes( 9, 1 ) );
	pastEnd[40] = 101;  // level 0 would end one byte past the file
	EXPECT_EQ( Decode( R_DecodeWAL, pastEnd ).samples, 0 );
	EXPECT_EQ( Decode( R_DecodeWAL, pastEnd ).printed, "^3Bad wal file test/image\n" );
}

TEST_F( RefImageReaders, JpegGivesThreeChannelsAndRefusesOtherComponentCounts ) {
	// flat 8 x 8 blocks survive the encoder almost exactly
	Bytes rgb;
	for( int i = 0; i < 16 * 8; i++ )
		rgb.insert( rgb.end(), { 200, 40, 90 } );
	const Decoded colour = Decode( R_DecodeJPG, testsupport::WriteJpeg( 16, 8, 3, rgb ) );
	ASSERT_EQ( colour.samples, 3 ) << colour.printed;
	EXPECT_EQ( colour.width, 16 );
	EXPECT_EQ( colour.height, 8 );
	EXPECT_EQ( colour.flags, 0 );
	// The channels are red first here, in keeping with flags of 0. The tolerance allows for the
	// lossy coding.
	EXPECT_NEAR( colour.pixels[0], 200, 3 );
	EXPECT_NEAR( colour.pixels[1], 40, 3 );
	EXPECT_NEAR( colour.pixels[2], 90, 3 );

	// One component per pixel goes in (64 bytes) and three equal ones come out, so callers see the
	// same layout as for colour.
	const Decoded grey = Decode( R_DecodeJPG, testsupport::WriteJpeg( 8, 8, 1, Bytes( 64, 77 ) ) );
	ASSERT_EQ( grey.samples, 3 );
	for( size_t i = 0; i < grey.pixels.size(); i += 3 ) {
		EXPECT_EQ( grey.pixels[i], grey.pixels[i + 1] );
		EXPECT_EQ( grey.pixels[i], grey.pixels[i + 2] );
	}
	EXPECT_NEAR( grey.pixels[0], 77, 2 );

	// Four components make 8 * 8 * 4 = 256 bytes of input. The file is a real JPEG, so the
	// component count is what gets it refused.
	const Decoded cmyk = Decode( R_DecodeJPG, testsupport::WriteJpeg( 8, 8, 4, Bytes( 256, 30 ) ) );
	EXPECT_EQ( cmyk.samples, 0 );
	EXPECT_EQ( cmyk.printed, "^3Bad jpeg file test/image\n" );
}

TEST_F( RefImageReaders, PngExpandsPalettesGreyTransparencyAndSixteenBits ) {
	struct Case { const char *what; testsupport::PngPicture picture; int samples; Bytes firstPixel; };
	// Builds a 2 x 2 picture. The palette and transparency stay empty for the colour types that
	// have none.
	auto png = []( int colorType, int depth, Bytes pixels, Bytes palette = {}, Bytes trns = {} ) {
		testsupport::PngPicture p;
		p.width = 2;
		p.height = 2;
		p.colorType = colorType;
		p.bitDepth = depth;
		p.pixels = pixels;
		p.palette = palette;
		p.transparency = trns;
		return p;
	};
	// Two entries, (10, 20, 30) and (40, 50, 60). The palette cases begin with index 1, so their
	// first pixel is 40 50 60, and the transparency list { 255, 128 } gives that entry alpha 128.
	const Bytes pal = { 10, 20, 30, 40, 50, 60 };
	const Case cases[] = {
		{ "RGB", png( PNG_COLOR_TYPE_RGB, 8, Ramp( 12, 9 ) ), 3, { 0, 9, 18 } },
		{ "RGBA", png( PNG_COLOR_TYPE_RGBA, 8, Ramp( 16, 5 ) ), 4, { 0, 5, 10, 15 } },
		{ "grey", png( PNG_COLOR_TYPE_GRAY, 8, { 70, 71, 72, 73 } ), 3, { 70, 70, 70 } },
		{ "grey with alpha", png( PNG_COLOR_TYPE_GRAY_ALPHA, 8, { 70, 5, 71, 6, 72, 7, 73, 8 } ), 4, { 70, 70, 70, 5 } },
		{ "palette", png( PNG_COLOR_TYPE_PALETTE, 8, { 1, 0, 0, 1 }, pal ), 3, { 40, 50, 60 } },
		{ "palette with transparency", png( PNG_COLOR_TYPE_PALETTE, 8, { 1, 0, 0, 1 }, pal, { 255, 128 } ), 4,
			{ 40, 50, 60, 128 } },
		{ "16 bits cut to 8", png( PNG_COLOR_TYPE_RGB, 16, Ramp( 12, 21 ) ), 3, { 0, 21, 42 } },
	};
	for( const Case &c : cases ) {
		const Decoded d = Decode( R_DecodePNG, testsupport::WritePng( c.picture ) );
		ASSERT_EQ( d.samples, c.samples ) << c.what << ": " << d.printed;
		EXPECT_EQ( d.width, 2 ) << c.what;
		EXPECT_EQ( d.flags, 0 ) << c.what;
		EXPECT_EQ( Bytes( d.pixels.begin(), d.pixels.begin() + c.samples ), c.firstPixel ) << c.what;
		// Decode sizes the pixels from width * height, so with the width known to be 2 this checks
		// that the height is 2 as well.
		EXPECT_EQ( d.pixels.size(), 4u * c.samples ) << c.what;
	}
	Bytes notPng = testsupport::WritePng( cases[0].picture );
	// Breaks the signature, whose second byte is 'P', and leaves the chunks intact.
	notPng[1] = 'Q';
	EXPECT_EQ( Decode( R_DecodePNG, notPng ).printed, "^3Bad png file test/image\n" );
}

// A 67-byte file whose sPLT chunk claims 0x6e6e6e6e bytes: refused before the library sets
// aside (and clears) that much, which would take the process's peak size past a gigabyte.
TEST_F( RefImageReaders, PngRefusesAChunkLongerThanTheFileBeforeAllocatingIt ) {
	testsupport::PngPicture picture;
	picture.width = picture.height = 4;
	picture.colorType = PNG_COLOR_TYPE_RGB;
	picture.pixels = Ramp( 48, 5 );
	Bytes file = testsupport::WritePng( picture );
	// The signature takes 8 bytes. The header chunk takes 25: 4 of length, 4 of type, 13 of data
	// and 4 of checksum.
	file.resize( 8 + 25 );   // the signature and the header chunk
	// The length comes first, high byte first: 0x6e6e6e6e is 1852730990 bytes, about 1.7 GiB, of
	// which the file holds 26.
	const uint8_t splt[] = { 0x6e, 0x6e, 0x6e, 0x6e, 's', 'P', 'L', 'T' };
	file.insert( file.end(), std::begin( splt ), std::end( splt ) );
	file.insert( file.end(), 26, 'n' );
	ASSERT_EQ( file.size(), 67u );

	// ru_maxrss is a high-water mark that does not fall when memory is freed, so a large
	// allocation that was touched and released again still shows in the difference. Linux counts
	// it in KiB, which makes the limit 256 MiB.
	struct rusage before, after;
	getrusage( RUSAGE_SELF, &before );
	const Decoded d = Decode( R_DecodePNG, file );
	getrusage( RUSAGE_SELF, &after );
	EXPECT_EQ( d.samples, 0 );
	EXPECT_EQ( d.printed, "^3Bad png file test/image\n" );
	EXPECT_LT( after.ru_maxrss - before.ru_maxrss, 256 * 1024 ) << "peak grew by that many KiB";
}

// One valid file per reader, for the cuts and size tests.
struct ReaderFile { const char *what; imageDecoder_t decode; Bytes file; };

// The .wal and PCX indices stay below 255, the TGA comes both plain and run-length coded, and the
// JPEG holds a ramp instead of a flat colour.
std::vector<ReaderFile> ValidFiles() {
	testsupport::PngPicture png;
	png.width = png.height = 4;
	png.colorType = PNG_COLOR_TYPE_RGB;
	png.pixels = Ramp( 48, 5 );
	return {
		{ "tga", R_DecodeTGA, testsupport::WriteTga( TgaOf( 2, 24, 0, false ) ) },
		{ "run-length tga", R_DecodeTGA, testsupport::WriteTga( TgaOf( 9, 8, 32, false ) ) },
		{ "pcx", R_DecodePCX, testsupport::WritePcx( 4, 4, Ramp( 16, 3 ), GreyPalette() ) },
		{ "wal", R_DecodeWAL, testsupport::WriteWal( 4, 4, Ramp( 16, 1 ) ) },
		{ "jpeg", R_DecodeJPG, testsupport::WriteJpeg( 16, 16, 3, Ramp( 768, 1 ) ) },
		{ "png", R_DecodePNG, testsupport::WritePng( png ) },
	};
}

TEST_F( RefImageReaders, RefusesEveryCutOfAFileWithoutReadingPastIt ) {
	// Without this file the .wal palette would be the identity table.
	PutGameFile( "pics/colormap.pcx", testsupport::AsString( testsupport::WritePcx( 1, 1, { 0 }, GreyPalette() ) ) );
	for( const ReaderFile &r : ValidFiles() ) {
		// The whole file has to decode first, otherwise its cuts could be refused for a reason
		// that has nothing to do with their length.
		ASSERT_NE( Decode( r.decode, r.file ).samples, 0 ) << r.what;
		// a PCX one byte short only loses its end marker, which no pixel needs
		const size_t longest = r.decode == R_DecodePCX ? r.file.size() - 1 : r.file.size();
		// len stops short of longest, so the uncut file is not tried here. For a PCX of n bytes
		// the longest cut is n - 2. Decode copies each cut into a block of its exact length.
		for( size_t len = 0; len < longest; len++ ) {
			const Decoded d = Decode( r.decode, Bytes( r.file.begin(), r.file.begin() + len ) );
			EXPECT_EQ( d.samples, 0 ) << r.what << " cut to " << len << " bytes";
		}
	}
}

TEST_F( RefImageReaders, RefusesSidesAbove8192 ) {
	struct Case { const char *what; imageDecoder_t decode; Bytes file; };
	Bytes tga = testsupport::WriteTga( TgaOf( 2, 24, 0, false ) );
	// The height becomes 0x2001 = 8193, one more than the limit.
	tga[14] = 0x01;
	tga[15] = 0x20;
	Bytes pcx = testsupport::WritePcx( 4, 4, Ramp( 16, 3 ), GreyPalette() );
	pcx[8] = 0x00;
	pcx[9] = 0x20;  // xmax 8192: 8193 wide
	Bytes wal = testsupport::WriteWal( 4, 4, Ramp( 16, 1 ) );
	// In a .wal the height follows the 32-byte name and the 4-byte width, at byte 36, low byte
	// first: 8193 again.
	wal[36] = 0x01;
	wal[37] = 0x20;
	// The JPEG and the PNG are written at their full 8193 x 1 size instead of being edited, so
	// they are complete files and their width alone is the reason to refuse them.
	const Bytes jpeg = testsupport::WriteJpeg( 8193, 1, 1, Bytes( 8193, 5 ) );
	testsupport::PngPicture png;
	png.width = 8193;
	png.height = 1;
	png.colorType = PNG_COLOR_TYPE_GRAY;
	png.pixels = Bytes( 8193, 1 );
	const Case cases[] = {
		{ "tga", R_DecodeTGA, tga }, { "pcx", R_DecodePCX, pcx }, { "wal", R_DecodeWAL, wal },
		{ "jpeg", R_DecodeJPG, jpeg }, { "png", R_DecodePNG, testsupport::WritePng( png ) },
	};
	for( const Case &c : cases )
		EXPECT_EQ( Decode( c.decode, c.file ).samples, 0 ) << c.what;
}

// The decoders were called directly above; here the Load functions find the file by name first.
// Their last argument is the side whose buffer receives the picture.
TEST_F( RefImageReaders, ReadsFilesThroughTheFileSystemIntoTheSidesBuffer ) {
	PutGameFile( "textures/a.tga", testsupport::AsString( testsupport::WriteTga( TgaOf( 2, 24, 0, true ) ) ) );
	uint8_t *face0 = nullptr, *face3 = nullptr;
	int w = 0, h = 0;
	EXPECT_EQ( LoadTGA( "textures/a.tga", &face0, &w, &h, nullptr, 0 ), 3 );
	// The width, height and flags pointers may be null when the caller does not want them.
	EXPECT_EQ( LoadTGA( "textures/a.tga", &face3, nullptr, nullptr, nullptr, 3 ), 3 );
	EXPECT_EQ( w, 4 );
	ASSERT_NE( face0, nullptr );
	EXPECT_NE( face0, face3 ) << "each side decodes into its own buffer";
	// face0 is read after side 3 was decoded, so the second load must have left the first picture
	// alone. Cube maps need this to hold six faces at once.
	EXPECT_EQ( memcmp( face0, face3, 4 * 2 * 3 ), 0 );
	// Starts out non-null, so that the null afterwards shows that a failed load clears the
	// pointer.
	uint8_t *missing = face0;
	EXPECT_EQ( LoadPNG( "textures/none.png", &missing, &w, &h, nullptr, 0 ), 0 );
	EXPECT_EQ( missing, nullptr );
}

TEST_F( RefImageReaders, PalettesComeFromTheFirstRequestAndFallBack ) {
	// a 10-byte palette.lmp is ignored for the built-in palette
	PutGameFile( "gfx/palette.lmp", std::string( 10, '\x40' ) );
	// Entries are 32-bit numbers with red in the lowest byte and alpha in the highest: 0xFF070B0F
	// is red 15, green 11, blue 7, opaque.
	const uint32_t *table = R_GetPalette( IT_MIPTEX );
	EXPECT_EQ( table[1], 0xFF0F0F0Fu );
	EXPECT_EQ( table[15], 0xFFEBEBEBu );
	EXPECT_EQ( table[16], 0xFF070B0Fu );
	EXPECT_EQ( table[224], 0xFF00002Bu );
	EXPECT_EQ( table[254], 0xFFFFFFFFu );
	EXPECT_EQ( table[255], 0u ) << "transparent black";
	// the first request decides: a .wal later uses the same table
	EXPECT_EQ( R_GetPalette( IT_WAL ), table );
	// Index 1 gives 15 15 15, the built-in table's entry 1, so the .wal reader really uses the
	// table that the earlier request chose.
	const Decoded wal = Decode( R_DecodeWAL, testsupport::WriteWal( 1, 1, { 1 } ) );
	EXPECT_EQ( wal.pixels, ( Bytes{ 15, 15, 15 } ) );
	// Freeing the palette ends the first request's choice, and the next request decides anew.
	R_FreePalette();

	// without pics/colormap.pcx the .wal palette is the identity table
	EXPECT_EQ( R_GetPalette( IT_WAL )[7], 7u );
	R_FreePalette();

	Bytes lmp = GreyPalette();
	PutGameFile( "gfx/palette.lmp", testsupport::AsString( lmp ) );
	// Entry 3 of the file is (3, 252, 1), which packs to alpha FF, blue 01, green FC, red 03.
	EXPECT_EQ( R_GetPalette( IT_MIPTEX )[3], 0xFF01FC03u );
}

TEST_F( RefImageReaders, MiptexPicturesConvertThroughThePalette ) {
	PutGameFile( "gfx/palette.lmp", testsupport::AsString( GreyPalette() ) );
	const uint8_t indices[8] = { 0, 230, 5, 5, 10, 20, 10, 20 };  // 4 x 2: left half 0 230 / 10 20
	uint8_t in[8];

	memcpy( in, indices, 8 );
	// LoadMipTex reads the indices through the pointer and then points it at the converted
	// picture, so pic is set back to the indices before each call.
	uint8_t *pic = in;
	ASSERT_EQ( LoadMipTex( &pic, 4, 2, 0 ), 3 );
	// The second pixel has index 230: 255 - 230 = 25 and 230 / 2 = 115.
	EXPECT_EQ( Bytes( pic + 3, pic + 6 ), ( Bytes{ 230, 25, 115 } ) );

	pic = in;
	// Index 0 comes out clear and black, while 230 counts as full-bright and keeps its colour with
	// alpha 255.
	ASSERT_EQ( LoadMipTex( &pic, 4, 2, IT_LUMA ), 4 );
	EXPECT_EQ( Bytes( pic, pic + 8 ), ( Bytes{ 0, 0, 0, 0, 230, 25, 115, 255 } ) ) << "only full-bright entries";

	pic = in;
	ASSERT_EQ( LoadMipTex( &pic, 4, 2, IT_SKY ), 4 );
	// right half: 5 5 / 10 20; average red (5 + 5 + 10 + 20) / 4 = 10, blue (2 + 2 + 5 + 10) / 4 = 4
	EXPECT_EQ( Bytes( pic, pic + 4 ), ( Bytes{ 10, 245, 4, 0 } ) ) << "index 0 of the left half is the average, clear";
	// The right half keeps its own colours and is opaque: pixel 2 has index 5, which is 5, 250, 2.
	EXPECT_EQ( Bytes( pic + 8, pic + 12 ), ( Bytes{ 5, 250, 2, 255 } ) );

	// The whole picture contains 230. Starting two indices later, 3 x 2 covers 5 5 10 20 10 20,
	// none of which is full-bright.
	EXPECT_EQ( R_MiptexHasFullbrights( indices, 4, 2 ), 1 );
	EXPECT_EQ( R_MiptexHasFullbrights( indices + 2, 3, 2 ), 0 );
}

}  // namespace
