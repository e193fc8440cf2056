// Events and sounds for the next snapshot: the two event slots of an entity, event entities,
// sound event entities and each client's queue of player-state events.
#include "game/g_traps.h"

// Publishes events and sounds through entity state and player state. G_AddEvent writes into an
// entity's own two slots, while G_SpawnEvent and the sound functions spawn a separate entity, fill
// it in and link it last. The sound functions share _G_SpawnSound, which leaves origin, owner and
// linking to them. Player-state events take another path: they wait in a ring buffer on the client
// until G_ReleaseClientPSEvent moves up to MAX_PS_EVENTS of them out per call.
void G_AddEvent( edict_t *ent, int event, int parm, bool highPriority ) {
	if( !ent || ent == game.edicts || !ent->r.inuse || !event )
		return;

	int slot;
	if( highPriority ) {
		// numEvents counts high-priority events only, so they alternate: the first takes slot 0,
		// the second slot 1, and the third replaces the first.
		slot = ent->numEvents & 1;
		ent->numEvents++;
	} else if( ent->eventPriority[0] && ent->eventPriority[1] ) {
		return;   // never displaces a high-priority event
	} else if( ent->eventPriority[0] ) {
		slot = 1;
	} else if( ent->eventPriority[1] ) {
		slot = 0;
	} else {
		// the slot a high-priority event would take next, so an earlier event survives longest
		slot = ent->numEvents & 1;
	}
	ent->s.events[slot] = event;
	// Only the low eight bits are kept: a parm of 300 is stored as 44.
	ent->s.eventParms[slot] = parm & 255;
	ent->eventPriority[slot] = highPriority;
}

edict_t *G_SpawnEvent( int event, int parm, const vec3_t origin ) {
	edict_t *ent = G_Spawn();
	ent->s.type = ET_EVENT;
	ent->r.solid = SOLID_NOT;
	// G_InitEdict hides new entities from clients, so the flag has to come off before the event
	// can be seen.
	ent->r.svflags &= ~SVF_NOCLIENT;
	if( origin )
		VectorCopy( origin, ent->s.origin );
	G_AddEvent( ent, event, parm, true );
	GClip_LinkEntity( ent );
	return ent;
}

// Keeps the entity's number and origin. Once its type is ET_EVENT, G_Sound and G_LocalSound refuse
// it as an owner.
void G_TurnEntityIntoEvent( edict_t *ent, int event, int parm ) {
	ent->s.type = ET_EVENT;
	ent->r.solid = SOLID_NOT;
	ent->r.svflags &= ~SVF_PROJECTILE;
	ent->s.linearProjectile = 0;
	G_AddEvent( ent, event, parm, true );
	GClip_LinkEntity( ent );
}

void G_AddPlayerStateEvent( game_client_t *client, int event, int parm ) {
	if( !client || !event || event > 255 || parm > 255 )
		return;
	client_respawnreset_t &q = client->spawnState;
	// Both values share one int: event 5 with parm 2 is stored as 5 + 512 = 517. The mask wraps
	// the rising head to a slot, which needs a queue size that is a power of two.
	q.psEvents[q.psEventsHead & ( MAX_PSEVENTS_QUEUE - 1 )] = ( event & 255 ) | ( ( parm & 255 ) << 8 );
	q.psEventsHead++;
}

// Hands out the oldest entries first. Equal counters mean an empty queue, and the slots left over
// are zeroed so that an event from the last call does not stay in the player state.
void G_ReleaseClientPSEvent( game_client_t *client ) {
	if( !client )
		return;
	client_respawnreset_t &q = client->spawnState;
	for( int i = 0; i < MAX_PS_EVENTS; i++ ) {
		if( q.psEventsRead < q.psEventsHead ) {
			const int entry = q.psEvents[q.psEventsRead & ( MAX_PSEVENTS_QUEUE - 1 )];
			client->ps.event[i] = entry & 127;
			client->ps.eventparm[i] = ( entry >> 8 ) & 255;
			q.psEventsRead++;
		} else {
			client->ps.event[i] = 0;
			client->ps.eventparm[i] = 0;
		}
	}
}

void G_ClearPlayerStateEvents( game_client_t *client ) {
	if( !client )
		return;
	client_respawnreset_t &q = client->spawnState;
	memset( q.psEvents, 0, sizeof( q.psEvents ) );
	q.psEventsHead = q.psEventsRead = 0;
}

edict_t *_G_SpawnSound( int channel, int soundindex, float attenuation ) {
	if( attenuation <= 0.0f )
		attenuation = ATTN_NONE;
	edict_t *ent = G_Spawn();
	ent->r.svflags &= ~SVF_NOCLIENT;
	ent->r.svflags |= SVF_SOUNDCULL;
	ent->s.type = ET_SOUNDEVENT;
	// colorRGBA carries the attenuation in sixteenths: 1.5 becomes 24.
	ent->s.colorRGBA = (int)( attenuation * 16.0f );
	ent->s.modelindex2 = channel;
	ent->s.sound = soundindex;
	return ent;
}

void G_Sound( edict_t *owner, int channel, int soundindex, float attenuation ) {
	if( !soundindex )
		return;
	// A sound without an owner, or owned by the world, has no useful position, so it is broadcast
	// to everyone.
	if( !owner || owner == game.edicts )
		attenuation = ATTN_NONE;
	else if( owner->s.type >= ET_EVENT )
		return;   // event entities do not carry sounds

	edict_t *ent = _G_SpawnSound( channel, soundindex, attenuation );
	if( attenuation != ATTN_NONE ) {
		ent->s.ownerNum = owner->s.number;
		if( owner->s.solid != SOLID_BMODEL ) {
			VectorCopy( owner->s.origin, ent->s.origin );
		} else {
			// a brush model's origin is often outside it: sound from its box centre
			for( int i = 0; i < 3; i++ )
				ent->s.origin[i] = owner->s.origin[i] + 0.5f * ( owner->r.mins[i] + owner->r.maxs[i] );
		}
	} else {
		ent->r.svflags |= SVF_BROADCAST;
	}
	GClip_LinkEntity( ent );
}

void G_PositionedSound( const vec3_t origin, int channel, int soundindex, float attenuation ) {
	if( !soundindex )
		return;
	if( !origin )
		attenuation = ATTN_NONE;

	edict_t *ent = _G_SpawnSound( channel, soundindex, attenuation );
	if( attenuation != ATTN_NONE ) {
		// No ownerNum is set here, so the channel is marked as fixed to the origin instead.
		ent->s.modelindex2 |= CHAN_FIXED;
		VectorCopy( origin, ent->s.origin );
	} else {
		ent->r.svflags |= SVF_BROADCAST;
	}
	GClip_LinkEntity( ent );
}

void G_GlobalSound( int channel, int soundindex ) {
	G_PositionedSound( nullptr, channel, soundindex, ATTN_NONE );
}

void G_LocalSound( edict_t *owner, int channel, int soundindex ) {
	if( !soundindex || !owner || owner->s.type >= ET_EVENT )
		return;
	edict_t *ent = _G_SpawnSound( channel, soundindex, ATTN_NONE );
	ent->s.ownerNum = owner->s.number;
	ent->r.svflags |= SVF_ONLYOWNER | SVF_BROADCAST;
	GClip_LinkEntity( ent );
}

void G_SpawnTeleportEffect( edict_t *ent, bool respawn, bool in ) {
	if( !ent || !ent->r.client || trap_GetClientState( PLAYERNUM( ent ) ) < CS_SPAWNED ||
		ent->r.solid == SOLID_NOT )
		return;
	// A respawn takes precedence over the direction, so in has no effect when respawn is set.
	const int event = respawn ? EV_PLAYER_RESPAWN : ( in ? EV_PLAYER_TELEPORT_IN : EV_PLAYER_TELEPORT_OUT );
	edict_t *evt = G_SpawnEvent( event, 0, ent->s.origin );
	evt->s.ownerNum = ent->s.number;
}

void G_TeleportEffect( edict_t *ent, bool in ) {
	G_SpawnTeleportEffect( ent, false, in );
}

void G_RespawnEffect( edict_t *ent ) {
	G_SpawnTeleportEffect( ent, true, false );
}
