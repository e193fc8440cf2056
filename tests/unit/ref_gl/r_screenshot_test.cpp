// Screenshot names, formats and messages, and AVI frame names, over the recording GL and a
// temporary write folder (the pixels themselves are checked under a display).
#include "support/print_capture.h"
#include "support/ref_fake_env.h"

namespace {

// Runs console commands and the AVI dump functions, then judges them by the files left on disk,
// the printed text and the recorded glReadPixels arguments. SetUp brings up the base fixture, the
// file system and a 64 by 32 mode; those two numbers return in the expected file sizes and read
// rectangles. WritePath turns a game-relative name into the place the commands write to, and
// Written reads from there. The cvars, r_lastRefdef and glState are shared with the renderer, so
// what a test sets there decides the format, name or rectangle of the next shot.
class RefScreenshot : public RefFakeGL {
protected:
	void SetUp() override {
		RefFakeGL::SetUp();
		StartFileSystem();
		Start( fakegl::FullProfile(), 64, 32 );
	}
	static std::string WritePath( const std::string &relative ) {
		return std::string( FS_WriteDirectory() ) + "/" + FS_GameDirectory() + "/" + relative;
	}
	// The written file's bytes; empty when there is none.
	static std::string Written( const std::string &relative ) { return testsupport::ReadFileBytes( WritePath( relative ) ); }
	// compare clips its range to the string, so an empty result from Written counts as no JPEG
	// instead of throwing.
	static bool IsJpeg( const std::string &bytes ) { return bytes.compare( 0, 3, "\xFF\xD8\xFF" ) == 0; }
};

TEST_F( RefScreenshot, NamedScreenshotsGoUnderScreenshots ) {
	struct Case { const char *what; const char *command; const char *file; const char *printed; bool jpeg; };
	static const Case cases[] = {
		{ "silent", "screenshot mine silent\n", "screenshots/mine.jpg", "", true },
		{ "silent in capitals", "screenshot quiet SILENT\n", "screenshots/quiet.jpg", "", true },
		{ "reported", "screenshot told\n", "screenshots/told.jpg", "Wrote screenshots/told.jpg\n", true },
		{ "an extension stays, the format follows the cvar", "screenshot x.tga\n", "screenshots/x.tga",
			"Wrote screenshots/x.tga\n", true },
		{ "backslashes become slashes", "screenshot sub\\deep silent\n", "screenshots/sub/deep.jpg", "", true },
	};
	for( const Case &c : cases ) {
		EXPECT_EQ( Run( c.command ), c.printed ) << c.what;
		const std::string bytes = Written( c.file );
		// The content is tested apart from the name: x.tga must hold JPEG data, so the extension
		// does not choose the encoder.
		EXPECT_EQ( IsJpeg( bytes ), c.jpeg ) << c.what << ": " << c.file;
	}
}

TEST_F( RefScreenshot, RefusesNamesOutsideTheScreenshotsFolder ) {
	// The second name starts inside the folder and climbs out later, which a check of the leading
	// characters alone would miss.
	for( const char *name : { "../x", "a/../../x", "/x" } ) {
		EXPECT_EQ( Run( std::string( "screenshot \"" ) + name + "\"\n" ), "Invalid filename\n" ) << name;
	}
	// From screenshots, ../x and a/../../x both lead to x in the game folder; the second check
	// looks one folder further up.
	EXPECT_EQ( Written( "x.jpg" ), "" );
	EXPECT_EQ( Written( "../x.jpg" ), "" );
}

TEST_F( RefScreenshot, WritesOnlyImageFiles ) {
	for( const char *name : { "autoexec.cfg", "zzz.pk3", "cgame_x86_64.so", "notes.txt" } ) {
		EXPECT_EQ( Run( std::string( "screenshot " ) + name + "\n" ),
			std::string( "screenshot: screenshots/" ) + name + " is not an image file name (.tga, .jpg, .png)\n" ) << name;
		EXPECT_EQ( Written( std::string( "screenshots/" ) + name ), "" ) << name;
	}
	EXPECT_TRUE( fakegl::CallsOf( "glReadPixels" ).empty() ) << "nothing was read for a refused name";
}

TEST_F( RefScreenshot, WritesTgaFilesBottomRowFirst ) {
	Cvar_ForceSet( "r_screenshot_jpeg", "0" );
	EXPECT_EQ( Run( "screenshot t silent\n" ), "" );
	const std::string tga = Written( "screenshots/t.tga" );
	// An 18-byte header and 3 bytes a pixel: 18 + 6144 = 6162.
	ASSERT_EQ( tga.size(), 18u + 64u * 32u * 3u );
	// The length is passed because the literal holds zero bytes. Type 2 is uncompressed true
	// colour, 0x40 and 0x20 are the low bytes of width 64 and height 32, 0x18 is 24 bits a pixel,
	// and the last zero puts the origin at the bottom left.
	const std::string header( "\0\0\x02\0\0\0\0\0\0\0\0\0\x40\0\x20\0\x18\0", 18 );
	EXPECT_EQ( tga.substr( 0, 18 ), header );
	const auto reads = fakegl::CallsOf( "glReadPixels" );
	ASSERT_EQ( reads.size(), 1u );
	// GL hands out the bottom row first and BGR is the order TGA stores, so the read matches the
	// file layout without flipping rows.
	EXPECT_EQ( reads[0].args, ( std::vector<double>{ 0, 0, 64, 32, GL_BGR_EXT, GL_UNSIGNED_BYTE, 0 } ) );
}

TEST_F( RefScreenshot, NumbersAutomaticNamesAndSkipsTakenOnes ) {
	Cvar_ForceSet( "r_screenshot_fmtstr", "shot" );
	const std::string folder = WritePath( "screenshots/" );
	EXPECT_EQ( Run( "screenshot\n" ), "Wrote " + folder + "shot00000.jpg\n" );
	EXPECT_EQ( Run( "screenshot *\n" ), "Wrote " + folder + "shot00001.jpg\n" );
	// Occupies the name that comes after 00000 and 00001; the next shot has to step over it to
	// 00003.
	ASSERT_TRUE( testsupport::WriteFileBytes( folder + "shot00002.jpg", "taken" ) );
	EXPECT_EQ( Run( "screenshot\n" ), "Wrote " + folder + "shot00003.jpg\n" );
	EXPECT_EQ( Written( "screenshots/shot00002.jpg" ), "taken" );

	// a format with time fields names the first shot by the time, the next of that second by number
	Cvar_ForceSet( "r_screenshot_fmtstr", "year_%Y" );
	char year[16];
	const time_t now = time( nullptr );
	strftime( year, sizeof( year ), "year_%Y", localtime( &now ) );
	EXPECT_EQ( Run( "screenshot\n" ), "Wrote " + folder + year + ".jpg\n" );
	// The plain name is taken by the shot before, so digits are added, and they start at 00000
	// although the previous format had reached 00003.
	EXPECT_EQ( Run( "screenshot\n" ), "Wrote " + folder + year + "00000.jpg\n" );

	// a format that gives no valid name is reset to the default
	Cvar_ForceSet( "r_screenshot_fmtstr", "../%Y" );
	// The command itself resets the cvar, so it has to run before the string is compared.
	const std::string printed = Run( "screenshot\n" );
	EXPECT_STREQ( r_screenshot_fmtstr->string, "zvr_%y%m%d_%H%M%S" );
	// rfind with position 0 can match only at the start, which makes this a prefix test; the rest
	// of the name depends on the clock.
	EXPECT_EQ( printed.rfind( "Wrote " + folder + "zvr_", 0 ), 0u ) << printed;
}

TEST_F( RefScreenshot, QualitiesOutOfRangeStillWrite ) {
	for( const char *quality : { "0", "150", "1", "100" } ) {
		Cvar_ForceSet( "r_screenshot_jpeg_quality", quality );
		Run( std::string( "screenshot q" ) + quality + " silent\n" );
		EXPECT_TRUE( IsJpeg( Written( std::string( "screenshots/q" ) + quality + ".jpg" ) ) ) << quality;
	}
}

TEST_F( RefScreenshot, ReportsFilesThatCannotBeCreated ) {
	// folders in the way of the files
	FS_CreateAbsolutePath( WritePath( "screenshots/dir.jpg/x" ).c_str() );
	// The /x in the path above made dir.jpg a folder, so no file of that name can be opened for
	// writing.
	EXPECT_EQ( Run( "screenshot dir.jpg\n" ), "WriteJPG: Couldn't create screenshots/dir.jpg\n" );
	Cvar_ForceSet( "r_screenshot_jpeg", "0" );
	FS_CreateAbsolutePath( WritePath( "screenshots/dir.tga/x" ).c_str() );
	EXPECT_EQ( Run( "screenshot dir.tga\n" ), "WriteTGA: Couldn't create screenshots/dir.tga\n" );
}

TEST_F( RefScreenshot, NamesAviFramesByNumberAndReadsTheView ) {
	R_WriteAviFrame( 1, false );
	EXPECT_EQ( Written( "avi/avi000001.jpg" ), "" ) << "no dump running";
	R_BeginAviDemo();
	// Numbers are padded to six digits, and a seventh is kept rather than cut off.
	for( int frame : { 1, 999999, 1000000 } )
		R_WriteAviFrame( frame, false );
	EXPECT_TRUE( IsJpeg( Written( "avi/avi000001.jpg" ) ) );
	EXPECT_TRUE( IsJpeg( Written( "avi/avi999999.jpg" ) ) );
	EXPECT_TRUE( IsJpeg( Written( "avi/avi1000000.jpg" ) ) ) << "more digits, no overwrite";

	Cvar_ForceSet( "r_screenshot_jpeg", "0" );
	// The view is measured from the top of the window but glReadPixels counts rows from the
	// bottom: height 20 at y 0 in 32 rows starts at GL row 12.
	r_lastRefdef.x = 0;
	r_lastRefdef.y = 0;
	r_lastRefdef.width = 64;
	r_lastRefdef.height = 20;
	fakegl::ClearCalls();
	R_WriteAviFrame( 2, true );
	EXPECT_EQ( fakegl::CallsOf( "glReadPixels" ).at( 0 ).args,
		( std::vector<double>{ 0, 12, 64, 20, GL_BGR_EXT, GL_UNSIGNED_BYTE, 0 } ) ) << "from GL row 32 - 20 up";
	EXPECT_EQ( Written( "avi/avi000002.tga" ).size(), 18u + 64u * 20u * 3u );

	// the window grew after the dump began: the frame stays within the buffer
	glState.width = 128;
	glState.height = 64;
	fakegl::ClearCalls();
	R_WriteAviFrame( 3, false );
	EXPECT_EQ( fakegl::CallsOf( "glReadPixels" ).at( 0 ).args[2], 64 );
	EXPECT_EQ( fakegl::CallsOf( "glReadPixels" ).at( 0 ).args[3], 32 );
	// glState outlives this check, so the size that SetUp started with is put back before the dump
	// ends.
	glState.width = 64;
	glState.height = 32;
	R_StopAviDemo();
}

TEST_F( RefScreenshot, EnvironmentShotWithoutAWorldDoesNothing ) {
	EXPECT_EQ( Run( "envshot sky 300\n" ), "" );
	EXPECT_TRUE( Written( "env/sky_px.tga" ).empty() );
}

}  // namespace
