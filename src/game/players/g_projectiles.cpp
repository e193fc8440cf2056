// Shots that fly as entities: launching the blast, rocket, plasma ball, weak bolt and grenade,
// what each does when it touches something, and how hits count for accuracy.
#include "game/g_traps.h"

static cvar_t *g_grenade_gravity, *g_grenade_friction;

static int G_MatchFlags( void ) {
	return gs.gameState.stats[GAMESTATE_STAT_FLAGS];
}

// Both launchers apply this to the maximum only; the minimum damage keeps the value the caller
// gave.
static float G_InstagibDamage( float damage ) {
	return ( G_MatchFlags() & MATCHFLAG_INSTAGIB ) ? 9999.0f : damage;
}

// The fields both launchers share.
static edict_t *W_SpawnProjectile( edict_t *self, const vec3_t start, const vec3_t angles, int speed, float damage,
	int minKnockback, int maxKnockback, int stun, int minDamage, int radius, int timeout, int timeDelta ) {
	vec3_t dir;
	AngleVectors( angles, dir, nullptr, nullptr );

	edict_t *projectile = G_Spawn();
	VectorCopy( start, projectile->s.origin );
	VectorCopy( start, projectile->s.origin2 );
	VectorCopy( start, projectile->oldState.origin );
	VectorCopy( angles, projectile->s.angles );
	VectorScale( dir, speed, projectile->velocity );
	GS_SnapVelocity( projectile->velocity );
	projectile->r.solid = SOLID_YES;
	projectile->r.clipMask = ( G_MatchFlags() & MATCHFLAG_RACE ) ? MASK_SOLID : MASK_SHOT;
	VectorClear( projectile->r.mins );
	VectorClear( projectile->r.maxs );
	projectile->s.modelindex = 0;
	projectile->r.owner = self;
	// Defaults for a caller that changes nothing: the general touch, and a silent end after
	// timeout. The weapon functions below replace them after the launcher returns.
	projectile->touch = W_Touch_Projectile;
	projectile->think = G_FreeEdict;
	projectile->nextThink = level.time + timeout;
	projectile->classname = nullptr;
	projectile->style = 0;
	projectile->s.sound = 0;
	projectile->timeStamp = level.time;
	projectile->timeDelta = timeDelta;
	projectile->projectileMaxDamage = damage;
	// The minimum is held at or below the maximum, so a shot with damage 10 and minimum 25 gets 10
	// for both. The knockback follows the same rule.
	projectile->projectileMinDamage = minDamage < damage ? (float)minDamage : damage;
	projectile->projectileMaxKnockback = (float)maxKnockback;
	projectile->projectileMinKnockback = (float)( minKnockback < maxKnockback ? minKnockback : maxKnockback );
	projectile->projectileStun = stun;
	projectile->projectileSplashRadius = radius;
	if( self )
		projectile->s.team = self->s.team;
	return projectile;
}

// Launches a shot that flies in a straight line. The velocity and the server time of launch are
// stored in the entity state, so the flight can be worked out from them. The entity is already
// linked when it is returned, and callers fill in model, type and touch afterwards.
edict_t *W_Fire_LinearProjectile( edict_t *self, const vec3_t start, const vec3_t angles, int speed, float damage,
	int minKnockback, int maxKnockback, int stun, int minDamage, int radius, int timeout, int timeDelta ) {
	damage = G_InstagibDamage( damage );
	edict_t *projectile = W_SpawnProjectile( self, start, angles, speed, damage, minKnockback, maxKnockback, stun,
		minDamage, radius, timeout, timeDelta );
	projectile->moveType = MOVETYPE_LINEARPROJECTILE;
	projectile->s.linearProjectile = 1;
	projectile->r.svflags = SVF_PROJECTILE | SVF_TRANSMITORIGIN2;
	projectile->s.ownerNum = self ? ENTNUM( self ) : -1;
	projectile->s.linearProjectileTimeStamp = (int32_t)game.serverTime;
	// Copied after W_SpawnProjectile has snapped the velocity, so both hold the same values.
	VectorCopy( projectile->velocity, projectile->s.linearProjectileVelocity );
	// Only the size of the time shift is stored, capped at 255: -300 becomes 255 and -80 becomes
	// 80.
	const int lag = timeDelta < 0 ? -timeDelta : timeDelta;
	projectile->s.modelindex2 = lag > 255 ? 255 : lag;
	GClip_LinkEntity( projectile );
	return projectile;
}

// Launches a shot that bounces and falls. Unlike the linear launcher it stores no launch time,
// velocity or owner number in the entity state.
edict_t *W_Fire_TossProjectile( edict_t *self, const vec3_t start, const vec3_t angles, int speed, float damage,
	int minKnockback, int maxKnockback, int stun, int minDamage, int radius, int timeout, int timeDelta ) {
	damage = G_InstagibDamage( damage );
	edict_t *projectile = W_SpawnProjectile( self, start, angles, speed, damage, minKnockback, maxKnockback, stun,
		minDamage, radius, timeout, timeDelta );
	projectile->moveType = MOVETYPE_BOUNCEGRENADE;
	projectile->r.svflags = SVF_PROJECTILE;
	GClip_LinkEntity( projectile );
	return projectile;
}

// Whether a box trace down from other's origin finds something to stand on.
static bool G_GroundBelow( edict_t *other, float depth ) {
	vec3_t end = { other->s.origin[0], other->s.origin[1], other->s.origin[2] - depth };
	trace_t trace;
	G_Trace4D( &trace, other->s.origin, other->r.mins, other->r.maxs, end, other, MASK_DEADSOLID, 0 );
	// A surface counts as ground up to a slope of about 45 degrees (a normal of 0.7 upward). A box
	// that starts in something solid must pass the slope test as well.
	return ( trace.ent != -1 || trace.startsolid ) && trace.plane.normal[2] >= 0.7f;
}

// Adds a hit to the owner's accuracy and to that of his team. Shots without a client owner, hits
// on team mates and weapons without an ammo or accuracy slot don't count. An air hit raises the
// direct counter as well as the air one.
static void G_CountProjectileHit( edict_t *projectile, edict_t *other, bool air ) {
	edict_t *owner = projectile->r.owner;
	const int slot = G_AccuracySlot( G_ModToAmmo( projectile->style ) );
	if( !owner || !owner->r.client || GS_IsTeamDamage( &other->s, &owner->s ) || !G_ModToAmmo( projectile->style ) ||
		slot < 0 )
		return;
	owner->r.client->levelState.stats.accuracyHitsDirect[slot]++;
	if( air )
		owner->r.client->levelState.stats.accuracyHitsAir[slot]++;
	if( client_levelstats_t *team = G_TeamStats( owner->s.team ) ) {
		team->accuracyHitsDirect[slot]++;
		if( air )
			team->accuracyHitsAir[slot]++;
	}
}

// Decides how a touch is treated: 0 lets the shot pass, 3 is a hit at the feet, and 1 and 2 are
// both pushed along the flight by W_ProjectileDirectHit. It also counts accuracy, so it must be
// called just once per touch or the hit is counted twice.
int G_Projectile_HitStyle( edict_t *projectile, edict_t *target ) {
	edict_t *owner = projectile->r.owner;
	// A shot goes through its owner unless g_projectile_touch_owner is set and at least a second
	// has passed since launch. The world is left out, so a shot owned by the world can still
	// strike it.
	if( owner && target == owner && target != game.edicts ) {
		if( !g_projectile_touch_owner->integer || projectile->timeStamp + 1000 > level.time )
			return 0;
	}

	// Things that take no damage, brush models and targets deep in liquid get a plain hit that
	// doesn't count for accuracy.
	const int modelindex = target->s.modelindex;
	if( !target->takeDamage || ( modelindex >= 1 && modelindex < trap_CM_NumInlineModels() ) ||
		target->waterLevel > 1 )
		return 1;

	if( target->groundEntity || G_GroundBelow( target, 18 ) ) {
		// The shot counts as at the feet up to 16 units above the bottom of the box. For a target
		// at height 100 with mins of -24, that is 92 or lower. Such a hit is not added to the
		// accuracy.
		if( projectile->s.origin[2] <= target->s.origin[2] + target->r.mins[2] + 16 )
			return 3;
		G_CountProjectileHit( projectile, target, false );
		return 1;
	}
	if( G_GroundBelow( target, 64 ) ) {
		G_CountProjectileHit( projectile, target, true );
		return 2;
	}
	G_CountProjectileHit( projectile, target, false );
	return 1;
}

// Inline models come from the map and start at index 1; index 0 is no model. The touches use this
// to treat a breakable piece of the map as a surface although it takes damage.
bool G_IsBrushModel( const edict_t *ent ) {
	return ent->s.modelindex >= 1 && ent->s.modelindex < trap_CM_NumInlineModels();
}

// The direct hit of a touch: pushed along the flight, or for a hit at the feet out of the splash.
static void W_ProjectileDirectHit( edict_t *ent, edict_t *other, int hitType, float damage, int dflags ) {
	vec3_t pushDir;
	if( hitType == 3 )
		G_SplashFrac4D( ENTNUM( other ), ent->s.origin, (float)ent->projectileSplashRadius, pushDir, nullptr, nullptr,
			ent->timeDelta );
	else
		VectorNormalize2( ent->velocity, pushDir );
	// The style field holds the means of death that the weapon functions set, so it must be filled
	// in before the first touch.
	G_Damage( other, ent, ent->r.owner, pushDir, ent->velocity, ent->s.origin, damage, ent->projectileMaxKnockback,
		(float)ent->projectileStun, dflags, ent->style );
}

// Steps that start every touch: a sky surface takes the shot away, the owner lets it pass.
// Returns the hit style, or -1 when the touch is over.
static int W_TouchStart( edict_t *ent, edict_t *other, int surfFlags ) {
	// The shot is freed here with no splash or event. As -1 can mean either freed or still flying,
	// callers have to return at once and neither use nor free the shot.
	if( surfFlags & SURF_NOIMPACT ) {
		G_FreeEdict( ent );
		return -1;
	}
	const int hitType = G_Projectile_HitStyle( ent, other );
	return hitType == 0 ? -1 : hitType;
}

// The touch up to the splash: the start steps, then the direct hit of what takes damage.
// Returns the hit style, or -1 when the touch is over.
static int W_TouchDirect( edict_t *ent, edict_t *other, int surfFlags, float damage, int dflags ) {
	const int hitType = W_TouchStart( ent, other, surfFlags );
	// A surface that takes no damage still returns its hit style, so the caller goes on to the
	// splash.
	if( hitType < 0 || !other->takeDamage )
		return hitType;
	W_ProjectileDirectHit( ent, other, hitType, damage, dflags );
	// Dealing damage can end with the shot itself gone, so it is checked before further use. The
	// touches below repeat the check after their splash for the same reason.
	return ent->r.inuse ? hitType : -1;
}

static int W_PlaneByte( const plane_t *plane ) {
	return plane ? DirToByte( plane->normal ) : DIRECTION_BYTE_NONE;
}

// Sent in steps of 8 units to fit a small field: 125 becomes 15, and 1100 gives 137, which a limit
// of 127 cuts down.
static int W_RadiusByte( int radius, int most ) {
	const int value = radius / 8;
	return value > most ? most : value;
}

// The default touch of both launchers. After damage and splash it passes the entity number,
// surface flags and normal to the gametype as text, with straight up as the normal when there is
// no plane. It does not free the shot itself.
void W_Touch_Projectile( edict_t *ent, edict_t *other, plane_t *plane, int surfFlags ) {
	if( W_TouchDirect( ent, other, surfFlags, ent->projectileMaxDamage, 0 ) < 0 )
		return;
	G_RadiusDamage( ent, ent->r.owner, plane, other, MOD_EXPLOSIVE );
	if( !ent->r.inuse )
		return;
	const vec3_t up = { 0, 0, 1 };
	const float *normal = plane ? plane->normal : up;
	G_Gametype_ScoreEvent( nullptr, "projectilehit",
		va( "%i %i %f %f %f", ENTNUM( ent ), surfFlags, normal[0], normal[1], normal[2] ) );
}

void W_Touch_GunbladeBlast( edict_t *ent, edict_t *other, plane_t *plane, int surfFlags ) {
	if( W_TouchDirect( ent, other, surfFlags, ent->projectileMaxDamage, 0 ) < 0 )
		return;
	G_RadiusDamage( ent, ent->r.owner, plane, other, MOD_GUNBLADE_S );
	if( !ent->r.inuse )
		return;
	// Only walls and pieces of the map get the impact event; a player who is hit gets the damage
	// without it.
	if( !other->takeDamage || G_IsBrushModel( other ) ) {
		edict_t *event = G_SpawnEvent( EV_GUNBLADEBLAST_IMPACT, W_PlaneByte( plane ), ent->s.origin );
		event->s.weapon = W_RadiusByte( ent->projectileSplashRadius, 127 );
		const int kick = (int)ent->projectileMaxKnockback / 8;
		event->s.counterNum = kick > 255 ? 255 : kick;
	}
	G_FreeEdict( ent );
}

void W_Touch_Rocket( edict_t *ent, edict_t *other, plane_t *plane, int surfFlags ) {
	// The cast drops the fraction of the direct damage, so 75.9 deals 75.
	if( W_TouchDirect( ent, other, surfFlags, (float)(int)ent->projectileMaxDamage, 0 ) < 0 )
		return;
	// The effect flag set by W_Fire_Rocket tells strong from weak here, for both the splash and
	// the event.
	const bool strong = ( ent->s.effects & EF_STRONG_WEAPON ) != 0;
	G_RadiusDamage( ent, ent->r.owner, plane, other, strong ? MOD_ROCKET_SPLASH_S : MOD_ROCKET_SPLASH_W );
	if( !ent->r.inuse )
		return;
	vec3_t at;
	// Moves the explosion back by 0.02 seconds of flight, so it doesn't sit in the surface: 20
	// units at a speed of 1000.
	VectorMA( ent->s.origin, -0.02f, ent->velocity, at );
	edict_t *event = G_SpawnEvent( EV_ROCKET_EXPLOSION, W_PlaneByte( plane ), at );
	event->s.counterNum = strong ? 1 : 0;
	event->s.weapon = W_RadiusByte( ent->projectileSplashRadius, 255 );
	G_FreeEdict( ent );
}

// Shared end of a grenade, by contact or by fuse. The enemy field holds the entity struck directly
// and fills the place where the other touches pass the one they hit; it is null when the fuse ran
// out.
void W_Grenade_ExplodeDir( edict_t *ent, const vec3_t normal ) {
	const bool strong = ( ent->s.effects & EF_STRONG_WEAPON ) != 0;
	G_RadiusDamage( ent, ent->r.owner, nullptr, ent->enemy, strong ? MOD_GRENADE_SPLASH_S : MOD_GRENADE_SPLASH_W );
	if( !ent->r.inuse )
		return;
	const vec3_t up = { 0, 0, 1 };
	vec3_t at;
	VectorMA( ent->s.origin, -0.02f, ent->velocity, at );
	edict_t *event = G_SpawnEvent( EV_GRENADE_EXPLOSION, DirToByte( normal ? normal : up ), at );
	event->s.counterNum = strong ? 1 : 0;
	event->s.weapon = W_RadiusByte( ent->projectileSplashRadius, 127 );
	G_FreeEdict( ent );
}

// Think function that runs when the timeout is up. There is no surface then, so the explosion
// event points straight up.
void W_Grenade_Explode( edict_t *ent ) {
	W_Grenade_ExplodeDir( ent, nullptr );
}

// Bounces off the world and map pieces, even breakable ones, without hurting them, and explodes on
// anything else that takes damage. It uses W_TouchStart rather than W_TouchDirect because the
// choice to bounce must come before any damage is dealt.
void W_Touch_Grenade( edict_t *ent, edict_t *other, plane_t *plane, int surfFlags ) {
	const int hitType = W_TouchStart( ent, other, surfFlags );
	if( hitType < 0 )
		return;
	if( !other->takeDamage || G_IsBrushModel( other ) ) {
		float friction = g_grenade_friction ? g_grenade_friction->value : 0.85f;
		// Kept between 0 and 1 so that a bounce can neither speed the grenade up nor turn its
		// velocity around. At 0.85, a speed of 800 becomes 680.
		friction = friction < 0 ? 0 : friction > 1 ? 1 : friction;
		VectorScale( ent->velocity, friction, ent->velocity );
		G_AddEvent( ent, EV_GRENADE_BOUNCE, ( ent->s.effects & EF_STRONG_WEAPON ) ? 1 : 0, true );
		return;
	}
	W_ProjectileDirectHit( ent, other, hitType, (float)(int)ent->projectileMaxDamage, 0 );
	if( !ent->r.inuse )
		return;
	ent->enemy = other;
	W_Grenade_ExplodeDir( ent, plane ? plane->normal : nullptr );
}

// The splash uses the same means of death as the direct hit, taken from style, unlike the rocket
// and grenade, which have their own for the splash.
void W_Plasma_Explosion( edict_t *ent, edict_t *other, plane_t *plane, int surfFlags ) {
	G_RadiusDamage( ent, ent->r.owner, plane, other, ent->style );
	if( !ent->r.inuse )
		return;
	edict_t *event = G_SpawnEvent( EV_PLASMA_EXPLOSION, W_PlaneByte( plane ), ent->s.origin );
	event->s.counterNum = ( ent->s.effects & EF_STRONG_WEAPON ) ? 1 : 0;
	event->s.weapon = W_RadiusByte( ent->projectileSplashRadius, 127 );
	G_FreeEdict( ent );
}

void W_Touch_Plasma( edict_t *ent, edict_t *other, plane_t *plane, int surfFlags ) {
	if( W_TouchDirect( ent, other, surfFlags, ent->projectileMaxDamage, DAMAGE_NO_KNOCKBACK_TIME ) < 0 )
		return;
	W_Plasma_Explosion( ent, other, plane, surfFlags );
}

// Being in use isn't enough after a touch: the slot may have been freed and taken by another
// entity, which the type check rules out.
static bool W_IsPlasma( const edict_t *ent ) {
	return ent->r.inuse && ent->s.type == ET_PLASMA;
}

// Sweeps a small box from start to the ball's present place and touches the bodies and corpses
// found on the way. The origin is moved to each contact, so an explosion happens where the body
// was met. A ball that survives is put back where it was.
void W_Plasma_Backtrace( edict_t *ent, const vec3_t start ) {
	if( G_MatchFlags() & MATCHFLAG_RACE )
		return;

	vec3_t oldorigin;
	VectorCopy( ent->s.origin, oldorigin );
	VectorCopy( start, ent->s.origin );

	static const vec3_t mins = { -2, -2, -2 }, maxs = { 2, 2, 2 };
	// each pass either stops or touches one more entity, which it then leaves behind
	for( int passes = 0; passes < game.maxentities; passes++ ) {
		trace_t trace;
		G_Trace4D( &trace, ent->s.origin, mins, maxs, oldorigin, ent, CONTENTS_BODY | CONTENTS_CORPSE,
			ent->timeDelta );
		VectorCopy( trace.endpos, ent->s.origin );
		if( trace.ent == -1 )
			break;
		// A box that starts inside a body has no usable contact plane, so null is passed and the
		// event gets no direction.
		if( trace.allsolid || trace.startsolid )
			W_Touch_Plasma( ent, &game.edicts[trace.ent], nullptr, 0 );
		else if( trace.fraction != 1.0f )
			W_Touch_Plasma( ent, &game.edicts[trace.ent], &trace.plane, trace.surfFlags );
		else
			break;
		if( !W_IsPlasma( ent ) || VectorCompare( ent->s.origin, oldorigin ) )
			break;
	}
	if( ent->r.inuse )
		VectorCopy( oldorigin, ent->s.origin );
}

// Runs again a millisecond later, so in effect every frame, and covers the stretch flown in the
// last one: at speed 2400 and 16 ms frames, about 38 units. As nextThink is used up by this, the
// end of life is kept in expireTime.
void W_Think_Plasma( edict_t *ent ) {
	if( ent->expireTime < level.time ) {
		G_FreeEdict( ent );
		return;
	}
	ent->nextThink = level.time + 1;
	vec3_t start;
	VectorMA( ent->s.origin, -(float)game.frametime * 0.001f, ent->velocity, start );
	W_Plasma_Backtrace( ent, start );
}

// Checks the path behind first, so a body passed on the way is hit before the thing now touched.
// If that ended the ball, the second touch is dropped and it can't explode twice.
void W_AutoTouch_Plasma( edict_t *ent, edict_t *other, plane_t *plane, int surfFlags ) {
	W_Think_Plasma( ent );
	if( !W_IsPlasma( ent ) )
		return;
	W_Touch_Plasma( ent, other, plane, surfFlags );
}

// The bolt has no splash: it hurts what it strikes directly and is then freed. It passes through
// its enemy and through whatever G_Projectile_HitStyle lets it pass.
void W_Touch_Bolt( edict_t *self, edict_t *other, plane_t *plane, int surfFlags ) {
	if( surfFlags & SURF_NOIMPACT ) {
		G_FreeEdict( self );
		return;
	}
	if( other == self->enemy || G_Projectile_HitStyle( self, other ) == 0 )
		return;

	bool missed = true;
	if( !other->takeDamage ) {
		edict_t *event = G_SpawnEvent( EV_BOLT_EXPLOSION, W_PlaneByte( plane ), self->s.origin );
		event->s.counterNum = 0;
	} else {
		// Only hitting a client clears the miss; damage to any other entity still counts as one
		// for the owner.
		missed = other->r.client == nullptr;
		G_Damage( other, self, self->r.owner, self->velocity, self->velocity, self->s.origin,
			self->projectileMaxDamage, self->projectileMaxKnockback, (float)self->projectileStun, 0,
			MOD_ELECTROBOLT_W );
		if( !self->r.inuse )
			return;
		vec3_t back;
		// A struck body has no useful surface direction, so the event points back along the
		// flight.
		VectorNormalize2( self->velocity, back );
		VectorNegate( back, back );
		edict_t *event = G_SpawnEvent( EV_BOLT_EXPLOSION, DirToByte( back ), self->s.origin );
		event->s.counterNum = 0;
	}
	edict_t *owner = self->r.owner;
	if( missed && owner && owner->r.client )
		G_AwardPlayerMissedElectrobolt( owner, MOD_ELECTROBOLT_W );
	G_FreeEdict( self );
}

// Note the order: speed comes after radius here and in W_Fire_Plasma, but after the angles in the
// launcher and in W_Fire_Rocket. The neighbouring arguments are integers too, so a mix-up would
// compile without complaint.
edict_t *W_Fire_GunbladeBlast( edict_t *self, const vec3_t start, const vec3_t angles, float damage,
	int minKnockback, int knockback, int stun, int minDamage, int radius, int speed, int timeout, int mod,
	int timeDelta ) {
	edict_t *blast = W_Fire_LinearProjectile( self, start, angles, speed, damage, minKnockback, knockback, stun,
		minDamage, radius, timeout, timeDelta );
	blast->s.modelindex = trap_ModelIndex( "models/objects/projectile/gunblade/proj_gunbladeblast.md3" );
	blast->s.type = ET_BLASTER;
	blast->s.effects |= EF_STRONG_WEAPON;
	blast->touch = W_Touch_GunbladeBlast;
	blast->classname = "gunblade_blast";
	blast->style = mod;
	blast->s.sound = trap_SoundIndex( "sounds/weapons/plasmagun_weak_fly" );
	return blast;
}

edict_t *W_Fire_Rocket( edict_t *self, const vec3_t start, const vec3_t angles, int speed, float damage,
	int minKnockback, int knockback, int stun, int minDamage, int radius, int timeout, int mod, int timeDelta ) {
	edict_t *rocket = W_Fire_LinearProjectile( self, start, angles, speed, damage, minKnockback, knockback, stun,
		minDamage, radius, timeout, timeDelta );
	rocket->s.type = ET_ROCKET;
	// The means of death alone decides strong or weak, and the effect flag must agree with it,
	// since W_Touch_Rocket reads only the flag.
	const bool strong = mod == MOD_ROCKET_S;
	rocket->s.modelindex = trap_ModelIndex( strong ? "models/objects/projectile/rlauncher/rocket_strong.md3"
												  : "models/objects/projectile/rlauncher/rocket_weak.md3" );
	if( strong )
		rocket->s.effects |= EF_STRONG_WEAPON;
	else
		rocket->s.effects &= ~EF_STRONG_WEAPON;
	rocket->s.sound = trap_SoundIndex( strong ? "sounds/weapons/rocket_fly_strong" : "sounds/weapons/rocket_fly_weak" );
	rocket->touch = W_Touch_Rocket;
	rocket->classname = "rocket";
	rocket->style = mod;
	return rocket;
}

edict_t *W_Fire_Plasma( edict_t *self, const vec3_t start, const vec3_t angles, float damage, int minKnockback,
	int knockback, int stun, int minDamage, int radius, int speed, int timeout, int mod, int timeDelta ) {
	edict_t *plasma = W_Fire_LinearProjectile( self, start, angles, speed, damage, minKnockback, knockback, stun,
		minDamage, radius, timeout, timeDelta );
	plasma->s.type = ET_PLASMA;
	plasma->s.modelindex = trap_ModelIndex( "models/objects/projectile/plasmagun/proj_plasmagun.md3" );
	const bool strong = mod == MOD_PLASMA_S;
	if( strong )
		plasma->s.effects |= EF_STRONG_WEAPON;
	else
		plasma->s.effects &= ~EF_STRONG_WEAPON;
	// the fly sounds are crossed on purpose: the strong ball hums with the lighter sound
	plasma->s.sound =
		trap_SoundIndex( strong ? "sounds/weapons/plasmagun_weak_fly" : "sounds/weapons/plasmagun_strong_fly" );
	plasma->touch = W_AutoTouch_Plasma;
	// Replaces the launcher's think and its timeout, so the lifetime has to be stored again in
	// expireTime or the ball would never run out.
	plasma->think = W_Think_Plasma;
	plasma->nextThink = level.time + 1;
	plasma->expireTime = level.time + timeout;
	plasma->classname = "plasma";
	plasma->style = mod;
	return plasma;
}

// Minimum damage and radius are passed as 0. The fraction of the speed is dropped by the cast.
edict_t *W_Fire_Electrobolt_Weak( edict_t *self, const vec3_t start, const vec3_t angles, float speed, float damage,
	int minKnockback, int knockback, int stun, int timeout, int mod, int timeDelta ) {
	edict_t *bolt = W_Fire_LinearProjectile( self, start, angles, (int)speed, damage, minKnockback, knockback, stun,
		0, 0, timeout, timeDelta );
	bolt->s.modelindex = trap_ModelIndex( "models/objects/projectile/electrobolt/proj_electrobolt.md3" );
	bolt->s.type = ET_ELECTRO_WEAK;
	bolt->s.effects &= ~EF_STRONG_WEAPON;
	bolt->s.ownerNum = self ? ENTNUM( self ) : -1;
	bolt->touch = W_Touch_Bolt;
	bolt->classname = "bolt";
	bolt->style = mod;
	return bolt;
}

// Aims the throw 10 degrees higher, kept within a quarter turn of straight ahead.
static float W_GrenadeAimPitch( float pitch ) {
	// Works in a range shifted by 90, where -180 to 0 stands for straight up to straight down.
	// Level aim goes 0, -100, then -10, which is up; looking 85 degrees up gives -185, is held at
	// -180 and ends at -90.
	pitch = pitch - 10 - 90;
	while( pitch < -360 )
		pitch += 360;
	pitch = pitch < -180 ? -180 : pitch > 0 ? 0 : pitch;
	pitch += 90;
	while( pitch > 360 )
		pitch -= 360;
	return pitch;
}

edict_t *W_Fire_Grenade( edict_t *self, const vec3_t start, const vec3_t angles, int speed, float damage,
	int minKnockback, int knockback, int stun, int minDamage, float radius, int timeout, int mod, int timeDelta,
	bool aimUp ) {
	// Both settings are fetched together on the first throw, so testing one is enough.
	// W_Touch_Grenade has its own fallback for the friction.
	if( !g_grenade_gravity ) {
		g_grenade_gravity = trap_Cvar_Get( "g_grenade_gravity", "1.3", CVAR_DEVELOPER );
		g_grenade_friction = trap_Cvar_Get( "g_grenade_friction", "0.85", CVAR_DEVELOPER );
	}
	vec3_t aim;
	VectorCopy( angles, aim );
	if( aimUp )
		aim[PITCH] = W_GrenadeAimPitch( aim[PITCH] );

	edict_t *grenade = W_Fire_TossProjectile( self, start, aim, speed, damage, minKnockback, knockback, stun,
		minDamage, (int)radius, timeout, timeDelta );
	// The velocity was already worked out from the aim, so clearing the angles changes only how
	// the grenade is turned, not where it flies.
	VectorClear( grenade->s.angles );
	grenade->style = mod;
	grenade->s.type = ET_GRENADE;
	grenade->moveType = MOVETYPE_BOUNCEGRENADE;
	grenade->touch = W_Touch_Grenade;
	grenade->use = nullptr;
	// The launcher has already set the time of the think, so swapping the function turns the
	// silent end into an explosion after timeout.
	grenade->think = W_Grenade_Explode;
	grenade->classname = "grenade";
	// Stays null until a direct hit, so a fuse explosion names nobody as struck.
	grenade->enemy = nullptr;
	grenade->gravity = g_grenade_gravity->value;
	const bool strong = mod == MOD_GRENADE_S;
	grenade->s.modelindex = trap_ModelIndex( strong ? "models/objects/projectile/glauncher/grenadestrong.md3"
													: "models/objects/projectile/glauncher/grenadeweak.md3" );
	if( strong )
		grenade->s.effects |= EF_STRONG_WEAPON;
	else
		grenade->s.effects &= ~EF_STRONG_WEAPON;
	GClip_LinkEntity( grenade );
	return grenade;
}
