// Light that does not come from lightmaps: which world surfaces a dynamic light reaches, the
// additive light pass of the fixed-function path, coronas, and the light at a point or on the
// vertices of a model entity (from the world's light grid plus nearby dynamic lights).
#include <cmath>

#include "ref_gl/scene/r_scene.h"
#include "ref_gl/world/r_light.h"
#include "ref_gl/scene/r_poly.h"

// Works out which dynamic lights matter to a surface, draws them, and computes the light falling
// on points and model vertices. In the light masks bit i stands for r_dlights[i]:
// R_AddSurfDlighbits narrows such a mask, and R_AddDynamicLights draws the current elements again
// for each marked light of positive intensity. For models, R_LightForEntity takes the grid light
// at one point from R_LightForOrigin, then adds nearby lights vertex by vertex. Coronas need
// R_InitCoronas before R_DrawCoronas can queue them. An r_dynamiclight of 1 selects the vertex
// lights, 2 the coronas.
static shader_t *r_coronaShader;

// ---- surfaces a light can reach ----

bool R_SurfPotentiallyLit( const surface_t *surf ) {
	if( surf->flags & ( SURF_SKY | SURF_NODRAW | SURF_NODLIGHT ) )
		return false;
	const shader_t *shader = surf->shader;
	if( !shader || ( shader->flags & SHADER_SKY ) || !shader->numpasses )
		return false;
	return surf->mesh && surf->facetype != FACETYPE_FLARE;
}

static float R_PlaneDistance( const plane_t *plane, const vec3_t p ) {
	// Types 0 to 2 name the axis the normal points along, so one coordinate replaces the dot
	// product.
	if( plane->type < 3 )
		return p[plane->type] - plane->dist;
	return DotProduct( p, plane->normal ) - plane->dist;
}

// Bits are only cleared here, never added. Intensity serves as the light's radius: at 200, a
// planar surface keeps lights less than 200 units from its plane on either side and drops one at
// exactly 200. A planar surface without a plane, or one of another type, keeps its bits untested.
uint32_t R_AddSurfDlighbits( const surface_t *surf, uint32_t dlightbits ) {
	const int count = std::min( r_numDlights, MAX_DLIGHTS );
	for( int i = 0; i < count; i++ ) {
		const unsigned int bit = 1u << i;
		if( !( dlightbits & bit ) )
			continue;
		const dlight_t *light = &r_dlights[i];
		if( surf->facetype == FACETYPE_PLANAR && surf->plane ) {
			const float d = R_PlaneDistance( surf->plane, light->origin );
			if( d <= -light->intensity || d >= light->intensity )
				dlightbits &= ~bit;
		} else if( surf->facetype == FACETYPE_PATCH || surf->facetype == FACETYPE_TRISURF ) {
			if( !BoundsIntersect( surf->mins, surf->maxs, light->mins, light->maxs ) )
				dlightbits &= ~bit;
		}
	}
	return dlightbits;
}

// ---- the fixed-function light pass ----

void R_AddDynamicLights( unsigned int dlightbits, glstatebits_t state ) {
	r_backacc.colorCount = 0;
	GL_UseProgram( 0 );
	const bool tex3D = glConfig.ext.texture3D;
	if( !tex3D && !glConfig.ext.multitexture )
		return;
	const bool combine = glConfig.ext.texture_env_combine;
	// A 3D attenuation texture covers all three axes on one unit. Otherwise two units multiply 2D
	// lookups, x and y on the first and z on the second.
	const int units = tex3D ? 1 : 2;

	for( int i = 0; i < units; i++ ) {
		GL_SelectTexture( i );
		if( i == 0 && combine ) {
			GL_TexEnv( GL_COMBINE_ARB );
			// This scale is part of the unit's state, so it goes back to 1 at the end; later
			// combine passes would otherwise come out twice as bright.
			qglTexEnvi( GL_TEXTURE_ENV, GL_RGB_SCALE_ARB, 2 );
		} else {
			GL_TexEnv( GL_MODULATE );
		}
		GL_SetState( i == 0 ? state | GLSB_BLEND_TEXENV : state );
		GL_SetTexCoordArrayMode( 0 );
		GL_EnableTexGen( GL_S, GL_OBJECT_LINEAR );
		GL_EnableTexGen( GL_T, GL_OBJECT_LINEAR );
		GL_EnableTexGen( GL_R, 0 );
		GL_EnableTexGen( GL_Q, 0 );
	}
	if( tex3D ) {
		GL_EnableTexGen( GL_R, GL_OBJECT_LINEAR );
		qglDisable( GL_TEXTURE_2D );
		qglEnable( GL_TEXTURE_3D );
	} else {
		qglEnable( GL_TEXTURE_2D );
	}

	// GL_OBJECT_LINEAR sees vertices before the modelview transform, so each light must be moved
	// into the entity's own space. Without a current entity it stays in world space.
	const backend_entity_t *e = r_backView.currentEntity;
	vec3_t entOrigin = { 0, 0, 0 };
	mat3_t entAxis;
	Matrix_Copy( axis_identity, entAxis );
	if( e ) {
		VectorCopy( e->origin, entOrigin );
		Matrix_Copy( e->axis, entAxis );
	}
	const bool rotated = !Matrix_Compare( entAxis, axis_identity );

	// coordinates -1..1 across the light's radius sample the whole attenuation texture
	mat4x4_t texMatrix;
	Matrix4_Identity( texMatrix );
	texMatrix[0] = texMatrix[5] = texMatrix[10] = 0.5f;
	texMatrix[12] = texMatrix[13] = texMatrix[14] = 0.5f;
	static const float zeroPlane[4] = { 0, 0, 0, 0 };

	const int count = std::min( r_numDlights, MAX_DLIGHTS );
	for( int i = 0; i < count; i++ ) {
		if( !( dlightbits & ( 1u << i ) ) )
			continue;
		const dlight_t *light = &r_dlights[i];
		if( !( light->intensity > 0 ) )
			continue;
		vec3_t rel, o;
		VectorSubtract( light->origin, entOrigin, rel );
		if( rotated )
			Matrix_TransformVector( entAxis, rel, o );
		else
			VectorCopy( rel, o );
		// Each plane yields (vertex - light) / intensity. With intensity 200 and the light at x =
		// 100, a vertex at x = 200 gets s = 0.5, which the texture matrix turns into 0.75.
		const float f = 1.0f / light->intensity;
		const float sPlane[4] = { f, 0, 0, -o[0] * f };
		const float tPlane[4] = { 0, f, 0, -o[1] * f };
		const float rPlane[4] = { 0, 0, f, -o[2] * f };

		GL_Bind( 0, r_dlighttexture );
		GL_LoadTexMatrix( texMatrix );
		qglColor4f( light->color[0], light->color[1], light->color[2], 1.0f );
		qglTexGenfv( GL_S, GL_OBJECT_PLANE, sPlane );
		qglTexGenfv( GL_T, GL_OBJECT_PLANE, tPlane );
		if( tex3D ) {
			qglTexGenfv( GL_R, GL_OBJECT_PLANE, rPlane );
		} else {
			// Texgen calls act on the active unit, so this bind must precede the planes meant for
			// unit 1. There s carries z, and the zero plane holds t at the middle of the texture.
			GL_Bind( 1, r_dlighttexture );
			GL_LoadTexMatrix( texMatrix );
			qglTexGenfv( GL_S, GL_OBJECT_PLANE, rPlane );
			qglTexGenfv( GL_T, GL_OBJECT_PLANE, zeroPlane );
		}
		R_DrawElements();
	}

	if( tex3D ) {
		GL_EnableTexGen( GL_R, 0 );
		qglDisable( GL_TEXTURE_3D );
		qglEnable( GL_TEXTURE_2D );
	} else {
		GL_SelectTexture( 1 );
		qglDisable( GL_TEXTURE_2D );
		GL_SelectTexture( 0 );
	}
	if( combine ) {
		GL_SelectTexture( 0 );
		qglTexEnvi( GL_TEXTURE_ENV, GL_RGB_SCALE_ARB, 1 );
	}
}

// ---- coronas ----

void R_InitCoronas( void ) {
	r_coronaShader = R_LoadShader( "***r_coronatexture***", SHADERTYPE_CORONA, true,
		IT_CLAMP | IT_NOMIPMAP | IT_NOPICMIP | IT_NOCOMPRESS, -1, nullptr );
}

void R_ShutdownCoronas( void ) {
	r_coronaShader = nullptr;
}

// A distance of 100 gives 16384 - 100 = 16284 and one of 500 gives 15884, so the nearer of the two
// has the larger key.
uint32_t R_CoronaDistanceKey( float d ) {
	// nearer coronas get larger values and sort later; the wrap-around of far ones stays far
	d = d > -1e9f ? std::min( d, 1e9f ) : -1e9f;  // not a number is far too
	// Converting a float outside the integer's range is undefined, hence the limits applied first.
	const uint32_t k = (uint32_t)(int64_t)d;
	const uint32_t v = 0x4000u - k;
	return v < 1 ? 1 : ( v > 0x3fff ? 0x3fff : v );
}

void R_DrawCoronas( void ) {
	if( r_dynamiclight->integer != 2 || !r_coronaShader )
		return;
	const int count = std::min( r_numDlights, MAX_DLIGHTS );
	for( int i = 0; i < count; i++ ) {
		const dlight_t *light = &r_dlights[i];
		vec3_t delta;
		VectorSubtract( light->origin, ri.viewOrigin, delta );
		// Depth along the view direction, not true distance: lights behind the viewer come out
		// negative and fail the 24-unit test too.
		float d = DotProduct( delta, ri.viewAxis[0] );
		if( d < 24 )
			continue;
		d -= light->intensity;
		trace_t tr;
		R_TraceLine( &tr, light->origin, ri.viewOrigin, SURF_NONSOLID );
		if( tr.fraction != 1.0f )
			continue;
		meshbuffer_t *mb = R_AddMeshToList( MB_CORONA, nullptr, r_coronaShader, -( i + 1 ), nullptr, 0, 0 );
		if( mb )
			mb->shaderkey |= R_CoronaDistanceKey( d ) << MB_DISTANCE_SHIFT;
	}
}

// ---- light at a point ----

// Eight grid samples of one call (not reentrant).
static lightgridelem_t r_lightSamples[8];

static const brushmodel_t *R_LightGridWorld( void ) {
	const brushmodel_t *b = r_worldmodel ? r_worldbrushmodel : nullptr;
	if( !b || !b->lightgrid || b->numlightgridelems < 1 || !b->lightarray || b->numlightarrayelems < 1 )
		return nullptr;
	return b;
}

static const float *R_StyleColour( int style ) {
	return r_lightStyles[style & ( MAX_LIGHTSTYLES - 1 )].rgb;
}

static void R_GrayscaleSum( vec3_t c ) {
	const float g = std::clamp( 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2], 0.0f, 255.0f );
	VectorSet( c, g, g, g );
}

// Adds the blend of the eight samples around origin to dir, ambient and diffuse, so the caller
// must clear them first. Dir comes back unnormalised.
static void R_GridLight( const brushmodel_t *b, const vec3_t origin, vec3_t dir, vec3_t ambient, vec3_t diffuse,
	bool wantAmbient, bool wantDiffuse ) {
	int cell[3];
	float frac[3];
	for( int i = 0; i < 3; i++ ) {
		// clamped before the conversion: a point far outside (or not a number) takes the grid's edge
		float v = ( origin[i] - b->gridMins[i] ) / b->gridSize[i];
		const float top = (float)std::max( b->gridBounds[i] - 1, 0 );
		v = v > 0 ? std::min( v, top ) : 0.0f;
		cell[i] = (int)v;
		frac[i] = v - std::floor( v );
	}
	const int base = cell[0] + cell[1] * b->gridBounds[0] + cell[2] * b->gridBounds[3];
	const int rows[4] = { base, base + b->gridBounds[0], base + b->gridBounds[3],
		base + b->gridBounds[3] + b->gridBounds[0] };
	const int last = b->numlightarrayelems < 2 ? 0 : b->numlightarrayelems - 1;
	float weights[8];
	for( int k = 0; k < 8; k++ ) {
		// At the grid's upper x edge the +1 neighbour belongs to another row or lies past the end,
		// but frac is 0 there and so is its weight. The clamp just keeps the read in bounds.
		const int index = std::clamp( rows[k >> 1] + ( k & 1 ), 0, last );
		const lightgridelem_t *e = b->lightarray[index];
		r_lightSamples[k] = e ? *e : lightgridelem_t{};
		// Style 255 marks an unused slot. Left zeroed, the sample would count as style 0 and still
		// add its decoded direction to dir.
		if( !e )
			memset( r_lightSamples[k].styles, 255, sizeof( r_lightSamples[k].styles ) );
		const float wx = ( k & 1 ) ? frac[0] : 1 - frac[0];
		const float wy = ( k & 2 ) ? frac[1] : 1 - frac[1];
		const float wz = ( k & 4 ) ? frac[2] : 1 - frac[2];
		// The weights sum to 1. Fractions of 0.25, 0.5 and 0 give sample 0 a weight of 0.75 * 0.5
		// * 1 = 0.375 and samples 4 to 7 none.
		weights[k] = wx * wy * wz;
	}

	for( int k = 0; k < 8; k++ ) {
		const lightgridelem_t *e = &r_lightSamples[k];
		const float w = weights[k];
		vec3_t n;
		R_LatLongToNorm( e->direction, n );
		for( int j = 0; j < MAX_LIGHTMAPS && e->styles[j] != 255; j++ ) {
			const float *c = R_StyleColour( e->styles[j] );
			for( int a = 0; a < 3; a++ )
				dir[a] += n[a] * w * c[a];
		}
		for( int j = 0; j < MAX_LIGHTMAPS; j++ ) {
			if( e->styles[j] == 255 )
				continue;
			const float *c = R_StyleColour( e->styles[j] );
			for( int a = 0; a < 3; a++ ) {
				if( wantAmbient )
					ambient[a] += e->ambient[j][a] * w * c[a];
				if( wantDiffuse )
					diffuse[a] += e->diffuse[j][a] * w * c[a];
			}
		}
	}
	if( r_lighting_grayscale->integer ) {
		if( wantAmbient )
			R_GrayscaleSum( ambient );
		if( wantDiffuse )
			R_GrayscaleSum( diffuse );
	}
}

// Either output colour may be null. A radius of 0 leaves dynamic lights out, and a positive one
// widens each light's reach. Without a grid, dir starts from a fixed default and both sums from
// black.
void R_LightForOrigin( const vec3_t origin, vec3_t dir, vec4_t ambient, vec4_t diffuse, float radius ) {
	vec3_t ambientSum = { 0, 0, 0 }, diffuseSum = { 0, 0, 0 };
	VectorClear( dir );
	const brushmodel_t *b = R_LightGridWorld();
	if( b )
		R_GridLight( b, origin, dir, ambientSum, diffuseSum, ambient != nullptr, diffuse || radius != 0 );
	else
		VectorSet( dir, 0.1f, 0.2f, 0.7f );

	if( radius != 0 && r_dynamiclight->integer && r_numDlights > 0 ) {
		bool normalised = false;
		const int count = std::min( r_numDlights, MAX_DLIGHTS );
		for( int i = 0; i < count; i++ ) {
			const dlight_t *light = &r_dlights[i];
			if( !BoundsAndSphereIntersect( light->mins, light->maxs, origin, radius ) )
				continue;
			vec3_t delta;
			VectorSubtract( light->origin, origin, delta );
			const float dist = VectorLength( delta );
			const float reach = light->intensity + radius;
			// A light exactly at the point has no direction and would divide by zero below.
			if( dist == 0 || dist > reach )
				continue;
			// The grid's direction can have any length, so it is normalised once before the first
			// light is added; each light's pull of at most 0.5 then has a steady weight against
			// it.
			if( !normalised ) {
				VectorNormalizeFast( dir );
				normalised = true;
			}
			// With intensity 200, radius 56 and distance 64, reach is 256 and a is 0.75: 75% of
			// the colour goes to diffuse, 3.75% to ambient, and dir is pulled by a vector of
			// length 0.375.
			const float a = 1 - dist / reach;
			for( int c = 0; c < 3; c++ ) {
				diffuseSum[c] += light->color[c] * a;
				ambientSum[c] += light->color[c] * a * 0.05f;
			}
			VectorMA( dir, a * 0.5f / dist, delta, dir );
		}
	}

	VectorNormalizeFast( dir );
	// R_BuildLightmaps sets mapLightColorScale, which gives grid light the same overbright shift
	// as the lightmaps.
	const float scale = mapConfig.mapLightColorScale / 255.0f;
	if( ambient ) {
		for( int c = 0; c < 3; c++ )
			ambient[c] = std::clamp( ambientSum[c] * scale * r_lighting_ambientscale->value, 0.0f, 1.0f );
		ambient[3] = 1;
	}
	if( diffuse ) {
		for( int c = 0; c < 3; c++ )
			diffuse[c] = std::clamp( diffuseSum[c] * scale * r_lighting_directedscale->value, 0.0f, 1.0f );
		diffuse[3] = 1;
	}
}

// ---- light on the vertices of a model entity ----

void R_LightForEntity( const backend_entity_t *e, uint8_t *bArray ) {
	if( !e || ( e->renderfx & ENTFX_FULLBRIGHT ) || r_fullbright->integer || !e->hasModel || e->brushModel )
		return;

	vec3_t dir, direction;
	vec4_t ambient, diffuse;
	// Radius 0 keeps dynamic lights out of this result; they are added per vertex below and would
	// count twice.
	R_LightForOrigin( e->lightingOrigin, dir, ambient, diffuse, 0 );
	// The floor applies only when all three channels are dark, so 0.05, 0.05, 0.2 stays as it is.
	if( ( e->renderfx & ENTFX_MINLIGHT ) && ambient[0] <= 0.1f && ambient[1] <= 0.1f && ambient[2] <= 0.1f )
		ambient[0] = ambient[1] = ambient[2] = 0.1f;
	Matrix_TransformVector( e->axis, dir, direction );

	int lit[MAX_DLIGHTS];
	int numLit = 0;
	if( r_dynamiclight->integer == 1 ) {
		const int count = std::min( r_numDlights, MAX_DLIGHTS );
		for( int i = 0; i < count; i++ ) {
			const dlight_t *light = &r_dlights[i];
			const float dist = Distance( light->origin, e->origin );
			if( dist != 0 && !( dist > e->modelRadius * e->scale + light->intensity ) )
				lit[numLit++] = i;
		}
	}

	const unsigned int numVerts = std::min( r_backacc.vertCount, (unsigned int)MAX_ARRAY_VERTS );
	// Static storage keeps this array off the stack, so two calls must not overlap.
	static vec3_t colours[MAX_ARRAY_VERTS];
	for( unsigned int i = 0; i < numVerts; i++ ) {
		const float dot = DotProduct( normalsArray[i], direction );
		if( dot <= 0 )
			VectorCopy( ambient, colours[i] );
		else
			VectorMA( ambient, dot, diffuse, colours[i] );
	}

	for( int l = 0; l < numLit; l++ ) {
		const dlight_t *light = &r_dlights[lit[l]];
		vec3_t rel, pos;
		VectorSubtract( light->origin, e->origin, rel );
		Matrix_TransformVector( e->axis, rel, pos );
		const float strength = light->intensity * 8 * e->scale;
		for( unsigned int i = 0; i < numVerts; i++ ) {
			vec3_t v;
			VectorSubtract( pos, vertsArray[i], v );
			const float dot = DotProduct( normalsArray[i], v );
			if( dot <= 0 )
				continue;
			const float lenSq = DotProduct( v, v );
			const float inv = Q_RSqrt( lenSq );
			// Dot is the length of v times the cosine, so f equals cosine * strength / distance
			// squared. At scale 1, a vertex squarely facing a light of intensity 200 from 80 units
			// away gets 1600 / 6400 = 0.25 of its colour. A zero-length v has dot 0 and was
			// skipped.
			const float f = dot * strength * inv * inv * inv;
			VectorMA( colours[i], f, light->color, colours[i] );
		}
	}

	for( unsigned int i = 0; i < numVerts; i++ ) {
		// Each vertex takes four bytes, and the fourth keeps the value the caller had there.
		uint8_t *out = bArray + i * 4;
		for( int c = 0; c < 3; c++ )
			out[c] = R_FloatToByte( colours[i][c] );
	}
}
