// Passes drawn with GLSL programs: each program type turns the pass, the mesh buffer and the view
// into a feature word, binds its images, finds the program variant, fills uniforms and draws once.
#include "ref_gl/backend/r_program.h"
#include "ref_gl/world/r_sky.h"

// Draws a mesh with the GLSL program that fits its pass. R_RenderMeshGLSLProgrammed starts a
// feature word from the bone weights and hands it to one function per program type, which adds
// bits for fog, lights, colours and images while it binds textures and sets state. The finished
// word selects the program variant, so all bits must be in before R_PassProgram is called;
// uniforms follow, and then the draw. Pass, mesh, view and entity come from the shared back-end
// state, and some functions change the pass for a moment and must put it back.
// R_RenderMeshGLSLLightmapped is a separate entry that joins two passes in one draw.
uint64_t R_BonesTransformsToProgramFeatures( void ) {
	const backend_entity_t *e = r_backView.currentEntity;
	const mesh_vbo_t *vbo = r_back.meshVBO;
	if( !e || !e->skeletalModel || !vbo || !vbo->bonesIndicesOffset || !vbo->bonesWeightsOffset || !r_back.bones )
		return 0;
	// The clamp keeps the count inside the 0x7000 bits that other functions test for skinning: 2
	// weights give 0x2000, and 6 are cut to 4 and give 0x4000.
	const int weights = std::clamp( ( (const backend_bones_t *)r_back.bones )->maxWeights, 1, 4 );
	return (uint64_t)weights * 0x1000;
}

// Returns one colour choice and one alpha choice joined together. Vertex colour with overbright
// and vertex alpha gives 0x200 | 0x20 | 0x800 = 0xa20. Exact vertex colours do not get the
// overbright bit, and unlisted generators count as constant.
unsigned int R_RGBAlphaGenToProgramFeatures( int rgbgen, int alphagen ) {
	unsigned int bits;
	switch( rgbgen ) {
	case RGB_GEN_EXACT_VERTEX: bits = 0x200; break;
	case RGB_GEN_VERTEX: bits = 0x200 | ( r_back.overbrightShift ? 0x20 : 0 ); break;
	case RGB_GEN_ONE_MINUS_VERTEX: bits = 0x300 | ( r_back.overbrightShift ? 0x20 : 0 ); break;
	default: bits = 0x100; break;
	}
	switch( alphagen ) {
	case ALPHA_GEN_ONE_MINUS_VERTEX: return bits | 0xc00;
	case ALPHA_GEN_VERTEX: return bits | 0x800;
	default: return bits | 0x400;
	}
}

uint64_t R_DlightbitsToProgramFeatures( void ) {
	if( !r_back.dlightBits )
		return 0;
	int n = Q_bitcount( r_back.dlightBits );
	// A cap of 0 means no limit. The count is then rounded up to a step of 4, 8, 16 or more, so
	// few program variants are needed: 10 lights under a cap of 6 use the step for 8.
	const int cap = r_lighting_maxglsldlights->integer;
	if( cap && cap < n )
		n = cap;
	if( n <= 4 )
		return 0x8000;
	if( n <= 8 )
		return 0x10000;
	if( n <= 16 )
		return 0x18000;
	return 0x20000;
}

// passMask filters what the pass itself may ask for, while the shared state bits are added
// whatever the pass says.
static glstatebits_t R_GLSLState( const shaderpass_t *p ) {
	return ( p->flags & r_back.passMask ) | r_back.stateBits | GLSB_BLEND_TEXENV;
}

// Callers that pass grey as false leave the greyscale bit out even when the pass asks for it.
static uint64_t R_ClipGrey( const shaderpass_t *p, bool grey ) {
	uint64_t f = ( r_backView.params & PASS_CLIPPLANE ) ? 0x1 : 0;
	if( grey && ( p->flags & SHADERPASS_GRAYSCALE ) )
		f |= 0x2;
	return f;
}

// Marks one colour per vertex as present unless the pass is flagged as having no colour array. The
// callers run it after R_ModifyColor.
static void R_KeepColorArray( const shaderpass_t *p ) {
	if( !( p->flags & SHADERPASS_NOCOLORARRAY ) )
		r_backacc.colorCount = r_backacc.vertCount;
}

// With deforms, the shader's name and deform list are part of the request, so the variant belongs
// to that shader; otherwise one variant serves all shaders with equal features. A result of 0
// means there is no program.
static int R_PassProgram( int type, const char *name, const shaderpass_t *p, bool withDeforms, uint64_t f ) {
	const shader_t *s = r_back.currentShader;
	if( withDeforms && s->numdeforms )
		return R_RegisterGLSLProgram( type, name, nullptr, s->name, s->deforms, s->numdeforms, f );
	return R_RegisterGLSLProgram( type, name, nullptr, nullptr, nullptr, 0, f );
}

// Sends the fog and view planes in entity space, next to the viewer's own distance in world space.
// Call it only when feature bit 0x4 is set, since that bit is given only to a fog with a shader.
static void R_FogUniforms( int program, const fog_t *fog ) {
	vec3_t N, W;
	float d, w;
	R_TransformFogPlanes( fog, N, &d, W, &w );
	const vec4_t fogPlane = { N[0], N[1], N[2], d };
	const vec4_t eyePlane = { W[0], W[1], W[2], w };
	R_UpdateProgramFogParams( program, fog->shader->fog_color, fog->shader->fog_clearDist, fog->shader->fog_dist,
		fogPlane, eyePlane, R_ViewFogPlaneDistance( fog ) );
}

static void R_BonesUniforms( int program, uint64_t f ) {
	// Tests the same bits that the bone features set, so a variant without skinning gets no bone
	// data.
	if( ( f & 0x7000 ) && r_back.bones ) {
		const backend_bones_t *b = (const backend_bones_t *)r_back.bones;
		R_UpdateProgramBonesParams( program, b->numBones, b->dualQuats );
	}
}

static void R_LightsUniforms( int program ) {
	const backend_entity_t *e = r_backView.currentEntity;
	static const mat3_t identity = { 1, 0, 0, 0, 1, 0, 0, 0, 1 };
	R_UpdateProgramLightsParams( program, e ? e->origin : vec3_origin, e ? e->axis : identity, r_back.dlightBits );
	// The lights are part of this draw, so separate light passes are switched off to avoid adding
	// them again.
	r_back.dlightPassesAllowed = 0;
}

// Gives the viewer's position as seen from the entity: the origin is subtracted and the axes
// applied. For the world or no entity it is simply the view origin.
static void R_EntityDistance( vec3_t entDist ) {
	const backend_entity_t *e = r_backView.currentEntity;
	VectorCopy( r_backView.viewOrigin, entDist );
	if( e && !e->world ) {
		vec3_t v;
		VectorSubtract( r_backView.viewOrigin, e->origin, v );
		Matrix_TransformVector( e->axis, v, entDist );
	}
}

// Makes the program current for the draw; false (nothing drawn) without an object.
static bool R_UseProgram( int program ) {
	// Program number 0 is not looked up. Callers return on false before setting uniforms, though
	// textures and state may already have been changed by then.
	const int object = program ? R_GetProgramObject( program ) : 0;
	if( !object )
		return false;
	GL_UseProgram( (GLuint)object );
	return true;
}

// The program stays in use after the draw: the next pass of the same kind is likely to use it
// again, and drawing without a program asks for none itself.
static void R_DrawWithProgram( void ) {
	R_FlushArrays();
}

// Adds the fog bit, a second bit when the viewer is outside this fog, and on request a third for
// alpha-blended passes. Without a fog shader the word stays unchanged.
static void R_FogFeatures( const fog_t *fog, const shaderpass_t *p, uint64_t *f, bool colourFog ) {
	if( !fog || !fog->shader )
		return;
	*f |= 0x4;
	if( fog != r_backView.fogInView )
		*f |= 0x8;
	if( colourFog && GL_IsAlphaBlending( p->flags & GLSB_SRCBLEND_MASK, p->flags & GLSB_DSTBLEND_MASK ) )
		*f |= 0x10;
}

// Draws a surface with normal map and optional gloss and decals, lit either by one direction or by
// lightmaps. The order is fixed: lighting kind, base on unit 0, further images, light data, then
// the program. tcgen and rgbgen of the pass are altered on the way, so each way out after that
// must restore them first.
static void R_RenderMeshGLSL_Material( uint64_t f ) {
	shaderpass_t *p = r_back.unitPasses[0];
	const shader_t *s = r_back.currentShader;
	const fog_t *fog = r_back.vertexFog;
	image_t *base = p->images[0], *normalmap = p->images[1] ? p->images[1] : r_blankbumptexture;
	image_t *glossmap = p->images[2], *decal = p->images[3], *entityDecal = p->images[4];
	const int tcgen = p->tcgen;
	const uint16_t rgbgen = p->rgbgen.type;
	const meshbuffer_t *mb = r_back.meshBuffer;
	const backend_entity_t *e = r_backView.currentEntity;

	// Height data needs a fourth channel in the normal map; with three the offset is 0 and the
	// parallax bits further down stay off.
	float offset = normalmap && normalmap->samples == 4 ? r_offsetmapping_scale->value * s->offsetmappingScale : 0.0f;
	const float gloss = s->glossExponent != 0.0f ? s->glossExponent : r_lighting_glossexponent->value;

	f |= R_ClipGrey( p, true );
	R_FogFeatures( fog, p, &f, true );

	// A mesh without a positive infokey has no lightmapped surface behind it and takes one light
	// direction. The bits of r_offsetmapping switch the effect by kind: 1 for surfaces, 2 for
	// polys, 4 for other meshes.
	const bool directional = mb->infokey < 1 || rgbgen == RGB_GEN_LIGHTING_DIFFUSE;
	if( directional ) {
		if( ( mb->sortkey & 3 ) == 2 ) {
			if( !( r_offsetmapping->integer & 2 ) )
				offset = 0;
		} else if( mb->infokey < 1 ) {
			if( !( r_offsetmapping->integer & 4 ) )
				offset = 0;
			f |= 0x100000000000ull | 0x200000000000ull;
		} else {
			if( !( r_offsetmapping->integer & 1 ) )
				offset = 0;
			// Vertex colours stand in for the diffuse generator while colours and features are
			// built; the saved value is put back before the draw.
			p->rgbgen.type = RGB_GEN_VERTEX;
		}
	} else {
		if( !( r_offsetmapping->integer & 1 ) )
			offset = 0;
		if( r_backView.lightmapOnly )
			f |= 0x80000000000ull;
		if( r_backView.drawFlat && !( s->flags & SHADER_NO_DRAWFLAT ) )
			f |= 0x80000000000ull | 0x40000;
	}
	f |= R_DlightbitsToProgramFeatures();

	// Unit 0 is bound with plain base coordinates, whatever generator the pass names.
	p->tcgen = TC_GEN_BASE;
	R_BindShaderpass( p, base, 0, &f );
	R_ModifyColor( p, decal != nullptr, r_back.meshVBO != nullptr );
	R_KeepColorArray( p );
	// Must come after the rgbgen change above, because the bits have to describe the colours that
	// are really sent.
	f |= R_RGBAlphaGenToProgramFeatures( p->rgbgen.type, p->alphagen.type );
	GL_TexEnv( GL_MODULATE );
	GL_SetState( R_GLSLState( p ) );

	// This kind of pass needs no material lighting, so it is drawn without a program. A skinned
	// mesh is the exception, as its bones are applied by the program.
	if( ( r_backView.params & PASS_SHADOWMAP ) && !( f & 0x7000 ) ) {
		p->tcgen = (uint16_t)tcgen;
		p->rgbgen.type = rgbgen;
		GL_UseProgram( 0 );
		R_FlushArrays();
		return;
	}

	mat4x4_t m;
	// Unit 1 carries the four-component tangent vectors as its coordinates, not a second set of
	// image coordinates. No feature pointer is passed and m is ignored, as only the array pointer
	// matters.
	p->tcgen = TC_GEN_SVECTORS;
	GL_Bind( 1, normalmap );
	GL_SetTexCoordArrayMode( GL_TEXTURE_COORD_ARRAY );
	R_VertexTCBase( p, 1, m, nullptr );
	if( glossmap && r_lighting_glossintensity->value ) {
		f |= 0x800000000ull;
		GL_Bind( 2, glossmap );
		GL_SetTexCoordArrayMode( 0 );
	}
	if( decal ) {
		f |= 0x20000000000ull;
		// When only lightmaps are shown, black replaces the decal. It sets the same bit as a decal
		// with three channels.
		if( r_backView.lightmapOnly ) {
			decal = r_blacktexture;
			f |= 0x40000000000ull;
		} else if( decal->samples == 3 ) {
			f |= 0x40000000000ull;
		}
		GL_Bind( 3, decal );
		GL_SetTexCoordArrayMode( 0 );
	}
	if( entityDecal ) {
		f |= 0x800000000000ull;
		if( entityDecal->samples == 3 )
			f |= 0x1000000000000ull;
		GL_Bind( 4, entityDecal );
		GL_SetTexCoordArrayMode( 0 );
	}
	// The cvar picks relief mapping over plain offset mapping, so just one of the two bits is set.
	if( offset > 0 )
		f |= r_offsetmapping_reliefmapping->integer ? 0x8000000000ull : 0x4000000000ull;

	vec3_t lightDir = { 0, 0, 0 };
	vec4_t ambient = { 0, 0, 0, 0 }, diffuse = { 0, 0, 0, 0 };
	const superlightstyle_t *ls = nullptr;
	if( directional ) {
		f |= 0x1000000000ull;
		if( ( mb->sortkey & 3 ) == 2 ) {
			// Polys have negative keys counting down from -1: -1 is poly 0 and -3 is poly 2. The
			// range test keeps the index valid, and a poly outside it leaves the direction at
			// zero.
			const int poly = -1 - mb->infokey;
			if( poly >= 0 && poly < std::min( r_numPolys, MAX_POLYS ) )
				VectorCopy( r_polys[poly].normal, lightDir );
			Vector4Set( diffuse, 1, 1, 1, 1 );
		} else if( e && !( e->renderfx & ENTFX_FULLBRIGHT ) ) {
			if( mb->infokey > 0 ) {
				f |= 0x400000000000ull;
				if( r_back.overbrightShift )
					f |= 0x20;
			}
			// The fallback direction, used when no light is sampled for the entity. Ambient and
			// diffuse then stay zero.
			vec3_t d = { 0.1f, 0.2f, 0.7f };
			if( e->hasModel && !e->world )
				R_LightForOrigin( e->lightingOrigin, d, ambient, diffuse, e->modelRadius * e->scale );
			// The normal map works in the mesh's own space, so the light is turned into entity
			// space.
			Matrix_TransformVector( e->axis, d, lightDir );
		} else if( e ) {
			Vector4Set( ambient, 1, 1, 1, 1 );
			Vector4Set( diffuse, 1, 1, 1, 1 );
		}
	} else if( r_back.lightStyle && r_back.lightStyle->lightmapNum[0] >= 0 ) {
		ls = r_back.lightStyle;
		p->tcgen = TC_GEN_LIGHTMAP;
		int i = 0;
		// Styles end at the value 255 or at the array's size. Each one takes the next unit from 4
		// on, and a missing lightmap becomes white so that the unit holds an image.
		for( ; i < MAX_LIGHTMAPS && ls->lightmapStyles[i] != 255; i++ ) {
			// Must be set before R_VertexTCBase, which reads it to choose this unit's lightmap
			// coordinates.
			r_back.unitLightmapStyle[4 + i] = i;
			const int num = ls->lightmapNum[i];
			image_t *lm = num >= 0 && num < r_backView.numLightmapImages ? r_backView.lightmapImages[num] : nullptr;
			GL_Bind( 4 + i, lm ? lm : r_whitetexture );
			GL_SetTexCoordArrayMode( GL_TEXTURE_COORD_ARRAY );
			R_VertexTCBase( p, 4 + i, m, nullptr );
		}
		// The number of styles is stored as a count, not as flags: three lightmaps give
		// 0x300000000.
		f |= (uint64_t)i * 0x100000000ull;
		const float *c = r_lightStyles[ls->lightmapStyles[0]].rgb;
		// Only a single style with colour 1,1,1 and an intensity of 0 gets this bit; a coloured or
		// dimmed style needs its uniform colour applied.
		if( i == 1 && r_backView.lightingIntensity == 0.0f && c[0] == 1.0f && c[1] == 1.0f && c[2] == 1.0f )
			f |= 0x2000000000ull;
	}
	// Restored before the program lookup, so a missing program cannot leave the pass altered.
	p->tcgen = (uint16_t)tcgen;
	p->rgbgen.type = rgbgen;

	const int program = R_PassProgram( p->program_type, p->program, p, true, f );
	if( !R_UseProgram( program ) )
		return;
	R_UpdateProgramUniforms( program, r_backView.viewOrigin, vec3_origin, lightDir, ambient, diffuse, ls, true, 0, 0, 0,
		offset, gloss, colorArrayCopy[0], r_back.overbrightShift, r_back.shaderTime, r_back.entityRGBA );
	if( f & 0x4 )
		R_FogUniforms( program, fog );
	R_BonesUniforms( program, f );
	if( r_back.dlightBits )
		R_LightsUniforms( program );
	if( f & 0x40000 )
		R_UpdateDrawFlatParams( program, r_front.wallColor, r_front.floorColor );
	R_DrawWithProgram();
}

// The reflection (id 1) and refraction (id 2) textures of the plane of the mesh's first triangle;
// the one not rendered in step with the newer becomes black.
static void R_DistortionPortalTextures( image_t **portal, int *w, int *h ) {
	plane_t plane;
	PlaneFromPoints( r_back.portalTriangle, &plane );
	// The triangle is in entity space. For its plane to match the key, the distance grows by the
	// origin's part along the normal: distance 0 facing up on an entity at z = 64 becomes 64.
	if( r_backView.currentEntity )
		plane.dist += DotProduct( r_backView.currentEntity->origin, plane.normal );
	const char *key = R_PortalKeyForPlane( &plane );
	*w = *h = 1;
	for( int i = 0; i < 2; i++ ) {
		// Slots count from 1 and 0 means none found, hence the - 1 on the index.
		const int slot = R_FindPortalTextureSlot( key, i + 1 );
		portal[i] = slot && r_portaltextures[slot - 1] ? r_portaltextures[slot - 1] : nullptr;
		if( portal[i] ) {
			*w = portal[i]->upload_width;
			*h = portal[i]->upload_height;
		}
	}
	unsigned int frames[2];
	int newest = 0;
	unsigned int newestFrame = 0;
	for( int i = 0; i < 2; i++ ) {
		frames[i] = portal[i] ? portal[i]->framenum : 0;
		if( frames[i] > newestFrame ) {
			newest = i;
			newestFrame = frames[i];
		}
	}
	// The pair belongs together only when the refraction's frame number is one above the
	// reflection's. Frames 10 and 11 are both kept; with 10 and 8 the reflection is the newer and
	// the refraction is dropped. newest ^ 1 is the index of the other one.
	if( frames[0] + 1 != frames[1] )
		portal[newest ^ 1] = nullptr;
	for( int i = 0; i < 2; i++ )
		if( !portal[i] )
			portal[i] = r_blacktexture;
}

// Draws a surface that bends its reflection and refraction. The bits for the two portal images
// depend on whether real textures were found, so the lookup comes first.
static void R_RenderMeshGLSL_Distortion( uint64_t f ) {
	shaderpass_t *p = r_back.unitPasses[0];
	image_t *portal[2];
	int w, h;
	R_DistortionPortalTextures( portal, &w, &h );
	f |= R_ClipGrey( p, true );
	if( p->images[0] && p->images[0] != r_blankbumptexture )
		f |= 0x100000000ull;
	if( portal[0] != r_blacktexture )
		f |= 0x800000000ull;
	if( portal[1] != r_blacktexture )
		f |= 0x1000000000ull;
	const plane_t &clip = ri.clipPlane;
	// For a plane along an axis one coordinate replaces the dot product. The sign then tells
	// whether the viewer is in front, which decides the alpha bit and is also sent to the program.
	const float eye = clip.type < 3 ? r_backView.viewOrigin[clip.type] : DotProduct( r_backView.viewOrigin, clip.normal );
	const bool front = eye - clip.dist > 0;
	if( front && p->alphagen.type != ALPHA_GEN_IDENTITY )
		f |= 0x400000000ull;
	const int tcgen = p->tcgen;
	R_BindShaderpass( p, p->images[0], 0, nullptr );
	R_ModifyColor( p, ( f & 0x400000000ull ) != 0, false );
	GL_TexEnv( GL_MODULATE );
	GL_SetState( R_GLSLState( p ) );
	if( p->images[1] ) {
		mat4x4_t m;
		f |= 0x200000000ull;
		p->tcgen = TC_GEN_SVECTORS;
		GL_Bind( 1, p->images[1] );
		GL_SetTexCoordArrayMode( GL_TEXTURE_COORD_ARRAY );
		R_VertexTCBase( p, 1, m, nullptr );
	}
	// Both units are filled even when a portal is missing, with the black texture, so no image
	// from an earlier draw is left there.
	GL_Bind( 2, portal[0] );
	GL_Bind( 3, portal[1] );
	p->tcgen = (uint16_t)tcgen;
	const int program = R_PassProgram( p->program_type, p->program, p, false, f );
	if( !R_UseProgram( program ) )
		return;
	R_UpdateProgramUniforms( program, r_backView.viewOrigin, vec3_origin, vec3_origin, nullptr, nullptr, nullptr, front,
		w, h, 0, 0, 0, colorArrayCopy[0], r_back.overbrightShift, r_back.shaderTime, r_back.entityRGBA );
	R_DrawWithProgram();
}

// Comparison is a property of the texture bound at the time, not of the unit. The caller must
// therefore switch it off again while the same depth texture is bound.
static void R_ShadowmapCompare( GLint mode ) {
	GL_CountState( mode != GL_NONE ? 2 : 1 );
	qglTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE_ARB, mode );
	if( mode != GL_NONE )
		qglTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC_ARB, GL_LEQUAL );
}

// Draws the mesh once for each shadow group that touches it. The variant does not depend on the
// group, so the program is found once before the loop.
static void R_RenderMeshGLSL_Shadowmap( uint64_t f ) {
	shaderpass_t *p = r_back.unitPasses[0];
	if( r_shadows_pcf->integer )
		f |= 0x200000000ull;
	if( r_shadows_dither->integer )
		f |= 0x100000000ull;
	const int program = R_PassProgram( p->program_type, p->program, p, false, f );
	const int object = program ? R_GetProgramObject( program ) : 0;
	if( !object )
		return;

	const backend_entity_t *e = r_backView.currentEntity;
	static const mat3_t identity = { 1, 0, 0, 0, 1, 0, 0, 0, 1 };
	// Copied before the loop, since each group sets its own rectangle, and put back after the last
	// one.
	const int scissor[4] = { glState.scissor[0], glState.scissor[1], glState.scissor[2], glState.scissor[3] };
	for( int i = 0; i < r_numShadowGroups; i++ ) {
		shadowgroup_t *group = &r_shadowGroups[i];
		// Has to precede R_BindShaderpass, because shadow-map coordinates take their matrix from
		// the current group.
		r_back.shadowGroup = group;
		int x, y, w, h;
		if( !( r_back.shadowBits & group->bit ) || !group->depthTexture ||
			!R_ScissorForBounds( group->visCorners, &x, &y, &w, &h ) )
			continue;
		// The box is relative to the view, so the view's corner is added: a box at x = 20 in a
		// view starting at 100 begins at 120. This limits the draw to what the group can cover.
		GL_Scissor( ri.refdef.x + x, ri.refdef.y + y, w, h );
		R_BindShaderpass( p, group->depthTexture, 0, nullptr );
		GL_TexEnv( GL_MODULATE );
		R_ShadowmapCompare( GL_COMPARE_R_TO_TEXTURE_ARB );
		R_ModifyColor( p, false, false );
		GL_SetState( R_GLSLState( p ) );
		GL_UseProgram( (GLuint)object );
		vec3_t lightDir;
		// The light direction is turned into the entity's space; the world and a missing entity
		// use the identity.
		Matrix_TransformVector( e && !e->world ? e->axis : identity, group->lightDir, lightDir );
		R_UpdateProgramUniforms( program, r_backView.viewOrigin, vec3_origin, lightDir, group->lightAmbient, nullptr,
			nullptr, true, group->depthTexture->upload_width, group->depthTexture->upload_height, group->projDist, 0,
			0, colorArrayCopy[0], r_back.overbrightShift, r_back.shaderTime, r_back.entityRGBA );
		R_DrawWithProgram();
		R_ShadowmapCompare( GL_NONE );
	}
	r_back.shadowGroup = r_shadowGroups + r_numShadowGroups;
	GL_Scissor( scissor[0], scissor[1], scissor[2], scissor[3] );
}

static void R_RenderMeshGLSL_Outline( uint64_t f ) {
	shaderpass_t *p = r_back.unitPasses[0];
	const backend_entity_t *e = r_backView.currentEntity;
	f |= R_ClipGrey( p, false );
	if( e && e->brushModel && e->hasModel )
		f |= 0x100000000ull;
	const int program = R_PassProgram( GLSL_PROGRAM_TYPE_OUTLINE, p->program, p, false, f );
	if( !R_UseProgram( program ) )
		return;
	// Culling is saved only once the program is known to exist, so the early return above has
	// nothing to undo.
	const int cull = glState.faceCull;
	GL_Cull( GL_BACK );
	GL_SelectTexture( 0 );
	GL_SetTexCoordArrayMode( 0 );
	R_ModifyColor( p, false, false );
	GL_SetState( R_GLSLState( p ) );
	R_UpdateProgramUniforms( program, r_backView.viewOrigin, vec3_origin, vec3_origin, nullptr, nullptr, nullptr, true, 0,
		0, r_outlines_scale->value * ( e ? e->outlineHeight : 0.0f ), 0, 0, colorArrayCopy[0], r_back.overbrightShift,
		r_back.shaderTime, r_back.entityRGBA );
	R_BonesUniforms( program, f );
	R_DrawWithProgram();
	GL_Cull( cull );
}

// Adds up all turbulence modifiers into one amplitude and one phase: amplitudes 0.1 and 0.2 act as
// 0.3. R_ApplyTCMods skips these modifiers for this program type, so their motion comes from the
// uniforms alone.
static void R_RenderMeshGLSL_Turbulence( uint64_t f ) {
	shaderpass_t *p = r_back.unitPasses[0];
	f |= R_ClipGrey( p, true );
	float amplitude = 0, phase = 0;
	for( int i = 0; i < p->numtcmods; i++ ) {
		const tcmod_t *m = &p->tcmods[i];
		if( m->type != TC_MOD_TURB )
			continue;
		amplitude += m->args[1];
		phase += m->args[2] + r_back.shaderTime * m->args[3];
	}
	R_BindShaderpass( p, nullptr, 0, &f );
	GL_TexEnv( GL_MODULATE );
	R_ModifyColor( p, false, false );
	GL_SetState( R_GLSLState( p ) );
	const int program = R_PassProgram( p->program_type, p->program, p, true, f );
	if( !R_UseProgram( program ) )
		return;
	R_UpdateProgramUniforms( program, r_backView.viewOrigin, vec3_origin, vec3_origin, nullptr, nullptr, nullptr, true, 0,
		0, amplitude, phase, 0, colorArrayCopy[0], r_back.overbrightShift, r_back.shaderTime, r_back.entityRGBA );
	R_DrawWithProgram();
}

// Draws just the lights, with no texture coordinates.
static void R_RenderMeshGLSL_DynamicLights( uint64_t f ) {
	shaderpass_t *p = r_back.unitPasses[0];
	f |= R_ClipGrey( p, false ) | R_DlightbitsToProgramFeatures();
	GL_SelectTexture( 0 );
	GL_SetTexCoordArrayMode( 0 );
	GL_TexEnv( GL_MODULATE );
	GL_SetState( R_GLSLState( p ) );
	const int program = R_PassProgram( GLSL_PROGRAM_TYPE_DYNAMIC_LIGHTS, p->program, p, false, f );
	if( !R_UseProgram( program ) )
		return;
	R_LightsUniforms( program );
	R_DrawWithProgram();
}

// Draws one ordinary shader pass through the default program, with deforms, fog and lights folded
// into the variant.
static void R_RenderMeshGLSL_Q3AShader( uint64_t f ) {
	shaderpass_t *p = r_back.unitPasses[0];
	const shader_t *s = r_back.currentShader;
	// A fog given for the pass itself wins over the mesh's fog. Which of the two it was matters
	// below, as only the mesh's fog sets the extra colour bits.
	const fog_t *fog = r_back.passFog ? r_back.passFog : r_back.vertexFog;
	f |= R_ClipGrey( p, true );
	if( fog && fog->shader ) {
		f |= 0x4;
		if( fog != r_backView.fogInView )
			f |= 0x8;
		if( fog == r_back.vertexFog ) {
			f |= 0x200000000ull;
			if( GL_IsAlphaBlending( p->flags & GLSB_SRCBLEND_MASK, p->flags & GLSB_DSTBLEND_MASK ) )
				f |= 0x10;
		}
	}
	const bool lightmapped = ( p->flags & SHADERPASS_LIGHTMAP ) != 0;
	const bool vertexLit = r_back.meshBuffer->infokey > 0 &&
		( p->rgbgen.type == RGB_GEN_VERTEX || p->rgbgen.type == RGB_GEN_EXACT_VERTEX );
	// Lights are added only where the pass carries the surface's lighting, as a lightmap or as
	// vertex colours, so a multi-pass shader does not add them in every pass. The same flag guards
	// the uniforms, which keeps both in step.
	const bool lights = r_back.dlightBits && ( lightmapped || vertexLit );
	if( lights )
		f |= R_DlightbitsToProgramFeatures();
	if( lightmapped && r_backView.drawFlat && !( s->flags & SHADER_NO_DRAWFLAT ) )
		f |= 0x40000;

	R_BindShaderpass( p, nullptr, 0, &f );
	GL_TexEnv( GL_MODULATE );
	R_ModifyColor( p, false, true );
	R_KeepColorArray( p );
	// Read after R_ModifyColor, like the colour count, so the bits go with the prepared colours.
	f |= R_RGBAlphaGenToProgramFeatures( p->rgbgen.type, p->alphagen.type );
	GL_SetState( R_GLSLState( p ) );

	const int program = R_PassProgram( GLSL_PROGRAM_TYPE_Q3A_SHADER, "*r_defaultQ3AShaderProgram", p, true, f );
	if( !R_UseProgram( program ) )
		return;
	vec3_t entDist;
	R_EntityDistance( entDist );
	R_UpdateProgramQ3AParams( program, r_back.shaderTime, r_backView.viewOrigin, entDist, colorArrayCopy[0],
		r_back.overbrightShift );
	if( f & 0x4 )
		R_FogUniforms( program, fog );
	R_BonesUniforms( program, f );
	if( lights )
		R_LightsUniforms( program );
	if( f & 0x40000 )
		R_UpdateDrawFlatParams( program, r_front.wallColor, r_front.floorColor );
	R_DrawWithProgram();
}

// Whichever pass would be drawn first supplies blend state, colours and generators for the joint
// draw. No fog, bones or deforms are added, and the view origin is passed on without an entity
// transform, so this suits only world-space meshes that need none of them.
void R_RenderMeshGLSLLightmapped( const shaderpass_t *base, const shaderpass_t *lightmap, bool lightmapFirst ) {
	const shaderpass_t *first = lightmapFirst ? lightmap : base;
	uint64_t f = R_ClipGrey( first, false ) | GLSL_Q3A_LIGHTMAPPED;
	const bool lights = r_back.dlightBits != 0;
	if( lights )
		f |= R_DlightbitsToProgramFeatures();

	// the base on unit 0, then the lightmap on unit 4, which the back end's clean-up then reaches
	R_BindShaderpass( base, nullptr, 0, &f );
	GL_TexEnv( GL_MODULATE );
	r_back.unitLightmapStyle[4] = 0;
	R_BindShaderpass( lightmap, nullptr, 4, &f );
	R_ModifyColor( first, false, true );
	R_KeepColorArray( first );
	f |= R_RGBAlphaGenToProgramFeatures( first->rgbgen.type, first->alphagen.type );
	GL_SetState( R_GLSLState( first ) );

	const int program = R_PassProgram( GLSL_PROGRAM_TYPE_Q3A_SHADER, "*r_defaultQ3AShaderProgram", first, false, f );
	if( !R_UseProgram( program ) )
		return;
	R_UpdateProgramQ3AParams( program, r_back.shaderTime, r_backView.viewOrigin, r_backView.viewOrigin,
		colorArrayCopy[0], r_back.overbrightShift );
	if( lights )
		R_LightsUniforms( program );
	R_DrawWithProgram();
}

// Flattens the mesh onto a plane in the program, with the same parameters that
// R_DeformProjectionShadow uses on the processor. Without a valid plane nothing is drawn or
// changed.
static void R_RenderMeshGLSL_PlanarShadow( uint64_t f ) {
	shaderpass_t *p = r_back.unitPasses[0];
	vec3_t planeNormal, lightDir;
	float planeDist;
	if( !R_DeformVPlanarShadowParams( planeNormal, &planeDist, lightDir ) )
		return;
	f |= R_ClipGrey( p, false );
	GL_SelectTexture( 0 );
	GL_SetTexCoordArrayMode( 0 );
	GL_CountState();
	qglDisable( GL_TEXTURE_2D );
	// Stencil testing takes the place of the texture-environment bit that R_GLSLState would add,
	// as no texture is read.
	GL_SetState( ( p->flags & r_back.passMask ) | r_back.stateBits | GLSB_STENCIL_TEST );
	R_ModifyColor( p, true, true );
	const int program = R_PassProgram( GLSL_PROGRAM_TYPE_PLANAR_SHADOW, DEFAULT_GLSL_PLANAR_SHADOW_PROGRAM, p, false, f );
	if( R_UseProgram( program ) ) {
		R_UpdateProgramPlanarShadowParams( program, r_back.shaderTime, planeNormal, planeDist, lightDir );
		R_BonesUniforms( program, f );
		R_DrawWithProgram();
	}
	// Runs whether or not the program was found, since texturing was switched off before the
	// lookup.
	GL_CountState();
	qglEnable( GL_TEXTURE_2D );
}

static void R_RenderMeshGLSL_Cellshade( uint64_t f ) {
	shaderpass_t *p = r_back.unitPasses[0];
	const fog_t *fog = r_back.vertexFog;
	f |= R_ClipGrey( p, true );
	R_FogFeatures( fog, p, &f, false );
	mat4x4_t M;
	R_BindShaderpass( p, p->images[0], 0, &f );
	// The light matrix goes to the program as a uniform, so it is computed apart from the
	// coordinates of unit 0.
	R_VertexTCCellshadeMatrix( M );
	GL_TexEnv( GL_MODULATE );
	R_ModifyColor( p, false, true );
	R_KeepColorArray( p );
	f |= R_RGBAlphaGenToProgramFeatures( p->rgbgen.type, p->alphagen.type );
	GL_SetState( R_GLSLState( p ) );

	// Indexed by image number: the first bit says the image is present, the second that it has
	// three channels. Image 3 with three channels adds 0x200000000 | 0x400000000; image 1 is bound
	// without any bit.
	static const uint64_t bits[7][2] = { { 0, 0 }, { 0, 0 }, { 0x100000000ull, 0 }, { 0x200000000ull, 0x400000000ull },
		{ 0x800000000ull, 0x1000000000ull }, { 0x2000000000ull, 0x4000000000ull }, { 0x8000000000ull, 0x10000000000ull } };
	for( int i = 1; i <= 6; i++ ) {
		image_t *image = p->images[i];
		if( !image )
			continue;
		// In a shadow-map pass white stands in for each image and no feature bits are set, so a
		// simpler variant is chosen.
		if( r_backView.params & PASS_SHADOWMAP ) {
			image = r_whitetexture;
		} else {
			f |= bits[i][0];
			if( image->samples == 3 )
				f |= bits[i][1];
		}
		GL_Bind( i, image );
		GL_SetTexCoordArrayMode( 0 );
	}
	const int program = R_PassProgram( GLSL_PROGRAM_TYPE_CELLSHADE, DEFAULT_GLSL_CELLSHADE_PROGRAM, p, true, f );
	if( !R_UseProgram( program ) )
		return;
	vec3_t entDist;
	R_EntityDistance( entDist );
	R_UpdateProgramCellshadeParams( program, r_back.shaderTime, r_backView.viewOrigin, entDist, colorArrayCopy[0],
		r_back.overbrightShift, r_back.entityRGBA, M );
	if( f & 0x4 )
		R_FogUniforms( program, fog );
	R_BonesUniforms( program, f );
	R_DrawWithProgram();
}

// The bone bits are worked out once here because they do not depend on the program type.
void R_RenderMeshGLSLProgrammed( int programType ) {
	const uint64_t f = R_BonesTransformsToProgramFeatures();
	switch( programType ) {
	case GLSL_PROGRAM_TYPE_MATERIAL: R_RenderMeshGLSL_Material( f ); break;
	case GLSL_PROGRAM_TYPE_DISTORTION: R_RenderMeshGLSL_Distortion( f ); break;
	case GLSL_PROGRAM_TYPE_SHADOWMAP: R_RenderMeshGLSL_Shadowmap( f ); break;
	case GLSL_PROGRAM_TYPE_OUTLINE: R_RenderMeshGLSL_Outline( f ); break;
	case GLSL_PROGRAM_TYPE_TURBULENCE: R_RenderMeshGLSL_Turbulence( f ); break;
	case GLSL_PROGRAM_TYPE_DYNAMIC_LIGHTS: R_RenderMeshGLSL_DynamicLights( f ); break;
	case GLSL_PROGRAM_TYPE_Q3A_SHADER: R_RenderMeshGLSL_Q3AShader( f ); break;
	case GLSL_PROGRAM_TYPE_PLANAR_SHADOW: R_RenderMeshGLSL_PlanarShadow( f ); break;
	case GLSL_PROGRAM_TYPE_CELLSHADE: R_RenderMeshGLSL_Cellshade( f ); break;
	default:
		Com_DPrintf( "^3WARNING: Unknown GLSL program type %i\n", programType );
		return;
	}
	// Set for each known type, even if its function returned early because no program was found.
	// An unknown type warns and leaves the flag alone.
	r_back.glslDrawn = 1;
}
