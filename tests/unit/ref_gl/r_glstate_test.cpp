// The GL state cache: state words, culling, offsets, buffers and rectangles reach the recording
// GL only where they differ from what it was last given.
#include "support/ref_fake_env.h"

namespace {

using Expected = std::vector<std::pair<std::string, std::vector<double>>>;

// Turns the recorded calls into pairs of name and arguments, so that a test can compare a whole
// sequence at once. The order of the calls counts, and so does any extra call.
Expected Recorded() {
	Expected out;
	for( const fakegl::Call &c : fakegl::Calls() )
		out.emplace_back( c.name, c.args );
	return out;
}

class RefGLState : public RefFakeGL {
protected:
	void SetUp() override {
		RefFakeGL::SetUp();
		StartFull();
		// Start-up issues many GL calls of its own. They are dropped here so that a test sees only
		// what it causes itself.
		fakegl::ClearCalls();
	}
	// Applies the word from a cached one and returns what GL received.
	Expected Transition( glstatebits_t from, glstatebits_t to ) {
		// The cached word is written directly, without going through GL_SetState, so the calls
		// recorded afterwards are exactly the difference between the two words.
		glState.state = from;
		fakegl::ClearCalls();
		GL_SetState( to );
		return Recorded();
	}
};

TEST_F( RefGLState, DefaultsLeaveTheCacheAtDepthWritesAndTheDriverInStep ) {
	EXPECT_EQ( glState.state, GLSB_DEPTH_WRITE );
	EXPECT_TRUE( glState.warmupPending );
	EXPECT_EQ( glState.faceCull, 0 );
	EXPECT_EQ( glState.currentTMU, 0 );
	EXPECT_EQ( glState.currentEnvModes[0], GL_MODULATE );
	// The environment is cached per texture unit, so a unit that start-up skipped would show up
	// here.
	EXPECT_EQ( glState.currentEnvModes[3], GL_MODULATE ) << "every unit gets the environment";
	EXPECT_EQ( gl_filter_min, GL_LINEAR_MIPMAP_LINEAR ) << "r_texturemode applied";
	EXPECT_EQ( gl_anisotropic_filter, 1 ) << "r_texturefilter applied";
}

TEST_F( RefGLState, AppliesStateWordsByDifference ) {
	struct Case {
		const char *what;
		glstatebits_t from, to;
		Expected calls;
	};
	// Each row gives the cached word, the new word and the exact calls in order. Going from
	// GLSB_ALPHA_GT0 to GLSB_ALPHA_GE128 the alpha test is already on, so only glAlphaFunc is
	// sent, with 128 scaled to 0.5. In the row without a depth test the write bit is removed from
	// the new word, so the depth mask goes off although the caller asked for writes.
	const Case cases[] = {
		{ "the same word", GLSB_DEPTH_WRITE, GLSB_DEPTH_WRITE, {} },
		{ "source nibble 0 means one", 0, GLSB_DST_ONE,
			{ { "glEnable", { GL_BLEND } }, { "glBlendFunc", { GL_ONE, GL_ONE } } } },
		{ "alpha blending", 0, GLSB_SRC_SRC_ALPHA | GLSB_DST_ONE_MINUS_SRC_ALPHA,
			{ { "glEnable", { GL_BLEND } }, { "glBlendFunc", { GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA } } } },
		{ "blending off", GLSB_SRC_ONE | GLSB_DST_ONE, 0, { { "glDisable", { GL_BLEND } } } },
		{ "alpha test changes only its function", GLSB_ALPHA_GT0, GLSB_ALPHA_GE128,
			{ { "glAlphaFunc", { GL_GEQUAL, 0.5 } } } },
		{ "alpha test on", 0, GLSB_ALPHA_LT128,
			{ { "glEnable", { GL_ALPHA_TEST } }, { "glAlphaFunc", { GL_LESS, 0.5 } } } },
		{ "alpha test off", GLSB_ALPHA_GT0, 0, { { "glDisable", { GL_ALPHA_TEST } } } },
		{ "colour writes off", 0, GLSB_NO_COLOR_WRITE,
			{ { "glShadeModel", { GL_FLAT } }, { "glColorMask", { 0, 0, 0, 0 } } } },
		{ "depth equal and writes", 0, GLSB_DEPTH_EQUAL | GLSB_DEPTH_WRITE,
			{ { "glDepthFunc", { GL_EQUAL } }, { "glDepthMask", { GL_TRUE } } } },
		{ "no depth test drops depth writes", GLSB_DEPTH_WRITE, GLSB_NO_DEPTH_TEST | GLSB_DEPTH_WRITE,
			{ { "glDepthMask", { GL_FALSE } }, { "glDisable", { GL_DEPTH_TEST } } } },
		{ "polygon offset", 0, GLSB_POLYGON_OFFSET, { { "glEnable", { GL_POLYGON_OFFSET_FILL } } } },
		{ "stencil without a stencil buffer", 0, GLSB_STENCIL_TEST, {} },
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		EXPECT_EQ( Transition( c.from, c.to ), c.calls );
	}
}

TEST_F( RefGLState, TwoDModeTurnsTheDepthTestOffAndIgnoresDepthWrites ) {
	// In 2D mode the word is rewritten before it is compared: GLSB_DEPTH_WRITE becomes
	// GLSB_NO_DEPTH_TEST. That is why no glDepthMask is sent and why the cache holds the rewritten
	// word, not the requested one.
	glState.in2DMode = true;
	EXPECT_EQ( Transition( 0, GLSB_DEPTH_WRITE ), ( Expected{ { "glDisable", { GL_DEPTH_TEST } } } ) );
	EXPECT_EQ( glState.state, GLSB_NO_DEPTH_TEST );
}

TEST_F( RefGLState, BlendingFollowsAReplaceEnvironmentOnlyWhenAsked ) {
	// The environment must be set before the transition, which reads it. Its own call is not in
	// the result because Transition clears the record first.
	GL_TexEnv( GL_REPLACE );
	// With GLSB_BLEND_TEXENV and a replace environment blending is switched off, yet the blend
	// function is still sent. The same factors without that bit switch blending on.
	EXPECT_EQ( Transition( 0, GLSB_SRC_ONE | GLSB_DST_ONE | GLSB_BLEND_TEXENV ),
		( Expected{ { "glDisable", { GL_BLEND } }, { "glBlendFunc", { GL_ONE, GL_ONE } } } ) );
	EXPECT_EQ( Transition( 0, GLSB_SRC_ONE | GLSB_DST_ONE ),
		( Expected{ { "glEnable", { GL_BLEND } }, { "glBlendFunc", { GL_ONE, GL_ONE } } } ) );
}

TEST_F( RefGLState, CachesCullingOffsetsBuffersAndAttributes ) {
	GL_Cull( GL_FRONT );
	GL_Cull( GL_FRONT );
	GL_Cull( 0 );
	GL_PolygonOffset( 0, 0 ); // the cache holds 0, 0 although GL was given -1, -2
	GL_PolygonOffset( -1, -2 );
	GL_BindBuffer( GL_ARRAY_BUFFER_ARB, 7 );
	GL_BindBuffer( GL_ARRAY_BUFFER_ARB, 7 );
	// The array and element targets are cached apart, so buffer 7 is sent again here although it
	// is already bound as the array buffer.
	GL_BindBuffer( GL_ELEMENT_ARRAY_BUFFER_ARB, 7 );
	// The expected list has no call for this line: a target other than the array and element ones
	// is ignored.
	GL_BindBuffer( GL_PIXEL_PACK_BUFFER_ARB, 3 );
	GL_EnableVertexAttrib( 5, true );
	GL_EnableVertexAttrib( 5, true );
	GL_EnableVertexAttrib( 5, false );
	const Expected expected = {
		{ "glEnable", { GL_CULL_FACE } },
		{ "glCullFace", { GL_FRONT } },
		{ "glDisable", { GL_CULL_FACE } },
		{ "glPolygonOffset", { -1, -2 } },
		{ "glBindBufferARB", { GL_ARRAY_BUFFER_ARB, 7 } },
		{ "glBindBufferARB", { GL_ELEMENT_ARRAY_BUFFER_ARB, 7 } },
		{ "glEnableVertexAttribArrayARB", { 5 } },
		{ "glDisableVertexAttribArrayARB", { 5 } },
	};
	EXPECT_EQ( Recorded(), expected );
	// The enabled attributes are kept as bits of one word, so switching 5 off again has to bring
	// it back to zero.
	EXPECT_EQ( glState.vertexAttribEnabled, 0u );
}

TEST_F( RefGLState, BuffersAreLeftAloneWithoutVertexBufferObjects ) {
	// The flag is cleared after start-up, so the entry point is still loaded and only the check of
	// the flag holds the call back. The cached buffer must stay 0 as well.
	glConfig.ext.vertex_buffer_object = false;
	GL_BindBuffer( GL_ARRAY_BUFFER_ARB, 4 );
	EXPECT_EQ( fakegl::Count( "glBindBufferARB" ), 0u );
	EXPECT_EQ( glState.currentArrayVBO, 0u );
}

TEST_F( RefGLState, RectanglesCountFromTheTopAndDepthRangesAreClamped ) {
	// Callers count y from the top and GL counts it from the bottom. In the 480 high window the
	// scissor starts at 480 - 0 - 50 = 430 and the viewport at 480 - 20 - 50 = 410.
	GL_Scissor( 0, 0, 100, 50 );
	GL_Viewport( 10, 20, 100, 50 );
	// Both ends are clamped to 0..1 before they reach GL, and gldepthmin and gldepthmax keep the
	// clamped values.
	GL_DepthRange( -1, 2 );
	GL_FrontFace( 1 );
	const Expected expected = {
		{ "glScissor", { 0, 430, 100, 50 } },
		{ "glViewport", { 10, 410, 100, 50 } },
		{ "glDepthRange", { 0, 1 } },
		{ "glFrontFace", { GL_CW } },
	};
	EXPECT_EQ( Recorded(), expected );
	EXPECT_EQ( glState.scissor[1], 0 ) << "the scissor is kept as given";
	EXPECT_EQ( gldepthmin, 0.0f );
	EXPECT_EQ( gldepthmax, 1.0f );
}

TEST_F( RefGLState, TextureUnitsIssueCallsOnlyOnChange ) {
	image_t image = {};
	image.texnum = 9;
	image.depth = 1;
	// Binding on unit 1 first selects that unit, on the server and the client side, and then binds
	// the texture. The second bind finds both cached and sends nothing.
	GL_Bind( 1, &image );
	GL_Bind( 1, &image );
	GL_SetTexCoordArrayMode( GL_TEXTURE_COORD_ARRAY );
	// The new mode replaces the old one, so the coordinate array is switched off before the cube
	// map is switched on.
	GL_SetTexCoordArrayMode( GL_TEXTURE_CUBE_MAP_ARB );
	GL_EnableTexGen( GL_S, GL_OBJECT_LINEAR );
	// Only the enable is cached here. The generation mode is sent again on the second call, so
	// glTexGeni appears twice in the expected list.
	GL_EnableTexGen( GL_S, GL_OBJECT_LINEAR );
	GL_EnableTexGen( GL_S, 0 );
	GL_LoadIdentityTexMatrix(); // not known to be identity yet
	GL_LoadIdentityTexMatrix();
	const Expected expected = {
		{ "glActiveTextureARB", { GL_TEXTURE0_ARB + 1 } },
		{ "glClientActiveTextureARB", { GL_TEXTURE0_ARB + 1 } },
		{ "glBindTexture", { GL_TEXTURE_2D, 9 } },
		{ "glEnableClientState", { GL_TEXTURE_COORD_ARRAY } },
		{ "glDisableClientState", { GL_TEXTURE_COORD_ARRAY } },
		{ "glEnable", { GL_TEXTURE_CUBE_MAP_ARB } },
		{ "glEnable", { GL_TEXTURE_GEN_S } },
		{ "glTexGeni", { GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR } },
		{ "glTexGeni", { GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR } },
		{ "glDisable", { GL_TEXTURE_GEN_S } },
		{ "glMatrixMode", { GL_TEXTURE } },
		{ "glLoadIdentity", {} },
	};
	EXPECT_EQ( Recorded(), expected );
}

TEST_F( RefGLState, FilterSettersReachOnlyImagesThatFilter ) {
	// the renderer's own images filter too: count what the three images below add to them
	R_TextureMode( "gl_nearest" );
	// The value 2 is set first so that the later 4 is a real change, as an unchanged anisotropy
	// sends nothing. R_TextureMode does send again for the same mode, so repeating it below gives
	// a valid count.
	R_AnisotropicFilter( 2 );
	fakegl::ClearCalls();
	R_TextureMode( "gl_nearest" );
	const size_t builtinFilterCalls = fakegl::Count( "glTexParameteri" );
	fakegl::ClearCalls();
	R_AnisotropicFilter( 4 );
	const size_t builtinAnisotropyCalls = fakegl::Count( "glTexParameteri" );

	// Three made-up entries at the end of the image table: one with mipmaps, one without and one
	// that is never filtered. A texture mode touches the first two with two parameters each, which
	// gives the 4 extra calls.
	image_t *test = &images[MAX_GLIMAGES - 3];
	test[0].texnum = 11;
	test[0].depth = 1;
	test[1].texnum = 12;
	test[1].depth = 1;
	test[1].flags = IT_NOMIPMAP;
	test[2].texnum = 13;
	test[2].depth = 1;
	test[2].flags = IT_NOFILTERING;
	fakegl::ClearCalls();
	R_TextureMode( "gl_linear" );
	EXPECT_EQ( gl_filter_min, GL_LINEAR );
	EXPECT_EQ( fakegl::Count( "glTexParameteri" ), builtinFilterCalls + 4u ) << "two filters for each of two images";

	fakegl::ClearCalls();
	R_AnisotropicFilter( 16 );
	EXPECT_EQ( gl_anisotropic_filter, 8 ) << "bounded by the driver";
	const auto calls = fakegl::CallsOf( "glTexParameteri" );
	// Only the mipmapped image gets anisotropy, hence one extra call. It is the last one because
	// that entry lies behind the renderer's own images.
	EXPECT_EQ( calls.size(), builtinAnisotropyCalls + 1u );
	EXPECT_EQ( calls.back(), ( fakegl::Call{ "glTexParameteri", { GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 8 }, {} } ) );
	fakegl::ClearCalls();
	R_AnisotropicFilter( 8 );
	EXPECT_EQ( fakegl::Count( "glTexParameteri" ), 0u ) << "unchanged";
	// The entries are cleared so that nothing that runs later meets the made-up texture numbers 11
	// to 13.
	memset( test, 0, 3 * sizeof( image_t ) );

	fakegl::ClearCalls();
	// An unknown mode name changes neither the filter nor any texture.
	R_TextureMode( "bilinear" );
	EXPECT_EQ( gl_filter_min, GL_LINEAR );
	EXPECT_TRUE( fakegl::Calls().empty() );
}

}  // namespace
