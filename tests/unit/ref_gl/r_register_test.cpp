// Renderer start-up over the recording GL and a GL-less SDL: cvars, commands, defaults, the
// registration sequence, the gfxinfo report and the failure codes of start-up.
#include <climits>
#include <cstdlib>

#include "support/ref_fake_env.h"
#include "support/print_capture.h"

namespace {

// The base has registered the renderer before a test body runs, so a test only has to start the
// driver with the profile it needs.
class RefRegister : public RefFakeGL {};

TEST_F( RefRegister, RegistersTheRenderersCvarsAndCommands ) {
	StartFull();
	int count = 0;
// R_CVARS expands this once for each cvar. It adds 1 only if the pointer is set and a lookup by
// name finds the same cvar, so a null or swapped pointer lowers the count.
#define R_COUNT_CVAR( var, name, value, flags ) count += var && Cvar_Find( name ) == var;
	R_CVARS( R_COUNT_CVAR )
#undef R_COUNT_CVAR
	EXPECT_EQ( count, 95 );
	// The variable and its cvar have different names, so a search for r_shadows by cvar name would
	// miss it.
	EXPECT_EQ( r_shadows, Cvar_Find( "cg_shadows" ) );
	EXPECT_STREQ( gl_driver->string, "libGL.so.1" );
	EXPECT_EQ( gl_extensions->flags, CVAR_ARCHIVE | CVAR_LATCH_VIDEO | CVAR_READONLY );
	EXPECT_TRUE( r_swapinterval->modified && r_wallcolor->modified && r_floorcolor->modified );

	static const char *const commands[] = { "imagelist", "shaderlist", "shaderdump", "screenshot", "envshot",
		"modellist", "gfxinfo", "glslprogramlist", "glslprogramdump" };
	for( const char *c : commands )
		EXPECT_TRUE( Cmd_Exists( c ) ) << c;
	EXPECT_EQ( Run( "envshot\n" ), "" ) << "no world: nothing to shoot, nothing said";
	// the outline, occlusion, corona and planar-shadow shaders come with start-up
	EXPECT_NE( Run( "shaderlist\n" ).find( "4 shaders total" ), std::string::npos );

	// Shutdown takes back the commands and the GL entry points but leaves the cvars, so settings
	// last over a restart.
	R_Shutdown( false );
	for( const char *c : commands )
		EXPECT_FALSE( Cmd_Exists( c ) ) << c;
	EXPECT_NE( Cvar_Find( "r_picmip" ), nullptr ) << "cvars survive a shutdown";
	EXPECT_EQ( qglClear, nullptr );
	// started again, as a video restart does, for the fixture's own shutdown
	R_Register();
	StartFull();
}

TEST_F( RefRegister, GLDefaultsClearToTheStartColourAndKeepTheOffsetCacheAtZero ) {
	StartFull();
	EXPECT_EQ( fakegl::CallsOf( "glClearColor" ).at( 0 ).args, ( std::vector<double>{ 1, 0, 0.5, 0.5 } ) );
	// GL is given -1, -2 while the cache stays at 0, 0. A first GL_PolygonOffset( 0, 0 ) therefore
	// counts as unchanged and sends nothing.
	EXPECT_EQ( fakegl::CallsOf( "glPolygonOffset" ).at( 0 ).args, ( std::vector<double>{ -1, -2 } ) );
	EXPECT_EQ( glState.polygonOffset[0], 0.0f );
	EXPECT_EQ( fakegl::Count( "glStencilFunc" ), 0u ) << "no stencil buffer";
	EXPECT_EQ( r_front.registrationSequence, 1 );
	EXPECT_EQ( fakegl::Count( "glGetError" ), 1u ) << "read once at the end of start-up";
}

TEST_F( RefRegister, MissingDriverStringsBecomeEmpty ) {
	// This is the bare profile and not FullProfile, and the shading language version is emptied
	// too. Later code gets an empty string that it can read, never a null pointer, and a version
	// of 0.
	fakegl::Profile p;
	p.glslVersion.clear();
	Start( p );
	ASSERT_NE( glConfig.glwExtensionsString, nullptr );
	EXPECT_STREQ( glConfig.glwExtensionsString, "" );
	EXPECT_EQ( glConfig.shadingLanguageVersion, 0 );
}

TEST_F( RefRegister, RegistrationSequencesSkipZeroAndEndWithWarmUp ) {
	StartFull();
	// Start-up has already set the flag, so it is cleared by hand. Otherwise the check after
	// R_EndRegistration would prove nothing.
	glState.warmupPending = false;
	R_BeginRegistration();
	EXPECT_EQ( r_front.registrationSequence, 2 );
	EXPECT_FALSE( glState.warmupPending );
	R_EndRegistration();
	EXPECT_TRUE( glState.warmupPending );

	// Counting up from -1 would give 0, which is skipped, so the next sequence is 1.
	r_front.registrationSequence = -1;
	R_BeginRegistration();
	EXPECT_EQ( r_front.registrationSequence, 1 );
	// The count wraps to INT_MIN at the top of its range. Sequence numbers can be negative, so
	// code must compare them for equality and not for order.
	r_front.registrationSequence = INT_MAX;
	R_BeginRegistration();
	EXPECT_EQ( r_front.registrationSequence, INT_MIN );
}

TEST_F( RefRegister, AVBONotTouchedBeforeASecondBeginSurvivesUntilTheEnd ) {
	StartFull();
	mesh_vbo_t *vbo = R_CreateStaticMeshVBO( nullptr, 3, 3, 0, VBO_TAG_MODEL );
	ASSERT_NE( vbo, nullptr );
	// The buffer belongs to sequence 1, and the two begins move on to 3 without touching it. It is
	// stale from the first begin on, but keeps its index until the end of registration frees it
	// and sets the index to 0.
	R_BeginRegistration();
	R_BeginRegistration();
	EXPECT_EQ( vbo->index, 1 ) << "only the end of a registration frees";
	R_EndRegistration();
	EXPECT_EQ( vbo->index, 0 );
}

TEST_F( RefRegister, GfxInfoReportsTheDriverModeAndEachFlagOnce ) {
	fakegl::Profile p = fakegl::FullProfile();
	// Each entry adds 27 characters and its digits, 5890 in all, which takes the list well past
	// the 3071 checked below.
	for( int i = 0; i < 200; i++ )
		p.extensions += " GL_FAKE_padding_extension_" + std::to_string( i );
	ASSERT_GT( p.extensions.size(), 3071u );
	Start( p, 256, 192 );
	const std::string text = Run( "gfxinfo\n" );
	EXPECT_NE( text.find( "GL_VENDOR: Recorder\nGL_RENDERER: Fake GL\nGL_VERSION: 2.1\nGL_SHADING_LANGUAGE_VERSION: 1.40\n" ),
		std::string::npos );
	EXPECT_NE( text.find( "GL_EXTENSIONS: " + p.extensions + "\n" ), std::string::npos ) << "printed whole";
	EXPECT_NE( text.find( "GL_MAX_TEXTURE_UNITS: 4\n" ), std::string::npos );
	EXPECT_NE( text.find( "GL_MAX_VERTEX_UNIFORM_COMPONENTS: 4096\n" ), std::string::npos );
	EXPECT_NE( text.find( "mode: 256x192, windowed\n" ), std::string::npos );
	EXPECT_NE( text.find( "texturemode: GL_LINEAR_MIPMAP_LINEAR\nanisotropic filtering: 1\nvertical sync: disabled\n" ),
		std::string::npos );
	size_t lines = 0;
	// Stepping one character past each match lets the search find a second line if there is one.
	for( size_t at = 0; ( at = text.find( "multitexture: enabled\n", at ) ) != std::string::npos; at++ )
		lines++;
	EXPECT_EQ( lines, 1u ) << "the SGIS row shares the flag";
	EXPECT_NE( text.find( "texture_compression: disabled\n" ), std::string::npos );
	EXPECT_NE( text.find( "\nVideo memory information:\nnot available\n" ), std::string::npos );
}

TEST_F( RefRegister, WithoutAGLLibraryStartUpRetriesTheDefaultAndFails ) {
	// The variable has to be set before R_Init brings up SDL. The dummy video driver has no GL
	// library to load, so the default name fails as well.
	setenv( "SDL_VIDEODRIVER", "dummy", 1 );
	Cvar_ForceSet( "gl_driver", "no-such-gl.so" );
	PrintCapture capture;
	EXPECT_EQ( R_Init( nullptr, nullptr, nullptr, 0, 0, 64, 64, 0, 0, false ), R_INIT_NO_GL );
	const std::string &text = capture.Text();
	const size_t first = text.find( "ref_gl::R_Init() - could not load \"no-such-gl.so\"\n" );
	const size_t second = text.find( "ref_gl::R_Init() - could not load \"libGL.so.1\"\n" );
	// Both positions are checked against npos first. It is the largest value, so a missing second
	// message would pass the order check below.
	EXPECT_NE( first, std::string::npos ) << text;
	EXPECT_NE( second, std::string::npos );
	EXPECT_LT( first, second );
	EXPECT_STREQ( gl_driver->string, "libGL.so.1" );
	EXPECT_EQ( qglClear, nullptr );
	// The environment belongs to the whole process, so the variable is removed for the tests that
	// follow.
	unsetenv( "SDL_VIDEODRIVER" );
}

}  // namespace
