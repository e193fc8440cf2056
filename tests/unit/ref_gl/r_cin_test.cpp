// Video textures through the client's wrappers over the test cinematics module: sharing by name,
// the 256 slots, uploads of the first and later frames, cinlist and freeing by registration.
#include "support/fake_cinematics.h"
#include "support/print_capture.h"
#include "support/ref_fake_env.h"

namespace {

// Runs video textures from start to upload to release, against a fake module whose videos are
// lists of frames, each a width, a height and a colour. R_StartCinematic hands out an id,
// R_RunAllCinematics fetches the current frame, and R_UploadCinematic sends it to the texture, so
// a test must call them in that order. fakecin::Advance moves the videos on by a frame between
// runs. The module is installed before the renderer starts and removed before it stops.
class RefCinematics : public RefFakeGL {
protected:
	void SetUp() override {
		RefFakeGL::SetUp();
		fakecin::Install( {
			{ "video/intro", { { 320, 240, 200, 0, 0 }, { 640, 480, 0, 200, 0 }, { 640, 480, 0, 0, 200 } } },
			{ "video/loop", { { 16, 16, 1, 2, 3 } } },
		} );
		StartFull();
	}
	void TearDown() override {
		fakecin::Remove();   // its pool goes before the pools stop
		RefFakeGL::TearDown();
	}
};

TEST_F( RefCinematics, SharesAVideoByNameAndRefusesUnknownOnes ) {
	// Ids are the slot index plus one, which leaves 0 to mean refused. The lookup ignores case, so
	// both spellings share one open video.
	const unsigned id = R_StartCinematic( "Video/Intro" );
	EXPECT_EQ( id, 1u );
	EXPECT_EQ( R_StartCinematic( "video/intro" ), id );
	EXPECT_EQ( fakecin::Opens(), 1 );
	EXPECT_EQ( R_StartCinematic( "video/none" ), 0u );
}

TEST_F( RefCinematics, Holds256VideosAtOnce ) {
	fakecin::Install( [] {
		std::map<std::string, std::vector<fakecin::Frame>> many;
		// Runs to MAX_CINEMATICS inclusive, which makes one video more than there are slots; the
		// extra one must be refused for lack of room, not because it is unknown.
		for( int i = 0; i <= MAX_CINEMATICS; i++ )
			many[va( "v%i", i )] = { { 4, 4, 0, 0, 0 } };
		return many;
	}() );
	for( int i = 0; i < MAX_CINEMATICS; i++ )
		ASSERT_EQ( R_StartCinematic( va( "v%i", i ) ), (unsigned)i + 1 );
	EXPECT_EQ( R_StartCinematic( va( "v%i", MAX_CINEMATICS ) ), 0u );
	EXPECT_EQ( fakecin::Opens(), MAX_CINEMATICS ) << "nothing opened for the refused one";
	R_FreeCinematic( 7 );
	EXPECT_EQ( fakecin::OpenNow(), MAX_CINEMATICS - 1 );
	// The lowest free slot is the one just released, so the video refused before now gets id 7.
	EXPECT_EQ( R_StartCinematic( va( "v%i", MAX_CINEMATICS ) ), 7u );
}

TEST_F( RefCinematics, UploadsTheFirstFrameWholeThenSubImagesWhileTheSizeStays ) {
	const unsigned id = R_StartCinematic( "video/intro" );
	EXPECT_EQ( R_UploadCinematic( id ), nullptr ) << "no frame yet";
	EXPECT_EQ( Run( "cinlist\n" ), "Active cintematics:\nvideo/intro 0x0\n" );

	R_RunAllCinematics();
	// Forgets the GL calls made so far, so the count below covers this upload alone.
	fakegl::ClearCalls();
	image_t *image = R_UploadCinematic( id );
	ASSERT_NE( image, nullptr );
	EXPECT_STREQ( image->name, "***r_cinematic0***" );
	EXPECT_EQ( image->upload_width, 512 );
	EXPECT_EQ( image->upload_height, 256 );
	EXPECT_EQ( fakegl::Count( "glTexImage2D" ), 1u );
	EXPECT_EQ( Run( "cinlist\n" ), "Active cintematics:\nvideo/intro 320(512)x240(256)\n" );

	fakegl::ClearCalls();
	EXPECT_EQ( R_UploadCinematic( id ), image );
	EXPECT_TRUE( fakegl::CallsOf( "glTexImage2D" ).empty() ) << "no new frame, no upload";

	fakecin::Advance();
	R_RunAllCinematics();
	R_UploadCinematic( id );
	const auto resized = fakegl::CallsOf( "glTexImage2D" );
	ASSERT_EQ( resized.size(), 1u ) << "a new size is uploaded whole";
	// Argument 3 of glTexImage2D is the width: 640 rounded up to a power of two is 1024.
	EXPECT_EQ( resized[0].args[3], 1024 );
	EXPECT_EQ( image->width, 640 );

	fakegl::ClearCalls();
	fakecin::Advance();
	R_RunAllCinematics();
	R_UploadCinematic( id );
	// Frames two and three are both 640 x 480, so the texture is kept and only its contents are
	// replaced.
	EXPECT_EQ( fakegl::Count( "glTexImage2D" ), 0u );
	const auto sub = fakegl::CallsOf( "glTexSubImage2D" );
	ASSERT_EQ( sub.size(), 1u );
	EXPECT_EQ( sub[0].data[2], 200 ) << "the third frame's blue";
}

TEST_F( RefCinematics, EndOfRegistrationClosesUntouchedVideos ) {
	EXPECT_EQ( Run( "cinlist\n" ), "Active cintematics: none\n" );
	const unsigned intro = R_StartCinematic( "video/intro" );
	const unsigned loop = R_StartCinematic( "video/loop" );
	R_BeginRegistration();
	R_TouchCinematic( loop );
	R_EndRegistration();
	EXPECT_EQ( fakecin::OpenNow(), 1 );
	EXPECT_EQ( Run( "cinlist\n" ), "Active cintematics:\nvideo/loop 0x0\n" );
	// The loop video still holds the second slot, so intro can only get its old id back by reusing
	// the first.
	EXPECT_EQ( R_StartCinematic( "video/intro" ), intro ) << "its slot is free again";

	R_Shutdown( false );
	EXPECT_EQ( fakecin::OpenNow(), 0 );
	EXPECT_FALSE( Cmd_Exists( "cinlist" ) );
	// Brings the renderer back up before the fixture's TearDown shuts it down.
	R_Register();
	StartFull();
}

TEST_F( RefCinematics, NothingOpensWithoutAModule ) {
	fakecin::Remove();
	EXPECT_EQ( R_StartCinematic( "video/intro" ), 0u );
}

}  // namespace
