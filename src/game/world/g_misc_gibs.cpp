// What a destroyed entity leaves: a burst of gibs, a flying head, debris chunks and the
// explosion event that takes an entity's place.
#include "game/g_traps.h"

// Makes the remains of destroyed entities from their origin, velocity and splash radius. The gib
// burst is a separate event entity and debris chunks are new entities that free themselves, while
// the head and the explosion reuse the entity passed in and overwrite its former state.
static float G_Random( void ) {
	return ( rand() & 0x7fff ) / 32767.0f;
}

static float G_CRandom( void ) {
	return 2.0f * G_Random() - 1.0f;
}

void ThrowSmallPileOfGibs( edict_t *self, int damage ) {
	if( G_PointContents( self->s.origin ) & CONTENTS_NODROP )
		return;
	vec3_t origin;
	for( int i = 0; i < 3; i++ )
		origin[i] = self->s.origin[i] + 0.5f * ( self->r.mins[i] + self->r.maxs[i] ) + 24;
	edict_t *event = G_SpawnEvent( EV_GIB_BURST, damage, origin );
	event->r.svflags |= SVF_TRANSMITORIGIN2;
	VectorCopy( self->velocity, event->s.origin2 );
}

// The sideways parts stay within 10 and the upward part lies between 20 and 30, so the normalized
// direction points mostly up; its length is then 0.7 below 50 damage and 1.2 from there on.
void VelocityForDamage( int damage, vec3_t v ) {
	const float x = G_Random(), y = G_Random(), z = G_Random();
	v[0] = ( 2 * x - 1 ) * 10;
	v[1] = ( 2 * y - 1 ) * 10;
	v[2] = 20 + z * 10;
	VectorNormalizeFast( v );
	VectorScale( v, damage < 50 ? 0.7f : 1.2f, v );
}

void ThrowClientHead( edict_t *self, int damage ) {
	self->s.modelindex = 255;
	self->s.modelindex2 = 0;
	self->s.skinNum = 0;
	self->s.frame = 0;
	self->s.origin[2] += 32;
	VectorSet( self->r.mins, -16, -16, 0 );
	VectorSet( self->r.maxs, 16, 16, 16 );
	self->takeDamage = DAMAGE_NO;
	self->r.solid = SOLID_NOT;
	self->s.type = ET_GIB;
	self->s.sound = 0;
	self->s.effects = 0;
	self->flags |= FL_NO_KNOCKBACK;
	self->moveType = MOVETYPE_BOUNCE;
	vec3_t vd;
	// At least 50 is passed, so a head gets the 1.2 length even for little damage.
	VelocityForDamage( damage > 50 ? damage : 50, vd );
	VectorAdd( self->velocity, vd, self->velocity );
	G_AddEvent( self, EV_GIB, 0, false );
	GClip_LinkEntity( self );
}

static void debris_die( edict_t *self, edict_t *inflictor, edict_t *attacker, int damage, const vec3_t point ) {
	G_FreeEdict( self );
}

void ThrowDebris( edict_t *self, int modelindex, float speed, const vec3_t origin ) {
	edict_t *chunk = G_Spawn();
	VectorCopy( origin, chunk->s.origin );
	chunk->r.svflags &= ~SVF_NOCLIENT;
	chunk->s.modelindex = modelindex;
	vec3_t v;
	v[0] = 100 * G_CRandom();
	v[1] = 100 * G_CRandom();
	v[2] = 100 * G_CRandom() + 100;
	// speed scales only the random part; the velocity of the thrower is added whole.
	VectorMA( self->velocity, speed, v, chunk->velocity );
	chunk->moveType = MOVETYPE_BOUNCE;
	chunk->r.solid = SOLID_NOT;
	chunk->avelocity[0] = G_Random() * 600;
	chunk->avelocity[1] = G_Random() * 600;
	chunk->avelocity[2] = G_Random() * 600;
	chunk->think = G_FreeEdict;
	// A chunk frees itself after 5 to 10 seconds.
	chunk->nextThink = (int64_t)( (float)level.time + 5000 + G_Random() * 5000 );
	chunk->s.frame = 0;
	chunk->flags = 0;
	chunk->classname = "debris";
	chunk->takeDamage = DAMAGE_YES;
	chunk->die = debris_die;
	chunk->r.owner = self;
	GClip_LinkEntity( chunk );
}

// The result fits a byte and is never 0: radius 400 with divisor 8 gives 50, while 4096 with 16
// gives 256, which the mask turns into 0 and the last line into 1.
int G_ExplosionParm( int radius, int divisor ) {
	const int parm = ( radius / divisor ) & 255;
	return parm < 1 ? 1 : parm;
}

void BecomeExplosion1( edict_t *self ) {
	const int radius = self->projectileSplashRadius;
	// 2040 / 8 is 255, the most a byte holds; larger radii take the other event with the coarser
	// divisor.
	if( radius > 2040 )
		G_TurnEntityIntoEvent( self, EV_EXPLOSION2, G_ExplosionParm( radius, 16 ) );
	else
		G_TurnEntityIntoEvent( self, EV_EXPLOSION1, G_ExplosionParm( radius, 8 ) );
	self->r.svflags &= ~SVF_NOCLIENT;
}
