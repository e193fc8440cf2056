// Plats, doors (sliding, rotating, secret, water) and buttons: brush movers that travel between
// two positions when touched, shot or used, crush or reverse when blocked and fire their targets.
#include "game/g_traps.h"

// Drives brush movers as state machines over bottom, up, top and down. The SP_ functions set both
// ends of the travel and install callbacks; a touch, use or kill then starts Move_Calc or
// AngleMove_Calc, which is handed the function to run on arrival, and that function sets the next
// state and any timed return. Doors in a team act through their master, which walks teamchain, so
// slaves ignore uses. For doors and buttons start_origin is the resting end, while for a plat it
// is the top.
static bool G_IsAlive( const edict_t *ent ) {
	return ent->health > 0;
}

// Map formats: an empty header is the oldest family; "IBSP" below 46 the next.
static bool G_OldestMapFormat( void ) {
	return !cm_mapHeader->string[0];
}
static bool G_OldIBSPFormat( void ) {
	return !strcasecmp( cm_mapHeader->string, "IBSP" ) && cm_mapVersion->integer < 46;
}

//
// Plats
//
static void plat_go_down( edict_t *ent );

// Holds the top for three seconds before the descent; Touch_Plat_Center can move that time.
static void plat_hit_top( edict_t *ent ) {
	G_MoverStopSound( ent, EV_PLAT_HIT_TOP );
	ent->moveinfo.state = STATE_TOP;
	ent->think = plat_go_down;
	ent->nextThink = level.time + 3000;
}

static void plat_hit_bottom( edict_t *ent ) {
	G_MoverStopSound( ent, EV_PLAT_HIT_BOTTOM );
	ent->moveinfo.state = STATE_BOTTOM;
}

static void plat_go_down( edict_t *ent ) {
	G_MoverStartSound( ent, EV_PLAT_START_MOVING, true );
	ent->moveinfo.state = STATE_DOWN;
	Move_Calc( ent, ent->moveinfo.end_origin, plat_hit_bottom );
}

static void plat_go_up( edict_t *ent ) {
	G_MoverStartSound( ent, EV_PLAT_START_MOVING, true );
	ent->moveinfo.state = STATE_UP;
	Move_Calc( ent, ent->moveinfo.start_origin, plat_hit_top );
}

// A blocking player is hurt and the plat turns round. Anything else goes to G_CrushObstacle with
// no reversal here.
static void plat_blocked( edict_t *self, edict_t *other ) {
	if( !other->r.client ) {
		G_CrushObstacle( self, other );
		return;
	}
	G_Damage( other, self, self, vec3_origin, vec3_origin, other->s.origin, self->dmg, 1, 0, 0, MOD_CRUSH );
	if( self->moveinfo.state == STATE_UP )
		plat_go_down( self );
	else if( self->moveinfo.state == STATE_DOWN )
		plat_go_up( self );
}

static void Use_Plat( edict_t *ent, edict_t *other, edict_t *activator ) {
	if( ent->think )
		return;   // already moved once
	plat_go_down( ent );
}

static void Touch_Plat_Center( edict_t *ent, edict_t *other, plane_t *plane, int surfFlags ) {
	if( !other->r.client )
		return;
	if( other->s.team != TEAM_SPECTATOR && !G_IsAlive( other ) )
		return;
	edict_t *plat = ent->enemy;
	if( !plat )
		return;
	// A plat in motion matches neither state, so touching the trigger during the ride changes
	// nothing.
	if( plat->moveinfo.state == STATE_BOTTOM )
		plat_go_up( plat );
	else if( plat->moveinfo.state == STATE_TOP )
		plat->nextThink = level.time + 1000;   // a rider keeps it up
}

// Needs start_origin and end_origin to be set already, since the height of the volume comes from
// their difference.
static void plat_spawn_inside_trigger( edict_t *ent ) {
	edict_t *trigger = G_Spawn();
	trigger->classname = "plat_trigger";
	trigger->s.team = ent->s.team;
	trigger->touch = Touch_Plat_Center;
	trigger->moveType = MOVETYPE_NONE;
	trigger->r.solid = SOLID_TRIGGER;
	trigger->enemy = ent;

	vec3_t tmin, tmax;
	tmin[0] = ent->r.mins[0] + 25;
	tmin[1] = ent->r.mins[1] + 25;
	tmax[0] = ent->r.maxs[0] - 25;
	tmax[1] = ent->r.maxs[1] - 25;
	tmax[2] = ent->r.maxs[2] + 8;
	const float travel = ent->moveinfo.start_origin[2] - ent->moveinfo.end_origin[2];
	// With the box top at 16, a travel of 100 and a lip of 8, the volume reaches from 24 down to
	// 24 - 108 = -84.
	tmin[2] = tmax[2] - ( travel + st.lip );
	// Keeps only the lowest 8 units, -84 to -76 in that case, so the plat answers to someone at
	// the bottom and not to a rider at the top.
	if( ent->spawnflags & 1 )
		tmax[2] = tmin[2] + 8;
	for( int i = 0; i < 2; i++ ) {
		// The inset of 25 can turn a narrow box inside out: a side from 0 to 40 gives 25 to 15. It
		// is replaced by one unit at the centre, 20 to 21.
		if( tmax[i] - tmin[i] <= 0 ) {
			tmin[i] = ( ent->r.mins[i] + ent->r.maxs[i] ) * 0.5f;
			tmax[i] = tmin[i] + 1;
		}
	}
	VectorCopy( tmin, trigger->r.mins );
	VectorCopy( tmax, trigger->r.maxs );
	GClip_LinkEntity( trigger );
}

void SP_func_plat( edict_t *ent ) {
	G_InitMover( ent );
	VectorClear( ent->s.angles );
	ent->moveinfo.blocked = plat_blocked;
	if( !ent->speed )
		ent->speed = 300;
	if( !ent->dmg )
		ent->dmg = 2;
	if( !st.lip )
		st.lip = 8;

	VectorCopy( ent->s.origin, ent->moveinfo.start_origin );
	VectorCopy( ent->s.origin, ent->moveinfo.end_origin );
	// Without a height the plat sinks by its own thickness less the lip: 128 thick with a lip of 8
	// goes down 120 and leaves 8 showing.
	if( st.height )
		ent->moveinfo.end_origin[2] -= st.height;
	else
		ent->moveinfo.end_origin[2] -= ( ent->r.maxs[2] - ent->r.mins[2] ) - st.lip;

	ent->use = Use_Plat;
	plat_spawn_inside_trigger( ent );

	// A targeted plat waits raised in STATE_UP, a state its trigger ignores, until Use_Plat sends
	// it down. Any other plat starts lowered and answers to the trigger.
	if( ent->targetname ) {
		ent->moveinfo.state = STATE_UP;
	} else {
		VectorCopy( ent->moveinfo.end_origin, ent->s.origin );
		ent->moveinfo.state = STATE_BOTTOM;
	}

	ent->moveinfo.speed = G_MoverSpeed( ent->speed, 300 );
	ent->moveinfo.wait = ent->wait;
	VectorCopy( ent->s.angles, ent->moveinfo.start_angles );
	VectorCopy( ent->s.angles, ent->moveinfo.end_angles );
	GClip_LinkEntity( ent );
	G_AssignMoverSounds( ent, nullptr, "sounds/movers/elevator_move", nullptr );
}

//
// Doors
//
static void door_go_down( edict_t *self );

static bool G_IsRotatingDoor( const edict_t *ent ) {
	return ent->classname && !strcasecmp( ent->classname, "func_door_rotating" );
}

// style remembers the last state sent, so repeated calls do nothing and opens and closes stay
// paired. Slaves leave the portal to their master.
static void door_use_areaportals( edict_t *self, bool open ) {
	if( self->flags & FL_TEAMSLAVE )
		return;
	if( self->style == (int)open )
		return;
	self->style = (int)open;
	GClip_SetAreaPortalState( self, open );
}

static void door_hit_top( edict_t *self ) {
	G_MoverStopSound( self, EV_DOOR_HIT_TOP );
	self->moveinfo.state = STATE_TOP;
	// Flag 32 makes the door a toggle: no timer is set, and the next door_use closes it. A
	// negative wait also leaves it at the top.
	if( self->spawnflags & 32 )
		return;
	if( self->moveinfo.wait >= 0 ) {
		self->think = door_go_down;
		self->nextThink = G_LevelTimeAfter( self->moveinfo.wait );
	}
}

static void door_hit_bottom( edict_t *self ) {
	G_MoverStopSound( self, EV_DOOR_HIT_BOTTOM );
	self->moveinfo.state = STATE_BOTTOM;
	// The portal closes only when the travel has ended, while door_go_up opens it as the movement
	// starts. Closing it earlier would cut off the view through a gap that is still there.
	door_use_areaportals( self, false );
}

static void door_go_down( edict_t *self ) {
	G_MoverStartSound( self, EV_DOOR_START_MOVING, true );
	// Makes a damageable door shootable again as it closes, undoing the DAMAGE_NO of door_killed.
	if( self->maxHealth ) {
		self->deadflag = 0;
		self->takeDamage = DAMAGE_YES;
		self->health = self->maxHealth;
	}
	self->moveinfo.state = STATE_DOWN;
	if( G_IsRotatingDoor( self ) )
		AngleMove_Calc( self, self->moveinfo.start_angles, door_hit_bottom );
	else
		Move_Calc( self, self->moveinfo.start_origin, door_hit_bottom );
}

// Also reverses a closing door for door_blocked: STATE_DOWN passes both checks and the door heads
// back to its open end.
static void door_go_up( edict_t *self, edict_t *activator ) {
	if( self->moveinfo.state == STATE_UP )
		return;
	if( self->moveinfo.state == STATE_TOP ) {
		// someone still in the way: only push the close back
		if( self->moveinfo.wait >= 0 )
			self->nextThink = G_LevelTimeAfter( self->moveinfo.wait );
		return;
	}
	G_MoverStartSound( self, EV_DOOR_START_MOVING, true );
	self->moveinfo.state = STATE_UP;
	if( G_IsRotatingDoor( self ) )
		AngleMove_Calc( self, self->moveinfo.end_angles, door_hit_top );
	else
		Move_Calc( self, self->moveinfo.end_origin, door_hit_top );
	// Runs for each member that begins to open, so every door of a team fires its own targets.
	G_UseTargets( self, activator );
	door_use_areaportals( self, true );
}

void door_use( edict_t *self, edict_t *other, edict_t *activator ) {
	if( self->flags & FL_TEAMSLAVE )
		return;
	// Read once from the master before the loop, because the calls below change the states and all
	// members must go the same way.
	const bool closing = ( self->spawnflags & 32 ) &&
		( self->moveinfo.state == STATE_UP || self->moveinfo.state == STATE_TOP );
	for( edict_t *ent = self; ent; ent = ent->teamchain ) {
		// The first use ends the locked-door hint for good. Clearing the message before door_go_up
		// also keeps G_UseTargets from printing it as the door opens.
		ent->message = nullptr;
		ent->touch = nullptr;
		if( closing )
			door_go_down( ent );
		else
			door_go_up( ent, activator );
	}
}

// Goes by the use callback and not the classname, so func_water counts as a door too.
bool G_EntIsADoor( const edict_t *ent ) {
	return ent && ent->use == door_use;
}

static void Touch_DoorTrigger( edict_t *self, edict_t *other, plane_t *plane, int surfFlags ) {
	if( ( !other->r.client || other->s.team != TEAM_SPECTATOR ) && !G_IsAlive( other ) )
		return;
	// The trigger took its team from the door; a nonzero team admits only its own side.
	if( self->s.team && self->s.team != other->s.team )
		return;
	edict_t *door = self->r.owner;
	if( !door )
		return;
	// Besides players, only AI_TYPE_OTHER entities open a door, and flag 8 bars those as well.
	if( !other->r.client ) {
		if( other->ai.type != AI_TYPE_OTHER || ( door->spawnflags & 8 ) )
			return;
	}
	// Someone standing in the trigger causes at most one door_use a second, which for an open door
	// with a wait just pushes back the closing time.
	if( level.time < self->timeStamp + 1000 )
		return;
	self->timeStamp = level.time;
	door_use( door, other, other );
}

// Makes the members of a team arrive together. The shortest travel at the master's speed sets the
// time: travels of 64 and 128 at speed 100 give 0.64 seconds, so the first keeps 100 and the
// second gets 200, provided G_MoverSpeed passes these values through.
static void Think_CalcMoveSpeed( edict_t *self ) {
	if( self->flags & FL_TEAMSLAVE )
		return;
	float min = fabsf( self->moveinfo.distance );
	for( edict_t *ent = self->teamchain; ent; ent = ent->teamchain ) {
		const float dist = fabsf( ent->moveinfo.distance );
		if( dist < min )
			min = dist;
	}
	const float speed = G_MoverSpeed( self->moveinfo.speed, G_MOVER_FALLBACK_SPEED );
	const float time = min / speed;
	// a member that does not travel gives no common time: each keeps its own speed
	if( !( time > 0 ) )
		return;
	for( edict_t *ent = self; ent; ent = ent->teamchain )
		ent->moveinfo.speed = G_MoverSpeed( fabsf( ent->moveinfo.distance ) / time, speed );
}

// Works as a think because it needs the whole team chain and the linked bounds of every member.
static void Think_SpawnDoorTrigger( edict_t *self ) {
	if( self->flags & FL_TEAMSLAVE )
		return;
	vec3_t mins, maxs;
	VectorCopy( self->r.absmin, mins );
	VectorCopy( self->r.absmax, maxs );
	for( edict_t *other = self->teamchain; other; other = other->teamchain ) {
		AddPointToBounds( other->r.absmin, mins, maxs );
		AddPointToBounds( other->r.absmax, mins, maxs );
	}
	// Widens the volume sideways only, so the door reacts to someone 80 units away while the
	// height stays that of the doors.
	for( int i = 0; i < 2; i++ ) {
		mins[i] -= 80;
		maxs[i] += 80;
	}
	edict_t *other = G_Spawn();
	other->classname = "door_trigger";
	VectorCopy( mins, other->r.mins );
	VectorCopy( maxs, other->r.maxs );
	other->r.owner = self;
	other->s.team = self->s.team;
	other->r.solid = SOLID_TRIGGER;
	other->moveType = MOVETYPE_NONE;
	other->touch = Touch_DoorTrigger;
	GClip_LinkEntity( other );

	if( self->spawnflags & 1 )
		door_use_areaportals( self, true );
	Think_CalcMoveSpeed( self );
}

static void door_blocked( edict_t *self, edict_t *other ) {
	if( !other->r.client ) {
		G_CrushObstacle( self, other );
		return;
	}
	G_Damage( other, self, self, vec3_origin, vec3_origin, other->s.origin, self->dmg, 1, 0, 0, MOD_CRUSH );
	// Flag 4 or a negative wait means the door hurts the player and presses on.
	if( ( self->spawnflags & 4 ) || self->moveinfo.wait < 0 )
		return;
	// Starting from the master turns the whole team round, not just the member that was blocked.
	edict_t *master = self->teammaster ? self->teammaster : self;
	if( self->moveinfo.state == STATE_DOWN ) {
		for( edict_t *ent = master; ent; ent = ent->teamchain )
			door_go_up( ent, ent->activator );
	} else {
		for( edict_t *ent = master; ent; ent = ent->teamchain )
			door_go_down( ent );
	}
}

// Damage works as a switch: health is refilled along the chain, so no door stays dead. Members
// with flag 1024 then ignore damage until door_go_down arms them again.
static void door_killed( edict_t *self, edict_t *inflictor, edict_t *attacker, int damage, const vec3_t point ) {
	edict_t *master = self->teammaster ? self->teammaster : self;
	for( edict_t *ent = master; ent; ent = ent->teamchain ) {
		ent->health = ent->maxHealth;
		if( ent->spawnflags & 1024 )
			ent->takeDamage = DAMAGE_NO;
	}
	// A door without a team opens for anyone who shoots it. A team door opens only if the attacker
	// or the inflictor is on its side.
	if( !self->s.team || ( attacker && self->s.team == attacker->s.team ) ||
		( inflictor && self->s.team == inflictor->s.team ) )
		door_use( master, attacker, attacker );
}

static void door_touch( edict_t *self, edict_t *other, plane_t *plane, int surfFlags ) {
	if( !other->r.client )
		return;
	// The time is kept on the door, so the five seconds are shared: a second player touching it
	// within them sees no message.
	if( level.time < self->timeStamp + 5000 )
		return;
	self->timeStamp = level.time;
	if( self->message )
		G_CenterPrintMsg( other, "%s", self->message );
	G_Sound( other, CHAN_AUTO, trap_SoundIndex( "sounds/misc/talk" ), ATTN_NORM );
}

// Shared by the damageable doors: the health rules after the map-format ones.
static void G_DoorSetHealth( edict_t *ent ) {
	// A value of -1 becomes 0 and leaves the door immune to shots, 0 becomes 1 so that a light hit
	// opens it, and a positive value stays and sets flag 1024, which door_killed reads.
	if( ent->health < 0 )
		ent->health = 0;
	else if( ent->health == 0 )
		ent->health = 1;
	else
		ent->spawnflags |= 1024;
}

// Health must be final before this runs. The hint goes only to a targeted door that cannot be
// shot, and the nonzero maxHealth is what door_go_down tests later.
static void G_DoorSetDamageOrMessage( edict_t *ent ) {
	if( ent->health ) {
		ent->maxHealth = (int)ent->health;
		ent->takeDamage = DAMAGE_YES;
		ent->die = door_killed;
	} else if( ent->targetname && ent->message ) {
		trap_SoundIndex( "sounds/misc/talk" );
		ent->touch = door_touch;
	}
}

// The travel of a linear mover along its direction: the size across it minus the lip.
static float G_MoverTravel( const edict_t *ent, int lip ) {
	const vec3_t &d = ent->moveinfo.movedir;
	// A door 128 high that moves straight up with a lip of 8 travels 120. The absolute values give
	// the same travel for opposite directions.
	return fabsf( d[0] ) * ent->r.size[0] + fabsf( d[1] ) * ent->r.size[1] + fabsf( d[2] ) * ent->r.size[2] - lip;
}

// The two ends of a door's travel; a door that starts open (spawn flag 1) swaps them and stands
// at the open one.
static void G_LinearMoverEnds( edict_t *ent, int lip ) {
	VectorCopy( ent->s.origin, ent->moveinfo.start_origin );
	ent->moveinfo.distance = G_MoverTravel( ent, lip );
	VectorMA( ent->moveinfo.start_origin, ent->moveinfo.distance, ent->moveinfo.movedir, ent->moveinfo.end_origin );
	// After the swap the resting end is the open place, so a use carries the door to the shut one
	// through the same states.
	if( ent->spawnflags & 1 ) {
		VectorCopy( ent->moveinfo.end_origin, ent->s.origin );
		VectorCopy( ent->moveinfo.start_origin, ent->moveinfo.end_origin );
		VectorCopy( ent->s.origin, ent->moveinfo.start_origin );
	}
}

void SP_func_door( edict_t *ent ) {
	G_InitMover( ent );
	G_SetMovedir( ent->s.angles, ent->moveinfo.movedir );
	G_AssignMoverSounds( ent, "sounds/movers/door_start", nullptr, "sounds/movers/door_stop" );
	ent->moveinfo.blocked = door_blocked;
	ent->use = door_use;
	if( !ent->speed )
		ent->speed = 600;
	if( !ent->wait )
		ent->wait = 2;
	if( !st.lip )
		st.lip = 8;
	if( !ent->dmg )
		ent->dmg = 2;

	// In these formats a health of 0 means not shootable, and -1 carries that through
	// G_DoorSetHealth. Flag 4 in the oldest family names a team by the model key; it is cleared
	// with 8 and 16 because door_blocked and Touch_DoorTrigger read 4 and 8 in another sense.
	if( G_OldestMapFormat() ) {
		if( ent->health == 0 )
			ent->health = -1;
		if( ( ent->spawnflags & 4 ) && ent->model ) {
			ent->team = ent->model;
			ent->teammaster = ent;
		}
		ent->spawnflags &= ~( 4 | 8 | 16 );
	} else if( G_OldIBSPFormat() && ent->health == 0 ) {
		ent->health = -1;
	}
	G_DoorSetHealth( ent );

	if( st.gameteam )
		ent->s.team = G_TriggerTeamFromKey();

	G_LinearMoverEnds( ent, st.lip );
	// The ends were swapped, so the direction must turn as well to keep pointing from start to
	// end.
	if( ent->spawnflags & 1 )
		VectorNegate( ent->moveinfo.movedir, ent->moveinfo.movedir );

	ent->moveinfo.state = STATE_BOTTOM;
	G_DoorSetDamageOrMessage( ent );

	ent->moveinfo.speed = G_MoverSpeed( ent->speed, 600 );
	ent->moveinfo.wait = ent->wait;
	VectorCopy( ent->s.angles, ent->moveinfo.start_angles );
	VectorCopy( ent->s.angles, ent->moveinfo.end_angles );
	if( !ent->team )
		ent->teammaster = ent;
	GClip_LinkEntity( ent );

	// The work waits for a think so that the spawn functions of the other team members can set
	// their distances first. A targeted door gets no trigger and therefore does not open on
	// approach.
	ent->nextThink = level.time + 1;
	ent->think = ent->targetname ? Think_CalcMoveSpeed : Think_SpawnDoorTrigger;
}

// The unit axis of one angle component: roll, pitch or yaw by the spawn flags, negated on request.
static void G_RotationAxis( edict_t *ent, int rollFlag, int pitchFlag, int reverseFlag ) {
	// Here movedir is an axis in angle space, ordered pitch, yaw, roll, and not a direction of
	// travel. Yaw is the default, and roll wins when both flags are set.
	VectorClear( ent->moveinfo.movedir );
	if( ent->spawnflags & rollFlag )
		ent->moveinfo.movedir[2] = 1.0f;
	else if( ent->spawnflags & pitchFlag )
		ent->moveinfo.movedir[0] = 1.0f;
	else
		ent->moveinfo.movedir[1] = 1.0f;
	if( ent->spawnflags & reverseFlag )
		VectorNegate( ent->moveinfo.movedir, ent->moveinfo.movedir );
}

void SP_func_door_rotating( edict_t *ent ) {
	G_InitMover( ent );
	VectorClear( ent->s.angles );
	G_RotationAxis( ent, 64, 128, 2 );

	if( !st.distance ) {
		G_DevPrintf( "%s at %s with no distance set\n", ent->classname, vtos( ent->s.origin ) );
		st.distance = 90;
	}
	VectorCopy( ent->s.angles, ent->moveinfo.start_angles );
	// With the fallback of 90 on the yaw axis the door turns from 0 to 90 degrees, or to -90 with
	// flag 2.
	VectorMA( ent->moveinfo.start_angles, st.distance, ent->moveinfo.movedir, ent->moveinfo.end_angles );
	ent->moveinfo.distance = st.distance;

	ent->moveinfo.blocked = door_blocked;
	ent->use = door_use;
	if( !ent->speed )
		ent->speed = 100;
	if( !ent->wait )
		ent->wait = 3;
	if( !ent->dmg )
		ent->dmg = 2;
	G_AssignMoverSounds( ent, "sounds/movers/door_start", nullptr, "sounds/movers/door_stop" );

	// The same swap as in G_LinearMoverEnds, done on angles because the origin of this door stays
	// put.
	if( ent->spawnflags & 1 ) {
		VectorCopy( ent->moveinfo.end_angles, ent->s.angles );
		VectorCopy( ent->moveinfo.start_angles, ent->moveinfo.end_angles );
		VectorCopy( ent->s.angles, ent->moveinfo.start_angles );
		VectorNegate( ent->moveinfo.movedir, ent->moveinfo.movedir );
	}

	// G_DoorSetHealth is not applied here, so a health of 0 stays 0 and the door is not shootable
	// unless the map gives it health.
	G_DoorSetDamageOrMessage( ent );

	ent->moveinfo.state = STATE_BOTTOM;
	ent->moveinfo.speed = G_MoverSpeed( ent->speed, 100 );
	ent->moveinfo.wait = ent->wait;
	VectorCopy( ent->s.origin, ent->moveinfo.start_origin );
	VectorCopy( ent->s.origin, ent->moveinfo.end_origin );
	if( !ent->team )
		ent->teammaster = ent;
	GClip_LinkEntity( ent );

	ent->nextThink = level.time + 1;
	// Unlike a sliding door, a rotating door with health gets no proximity trigger, even without a
	// targetname.
	ent->think = ( ent->health || ent->targetname ) ? Think_CalcMoveSpeed : Think_SpawnDoorTrigger;
}

void SP_func_door_secret( edict_t *ent ) {
	// The flags mean other things here than in SP_func_door, where 1 is a door that starts open,
	// so they are saved and cleared before being turned into wait, health and flag 1024.
	const int flags = ent->spawnflags;
	ent->spawnflags = 0;
	if( flags & 1 ) {
		ent->wait = -1;
		ent->spawnflags |= 1024;
	}
	ent->health = 0;
	// These values are input for G_DoorSetHealth: 1 makes the door shootable, which a door without
	// a targetname needs to be opened at all. Flag 8 is tested last and wins, since -1 ends up as
	// 0.
	if( ( flags & 16 ) || !ent->targetname )
		ent->health = 1;
	if( flags & 8 )
		ent->health = -1;
	SP_func_door( ent );
	ent->think = Think_CalcMoveSpeed;   // a secret door never spawns a trigger
}

// Reuses door_use and the door states. maxHealth is not set here, so door_go_down does not turn
// damage on.
void SP_func_water( edict_t *ent ) {
	G_InitMover( ent );
	G_SetMovedir( ent->s.angles, ent->moveinfo.movedir );

	G_LinearMoverEnds( ent, st.lip );
	VectorCopy( ent->s.angles, ent->moveinfo.start_angles );
	VectorCopy( ent->s.angles, ent->moveinfo.end_angles );
	ent->health = 0;
	if( !ent->speed )
		ent->speed = 25;
	if( !ent->wait )
		ent->wait = -1;
	ent->moveinfo.state = STATE_BOTTOM;
	ent->moveinfo.speed = G_MoverSpeed( ent->speed, 25 );
	ent->moveinfo.wait = ent->wait;
	ent->use = door_use;
	// A wait of -1 would leave the water at the far end for good; as a toggle it goes back on the
	// next use.
	if( ent->wait == -1 )
		ent->spawnflags |= 32;
	GClip_LinkEntity( ent );
}

//
// Buttons
//
static void button_done( edict_t *self ) {
	self->moveinfo.state = STATE_BOTTOM;
}

// STATE_DOWN is not refused by button_fire, so a press during the return sends the button in
// again.
static void button_return( edict_t *self ) {
	self->moveinfo.state = STATE_DOWN;
	Move_Calc( self, self->moveinfo.start_origin, button_done );
	self->s.frame = 0;
	if( self->health ) {
		self->deadflag = 0;
		self->takeDamage = DAMAGE_YES;
	}
}

// The targets fire when the press is complete, whereas a door fires its targets as it starts to
// move.
static void button_wait( edict_t *self ) {
	self->moveinfo.state = STATE_TOP;
	G_UseTargets( self, self->activator );
	self->s.frame = 1;
	// With a negative wait the button stays in STATE_TOP, which button_fire refuses, so it works
	// once.
	if( self->moveinfo.wait >= 0 ) {
		self->nextThink = G_LevelTimeAfter( self->moveinfo.wait );
		self->think = button_return;
	}
}

static void button_fire( edict_t *self ) {
	if( self->moveinfo.state == STATE_UP || self->moveinfo.state == STATE_TOP )
		return;
	self->moveinfo.state = STATE_UP;
	G_MoverStartSound( self, EV_BUTTON_FIRE, false );
	Move_Calc( self, self->moveinfo.end_origin, button_wait );
}

static void button_use( edict_t *self, edict_t *other, edict_t *activator ) {
	// Stored on the button because the targets fire later, in button_wait, which receives nothing
	// but self.
	self->activator = activator;
	button_fire( self );
}

static void button_touch( edict_t *self, edict_t *other, plane_t *plane, int surfFlags ) {
	if( !other->r.client )
		return;
	if( other->s.team != TEAM_SPECTATOR && !G_IsAlive( other ) )
		return;
	self->activator = other;
	button_fire( self );
}

static void button_killed( edict_t *self, edict_t *inflictor, edict_t *attacker, int damage, const vec3_t point ) {
	self->activator = attacker;
	// Health is refilled but damage stays off until button_return, so further shots do not count
	// while the button is in.
	self->health = self->maxHealth;
	self->takeDamage = DAMAGE_NO;
	button_fire( self );
}

void SP_func_button( edict_t *ent ) {
	G_InitMover( ent );
	G_SetMovedir( ent->s.angles, ent->moveinfo.movedir );

	// A missing name or "default" takes the stock sound, "silent" falls through both branches and
	// assigns none, and anything else is used as a sound path.
	if( !st.noise || !strcasecmp( st.noise, "default" ) ) {
		ent->moveinfo.sound_start = trap_SoundIndex( "sounds/movers/button" );
	} else if( strcasecmp( st.noise, "silent" ) ) {
		ent->moveinfo.sound_start = trap_SoundIndex( st.noise );
		G_PureSound( st.noise );
	}

	if( !ent->speed )
		ent->speed = 40;
	if( !ent->wait )
		ent->wait = 3;
	if( !st.lip )
		st.lip = 4;

	VectorCopy( ent->s.origin, ent->moveinfo.start_origin );
	// A button 16 deep with a lip of 4 moves 12 and leaves 4 showing.
	VectorMA( ent->moveinfo.start_origin, G_MoverTravel( ent, st.lip ), ent->moveinfo.movedir,
		ent->moveinfo.end_origin );
	ent->use = button_use;

	// Health takes precedence, so a shootable button does not react to touch. Otherwise a targeted
	// button works by use alone, except in the oldest map family, where touching it works too.
	if( ent->health ) {
		ent->maxHealth = (int)ent->health;
		ent->die = button_killed;
		ent->takeDamage = DAMAGE_YES;
	} else if( !ent->targetname || G_OldestMapFormat() ) {
		ent->touch = button_touch;
	}

	ent->moveinfo.state = STATE_BOTTOM;
	ent->moveinfo.speed = G_MoverSpeed( ent->speed, 40 );
	ent->moveinfo.wait = ent->wait;
	VectorCopy( ent->s.angles, ent->moveinfo.start_angles );
	VectorCopy( ent->s.angles, ent->moveinfo.end_angles );
	GClip_LinkEntity( ent );
}
