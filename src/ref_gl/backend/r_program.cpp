// GLSL programs: one of nine built-in sources specialised by a 64-bit feature word (a list of
// #define lines) and an optional generated deform function, built on first use and kept.
#include "ref_gl/backend/r_program.h"

#include "qcommon/com_utils.h"

// Builds, caches and frees GL shader programs. R_InitGLSLPrograms fills the table with base
// variants, and R_RegisterGLSLProgram later returns the entry for a type, feature word and deform
// key, or compiles, links and stores a new one. Callers hold a one-based number, with 0 for none,
// and turn it into a GL object or a table entry through the getters. Slots are filled in order and
// stay put until R_ShutdownGLSLPrograms, so numbers and entry pointers hold until then.
// Registration needs the pool made by init, and shutdown needs a live GL context.
glsl_program_t r_glslprograms[MAX_GLSL_PROGRAMS];
// Heads of chains linked through hashNext, whose links point into r_glslprograms rather than
// owning anything. The type is an index of its own, so a lookup has to compare just features and
// deform key.
static glsl_program_t *r_glslprograms_hash[GLSL_PROGRAM_TYPE_MAXTYPE][GLSL_PROGRAMS_HASH_SIZE];
static int r_numglslprograms;
// Owns the strings and location arrays of the entries. A null pool also means "not initialised":
// registration and shutdown both return early on it.
static mempool_t *r_glslProgramsPool;
// Shared key of the programs without deforms. It does not come from the pool, so
// R_DeleteGLSLProgram compares the pointer before freeing.
static char r_emptyDeformsKey[1] = "";

static char *R_ProgramCopyString( const char *str ) {
	const size_t len = strlen( str ) + 1;
	char *copy = (char *)Mem_Alloc( r_glslProgramsPool, len );
	memcpy( copy, str, len );
	return copy;
}

// The SHARED_ rows use the low bits, which mean the same in each table that includes them. Bits
// from 0x100000000 up are reused per type: that value is APPLY_DUDV for distortion but
// APPLY_DITHER for shadowmap, so a feature word makes sense only together with its type.
#define SHARED_CLIP { 0x1, "#define APPLY_CLIPPING\n", "_clip" }
#define SHARED_GREY { 0x2, "#define APPLY_GRAYSCALE\n", "_grey" }
#define SHARED_FOG { 0x4, "#define APPLY_FOG\n", "_fog" }, { 0x8, "#define APPLY_FOG\n#define APPLY_FOG2\n", "2" }, \
	{ 0x10, "#define APPLY_COLOR_FOG_ALPHA\n", "_afog" }
#define SHARED_OVERBRIGHT { 0x20, "#define APPLY_OVERBRIGHT_SCALING\n", "_os" }
// The row for both bits must come before the rows for one bit. R_ProgramFeatures2Defines takes the
// first match and clears its bits, so with 0x40 first, 0xc0 would yield ENV and VECTOR instead of
// REFLECTION.
#define SHARED_TCGEN { 0xc0, "#define APPLY_TC_GEN_REFLECTION\n", "_tc_refl" }, \
	{ 0x40, "#define APPLY_TC_GEN_ENV\n", "_tc_env" }, { 0x80, "#define APPLY_TC_GEN_VECTOR\n", "_tc_vec" }
#define SHARED_RGB { 0x300, "#define APPLY_RGB_ONE_MINUS_VERTEX\n", "_c1-v" }, \
	{ 0x100, "#define APPLY_RGB_CONST\n", "_cc" }, { 0x200, "#define APPLY_RGB_VERTEX\n", "_cv" }
#define SHARED_ALPHA { 0xc00, "#define APPLY_ALPHA_ONE_MINUS_VERTEX\n", "_a1-v" }, \
	{ 0x800, "#define APPLY_ALPHA_VERTEX\n", "_av" }, { 0x400, "#define APPLY_ALPHA_CONST\n", "_ac" }
// The bone count is stored as a number in steps of 0x1000, so 0x3000 is three bones and must be
// tested before 0x2000 and 0x1000, which are contained in it.
#define SHARED_BONES( one ) { 0x4000, "#define APPLY_BONETRANSFORMS 4\n", "_bones4" }, \
	{ 0x3000, "#define APPLY_BONETRANSFORMS 3\n", "_bones3" }, { 0x2000, "#define APPLY_BONETRANSFORMS 2\n", "_bones2" }, \
	{ 0x1000, one, "_bones1" }
// Two adjacent bits and a third encode the light limit: 0x8000 is 4, 0x10000 is 8, 0x18000 is 16
// and 0x20000 is 32. Largest first again, or 0x18000 would match the 8 row and then the 4 row. The
// #undef lets the row replace a limit defined earlier in the text.
#define SHARED_DLIGHTS { 0x20000, "#undef MAX_DLIGHTS\n#define MAX_DLIGHTS 32\n", "_dl32" }, \
	{ 0x18000, "#undef MAX_DLIGHTS\n#define MAX_DLIGHTS 16\n", "_dl16" }, \
	{ 0x10000, "#undef MAX_DLIGHTS\n#define MAX_DLIGHTS 8\n", "_dl8" }, \
	{ 0x8000, "#undef MAX_DLIGHTS\n#define MAX_DLIGHTS 4\n", "_dl4" }
#define SHARED_DRAWFLAT { 0x40000, "#define APPLY_DRAWFLAT\n", "_flat" }
#define ONE_BONE "#define APPLY_BONETRANSFORMS 1\n"
#define END_ROW { 0, nullptr, nullptr }

// The light style rows also hold a number, 1 to 4 in steps of 0x100000000, and each defines the
// lower styles too: 0x300000000 gives LIGHTSTYLE0 to LIGHTSTYLE2. They stay in descending order
// for the same reason as the shared groups.
static const glsl_feature_t glsl_features_material[] = {
	SHARED_CLIP, SHARED_GREY, SHARED_OVERBRIGHT, SHARED_BONES( ONE_BONE ), SHARED_TCGEN, SHARED_RGB, SHARED_ALPHA,
	SHARED_FOG, SHARED_DLIGHTS, SHARED_DRAWFLAT,
	{ 0x400000000ull, "#define APPLY_LIGHTSTYLE0\n#define APPLY_LIGHTSTYLE1\n#define APPLY_LIGHTSTYLE2\n#define APPLY_LIGHTSTYLE3\n", "_ls3" },
	{ 0x300000000ull, "#define APPLY_LIGHTSTYLE0\n#define APPLY_LIGHTSTYLE1\n#define APPLY_LIGHTSTYLE2\n", "_ls2" },
	{ 0x200000000ull, "#define APPLY_LIGHTSTYLE0\n#define APPLY_LIGHTSTYLE1\n", "_ls1" },
	{ 0x100000000ull, "#define APPLY_LIGHTSTYLE0\n", "_ls0" },
	{ 0x2000000000ull, "#define APPLY_FBLIGHTMAP\n", "_fb" },
	{ 0x1000000000ull, "#define APPLY_DIRECTIONAL_LIGHT\n", "_dirlight" },
	{ 0x800000000ull, "#define APPLY_SPECULAR\n", "_gloss" },
	{ 0x4000000000ull, "#define APPLY_OFFSETMAPPING\n", "_offmap" },
	{ 0x8000000000ull, "#define APPLY_RELIEFMAPPING\n", "_relmap" },
	{ 0x10000000000ull, "#define APPLY_AMBIENT_COMPENSATION\n", "_amb" },
	{ 0x20000000000ull, "#define APPLY_DECAL\n", "_decal" },
	{ 0x40000000000ull, "#define APPLY_DECAL_ADD\n", "_add" },
	{ 0x80000000000ull, "#define APPLY_BASETEX_ALPHA_ONLY\n", "_alpha" },
	{ 0x100000000000ull, "#define APPLY_CELLSHADING\n", "_cell" },
	{ 0x200000000000ull, "#define APPLY_HALFLAMBERT\n", "_lambert" },
	{ 0x800000000000ull, "#define APPLY_ENTITY_DECAL\n", "_decal2" },
	{ 0x1000000000000ull, "#define APPLY_ENTITY_DECAL_ADD\n", "_decal2_add" },
	{ 0x400000000000ull, "#define APPLY_DIRECTIONAL_LIGHT_MIX\n", "_mix" },
	END_ROW
};

static const glsl_feature_t glsl_features_distortion[] = {
	SHARED_CLIP, SHARED_GREY,
	{ 0x100000000ull, "#define APPLY_DUDV\n", "_dudv" },
	{ 0x200000000ull, "#define APPLY_EYEDOT\n", "_eyedot" },
	{ 0x400000000ull, "#define APPLY_DISTORTION_ALPHA\n", "_alpha" },
	{ 0x800000000ull, "#define APPLY_REFLECTION\n", "_refl" },
	{ 0x1000000000ull, "#define APPLY_REFRACTION\n", "_refr" },
	END_ROW
};

static const glsl_feature_t glsl_features_shadowmap[] = {
	SHARED_CLIP,
	{ 0x100000000ull, "#define APPLY_DITHER\n", "_dither" },
	{ 0x200000000ull, "#define APPLY_PCF\n", "_pcf" },
	END_ROW
};

static const glsl_feature_t glsl_features_outline[] = {
	SHARED_CLIP, SHARED_BONES( ONE_BONE ),
	{ 0x100000000ull, "#define APPLY_OUTLINES_CUTOFF\n", "_outcut" },
	END_ROW
};

static const glsl_feature_t glsl_features_standard[] = { SHARED_CLIP, SHARED_GREY, END_ROW };

static const glsl_feature_t glsl_features_dynamiclights[] = { SHARED_CLIP, SHARED_DLIGHTS, END_ROW };

static const glsl_feature_t glsl_features_q3a[] = {
	SHARED_CLIP, SHARED_BONES( ONE_BONE ), SHARED_TCGEN, SHARED_RGB,
	{ 0xc00, "#define APPLY_ALPHA_ONE_MINUS_VERTEX\n", "_a1-v" }, { 0x400, "#define APPLY_ALPHA_CONST\n", "_ac" },
	{ 0x800, "#define APPLY_ALPHA_VERTEX\n", "_av" },
	SHARED_OVERBRIGHT, SHARED_FOG, SHARED_DLIGHTS, SHARED_DRAWFLAT,
	{ 0x100000000ull, "#define APPLY_TC_GEN_FOG\n", "_tc_fog" },
	{ 0x200000000ull, "#define APPLY_COLOR_FOG\n", "_cfog" },
	{ GLSL_Q3A_LIGHTMAPPED, "#define APPLY_LIGHTMAP\n", "_lm" },
	END_ROW
};

static const glsl_feature_t glsl_features_planar_shadow[] = {
	SHARED_CLIP, SHARED_BONES( "#define APPLY_BONETRANSFORMS  1\n" ), END_ROW
};

static const glsl_feature_t glsl_features_cellshade[] = {
	SHARED_CLIP, SHARED_GREY, SHARED_BONES( ONE_BONE ), SHARED_RGB, SHARED_ALPHA, SHARED_FOG,
	{ 0x100000000ull, "#define APPLY_DIFFUSE\n", "_diff" },
	{ 0x200000000ull, "#define APPLY_DECAL\n", "_decal" },
	{ 0x400000000ull, "#define APPLY_DECAL_ADD\n", "_decal" },
	{ 0x800000000ull, "#define APPLY_ENTITY_DECAL\n", "_edecal" },
	{ 0x1000000000ull, "#define APPLY_ENTITY_DECAL\n#define APPLY_ENTITY_DECAL_ADD\n", "_add" },
	{ 0x2000000000ull, "#define APPLY_STRIPES\n", "_stripes" },
	{ 0x4000000000ull, "#define APPLY_STRIPES_ADD\n", "_stripes_add" },
	{ 0x8000000000ull, "#define APPLY_CELL_LIGHT\n", "_light" },
	{ 0x10000000000ull, "#define APPLY_CELL_LIGHT\n#define APPLY_CELL_LIGHT_ADD\n", "_add" },
	END_ROW
};

// What a program type brings along: the base name and source used at init, and the table that
// gives its feature bits their meaning.
struct glsl_program_kind_t {
	const char *name;
	const char *source;
	const glsl_feature_t *features;
};

// Type 0 and numbers out of range give null, which registration treats as a refusal.
static const glsl_program_kind_t *R_ProgramKind( int type ) {
	// Indexed by type number, so the rows must keep the order of the type constants. Being local,
	// the table is filled on the first call, when the source pointers defined elsewhere are read.
	static const glsl_program_kind_t kinds[GLSL_PROGRAM_TYPE_MAXTYPE] = {
		{ nullptr, nullptr, nullptr },
		{ DEFAULT_GLSL_MATERIAL_PROGRAM, r_defaultMaterialProgram, glsl_features_material },
		{ DEFAULT_GLSL_DISTORTION_PROGRAM, r_defaultDistortionGLSLProgram, glsl_features_distortion },
		{ "*r_defaultShadowmapProgram", r_defaultShadowmapGLSLProgram, glsl_features_shadowmap },
		{ "*r_defaultOutlineProgram", r_defaultOutlineGLSLProgram, glsl_features_outline },
		{ DEFAULT_GLSL_TURBULENCE_PROGRAM, r_defaultTurbulenceProgram, glsl_features_standard },
		{ "*r_defaultDynamicLightsProgram", r_defaultDynamicLightsProgram, glsl_features_dynamiclights },
		{ "*r_defaultQ3AShaderProgram", r_defaultQ3AShaderProgram, glsl_features_q3a },
		{ DEFAULT_GLSL_PLANAR_SHADOW_PROGRAM, r_defaultPlanarShadowProgram, glsl_features_planar_shadow },
		{ DEFAULT_GLSL_CELLSHADE_PROGRAM, r_defaultCellshadeProgram, glsl_features_cellshade },
	};
	return type > 0 && type < GLSL_PROGRAM_TYPE_MAXTYPE ? &kinds[type] : nullptr;
}

const glsl_feature_t *R_ProgramFeatureTable( int type ) {
	const glsl_program_kind_t *k = R_ProgramKind( type );
	return k ? k->features : nullptr;
}

// Walks the table once, taking a row when all its bits are still set and then clearing them. With
// the dynamic lights table, 0x18001 takes 0x1, fails 0x20000, takes 0x18000 and stops at zero, so
// the name gains "_clip_dl16". Bits without a row add no text. The returned array is static and is
// overwritten by the next call, so use it before asking again.
const char **R_ProgramFeatures2Defines( const glsl_feature_t *table, uint64_t features, char *name, size_t size ) {
	static const char *defines[256];
	int count = 0;
	// Stopping at 255 rows leaves the last of the 256 slots for the terminating null. A null table
	// simply yields no defines.
	for( const glsl_feature_t *row = table; row && features && row->bits && count < 255; row++ ) {
		if( ( features & row->bits ) != row->bits )
			continue;
		defines[count++] = row->define;
		if( name )
			Q_strncatz( name, row->suffix, size );
		features &= ~row->bits;
	}
	if( !count )
		return nullptr;
	defines[count] = nullptr;
	return defines;
}

// Maps a wave type to the shader function called by the generated deform code. Null marks a type
// that has no such function, and the builder gives up on it.
static const char *R_WaveFuncName( unsigned int type ) {
	switch( type ) {
	case SHADER_FUNC_SIN: return "WAVE_SIN";
	case SHADER_FUNC_TRIANGLE: return "WAVE_TRIANGLE";
	case SHADER_FUNC_SQUARE: return "WAVE_SQUARE";
	case SHADER_FUNC_SAWTOOTH: return "WAVE_SAWTOOTH";
	case SHADER_FUNC_INVERSESAWTOOTH: return "WAVE_INVERSESAWTOOTH";
	default: return nullptr;
	}
}

// Appends within the buffer; false once the text would not fit (the result is then refused).
static bool R_AppendBounded( char *buf, size_t size, const char *format, ... ) {
	const size_t len = strlen( buf );
	va_list args;
	va_start( args, format );
	const int n = vsnprintf( buf + len, size - len, format, args );
	va_end( args );
	// vsnprintf returns the length it wanted without the terminator, so a result equal to the
	// space left already means the text was cut.
	return n >= 0 && (size_t)n < size - len;
}

// Writes GLSL for a DeformVerts function that applies the deforms in array order, each working on
// the position left by the one before. An unknown deform type, an unsupported wave or a full
// buffer makes the whole result null, and the caller then builds the program without deforms. The
// text lives in a static buffer that the next call overwrites.
const char *R_GLSLBuildDeformv( const deformv_t *deforms, int count ) {
	static char program[11366];
	if( !deforms || count <= 0 )
		return nullptr;
	program[0] = 0;
	// The wave functions must come first: the block that follows is compiled only if WAVE_SIN is
	// defined, and only in the vertex shader.
	bool ok = R_AppendBounded( program, sizeof( program ), "%s", r_GLSLWaveFuncs ) &&
		R_AppendBounded( program, sizeof( program ), "%s",
			"#if defined(VERTEX_SHADER) && defined(WAVE_SIN) && !defined(APPLY_DEFORMVERTS)\n\n"
			"vec4 DeformVerts(vec4 inVert, vec3 inNorm, vec2 inST, float time)\n{\nvec4 outVert = inVert;\nfloat t = 0.0;\n\n" );
	for( int i = 0; ok && i < count; i++ ) {
		const deformv_t *d = &deforms[i];
		const float *f = d->func.args;
		const char *fn = R_WaveFuncName( d->func.type );
		switch( d->type ) {
		case DEFORMV_WAVE:
			if( !fn )
				return nullptr;
			// Moves the vertex along its normal, with the third wave argument shifted by position
			// so that neighbours differ. For func args 0, 2, 0, 0.5 and a spread of 0.01 the call
			// reads WAVE_SIN(time,0.000000,2.000000,0.000000+0.010000*(...),0.500000). When the
			// fourth func arg is zero, the spread is written as zero as well.
			ok = R_AppendBounded( program, sizeof( program ),
				"outVert.xyz += %s(time,%f,%f,%f+%f*(outVert.x+outVert.y+outVert.z),%f) * inNorm.xyz;\n", fn, f[0], f[1],
				f[2], f[3] != 0.0f ? d->args[0] : 0.0f, f[3] );
			break;
		case DEFORMV_BULGE:
			// The sine runs along the s texture coordinate and over time. Its lower limit is
			// args[3] - 1, so 0.25 cuts it at -0.75, while 0 leaves the full swing; args[1] then
			// scales the result.
			ok = R_AppendBounded( program, sizeof( program ),
				"t = sin(inST.s * %f + time * %f);\noutVert.xyz += max (-1.0 + %f, t) * %f * inNorm.xyz;\n", d->args[0],
				d->args[2], d->args[3], d->args[1] );
			break;
		case DEFORMV_MOVE:
			if( !fn )
				return nullptr;
			// Unlike the wave case, this shifts the vertices along one fixed vector and does not
			// depend on their position.
			ok = R_AppendBounded( program, sizeof( program ), "outVert.xyz += %s(time,%f,%f,%f,%f) * vec3(%f, %f, %f);\n",
				fn, f[0], f[1], f[2], f[3], d->args[0], d->args[1], d->args[2] );
			break;
		default:
			return nullptr;
		}
	}
	// The closing define tells the program source that the function exists, and it also makes the
	// opening guard skip a second copy of the block.
	ok = ok && R_AppendBounded( program, sizeof( program ), "%s",
		"\nreturn outVert;\n}\n\n#define APPLY_DEFORMVERTS DeformVerts\n#endif\n\n" );
	return ok ? program : nullptr;
}

// Returns a static buffer holding the current bone limit. Programs already compiled keep the limit
// they were built with.
const char *R_GLSLBonesString( void ) {
	static char str[1024];
	Q_snprintfz( str, sizeof( str ), "#define MAX_GLSL_BONES %i\n", glConfig.maxGLSLBones );
	return str;
}

// Compiles one stage from several strings, which GL joins in order. On success the shader is
// attached and the caller owns the handle; on failure it is deleted here and 0 is returned, so the
// caller has nothing to release for that stage.
static GLhandleARB R_CompileGLSLShader( GLhandleARB program, const char *programName, const char *shaderName,
	GLenum kind, const char **strings, int count ) {
	GLhandleARB shader = qglCreateShaderObjectARB( kind );
	if( !shader )
		return 0;
	qglShaderSourceARB( shader, count, strings, nullptr );
	qglCompileShaderARB( shader );
	GLint compiled = 0;
	qglGetObjectParameterivARB( shader, GL_OBJECT_COMPILE_STATUS_ARB, &compiled );
	if( !compiled ) {
		char log[4096];
		log[0] = 0;
		// The log is ended by hand because a driver may write nothing; an empty log is not
		// printed, though the failure is still returned.
		qglGetInfoLogARB( shader, sizeof( log ) - 1, nullptr, log );
		log[sizeof( log ) - 1] = 0;
		if( log[0] )
			Com_Printf( "^3Failed to compile %s shader for program %s:\n%s\n", shaderName, programName, log );
		qglDeleteObjectARB( shader );
		return 0;
	}
	qglAttachObjectARB( program, shader );
	return shader;
}

// Also used on a half-built entry, so each handle and pointer is tested first. It releases the GL
// objects and pool memory and clears the slot, but does not touch r_numglslprograms or the hash
// heads.
static void R_DeleteGLSLProgram( glsl_program_t *p ) {
	if( p->vertexShader ) {
		// GL keeps a deleted shader alive while it is attached to a program, so it is detached
		// first.
		qglDetachObjectARB( p->object, p->vertexShader );
		qglDeleteObjectARB( p->vertexShader );
	}
	if( p->fragmentShader ) {
		qglDetachObjectARB( p->object, p->fragmentShader );
		qglDeleteObjectARB( p->fragmentShader );
	}
	if( p->object )
		qglDeleteObjectARB( p->object );
	if( p->name )
		Mem_Free( p->name );
	if( p->fullName )
		Mem_Free( p->fullName );
	if( p->deformsKey && p->deformsKey != r_emptyDeformsKey )
		Mem_Free( p->deformsKey );
	if( p->dualQuatsLocations )
		Mem_Free( p->dualQuatsLocations );
	// The chain link survives the clearing; otherwise, entries behind this one in its bucket would
	// be cut off.
	glsl_program_t *next = p->hashNext;
	memset( p, 0, sizeof( *p ) );
	p->hashNext = next;
}

// Caches the uniform locations once per program and sets its sampler units. The program must be
// linked and in use, because qglUniform1iARB writes to the current program.
static void R_GetProgramUniformLocations( glsl_program_t *p ) {
	const GLhandleARB o = p->object;
	// Must keep the order of the GLSL_ enum in the header: loc[GLSL_LIGHTDIR] is filled from the
	// name at the same index. A new uniform needs an entry at the same place in both.
	static const char *const names[GLSL_UNIFORM_COUNT] = {
		"EyeOrigin", "LightDir", "LightOrigin", "LightAmbient", "LightDiffuse", "GlossIntensity", "GlossExponent",
		"OffsetMappingScale", "OutlineHeight", "OutlineCutOff", "FrontPlane", "TextureParams", "ProjDistance",
		"TurbAmplitude", "TurbPhase", "EntDist", "EntityColor", "ConstColor", "OverbrightScale", "FogPlane", "EyePlane",
		"EyeFogDist", "ShaderTime", "ReflectionMatrix", "PlaneNormal", "PlaneDist", "WallColor", "FloorColor",
	};
	for( int i = 0; i < GLSL_UNIFORM_COUNT; i++ )
		p->loc[i] = qglGetUniformLocationARB( o, names[i] );
	char name[64];
	for( int i = 0; i < MAX_LIGHTMAPS; i++ ) {
		Q_snprintfz( name, sizeof( name ), "DeluxemapOffset%i", i );
		p->deluxemapOffset[i] = qglGetUniformLocationARB( o, name );
		Q_snprintfz( name, sizeof( name ), "lsColor%i", i );
		p->lsColor[i] = qglGetUniformLocationARB( o, name );
	}
	bool lightsEnd = false;
	for( int i = 0; i < MAX_GLSL_DLIGHTS; i++ ) {
		// After the first incomplete light, the remaining slots get -1 without asking GL. In a
		// program with 8 lights, index 8 fails and slots 8 to 31 become -1. A partly present light
		// counts as absent, so testing the radius alone is enough later.
		if( !lightsEnd ) {
			Q_snprintfz( name, sizeof( name ), "DynamicLights[%i].Radius", i );
			p->dynamicLightsRadius[i] = qglGetUniformLocationARB( o, name );
			Q_snprintfz( name, sizeof( name ), "DynamicLights[%i].Position", i );
			p->dynamicLightsPosition[i] = qglGetUniformLocationARB( o, name );
			Q_snprintfz( name, sizeof( name ), "DynamicLights[%i].Diffuse", i );
			p->dynamicLightsDiffuse[i] = qglGetUniformLocationARB( o, name );
			lightsEnd = p->dynamicLightsRadius[i] < 0 || p->dynamicLightsPosition[i] < 0 || p->dynamicLightsDiffuse[i] < 0;
		}
		if( lightsEnd )
			p->dynamicLightsRadius[i] = p->dynamicLightsPosition[i] = p->dynamicLightsDiffuse[i] = -1;
	}
	// Each bone takes two vec4 elements, so a limit of 50 bones needs 100 locations. If element 0
	// is not active, the pointer stays null and bone updates skip the program.
	if( glConfig.maxGLSLBones > 0 && qglGetUniformLocationARB( o, "DualQuats[0]" ) >= 0 ) {
		const int n = 2 * glConfig.maxGLSLBones;
		p->dualQuatsLocations = (int *)Mem_Alloc( r_glslProgramsPool, n * sizeof( int ) );
		for( int i = 0; i < n; i++ ) {
			Q_snprintfz( name, sizeof( name ), "DualQuats[%i]", i );
			p->dualQuatsLocations[i] = qglGetUniformLocationARB( o, name );
		}
	}
	// Fixed texture units: drawing code must bind each texture to the unit listed here. Several
	// samplers share a unit, such as EntityDecalTexture and LightmapTexture0 on 4, so a program
	// cannot use such a pair for two different textures.
	static const struct { const char *name; int unit; } samplers[] = {
		{ "BaseTexture", 0 }, { "DuDvMapTexture", 0 }, { "ShadowmapTexture", 0 }, { "NormalmapTexture", 1 },
		{ "CellShadeTexture", 1 }, { "GlossTexture", 2 }, { "ReflectionTexture", 2 }, { "DiffuseTexture", 2 },
		{ "DecalTexture", 3 }, { "RefractionTexture", 3 }, { "EntityDecalTexture", 4 }, { "StripesTexture", 5 },
		{ "CellLightTexture", 6 }, { "LightmapTexture0", 4 }, { "LightmapTexture1", 5 }, { "LightmapTexture2", 6 },
		{ "LightmapTexture3", 7 },
	};
	for( const auto &s : samplers ) {
		const int loc = qglGetUniformLocationARB( o, s.name );
		if( loc >= 0 )
			qglUniform1iARB( loc, s.unit );
	}
}

// An empty key leaves the hash to the features alone. The mask works as a modulo only while
// GLSL_PROGRAMS_HASH_SIZE is a power of two.
static unsigned int R_ProgramBucket( uint64_t features, const char *deformsKey ) {
	uint32_t hash = Com_SuperFastHash64BitInt( features );
	if( deformsKey && *deformsKey )
		hash = Com_SuperFastHash( (const uint8_t *)deformsKey, strlen( deformsKey ), hash );
	return hash & ( GLSL_PROGRAMS_HASH_SIZE - 1 );
}

// Finds or builds the program for a type, feature word and deform key, and returns its number or
// 0. Name and source are not part of the comparison, so an existing entry wins even if they
// differ. The source pointer is stored without copying and must outlive the entry, whereas name
// and key are copied. The deform array is needed just during the call.
int R_RegisterGLSLProgram( int type, const char *name, const char *string, const char *deformsKey,
	const deformv_t *deforms, int numDeforms, uint64_t features ) {
	const glsl_program_kind_t *kind = R_ProgramKind( type );
	if( !glConfig.ext.GLSL || !kind || !r_glslProgramsPool )
		return 0;
	// Without usable deforms the key is dropped too, so such a call finds the plain program
	// instead of building a duplicate.
	if( !deforms || numDeforms <= 0 ) {
		deformsKey = "";
		deforms = nullptr;
		numDeforms = 0;
	} else if( !deformsKey ) {
		deformsKey = "";
	}

	const unsigned int bucket = R_ProgramBucket( features, deformsKey );
	for( glsl_program_t *p = r_glslprograms_hash[type][bucket]; p; p = p->hashNext )
		if( p->features == features && !strcmp( p->deformsKey, deformsKey ) )
			return (int)( p - r_glslprograms ) + 1;

	if( r_numglslprograms == MAX_GLSL_PROGRAMS ) {
		Com_Printf( "^3R_RegisterGLSLProgram: GLSL programs limit exceeded\n" );
		return 0;
	}

	// Missing parts come from the first entry of this type without features, which lets callers
	// ask for a variant by type and bits alone. Without such an entry, the material program's name
	// and source are used.
	if( !name || !string ) {
		const glsl_program_t *parent = nullptr;
		for( int i = 0; i < r_numglslprograms; i++ )
			if( r_glslprograms[i].type == type && !r_glslprograms[i].features ) {
				parent = &r_glslprograms[i];
				break;
			}
		if( parent ) {
			if( !name )
				name = parent->name;
			if( !string )
				string = parent->string;
		} else {
			if( !name )
				name = DEFAULT_GLSL_MATERIAL_PROGRAM;
			if( !string )
				string = r_defaultMaterialProgram;
		}
	}

	// The slot is taken before anything is built and is not given back on failure.
	glsl_program_t *program = &r_glslprograms[r_numglslprograms++];
	bool failed = false;
	char fullName[1024];
	Q_strncpyz( fullName, name, sizeof( fullName ) );
	const char **defines = R_ProgramFeatures2Defines( kind->features, features, fullName, sizeof( fullName ) );

	program->object = qglCreateProgramObjectARB();
	if( !program->object ) {
		failed = true;
	} else {
		Com_DPrintf( "Registering GLSL program %s\n", fullName );
		// The define loops stop at 255 strings, after which the deform code, bone limit and source
		// bring the count to at most 258, within the 259 slots.
		const char *strings[MAX_DEFINES_STRINGS + 4];
		int n = 0;
		strings[n++] = "#define VERTEX_SHADER\n";
		for( int i = 0; defines && defines[i] && n < MAX_DEFINES_STRINGS; i++ )
			strings[n++] = defines[i];
		const char *deformv = deforms ? R_GLSLBuildDeformv( deforms, numDeforms ) : nullptr;
		if( deformv )
			strings[n++] = deformv;
		strings[n++] = R_GLSLBonesString();
		strings[n++] = string;
		// Attribute locations take effect at link time, so they are bound before it. Vertex data
		// for bones must be supplied at indices 1 and 7.
		qglBindAttribLocationARB( program->object, 1, "BonesIndices" );
		qglBindAttribLocationARB( program->object, 7, "BonesWeights" );
		program->vertexShader = R_CompileGLSLShader( program->object, fullName, "vertex", GL_VERTEX_SHADER_ARB, strings, n );
		if( !program->vertexShader ) {
			failed = true;
		} else {
			n = 0;
			// The fragment stage gets the same feature defines, so that both stages agree, but
			// neither the deform function nor the bone limit.
			strings[n++] = "#define FRAGMENT_SHADER\n";
			for( int i = 0; defines && defines[i] && n < MAX_DEFINES_STRINGS; i++ )
				strings[n++] = defines[i];
			strings[n++] = string;
			program->fragmentShader = R_CompileGLSLShader( program->object, fullName, "fragment",
				GL_FRAGMENT_SHADER_ARB, strings, n );
			if( !program->fragmentShader )
				failed = true;
		}
		if( !failed ) {
			qglLinkProgramARB( program->object );
			GLint linked = 0;
			qglGetObjectParameterivARB( program->object, GL_OBJECT_LINK_STATUS_ARB, &linked );
			if( !linked ) {
				char log[8192];
				log[0] = 0;
				qglGetInfoLogARB( program->object, sizeof( log ) - 1, nullptr, log );
				log[sizeof( log ) - 1] = 0;
				if( log[0] )
					Com_Printf( "^3Failed to compile link object for program %s:\n%s\n", fullName, log );
				failed = true;
			}
		}
	}
	// A failed build keeps its entry with object 0. Asking again then finds it in the hash and
	// does not compile and print the same errors once more; its number is still returned, and
	// R_GetProgramObject gives 0 for it.
	if( failed )
		R_DeleteGLSLProgram( program );

	program->type = type;
	program->features = features;
	program->name = R_ProgramCopyString( name );
	program->fullName = R_ProgramCopyString( fullName );
	program->string = string;
	program->deformsKey = *deformsKey ? R_ProgramCopyString( deformsKey ) : r_emptyDeformsKey;
	program->hashNext = r_glslprograms_hash[type][bucket];
	r_glslprograms_hash[type][bucket] = program;

	// Bound so that the sampler units can be set, then unbound. Code that registers a program in
	// the middle of drawing must bind its own program again.
	if( program->object ) {
		GL_UseProgram( program->object );
		R_GetProgramUniformLocations( program );
		GL_UseProgram( 0 );
	}
	return (int)( program - r_glslprograms ) + 1;
}

// Gives 0 both for a number out of range and for a program that failed to build.
int R_GetProgramObject( int elem ) {
	if( elem < 1 || elem > r_numglslprograms )
		return 0;
	return (int)r_glslprograms[elem - 1].object;
}

const glsl_program_t *R_GLSLProgramByNumber( int elem ) {
	return elem >= 1 && elem <= r_numglslprograms ? &r_glslprograms[elem - 1] : nullptr;
}

// Compares base names without regard to case. Variants share a base name, so the lowest number
// wins. The scan may stop at the first null name because used slots are contiguous and failed
// entries keep their names.
int R_FindGLSLProgram( const char *name ) {
	for( int i = 0; i < MAX_GLSL_PROGRAMS && r_glslprograms[i].name; i++ )
		if( !strcasecmp( r_glslprograms[i].name, name ) )
			return i + 1;
	return 0;
}

void R_PrecacheGLSLPrograms( void ) {}
void R_StoreGLSLPrecacheList( void ) {}

// Clears the tables even without GLSL support, so lookups find nothing; the pool is then not
// created, and registration returns 0.
void R_InitGLSLPrograms( void ) {
	memset( r_glslprograms, 0, sizeof( r_glslprograms ) );
	memset( r_glslprograms_hash, 0, sizeof( r_glslprograms_hash ) );
	r_numglslprograms = 0;
	if( !glConfig.ext.GLSL )
		return;
	r_glslProgramsPool = Mem_AllocPool( nullptr, "GLSL Programs" );
	// Type 6, dynamic lights, is left out here because the loop below registers it with its four
	// light limits. These entries have no feature bits, so they can serve as parents for later
	// variants.
	for( int type : { 1, 2, 3, 4, 5, 7, 8, 9 } ) {
		const glsl_program_kind_t *k = R_ProgramKind( type );
		R_RegisterGLSLProgram( type, k->name, k->source, nullptr, nullptr, 0, 0 );
	}
	for( uint64_t f : { 0x8000ull, 0x10000ull, 0x18000ull, 0x20000ull } )
		R_RegisterGLSLProgram( GLSL_PROGRAM_TYPE_DYNAMIC_LIGHTS, "*r_defaultDynamicLightsProgram",
			r_defaultDynamicLightsProgram, nullptr, nullptr, 0, f );
	if( glConfig.maxGLSLBones ) {
		if( !R_RegisterGLSLProgram( GLSL_PROGRAM_TYPE_MATERIAL, nullptr, nullptr, nullptr, nullptr, 0, 0x1000 ) )
			glConfig.maxGLSLBones = 0;
	}
	R_PrecacheGLSLPrograms();
}

// Entries are deleted before the pool goes, since their strings and location arrays live in it.
// Program numbers and entry pointers held elsewhere are invalid afterwards.
void R_ShutdownGLSLPrograms( void ) {
	if( !r_glslProgramsPool )
		return;
	if( glConfig.ext.GLSL ) {
		// a deleted program stays alive while in use, and its name may come back for a new one
		GL_UseProgram( 0 );
		R_StoreGLSLPrecacheList();
		for( int i = 0; i < r_numglslprograms; i++ )
			R_DeleteGLSLProgram( &r_glslprograms[i] );
	}
	Mem_FreePool( &r_glslProgramsPool );
	memset( r_glslprograms, 0, sizeof( r_glslprograms ) );
	memset( r_glslprograms_hash, 0, sizeof( r_glslprograms_hash ) );
	r_numglslprograms = 0;
}

// Prints the numbers as callers use them, starting at 1. Programs that failed to build are listed
// and counted too.
void R_ProgramList_f( void ) {
	Com_Printf( "------------------\n" );
	int i = 0;
	for( ; i < MAX_GLSL_PROGRAMS && r_glslprograms[i].name; i++ ) {
		const glsl_program_t *p = &r_glslprograms[i];
		Com_Printf( " %3i %s", i + 1, p->fullName );
		if( p->deformsKey && *p->deformsKey )
			Com_Printf( " dv:%s", p->deformsKey );
		Com_Printf( "\n" );
	}
	Com_Printf( "%i programs total\n", i );
}

void R_ProgramDump_f( void ) {
	// Holds the addresses of the source pointers, so the text is looked up when the command runs.
	static const struct { const char *name; const char *const *source; } dumps[] = {
		{ "defaultMaterialProgram", &r_defaultMaterialProgram },
		{ "defaultDistortionGLSLProgram", &r_defaultDistortionGLSLProgram },
		{ "defaultShadowmapGLSLProgram", &r_defaultShadowmapGLSLProgram },
		{ "defaultOutlineGLSLProgram", &r_defaultOutlineGLSLProgram },
		{ "defaultTurbulenceProgram", &r_defaultTurbulenceProgram },
		{ "defaultDynamicLightsProgram", &r_defaultDynamicLightsProgram },
		{ "defaultQ3AShaderProgram", &r_defaultQ3AShaderProgram },
	};
	for( const auto &d : dumps ) {
		char path[MAX_QPATH];
		Q_snprintfz( path, sizeof( path ), "programs/%s.glsl", d.name );
		int file;
		// A file that cannot be opened is skipped, and the rest are still written.
		if( FS_FOpenFile( path, &file, FS_WRITE ) == -1 )
			continue;
		FS_Print( file, *d.source );
		FS_FCloseFile( file );
	}
}
