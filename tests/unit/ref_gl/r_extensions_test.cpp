// Which extensions a driver gets, and the limits derived from it, over recorded driver profiles.
#include "support/ref_fake_env.h"
#include "support/print_capture.h"

namespace {

// Feeds made-up driver profiles to the extension setup and checks the flags, function pointers and
// limits that end up in glConfig. A profile names the extensions offered, the functions that fail
// to resolve and the integers the driver reports; Configure applies it, and can be called
// repeatedly in one test because each call decides everything afresh. Cvars that steer the outcome
// must be set before that call, and several are read back afterwards, since the setup corrects
// values that are out of range.
class RefExtensions : public RefFakeGL {};

// One driver and the flags it should end up with. The extensions string is what the driver claims,
// while missing lists functions it then fails to deliver, so a claimed extension can still be
// turned down.
struct ProfileCase {
	const char *what;
	const char *extensions;
	std::set<std::string> missing;
	int units;
	bool multitexture, vertex_shader, fragment_shader, shader_objects, GLSL, vbo;
};

TEST_F( RefExtensions, DecidesTheRowsOfEachDriverProfile ) {
	// Begins with a space so that it can be appended straight to another extension name.
	const std::string shaders =
		" GL_ARB_vertex_shader GL_ARB_fragment_shader GL_ARB_shader_objects GL_ARB_shading_language_100";
	static const ProfileCase cases[] = {
		{ "ARB multitexture", "GL_ARB_multitexture", {}, 4, true, false, false, false, false, false },
		{ "SGIS multitexture only", "GL_SGIS_multitexture", {}, 4, true, false, false, false, false, false },
		{ "one texture unit", "GL_ARB_multitexture", {}, 1, false, false, false, false, false, false },
		{ "no multitexture breaks the shader chain", "GL_ARB_vertex_shader GL_ARB_fragment_shader", {}, 4,
			false, false, false, false, false, false },
		{ "a name that only begins like a listed one", "GL_ARB_multitexture_x GL_ARB_vertex_buffer_object_y", {}, 4,
			false, false, false, false, false, false },
		{ "an unresolved buffer function", "GL_ARB_multitexture GL_ARB_vertex_buffer_object",
			{ "glBufferSubDataARB" }, 4, true, false, false, false, false, false },
		{ "vertex buffers", "GL_ARB_multitexture GL_ARB_vertex_buffer_object", {}, 4, true, false, false, false,
			false, true },
	};
	for( const ProfileCase &c : cases ) {
		SCOPED_TRACE( c.what );
		fakegl::Profile p;
		p.extensions = c.extensions;
		p.missing = c.missing;
		p.integers[GL_MAX_TEXTURE_UNITS] = c.units;
		Configure( p );
		EXPECT_EQ( glConfig.ext.multitexture, c.multitexture );
		EXPECT_EQ( glConfig.ext.vertex_shader, c.vertex_shader );
		EXPECT_EQ( glConfig.ext.GLSL, c.GLSL );
		EXPECT_EQ( glConfig.ext.vertex_buffer_object, c.vbo );
		// The driver's unit count is used only with multitexture: a driver reporting 4 units
		// without the extension still gets 1.
		EXPECT_EQ( glConfig.maxTextureUnits, c.multitexture ? c.units : 1 );
	}

	// The shader extensions depend on one another in order: multitexture, vertex shader, fragment
	// shader, shader objects, shading language, and GLSL last.
	fakegl::Profile chain;
	chain.extensions = "GL_ARB_multitexture" + shaders;
	chain.integers[GL_MAX_TEXTURE_UNITS] = 4;
	Configure( chain );
	EXPECT_TRUE( glConfig.ext.fragment_shader && glConfig.ext.shader_objects && glConfig.ext.shading_language_100 );
	EXPECT_TRUE( glConfig.ext.GLSL );
	EXPECT_NE( qglUniformMatrix4fvARB, nullptr );

	// Leaves out the fragment shader alone. The vertex shader comes before the gap and stays on;
	// shader objects and GLSL come after it and go off, although the driver offers what they need.
	chain.extensions = "GL_ARB_multitexture GL_ARB_vertex_shader GL_ARB_shader_objects GL_ARB_shading_language_100";
	Configure( chain );
	EXPECT_TRUE( glConfig.ext.vertex_shader );
	EXPECT_FALSE( glConfig.ext.fragment_shader || glConfig.ext.shader_objects || glConfig.ext.GLSL )
		<< "a link missing from the chain ends it";
}

TEST_F( RefExtensions, PrefersARBMultitextureAndFallsBackToSGIS ) {
	fakegl::Profile p;
	p.integers[GL_MAX_TEXTURE_UNITS] = 2;
	// SGIS is named first on purpose: the choice follows the renderer's own order, not the
	// driver's string.
	p.extensions = "GL_SGIS_multitexture GL_ARB_multitexture";
	Configure( p );
	EXPECT_NE( qglActiveTextureARB, nullptr );
	EXPECT_EQ( qglSelectTextureSGIS, nullptr ) << "the SGIS row is skipped once ARB set the flag";

	p.extensions = "GL_SGIS_multitexture";
	Configure( p );
	// The ARB pointer was set by the first Configure, so this also shows that a new setup drops
	// the old pointers.
	EXPECT_EQ( qglActiveTextureARB, nullptr );
	ASSERT_NE( qglSelectTextureSGIS, nullptr );
	fakegl::ClearCalls();
	GL_SelectTexture( 1 );
	// The unit index has to be turned into the SGIS enum, which differs from the ARB one.
	EXPECT_EQ( fakegl::CallsOf( "glSelectTextureSGIS" ).at( 0 ).args[0], GL_TEXTURE0_SGIS + 1 );
}

TEST_F( RefExtensions, ReportsABrokenExtensionAndClearsItsFunctions ) {
	fakegl::Profile p = fakegl::FullProfile();
	p.missing = { "glGetRenderbufferParameterivEXT" };
	// Must exist before the setup runs, or the warning is printed unseen.
	PrintCapture capture;
	Configure( p );
	EXPECT_NE( capture.Text().find(
				   "R_RegisterGLExtensions: broken gl_ext_framebuffer_object support, contact your video card vendor\n" ),
		std::string::npos );
	EXPECT_FALSE( glConfig.ext.framebuffer_object );
	EXPECT_EQ( qglIsRenderbufferEXT, nullptr ) << "functions resolved before the missing one are reset";
	EXPECT_EQ( qglBindRenderbufferEXT, nullptr );
	EXPECT_TRUE( glConfig.ext.vertex_buffer_object ) << "other rows are not affected";
}

TEST_F( RefExtensions, AMissingCoreFunctionFailsBindingWithItsName ) {
	fakegl::Profile p;
	p.missing = { "glPixelStorei" };
	PrintCapture capture;
	// A missing core function makes the whole install fail, whereas a missing extension function
	// only costs that extension.
	EXPECT_FALSE( fakegl::Install( p ) );
	EXPECT_NE( capture.Text().find( "QGL_Init: Failed to get address for glPixelStorei\n" ), std::string::npos );
	EXPECT_NE( qglLightiv, nullptr ) << "functions bound before the missing one stay set";
	// A failed install leaves the earlier pointers set, so they have to be cleared by an explicit
	// shutdown.
	QGL_Shutdown();
	EXPECT_EQ( qglLightiv, nullptr );
}

TEST_F( RefExtensions, ExtensionsOffInCodeLeaveEveryFlagOffAndOneUnit ) {
	Cvar_ForceSet( "gl_extensions", "0" );
	Start( fakegl::FullProfile() );
	// Comparing the whole struct with zeros covers every flag at once, including ones added later.
	const glextinfo_t none = {};
	EXPECT_EQ( memcmp( &glConfig.ext, &none, sizeof( none ) ), 0 );
	EXPECT_EQ( glConfig.maxTextureUnits, 1 );
	EXPECT_EQ( glConfig.maxGLSLBones, 0 );
	EXPECT_EQ( glConfig.maxTextureSize, 4096 );
	EXPECT_EQ( Cvar_Find( "gl_ext_multitexture" ), nullptr ) << "no row is walked";
}

TEST_F( RefExtensions, FullDriverUsesEverythingButNonPowerOfTwoTextures ) {
	StartFull();
	EXPECT_TRUE( glConfig.ext.framebuffer_object && glConfig.ext.vertex_buffer_object && glConfig.ext.GLSL );
	EXPECT_TRUE( glConfig.ext.texture_filter_anisotropic );
	EXPECT_FALSE( glConfig.ext.texture_compression ) << "its cvar defaults to 0";
	EXPECT_FALSE( glConfig.ext.texture_non_power_of_two );
	EXPECT_STREQ( Cvar_String( "gl_ext_texture_non_power_of_two" ), "0" );
	EXPECT_EQ( glConfig.maxTextureFilterAnisotropic, 8 );
	EXPECT_STREQ( Cvar_String( "gl_ext_texture_filter_anisotropic_max" ), "8" );
	EXPECT_STREQ( Cvar_String( "gl_max_texture_size" ), "4096" );
	EXPECT_STREQ( Cvar_String( "gl_ext_vertex_buffer_object_hack" ), "1" );
	// The version is kept as a whole number, so 1.40 is 140.
	EXPECT_EQ( glConfig.shadingLanguageVersion, 140 );
}

TEST_F( RefExtensions, AReadOnlyExtensionCvarCannotSwitchItsExtensionOff ) {
	// Made before the renderer starts, as a user's config would do, so that its own registration
	// finds the cvars already holding 0.
	Cvar_Get( "gl_ext_framebuffer_object", "0", 0 );
	Cvar_Get( "gl_ext_occlusion_query", "0", 0 );
	StartFull();
	EXPECT_TRUE( glConfig.ext.framebuffer_object ) << "read-only: reset to its default";
	EXPECT_FALSE( glConfig.ext.occlusion_query ) << "switchable by the user";
}

// A driver's shading language version and vertex uniform space, the cvar's setting, and the number
// of bones that should be allowed in a GLSL program.
struct LimitCase {
	const char *what;
	const char *glsl;
	int vertexUniforms;
	const char *maxbones;
	int bones;
};

// Bones need version 1.40 and enough uniform components, and the cvar caps the result. Part of the
// uniform space is held back: 800 components give 80 bones, yet 100 give none rather than 10.
TEST_F( RefExtensions, BonesFollowTheShadingLanguageAndUniforms ) {
	static const LimitCase cases[] = {
		{ "version 1.30", "1.30", 4096, "100", 0 },
		{ "4096 components, capped by the cvar", "1.40", 4096, "100", 100 },
		{ "800 components", "1.40", 800, "100", 80 },
		{ "100 components", "1.40", 100, "100", 0 },
		{ "cvar above 100 is reset", "1.40", 4096, "500", 100 },
		{ "cvar 0", "1.40", 4096, "0", 0 },
	};
	for( const LimitCase &c : cases ) {
		SCOPED_TRACE( c.what );
		Cvar_ForceSet( "r_maxglslbones", c.maxbones );
		fakegl::Profile p = fakegl::FullProfile();
		p.glslVersion = c.glsl;
		p.integers[GL_MAX_VERTEX_UNIFORM_COMPONENTS_ARB] = c.vertexUniforms;
		Configure( p );
		EXPECT_EQ( glConfig.maxGLSLBones, c.bones );
	}
	// The last case's 0 is a valid setting that turns GLSL bones off, so it is left as it was.
	EXPECT_STREQ( Cvar_String( "r_maxglslbones" ), "0" );
	Cvar_ForceSet( "r_maxglslbones", "500" );
	// Runs the setup again on the profile still in place; the loop checked only the bone count,
	// this checks that the cvar itself is rewritten.
	R_RegisterGLExtensions();
	EXPECT_STREQ( Cvar_String( "r_maxglslbones" ), "100" );
}

struct BlockCase {
	const char *what;
	int maxTexture;
	const char *blocksize, *expected;
};

// With 8192 the quarter is 2048, so 4096 is lowered to it. With 2048 the quarter is only 512,
// below the 1024 limit, and the cvar is left alone, as it is when the driver reports nothing.
TEST_F( RefExtensions, LightmapBlockSizeIsBoundByAQuarterOfTheTextureSize ) {
	static const BlockCase cases[] = {
		{ "8192: 4096 becomes 2048", 8192, "4096", "2048" },
		{ "8192: default stays", 8192, "2048", "2048" },
		{ "2048: quarter below 1024, never changed", 2048, "4096", "4096" },
		{ "no size from the driver counts as 256", 0, "4096", "4096" },
	};
	for( const BlockCase &c : cases ) {
		SCOPED_TRACE( c.what );
		Cvar_ForceSet( "r_lighting_maxlmblocksize", c.blocksize );
		fakegl::Profile p;
		p.integers[GL_MAX_TEXTURE_SIZE] = c.maxTexture;
		Configure( p );
		EXPECT_STREQ( Cvar_String( "r_lighting_maxlmblocksize" ), c.expected );
		// A reported size of 0 is replaced by 256, so later code has a usable limit.
		EXPECT_EQ( glConfig.maxTextureSize, c.maxTexture ? c.maxTexture : 256 );
	}
}

TEST_F( RefExtensions, CubeAnd3DTexturesNeedMoreThanOneTexel ) {
	// The full profile offers both extensions, so only the reported sizes of 1 and 0 can turn them
	// off.
	fakegl::Profile p = fakegl::FullProfile();
	p.integers[GL_MAX_CUBE_MAP_TEXTURE_SIZE_ARB] = 1;
	p.integers[GL_MAX_3D_TEXTURE_SIZE] = 0;
	Configure( p );
	EXPECT_FALSE( glConfig.ext.texture_cube_map );
	EXPECT_FALSE( glConfig.ext.texture3D );
}

}  // namespace
