// Conditions, templates and the finishing of parsed shaders: sorts, flags and mesh features.
#include "support/ref_shader_env.h"

namespace {

class RefShaderFinish : public RefShaders {};

TEST_F( RefShaderFinish, ConditionsEvaluateLeftToRight ) {
	// The GLSL flag is part of each case because the same line can come out differently with it on
	// or off.
	struct Case {
		const char *line;
		bool glsl;
		bool result;
	};
	// Operators have no precedence: "GLSL || textureCubeMap && 0" is (1 || 1) && 0 = 0, where C
	// would give 1. A trailing && leaves the value on its left, but a trailing == makes the line
	// false. Eight operands joined by && are accepted, and a ninth makes the whole condition
	// false.
	static const Case cases[] = {
		{ "GLSL", true, true },
		{ "GLSL", false, false },
		{ "!GLSL", true, false }, // one word: an unknown name, which is 0
		{ "! GLSL", true, false },
		{ "! ! GLSL", true, true },
		{ "maxTextureUnits >= 4 && textureCubeMap", true, true },
		{ "maxTextureUnits >= 400 && textureCubeMap", true, false },
		{ "GLSL || textureCubeMap && 0", true, false }, // (GLSL || cube) && 0
		{ "0 || GLSL && textureCubeMap", true, true },
		{ "GLSL ==", true, false },
		{ "GLSL &&", true, true },
		{ "GLSL &&", false, false },
		{ "GLSL == false", false, true },
		{ "portalMaps == 1", true, true },
		{ "GLSL GLSL", true, false },
		{ "== GLSL", true, false },
		{ "GLSL && GLSL && GLSL && GLSL && GLSL && GLSL && GLSL && GLSL && GLSL", true, false },
		{ "GLSL && GLSL && GLSL && GLSL && GLSL && GLSL && GLSL && GLSL", true, true },
		{ "", true, false },
	};
	StartWith( "" );
	shader_t dummy = {};
	// The cast only drops const from the literal, so nothing may write through this name.
	dummy.name = (char *)"cond/test";
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.line );
		// Set before the parse, since the condition looks the value up while it is being read.
		glConfig.ext.GLSL = c.glsl;
		// The second line shows how far the parser moved p: it must stop at the line break even
		// when the condition is empty, malformed or too long.
		const std::string text = std::string( c.line ) + "\nnext line";
		const char *p = text.c_str();
		EXPECT_EQ( Shader_ParseConditions( &p, &dummy ), c.result );
		EXPECT_STREQ( COM_ParseExt2( &p, true, true ), "next" ) << "the condition ends with its line";
	}
}

TEST_F( RefShaderFinish, FalseConditionsSkipTheirBlockWithNestedOnes ) {
	StartWith( "if/nested\n{\nif ! GLSL\ncull none\nif GLSL\nsort 6\nendif\nsort 8\nendif\nsort 4\n}\n"
			   "if/taken\n{\nif GLSL\ncull none\nendif\n}\n"
			   "if/open\n{\nsort 6\nif ! GLSL\ncull none\n}\nnext/shader\n{\nsort 8\n}\n" );
	// The conditions are evaluated while a shader is read, so the flag has to be set before the
	// first registration.
	glConfig.ext.GLSL = true;
	shader_t *nested = R_RegisterSkin( "if/nested" );
	// The outer condition is false, so "cull none" is skipped and front culling stays. The inner
	// "if GLSL" is true but sits inside the skipped block, and its endif closes only itself, so
	// just "sort 4" is read.
	EXPECT_TRUE( nested->flags & SHADER_CULL_FRONT );
	EXPECT_EQ( nested->sort, 4u );
	EXPECT_FALSE( R_RegisterSkin( "if/taken" )->flags & SHADER_CULL_FRONT );

	PrintCapture capture;
	shader_t *open = R_RegisterSkin( "if/open" );
	EXPECT_NE( capture.Text().find( "Mismatched if/endif pair in shader if/open" ), std::string::npos )
		<< capture.Text();
	// The next script in the text has "sort 8"; a result of 6 also shows that the search for the
	// endif did not run on into that script.
	EXPECT_EQ( open->sort, 6u ) << "finished from what came before the if";
	EXPECT_TRUE( open->flags & SHADER_CULL_FRONT );
}

TEST_F( RefShaderFinish, TemplatesSubstituteArgumentsAndEndTheShader ) {
	StartWith( "tpl/body\n{\n{\nmap $1\n}\n{\nmap $10\nblendfunc add\n}\n}\n"
			   "tpl/ten\n{\ntemplate tpl/body tex/one b c d e f g h i tex/ten\n}\n"
			   "tpl/two\n{\ntemplate tpl/body tex/one tex/two\ncull none\n}\n"
			   "tpl/many\n{\ntemplate tpl/body 1 2 3 4 5 6 7 8 9 10 11 12 13\n}\n"
			   "tpl/missing\n{\ntemplate no/such x\ncull none\n}\n"
			   "tpl/empty\n{\ntemplate\nsort 6\n}\n" );
	// tex/one is argument 1 and tex/ten is argument 10. Reading $10 as $1 followed by a 0 would
	// look up "tex/one0" instead of tex/ten.
	shader_t *ten = R_RegisterSkin( "tpl/ten" );
	ASSERT_EQ( ten->numpasses, 2 );
	EXPECT_EQ( fakeimages::LookupsOf( "tex/one" ).size(), 1u );
	EXPECT_EQ( fakeimages::LookupsOf( "tex/ten" ).size(), 1u );

	shader_t *two = R_RegisterSkin( "tpl/two" );
	ASSERT_EQ( two->numpasses, 2 );
	EXPECT_EQ( fakeimages::LookupsOf( "$10" ).size(), 1u ) << "$10 with two arguments stays as it is";
	EXPECT_TRUE( two->flags & SHADER_CULL_FRONT ) << "the lines after the template line are not read";

	PrintCapture capture;
	// Thirteen arguments bring a warning, but the template is still expanded and both of its
	// passes are there.
	EXPECT_EQ( R_RegisterSkin( "tpl/many" )->numpasses, 2 );
	EXPECT_NE( capture.Text().find( "shader template tpl/body has too many arguments" ), std::string::npos );
	EXPECT_FALSE( R_RegisterSkin( "tpl/missing" )->flags & SHADER_CULL_FRONT ) << "a missing template is skipped";
	// A template line without a name does not end the shader, unlike one whose template is found,
	// so the sort on the next line is read.
	EXPECT_EQ( R_RegisterSkin( "tpl/empty" )->sort, 6u );
}

TEST_F( RefShaderFinish, TemplatesThatReferToThemselvesAreRefused ) {
	StartWith( "loop/self\n{\ntemplate loop/self\n}\n"
			   "loop/a\n{\ntemplate loop/b\n}\nloop/b\n{\ntemplate loop/a\n}\n"
			   "deep/1\n{\ntemplate deep/2\n}\ndeep/2\n{\ntemplate deep/3\n}\ndeep/3\n{\ntemplate deep/4\n}\n"
			   "deep/4\n{\ntemplate deep/5\n}\ndeep/5\n{\ntemplate deep/6\n}\ndeep/6\n{\nsort 6\n}\n"
			   "shallow/1\n{\ntemplate deep/3\n}\n" );
	// Refusing a loop must print the name of the shader and still return a shader; the
	// registrations below would not come back if the expansion had no limit.
	PrintCapture capture;
	EXPECT_NE( R_RegisterSkin( "loop/self" ), nullptr );
	EXPECT_NE( R_RegisterSkin( "loop/a" ), nullptr );
	EXPECT_NE( R_RegisterSkin( "deep/1" ), nullptr );
	// From deep/1 to deep/6 takes five expansions, so "sort 6" in deep/6 is not reached and the
	// shader gets 9, the sort of one without passes.
	EXPECT_EQ( R_RegisterSkin( "deep/1" )->sort, 9u ) << "the fifth expansion is refused";
	// Starting at deep/3 leaves four expansions, to deep/3, deep/4, deep/5 and deep/6, which is
	// just within the limit.
	EXPECT_EQ( R_RegisterSkin( "shallow/1" )->sort, 6u ) << "four expansions are read";
	EXPECT_NE( capture.Text().find( "loop/self" ), std::string::npos );
}

struct FinishCase {
	const char *what;
	const char *body;
	int type;
	bool glsl;
	unsigned sort;
	// Only the bits named here are checked: those in flagsSet must all be on, those in flagsClear
	// all off, and any other flag may have either value.
	int flagsSet, flagsClear;
	// Compared as a whole, so one feature too many fails as well as one missing.
	int features;
};

TEST_F( RefShaderFinish, SortsFlagsAndFeatures ) {
	// Neighbouring cases mostly differ in one thing. An additive pass alone writes no depth and
	// gets sort 9; adding depthwrite moves it to 5. An opaque pass gets 3, and an alpha test moves
	// that to 5. The wave deform and vertex colour cases come with and without GLSL, and the
	// 0x8000 bit is there only with it.
	const FinishCase cases[] = {
		{ "an additive pass and no sort", "{\nmap a\nblendfunc add\n}", SHADERTYPE_SKIN, true, 9, 0,
			SHADER_DEPTHWRITE, 0x8002 },
		{ "an additive pass with depthwrite", "{\nmap a\nblendfunc add\ndepthwrite\n}", SHADERTYPE_SKIN, true, 5,
			SHADER_DEPTHWRITE | SHADER_NO_DRAWFLAT, 0, 0x8002 },
		{ "an opaque pass", "{\nmap a\n}", SHADERTYPE_SKIN, true, 3, SHADER_DEPTHWRITE, SHADER_NO_DRAWFLAT, 0x8002 },
		{ "an alpha-tested opaque pass", "{\nmap a\nalphafunc ge128\n}", SHADERTYPE_SKIN, true, 5, SHADER_DEPTHWRITE,
			0, 0x8002 },
		{ "sort 16 requested as a world surface", "sort nearest\n{\nmap a\n}", SHADERTYPE_WORLD, true, 9, 0, 0,
			0x8002 },
		{ "sort 16 requested as a skin", "sort nearest\n{\nmap a\n}", SHADERTYPE_SKIN, true, 16, 0, 0, 0x8002 },
		{ "no passes", "", SHADERTYPE_SKIN, true, 9, 0, 0, 0x8000 },
		{ "no passes, portal", "portal", SHADERTYPE_SKIN, true, 1, SHADER_PORTAL, 0, 0x8000 },
		{ "a sky overrides the sort", "skyparms - 0 -\nsort 6\n{\nmap a\ndepthwrite\n}", SHADERTYPE_SKIN, true, 2,
			SHADER_SKY, SHADER_DEPTHWRITE, 0x8002 },
		{ "polygonoffset", "polygonoffset\n{\nmap a\nblendfunc blend\n}", SHADERTYPE_SKIN, true, 4, 0, 0,
			0xc002 },
		{ "autosprite turns culling off", "deformvertexes autosprite\n{\nmap a\n}", SHADERTYPE_SKIN, true, 3,
			SHADER_AUTOSPRITE, SHADER_CULL_FRONT | SHADER_CULL_BACK, 0x10802 },
		{ "a wave deform keeps static meshes with GLSL", "deformvertexes wave 10 sin 0 1 0 1\n{\nmap a\n}",
			SHADERTYPE_SKIN, true, 3, 0, 0, 0x8803 },
		{ "a wave deform without GLSL", "deformvertexes wave 10 sin 0 1 0 1\n{\nmap a\n}", SHADERTYPE_SKIN, false,
			3, 0, 0, 0x803 },
		{ "a bulge deform", "deformvertexes bulge 1 2 3 4\n{\nmap a\n}", SHADERTYPE_SKIN, true, 3, 0, 0, 0x8803 },
		{ "a distance ramp is not batched", "{\nmap a\nrgbgen wave distanceramp 0 1 0 1\n}", SHADERTYPE_SKIN, true,
			3, 0, 0, 0xa002 },
		{ "vertex colours", "{\nmap a\nrgbgen vertex\n}", SHADERTYPE_SKIN, true, 3, 0, 0, 0x8042 },
		{ "vertex colours without GLSL", "{\nmap a\nrgbgen vertex\n}", SHADERTYPE_SKIN, false, 3, 0, 0, 0x42 },
		{ "diffuse lighting and a specular alpha", "{\nmap a\nrgbgen lightingdiffuse\nalphagen lightingspecular\n}",
			SHADERTYPE_SKIN, false, 3, 0, 0, 0x3 },
		{ "a lightmap pass", "{\nmap $lightmap\n}\n{\nmap a\nblendfunc filter\n}", SHADERTYPE_WORLD, true, 3,
			SHADER_LIGHTMAP | SHADER_DEPTHWRITE, 0, 0x8006 },
		{ "environment coordinates", "{\nmap a\ntcgen environment\n}", SHADERTYPE_SKIN, true, 3, 0, 0, 0x8401 },
		{ "every pass a detail pass", "{\nmap a\ndetail\n}\n{\nmap a\nblendfunc filter\ndetail\n}", SHADERTYPE_SKIN,
			true, 3, SHADER_ALL_DETAIL, 0, 0x8002 },
		{ "not every pass a detail pass", "{\nmap a\n}\n{\nmap a\nblendfunc filter\ndetail\n}", SHADERTYPE_SKIN,
			true, 3, 0, SHADER_ALL_DETAIL, 0x8002 },
		{ "an entity colour is not drawn flat", "{\nmap a\nrgbgen entity\n}", SHADERTYPE_SKIN, true, 3,
			SHADER_NO_DRAWFLAT, 0, 0x8002 },
	};
	StartCases( cases );
	// Added before the loop loads any case, because an image is looked up while its shader is
	// parsed.
	fakeimages::Add( "a" );
	for( size_t i = 0; i < sizeof( cases ) / sizeof( cases[0] ); i++ ) {
		const FinishCase &c = cases[i];
		SCOPED_TRACE( c.what );
		shader_t *s = LoadCase( (int)i, c.glsl, c.type );
		ASSERT_NE( s, nullptr );
		EXPECT_EQ( s->sort, c.sort );
		EXPECT_EQ( s->flags & c.flagsSet, c.flagsSet );
		EXPECT_EQ( s->flags & c.flagsClear, 0 );
		EXPECT_EQ( s->features, c.features );
		// The sort sits above the low 26 bits of the key, so comparing keys compares sorts first.
		// Sort 16 is stored as 16 << 26, and shifting back gives 16.
		EXPECT_EQ( s->sortkey >> 26, (int)c.sort );
	}
}

TEST_F( RefShaderFinish, TheFirstRequestDecidesTheSortOfTheSharedShader ) {
	StartWith( "near/one\n{\nsort nearest\n{\nmap a\n}\n}\n" );
	// The order of the two requests matters. As a world surface "sort nearest" becomes 9, and the
	// later skin request gets the same shader with that sort; a skin request made first would give
	// 16.
	shader_t *world = R_RegisterShader( "near/one" );
	EXPECT_EQ( world->sort, 9u );
	EXPECT_EQ( R_RegisterSkin( "near/one" ), world );
}

TEST_F( RefShaderFinish, BlendModesOfPasses ) {
	StartWith( "bm/s\n{\n{\nmap a\nrgbgen vertex\n}\n{\nmap a\nblendfunc gl_zero gl_src_color\n}\n"
			   "{\nmap a\nblendfunc add\n}\n{\nmap a\nblendfunc blend\n}\n{\nmap a\nblendfunc gl_dst_color gl_one\n}\n"
			   "{\nmap $lightmap\n}\n{\nrgbgen vertex\n}\n}\n" );
	fakeimages::Add( "a" );
	shader_t *s = R_RegisterSkin( "bm/s" );
	// Has to stop the test on a mismatch, since the loop below indexes all seven passes.
	ASSERT_EQ( s->numpasses, 7 );
	// In pass order: vertex colour without blending, and gl_zero gl_src_color, both modulate. The
	// add and blend passes follow. gl_dst_color with gl_one matches no mode, so it has none. The
	// lightmap pass replaces, and the last pass, which has no map, has no mode either.
	const unsigned expected[] = { SHADERPASS_BLEND_MODULATE, SHADERPASS_BLEND_MODULATE, SHADERPASS_BLEND_ADD,
		SHADERPASS_BLEND_DECAL, 0, SHADERPASS_BLEND_REPLACE, 0 };
	for( int i = 0; i < 7; i++ )
		EXPECT_EQ( s->passes[i].flags & SHADERPASS_BLENDMODE, expected[i] ) << "pass " << i;
	EXPECT_TRUE( s->passes[0].flags & GLSB_DEPTH_WRITE ) << "the first unblended pass writes depth";
	EXPECT_FALSE( s->passes[5].flags & GLSB_DEPTH_WRITE ) << "only the first";
}

}  // namespace
