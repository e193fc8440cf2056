// Colour and alpha generation of a pass over the vertices in the back end's arrays, with fog
// applied to vertex colours when the fog volume is not drawn as a pass of its own.
#include <cmath>

#include "ref_gl/backend/r_backend.h"

// R_ModifyColor runs in three stages: it writes RGB by the pass's rgbgen, then alpha by its
// alphagen if the blend needs it, then scales the result by fog. Everything lands in
// colorArrayCopy, and colorArray is left pointing either there or straight at the pushed colours
// when they need no change. The helpers turn waves, distances and light styles into floats, which
// R_FloatToByte makes into bytes. Vertices, normals, elements, entity, shader time and fog come
// from the shared back end state, so a mesh must have been pushed and that state set before a
// call.
uint8_t R_FloatToByte( float f ) {
	// A negative value would land in a smaller exponent and come out full: it is black instead.
	if( !( f > 0.0f ) )
		return 0;
	if( f >= 1.0f )
		return 255;
	union {
		float f;
		uint32_t i;
	} u;
	// Adding 32768 fixes the exponent, so one step of the mantissa is 1/256 and its low bits hold
	// f * 256, rounded: 0.25 gives 64. Values just below 1 can round up to 256, hence the cap on
	// the next line.
	u.f = f + 32768.0f;
	const uint32_t v = u.i & 0x7fffff;
	return v >= 255 ? 255 : (uint8_t)v;
}

float R_DistanceRamp( float d0, float d1, float a0, float a1 ) {
	const backend_entity_t *e = r_backView.currentEntity;
	if( !e )
		return a1;
	float D;
	// Brush models measure from the viewer to the plane of the first triangle in the arrays, so at
	// least three elements must be there. The distance is signed: behind the plane it is negative,
	// unless the shader is an autosprite. Everything else uses the distance to the entity's
	// origin.
	if( e->brushModel && e->rtype != 1 ) {
		const float *p0 = vertsArray[elemsArray[0]];
		const float *p1 = vertsArray[elemsArray[1]];
		const float *p2 = vertsArray[elemsArray[2]];
		vec3_t e1, e2, n, v;
		VectorSubtract( p2, p0, e1 );
		VectorSubtract( p1, p0, e2 );
		CrossProduct( e1, e2, n );
		VectorNormalize( n );
		VectorSubtract( r_backView.viewOrigin, p0, v );
		D = DotProduct( v, n );
		if( r_back.currentShader->flags & SHADER_AUTOSPRITE )
			D = std::fabs( D );
	} else {
		vec3_t v;
		VectorSubtract( r_backView.viewOrigin, e->origin, v );
		const float l2 = DotProduct( v, v );
		D = l2 > 0.0f ? l2 * Q_RSqrt( l2 ) : 0.0f;
	}
	if( D <= d0 )
		return a0;
	if( D >= d1 )
		return a1;
	// Linear between the two ends: with d0 = 0, d1 = 256, a0 = 0 and a1 = 1, a distance of 64
	// gives 0.25.
	return a0 + ( d1 != d0 ? ( D - d0 ) * ( a1 - a0 ) / ( d1 - d0 ) : 0.0f );
}

// Gives base plus amplitude times the wave; a missing function gives 1, so callers can multiply by
// the result unconditionally. A ramp reads its arguments differently: values in a[0] and a[1],
// distances in a[2] and a[3].
static float R_WaveValue( const shaderfunc_t *func, bool colour ) {
	if( !func || func->type == SHADER_FUNC_NONE )
		return 1.0f;
	const float *a = func->args;
	if( func->type == SHADER_FUNC_RAMP )
		return R_DistanceRamp( a[2], a[3], a[0], a[1] );
	if( colour && a[1] == 0.0f )
		return a[0];
	const float T = r_back.shaderTime;
	if( func->type == SHADER_FUNC_NOISE )
		return a[0] + a[1] * R_BackendGetNoiseValue( 0, 0, 0, ( T + a[2] ) * a[3] );
	const float *table = R_TableForFunc( func->type );
	// The mask keeps only the fraction of the cycle, also for negative phases: at time 1.25 with
	// frequency 1 and phase 0, 5120 & 4095 is 1024, a quarter of the way through the table.
	return a[0] + a[1] * table[(int)( ( T * a[3] + a[2] ) * FTABLE_SIZE ) & FTABLE_MASK];
}

// Sums the vertex colours of each light style, weighted by the style's current colour, and clamps
// only at the end so that bright styles add up first. Needs r_back.lightStyle set and
// r_backacc.colorCount already holding the number of colours wanted; a style of 255 ends the list.
void R_RGBGenVertexLightstyled( byte_vec4_t *out ) {
	static float acc[MAX_ARRAY_VERTS][3];
	const unsigned int count = std::min( r_backacc.colorCount, (unsigned int)MAX_ARRAY_VERTS );
	const int shift = r_back.overbrightShift;
	memset( acc, 0, sizeof( acc[0] ) * count );
	for( int i = 0; i < MAX_LIGHTMAPS && r_back.lightStyle->vertexStyles[i] != 255; i++ ) {
		const float *L = r_lightStyles[r_back.lightStyle->vertexStyles[i]].rgb;
		if( L[0] == 0.0f && L[1] == 0.0f && L[2] == 0.0f )
			continue;
		for( unsigned int j = 0; j < count; j++ )
			for( int c = 0; c < 3; c++ )
				acc[j][c] += ( inColorsArray[i][j][c] >> shift ) * L[c];
	}
	for( unsigned int j = 0; j < count; j++ ) {
		for( int c = 0; c < 3; c++ )
			out[j][c] = (uint8_t)std::clamp( (int)acc[j][c], 0, 255 );
		out[j][3] = 255;
	}
}

// The comparison is bytewise and exact. A near-identity axis merely takes the full rotation in
// R_ToEntityAxis.
static bool R_EntityAxisIsIdentity( const backend_entity_t *e ) {
	static const float identity[9] = { 1, 0, 0, 0, 1, 0, 0, 0, 1 };
	return !e || e->world || !memcmp( e->axis, identity, sizeof( identity ) );
}

// The rows of the axis are the entity's directions, so a dot product with each gives the local
// component. in and out must not be the same vector, as out[0] is written before in is read again.
static void R_ToEntityAxis( const backend_entity_t *e, const vec3_t in, vec3_t out ) {
	if( R_EntityAxisIsIdentity( e ) ) {
		VectorCopy( in, out );
		return;
	}
	out[0] = DotProduct( in, &e->axis[0] );
	out[1] = DotProduct( in, &e->axis[3] );
	out[2] = DotProduct( in, &e->axis[6] );
}

static void R_FillColors( byte_vec4_t *out, unsigned int count, const uint8_t c[4] ) {
	for( unsigned int j = 0; j < count; j++ )
		memcpy( out[j], c, 4 );
}

void R_ModifyColor( const shaderpass_t *pass, bool forceAlpha, bool single ) {
	const bool noAlpha = !forceAlpha &&
		!GL_IsAlphaBlending( pass->flags & GLSB_SRCBLEND_MASK, pass->flags & GLSB_DSTBLEND_MASK );
	// With one colour only out[0] is filled and colorCount is 1. Vertex fog differs from vertex to
	// vertex, so it forces a full array even for a pass that needs no colour array, unless the
	// caller asked for a single colour.
	const bool oneColour = single || ( ( pass->flags & SHADERPASS_NOCOLORARRAY ) && !r_back.vertexFog );
	const unsigned int count = oneColour ? 1 : r_backacc.vertCount;
	const int shift = r_back.overbrightShift;
	const backend_entity_t *e = r_backView.currentEntity;
	byte_vec4_t *S0 = inColorsArray[0];
	byte_vec4_t *out = colorArrayCopy;
	r_backacc.colorCount = count;
	colorArray = colorArrayCopy;
	// alphaDone means that the alpha already in out may stand for identity alpha; entityAlpha
	// means that it is already the entity's.
	bool alphaDone = false, entityAlpha = false;

	switch( pass->rgbgen.type ) {
	case RGB_GEN_IDENTITY_LIGHTING:
		memset( out, r_back.identityByte, count * 4 );
		break;
	case RGB_GEN_EXACT_VERTEX:
		// Pointing at the pushed colours saves a copy, but is allowed only when neither alpha nor
		// fog will be written, since later passes read the same array.
		if( noAlpha && !r_back.vertexFog ) {
			colorArray = S0;
			return;
		}
		memcpy( out, S0, count * 4 );
		break;
	case RGB_GEN_VERTEX: {
		const superlightstyle_t *ls = r_back.lightStyle;
		// The styled path is needed when there is a second style, or when the only one is not
		// plain white; otherwise the pushed colours are right after the overbright shift.
		if( ls && ( ls->vertexStyles[1] != 255 || !VectorCompare( r_lightStyles[ls->vertexStyles[0]].rgb, vec3_t{ 1, 1, 1 } ) ) ) {
			R_RGBGenVertexLightstyled( out );
		} else if( noAlpha && !shift && !r_back.vertexFog ) {
			colorArray = S0;
			return;
		} else {
			for( unsigned int j = 0; j < count; j++ ) {
				out[j][0] = S0[j][0] >> shift;
				out[j][1] = S0[j][1] >> shift;
				out[j][2] = S0[j][2] >> shift;
				out[j][3] = 255;
			}
		}
		alphaDone = true;
		break;
	}
	default: {
		// White is the fallback for the cases below that write nothing, such as lighting without
		// an entity.
		memset( out, 255, count * 4 );
		alphaDone = true;
		uint8_t c[4] = { 255, 255, 255, 255 };
		switch( pass->rgbgen.type ) {
		case RGB_GEN_CONST: {
			// A negative component is black (the shared conversion gives 0 for it).
			const float *a = pass->rgbgen.args;
			c[0] = R_FloatToByte( a[0] );
			c[1] = R_FloatToByte( a[1] );
			c[2] = R_FloatToByte( a[2] );
			R_FillColors( out, count, c );
			break;
		}
		case RGB_GEN_WAVE:
		case RGB_GEN_ENTITY:
		case RGB_GEN_CUSTOMCOLOR: {
			// The wave scales all three kinds of colour and is 1 without a function. Constant and
			// custom colours are also divided by the overbright factor; the entity colour is not.
			const float w = R_WaveValue( pass->rgbgen.func, true );
			vec3_t b;
			if( pass->rgbgen.type == RGB_GEN_ENTITY ) {
				for( int k = 0; k < 3; k++ )
					b[k] = r_back.entityRGBA[k] * ( 1.0f / 255.0f );
				c[3] = r_back.entityRGBA[3];
				entityAlpha = true;
				alphaDone = c[3] == 255;
			} else if( pass->rgbgen.type == RGB_GEN_CUSTOMCOLOR ) {
				const int cc = R_GetCustomColor( (int)pass->rgbgen.args[0] );
				const float s = 1.0f / 255.0f / (float)( 1u << shift );
				b[0] = ( cc & 255 ) * s;
				b[1] = ( ( cc >> 8 ) & 255 ) * s;
				b[2] = ( ( cc >> 16 ) & 255 ) * s;
			} else {
				const float s = 1.0f / (float)( 1u << shift );
				for( int k = 0; k < 3; k++ )
					b[k] = pass->rgbgen.args[k] * s;
			}
			for( int k = 0; k < 3; k++ )
				c[k] = R_FloatToByte( w * b[k] );
			R_FillColors( out, count, c );
			break;
		}
		case RGB_GEN_ONE_MINUS_ENTITY:
			for( int k = 0; k < 3; k++ )
				c[k] = 255 - r_back.entityRGBA[k];
			R_FillColors( out, count, c );
			break;
		case RGB_GEN_ONE_MINUS_VERTEX:
			for( unsigned int j = 0; j < count; j++ )
				for( int k = 0; k < 3; k++ )
					out[j][k] = ( 255 - S0[j][k] ) >> shift;
			break;
		case RGB_GEN_LIGHTING_DIFFUSE:
			if( e )
				R_LightForEntity( e, out[0] );
			break;
		case RGB_GEN_LIGHTING_DIFFUSE_ONLY:
		case RGB_GEN_LIGHTING_AMBIENT_ONLY:
			// Shadow map views skip the light lookup and keep the white already filled in, and
			// fullbright entities get white too.
			if( e && !( r_backView.params & PASS_SHADOWMAP ) ) {
				vec3_t light = { 1, 1, 1 };
				if( !( e->renderfx & ENTFX_FULLBRIGHT ) ) {
					vec3_t dir;
					vec4_t ambient = { 1, 1, 1, 1 }, diffuse = { 1, 1, 1, 1 };
					R_LightForOrigin( e->lightingOrigin, dir, ambient, diffuse, e->modelRadius * e->scale );
					VectorCopy( pass->rgbgen.type == RGB_GEN_LIGHTING_DIFFUSE_ONLY ? diffuse : ambient, light );
				}
				for( int k = 0; k < 3; k++ )
					c[k] = R_FloatToByte( light[k] );
				R_FillColors( out, count, c );
			}
			break;
		case RGB_GEN_FOG:
			// All four bytes are copied, and alphaDone is still true, so identity alpha keeps the
			// alpha of the fog colour.
			if( r_back.passFog && r_back.passFog->shader )
				R_FillColors( out, count, r_back.passFog->shader->fog_color );
			break;
		case RGB_GEN_OUTLINE:
			if( e ) {
				for( int k = 0; k < 3; k++ )
					c[k] = e->outlineColor[k] >> shift;
				c[3] = e->outlineColor[3];
				alphaDone = c[3] == 255;
				R_FillColors( out, count, c );
			}
			break;
		case RGB_GEN_ENVIRONMENT:
			R_FillColors( out, count, r_backView.environmentColor );
			break;
		default:
			break;
		}
		break;
	}
	}

	if( !noAlpha ) {
		const float *aa = pass->alphagen.args;
		switch( pass->alphagen.type ) {
		case ALPHA_GEN_IDENTITY:
			if( !alphaDone )
				for( unsigned int j = 0; j < count; j++ )
					out[j][3] = 255;
			break;
		case ALPHA_GEN_CONST: {
			const uint8_t a = R_FloatToByte( aa[0] );
			for( unsigned int j = 0; j < count; j++ )
				out[j][3] = a;
			break;
		}
		case ALPHA_GEN_PORTAL: {
			// Fades in with distance: with aa[0] = 256, a viewer 64 units away gets 0.25, which is
			// byte 64.
			const uint8_t a = R_FloatToByte( R_DistanceRamp( 0, aa[0], 0, 1 ) );
			for( unsigned int j = 0; j < count; j++ )
				out[j][3] = a;
			break;
		}
		case ALPHA_GEN_VERTEX:
			for( unsigned int j = 0; j < count; j++ )
				out[j][3] = S0[j][3];
			break;
		case ALPHA_GEN_ONE_MINUS_VERTEX:
			for( unsigned int j = 0; j < count; j++ )
				out[j][3] = 255 - S0[j][3];
			break;
		case ALPHA_GEN_ENTITY:
			if( !entityAlpha )
				for( unsigned int j = 0; j < count; j++ )
					out[j][3] = r_back.entityRGBA[3];
			break;
		case ALPHA_GEN_SPECULAR: {
			vec3_t v, tmp;
			VectorSubtract( r_backView.viewOrigin, e ? e->origin : vec3_origin, tmp );
			// The vertices are in the entity's own space, so the viewer is brought there once
			// instead of rotating every vertex and normal.
			R_ToEntityAxis( e, tmp, v );
			for( unsigned int j = 0; j < count; j++ ) {
				vec3_t d;
				VectorSubtract( v, vertsArray[j], d );
				// The floor of 0.1 avoids a division by zero when the viewer is at the vertex.
				const float len = std::max( VectorLength( d ), 0.1f );
				// A negative dot product with a fractional exponent gives NaN, which R_FloatToByte
				// turns into 0.
				const float a = std::pow( DotProduct( d, normalsArray[j] ) / len, aa[0] );
				out[j][3] = R_FloatToByte( a );
			}
			break;
		}
		case ALPHA_GEN_WAVE: {
			const uint8_t a = R_FloatToByte( R_WaveValue( pass->alphagen.func, false ) );
			for( unsigned int j = 0; j < count; j++ )
				out[j][3] = a;
			break;
		}
		case ALPHA_GEN_DOT:
		case ALPHA_GEN_ONE_MINUS_DOT: {
			vec3_t v;
			R_ToEntityAxis( e, &r_backView.viewAxis[0], v );
			const float m = aa[0], M = aa[1];
			for( unsigned int j = 0; j < count; j++ ) {
				float d = std::fabs( DotProduct( v, normalsArray[j] ) );
				if( pass->alphagen.type == ALPHA_GEN_ONE_MINUS_DOT )
					d = 1.0f - d;
				// std::clamp needs its bounds in order, so an empty or reversed range gives the
				// constant m. With 0.2 to 0.8, a value of 0.9 becomes 0.8, byte 205.
				d = m < M ? std::clamp( d, m, M ) : m;
				out[j][3] = R_FloatToByte( d );
			}
			break;
		}
		case ALPHA_GEN_OUTLINE:
			if( e )
				for( unsigned int j = 0; j < count; j++ )
					out[j][3] = e->outlineColor[3];
			break;
		case ALPHA_GEN_SHADOW: {
			const uint8_t a = R_FloatToByte( std::clamp( r_shadows_alpha->value, 0.0f, 1.0f ) );
			for( unsigned int j = 0; j < count; j++ )
				out[j][3] = a;
			break;
		}
		default:
			break;
		}
	}

	// Here count is the full vertex count and out is the private copy: the shortcuts above are all
	// closed while vertexFog is set.
	if( r_back.vertexFog && !single ) {
		const fog_t *fog = r_back.vertexFog;
		if( !fog->shader )
			return;
		const float e2 = R_ViewFogPlaneDistance( fog );
		vec3_t N, W;
		float d, w;
		R_TransformFogPlanes( fog, N, &d, W, &w );
		const int axis = R_FogPlaneAxis( N );
		const float range = fog->shader->fog_dist - fog->shader->fog_clearDist;
		const float scale = range != 0.0f ? 1.0f / range : 1.0f;
		const bool inside = fog == r_backView.fogInView;
		for( unsigned int j = 0; j < count; j++ ) {
			const float *p = vertsArray[j];
			// Depth along the view direction as a fraction of the fog's range, 1 being fully
			// fogged.
			const float g = ( DotProduct( p, W ) - w ) * scale;
			float k;
			if( inside ) {
				k = std::clamp( g, 0.0f, 1.0f );
			} else {
				// Negative h is on the fogged side of the plane; other vertices keep their colour.
				// An axis-aligned plane needs just one coordinate.
				const float h = ( axis < 3 ? p[axis] : DotProduct( p, N ) ) - d;
				if( !( h < 0 ) )
					continue;
				// h / ( h - e2 ) is the part of the line from viewer to vertex that lies in the
				// fog: with the viewer at 100 and the vertex at -50 it is 1/3, so g = 0.9 gives k
				// = 0.3.
				k = std::clamp( g * h / ( h - e2 ), 0.0f, 1.0f );
			}
			const int c = (int)( ( 1.0f - k ) * 65535 );
			// Without alpha blending the colour itself fades towards black; with it only the alpha
			// fades, so the surface becomes more transparent.
			if( noAlpha ) {
				for( int ch = 0; ch < 3; ch++ )
					out[j][ch] = (uint8_t)( ( out[j][ch] * c ) >> 16 );
			} else {
				out[j][3] = (uint8_t)( ( out[j][3] * c ) >> 16 );
			}
		}
	}
}
