// Explosions: damage, stun and knockback that fall off with the distance to a capsule around
// each box, reach tests through the world, and the self knockback that makes rocket jumps work.
#include "game/g_traps.h"

// Horizontal distance beyond which an explosion under a player no longer flattens his push.
static constexpr float SPLASH_PUSH_MAX_SIDE = 53.0f;

// Treats the box as an upright capsule, a vertical axis with the box's mean half width as radius,
// and measures distance from its surface. All outputs are cleared first, so a point out of reach
// yields zeros. Each output pointer may be null.
void G_SplashFrac( const vec3_t origin, const vec3_t mins, const vec3_t maxs, const vec3_t point, float maxradius,
	vec3_t pushdir, float *kickFrac, float *dmgFrac ) {
	if( kickFrac )
		*kickFrac = 0;
	if( dmgFrac )
		*dmgFrac = 0;
	if( pushdir )
		VectorClear( pushdir );
	if( maxradius <= 0 )
		return;

	// For a box from -16 to 16 in x and y this is (32 + 32) * 0.25 = 16.
	const float innerradius = ( ( maxs[0] - mins[0] ) + ( maxs[1] - mins[1] ) ) * 0.25f;
	const float bottom = origin[2] + mins[2] + innerradius;
	const float top = origin[2] + maxs[2] - innerradius;
	vec3_t closest = { origin[0], origin[1], point[2] };
	// A box lower than it is wide leaves no axis segment, so the capsule becomes a sphere centred
	// at bottom.
	if( top < bottom )
		closest[2] = bottom;
	else
		closest[2] = point[2] < bottom ? bottom : point[2] > top ? top : point[2];

	const float distance = Distance( closest, point );
	// The second test keeps refdistance above zero for the division below.
	if( distance >= maxradius || innerradius >= maxradius )
		return;

	const float refdistance = maxradius - innerradius;
	float edge = distance - innerradius;
	if( edge < 0 )
		edge = 0;
	// With maxradius 125 and innerradius 16, refdistance is 109; a point 70.5 from the axis has
	// edge 54.5 and linear 0.5.
	float linear = ( refdistance - edge ) / refdistance;
	linear = linear < 0 ? 0 : linear > 1 ? 1 : linear;
	// A linear value of 0.5 gives sin(40 degrees), about 0.64, so damage fades more slowly than
	// knockback. The peak is sin(80 degrees), about 0.985, not 1.
	float curved = sinf( DEG2RAD( linear * 80.0f ) );
	curved = curved < 0 ? 0 : curved > 1 ? 1 : curved;
	if( kickFrac )
		*kickFrac = linear;
	if( dmgFrac )
		*dmgFrac = curved;

	if( !pushdir )
		return;
	vec3_t center, from;
	for( int i = 0; i < 3; i++ )
		center[i] = origin[i] + ( mins[i] + maxs[i] ) * 0.5f;
	// Aiming above the middle of the box adds lift: for z from -24 to 40 the middle is 8 and the
	// aim point 8 + 32 * 0.65 = 28.8.
	center[2] += ( origin[2] + maxs[2] - center[2] ) * 0.65f;
	VectorCopy( point, from );
	// An explosion below the aim point is drawn in sideways but keeps its height: at 106 units to
	// the side dx and dy are halved, which makes the push steeper.
	if( center[2] > from[2] ) {
		const float dx = from[0] - center[0], dy = from[1] - center[1];
		const float side = sqrtf( dx * dx + dy * dy );
		if( side > SPLASH_PUSH_MAX_SIDE ) {
			from[0] = center[0] + dx * SPLASH_PUSH_MAX_SIDE / side;
			from[1] = center[1] + dy * SPLASH_PUSH_MAX_SIDE / side;
		}
	}
	VectorSubtract( center, from, pushdir );
	VectorNormalize( pushdir );
}

// Whether a point trace from the explosion ends at the target or passes free.
static bool G_SplashTraceReaches( const vec3_t start, const vec3_t end, edict_t *targ, edict_t *inflictor ) {
	trace_t trace;
	G_Trace4D( &trace, start, vec3_origin, vec3_origin, end, inflictor, MASK_SOLID, inflictor->timeDelta );
	return trace.fraction == 1.0f || trace.ent == ENTNUM( targ );
}

// One free line is enough. The target's centre is tried before the four corners, so a target in
// plain view costs a single trace.
bool G_CanSplashDamage( edict_t *targ, edict_t *inflictor, plane_t *plane ) {
	if( !targ )
		return false;
	vec3_t origin;
	VectorCopy( inflictor->s.origin, origin );
	// Starting 9 units off the surface that was hit keeps the traces from beginning inside it.
	if( plane )
		VectorMA( origin, 9, plane->normal, origin );

	vec3_t dest;
	// A pusher's origin need not lie within its model, so the middle of its absolute bounds is
	// used.
	if( targ->moveType == MOVETYPE_PUSH ) {
		VectorAdd( targ->r.absmin, targ->r.absmax, dest );
		VectorScale( dest, 0.5f, dest );
		return G_SplashTraceReaches( origin, dest, targ, inflictor );
	}

	static const float offsets[5][2] = { { 0, 0 }, { 15, 15 }, { 15, -15 }, { -15, 15 }, { -15, -15 } };
	for( const auto &offset : offsets ) {
		VectorSet( dest, targ->s.origin[0] + offset[0], targ->s.origin[1] + offset[1], targ->s.origin[2] );
		if( G_SplashTraceReaches( origin, dest, targ, inflictor ) )
			return true;
	}
	return false;
}

// The weapon whose projectile type exploded, for the self knockback; WEAP_NONE for any other.
static int G_WeaponForProjectileType( int type ) {
	switch( type ) {
		case ET_ROCKET: return WEAP_ROCKETLAUNCHER;
		case ET_GRENADE: return WEAP_GRENADELAUNCHER;
		case ET_PLASMA: return WEAP_PLASMAGUN;
		case ET_BLASTER: return WEAP_GUNBLADE;
		default: return WEAP_NONE;
	}
}

void G_RadiusDamage( edict_t *inflictor, edict_t *attacker, plane_t *plane, edict_t *ignore, int mod ) {
	assert( inflictor );

	const float radius = (float)inflictor->projectileSplashRadius;
	const float maxdamage = inflictor->projectileMaxDamage;
	const float maxknockback = inflictor->projectileMaxKnockback;
	if( radius <= 1.0f || ( maxdamage <= 0 && maxknockback <= 0 ) )
		return;
	// A minimum above its maximum is lowered to it, else the effect would grow with distance.
	const float mindamage = inflictor->projectileMinDamage > maxdamage ? maxdamage : inflictor->projectileMinDamage;
	const float minknockback =
		inflictor->projectileMinKnockback > maxknockback ? maxknockback : inflictor->projectileMinKnockback;
	const float stun = (float)inflictor->projectileStun;
	const float minstun = stun < 1 ? stun : 1;

	// the finds walk the array by number, so the list is bounded by the entity count
	edict_t *ent = nullptr;
	while( ( ent = GClip_FindBoxInRadius4D( ent, inflictor->s.origin, radius, inflictor->timeDelta ) ) != nullptr ) {
		if( ent == ignore || !ent->takeDamage )
			continue;

		const bool self = ent == attacker && ent->r.client;
		vec3_t pushDir;
		float kickFrac, dmgFrac;
		G_SplashFrac4D( ENTNUM( ent ), inflictor->s.origin, radius, pushDir, &kickFrac, &dmgFrac,
			self ? 0 : inflictor->timeDelta );

		// With maximum 80, minimum 10 and dmgFrac 0.64 this gives 70 * 0.64 + 10 = 54.8; a zero
		// fraction still leaves the minimum.
		float damage = ( maxdamage - mindamage ) * dmgFrac + mindamage;
		float points = ( stun - minstun ) * dmgFrac + minstun;
		float knockback = ( maxknockback - minknockback ) * kickFrac + minknockback;
		damage = damage < 0 ? 0 : damage;
		points = points < 0 ? 0 : points;
		knockback = knockback < 0 ? 0 : knockback;

		const int weapon = self ? G_WeaponForProjectileType( inflictor->s.type ) : WEAP_NONE;
		if( weapon != WEAP_NONE ) {
			// Self knockback comes from the weapon's strong fire values, not from what the
			// projectile carries, while self damage keeps the projectile's value and is scaled by
			// selfDamage.
			const firedef_t *firedef = &GS_GetWeaponDef( weapon )->firedef;
			G_SplashFrac4D( ENTNUM( ent ), inflictor->s.origin, radius, pushDir, &kickFrac, nullptr, 0 );
			float strongMin = (float)firedef->minKnockback;
			if( strongMin > firedef->knockback )
				strongMin = (float)firedef->knockback;
			knockback = ( ( firedef->knockback - strongMin ) * kickFrac + strongMin ) * g_self_knockback->value;
			damage *= firedef->selfDamage;
		}

		if( knockback < 1 )
			knockback = 0;
		if( points < 1 )
			points = 0;
		if( damage <= 0 && knockback <= 0 && points <= 0 )
			continue;
		// The reach test comes last because it can cost five traces.
		if( !G_CanSplashDamage( ent, inflictor, plane ) )
			continue;

		G_Damage( ent, inflictor, attacker, pushDir, inflictor->velocity, inflictor->s.origin, damage, knockback,
			points, DAMAGE_RADIUS, mod );
		// a die callback may have freed the inflictor's own slot; the search goes on by number
		if( !inflictor->r.inuse )
			return;
	}
}
