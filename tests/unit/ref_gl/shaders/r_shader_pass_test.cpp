// The keywords of a pass block, read into the finished shader, with the GLSL flag on and off.
#include <functional>

#include "support/ref_shader_env.h"

namespace {

// One script body and the checks on what it parses to. RunCases adds the braces of the pass block,
// so body holds keyword lines alone. check gets the shader as well as the pass because several
// keywords also set flags on the whole shader.
struct PassKeywordCase {
	const char *what;
	const char *body;  // inside the one pass block
	// Chosen per case, so one table can hold the same keyword with and without GLSL, as the two
	// tcmod turb cases do.
	bool glsl;
	std::function<void( const shader_t *s, const shaderpass_t &p )> check;
};

class RefShaderPass : public RefShaders {
protected:
	// Turns each body into a script, starts the renderer with all of them, then loads and checks
	// them one by one. The images and the video are added before the first LoadCase because
	// loading a shader looks them up.
	void RunCases( const std::vector<PassKeywordCase> &cases ) {
		// Owns the wrapped text, since a case holds a mere pointer to its body. A vector of a
		// function-local type can be passed on because StartCases deduces its element type.
		struct Body {
			std::string body;
		};
		std::vector<Body> bodies;
		// The body "map tex/a" becomes "{\nmap tex/a\n}", one pass block, which is what the
		// numpasses check below relies on.
		for( const auto &c : cases )
			bodies.push_back( { "{\n" + std::string( c.body ) + "\n}" } );
		StartCases( bodies );
		for( const char *name : { "tex/a", "tex/b", "tex/c", "tex/cube", "tex/norm", "tex/gloss" } )
			fakeimages::Add( name );
		// Four frames more than the 16 the animmap case expects, so its list is cut by the limit
		// and not by an image that was not found.
		for( int i = 0; i < 20; i++ )
			fakeimages::Add( "anim/" + std::to_string( i ) );
		// The video cases expect this clip under handle 1.
		fakeimages::AddVideo( "clip" );
		for( size_t i = 0; i < cases.size(); i++ ) {
			SCOPED_TRACE( cases[i].what );
			// The index selects the body at the same position in bodies, so both vectors must keep
			// the same order.
			shader_t *s = LoadCase( (int)i, cases[i].glsl, SHADERTYPE_SKIN );
			ASSERT_NE( s, nullptr );
			// Without exactly one pass, passes[0] would not be the block under test. A failed
			// assertion here leaves RunCases, so the cases after it do not run.
			ASSERT_EQ( s->numpasses, 1 );
			// A failed assertion inside check returns from that lambda alone, and the loop goes on
			// with the next case.
			cases[i].check( s, s->passes[0] );
		}
	}
};

// Both factor fields together. Masking with it keeps the depth, alpha test and blend mode bits of
// the same flags word out of the comparison.
constexpr unsigned kBlendBits = GLSB_SRCBLEND_MASK | GLSB_DSTBLEND_MASK;

// The blend factors are compared as whole field values, since a test for single bits could also
// pass for a different factor. The blend mode flag is checked beside them because it is worked out
// from the pair.
TEST_F( RefShaderPass, BlendDepthAndAlphaKeywords ) {
	RunCases( {
		{ "blendfunc blend", "map tex/a\nblendfunc blend", true,
			[]( const shader_t *s, const shaderpass_t &p ) {
				EXPECT_EQ( p.flags & kBlendBits, GLSB_SRC_SRC_ALPHA | GLSB_DST_ONE_MINUS_SRC_ALPHA );
				EXPECT_TRUE( p.flags & SHADERPASS_BLEND_DECAL );
			} },
		{ "blendfunc filter", "map tex/a\nblendfunc filter", true,
			[]( const shader_t *s, const shaderpass_t &p ) {
				// Source times destination colour plus destination times zero is a plain
				// multiplication, hence the modulate mode.
				EXPECT_EQ( p.flags & kBlendBits, GLSB_SRC_DST_COLOR | GLSB_DST_ZERO );
				EXPECT_TRUE( p.flags & SHADERPASS_BLEND_MODULATE );
			} },
		{ "named factors", "map tex/a\nblendfunc GL_DST_ALPHA gl_one_minus_src_color", true,
			[]( const shader_t *s, const shaderpass_t &p ) {
				// One factor is written in capitals and the other in small letters, so this also
				// shows that case does not matter.
				EXPECT_EQ( p.flags & kBlendBits, GLSB_SRC_DST_ALPHA | GLSB_DST_ONE_MINUS_SRC_COLOR );
				EXPECT_EQ( p.flags & SHADERPASS_BLENDMODE, 0u ) << "no texture environment fits";
			} },
		{ "unknown factors read as one", "map tex/a\nblendfunc gl_bogus gl_dst_color", true,
			[]( const shader_t *s, const shaderpass_t &p ) {
				// gl_dst_color is a valid source factor, as the filter case shows, but in the
				// destination place it falls back to one just like the made-up name.
				EXPECT_EQ( p.flags & kBlendBits, GLSB_SRC_ONE | GLSB_DST_ONE );
			} },
		{ "depthfunc equal, depthwrite, alphafunc ge128", "map tex/a\nblendfunc add\ndepthfunc equal\ndepthwrite\n"
			"alphafunc GE128", true,
			[]( const shader_t *s, const shaderpass_t &p ) {
				EXPECT_TRUE( p.flags & GLSB_DEPTH_EQUAL );
				// The explicit depthwrite holds although blendfunc add makes this a blended pass.
				EXPECT_TRUE( p.flags & GLSB_DEPTH_WRITE );
				EXPECT_EQ( p.flags & GLSB_ALPHAFUNC_MASK, GLSB_ALPHA_GE128 );
			} },
		{ "an unknown alphafunc clears the test", "map tex/a\nalphafunc gt0\nalphafunc never", true,
			[]( const shader_t *s, const shaderpass_t &p ) { EXPECT_EQ( p.flags & GLSB_ALPHAFUNC_MASK, 0u ); } },
	} );
}

// Covers default arguments, clamping and the places where numbers are stored. In the case of the
// ninth tcmod eight scales fill the list, so the scroll after them is dropped and the count stays
// at 8.
TEST_F( RefShaderPass, ColourAlphaAndCoordinateKeywords ) {
	RunCases( {
		{ "rgbgen custom 16 is colour 0", "map tex/a\nrgbgen custom 16", true,
			[]( const shader_t *s, const shaderpass_t &p ) {
				EXPECT_EQ( p.rgbgen.type, RGB_GEN_CUSTOMCOLOR );
				// A colour number out of range becomes 0, not the highest valid one. In the next
				// case a fraction is cut off rather than rounded: 3.7 gives 3.
				EXPECT_EQ( p.rgbgen.args[0], 0 );
				// A plain colour has no wave, so code that reads func has to test it for null
				// first.
				EXPECT_EQ( p.rgbgen.func, nullptr );
			} },
		{ "rgbgen custom 3.7 is colour 3", "map tex/a\nrgbgen teamcolor 3.7", true,
			[]( const shader_t *s, const shaderpass_t &p ) { EXPECT_EQ( p.rgbgen.args[0], 3 ); } },
		{ "rgbgen teamcolorwave keeps its wave", "map tex/a\nrgbgen teamcolorwave 2 sin 0 1 0 2", true,
			[]( const shader_t *s, const shaderpass_t &p ) {
				ASSERT_NE( p.rgbgen.func, nullptr );
				EXPECT_EQ( p.rgbgen.func->type, SHADER_FUNC_SIN );
				// The first 2 in the script is the colour number. The wave's own numbers are 0 1 0
				// 2, so its last argument is the other 2.
				EXPECT_EQ( p.rgbgen.func->args[3], 2 );
			} },
		{ "rgbgen colorwave", "map tex/a\nrgbgen colorwave ( 1 0.5 0 ) square 0 1 0.25 3", true,
			[]( const shader_t *s, const shaderpass_t &p ) {
				EXPECT_EQ( p.rgbgen.type, RGB_GEN_WAVE );
				// The bracketed colour goes to rgbgen.args and the wave numbers 0 1 0.25 3 go to
				// func->args, so the two sets never share an index range.
				EXPECT_EQ( p.rgbgen.args[1], 0.5f );
				ASSERT_NE( p.rgbgen.func, nullptr );
				EXPECT_EQ( p.rgbgen.func->type, SHADER_FUNC_SQUARE );
				EXPECT_EQ( p.rgbgen.func->args[2], 0.25f );
			} },
		{ "rgbgen const is normalised", "map tex/a\nrgbgen const ( 2 1 0 )", true,
			[]( const shader_t *s, const shaderpass_t &p ) {
				EXPECT_EQ( p.rgbgen.type, RGB_GEN_CONST );
				// The colour is divided by its largest component: 2 1 0 over 2 gives 1 0.5 0.
				EXPECT_EQ( p.rgbgen.args[0], 1 );
				EXPECT_EQ( p.rgbgen.args[1], 0.5f );
				EXPECT_TRUE( s->flags & SHADER_NO_DRAWFLAT );
			} },
		{ "an unknown rgbgen leaves the default", "map tex/a\nrgbgen sparkle", true,
			[]( const shader_t *s, const shaderpass_t &p ) { EXPECT_EQ( p.rgbgen.type, RGB_GEN_IDENTITY ); } },
		{ "alphagen lightingspecular without exponent", "map tex/a\nalphagen lightingspecular", true,
			[]( const shader_t *s, const shaderpass_t &p ) {
				EXPECT_EQ( p.alphagen.type, ALPHA_GEN_SPECULAR );
				// With no number in the script the exponent becomes 5. The portal case below has
				// its own default, a distance of 256.
				EXPECT_EQ( p.alphagen.args[0], 5 );
			} },
		{ "alphagen portal without distance", "map tex/a\nalphagen portal", true,
			[]( const shader_t *s, const shaderpass_t &p ) { EXPECT_EQ( p.alphagen.args[0], 256 ); } },
		{ "alphagen dot takes absolute values and max 1", "map tex/a\nalphagen oneminusdot -0.5", true,
			[]( const shader_t *s, const shaderpass_t &p ) {
				EXPECT_EQ( p.alphagen.type, ALPHA_GEN_ONE_MINUS_DOT );
				// The minus sign is dropped, so -0.5 is stored as 0.5. The second number is absent
				// and becomes 1.
				EXPECT_EQ( p.alphagen.args[0], 0.5f );
				EXPECT_EQ( p.alphagen.args[1], 1 );
			} },
		{ "alphagen wave", "map tex/a\nalphagen wave noise 1 2 3 4", true,
			[]( const shader_t *s, const shaderpass_t &p ) {
				ASSERT_NE( p.alphagen.func, nullptr );
				EXPECT_EQ( p.alphagen.func->type, SHADER_FUNC_NOISE );
			} },
		{ "tcmod rotate 0 adds nothing", "map tex/a\ntcmod rotate 0\ntcmod scroll 1 2", true,
			[]( const shader_t *s, const shaderpass_t &p ) {
				// A rotation of 0 takes no place in the list, so the scroll sits at index 0
				// instead of 1.
				ASSERT_EQ( p.numtcmods, 1 );
				EXPECT_EQ( p.tcmods[0].type, TC_MOD_SCROLL );
				EXPECT_EQ( p.tcmods[0].args[1], 2 );
			} },
		{ "tcmod transform keeps fractional offsets", "map tex/a\ntcmod transform 1 0 0 1 2.25 -0.75", true,
			[]( const shader_t *s, const shaderpass_t &p ) {
				ASSERT_EQ( p.numtcmods, 1 );
				// Whole turns of the texture are removed by rounding down: 2.25 - 2 = 0.25 and
				// -0.75 - (-1) = 0.25. Cutting towards zero would leave the second at -0.75.
				EXPECT_EQ( p.tcmods[0].args[4], 0.25f );
				EXPECT_EQ( p.tcmods[0].args[5], 0.25f );
			} },
		{ "tcmod rotate and stretch", "map tex/a\ntcmod rotate 90\ntcmod stretch triangle 1 2 3 4", true,
			[]( const shader_t *s, const shaderpass_t &p ) {
				ASSERT_EQ( p.numtcmods, 2 );
				// Degrees become a fraction of a full turn with the sign reversed: -90 / 360 =
				// -0.25.
				EXPECT_EQ( p.tcmods[0].args[0], -0.25f );
				// The wave type is stored as a float in the first argument, which moves the four
				// wave numbers to indices 1 to 4.
				EXPECT_EQ( p.tcmods[1].args[0], (float)SHADER_FUNC_TRIANGLE );
				EXPECT_EQ( p.tcmods[1].args[4], 4 );
			} },
		{ "a ninth tcmod is refused", "map tex/a\ntcmod scale 1 1\ntcmod scale 1 1\ntcmod scale 1 1\n"
			"tcmod scale 1 1\ntcmod scale 1 1\ntcmod scale 1 1\ntcmod scale 1 1\ntcmod scale 1 1\ntcmod scroll 1 1",
			true, []( const shader_t *s, const shaderpass_t &p ) { EXPECT_EQ( p.numtcmods, 8 ); } },
		{ "tcmod turb with GLSL draws with the turbulence program", "map tex/a\ntcmod turb 0 1 0 1", true,
			[]( const shader_t *s, const shaderpass_t &p ) {
				// The script names no program; turb alone selects this one. The next case shows
				// that without GLSL the pass keeps a null program.
				EXPECT_STREQ( p.program, "*r_defaultTurbulenceProgram" );
				EXPECT_EQ( p.program_type, 5 );
			} },
		{ "tcmod turb without GLSL", "map tex/a\ntcmod turb 0 1 0 1", false,
			[]( const shader_t *s, const shaderpass_t &p ) { EXPECT_EQ( p.program, nullptr ); } },
		{ "tcgen vector", "map tex/a\ntcgen vector ( 1 0 0 0 ) ( 0 1 0 0.5 )", true,
			[]( const shader_t *s, const shaderpass_t &p ) {
				EXPECT_EQ( p.tcgen, TC_GEN_VECTOR );
				ASSERT_NE( p.tcgenVec, nullptr );
				// Both vectors lie one after the other in one array, the first at 0 to 3 and the
				// second at 4 to 7. Index 5 is thus the 1 of the second vector and index 7 its
				// 0.5.
				EXPECT_EQ( p.tcgenVec[0], 1 );
				EXPECT_EQ( p.tcgenVec[5], 1 );
				EXPECT_EQ( p.tcgenVec[7], 0.5f );
			} },
		{ "tcgen environment", "map tex/a\ntcgen environment", true,
			[]( const shader_t *s, const shaderpass_t &p ) { EXPECT_EQ( p.tcgen, TC_GEN_ENVIRONMENT ); } },
		{ "detail and grayscale", "map tex/a\ndetail\ngrayscale", true,
			[]( const shader_t *s, const shaderpass_t &p ) {
				EXPECT_TRUE( p.flags & SHADERPASS_DETAIL );
				EXPECT_TRUE( p.flags & SHADERPASS_GRAYSCALE );
				// The flag of the whole shader follows here from its one pass being a detail pass.
				EXPECT_TRUE( s->flags & SHADER_ALL_DETAIL );
			} },
	} );
}

// The last image keyword of a pass decides, so each one has to undo what an earlier one left: the
// image, the lightmap flag, the coordinate source and the video handle.
TEST_F( RefShaderPass, ImageKeywords ) {
	RunCases( {
		{ "map then $lightmap is a lightmap pass", "map tex/a\nmap $lightmap", true,
			[]( const shader_t *s, const shaderpass_t &p ) {
				EXPECT_TRUE( p.flags & SHADERPASS_LIGHTMAP );
				// The tex/a of the earlier map must be gone, because a lightmap pass carries no
				// image of its own.
				EXPECT_EQ( p.images[0], nullptr );
				EXPECT_EQ( p.tcgen, TC_GEN_LIGHTMAP );
				EXPECT_TRUE( s->flags & SHADER_LIGHTMAP );
			} },
		{ "$lightmap then map is an image pass", "map $lightmap\nmap tex/a", true,
			[]( const shader_t *s, const shaderpass_t &p ) {
				// The reverse order: the lightmap flag and the lightmap coordinates must both be
				// taken back.
				EXPECT_FALSE( p.flags & SHADERPASS_LIGHTMAP );
				EXPECT_STREQ( ImageName( p.images[0] ), "tex/a" );
				EXPECT_EQ( p.tcgen, TC_GEN_BASE );
			} },
		{ "$mirrormap", "map $mirrormap", true,
			[]( const shader_t *s, const shaderpass_t &p ) {
				EXPECT_TRUE( p.flags & SHADERPASS_PORTALMAP );
				EXPECT_EQ( p.tcgen, TC_GEN_PROJECTION );
				// Comparing the masked value with both bits demands both; a plain truth test would
				// pass with either of them.
				EXPECT_EQ( s->flags & ( SHADER_PORTAL | SHADER_PORTAL_CAPTURE ), SHADER_PORTAL | SHADER_PORTAL_CAPTURE );
			} },
		{ "animmap keeps 16 frames", "animmap 10 anim/0 anim/1 anim/2 anim/3 anim/4 anim/5 anim/6 anim/7 anim/8 "
			"anim/9 anim/10 anim/11 anim/12 anim/13 anim/14 anim/15 anim/16 anim/17 anim/18 anim/19", true,
			[]( const shader_t *s, const shaderpass_t &p ) {
				// Twenty frames are named and the first 16 are kept, so the last slot, 15, shows
				// anim/15.
				EXPECT_EQ( p.anim_numframes, 16 );
				EXPECT_EQ( p.anim_fps, 10 );
				EXPECT_STREQ( ImageName( p.images[15] ), "anim/15" );
			} },
		{ "animmap without frames has no rate", "animmap 10", true,
			[]( const shader_t *s, const shaderpass_t &p ) {
				EXPECT_EQ( p.anim_numframes, 0 );
				// The 10 was read, but without a frame the rate goes back to 0.
				EXPECT_EQ( p.anim_fps, 0 );
			} },
		{ "clampmap clamps", "clampmap tex/b", true,
			[]( const shader_t *s, const shaderpass_t &p ) {
				// The clamp is seen in the recorded lookup. The last record is taken because other
				// cases of the same run may have asked for the same name.
				EXPECT_EQ( fakeimages::LookupsOf( "tex/b" ).back().flags, IT_CLAMP );
			} },
		{ "cubemap", "cubemap tex/cube", true,
			[]( const shader_t *s, const shaderpass_t &p ) {
				EXPECT_STREQ( ImageName( p.images[0] ), "tex/cube" );
				// No tcgen is written in the script; a cube map that was found selects reflection
				// coordinates by itself.
				EXPECT_EQ( p.tcgen, TC_GEN_REFLECTION );
				EXPECT_EQ( fakeimages::LookupsOf( "tex/cube" ).back().flags, IT_CLAMP | IT_CUBEMAP );
			} },
		{ "a missing cube map", "shadecubemap tex/none", true,
			[]( const shader_t *s, const shaderpass_t &p ) {
				EXPECT_EQ( p.images[0], r_notexture );
				// With the placeholder image the pass uses base coordinates, not the reflection
				// coordinates of a cube map that was found.
				EXPECT_EQ( p.tcgen, TC_GEN_BASE );
			} },
		{ "videomap", "videomap clip", true,
			[]( const shader_t *s, const shaderpass_t &p ) {
				EXPECT_EQ( p.cin, 1 );
				EXPECT_TRUE( s->flags & SHADER_VIDEOMAP );
			} },
		{ "a later image keyword closes the video", "videomap clip\nmap tex/a", true,
			[]( const shader_t *s, const shaderpass_t &p ) {
				// Handle 0 means the pass has no video.
				EXPECT_EQ( p.cin, 0 );
				// Must hold before back() is called, which is undefined on an empty vector.
				ASSERT_FALSE( fakeimages::FreedCinematics().empty() );
				EXPECT_EQ( fakeimages::FreedCinematics().back(), 1 );
			} },
	} );
}

// Has its own set-up because the extension flag is global and has to be off when the shader is
// loaded.
TEST_F( RefShaderPass, CubeMapsWithoutTheExtension ) {
	StartWith( "cube/less\n{\n{\ncubemap tex/cube\n}\n}\n" );
	fakeimages::Add( "tex/cube" );
	glConfig.ext.texture_cube_map = false;
	shader_t *s = R_RegisterSkin( "cube/less" );
	EXPECT_EQ( s->passes[0].images[0], r_notexture );
	EXPECT_EQ( s->passes[0].tcgen, TC_GEN_BASE );
	// The two results above are the same as for a missing cube map. That no lookup happened shows
	// the extension flag was the cause, as tex/cube does exist.
	EXPECT_TRUE( fakeimages::LookupsOf( "tex/cube" ).empty() );
}

// Each stage fills fixed image slots by the position of its arguments. Without GLSL a stage has to
// leave the pass free of a program and of images of its own.
TEST_F( RefShaderPass, GLSLStages ) {
	RunCases( {
		{ "material without GLSL keeps no image", "material tex/a", false,
			[]( const shader_t *s, const shaderpass_t &p ) {
				EXPECT_EQ( p.images[0], nullptr );
				EXPECT_EQ( p.program, nullptr );
			} },
		{ "material with its own maps", "material tex/a tex/norm tex/gloss - tex/c", true,
			[]( const shader_t *s, const shaderpass_t &p ) {
				// The order is base, normal map, gloss and then decals from slot 3 on.
				EXPECT_STREQ( ImageName( p.images[0] ), "tex/a" );
				EXPECT_STREQ( ImageName( p.images[1] ), "tex/norm" );
				EXPECT_STREQ( ImageName( p.images[2] ), "tex/gloss" );
				EXPECT_EQ( p.images[3], nullptr ) << "- leaves the first decal slot empty";
				EXPECT_STREQ( ImageName( p.images[4] ), "tex/c" );
				EXPECT_STREQ( p.program, "*r_defaultMaterialProgram" );
				EXPECT_EQ( p.rgbgen.type, RGB_GEN_IDENTITY );
				EXPECT_TRUE( s->flags & SHADER_MATERIAL );
				// Masking and comparing with the same value demands all four bits of 0x1405 and
				// leaves the other features open.
				EXPECT_EQ( s->features & 0x1405, 0x1405 );
			} },
		{ "material with a height map scale", "material tex/a 4 tex/b", true,
			[]( const shader_t *s, const shaderpass_t &p ) {
				const auto lookups = fakeimages::LookupsOf( "tex/b" );
				ASSERT_FALSE( lookups.empty() );
				EXPECT_EQ( lookups.back().flags, IT_HEIGHTMAP );
				// The number in front of a map name is read as the bump scale, and the map after
				// it is then loaded as a height map.
				EXPECT_EQ( lookups.back().bumpScale, 4 );
			} },
		{ "material without maps finds the blank normal map", "material tex/c", true,
			[]( const shader_t *s, const shaderpass_t &p ) {
				// No normal map belonging to tex/c was added, so slot 1 holds the blank texture
				// instead of null.
				EXPECT_EQ( p.images[1], r_blankbumptexture );
				EXPECT_EQ( p.program_type, 1 );
			} },
		{ "normalmap without GLSL", "map tex/a\nnormalmap tex/norm tex/b", false,
			[]( const shader_t *s, const shaderpass_t &p ) {
				// The keyword is skipped as a whole: tex/b does not replace the image of the
				// earlier map, and slot 1 stays empty.
				EXPECT_STREQ( ImageName( p.images[0] ), "tex/a" );
				EXPECT_EQ( p.images[1], nullptr );
			} },
		{ "normalmap with a height map", "normalmap $heightmap 2 tex/norm $noimage", true,
			[]( const shader_t *s, const shaderpass_t &p ) {
				// The script names the normal map first, yet it goes to slot 1 and the base image
				// to slot 0. The word $noimage gives the white texture there.
				EXPECT_STREQ( ImageName( p.images[1] ), "tex/norm" );
				EXPECT_EQ( p.images[0], r_whitetexture );
				EXPECT_EQ( fakeimages::LookupsOf( "tex/norm" ).back().flags, IT_HEIGHTMAP );
			} },
		{ "distortion", "distortion tex/a tex/norm", true,
			[]( const shader_t *s, const shaderpass_t &p ) {
				EXPECT_STREQ( p.program, "*r_defaultDistortionProgram" );
				EXPECT_STREQ( ImageName( p.images[1] ), "tex/norm" );
				EXPECT_EQ( p.rgbgen.type, RGB_GEN_CONST );
				// All three flags are compared together, so a missing second capture would fail
				// the case.
				EXPECT_EQ( s->flags & ( SHADER_PORTAL | SHADER_PORTAL_CAPTURE | SHADER_PORTAL_CAPTURE2 ),
					SHADER_PORTAL | SHADER_PORTAL_CAPTURE | SHADER_PORTAL_CAPTURE2 );
				EXPECT_TRUE( s->features & MF_NONBATCHED );
			} },
		{ "distortion without GLSL", "map tex/a\ndistortion tex/a tex/norm", false,
			[]( const shader_t *s, const shaderpass_t &p ) {
				EXPECT_EQ( p.program, nullptr );
				// The portal flags must stay off together with the program, since they are set for
				// the sake of the distortion stage.
				EXPECT_FALSE( s->flags & SHADER_PORTAL );
			} },
		{ "cellshade", "cellshade tex/a tex/cube - tex/c", true,
			[]( const shader_t *s, const shaderpass_t &p ) {
				EXPECT_EQ( p.program_type, 9 );
				EXPECT_STREQ( ImageName( p.images[1] ), "tex/cube" );
				// A dash uses up its position, so tex/c still lands in slot 3 and does not move up
				// to 2.
				EXPECT_EQ( p.images[2], nullptr );
				EXPECT_STREQ( ImageName( p.images[3] ), "tex/c" );
			} },
		{ "cellshade without a shade image", "cellshade tex/a -", true,
			[]( const shader_t *s, const shaderpass_t &p ) {
				// Here the dash stands for an image the stage cannot do without, so the whole
				// stage fails: even the base slot gets the placeholder although tex/a exists.
				EXPECT_EQ( p.images[0], r_notexture );
				EXPECT_EQ( p.program, nullptr );
			} },
		// as every image keyword does, each stage closes a video the pass had, which would
		// otherwise overwrite its base image every frame
		{ "material closes the video", "videomap clip\nmaterial tex/a", true,
			[]( const shader_t *s, const shaderpass_t &p ) { EXPECT_EQ( p.cin, 0 ); } },
		{ "normalmap closes the video", "videomap clip\nnormalmap tex/norm tex/b", true,
			[]( const shader_t *s, const shaderpass_t &p ) { EXPECT_EQ( p.cin, 0 ); } },
		{ "distortion closes the video", "videomap clip\ndistortion tex/a tex/norm", true,
			[]( const shader_t *s, const shaderpass_t &p ) { EXPECT_EQ( p.cin, 0 ); } },
		{ "cellshade closes the video", "videomap clip\ncellshade tex/a tex/cube", true,
			[]( const shader_t *s, const shaderpass_t &p ) { EXPECT_EQ( p.cin, 0 ); } },
	} );
}

}  // namespace
