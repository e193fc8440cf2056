// Reading shader scripts: the argument readers, pass blocks and their defaults, the image
// helpers and the shader-level keywords, with the GLSL flag on and off.
#include "support/ref_shader_env.h"

namespace {

TEST( ShaderArguments, VectorsReadTheSameWithAndWithoutBrackets ) {
	// The brackets may stand apart from the numbers, touch them or be left out. Reading "next"
	// afterwards shows that a closing bracket was consumed with the vector.
	static const char *spellings[] = { "( 1 2 3 ) next", "(1 2 3) next", "1 2 3 next" };
	for( const char *text : spellings ) {
		SCOPED_TRACE( text );
		const char *p = text;
		float v[3] = {};
		Shader_ParseVector( &p, v, 3 );
		EXPECT_EQ( v[0], 1 );
		EXPECT_EQ( v[1], 2 );
		EXPECT_EQ( v[2], 3 );
		EXPECT_STREQ( Shader_ParseString( &p ), "next" );
	}
	const char *p = "4\nsecond line";
	// Starts at 9 so that a missing component written as 0 can be told from one left untouched.
	float v[3] = { 9, 9, 9 };
	Shader_ParseVector( &p, v, 3 );
	EXPECT_EQ( v[0], 4 );
	EXPECT_EQ( v[1], 0 ) << "a reader never reads past its line";
	EXPECT_EQ( v[2], 0 );
	// A closing brace is not an argument: the string reader gives an empty string for it and the
	// number reader gives 0.
	const char *brace = "}";
	EXPECT_STREQ( Shader_ParseString( &brace ), "" );
	EXPECT_EQ( Shader_ParseFloat( &brace ), 0 );
	// The readers also accept a null pointer in place of the address of the text.
	EXPECT_STREQ( Shader_ParseString( nullptr ), "" );
}

struct PassCase {
	const char *what;
	const char *body;
	bool glsl;
	int numpasses;
	// Compared exactly, so an unexpected state bit fails the case too.
	unsigned passFlags;  // of the first pass, state bits and pass flags
	int rgbgen, alphagen;
	int shaderFlags;     // bits that must be set
};

class RefShaderParse : public RefShaders {};

TEST_F( RefShaderParse, PassesAndTheirDefaults ) {
	// Builds nine passes, p0 to p8, of which eight are to be kept. The string has to live as long
	// as the table, because the first case holds a pointer to its text.
	const std::string eightPasses = [] {
		std::string s;
		for( int i = 0; i < 9; i++ )
			s += "{\nmap p" + std::to_string( i ) + "\nblendfunc add\n}\n";
		return s;
	}();
	const unsigned add = GLSB_SRC_ONE | GLSB_DST_ONE;
	// When the $dlight pass is dropped, the flags checked are those of "map a", which has become
	// the first pass and writes depth. With gl_one gl_zero no blend bits are left, but the pass
	// modulates, where a plain "map a" replaces. gl_src_color as a source factor ends in the same
	// state.
	const PassCase cases[] = {
		{ "a ninth pass is skipped", eightPasses.c_str(), true, 8, add | SHADERPASS_NOCOLORARRAY | SHADERPASS_BLEND_ADD,
			RGB_GEN_IDENTITY,
			ALPHA_GEN_IDENTITY, 0 },
		{ "an additive $dlight pass is dropped", "{\nmap $dlight\nblendfunc add\n}\n{\nmap a\n}", true, 1,
			GLSB_DEPTH_WRITE | SHADERPASS_NOCOLORARRAY | SHADERPASS_BLEND_REPLACE, RGB_GEN_IDENTITY,
			ALPHA_GEN_IDENTITY, 0 },
		{ "a modulating $dlight pass is kept", "{\nmap $dlight\nblendfunc filter\n}", true, 1,
			GLSB_SRC_DST_COLOR | GLSB_DST_ZERO | SHADERPASS_DLIGHT | SHADERPASS_NOCOLORARRAY
				| SHADERPASS_BLEND_MODULATE,
			RGB_GEN_IDENTITY, ALPHA_GEN_IDENTITY, SHADER_NO_MODULATIVE_DLIGHTS },
		{ "vertex colour brings vertex alpha", "{\nmap a\nrgbgen vertex\n}", false, 1,
			GLSB_DEPTH_WRITE | SHADERPASS_BLEND_MODULATE, RGB_GEN_VERTEX, ALPHA_GEN_VERTEX, SHADER_DEPTHWRITE },
		{ "one/zero becomes modulation without blending", "{\nmap a\nblendfunc gl_one gl_zero\n}", true, 1,
			GLSB_DEPTH_WRITE | SHADERPASS_NOCOLORARRAY | SHADERPASS_BLEND_MODULATE, RGB_GEN_IDENTITY,
			ALPHA_GEN_IDENTITY, 0 },
		{ "gl_src_color is no source factor", "{\nmap a\nblendfunc gl_src_color gl_zero\n}", true, 1,
			GLSB_DEPTH_WRITE | SHADERPASS_NOCOLORARRAY | SHADERPASS_BLEND_MODULATE, RGB_GEN_IDENTITY,
			ALPHA_GEN_IDENTITY, 0 },
		{ "unknown keywords are skipped with their line", "{\nfrobnicate x y\nmap a\n}\nwhatever 1 2\n", true, 1,
			GLSB_DEPTH_WRITE | SHADERPASS_NOCOLORARRAY | SHADERPASS_BLEND_REPLACE, RGB_GEN_IDENTITY,
			ALPHA_GEN_IDENTITY, 0 },
	};
	StartCases( cases );
	// Only "a" exists. The p0 to p8 passes of the first case still count, since a missing image is
	// replaced by the default one and does not remove its pass.
	fakeimages::Add( "a" );
	for( size_t i = 0; i < sizeof( cases ) / sizeof( cases[0] ); i++ ) {
		const PassCase &c = cases[i];
		SCOPED_TRACE( c.what );
		shader_t *s = LoadCase( (int)i, c.glsl );
		ASSERT_NE( s, nullptr );
		// Checked with ASSERT because the lines below read passes[0].
		ASSERT_EQ( s->numpasses, c.numpasses );
		EXPECT_EQ( s->passes[0].flags, c.passFlags );
		EXPECT_EQ( s->passes[0].rgbgen.type, c.rgbgen );
		EXPECT_EQ( s->passes[0].alphagen.type, c.alphagen );
		EXPECT_EQ( s->flags & c.shaderFlags, c.shaderFlags );
	}
}

TEST_F( RefShaderParse, OverbrightBitsPickIdentityLightingForUnblendedPasses ) {
	// Forced before StartWith, so that the value is in place before any script is parsed.
	Cvar_ForceSet( "r_overbrightbits", "1" );
	StartWith( "ob/plain\n{\n{\nmap a\n}\n}\nob/filter\n{\n{\nmap a\nblendfunc filter\n}\n}\n" );
	EXPECT_EQ( Load( "ob/plain", SHADERTYPE_SKIN )->passes[0].rgbgen.type, RGB_GEN_IDENTITY_LIGHTING );
	// A filter pass multiplies what is already in the frame, so it keeps the plain identity colour
	// instead of applying the lighting scale again.
	EXPECT_EQ( Load( "ob/filter", SHADERTYPE_SKIN )->passes[0].rgbgen.type, RGB_GEN_IDENTITY );
}

TEST_F( RefShaderParse, VertexLightingDropsLightmapPassesAndLightsTheFirstPass ) {
	Cvar_ForceSet( "r_lighting_vertexlight", "1" );
	StartWith( "vl/lm\n{\n{\nmap $lightmap\n}\n{\nmap a\nblendfunc filter\n}\n}\n" );
	shader_t *s = R_RegisterShader( "vl/lm" );
	// The lightmap pass is gone, which makes the former filter pass the first. With nothing drawn
	// under it to multiply, it has to lose its blending, and it takes its light from the vertex
	// colours, so the colour array must stay in use.
	ASSERT_EQ( s->numpasses, 1 );
	EXPECT_EQ( s->passes[0].rgbgen.type, RGB_GEN_VERTEX );
	EXPECT_EQ( s->passes[0].flags & ( GLSB_SRCBLEND_MASK | GLSB_DSTBLEND_MASK ), 0u ) << "no alpha test: no blending";
	EXPECT_EQ( s->passes[0].flags & SHADERPASS_NOCOLORARRAY, 0u );
}

TEST_F( RefShaderParse, ShaderKeywords ) {
	struct Case {
		const char *what, *body;
		int flagsSet, flagsClear;
		// A 0 here skips the check; it does not expect a sort of 0.
		unsigned sort;  // 0: not checked
		int numdeforms;
	};
	// Sorts outside the range, 20 as well as -1, end at 16, while 0 means no choice and lets the
	// opaque pass give 3. Repeated deforms are each counted, so the two spellings of
	// projectionshadow make 2. Of nine deforms eight are kept, and the ninth is left out without
	// losing the shader.
	const Case cases[] = {
		{ "cull with no mode culls front faces", "cull", SHADER_CULL_FRONT, SHADER_CULL_BACK, 0, 0 },
		{ "cull none disables culling", "cull none", 0, SHADER_CULL_FRONT | SHADER_CULL_BACK, 0, 0 },
		{ "cull backsided", "cull backsided", SHADER_CULL_BACK, SHADER_CULL_FRONT, 0, 0 },
		{ "sort 20", "sort 20", 0, 0, 16, 0 },
		{ "sort -1", "sort -1", 0, 0, 16, 0 },
		{ "sort 0 is chosen later", "sort 0\n{\nmap a\n}", 0, 0, 3, 0 },
		{ "sort names", "sort underwater", 0, 0, 8, 0 },
		{ "a later sort replaces an earlier", "sort banner\nsort nearest", 0, 0, 16, 0 },
		{ "deform kinds in any case", "deformVertexes projectionShadow\ndeformvertexes PROJECTIONSHADOW", 0, 0, 0,
			2 },
		{ "unknown deforms add nothing", "deformvertexes wobble 1 2", 0, 0, 0, 0 },
		{ "a ninth deform is refused", "deformvertexes autosprite\ndeformvertexes autosprite\n"
			"deformvertexes autosprite\ndeformvertexes autosprite\ndeformvertexes autosprite\n"
			"deformvertexes autosprite\ndeformvertexes autosprite\ndeformvertexes autosprite\n"
			"deformvertexes autosprite2", SHADER_AUTOSPRITE, SHADER_CULL_FRONT, 0, 8 },
		{ "normal deform", "deformvertexes normal 1 2", SHADER_DEFORMV_NORMAL, 0, 0, 1 },
		{ "portal", "portal", SHADER_PORTAL, 0, 1, 0 },
		{ "a $portalmap pass lets the sort be chosen", "portal\n{\nmap $portalmap\n}", SHADER_PORTAL
			| SHADER_PORTAL_CAPTURE, 0, 3, 0 },
		{ "flag keywords", "entitymergable\nnomodulativedlights\nnodepthtest\nnofiltering",
			SHADER_ENTITY_MERGABLE | SHADER_NO_MODULATIVE_DLIGHTS | SHADER_NO_DEPTH_TEST | SHADER_NO_FILTERING, 0,
			0, 0 },
		{ "skip ignores its line", "skip cull none", SHADER_CULL_FRONT, 0, 0, 0 },
	};
	StartCases( cases );
	fakeimages::Add( "a" );
	for( size_t i = 0; i < sizeof( cases ) / sizeof( cases[0] ); i++ ) {
		const Case &c = cases[i];
		SCOPED_TRACE( c.what );
		shader_t *s = LoadCase( (int)i, true, SHADERTYPE_SKIN );
		// Stops here on null, since the checks below read the shader.
		ASSERT_NE( s, nullptr );
		EXPECT_EQ( s->flags & c.flagsSet, c.flagsSet );
		EXPECT_EQ( s->flags & c.flagsClear, 0 );
		if( c.sort ) {
			EXPECT_EQ( s->sort, c.sort );
		}
		EXPECT_EQ( s->numdeforms, c.numdeforms );
	}
}

TEST_F( RefShaderParse, KeywordArguments ) {
	Cvar_ForceSet( "r_ignorehwgamma", "1" );
	StartWith( "args/fog\n{\nfogparms ( 2 1 0 ) 0 0\n}\n"
			   "args/fog2\n{\nfogparms ( 1 1 1 ) 1000 2000\n}\n"
			   "args/wave\n{\ndeformvertexes wave 0 sin 0 1 0 1\ndeformvertexes move 1 2 3 sawtooth 4 5 6 7\n}\n"
			   "args/values\n{\noffsetmappingscale -2\nglossexponent 12\n}\n"
			   "args/short\n{\nfogparms ( 1 1 1 )\n{\nmap a\n}\ntemplate\nsort 6\n}\n" );
	// The fogparms line has no distances and the template line has no name. If either reader went
	// past its line, the pass or the sort after it would be lost.
	shader_t *shortArgs = R_RegisterShader( "args/short" );
	EXPECT_EQ( shortArgs->numpasses, 1 ) << "missing arguments never take the next line's tokens";
	EXPECT_EQ( shortArgs->sort, 6u );
	shader_t *fog = R_RegisterShader( "args/fog" );
	// The colour is scaled so that its largest part is full: 2 1 0 becomes 1 0.5 0, and 0.5 * 255
	// = 127.5 is stored as 128. Clamping alone would have made the second value 255.
	EXPECT_EQ( fog->fog_color[0], 255 );
	EXPECT_EQ( fog->fog_color[1], 128 );
	EXPECT_EQ( fog->fog_color[2], 0 );
	EXPECT_EQ( fog->fog_color[3], 255 );
	// An opaque distance of 0 is raised to 128, and the clear distance of 0 is allowed because 128
	// - 128 = 0.
	EXPECT_EQ( fog->fog_dist, 128 );
	EXPECT_EQ( fog->fog_clearDist, 0 );
	shader_t *fog2 = R_RegisterShader( "args/fog2" );
	EXPECT_EQ( fog2->fog_dist, 1000 );
	// The script asks for 2000, beyond the opaque distance of 1000, so it is cut to 1000 - 128 =
	// 872.
	EXPECT_EQ( fog2->fog_clearDist, 872 ) << "at most the opaque distance less 128";

	shader_t *wave = R_RegisterShader( "args/wave" );
	ASSERT_EQ( wave->numdeforms, 2 );
	EXPECT_EQ( wave->deforms[0].type, DEFORMV_WAVE );
	// The script gives 0 for this argument, and 100 is stored in its place.
	EXPECT_EQ( wave->deforms[0].args[0], 100 );
	EXPECT_EQ( wave->deforms[0].func.type, SHADER_FUNC_SIN );
	EXPECT_EQ( wave->deforms[0].func.args[1], 1 );
	// The move deform takes three numbers before the function name, so 1 2 3 go to the deform's
	// own arguments and 4 5 6 7 to those of the sawtooth.
	EXPECT_EQ( wave->deforms[1].args[2], 3 );
	EXPECT_EQ( wave->deforms[1].func.type, SHADER_FUNC_SAWTOOTH );
	EXPECT_EQ( wave->deforms[1].func.args[3], 7 );

	shader_t *values = R_RegisterShader( "args/values" );
	// The script asks for -2, and a negative scale is raised to 0.
	EXPECT_EQ( values->offsetmappingScale, 0 );
	EXPECT_EQ( values->glossExponent, 12 );
	EXPECT_EQ( R_RegisterShader( "args/fog" )->offsetmappingScale, 1 ) << "starts at 1";
}

TEST_F( RefShaderParse, ImageKeywordsAffectOnlyLaterPasses ) {
	StartWith( "img/after\n{\n{\nmap img/a\n}\nnomipmaps\n}\n"
			   "img/before\n{\nnomipmaps\nnocompress\n{\nmap img/b\n}\n}\n"
			   "img/picmip\n{\nnopicmip\nnofiltering\n{\nclampmap img/c\n}\n}\n" );
	R_RegisterShader( "img/after" );
	R_RegisterShader( "img/before" );
	R_RegisterShader( "img/picmip" );
	// The image was looked up when its map line was read, before nomipmaps, so it has no flags.
	// Using at() makes a missing lookup fail the test instead of reading past the end.
	EXPECT_EQ( fakeimages::LookupsOf( "img/a" ).at( 0 ).flags, 0 );
	// Only nomipmaps and nocompress are in the script; IT_NOPICMIP comes along with nomipmaps.
	EXPECT_EQ( fakeimages::LookupsOf( "img/b" ).at( 0 ).flags, IT_NOMIPMAP | IT_NOPICMIP | IT_NOCOMPRESS );
	// The two keywords set flags for the whole shader from there on, while IT_CLAMP comes from
	// clampmap and belongs to this pass.
	EXPECT_EQ( fakeimages::LookupsOf( "img/c" ).at( 0 ).flags, IT_NOPICMIP | IT_NOFILTERING | IT_CLAMP );
}

TEST_F( RefShaderParse, BuiltInImageNamesAndMissingImages ) {
	StartWith( "bi/white\n{\n{\nmap $whiteimage\n}\n}\nbi/black\n{\n{\nmap *BLACK\n}\n}\n"
			   "bi/lm\n{\n{\nmap *lm0001\n}\n}\nbi/missing\n{\n{\nmap no/such\n}\n}\n" );
	EXPECT_EQ( R_RegisterShader( "bi/white" )->passes[0].images[0], r_whitetexture );
	// Both prefixes, $ and *, are accepted, and the name is matched without regard to case.
	EXPECT_EQ( R_RegisterShader( "bi/black" )->passes[0].images[0], r_blacktexture );
	// A lightmap name of this form gives the white texture, even though no such image was added.
	EXPECT_EQ( R_RegisterShader( "bi/lm" )->passes[0].images[0], r_whitetexture );
	EXPECT_EQ( R_RegisterShader( "bi/missing" )->passes[0].images[0], r_notexture ) << "the default image";
}

TEST_F( RefShaderParse, SkyBoxesTryBothSideNamings ) {
	// skyparms puts an underscore between the name and the side, as in env/a_rt, while skyparms2
	// joins them directly, as in env/brt.
	StartWith( "sky/under\n{\nskyparms env/a 0 -\n}\nsky/plain\n{\nskyparms2 env/b 300 env/c\n}\n" );
	for( const char *side : { "rt", "bk", "lf", "ft", "up", "dn" } ) {
		fakeimages::Add( std::string( "env/a_" ) + side );
		fakeimages::Add( std::string( "env/b" ) + side );
	}
	fakeimages::Add( "env/a_px" ); // the first naming is incomplete
	shader_t *under = R_RegisterShader( "sky/under" );
	EXPECT_TRUE( under->flags & SHADER_SKY );
	EXPECT_EQ( under->sort, (unsigned)SHADER_SORT_SKY );
	// each side is looked up by the naming and again by its sky default
	ASSERT_EQ( fakeimages::LookupsOf( "env/a_px" ).size(), 2u );
	// The first naming turns its images with IT_FLIPDIAGONAL; the second, checked below for
	// env/a_dn, loads them without it.
	EXPECT_EQ( fakeimages::LookupsOf( "env/a_px" )[0].flags, IT_FLIPDIAGONAL | IT_CLAMP | IT_NOMIPMAP | IT_SKY );
	EXPECT_EQ( fakeimages::LookupsOf( "env/a_py" ).size(), 1u ) << "the first naming stops at its first gap";
	EXPECT_EQ( fakeimages::LookupsOf( "env/a_dn" ).size(), 2u ) << "the second naming is read whole";
	EXPECT_EQ( fakeimages::LookupsOf( "env/a_dn" )[0].flags, IT_CLAMP | IT_NOMIPMAP | IT_SKY );
	shader_t *side = Load( "env/a_up", SHADERTYPE_SKYBOX_FAR );
	EXPECT_EQ( side->type, SHADERTYPE_SKYBOX_FAR ) << "the side's sky default was made while parsing";

	R_RegisterShader( "sky/plain" );
	EXPECT_EQ( Load( "env/brt", SHADERTYPE_SKYBOX_FAR )->type, SHADERTYPE_SKYBOX_FAR );
	// No env/c image was added, so the lookups themselves are checked. Both px and rt appear,
	// which shows that the second naming is tried after the first one fails.
	EXPECT_FALSE( fakeimages::LookupsOf( "env/cpx" ).empty() ) << "the near box is looked for too";
	EXPECT_FALSE( fakeimages::LookupsOf( "env/crt" ).empty() );
}

TEST_F( RefShaderParse, ScriptsEndingAnywhereStayInsideTheirText ) {
	static const char *scripts[] = {
		"cut/a\n{\n{\nmap", "cut/b\n{\nfogparms ( 1", "cut/c\n{\nif GLSL", "cut/d\n{\ntemplate",
		"cut/e\n{\n{\ntcmod transform 1", "cut/f\n{\nskyparms",
	};
	// The scripts are joined into one text with line breaks between them. cut/f comes last, so its
	// skyparms keyword has nothing after it but the final line break.
	std::string all;
	for( const char *s : scripts )
		all += std::string( s ) + "\n";
	StartWith( all );
	// Only a non-null shader is asked for, as what can be read from a script cut short differs
	// from case to case.
	for( const char *name : { "cut/a", "cut/b", "cut/c", "cut/d", "cut/e", "cut/f" } )
		EXPECT_NE( R_RegisterShader( name ), nullptr ) << name;
}

}  // namespace
