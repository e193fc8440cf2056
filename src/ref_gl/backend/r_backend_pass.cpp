// Which passes a mesh buffer draws, how compatible passes share the texture units of one draw
// call, and the fixed-function drawing of a stack.
#include "ref_gl/backend/r_backend.h"

// R_StackShaderPasses hands the passes of one mesh buffer in drawing order to R_AccumulatePass,
// which collects them in r_back.unitPasses until a pass arrives that cannot share the draw.
// R_RenderAccumulatedPasses then picks a GLSL, dynamic light, planar shadow, single or
// multitexture path for the stack. The passes declared here are shared between mesh buffers and
// have to be set up by R_BackendInitPasses first. The stack holds pointers, so a pass must keep
// its contents until it has been drawn.
shaderpass_t r_dlightsPass, r_fogPass, r_drawFlatPass, r_triOutlinesPass;
// One entry more than there can be stacked units: R_ExpandLightmapStyles fills an entry before
// R_AccumulatePass gets to flush, so a full stack still needs its own entries intact.
shaderpass_t r_lightmapPasses[MAX_TEXTURE_UNITS + 1];
float r_lightmapPassesArgs[MAX_TEXTURE_UNITS + 1][3];
shaderpass_t r_GLSLpasses[3];
float r_triOutlinesColor[4];

static shaderfunc_t r_noFunc;
static float r_constWhite[3] = { 1, 1, 1 };

static void R_InitPass( shaderpass_t *pass, unsigned int flags, int rgbgen, int alphagen, int tcgen ) {
	// Zeroing leaves images, program, animation and rgbgen.args empty, so callers set those they
	// need after this call, not before it.
	memset( pass, 0, sizeof( *pass ) );
	pass->flags = flags;
	pass->rgbgen.type = (uint16_t)rgbgen;
	pass->rgbgen.func = &r_noFunc;
	pass->alphagen.type = (uint16_t)alphagen;
	pass->alphagen.func = &r_noFunc;
	pass->tcgen = (uint16_t)tcgen;
}

void R_BackendInitPasses( void ) {
	R_InitPass( &r_dlightsPass, 0x102023, 0, 0, TC_GEN_NONE );

	R_InitPass( &r_fogPass, 0x10080065, RGB_GEN_FOG, ALPHA_GEN_IDENTITY, TC_GEN_FOG );
	if( glConfig.ext.GLSL ) {
		r_fogPass.program = "*r_defaultQ3AShaderProgram";
		r_fogPass.program_type = GLSL_PROGRAM_TYPE_Q3A_SHADER;
	}

	R_InitPass( &r_lightmapPasses[0], 0, 0, 0, TC_GEN_NONE );
	r_lightmapPasses[0].rgbgen.args = r_lightmapPassesArgs[0];
	// The bound is inclusive because the array has MAX_TEXTURE_UNITS + 1 entries. Entry 0 is set
	// up apart, since it is later overwritten with a copy of the shader's own lightmap pass.
	for( int i = 1; i <= MAX_TEXTURE_UNITS; i++ ) {
		R_InitPass( &r_lightmapPasses[i], 0x80a2022, RGB_GEN_IDENTITY, ALPHA_GEN_IDENTITY, TC_GEN_LIGHTMAP );
		r_lightmapPasses[i].rgbgen.args = r_lightmapPassesArgs[i];
	}

	R_InitPass( &r_drawFlatPass, 0x4080031, RGB_GEN_IDENTITY, ALPHA_GEN_IDENTITY, TC_GEN_NORMAL );

	R_InitPass( &r_GLSLpasses[0], 0x82023, 0, 0, TC_GEN_NONE );
	r_GLSLpasses[0].program = "*r_defaultDynamicLightsProgram";
	r_GLSLpasses[0].program_type = GLSL_PROGRAM_TYPE_DYNAMIC_LIGHTS;
	R_InitPass( &r_GLSLpasses[1], 0x4082031, RGB_GEN_IDENTITY, ALPHA_GEN_IDENTITY, TC_GEN_SHADOWMAP );
	r_GLSLpasses[1].program = "*r_defaultShadowmapProgram";
	r_GLSLpasses[1].program_type = GLSL_PROGRAM_TYPE_SHADOWMAP;
	R_InitPass( &r_GLSLpasses[2], 0x4081012, RGB_GEN_OUTLINE, ALPHA_GEN_OUTLINE, TC_GEN_NONE );
	r_GLSLpasses[2].program = "*r_defaultOutlineProgram";
	r_GLSLpasses[2].program_type = GLSL_PROGRAM_TYPE_OUTLINE;
}

// Returns 0 when the masked bits match none of the four modes. R_CanJoin takes that as a pass that
// cannot share a draw.
GLenum R_ShaderpassBlendmode( unsigned int passFlags ) {
	switch( passFlags & SHADERPASS_BLENDMODE ) {
	case SHADERPASS_BLEND_REPLACE: return GL_REPLACE;
	case SHADERPASS_BLEND_MODULATE: return GL_MODULATE;
	case SHADERPASS_BLEND_ADD: return GL_ADD;
	case SHADERPASS_BLEND_DECAL: return GL_DECAL;
	default: return 0;
	}
}

static bool R_GLSLAvailable( void ) {
	return glConfig.ext.GLSL;
}

// Turns entry 0 of r_lightmapPasses into a white, multiplying lightmap pass. Callers copy the
// shader's pass into that entry first, because the flags that survive the mask come from the copy.
void R_SetupLightmapMode( void ) {
	shaderpass_t *p = &r_lightmapPasses[0];
	p->tcgen = TC_GEN_LIGHTMAP;
	p->rgbgen.type = RGB_GEN_CONST;
	VectorCopy( r_constWhite, r_lightmapPassesArgs[0] );
	p->rgbgen.args = r_lightmapPassesArgs[0];
	p->alphagen.type = ALPHA_GEN_IDENTITY;
	// Clears the old blend bits among others, so that the mode set on the next line is not mixed
	// with the one copied from the shader.
	p->flags &= 0xe1dfd900;
	p->flags |= SHADERPASS_BLEND_MODULATE | SHADERPASS_NOCOLORARRAY | SHADERPASS_LIGHTMAP | GLSB_DEPTH_WRITE;
}

// Tells whether pass can go on the texture unit after top, the last pass stacked. Checking against
// that one is enough, since the passes below were checked in turn: after replace and modulate, an
// adding pass is refused and starts a new stack.
static bool R_CanJoin( const shaderpass_t *top, const shaderpass_t *pass ) {
	// R_RenderMeshStacked applies the colour and the render state of unit 0 alone, so a joining
	// pass may bring neither a colour of its own nor, below, an alpha test.
	if( pass->rgbgen.type != RGB_GEN_IDENTITY || pass->alphagen.type != ALPHA_GEN_IDENTITY )
		return false;
	if( pass->flags & GLSB_ALPHAFUNC_MASK )
		return false;
	if( ( pass->flags & GLSB_DEPTH_EQUAL ) != ( top->flags & GLSB_DEPTH_EQUAL ) )
		return false;
	// The alpha test of the first pass rejects the pixel for the whole shared draw. A separate
	// pass without the depth-equal test could still have covered that pixel, so joining would
	// change the picture.
	if( ( top->flags & GLSB_ALPHAFUNC_MASK ) && !( pass->flags & GLSB_DEPTH_EQUAL ) )
		return false;
	const GLenum mode = R_ShaderpassBlendmode( pass->flags );
	if( !mode )
		return false;
	// Replace lets any known mode follow if the card has the extension for it; add and modulate
	// accept modes whose result does not depend on blending with the frame buffer in between.
	switch( R_ShaderpassBlendmode( top->flags ) ) {
	case GL_REPLACE:
		if( mode == GL_ADD )
			return glConfig.ext.texture_env_add;
		if( mode == GL_DECAL )
			return glConfig.ext.texture_env_combine;
		return true;
	case GL_ADD:
		return mode == GL_ADD && glConfig.ext.texture_env_add;
	case GL_MODULATE:
		return mode == GL_MODULATE || mode == GL_REPLACE;
	default:
		return false;
	}
}

// Arrays used in place are drawn pass by pass through GLSL, which computes on the card what the
// fixed-function drawing would compute into the client arrays. A pass of a static vertex buffer
// that needs nothing of that (one colour for all vertices, coordinates from the buffer, no
// vertex fog, deforms, bones or lights mixed in by the program) can still share one draw with
// the passes that may join it, by multitexture from the same buffer: one draw and one pass over
// the pixels instead of one of each per pass.
// The mesh comes from a static vertex buffer as it stands: no bones, vertex fog, deforms or
// views that draw flat or the lightmap alone.
static bool R_BufferDrawnAsItStands( const shader_t *shader ) {
	return r_back.meshVBO && !r_back.bones && !( r_features & MF_BONES ) && !r_back.vertexFog &&
		!shader->numdeforms && !r_backView.drawFlat && !r_backView.lightmapOnly;
}

// A base texture read at the buffer's coordinates.
static bool R_BaseFromBuffer( const shaderpass_t *pass ) {
	return pass->tcgen == TC_GEN_BASE && pass->images[0] && !( pass->images[0]->flags & IT_CUBEMAP );
}

// R_AccumulatePass asks this to decide whether a static mesh pass may wait for partners. If none
// joins, R_RenderAccumulatedPasses still sends the single pass through GLSL.
static bool R_MultitextureFromBuffer( const shaderpass_t *pass ) {
	if( !R_BufferDrawnAsItStands( r_back.currentShader ) || r_back.dlightBits )
		return false;
	if( !( pass->flags & SHADERPASS_NOCOLORARRAY ) || pass->program || pass->anim_fps != 0.0f )
		return false;
	if( pass->tcgen == TC_GEN_BASE )
		return R_BaseFromBuffer( pass );
	return pass->tcgen == TC_GEN_LIGHTMAP && ( pass->flags & SHADERPASS_LIGHTMAP );
}

// Adds a pass to the stack, drawing what is already there when the new one does not fit. With two
// units, a third pass finds passCount at 2, flushes the pair and becomes unit 0 of a new stack. A
// pass that must be drawn alone flushes twice: once for those before it, to keep the order, and
// once for itself.
void R_AccumulatePass( shaderpass_t *pass, int lightmapStyle ) {
	// A shadow map view needs depth, so passes that do not write it are dropped.
	if( ( r_backView.params & PASS_SHADOWMAP ) && !( pass->flags & GLSB_DEPTH_WRITE ) )
		return;
	const bool drawNow = ( pass->flags & ( SHADERPASS_DLIGHT | SHADERPASS_PLANARSHADOW ) ) || pass->program ||
		( ( r_features & MF_STATIC_MESH ) && R_GLSLAvailable() && !R_MultitextureFromBuffer( pass ) );
	const bool stack = r_back.passCount < std::min( glConfig.maxTextureUnits, MAX_TEXTURE_UNITS ) && !drawNow;
	if( stack && !r_back.passCount ) {
		r_back.unitPasses[0] = pass;
		r_back.unitLightmapStyle[0] = lightmapStyle;
		r_back.passCount = 1;
		return;
	}
	// The short circuit matters: with an empty stack, stack is false here, so unitPasses is not
	// read at index -1.
	if( !stack || !R_CanJoin( r_back.unitPasses[r_back.passCount - 1], pass ) )
		R_RenderAccumulatedPasses();
	r_back.unitPasses[r_back.passCount] = pass;
	r_back.unitLightmapStyle[r_back.passCount] = lightmapStyle;
	r_back.passCount++;
	if( drawNow )
		R_RenderAccumulatedPasses();
}

// Pushes the light pass that suits how the surface was drawn. Once GLSL has drawn it, the
// programmed pass replaces the fixed-function one; if the cvar allows no GLSL lights, the function
// leaves without clearing dlightBits.
void R_AccumulateDynamicLightPasses( void ) {
	if( !r_back.dlightBits )
		return;
	shaderpass_t *pass = &r_dlightsPass;
	if( r_back.glslDrawn ) {
		if( !r_lighting_maxglsldlights->integer )
			return;
		pass = &r_GLSLpasses[0];
	}
	R_AccumulatePass( pass, 0 );
	// Cleared after the push, because R_RenderAccumulatedPasses still hands these bits to
	// R_AddDynamicLights.
	r_back.dlightBits = 0;
}

void R_RenderAccumulatedPasses( void ) {
	if( !r_back.passCount )
		return;
	R_CleanUpTextureUnits( r_back.passCount );
	const shaderpass_t *p = r_back.unitPasses[0];
	const int count = r_back.passCount;
	// Emptied before drawing, because the dynamic light branch can push another pass and re-enter
	// this function. With the old count still set, the nested call would draw the same stack
	// again.
	r_back.passCount = 0;
	// Tested first, which also ends the nesting: the pass that replaces a dynamic light pass after
	// GLSL drawing has a program and leaves through here.
	if( p->program ) {
		R_RenderMeshGLSLProgrammed( p->program_type );
	} else if( p->flags & SHADERPASS_DLIGHT ) {
		if( !r_back.glslDrawn )
			R_AddDynamicLights( r_back.dlightBits, ( p->flags & r_back.passMask ) | r_back.stateBits );
		else
			R_AccumulateDynamicLightPasses();
	} else if( ( r_features & MF_STATIC_MESH ) && R_GLSLAvailable() && count == 1 ) {
		R_RenderMeshGLSLProgrammed( GLSL_PROGRAM_TYPE_Q3A_SHADER );
	} else if( p->flags & SHADERPASS_PLANARSHADOW ) {
		R_PlanarShadowPass( ( p->flags & r_back.passMask ) | r_back.stateBits | GLSB_STENCIL_TEST );
	} else if( count == 1 ) {
		R_RenderMeshGeneric();
	} else {
		// The stack is read by the drawing, which runs before another pass is pushed.
		r_back.passCount = count;
		if( glConfig.ext.texture_env_combine )
			R_RenderMeshCombined();
		else
			R_RenderMeshMultitextured();
		r_back.passCount = 0;
	}
}

image_t *R_ShaderpassTex( const shaderpass_t *pass, int unit ) {
	// The frame is the truncated product of time and rate, wrapped to the frame count: at 2.5
	// seconds, 4 frames per second and 8 frames, 10 % 8 gives image 2.
	if( pass->anim_fps != 0.0f && pass->anim_numframes )
		return pass->images[(int)( r_back.shaderTime * pass->anim_fps ) % pass->anim_numframes];
	if( pass->flags & SHADERPASS_LIGHTMAP ) {
		const superlightstyle_t *ls = r_back.lightStyle;
		if( ls ) {
			// The style index stored at push time selects the lightmap, so stacked passes of
			// different styles get their own images. A missing style, image or valid number ends
			// in r_notexture.
			const int num = ls->lightmapNum[std::clamp( r_back.unitLightmapStyle[unit], 0, MAX_LIGHTMAPS - 1 )];
			if( num >= 0 && num < r_backView.numLightmapImages && r_backView.lightmapImages[num] )
				return r_backView.lightmapImages[num];
		}
		return r_notexture;
	}
	if( pass->flags & SHADERPASS_PORTALMAP )
		return r_portaltextures[0] ? r_portaltextures[0] : r_blacktexture;
	return pass->images[0] ? pass->images[0] : r_notexture;
}

// Binds the image on the given unit and loads its texture matrix. A null image means the pass's
// own; a null programFeatures marks fixed-function drawing.
void R_BindShaderpass( const shaderpass_t *pass, image_t *image, int unit, uint64_t *programFeatures ) {
	if( !image )
		image = R_ShaderpassTex( pass, unit );
	GL_Bind( unit, image );
	// Fixed-function texturing depends on these enables, and an enabled 3D target takes precedence
	// over 2D, so one is switched off with the other. Programs sample regardless of them.
	if( !pass->program ) {
		GL_CountState();
		if( !image || image->depth < 2 ) {
			qglEnable( GL_TEXTURE_2D );
			if( glConfig.ext.texture3D )
				qglDisable( GL_TEXTURE_3D );
		} else {
			qglDisable( GL_TEXTURE_2D );
			qglEnable( GL_TEXTURE_3D );
		}
	}
	GL_SetTexCoordArrayMode( image && ( image->flags & IT_CUBEMAP ) ? GL_TEXTURE_CUBE_MAP_ARB : GL_TEXTURE_COORD_ARRAY );

	mat4x4_t m;
	bool identity = R_VertexTCBase( pass, unit, m, programFeatures );
	if( pass->numtcmods ) {
		identity = false;
		R_ApplyTCMods( pass, m );
	}
	if( pass->tcgen == TC_GEN_REFLECTION || pass->tcgen == TC_GEN_CELLSHADE ) {
		// The transpose of a rotation is its inverse, so this takes the view's rotation back out
		// of the coordinates. It is done for fixed-function drawing alone.
		if( !programFeatures ) {
			mat4x4_t t, r;
			Matrix4_Transpose( r_backView.modelviewMatrix, t );
			Matrix4_Multiply( m, t, r );
			Matrix4_Copy( r, m );
		}
		GL_LoadTexMatrix( m );
	} else if( !identity ) {
		GL_LoadTexMatrix( m );
	} else {
		GL_LoadIdentityTexMatrix();
	}
}

void R_RenderMeshGeneric( void ) {
	const shaderpass_t *p = r_back.unitPasses[0];
	R_BindShaderpass( p, nullptr, 0, nullptr );
	R_ModifyColor( p, false, false );
	// GL_REPLACE outputs the texture and ignores the vertex colour; for the other modes the colour
	// multiplies the texture and the blending with the frame buffer is left to the state bits.
	GL_TexEnv( R_ShaderpassBlendmode( p->flags ) == GL_REPLACE ? GL_REPLACE : GL_MODULATE );
	GL_SetState( ( p->flags & r_back.passMask ) | r_back.stateBits );
	GL_UseProgram( 0 );
	R_FlushArrays();
}

// Draws the whole stack at once. Colour and state come from unit 0, and each further unit works on
// the result of the unit before it. R_CanJoin has made sure that the later passes need nothing
// else.
static void R_RenderMeshStacked( bool combine ) {
	const shaderpass_t *p = r_back.unitPasses[0];
	R_BindShaderpass( p, nullptr, 0, nullptr );
	R_ModifyColor( p, false, false );
	GL_TexEnv( GL_MODULATE );
	GL_SetState( ( p->flags & r_back.passMask ) | r_back.stateBits | GLSB_BLEND_TEXENV );
	for( int i = 1; i < r_back.passCount; i++ ) {
		const shaderpass_t *pass = r_back.unitPasses[i];
		R_BindShaderpass( pass, nullptr, i, nullptr );
		const GLenum mode = R_ShaderpassBlendmode( pass->flags );
		if( !combine ) {
			GL_TexEnv( mode );
			continue;
		}
		switch( mode ) {
		// With combine, a replacing pass multiplies the units below it instead of discarding them.
		case GL_REPLACE:
		case GL_MODULATE:
			GL_TexEnv( GL_MODULATE );
			break;
		case GL_ADD:
			GL_TexEnv( GL_ADD );
			break;
		case GL_DECAL:
			GL_TexEnv( GL_COMBINE_ARB );
			// Counts the twelve calls that follow; the number has to change with them.
			GL_CountState( 12 );
			// Interpolation gives source0 * source2 + source1 * (1 - source2), with the texture's
			// alpha as source2. At alpha 0.25 the result is a quarter texture and three quarters
			// previous unit. The alphas are added.
			qglTexEnvi( GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_INTERPOLATE_ARB );
			qglTexEnvi( GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, GL_ADD );
			qglTexEnvi( GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_TEXTURE );
			qglTexEnvi( GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_COLOR );
			qglTexEnvi( GL_TEXTURE_ENV, GL_SOURCE0_ALPHA_ARB, GL_TEXTURE );
			qglTexEnvi( GL_TEXTURE_ENV, GL_OPERAND0_ALPHA_ARB, GL_SRC_ALPHA );
			qglTexEnvi( GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_PREVIOUS_ARB );
			qglTexEnvi( GL_TEXTURE_ENV, GL_OPERAND1_RGB_ARB, GL_SRC_COLOR );
			qglTexEnvi( GL_TEXTURE_ENV, GL_SOURCE1_ALPHA_ARB, GL_PREVIOUS_ARB );
			qglTexEnvi( GL_TEXTURE_ENV, GL_OPERAND1_ALPHA_ARB, GL_SRC_ALPHA );
			qglTexEnvi( GL_TEXTURE_ENV, GL_SOURCE2_RGB_ARB, GL_TEXTURE );
			qglTexEnvi( GL_TEXTURE_ENV, GL_OPERAND2_RGB_ARB, GL_SRC_ALPHA );
			break;
		default:
			break;
		}
	}
	GL_UseProgram( 0 );
	R_FlushArrays();
}

void R_RenderMeshMultitextured( void ) {
	R_RenderMeshStacked( false );
}

void R_RenderMeshCombined( void ) {
	R_RenderMeshStacked( true );
}

// ---- the passes of one mesh buffer ----

static bool R_LightStyleIsWhite( int style ) {
	const float *c = r_lightStyles[style].rgb;
	return c[0] == 1.0f && c[1] == 1.0f && c[2] == 1.0f;
}

// A lightmap pass that multiplies (or stands alone) in white, and a light style of one white
// lightmap without lighting intensity: such a lightmap is drawn as it is, not expanded.
static bool R_LightmapPassPlain( const shaderpass_t *pass ) {
	const unsigned int blend = pass->flags & SHADERPASS_BLENDMODE;
	return ( !( pass->flags & 0xff ) || blend == SHADERPASS_BLEND_MODULATE ) &&
		pass->rgbgen.type == RGB_GEN_IDENTITY && pass->alphagen.type == ALPHA_GEN_IDENTITY;
}

// lightmapStyles[0] must be a real style when this is called, since it is used as an index; both
// callers test it against the end mark 255 first.
static bool R_LightStyleUnexpanded( const superlightstyle_t *ls ) {
	return ls->lightmapStyles[1] == 255 && R_LightStyleIsWhite( ls->lightmapStyles[0] ) &&
		r_backView.lightingIntensity == 0.0f;
}

// Draws a lightmap once per style and again for brightness above 1, as a pass colour is limited to
// 0..1. A style of (2.5, 1, 0.5) becomes layers of (1, 1, 0.5), (1, 0, 0) and (0.5, 0, 0), which
// sum to the original.
static void R_ExpandLightmapStyles( const shaderpass_t *pass, bool lightmapOnly ) {
	const superlightstyle_t *ls = r_back.lightStyle;
	r_lightmapPasses[0] = *pass;
	r_lightmapPasses[0].rgbgen.args = r_lightmapPassesArgs[0];
	int k = 0;
	for( int j = 0; j < MAX_LIGHTMAPS && ls->lightmapStyles[j] != 255; j++ ) {
		vec3_t c, used = { 0, 0, 0 };
		VectorCopy( r_lightStyles[ls->lightmapStyles[j]].rgb, c );
		if( r_backView.lightingIntensity != 0.0f )
			VectorScale( c, r_backView.lightingIntensity, c );
		for( ;; ) {
			// c holds what is still to be drawn and used what the last layer took, so the first
			// round subtracts zero.
			VectorSubtract( c, used, c );
			for( int ch = 0; ch < 3; ch++ )
				used[ch] = std::clamp( c[ch], 0.0f, 1.0f );
			int index = 0;
			// The very first layer is pushed even when black, so the surface still gets its
			// lightmap; later black layers end the style.
			if( k > 0 ) {
				if( used[0] == 0.0f && used[1] == 0.0f && used[2] == 0.0f )
					break;
				// Entry 0 held the shader's own pass for the first layer. When the index wraps
				// round to it, it has to become a follow-up layer like entry 1.
				if( k == 9 )
					r_lightmapPasses[0] = r_lightmapPasses[1];
				index = k % 9;
			}
			shaderpass_t *lp = &r_lightmapPasses[index];
			if( used[0] != 1.0f || used[1] != 1.0f || used[2] != 1.0f ) {
				// A replacing pass would ignore the colour set below, so the first layer is
				// switched to modulate.
				if( k == 0 )
					lp->flags = ( lp->flags & ~SHADERPASS_BLENDMODE ) | SHADERPASS_BLEND_MODULATE;
				lp->rgbgen.type = RGB_GEN_CONST;
				VectorCopy( used, r_lightmapPassesArgs[index] );
				// Set again because an entry copied from another one still points to that one's
				// arguments.
				lp->rgbgen.args = r_lightmapPassesArgs[index];
			} else {
				lp->rgbgen.type = RGB_GEN_IDENTITY;
			}
			lp->flags |= SHADERPASS_NOCOLORARRAY;
			if( k == 0 && lightmapOnly )
				R_SetupLightmapMode();
			R_AccumulatePass( lp, j );
			r_back.lightmapDrawn = 1;
			k++;
		}
	}
}

// The first two passes of the world's common surface: its lightmap and its base texture
// multiplied, in either order, drawn from a static vertex buffer in one GLSL pass instead of by
// multitexture or, under dynamic lights, by two passes. Whatever else would change the picture
// (light styles to expand, fog in the vertex colours, deforms, bones, views of their own, passes
// that blend otherwise) keeps the passes as they were.
static bool R_LightmappedPair( const shader_t *shader, bool drawFlat, bool lightmapOnly, bool *lightmapFirst ) {
	if( !R_GLSLAvailable() || !( r_features & MF_STATIC_MESH ) || !R_BufferDrawnAsItStands( shader ) || drawFlat ||
		lightmapOnly || ( r_backView.params & PASS_SHADOWMAP ) || shader->numpasses < 2 )
		return false;
	const shaderpass_t *p0 = &shader->passes[0], *p1 = &shader->passes[1];
	const unsigned int excluded = SHADERPASS_DETAIL | SHADERPASS_DLIGHT | SHADERPASS_PORTALMAP |
		SHADERPASS_PLANARSHADOW | SHADERPASS_GRAYSCALE | GLSB_ALPHAFUNC_MASK;
	for( const shaderpass_t *p : { p0, p1 } )
		if( p->program || ( p->flags & excluded ) || p->anim_fps != 0.0f )
			return false;
	// Exactly one of the two has to be a lightmap.
	if( ( p0->flags & SHADERPASS_LIGHTMAP ) == ( p1->flags & SHADERPASS_LIGHTMAP ) )
		return false;
	*lightmapFirst = ( p0->flags & SHADERPASS_LIGHTMAP ) != 0;
	const shaderpass_t *lightmap = *lightmapFirst ? p0 : p1, *base = *lightmapFirst ? p1 : p0;

	// the lightmap as it is drawn unexpanded: one white style, no lighting intensity
	const superlightstyle_t *ls = r_back.lightStyle;
	if( !ls || ls->lightmapNum[0] < 0 || ls->lightmapStyles[0] == 255 || !R_LightStyleUnexpanded( ls ) ||
		lightmap->tcgen != TC_GEN_LIGHTMAP || !R_LightmapPassPlain( lightmap ) )
		return false;
	if( !R_BaseFromBuffer( base ) )
		return false;

	// the second pass multiplies the first, as the multitexture drawing would
	if( !R_CanJoin( p0, p1 ) )
		return false;
	// R_CanJoin also lets add and decal follow a replacing pass, which the combined program
	// drawing must not take for a multiplication.
	const GLenum mode = R_ShaderpassBlendmode( p1->flags );
	if( mode != GL_MODULATE && mode != GL_REPLACE )
		return false;
	// the first pass's colour: one for all vertices, or the vertex colours; under dynamic lights a
	// base that comes first is white, so that the lights fall on the lightmap alone
	const bool vertexColours = ( p0->rgbgen.type == RGB_GEN_VERTEX || p0->rgbgen.type == RGB_GEN_EXACT_VERTEX ) &&
		( p0->alphagen.type == ALPHA_GEN_IDENTITY || p0->alphagen.type == ALPHA_GEN_VERTEX );
	if( !( p0->flags & SHADERPASS_NOCOLORARRAY ) && !vertexColours )
		return false;
	if( r_back.dlightBits && !*lightmapFirst &&
		( p0->rgbgen.type != RGB_GEN_IDENTITY || p0->alphagen.type != ALPHA_GEN_IDENTITY ) )
		return false;
	return true;
}

// Pushes the shader's passes, then flat colour, dynamic lights, shadows, outline and fog, in that
// order. The last ones may still be waiting in the stack on return, so R_RenderAccumulatedPasses
// has to run before the mesh or the shared passes change.
void R_StackShaderPasses( bool drawFlat, bool lightmapOnly, shaderpass_t *outlinePass ) {
	const shader_t *shader = r_back.currentShader;
	int i = 0;
	bool lightmapFirst;
	if( R_LightmappedPair( shader, drawFlat, lightmapOnly, &lightmapFirst ) ) {
		// Whatever was stacked earlier has to reach the screen before the pair.
		R_RenderAccumulatedPasses();
		R_CleanUpTextureUnits( 1 );
		const shaderpass_t *lightmap = &shader->passes[lightmapFirst ? 0 : 1];
		R_RenderMeshGLSLLightmapped( &shader->passes[lightmapFirst ? 1 : 0], lightmap, lightmapFirst );
		r_back.lightmapDrawn = 1;
		// Makes R_AccumulateDynamicLightPasses choose the programmed light pass and keeps the flat
		// pass below from being added.
		r_back.glslDrawn = 1;
		i = 2;
	}
	for( ; i < shader->numpasses; i++ ) {
		shaderpass_t *pass = &shader->passes[i];
		if( pass->program ) {
			R_AccumulatePass( pass, 0 );
			continue;
		}
		if( pass->flags & SHADERPASS_LIGHTMAP ) {
			const superlightstyle_t *ls = r_back.lightStyle;
			if( !ls || ls->lightmapNum[0] < 0 || ls->lightmapStyles[0] == 255 )
				continue;
			if( R_LightmapPassPlain( pass ) ) {
				if( R_LightStyleUnexpanded( ls ) && !lightmapOnly ) {
					R_AccumulatePass( pass, 0 );
					r_back.lightmapDrawn = 1;
				} else {
					R_ExpandLightmapStyles( pass, lightmapOnly );
				}
			} else {
				if( lightmapOnly ) {
					// Works on a copy, so the shader's own pass stays as it was for the normal
					// views.
					r_lightmapPasses[0] = *pass;
					R_SetupLightmapMode();
					R_AccumulatePass( &r_lightmapPasses[0], 0 );
				} else {
					R_AccumulatePass( pass, 0 );
				}
				r_back.lightmapDrawn = 1;
			}
			continue;
		}
		if( ( lightmapOnly && ( shader->flags & SHADER_LIGHTMAP ) ) ||
			( ( pass->flags & SHADERPASS_DETAIL ) && !r_detailtextures->integer ) ||
			( ( pass->flags & SHADERPASS_DLIGHT ) && !r_back.dlightBits ) )
			continue;
		R_AccumulatePass( pass, 0 );
	}

	if( drawFlat && r_back.lightmapDrawn && !r_back.glslDrawn ) {
		r_drawFlatPass.images[0] = r_drawflattexture;
		R_AccumulatePass( &r_drawFlatPass, 0 );
	}
	if( r_back.dlightBits && r_back.dlightPassesAllowed &&
		!( r_backView.lightmapOnly && ( shader->flags & SHADER_LIGHTMAP ) ) )
		R_AccumulateDynamicLightPasses();
	if( r_back.shadowBits && shader->sort >= SHADER_SORT_OPAQUE && shader->sort <= SHADER_SORT_SEETHROUGH )
		R_AccumulatePass( &r_GLSLpasses[1], 0 );
	if( outlinePass )
		R_AccumulatePass( outlinePass, 0 );
	if( r_back.passFog && r_back.passFog->shader ) {
		r_fogPass.images[0] = r_fogtexture;
		// The depth-equal test keeps fog to the pixels the surface has drawn. Without passes there
		// is no such depth to match, and fog_dist and sky shaders do without the test too. Both
		// branches set the flag because r_fogPass keeps it from the previous mesh.
		if( !shader->numpasses || shader->fog_dist || ( shader->flags & SHADER_SKY ) )
			r_fogPass.flags &= ~GLSB_DEPTH_EQUAL;
		else
			r_fogPass.flags |= GLSB_DEPTH_EQUAL;
		R_AccumulatePass( &r_fogPass, 0 );
	}
}
