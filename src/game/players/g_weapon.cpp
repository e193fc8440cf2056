// Turns the weapon state machine's fire events into shots: muzzle, aim, quad and seed, the
// per-weapon values and spread, the projectile prestep; and the use, pickup and drop of weapons.
#include "game/g_traps.h"

// Fires a weapon in one pass: G_FireWeapon picks the fire mode, builds muzzle position, aim and
// seed, and sets is_quad before calling the G_Fire_ function for the weapon. Those functions read
// is_quad, so their values are right only when it was set for the same shooter. A returned entity
// is then moved ahead by the presteps, which may free it through an impact. Use_Weapon,
// Pickup_Weapon and Drop_Weapon change the inventory or the pending weapon in the player state,
// and Drop_Weapon leaves a round count on the item that Pickup_Weapon reads back.
int is_quad;

static const int QUAD_DAMAGE_SCALE = 4, QUAD_KNOCKBACK_SCALE = 3;
// Distance at which a local spread measures its offset.
static constexpr float SPREAD_DISTANCE = 8192.0f;

static int G_ShotTimeDelta( const edict_t *owner ) {
	return owner && owner->r.client ? owner->r.client->connState.timeDelta : 0;
}

static float G_QuadDamage( float damage ) {
	return is_quad ? damage * QUAD_DAMAGE_SCALE : damage;
}

static int G_QuadKnockback( int knockback ) {
	return is_quad ? knockback * QUAD_KNOCKBACK_SCALE : knockback;
}

// The strong mode's number must directly follow the weak one, and the table must stay in the order
// of the WEAP_ values, since weapon is used as the index without a check.
static int G_ModForFiredef( int weapon, const firedef_t *firedef ) {
	static const int weakMods[WEAP_TOTAL] = { 0, MOD_GUNBLADE_W, MOD_MACHINEGUN_W, MOD_RIOTGUN_W, MOD_GRENADE_W,
		MOD_ROCKET_W, MOD_PLASMA_W, MOD_LASERGUN_W, MOD_ELECTROBOLT_W, MOD_INSTAGUN_W };
	return weakMods[weapon] + ( firedef->fireMode == FIRE_MODE_STRONG ? 1 : 0 );
}

// Turns angles in place within a cone: the offset is at most spread units at SPREAD_DISTANCE, so
// spread 100 gives up to atan(100 / 8192), about 0.7 degrees. The same seed and angles give the
// same result.
void G_LocalSpread( vec3_t angles, int spread, int seed ) {
	if( spread <= 0 )
		return;
	seed &= 0xff;
	// Direction first, then length, both from the one seed that Q_rand advances; swapping the
	// calls would change the patterns. Length is uniform from 0 to 1 with no correction for area,
	// so shots gather near the centre.
	const double alpha = M_PI * ( ( Q_rand( &seed ) & 0x7fff ) / 32767.0 * 2.0 - 1.0 );
	const double s = fabs( ( Q_rand( &seed ) & 0x7fff ) / 32767.0 * 2.0 - 1.0 );
	const float x = (float)( spread * cos( alpha ) * s );
	const float y = (float)( spread * sin( alpha ) * s );

	vec3_t forward, right, up, dir;
	AngleVectors( angles, forward, right, up );
	VectorScale( forward, SPREAD_DISTANCE, dir );
	VectorMA( dir, x, right, dir );
	VectorMA( dir, y, up, dir );
	VecToAngles( dir, angles );
}

edict_t *G_Fire_Gunblade_Knife( vec3_t origin, vec3_t angles, const firedef_t *firedef, edict_t *owner ) {
	W_Fire_Blade( owner, firedef->timeout, origin, angles, G_QuadDamage( firedef->damage ),
		G_QuadKnockback( firedef->knockback ), firedef->stun, G_ModForFiredef( WEAP_GUNBLADE, firedef ),
		G_ShotTimeDelta( owner ) );
	return nullptr;
}

// The stored ammo acts as a charge that scales damage, knockback and radius, and the shot then
// sets it to a new starting amount. For an owner without a client the full values hold.
edict_t *G_Fire_Gunblade_Blast( vec3_t origin, vec3_t angles, const firedef_t *firedef, edict_t *owner, int seed ) {
	const int timeDelta = G_ShotTimeDelta( owner );
	G_LocalSpread( angles, firedef->spread, seed );
	float damage = firedef->damage;
	int knockback = firedef->knockback;
	int radius = firedef->splashRadius;

	game_client_t *client = owner ? owner->r.client : nullptr;
	if( client && firedef->ammoMax > 0 ) {
		// Half the ammo halves the values: damage 80 at 4 of 8 becomes 40, then 160 with quad.
		// This must read the inventory before the refill below overwrites it.
		const float charge = (float)client->ps.inventory[firedef->ammoTag] / (float)firedef->ammoMax;
		damage *= charge;
		knockback = (int)( knockback * charge );
		radius = (int)( radius * charge );
	}
	damage = G_QuadDamage( damage );
	knockback = G_QuadKnockback( knockback );
	// The floor comes after charge and quad, so an empty charge still deals minDamage.
	if( damage < firedef->minDamage )
		damage = (float)firedef->minDamage;

	if( client && firedef->ammoTag ) {
		const int refill = 2 * firedef->ammoPickup;
		client->ps.inventory[firedef->ammoTag] = refill < firedef->ammoMax ? refill : firedef->ammoMax;
		client->spawnState.gunbladeChargeTimeStamp = level.time;
	}
	return W_Fire_GunbladeBlast( owner, origin, angles, damage, firedef->minKnockback, knockback, firedef->stun,
		firedef->minDamage, radius, firedef->speed, firedef->timeout, G_ModForFiredef( WEAP_GUNBLADE, firedef ),
		timeDelta );
}

// Seed and spread go to W_Fire_Bullet as they are; angles are not bent here, unlike in the
// functions that call G_LocalSpread.
edict_t *G_Fire_Machinegun( vec3_t origin, vec3_t angles, const firedef_t *firedef, edict_t *owner, int seed ) {
	W_Fire_Bullet( owner, origin, angles, seed, firedef->timeout, firedef->spread, G_QuadDamage( firedef->damage ),
		G_QuadKnockback( firedef->knockback ), firedef->stun, G_ModForFiredef( WEAP_MACHINEGUN, firedef ),
		G_ShotTimeDelta( owner ) );
	return nullptr;
}

edict_t *G_Fire_Riotgun( vec3_t origin, vec3_t angles, const firedef_t *firedef, edict_t *owner, int seed ) {
	W_Fire_Riotgun( owner, origin, angles, seed, firedef->timeout, firedef->spread, firedef->projectileCount,
		G_QuadDamage( firedef->damage ), G_QuadKnockback( firedef->knockback ), firedef->stun,
		G_ModForFiredef( WEAP_RIOTGUN, firedef ), G_ShotTimeDelta( owner ) );
	return nullptr;
}

edict_t *G_Fire_Grenade( vec3_t origin, vec3_t angles, const firedef_t *firedef, edict_t *owner, int seed ) {
	G_LocalSpread( angles, firedef->spread, seed );
	// the grenade is the one projectile whose edge damage grows with quad too
	const int minDamage = is_quad ? firedef->minDamage * QUAD_DAMAGE_SCALE : firedef->minDamage;
	return W_Fire_Grenade( owner, origin, angles, firedef->speed, G_QuadDamage( firedef->damage ),
		firedef->minKnockback, G_QuadKnockback( firedef->knockback ), firedef->stun, minDamage,
		(float)firedef->splashRadius, firedef->timeout, G_ModForFiredef( WEAP_GRENADELAUNCHER, firedef ),
		G_ShotTimeDelta( owner ), true );
}

// Only the full damage and knockback grow with quad; minKnockback and minDamage keep their values,
// so the gain shrinks toward the edge of the splash.
edict_t *G_Fire_Rocket( vec3_t origin, vec3_t angles, const firedef_t *firedef, edict_t *owner, int seed ) {
	G_LocalSpread( angles, firedef->spread, seed );
	return W_Fire_Rocket( owner, origin, angles, firedef->speed, G_QuadDamage( firedef->damage ),
		firedef->minKnockback, G_QuadKnockback( firedef->knockback ), firedef->stun, firedef->minDamage,
		firedef->splashRadius, firedef->timeout, G_ModForFiredef( WEAP_ROCKETLAUNCHER, firedef ),
		G_ShotTimeDelta( owner ) );
}

// Speed comes after the radius here but before damage in W_Fire_Rocket, so arguments cannot be
// copied from one call to the other.
edict_t *G_Fire_Plasma( vec3_t origin, vec3_t angles, const firedef_t *firedef, edict_t *owner, int seed ) {
	G_LocalSpread( angles, firedef->spread, seed );
	return W_Fire_Plasma( owner, origin, angles, G_QuadDamage( firedef->damage ), firedef->minKnockback,
		G_QuadKnockback( firedef->knockback ), firedef->stun, firedef->minDamage, firedef->splashRadius,
		firedef->speed, firedef->timeout, G_ModForFiredef( WEAP_PLASMAGUN, firedef ), G_ShotTimeDelta( owner ) );
}

// The strong beam runs along the angles. The weak one ends at the point G_GetLaserbeamPoint finds
// from the player's trail for the command's server time, and falls back to a straight line when
// there is no client or no such point.
edict_t *G_Fire_Lasergun( vec3_t origin, vec3_t angles, const firedef_t *firedef, edict_t *owner, int seed ) {
	G_LocalSpread( angles, firedef->spread, seed );
	const int mod = G_ModForFiredef( WEAP_LASERGUN, firedef );
	const float damage = G_QuadDamage( firedef->damage );
	const int knockback = G_QuadKnockback( firedef->knockback );
	if( firedef->fireMode == FIRE_MODE_STRONG )
		return W_Fire_Lasergun( owner, origin, angles, damage, knockback, firedef->stun, firedef->timeout, mod,
			G_ShotTimeDelta( owner ) );

	vec3_t end;
	game_client_t *client = owner ? owner->r.client : nullptr;
	if( !client ||
		!G_GetLaserbeamPoint( &client->spawnState.trail, &client->ps, client->connState.ucmd.serverTime, end ) ) {
		vec3_t forward;
		AngleVectors( angles, forward, nullptr, nullptr );
		// The timeout value serves as the beam's length in units here.
		VectorMA( origin, (float)firedef->timeout, forward, end );
	}
	return W_Fire_Lasergun_Weak( owner, origin, end, damage, knockback, firedef->stun, firedef->timeout, mod,
		G_ShotTimeDelta( owner ) );
}

// Serves both electrobolt fire modes; the values and the means of death follow from firedef. Quad
// raises minDamage too, but not minKnockback.
edict_t *G_Fire_StrongBolt( vec3_t origin, vec3_t angles, const firedef_t *firedef, edict_t *owner, int seed ) {
	G_LocalSpread( angles, firedef->spread, seed );
	const int minDamage = is_quad ? firedef->minDamage * QUAD_DAMAGE_SCALE : firedef->minDamage;
	W_Fire_Electrobolt_FullInstant( owner, origin, angles, G_QuadDamage( firedef->damage ), (float)minDamage,
		G_QuadKnockback( firedef->knockback ), firedef->minKnockback, firedef->stun, 9001, firedef->timeout,
		G_ModForFiredef( WEAP_ELECTROBOLT, firedef ), G_ShotTimeDelta( owner ) );
	return nullptr;
}

edict_t *G_Fire_Instagun( vec3_t origin, vec3_t angles, const firedef_t *firedef, edict_t *owner, int seed ) {
	G_LocalSpread( angles, firedef->spread, seed );
	W_Fire_Instagun( owner, origin, angles, G_QuadDamage( firedef->damage ), G_QuadKnockback( firedef->knockback ),
		firedef->stun, firedef->splashRadius, firedef->timeout, MOD_INSTAGUN_S, G_ShotTimeDelta( owner ) );
	return nullptr;
}

static bool G_PrestepMoveType( int moveType ) {
	return moveType == MOVETYPE_TOSS || moveType == MOVETYPE_LINEARPROJECTILE || moveType == MOVETYPE_BOUNCE ||
		moveType == MOVETYPE_BOUNCEGRENADE;
}

// Moves a projectile along its velocity by a fixed distance, stopping at what its box hits on the
// way. The projectile may be gone on return, so callers must test r.inuse before using it.
void G_ProjectileDistancePrestep( edict_t *projectile, float distance ) {
	if( !G_PrestepMoveType( projectile->moveType ) || distance == 0 ||
		VectorCompare( projectile->velocity, vec3_origin ) )
		return;

	const int mask = projectile->r.clipMask ? projectile->r.clipMask : MASK_SHOT;
	// A linear projectile steps from origin2 rather than from its current origin, and both receive
	// the end point below.
	if( projectile->s.linearProjectile )
		VectorCopy( projectile->s.origin2, projectile->s.origin );

	vec3_t dir, dest, start;
	VectorCopy( projectile->s.origin, start );
	VectorNormalize2( projectile->velocity, dir );
	VectorMA( projectile->s.origin, distance, dir, dest );
	trace_t trace;
	G_Trace4D( &trace, projectile->s.origin, projectile->r.mins, projectile->r.maxs, dest, projectile->r.owner, mask,
		projectile->timeDelta );

	VectorCopy( trace.endpos, projectile->s.origin );
	VectorCopy( trace.endpos, projectile->s.origin2 );
	VectorCopy( trace.endpos, projectile->oldState.origin );
	VectorCopy( trace.endpos, projectile->oldState.origin2 );
	// Linking follows the move so that the collision lists hold the new place before SV_Impact
	// runs.
	GClip_LinkEntity( projectile );
	SV_Impact( projectile, &trace );
	if( !projectile->r.inuse )
		return;

	projectile->waterLevel = ( G_PointContents4D( projectile->s.origin, projectile->timeDelta ) & MASK_WATER ) ? 1 : 0;
	if( projectile->s.type == ET_PLASMA )
		W_Plasma_Backtrace( projectile, start );
}

// Advances a projectile by milliseconds of flight. A linear one gets an earlier start time and its
// own physics does the rest; others go straight along the current velocity, without gravity.
void G_ProjectileTimePrestep( edict_t *projectile, int timeOffset ) {
	if( !G_PrestepMoveType( projectile->moveType ) || timeOffset <= 0 )
		return;
	if( projectile->moveType == MOVETYPE_LINEARPROJECTILE ) {
		projectile->s.linearProjectileTimeStamp -= timeOffset;
		SV_Physics_LinearProjectile( projectile );
		return;
	}
	vec3_t distance;
	// At 900 units a second, 50 ms come to 45 units.
	VectorScale( projectile->velocity, timeOffset * 0.001f, distance );
	G_ProjectileDistancePrestep( projectile, VectorLength( distance ) );
}

// The parm value holds the weapon tag plus FIREWEAPON_STRONG_BIT, which is masked off before the
// lookup.
void G_FireWeapon( edict_t *ent, int parm ) {
	const weapondef_t *weapondef = GS_GetWeaponDef( parm & ~FIREWEAPON_STRONG_BIT );
	const firedef_t *firedef = ( parm & FIREWEAPON_STRONG_BIT ) ? &weapondef->firedef : &weapondef->firedefWeak;

	vec3_t origin, angles;
	int seed;
	game_client_t *client = ent->r.client;
	if( client ) {
		VectorCopy( ent->s.origin, origin );
		origin[2] += client->ps.viewheight;
		VectorCopy( client->ps.viewangles, angles );
		is_quad = client->ps.inventory[POWERUP_QUAD] > 0 ? 1 : 0;
		// The seed comes from the player's command, so the same command time gives the same
		// spread.
		seed = client->connState.ucmd.serverTime & 0xff;
	} else {
		VectorCopy( ent->s.origin, origin );
		VectorCopy( ent->s.angles, angles );
		// The flag is global and would otherwise keep the last shooter's value.
		is_quad = 0;
		seed = rand() & 0xff;
	}

	edict_t *projectile = nullptr;
	switch( weapondef->tag ) {
		case WEAP_NONE:
			return;
		case WEAP_GUNBLADE:
			if( firedef->fireMode == FIRE_MODE_STRONG )
				projectile = G_Fire_Gunblade_Blast( origin, angles, firedef, ent, seed );
			else
				projectile = G_Fire_Gunblade_Knife( origin, angles, firedef, ent );
			break;
		case WEAP_MACHINEGUN: projectile = G_Fire_Machinegun( origin, angles, firedef, ent, seed ); break;
		case WEAP_RIOTGUN: projectile = G_Fire_Riotgun( origin, angles, firedef, ent, seed ); break;
		case WEAP_GRENADELAUNCHER: projectile = G_Fire_Grenade( origin, angles, firedef, ent, seed ); break;
		case WEAP_ROCKETLAUNCHER: projectile = G_Fire_Rocket( origin, angles, firedef, ent, seed ); break;
		case WEAP_PLASMAGUN: projectile = G_Fire_Plasma( origin, angles, firedef, ent, seed ); break;
		case WEAP_LASERGUN: projectile = G_Fire_Lasergun( origin, angles, firedef, ent, seed ); break;
		case WEAP_ELECTROBOLT: projectile = G_Fire_StrongBolt( origin, angles, firedef, ent, seed ); break;
		case WEAP_INSTAGUN: projectile = G_Fire_Instagun( origin, angles, firedef, ent, seed ); break;
		default: break;
	}

	if( client ) {
		const int slot = G_AccuracySlot( firedef->ammoTag );
		if( slot >= 0 ) {
			// Shots are counted by projectile, so one riotgun blast adds all its pellets.
			client->levelState.stats.accuracyShots[slot] += firedef->projectileCount;
			if( client_levelstats_t *team = G_TeamStats( ent->s.team ) )
				team->accuracyShots[slot] += firedef->projectileCount;
		}
	}

	if( !projectile || !projectile->r.inuse )
		return;
	G_ProjectileDistancePrestep( projectile, g_projectile_prestep->value );
	if( projectile->r.inuse && projectile->s.type == ET_ROCKET ) {
		// A delayed rocket is brought to the present: a timeDelta of -50 becomes 50 ms of flight.
		// Zeroing timeDelta first makes that step run against the world as it is now. With
		// timeDelta 0 the time prestep returns at once.
		const int timeOffset = -projectile->timeDelta;
		projectile->timeDelta = 0;
		if( projectile->s.linearProjectile )
			projectile->s.modelindex2 = 0;
		G_ProjectileTimePrestep( projectile, timeOffset );
	}
}

//
// Weapon items
//
// Shots a fire mode can make now: modes without ammo always have one.
static int G_FiredefShots( const player_state_t *ps, const firedef_t *firedef ) {
	// The result is to be compared with ammoPerShot: 3 rounds with ammoPerShot 5 are too few.
	// Modes that need no ammo or have no ammo tag pass that comparison by construction.
	if( !firedef->ammoPerShot )
		return 1;
	if( !firedef->ammoTag )
		return firedef->ammoPerShot;
	return ps->inventory[firedef->ammoTag];
}

// Only marks the weapon as pending; the one in hand is not changed here.
void Use_Weapon( edict_t *ent, const itemdef_t *item ) {
	if( !ent || !ent->r.client || !item )
		return;
	player_state_t *ps = &ent->r.client->ps;
	if( item->tag < WEAP_NONE || item->tag >= WEAP_TOTAL || item->tag == ps->stats[STAT_PENDING_WEAPON] )
		return;
	// a weapon that is not in the inventory cannot be taken in hand
	if( item->tag != WEAP_NONE && ps->inventory[item->tag] <= 0 )
		return;

	if( !g_select_empty->integer && !( item->type & IT_AMMO ) ) {
		const weapondef_t *weapondef = GS_GetWeaponDef( item->tag );
		const firedef_t *strong = &weapondef->firedef, *weak = &weapondef->firedefWeak;
		if( G_FiredefShots( ps, strong ) < strong->ammoPerShot && G_FiredefShots( ps, weak ) < weak->ammoPerShot )
			return;
	}
	ps->stats[STAT_PENDING_WEAPON] = (int16_t)item->tag;
}

bool Pickup_Weapon( edict_t *ent, edict_t *other ) {
	const itemdef_t *item = ent->item;
	game_client_t *client = other->r.client;
	if( !item || !client )
		return false;

	int &count = client->ps.inventory[item->tag];
	count++;
	if( item->inventoryMax > 0 && count > item->inventoryMax )
		count = item->inventoryMax;

	const itemdef_t *ammo = item->ammoTag ? GS_FindItemByTag( item->ammoTag ) : nullptr;
	if( ammo ) {
		// An item without the dropped flag gives the fixed weaponPickup amount, a dropped one the
		// rounds Drop_Weapon stored in count, and none if that is 0.
		if( !( ent->spawnflags & SPAWNFLAG_ITEM_DROPPED ) )
			Add_Ammo( client, ammo, GS_GetWeaponDef( item->tag )->firedef.weaponPickup, true );
		else if( ent->count )
			Add_Ammo( client, ammo, ent->count, true );
	}
	return true;
}

void Drop_Weapon( edict_t *ent, const itemdef_t *item ) {
	if( !item || item->tag < 1 || item->tag >= WEAP_TOTAL ) {
		G_PrintMsg( ent, "Can't drop unknown weapon\n" );
		return;
	}
	game_client_t *client = ent->r.client;
	if( !client )
		return;
	int32_t *inventory = client->ps.inventory;

	int ammo = item->ammoTag ? inventory[item->ammoTag] : 0;
	// Keeping a spare weapon means keeping half the rounds: with two weapons and 11 rounds, 5 go
	// and 6 stay. With the last weapon, or with 5 rounds or fewer, all go.
	if( inventory[item->tag] > 1 && ammo > 5 )
		ammo /= 2;

	// Rounds and weapon are taken from the inventory only once the item exists.
	edict_t *drop = Drop_Item( ent, item );
	if( !drop )
		return;
	if( item->ammoTag ) {
		drop->count = ammo;
		inventory[item->ammoTag] -= ammo;
	}
	drop->spawnflags |= SPAWNFLAG_ITEM_DROPPED_BY_PLAYER;
	// The count must drop before the choice, because GS_SelectBestWeapon is given the same player
	// state and Use_Weapon rejects weapons no longer held.
	if( --inventory[item->tag] <= 0 ) {
		inventory[item->tag] = 0;
		Use_Weapon( ent, GS_FindItemByTag( GS_SelectBestWeapon( &client->ps ) ) );
	}
}
