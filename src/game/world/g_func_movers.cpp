// Trains along path corners and the elevators that send them, rotating, bobbing and pendulum
// movers, conveyors and kill boxes.
#include "game/g_traps.h"

//
// Trains
//
static void train_next( edict_t *self );

// The train's mins corner, not its origin, is put on the path corner: with mins (-32, -32, 0) and
// a corner at (100, 0, 0) the origin becomes (132, 32, 0). train_next and train_resume use the
// same subtraction for their end points, so the three must stay alike.
static void G_TrainPlaceAt( edict_t *self, const edict_t *corner ) {
	VectorSubtract( corner->s.origin, self->r.mins, self->s.origin );
}

// Handed to Move_Calc as the function for the end of a move. It fires the corner's pathtarget,
// then obeys the wait that train_next copied from the corner: positive pauses, zero goes straight
// on, negative halts the train.
static void train_wait( edict_t *self ) {
	edict_t *corner = self->targetEnt;
	if( corner && corner->pathtarget ) {
		// G_UseTargets gets the corner with pathtarget in its target field. The real target has to
		// go back afterwards, because train_next reads it to find the following corner.
		const char *savetarget = corner->target;
		corner->target = corner->pathtarget;
		G_UseTargets( corner, self->activator );
		corner->target = savetarget;
		if( !self->r.inuse )
			return;   // the path target removed the train
	}

	if( self->moveinfo.wait ) {
		if( self->moveinfo.wait > 0 ) {
			self->nextThink = G_LevelTimeAfter( self->moveinfo.wait );
			self->think = train_next;
		} else if( self->spawnflags & 2 ) {
			// The next corner is chosen first, so that targetEnt already points at it, and the
			// lines below cancel the move this starts. With flag 1 cleared, the next train_use
			// resumes towards that corner.
			train_next( self );
			self->spawnflags &= ~1;
			VectorClear( self->velocity );
			self->nextThink = 0;
		}
		G_MoverStopSound( self, EV_TRAIN_STOP );
	} else {
		train_next( self );
	}
}

// Sends the train to the corner named by target and steps target on to the name that corner gives,
// so the field runs one corner ahead of targetEnt. A missing or unknown target returns without
// starting a move.
static void train_next( edict_t *self ) {
	bool first = true;
	for( ;; ) {
		if( !self->target )
			return;
		edict_t *ent = G_PickTarget( self->target );
		if( !ent ) {
			G_DevPrintf( "train_next: bad target %s\n", self->target );
			return;
		}
		self->target = ent->target;

		if( ent->spawnflags & 1 ) {
			// Two teleport corners in a row end the search; without this, a ring made up of such
			// corners would keep the loop going forever.
			if( !first ) {
				G_DevPrintf( "connected teleport path_corners, see %s at %s\n", ent->classname, vtos( ent->s.origin ) );
				return;
			}
			first = false;
			G_TrainPlaceAt( self, ent );
			VectorCopy( self->s.origin, self->oldState.origin );
			GClip_LinkEntity( self );
			self->s.teleported = 1;
			continue;
		}

		self->moveinfo.wait = ent->wait;
		self->targetEnt = ent;
		G_MoverStartSound( self, EV_TRAIN_START, true );
		self->moveinfo.state = STATE_TOP;
		VectorCopy( self->s.origin, self->moveinfo.start_origin );
		VectorSubtract( ent->s.origin, self->r.mins, self->moveinfo.end_origin );
		Move_Calc( self, self->moveinfo.end_origin, train_wait );
		self->spawnflags |= 1;
		return;
	}
}

// Restarts the move from wherever the train stands, leaving target alone. targetEnt is read
// without a null check: train_use tests it first, and trigger_elevator_use sets it to a corner it
// has found.
static void train_resume( edict_t *self ) {
	edict_t *ent = self->targetEnt;
	VectorSubtract( ent->s.origin, self->r.mins, self->moveinfo.end_origin );
	self->moveinfo.state = STATE_TOP;
	VectorCopy( self->s.origin, self->moveinfo.start_origin );
	Move_Calc( self, self->moveinfo.end_origin, train_wait );
	self->spawnflags |= 1;
}

static void func_train_find( edict_t *self ) {
	if( !self->target ) {
		G_DevPrintf( "train_find: no target\n" );
		return;
	}
	edict_t *ent = G_PickTarget( self->target );
	if( !ent ) {
		G_DevPrintf( "train_find: target %s not found\n", self->target );
		return;
	}
	self->target = ent->target;
	G_TrainPlaceAt( self, ent );
	GClip_LinkEntity( self );

	if( !self->targetname )
		self->spawnflags |= 1;
	if( self->spawnflags & 1 ) {
		self->nextThink = level.time + 1;
		self->think = train_next;
		self->activator = self;
	}
}

void train_use( edict_t *self, edict_t *other, edict_t *activator ) {
	self->activator = activator;
	if( self->spawnflags & 1 ) {
		if( !( self->spawnflags & 2 ) )
			return;
		self->spawnflags &= ~1;
		VectorClear( self->velocity );
		// This cancels the think that the move or a corner's wait had pending. It also lets
		// trigger_elevator_use, which takes a set nextThink for movement, see a standing train.
		self->nextThink = 0;
		return;
	}
	if( self->targetEnt )
		train_resume( self );
	else
		train_next( self );
}

static void train_blocked( edict_t *self, edict_t *other ) {
	if( !other->r.client ) {
		G_CrushObstacle( self, other );
		return;
	}
	// A client is hurt at most once in 500 ms: with dmg 100, hits can fall at 0, 500 and 1000 ms,
	// not on each blocked frame.
	if( level.time < self->timeStamp + 500 )
		return;
	if( !self->dmg )
		return;
	self->timeStamp = level.time;
	G_Damage( other, self, game.edicts, vec3_origin, vec3_origin, other->s.origin, self->dmg, 1, 0, 0, MOD_CRUSH );
}

void SP_func_train( edict_t *self ) {
	G_InitMover( self );
	VectorClear( self->s.angles );
	self->moveinfo.blocked = train_blocked;
	if( self->spawnflags & 4 )
		self->dmg = 0;
	else if( !self->dmg )
		self->dmg = 100;
	G_AssignMoverSounds( self, nullptr, nullptr, nullptr );
	self->moveinfo.speed = G_MoverSpeed( self->speed, 100 );
	self->use = train_use;
	GClip_LinkEntity( self );

	if( self->target ) {
		// The first corner is looked up in a later think, when corners that follow the train in
		// the map have been spawned too.
		self->nextThink = level.time + 1;
		self->think = func_train_find;
	} else {
		G_DevPrintf( "func_train without a target at %s\n", vtos( self->r.absmin ) );
	}
}

//
// Elevators
//
static void trigger_elevator_use( edict_t *self, edict_t *other, edict_t *activator ) {
	edict_t *train = self->movetarget;
	if( !train || train->nextThink )
		return;   // moving
	// The destination is read from the entity that did the using, so several buttons can share one
	// elevator and send the train to different corners.
	if( !other || !other->pathtarget ) {
		G_DevPrintf( "elevator used with no pathtarget\n" );
		return;
	}
	edict_t *target = G_PickTarget( other->pathtarget );
	if( !target ) {
		G_DevPrintf( "elevator used with bad pathtarget: %s\n", other->pathtarget );
		return;
	}
	train->targetEnt = target;
	train_resume( train );
}

static void trigger_elevator_init( edict_t *self ) {
	if( !self->target ) {
		G_DevPrintf( "trigger_elevator has no target\n" );
		return;
	}
	self->movetarget = G_PickTarget( self->target );
	if( !self->movetarget ) {
		G_DevPrintf( "trigger_elevator unable to find target %s\n", self->target );
		return;
	}
	if( !self->movetarget->classname || strcasecmp( self->movetarget->classname, "func_train" ) ) {
		G_DevPrintf( "trigger_elevator target %s is not a train\n", self->target );
		self->movetarget = nullptr;
		return;
	}
	self->use = trigger_elevator_use;
	self->r.svflags = SVF_NOCLIENT;
}

void SP_trigger_elevator( edict_t *ent ) {
	ent->think = trigger_elevator_init;
	ent->nextThink = level.time + 1;
}

//
// Rotating movers: moveinfo.state 0 still, 1 speeding up, 2 full speed, 3 slowing down
//
static void rotating_touch( edict_t *self, edict_t *other, plane_t *plane, int surfFlags ) {
	if( !VectorCompare( self->avelocity, vec3_origin ) )
		G_Damage( other, self, self, vec3_origin, vec3_origin, other->s.origin, self->dmg, 1, 0, 0, MOD_CRUSH );
}

static void rotating_blocked( edict_t *self, edict_t *other ) {
	G_Damage( other, self, self, vec3_origin, vec3_origin, other->s.origin, self->dmg, 1, 0, 0, MOD_CRUSH );
}

// Adds accel once per think until the speed is reached. With speed 100 and accel 30 the steps are
// 30, 60, 90, 120, and the fifth think brings it back to 100, ends the thinking and sets state 2.
static void Think_RotateAccel( edict_t *self ) {
	if( self->moveinfo.current_speed >= self->speed ) {
		self->moveinfo.current_speed = self->speed;
		VectorScale( self->moveinfo.movedir, self->speed, self->avelocity );
		self->think = nullptr;
		self->moveinfo.state = 2;
		return;
	}
	self->moveinfo.current_speed += self->accel;
	VectorScale( self->moveinfo.movedir, self->moveinfo.current_speed, self->avelocity );
	self->nextThink = level.time + 1;
}

static void Think_RotateDecel( edict_t *self ) {
	if( self->moveinfo.current_speed <= 0 ) {
		self->moveinfo.current_speed = 0;
		VectorClear( self->avelocity );
		self->think = nullptr;
		self->moveinfo.state = 0;
		return;
	}
	self->moveinfo.current_speed -= self->decel;
	VectorScale( self->moveinfo.movedir, self->moveinfo.current_speed, self->avelocity );
	self->nextThink = level.time + 1;
}

static void rotating_use( edict_t *self, edict_t *other, edict_t *activator ) {
	if( self->moveinfo.state == 1 || self->moveinfo.state == 2 ) {
		if( self->decel ) {
			self->think = Think_RotateDecel;
			self->nextThink = level.time + 1;
			self->moveinfo.state = 3;
		} else {
			VectorClear( self->avelocity );
			self->moveinfo.current_speed = 0;
			self->touch = nullptr;
			self->think = nullptr;
			self->moveinfo.state = 0;
		}
	} else {
		self->s.sound = self->moveinfo.sound_middle;
		if( self->accel ) {
			self->think = Think_RotateAccel;
			self->nextThink = level.time + 1;
			self->moveinfo.state = 1;
		} else {
			VectorScale( self->moveinfo.movedir, self->speed, self->avelocity );
			self->moveinfo.state = 2;
		}
	}
	// This runs after a stop as well and puts back the touch function cleared above; that does no
	// harm, as rotating_touch deals damage only while avelocity is not zero.
	if( self->spawnflags & 16 )
		self->touch = rotating_touch;
}

void SP_func_rotating( edict_t *ent ) {
	G_InitMover( ent );
	ent->moveType = ( ent->spawnflags & 32 ) ? MOVETYPE_STOP : MOVETYPE_PUSH;
	ent->moveinfo.state = 0;
	VectorClear( ent->moveinfo.movedir );
	// movedir is scaled into avelocity, so its indices are angles, not axes of space: 2 is roll, 0
	// is pitch and the default 1 is yaw. Flag 2 reverses the turn.
	if( ent->spawnflags & 4 )
		ent->moveinfo.movedir[2] = 1.0f;
	else if( ent->spawnflags & 8 )
		ent->moveinfo.movedir[0] = 1.0f;
	else
		ent->moveinfo.movedir[1] = 1.0f;
	if( ent->spawnflags & 2 )
		VectorNegate( ent->moveinfo.movedir, ent->moveinfo.movedir );
	ent->speed = G_MoverSpeed( ent->speed, 100 );
	if( !ent->dmg )
		ent->dmg = 2;
	// The map's rate becomes a step per think, 50 giving 5. Zero or less ends up as 0, which
	// rotating_use takes as a change of speed without a ramp.
	ent->accel = ent->accel < 0 ? 0 : ent->accel * 0.1f;
	ent->decel = ent->decel < 0 ? 0 : ent->decel * 0.1f;
	ent->moveinfo.current_speed = 0;
	ent->use = rotating_use;
	if( ent->dmg )
		ent->moveinfo.blocked = rotating_blocked;
	G_AssignMoverSounds( ent, nullptr, nullptr, nullptr );
	if( !( ent->spawnflags & 1 ) )
		G_CallUse( ent, nullptr, nullptr );
	GClip_LinkEntity( ent );
}

//
// Bobbing and pendulum movers: each think aims the velocity at the point of the sine for now
//
static void func_bobbing_use_targets( edict_t *self, edict_t *activator ) {
	if( ( self->flags & FL_TEAMSLAVE ) && self->teammaster ) {
		G_UseTargets( self->teammaster, activator );
		return;
	}
	self->activator = activator;
	G_UseTargets( self, activator );
}

static void func_bobbing_use( edict_t *self, edict_t *other, edict_t *activator ) {
	func_bobbing_use_targets( self, activator );
}

static void func_oscillator_blocked( edict_t *self, edict_t *other ) {
	G_Damage( other, self, self, vec3_origin, vec3_origin, other->s.origin, 100000, 1, 0, 0, MOD_CRUSH );
}

// The whole cycles are removed in double precision, so the sine keeps its accuracy as the level
// time grows: 3.75 gives 0.75. The cast cuts towards zero, so -0.25 stays -0.25, which the sine
// handles equally well.
static float G_CycleFraction( double cycles ) {
	return (float)( cycles - (double)(int64_t)cycles );
}

static void func_bobbing_think( edict_t *self ) {
	const double t = level.time * 0.001;
	const float speed = self->speed;
	// speed is the period in seconds and phase a fraction of it. With period 4 and phase 0.25, at
	// two seconds this is (2 - 1) / 4 = 0.25, where the sine is 1 and the mover belongs at full
	// height.
	const float f = G_CycleFraction( ( t - speed * self->moveinfo.phase ) / speed );
	vec3_t dest;
	VectorMA( self->moveinfo.start_origin, sinf( 2 * (float)M_PI * f ), self->moveinfo.dir, dest );
	VectorSubtract( dest, self->s.origin, self->velocity );
	self->nextThink = level.time + 1;
}

void SP_func_bobbing( edict_t *ent ) {
	G_InitMover( ent );
	// the period in seconds divides the level time: a zero or negative one gets the default
	ent->speed = G_MoverSpeed( ent->speed, 4 );
	if( !ent->dmg )
		ent->dmg = 2;
	if( !st.height )
		st.height = 32;
	ent->moveinfo.phase = st.phase;
	VectorClear( ent->moveinfo.dir );
	ent->moveinfo.dir[( ent->spawnflags & 1 ) ? 0 : ( ent->spawnflags & 2 ) ? 1 : 2] = (float)st.height;
	VectorClear( ent->s.angles );
	VectorClear( ent->velocity );
	VectorCopy( ent->s.origin, ent->moveinfo.start_origin );
	ent->think = func_bobbing_think;
	ent->nextThink = level.time + 1;
	ent->moveinfo.blocked = func_oscillator_blocked;
	ent->use = func_bobbing_use;
	G_AssignMoverSounds( ent, nullptr, nullptr, nullptr );
	GClip_LinkEntity( ent );
}

static void func_pendulum_think( edict_t *self ) {
	// For a pendulum, moveinfo.phase holds the swings per second and moveinfo.wait an offset in
	// seconds, so the product is a number of cycles.
	const double t = self->moveinfo.phase * ( self->moveinfo.wait + level.time * 0.001 );
	const float f = G_CycleFraction( t );
	vec3_t dest;
	VectorMA( self->moveinfo.start_angles, sinf( 2 * (float)M_PI * f ), self->moveinfo.dir, dest );
	VectorSubtract( dest, self->s.angles, self->avelocity );
	self->nextThink = level.time + 1;
}

// Swings per second of a pendulum whose arm is `length` units under the gravity; no gravity
// gives a still pendulum rather than a division by zero.
static float G_PendulumFrequency( float length, float gravity ) {
	if( !( gravity > 0 ) || !( length > 0 ) )
		return 0;
	// Gravity 800 and length 100 give sqrt( 800 / 300 ), about 1.633, and divided by two pi about
	// 0.26 swings per second.
	return sqrtf( gravity / ( 3 * length ) ) / ( 2 * (float)M_PI );
}

void SP_func_pendulum( edict_t *ent ) {
	G_InitMover( ent );
	if( !ent->speed )
		ent->speed = 30;
	if( !ent->dmg )
		ent->dmg = 2;
	float length = fabsf( ent->r.mins[2] );
	if( length < 8 )
		length = 8;
	const float freq = G_PendulumFrequency( length, g_gravity->value );
	ent->moveinfo.phase = freq;
	// The think multiplies this offset by the frequency again, which leaves st.phase cycles: phase
	// 0.25 at 0.26 swings per second is stored as about 0.96 seconds. A still pendulum skips the
	// division.
	ent->moveinfo.wait = freq > 0 ? st.phase / freq : 0;
	VectorCopy( ent->s.angles, ent->moveinfo.start_angles );
	VectorSet( ent->moveinfo.dir, 0, 0, ent->speed );
	ent->think = func_pendulum_think;
	ent->nextThink = level.time + 1;
	ent->moveinfo.blocked = func_oscillator_blocked;
	ent->use = func_bobbing_use;
	G_AssignMoverSounds( ent, nullptr, nullptr, nullptr );
	GClip_LinkEntity( ent );
}

//
// Conveyors and kill boxes
//
static void func_conveyor_use( edict_t *self, edict_t *other, edict_t *activator ) {
	// Flag 1 marks a running conveyor. While it stands still, count keeps the speed to start with.
	if( self->spawnflags & 1 ) {
		self->speed = 0;
		self->spawnflags &= ~1;
	} else {
		self->speed = (float)self->count;
		self->spawnflags |= 1;
	}
	// Without flag 2 the stored speed is dropped after the first use, so a later start would find
	// 0 and the conveyor stays still.
	if( !( self->spawnflags & 2 ) )
		self->count = 0;
}

void SP_func_conveyor( edict_t *self ) {
	G_InitMover( self );
	if( !self->speed )
		self->speed = 100;
	if( !( self->spawnflags & 1 ) ) {
		self->count = (int)self->speed;
		self->speed = 0;
	}
	self->use = func_conveyor_use;
	GClip_LinkEntity( self );
	G_AssignMoverSounds( self, nullptr, nullptr, nullptr );
}

static void use_killbox( edict_t *self, edict_t *other, edict_t *activator ) {
	KillBox( self );
}

void SP_func_killbox( edict_t *ent ) {
	ent->use = use_killbox;
	ent->r.svflags = SVF_NOCLIENT;
}
