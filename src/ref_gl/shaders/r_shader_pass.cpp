// The keywords of a pass block: colour, alpha and coordinate generation, blending, depth and alpha
// tests, texture-coordinate modifiers, the image keywords and the GLSL stages.
#include "ref_gl/shaders/r_shader.h"

// Turns the lines of a pass block into fields of a shaderpass_t, through the handlers listed in
// the null-ended table shaderpasskeys. A handler takes its arguments from the text through ptr and
// writes the result into the pass; some also change the shader's flags or sort, or the r_shaderHas
// globals. Image handlers go through Shaderpass_BeginImage, and the GLSL ones fill several image
// slots and choose a program. Line order matters: the map keywords set tcgen, while tcmod turb and
// the default colours look at what earlier lines left in the pass.
static constexpr unsigned int SHADERPASS_IMAGE_KINDS = SHADERPASS_LIGHTMAP | SHADERPASS_DLIGHT | SHADERPASS_PORTALMAP;

// What every image keyword does first: a video the pass had is closed, and the last image keyword
// of the pass decides what it shows.
static void Shaderpass_BeginImage( shaderpass_t *pass ) {
	// The handle is zeroed after the free, so a later image keyword in the same pass does not free
	// it a second time.
	if( pass->cin ) {
		R_FreeCinematic( pass->cin );
		pass->cin = 0;
	}
	// Only the three kind bits go; blend, depth and alpha bits set by earlier lines stay.
	pass->flags &= ~SHADERPASS_IMAGE_KINDS;
}

// True tells the caller to give up. The rest of the line is then already skipped, so its arguments
// are not left behind to be read as keywords. The message serves as the format string and must
// hold exactly one %s, for the shader name.
static bool Shaderpass_NeedsGLSL( shader_t *shader, const char **ptr, const char *message ) {
	if( glConfig.ext.GLSL )
		return false;
	Com_DPrintf( message, shader->name );
	Shader_SkipLine( ptr );
	return true;
}

// ---- colour and alpha ----

static void Shaderpass_RGBGen( shader_t *shader, shaderpass_t *pass, const char **ptr ) {
	// A word that matches none of the branches leaves the colour generator as it was.
	const char *token = Shader_ParseString( ptr );
	colorgen_t &gen = pass->rgbgen;
	if( !strcmp( token, "identitylighting" ) ) {
		// With r_overbrightbits at 0 or below this is the same as plain identity.
		gen.type = r_overbrightbits->integer > 0 ? RGB_GEN_IDENTITY_LIGHTING : RGB_GEN_IDENTITY;
	} else if( !strcmp( token, "identity" ) ) {
		gen.type = RGB_GEN_IDENTITY;
	} else if( !strcmp( token, "wave" ) ) {
		gen.type = RGB_GEN_WAVE;
		// Plain "wave" names no colour, so the wave works on 1 1 1; "colorwave" reads its three
		// factors from the line.
		gen.args[0] = gen.args[1] = gen.args[2] = 1;
		Shader_ParseFunc( ptr, gen.func );
	} else if( !strcmp( token, "colorwave" ) ) {
		gen.type = RGB_GEN_WAVE;
		Shader_ParseVector( ptr, gen.args, 3 );
		Shader_ParseFunc( ptr, gen.func );
	} else if( !strcmp( token, "custom" ) || !strcmp( token, "teamcolor" ) || !strcmp( token, "teamcolorwave" )
		|| !strcmp( token, "customcolorwave" ) ) {
		// Decided before the next parse call, so the result does not depend on how long the
		// token's storage lasts.
		const bool wave = !strcmp( token, "teamcolorwave" ) || !strcmp( token, "customcolorwave" );
		gen.type = RGB_GEN_CUSTOMCOLOR;
		const float n = Shader_ParseFloat( ptr );
		// The index is cut to a whole number and kept within 0 to 15: 3.7 becomes 3, while 16 and
		// -1 both become 0.
		gen.args[0] = n >= 0 && n < 16 ? (float)(int)n : 0;
		// Clears a wave that an earlier rgbgen line may have left; only the two wave forms read a
		// new one.
		gen.func->type = SHADER_FUNC_NONE;
		if( wave )
			Shader_ParseFunc( ptr, gen.func );
	} else if( !strcmp( token, "entity" ) ) {
		gen.type = RGB_GEN_ENTITY;
		gen.func->type = SHADER_FUNC_NONE;
	} else if( !strcmp( token, "entitycolorwave" ) ) {
		gen.type = RGB_GEN_ENTITY;
		// The colour on the line is not used, but its three numbers must be consumed to reach the
		// wave function behind them.
		vec3_t ignored;
		Shader_ParseVector( ptr, ignored, 3 );
		Shader_ParseFunc( ptr, gen.func );
	} else if( !strcmp( token, "oneminusentity" ) ) {
		gen.type = RGB_GEN_ONE_MINUS_ENTITY;
	} else if( !strcmp( token, "vertex" ) ) {
		gen.type = RGB_GEN_VERTEX;
	} else if( !strcmp( token, "oneminusvertex" ) ) {
		gen.type = RGB_GEN_ONE_MINUS_VERTEX;
	} else if( !strcmp( token, "lightingdiffuse" ) ) {
		gen.type = RGB_GEN_LIGHTING_DIFFUSE;
	} else if( !strcmp( token, "lightingdiffuseonly" ) ) {
		gen.type = RGB_GEN_LIGHTING_DIFFUSE_ONLY;
	} else if( !strcmp( token, "lightingambientonly" ) ) {
		gen.type = RGB_GEN_LIGHTING_AMBIENT_ONLY;
	} else if( !strcmp( token, "exactvertex" ) ) {
		gen.type = RGB_GEN_EXACT_VERTEX;
	} else if( !strcmp( token, "const" ) || !strcmp( token, "constant" ) ) {
		gen.type = RGB_GEN_CONST;
		vec3_t color;
		Shader_ParseVector( ptr, color, 3 );
		// The normalisation sees the colour as written in the text; the colour scale is applied to
		// its result.
		ColorNormalize( color, gen.args );
		const float scale = Shader_ColorScale();
		for( int i = 0; i < 3; i++ )
			gen.args[i] *= scale;
	}
}

// Numbers lose their sign here, and where zero would be of no use a default takes its place:
// "portal -512" stores 512 and "portal 0" stores 256.
static void Shaderpass_AlphaGen( shader_t *shader, shaderpass_t *pass, const char **ptr ) {
	const char *token = Shader_ParseString( ptr );
	colorgen_t &gen = pass->alphagen;
	if( !strcmp( token, "portal" ) ) {
		gen.type = ALPHA_GEN_PORTAL;
		gen.args[0] = fabsf( Shader_ParseFloat( ptr ) );
		if( !gen.args[0] )
			gen.args[0] = 256;
	} else if( !strcmp( token, "vertex" ) ) {
		gen.type = ALPHA_GEN_VERTEX;
	} else if( !strcmp( token, "oneminusvertex" ) ) {
		gen.type = ALPHA_GEN_ONE_MINUS_VERTEX;
	} else if( !strcmp( token, "entity" ) ) {
		gen.type = ALPHA_GEN_ENTITY;
	} else if( !strcmp( token, "wave" ) ) {
		gen.type = ALPHA_GEN_WAVE;
		Shader_ParseFunc( ptr, gen.func );
	} else if( !strcmp( token, "lightingspecular" ) ) {
		gen.type = ALPHA_GEN_SPECULAR;
		// Zero is replaced by 5 here, just as the portal distance falls back to 256.
		gen.args[0] = fabsf( Shader_ParseFloat( ptr ) );
		if( !gen.args[0] )
			gen.args[0] = 5;
	} else if( !strcmp( token, "const" ) || !strcmp( token, "constant" ) ) {
		gen.type = ALPHA_GEN_CONST;
		gen.args[0] = fabsf( Shader_ParseFloat( ptr ) );
	} else if( !strcmp( token, "dot" ) || !strcmp( token, "oneminusdot" ) ) {
		gen.type = !strcmp( token, "dot" ) ? ALPHA_GEN_DOT : ALPHA_GEN_ONE_MINUS_DOT;
		// Both numbers are stored without their sign, but only the second has a default: "dot 0 0"
		// gives 0 and 1.
		gen.args[0] = fabsf( Shader_ParseFloat( ptr ) );
		gen.args[1] = fabsf( Shader_ParseFloat( ptr ) );
		if( !gen.args[1] )
			gen.args[1] = 1;
	}
}

// ---- blending and tests ----

static const struct {
	// Names are compared with strcmp, so they match in lower case only.
	const char *name;
	// One row serves both positions. Where a name has a factor on one side only, the other side
	// holds ONE: gl_src_color as a source gives GLSB_SRC_ONE, and gl_dst_color as a destination
	// gives GLSB_DST_ONE.
	unsigned int src, dst;
} blendFactors[] = {
	{ "gl_zero", GLSB_SRC_ZERO, GLSB_DST_ZERO },
	{ "gl_one", GLSB_SRC_ONE, GLSB_DST_ONE },
	{ "gl_dst_color", GLSB_SRC_DST_COLOR, GLSB_DST_ONE },
	{ "gl_one_minus_dst_color", GLSB_SRC_ONE_MINUS_DST_COLOR, GLSB_DST_ONE },
	{ "gl_src_color", GLSB_SRC_ONE, GLSB_DST_SRC_COLOR },
	{ "gl_one_minus_src_color", GLSB_SRC_ONE, GLSB_DST_ONE_MINUS_SRC_COLOR },
	{ "gl_src_alpha", GLSB_SRC_SRC_ALPHA, GLSB_DST_SRC_ALPHA },
	{ "gl_one_minus_src_alpha", GLSB_SRC_ONE_MINUS_SRC_ALPHA, GLSB_DST_ONE_MINUS_SRC_ALPHA },
	{ "gl_dst_alpha", GLSB_SRC_DST_ALPHA, GLSB_DST_DST_ALPHA },
	{ "gl_one_minus_dst_alpha", GLSB_SRC_ONE_MINUS_DST_ALPHA, GLSB_DST_ONE_MINUS_DST_ALPHA },
};

// An unknown name counts as gl_one, so a misspelt factor still gives a valid source.
static unsigned int Shaderpass_SrcBlendBits( const char *name ) {
	for( const auto &f : blendFactors )
		if( !strcmp( name, f.name ) )
			return f.src;
	return GLSB_SRC_ONE;
}

// The same search for the destination column, with the same fallback to one.
static unsigned int Shaderpass_DstBlendBits( const char *name ) {
	for( const auto &f : blendFactors )
		if( !strcmp( name, f.name ) )
			return f.dst;
	return GLSB_DST_ONE;
}

static void Shaderpass_BlendFunc( shader_t *shader, shaderpass_t *pass, const char **ptr ) {
	// Both factors are cleared first, since or-ing new bits onto those of an earlier blendfunc
	// line would mix two modes.
	pass->flags &= ~( GLSB_SRCBLEND_MASK | GLSB_DSTBLEND_MASK );
	const char *token = Shader_ParseString( ptr );
	if( !strcmp( token, "blend" ) ) {
		pass->flags |= GLSB_SRC_SRC_ALPHA | GLSB_DST_ONE_MINUS_SRC_ALPHA;
	} else if( !strcmp( token, "filter" ) ) {
		// Short for a pair of factors: "gl_dst_color gl_zero" ends with the same bits by way of
		// the table.
		pass->flags |= GLSB_SRC_DST_COLOR | GLSB_DST_ZERO;
	} else if( !strcmp( token, "add" ) ) {
		pass->flags |= GLSB_SRC_ONE | GLSB_DST_ONE;
	} else {
		// The first word is the source and the second the destination. The first is looked up
		// before the second is parsed.
		pass->flags |= Shaderpass_SrcBlendBits( token );
		pass->flags |= Shaderpass_DstBlendBits( Shader_ParseString( ptr ) );
	}
}

static void Shaderpass_DepthFunc( shader_t *shader, shaderpass_t *pass, const char **ptr ) {
	// "equal" is the only word that sets the bit; with another one the pass is left without it,
	// even if an earlier line had set it.
	pass->flags &= ~GLSB_DEPTH_EQUAL;
	if( !strcmp( Shader_ParseString( ptr ), "equal" ) )
		pass->flags |= GLSB_DEPTH_EQUAL;
}

static void Shaderpass_DepthWrite( shader_t *shader, shaderpass_t *pass, const char **ptr ) {
	// Takes no argument and only sets the bit.
	pass->flags |= GLSB_DEPTH_WRITE;
}

static void Shaderpass_AlphaFunc( shader_t *shader, shaderpass_t *pass, const char **ptr ) {
	// Clearing the mask first means that an unknown word leaves the pass with no alpha test.
	pass->flags &= ~GLSB_ALPHAFUNC_MASK;
	const char *token = Shader_ParseString( ptr );
	if( !strcmp( token, "gt0" ) )
		pass->flags |= GLSB_ALPHA_GT0;
	else if( !strcmp( token, "lt128" ) )
		pass->flags |= GLSB_ALPHA_LT128;
	else if( !strcmp( token, "ge128" ) )
		pass->flags |= GLSB_ALPHA_GE128;
}

// ---- texture coordinates ----

static void Shaderpass_TcMod( shader_t *shader, shaderpass_t *pass, const char **ptr ) {
	// The limit is checked before the slot is touched, as the next slot would lie past the end of
	// tcmods.
	if( pass->numtcmods >= MAX_SHADER_TCMODS ) {
		Com_Printf( "^3WARNING: shader %s has too many tcmods\n", shader->name );
		Shader_SkipLine( ptr );
		return;
	}
	tcmod_t *tcmod = &pass->tcmods[pass->numtcmods];
	// A slot counts only once numtcmods is raised at the end. The early returns below leave it
	// uncounted, so the next tcmod line reuses it and must not find old arguments there.
	memset( tcmod, 0, sizeof( *tcmod ) );
	const char *token = Shader_ParseString( ptr );
	if( !strcmp( token, "rotate" ) ) {
		// Degrees become turns with the sign reversed: 90 is stored as -0.25. A rotation of zero
		// does nothing and takes up no slot.
		tcmod->args[0] = -Shader_ParseFloat( ptr ) / 360.0f;
		if( !tcmod->args[0] )
			return;
		tcmod->type = TC_MOD_ROTATE;
	} else if( !strcmp( token, "scale" ) ) {
		Shader_ParseVector( ptr, tcmod->args, 2 );
		tcmod->type = TC_MOD_SCALE;
	} else if( !strcmp( token, "scroll" ) ) {
		Shader_ParseVector( ptr, tcmod->args, 2 );
		tcmod->type = TC_MOD_SCROLL;
	} else if( !strcmp( token, "stretch" ) ) {
		shaderfunc_t func = {};
		Shader_ParseFunc( ptr, &func );
		// The function is packed into the float arguments: its type goes into args[0], and its own
		// arguments 0 to 3 move up to args[1] to args[4].
		tcmod->args[0] = func.type;
		for( int i = 0; i < 4; i++ )
			tcmod->args[i + 1] = func.args[i];
		tcmod->type = TC_MOD_STRETCH;
	} else if( !strcmp( token, "transform" ) ) {
		Shader_ParseVector( ptr, tcmod->args, 6 );
		// Only the fraction of each offset is kept, always from 0 upwards: 2.25 becomes 0.25 and
		// -0.25 becomes 0.75.
		tcmod->args[4] = tcmod->args[4] - floorf( tcmod->args[4] );
		tcmod->args[5] = tcmod->args[5] - floorf( tcmod->args[5] );
		tcmod->type = TC_MOD_TRANSFORM;
	} else if( !strcmp( token, "turb" ) ) {
		Shader_ParseVector( ptr, tcmod->args, 4 );
		tcmod->type = TC_MOD_TURB;
		// The turbulence program is taken only if no earlier line chose a program and the first
		// image is not a cube map. An empty image slot passes the test, so the outcome depends on
		// whether the image line came before this one.
		if( glConfig.ext.GLSL && !pass->program
			&& ( !pass->images[0] || !( pass->images[0]->flags & IT_CUBEMAP ) ) ) {
			pass->program = DEFAULT_GLSL_TURBULENCE_PROGRAM;
			pass->program_type = GLSL_PROGRAM_TYPE_TURBULENCE;
		}
	} else {
		// An unknown modifier is dropped together with its arguments and does not raise the count.
		Shader_SkipLine( ptr );
		return;
	}
	pass->numtcmods++;
}

// The map keywords set tcgen themselves, so a tcgen line lasts only if it stands after them in the
// pass.
static void Shaderpass_TcGen( shader_t *shader, shaderpass_t *pass, const char **ptr ) {
	const char *token = Shader_ParseString( ptr );
	if( !strcmp( token, "base" ) ) {
		pass->tcgen = TC_GEN_BASE;
	} else if( !strcmp( token, "lightmap" ) ) {
		pass->tcgen = TC_GEN_LIGHTMAP;
	} else if( !strcmp( token, "environment" ) ) {
		pass->tcgen = TC_GEN_ENVIRONMENT;
	} else if( !strcmp( token, "vector" ) ) {
		pass->tcgen = TC_GEN_VECTOR;
		// The two vectors fill the halves of tcgenVec: elements 0 to 3, then 4 to 7.
		Shader_ParseVector( ptr, &pass->tcgenVec[0], 4 );
		Shader_ParseVector( ptr, &pass->tcgenVec[4], 4 );
	} else if( !strcmp( token, "reflection" ) ) {
		pass->tcgen = TC_GEN_REFLECTION;
	} else if( !strcmp( token, "cellshade" ) ) {
		pass->tcgen = TC_GEN_CELLSHADE;
	}
}

// ---- images ----

static void Shaderpass_MapExt( shader_t *shader, shaderpass_t *pass, const char **ptr, int addFlags ) {
	// Shared by "map" and "clampmap", which differ only in addFlags. The special names that start
	// with $ load no image: they leave images[0] null and mark the pass with a flag instead.
	Shaderpass_BeginImage( pass );
	char name[MAX_TOKEN_CHARS];
	Q_strncpyz( name, Shader_ParseString( ptr ), sizeof( name ) );
	pass->anim_fps = 0;
	pass->images[0] = nullptr;
	if( name[0] == '$' ) {
		const char *special = name + 1;
		if( !strcmp( special, "lightmap" ) ) {
			// Set for the parser as a whole, not just for this pass.
			r_shaderHasLightmapPass = true;
			pass->tcgen = TC_GEN_LIGHTMAP;
			pass->flags |= SHADERPASS_LIGHTMAP;
			return;
		}
		if( !strcmp( special, "dlight" ) ) {
			r_shaderHasDlightPass = true;
			pass->tcgen = TC_GEN_BASE;
			pass->flags |= SHADERPASS_DLIGHT;
			return;
		}
		if( !strcmp( special, "portalmap" ) || !strcmp( special, "mirrormap" ) ) {
			pass->tcgen = TC_GEN_PROJECTION;
			pass->flags |= SHADERPASS_PORTALMAP;
			// This must be tested before SHADER_PORTAL is set below. It undoes the portal sort
			// only for a shader that was already a portal; with the flag set first, the test would
			// hold for any shader with that sort.
			if( ( shader->flags & SHADER_PORTAL ) && shader->sort == SHADER_SORT_PORTAL )
				shader->sort = SHADER_SORT_NONE;
			shader->flags |= SHADER_PORTAL;
			// The capture is asked for only when r_portalmaps is on; the pass and the shader carry
			// their portal flags either way.
			if( r_portalmaps->integer )
				shader->flags |= SHADER_PORTAL_CAPTURE;
			return;
		}
	}
	// A $ name that matched nothing above also comes here and is looked up with its $ still in
	// front.
	const int flags = Shader_SetImageFlags( shader ) | addFlags;
	pass->tcgen = TC_GEN_BASE;
	pass->images[0] = Shader_FindImage( shader, name, flags, 0 );
	// A missing image is only logged, and images[0] stays null.
	if( !pass->images[0] )
		Com_DPrintf( "^3Shader %s has a stage with no image: %s\n", shader->name, name );
}

static void Shaderpass_AnimMapExt( shader_t *shader, shaderpass_t *pass, const char **ptr, int addFlags ) {
	Shaderpass_BeginImage( pass );
	const int flags = Shader_SetImageFlags( shader ) | addFlags;
	pass->tcgen = TC_GEN_BASE;
	// The frame rate comes first on the line, and every word after it is a frame name.
	pass->anim_fps = Shader_ParseFloat( ptr );
	pass->anim_numframes = 0;
	for( ;; ) {
		const char *token = Shader_ParseString( ptr );
		if( !token[0] )
			break;
		// Names past the limit are still read but not stored, so the loop consumes the whole line
		// and never writes beyond images.
		if( pass->anim_numframes < MAX_SHADER_ANIM_FRAMES ) {
			char name[MAX_TOKEN_CHARS];
			Q_strncpyz( name, token, sizeof( name ) );
			pass->images[pass->anim_numframes++] = Shader_FindImage( shader, name, flags, 0 );
		}
	}
	// A rate without frames is reset, so the pass does not claim to be animated.
	if( !pass->anim_numframes )
		pass->anim_fps = 0;
}

// The caller's tcgen is used only when the cube map is really there. Without cube map support, or
// without the image, the pass shows r_notexture with base coordinates, since a flat image cannot
// take cube map ones.
static void Shaderpass_CubeMapExt( shader_t *shader, shaderpass_t *pass, const char **ptr, int tcgen ) {
	Shaderpass_BeginImage( pass );
	const int flags = Shader_SetImageFlags( shader ) | IT_CLAMP;
	pass->anim_fps = 0;
	char name[MAX_TOKEN_CHARS];
	Q_strncpyz( name, Shader_ParseString( ptr ), sizeof( name ) );
	if( !glConfig.ext.texture_cube_map ) {
		Com_DPrintf( "^3Shader %s has an unsupported cubemap stage: %s.\n", shader->name, name );
		pass->images[0] = r_notexture;
		pass->tcgen = TC_GEN_BASE;
		return;
	}
	pass->images[0] = R_FindImage( name, nullptr, flags | IT_CUBEMAP, 0 );
	if( pass->images[0] ) {
		pass->tcgen = (uint16_t)tcgen;
	} else {
		Com_DPrintf( "^3Shader %s has a stage with no image: %s\n", shader->name, name );
		pass->images[0] = r_notexture;
		pass->tcgen = TC_GEN_BASE;
	}
}

static void Shaderpass_VideoMap( shader_t *shader, shaderpass_t *pass, const char **ptr ) {
	Shaderpass_BeginImage( pass );
	char name[MAX_TOKEN_CHARS];
	Q_strncpyz( name, Shader_ParseString( ptr ), sizeof( name ) );
	// An empty name starts nothing and leaves the handle at 0, which Shaderpass_BeginImage takes
	// as no video.
	pass->cin = name[0] ? R_StartCinematic( name ) : 0;
	pass->tcgen = TC_GEN_BASE;
	pass->anim_fps = 0;
}

// ---- GLSL stages ----

static const char *NORMALMAP_WITHOUT_GLSL = "^3WARNING: shader %s has a normalmap stage, while GLSL is not supported\n";

// Plain decimal digits only: "12" passes, while "1.5", "-5" and the empty string do not and are
// therefore treated as names.
static bool Shader_IsDigits( const char *token ) {
	if( !token[0] )
		return false;
	for( const char *c = token; *c; c++ )
		if( *c < '0' || *c > '9' )
			return false;
	return true;
}

// Reads the normal map into images[1] and then the base image into images[0]. The form "$heightmap
// 4 bump base" puts a bump scale of 4 before the first name.
static void Shaderpass_NormalMap( shader_t *shader, shaderpass_t *pass, const char **ptr ) {
	if( Shaderpass_NeedsGLSL( shader, ptr, NORMALMAP_WITHOUT_GLSL ) )
		return;
	int flags = Shader_SetImageFlags( shader );
	float bumpScale = 0;
	char name[MAX_TOKEN_CHARS];
	Q_strncpyz( name, Shader_ParseString( ptr ), sizeof( name ) );
	if( !strcmp( name, "$heightmap" ) ) {
		// Applies to the bump image only; the base image below asks for its flags afresh, so it is
		// not loaded as a height map.
		flags |= IT_HEIGHTMAP;
		bumpScale = Shader_ParseFloat( ptr );
		Q_strncpyz( name, Shader_ParseString( ptr ), sizeof( name ) );
	}
	pass->tcgen = TC_GEN_BASE;
	Shaderpass_BeginImage( pass );
	pass->images[1] = Shader_FindImage( shader, name, flags, bumpScale );
	// Without a normal map the pass gets no material program from this line, but the base image is
	// still read.
	if( pass->images[1] ) {
		pass->program = DEFAULT_GLSL_MATERIAL_PROGRAM;
		pass->program_type = GLSL_PROGRAM_TYPE_MATERIAL;
	}
	Q_strncpyz( name, Shader_ParseString( ptr ), sizeof( name ) );
	// "$noimage" stands for a plain white base, so the slot is still filled.
	if( !strcmp( name, "$noimage" ) )
		pass->images[0] = r_whitetexture;
	else
		pass->images[0] = Shader_FindImage( shader, name, Shader_SetImageFlags( shader ), 0 );
}

// Reads the image names of a material or distortion line: a number before a name is the bump
// scale of the next height map. False at the end of the line.
static bool Shaderpass_NextImageName( const char **ptr, char ( &word )[MAX_TOKEN_CHARS], int *flags, float *bumpScale ) {
	// Numbers are swallowed until a name turns up, and the last one wins. In "4 bump gloss" the
	// first call stores 4, sets IT_HEIGHTMAP and returns "bump"; the next returns "gloss". The
	// flag stays set until the caller clears it.
	for( ;; ) {
		const char *token = Shader_ParseString( ptr );
		if( !token[0] )
			return false;
		Q_strncpyz( word, token, sizeof( word ) );
		if( !Shader_IsDigits( word ) )
			return true;
		*bumpScale = (float)atoi( word );
		*flags |= IT_HEIGHTMAP;
	}
}

static void Shaderpass_MaterialImages( shader_t *shader, shaderpass_t *pass, const char **ptr, int flags,
	float bumpScale ) {
	char word[MAX_TOKEN_CHARS];
	while( Shaderpass_NextImageName( ptr, word, &flags, &bumpScale ) ) {
		if( !pass->images[1] ) {
			pass->images[1] = Shader_FindImage( shader, word, flags, bumpScale );
			if( !pass->images[1] || pass->images[1] == r_defaultImage ) {
				Com_DPrintf( "^3WARNING: missing normalmap image %s in shader %s.\n", word, shader->name );
				// The blank bump texture keeps the slot filled, so the next word is taken as
				// gloss, and the default lookup at the end does not run.
				pass->images[1] = r_blankbumptexture;
			} else {
				pass->program = DEFAULT_GLSL_MATERIAL_PROGRAM;
				pass->program_type = GLSL_PROGRAM_TYPE_MATERIAL;
			}
			// The height flag was meant for the normal map; gloss and decals must not inherit it.
			flags &= ~IT_HEIGHTMAP;
		} else if( !pass->images[2] ) {
			// With specular lighting off the gloss name is still consumed, but its image is not
			// loaded.
			if( strcmp( word, "-" ) && r_lighting_specular->integer ) {
				pass->images[2] = Shader_FindImage( shader, word, flags, 0 );
				if( pass->images[2] == r_defaultImage )
					pass->images[2] = nullptr;
				if( !pass->images[2] )
					Com_DPrintf( "^3WARNING: missing glossmap image %s in shader %s.\n", word, shader->name );
			}
			if( !pass->images[2] )
				pass->images[2] = r_blacktexture;
		} else {
			const int slot = !pass->images[3] ? 3 : !pass->images[4] ? 4 : 0;
			// With both decal slots taken, further words are read and ignored up to the end of the
			// line.
			if( !slot )
				continue;
			if( !strcmp( word, "-" ) ) {
				pass->images[slot] = r_whitetexture;
			} else {
				pass->images[slot] = Shader_FindImage( shader, word, flags, 0 );
				if( !pass->images[slot] || pass->images[slot] == r_defaultImage ) {
					Com_DPrintf( "^3WARNING: missing decal image %s in shader %s.\n", word, shader->name );
					pass->images[slot] = r_whitetexture;
				}
			}
		}
	}
	if( pass->images[2] == r_blacktexture )
		pass->images[2] = nullptr;
	for( int slot = 3; slot <= 4; slot++ )
		if( pass->images[slot] == r_whitetexture )
			pass->images[slot] = nullptr;

	// Still null only when the line held no image names after the base. The normal map, gloss and
	// first decal are then looked up from the name of the base image.
	if( !pass->images[1] ) {
		if( Shaderpass_LoadMaterial( &pass->images[1], &pass->images[2], &pass->images[3],
				pass->images[0] && pass->images[0]->name ? pass->images[0]->name : "", flags, bumpScale ) ) {
			pass->program = DEFAULT_GLSL_MATERIAL_PROGRAM;
			pass->program_type = GLSL_PROGRAM_TYPE_MATERIAL;
		} else {
			Com_DPrintf( "^3WARNING: failed to load default images for material %s in shader %s.\n",
				pass->images[0] && pass->images[0]->name ? pass->images[0]->name : "", shader->name );
		}
	}
}

static void Shaderpass_Material( shader_t *shader, shaderpass_t *pass, const char **ptr ) {
	if( Shaderpass_NeedsGLSL( shader, ptr, NORMALMAP_WITHOUT_GLSL ) )
		return;
	int flags = Shader_SetImageFlags( shader );
	char base[MAX_TOKEN_CHARS];
	Q_strncpyz( base, Shader_ParseString( ptr ), sizeof( base ) );
	// "$left" and "$right" select half of the image. The word after a $ word is the base name,
	// even when the $ word is not one of these two.
	if( base[0] == '$' ) {
		if( !strcmp( base + 1, "left" ) )
			flags |= IT_LEFTHALF;
		else if( !strcmp( base + 1, "right" ) )
			flags |= IT_RIGHTHALF;
		Q_strncpyz( base, Shader_ParseString( ptr ), sizeof( base ) );
	}
	pass->images[0] = Shader_FindImage( shader, base, flags, 0 );
	// Without a base image the handler stops here, so a video or lightmap flag from an earlier
	// line is not yet touched.
	if( !pass->images[0] ) {
		Com_DPrintf( "^3WARNING: failed to load base/diffuse image for material %s in shader %s.\n", base,
			shader->name );
		return;
	}
	// Shaderpass_MaterialImages picks slots by looking for null, so images from an earlier line
	// would shift the names to the wrong places.
	pass->images[1] = pass->images[2] = pass->images[3] = nullptr;
	pass->tcgen = TC_GEN_BASE;
	Shaderpass_BeginImage( pass );
	// A zero type means no rgbgen line has been read so far; one that follows still replaces this
	// default.
	if( !pass->rgbgen.type )
		pass->rgbgen.type = RGB_GEN_IDENTITY;
	Shaderpass_MaterialImages( shader, pass, ptr, flags, 0 );
}

static void Shaderpass_Distortion( shader_t *shader, shaderpass_t *pass, const char **ptr ) {
	// Distortion needs the portal captures as well as GLSL, so it is also refused when
	// r_portalmaps is off.
	if( !glConfig.ext.GLSL || !r_portalmaps->integer ) {
		Com_DPrintf( "^3WARNING: shader %s has a distortion stage, while GLSL is not supported\n", shader->name );
		Shader_SkipLine( ptr );
		return;
	}
	int flags = Shader_SetImageFlags( shader );
	Shaderpass_BeginImage( pass );
	// The loop below treats a null images[0] as a sign that the first name is still to come.
	pass->images[0] = pass->images[1] = nullptr;
	float bumpScale = 0;
	char word[MAX_TOKEN_CHARS];
	while( Shaderpass_NextImageName( ptr, word, &flags, &bumpScale ) ) {
		if( !pass->images[0] ) {
			pass->images[0] = Shader_FindImage( shader, word, flags, 0 );
			if( !pass->images[0] || pass->images[0] == r_defaultImage ) {
				Com_DPrintf( "^3WARNING: missing dudvmap image %s in shader %s.\n", word, shader->name );
				// The black texture stands in for a missing first image; left null, the slot would
				// take the next name. The program is chosen in either case.
				pass->images[0] = r_blacktexture;
			}
			pass->program = DEFAULT_GLSL_DISTORTION_PROGRAM;
			pass->program_type = GLSL_PROGRAM_TYPE_DISTORTION;
		} else {
			// Every name after the first lands in this slot, so the last one on the line stays.
			pass->images[1] = Shader_FindImage( shader, word, flags, bumpScale );
			if( !pass->images[1] || pass->images[1] == r_defaultImage )
				Com_DPrintf( "^3WARNING: missing normalmap image %s in shader.\n", word );
			flags &= ~IT_HEIGHTMAP;
		}
	}
	// With no colour set so far the pass gets constant black, unlike the material and cellshade
	// stages, which start from identity.
	if( !pass->rgbgen.type ) {
		pass->rgbgen.type = RGB_GEN_CONST;
		pass->rgbgen.args[0] = pass->rgbgen.args[1] = pass->rgbgen.args[2] = 0;
	}
	// The shader becomes a portal that asks for both captures, whatever its other passes say.
	shader->flags |= SHADER_PORTAL | SHADER_PORTAL_CAPTURE | SHADER_PORTAL_CAPTURE2;
}

static void Shaderpass_Cellshade( shader_t *shader, shaderpass_t *pass, const char **ptr ) {
	if( Shaderpass_NeedsGLSL( shader, ptr, "^3WARNING: shader %s has a cellshade stage, while GLSL is not supported\n" ) )
		return;
	const int flags = Shader_SetImageFlags( shader );
	pass->tcgen = TC_GEN_BASE;
	Shaderpass_BeginImage( pass );
	if( !pass->rgbgen.type )
		pass->rgbgen.type = RGB_GEN_IDENTITY;
	pass->anim_fps = 0;
	// All slots are emptied, because the optional images below may be left out and must then read
	// as null.
	for( image_t *&image : pass->images )
		image = nullptr;

	// Both names are kept, so that the message below can say which of the two is missing.
	char names[2][MAX_TOKEN_CHARS];
	for( int i = 0; i < 2; i++ ) {
		Q_strncpyz( names[i], Shader_ParseString( ptr ), sizeof( names[i] ) );
		// Slot 0 is a flat image and slot 1 a clamped cube map. A dash or an empty word leaves the
		// slot null, which counts as missing below.
		if( names[i][0] && strcmp( names[i], "-" ) )
			pass->images[i] = Shader_FindImage( shader, names[i], i ? flags | IT_CLAMP | IT_CUBEMAP : flags, 0 );
	}
	if( !pass->images[0] || !pass->images[1] ) {
		Com_DPrintf( "^3Shader %s has a stage with no image: %s\n", shader->name,
			!pass->images[0] ? names[0] : names[1] );
		// Both images are required. If either is absent the pass falls back to r_notexture and
		// returns before a program is chosen.
		pass->images[0] = r_notexture;
		pass->images[1] = nullptr;
		return;
	}
	pass->program = DEFAULT_GLSL_CELLSHADE_PROGRAM;
	pass->program_type = GLSL_PROGRAM_TYPE_CELLSHADE;
	// Optional images for slots 2 to 6, the last of them a cube map. A dash leaves its slot null
	// but still uses up the position: after the two required names, "- - glow" puts "glow" into
	// slot 4.
	for( int i = 2; i <= 6; i++ ) {
		const char *token = Shader_ParseString( ptr );
		if( !token[0] )
			break;
		if( !strcmp( token, "-" ) )
			continue;
		char name[MAX_TOKEN_CHARS];
		Q_strncpyz( name, token, sizeof( name ) );
		pass->images[i] = Shader_FindImage( shader, name, i == 6 ? flags | IT_CLAMP | IT_CUBEMAP : flags, 0 );
	}
}

// ---- flags ----

static void Shaderpass_Detail( shader_t *shader, shaderpass_t *pass, const char **ptr ) {
	pass->flags |= SHADERPASS_DETAIL;
}

static void Shaderpass_Grayscale( shader_t *shader, shaderpass_t *pass, const char **ptr ) {
	pass->flags |= SHADERPASS_GRAYSCALE;
}

static void Shaderpass_Skip( shader_t *shader, shaderpass_t *pass, const char **ptr ) {
	// Drops the rest of the line, so a pass line can be switched off by putting this word in
	// front.
	Shader_SkipLine( ptr );
}

// Keywords are in lower case and the pair of nulls ends the table. The small lambdas give handlers
// with an extra argument the common signature, which lets two keywords share one function.
const shaderkey_t shaderpasskeys[] = {
	{ "rgbgen", Shaderpass_RGBGen },
	{ "blendfunc", Shaderpass_BlendFunc },
	{ "depthfunc", Shaderpass_DepthFunc },
	{ "depthwrite", Shaderpass_DepthWrite },
	{ "alphafunc", Shaderpass_AlphaFunc },
	{ "tcmod", Shaderpass_TcMod },
	{ "map", []( shader_t *shader, shaderpass_t *pass, const char **ptr ) {
		Shaderpass_MapExt( shader, pass, ptr, 0 );
	} },
	{ "animmap", []( shader_t *shader, shaderpass_t *pass, const char **ptr ) {
		Shaderpass_AnimMapExt( shader, pass, ptr, 0 );
	} },
	{ "cubemap", []( shader_t *shader, shaderpass_t *pass, const char **ptr ) {
		// "cubemap" and "shadecubemap" load the same kind of image and differ only in how
		// coordinates are generated.
		Shaderpass_CubeMapExt( shader, pass, ptr, TC_GEN_REFLECTION );
	} },
	{ "shadecubemap", []( shader_t *shader, shaderpass_t *pass, const char **ptr ) {
		Shaderpass_CubeMapExt( shader, pass, ptr, TC_GEN_CELLSHADE );
	} },
	{ "videomap", Shaderpass_VideoMap },
	{ "clampmap", []( shader_t *shader, shaderpass_t *pass, const char **ptr ) {
		Shaderpass_MapExt( shader, pass, ptr, IT_CLAMP );
	} },
	{ "animclampmap", []( shader_t *shader, shaderpass_t *pass, const char **ptr ) {
		Shaderpass_AnimMapExt( shader, pass, ptr, IT_CLAMP );
	} },
	{ "normalmap", Shaderpass_NormalMap },
	{ "material", Shaderpass_Material },
	{ "distortion", Shaderpass_Distortion },
	{ "cellshade", Shaderpass_Cellshade },
	{ "tcgen", Shaderpass_TcGen },
	{ "alphagen", Shaderpass_AlphaGen },
	{ "detail", Shaderpass_Detail },
	{ "grayscale", Shaderpass_Grayscale },
	{ "skip", Shaderpass_Skip },
	{ nullptr, nullptr },
};
