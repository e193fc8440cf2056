// Frame buffer objects over the recording GL: slots, the limit, attachments and binding.
#include "support/ref_fake_env.h"
#include "support/print_capture.h"

namespace {

// The fixture adds nothing to its base. A test picks a driver profile with Start or StartFull,
// calls the object functions, and then reads both the recorded GL calls and the slot table.
class RefFBO : public RefFakeGL {};

image_t ColourImage( GLuint texnum ) {
	image_t image = {};
	image.texnum = texnum;
	image.depth = 1;
	image.upload_width = 64;
	image.upload_height = 32;
	return image;
}

TEST_F( RefFBO, NothingWorksBeforeStartOrWithoutTheExtension ) {
	// No start has happened yet, so even the window, number 0, is refused and no GL call goes out.
	EXPECT_FALSE( R_UseFBObject( 0 ) );
	EXPECT_EQ( fakegl::Count( "glBindFramebufferEXT" ), 0u );
	fakegl::Profile p = fakegl::FullProfile();
	// This replaces the whole extension string, so the driver offers multitexture and no
	// framebuffer objects.
	p.extensions = "GL_ARB_multitexture";
	Start( p );
	EXPECT_EQ( R_RegisterFBObject(), 0 );
	EXPECT_FALSE( R_CheckFBObjectStatus() );
	image_t image = ColourImage( 3 );
	EXPECT_FALSE( R_AttachTextureToFBOject( 1, &image, false ) );
}

TEST_F( RefFBO, ReusesTheFirstFreeSlotAndStopsAtTheLimit ) {
	StartFull();
	for( int i = 1; i <= 5; i++ )
		EXPECT_EQ( R_RegisterFBObject(), i );
	// Object numbers count from 1 and a registration takes the lowest free slot. Freeing 4 of 1 to
	// 5 makes the next registration return 4, and the count comes back to 5 instead of growing to
	// 6.
	R_DeleteFBObject( R_FBObjectSlot( 4 ) );
	EXPECT_EQ( R_RegisterFBObject(), 4 );
	EXPECT_EQ( R_NumFBObjects(), 5 );

	for( int i = 6; i <= MAX_FRAMEBUFFER_OBJECTS; i++ )
		ASSERT_EQ( R_RegisterFBObject(), i );
	// Capturing starts only once the table is full, so the text holds just the message of the
	// refused registration.
	PrintCapture capture;
	EXPECT_EQ( R_RegisterFBObject(), 0 );
	EXPECT_EQ( capture.Text(), "^3R_RegisterFBObject: framebuffer objects limit exceeded\n" );
}

TEST_F( RefFBO, AttachingKeepsTheBindingAndReusesTheDepthBuffer ) {
	StartFull();
	const int first = R_RegisterFBObject();
	const int second = R_RegisterFBObject();
	image_t image = ColourImage( 21 );

	ASSERT_TRUE( R_UseFBObject( second ) );
	fakegl::ClearCalls();
	EXPECT_TRUE( R_AttachTextureToFBOject( first, &image, false ) );
	// Attaching has to bind its target first and then put the earlier object back, hence exactly
	// two binds. args[0] is the GL target and args[1] the object name.
	const auto binds = fakegl::CallsOf( "glBindFramebufferEXT" );
	ASSERT_EQ( binds.size(), 2u );
	EXPECT_EQ( binds[0].args[1], R_FBObjectSlot( first )->objectID );
	EXPECT_EQ( binds[1].args[1], R_FBObjectSlot( second )->objectID ) << "the object bound before stays bound";
	EXPECT_EQ( R_ActiveFBObject(), second );
	// The depth buffer takes its size from the upload size of the image, 64 by 32 here.
	EXPECT_EQ( fakegl::CallsOf( "glRenderbufferStorageEXT" ).at( 0 ).args,
		( std::vector<double>{ GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT16, 64, 32 } ) );
	EXPECT_EQ( R_FBObjectSlot( first )->textureAttachment, &image );

	ASSERT_TRUE( R_UseFBObject( 0 ) );
	fakegl::ClearCalls();
	EXPECT_TRUE( R_AttachTextureToFBOject( first, &image, false ) );
	EXPECT_EQ( fakegl::Count( "glGenRenderbuffersEXT" ), 0u ) << "the render buffer of the first attachment";
	EXPECT_EQ( fakegl::CallsOf( "glBindFramebufferEXT" ).back().args[1], 0 ) << "the window stays bound";

	// With true as the last argument the texture goes to the depth attachment point. It is not
	// recorded in textureAttachment, which stays null because this object never got a colour
	// texture.
	image_t depth = ColourImage( 22 );
	fakegl::ClearCalls();
	EXPECT_TRUE( R_AttachTextureToFBOject( second, &depth, true ) );
	EXPECT_EQ( fakegl::CallsOf( "glFramebufferTexture2DEXT" ).at( 0 ).args,
		( std::vector<double>{ GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, 22, 0 } ) );
	EXPECT_EQ( R_FBObjectSlot( second )->textureAttachment, nullptr );
}

TEST_F( RefFBO, AnIncompleteFramebufferIsNotUsable ) {
	fakegl::Profile p = fakegl::FullProfile();
	p.framebufferStatus = GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT;
	Start( p );
	const int n = R_RegisterFBObject();
	// The object is bound before its status is checked, so a false result still leaves n as the
	// active object.
	EXPECT_FALSE( R_UseFBObject( n ) );
	EXPECT_EQ( R_ActiveFBObject(), n );
}

TEST_F( RefFBO, ShutdownDeletesEveryObjectAndBindsTheWindow ) {
	StartFull();
	const int n = R_RegisterFBObject();
	image_t image = ColourImage( 5 );
	R_AttachTextureToFBOject( n, &image, false );
	R_UseFBObject( n );
	fakegl::ClearCalls();
	R_ShutdownFBObjects();
	EXPECT_EQ( fakegl::Count( "glDeleteFramebuffersEXT" ), 1u );
	EXPECT_EQ( fakegl::Count( "glDeleteRenderbuffersEXT" ), 1u );
	EXPECT_EQ( R_ActiveFBObject(), 0 );
	EXPECT_EQ( R_NumFBObjects(), 0 );
	// Once shut down, registration refuses with 0 just as it does without the extension.
	EXPECT_EQ( R_RegisterFBObject(), 0 );
}

}  // namespace
