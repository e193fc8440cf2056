// Reading shader script text: the argument readers, keyword dispatch, pass blocks, the image
// helpers and the shader-level keywords. Every reader stops at the end of its line.
#include "ref_gl/shaders/r_shader.h"

// Scratch storage for the shader being read. The first index is the pass number, and
// Shader_Readpass points each pass at its own row of the argument arrays, so a handler can write
// arguments through the pass without knowing its number.
shaderpass_t r_currentPasses[MAX_SHADER_PASSES];
deformv_t r_currentDeforms[MAX_SHADER_DEFORMVS];
float r_currentRGBgenArgs[MAX_SHADER_PASSES][3];
shaderfunc_t r_currentRGBgenFuncs[MAX_SHADER_PASSES];
float r_currentAlphagenArgs[MAX_SHADER_PASSES][2];
shaderfunc_t r_currentAlphagenFuncs[MAX_SHADER_PASSES];
float r_currentTcGen[MAX_SHADER_PASSES][8];
tcmod_t r_currentTcmods[MAX_SHADER_PASSES][MAX_SHADER_TCMODS];
// Set by shader keywords and turned into image flags by Shader_SetImageFlags at the moment it is
// called, so a keyword affects only the images whose flags are worked out after it.
bool r_shaderNoMipMaps, r_shaderNoPicMip, r_shaderNoCompress, r_shaderNoFiltering;
bool r_shaderPolygonOffset, r_shaderHasDistanceRamp, r_shaderHasDlightPass, r_shaderHasLightmapPass;
bool r_shaderDisableVBO;
// Starts with the detail bit set and is ANDed with the flags of the passes read, so one pass
// without that bit clears it for the whole shader.
unsigned int r_shaderAllDetail = SHADERPASS_DETAIL;

// ---- argument readers ----

// True when nothing but blanks or a comment is left of the current line. The tokenizer, asked
// for a token of the line at its end, already steps onto the next line; an argument reader must
// stay on its own line, so it looks first.
static bool Shader_AtLineEnd( const char *p ) {
	// The cast keeps bytes above 127 from turning negative and counting as blanks. A carriage
	// return counts as a blank, so both line-ending styles work.
	while( *p && *p != '\n' && (unsigned char)*p <= ' ' )
		p++;
	return !*p || *p == '\n' || ( p[0] == '/' && p[1] == '/' );
}

// A closing brace right at the cursor counts as a missing argument, so the reader leaves it in
// place for Shader_Parsetok, which ends the block on it.
static bool Shader_ArgumentMissing( const char **ptr ) {
	return !ptr || !*ptr || !**ptr || **ptr == '}' || Shader_AtLineEnd( *ptr );
}

// A missing argument gives an empty string, not null, so callers can compare it or look at its
// first character directly. The lower casing is what lets them match keywords with plain strcmp.
const char *Shader_ParseString( const char **ptr ) {
	if( Shader_ArgumentMissing( ptr ) )
		return "";
	char *token = COM_ParseExt2( ptr, false, true );
	return Q_strlwr( token );
}

// A missing argument and a word that is not a number both give 0, just like a written 0. Callers
// that need a default therefore test for 0 and replace it.
float Shader_ParseFloat( const char **ptr ) {
	if( Shader_ArgumentMissing( ptr ) )
		return 0;
	return (float)atof( COM_ParseExt2( ptr, false, true ) );
}

// Reads size numbers with or without brackets, which may stand alone or touch a number: "1 2 3",
// "( 1 2 3 )" and "(1 2 3)" all give the same three values. A size of 1 is read as a plain number,
// with no bracket handling.
void Shader_ParseVector( const char **ptr, float *v, unsigned int size ) {
	if( !size )
		return;
	if( size == 1 ) {
		v[0] = Shader_ParseFloat( ptr );
		return;
	}
	bool bracket = false;
	const char *token = Shader_ParseString( ptr );
	if( !strcmp( token, "(" ) ) {
		bracket = true;
		token = Shader_ParseString( ptr );
	} else if( token[0] == '(' ) {
		bracket = true;
		token++;
	}
	v[0] = (float)atof( token );
	// Stops one short of the end, because the last component may carry the closing bracket and is
	// handled below. For size 3 this reads only v[1].
	for( unsigned int i = 1; i + 1 < size; i++ )
		v[i] = Shader_ParseFloat( ptr );

	token = Shader_ParseString( ptr );
	// The empty case must come first, as the next test looks at the character before the
	// terminator.
	if( !token[0] ) {
		v[size - 1] = 0;
	} else if( token[strlen( token ) - 1] == ')' ) {
		// The bracket is cut from a local copy, since the token is only available as const: "3)"
		// becomes "3".
		char last[MAX_TOKEN_CHARS];
		Q_strncpyz( last, token, sizeof( last ) );
		last[strlen( last ) - 1] = 0;
		v[size - 1] = (float)atof( last );
	} else {
		v[size - 1] = (float)atof( token );
		// An opening bracket without one attached to the last number means the closing one is a
		// token of its own. It has to be consumed here, or the caller would read it as the next
		// argument.
		if( bracket )
			Shader_ParseString( ptr );
	}
}

// Reads a function name followed by its numeric arguments. An unknown name leaves the type as the
// caller set it, but the arguments are still consumed and stored; any that are absent become 0.
void Shader_ParseFunc( const char **ptr, shaderfunc_t *func ) {
	static const struct {
		const char *name;
		uint16_t type;
	} funcs[] = {
		{ "sin", SHADER_FUNC_SIN }, { "triangle", SHADER_FUNC_TRIANGLE }, { "square", SHADER_FUNC_SQUARE },
		{ "sawtooth", SHADER_FUNC_SAWTOOTH }, { "inversesawtooth", SHADER_FUNC_INVERSESAWTOOTH },
		{ "noise", SHADER_FUNC_NOISE }, { "distanceramp", SHADER_FUNC_RAMP },
	};
	const char *token = Shader_ParseString( ptr );
	for( const auto &f : funcs ) {
		if( !strcmp( token, f.name ) ) {
			func->type = f.type;
			// Recorded for the shader as a whole, because the function itself may belong to a pass
			// or to a deform.
			if( f.type == SHADER_FUNC_RAMP )
				r_shaderHasDistanceRamp = true;
			break;
		}
	}
	for( float &arg : func->args )
		arg = Shader_ParseFloat( ptr );
}

// Reads until the tokenizer reports an empty token, which also moves the cursor on to the next
// line.
void Shader_SkipLine( const char **ptr ) {
	while( ptr && *ptr ) {
		const char *token = COM_ParseExt2( ptr, false, true );
		if( !token[0] )
			break;
	}
}

// Skips a braced block with nested blocks inside it. For "{ a { b } c }" the depth goes 1, 2, 1,
// 0. If the first token is not an opening brace, only that token has been consumed.
void Shader_SkipBlock( const char **ptr ) {
	if( !ptr || !*ptr )
		return;
	const char *token = COM_ParseExt2( ptr, true, true );
	if( strcmp( token, "{" ) )
		return;
	for( int depth = 1; depth > 0 && *ptr; ) {
		token = COM_ParseExt2( ptr, true, true );
		// An empty token alone does not prove the text has ended; the cursor must be null as well.
		// This ends the loop when a closing brace is absent.
		if( !token[0] && !*ptr )
			break;
		if( !strcmp( token, "{" ) )
			depth++;
		else if( !strcmp( token, "}" ) )
			depth--;
	}
}

// ---- keyword dispatch and passes ----

bool Shader_Parsetok( shader_t *shader, shaderpass_t *pass, const shaderkey_t *keys, const char *token,
	const char **ptr ) {
	// Runs the handler of the first keyword that matches, ignoring case. The result tells the
	// caller whether the block was closed: true means a brace directly after the arguments was
	// consumed here, so the caller must not look for another one.
	for( const shaderkey_t *key = keys; key->keyword; key++ ) {
		if( strcasecmp( token, key->keyword ) )
			continue;
		if( key->func )
			key->func( shader, pass, ptr );
		// The handler may have reached the end of the text and left a null cursor, so that is
		// tested before the character.
		if( *ptr && **ptr == '}' ) {
			( *ptr )++;
			return true;
		}
		return false;
	}
	// An unknown keyword is dropped together with its arguments, so they are not taken for
	// keywords in turn.
	Shader_SkipLine( ptr );
	return false;
}

// Tells whether one colour serves all vertices of the pass. The first test is a range, so it
// depends on the order of the RGB_GEN values: anything added between the two ends counts as
// constant.
static bool Shader_ColorIsConstant( int rgbgen ) {
	return ( rgbgen >= RGB_GEN_IDENTITY && rgbgen <= RGB_GEN_ONE_MINUS_ENTITY ) || rgbgen == RGB_GEN_LIGHTING_DIFFUSE_ONLY
		|| rgbgen == RGB_GEN_LIGHTING_AMBIENT_ONLY || rgbgen == RGB_GEN_CUSTOMCOLOR || rgbgen == RGB_GEN_OUTLINE;
}

// A wave counts as constant here: what matters is that the vertices share one value, not that it
// stays the same over time.
static bool Shader_AlphaIsConstant( int alphagen ) {
	return alphagen == ALPHA_GEN_IDENTITY || alphagen == ALPHA_GEN_CONST || alphagen == ALPHA_GEN_ENTITY
		|| alphagen == ALPHA_GEN_WAVE || alphagen == ALPHA_GEN_OUTLINE;
}

// Fills in what the script left open; a type of 0 means no keyword chose one. The blend argument
// holds the blend bits as they were written, before the last step here may remove them.
static void Shader_PassDefaults( shaderpass_t *pass, unsigned int blend ) {
	if( !pass->rgbgen.type ) {
		if( ( pass->flags & SHADERPASS_LIGHTMAP ) || pass->program_type == GLSL_PROGRAM_TYPE_MATERIAL
			|| pass->program_type == GLSL_PROGRAM_TYPE_DISTORTION ) {
			pass->rgbgen.type = RGB_GEN_IDENTITY;
		} else {
			const unsigned int src = blend & GLSB_SRCBLEND_MASK;
			// Only passes that are unblended or whose source factor is one or source alpha take
			// the overbright-dependent identity. Other source factors keep the plain one.
			if( !blend || src == GLSB_SRC_ONE || src == GLSB_SRC_SRC_ALPHA )
				pass->rgbgen.type = r_overbrightbits->integer > 0 ? RGB_GEN_IDENTITY_LIGHTING : RGB_GEN_IDENTITY;
			else
				pass->rgbgen.type = RGB_GEN_IDENTITY;
		}
	}
	// Has to follow the colour default, since it looks at the final colour type. Only the two
	// listed vertex colour modes bring vertex alpha with them.
	if( !pass->alphagen.type ) {
		const bool vertex = pass->rgbgen.type == RGB_GEN_VERTEX || pass->rgbgen.type == RGB_GEN_EXACT_VERTEX;
		pass->alphagen.type = vertex ? ALPHA_GEN_VERTEX : ALPHA_GEN_IDENTITY;
	}
	// One/zero blending simply replaces what was drawn, so both blend factors are dropped from the
	// flags and the pass is marked as modulating instead.
	if( blend == ( GLSB_SRC_ONE | GLSB_DST_ZERO ) ) {
		pass->flags &= ~( GLSB_SRCBLEND_MASK | GLSB_DSTBLEND_MASK );
		pass->flags |= SHADERPASS_BLEND_MODULATE;
	}
}

// Decides whether the pass needs a colour array and whether the shader can still use a VBO.
// Nothing here sets r_shaderDisableVBO back to false, so a single unsuitable pass decides for the
// whole shader.
static void Shader_PassColorArrays( shaderpass_t *pass ) {
	const int rgb = pass->rgbgen.type, alpha = pass->alphagen.type;
	const bool constColor = Shader_ColorIsConstant( rgb ), constAlpha = Shader_AlphaIsConstant( alpha );
	if( constColor && constAlpha ) {
		pass->flags |= SHADERPASS_NOCOLORARRAY;
		return;
	}
	// Without GLSL, a colour or alpha that varies per vertex is enough to rule out the VBO.
	if( !glConfig.ext.GLSL ) {
		r_shaderDisableVBO = true;
		return;
	}
	const bool vertexColor = rgb == RGB_GEN_VERTEX || rgb == RGB_GEN_ONE_MINUS_VERTEX || rgb == RGB_GEN_EXACT_VERTEX;
	const bool vertexAlpha = alpha == ALPHA_GEN_VERTEX || alpha == ALPHA_GEN_ONE_MINUS_VERTEX;
	const bool material = pass->program_type == GLSL_PROGRAM_TYPE_MATERIAL && rgb == RGB_GEN_LIGHTING_DIFFUSE;
	// With GLSL, colour and alpha must each be constant or come from the vertex. Diffuse lighting
	// in a material program is exempt, whatever its alpha; the same colour type in another program
	// turns the VBO off.
	if( !( ( constColor || vertexColor ) && ( constAlpha || vertexAlpha ) ) && !material )
		r_shaderDisableVBO = true;
}

// Reads one pass, after its opening brace, into the slot numbered numpasses. The pass counts only
// once numpasses is raised at the end, so an early return discards it and the next pass reuses the
// slot.
void Shader_Readpass( shader_t *shader, const char **ptr ) {
	if( shader->numpasses >= MAX_SHADER_PASSES ) {
		Com_Printf( "^3WARNING: shader %s has too many passes\n", shader->name );
		// Consumes the surplus pass up to its closing brace, so that the caller carries on with
		// the text behind it.
		while( *ptr ) {
			const char *token = COM_ParseExt2( ptr, true, true );
			if( !token[0] || token[0] == '}' )
				break;
		}
		return;
	}

	const int n = shader->numpasses;
	shaderpass_t *pass = &r_currentPasses[n];
	memset( pass, 0, sizeof( *pass ) );
	// These pointers must be set after the memset, which would wipe them, and before any keyword
	// runs, because handlers store their arguments through them.
	pass->rgbgen.args = r_currentRGBgenArgs[n];
	pass->rgbgen.func = &r_currentRGBgenFuncs[n];
	pass->alphagen.args = r_currentAlphagenArgs[n];
	pass->alphagen.func = &r_currentAlphagenFuncs[n];
	pass->tcgenVec = r_currentTcGen[n];
	pass->tcmods = r_currentTcmods[n];
	// The rows may still hold values from an earlier shader or from a discarded pass that used the
	// same slot.
	memset( r_currentRGBgenArgs[n], 0, sizeof( r_currentRGBgenArgs[n] ) );
	memset( &r_currentRGBgenFuncs[n], 0, sizeof( r_currentRGBgenFuncs[n] ) );
	memset( r_currentAlphagenArgs[n], 0, sizeof( r_currentAlphagenArgs[n] ) );
	memset( &r_currentAlphagenFuncs[n], 0, sizeof( r_currentAlphagenFuncs[n] ) );
	memset( r_currentTcGen[n], 0, sizeof( r_currentTcGen[n] ) );
	pass->tcgen = TC_GEN_BASE;
	// Remembered so that the flag can be put back if this pass turns out to be dropped.
	const bool hadDlightPass = r_shaderHasDlightPass;

	while( *ptr ) {
		const char *token = COM_ParseExt2( ptr, true, true );
		if( !token[0] || token[0] == '}' )
			break;
		if( Shader_Parsetok( shader, pass, shaderpasskeys, token, ptr ) )
			break;
	}

	// Taken before Shader_PassDefaults, which may clear these bits in the flags.
	const unsigned int blend = pass->flags & ( GLSB_SRCBLEND_MASK | GLSB_DSTBLEND_MASK );
	// With vertex lighting on, a lightmap pass is discarded before it can affect the detail mask
	// or the pass count.
	if( ( pass->flags & SHADERPASS_LIGHTMAP ) && r_lighting_vertexlight->integer )
		return;
	r_shaderAllDetail &= pass->flags & SHADERPASS_DETAIL;

	// A purely additive dynamic light pass is not stored. Instead the shader is opened to
	// modulative dynamic lights, and the pass flag returns to its earlier state so that only
	// stored passes influence it.
	if( ( pass->flags & SHADERPASS_DLIGHT ) && blend == ( GLSB_SRC_ONE | GLSB_DST_ONE ) ) {
		shader->flags &= ~SHADER_NO_MODULATIVE_DLIGHTS;
		r_shaderHasDlightPass = hadDlightPass;
		return;
	}

	// The order matters: the colour array decision needs the types that the defaults fill in.
	Shader_PassDefaults( pass, blend );
	Shader_PassColorArrays( pass );
	shader->numpasses++;
}

// ---- image helpers ----

int Shader_SetImageFlags( shader_t *shader ) {
	// Built from the keywords read so far, so a sky or "nomipmaps" line placed after an image is
	// loaded does not reach that image.
	int flags = 0;
	if( shader->flags & SHADER_SKY )
		flags |= IT_SKY;
	if( r_shaderNoMipMaps )
		flags |= IT_NOMIPMAP;
	if( r_shaderNoPicMip )
		flags |= IT_NOPICMIP;
	if( r_shaderNoCompress )
		flags |= IT_NOCOMPRESS;
	if( r_shaderNoFiltering )
		flags |= IT_NOFILTERING;
	return flags;
}

// Resolves an image name from a script. An empty name or a failed load yields r_defaultImage, so
// callers need no null check for a missing file.
image_t *Shader_FindImage( shader_t *shader, const char *name, int flags, float bumpScale ) {
	static const struct {
		const char *dollar, *star;
		// Holds the address of each global rather than its value, because the table is built once
		// while the textures may be assigned later.
		image_t **image;
	} builtins[] = {
		{ "$whiteimage", "*white", &r_whitetexture }, { "$blackimage", "*black", &r_blacktexture },
		{ "$greyimage", "*grey", &r_greytexture }, { "$blankbumpimage", "*blankbump", &r_blankbumptexture },
		{ "$particleimage", "*particle", &r_particletexture },
	};
	if( !name || !name[0] )
		return r_defaultImage;
	for( const auto &b : builtins )
		if( !strcasecmp( name, b.dollar ) || !strcasecmp( name, b.star ) )
			return *b.image;
	// Matches by prefix, so "*lm0" and "*lm12" both end up here and get the white texture.
	if( !strncasecmp( name, "*lm", 3 ) ) {
		Com_DPrintf( "^3WARNING: shader %s has a stage with explicit lightmap image\n", shader->name );
		return r_whitetexture;
	}
	image_t *image = R_FindImage( name, nullptr, flags, bumpScale );
	if( !image ) {
		Com_DPrintf( "^3WARNING: shader %s has a stage with no image: %s\n", shader->name, name );
		return r_defaultImage;
	}
	return image;
}

bool Shaderpass_LoadMaterial( image_t **normalmap, image_t **glossmap, image_t **decalmap, const char *name,
	int addFlags, float bumpScale ) {
	*normalmap = *glossmap = *decalmap = nullptr;
	// The normal map is searched for in a fixed order: a "_bump" height map, a ready-made "_norm"
	// map, then the base image or the blank bump map, depending on the settings.
	image_t *normal = R_FindImage( name, "_bump", addFlags | IT_HEIGHTMAP, bumpScale );
	if( !normal )
		normal = R_FindImage( name, "_norm", ( addFlags | IT_NORMALMAP ) & ~IT_HEIGHTMAP, 0 );
	if( !normal ) {
		if( r_lighting_diffuse2heightmap->integer ) {
			// No suffix here: the base image itself is read as a height map, with a fixed scale of
			// 2 in place of the caller's.
			normal = R_FindImage( name, nullptr, addFlags | IT_HEIGHTMAP, 2 );
			if( !normal )
				return false;
		} else if( r_lighting_useblankbumpmap->integer ) {
			*normalmap = r_blankbumptexture;
			// Success with only the blank normal map; the gloss and decal outputs stay null.
			return true;
		} else {
			return false;
		}
	}
	*normalmap = normal;
	// The remaining maps are ordinary images, so a height map flag passed in by the caller must
	// not reach them.
	const int flags = addFlags & ~IT_HEIGHTMAP;
	if( r_lighting_specular->integer )
		*glossmap = R_FindImage( name, "_gloss", flags, 0 );
	*decalmap = R_FindImage( name, "_decal", flags, 0 );
	// Gloss and decal are optional. When neither decal suffix is found the output is null, yet the
	// material still counts as loaded.
	if( !*decalmap )
		*decalmap = R_FindImage( name, "_add", flags, 0 );
	return true;
}

// ---- shader keywords ----

static void Shader_Cull( shader_t *shader, shaderpass_t *pass, const char **ptr ) {
	// Both bits are cleared first, so a later cull line replaces an earlier one and the "disable"
	// spellings need to do nothing more. Any other word, or none, culls the front.
	shader->flags &= ~( SHADER_CULL_FRONT | SHADER_CULL_BACK );
	const char *mode = Shader_ParseString( ptr );
	if( !strcmp( mode, "disable" ) || !strcmp( mode, "none" ) || !strcmp( mode, "twosided" ) )
		return;
	if( !strcmp( mode, "back" ) || !strcmp( mode, "backside" ) || !strcmp( mode, "backsided" ) )
		shader->flags |= SHADER_CULL_BACK;
	else
		shader->flags |= SHADER_CULL_FRONT;
}

// Two naming schemes for the sides of a sky box, tried in this order. The position in a row is the
// side's index in the result, so both rows must list the sides in the same order; the flags
// reorient the images of the first scheme.
static const struct {
	const char *suffix;
	int flags;
} cubemapSides[2][6] = {
	{ { "px", IT_FLIPDIAGONAL }, { "py", IT_FLIPY }, { "nx", IT_FLIPX | IT_FLIPY | IT_FLIPDIAGONAL },
		{ "ny", IT_FLIPX }, { "pz", IT_FLIPDIAGONAL }, { "nz", IT_FLIPDIAGONAL } },
	{ { "rt", 0 }, { "bk", 0 }, { "lf", 0 }, { "ft", 0 }, { "up", 0 }, { "dn", 0 } },
};

// Fills all six entries or leaves all six null, so the caller never receives a partial box. A name
// starting with "-", or no name, means no box.
static void Shader_ParseSkySides( const char **ptr, shader_t **shaders, bool farbox, bool underscore ) {
	char boxname[MAX_TOKEN_CHARS];
	Q_strncpyz( boxname, Shader_ParseString( ptr ), sizeof( boxname ) );
	for( int i = 0; i < 6; i++ )
		shaders[i] = nullptr;
	if( boxname[0] == '-' || !boxname[0] )
		return;

	for( const auto &row : cubemapSides ) {
		bool complete = true;
		// Drops sides found under the previous scheme. If "px" and "py" exist but "nx" does not,
		// the first two must not mix with "rt" and "bk".
		for( int i = 0; i < 6; i++ )
			shaders[i] = nullptr;
		for( int i = 0; i < 6 && complete; i++ ) {
			char suffix[8];
			Q_snprintfz( suffix, sizeof( suffix ), "%s%s", underscore ? "_" : "", row[i].suffix );
			image_t *image = R_FindImage( boxname, suffix, row[i].flags | IT_CLAMP | IT_NOMIPMAP | IT_SKY, 0 );
			if( !image || !image->name ) {
				complete = false;
				break;
			}
			shaders[i] = R_LoadShader( image->name, farbox ? SHADERTYPE_SKYBOX_FAR : SHADERTYPE_SKYBOX_NEAR, true,
				row[i].flags, -1, nullptr );
		}
		if( complete )
			return;
	}
	for( int i = 0; i < 6; i++ )
		shaders[i] = nullptr;
}

// Arguments come as far box, height, near box, and must be read in that order. The shader has to
// be an element of r_shaders, since its position there selects the sky dome slot.
static void Shader_SkyParmsExt( shader_t *shader, const char **ptr, bool underscore ) {
	const int index = (int)( shader - r_shaders );
	// Frees the dome already in the slot, which would otherwise be lost when the pointer is
	// overwritten below.
	if( r_skydomes[index] ) {
		R_FreeSkydome( r_skydomes[index] );
		r_skydomes[index] = nullptr;
	}
	shader_t *farboxShaders[6], *nearboxShaders[6];
	Shader_ParseSkySides( ptr, farboxShaders, true, underscore );
	float skyheight = Shader_ParseFloat( ptr );
	// A "-" in place of the height also reads as 0 and so gives 512.
	if( !skyheight )
		skyheight = 512;
	Shader_ParseSkySides( ptr, nearboxShaders, false, underscore );
	r_skydomes[index] = R_CreateSkydome( skyheight, farboxShaders, nearboxShaders );
	shader->flags |= SHADER_SKY;
	shader->sort = SHADER_SORT_SKY;
}

// Returns one divided by two to the power of the overbright bits: a setting of 1 or 1.7 gives 0.5,
// 2 gives 0.25, and a negative one gives 1. The cap of 30 keeps the shift inside a signed 32-bit
// int.
float Shader_ColorScale( void ) {
	if( r_ignorehwgamma->integer )
		return 1;
	const int bits = std::max( 0, (int)floorf( r_overbrightbits->value ) );
	return 1.0f / (float)( 1 << std::min( bits, 30 ) );
}

// Converts by reading float bits. Adding 32768 fixes the exponent so that the lowest mantissa bit
// is worth 1/256, and the mantissa then holds c times 256, rounded: 0.5 gives 128, while 1.0 gives
// 256 and is capped at 255. It relies on c not being negative.
static uint8_t R_FloatToByte( float c ) {
	union {
		float f;
		uint32_t i;
	} u;
	u.f = c + 32768.0f;
	const uint32_t v = u.i & 0x7FFFFF;
	return (uint8_t)std::min<uint32_t>( v, 255 );
}

static void Shader_FogParms( shader_t *shader, shaderpass_t *pass, const char **ptr ) {
	const float scale = Shader_ColorScale();
	vec3_t color, fcolor;
	Shader_ParseVector( ptr, color, 3 );
	ColorNormalize( color, fcolor );
	for( int i = 0; i < 3; i++ )
		shader->fog_color[i] = R_FloatToByte( fcolor[i] * scale );
	shader->fog_color[3] = 255;
	shader->fog_dist = Shader_ParseFloat( ptr );
	if( shader->fog_dist <= 0.1f )
		shader->fog_dist = 128;
	shader->fog_clearDist = Shader_ParseFloat( ptr );
	// The clear distance ends at least 128 before the fog distance, and the floor of 0 must come
	// after this cap, which can go negative. Distance 1000 with clear 950 gives 872; distance 100
	// with clear 50 gives -28 and then 0.
	if( shader->fog_clearDist > shader->fog_dist - 128 )
		shader->fog_clearDist = shader->fog_dist - 128;
	if( shader->fog_clearDist <= 0 )
		shader->fog_clearDist = 0;
}

static void Shader_NoMipMaps( shader_t *shader, shaderpass_t *pass, const char **ptr ) {
	// Turning off mipmaps also turns off picmip, so a script needs only the one keyword.
	r_shaderNoMipMaps = r_shaderNoPicMip = true;
}

static void Shader_NoPicMip( shader_t *shader, shaderpass_t *pass, const char **ptr ) {
	r_shaderNoPicMip = true;
}

static void Shader_NoCompress( shader_t *shader, shaderpass_t *pass, const char **ptr ) {
	r_shaderNoCompress = true;
}

static void Shader_NoFiltering( shader_t *shader, shaderpass_t *pass, const char **ptr ) {
	r_shaderNoFiltering = true;
	// Kept on the shader as well, because the global only serves to build image flags.
	shader->flags |= SHADER_NO_FILTERING;
}

static void Shader_PolygonOffset( shader_t *shader, shaderpass_t *pass, const char **ptr ) {
	r_shaderPolygonOffset = true;
}

// Accepts a name or a number. A word that is neither, or a missing argument, becomes 0 through
// atoi, while a number outside the range, negative ones included, becomes SHADER_SORT_NEAREST.
static void Shader_Sort( shader_t *shader, shaderpass_t *pass, const char **ptr ) {
	static const struct {
		const char *name;
		unsigned int sort;
	} sorts[] = {
		{ "portal", SHADER_SORT_PORTAL }, { "sky", SHADER_SORT_SKY }, { "opaque", SHADER_SORT_OPAQUE },
		{ "banner", SHADER_SORT_BANNER }, { "underwater", SHADER_SORT_UNDERWATER },
		{ "additive", SHADER_SORT_ADDITIVE }, { "nearest", SHADER_SORT_NEAREST },
	};
	const char *token = Shader_ParseString( ptr );
	for( const auto &s : sorts ) {
		if( !strcmp( token, s.name ) ) {
			shader->sort = s.sort;
			return;
		}
	}
	const int sort = atoi( token );
	shader->sort = sort > SHADER_SORT_NEAREST || sort < 0 ? (unsigned int)SHADER_SORT_NEAREST : (unsigned int)sort;
}

static void Shader_DeformVertexes( shader_t *shader, shaderpass_t *pass, const char **ptr ) {
	if( shader->numdeforms >= MAX_SHADER_DEFORMVS ) {
		Com_Printf( "^3WARNING: shader %s has too many deforms\n", shader->name );
		Shader_SkipLine( ptr );
		return;
	}
	// Like a pass, a deform is built in the next free slot and counted only at the end, so an
	// unknown type leaves the slot for the next line.
	deformv_t *deform = &r_currentDeforms[shader->numdeforms];
	memset( deform, 0, sizeof( *deform ) );
	const char *token = Shader_ParseString( ptr );
	if( !strcmp( token, "wave" ) ) {
		deform->type = DEFORMV_WAVE;
		const float div = Shader_ParseFloat( ptr );
		// Stores the reciprocal, so "wave 50" gives 0.02. A divisor of 0 or a missing one gives
		// 100 instead of a division by zero.
		deform->args[0] = div ? 1.0f / div : 100.0f;
		Shader_ParseFunc( ptr, &deform->func );
	} else if( !strcmp( token, "normal" ) ) {
		shader->flags |= SHADER_DEFORMV_NORMAL;
		deform->type = DEFORMV_NORMAL;
		deform->args[0] = Shader_ParseFloat( ptr );
		deform->args[1] = Shader_ParseFloat( ptr );
	} else if( !strcmp( token, "bulge" ) ) {
		deform->type = DEFORMV_BULGE;
		Shader_ParseVector( ptr, deform->args, 4 );
	} else if( !strcmp( token, "move" ) ) {
		deform->type = DEFORMV_MOVE;
		Shader_ParseVector( ptr, deform->args, 3 );
		// The function follows the vector on the same line, which works only because
		// Shader_ParseVector also consumes a separate closing bracket.
		Shader_ParseFunc( ptr, &deform->func );
	} else if( !strcmp( token, "autosprite" ) ) {
		deform->type = DEFORMV_AUTOSPRITE;
		shader->flags |= SHADER_AUTOSPRITE;
	} else if( !strcmp( token, "autosprite2" ) ) {
		deform->type = DEFORMV_AUTOSPRITE2;
		shader->flags |= SHADER_AUTOSPRITE;
	} else if( !strcmp( token, "projectionshadow" ) ) {
		deform->type = DEFORMV_PROJECTION_SHADOW;
	} else if( !strcmp( token, "autoparticle" ) ) {
		deform->type = DEFORMV_AUTOPARTICLE;
	} else if( !strcmp( token, "outline" ) ) {
		deform->type = DEFORMV_OUTLINE;
	} else {
		Shader_SkipLine( ptr );
		return;
	}
	shader->numdeforms++;
}

static void Shader_Portal( shader_t *shader, shaderpass_t *pass, const char **ptr ) {
	shader->flags |= SHADER_PORTAL;
	// A "sort" line further down still overrides this value, as each keyword simply writes the
	// field.
	shader->sort = SHADER_SORT_PORTAL;
}

static void Shader_EntityMergable( shader_t *shader, shaderpass_t *pass, const char **ptr ) {
	shader->flags |= SHADER_ENTITY_MERGABLE;
}

static void Shader_NoModulativeDlights( shader_t *shader, shaderpass_t *pass, const char **ptr ) {
	shader->flags |= SHADER_NO_MODULATIVE_DLIGHTS;
}

static void Shader_NoDepthTest( shader_t *shader, shaderpass_t *pass, const char **ptr ) {
	shader->flags |= SHADER_NO_DEPTH_TEST;
}

static void Shader_OffsetMappingScale( shader_t *shader, shaderpass_t *pass, const char **ptr ) {
	shader->offsetmappingScale = Shader_ParseFloat( ptr );
	if( shader->offsetmappingScale <= 0 )
		shader->offsetmappingScale = 0;
}

static void Shader_GlossExponent( shader_t *shader, shaderpass_t *pass, const char **ptr ) {
	shader->glossExponent = Shader_ParseFloat( ptr );
	if( shader->glossExponent <= 0 )
		shader->glossExponent = 0;
}

static void Shader_Skip( shader_t *shader, shaderpass_t *pass, const char **ptr ) {
	Shader_SkipLine( ptr );
}

// The null entry is what stops the search in Shader_Parsetok, so it must stay last. Names are
// compared without regard to case.
const shaderkey_t shaderkeys[] = {
	{ "cull", Shader_Cull },
	{ "skyparms", []( shader_t *shader, shaderpass_t *pass, const char **ptr ) {
		// The flag puts an underscore before the side suffix, so this keyword looks for names
		// ending in "_px", whereas "skyparms2" looks for "px".
		Shader_SkyParmsExt( shader, ptr, true );
	} },
	{ "skyparms2", []( shader_t *shader, shaderpass_t *pass, const char **ptr ) {
		Shader_SkyParmsExt( shader, ptr, false );
	} },
	{ "fogparms", Shader_FogParms },
	{ "nomipmaps", Shader_NoMipMaps },
	{ "nopicmip", Shader_NoPicMip },
	{ "nocompress", Shader_NoCompress },
	{ "nofiltering", Shader_NoFiltering },
	{ "polygonoffset", Shader_PolygonOffset },
	{ "sort", Shader_Sort },
	{ "deformvertexes", Shader_DeformVertexes },
	{ "portal", Shader_Portal },
	{ "entitymergable", Shader_EntityMergable },
	{ "if", Shader_If },
	{ "endif", Shader_Endif },
	{ "nomodulativedlights", Shader_NoModulativeDlights },
	{ "offsetmappingscale", Shader_OffsetMappingScale },
	{ "glossexponent", Shader_GlossExponent },
	{ "nodepthtest", Shader_NoDepthTest },
	{ "template", Shader_Template },
	{ "skip", Shader_Skip },
	{ nullptr, nullptr },
};
