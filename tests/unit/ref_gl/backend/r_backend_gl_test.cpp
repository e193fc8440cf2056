// The back end and the GLSL programs on Mesa under Xvfb: every feature row of every program type
// compiles and links, and meshes drawn pass by pass give the expected pixels.
#include "ref_gl/backend/r_program.h"
#include "support/print_capture.h"
#include "support/ref_backend_env.h"
#include "support/ref_window_env.h"

namespace {

// Draws small meshes through the back end in a real window and reads pixels back, so that
// fixed-function, GLSL, client-array and vertex-buffer drawing can be held to the same colours. A
// test starts video, loads solid images, puts its passes into one borrowed shader slot, draws and
// reads its pixels before EndFrame. The fixture shares r_shaders, r_backView, glState and glConfig
// with the renderer, so what a test changes there has to be put back. Tests that need GLSL skip
// themselves on drivers without it.
class BackendGL : public RefWindow {
protected:
	// Serves both as the index into r_shaders and as the shaderkey of the mesh buffers, which is
	// how the back end finds the test's passes.
	static constexpr int kShaderSlot = 4000;

	void TearDown() override {
		// The slot still points at the passes of a vector that died with the test, so it is
		// cleared before the renderer shuts down. The view is cleared too, since a test that
		// stopped early may have left a pointer to its local entity in it.
		memset( &r_shaders[kShaderSlot], 0, sizeof( shader_t ) );
		memset( &r_backView, 0, sizeof( r_backView ) );
		RefWindow::TearDown();
	}

	// An image of one colour, uploaded as 4 x 4 texels.
	static image_t *Solid( const char *name, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255 ) {
		uint8_t pixels[4 * 4 * 4];
		for( int i = 0; i < 16; i++ ) {
			pixels[i * 4 + 0] = r;
			pixels[i * 4 + 1] = g;
			pixels[i * 4 + 2] = b;
			pixels[i * 4 + 3] = a;
		}
		// R_LoadPic takes an array of image pointers, hence the address of a pointer. Mipmaps and
		// picmip are off, so the texels are drawn as given.
		uint8_t *data = pixels;
		return R_LoadPic( name, &data, 4, 4, IT_NOMIPMAP | IT_NOPICMIP | IT_CLAMP, 4 );
	}

	static shaderpass_t Pass( unsigned int flags, image_t *image, int tcgen = TC_GEN_BASE ) {
		return testsupport::PlainPass( flags, image, tcgen );
	}

	using CornerQuad = testsupport::CornerQuad;

	// Makes the passes the shader of the test's slot.
	static void InstallShader( std::vector<shaderpass_t> &passes ) {
		// The shader keeps a pointer into the vector: passes must outlive the drawing and must not
		// grow after this call. A second call replaces the first one's shader completely.
		shader_t &s = r_shaders[kShaderSlot];
		s = shader_t{};
		// The shader stores this pointer, so the name needs static storage.
		static char name[] = "test";
		s.name = name;
		s.sort = SHADER_SORT_OPAQUE;
		s.numpasses = (uint16_t)passes.size();
		s.passes = passes.data();
	}

	// Ends the 2D drawing of a frame as the scene code does.
	static void End2D() {
		R_BackendEndFrame();
		glState.in2DMode = false;
		R_BackendCleanUpTextureUnits();
	}

	// Starts a frame cleared to the colour, with a projection of window pixels, in 2D mode.
	void Begin2D( const float clear[4] ) {
		BeginFrame();
		qglClearColor( clear[0], clear[1], clear[2], clear[3] );
		// Depth is cleared along with colour, so nothing from an earlier frame can hide the quad.
		qglClear( GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT );
		testsupport::LoadWindowProjection();
		glState.in2DMode = true;
	}

	// Draws a full-window quad in 2D with the passes, on a cleared (clear colour) window.
	void DrawQuad( std::vector<shaderpass_t> &passes, const float clear[4], bool inPlace = false ) {
		InstallShader( passes );
		Begin2D( clear );

		// Static storage keeps the mesh's pointers good after DrawQuad returns, while the frame is
		// still open.
		static vec4_t xyz[4];
		static vec2_t st[4], lm[4];
		const float w = (float)glState.width, h = (float)glState.height;
		// The corners go round the window, as a fan needs: triangles 0-1-2 and 0-2-3 cover it,
		// with the shared diagonal from the first corner to the third.
		const float corners[4][2] = { { 0, 0 }, { w, 0 }, { w, h }, { 0, h } };
		for( int i = 0; i < 4; i++ ) {
			Vector4Set( xyz[i], corners[i][0], corners[i][1], 0, 1 );
			// Dividing by the window size gives coordinates from 0 to 1, so the texture covers the
			// window exactly once.
			st[i][0] = lm[i][0] = corners[i][0] / w;
			st[i][1] = lm[i][1] = corners[i][1] / h;
		}
		mesh_t mesh{};
		mesh.numVerts = 4;
		mesh.xyzArray = xyz;
		mesh.stArray = st;
		mesh.lmstArray[0] = lm;
		meshbuffer_t mb{};
		mb.shaderkey = kShaderSlot;
		ASSERT_TRUE( R_PushMesh( &mesh, inPlace, MF_TRIFAN | MF_STCOORDS | MF_LMCOORDS ) );
		R_RenderMeshBuffer( &mb, nullptr );
		// The frame is left open: the caller reads its pixels first and then calls EndFrame.
		glState.in2DMode = false;
		R_BackendCleanUpTextureUnits();
	}
};

TEST_F( BackendGL, EveryFeatureRowOfEveryProgramTypeLinks ) {
	// Set up before StartVideo, so that compile failures of programs built at startup are caught
	// as well.
	PrintCapture capture;
	ASSERT_EQ( StartVideo(), 0 );
	if( !glConfig.ext.GLSL )
		GTEST_SKIP() << "no GLSL on this driver";
	int built = 0;
	for( int type = 1; type < GLSL_PROGRAM_TYPE_MAXTYPE; type++ ) {
		const glsl_feature_t *table = R_ProgramFeatureTable( type );
		ASSERT_NE( table, nullptr );
		// The 0 adds the program with no features at all, which has no row in the table.
		std::vector<uint64_t> words = { 0 };
		// A row with no bits ends the table. Rows with a bit of 0x7000 are tried only when the
		// driver reports room for bones.
		for( const glsl_feature_t *row = table; row->bits; row++ )
			if( !( row->bits & 0x7000 ) || glConfig.maxGLSLBones )
				words.push_back( row->bits );
		for( uint64_t f : words ) {
			const int program = R_RegisterGLSLProgram( type, nullptr, nullptr, nullptr, nullptr, 0, f );
			ASSERT_NE( program, 0 ) << "type " << type << " features " << std::hex << f;
			// A number from registering does not prove a link; the GL object behind it must exist
			// too.
			EXPECT_NE( R_GetProgramObject( program ), 0 ) << "type " << type << " features " << std::hex << f;
			built++;
		}
	}
	// Combinations the drawing asks for together, and a program with deforms.
	const struct { int type; uint64_t features; } combos[] = {
		{ 1, 0x1 | 0x2 | 0x4 | 0x8 | 0x20 | 0x300 | 0xc00 | 0x10000 | 0x100000000ull | 0x800000000ull | 0x1000000000ull |
			0x20000000000ull | 0x800000000000ull },
		{ 1, 0x400000000ull | 0x2000000000ull | 0x8000000000ull | 0x10000000000ull | 0x40000000000ull | 0x40000 |
			0x80000000000ull },
		{ 1, 0x1000000000ull | 0x100000000000ull | 0x200000000000ull | 0x400000000000ull | 0x1000000000000ull | 0x4000000000ull },
		{ 2, 0x1 | 0x2 | 0x100000000ull | 0x200000000ull | 0x400000000ull | 0x800000000ull | 0x1000000000ull },
		{ 3, 0x1 | 0x100000000ull | 0x200000000ull },
		{ 7, 0x1 | 0x4 | 0x8 | 0x10 | 0x100000000ull | 0x200000000ull | 0x20 | 0x200 | 0x800 | 0x20000 | 0x40000 },
		{ 7, 0xc0 | 0x300 | 0xc00 },
		{ 9, 0x1 | 0x2 | 0x4 | 0x8 | 0x100000000ull | 0x200000000ull | 0x1000000000ull | 0x4000000000ull | 0x10000000000ull },
	};
	for( const auto &c : combos ) {
		const int program = R_RegisterGLSLProgram( c.type, nullptr, nullptr, nullptr, nullptr, 0, c.features );
		EXPECT_NE( R_GetProgramObject( program ), 0 ) << "type " << c.type << " features " << std::hex << c.features;
	}
	deformv_t deforms[3] = {};
	deforms[0].type = DEFORMV_WAVE;
	deforms[0].args[0] = 0.01f;
	deforms[0].func = { SHADER_FUNC_TRIANGLE, { 0, 1, 0, 2 } };
	deforms[1].type = DEFORMV_BULGE;
	deforms[1].args[0] = 1, deforms[1].args[1] = 2, deforms[1].args[2] = 3;
	deforms[2].type = DEFORMV_MOVE;
	deforms[2].func = { SHADER_FUNC_SQUARE, { 0, 1, 0, 1 } };
	for( int type : { 1, 5, 7, 8, 9 } ) {
		const int program = R_RegisterGLSLProgram( type, nullptr, nullptr, "waves", deforms, 3, 0x1 );
		EXPECT_NE( R_GetProgramObject( program ), 0 ) << "type " << type << " with deforms";
	}
	// Guards against feature tables that end too early, with which the loops would pass after
	// building next to nothing.
	EXPECT_GT( built, 100 );
	EXPECT_EQ( capture.Text().find( "Failed to compile" ), std::string::npos ) << capture.Text();
	EXPECT_EQ( GLError(), (GLenum)GL_NO_ERROR );
}

TEST_F( BackendGL, BaseTimesLightmapAndBlendTable ) {
	ASSERT_EQ( StartVideo(), 0 );
	image_t *base = Solid( "***test_base***", 200, 100, 50 );
	image_t *lightmap = Solid( "***test_light***", 128, 255, 64 );
	ASSERT_TRUE( base && lightmap );
	static const float black[4] = { 0, 0, 0, 1 };
	static const float grey[4] = { 0.5f, 0.5f, 0.5f, 1 };

	// With one unit and with all of them, the modulated result is A x B / 255.
	for( int units : { 1, glConfig.maxTextureUnits } ) {
		const int saved = glConfig.maxTextureUnits;
		glConfig.maxTextureUnits = units;
		std::vector<shaderpass_t> passes = { Pass( SHADERPASS_BLEND_REPLACE, base ),
			Pass( SHADERPASS_BLEND_MODULATE | GLSB_SRC_DST_COLOR | GLSB_DST_ZERO, lightmap ) };
		DrawQuad( passes, black );
		const RefPixel p = ReadPixel( 10, 10 );
		// Red is 200 x 128 / 255, about 100, green 100 and blue about 12.5; the second division by
		// 255 brings them to the 0 to 1 range.
		EXPECT_TRUE( ColourNear( p, 200 * 128 / 255.0f / 255, 100 * 255 / 255.0f / 255, 50 * 64 / 255.0f / 255, 1 ) )
			<< units << " units";
		EndFrame();
		// glConfig is shared with the tests that follow, so the driver's real number goes back.
		glConfig.maxTextureUnits = saved;
	}

	// Blend factors and alpha tests over a grey window.
	image_t *halfRed = Solid( "***test_halfred***", 255, 0, 0, 128 );
	// The source is (1, 0, 0) with alpha 128/255, about 0.502, over 0.5 grey. Alpha blending gives
	// red 0.502 + 0.5 x 0.498, about 0.75, and 0.25 for the rest. Adding is capped at 1. Alpha 128
	// sits exactly on the limit of both alpha tests: one keeps the pixel, the other leaves the
	// grey.
	const struct {
		const char *what;
		unsigned int flags;
		float r, g, b;
	} cases[] = {
		{ "replace", SHADERPASS_BLEND_MODULATE, 1, 0, 0 },
		{ "add", SHADERPASS_BLEND_MODULATE | GLSB_SRC_ONE | GLSB_DST_ONE, 1, 0.5f, 0.5f },
		{ "alpha blend", SHADERPASS_BLEND_MODULATE | GLSB_SRC_SRC_ALPHA | GLSB_DST_ONE_MINUS_SRC_ALPHA, 0.75f, 0.25f, 0.25f },
		{ "filter", SHADERPASS_BLEND_MODULATE | GLSB_SRC_DST_COLOR | GLSB_DST_ZERO, 0.5f, 0, 0 },
		{ "alpha test ge128 keeps 128", SHADERPASS_BLEND_MODULATE | GLSB_ALPHA_GE128, 1, 0, 0 },
		{ "alpha test lt128 drops 128", SHADERPASS_BLEND_MODULATE | GLSB_ALPHA_LT128, 0.5f, 0.5f, 0.5f },
	};
	for( const auto &c : cases ) {
		std::vector<shaderpass_t> passes = { Pass( c.flags, halfRed ) };
		DrawQuad( passes, grey );
		EXPECT_TRUE( ColourNear( ReadPixel( 20, 20 ), c.r, c.g, c.b, 2 ) ) << c.what;
		EndFrame();
	}
	EXPECT_EQ( GLError(), (GLenum)GL_NO_ERROR );
}

TEST_F( BackendGL, GLSLAndFixedFunctionGiveTheSamePicture ) {
	PrintCapture capture;
	ASSERT_EQ( StartVideo(), 0 );
	if( !glConfig.ext.GLSL )
		GTEST_SKIP() << "no GLSL on this driver";
	image_t *tex = Solid( "***test_tex***", 180, 90, 30 );
	static const float grey[4] = { 0.5f, 0.5f, 0.5f, 1 };
	// Halves red alone, from 180 to 90, so a path that ignored the constant colour would show.
	float half[3] = { 0.5f, 1, 1 };
	const struct {
		const char *what;
		unsigned int flags;
		bool constColour;
		bool namedProgram;
	} cases[] = {
		{ "in place, plain", SHADERPASS_BLEND_MODULATE, false, false },
		{ "in place, added", SHADERPASS_BLEND_MODULATE | GLSB_SRC_ONE | GLSB_DST_ONE, false, false },
		{ "constant colour", SHADERPASS_BLEND_MODULATE | SHADERPASS_NOCOLORARRAY, true, false },
		{ "a pass naming the program", SHADERPASS_BLEND_MODULATE, false, true },
	};
	for( const auto &c : cases ) {
		RefPixel pictures[2];
		for( int glsl = 0; glsl < 2; glsl++ ) {
			glConfig.ext.GLSL = glsl != 0;
			std::vector<shaderpass_t> passes = { Pass( c.flags, tex ) };
			if( c.constColour ) {
				passes[0].rgbgen.type = RGB_GEN_CONST;
				passes[0].rgbgen.args = half;
			}
			// The fixed-function run names no program and draws the plain pass, which is the
			// picture the named program has to match.
			if( c.namedProgram && glsl ) {
				passes[0].program = "*r_defaultQ3AShaderProgram";
				passes[0].program_type = GLSL_PROGRAM_TYPE_Q3A_SHADER;
			}
			DrawQuad( passes, grey, !c.namedProgram );
			// Shows that the intended path really drew. Without this, two runs down the same path
			// would agree and prove nothing.
			EXPECT_EQ( r_back.glslDrawn, glsl ) << c.what;
			pictures[glsl] = ReadPixel( 30, 30 );
			EndFrame();
		}
		glConfig.ext.GLSL = true;
		EXPECT_TRUE( ColourNear( pictures[1], pictures[0].r / 255.0f, pictures[0].g / 255.0f, pictures[0].b / 255.0f, 2 ) )
			<< c.what;
		// Two pictures in which nothing was drawn would agree as well, both in the clear colour.
		EXPECT_FALSE( ColourNear( pictures[0], 0.5f, 0.5f, 0.5f, 4 ) ) << c.what << ": something was drawn";
	}
	EXPECT_EQ( capture.Text().find( "Failed to compile" ), std::string::npos ) << capture.Text();
	EXPECT_EQ( GLError(), (GLenum)GL_NO_ERROR );
}

// Texture-matrix modifiers seen on a 2 x 2 checker (white where s and t fall in the same half)
// over the full window, drawn fixed-function and through GLSL.
TEST_F( BackendGL, TexCoordModifiersMoveAChecker ) {
	PrintCapture capture;
	ASSERT_EQ( StartVideo(), 0 );
	uint8_t texels[2 * 2 * 4];
	for( int i = 0; i < 4; i++ ) {
		// Texels 0 and 3 are the diagonal pair (0, 0) and (1, 1).
		const uint8_t v = ( i == 0 || i == 3 ) ? 255 : 0;
		texels[i * 4 + 0] = texels[i * 4 + 1] = texels[i * 4 + 2] = v;
		texels[i * 4 + 3] = 255;
	}
	uint8_t *data = texels;
	// No filtering keeps hard edges between the texels, and without IT_CLAMP coordinates past 1
	// repeat.
	image_t *checker = R_LoadPic( "***test_checker***", &data, 2, 2, IT_NOMIPMAP | IT_NOPICMIP | IT_NOFILTERING, 4 );
	ASSERT_NE( checker, nullptr );
	static const float grey[4] = { 0.5f, 0.5f, 0.5f, 1 };
	tcmod_t scale{}, shift{}, stretch{};
	scale.type = TC_MOD_SCALE;
	scale.args[0] = scale.args[1] = 2;  // the checker twice across, so it must repeat
	shift.type = TC_MOD_TRANSFORM;
	shift.args[0] = shift.args[1] = 1;
	// At s 0.25 the lookup moves to 0.75, into the black half; at 0.75 it moves to 1.25, which
	// repeats as 0.25 and is white.
	shift.args[4] = 0.5f;  // half a texture along s
	stretch.type = TC_MOD_STRETCH;
	stretch.args[0] = SHADER_FUNC_SIN;
	// Coordinates are spread about 0.5 by 1 / 0.5: 0.375 becomes (0.375 - 0.5) x 2 + 0.5 = 0.25,
	// and 0.625 becomes 0.75.
	stretch.args[1] = 0.5f;  // a constant 0.5 (no amplitude): twice as dense about the centre
	// The points lie in the middle of a checker field, away from its edges, so a rounding of one
	// pixel cannot change the colour. With scale, 0.625 x 2 is 1.25 and repeats as 0.25.
	const struct {
		const char *what;
		tcmod_t *mod;
		float x, y;
		bool white;
	} cases[] = {
		{ "none", nullptr, 0.25f, 0.25f, true },
		{ "none", nullptr, 0.75f, 0.25f, false },
		{ "scale", &scale, 0.125f, 0.125f, true },
		{ "scale", &scale, 0.375f, 0.125f, false },
		{ "scale, repeated", &scale, 0.625f, 0.125f, true },
		{ "transform", &shift, 0.25f, 0.25f, false },
		{ "transform", &shift, 0.75f, 0.25f, true },
		{ "stretch", &stretch, 0.375f, 0.375f, true },
		{ "stretch", &stretch, 0.625f, 0.375f, false },
	};
	const bool hasGLSL = glConfig.ext.GLSL;
	for( int glsl = 0; glsl < ( hasGLSL ? 2 : 1 ); glsl++ ) {
		glConfig.ext.GLSL = glsl != 0;
		for( const auto &c : cases ) {
			std::vector<shaderpass_t> passes = { Pass( SHADERPASS_BLEND_MODULATE, checker ) };
			passes[0].numtcmods = c.mod ? 1 : 0;
			passes[0].tcmods = c.mod;
			DrawQuad( passes, grey, true );
			const float v = c.white ? 1.0f : 0.0f;
			EXPECT_TRUE( ColourNear( ReadPixel( (int)( c.x * glState.width ), (int)( c.y * glState.height ) ), v, v, v, 2 ) )
				<< c.what << " at " << c.x << ", " << c.y << ( glsl ? " with GLSL" : "" );
			EndFrame();
		}
	}
	// The loop leaves the flag at its last value, so the driver's real one is put back.
	glConfig.ext.GLSL = hasGLSL;
	EXPECT_EQ( capture.Text().find( "Failed to compile" ), std::string::npos ) << capture.Text();
	EXPECT_EQ( GLError(), (GLenum)GL_NO_ERROR );
}

TEST_F( BackendGL, VertexBuffersAndClientArraysGiveTheSamePicture ) {
	ASSERT_EQ( StartVideo(), 0 );
	image_t *tex = Solid( "***test_vbo***", 60, 120, 240 );
	const float w = (float)glState.width, h = (float)glState.height;
	// Covers a quarter of the window. The point at w/4, h/4 is inside it, and the one at three
	// quarters must stay black.
	CornerQuad quad( w / 2, h / 2 );
	const mesh_t &mesh = quad.mesh;
	// The same set is used for the upload and for each push, so both sources offer the same vertex
	// data.
	const meshfeatures_t features = MF_STCOORDS | MF_COLORS;
	mesh_vbo_t *vbo = quad.Upload( features );
	ASSERT_NE( vbo, nullptr );

	std::vector<shaderpass_t> passes = { Pass( SHADERPASS_BLEND_MODULATE, tex ) };
	InstallShader( passes );

	RefPixel pictures[2][2];
	const bool glslAvailable = glConfig.ext.GLSL;
	for( int glsl = 0; glsl < 2; glsl++ ) {
		// On a driver without GLSL both rounds go through fixed function, and the comparison still
		// holds.
		glConfig.ext.GLSL = glsl && glslAvailable;
		for( int fromBuffer = 0; fromBuffer < 2; fromBuffer++ ) {
			static const float black[4] = { 0, 0, 0, 1 };
			Begin2D( black );
			meshbuffer_t mb{};
			mb.shaderkey = kShaderSlot;
			if( fromBuffer ) {
				// A buffered draw names its buffer and its counts itself: 4 corners and 6 indices
				// for two triangles. Without a buffer these stay zero and the pushed mesh supplies
				// the geometry.
				mb.vboIndex = vbo->index;
				mb.numVerts = 4;
				mb.numElems = 6;
			}
			ASSERT_TRUE( R_PushMesh( &mesh, fromBuffer != 0, features ) );
			R_RenderMeshBuffer( &mb, nullptr );
			End2D();
			pictures[glsl][fromBuffer] = ReadPixel( (int)( w / 4 ), (int)( h / 4 ) );
			EXPECT_TRUE( ColourNear( ReadPixel( (int)( w * 3 / 4 ), (int)( h * 3 / 4 ) ), 0, 0, 0, 1 ) );
			EndFrame();
		}
	}
	glConfig.ext.GLSL = glslAvailable;
	for( int glsl = 0; glsl < 2; glsl++ )
		for( int fromBuffer = 0; fromBuffer < 2; fromBuffer++ )
			EXPECT_TRUE( ColourNear( pictures[glsl][fromBuffer], 60 / 255.0f, 120 / 255.0f, 240 / 255.0f, 2 ) )
				<< "glsl " << glsl << " buffer " << fromBuffer;
	EXPECT_EQ( GLError(), (GLenum)GL_NO_ERROR );
}

TEST_F( BackendGL, OneBoneMovesAQuad ) {
	ASSERT_EQ( StartVideo(), 0 );
	if( !glConfig.ext.GLSL || !glConfig.maxGLSLBones )
		GTEST_SKIP() << "no GLSL skinning on this driver";
	image_t *tex = Solid( "***test_bone***", 250, 250, 250 );
	const float w = (float)glState.width, h = (float)glState.height;
	// Four indices and four weights for each corner: the full weight 255 goes to bone 0 and
	// nothing to the other three.
	const uint8_t indices[16] = {}, weights[16] = { 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0 };
	CornerQuad quad( w / 4, h / 4 );
	const mesh_t &mesh = quad.mesh;
	const meshfeatures_t features = MF_STCOORDS | MF_COLORS | MF_BONES;
	mesh_vbo_t *vbo = quad.Upload( features );
	ASSERT_NE( vbo, nullptr );
	R_UploadVBOBonesData( vbo, 0, 4, indices, weights );

	std::vector<shaderpass_t> passes = { Pass( SHADERPASS_BLEND_MODULATE, tex ) };
	InstallShader( passes );

	// A pure translation by half the window: real part the identity, dual part half the offset.
	const float dq[8] = { 0, 0, 0, 1, w / 4, h / 4, 0, 0 };
	backend_bones_t bones{ 1, dq, 1 };
	backend_entity_t ent{};
	ent.skeletalModel = ent.hasModel = true;
	ent.scale = 1;
	// An identity axis and a scale of 1 leave the bone as the sole cause of movement.
	ent.axis[0] = ent.axis[4] = ent.axis[8] = 1;
	r_backView.currentEntity = &ent;
	static const float black[4] = { 0, 0, 0, 1 };
	Begin2D( black );
	meshbuffer_t mb{};
	mb.shaderkey = kShaderSlot;
	mb.vboIndex = vbo->index;
	mb.numVerts = 4;
	mb.numElems = 6;
	ASSERT_TRUE( R_PushMesh( &mesh, true, features ) );
	R_RenderMeshBuffer( &mb, &bones );
	End2D();
	EXPECT_TRUE( ColourNear( ReadPixel( (int)( w / 8 ), (int)( h / 8 ) ), 0, 0, 0, 1 ) ) << "moved away";
	EXPECT_TRUE( ColourNear( ReadPixel( (int)( w * 5 / 8 ), (int)( h * 5 / 8 ) ), 250 / 255.0f, 250 / 255.0f,
		250 / 255.0f, 2 ) ) << "moved here";
	EndFrame();
	// ent is local, so the view must not keep its address after the test.
	r_backView.currentEntity = nullptr;
	EXPECT_EQ( GLError(), (GLenum)GL_NO_ERROR );
}

TEST_F( BackendGL, TriangleOutlinesDrawLines ) {
	ASSERT_EQ( StartVideo(), 0 );
	image_t *blue = Solid( "***test_blue***", 0, 0, 255 );
	std::vector<shaderpass_t> passes = { Pass( SHADERPASS_BLEND_MODULATE, blue ) };
	static const float black[4] = { 0, 0, 0, 1 };
	// Set before the drawing, since the back end reads the view's params while it draws; it goes
	// back to 0 at the end.
	r_backView.params = PASS_TRIANGLEOUTLINES;
	R_BackendBeginTriangleOutlines();
	DrawQuad( passes, black );
	R_BackendEndTriangleOutlines();
	// The fan's diagonal from the top left to the bottom right is drawn white; the inside is not filled.
	const int x = glState.width / 2, y = glState.height / 2;
	bool onDiagonal = false;
	// Three rows are looked at, since rasterizers may place a line a pixel higher or lower. White,
	// where the image is blue, shows that the outline ignores the pass's texture.
	for( int dy = -1; dy <= 1; dy++ ) {
		const RefPixel p = ReadPixel( x, y + dy );
		onDiagonal = onDiagonal || ( p.r > 200 && p.g > 200 && p.b > 200 );
	}
	EXPECT_TRUE( onDiagonal );
	// This point lies well inside the triangle below the diagonal, far from its edges, so a filled
	// triangle would show here as colour.
	EXPECT_TRUE( ColourNear( ReadPixel( glState.width / 4, glState.height * 3 / 4 ), 0, 0, 0, 1 ) );
	EndFrame();
	// The driver's threads finish before the window closes, so the leak checker at exit finds them idle.
	qglFinish();
	r_backView.params = 0;
	EXPECT_EQ( GLError(), (GLenum)GL_NO_ERROR );
}

}  // namespace
