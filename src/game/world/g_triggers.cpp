// Trigger volumes and relays: multiple and once triggers, relays, counters, jump pads, hurt and
// kill volumes, gravity volumes and teleporters with their destinations.
#include "game/g_traps.h"

// Spawn functions here turn the map keys held in st into entity fields and pick touch, use and
// think callbacks, which do the work once the level runs. Push and hurt volumes filter a touch by
// team and then ask G_TriggerWait, in that order, because letting a touch through also starts the
// wait. Multiple, once and counter triggers fire through multi_trigger, which reads
// ent->activator, so callers set that first. Teleporters keep their own timer. Jump pads and
// client deaths finish in a later think rather than in the call that started them.
static int G_MatchFlagsNow( void ) {
	return gs.gameState.stats[GAMESTATE_STAT_FLAGS];
}

// A key outside the valid range, GS_MAX_TEAMS included, falls back to TEAM_SPECTATOR.
int G_TriggerTeamFromKey( void ) {
	return ( st.gameteam >= TEAM_SPECTATOR && st.gameteam < GS_MAX_TEAMS ) ? st.gameteam : TEAM_SPECTATOR;
}

// A trigger whose team is zero admits everyone; otherwise the teams must match exactly.
static bool G_TriggerRejectsTeam( const edict_t *self, const edict_t *other ) {
	return self->s.team && self->s.team != other->s.team;
}

// The server flags are assigned, not added, so anything set in svflags earlier is lost. Callers
// that need other flags must change them after this call, as SP_trigger_push does.
void InitTrigger( edict_t *ent ) {
	ent->r.solid = SOLID_TRIGGER;
	ent->moveType = MOVETYPE_NONE;
	GClip_SetBrushModel( ent, ent->model );
	ent->r.svflags = SVF_NOCLIENT;
}

// Returns true while the trigger must stay quiet. A false result also starts the next wait, so
// call it only after the checks that should not use the wait up.
bool G_TriggerWait( edict_t *ent, edict_t *activator ) {
	if( G_MatchFlagsNow() & MATCHFLAG_RACE ) {
		// each racer has a wait of his own; without one there is nobody to fire for
		if( !activator )
			return true;
		// The racer remembers one trigger only: touching another replaces the entry, and the first
		// can then fire again at once. A zero timeout means no wait is running.
		if( activator->triggerEntity == ent && activator->triggerTimeout && activator->triggerTimeout >= level.time )
			return true;
		activator->triggerEntity = ent;
		activator->triggerTimeout = (uint32_t)G_LevelTimeAfter( ent->wait );
		return false;
	}
	// The bound is inclusive: a stamp equal to level.time still blocks, so a second touch in the
	// same instant does not fire.
	if( ent->timeStamp >= level.time )
		return true;
	ent->timeStamp = (uint32_t)G_LevelTimeAfter( ent->wait );
	return false;
}

void multi_trigger( edict_t *ent ) {
	if( G_TriggerWait( ent, ent->activator ) )
		return;
	G_UseTargets( ent, ent->activator );
	// Using the targets may have freed this entity, hence the inuse test. With a wait of zero or
	// less it fires once: touch is cleared now and freeing is left to a think 1 ms later, so
	// callers still holding the entity don't lose it under them.
	if( ent->wait <= 0 && ent->r.inuse ) {
		ent->touch = nullptr;
		ent->nextThink = level.time + 1;
		ent->think = G_FreeEdict;
	}
}

static void Use_Multi( edict_t *ent, edict_t *other, edict_t *activator ) {
	if( !activator )
		return;
	ent->activator = activator;
	multi_trigger( ent );
}

// Spawnflag 2 makes the trigger deaf to touches, leaving only use to fire it.
static void Touch_Multi( edict_t *self, edict_t *other, plane_t *plane, int surfFlags ) {
	if( !other->r.client || ( self->spawnflags & 2 ) || G_TriggerRejectsTeam( self, other ) )
		return;
	self->activator = other;
	multi_trigger( self );
}

// The first use only arms the trigger and fires nothing. It swaps the use callback, so the next
// use goes to Use_Multi.
static void trigger_enable( edict_t *self, edict_t *other, edict_t *activator ) {
	self->r.solid = SOLID_TRIGGER;
	self->use = Use_Multi;
	GClip_LinkEntity( self );
}

// The sound of a spawn key, made pure.
static int G_PureSoundIndex( const char *path ) {
	G_PureSound( path );
	return trap_SoundIndex( path );
}

void SP_trigger_multiple( edict_t *ent ) {
	GClip_SetBrushModel( ent, ent->model );
	G_PureModel( ent->model );
	if( st.noise )
		ent->noiseIndex = G_PureSoundIndex( st.noise );
	ent->s.team = G_TriggerTeamFromKey();
	// Only an exact zero gets the default; a negative wait stays and makes multi_trigger free the
	// entity after firing.
	if( !ent->wait )
		ent->wait = 0.2f;
	ent->touch = Touch_Multi;
	ent->moveType = MOVETYPE_NONE;
	ent->r.svflags |= SVF_NOCLIENT;
	// Spawnflag 4 starts the trigger non-solid, waiting for trigger_enable.
	if( ent->spawnflags & 4 ) {
		ent->r.solid = SOLID_NOT;
		ent->use = trigger_enable;
	} else {
		ent->r.solid = SOLID_TRIGGER;
		ent->use = Use_Multi;
	}
	GClip_LinkEntity( ent );
}

void SP_trigger_once( edict_t *ent ) {
	// Must be set before the shared spawn code, which would turn a zero wait into 0.2.
	ent->wait = -1;
	SP_trigger_multiple( ent );
}

static void trigger_relay_use( edict_t *self, edict_t *other, edict_t *activator ) {
	G_UseTargets( self, activator );
}

void SP_trigger_relay( edict_t *self ) {
	self->use = trigger_relay_use;
}

// Counts uses down and fires on the one that reaches zero. With the default count of 2, the first
// use leaves 1 and prints "1 more to go...", and the second completes the sequence. Spawnflag 1
// mutes the messages, 2 the sounds. At zero, further uses are ignored.
static void trigger_counter_use( edict_t *self, edict_t *other, edict_t *activator ) {
	// the messages and sounds go to the activator: without one nothing counts
	if( !activator || self->count == 0 )
		return;
	self->count--;
	if( self->count ) {
		if( !( self->spawnflags & 1 ) )
			G_CenterPrintMsg( activator, "%i more to go...", self->count );
		if( !( self->spawnflags & 2 ) )
			G_Sound( activator, CHAN_AUTO, self->moveinfo.sound_start, 0.875f );
		return;
	}
	if( !( self->spawnflags & 1 ) )
		G_CenterPrintMsg( activator, "Sequence completed!" );
	if( !( self->spawnflags & 2 ) )
		G_Sound( activator, CHAN_AUTO, self->moveinfo.sound_end, 0.875f );
	self->activator = activator;
	multi_trigger( self );
}

void SP_trigger_counter( edict_t *self ) {
	self->wait = -1;
	if( !self->count )
		self->count = 2;
	G_AssignMoverSounds( self, nullptr, nullptr, nullptr );
	self->use = trigger_counter_use;
}

// Fires from its own spawn call with itself as activator, after raising any delay below 0.2 to
// that value.
void SP_trigger_always( edict_t *ent ) {
	if( ent->delay < 0.2f )
		ent->delay = 0.2f;
	G_UseTargets( ent, ent );
}

//
// Jump pads
//
void G_JumpPadSound( edict_t *ent ) {
	if( !ent->s.modelindex || !ent->moveinfo.sound_start )
		return;
	vec3_t org;
	// The middle of the bounds is added to the origin, as a brush model's bounds need not be
	// centred on it. Origin 0 with bounds 64 to 128 gives 96.
	for( int i = 0; i < 3; i++ )
		org[i] = ent->s.origin[i] + 0.5f * ( ent->r.mins[i] + ent->r.maxs[i] );
	G_PositionedSound( org, CHAN_AUTO, ent->moveinfo.sound_start, 0.875f );
}

static void trigger_push_touch( edict_t *self, edict_t *other, plane_t *plane, int surfFlags ) {
	if( G_TriggerRejectsTeam( self, other ) || G_TriggerWait( self, other ) )
		return;
	if( other->r.client ) {
		if( other->r.client->ps.pmove.pm_type != PM_NORMAL )
			return;
		GS_TouchPushTrigger( &other->r.client->ps, &self->s );
	} else {
		if( other->moveType != MOVETYPE_BOUNCEGRENADE )
			return;
		// Among entities that aren't clients only bouncing grenades are thrown, at 1.25 times the
		// pad's velocity, which replaces their own.
		VectorScale( self->s.origin2, 1.25f, other->velocity );
	}
	G_JumpPadSound( self );
	if( self->spawnflags & 1 ) {
		self->touch = nullptr;
		self->think = G_FreeEdict;
		self->nextThink = level.time + 1;
	}
}

// Stores the launch velocity in s.origin2, where the touch code reads it. Run as a think after
// spawning, so a target placed later in the map can be found.
static void trigger_push_setup( edict_t *self ) {
	if( !self->target ) {
		vec3_t movedir;
		G_SetMovedir( self->s.angles, movedir );
		// Without a target the pad pushes along its angles at ten times the speed key, so 10000
		// when the key is unset.
		VectorScale( movedir, ( self->speed ? self->speed : 1000 ) * 10, self->s.origin2 );
		return;
	}
	edict_t *target = G_PickTarget( self->target );
	if( !target ) {
		G_FreeEdict( self );
		return;
	}
	vec3_t origin, velocity;
	for( int i = 0; i < 3; i++ )
		origin[i] = 0.5f * ( self->r.absmin[i] + self->r.absmax[i] );
	const double height = target->s.origin[2] - origin[2];
	const double gravity = g_gravity->value;
	// a target below the pad or no gravity has no arc: such a pad flies the straight way up
	double time = gravity > 0 ? sqrt( fabs( height ) / ( 0.5 * gravity ) ) : 0;
	// A zero time would divide by zero below, so the pad is removed.
	if( time == 0 ) {
		G_FreeEdict( self );
		return;
	}
	VectorSubtract( target->s.origin, origin, velocity );
	velocity[2] = 0;
	// VectorNormalize returns the length from before normalizing, here the horizontal distance,
	// and leaves a unit direction in velocity.
	const float dist = VectorNormalize( velocity );
	VectorScale( velocity, (float)( dist / time ), velocity );
	velocity[2] = (float)( time * gravity );
	VectorCopy( velocity, self->s.origin2 );
}

void SP_trigger_push( edict_t *self ) {
	InitTrigger( self );
	// No noise key or "default" gives the stock sound. "silent" assigns none, and G_JumpPadSound
	// plays nothing for a zero index.
	if( !st.noise || !strcasecmp( st.noise, "default" ) )
		self->moveinfo.sound_start = trap_SoundIndex( "sounds/world/jumppad" );
	else if( strcasecmp( st.noise, "silent" ) )
		self->moveinfo.sound_start = G_PureSoundIndex( st.noise );
	self->s.team = G_TriggerTeamFromKey();
	if( !cm_mapHeader->string[0] )
		self->wait = 0;
	self->touch = trigger_push_touch;
	self->think = trigger_push_setup;
	self->nextThink = level.time + 1;
	// Undoes the flag InitTrigger set: the pad goes to clients together with origin2, its launch
	// velocity.
	self->r.svflags &= ~SVF_NOCLIENT;
	self->r.svflags |= SVF_TRANSMITORIGIN2;
	self->s.type = ET_PUSH_TRIGGER;
	GClip_LinkEntity( self );
	self->timeStamp = level.time;
	if( !self->wait )
		self->wait = 0.1f;
}

//
// Hurt and kill volumes
//
static void hurt_use( edict_t *self, edict_t *other, edict_t *activator ) {
	self->r.solid = self->r.solid == SOLID_NOT ? SOLID_TRIGGER : SOLID_NOT;
	GClip_LinkEntity( self );
}

// Always exceeds the current health: 100 gives 141.
static int G_KillDamage( const edict_t *ent ) {
	return (int)( ent->health + 40 + 1 );
}

// Deals the death that hurt_touch put off. The respawn stamp taken at the touch must still match,
// so a player who has respawned meanwhile, or another in the same slot, is spared. Damage is
// switched back on first because hurt_touch turned it off for the delay.
static void hurt_delayer_think( edict_t *self ) {
	edict_t *victim = ( self->s.ownerNum >= 0 && self->s.ownerNum < game.numentities ) ? &game.edicts[self->s.ownerNum] : nullptr;
	if( victim && victim->r.inuse && victim->r.client && victim->r.client->spawnState.respawnTimeStamp == self->deathTimeStamp ) {
		const int damage = G_KillDamage( victim );
		victim->takeDamage = DAMAGE_YES;
		G_Damage( victim, victim, game.edicts, vec3_origin, vec3_origin, victim->s.origin, damage, 0, 0,
			DAMAGE_NO_PROTECTION, MOD_TRIGGER_HURT );
	}
	G_FreeEdict( self );
}

static void hurt_touch( edict_t *self, edict_t *other, plane_t *plane, int surfFlags ) {
	// a volume switched off still lies in the world's trigger lists until it is relinked
	if( self->r.solid == SOLID_NOT )
		return;
	if( !other->takeDamage )
		return;
	if( ( !other->r.client || other->s.team != TEAM_SPECTATOR ) && G_RoundedHealth( other->health ) <= 0 )
		return;
	if( G_TriggerRejectsTeam( self, other ) || G_TriggerWait( self, other ) )
		return;

	// Spawnflags 32 and 64 both mean a kill, whatever dmg says.
	const bool kill = ( self->spawnflags & ( 32 | 64 ) ) != 0;
	const int damage = kill ? G_KillDamage( other ) : self->dmg;
	const int dflags = ( self->spawnflags & 8 ) ? DAMAGE_NO_PROTECTION : 0;

	if( kill ) {
		int64_t delay = 0;
		if( other->r.client ) {
			delay = game.snapFrameTime + 1;
			// Takes control from the player until 25 ms past the planned death.
			other->r.client->ps.pmove.stats[PM_STAT_NOUSERCONTROL] = (int16_t)( delay + 25 );
			edict_t *delayer = G_Spawn();
			delayer->classname = "hurt_delayer";
			delayer->s.ownerNum = ENTNUM( other );
			delayer->think = hurt_delayer_think;
			delayer->nextThink = level.time + delay;
			delayer->deathTimeStamp = other->r.client->spawnState.respawnTimeStamp;
			// Keeps the takeDamage test above from admitting this player again, so one fall starts
			// a single delayer.
			other->takeDamage = DAMAGE_NO;
		}
		if( self->noiseIndex ) {
			G_Sound( other, CHAN_FIXED, self->noiseIndex, 0.875f );
			other->painDebounceTime = level.time + delay + 25;
		}
		// The delayer deals a client's death; other entities go on to the damage call below at
		// once.
		if( other->r.client )
			return;
	} else if( !( self->spawnflags & 4 ) && self->noiseIndex && ( (int64_t)( level.time * 0.001 ) & 1 ) ) {
		// Played only in odd seconds of level time: at 1500 ms it sounds, at 2500 ms it doesn't.
		G_Sound( other, CHAN_FIXED, self->noiseIndex, 0.875f );
	}

	G_Damage( other, self, game.edicts, vec3_origin, vec3_origin, other->s.origin, damage, damage, 0, dflags,
		MOD_TRIGGER_HURT );
}

void SP_trigger_hurt( edict_t *self ) {
	InitTrigger( self );
	// Damage above 300 becomes a kill: 300 stays plain damage, 301 does not. This comes before the
	// sound choice so that such volumes also get the death sound.
	if( self->dmg > 300 )
		self->spawnflags |= 32;
	if( self->spawnflags & 4 )
		self->noiseIndex = 0;
	else if( st.noise )
		self->noiseIndex = G_PureSoundIndex( st.noise );
	else if( self->spawnflags & ( 32 | 64 ) )
		self->noiseIndex = trap_SoundIndex( "*falldeath" );
	else
		self->noiseIndex = 0;
	self->s.team = G_TriggerTeamFromKey();
	self->touch = hurt_touch;
	if( !self->dmg )
		self->dmg = 5;
	if( ( self->spawnflags & 16 ) || !self->wait )
		self->wait = 0.1f;
	self->r.solid = ( self->spawnflags & 1 ) ? SOLID_NOT : SOLID_TRIGGER;
	if( self->spawnflags & 2 )
		self->use = hurt_use;
}

//
// Gravity volumes
//
static void trigger_gravity_touch( edict_t *self, edict_t *other, plane_t *plane, int surfFlags ) {
	// No wait applies: each admitted touch writes the value again, and this trigger never puts the
	// old one back.
	if( G_TriggerRejectsTeam( self, other ) )
		return;
	other->gravity = self->gravity;
}

void SP_trigger_gravity( edict_t *self ) {
	// The key is tested as text, so an explicit "0" is accepted as zero gravity.
	if( !st.gravity ) {
		G_DevPrintf( "trigger_gravity without gravity set at %s\n", vtos( self->s.origin ) );
		G_FreeEdict( self );
		return;
	}
	self->s.team = G_TriggerTeamFromKey();
	InitTrigger( self );
	self->gravity = (float)atof( st.gravity );
	self->touch = trigger_gravity_touch;
}

//
// Teleporters
//
static int16_t G_Angle2Short( float angle ) {
	// Maps a full turn to 65536 steps and wraps: 90 gives 16384, while 270 gives 49152, stored as
	// -16384.
	return (int16_t)( (int)( angle * 65536 / 360 ) & 65535 );
}

static void old_teleporter_touch( edict_t *self, edict_t *other, plane_t *plane, int surfFlags ) {
	if( !other->r.client || G_TriggerRejectsTeam( self, other ) )
		return;
	game_client_t *client = other->r.client;
	const int pmType = client->ps.pmove.pm_type;
	if( pmType > PM_SPECTATOR )
		return;
	// Spawnflag 1 reserves the teleporter for spectators.
	if( ( self->spawnflags & 1 ) && pmType != PM_SPECTATOR )
		return;
	if( gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE] == MATCH_STATE_COUNTDOWN )
		return;
	if( self->timeStamp > level.time )
		return;
	// One timer serves all players, in race too. It starts before the destination lookup, so a
	// missing destination is also reported no more than once per wait.
	self->timeStamp = G_LevelTimeAfter( self->wait );

	edict_t *dest = G_Find( nullptr, &edict_t::targetname, self->target );
	if( !dest ) {
		G_DevPrintf( "Couldn't find destination.\n" );
		return;
	}

	if( self->noiseIndex ) {
		vec3_t org;
		VectorCopy( self->s.origin, org );
		if( self->s.modelindex ) {
			for( int i = 0; i < 3; i++ )
				org[i] += 0.5f * ( self->r.mins[i] + self->r.maxs[i] );
		}
		G_PositionedSound( org, CHAN_AUTO, self->noiseIndex, 0.875f );
	}

	// Called before the move for the departure; the call at the end marks the arrival.
	G_TeleportEffect( other, false );

	const vec_t *vel = client->ps.pmove.velocity;
	const float l2 = vel[0] * vel[0] + vel[1] * vel[1];
	// Multiplying by the inverse root gives the root: (300, 400) has l2 = 250000 and speed 500.
	// Vertical speed is left out, and zero is kept away from Q_RSqrt.
	const float speed = l2 > 0 ? l2 * Q_RSqrt( l2 ) : 0;
	mat3_t axis;
	AnglesToAxis( dest->s.angles, axis );
	// Horizontal speed is kept but turned to the destination's forward direction.
	VectorScale( &axis[0], speed, client->ps.pmove.velocity );

	VectorCopy( dest->s.angles, client->ps.viewangles );
	VectorCopy( dest->s.origin, client->ps.pmove.origin );
	// The client goes on sending its own angles, so the difference is stored; added to them it
	// yields the destination's view.
	for( int i = 0; i < 3; i++ )
		client->ps.pmove.delta_angles[i] = (int16_t)( G_Angle2Short( client->ps.viewangles[i] ) - client->connState.ucmd.angles[i] );
	client->ps.pmove.pm_flags |= PMF_TIME_TELEPORT;
	client->ps.pmove.pm_time = 1;

	other->s.teleported = 1;
	VectorCopy( client->ps.viewangles, other->s.angles );
	// Current, secondary and old origins all take the destination, so no later step sees a move
	// across the map.
	VectorCopy( dest->s.origin, other->s.origin );
	VectorCopy( dest->s.origin, other->s.origin2 );
	VectorCopy( dest->s.origin, other->oldState.origin );
	VectorCopy( client->ps.pmove.velocity, other->velocity );

	// The player leaves the index before KillBox clears the destination and is linked again at the
	// new origin.
	GClip_UnlinkEntity( other );
	KillBox( other );
	GClip_LinkEntity( other );
	G_TeleportEffect( other, true );
}

void SP_trigger_teleport( edict_t *ent ) {
	if( !ent->target ) {
		G_DevPrintf( "teleporter without a target.\n" );
		G_FreeEdict( ent );
		return;
	}
	if( st.noise )
		ent->noiseIndex = G_PureSoundIndex( st.noise );
	ent->s.team = G_TriggerTeamFromKey();
	InitTrigger( ent );
	ent->touch = old_teleporter_touch;
}

void SP_info_teleport_destination( edict_t *ent ) {
	// Raised before snapping, which fits a standing player's box at the spot.
	ent->s.origin[2] += 16;
	GS_SnapInitialPosition( ent->s.origin, playerbox_stand_mins, playerbox_stand_maxs, ENTNUM( ent ), MASK_PLAYERSOLID );
}
