// The shader registry: short names, the script cache, the defaults of each type, registration
// entry points, touching and freeing by registration sequence, the table limit and the commands.
#include "support/ref_shader_env.h"

namespace {

// Needs no fixture, as the function works on the caller's buffer without a started renderer.
TEST( ShaderShortName, CleansLikeAPathWithoutExtension ) {
	struct Case {
		const char *what, *name, *shortname;
	};
	// In maps/v1.0/wall the one dot cuts the name although a slash follows it. Cutting .hidden at
	// its dot would leave an empty name.
	static const Case cases[] = {
		{ "backslashes, capitals, extension", "Textures\\Wall.TGA", "textures/wall" },
		{ "one leading slash skipped", "/textures/wall", "textures/wall" },
		{ "only one leading slash skipped", "//a/b", "/a/b" },
		{ "a folder dot cuts when no later dot follows", "maps/v1.0/wall", "maps/v1" },
		{ "the last dot counts", "a.b/c.d", "a.b/c" },
		{ "a dot at the start does not cut", ".hidden", ".hidden" },
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		char out[64];
		// The return value is the length of the cleaned name without its terminator.
		EXPECT_EQ( R_ShaderShortName( c.name, out, sizeof( out ) ), strlen( c.shortname ) );
		EXPECT_STREQ( out, c.shortname );
	}
	char out[64];
	// A name too long for the buffer is shortened: 64 bytes hold 63 letters and the terminator.
	EXPECT_EQ( R_ShaderShortName( std::string( 80, 'a' ).c_str(), out, sizeof( out ) ), 63u );
	EXPECT_EQ( R_ShaderShortName( "", out, sizeof( out ) ), 0u );
	// The skipped slash leaves nothing, so the length is 0 as for the empty name. The next test
	// shows that such names load no shader.
	EXPECT_EQ( R_ShaderShortName( "/", out, sizeof( out ) ), 0u );
}

// Adds nothing to its base; it gives these tests a suite name of their own.
class RefShaderRegistry : public RefShaders {};

// A null name, an empty one and one that is empty after cleaning are all answered with null
// instead of an error.
TEST_F( RefShaderRegistry, NamesThatMakeNoShortNameGiveNone ) {
	StartWith( "" );
	EXPECT_EQ( R_LoadShader( nullptr, SHADERTYPE_PIC, false, 0, -1, nullptr ), nullptr );
	EXPECT_EQ( R_RegisterPic( "" ), nullptr );
	EXPECT_EQ( R_RegisterShader( "/" ), nullptr );
}

TEST_F( RefShaderRegistry, StartUpWithoutAnyScriptIsADropError ) {
	// The base script has to go for the folder to hold no script at all. The assertion stops the
	// test if the file was not there to remove.
	ASSERT_EQ( remove( ( GameFolder() + "/scripts/base.shader" ).c_str() ), 0 );
	// The fake GL is installed by hand, since the test calls R_InitShaders directly in place of a
	// start helper.
	ASSERT_TRUE( fakegl::Install( fakegl::FullProfile() ) );
	try {
		R_InitShaders( true );
		// Reached when no error is thrown, which would otherwise pass unnoticed.
		ADD_FAILURE() << "started without scripts";
	} catch( const ComDropError &e ) {
		EXPECT_STREQ( e.what(), "Could not find any shaders!" );
	}
	// The pool must be gone after the failed start, so that nothing is left over from it.
	EXPECT_EQ( r_shadersmempool, nullptr );
}

TEST_F( RefShaderRegistry, TheLastDefinitionReadWins ) {
	// Every definition of a name has its own sort number, so the number tells which one was kept:
	// 6 or 16 for dup/one, and 8, 4 or 1 for dup/two.
	PutGameFile( "scripts/a.shader", "dup/one\n{\nsort 6\n}\ndup/two\n{\nsort 8\n}\n" );
	PutGameFile( "scripts/b.shader", "dup/one\n{\nsort 16\n}\nDUP/TWO\n{\nsort 4\n}\ndup/two\n{\nsort 1\n}\n" );
	StartFull();
	EXPECT_EQ( Load( "dup/one", SHADERTYPE_SKIN )->sort, 16u ) << "the later file wins";
	EXPECT_EQ( Load( "dup/two", SHADERTYPE_SKIN )->sort, 1u ) << "the later definition of the file wins";
}

TEST_F( RefShaderRegistry, ADownloadedScriptDefinesNoInterfaceShaderAndNoneTheInstallationDefines ) {
	// XDG_DATA_HOME must be set by now, because building a string from a null getenv result is
	// undefined.
	const std::string downloads = std::string( getenv( "XDG_DATA_HOME" ) ) + "/Ardvex-1.0/downloads/basezvr/scripts/";
	PutGameFile( "scripts/m.shader", "shared/wall\n{\nsort 6\n}\n" );
	// Every definition in the download says sort 16 while the installation's says 6, so the sort
	// number shows whose text was used.
	const std::string hostile = "shared/wall\n{\nsort 16\n}\nfonts/bitstream_10\n{\nsort 16\n}\n"
		"GFX/UI/console\n{\nsort 16\n}\n$whiteimage\n{\nsort 16\n}\ndl/own\n{\nsort 16\n}\n";
	for( const char *name : { "a.shader", "z.shader" } )   // read before and after the installation's
		ASSERT_TRUE( testsupport::WriteFileBytes( downloads + name, hostile ) );
	StartFull();

	// sort is compared for scripted rows alone; the 0 in the other rows is a filler.
	struct Case { const char *name; bool scripted; unsigned sort; };
	const Case cases[] = {
		{ "shared/wall", true, 6 },
		{ "fonts/bitstream_10", false, 0 },
		{ "gfx/ui/console", false, 0 },
		{ "$whiteimage", false, 0 },
		{ "dl/own", true, 16 },
	};
	for( const Case &c : cases ) {
		shader_t *shader = Load( c.name, SHADERTYPE_PIC );
		ASSERT_NE( shader, nullptr ) << c.name;
		// Asked for as a picture, a name without a cached script gets the picture default, so the
		// stored type shows whether a script was used.
		EXPECT_EQ( shader->type == SHADERTYPE_SCRIPT, c.scripted ) << c.name;
		if( c.scripted ) {
			EXPECT_EQ( shader->sort, c.sort ) << c.name;
		}
	}
}

// Many surfaces and icons of the installation are pictures without a script: a downloaded script
// defines none of them, whatever the picture's image extension, and a name that differs only as
// the look-up cleans names (case, a leading slash, backslashes, an extension) is the same name.
TEST_F( RefShaderRegistry, ADownloadedScriptDefinesNoShaderOfAPictureThePlayersFilesHold ) {
	const std::string downloads = std::string( getenv( "XDG_DATA_HOME" ) ) + "/Ardvex-1.0/downloads/basezvr/scripts/";
	std::vector<std::string> pictures;
	for( const char *extension : IMAGE_EXTENSIONS ) {
		// The entries begin with their dot and + 1 skips it: ".jpg" gives the name own/picjpg and
		// the file own/picjpg.jpg. With a name per extension, one that is not recognised fails
		// under its own name.
		pictures.push_back( std::string( "own/pic" ) + ( extension + 1 ) );
		// An empty file is enough, since what counts is that the picture exists and not what it
		// holds.
		PutGameFile( pictures.back() + extension, "" );
	}
	PutGameFile( "scripts/m.shader", "own/scripted\n{\nsort 6\n}\n" );
	// Other spellings of names that are already taken: a leading slash, capitals with backslashes,
	// and an extension that differs from the picture's own.
	const char *const variants[] = { "/own/picjpg", "OWN\\PICTGA", "own/picpng.tga", "/fonts/bitstream_12",
		"fonts\\hemihead_22", "/Own/Scripted", "$WhiteImage" };
	std::string hostile = "dl/own\n{\nsort 16\n}\n";
	for( const std::string &name : pictures )
		hostile += name + "\n{\nsort 16\n}\n";
	for( const char *name : variants )
		hostile += std::string( name ) + "\n{\nsort 16\n}\n";
	for( const char *file : { "a.shader", "z.shader" } )   // read before and after the installation's
		ASSERT_TRUE( testsupport::WriteFileBytes( downloads + file, hostile ) );
	StartFull();

	for( const std::string &name : pictures ) {
		shader_t *shader = Load( name.c_str(), SHADERTYPE_PIC );
		ASSERT_NE( shader, nullptr ) << name;
		EXPECT_NE( shader->type, SHADERTYPE_SCRIPT ) << name << " stays the picture's default";
	}
	for( const char *name : variants ) {
		// Left unset on purpose of the check below: Shader_GetCache has to write null when it
		// finds nothing.
		shadercache_t *cache;
		Shader_GetCache( name, &cache );
		// The lookup takes the name as it is spelled: /Own/Scripted finds nothing although
		// own/scripted is in the cache from the installation's script.
		EXPECT_EQ( cache, nullptr ) << name << " never enters the cache";
	}
	// Sort 6 is the installation's definition, so the differently spelled one in the download did
	// not replace it either.
	EXPECT_EQ( Load( "own/scripted", SHADERTYPE_PIC )->sort, 6u );
	shader_t *own = Load( "dl/own", SHADERTYPE_PIC );
	EXPECT_EQ( own->type, SHADERTYPE_SCRIPT ) << "a name of the download's own stays its";
	EXPECT_EQ( own->sort, 16u );
}

// The last argument of R_LoadShader is script text from the caller and the one before it a type to
// pass over, with -1 passing over none. Banner in the cache and underwater from the caller make
// the source of the text visible in sort.
TEST_F( RefShaderRegistry, CacheTextBeatsCallerTextUnlessForcedAndIgnoreTypeZeroSkipsScripts ) {
	StartWith( "given/cached\n{\nsort banner\n}\n" );
	shader_t *cached = R_LoadShader( "given/cached", SHADERTYPE_PIC, false, 0, -1, "{\nsort underwater\n}" );
	ASSERT_NE( cached, nullptr );
	EXPECT_EQ( cached->sort, (unsigned)SHADER_SORT_BANNER );
	EXPECT_EQ( cached->type, SHADERTYPE_SCRIPT );

	// No script defines this name, so here the caller's text is used.
	shader_t *own = R_LoadShader( "given/own", SHADERTYPE_PIC, false, 0, -1, "{\nsort underwater\n}" );
	EXPECT_EQ( own->sort, (unsigned)SHADER_SORT_UNDERWATER );

	// The scripted shader of this name is already loaded, but its type is the one passed over, so
	// a second shader of the same name is made.
	shader_t *plain = R_LoadShader( "given/cached", SHADERTYPE_PIC, false, 0, SHADERTYPE_SCRIPT, nullptr );
	ASSERT_NE( plain, cached ) << "ignore type 0 never returns the scripted one";
	EXPECT_EQ( plain->type, SHADERTYPE_PIC ) << "and never reads the cache";

	shader_t *notBlock = R_LoadShader( "given/bad", SHADERTYPE_PIC, false, 0, -1, "sort 6" );
	// The type asked for was a picture, but text that cannot be read as a block leads to the world
	// default and its two passes.
	EXPECT_EQ( notBlock->type, SHADERTYPE_WORLD ) << "text not starting with a brace builds the world default";
	EXPECT_EQ( notBlock->numpasses, 2 );
}

TEST_F( RefShaderRegistry, TypesShareAScriptedShaderButNotDefaults ) {
	StartWith( "both/scripted\n{\n{\nmap both/scripted\n}\n}\n" );
	// Each of the two calls passes over the other's type, so the search by name does not return
	// the other's default and both shaders exist side by side.
	shader_t *world = R_LoadShader( "both/default", SHADERTYPE_WORLD, false, 0, SHADERTYPE_VERTEXLIT, nullptr );
	shader_t *vertex = R_LoadShader( "both/default", SHADERTYPE_VERTEXLIT, false, 0, SHADERTYPE_WORLD, nullptr );
	EXPECT_NE( world, vertex );
	EXPECT_EQ( world->type, SHADERTYPE_WORLD );
	EXPECT_EQ( vertex->type, SHADERTYPE_VERTEXLIT );

	shader_t *a = R_LoadShader( "both/scripted", SHADERTYPE_WORLD, false, 0, SHADERTYPE_VERTEXLIT, nullptr );
	shader_t *b = R_LoadShader( "both/scripted", SHADERTYPE_VERTEXLIT, false, 0, SHADERTYPE_WORLD, nullptr );
	// A scripted shader is stored as SHADERTYPE_SCRIPT, which neither call passes over, so the
	// second call finds the first one's shader.
	EXPECT_EQ( a, b );
	EXPECT_EQ( a->type, SHADERTYPE_SCRIPT );

	EXPECT_EQ( R_RegisterShader( "Both\\Default.jpg" ), world ) << "found again by its short name";
	// Both defaults are loaded already, so the variable alone decides which one R_RegisterShader
	// returns.
	Cvar_ForceSet( "r_lighting_vertexlight", "1" );
	EXPECT_EQ( R_RegisterShader( "both/default" ), vertex ) << "vertex lighting asks for the vertex-lit one";
}

// One row of expected fields for a default shader. passFlags, rgbgen, alphagen and tcgen describe
// the first pass, also where there are two.
struct DefaultCase {
	const char *what;
	int type;
	bool glsl;
	// Kept apart from type because some requests are stored as another type: raw picture and video
	// are both stored as 5 and the unknown 42 as 1.
	int storedType, flags, features;
	unsigned sort;
	int numpasses;
	unsigned passFlags;
	int rgbgen, alphagen, tcgen;
	bool image;      // the pass shows the image of the name
	int numdeforms;
};

// Builds one default per row and compares it field by field. The row number is part of the
// shader's name, and the checks after the loop use those names, so a row inserted in the middle
// shifts them.
TEST_F( RefShaderRegistry, DefaultsOfEachTypeFieldByField ) {
	constexpr unsigned blendAlpha = GLSB_SRC_SRC_ALPHA | GLSB_DST_ONE_MINUS_SRC_ALPHA;
	static const DefaultCase cases[] = {
		{ "vertex-lit", SHADERTYPE_VERTEXLIT, true, 2, SHADER_DEPTHWRITE | SHADER_CULL_FRONT, 0x8042, 3, 1,
			GLSB_DEPTH_WRITE | SHADERPASS_BLEND_MODULATE, RGB_GEN_VERTEX, ALPHA_GEN_IDENTITY, TC_GEN_BASE, true, 0 },
		{ "corona", SHADERTYPE_CORONA, true, 3, 0, 0x42, 9, 1, GLSB_SRC_ONE | GLSB_DST_ONE | SHADERPASS_BLEND_ADD,
			RGB_GEN_VERTEX, ALPHA_GEN_IDENTITY, TC_GEN_BASE, true, 0 },
		{ "skin without a deluxe map", SHADERTYPE_SKIN, true, 4, SHADER_DEPTHWRITE | SHADER_CULL_FRONT, 0x3, 3, 1,
			GLSB_DEPTH_WRITE | SHADERPASS_BLEND_MODULATE, RGB_GEN_LIGHTING_DIFFUSE, ALPHA_GEN_IDENTITY, TC_GEN_BASE,
			true, 0 },
		{ "picture", SHADERTYPE_PIC, true, 5, 0, 0x42, 9, 1, blendAlpha | SHADERPASS_BLEND_MODULATE, RGB_GEN_VERTEX,
			ALPHA_GEN_VERTEX, TC_GEN_BASE, true, 0 },
		{ "raw picture", SHADERTYPE_RAWPIC, true, 5, 0, 0x42, 9, 1, blendAlpha | SHADERPASS_BLEND_MODULATE,
			RGB_GEN_VERTEX, ALPHA_GEN_VERTEX, TC_GEN_BASE, false, 0 },
		{ "video", SHADERTYPE_VIDEO, true, 5, SHADER_VIDEOMAP, 0x42, 9, 1, blendAlpha | SHADERPASS_BLEND_MODULATE,
			RGB_GEN_VERTEX, ALPHA_GEN_VERTEX, TC_GEN_BASE, false, 0 },
		{ "far sky box", SHADERTYPE_SKYBOX_FAR, true, 7, SHADER_SKY, 0x2, 2, 1,
			SHADERPASS_NOCOLORARRAY | SHADERPASS_BLEND_MODULATE, RGB_GEN_IDENTITY, ALPHA_GEN_IDENTITY, TC_GEN_BASE,
			true, 0 },
		{ "near sky box", SHADERTYPE_SKYBOX_NEAR, true, 8, SHADER_SKY, 0x2, 2, 1,
			blendAlpha | GLSB_ALPHA_GE128 | SHADERPASS_NOCOLORARRAY | SHADERPASS_BLEND_DECAL, RGB_GEN_IDENTITY,
			ALPHA_GEN_IDENTITY, TC_GEN_BASE, true, 0 },
		{ "planar shadow with GLSL", SHADERTYPE_PLANAR_SHADOW, true, 9, 0, 0x8800, 4, 1,
			blendAlpha | SHADERPASS_NOCOLORARRAY | SHADERPASS_PLANARSHADOW | SHADERPASS_BLEND_DECAL, RGB_GEN_CONST,
			ALPHA_GEN_SHADOW, TC_GEN_NONE, false, 1 },
		{ "planar shadow without GLSL", SHADERTYPE_PLANAR_SHADOW, false, 9, 0, 0x800, 4, 1,
			blendAlpha | SHADERPASS_NOCOLORARRAY | SHADERPASS_PLANARSHADOW | SHADERPASS_BLEND_DECAL, RGB_GEN_CONST,
			ALPHA_GEN_SHADOW, TC_GEN_NONE, false, 1 },
		{ "occlusion", SHADERTYPE_OCCLUSION, true, 10, SHADER_DEPTHWRITE | SHADER_CULL_FRONT, 0, 0, 1,
			GLSB_DEPTH_WRITE | SHADERPASS_NOCOLORARRAY, RGB_GEN_ENVIRONMENT, ALPHA_GEN_IDENTITY, TC_GEN_NONE, false,
			0 },
		{ "outline", SHADERTYPE_OUTLINE, true, 11, SHADER_DEPTHWRITE | SHADER_CULL_BACK, 0x801, 3, 1,
			GLSB_SRC_ONE | GLSB_DST_ZERO | GLSB_DEPTH_WRITE | SHADERPASS_NOCOLORARRAY | SHADERPASS_BLEND_MODULATE,
			RGB_GEN_OUTLINE, ALPHA_GEN_OUTLINE, TC_GEN_NONE, false, 1 },
		{ "world", SHADERTYPE_WORLD, true, 1, SHADER_DEPTHWRITE | SHADER_CULL_FRONT | SHADER_LIGHTMAP, 0x8006, 3, 2,
			GLSB_DEPTH_WRITE | SHADERPASS_LIGHTMAP | SHADERPASS_NOCOLORARRAY | SHADERPASS_BLEND_REPLACE,
			RGB_GEN_IDENTITY, ALPHA_GEN_IDENTITY, TC_GEN_LIGHTMAP, false, 0 },
		{ "an unknown type builds the world default", 42, false, 1,
			SHADER_DEPTHWRITE | SHADER_CULL_FRONT | SHADER_LIGHTMAP, 0x8006, 3, 2,
			GLSB_DEPTH_WRITE | SHADERPASS_LIGHTMAP | SHADERPASS_NOCOLORARRAY | SHADERPASS_BLEND_REPLACE,
			RGB_GEN_IDENTITY, ALPHA_GEN_IDENTITY, TC_GEN_LIGHTMAP, false, 0 },
	};
	// No script defines the names below, so each load has to build the default of its type.
	StartWith( "" );
	fakeimages::AddVideo( "intro" );
	int n = 0;
	for( const DefaultCase &c : cases ) {
		SCOPED_TRACE( c.what );
		const std::string name = "defaults/" + std::to_string( n++ );
		// Every name gets an image, also in rows that expect none; a null slot then means the
		// default did not use it, not that it was missing.
		image_t *image = fakeimages::Add( name );
		// Set before the load because the default is chosen while the shader is built.
		glConfig.ext.GLSL = c.glsl;
		shader_t *s = Load( name.c_str(), c.type );
		ASSERT_NE( s, nullptr );
		EXPECT_STREQ( s->name, name.c_str() );
		EXPECT_EQ( s->type, c.storedType );
		EXPECT_EQ( s->flags, c.flags );
		EXPECT_EQ( s->features, c.features );
		EXPECT_EQ( s->sort, c.sort );
		// The sort value occupies the bits from 26 up and the table index those below, so
		// comparing keys orders by sort first. Sort 3 in slot 5 gives 3 * 67108864 + 5 =
		// 201326597.
		EXPECT_EQ( s->sortkey, (int)( s - r_shaders ) | (int)( c.sort << 26 ) );
		EXPECT_EQ( s->registrationSequence, r_front.registrationSequence );
		EXPECT_EQ( s->numdeforms, c.numdeforms );
		ASSERT_EQ( s->numpasses, c.numpasses );
		const shaderpass_t &p = s->passes[0];
		EXPECT_EQ( p.flags, c.passFlags );
		EXPECT_EQ( p.rgbgen.type, c.rgbgen );
		EXPECT_EQ( p.alphagen.type, c.alphagen );
		EXPECT_EQ( p.tcgen, c.tcgen );
		// The world default shows its image in the second pass, after the lightmap. With a single
		// pass this is the same pass as p.
		const shaderpass_t &last = s->passes[s->numpasses - 1];
		// Occlusion and outline are left out of the null check further down; the occlusion pass
		// has the white texture, as checked after the loop.
		if( c.image || c.numpasses == 2 ) {
			EXPECT_EQ( last.images[0], image );
		} else if( c.type != SHADERTYPE_OCCLUSION && c.type != SHADERTYPE_OUTLINE ) {
			EXPECT_EQ( p.images[0], nullptr );
		}
	}
	// Row 12 is the world case. The load finds the shader built in the loop, so this reads its
	// second pass.
	shader_t *world = Load( "defaults/12", SHADERTYPE_WORLD );
	// Source times zero plus destination times source colour multiplies the lightmap already drawn
	// by the image.
	EXPECT_EQ( world->passes[1].flags,
		GLSB_SRC_ZERO | GLSB_DST_SRC_COLOR | SHADERPASS_NOCOLORARRAY | SHADERPASS_BLEND_MODULATE );
	EXPECT_STREQ( ImageName( Load( "defaults/10", SHADERTYPE_OCCLUSION )->passes[0].images[0] ), "***r_whitetexture***" );
	// GLSL has been off since the last row. The program is still there because row 8 was built
	// with it on and is found again, not rebuilt.
	EXPECT_STREQ( Load( "defaults/8", SHADERTYPE_PLANAR_SHADOW )->passes[0].program, "*r_defaultPlanarShadowProgram" );
	EXPECT_EQ( Load( "defaults/9", SHADERTYPE_PLANAR_SHADOW )->passes[0].program, nullptr );
	EXPECT_EQ( Load( "defaults/8", SHADERTYPE_PLANAR_SHADOW )->deforms[0].type, DEFORMV_PROJECTION_SHADOW );

	shader_t *video = R_RegisterVideo( "video/intro" );
	EXPECT_EQ( video->passes[0].cin, 1 ) << "the leading video/ is dropped";
	// A picture also refuses picmip, while the far sky box of row 6, checked next, does not.
	EXPECT_EQ( fakeimages::LookupsOf( "defaults/3" )[0].flags, IT_CLAMP | IT_NOMIPMAP | IT_NOPICMIP );
	EXPECT_EQ( fakeimages::LookupsOf( "defaults/6" )[0].flags, IT_CLAMP | IT_NOMIPMAP );
}

// The material needs an allowed reason: deluxe maps for the world, and for the skin GLSL with the
// variable at 0. The images with the endings _norm, _gloss and _add go to slots 1, 2 and 3.
TEST_F( RefShaderRegistry, DefaultsUseMaterialsWhereTheMapOrGLSLAllowsThem ) {
	StartWith( "" );
	image_t *base = fakeimages::Add( "mat/wall" );
	image_t *bump = fakeimages::Add( "mat/wall_norm" );
	image_t *gloss = fakeimages::Add( "mat/wall_gloss" );
	image_t *decal = fakeimages::Add( "mat/wall_add" );
	// On for this one load. Without it the world default has two passes, as in the table above;
	// with it a single material pass does the work.
	mapConfig.deluxeMaps = true;
	shader_t *world = Load( "mat/wall", SHADERTYPE_WORLD );
	mapConfig.deluxeMaps = false;
	EXPECT_EQ( world->features, 0x9407 );
	EXPECT_EQ( world->flags, SHADER_DEPTHWRITE | SHADER_CULL_FRONT | SHADER_MATERIAL | SHADER_LIGHTMAP );
	ASSERT_EQ( world->numpasses, 1 );
	EXPECT_STREQ( world->passes[0].program, "*r_defaultMaterialProgram" );
	EXPECT_EQ( world->passes[0].images[0], base );
	EXPECT_EQ( world->passes[0].images[1], bump );
	EXPECT_EQ( world->passes[0].images[2], gloss );
	EXPECT_EQ( world->passes[0].images[3], decal );
	// A height map ending in _bump was asked for too. None was added, so the _norm image fills
	// slot 1.
	EXPECT_EQ( fakeimages::LookupsOf( "mat/wall_bump" )[0].flags, IT_HEIGHTMAP );
	EXPECT_EQ( fakeimages::LookupsOf( "mat/wall_norm" )[0].flags, IT_NORMALMAP );

	// With the variable at 0 the skin gets a material although the map's deluxe maps are off
	// again.
	Cvar_ForceSet( "r_lighting_models_followdeluxe", "0" );
	glConfig.ext.GLSL = true;
	// The world shader of the same name is loaded already and has to be passed over, or it would
	// be returned here.
	shader_t *skin = R_LoadShader( "mat/wall", SHADERTYPE_SKIN, false, 0, SHADERTYPE_WORLD, nullptr );
	// The features of the plain skin default, 0x3, plus the bits 0x1400 make 0x1403.
	EXPECT_EQ( skin->features, 0x3 | 0x1400 );
	EXPECT_EQ( skin->flags, SHADER_DEPTHWRITE | SHADER_CULL_FRONT | SHADER_MATERIAL );
	// The plain skin default lights its colour with RGB_GEN_LIGHTING_DIFFUSE; the material
	// replaces that with identity.
	EXPECT_EQ( skin->passes[0].rgbgen.type, RGB_GEN_IDENTITY );
	EXPECT_EQ( skin->passes[0].program_type, GLSL_PROGRAM_TYPE_MATERIAL );
}

TEST_F( RefShaderRegistry, RawPicturesReplaceOnlyTheirOwnImage ) {
	StartWith( "scripted/pic\n{\n{\nmap scripted/shared\n}\n}\n" );
	// Four bytes for each of 4 by 4 pixels, which also covers the 2 by 2 pictures below. The
	// contents do not matter.
	uint8_t pixels[4 * 4 * 4] = {};
	shader_t *first = R_RegisterRawPic( "raw/one", 4, 4, pixels );
	ASSERT_NE( first, nullptr );
	image_t *image = first->passes[0].images[0];
	ASSERT_NE( image, nullptr );
	EXPECT_EQ( image->width, 4 );
	EXPECT_EQ( image->flags, IT_CLAMP | IT_NOMIPMAP | IT_NOPICMIP );
	// The first registration has no earlier image to replace.
	EXPECT_TRUE( fakeimages::Freed().empty() );

	shader_t *second = R_RegisterRawPic( "raw/one", 2, 2, pixels );
	EXPECT_EQ( second, first ) << "the one shader of the name";
	// Registering the name again frees the old image, since the new pixels may have another size.
	// The count is asserted first because the next line reads element 0.
	ASSERT_EQ( fakeimages::Freed().size(), 1u );
	EXPECT_EQ( fakeimages::Freed()[0], "raw/one" );
	EXPECT_EQ( second->passes[0].images[0]->width, 2 );

	// a raw picture of a scripted shader's name keeps the shared image alive
	image_t *shared = fakeimages::Add( "scripted/shared" );
	shader_t *scripted = R_RegisterPic( "scripted/pic" );
	ASSERT_EQ( scripted->passes[0].images[0], shared );
	R_RegisterRawPic( "scripted/pic", 2, 2, pixels );
	// The 1 is the image freed above, so this registration has added nothing.
	EXPECT_EQ( fakeimages::Freed().size(), 1u ) << "a scripted image is never freed by a raw picture";
}

TEST_F( RefShaderRegistry, LevelshotsReportWhetherTheDefaultImageWasUsed ) {
	StartWith( "" );
	image_t *fallback = fakeimages::Add( "levelshots/fallback" );
	shader_t *def = R_RegisterPic( "levelshots/fallback" );
	fakeimages::Add( "levelshots/there" );
	// Starts as true, so the false below shows that the call writes the result also when the
	// picture is found.
	bool used = true;
	R_RegisterLevelshot( "levelshots/there", def, &used );
	EXPECT_FALSE( used );
	shader_t *missing = R_RegisterLevelshot( "levelshots/missing", def, &used );
	EXPECT_TRUE( used );
	// The shader of the missing picture is a new one, but it shows the image of the first pass of
	// def.
	EXPECT_EQ( missing->passes[0].images[0], fallback );
	EXPECT_EQ( r_defaultImage, nullptr ) << "the default is only for that call";
}

TEST_F( RefShaderRegistry, DimensionsComeFromTheFirstImage ) {
	StartWith( "" );
	fakeimages::Add( "dims/pic" );
	// -1 is no valid size, so it marks an output that was not written.
	int w = -1, h = -1, d = -1;
	R_GetShaderDimensions( R_RegisterPic( "dims/pic" ), &w, &h, &d );
	EXPECT_EQ( w, 32 );
	EXPECT_EQ( h, 16 );
	EXPECT_EQ( d, 1 );
	w = -1;
	// Null is accepted for outputs the caller does not want.
	R_GetShaderDimensions( R_RegisterShader( "dims/world" ), &w, nullptr, nullptr );
	EXPECT_EQ( w, -1 ) << "the world default's first pass is the lightmap pass, without an image";
	R_GetShaderDimensions( nullptr, &w, &h, &d );
	// A null shader leaves the outputs alone, so w keeps the -1 set above.
	EXPECT_EQ( w, -1 );
}

// A shader survives R_EndRegistration if it was registered since the last R_BeginRegistration. The
// second round asks for one of the two names, so the other is freed.
TEST_F( RefShaderRegistry, UntouchedShadersAreFreedAndTouchedOnesKeepSlotAndPointer ) {
	StartWith( "life/scripted\n{\n{\nmap life/image\n}\n}\n" );
	fakeimages::Add( "life/image" );
	R_BeginRegistration();
	shader_t *kept = R_RegisterShader( "life/scripted" );
	shader_t *dropped = R_RegisterPic( "life/dropped" );
	ASSERT_NE( kept, nullptr );
	ASSERT_NE( dropped, nullptr );
	R_EndRegistration();

	R_BeginRegistration();
	// Asking for the name again is what marks the shader as in use; it is not loaded a second
	// time.
	EXPECT_EQ( R_RegisterShader( "life/scripted" ), kept );
	EXPECT_EQ( fakeimages::Touched().back(), "life/image" ) << "touching a shader touches its images";
	R_EndRegistration();
	EXPECT_STREQ( kept->name, "life/scripted" );
	// Shaders live in the fixed table r_shaders, so the pointer may still be read after the
	// freeing. A null name marks the slot as empty.
	EXPECT_EQ( dropped->name, nullptr );
	EXPECT_EQ( dropped->registrationSequence, 0 );
	EXPECT_EQ( R_RegisterPic( "life/again" ), dropped ) << "a freed slot is taken first";
}

TEST_F( RefShaderRegistry, TheShaderAfterAFullTableIsADropErrorThatLeavesTheTableWhole ) {
	StartWith( "" );
	int preloaded = 0; // the renderer's own shaders of start-up
	for( const shader_t &s : r_shaders )
		preloaded += s.name != nullptr;
	// Fills exactly the slots that start-up left empty, so the next new name is the first without
	// a place.
	for( int i = 0; i < MAX_SHADERS - preloaded; i++ )
		ASSERT_NE( R_LoadShader( ( "many/" + std::to_string( i ) ).c_str(), SHADERTYPE_RAWPIC, true, 0, -1, nullptr ),
			nullptr ) << i;
	try {
		// A name not yet loaded, since a known one would be found without needing a slot.
		R_RegisterPic( "many/one-too-many" );
		ADD_FAILURE() << "no error";
	} catch( const ComDropError &e ) {
		EXPECT_STREQ( e.what(), "R_LoadShader: Shader limit exceeded" );
	}
	// Stored as a picture type like the raw pictures above, so R_RegisterPic finds it and needs no
	// new slot.
	EXPECT_NE( R_RegisterPic( "many/17" ), nullptr ) << "the loaded ones are still found";
}

TEST_F( RefShaderRegistry, ListAndDumpCommands ) {
	// The two blocks touch and the first has a pass block inside, so the dump has to count braces
	// to stop at the right one.
	StartWith( "dump/me\n{\nsort 6\n{\nmap x\n}\n}\nnext/one\n{\n}\n" );
	R_RegisterShader( "dump/me" );
	const std::string list = Run( "shaderlist\n" );
	// The line carries the one pass and the sort 6 of the script.
	EXPECT_NE( list.find( "  1  6: dump/me\n" ), std::string::npos ) << list;
	EXPECT_NE( list.find( "5 shaders total\n" ), std::string::npos )
		<< "with the outline, occlusion, corona and planar-shadow shaders";

	// Prints the cached script text, headed by the file it came from, rather than the loaded
	// shader.
	const std::string dump = Run( "shaderdump dump/me\n" );
	EXPECT_NE( dump.find( "Found in test.shader:\n\n" ), std::string::npos ) << dump;
	EXPECT_NE( dump.find( "^3dump/me\n{\nsort 6\n{\nmap x\n}\n}\n" ), std::string::npos ) << dump;
	EXPECT_EQ( dump.find( "next/one" ), std::string::npos ) << "the dump ends with its block";
	EXPECT_NE( Run( "shaderdump nothing/here\n" ).find( "Could not find shader nothing/here in cache.\n" ),
		std::string::npos );
	EXPECT_NE( Run( "shaderdump\n" ).find( "Usage: shaderdump [name]\n" ), std::string::npos );
}

}  // namespace
