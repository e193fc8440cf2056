// Instant-hit shots: the blade, bullets and pellet spirals, the piercing electrobolt and
// instagun beams, and the lasergun, whose beam is an entity that lives while the fire is held.
// Every shot names its shooter in its events and awards: without a shooter nothing is fired.
#include "game/g_traps.h"

// Turns a player's shot into traces, damage and the events that clients draw, all within the call
// that fires it. Blade, bullet and pellet each make one trace, while the bolts and the instagun
// share G_PiercingBeam, which keeps tracing past what it hits and asks a fall-off callback for the
// values. The lasers keep one entity per owner, which each firing call refreshes and G_Laser_Think
// retires. Their trace reports hits through a callback, so the laser_ statics must be set before
// the trace and read after it. In instagib matches the W_Fire_ functions raise damage to 9999.
static int G_MatchFlags( void ) {
	return gs.gameState.stats[GAMESTATE_STAT_FLAGS];
}

static bool G_Instagib( void ) {
	return ( G_MatchFlags() & MATCHFLAG_INSTAGIB ) != 0;
}

// Race games let shots pass through players.
static int G_ShotMask( void ) {
	return ( G_MatchFlags() & MATCHFLAG_RACE ) ? MASK_SOLID : MASK_SHOT;
}

// A hit on the world comes back as entity 0, not as null; null means the trace named no entity in
// the used range. Callers therefore still test takeDamage before doing damage.
static edict_t *G_TraceTarget( const trace_t &trace ) {
	return trace.ent >= 0 && trace.ent < game.numentities ? &game.edicts[trace.ent] : nullptr;
}

// A shot event that carries its aim in origin2 for clients to draw.
static edict_t *G_ShotEvent( int event, int parm, const vec3_t at, edict_t *self, const vec3_t dir, float length ) {
	edict_t *ev = G_SpawnEvent( event, parm, at );
	ev->s.ownerNum = ENTNUM( self );
	ev->r.svflags = SVF_TRANSMITORIGIN2;
	VectorScale( dir, length, ev->s.origin2 );
	return ev;
}

// The reach is a single zero-size trace, so only the first thing on the line is struck. A target
// that takes damage gets no impact event here, and a surface that does not gets the event alone.
void W_Fire_Blade( edict_t *self, int range, const vec3_t start, const vec3_t angles, float damage, int knockback,
	int stun, int mod, int timeDelta ) {
	if( !self )
		return;
	if( G_Instagib() )
		damage = 9999;
	vec3_t forward, end;
	AngleVectors( angles, forward, nullptr, nullptr );
	VectorMA( start, (float)range, forward, end );

	trace_t trace;
	G_Trace4D( &trace, start, vec3_origin, vec3_origin, end, self, G_ShotMask(), timeDelta );
	edict_t *target = G_TraceTarget( trace );
	if( !target )
		return;
	if( !target->takeDamage ) {
		vec3_t at;
		// Pulls the impact 0.02 units back along the aim, so that the event sits just in front of
		// the surface.
		VectorMA( trace.endpos, -0.02f, forward, at );
		edict_t *ev = G_SpawnEvent( EV_BLADE_IMPACT, 0, at );
		ev->s.ownerNum = ENTNUM( self );
		VectorScale( trace.plane.normal, 1024, ev->s.origin2 );
		ev->r.svflags = SVF_TRANSMITORIGIN2;
		return;
	}
	// The damage point is the target's origin, unlike the bullets, which pass the point where the
	// trace ended.
	G_Damage( target, self, self, forward, forward, target->s.origin, damage, (float)knockback, (float)stun, 0, mod );
}

// The event is spawned before the trace, so a shot that hits nothing is still shown. It carries
// the aim before any spread, and the seed from which both spread offsets are derived.
void W_Fire_Bullet( edict_t *self, const vec3_t start, const vec3_t angles, int seed, int range, int spread,
	float damage, int knockback, int stun, int mod, int timeDelta ) {
	if( !self )
		return;
	if( G_Instagib() )
		damage = 9999;
	vec3_t dir;
	AngleVectors( angles, dir, nullptr, nullptr );

	edict_t *ev = G_ShotEvent( EV_FIRE_BULLET, seed, start, self, dir, 4096 );
	ev->s.weapon = WEAP_MACHINEGUN | ( mod == MOD_MACHINEGUN_S ? FIREWEAPON_STRONG_BIT : 0 );

	// Q_rand advances the seed it is given, so the draws work on a copy. Their order matters: the
	// first gives the angle and the second the distance from the centre, and swapping them would
	// move the shot that belongs to a seed.
	int localSeed = seed;
	const double alpha = M_PI * ( ( Q_rand( &localSeed ) & 0x7fff ) / 32767.0 * 2.0 - 1.0 );
	// The offset falls inside a disc of radius spread. A first draw of 32767 gives alpha = pi and
	// a second draw of 0 gives s = 1, so r = -spread and u is about 0. As s is even over the
	// radius and not over the area, shots crowd towards the centre.
	const double s = fabs( ( Q_rand( &localSeed ) & 0x7fff ) / 32767.0 * 2.0 - 1.0 );
	const float r = (float)( cos( alpha ) * spread * s );
	const float u = (float)( sin( alpha ) * spread * s );

	trace_t trace;
	GS_TraceBullet( &trace, start, dir, r, u, range, ENTNUM( self ), timeDelta );
	edict_t *target = G_TraceTarget( trace );
	if( target && target->takeDamage )
		G_Damage( target, self, self, dir, dir, trace.endpos, damage, (float)knockback, (float)stun,
			DAMAGE_STUN_CLAMP | DAMAGE_NO_KNOCKBACK_TIME, mod );
}

void G_Fire_SpiralPattern( edict_t *self, const vec3_t start, const vec3_t dir_, int *seed, int count, int spread,
	int range, float damage, int kick, int stun, int dflags, int mod, int timeDelta ) {
	for( int i = 0; i < count; i++ ) {
		const double angle = (double)*seed + i;
		const float r = (float)( i * spread * cos( angle ) );
		const float u = (float)( i * spread * sin( angle ) );
		vec3_t dir;
		// Each pellet traces with its own copy of the aim, while the damage direction stays the
		// unspread dir_.
		VectorCopy( dir_, dir );
		trace_t trace;
		GS_TraceBullet( &trace, start, dir, r, u, range, ENTNUM( self ), timeDelta );
		edict_t *target = G_TraceTarget( trace );
		if( target && target->takeDamage )
			G_Damage( target, self, self, dir_, dir_, trace.endpos, damage, (float)kick, (float)stun, dflags, mod );
		// a pellet may kill the shooter (a die callback); the rest of the spiral still flies
	}
}

// One event stands for the whole spiral, since its seed fixes where the pellets go. The damage
// passed in is that of a single pellet.
void W_Fire_Riotgun( edict_t *self, const vec3_t start, const vec3_t angles, int seed, int range, int spread,
	int count, float damage, int knockback, int stun, int mod, int timeDelta ) {
	if( !self )
		return;
	if( G_Instagib() )
		damage = 9999;
	vec3_t dir;
	AngleVectors( angles, dir, nullptr, nullptr );
	edict_t *ev = G_ShotEvent( EV_FIRE_RIOTGUN, seed, start, self, dir, 4096 );
	ev->s.weapon = WEAP_RIOTGUN | ( mod == MOD_RIOTGUN_S ? FIREWEAPON_STRONG_BIT : 0 );
	G_Fire_SpiralPattern( self, start, dir, &seed, count, spread, range, damage, knockback, stun, 0, mod, timeDelta );
}

// Damage and knockback of one beam hit at a distance.
struct beam_hit_t {
	float damage, knockback;
};
// Gives one hit's values from its distance to the muzzle. G_PiercingBeam hands ctx through
// untouched, so it must point at what the chosen callback casts it to: a bolt_falloff_t for
// G_BoltFalloff, a beam_hit_t for G_FullFalloff.
typedef beam_hit_t ( *beam_falloff_f )( float distance, const void *ctx );

struct beam_result_t {
	// Set when at least one damaged entity had a client; the callers base the missed-shot award on
	// it.
	bool hitClient;
	bool endedFree;             // the last trace ran its whole length
	// Null when the beam damaged nothing, otherwise the latest one in the order of the traces.
	edict_t *lastDamaged;
	trace_t trace;              // the trace that ended the beam
};

// Traces a beam that passes through everything that is not a brush model, damaging each
// entity once; `event` marks every damaged target (EV_BOLT_EXPLOSION, EV_INSTA_EXPLOSION).
static beam_result_t G_PiercingBeam( edict_t *self, const vec3_t start, const vec3_t forward, const vec3_t end,
	int timeDelta, beam_falloff_f falloff, const void *ctx, int stun, int mod, int event, int counterNum ) {
	beam_result_t result = {};
	vec3_t from;
	VectorCopy( start, from );
	edict_t *ignore = self;
	// the entities passed through, so that none is hit twice; the count bounds the loop
	static bool passed[MAX_EDICTS];
	// The array is static and keeps its marks between calls. Without this a target hit by one beam
	// would be skipped by the next.
	memset( passed, 0, sizeof( passed ) );
	// Each pass starts where the previous trace ended and ignores only the entity just hit. The
	// pointer doubles as the loop condition: it is cleared after each trace and set again only for
	// something that can be passed through, so a damageable brush model still takes its hit but
	// ends the beam.
	for( int passes = 0; ignore && passes < game.maxentities; passes++ ) {
		trace_t &trace = result.trace;
		G_Trace4D( &trace, from, vec3_origin, vec3_origin, end, ignore, G_ShotMask(), timeDelta );
		VectorCopy( trace.endpos, from );
		ignore = nullptr;
		result.endedFree = trace.fraction == 1.0f;
		edict_t *hit = G_TraceTarget( trace );
		// The world and entities that stand still or push end the beam before the damage step, so
		// they are not hurt even if takeDamage is set.
		if( !hit || hit == game.edicts || hit->moveType == MOVETYPE_NONE || hit->moveType == MOVETYPE_PUSH )
			break;
		if( !G_IsBrushModel( hit ) )
			ignore = hit;
		const int num = ENTNUM( hit );
		// As only the latest entity is ignored, overlapping ones can be met again: once B is
		// passed, A may block the next trace. It is then skipped without damage, but ignored for
		// the following trace.
		if( passed[num] )
			continue;
		passed[num] = true;
		// The shooter is ignored by the first trace only, so a later one may meet him; he is
		// passed through unharmed.
		if( hit != self && hit->takeDamage ) {
			// read before the damage: a die callback may free what was hit
			const bool isClient = hit->r.client != nullptr;
			// The distance runs from the muzzle and not from the last entity passed, so piercing a
			// target does not restart the fall-off.
			const beam_hit_t values = falloff( Distance( trace.endpos, start ), ctx );
			G_Damage( hit, self, self, forward, forward, trace.endpos, values.damage, values.knockback, (float)stun, 0,
				mod );
			edict_t *ev = G_SpawnEvent( event, DirToByte( trace.plane.normal ), trace.endpos );
			ev->s.counterNum = counterNum;
			result.lastDamaged = hit;
			result.hitClient |= isClient;
		}
	}
	return result;
}

struct bolt_falloff_t {
	float maxdamage, mindamage, maxknockback, minknockback;
	float near, far;            // the fall-off runs from near to far units
};

// Blends linearly from the maximum at near to the minimum at far and stays constant outside. With
// damage 80 to 40, near 0 and far 1000, a hit at 250 units gives frac = 0.25 and 70 damage. If far
// is not beyond near, frac stays 0, which avoids a division by zero and gives full values at any
// distance.
static beam_hit_t G_BoltFalloff( float distance, const void *ctx ) {
	const bolt_falloff_t *f = (const bolt_falloff_t *)ctx;
	float frac = 0;
	if( distance > f->near && f->far > f->near )
		frac = ( distance - f->near ) / ( f->far - f->near );
	frac = frac < 0 ? 0 : frac > 1 ? 1 : frac;
	return { f->maxdamage - ( f->maxdamage - f->mindamage ) * frac,
		f->maxknockback - ( f->maxknockback - f->minknockback ) * frac };
}

static void G_BeamTrailEvent( int event, edict_t *self, const vec3_t start, const vec3_t forward, int counterNum ) {
	edict_t *ev = G_SpawnEvent( event, ENTNUM( self ), start );
	ev->r.svflags = SVF_TRANSMITORIGIN2;
	VectorScale( forward, 1024, ev->s.origin2 );
	ev->s.counterNum = counterNum;
}

// The aim and end of a bolt, and its damage and knockback ranges put in order.
static void G_BoltSetup( const vec3_t start, const vec3_t angles, int range, float *maxdamage, float *mindamage,
	int *maxknockback, int *minknockback, vec3_t forward, vec3_t end ) {
	// With both ends at 9999 distance no longer changes the damage, but knockback still falls off.
	if( G_Instagib() )
		*maxdamage = *mindamage = 9999;
	AngleVectors( angles, forward, nullptr, nullptr );
	VectorMA( start, (float)range, forward, end );
	// A minimum above the maximum would make damage grow with distance, so it is cut down: 75 and
	// 90 become 75 and 75.
	if( *mindamage > *maxdamage )
		*mindamage = *maxdamage;
	if( *minknockback > *maxknockback )
		*minknockback = *maxknockback;
}

void W_Fire_Electrobolt_FullInstant( edict_t *self, const vec3_t start, const vec3_t angles, float maxdamage,
	float mindamage, int maxknockback, int minknockback, int stun, int range, int minDamageRange, int mod,
	int timeDelta ) {
	if( !self )
		return;
	vec3_t forward, end;
	G_BoltSetup( start, angles, range, &maxdamage, &mindamage, &maxknockback, &minknockback, forward, end );
	const float prestep = g_projectile_prestep->value;
	// Full values apply up to the prestep distance, and the minimum is reached at minDamageRange
	// or at the end of the beam, whichever is nearer.
	float falloffRange = (float)( range < minDamageRange ? range : minDamageRange );
	// Keeps far beyond near. Otherwise G_BoltFalloff would return full values at any distance;
	// this way a hit more than one unit past the prestep gets the minimum.
	if( falloffRange <= prestep )
		falloffRange = prestep + 1;

	const bolt_falloff_t falloff = { maxdamage, mindamage, (float)maxknockback, (float)minknockback, prestep,
		falloffRange };
	const beam_result_t result = G_PiercingBeam( self, start, forward, end, timeDelta, G_BoltFalloff, &falloff, stun,
		mod, EV_BOLT_EXPLOSION, 1 );
	// Damaging something that has no client still counts as a miss here.
	if( !result.hitClient && self->r.client )
		G_AwardPlayerMissedElectrobolt( self, mod );
	G_BeamTrailEvent( EV_ELECTROTRAIL, self, start, forward, 1 );
}

// The fall-off covers the whole range from the muzzle, and a weak bolt takes over where the beam
// runs out. The bolt carries the minimum damage and knockback, which is what the fall-off has
// reached at that distance, so the values do not jump at the handover.
void W_Fire_Electrobolt_Combined( edict_t *self, const vec3_t start, const vec3_t angles, float maxdamage,
	float mindamage, int maxknockback, int minknockback, int stun, int range, int mod, int timeDelta ) {
	if( !self )
		return;
	vec3_t forward, end;
	G_BoltSetup( start, angles, range, &maxdamage, &mindamage, &maxknockback, &minknockback, forward, end );

	const bolt_falloff_t falloff = { maxdamage, mindamage, (float)maxknockback, (float)minknockback, 0,
		(float)range };
	const beam_result_t result = G_PiercingBeam( self, start, forward, end, timeDelta, G_BoltFalloff, &falloff, stun,
		mod, EV_BOLT_EXPLOSION, 0 );
	if( !result.hitClient && self->r.client )
		G_AwardPlayerMissedElectrobolt( self, mod );
	G_BeamTrailEvent( EV_ELECTROTRAIL, self, start, forward, 0 );

	if( result.endedFree && !G_Instagib() ) {
		// Speed and timeout come from the weak fire of the held weapon; the strong bit is masked
		// off to leave the plain weapon number for the lookup.
		const firedef_t *weak = &GS_GetWeaponDef( self->s.weapon & ~FIREWEAPON_STRONG_BIT )->firedefWeak;
		edict_t *bolt = W_Fire_Electrobolt_Weak( self, result.trace.endpos, angles, (float)weak->speed, mindamage,
			minknockback, minknockback, stun, weak->timeout, mod, timeDelta );
		bolt->enemy = result.lastDamaged;
	}
}

static beam_hit_t G_FullFalloff( float distance, const void *ctx ) {
	return *(const beam_hit_t *)ctx;
}

void W_Fire_Instagun( edict_t *self, const vec3_t start, const vec3_t angles, float damage, int knockback, int stun,
	int radius, int range, int mod, int timeDelta ) {
	if( !self )
		return;
	if( G_Instagib() )
		damage = 9999;
	vec3_t forward, end;
	AngleVectors( angles, forward, nullptr, nullptr );
	VectorMA( start, (float)range, forward, end );

	const beam_hit_t full = { damage, (float)knockback };
	beam_result_t result = G_PiercingBeam( self, start, forward, end, timeDelta, G_FullFalloff, &full, stun, mod,
		EV_INSTA_EXPLOSION, 1 );

	const edict_t *stop = G_TraceTarget( result.trace );
	// Repeats the stop test of G_PiercingBeam: a beam that ran out in the open, or ended on any
	// other brush model, gives no push.
	const bool hitWall = stop && ( stop == game.edicts || stop->moveType == MOVETYPE_NONE ||
		stop->moveType == MOVETYPE_PUSH );
	if( hitWall && g_instajump->integer && self->r.client ) {
		// knockback without damage at the impact, to jump off the beam
		edict_t *push = G_Spawn();
		// The blast takes its place and values from an entity, so a temporary one is filled in,
		// used for one G_RadiusDamage call and released.
		VectorCopy( result.trace.endpos, push->s.origin );
		push->s.solid = 0;
		push->timeDelta = 0;
		push->s.ownerNum = ENTNUM( self );
		push->projectileMaxDamage = push->projectileMinDamage = 0;
		push->projectileMaxKnockback = (float)knockback;
		push->projectileMinKnockback = 1;
		push->projectileStun = 0;
		push->projectileSplashRadius = radius;
		G_RadiusDamage( push, self, &result.trace.plane, nullptr, mod );
		// Something set off by the blast may have released the entity already, and it must not be
		// freed twice.
		if( push->r.inuse )
			G_FreeEdict( push );
	}
	if( !result.hitClient && self->r.client )
		G_AwardPlayerMissedElectrobolt( self, mod );
	G_BeamTrailEvent( EV_INSTATRAIL, self, start, forward, 0 );
}

//
// Laser beams
//
static float laser_damage;
// The trace callback receives only a trace and a direction, so these statics bring it the rest of
// the shot. G_LaserBeamStart fills them anew, and they describe one beam at a time.
static int laser_knockback;
static int laser_stun;
static int laser_attackerNum;
static int laser_mod;
// Set to 1 as a beam starts and to 0 by the first target it damages.
static int laser_missed;

// Entity 0, the world, is turned away together with numbers out of range. Only a target that takes
// damage clears laser_missed.
static void _LaserImpact( const trace_t *trace, const vec3_t dir ) {
	if( !trace || trace->ent <= 0 || trace->ent >= game.numentities )
		return;
	edict_t *target = &game.edicts[trace->ent];
	if( !target->takeDamage )
		return;
	edict_t *attacker = &game.edicts[laser_attackerNum];
	G_Damage( target, attacker, attacker, dir, dir, trace->endpos, laser_damage, (float)laser_knockback,
		(float)laser_stun, DAMAGE_STUN_CLAMP | DAMAGE_NO_KNOCKBACK_TIME, laser_mod );
	laser_missed = 0;
}

// An owner's beam is reused, so a change between straight and curved fire re-types the entity
// instead of spawning a second one. The search starts past the world and the client slots.
edict_t *_FindOrSpawnLaser( edict_t *owner, int entType, bool *newLaser ) {
	const int ownerNum = ENTNUM( owner );
	*newLaser = false;
	edict_t *laser = nullptr;
	for( int i = gs.maxclients + 1; i < game.maxentities; i++ ) {
		edict_t *e = &game.edicts[i];
		if( !e->r.inuse || e->s.ownerNum != ownerNum )
			continue;
		if( e->s.type == ET_LASERBEAM || e->s.type == ET_CURVELASERBEAM ) {
			laser = e;
			break;
		}
	}
	// A modelindex of 0 marks a beam that G_HideLaser has hidden but that is not yet freed; firing
	// again in that time sets it up afresh.
	if( !laser || laser->s.type != entType || !laser->s.modelindex ) {
		if( !laser ) {
			laser = G_Spawn();
			*newLaser = true;
		}
		laser->s.type = entType;
		laser->s.ownerNum = ownerNum;
		laser->moveType = MOVETYPE_NONE;
		laser->r.solid = SOLID_NOT;
		laser->r.svflags = SVF_TRANSMITORIGIN2;
		laser->s.modelindex = 255;
	}
	return laser;
}

// The beam vanishes at once, but its slot lives 100 ms longer and can be revived by
// _FindOrSpawnLaser. A revived beam needs a new think, which G_LaserBeamFinish sets, or it would
// be freed while in use.
void G_HideLaser( edict_t *ent ) {
	ent->s.modelindex = 0;
	ent->s.sound = 0;
	ent->r.svflags = SVF_NOCLIENT;
	const char *sound = ent->s.type == ET_CURVELASERBEAM ? "sounds/weapons/laser_weak_stop"
														 : "sounds/weapons/laser_strong_stop";
	if( ent->s.ownerNum >= 0 && ent->s.ownerNum < game.numentities )
		G_Sound( &game.edicts[ent->s.ownerNum], CHAN_AUTO, trap_SoundIndex( sound ), ATTN_NORM );
	ent->think = G_FreeEdict;
	ent->nextThink = level.time + 100;
}

// Each firing call moves nextThink 100 ms ahead, so this runs once no refresh has come for that
// long. It keeps the beam while the owner is still refiring the lasergun and hides it when any
// condition fails. An owner without a client counts as ready, thus as not firing.
void G_Laser_Think( edict_t *ent ) {
	if( ent->s.ownerNum < 1 || ent->s.ownerNum > gs.maxclients ) {
		G_FreeEdict( ent );
		return;
	}
	edict_t *owner = &game.edicts[ent->s.ownerNum];
	const int weaponState = owner->r.client ? (int)owner->r.client->ps.weaponState : (int)WEAPON_STATE_READY;
	if( ( owner->s.modelindex || owner->r.solid ) && owner->s.weapon == WEAP_LASERGUN &&
		trap_GetClientState( PLAYERNUM( owner ) ) >= CS_SPAWNED &&
		( weaponState == WEAPON_STATE_REFIRE || weaponState == WEAPON_STATE_REFIRESTRONG ) ) {
		ent->nextThink = level.time + 1;
		return;
	}
	G_HideLaser( ent );
}

// What both beams do around their trace.
static edict_t *G_LaserBeamStart( edict_t *self, int type, float damage, int knockback, int stun, int mod ) {
	bool newLaser;
	edict_t *laser = _FindOrSpawnLaser( self, type, &newLaser );
	// Tied to a fresh spawn, so that holding the fire does not repeat the sound with each call.
	if( newLaser && self->r.client && self->r.client->ps.inventory[POWERUP_QUAD] > 0 )
		G_Sound( self, CHAN_AUTO, trap_SoundIndex( "sounds/items/quad_fire" ), ATTN_NORM );
	laser_damage = G_Instagib() ? 9999 : damage;
	laser_knockback = knockback;
	laser_stun = stun;
	laser_attackerNum = ENTNUM( self );
	laser_mod = mod;
	laser_missed = 1;
	return laser;
}

static edict_t *G_LaserBeamFinish( edict_t *self, edict_t *laser, const vec3_t start, const vec3_t far, int mod ) {
	// a die callback of something the beam hit may have freed the beam's slot
	if( !laser->r.inuse || laser->s.ownerNum != ENTNUM( self ) )
		return nullptr;
	laser->r.svflags |= SVF_FORCEOWNER;
	VectorCopy( start, laser->s.origin );
	VectorCopy( far, laser->s.origin2 );
	laser->think = G_Laser_Think;
	laser->nextThink = level.time + 100;
	if( laser_missed && self->r.client )
		G_AwardPlayerMissedLasergun( self, mod );
	// The bounds need both ends of the beam, and linking needs the bounds, so this order must
	// stay.
	G_SetBoundsForSpanEntity( laser, 8 );
	GClip_LinkEntity( laser );
	return laser;
}

// Start, trace and finish must run in this order: the first sets what the callback reads, the
// trace does the damage, and the last reads laser_missed. The stored beam spans the full range
// even if something stopped the trace earlier. The result is null without a shooter or when the
// beam's slot was lost.
edict_t *W_Fire_Lasergun( edict_t *self, const vec3_t start, const vec3_t angles, float damage, int knockback,
	int stun, int range, int mod, int timeDelta ) {
	if( !self )
		return nullptr;
	edict_t *laser = G_LaserBeamStart( self, ET_LASERBEAM, damage, knockback, stun, mod );
	trace_t trace;
	GS_TraceLaserBeam( &trace, start, angles, (float)range, ENTNUM( self ), timeDelta, _LaserImpact );
	vec3_t forward, far;
	AngleVectors( angles, forward, nullptr, nullptr );
	VectorMA( start, (float)range, forward, far );
	return G_LaserBeamFinish( self, laser, start, far, mod );
}

// The curve is traced from the owner's current angles and the end that the caller supplies, and
// that same end is stored as the far point of the entity.
edict_t *W_Fire_Lasergun_Weak( edict_t *self, const vec3_t start, const vec3_t end, float damage, int knockback,
	int stun, int range, int mod, int timeDelta ) {
	if( !self )
		return nullptr;
	edict_t *laser = G_LaserBeamStart( self, ET_CURVELASERBEAM, damage, knockback, stun, mod );
	trace_t trace;
	GS_TraceCurveLaserBeam( &trace, start, self->s.angles, end, ENTNUM( self ), timeDelta, _LaserImpact );
	return G_LaserBeamFinish( self, laser, start, end, mod );
}
