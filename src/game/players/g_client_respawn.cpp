// The player's body in the world: respawning as a player or a ghost, death and the obituary,
// the ring of eight corpses that follows the client slots, and the respawn click.
#include "game/g_traps.h"

bool G_AllowBunny( void ) {
	// registered by the game type at every level start; its default allows it
	return !gcvar::g_allow_bunny || gcvar::g_allow_bunny->integer != 0;
}

// Maps a full turn to 65536 steps and wraps: 90 gives 16384, and -90 gives 49152.
static int G_AngleToShort( float angle ) {
	return (int)( angle * 65536 / 360 ) & 65535;
}

void player_pain( edict_t *self, edict_t *other, float kick, int damage ) {
}

void player_think( edict_t *self ) {
}

static void G_ClientSetPlayerBox( edict_t *self ) {
	VectorCopy( playerbox_stand_mins, self->r.mins );
	VectorCopy( playerbox_stand_maxs, self->r.maxs );
	VectorClear( self->velocity );
	VectorClear( self->avelocity );
	vec3_t mins, maxs;
	VectorCopy( self->r.mins, mins );
	VectorCopy( self->r.maxs, maxs );
	trap_CM_RoundUpToHullSize( mins, maxs, nullptr );
	// If the engine's hull is lower than the standing box, the eyes come down by the difference: a
	// box top of 40 against a hull top of 32 lowers them by 8. viewHeight must therefore be set
	// before this function is called.
	if( maxs[2] < self->r.maxs[2] )
		self->viewHeight -= self->r.maxs[2] - maxs[2];
}

static void G_ClientResetBody( edict_t *self, game_client_t *client ) {
	const int num = ENTNUM( self );
	memset( &self->snap, 0, sizeof( self->snap ) );
	memset( &self->s, 0, sizeof( self->s ) );
	memset( &self->oldState, 0, sizeof( self->oldState ) );
	memset( self->packAmmo, 0, sizeof( self->packAmmo ) );
	// The wipes above cleared the entity number in both states, so it is restored from the value
	// taken beforehand.
	self->s.number = self->oldState.number = num;
	self->r.client = client;
	self->s.team = client->connState.team;

	self->deadflag = 0;
	self->s.type = ET_PLAYER;
	self->groundEntity = nullptr;
	self->takeDamage = DAMAGE_AIM;
	self->think = player_think;
	self->pain = player_pain;
	self->die = player_die;
	self->viewHeight = playerbox_stand_viewheight;
	self->r.inuse = 1;
	self->mass = 200;
	self->airTimeout = level.time + 12000;
	self->r.clipMask = MASK_PLAYERSOLID;
	self->waterLevel = self->waterType = 0;
	self->flags &= ~FL_NO_KNOCKBACK;
	self->r.svflags &= ~SVF_CORPSE;
	self->enemy = nullptr;
	self->r.owner = nullptr;
	self->maxHealth = 100;
	self->health = 100;

	if( self->ai.type == AI_TYPE_BOT ) {
		self->classname = "bot";
		// Takes back the player_think set above for bots.
		self->think = nullptr;
	} else {
		self->classname = ( self->r.svflags & SVF_FAKECLIENT ) ? "fakeclient" : "player";
	}
	G_ClientSetPlayerBox( self );
}

static void G_ClientPlaceAtSpawnPoint( edict_t *self, game_client_t *client, edict_t **spot ) {
	vec3_t origin, angles;
	SelectSpawnPoint( self, spot, origin, angles );
	VectorCopy( origin, client->ps.pmove.origin );
	VectorCopy( origin, self->s.origin );
	VectorCopy( origin, self->s.origin2 );
	VectorSet( self->s.angles, 0, anglemod( angles[YAW] ), 0 );
	VectorCopy( self->s.angles, client->ps.viewangles );
	// The client's view is its command angle plus this offset, so the offset turns whatever it
	// last sent into the spawn direction. A spawn yaw of 90 is 16384; with a last command of 1000
	// the offset is 15384.
	for( int i = 0; i < 3; i++ )
		client->ps.pmove.delta_angles[i] = (int16_t)( G_AngleToShort( client->ps.viewangles[i] ) - client->connState.ucmd.angles[i] );
}

// Rebuilds the player in place: wipe the state, reset the body, choose solid or ghost, apply the
// userinfo, then place and link it. The connection data survives. The client may be dropped on the
// way, so callers such as ClientBegin check it again afterwards.
void G_ClientRespawn( edict_t *self, bool ghost ) {
	game_client_t *client = self->r.client;
	G_SpawnQueue_RemoveClient( self );
	self->r.svflags &= ~SVF_NOCLIENT;

	// A team number outside the valid range falls back to spectator, which in turn forces a ghost.
	if( client->connState.team < TEAM_SPECTATOR || client->connState.team >= GS_MAX_TEAMS )
		client->connState.team = TEAM_SPECTATOR;
	if( client->connState.team == TEAM_SPECTATOR || client->connState.coach )
		ghost = true;
	// Must be read before G_ClientResetBody wipes the entity state; it decides the member list
	// update and is passed to the game type.
	const int oldTeam = self->s.team;

	GClip_UnlinkEntity( self );

	memset( &client->spawnState, 0, sizeof( client->spawnState ) );
	memset( &client->ps, 0, sizeof( client->ps ) );
	client->spawnState.respawnTimeStamp = level.time;
	client->spawnState.gunbladeChargeTimeStamp = level.time;
	client->ps.playerNum = PLAYERNUM( self );

	G_ClientResetBody( self, client );

	client->ps.POVnum = ENTNUM( self );
	client->ps.pmove.stats[PM_STAT_MAXSPEED] = 320;
	client->ps.pmove.stats[PM_STAT_JUMPSPEED] = 280;
	client->ps.pmove.stats[PM_STAT_DASHSPEED] = 475;

	if( !ghost ) {
		client->spawnState.takeStun = 1;
		self->r.solid = SOLID_YES;
		self->moveType = MOVETYPE_PLAYER;
		int features = PMFEAT_DEFAULT;
		if( !G_AllowBunny() )
			features &= ~( PMFEAT_FWDBUNNY | PMFEAT_AIRCONTROL );
		// Set before the userinfo pass so that the player's own movement settings are applied on
		// top of these defaults.
		client->ps.pmove.stats[PM_STAT_FEATURES] = (int16_t)features;
	} else {
		self->r.solid = SOLID_NOT;
		self->moveType = MOVETYPE_NOCLIP;
		// Spectators are hidden from the other clients; a coach is a ghost as well but does not
		// get this flag.
		if( client->connState.team == TEAM_SPECTATOR )
			self->r.svflags |= SVF_NOCLIENT;
	}

	if( !G_ClientUserinfoChanged( self, client->connState.userinfo ) )
		return;   // dropped: the record is no longer this player's
	if( self->s.team != oldTeam )
		G_Teams_UpdateMembersList();

	edict_t *spot = nullptr;
	G_ClientPlaceAtSpawnPoint( self, client, &spot );
	// Comes after the placement because it clears whatever stands at the new position; a ghost is
	// not solid and needs no room.
	if( !ghost )
		KillBox( self );

	self->s.teleported = 1;
	client->ps.pmove.pm_flags = PMF_TIME_TELEPORT;
	client->ps.pmove.pm_time = 14;
	client->ps.pmove.stats[PM_STAT_NOUSERCONTROL] = 300;
	client->ps.pmove.stats[PM_STAT_NOAUTOATTACK] = 1000;
	for( int stat = STAT_TIME_SELF; stat <= STAT_TIME_BETA; stat++ )
		client->ps.stats[stat] = STAT_NOTSET;

	BOT_Respawn( self );
	client->levelState.respawnCount++;
	G_UseTargets( spot, self );
	GClip_LinkEntity( self );

	// A negative handle means that no script runs the game type, and the built-in respawn code
	// takes over.
	if( level.gametype.asEngineHandle < 0 )
		G_Gametype_GENERIC_ClientRespawn( self, oldTeam, self->s.team );
	else
		G_asCallPlayerRespawnScript( self, oldTeam, self->s.team );
}

void G_GhostClient( edict_t *ent ) {
	game_client_t *client = ent->r.client;
	ent->moveType = MOVETYPE_NONE;
	ent->r.solid = SOLID_NOT;
	memset( &ent->snap, 0, sizeof( ent->snap ) );
	if( client ) {
		// Clears only the fields declared before respawnTimeStamp, so moving a field across that
		// point in the struct changes whether it survives death. The water fields are then reset
		// by name.
		memset( &client->spawnState, 0, offsetof( client_respawnreset_t, respawnTimeStamp ) );
		client->spawnState.nextDrownTime = 0;
		client->spawnState.oldWaterLevel = client->spawnState.oldWaterType = 0;
	}
	// With solid off, the zero model index makes G_IsGhost true, so later userinfo changes do not
	// give the dead player a body again.
	ent->s.skinNum = ent->s.modelindex = ent->s.modelindex2 = 0;
	ent->s.effects = 0;
	ent->s.weapon = 0;
	ent->s.sound = 0;
	ent->s.light = 0;
	ent->viewHeight = 0;
	ent->takeDamage = DAMAGE_NO;
	if( client ) {
		memset( client->ps.inventory, 0, sizeof( client->ps.inventory ) );
		client->ps.stats[STAT_WEAPON] = client->ps.stats[STAT_PENDING_WEAPON] = client->ps.stats[STAT_WEAPON_TIME] = 0;
		client->ps.weaponState = 0;
	}
	GClip_LinkEntity( ent );
}

void ClientObituary( edict_t *self, edict_t *inflictor, edict_t *attacker ) {
	char message[64] = "", message2[64] = "";
	const int mod = meansOfDeath;
	// The obituary comes in two parts that enclose the attacker's name; without an attacking
	// player only the first is printed.
	GS_Obituary( self, G_PlayerGender( self ), attacker, mod, message, message2 );
	const char *victim = self->r.client->connState.name;

	if( !attacker || !attacker->r.client || attacker == self ) {
		self->enemy = nullptr;
		if( dedicated->integer )
			G_Printf( "%s %s%s\n", victim, S_COLOR_WHITE, message );
		// A suicide is reported with the victim as its own attacker; a missing attacker or one
		// that is not a client is reported as the world, entity 0.
		G_Obituary( self, attacker == self ? self : game.edicts, mod );
		return;
	}
	self->enemy = attacker;
	if( dedicated->integer )
		G_Printf( "%s%s %s %s%s%s\n", victim, S_COLOR_WHITE, message, attacker->r.client->connState.name, S_COLOR_WHITE,
			message2 );
	G_Obituary( self, attacker, mod );
}

void player_die( edict_t *self, edict_t *inflictor, edict_t *attacker, int damage, const vec3_t point ) {
	game_client_t *client = self->r.client;
	VectorClear( self->avelocity );
	self->s.angles[PITCH] = self->s.angles[ROLL] = 0;
	self->s.sound = 0;
	self->r.solid = SOLID_NOT;
	client->connState.lastKiller = attacker;

	const float yaw = LookAtKillerYAW( self, inflictor, attacker );
	client->ps.viewangles[YAW] = self->s.angles[YAW] = yaw;

	ClientObituary( self, inflictor, attacker );
	// The corpse copies model, skin, position and velocity from the player, so this must come
	// before G_GhostClient and the velocity reset erase them.
	CopyToBodyQue( self, attacker, damage );

	self->enemy = nullptr;
	G_AwardResetPlayerComboStats( self );
	G_GhostClient( self );

	// G_CheckClientRespawnClick measures its respawn delays from this moment.
	self->deathTimeStamp = level.time;
	VectorClear( self->velocity );
	VectorClear( self->avelocity );
	// An attack pressed before death must not count as the click that asks for a respawn.
	client->spawnState.latchedButtons = 0;
	GClip_LinkEntity( self );
}

//
// The body queue
//

static edict_t *G_BodyQueueSlot( int index ) {
	// Entity 0 is the world and the clients follow it, so with 16 clients the bodies occupy
	// entities 17 to 24.
	return &game.edicts[gs.maxclients + 1 + index];
}

// The number alone is not enough, since the entity may have been taken for something else. The
// class name is "bodyque" until first use and "body" afterwards.
bool G_IsBodyQueueSlot( const edict_t *ent ) {
	const int num = ENTNUM( ent );
	if( num <= gs.maxclients || num > gs.maxclients + BODY_QUEUE_SIZE || !ent->classname )
		return false;
	return !strcmp( ent->classname, "bodyque" ) || !strcmp( ent->classname, "body" );
}

// (rand() & 0x7fff) / 32767: 0..1
static float G_BodyRandom( void ) {
	return ( rand() & 0x7fff ) / 32767.0f;
}

static bool g_bodyQueueReserved;

bool G_BodyQueueReserved( int entNum ) {
	return g_bodyQueueReserved && entNum > gs.maxclients && entNum <= gs.maxclients + BODY_QUEUE_SIZE;
}

void G_InitBodyQueue( void ) {
	level.bodyQueueIndex = 0;
	// Lifted during the loop so that G_BodyQueueReserved does not report the slots as held while
	// the queue itself is spawning them.
	g_bodyQueueReserved = false;
	for( int i = 0; i < BODY_QUEUE_SIZE; i++ ) {
		edict_t *body = G_Spawn();
		body->classname = "bodyque";
		// The queue finds its slots by number, so this must run while the entities right after the
		// clients are the next that G_Spawn hands out. A mismatch is only printed.
		if( body != G_BodyQueueSlot( i ) )
			G_Printf( "G_InitBodyQueue: body %i took entity %i\n", i, ENTNUM( body ) );
	}
	g_bodyQueueReserved = true;
}

// Cuts the tie between a player and its earlier corpses, so that at most the newest one names it
// as activator.
void G_Client_UnlinkBodies( edict_t *ent ) {
	for( int i = 0; i < BODY_QUEUE_SIZE; i++ ) {
		edict_t *body = G_BodyQueueSlot( i );
		if( body->r.inuse && body->activator == ent && G_IsBodyQueueSlot( body ) )
			body->activator = nullptr;
	}
}

static void G_BodyBecomesHead( edict_t *body, int damage ) {
	ThrowSmallPileOfGibs( body, damage );
	ThrowClientHead( body, damage );
	// The head stays for 3 to 6 seconds; a random value of 0.5 gives 4500 ms.
	body->nextThink = (int64_t)( level.time + 3000 + G_BodyRandom() * 3000 );
}

// The next corpse pose, in turn for the module's life; the first corpse takes pose 1.
static int G_NextDeathPose( void ) {
	static int pose;
	pose = ( pose + 1 ) % 3;
	return pose;
}

static void G_CopyPlayerIntoBody( edict_t *body, const edict_t *ent, edict_t *attacker ) {
	body->classname = "body";
	body->health = ent->health;
	body->mass = ent->mass;
	body->r.owner = ent->r.owner;
	body->s.type = ent->s.type;
	body->s.team = ent->s.team;
	body->s.effects = 0;
	body->r.svflags = SVF_CORPSE;
	body->ai.type = AI_TYPE_NONE;
	body->activator = const_cast<edict_t *>( ent );
	if( g_deadbody_followkiller->integer )
		body->enemy = attacker;
	VectorSet( body->s.angles, 0, ent->s.angles[YAW], 0 );
	body->s.modelindex2 = 0;
	body->s.weapon = 0;
	VectorCopy( ent->s.origin2, body->s.origin2 );
	VectorCopy( ent->s.origin, body->s.origin );
	// Giving the old state the same origin keeps the body from appearing to slide over from where
	// the slot was last used.
	VectorCopy( ent->s.origin, body->oldState.origin );
	VectorCopy( ent->r.mins, body->r.mins );
	VectorCopy( ent->r.maxs, body->r.maxs );
	VectorCopy( ent->r.absmin, body->r.absmin );
	VectorCopy( ent->r.absmax, body->r.absmax );
	VectorCopy( ent->r.size, body->r.size );
	// A corpse lies flat, so its box is only 8 units high: a bottom of -24 gives a top of -16.
	body->r.maxs[2] = body->r.mins[2] + 8;
	// These are defaults for a body that can be hit straight away; the ordinary corpse branch of
	// CopyToBodyQue overrides them for its first half second.
	body->r.solid = SOLID_YES;
	body->takeDamage = DAMAGE_YES;
	body->r.clipMask = MASK_DEADSOLID;
	body->moveType = MOVETYPE_TOSS;
	body->die = body_die;
	body->think = body_think;
}

// Turns the next slot of the ring into the player's remains, returning null when no body is left.
// Below GIB_HEALTH it becomes a head, an entity that is not of player type leaves a plain copy,
// and the usual case is a posed corpse.
edict_t *CopyToBodyQue( edict_t *ent, edict_t *attacker, int damage ) {
	if( gs.gameState.stats[GAMESTATE_STAT_FLAGS] & MATCHFLAG_RACE )
		return nullptr;
	if( G_PointContents( ent->s.origin ) & CONTENTS_NODROP )
		return nullptr;

	G_Client_UnlinkBodies( ent );
	edict_t *body = G_BodyQueueSlot( level.bodyQueueIndex );
	// Advances before the slot is examined, so one that is held by something else is passed over
	// at the next death. With eight slots, 7 is followed by 0.
	level.bodyQueueIndex = ( level.bodyQueueIndex + 1 ) % BODY_QUEUE_SIZE;
	// a slot that holds something else now is left to it; a freed one is still the queue's
	if( body->r.inuse && !G_IsBodyQueueSlot( body ) )
		return nullptr;

	// A corpse still on show bursts when its slot is needed; one already hidden by body_think has
	// no model and is replaced quietly.
	if( body->s.modelindex && body->s.type == ET_CORPSE )
		ThrowSmallPileOfGibs( body, 10 );
	// freed as any entity is, so that the slot's script callbacks (references on the script's
	// functions) are given back before the record is wiped for the next body
	G_FreeEdict( body );
	G_InitEdict( body );

	G_CopyPlayerIntoBody( body, ent, attacker );

	if( ent->health < GIB_HEALTH ) {
		G_BodyBecomesHead( body, damage );
		body->s.frame = 0;
		body->deadflag = 2;
	} else if( ent->s.type != ET_PLAYER ) {
		body->s.modelindex = ent->s.modelindex;
		body->s.frame = ent->s.frame;
		body->nextThink = (int64_t)( level.time + 5000 + G_BodyRandom() * 10000 );
	} else {
		static const int poseFrames[3] = { 130, 260, 390 };
		body->s.type = ET_CORPSE;
		body->s.modelindex = ent->s.modelindex;
		// The second model index carries the player's entity number here, not a model.
		body->s.modelindex2 = ENTNUM( ent );
		body->s.skinNum = ent->s.skinNum;
		body->s.teleported = 1;
		VectorCopy( ent->velocity, body->velocity );
		const int pose = G_NextDeathPose();
		// The event and the frame below must use the same pose; the first corpse has pose 1 and so
		// frame 260.
		G_AddEvent( body, EV_DIE, pose, true );
		body->s.frame = poseFrames[pose];
		body->think = body_ready;
		body->takeDamage = DAMAGE_NO;
		body->r.solid = SOLID_NOT;
		// The corpse can be neither hit nor bumped into until body_ready runs 500 ms later.
		body->nextThink = level.time + 500;
	}
	GClip_LinkEntity( body );
	return body;
}

void body_ready( edict_t *self ) {
	self->takeDamage = DAMAGE_YES;
	self->r.solid = SOLID_YES;
	self->think = body_think;
	const float r = G_BodyRandom();
	// Spreads the delay by a quarter either way, so corpses do not all vanish together: 2000 ms
	// becomes 1500 to 2500.
	self->nextThink = (int64_t)( level.time + g_deadbody_autogib_delay->integer +
		g_deadbody_autogib_delay->value * ( 2 * r - 1 ) * 0.25f );
	GClip_LinkEntity( self );
}

void body_die( edict_t *self, edict_t *inflictor, edict_t *attacker, int damage, const vec3_t point ) {
	// Damage that leaves the health at or above the gib threshold changes nothing; the corpse
	// stays and its timer runs on.
	if( self->health >= GIB_HEALTH )
		return;
	ThrowSmallPileOfGibs( self, damage );
	self->s.origin[2] -= 48;
	G_BodyBecomesHead( self, damage );
}

// Hides the body without freeing it. The entity stays in use with its class name, so
// G_IsBodyQueueSlot still accepts it and CopyToBodyQue can reuse the slot.
void body_think( edict_t *self ) {
	self->health = GIB_HEALTH - 1;
	// Only a posed corpse bursts here; a body of another type just disappears.
	if( self->s.type == ET_CORPSE )
		ThrowSmallPileOfGibs( self, 25 );
	self->takeDamage = DAMAGE_NO;
	self->r.solid = SOLID_NOT;
	self->s.sound = 0;
	self->flags |= FL_NO_KNOCKBACK;
	self->s.type = ET_GENERIC;
	self->r.svflags = ( self->r.svflags & ~SVF_CORPSE ) | SVF_NOCLIENT;
	self->s.modelindex = self->s.modelindex2 = 0;
	VectorClear( self->velocity );
	VectorClear( self->avelocity );
	self->moveType = MOVETYPE_NONE;
	self->think = nullptr;
	GClip_UnlinkEntity( self );
}

void G_CheckClientRespawnClick( edict_t *ent ) {
	if( !ent->r.inuse || !ent->r.client || !G_IsDeadPlayer( ent ) )
		return;
	if( gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE] >= MATCH_STATE_POSTMATCH ||
		trap_GetClientState( PLAYERNUM( ent ) ) != CS_SPAWNED )
		return;
	const int64_t died = ent->deathTimeStamp, now = level.time;
	const int minDelay = g_respawn_delay_min->integer, maxDelay = g_respawn_delay_max->integer;
	bool queue = false;
	switch( G_SpawnQueue_GetSystem( ent->s.team ) ) {
	case SPAWNSYSTEM_INSTANT:
		// With a latched attack the minimum delay decides; without one the maximum does, and a
		// maximum of 0 means waiting for the click. After a death at 10000 with a minimum of 600,
		// a click counts from 10601.
		if( ent->r.client->spawnState.latchedButtons & BUTTON_ATTACK )
			queue = died + minDelay < now;
		else
			queue = maxDelay && died + maxDelay < now;
		break;
	case SPAWNSYSTEM_WAVES:
		// Waves need no click. The cvar can lengthen the wait but not bring it under 500 ms, or
		// under 1300 ms in the hold system below.
		queue = died + std::max( minDelay, 500 ) <= now;
		break;
	case SPAWNSYSTEM_HOLD:
		queue = died + std::max( minDelay, 1300 ) <= now;
		break;
	}
	if( queue )
		G_SpawnQueue_AddClient( ent );
}
