// Uniforms of a GLSL program: each update writes only what the program has (location not -1).
#include <cmath>

#include "ref_gl/backend/r_program.h"

// Writes per-draw values into a program's uniforms through the locations cached at registration.
// The public updates take a program number, resolve it here, and do nothing when it is out of
// range or the build failed and left object at 0. The small helpers then skip locations below 0
// and count each write in r_glcounters. GL writes uniforms to the program in use and nothing here
// binds one, so the program with that number must be bound first.
static const glsl_program_t *R_UniformProgram( int elem ) {
	const glsl_program_t *p = R_GLSLProgramByNumber( elem );
	return p && p->object ? p : nullptr;
}

static void R_Uniform1f( int loc, float v ) {
	if( loc >= 0 ) {
		r_glcounters.uniforms++;
		qglUniform1fARB( loc, v );
	}
}

// A null vector is skipped like an absent uniform, which leaves the previous value in the program.
// Just three floats are read, so vec4 colours lose their fourth.
static void R_Uniform3fv( int loc, const float *v ) {
	if( loc >= 0 && v ) {
		r_glcounters.uniforms++;
		qglUniform3fARB( loc, v[0], v[1], v[2] );
	}
}

static void R_Uniform4f( int loc, float a, float b, float c, float d ) {
	if( loc >= 0 ) {
		r_glcounters.uniforms++;
		qglUniform4fARB( loc, a, b, c, d );
	}
}

// Maps bytes to the range 0 to 1, so 255 becomes 1.0 and 51 becomes 0.2. A null colour leaves the
// uniform as it was.
static void R_UniformColor( int loc, const uint8_t *c ) {
	if( c )
		R_Uniform4f( loc, c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f );
}

// Two bits give 1 / 4 = 0.25. The clamp keeps the shift defined: a negative count gives 1.0.
static float R_OverbrightScale( int overbrightBits ) {
	return 1.0f / (float)( 1u << std::clamp( overbrightBits, 0, 31 ) );
}

// One argument can feed several uniforms: param1 goes to OutlineHeight, ProjDistance and
// TurbAmplitude, param2 to OffsetMappingScale and TurbPhase. Its meaning therefore depends on
// which of them the program has.
void R_UpdateProgramUniforms( int elem, const vec3_t eyeOrigin, const vec3_t lightOrigin, const vec3_t lightDir,
	const vec4_t ambient, const vec4_t diffuse, const superlightstyle_t *superLightStyle, bool frontPlane,
	int texWidth, int texHeight, float param1, float param2, float glossExponent, const uint8_t *constColor,
	int overbrightBits, float shaderTime, const uint8_t *entityColor ) {
	const glsl_program_t *p = R_UniformProgram( elem );
	if( !p )
		return;
	const int *l = p->loc;
	R_Uniform3fv( l[GLSL_EYEORIGIN], eyeOrigin );
	R_Uniform3fv( l[GLSL_LIGHTORIGIN], lightOrigin );
	R_Uniform3fv( l[GLSL_LIGHTDIR], lightDir );
	R_Uniform3fv( l[GLSL_LIGHTAMBIENT], ambient );
	R_Uniform3fv( l[GLSL_LIGHTDIFFUSE], diffuse );

	// The overbright shift is clamped before it is used as one.
	const int shift = std::clamp( r_overbrightbits->integer, 0, 31 );
	// With a shift of 1, s is 2: the gloss intensity is halved and the exponent drops by ln 2,
	// about 0.693.
	const float s = (float)( 1u << shift );
	R_Uniform1f( l[GLSL_GLOSSINTENSITY], r_lighting_glossintensity->value / s );
	// glossExponent - ln s is ln(exp(glossExponent) / s) without the overflow of exp above ~88.
	R_Uniform1f( l[GLSL_GLOSSEXPONENT], s == 1.0f ? glossExponent : glossExponent - std::log( s ) );
	R_Uniform1f( l[GLSL_OFFSETMAPPINGSCALE], param2 );
	R_Uniform1f( l[GLSL_OUTLINEHEIGHT], param1 );
	R_Uniform1f( l[GLSL_OUTLINECUTOFF], std::max( 0.0f, r_outlines_cutoff->value ) );
	R_Uniform1f( l[GLSL_FRONTPLANE], frontPlane ? 1.0f : -1.0f );
	// Size and its reciprocal: 256 x 128 gives 256, 128, 0.00390625, 0.0078125. A zero size gets 1
	// as its reciprocal to avoid dividing by zero.
	R_Uniform4f( l[GLSL_TEXTUREPARAMS], (float)texWidth, (float)texHeight, texWidth ? 1.0f / texWidth : 1.0f,
		texHeight ? 1.0f / texHeight : 1.0f );
	R_Uniform1f( l[GLSL_PROJDISTANCE], param1 );
	R_Uniform1f( l[GLSL_TURBAMPLITUDE], param1 );
	R_Uniform1f( l[GLSL_TURBPHASE], param2 );

	if( superLightStyle ) {
		int i = 0;
		// Style 255 ends the list, so i stops at the number of styles in use.
		for( ; i < MAX_LIGHTMAPS && superLightStyle->lightmapStyles[i] != 255; i++ ) {
			vec3_t c;
			VectorCopy( r_lightStyles[superLightStyle->lightmapStyles[i]].rgb, c );
			// An intensity of 0 means no scaling here, not black.
			if( r_backView.lightingIntensity != 0.0f )
				VectorScale( c, r_backView.lightingIntensity, c );
			// the deluxe map lies beside its lightmap in the same atlas, one rectangle's s further
			R_Uniform1f( p->deluxemapOffset[i], superLightStyle->stOffset[i][0] );
			R_Uniform3fv( p->lsColor[i], c );
		}
		static const vec3_t dark = { 0, 0, 0 };
		// Uniforms keep their values between draws, so unused styles are set to black, or they
		// would still show the colours of an earlier surface.
		for( ; i < MAX_LIGHTMAPS; i++ )
			R_Uniform3fv( p->lsColor[i], dark );
	}

	R_UniformColor( l[GLSL_ENTITYCOLOR], entityColor );
	R_UniformColor( l[GLSL_CONSTCOLOR], constColor );
	R_Uniform1f( l[GLSL_OVERBRIGHTSCALE], R_OverbrightScale( overbrightBits ) );
	R_Uniform1f( l[GLSL_SHADERTIME], shaderTime );
}

// Fog colour, range and mode are GL context state rather than uniforms, so they are set even if
// the program has none of the fog uniforms, and they stay in force for later draws. The colour and
// both planes are read without a null test.
void R_UpdateProgramFogParams( int elem, const uint8_t *fogColor, float fogStart, float fogEnd, const vec4_t fogPlane,
	const vec4_t eyePlane, float eyeFogDist ) {
	const glsl_program_t *p = R_UniformProgram( elem );
	if( !p )
		return;
	const GLfloat colour[4] = { fogColor[0] / 255.0f, fogColor[1] / 255.0f, fogColor[2] / 255.0f, 1.0f };
	GL_CountState( 4 );
	qglFogfv( GL_FOG_COLOR, colour );
	const GLfloat start = fogStart, end = fogEnd;
	qglFogfv( GL_FOG_START, &start );
	qglFogfv( GL_FOG_END, &end );
	qglFogi( GL_FOG_MODE, GL_LINEAR );
	R_Uniform4f( p->loc[GLSL_FOGPLANE], fogPlane[0], fogPlane[1], fogPlane[2], fogPlane[3] );
	R_Uniform4f( p->loc[GLSL_EYEPLANE], eyePlane[0], eyePlane[1], eyePlane[2], eyePlane[3] );
	R_Uniform1f( p->loc[GLSL_EYEFOGDIST], eyeFogDist );
}

// Packs the selected lights into consecutive shader slots: bits 0x5 put lights 0 and 2 into slots
// 0 and 1. Lights of zero intensity take no slot. When the program runs out of slots, the
// remaining lights are dropped, so lower indices win.
int R_UpdateProgramLightsParams( int elem, const vec3_t entOrigin, const mat3_t entAxis, unsigned int dlightbits ) {
	const glsl_program_t *p = R_UniformProgram( elem );
	if( !p )
		return 0;
	int n = 0;
	// An entity without rotation skips the matrix product.
	const bool rotated = !Matrix_Compare( entAxis, axis_identity );
	const int count = std::min( r_numDlights, MAX_DLIGHTS );
	for( int i = 0; i < count && dlightbits; i++ ) {
		const dlight_t *light = &r_dlights[i];
		if( !( dlightbits & ( 1u << i ) ) || light->intensity == 0 )
			continue;
		if( n >= MAX_GLSL_DLIGHTS || p->dynamicLightsRadius[n] < 0 )
			break;
		vec3_t rel, pos, diffuse;
		// Light positions are given in the entity's space: first relative to its origin, then
		// turned by its axes. The other order would rotate about the world origin.
		VectorSubtract( light->origin, entOrigin, rel );
		if( rotated )
			Matrix_TransformVector( entAxis, rel, pos );
		else
			VectorCopy( rel, pos );
		VectorScale( light->color, mapConfig.mapLightColorScale, diffuse );
		R_Uniform1f( p->dynamicLightsRadius[n], light->intensity );
		R_Uniform3fv( p->dynamicLightsPosition[n], pos );
		R_Uniform3fv( p->dynamicLightsDiffuse[n], diffuse );
		n++;
	}
	// the slots left over are dark
	for( ; n < MAX_GLSL_DLIGHTS && p->dynamicLightsRadius[n] >= 0; n++ ) {
		static const vec3_t dark = { 0, 0, 0 };
		// The zero colour is what turns the slot off; the radius is set to 1 rather than 0, and
		// the position keeps its old value.
		R_Uniform1f( p->dynamicLightsRadius[n], 1.0f );
		R_Uniform3fv( p->dynamicLightsDiffuse[n], dark );
	}
	return 0;
}

void R_UpdateProgramQ3AParams( int elem, float shaderTime, const vec3_t eyeOrigin, const vec3_t entDist,
	const uint8_t *constColor, int overbrightBits ) {
	const glsl_program_t *p = R_UniformProgram( elem );
	if( !p )
		return;
	R_Uniform3fv( p->loc[GLSL_EYEORIGIN], eyeOrigin );
	R_Uniform3fv( p->loc[GLSL_ENTDIST], entDist );
	R_UniformColor( p->loc[GLSL_CONSTCOLOR], constColor );
	R_Uniform1f( p->loc[GLSL_OVERBRIGHTSCALE], R_OverbrightScale( overbrightBits ) );
	R_Uniform1f( p->loc[GLSL_SHADERTIME], shaderTime );
}

// Adds the entity colour and reflection matrix to the Q3A set. The matrix goes to GL without
// transposing, so it must be in column-major order.
void R_UpdateProgramCellshadeParams( int elem, float shaderTime, const vec3_t eyeOrigin, const vec3_t entDist,
	const uint8_t *constColor, int overbrightBits, const uint8_t *entityColor, const mat4x4_t reflectionMatrix ) {
	const glsl_program_t *p = R_UniformProgram( elem );
	if( !p )
		return;
	R_UpdateProgramQ3AParams( elem, shaderTime, eyeOrigin, entDist, constColor, overbrightBits );
	R_UniformColor( p->loc[GLSL_ENTITYCOLOR], entityColor );
	if( p->loc[GLSL_REFLECTIONMATRIX] >= 0 ) {
		r_glcounters.uniforms++;
		qglUniformMatrix4fvARB( p->loc[GLSL_REFLECTIONMATRIX], 1, GL_FALSE, reflectionMatrix );
	}
}

void R_UpdateProgramPlanarShadowParams( int elem, float shaderTime, const vec3_t planeNormal, float planeDist,
	const vec3_t lightDir ) {
	const glsl_program_t *p = R_UniformProgram( elem );
	if( !p )
		return;
	R_Uniform3fv( p->loc[GLSL_PLANENORMAL], planeNormal );
	R_Uniform1f( p->loc[GLSL_PLANEDIST], planeDist );
	R_Uniform3fv( p->loc[GLSL_LIGHTDIR], lightDir );
	R_Uniform1f( p->loc[GLSL_SHADERTIME], shaderTime );
}

// Bone j fills elements 2j and 2j + 1: bone 3 reads floats 24 to 31 and writes DualQuats[6] and
// [7]. More bones than the limit refuses the whole upload, since the location array has just two
// entries per allowed bone.
void R_UpdateProgramBonesParams( int elem, int numBones, const float *dualQuats ) {
	const glsl_program_t *p = R_UniformProgram( elem );
	if( !p || !p->dualQuatsLocations || numBones > glConfig.maxGLSLBones )
		return;
	for( int j = 0; j < numBones; j++ ) {
		const float *dq = dualQuats + j * 8;
		R_Uniform4f( p->dualQuatsLocations[2 * j], dq[0], dq[1], dq[2], dq[3] );
		R_Uniform4f( p->dualQuatsLocations[2 * j + 1], dq[4], dq[5], dq[6], dq[7] );
	}
}

// These colours are floats passed on as they are, without the division by 255 that byte colours
// get.
void R_UpdateDrawFlatParams( int elem, const vec3_t wallColor, const vec3_t floorColor ) {
	const glsl_program_t *p = R_UniformProgram( elem );
	if( !p )
		return;
	R_Uniform3fv( p->loc[GLSL_WALLCOLOR], wallColor );
	R_Uniform3fv( p->loc[GLSL_FLOORCOLOR], floorColor );
}
