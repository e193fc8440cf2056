// The renderer on a real display and driver: start-up, the report, the start colour, video
// restarts and mode changes, a texture drawn into through a frame buffer object, restarts asked
// for by the fullscreen setting. Every step leaves no GL error behind.
#include "support/ref_window_env.h"
#include "support/print_capture.h"

#include <SDL.h>

namespace {

// Starts the renderer in a live window and judges it by pixels read back, printed text and the GL
// error state. Each test calls StartVideo itself, so it can set up a print capture, a cvar or a
// command beforehand. Window pixels are read between BeginFrame and EndFrame, before the frame is
// handed over. The tests also look at viddef, glState and glConfig, which start-up and R_SetMode
// fill in.
class RefWindowGL : public RefWindow {};

TEST_F( RefWindowGL, StartsAWindowWithTheDriversConfiguration ) {
	// Has to exist before StartVideo, or the start-up messages would be missed.
	PrintCapture capture;
	ASSERT_EQ( StartVideo(), 0 );
	const std::string &text = capture.Text();
	EXPECT_EQ( GLError(), GL_NO_ERROR );
	EXPECT_NE( text.find( "Using libGL.so.1 for OpenGL...\n" ), std::string::npos );
	EXPECT_NE( text.find( "Display initialization\n" ), std::string::npos );
	// Reading a GL error clears it, so one met and printed during start-up would no longer show in
	// GLError; the text has to be searched too.
	EXPECT_EQ( text.find( "glGetError()" ), std::string::npos );
	EXPECT_NE( text.find( "----- finished R_Init -----\n" ), std::string::npos );
	EXPECT_GT( strlen( glConfig.rendererString ), 0u );
	EXPECT_TRUE( glConfig.ext.multitexture && glConfig.ext.vertex_buffer_object && glConfig.ext.framebuffer_object );
	EXPECT_GT( glConfig.maxTextureUnits, 1 );
	EXPECT_EQ( viddef.width, kWidth );
	EXPECT_EQ( viddef.height, kHeight );
	EXPECT_FALSE( vid_fullscreen->flags & CVAR_LATCH_VIDEO );
}

TEST_F( RefWindowGL, ReportsTheDriverAndMode ) {
	ASSERT_EQ( StartVideo(), 0 );
	const std::string text = Run( "gfxinfo\n" );
	EXPECT_NE( text.find( std::string( "GL_RENDERER: " ) + glConfig.rendererString + "\n" ), std::string::npos );
	EXPECT_NE( text.find( "GL_EXTENSIONS: GL_" ), std::string::npos );
	// StartVideo without arguments opens kWidth by kHeight, so this literal has to follow those
	// constants.
	EXPECT_NE( text.find( "mode: 256x192, windowed\n" ), std::string::npos );
	EXPECT_NE( text.find( "framebuffer_object: enabled\n" ), std::string::npos );
	EXPECT_EQ( GLError(), GL_NO_ERROR );
}

TEST_F( RefWindowGL, ClearsToTheStartColour ) {
	ASSERT_EQ( StartVideo(), 0 );
	BeginFrame();
	// No clear colour is set here on purpose: the pixels must show the one that start-up left in
	// the context.
	qglClear( GL_COLOR_BUFFER_BIT );
	EXPECT_TRUE( ColourNear( ReadPixel( 0, 0 ), 1, 0, 0.5f ) );
	// glClear obeys the scissor rectangle, so the opposite corner shows that it covers the whole
	// window.
	EXPECT_TRUE( ColourNear( ReadPixel( kWidth - 1, kHeight - 1 ), 1, 0, 0.5f ) );
	EndFrame();
	EXPECT_EQ( GLError(), GL_NO_ERROR );
}

TEST_F( RefWindowGL, RestartsAndChangesModes ) {
	ASSERT_EQ( StartVideo(), 0 );
	ASSERT_EQ( RestartVideo(), 0 );
	EXPECT_TRUE( Cmd_Exists( "gfxinfo" ) );
	BeginFrame();
	qglClear( GL_COLOR_BUFFER_BIT );
	EXPECT_TRUE( ColourNear( ReadPixel( 10, 10 ), 1, 0, 0.5f ) ) << "after a restart";
	EndFrame();
	EXPECT_EQ( GLError(), GL_NO_ERROR );

	ASSERT_EQ( R_SetMode( 0, 0, 128, 96, 0, 0 ), 0 );
	EXPECT_EQ( viddef.width, 128 );
	EXPECT_EQ( viddef.height, 96 );
	EXPECT_EQ( glState.width, 128 );
	BeginFrame();
	qglClearColor( 0, 1, 0, 1 );
	qglClear( GL_COLOR_BUFFER_BIT );
	// Column 127 and row 95 are the last of 128 by 96, and green differs from the start colour
	// seen before.
	EXPECT_TRUE( ColourNear( ReadPixel( 127, 95 ), 0, 1, 0 ) ) << "the corner of the new size";
	EndFrame();
	EXPECT_NE( Run( "gfxinfo\n" ).find( "mode: 128x96, windowed\n" ), std::string::npos );
	EXPECT_EQ( GLError(), GL_NO_ERROR );

	// The fullscreen value 2 is reported as fullscreen but requests no such mode from SDL; the
	// last argument adds the widescreen note.
	ASSERT_EQ( R_SetMode( 0, 0, 96, 64, 2, 1 ), 0 );
	EXPECT_FALSE( SDL_GetVideoSurface()->flags & SDL_FULLSCREEN ) << "only fullscreen 1 asks for a fullscreen mode";
	EXPECT_NE( Run( "gfxinfo\n" ).find( "mode: 96x64, fullscreen, widescreen\n" ), std::string::npos );
}

TEST_F( RefWindowGL, GammaRampsOfAnotherStrideAreIgnored ) {
	ASSERT_EQ( StartVideo( 64, 64 ), 0 );
	uint16_t ramp[3 * 256] = {};
	EXPECT_FALSE( GLimp_GetGammaRamp( 128, ramp ) );
	// Where the display has no readable ramp both sides are false, so the check holds with or
	// without gamma support.
	EXPECT_EQ( GLimp_GetGammaRamp( 256, ramp ), glState.hwGamma ) << "start-up keeps the ramp when it can be read";
}

TEST_F( RefWindowGL, DrawsIntoATextureThroughAFrameBufferObject ) {
	ASSERT_EQ( StartVideo(), 0 );
	image_t target = {};
	qglGenTextures( 1, &target.texnum );
	target.depth = 1;
	target.flags = IT_NOMIPMAP | IT_CLAMP;
	target.upload_width = target.upload_height = 64;
	GL_Bind( 0, &target );
	// A null pointer reserves the 64 by 64 storage without filling it, which is enough for an
	// attachment.
	qglTexImage2D( GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr );
	// Only level 0 exists. GL's default minifying filter expects mipmaps and would leave the
	// texture incomplete.
	qglTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST );
	qglTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST );

	// Objects are numbered from 1, as 0 selects the window.
	const int fbo = R_RegisterFBObject();
	ASSERT_EQ( fbo, 1 );
	ASSERT_TRUE( R_AttachTextureToFBOject( fbo, &target, false ) );
	EXPECT_EQ( R_ActiveFBObject(), 0 ) << "the window stays bound";

	ASSERT_TRUE( R_UseFBObject( fbo ) );
	// Viewport and scissor belong to the context and not to the frame buffer object, so they are
	// set to the target's size by hand.
	qglViewport( 0, 0, 64, 64 );
	qglScissor( 0, 0, 64, 64 );
	qglClearColor( 1, 0, 0, 1 );
	qglClear( GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT );
	EXPECT_TRUE( ColourNear( ReadTargetPixel( 32, 32 ), 1, 0, 0 ) );
	ASSERT_TRUE( R_UseFBObject( 0 ) );

	// the texture itself, drawn over the whole window, reads red
	BeginFrame();
	// Blue first, so that red in the middle of the window can come only from the texture.
	qglClearColor( 0, 0, 1, 1 );
	qglClear( GL_COLOR_BUFFER_BIT );
	qglMatrixMode( GL_PROJECTION );
	qglLoadIdentity();
	qglOrtho( 0, glState.width, glState.height, 0, -1, 1 );
	qglMatrixMode( GL_MODELVIEW );
	qglLoadIdentity();
	// Only the colour buffer was cleared in this frame, so the quad must not depend on old depth
	// values.
	GL_SetState( GLSB_NO_DEPTH_TEST );
	GL_Bind( 0, &target );
	qglBegin( GL_QUADS );
	qglTexCoord2f( 0, 0 );
	qglVertex2f( 0, 0 );
	qglTexCoord2f( 1, 0 );
	qglVertex2f( glState.width, 0 );
	qglTexCoord2f( 1, 1 );
	qglVertex2f( glState.width, glState.height );
	qglTexCoord2f( 0, 1 );
	qglVertex2f( 0, glState.height );
	qglEnd();
	EXPECT_TRUE( ColourNear( ReadPixel( kWidth / 2, kHeight / 2 ), 1, 0, 0 ) );
	EndFrame();
	EXPECT_EQ( GLError(), GL_NO_ERROR );
	qglDeleteTextures( 1, &target.texnum );
}

TEST_F( RefWindowGL, UploadsAStaticMeshBuffer ) {
	ASSERT_EQ( StartVideo(), 0 );
	vec4_t xyz[3] = { { 0, 0, 0, 1 }, { 1, 0, 0, 1 }, { 0, 1, 0, 1 } };
	vec4_t normals[3] = { { 0, 0, 1, 0 }, { 0, 0, 1, 0 }, { 0, 0, 1, 0 } };
	elem_t elems[3] = { 0, 1, 2 };
	mesh_t mesh = {};
	mesh.numVerts = 3;
	mesh.xyzArray = xyz;
	mesh.normalsArray = normals;
	mesh.numElems = 3;
	mesh.elems = elems;
	mesh_vbo_t *vbo = R_CreateStaticMeshVBO( nullptr, 6, 6, 0, VBO_TAG_MODEL );
	ASSERT_NE( vbo, nullptr );
	// The mesh goes into the upper half of a buffer for 6 vertices and 6 elements. 0 means that it
	// supplied all the buffer has room for.
	EXPECT_EQ( R_UploadVBOVertexData( vbo, 3, &mesh ), 0u );
	R_UploadVBOElemData( vbo, 3, 3, &mesh );
	EXPECT_EQ( GLError(), GL_NO_ERROR );
}

TEST_F( RefWindowGL, FullscreenChangesAskForOneRestart ) {
	// A lambda without captures can serve as the command's function but cannot reach a local,
	// hence the static. It is reset because it keeps its value if the test runs again in the same
	// process.
	static int restarts;
	restarts = 0;
	Cmd_AddCommand( "vid_restart", [] { restarts++; } );
	ASSERT_EQ( StartVideo( 64, 64 ), 0 );

	Cvar_Set( "vid_multiscreen_head", "1" );
	EndFrame();
	Cbuf_Execute();
	EXPECT_EQ( restarts, 0 ) << "a screen change while windowed";
	EXPECT_TRUE( vid_multiscreen_head->modified ) << "stays marked";

	Cvar_Set( "vid_fullscreen", "1" );
	// Two frames pass before the command buffer runs: the first has to clear the modified marks,
	// or the second would ask for another restart.
	EndFrame();
	EndFrame();
	Cbuf_Execute();
	EXPECT_EQ( restarts, 1 );
	// The screen change held back while windowed is settled by the same restart, so both marks are
	// gone.
	EXPECT_FALSE( vid_fullscreen->modified || vid_multiscreen_head->modified );
	Cmd_RemoveCommand( "vid_restart" );
}

TEST_F( RefWindowGL, ADriverNameOfNoLibraryStillStartsWithTheDefault ) {
	// Set before StartVideo, because the library is loaded during start-up.
	Cvar_ForceSet( "gl_driver", "no-such-gl.so" );
	PrintCapture capture;
	ASSERT_EQ( StartVideo( 64, 64 ), 0 );
	EXPECT_NE( capture.Text().find( "Using no-such-gl.so for OpenGL...\n" ), std::string::npos );
	EXPECT_EQ( GLError(), GL_NO_ERROR );
}

}  // namespace
