// Point entities that act when fired: event and sound makers, explosions, spawners, cross-level
// flags, lasers, light ramps, number displays, locations, prints and item gives.
#include "game/g_traps.h"

static void Use_Target_Tent( edict_t *ent, edict_t *other, edict_t *activator ) {
	// the event number comes from the map's style key: only the numbers an event byte carries
	if( ent->style <= 0 || ent->style > 255 ) {
		G_DevPrintf( "target_temp_entity at %s: no event %i\n", vtos( ent->s.origin ), ent->style );
		return;
	}
	G_SpawnEvent( ent->style, 0, ent->s.origin );
}

void SP_target_temp_entity( edict_t *ent ) {
	ent->use = Use_Target_Tent;
}

//
// Speakers
//
static void Use_Target_Speaker( edict_t *ent, edict_t *other, edict_t *activator ) {
	// Sound and SVF_NOCLIENT are flipped together, so the entity is sent to clients only while it
	// sounds. Bit 1 starts the loop switched on in SP_target_speaker.
	if( ent->spawnflags & 3 ) {
		// a looping sound is switched off and on
		ent->s.sound = ent->s.sound ? 0 : ent->noiseIndex;
		ent->r.svflags ^= SVF_NOCLIENT;
		return;
	}
	if( ( ent->spawnflags & ( 8 | 16 ) ) && !activator )
		return;   // the sound comes from the activator: nobody to play it on
	if( ent->spawnflags & 8 )
		G_Sound( activator, CHAN_VOICE, ent->noiseIndex, ent->attenuation );
	else if( ent->spawnflags & 16 )
		G_LocalSound( activator, CHAN_AUTO, ent->noiseIndex );
	else if( ent->spawnflags & 4 )
		G_GlobalSound( CHAN_AUTO, ent->noiseIndex );
	else
		G_PositionedSound( ent->s.origin, CHAN_VOICE, ent->noiseIndex, ent->attenuation );
}

void SP_target_speaker( edict_t *ent ) {
	if( !st.noise ) {
		G_DevPrintf( "target_speaker with no noise set at %s\n", vtos( ent->s.origin ) );
		return;
	}
	char buffer[64];
	Q_strncpyz( buffer, st.noise, sizeof( buffer ) );
	ent->noiseIndex = trap_SoundIndex( buffer );
	G_PureSound( buffer );

	// An unset attenuation of 0 becomes 0.875, so a map asks for no falloff with -1. This must run
	// before the next test, which marks a speaker as broadcast only if its final attenuation is 0.
	if( ent->attenuation == -1 || ( ent->spawnflags & 4 ) )
		ent->attenuation = 0;
	else if( !ent->attenuation )
		ent->attenuation = 0.875f;
	if( !ent->attenuation )
		ent->r.svflags |= SVF_BROADCAST;
	if( ent->spawnflags & 16 )
		ent->r.svflags |= SVF_ONLYOWNER;
	if( ent->spawnflags & 1 ) {
		ent->s.sound = ent->noiseIndex;
		ent->r.svflags &= ~SVF_NOCLIENT;
	}
	ent->use = Use_Target_Speaker;
	GClip_LinkEntity( ent );
}

//
// Explosions
//
void G_SetExplosionSplash( edict_t *ent ) {
	ent->projectileMaxDamage = (float)( ent->dmg > 1 ? ent->dmg : 1 );
	ent->projectileMinDamage = (float)( ent->dmg < 1 ? ent->dmg : 1 );
	ent->projectileMaxKnockback = ent->projectileMaxDamage;
	ent->projectileMinKnockback = ent->projectileMinDamage;
	ent->projectileStun = (int)( ent->projectileMaxDamage * 100 );
	ent->projectileSplashRadius = st.radius ? (int)st.radius : ent->dmg + 100;
}

static void target_explosion_explode( edict_t *self ) {
	G_RadiusDamage( self, self->activator, nullptr, nullptr, MOD_EXPLOSIVE );
	const int radius = self->projectileSplashRadius;
	// From radius 2048 on, eighths no longer fit in a byte, so the second event type carries the
	// radius in units of 16.
	if( radius / 8 > 255 )
		G_SpawnEvent( EV_EXPLOSION2, G_ExplosionParm( radius, 16 ), self->s.origin );
	else
		G_SpawnEvent( EV_EXPLOSION1, G_ExplosionParm( radius, 8 ), self->s.origin );

	const float save = self->delay;
	// The delay has already passed before the blast, so it is cleared while the targets fire, or
	// they would wait a second time. It is put back for the next use.
	self->delay = 0;
	G_UseTargets( self, self->activator );
	self->delay = save;
}

static void use_target_explosion( edict_t *self, edict_t *other, edict_t *activator ) {
	self->activator = activator;
	if( !self->delay ) {
		target_explosion_explode( self );
		return;
	}
	// Using the entity again before the blast replaces the activator and restarts the wait.
	self->think = target_explosion_explode;
	self->nextThink = G_LevelTimeAfter( self->delay );
}

void SP_target_explosion( edict_t *self ) {
	self->use = use_target_explosion;
	self->r.svflags = SVF_NOCLIENT;
	G_SetExplosionSplash( self );
}

//
// Level change and spawners
//
static void use_target_changelevel( edict_t *self, edict_t *other, edict_t *activator ) {
}

void SP_target_changelevel( edict_t *ent ) {
	if( !ent->map ) {
		G_DevPrintf( "target_changelevel with no map at %s\n", vtos( ent->s.origin ) );
		G_FreeEdict( ent );
		return;
	}
	ent->use = use_target_changelevel;
}

static void use_target_spawner( edict_t *self, edict_t *other, edict_t *activator ) {
	edict_t *ent = G_Spawn();
	// The target key holds the classname of the thing to create, not the name of an existing
	// entity.
	ent->classname = self->target;
	VectorCopy( self->s.origin, ent->s.origin );
	VectorCopy( self->s.angles, ent->s.angles );
	G_CallSpawn( ent );
	// The spawn function may have freed the entity, for instance over bad keys, so nothing below
	// may touch it then.
	if( !ent->r.inuse )
		return;
	// The new entity is unlinked while KillBox clears the space, so that it is not found there
	// itself, and is linked again afterwards.
	GClip_UnlinkEntity( ent );
	KillBox( ent );
	GClip_LinkEntity( ent );
	if( self->speed )
		VectorCopy( self->moveinfo.movedir, ent->velocity );
}

void SP_target_spawner( edict_t *self ) {
	self->use = use_target_spawner;
	self->r.svflags = SVF_NOCLIENT;
	if( self->speed ) {
		G_SetMovedir( self->s.angles, self->moveinfo.movedir );
		// The direction is stored already multiplied by speed, so each use only copies it as the
		// velocity.
		VectorScale( self->moveinfo.movedir, self->speed, self->moveinfo.movedir );
	}
}

//
// Cross-level flags
//
static void trigger_crosslevel_trigger_use( edict_t *self, edict_t *other, edict_t *activator ) {
	game.crossLevelFlags |= self->spawnflags;
	G_FreeEdict( self );
}

void SP_target_crosslevel_trigger( edict_t *self ) {
	self->r.svflags = SVF_NOCLIENT;
	self->use = trigger_crosslevel_trigger_use;
}

// Fires when all of its spawnflags bits are set among the low 8 game flags. With spawnflags 5,
// game flags 7 match, while 4 do not. The think is not scheduled again, so the test is made once,
// after the delay.
static void target_crosslevel_target_think( edict_t *self ) {
	if( self->spawnflags == ( game.crossLevelFlags & 0xff & self->spawnflags ) ) {
		G_UseTargets( self, self );
		G_FreeEdict( self );
	}
}

void SP_target_crosslevel_target( edict_t *self ) {
	if( !self->delay )
		self->delay = 1;
	self->r.svflags = SVF_NOCLIENT;
	self->think = target_crosslevel_target_think;
	self->nextThink = G_LevelTimeAfter( self->delay );
}

//
// Lasers
//
constexpr int LASER_ON = 1;
// The top bit of spawnflags is run-time state kept beside the map's own bits: it asks for one
// spark event at the next solid hit. The cast is needed because the literal is unsigned.
constexpr int LASER_SPARKS_DUE = (int)0x80000000;

// Runs each frame while the beam is on: ends it when its time is up, follows the target, damages
// what it crosses and updates the visible end point.
static void target_laser_think( edict_t *self ) {
	// A delay of 0 means no time limit. Otherwise wait holds the end time in seconds: a delay of 2
	// switched on at 5000 ms gives 7, and the laser is freed after 7000 ms, once its owner has
	// been used.
	if( self->delay && (float)level.time > self->wait * 1000 ) {
		if( self->r.owner && self->r.owner->use )
			G_CallUse( self->r.owner, self, self->activator );
		G_FreeEdict( self );
		return;
	}
	// Read before the aim is updated: sparks already due at the start of the frame count 8, those
	// caused by the beam moving in this frame count 4.
	const int sparks = ( self->spawnflags & LASER_SPARKS_DUE ) ? 8 : 4;

	if( self->enemy ) {
		vec3_t last, point;
		VectorCopy( self->moveinfo.movedir, last );
		// Aims at the middle of the target's bounds, as the origin of a brush model can lie far
		// from its visible place.
		VectorMA( self->enemy->r.absmin, 0.5f, self->enemy->r.size, point );
		VectorSubtract( point, self->s.origin, self->moveinfo.movedir );
		VectorNormalize( self->moveinfo.movedir );
		if( !VectorCompare( self->moveinfo.movedir, last ) )
			self->spawnflags |= LASER_SPARKS_DUE;
	}

	vec3_t start, end;
	VectorCopy( self->s.origin, start );
	VectorMA( start, 2048, self->moveinfo.movedir, end );
	edict_t *ignore = self;
	trace_t tr;
	// Each pass goes on from the last hit toward the same end, ignoring the player just hit. The
	// loop stops at the first thing that is not a client, or when nothing is hit.
	for( ;; ) {
		G_Trace( &tr, start, nullptr, nullptr, end, ignore, MASK_SHOT );
		if( tr.fraction == 1 || tr.ent < 0 )
			break;
		edict_t *hit = &game.edicts[tr.ent];
		if( hit->takeDamage ) {
			// Team mates of a player who switched the laser on are spared in team games, though
			// the beam still passes through them.
			const bool teamMates = ( gs.gameState.stats[GAMESTATE_STAT_FLAGS] & MATCHFLAG_TEAM_BASED ) && hit->r.client &&
				self->activator && self->activator->r.client && hit->s.team == self->activator->s.team;
			if( !teamMates )
				G_Damage( hit, self, self->activator, self->moveinfo.movedir, self->moveinfo.movedir, tr.endpos, self->dmg,
					1, 0, 0, self->count );
		}
		if( !hit->r.client ) {
			if( self->spawnflags & LASER_SPARKS_DUE ) {
				// Clearing the bit keeps a steady beam from sending a new spark event every frame.
				self->spawnflags &= ~LASER_SPARKS_DUE;
				edict_t *event = G_SpawnEvent( EV_LASER_SPARKS, DirToByte( tr.plane.normal ), tr.endpos );
				event->s.solid = sparks;
				event->s.colorRGBA = self->s.colorRGBA;
			}
			break;
		}
		// players let the beam pass
		ignore = hit;
		VectorCopy( tr.endpos, start );
	}
	// The last trace gives the drawn end of the beam. The bounds must be rebuilt from it before
	// linking, so that the entity covers its whole length.
	VectorCopy( tr.endpos, self->s.origin2 );
	G_SetBoundsForSpanEntity( self, 8 );
	GClip_LinkEntity( self );
	self->nextThink = level.time + 1;
}

// Switches the beam on and runs the first think at once. Without an activator the laser stands in
// for it, so damage has a source.
static void target_laser_on( edict_t *self ) {
	if( !self->activator )
		self->activator = self;
	self->spawnflags |= LASER_ON | LASER_SPARKS_DUE;
	self->r.svflags &= ~SVF_NOCLIENT;
	self->wait = self->delay + level.time * 0.001f;
	target_laser_think( self );
}

static void target_laser_off( edict_t *self ) {
	self->spawnflags &= ~LASER_ON;
	self->r.svflags |= SVF_NOCLIENT;
	// A nextThink of 0 stops the per-frame think, and with it the damage.
	self->nextThink = 0;
}

static void target_laser_use( edict_t *self, edict_t *other, edict_t *activator ) {
	self->activator = activator;
	if( self->spawnflags & LASER_ON )
		target_laser_off( self );
	else
		target_laser_on( self );
}

static void target_laser_start( edict_t *self ) {
	self->moveType = MOVETYPE_NONE;
	self->r.solid = SOLID_NOT;
	self->s.type = ET_BEAM;
	self->s.modelindex = 1;
	self->r.svflags = SVF_TRANSMITORIGIN2;
	self->s.frame = ( self->spawnflags & 64 ) ? 16 : 4;
	// The first matching bit decides, so with both 2 and 4 set the colour of 2 is used. Without
	// any of these bits the colour stays as it was.
	if( self->spawnflags & 2 )
		self->s.colorRGBA = 0x4C0000DC;
	else if( self->spawnflags & 4 )
		self->s.colorRGBA = 0x4C00DC00;
	else if( self->spawnflags & 8 )
		self->s.colorRGBA = 0x4CDC0000;
	else if( self->spawnflags & 16 )
		self->s.colorRGBA = 0x4C00DCDC;
	else if( self->spawnflags & 32 )
		self->s.colorRGBA = 0x4C00FFFF;

	if( !self->enemy ) {
		// A laser with a target follows that entity and gets its direction in the think; one
		// without a target keeps the fixed direction of its angles.
		if( self->target ) {
			edict_t *ent = G_Find( nullptr, &edict_t::targetname, self->target );
			if( !ent && developer->integer )
				G_Printf( "%s at %s: %s is a bad target\n", self->classname, vtos( self->s.origin ), self->target );
			self->enemy = ent;
		} else {
			G_SetMovedir( self->s.angles, self->moveinfo.movedir );
		}
	}
	self->use = target_laser_use;
	self->think = target_laser_think;
	if( !self->dmg )
		self->dmg = 1;
	if( self->spawnflags & LASER_ON )
		target_laser_on( self );
	else
		target_laser_off( self );
}

void SP_target_laser( edict_t *self ) {
	self->think = target_laser_start;
	// The setup waits one second so that a target spawned later in the map can be found by name.
	self->nextThink = level.time + 1000;
	// For lasers, count carries the means of death that the think passes to G_Damage.
	self->count = MOD_TARGET_LASER;
}

//
// Light ramps
//
static void target_lightramp_think( edict_t *self ) {
	const unsigned int snap = game.snapFrameTime ? game.snapFrameTime : 1;
	const unsigned int frames = (unsigned int)( level.time - self->timeStamp ) / snap;
	// a ramp of no time shows its end letter at once
	const float letter = self->speed > 0 ? self->moveinfo.movedir[0] + frames * self->moveinfo.movedir[2] : self->moveinfo.movedir[1];
	// snapshots longer than frames would step past the end letter
	const float lo = fminf( self->moveinfo.movedir[0], self->moveinfo.movedir[1] );
	const float hi = fmaxf( self->moveinfo.movedir[0], self->moveinfo.movedir[1] );
	char style[2] = { (char)(int)( 'a' + fminf( fmaxf( letter, lo ), hi ) ), 0 };
	if( self->enemy )
		G_SetLightStyle( self->enemy->style, style );

	if( level.time - self->timeStamp < self->speed * 1000 ) {
		self->nextThink = level.time + 1;
		return;
	}
	// A toggling ramp swaps its ends and reverses the step once finished, so the next use runs
	// back: "az" becomes "za".
	if( self->spawnflags & 1 ) {
		const float temp = (float)(int)self->moveinfo.movedir[0];
		self->moveinfo.movedir[0] = self->moveinfo.movedir[1];
		self->moveinfo.movedir[1] = temp;
		self->moveinfo.movedir[2] *= -1;
	}
}

// The light is looked up on the first use, when all map entities exist, and is kept in enemy. If
// several lights share the name, the last one found is used; if there is none, the ramp frees
// itself.
static void target_lightramp_use( edict_t *self, edict_t *other, edict_t *activator ) {
	if( !self->enemy ) {
		edict_t *e = nullptr;
		while( ( e = G_Find( e, &edict_t::targetname, self->target ) ) != nullptr ) {
			if( !e->classname || strcmp( e->classname, "light" ) ) {
				if( developer->integer ) {
					G_Printf( "%s at %s ", self->classname, vtos( self->s.origin ) );
					G_Printf( "target %s (%s at %s) is not a light\n", self->target, e->classname, vtos( e->s.origin ) );
				}
			} else {
				self->enemy = e;
			}
		}
		if( !self->enemy ) {
			G_DevPrintf( "%s target %s not found at %s\n", self->classname, self->target, vtos( self->s.origin ) );
			G_FreeEdict( self );
			return;
		}
	}
	self->timeStamp = level.time;
	target_lightramp_think( self );
}

// Accepts exactly two different lowercase letters. The null and length tests come first, which
// makes reading both letters valid.
static bool G_ValidRamp( const char *ramp ) {
	return ramp && strlen( ramp ) == 2 && ramp[0] >= 'a' && ramp[0] <= 'z' && ramp[1] >= 'a' && ramp[1] <= 'z' &&
		ramp[0] != ramp[1];
}

void SP_target_lightramp( edict_t *self ) {
	if( !G_ValidRamp( self->message ) ) {
		G_DevPrintf( "target_lightramp has bad ramp (%s) at %s\n", self->message ? self->message : "", vtos( self->s.origin ) );
		G_FreeEdict( self );
		return;
	}
	if( !self->target ) {
		G_DevPrintf( "%s with no target at %s\n", self->classname, vtos( self->s.origin ) );
		G_FreeEdict( self );
		return;
	}
	self->r.svflags |= SVF_NOCLIENT;
	self->use = target_lightramp_use;
	self->think = target_lightramp_think;
	self->moveinfo.movedir[0] = (float)( self->message[0] - 'a' );
	self->moveinfo.movedir[1] = (float)( self->message[1] - 'a' );
	// letters per frame over speed seconds; a ramp of no time jumps to its end at once
	const float frames = self->speed * 1000.0f / (float)( game.frametime ? game.frametime : 1 );
	const float change = self->moveinfo.movedir[1] - self->moveinfo.movedir[0];
	self->moveinfo.movedir[2] = frames > 0 ? change / frames : change;
}

//
// Number displays
//
static void target_string_use( edict_t *self, edict_t *other, edict_t *activator ) {
	const size_t l = strlen( self->message );
	for( edict_t *e = self->teammaster; e; e = e->teamchain ) {
		if( !e->count )
			continue;
		// a negative count is out of range as much as one past the end
		const long n = (long)e->count - 1;
		if( n < 0 || (size_t)n >= l ) {
			e->s.frame = 12;
			continue;
		}
		const char c = self->message[n];
		if( c >= '0' && c <= '9' )
			e->s.frame = c - '0';
		else if( c == '-' )
			e->s.frame = 10;
		else if( c == ':' )
			e->s.frame = 11;
		else
			e->s.frame = 12;
	}
}

void SP_target_string( edict_t *self ) {
	// The use function calls strlen on the message, so it must not stay null.
	if( !self->message )
		self->message = "";
	self->use = target_string_use;
}

void SP_target_position( edict_t *self ) {
	self->r.svflags |= SVF_NOCLIENT;
}

void SP_target_location( edict_t *self ) {
	self->r.svflags |= SVF_NOCLIENT;
	const char *message = self->message ? self->message : "";
	char name[MAX_CONFIGSTRING_CHARS];
	// Only 1 to 9 fit the single digit of a colour prefix: count 3 puts "^3" before the name. This
	// uses the count as the map gave it, so it must come before the clamp to 0..7 below.
	if( self->count > 0 && self->count < 10 )
		Q_snprintfz( name, sizeof( name ), "%c%c%s", '^', '0' + self->count, message );
	else
		Q_strncpyz( name, message, sizeof( name ) );
	// The number of the registered name is kept in style.
	self->style = G_RegisterMapLocationName( name );
	if( self->count < 0 )
		self->count = 0;
	else if( self->count > 7 )
		self->count = 7;
}

//
// Prints and gives
//
static void SP_target_print_use( edict_t *self, edict_t *other, edict_t *activator ) {
	if( activator && activator->r.client && ( self->spawnflags & 4 ) ) {
		// The map's text goes through "%s", so percent signs in it are printed as they are.
		G_CenterPrintMsg( activator, "%s", self->message );
		return;
	}
	const bool byTeam = activator && activator->r.client && ( self->spawnflags & 3 );
	for( int i = 1; i <= gs.maxclients; i++ ) {
		edict_t *player = &game.edicts[i];
		if( !player->r.inuse )
			continue;
		if( byTeam ) {
			if( !player->s.team )
				continue;
			const bool mate = player->s.team == activator->s.team;
			if( !( ( mate && ( self->spawnflags & 1 ) ) || ( !mate && ( self->spawnflags & 2 ) ) ) )
				continue;
		}
		G_CenterPrintMsg( player, "%s", self->message );
	}
}

void SP_target_print( edict_t *self ) {
	if( !self->message ) {
		G_FreeEdict( self );
		return;
	}
	self->use = SP_target_print_use;
}

// Gives the activator each pickable item whose targetname matches, by running the item's normal
// touch function, and plays the pickup sounds at the end.
static void target_give_use( edict_t *self, edict_t *other, edict_t *activator ) {
	if( !activator )
		return;   // nobody to give to
	game_client_t *client = activator->r.client;
	const itemdef_t *sounds[8];
	int numSounds = 0;
	edict_t *t = nullptr;
	while( ( t = G_Find( t, &edict_t::targetname, self->target ) ) != nullptr ) {
		if( !t->item || !G_ItemIsPickable( t->item ) )
			continue;
		const int before = client ? client->ps.stats[STAT_PICKUP_ITEM] : 0;
		const float attenuation = t->attenuation;
		t->attenuation = 0;
		Touch_Item( t, activator, nullptr, 0 );
		// The touch may have freed the item. If it still exists, its scheduled think is dropped
		// and it is unlinked, so it stays out of the world but can be found again at the next use.
		if( t->r.inuse ) {
			t->nextThink = 0;
			t->think = nullptr;
			t->attenuation = attenuation;
			GClip_UnlinkEntity( t );
		}
		if( !client || before == t->item->tag || client->ps.stats[STAT_PICKUP_ITEM] != t->item->tag )
			continue;
		const char *sound = t->item->pickupSound;
		if( !sound || numSounds >= 8 )
			continue;
		// Items that share a pickup sound are listed once, so two of them do not play it twice.
		// The list holds 8 entries, and further sounds are skipped while their items are still
		// given.
		bool listed = false;
		for( int i = 0; i < numSounds; i++ )
			listed = listed || !strcasecmp( sounds[i]->pickupSound, sound );
		if( !listed )
			sounds[numSounds++] = t->item;
	}
	for( int i = 0; i < numSounds; i++ )
		Touch_ItemSound( activator, sounds[i] );
}

void SP_target_give( edict_t *self ) {
	self->r.svflags |= SVF_NOCLIENT;
	self->use = target_give_use;
}
