// The map's simple entities: markers, path corners, switchable lights, walls that come and go,
// static, falling and exploding brushes, and teleporter exits.
#include "game/g_traps.h"

// Spawns the map's plain entities and supplies the touch, use, think and die callbacks that drive
// them later. Brushes that come and go do so through two fields that change together, r.solid and
// SVF_NOCLIENT, followed by a relink; where one appears, KillBox first deals with whatever stands
// in its place. An exploding brush is set off by use, by a delayed think or by its death, and all
// three end in the same function, which throws debris, fires targets and then frees or hides the
// brush.
void SP_info_null( edict_t *self ) {
	G_FreeEdict( self );
}

void SP_misc_model( edict_t *ent ) {
	G_FreeEdict( ent );   // map models are drawn from the map itself
}

void SP_info_camp( edict_t *self ) {
}

void SP_info_notnull( edict_t *self ) {
	// The bounds are set by hand to a single point, as this entity is not linked here.
	VectorCopy( self->s.origin, self->r.absmin );
	VectorCopy( self->s.origin, self->r.absmax );
}

//
// Path corners
//
static void path_corner_touch( edict_t *self, edict_t *other, plane_t *plane, int surfFlags ) {
	// Reacts only to an entity that is heading for this very corner and has no enemy.
	if( other->movetarget != self || other->enemy )
		return;
	if( self->pathtarget ) {
		// G_UseTargets works on target, so pathtarget is put there for the call and the real
		// target restored before the next corner is looked up.
		const char *savetarget = self->target;
		self->target = self->pathtarget;
		G_UseTargets( self, other );
		self->target = savetarget;
	}
	edict_t *next = self->target ? G_PickTarget( self->target ) : nullptr;
	// A next corner with flag 1 is jumped to instead of walked to, and the route goes on from the
	// corner after it.
	if( next && ( next->spawnflags & 1 ) ) {
		other->s.origin[0] = next->s.origin[0];
		other->s.origin[1] = next->s.origin[1];
		// Lines up the undersides of both boxes: with the corner at 100, its mins at -8 and the
		// mover's at -24, the mover lands at 116 and its underside at 92, like the corner's.
		other->s.origin[2] = next->s.origin[2] + next->r.mins[2] - other->r.mins[2];
		next = next->target ? G_PickTarget( next->target ) : nullptr;
		other->s.teleported = 1;
	}
	// This is null at the end of the route.
	other->movetarget = next;
}

void SP_path_corner( edict_t *self ) {
	if( !self->targetname ) {
		G_DevPrintf( "path_corner with no targetname at %s\n", vtos( self->s.origin ) );
		G_FreeEdict( self );
		return;
	}
	self->r.solid = SOLID_TRIGGER;
	self->touch = path_corner_touch;
	VectorSet( self->r.mins, -8, -8, -8 );
	VectorSet( self->r.maxs, 8, 8, 8 );
	self->r.svflags |= SVF_NOCLIENT;
	GClip_LinkEntity( self );
}

//
// Lights
//
void G_SetLightStyle( int style, const char *value ) {
	// the style comes from a map key: only the light styles' own configstrings may change
	if( style < 0 || style >= MAX_LIGHTSTYLES )
		return;
	trap_ConfigString( CS_LIGHTS + style, value );
}

static void light_use( edict_t *self, edict_t *other, edict_t *activator ) {
	// Flag 1 holds the current state, set while the light is off, so each use flips both the style
	// and the flag.
	if( self->spawnflags & 1 ) {
		G_SetLightStyle( self->style, "m" );
		self->spawnflags &= ~1;
	} else {
		G_SetLightStyle( self->style, "a" );
		self->spawnflags |= 1;
	}
}

void SP_light( edict_t *self ) {
	if( !self->targetname ) {
		G_FreeEdict( self );
		return;
	}
	// Styles below 32 get no use function and their configstring is left alone.
	if( self->style >= 32 ) {
		self->use = light_use;
		G_SetLightStyle( self->style, ( self->spawnflags & 1 ) ? "a" : "m" );
	}
}

void SP_light_mine( edict_t *ent ) {
	ent->moveType = MOVETYPE_NONE;
	ent->r.solid = SOLID_YES;
	ent->s.modelindex = trap_ModelIndex( "models/objects/minelite/light1/tris.md2" );
	GClip_LinkEntity( ent );
}

//
// Walls and static brushes
//
static void func_wall_use( edict_t *self, edict_t *other, edict_t *activator ) {
	if( self->r.solid == SOLID_NOT ) {
		self->r.solid = SOLID_YES;
		self->r.svflags &= ~SVF_NOCLIENT;
		KillBox( self );
	} else {
		self->r.solid = SOLID_NOT;
		self->r.svflags |= SVF_NOCLIENT;
	}
	GClip_LinkEntity( self );
	// Without flag 2 the wall changes once and then ignores further use.
	if( !( self->spawnflags & 2 ) )
		self->use = nullptr;
}

void SP_func_wall( edict_t *self ) {
	G_InitMover( self );
	// With none of the three low flags the wall is simply solid for good; any of them makes it
	// switchable.
	if( !( self->spawnflags & 7 ) ) {
		self->r.solid = SOLID_YES;
		GClip_LinkEntity( self );
		return;
	}
	self->spawnflags |= 1;
	if( ( self->spawnflags & 4 ) && !( self->spawnflags & 2 ) ) {
		G_DevPrintf( "func_wall START_ON without TOGGLE\n" );
		self->spawnflags |= 2;
	}
	self->use = func_wall_use;
	if( self->spawnflags & 4 ) {
		self->r.solid = SOLID_YES;
	} else {
		self->r.solid = SOLID_NOT;
		self->r.svflags |= SVF_NOCLIENT;
	}
	GClip_LinkEntity( self );
}

void SP_func_static( edict_t *ent ) {
	G_InitMover( ent );
	ent->moveType = MOVETYPE_NONE;
	ent->r.svflags = SVF_BROADCAST;
	GClip_LinkEntity( ent );
}

//
// Falling objects
//
static void func_object_touch( edict_t *self, edict_t *other, plane_t *plane, int surfFlags ) {
	// Only contact with a perfectly level, upward facing plane counts, so brushing against a side
	// does no damage.
	if( !plane || plane->normal[2] < 1.0f )
		return;
	if( !other->takeDamage )
		return;
	G_Damage( other, self, self, vec3_origin, vec3_origin, self->s.origin, self->dmg, 1, 0, 0, MOD_CRUSH );
}

static void func_object_release( edict_t *self ) {
	self->moveType = MOVETYPE_TOSS;
	self->touch = func_object_touch;
}

static void func_object_use( edict_t *self, edict_t *other, edict_t *activator ) {
	self->r.solid = SOLID_YES;
	self->r.svflags &= ~SVF_NOCLIENT;
	self->use = nullptr;
	KillBox( self );
	func_object_release( self );
}

void SP_func_object( edict_t *self ) {
	G_InitMover( self );
	for( int i = 0; i < 3; i++ ) {
		// Shrinks the box by one unit on every side, so a width of 64 becomes 62.
		self->r.mins[i] += 1;
		self->r.maxs[i] -= 1;
	}
	if( !self->dmg )
		self->dmg = 100;
	self->moveType = MOVETYPE_PUSH;
	// Any spawn flag keeps the object hidden until it is used; without flags it is solid at once
	// and falls after wait seconds.
	if( self->spawnflags ) {
		self->r.solid = SOLID_NOT;
		self->use = func_object_use;
		self->r.svflags |= SVF_NOCLIENT;
	} else {
		self->r.solid = SOLID_YES;
		self->think = func_object_release;
		self->nextThink = G_LevelTimeAfter( self->wait );
		self->r.svflags &= ~SVF_NOCLIENT;
	}
	self->r.clipMask = MASK_MONSTERSOLID;
	GClip_LinkEntity( self );
}

//
// Exploding brushes
//
static float G_CRandom( void ) {
	return 2.0f * ( ( rand() & 0x7fff ) / 32767.0f ) - 1.0f;
}

static void G_ThrowChunks( edict_t *self, int modelindex, int count, float speed, const vec3_t centre, const vec3_t quarter ) {
	for( int i = 0; i < count; i++ ) {
		vec3_t chunkorigin;
		for( int j = 0; j < 3; j++ )
			chunkorigin[j] = centre[j] + G_CRandom() * quarter[j];
		ThrowDebris( self, modelindex, speed, chunkorigin );
	}
}

// Steps depend on their order here: s.origin is moved to the brush's centre for the damage, the
// push and the debris, and the saved origin is put back only if the brush is kept.
static void func_explosive_explode( edict_t *self, edict_t *inflictor, edict_t *attacker, int damage, const vec3_t point ) {
	if( self->r.svflags & SVF_NOCLIENT )
		return;   // already exploded, or not there yet
	self->takeDamage = DAMAGE_NO;

	vec3_t origin, half;
	VectorCopy( self->s.origin, origin );
	VectorScale( self->r.size, 0.5f, half );
	VectorAdd( self->r.absmin, half, self->s.origin );

	if( self->projectileMaxDamage )
		G_RadiusDamage( self, attacker, nullptr, nullptr, MOD_EXPLOSIVE );

	// The push of 150 leads away from the inflictor and is inherited by the debris. When the brush
	// is its own inflictor, as on use, the difference is zero and there is no push.
	if( inflictor ) {
		VectorSubtract( self->s.origin, inflictor->s.origin, self->velocity );
		VectorNormalize( self->velocity );
		VectorScale( self->velocity, 150, self->velocity );
	}

	vec3_t quarter;
	VectorScale( half, 0.5f, quarter );
	// The mass sets the number of chunks: a radius of 400 gives 300, hence 3 large and 12 small
	// ones. A radius of 0 gives 75, hence no large and 3 small ones.
	int mass = (int)( self->projectileSplashRadius * 0.75f );
	if( !mass )
		mass = 75;
	if( self->count > 0 && mass >= 100 ) {
		const int count = mass / 100 > 8 ? 8 : mass / 100;
		G_ThrowChunks( self, self->count, count, 1, self->s.origin, quarter );
	}
	if( self->viewHeight > 0 ) {
		int count = mass / 25;
		count = count < 1 ? 1 : ( count > 16 ? 16 : count );
		G_ThrowChunks( self, (int)self->viewHeight, count, 2, self->s.origin, quarter );
	}

	G_UseTargets( self, attacker );
	// The targets just fired may have freed this brush, so nothing below may touch it in that
	// case.
	if( !self->r.inuse )
		return;

	// The explosion event takes over the entity it is given, so a fresh one is used and the brush
	// remains available for the steps below.
	if( self->projectileMaxDamage ) {
		edict_t *explosion = G_Spawn();
		VectorCopy( self->s.origin, explosion->s.origin );
		explosion->projectileSplashRadius = self->projectileSplashRadius;
		explosion->projectileMinDamage = self->projectileMinDamage;
		explosion->projectileMaxDamage = self->projectileMaxDamage;
		explosion->projectileMinKnockback = self->projectileMinKnockback;
		explosion->projectileMaxKnockback = self->projectileMaxKnockback;
		explosion->projectileStun = self->projectileStun;
		BecomeExplosion1( explosion );
	}

	// A brush with no use function left is finished. One that still has it stays as a hidden
	// entity with its health refilled.
	if( !self->use ) {
		G_FreeEdict( self );
		return;
	}
	self->health = (float)self->maxHealth;
	self->r.solid = SOLID_NOT;
	self->r.svflags |= SVF_NOCLIENT;
	VectorCopy( origin, self->s.origin );
	VectorClear( self->velocity );
	GClip_LinkEntity( self );
}

static void func_explosive_think( edict_t *self ) {
	func_explosive_explode( self, self, self->enemy, (int)ceilf( self->health ), nullptr );
}

static void func_explosive_use( edict_t *self, edict_t *other, edict_t *activator ) {
	// Remembered because the delayed think has no arguments of its own and passes enemy on as the
	// attacker.
	self->enemy = other;
	if( self->delay ) {
		self->think = func_explosive_think;
		self->nextThink = G_LevelTimeAfter( self->delay );
		return;
	}
	func_explosive_explode( self, self, other, (int)ceilf( self->health ), nullptr );
}

static void func_explosive_spawn( edict_t *self, edict_t *other, edict_t *activator ) {
	self->r.solid = SOLID_YES;
	self->r.svflags &= ~SVF_NOCLIENT;
	// Clearing use also means that the brush will be freed, not hidden, when it explodes.
	self->use = nullptr;
	KillBox( self );
	GClip_LinkEntity( self );
}

void SP_func_explosive( edict_t *self ) {
	G_InitMover( self );
	G_SetExplosionSplash( self );
	if( self->spawnflags & 1 ) {
		self->r.svflags |= SVF_NOCLIENT;
		self->r.solid = SOLID_NOT;
		self->use = func_explosive_spawn;
	} else if( self->targetname ) {
		self->use = func_explosive_use;
	}
	// A brush that is set off by use gets no die function and no damage here; the others can be
	// shot and default to 100 health.
	if( self->use != func_explosive_use ) {
		if( !self->health )
			self->health = 100;
		self->die = func_explosive_explode;
		self->takeDamage = DAMAGE_YES;
	}
	// Taken after the default is applied, since the explosion refills health from it.
	self->maxHealth = (int)self->health;
	if( st.debris1 && st.debris1[0] )
		self->count = trap_ModelIndex( st.debris1 );
	// viewHeight serves as storage for the second debris model's index and is cast back to int
	// when the chunks are thrown.
	if( st.debris2 && st.debris2[0] )
		self->viewHeight = (float)trap_ModelIndex( st.debris2 );
	GClip_LinkEntity( self );
}

void SP_misc_teleporter_dest( edict_t *ent ) {
	GS_SnapInitialPosition( ent->s.origin, playerbox_stand_mins, playerbox_stand_maxs, ENTNUM( ent ), MASK_PLAYERSOLID );
}
