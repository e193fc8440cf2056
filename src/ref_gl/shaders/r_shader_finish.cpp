// The if/endif conditions and templates of shader scripts, and the finishing of a parsed shader:
// sorts, lightmap fix-ups, its one memory block, flags, blend modes and mesh features.
#include "ref_gl/shaders/r_shader.h"

// ---- conditions ----

static const char *conOpStrings[] = { "<", "<=", "==", ">", ">=", "!=", nullptr };
static const char *conOpStrings2[] = { "&&", "||", nullptr };

// These values are the positions of the operators in conOpStrings, and those of the next enum the
// positions in conOpStrings2, so tables and enums must keep the same order.
enum { CON_LT, CON_LE, CON_EQ, CON_GT, CON_GE, CON_NE };
enum { CON_AND, CON_OR };

constexpr int MAX_CONDITIONS = 8;

// One comparison of an 'if' line, read as "operand op val". The logic field joins it to the
// condition that follows, not to the one before, and negative flips its result after the
// comparison.
struct shadercon_t {
	int operand;
	int op;
	bool negative;
	int val;
	int logic;
	bool hasOperand;
};

// Finds the position of a token in a null-terminated list. The match is exact, so "<" does not
// match "<=", and -1 tells the caller that the token is no operator of that list.
static int Shader_StringIndex( const char **list, const char *token ) {
	for( int i = 0; list[i]; i++ )
		if( !strcmp( list[i], token ) )
			return i;
	return -1;
}

static int Shader_ConditionOperand( const char *name, shader_t *shader ) {
	// The table is built anew on each call, so a condition sees the GL limits, extensions and map
	// settings as they are while the script is being parsed.
	const struct {
		const char *name;
		int value;
	} operands[] = {
		{ "maxTextureSize", glConfig.maxTextureSize },
		{ "maxTextureCubemapSize", glConfig.maxTextureCubemapSize },
		{ "maxTextureUnits", glConfig.maxTextureUnits },
		{ "textureCubeMap", glConfig.ext.texture_cube_map ? 1 : 0 },
		{ "textureEnvCombine", glConfig.ext.texture_env_combine ? 1 : 0 },
		{ "textureEnvDot3", glConfig.ext.GLSL ? 1 : 0 },
		{ "GLSL", glConfig.ext.GLSL ? 1 : 0 },
		{ "deluxeMaps", mapConfig.deluxeMaps ? 1 : 0 },
		{ "deluxe", mapConfig.deluxeMaps ? 1 : 0 },
		{ "portalMaps", r_portalmaps->integer },
	};
	for( const auto &o : operands )
		if( !strcasecmp( name, o.name ) )
			return o.value;
	// An unknown name counts as 0: "if name" then fails, while "if ! name" holds.
	Com_Printf( "^3WARNING: Unknown expression '%s' in shader %s\n", name, shader->name );
	return 0;
}

static bool Shader_Compare( int a, int op, int b ) {
	switch( op ) {
		case CON_LT: return a < b;
		case CON_LE: return a <= b;
		case CON_EQ: return a == b;
		case CON_GT: return a > b;
		case CON_GE: return a >= b;
		default: return a != b;
	}
}

// Reads tokens up to the first empty one and evaluates them. expectingOperator tells whether an
// operator must come next or a name or value. A syntax error sets skip, which still consumes the
// remaining tokens so that the caller continues behind the condition, and the result is then
// false.
bool Shader_ParseConditions( const char **ptr, shader_t *shader ) {
	shadercon_t conditions[MAX_CONDITIONS] = {};
	int n = 0;
	bool expectingOperator = false, skip = false;

	for( ;; ) {
		const char *token = Shader_ParseString( ptr );
		if( !token[0] )
			break;
		if( skip )
			continue;
		// n stays below MAX_CONDITIONS here: reaching the limit sets skip, and the test above then
		// keeps the loop from getting to this line.
		shadercon_t &c = conditions[n];
		const int op = Shader_StringIndex( conOpStrings, token );
		if( op >= 0 ) {
			if( !expectingOperator ) {
				Com_Printf( "^3WARNING: Bad syntax in condition (shader %s)\n", shader->name );
				skip = true;
				continue;
			}
			c.op = op;
			expectingOperator = false;
			continue;
		}
		const int logic = Shader_StringIndex( conOpStrings2, token );
		if( logic >= 0 ) {
			if( !expectingOperator ) {
				Com_Printf( "^3WARNING: Bad syntax in condition (shader %s)\n", shader->name );
				skip = true;
				continue;
			}
			c.logic = logic;
			// Up to eight conditions fit. A further && or || after the eighth makes the whole
			// statement false instead of cutting it short.
			if( ++n == MAX_CONDITIONS )
				skip = true;
			else
				expectingOperator = false;
			continue;
		}
		if( expectingOperator ) {
			Com_Printf( "^3WARNING: Bad syntax in condition (shader %s)\n", shader->name );
			skip = true;
			continue;
		}
		if( !strcmp( token, "!" ) ) {
			c.negative = !c.negative;
			continue;
		}
		if( !c.hasOperand ) {
			c.hasOperand = true;
			c.operand = Shader_ConditionOperand( token, shader );
			if( c.operand < 0 )
				c.operand = -1;
			// A name on its own means "not zero", because val starts at 0. With GLSL present, "if
			// GLSL" becomes 1 != 0 and holds; an operator read later replaces this default.
			c.op = CON_NE;
			expectingOperator = true;
			continue;
		}
		if( !strcmp( token, "false" ) )
			c.val = 0;
		else if( !strcmp( token, "true" ) )
			c.val = 1;
		else
			c.val = atoi( token );
		expectingOperator = true;
	}

	if( skip )
		return false;
	// The last condition has no && or || behind it to count it, so it is counted here, provided
	// that it ended with a name or a value.
	if( expectingOperator )
		n++;
	if( !conditions[0].hasOperand ) {
		Com_Printf( "^3WARNING: Empty 'if' statement in shader %s\n", shader->name );
		return false;
	}
	bool result = false;
	// Conditions are joined strictly from left to right, without precedence for &&. With the
	// values 1 || 1 && 0 the result is (1 || 1) && 0, which is false.
	for( int i = 0; i < n; i++ ) {
		const shadercon_t &c = conditions[i];
		bool r = Shader_Compare( c.operand, c.op, c.val );
		if( c.negative )
			r = !r;
		if( !i )
			result = r;
		else if( conditions[i - 1].logic == CON_OR )
			result = result || r;
		else
			result = result && r;
	}
	return result;
}

// Skips the body of a failed 'if'. The depth starts at 1 for the 'if' already read, and inner
// pairs raise and lower it, so only the matching 'endif' ends the skip. Returns false when the
// text runs out first, which shows as a null *ptr.
bool Shader_SkipConditionBlock( const char **ptr ) {
	for( int depth = 1; depth > 0; ) {
		if( !*ptr )
			return false;
		const char *token = COM_ParseExt2( ptr, true, true );
		if( !token[0] ) {
			if( !*ptr )
				return false;
			// An empty token with text still left is not the end, so the search goes on.
			continue;
		}
		if( !strcasecmp( token, "if" ) )
			depth++;
		else if( !strcasecmp( token, "endif" ) )
			depth--;
	}
	return true;
}

// When the condition holds, nothing is skipped and the keywords of the body are read as if the
// 'if' were not there. There is no 'else' branch; a failed condition moves *ptr behind the
// matching 'endif'.
void Shader_If( shader_t *shader, shaderpass_t *pass, const char **ptr ) {
	if( Shader_ParseConditions( ptr, shader ) )
		return;
	if( !Shader_SkipConditionBlock( ptr ) )
		Com_Printf( "^3WARNING: Mismatched if/endif pair in shader %s\n", shader->name );
}

// An 'endif' is met as a keyword after a condition that held, as a failed one skips past it. It
// needs an entry of its own but has nothing to do.
void Shader_Endif( shader_t *shader, shaderpass_t *pass, const char **ptr ) {}

// ---- templates ----

constexpr int MAX_TEMPLATE_ARGS = 12;
// The size includes the terminating zero, so longer arguments are cut to 63 characters.
constexpr int MAX_TEMPLATE_ARG_CHARS = 64;
// Expansions inside expansions: a script can not make the parser loop or grow without bound.
constexpr int MAX_TEMPLATE_DEPTH = 4;

// One buffer per nesting level, so that an expansion never overwrites or moves the text that
// the parser is still reading; the names of the templates being expanded guard against loops.
static char *r_shaderTemplateBuf[MAX_TEMPLATE_DEPTH];
static size_t r_shaderTemplateBufSize[MAX_TEMPLATE_DEPTH];
// Only the entries below r_shaderTemplateDepth are valid; older names may remain above it.
static char r_shaderTemplateNames[MAX_TEMPLATE_DEPTH][MAX_QPATH];
static int r_shaderTemplateDepth;

// Only the depth goes back to 0. The buffers stay allocated and are used again by the next shader
// that has templates.
void Shader_ResetTemplates( void ) {
	r_shaderTemplateDepth = 0;
}

void Shader_FreeTemplateBuffers( void ) {
	for( int i = 0; i < MAX_TEMPLATE_DEPTH; i++ ) {
		// Without a pool the pointers are merely forgotten, not freed.
		if( r_shaderTemplateBuf[i] && r_shadersmempool )
			Mem_Free( r_shaderTemplateBuf[i] );
		r_shaderTemplateBuf[i] = nullptr;
		r_shaderTemplateBufSize[i] = 0;
	}
	r_shaderTemplateDepth = 0;
}

// The shader's own name counts as active too, so a shader can not use itself as a template. Names
// are compared without regard to case.
static bool Shader_TemplateIsActive( const shader_t *shader, const char *name ) {
	if( !strcasecmp( name, shader->name ) )
		return true;
	for( int i = 0; i < r_shaderTemplateDepth; i++ )
		if( !strcasecmp( name, r_shaderTemplateNames[i] ) )
			return true;
	return false;
}

// The value of the decimal digits at text, how many there are in digits; 0 digits gives 0.
static int Shader_ReadArgNumber( const char *text, size_t *digits ) {
	int value = 0;
	size_t n = 0;
	while( text[n] >= '0' && text[n] <= '9' ) {
		// The value stops growing once it has four digits, which rules out overflow, but the rest
		// of the digits are still counted. "12345" gives the value 1234 and 5 digits.
		if( value < 1000 )
			value = value * 10 + ( text[n] - '0' );
		n++;
	}
	*digits = n;
	return value;
}

// Copies the text with $1, $2 and so on replaced by the arguments, and returns the length without
// a terminating zero, which it does not write. With a null out it only measures, so both calls
// must get the same text and arguments. "map $1" with the argument "a.tga" gives 4 + 5 = 9
// characters.
static size_t Shader_ExpandTemplate( const char *text, size_t length, char args[][MAX_TEMPLATE_ARG_CHARS],
	int numargs, char *out ) {
	size_t used = 0;
	for( size_t i = 0; i < length; ) {
		if( text[i] == '$' ) {
			size_t digits;
			// All the digits belong to the number: $12 is the twelfth argument, not the first
			// followed by a 2.
			const int k = Shader_ReadArgNumber( text + i + 1, &digits );
			if( digits && k >= 1 && k <= numargs ) {
				const size_t argLength = strlen( args[k - 1] );
				if( out )
					memcpy( out + used, args[k - 1], argLength );
				used += argLength;
				i += 1 + digits;
				continue;
			}
			// A '$' without a number, or with one outside 1 to numargs, is copied as it stands
			// together with its digits.
			const size_t copy = 1 + digits;
			if( out )
				memcpy( out + used, text + i, copy );
			used += copy;
			i += copy;
			continue;
		}
		if( out )
			out[used] = text[i];
		used++;
		i++;
	}
	return used;
}

// Replaces the rest of the calling script by the expanded body of another cached script. On
// failure it warns, skips the line and leaves the parser in the calling script. The depth is not
// lowered after an expansion, since the parser does not return to the caller's text;
// Shader_ResetTemplates starts again at 0.
void Shader_Template( shader_t *shader, shaderpass_t *pass, const char **ptr ) {
	char name[MAX_QPATH];
	Q_strncpyz( name, Shader_ParseString( ptr ), sizeof( name ) );
	if( !name[0] ) {
		Com_Printf( "^3WARNING: missing template arguments in shader %s\n", shader->name );
		Shader_SkipLine( ptr );
		return;
	}
	shadercache_t *cache;
	Shader_GetCache( name, &cache );
	if( !cache ) {
		Com_Printf( "^3WARNING: shader template %s not found in cache\n", name );
		Shader_SkipLine( ptr );
		return;
	}
	if( Shader_TemplateIsActive( shader, name ) || r_shaderTemplateDepth >= MAX_TEMPLATE_DEPTH ) {
		Com_Printf( "^3WARNING: shader template %s refers to itself in shader %s\n", name, shader->name );
		Shader_SkipLine( ptr );
		return;
	}

	const char *start = cache->buffer + cache->offset;
	const char *end = start;
	Shader_SkipBlock( &end );
	// The length covers the block with its braces. If the text ends before the block closes, end
	// is null and everything up to the end of the text is taken.
	const size_t length = end ? (size_t)( end - start ) : strlen( start );

	char args[MAX_TEMPLATE_ARGS][MAX_TEMPLATE_ARG_CHARS];
	int numargs = 0;
	// The arguments must be read before *ptr is turned to the expansion. A thirteenth one ends the
	// list with a warning, and the expansion goes ahead with the first twelve.
	for( ;; ) {
		const char *token = Shader_ParseString( ptr );
		if( !token[0] )
			break;
		if( numargs == MAX_TEMPLATE_ARGS ) {
			Com_Printf( "^3WARNING: shader template %s has too many arguments\n", name );
			Shader_SkipLine( ptr );
			break;
		}
		Q_strncpyz( args[numargs++], token, MAX_TEMPLATE_ARG_CHARS );
	}

	const int depth = r_shaderTemplateDepth;
	// The first run only measures, and one byte is added for the terminating zero.
	const size_t size = Shader_ExpandTemplate( start, length, args, numargs, nullptr ) + 1;
	// The buffer only grows. It may be freed here because the text being parsed lies in the script
	// cache or in the buffer of a lower level.
	if( r_shaderTemplateBufSize[depth] < size ) {
		if( r_shaderTemplateBuf[depth] )
			Mem_Free( r_shaderTemplateBuf[depth] );
		r_shaderTemplateBuf[depth] = (char *)Mem_Alloc( r_shadersmempool, size );
		r_shaderTemplateBufSize[depth] = size;
	}
	char *buffer = r_shaderTemplateBuf[depth];
	// Clearing the whole buffer supplies the terminating zero and removes what a longer earlier
	// expansion left behind.
	memset( buffer, 0, r_shaderTemplateBufSize[depth] );
	Shader_ExpandTemplate( start, length, args, numargs, buffer );
	Q_strncpyz( r_shaderTemplateNames[depth], name, sizeof( r_shaderTemplateNames[depth] ) );
	r_shaderTemplateDepth++;

	// the template's body is read as the shader's own, and its closing brace ends the shader
	const char *p = buffer;
	// Drops the opening brace of the body, as the parser is already inside the braces of the
	// calling shader.
	COM_ParseExt2( &p, true, true );
	*ptr = p;
}

// ---- finishing ----

static unsigned int Shader_BlendBits( const shaderpass_t *pass ) {
	return pass->flags & ( GLSB_SRCBLEND_MASK | GLSB_DSTBLEND_MASK );
}

// Adjusts the first pass that is opaque, multiplies by the screen colour or is the only one. It
// edits the parse slots, so it has to run before Shader_BuildBlock copies them.
static void Shader_FixLightmapPass( shader_t *shader ) {
	shaderpass_t *pass = nullptr;
	for( int i = 0; i < shader->numpasses; i++ ) {
		const unsigned int blend = Shader_BlendBits( &r_currentPasses[i] );
		if( !blend || blend == ( GLSB_SRC_DST_COLOR | GLSB_DST_ZERO ) || shader->numpasses == 1 ) {
			pass = &r_currentPasses[i];
			break;
		}
	}
	if( !pass )
		return;
	// With vertex lighting the pass takes its colour from the vertices, which needs the colour
	// array back. Without an alpha test it also loses its blend bits, so Shader_Finish then sees
	// it as opaque.
	if( r_lighting_vertexlight->integer ) {
		if( pass->rgbgen.type == RGB_GEN_IDENTITY || pass->rgbgen.type == RGB_GEN_IDENTITY_LIGHTING ) {
			pass->rgbgen.type = RGB_GEN_VERTEX;
			pass->flags &= ~SHADERPASS_NOCOLORARRAY;
		}
		if( !( pass->flags & GLSB_ALPHAFUNC_MASK ) )
			pass->flags &= ~( GLSB_SRCBLEND_MASK | GLSB_DSTBLEND_MASK );
	} else if( pass->rgbgen.type == RGB_GEN_IDENTITY_LIGHTING ) {
		pass->rgbgen.type = RGB_GEN_IDENTITY;
	}
}

// Moves the parse slots into one allocation that starts with the shader's name.
static void Shader_BuildBlock( shader_t *shader ) {
	const int numpasses = shader->numpasses, numdeforms = shader->numdeforms;
	// Rounds up to a multiple of 16 to keep each part aligned: a name of 16 characters needs 17
	// bytes and takes 32.
	auto align = []( size_t n ) { return ( n + 15 ) & ~(size_t)15; };
	const size_t nameSize = align( strlen( shader->name ) + 1 );
	size_t size = nameSize + align( sizeof( shaderpass_t ) * numpasses ) + align( sizeof( deformv_t ) * numdeforms );
	for( int i = 0; i < numpasses; i++ ) {
		size += align( sizeof( float ) * ( 3 + 2 + 8 ) + sizeof( shaderfunc_t ) * 2 );
		size += align( sizeof( tcmod_t ) * r_currentPasses[i].numtcmods );
	}
	uint8_t *block = (uint8_t *)Mem_Alloc( r_shadersmempool, size );
	uint8_t *p = block;
	// The name is copied before shader->name is redirected, because it is still read from its old
	// place.
	strcpy( (char *)p, shader->name );
	shader->name = (char *)p;
	p += nameSize;
	shader->passes = numpasses ? (shaderpass_t *)p : nullptr;
	p += align( sizeof( shaderpass_t ) * numpasses );
	shader->deforms = numdeforms ? (deformv_t *)p : nullptr;
	if( numdeforms )
		memcpy( shader->deforms, r_currentDeforms, sizeof( deformv_t ) * numdeforms );
	p += align( sizeof( deformv_t ) * numdeforms );

	for( int i = 0; i < numpasses; i++ ) {
		const shaderpass_t *src = &r_currentPasses[i];
		shaderpass_t *pass = &shader->passes[i];
		*pass = *src;
		// The copied pass still points into the parse slots, which the next shader overwrites, so
		// each of its pointers is redirected into the block. The 13 floats are 3 for rgbgen, 2 for
		// alphagen and 8 for tcgenVec.
		float *floats = (float *)p;
		shaderfunc_t *funcs = (shaderfunc_t *)( floats + 13 );
		p += align( sizeof( float ) * 13 + sizeof( shaderfunc_t ) * 2 );
		// These copies are made for every generator type, so the three source pointers must be
		// valid even in passes that do not use them.
		memcpy( floats, src->rgbgen.args, sizeof( float ) * 3 );
		memcpy( floats + 3, src->alphagen.args, sizeof( float ) * 2 );
		memcpy( floats + 5, src->tcgenVec, sizeof( float ) * 8 );
		pass->rgbgen.args = floats;
		pass->alphagen.args = floats + 3;
		pass->tcgenVec = pass->tcgen == TC_GEN_VECTOR ? floats + 5 : nullptr;

		const int rgb = src->rgbgen.type;
		// A wave needs its function, while for entity and custom colours it is optional and counts
		// only when its type is set. Otherwise func is null in the finished pass.
		const bool rgbFunc = rgb == RGB_GEN_WAVE
			|| ( ( rgb == RGB_GEN_ENTITY || rgb == RGB_GEN_CUSTOMCOLOR ) && src->rgbgen.func->type );
		pass->rgbgen.func = rgbFunc ? &funcs[0] : nullptr;
		if( rgbFunc )
			funcs[0] = *src->rgbgen.func;
		pass->alphagen.func = src->alphagen.type == ALPHA_GEN_WAVE ? &funcs[1] : nullptr;
		if( pass->alphagen.func )
			funcs[1] = *src->alphagen.func;

		pass->tcmods = src->numtcmods ? (tcmod_t *)p : nullptr;
		if( src->numtcmods )
			memcpy( pass->tcmods, src->tcmods, sizeof( tcmod_t ) * src->numtcmods );
		p += align( sizeof( tcmod_t ) * src->numtcmods );
	}
}

// Derives one blend mode from the blend bits and the colour generators. A mode that is already set
// is kept, and blend functions not listed here leave the pass without one.
void Shader_SetBlendmode( shaderpass_t *pass ) {
	if( pass->flags & SHADERPASS_BLENDMODE )
		return;
	if( !pass->images[0] && !( pass->flags & ( SHADERPASS_LIGHTMAP | SHADERPASS_DLIGHT ) ) )
		return;
	const unsigned int blend = Shader_BlendBits( pass );
	if( !blend ) {
		// A plain texture can replace the colour only if neither colour nor alpha changes it;
		// otherwise it is modulated.
		const bool identity = pass->rgbgen.type == RGB_GEN_IDENTITY && pass->alphagen.type == ALPHA_GEN_IDENTITY;
		pass->flags |= identity ? SHADERPASS_BLEND_REPLACE : SHADERPASS_BLEND_MODULATE;
		return;
	}
	if( blend == ( GLSB_SRC_ONE | GLSB_DST_ZERO ) || blend == ( GLSB_SRC_ZERO | GLSB_DST_SRC_COLOR )
		|| blend == ( GLSB_SRC_DST_COLOR | GLSB_DST_ZERO ) )
		pass->flags |= SHADERPASS_BLEND_MODULATE;
	else if( blend == ( GLSB_SRC_ONE | GLSB_DST_ONE ) )
		pass->flags |= SHADERPASS_BLEND_ADD;
	else if( blend == ( GLSB_SRC_SRC_ALPHA | GLSB_DST_ONE_MINUS_SRC_ALPHA ) )
		pass->flags |= SHADERPASS_BLEND_DECAL;
}

// Returns the vertex data and mesh features one pass needs. The features argument holds what is
// known of the shader so far and must already have MF_STATIC_MESH settled, since two cases depend
// on it.
static int Shader_PassFeatures( const shader_t *shader, const shaderpass_t *pass, int features ) {
	int f = 0;
	if( pass->program ) {
		if( pass->program_type == GLSL_PROGRAM_TYPE_MATERIAL )
			f |= 0x1405;
		else if( pass->program_type == GLSL_PROGRAM_TYPE_DISTORTION )
			f |= 0x1401;
		else if( pass->program_type == GLSL_PROGRAM_TYPE_CELLSHADE )
			f |= 0x401;
		if( shader->numdeforms && ( features & MF_STATIC_MESH ) )
			f |= 0x401;
	}
	switch( pass->rgbgen.type ) {
		case RGB_GEN_VERTEX:
		case RGB_GEN_ONE_MINUS_VERTEX:
		case RGB_GEN_EXACT_VERTEX:
			f |= MF_COLORS;
			break;
		case RGB_GEN_LIGHTING_DIFFUSE:
			f |= MF_NORMALS;
			if( pass->program_type == GLSL_PROGRAM_TYPE_MATERIAL ) {
				f |= MF_COLORS;
				// This clears only what the program added above; a lightmap tcgen further down
				// sets the bit again.
				f &= ~MF_LMCOORDS;
			}
			break;
	}
	switch( pass->alphagen.type ) {
		case ALPHA_GEN_SPECULAR:
		case ALPHA_GEN_DOT:
		case ALPHA_GEN_ONE_MINUS_DOT:
			f |= MF_NORMALS;
			break;
		case ALPHA_GEN_VERTEX:
		case ALPHA_GEN_ONE_MINUS_VERTEX:
			f |= MF_COLORS;
			break;
	}
	switch( pass->tcgen ) {
		case TC_GEN_LIGHTMAP:
			f |= MF_LMCOORDS;
			break;
		case TC_GEN_ENVIRONMENT:
			f |= MF_NORMALS;
			if( features & MF_STATIC_MESH )
				f |= MF_ENABLENORMALS;
			break;
		case TC_GEN_REFLECTION:
		case TC_GEN_CELLSHADE:
			f |= MF_NORMALS | MF_ENABLENORMALS;
			break;
		default:
			f |= MF_STCOORDS;
			break;
	}
	return f;
}

// Static meshes are allowed only if nothing has set r_shaderDisableVBO, so the deforms are
// examined first, then MF_STATIC_MESH is decided, and the passes come last. It reads
// shader->deforms and shader->passes, so the block must exist.
void Shader_SetFeatures( shader_t *shader ) {
	int features = 0;
	if( shader->numdeforms ) {
		if( !glConfig.ext.GLSL )
			r_shaderDisableVBO = true;
		features |= MF_DEFORMVS;
	}
	if( shader->flags & SHADER_AUTOSPRITE )
		features |= MF_NOCULL;
	if( ( shader->flags & ( SHADER_PORTAL_CAPTURE | SHADER_PORTAL_CAPTURE2 ) ) || r_shaderHasDistanceRamp )
		features |= MF_NONBATCHED;
	if( r_shaderPolygonOffset )
		features |= MF_POLYGONOFFSET_DECAL;
	for( int i = 0; i < shader->numdeforms; i++ ) {
		switch( shader->deforms[i].type ) {
			case DEFORMV_WAVE:
				features |= MF_NORMALS;
				break;
			case DEFORMV_NORMAL:
				features |= MF_NORMALS;
				r_shaderDisableVBO = true;
				break;
			case DEFORMV_BULGE:
				features |= MF_NORMALS | MF_STCOORDS;
				break;
			case DEFORMV_MOVE:
				break;
			default:
				// The remaining deform types, such as autosprites, rule out static meshes.
				r_shaderDisableVBO = true;
				break;
		}
	}
	if( !r_shaderDisableVBO )
		features |= MF_STATIC_MESH;
	for( int i = 0; i < shader->numpasses; i++ )
		features |= Shader_PassFeatures( shader, &shader->passes[i], features );
	shader->features = features;
}

// A sort of 0 means not chosen yet, so the order of the tests decides which default wins. Up to
// Shader_BuildBlock changes go to the parse slots; after it they must go to shader->passes.
void Shader_Finish( int type, shader_t *shader ) {
	// A world shader that asks for SHADER_SORT_NEAREST, 16, is brought down to 9.
	if( ( type == SHADERTYPE_WORLD || type == SHADERTYPE_VERTEXLIT || type == SHADERTYPE_CORONA )
		&& shader->sort > SHADER_SORT_ADDITIVE )
		shader->sort = SHADER_SORT_ADDITIVE;
	if( !shader->numpasses && !shader->sort )
		shader->sort = ( shader->flags & SHADER_PORTAL ) ? SHADER_SORT_PORTAL : SHADER_SORT_ADDITIVE;
	// Unlike the defaults around it, this overrides a sort given by the script.
	if( shader->flags & SHADER_SKY )
		shader->sort = SHADER_SORT_SKY;
	if( r_shaderPolygonOffset && !shader->sort )
		shader->sort = SHADER_SORT_DECAL;
	if( r_shaderHasLightmapPass )
		Shader_FixLightmapPass( shader );

	Shader_BuildBlock( shader );

	if( shader->flags & SHADER_AUTOSPRITE )
		shader->flags &= ~( SHADER_CULL_FRONT | SHADER_CULL_BACK );
	if( r_shaderHasDlightPass )
		shader->flags |= SHADER_NO_MODULATIVE_DLIGHTS;
	if( shader->numpasses && r_shaderAllDetail )
		shader->flags |= SHADER_ALL_DETAIL;

	shaderpass_t *opaque = nullptr;
	for( int i = 0; i < shader->numpasses; i++ ) {
		shaderpass_t *pass = &shader->passes[i];
		// Only the first pass without blending gets depth writes this way. This comes before the
		// depth test below, which takes them away again for skies and otherwise marks the whole
		// shader.
		if( !Shader_BlendBits( pass ) && !opaque ) {
			opaque = pass;
			pass->flags |= GLSB_DEPTH_WRITE;
		}
		if( pass->cin )
			shader->flags |= SHADER_VIDEOMAP;
		if( pass->flags & SHADERPASS_LIGHTMAP )
			shader->flags |= SHADER_LIGHTMAP;
		if( pass->flags & GLSB_DEPTH_WRITE ) {
			if( shader->flags & SHADER_SKY )
				pass->flags &= ~GLSB_DEPTH_WRITE;
			else
				shader->flags |= SHADER_DEPTHWRITE;
		}
		if( pass->program_type == GLSL_PROGRAM_TYPE_MATERIAL )
			shader->flags |= SHADER_MATERIAL;
		const int rgb = pass->rgbgen.type;
		if( rgb == RGB_GEN_CONST || rgb == RGB_GEN_CUSTOMCOLOR || rgb == RGB_GEN_ENTITY || rgb == RGB_GEN_ONE_MINUS_ENTITY )
			shader->flags |= SHADER_NO_DRAWFLAT;
		Shader_SetBlendmode( pass );
	}

	if( !opaque ) {
		// With blended passes only, one that writes depth sorts the shader as see-through, 5;
		// without such a pass it becomes additive, 9.
		if( !shader->sort )
			shader->sort = ( shader->flags & SHADER_DEPTHWRITE ) ? SHADER_SORT_SEETHROUGH : SHADER_SORT_ADDITIVE;
	} else {
		if( ( shader->flags & SHADER_LIGHTMAP ) && opaque->rgbgen.type == RGB_GEN_IDENTITY_LIGHTING )
			opaque->rgbgen.type = RGB_GEN_IDENTITY;
		// An alpha test leaves holes in the surface, so it is drawn after the opaque ones and the
		// decals.
		if( !shader->sort && ( opaque->flags & GLSB_ALPHAFUNC_MASK ) )
			shader->sort = SHADER_SORT_SEETHROUGH;
	}
	if( !shader->sort )
		shader->sort = SHADER_SORT_OPAQUE;
	if( shader->sort != SHADER_SORT_OPAQUE )
		shader->flags |= SHADER_NO_DRAWFLAT;

	// This comes last because it depends on the final flags and on the passes and deforms in the
	// block.
	Shader_SetFeatures( shader );
}
