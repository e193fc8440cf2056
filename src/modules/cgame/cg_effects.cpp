// Short-lived effects that the events leave in the world: sprites (fireballs, flares, smoke,
// sparks, blood, rings), beams, flying gibs and dynamic lights, from one fixed pool that the
// oldest give way in; and the beam quads that face the viewer.
#include <cmath>

#include "modules/cgame/cg_local.h"

constexpr int CG_MAX_EFFECTS = 512;
constexpr int CG_MAX_BEAM_POLYS = 128;   // per frame
constexpr float CG_GRAVITY = 800.0f;

struct cg_effect_t {
	int kind;                       // cg_fx_kind_e
	unsigned int start, life;       // real time, ms; life 0 is a free slot
	// The starting state, not changed while the effect lives: the drawn position is worked out
	// anew from its age. Velocity is in units per second, and origin2 is the far end of a beam.
	vec3_t origin, origin2, velocity;
	// Size at birth and at the end of life, blended linearly; for a beam it is the full width.
	float radius, radiusEnd;
	float color[4];
	float light;                    // intensity of a light at the origin, fading with the effect
	float gravity;
	float rotation;
	shader_t *shader;
	model_t *model;
};

static cg_effect_t cg_effects[CG_MAX_EFFECTS];
// Where the next search for a slot begins: just past the slot handed out last.
static int cg_nextEffect;

// The geometry of the beam quads. The renderer gets pointers into these arrays, so each quad keeps
// its own slot until the count is reset.
static struct {
	vec3_t verts[CG_MAX_BEAM_POLYS][4];
	vec2_t st[CG_MAX_BEAM_POLYS][4];
	byte_vec4_t colors[CG_MAX_BEAM_POLYS][4];
	int count;
} cg_beamPolys;

void CG_ClearEffects( void ) {
	memset( cg_effects, 0, sizeof( cg_effects ) );
	cg_nextEffect = 0;
	cg_beamPolys.count = 0;
}

// A free slot, or the oldest effect when every slot is taken.
static cg_effect_t *CG_AllocEffect( int kind, unsigned int life ) {
	cg_effect_t *fx = nullptr;
	for( int i = 0; i < CG_MAX_EFFECTS && !fx; i++ ) {
		cg_effect_t *candidate = &cg_effects[( cg_nextEffect + i ) % CG_MAX_EFFECTS];
		if( !candidate->life )
			fx = candidate;
	}
	if( !fx )
		fx = &cg_effects[cg_nextEffect];
	// Wraps at the end of the pool: after slot 511 the search goes on at 0.
	cg_nextEffect = (int)( fx - cg_effects + 1 ) % CG_MAX_EFFECTS;
	// Clears whatever the slot's former effect left, so callers set only the fields they need;
	// velocity, gravity and light default to zero.
	memset( fx, 0, sizeof( *fx ) );
	fx->kind = kind;
	fx->start = cg.realTime;
	// A life of 0 would mark the slot as free while it is being filled, so it becomes 1.
	fx->life = life ? life : 1;
	Vector4Set( fx->color, 1, 1, 1, 1 );
	return fx;
}

static float CG_Random( void ) {
	// The mask keeps 15 bits, which every rand() supplies, so the result runs from 0 to 1, both
	// included.
	return (float)( rand() & 0x7fff ) / 32767.0f;
}

static float CG_CenteredRandom( void ) {
	return 2.0f * CG_Random() - 1.0f;
}

// Adds the sprite to the current scene only, so a lasting effect must come through here again
// every frame.
static void CG_AddSprite( const vec3_t origin, shader_t *shader, float radius, const float color[4], float rotation ) {
	if( !shader || radius <= 0 )
		return;
	entity_t ent;
	memset( &ent, 0, sizeof( ent ) );
	ent.rtype = ENTKIND_SPRITE;
	ent.customShader = shader;
	ent.radius = radius;
	ent.rotation = rotation;
	ent.scale = 1.0f;
	VectorCopy( origin, ent.origin );
	VectorCopy( origin, ent.origin2 );
	// Clamped before the cast, since a float outside the byte's range has no defined conversion;
	// 0.5 becomes 127.
	for( int i = 0; i < 4; i++ )
		ent.shaderRGBA[i] = (uint8_t)( std::clamp( color[i], 0.0f, 1.0f ) * 255 );
	Matrix_Identity( (vec_t *)ent.axis );
	cgi.R_AddEntityToScene( &ent );
}

void CG_ImpactFlare( const vec3_t origin, shader_t *shader, float radius, const float color[4], unsigned int life ) {
	// A life of 0 or 1 means this frame only: it is drawn at once and takes no slot. Callers that
	// follow a moving thing, such as a projectile, call again each frame.
	if( life <= 1 ) {
		CG_AddSprite( origin, shader, radius, color, 0 );
		return;
	}
	cg_effect_t *fx = CG_AllocEffect( FX_SPRITE, life );
	VectorCopy( origin, fx->origin );
	fx->shader = shader;
	fx->radius = fx->radiusEnd = radius;
	Vector4Copy( color, fx->color );
}

void CG_TimedLight( const vec3_t origin, float intensity, const float color[3], unsigned int life ) {
	if( life <= 1 ) {
		cgi.R_AddLightToScene( origin, intensity, color[0], color[1], color[2], nullptr );
		return;
	}
	// The pooled light has no shape of its own; CG_AddEffect gives it to the scene after its
	// switch, fading with age.
	cg_effect_t *fx = CG_AllocEffect( FX_LIGHT, life );
	VectorCopy( origin, fx->origin );
	fx->light = intensity;
	VectorCopy( color, fx->color );
}

void CG_SmokePuff( const vec3_t origin, float radius, float alpha, unsigned int life ) {
	cg_effect_t *fx = CG_AllocEffect( FX_SPRITE, life );
	VectorCopy( origin, fx->origin );
	fx->shader = cgm.smoke;
	fx->radius = radius;
	fx->radiusEnd = radius * 3.0f;
	Vector4Set( fx->color, 0.7f, 0.7f, 0.7f, alpha );
	// Drifts upwards at 12 units a second, so a puff of 1200 ms rises 14.4 units while it triples
	// in size.
	VectorSet( fx->velocity, 0, 0, 12.0f );
	fx->rotation = CG_Random() * 360.0f;
}

void CG_Explosion( const vec3_t origin, const vec3_t normal, float radius, const float color[3] ) {
	vec3_t at;
	// Moves the centre 8 units off the surface along the normal, which should have unit length.
	// With a radius of 100 the fireball then grows from 35 to 90 and the ring from 20 to 120, and
	// the light starts at 450.
	VectorMA( origin, 8.0f, normal, at );
	cg_effect_t *fire = CG_AllocEffect( FX_SPRITE, 450 );
	VectorCopy( at, fire->origin );
	fire->shader = cgm.explosion;
	fire->radius = radius * 0.35f;
	fire->radiusEnd = radius * 0.9f;
	VectorCopy( color, fire->color );
	fire->rotation = CG_Random() * 360.0f;
	fire->light = 350.0f + radius;

	cg_effect_t *ring = CG_AllocEffect( FX_SPRITE, 300 );
	VectorCopy( at, ring->origin );
	ring->shader = cgm.ring;
	ring->radius = radius * 0.2f;
	ring->radiusEnd = radius * 1.2f;
	VectorCopy( color, ring->color );

	for( int i = 0; i < 3; i++ ) {
		vec3_t puff;
		for( int j = 0; j < 3; j++ )
			puff[j] = at[j] + CG_CenteredRandom() * radius * 0.2f;
		CG_SmokePuff( puff, radius * 0.25f, 0.6f, 1200 );
	}
}

void CG_Beam( const vec3_t from, const vec3_t to, shader_t *shader, float width, const float color[4],
	unsigned int life ) {
	cg_effect_t *fx = CG_AllocEffect( FX_BEAM, life );
	VectorCopy( from, fx->origin );
	VectorCopy( to, fx->origin2 );
	fx->shader = shader;
	fx->radius = fx->radiusEnd = width;
	Vector4Copy( color, fx->color );
}

void CG_Sparks( const vec3_t origin, const vec3_t dir, int count ) {
	for( int i = 0; i < count; i++ ) {
		// Each spark lives 250 to 450 ms, so a burst thins out instead of vanishing at once.
		cg_effect_t *fx = CG_AllocEffect( FX_SPRITE, 250 + (unsigned int)( CG_Random() * 200 ) );
		VectorCopy( origin, fx->origin );
		fx->shader = cgm.spark;
		fx->radius = 3.0f;
		fx->radiusEnd = 1.0f;
		Vector4Set( fx->color, 1.0f, 0.85f, 0.5f, 1.0f );
		// A common push of 150 along dir plus up to 120 either way on each axis, which spreads the
		// sparks into a rough cone.
		for( int j = 0; j < 3; j++ )
			fx->velocity[j] = dir[j] * 150.0f + CG_CenteredRandom() * 120.0f;
		fx->gravity = CG_GRAVITY * 0.5f;
	}
}

void CG_Gibs( const vec3_t origin, int count ) {
	if( !cgm.gib )
		return;
	for( int i = 0; i < count; i++ ) {
		cg_effect_t *fx = CG_AllocEffect( FX_MODEL, 1800 + (unsigned int)( CG_Random() * 600 ) );
		VectorCopy( origin, fx->origin );
		fx->model = cgm.gib;
		// Sideways in any direction, but always upwards at 200 to 450 units a second; under full
		// gravity the fastest climbs about 127 units before it falls.
		VectorSet( fx->velocity, CG_CenteredRandom() * 250.0f, CG_CenteredRandom() * 250.0f,
			200.0f + CG_Random() * 250.0f );
		fx->gravity = CG_GRAVITY;
		fx->rotation = CG_Random() * 360.0f;
	}
}

void CG_AddBeamPoly( const vec3_t from, const vec3_t to, float width, shader_t *shader, const uint8_t rgba[4] ) {
	// Beams past the 128th in a frame are dropped, which keeps the writes below inside the arrays.
	if( !shader || cg_beamPolys.count >= CG_MAX_BEAM_POLYS )
		return;
	vec3_t dir, toEye, side;
	VectorSubtract( to, from, dir );
	const float length = VectorNormalize( dir );
	if( length < 1.0f )
		return;
	VectorSubtract( cg.view.vieworg, from, toEye );
	// The side is perpendicular both to the beam and to the line towards the eye, so the quad
	// turns its broad face to the viewer. This has to be worked out every frame, as the eye moves.
	CrossProduct( dir, toEye, side );
	if( VectorNormalize( side ) < 0.001f )
		return;   // looked at along its length: nothing to see
	VectorScale( side, width * 0.5f, side );

	// The slot is claimed only after all the early returns, so a rejected beam uses none.
	const int n = cg_beamPolys.count++;
	vec3_t *v = cg_beamPolys.verts[n];
	// The corners go round the outline, two at the start and two at the end, and the texture
	// coordinates below follow the same order; change both together.
	VectorAdd( from, side, v[0] );
	VectorSubtract( from, side, v[1] );
	VectorSubtract( to, side, v[2] );
	VectorAdd( to, side, v[3] );
	// A beam of 256 units shows its texture 4 times, whatever its width.
	const float repeats = length / 64.0f;   // the beam textures repeat along their length
	const float st[4][2] = { { 0, 0 }, { 0, 1 }, { repeats, 1 }, { repeats, 0 } };
	for( int i = 0; i < 4; i++ ) {
		Vector2Copy( st[i], cg_beamPolys.st[n][i] );
		Vector4Copy( rgba, cg_beamPolys.colors[n][i] );
	}
	poly_t poly;
	memset( &poly, 0, sizeof( poly ) );
	poly.numverts = 4;
	poly.verts = v;
	poly.stcoords = cg_beamPolys.st[n];
	poly.colors = cg_beamPolys.colors[n];
	poly.shader = shader;
	poly.fognum = -1;
	VectorCopy( side, poly.normal );
	cgi.R_AddPolyToScene( &poly );
}

static void CG_AddEffect( cg_effect_t *fx, float frac ) {
	// Position comes from the whole age and not from steps per frame, so the path does not depend
	// on the frame rate. With gravity 800 an effect has dropped 100 units after half a second.
	const float seconds = (float)( cg.realTime - fx->start ) * 0.001f;
	vec3_t origin;
	VectorMA( fx->origin, seconds, fx->velocity, origin );
	origin[2] -= 0.5f * fx->gravity * seconds * seconds;
	const float fade = 1.0f - frac;
	const float radius = fx->radius + ( fx->radiusEnd - fx->radius ) * frac;
	float color[4];
	Vector4Copy( fx->color, color );
	// Only alpha fades for sprites and beams; lights fade through their intensity instead.
	color[3] *= fade;

	switch( fx->kind ) {
	case FX_SPRITE:
		CG_AddSprite( origin, fx->shader, radius, color, fx->rotation );
		break;
	case FX_BEAM: {
		// No clamping here, unlike for sprites: a beam's colour components must already lie
		// between 0 and 1.
		const uint8_t rgba[4] = { (uint8_t)( color[0] * 255 ), (uint8_t)( color[1] * 255 ),
			(uint8_t)( color[2] * 255 ), (uint8_t)( color[3] * 255 ) };
		CG_AddBeamPoly( fx->origin, fx->origin2, radius, fx->shader, rgba );
		break;
	}
	case FX_MODEL: {
		entity_t ent;
		memset( &ent, 0, sizeof( ent ) );
		ent.rtype = ENTKIND_MODEL;
		ent.model = fx->model;
		ent.scale = 1.0f;
		Vector4Set( ent.shaderRGBA, 255, 255, 255, 255 );
		VectorCopy( origin, ent.origin );
		VectorCopy( origin, ent.origin2 );
		VectorCopy( origin, ent.lightingOrigin );
		// Tumbles at 300 degrees a second about the first angle. The one random rotation sets both
		// the starting pitch and the yaw, so gibs of one burst do not turn alike.
		const vec3_t angles = { fx->rotation + seconds * 300.0f, fx->rotation * 2.0f, 0 };
		AnglesToAxis( angles, (vec_t *)ent.axis );
		cgi.R_AddEntityToScene( &ent );
		break;
	}
	default:
		break;
	}
	// Applies to every kind, so the explosion's fireball carries its own light, and a pure light
	// passes through the switch without drawing.
	if( fx->light > 0 )
		cgi.R_AddLightToScene( origin, fx->light * fade, fx->color[0], fx->color[1], fx->color[2], nullptr );
}

void CG_BeginSceneEffects( void ) {
	// Must run before the scene's first beam; otherwise the count stays at its limit once reached
	// and no further beam is drawn.
	cg_beamPolys.count = 0;
}

void CG_AddEffects( void ) {
	for( cg_effect_t &fx : cg_effects ) {
		if( !fx.life )
			continue;
		// Unsigned subtraction still gives the right age when the millisecond clock wraps round to
		// zero.
		const unsigned int age = cg.realTime - fx.start;
		// Expired effects free their slot before drawing, so the fraction passed on stays below 1
		// and the fade never turns negative.
		if( age >= fx.life ) {
			fx.life = 0;
			continue;
		}
		CG_AddEffect( &fx, (float)age / (float)fx.life );
	}
}
