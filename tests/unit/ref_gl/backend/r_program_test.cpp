// GLSL programs over the recording GL: feature words into #define lines and name suffixes, the
// table and its lookups, generated deform functions and the uniform updates.
#include <cmath>

#include "ref_gl/backend/r_program.h"
#include "ref_gl/world/r_sky.h"
#include "support/print_capture.h"
#include "support/ref_fake_env.h"

namespace {

// Checks how feature words become shader text, registered programs and uniform calls. Each test
// begins with a started renderer over a GL that records its calls, then reads back strings,
// program numbers or the record. Defines and LastUniform do much of that reading: one joins the
// define list of a feature word, the other finds the last call made for a uniform's location.
// Tests that count calls clear the record first, so that earlier calls are left out. Several tests
// write globals such as glConfig, r_back and r_lightStyles directly, so these must be set before
// the call that reads them.
class Programs : public RefFakeGL {
protected:
	void SetUp() override {
		RefFakeGL::SetUp();
		StartFull();
	}

	// Joins the define strings into one text, so a test can compare content and order at once. The
	// suffix is copied out of the local buffer before it goes away. A null list gives an empty
	// string.
	static std::string Defines( int type, uint64_t features, std::string *name = nullptr ) {
		char buf[1024] = "";
		const char **defines = R_ProgramFeatures2Defines( R_ProgramFeatureTable( type ), features, buf, sizeof( buf ) );
		if( name )
			*name = buf;
		std::string out;
		for( int i = 0; defines && defines[i]; i++ )
			out += defines[i];
		return out;
	}

	// The value last given to the uniform of that name by one of the float setters.
	static std::vector<double> LastUniform( const char *setter, const std::string &name ) {
		const double loc = fakegl::UniformLocation( name );
		std::vector<double> last;
		for( const auto &c : fakegl::CallsOf( setter ) )
			if( !c.args.empty() && c.args[0] == loc )
				last.assign( c.args.begin() + 1, c.args.end() );
		return last;
	}
};

TEST_F( Programs, FeatureWordsGiveDefinesAndSuffixesInRowOrder ) {
	std::string name;
	EXPECT_EQ( Defines( 5, 0x3, &name ), "#define APPLY_CLIPPING\n#define APPLY_GRAYSCALE\n" );
	EXPECT_EQ( name, "_clip_grey" );
	EXPECT_EQ( Defines( 7, 0xc0, &name ), "#define APPLY_TC_GEN_REFLECTION\n" );
	EXPECT_EQ( name, "_tc_refl" );
	// Bits 32 and 33 together pick the two-style row, while bit 34 alone picks the three-style
	// row. Rows can therefore cover more than one bit.
	Defines( 1, 0x300000000ull, &name );
	EXPECT_EQ( name, "_ls2" );
	Defines( 1, 0x400000000ull, &name );
	EXPECT_EQ( name, "_ls3" );
	Defines( 1, 0x700000000ull, &name );
	EXPECT_EQ( name, "_ls3_ls2" ) << "bits 32 and 33 remain after bit 34 is taken";
	EXPECT_EQ( Defines( 6, 0x10000, &name ), "#undef MAX_DLIGHTS\n#define MAX_DLIGHTS 8\n" );
	EXPECT_EQ( name, "_dl8" );
	EXPECT_EQ( Defines( 1, 0x3000, &name ), "#define APPLY_BONETRANSFORMS 3\n" );
	// The strings are compared exactly, so the two spaces in this row's define count, unlike the
	// single space in the row of type 1.
	EXPECT_EQ( Defines( 8, 0x1000 ), "#define APPLY_BONETRANSFORMS  1\n" );
	EXPECT_EQ( Defines( 3, 0x2, &name ), "" ) << "a bit no row of the type has is ignored";
	// With no matching row the result is a null pointer and not an empty list, so callers must
	// test it before walking it. A null name buffer of size 0 is accepted here.
	EXPECT_EQ( R_ProgramFeatures2Defines( R_ProgramFeatureTable( 3 ), 0x2, nullptr, 0 ), nullptr );

	glConfig.maxGLSLBones = 20;
	EXPECT_STREQ( R_GLSLBonesString(), "#define MAX_GLSL_BONES 20\n" );
}

TEST_F( Programs, RegistryFindsBuildsOnceAndRefuses ) {
	// Program numbers start at 1, so 0 is free to mean failure. Types 0 and 10 are both refused
	// with it.
	EXPECT_EQ( R_RegisterGLSLProgram( 10, nullptr, nullptr, nullptr, nullptr, 0, 0 ), 0 );
	EXPECT_EQ( R_RegisterGLSLProgram( 0, nullptr, nullptr, nullptr, nullptr, 0, 0 ), 0 );
	// The lookup ignores case: the listing further down shows the same name in mixed case.
	EXPECT_EQ( R_FindGLSLProgram( "*R_DEFAULTQ3ASHADERPROGRAM" ), 6 ) << "the seventh type is registered sixth";
	EXPECT_EQ( R_FindGLSLProgram( "nothing" ), 0 );

	// Dropping the earlier calls makes the two compiles below, one for each stage, belong to this
	// registration alone.
	fakegl::ClearCalls();
	const int a = R_RegisterGLSLProgram( 7, nullptr, nullptr, nullptr, nullptr, 0, 0x5 );
	ASSERT_NE( a, 0 );
	EXPECT_NE( R_GetProgramObject( a ), 0 );
	const size_t compiles = fakegl::Count( "glCompileShaderARB" );
	EXPECT_EQ( compiles, 2u );
	EXPECT_EQ( R_RegisterGLSLProgram( 7, nullptr, nullptr, nullptr, nullptr, 0, 0x5 ), a );
	EXPECT_EQ( fakegl::Count( "glCompileShaderARB" ), compiles ) << "nothing is built the second time";

	// The vertex stage gets the stage, the defines, the bones line and the source, in order.
	const auto sources = fakegl::CallsOf( "glShaderSourceARB" );
	ASSERT_EQ( sources.size(), 2u );
	const std::string vertex( sources[0].data.begin(), sources[0].data.end() );
	const std::string fragment( sources[1].data.begin(), sources[1].data.end() );
	// rfind with position 0 can match only at the start, so this is a prefix test. Feature word
	// 0x5 is bits 0 and 2, clipping and fog. The prefix stops before the bone count, so it does
	// not depend on the configured limit.
	EXPECT_EQ( vertex.rfind( "#define VERTEX_SHADER\n#define APPLY_CLIPPING\n#define APPLY_FOG\n#define MAX_GLSL_BONES", 0 ), 0u );
	EXPECT_EQ( fragment.rfind( "#define FRAGMENT_SHADER\n#define APPLY_CLIPPING\n#define APPLY_FOG\n", 0 ), 0u );
	EXPECT_EQ( fragment.find( "#define MAX_GLSL_BONES" ), std::string::npos );

	// The same features with deforms are another program, told apart by the key.
	deformv_t wave{};
	wave.type = DEFORMV_WAVE;
	wave.func = { SHADER_FUNC_SIN, { 0, 1, 0, 2 } };
	// Type and features equal those of the first program, so only the deform key and the deforms
	// can set the two apart. Asking again with the same key must return the same number.
	const int b = R_RegisterGLSLProgram( 7, nullptr, nullptr, "textures/water", &wave, 1, 0x5 );
	EXPECT_NE( b, a );
	EXPECT_EQ( R_RegisterGLSLProgram( 7, nullptr, nullptr, "textures/water", &wave, 1, 0x5 ), b );
	const std::string listing = Run( "glslprogramlist\n" );
	EXPECT_NE( listing.find( "*r_defaultQ3AShaderProgram_clip_fog dv:textures/water\n" ), std::string::npos ) << listing;
	EXPECT_NE( listing.find( " programs total\n" ), std::string::npos );
}

TEST_F( Programs, GeneratedDeformFunctions ) {
	// Zeroing both entries matters because later steps change only single fields of the second
	// one.
	deformv_t d[2] = {};
	d[0].type = DEFORMV_WAVE;
	d[0].args[0] = 0.5f;
	d[0].func = { SHADER_FUNC_TRIANGLE, { 1, 2, 3, 0 } };
	const char *text = R_GLSLBuildDeformv( d, 1 );
	ASSERT_NE( text, nullptr );
	// The four numbers of the wave function land in the call in their order, and the spread is
	// added to the third, the phase. The factor is 0 although args[0] is 0.5, because the fourth
	// number, the frequency, is 0.
	EXPECT_NE( strstr( text, "outVert.xyz += WAVE_TRIANGLE(time,1.000000,2.000000,3.000000+0.000000*(outVert.x+outVert.y+outVert.z),0.000000) * inNorm.xyz;\n" ), nullptr )
		<< "frequency 0 drops the spread";
	EXPECT_NE( strstr( text, "#define APPLY_DEFORMVERTS DeformVerts\n#endif\n" ), nullptr );
	EXPECT_EQ( R_GLSLBuildDeformv( d, 0 ), nullptr );
	d[1].type = DEFORMV_AUTOSPRITE;
	// The first deform is still one that can be expressed, so a single unsupported entry makes the
	// whole list fail instead of being left out.
	EXPECT_EQ( R_GLSLBuildDeformv( d, 2 ), nullptr ) << "a deform GLSL cannot express";
	d[1].type = DEFORMV_MOVE;
	d[1].func.type = SHADER_FUNC_NOISE;
	EXPECT_EQ( R_GLSLBuildDeformv( d, 2 ), nullptr ) << "a wave GLSL has no function for";
}

TEST_F( Programs, UniformUpdates ) {
	const int program = R_RegisterGLSLProgram( 1, nullptr, nullptr, nullptr, nullptr, 0, 0x800000000ull );
	ASSERT_NE( R_GetProgramObject( program ), 0 );
	Cvar_ForceSet( "r_overbrightbits", "1" );
	Cvar_ForceSet( "r_lighting_glossintensity", "3" );
	// Two styles are in use: index 255 and map -1 mark the unused slots. The third slot still has
	// an offset of 0.75, so the check on DeluxemapOffset2 shows that the style decides and not the
	// offset.
	superlightstyle_t style{ 0, { 0, 0, -1, -1 }, { 0, 1, 255, 255 }, { 0, 255, 255, 255 },
		{ { 0.25f, 0.5f }, { 0.125f, 0.5f }, { 0.75f, 0 }, {} } };
	VectorSet( r_lightStyles[0].rgb, 0.5f, 0.25f, 1 );
	VectorSet( r_lightStyles[1].rgb, 1, 1, 1 );
	const uint8_t constColor[4] = { 255, 0, 51, 255 };
	fakegl::ClearCalls();
	R_UpdateProgramUniforms( program, vec3_origin, vec3_origin, vec3_origin, nullptr, nullptr, &style, false, 256, 0,
		0, 0.5f, 48, constColor, 2, 1.5f, nullptr );
	// std::log is the natural logarithm, so the expected value is about 47.307. The tolerance
	// allows for the uniform being a float.
	EXPECT_NEAR( LastUniform( "glUniform1fARB", "GlossExponent" ).at( 0 ), 48 - std::log( 2.0 ), 1e-5 );
	EXPECT_DOUBLE_EQ( LastUniform( "glUniform1fARB", "GlossIntensity" ).at( 0 ), 1.5 );
	// The last two numbers are the reciprocals of the first two. A height of 0 gives 1 there, so
	// nothing is divided by zero.
	EXPECT_EQ( LastUniform( "glUniform4fARB", "TextureParams" ), ( std::vector<double>{ 256, 0, 1.0 / 256, 1 } ) );
	EXPECT_DOUBLE_EQ( LastUniform( "glUniform1fARB", "FrontPlane" ).at( 0 ), -1 );
	EXPECT_DOUBLE_EQ( LastUniform( "glUniform1fARB", "OverbrightScale" ).at( 0 ), 0.25 );
	// 51 / 255 is 0.2. The expected value is the float 0.2f because the double 0.2 is too far from
	// it for this comparison.
	EXPECT_DOUBLE_EQ( LastUniform( "glUniform4fARB", "ConstColor" ).at( 2 ), 0.2f );
	EXPECT_EQ( LastUniform( "glUniform3fARB", "lsColor0" ), ( std::vector<double>{ 0.5, 0.25, 1 } ) );
	EXPECT_EQ( LastUniform( "glUniform3fARB", "lsColor1" ), ( std::vector<double>{ 1, 1, 1 } ) );
	// Unused styles get an explicit zero colour, whereas their deluxe map offsets get no call at
	// all.
	EXPECT_EQ( LastUniform( "glUniform3fARB", "lsColor2" ), ( std::vector<double>{ 0, 0, 0 } ) );
	EXPECT_EQ( LastUniform( "glUniform3fARB", "lsColor3" ), ( std::vector<double>{ 0, 0, 0 } ) );
	// each style's deluxe map sits one rectangle further along s; styles past the last get none
	EXPECT_DOUBLE_EQ( LastUniform( "glUniform1fARB", "DeluxemapOffset0" ).at( 0 ), 0.25 );
	EXPECT_DOUBLE_EQ( LastUniform( "glUniform1fARB", "DeluxemapOffset1" ).at( 0 ), 0.125 );
	EXPECT_TRUE( LastUniform( "glUniform1fARB", "DeluxemapOffset2" ).empty() );
	EXPECT_TRUE( LastUniform( "glUniform3fARB", "LightAmbient" ).empty() ) << "a null vector leaves it alone";

	// Bones: each bone is two vec4s; more bones than the limit set nothing.
	glConfig.maxGLSLBones = 2;
	const int skinned = R_RegisterGLSLProgram( 1, nullptr, nullptr, nullptr, nullptr, 0, 0x1000 );
	const float dq[3 * 8] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 };
	fakegl::ClearCalls();
	R_UpdateProgramBonesParams( skinned, 3, dq );
	EXPECT_EQ( fakegl::Count( "glUniform4fARB" ), 0u );
	R_UpdateProgramBonesParams( skinned, 2, dq );
	// With two vec4s for each bone, entry 3 is the second half of bone 1, which is floats 12 to 15
	// of the array: 13, 14, 15, 16.
	EXPECT_EQ( LastUniform( "glUniform4fARB", "DualQuats[3]" ), ( std::vector<double>{ 13, 14, 15, 16 } ) );
	Cvar_ForceSet( "r_overbrightbits", "0" );
}

TEST_F( Programs, DrawingFeatureWords ) {
	r_back.overbrightShift = 1;
	// Bits 0x100 and 0x200 hold the colour source, 0x400 and 0x800 the alpha source. In each pair
	// a constant sets the low bit, a vertex value the high bit and one-minus-vertex both. Bit 0x20
	// joins the vertex and one-minus-vertex colours under an overbright shift, but not the exact
	// vertex colour: 0x20 + 0x200 + 0x800 = 0xa20.
	EXPECT_EQ( R_RGBAlphaGenToProgramFeatures( RGB_GEN_VERTEX, ALPHA_GEN_VERTEX ), 0xa20u );
	EXPECT_EQ( R_RGBAlphaGenToProgramFeatures( RGB_GEN_EXACT_VERTEX, ALPHA_GEN_IDENTITY ), 0x600u );
	EXPECT_EQ( R_RGBAlphaGenToProgramFeatures( RGB_GEN_CONST, ALPHA_GEN_ENTITY ), 0x500u );
	EXPECT_EQ( R_RGBAlphaGenToProgramFeatures( RGB_GEN_ONE_MINUS_VERTEX, ALPHA_GEN_ONE_MINUS_VERTEX ), 0xf20u );
	r_back.overbrightShift = 0;

	// The number of set bits picks a step, and the cap limits it. Six lights (0x3f) need the step
	// for 8, or 0x8000 under a cap of 4. A cap of "0" means no limit: 16 lights then give 0x18000,
	// and a seventeenth moves on to 0x20000.
	const struct { unsigned int bits; const char *cap; uint64_t features; } lights[] = {
		{ 0, "8", 0 }, { 0x3f, "8", 0x10000 }, { 0x3f, "4", 0x8000 }, { 0x1ffff, "8", 0x10000 }, { 0x1ffff, "0", 0x20000 },
		{ 0xffff, "0", 0x18000 },
	};
	for( const auto &l : lights ) {
		Cvar_ForceSet( "r_lighting_maxglsldlights", l.cap );
		r_back.dlightBits = l.bits;
		EXPECT_EQ( R_DlightbitsToProgramFeatures(), l.features ) << std::hex << l.bits << " cap " << l.cap;
	}
	r_back.dlightBits = 0;
	Cvar_ForceSet( "r_lighting_maxglsldlights", "8" );

	// Skinning bits need a skeletal model drawn from a buffer with bone data.
	backend_entity_t e{};
	e.skeletalModel = true;
	backend_bones_t bones{ 3, nullptr, 2 };
	mesh_vbo_t vbo{};
	vbo.bonesIndicesOffset = 64;
	vbo.bonesWeightsOffset = 128;
	r_backView.currentEntity = &e;
	r_back.bones = &bones;
	r_back.meshVBO = &vbo;
	// 0x2000 is the 2 from the last member of bones, held in the same bits where 0x3000 gave a
	// define of 3.
	EXPECT_EQ( R_BonesTransformsToProgramFeatures(), 0x2000u );
	r_back.meshVBO = nullptr;
	EXPECT_EQ( R_BonesTransformsToProgramFeatures(), 0u );
	// The globals point at locals of this test, so they are cleared before those go out of scope.
	r_back.bones = nullptr;
	r_backView.currentEntity = nullptr;

	PrintCapture capture;
	developer = Cvar_Get( "developer", "1", 0 );
	Cvar_ForceSet( "developer", "1" );
	r_back.glslDrawn = 0;
	R_RenderMeshGLSLProgrammed( 10 );
	EXPECT_EQ( r_back.glslDrawn, 0 );
	EXPECT_NE( capture.Text().find( "Unknown GLSL program type 10" ), std::string::npos );
	Cvar_ForceSet( "developer", "0" );
	developer = nullptr;
}

// Ids 1 and 2 are the reflection and refraction textures of one plane. The frame numbers decide
// which of them is fresh enough to bind, and the black texture stands in for the other.
TEST_F( Programs, DistortionBindsThePortalTexturesOfItsPlane ) {
	shader_t *water = R_LoadShader( "water", SHADERTYPE_PIC, false, 0, -1, "{\n{\ndistortion dudv\n}\n}" );
	ASSERT_NE( water, nullptr );
	ASSERT_TRUE( water->flags & SHADER_PORTAL_CAPTURE2 );
	// a quad on the plane x = 100 facing +x: key 1_0_0_100
	static vec4_t xyz[4] = { { 100, 0, 0, 1 }, { 100, 0, 10, 1 }, { 100, 10, 10, 1 }, { 100, 10, 0, 1 } };
	static vec2_t st[4] = {};
	static elem_t elems[6] = { 0, 1, 2, 0, 2, 3 };
	mesh_t mesh{};
	mesh.numVerts = 4;
	mesh.xyzArray = xyz;
	mesh.stArray = st;
	mesh.numElems = 6;
	mesh.elems = elems;
	image_t *textures[2];
	for( int id : { 1, 2 } ) {
		// Slots count from 1, with 0 for none, hence the slot - 1 when indexing the table.
		const int slot = R_FindPortalTextureSlot( "1_0_0_100", id );
		ASSERT_NE( slot, 0 );
		R_InitPortalTexture( &r_portaltextures[slot - 1], "1_0_0_100", id, 64, 64, 0 );
		textures[id - 1] = r_portaltextures[slot - 1];
		ASSERT_NE( textures[id - 1], nullptr );
	}
	struct Case { unsigned int frames[2]; bool reflection, refraction; } cases[] = {
		{ { 5, 6 }, true, true },   // drawn in step: both
		{ { 5, 9 }, false, true },  // the reflection is old: black
		{ { 9, 5 }, true, false },
		{ { 0, 0 }, true, false },  // neither drawn: the first wins the tie, the other is black
	};
	for( const Case &c : cases ) {
		textures[0]->framenum = c.frames[0];
		textures[1]->framenum = c.frames[1];
		meshbuffer_t mb{};
		mb.shaderkey = (uint32_t)water->sortkey;
		mb.infokey = 1;
		// The mesh is pushed again in each round, ahead of the render call that draws it with the
		// new frame numbers.
		ASSERT_TRUE( R_PushMesh( &mesh, false, MF_STCOORDS ) );
		R_RenderMeshBuffer( &mb, nullptr );
		// Unit 2 carries the reflection and unit 3 the refraction. Frames 5 and 6 still count as
		// in step, while a gap of four does not.
		EXPECT_EQ( glState.currentTextures[2], (int)( c.reflection ? textures[0] : r_blacktexture )->texnum )
			<< c.frames[0] << " " << c.frames[1];
		EXPECT_EQ( glState.currentTextures[3], (int)( c.refraction ? textures[1] : r_blacktexture )->texnum )
			<< c.frames[0] << " " << c.frames[1];
	}
}

}  // namespace
