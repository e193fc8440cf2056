// Items lying in the world: precaching, spawning on the floor, pickups within each kind's caps,
// respawning, item teams, the mega health wait, drops with their ammo packs, and the timers
// that show spectators when the important items come back.
#include <climits>
#include <cmath>

#include "game/g_traps.h"

bool G_ItemIsPickable( const itemdef_t *item ) {
	return item && ( item->flags & ITFLAG_PICKABLE );
}

const char *G_ItemClassname( const itemdef_t *item ) {
	return item ? item->classname : nullptr;
}

//
// Precaching
//
// Registers each path of a space-separated list with `reg`; a path of an impossible length
// stops the game.
static void G_PrecacheItemPaths( const itemdef_t *it, const char *list, int ( *reg )( const char * ) ) {
	if( !list )
		return;
	const char *s = list;
	while( *s ) {
		const char *start = s;
		while( *s && *s != ' ' )
			s++;
		const size_t len = (size_t)( s - start );
		// The upper limit leaves room for the terminating zero in a 64-character buffer. Two
		// spaces in a row make a path of length 0 and end here as well, while a single space at
		// the end of the list does no harm.
		if( len < 5 || len > 63 )
			G_Error( "PrecacheItem: %s has bad precache string", it->classname );
		char path[MAX_QPATH];
		memcpy( path, start, len );
		path[len] = 0;
		reg( path );
		if( *s )
			s++;
	}
}

static int G_ModelIndexOf( const char *path ) { return trap_ModelIndex( path ); }
static int G_SoundIndexOf( const char *path ) { return trap_SoundIndex( path ); }
static int G_ImageIndexOf( const char *path ) { return trap_ImageIndex( path ); }

void PrecacheItem( const itemdef_t *it ) {
	if( !it )
		return;
	if( it->pickupSound )
		trap_SoundIndex( it->pickupSound );
	if( it->model )
		trap_ModelIndex( it->model );
	if( it->model2 )
		trap_ModelIndex( it->model2 );
	if( it->icon )
		trap_ImageIndex( it->icon );
	// A weapon brings its ammo in through a recursive call. The comparison with the item itself
	// keeps an entry whose ammoTag is its own tag from recursing without end.
	if( it->ammoTag ) {
		const itemdef_t *ammo = GS_FindItemByTag( it->ammoTag );
		if( ammo && ammo != it )
			PrecacheItem( ammo );
	}
	G_PrecacheItemPaths( it, it->precacheModels, G_ModelIndexOf );
	G_PrecacheItemPaths( it, it->precacheSounds, G_SoundIndexOf );
	G_PrecacheItemPaths( it, it->precacheImages, G_ImageIndexOf );
}

void G_PrecacheItems( void ) {
	// The cached flag bases point at entities of the level before, so they are dropped ahead of
	// anything that could ask for them.
	G_Items_ClearLevelCaches();
	// Tags are expected without gaps from 1 upwards: the first tag without an item ends the loop,
	// and items behind a gap would get no configstring.
	for( int tag = 1; tag < GS_MAX_ITEM_TAGS; tag++ ) {
		const itemdef_t *item = GS_FindItemByTag( tag );
		if( !item )
			break;
		trap_ConfigString( CS_ITEMS + tag, item->name );
		if( item->type & IT_WEAPON ) {
			const weapondef_t *weapondef = GS_GetWeaponDef( tag );
			if( weapondef ) {
				G_PrecacheWeapondef( tag, &weapondef->firedef );
				G_PrecacheWeapondef( tag, &weapondef->firedefWeak );
			}
		}
	}
	if( gs.gameState.stats[GAMESTATE_STAT_FLAGS] & MATCHFLAG_INSTAGIB ) {
		PrecacheItem( GS_FindItemByTag( WEAP_INSTAGUN ) );
	} else {
		for( int tag = WEAP_GUNBLADE; tag < WEAP_TOTAL; tag++ )
			PrecacheItem( GS_FindItemByTag( tag ) );
	}
	const itemdef_t *pack = GS_FindItemByClassname( "item_ammopack" );
	if( pack && G_Gametype_CanDropItem( pack, true ) )
		PrecacheItem( pack );
}

//
// Spawning
//
void SpawnItem( edict_t *ent, const itemdef_t *item ) {
	// This only marks the entity as an item. Bounds, models, touch function and floor position
	// follow in Finish_SpawningItem, once G_Items_FinishSpawningItems walks the entities.
	ent->s.type = ET_ITEM;
	ent->s.skinNum = item->tag;
	ent->item = item;
	ent->s.effects = 0;
}

static void G_ItemShow( edict_t *ent ) {
	ent->r.solid = SOLID_TRIGGER;
	ent->r.svflags &= ~SVF_NOCLIENT;
}

static void G_ItemHide( edict_t *ent ) {
	ent->r.svflags |= SVF_NOCLIENT;
	ent->r.solid = SOLID_NOT;
}

static void G_ItemSetModels( edict_t *ent, const itemdef_t *item, const char *mapModel ) {
	if( mapModel ) {
		ent->s.modelindex = trap_ModelIndex( mapModel );
		ent->s.modelindex2 = 0;
		return;
	}
	ent->s.modelindex = item->model ? trap_ModelIndex( item->model ) : 0;
	ent->s.modelindex2 = item->model2 ? trap_ModelIndex( item->model2 ) : 0;
}

// Drops the item onto the floor; false when it lies inside solid and was removed.
static bool G_ItemPlace( edict_t *ent ) {
	// A trace without length tells whether the spot is in solid. If so, the box is tried again
	// from 16 units above down to the spot, which rescues items sunk slightly into the floor; if
	// that also starts in solid, the item is freed.
	trace_t tr;
	G_Trace( &tr, ent->s.origin, ent->r.mins, ent->r.maxs, ent->s.origin, ent, MASK_SOLID );
	if( tr.startsolid ) {
		vec3_t start;
		VectorCopy( ent->s.origin, start );
		start[2] += 16;
		G_Trace( &tr, start, ent->r.mins, ent->r.maxs, ent->s.origin, ent, MASK_SOLID );
		if( tr.startsolid ) {
			G_Printf( "Warning: %s %s spawns inside solid. Inhibited\n", ent->classname, vtos( ent->s.origin ) );
			G_FreeEdict( ent );
			return false;
		}
		VectorCopy( tr.endpos, ent->s.origin );
	}
	if( ent->gravity ) {
		vec3_t end;
		VectorCopy( ent->s.origin, end );
		// An item with gravity is brought down by at most 128 units. Over a deeper drop it ends up
		// at the end of the trace, still in the air.
		end[2] -= 128;
		G_Trace( &tr, ent->s.origin, ent->r.mins, ent->r.maxs, end, ent, MASK_SOLID );
		VectorCopy( tr.endpos, ent->s.origin );
	}
	return true;
}

void Touch_Item( edict_t *ent, edict_t *other, plane_t *plane, int surfFlags );

static void Finish_SpawningItem( edict_t *ent ) {
	const itemdef_t *item = ent->item;
	ent->s.skinNum = item->tag;
	VectorCopy( item_box_mins, ent->r.mins );
	VectorCopy( item_box_maxs, ent->r.maxs );
	G_ItemSetModels( ent, item, ent->model );
	G_ItemShow( ent );
	ent->moveType = MOVETYPE_TOSS;
	ent->touch = Touch_Item;
	ent->attenuation = 1;
	// Gravity has to be cleared before G_ItemPlace, which would otherwise bring a suspended item
	// down to the floor.
	if( ent->spawnflags & SPAWNFLAG_ITEM_SUSPENDED )
		ent->gravity = 0;

	if( !G_ItemPlace( ent ) )
		return;

	if( item->type & IT_HEALTH ) {
		if( item->tag == HEALTH_SMALL || item->tag == HEALTH_ULTRA )
			ent->style |= ITEMSTYLE_IGNORE_MAX;
		// The two styles steer later steps: Pickup_Health lets the first go beyond the taker's
		// maximum, and the second makes it record the taker, for whom MegaHealth_think then waits.
		if( item->tag == HEALTH_MEGA )
			ent->style |= ITEMSTYLE_IGNORE_MAX | ITEMSTYLE_TIMED;
	}

	// Team members start hidden, and their links move to itemTeamChain, which DoRespawn walks. The
	// master's think runs a moment later, when the other members have been through here too, and
	// shows one of them. A master with a targetname stays hidden, as nothing here schedules it.
	if( ent->team ) {
		ent->flags &= ~FL_TEAMSLAVE;
		ent->itemTeamChain = ent->teamchain;
		ent->teamchain = nullptr;
		G_ItemHide( ent );
		if( ent == ent->teammaster && !ent->targetname ) {
			ent->nextThink = level.time + 1;
			ent->think = DoRespawn;
		}
	} else if( ent->targetname ) {
		G_ItemHide( ent );
	}
	GClip_LinkEntity( ent );
	AI_AddGoalEntity( ent );
}

//
// Item timers
//
static bool G_ItemTimerNeeded( const itemdef_t *item ) {
	if( item->type & IT_POWERUP )
		return true;
	return item->tag == ARMOR_YA || item->tag == ARMOR_RA || item->tag == HEALTH_MEGA || item->tag == HEALTH_ULTRA;
}

static bool G_ItemTimerUnimportant( const itemdef_t *item ) {
	return item->tag == ARMOR_GA;
}

static void MegaHealth_think( edict_t *self );

// Refreshes the seconds shown for one item. What the item is doing is read from its think
// function, so a change to which function an item waits with has to be carried over here. A timer
// whose item is gone frees itself.
static void item_timer_think( edict_t *timer ) {
	edict_t *item = timer->r.owner;
	if( !item || !item->r.inuse || item->s.type != ET_ITEM ) {
		G_FreeEdict( timer );
		return;
	}
	timer->nextThink = level.time + 1000;
	if( item->think == DoRespawn ) {
		const int64_t remaining = item->nextThink - level.time;
		// Rounds to the nearest second: 2600 ms left shows 3 and 2400 ms shows 2.
		timer->s.frame = remaining > 0 ? (int)( ( remaining + 500 ) / 1000 ) : 0;
	} else if( item->think == MegaHealth_think && item->r.owner ) {
		// While the taker still holds the mega health, the countdown has not begun, so the full
		// respawn time is shown.
		timer->s.frame = G_Gametype_RespawnTimeForItem( item->item ) / 1000;
	} else {
		timer->s.frame = 0;
	}
}

static edict_t *Spawn_ItemTimer( edict_t *ent ) {
	edict_t *timer = G_Spawn();
	timer->classname = "item_timer";
	timer->s.type = ET_ITEM_TIMER;
	timer->s.skinNum = ent->item->tag;
	timer->s.team = TEAM_SPECTATOR;
	timer->r.svflags = SVF_BROADCAST | SVF_ONLYTEAM;
	timer->r.owner = ent;
	VectorCopy( ent->s.origin, timer->s.origin );
	edict_t *base = ( gs.gameState.stats[GAMESTATE_STAT_FLAGS] & MATCHFLAG_TEAM_BASED ) ? G_ClosestFlagBase( ent ) : nullptr;
	// For a timer these fields carry numbers, not models: 1 plus the team of the nearer flag base,
	// or plain 1 without one, then the map location tag, and in frame the seconds left.
	timer->s.modelindex = 1 + ( base ? base->s.team : 0 );
	timer->s.modelindex2 = G_MapLocationTAGForOrigin( ent->s.origin );
	timer->s.frame = 0;
	timer->think = item_timer_think;
	timer->nextThink = level.time + 250;
	GClip_LinkEntity( timer );
	return timer;
}

void G_Items_FinishSpawningItems( void ) {
	edict_t *unimportant[MAX_EDICTS];
	int numUnimportant = 0, numTimers = 0;
	// The walk starts behind the world and the client slots. Timers spawned on the way may raise
	// numentities, but their type is ET_ITEM_TIMER and the test below passes over them.
	for( int i = gs.maxclients + 1; i < game.numentities; i++ ) {
		edict_t *ent = &game.edicts[i];
		if( !ent->r.inuse || !ent->item || ent->s.type != ET_ITEM )
			continue;
		Finish_SpawningItem( ent );
		// An item stuck in solid was freed by the call above, so its fields must not be read any
		// further.
		if( !ent->r.inuse )
			continue;
		if( G_ItemTimerNeeded( ent->item ) ) {
			Spawn_ItemTimer( ent );
			numTimers++;
		} else if( G_ItemTimerUnimportant( ent->item ) && numUnimportant < MAX_EDICTS ) {
			unimportant[numUnimportant++] = ent;
		}
	}
	// The limit counts the important timers alone: with four of them and six green armors, all six
	// are added and ten timers run; with five, none of the green armors gets one.
	if( numTimers < 5 ) {
		while( numUnimportant > 0 )
			Spawn_ItemTimer( unimportant[--numUnimportant] );
	}
}

//
// Pickups
//
static bool G_ItemVisibleOrSolid( const edict_t *ent ) {
	return ent->s.modelindex || ent->r.solid;
}

// Returns whether there is room; with add false it only asks and changes nothing. An item without
// an inventoryMax is capped at 255. With 90 held and a limit of 100, adding 20 leaves 100 and
// still counts as taken.
bool Add_Ammo( game_client_t *client, const itemdef_t *item, int count, bool add ) {
	if( !client || !item || item->tag <= 0 || item->tag >= MAX_ITEMS )
		return false;
	const int max = item->inventoryMax > 0 ? item->inventoryMax : 255;
	int &held = client->ps.inventory[item->tag];
	if( held >= max )
		return false;
	if( add ) {
		held += count;
		if( held > max )
			held = max;
	}
	return true;
}

bool Add_Armor( edict_t *ent, edict_t *other, bool add ) {
	game_client_t *client = other->r.client;
	const itemdef_t *item = ent->item;
	if( !client || !item || !( item->type & IT_ARMOR ) )
		return false;
	const float armor = client->spawnState.armor;
	const int max = GS_Armor_MaxCountForTag( item->tag );
	if( max && armor >= max )
		return false;
	// The cap is the larger of the item's own limit and that of the class the held armor falls in.
	// With both at 125, 100 held and a quantity of 50, the sum 150 is cut to 125. A limit of 0
	// means no cap.
	int cap = max;
	const int heldMax = GS_Armor_MaxCountForTag( GS_Armor_TagForCount( armor ) );
	if( heldMax > cap )
		cap = heldMax;
	const float sum = armor + item->quantity;
	const float newArmor = ( !max || cap > sum ) ? sum : (float)cap;
	// A pickup that would add nothing is refused, so the item stays for someone else.
	if( newArmor <= armor )
		return false;
	if( add ) {
		client->spawnState.armor = newArmor;
		client->ps.stats[STAT_ARMOR] = (int16_t)G_RoundedHealth( newArmor );
		client->levelState.stats.armorTaken += item->quantity;
		if( other->s.team >= 0 && other->s.team < GS_MAX_TEAMS )
			teamlist[other->s.team].stats.armorTaken += item->quantity;
	}
	return true;
}

// Whatever the pack holds is offered to Add_Ammo, and its answers are ignored: a client takes the
// pack even when there is no room for any of it.
static bool Pickup_AmmoPack( edict_t *ent, edict_t *other ) {
	if( !other->r.client )
		return false;
	for( int tag = AMMO_GUNBLADE; tag < AMMO_TOTAL; tag++ ) {
		const itemdef_t *ammo = GS_FindItemByTag( tag );
		if( ammo )
			Add_Ammo( other->r.client, ammo, ent->packAmmo[tag], true );
	}
	return true;
}

static bool Pickup_Ammo( edict_t *ent, edict_t *other ) {
	const itemdef_t *item = ent->item;
	if( item->tag >= AMMO_PACK_WEAK && item->tag <= AMMO_PACK )
		return Pickup_AmmoPack( ent, other );
	// A count on the entity, as Drop_Ammo sets it, goes before the item's standard quantity; zero
	// means none was given.
	const int count = ent->count ? ent->count : item->quantity;
	return Add_Ammo( other->r.client, item, count, true );
}

static bool Pickup_Health( edict_t *ent, edict_t *other ) {
	const itemdef_t *item = ent->item;
	// The rounded health is compared, so a fraction that shows as full already refuses the item.
	if( !( ent->style & ITEMSTYLE_IGNORE_MAX ) && G_RoundedHealth( other->health ) >= other->maxHealth )
		return false;
	if( other->health < 0.5f )
		other->health = 0.5f;
	other->health += item->quantity;
	if( other->r.client ) {
		other->r.client->levelState.stats.healthTaken += item->quantity;
		if( other->s.team >= 0 && other->s.team < GS_MAX_TEAMS )
			teamlist[other->s.team].stats.healthTaken += item->quantity;
	}
	// For a quantity of 25, health 90 with a maximum of 100 ends at 100, and health 190 with the
	// ignoring style ends at 200.
	const float cap = ( ent->style & ITEMSTYLE_IGNORE_MAX ) ? 200.0f : (float)other->maxHealth;
	if( other->health > cap )
		other->health = cap;
	// The taker is stored before Touch_Item calls SetRespawn, which looks at this owner to choose
	// between waiting and counting down.
	if( ent->style & ITEMSTYLE_TIMED )
		ent->r.owner = other;
	return true;
}

static bool Pickup_Powerup( edict_t *ent, edict_t *other ) {
	const itemdef_t *item = ent->item;
	if( !item->tag || !other->r.client || item->tag >= MAX_ITEMS )
		return false;
	int &held = other->r.client->ps.inventory[item->tag];
	// A powerup without a quantity is simply counted. The others add one more than their amount: a
	// quantity of 30 adds 31, and a dropped one with 12 left adds 13.
	if( !item->quantity )
		held += 1;
	else if( ent->spawnflags & SPAWNFLAG_ITEM_DROPPED )
		held += ent->count + 1;
	else
		held += item->quantity + 1;
	return true;
}

bool G_PickupItem( edict_t *ent, edict_t *other ) {
	if( !ent || !other || !ent->item )
		return false;
	if( other->r.client && !G_ItemVisibleOrSolid( other ) )
		return false;
	const itemdef_t *item = ent->item;
	if( !( item->flags & ITFLAG_PICKABLE ) )
		return false;
	// The first matching type bit decides, so an item with several bits is handled as the earliest
	// kind in this chain. The scripts hear of a pickup when a client really took something.
	bool taken = false;
	if( item->type & IT_WEAPON )
		taken = Pickup_Weapon( ent, other );
	else if( item->type & IT_AMMO )
		taken = Pickup_Ammo( ent, other );
	else if( item->type & IT_ARMOR )
		taken = Add_Armor( ent, other, true );
	else if( item->type & IT_HEALTH )
		taken = Pickup_Health( ent, other );
	else if( item->type & IT_POWERUP )
		taken = Pickup_Powerup( ent, other );
	if( taken && other->r.client )
		G_Gametype_ScoreEvent( other->r.client, "pickup", item->classname );
	return taken;
}

void Touch_ItemSound( edict_t *other, const itemdef_t *item ) {
	if( !item->pickupSound )
		return;
	const int channel = ( item->type & IT_POWERUP ) ? CHAN_ITEM : CHAN_AUTO;
	G_Sound( other, channel, trap_SoundIndex( item->pickupSound ), ATTN_NORM );
}

static bool G_ItemStaysAfterPickup( const edict_t *ent ) {
	return !( ent->spawnflags & SPAWNFLAG_ITEM_DROPPED ) && G_Gametype_CanRespawnItem( ent->item );
}

void Touch_Item( edict_t *ent, edict_t *other, plane_t *plane, int surfFlags ) {
	if( !other->r.client || !G_ItemVisibleOrSolid( other ) )
		return;
	if( !( other->r.client->ps.pmove.stats[PM_STAT_FEATURES] & PMFEAT_ITEMPICK ) )
		return;
	const itemdef_t *item = ent->item;
	if( !G_ItemIsPickable( item ) || !G_Gametype_CanPickUpItem( item ) )
		return;

	const bool taken = G_PickupItem( ent, other );
	// The targets fire on the first touch that gets this far, even when the item was not taken,
	// and the flag stops later touches from firing them again. They may remove the item, hence the
	// test before it is used further.
	if( !( ent->spawnflags & SPAWNFLAG_ITEM_TARGETS_USED ) ) {
		G_UseTargets( ent, other );
		ent->spawnflags |= SPAWNFLAG_ITEM_TARGETS_USED;
		if( !ent->r.inuse )
			return;
	}
	if( !taken )
		return;

	game_client_t *client = other->r.client;
	G_AddPlayerStateEvent( client, PSEV_PICKUP, item->tag );
	G_AwardPlayerPickup( other, ent );
	client->lastPickup = ent;
	client->ps.stats[STAT_PICKUP_ITEM] = (int16_t)item->tag;
	client->spawnState.pickupMsgTime = level.time + 3000;
	if( ent->attenuation )
		Touch_ItemSound( other, item );

	// Map items that the gametype lets come back are hidden until then; dropped ones are freed, as
	// are those that may not respawn.
	if( G_ItemStaysAfterPickup( ent ) )
		SetRespawn( ent, G_Gametype_RespawnTimeForItem( item ) );
	else
		G_FreeEdict( ent );
}

//
// Respawning
//
void SetRespawn( edict_t *ent, int delay ) {
	if( !ent->item )
		return;
	if( delay < 0 ) {
		G_FreeEdict( ent );
		return;
	}
	G_ItemHide( ent );
	// A timed item with a taker ignores the delay for now. MegaHealth_think clears the owner later
	// and calls this function again, which then takes the other branch and starts the countdown.
	if( ( ent->style & ITEMSTYLE_TIMED ) && ent->r.owner ) {
		ent->nextThink = level.time + 1;
		ent->think = MegaHealth_think;
	} else {
		ent->nextThink = level.time + delay;
		ent->think = DoRespawn;
	}
	GClip_LinkEntity( ent );
}

void DoRespawn( edict_t *ent ) {
	// For a team the entity passed in need not be the one that appears: a member is drawn at
	// random from the master's chain. With three members the choice is 0 to 2, and 2 follows two
	// links to the last one.
	if( ent->team && ent->teammaster ) {
		edict_t *master = ent->teammaster;
		int count = 0;
		for( edict_t *e = master; e; e = e->itemTeamChain )
			count++;
		int choice = count ? rand() % count : 0;
		for( ent = master; choice > 0 && ent->itemTeamChain; choice-- )
			ent = ent->itemTeamChain;
	}
	G_ItemShow( ent );
	GClip_LinkEntity( ent );
	G_AddEvent( ent, EV_ITEM_RESPAWN, ent->item ? ent->item->tag : 0, true );

	// The three powerups below are announced to the whole level; other items only get the respawn
	// event at their own place.
	const char *sound = nullptr;
	if( ent->item ) {
		switch( ent->item->tag ) {
			case POWERUP_QUAD: sound = "sounds/items/quad_spawn"; break;
			case POWERUP_SHELL: sound = "sounds/items/shell_spawn"; break;
			case POWERUP_REGEN: sound = "sounds/items/regen_spawn"; break;
			default: break;
		}
	}
	if( sound )
		G_GlobalSound( CHAN_AUTO, trap_SoundIndex( sound ) );
}

// Looks again at each think until the taker has left, joined the spectators or dropped to the
// maximum health.
static void MegaHealth_think( edict_t *self ) {
	self->nextThink = level.time + 1;
	edict_t *taker = self->r.owner;
	if( taker && taker->r.inuse && taker->s.team != TEAM_SPECTATOR && G_RoundedHealth( taker->health ) > taker->maxHealth )
		return;
	// The owner must be cleared before SetRespawn, which would otherwise choose the waiting branch
	// again, and the item would not return.
	self->r.owner = nullptr;
	if( G_ItemStaysAfterPickup( self ) )
		SetRespawn( self, G_Gametype_RespawnTimeForItem( self->item ) );
	else
		G_FreeEdict( self );
}

// A script's delay in milliseconds: beyond the range of an int (about 24.8 days) it is held
// at the largest, which never comes within a match; a negative one removes the items.
static int G_Items_RespawnMsec( float delay ) {
	const float ms = delay * 1000;
	// The bounds are tested as floats because converting a value outside the range of an int is
	// undefined. 2147483648 is the first float too large, while the lowest int itself can be
	// represented and is let through.
	if( ms >= 2147483648.0f || ms < -2147483648.0f ) {
		if( developer->integer )
			G_Printf( "WARNING: G_Items_RespawnByType: delay %g is out of range: it is held there\n", delay );
		return ms > 0 ? INT_MAX : INT_MIN;
	}
	const int whole = (int)ms;
	// A delay under one millisecond, zero included, becomes 1, so the item returns at a later
	// think and not inside this call.
	return whole ? whole : 1;
}

void G_Items_RespawnByType( unsigned int typeMask, int item_tag, float delay ) {
	// A NaN has to be caught first: it fails both range comparisons in G_Items_RespawnMsec and
	// would reach the cast.
	if( std::isnan( delay ) ) {
		G_Printf( "G_Items_RespawnByType: the delay is not a number: no item is changed\n" );
		return;
	}
	const int ms = G_Items_RespawnMsec( delay );
	for( int i = gs.maxclients + 1; i < game.numentities; i++ ) {
		edict_t *ent = &game.edicts[i];
		if( !ent->r.inuse || !ent->item )
			continue;
		// A mask of 0 fits every type, and further down an item_tag of 0 or less fits every tag.
		if( typeMask && !( ent->item->type & typeMask ) )
			continue;
		// This comes before the test of item_tag, so dropped items of a matching type are removed
		// whatever their tag is.
		if( ent->spawnflags & SPAWNFLAG_ITEM_DROPPED ) {
			G_FreeEdict( ent );
			continue;
		}
		if( !G_Gametype_CanRespawnItem( ent->item ) )
			continue;
		if( item_tag > 0 && ent->item->tag != item_tag )
			continue;
		if( ms < 0 ) {
			G_FreeEdict( ent );
			continue;
		}
		// Forgetting the taker makes SetRespawn use the delay given here instead of waiting for
		// the mega health to wear off.
		if( ent->style & ITEMSTYLE_TIMED )
			ent->r.owner = nullptr;
		SetRespawn( ent, ms );
	}
}

//
// Dropping
//
static void drop_temp_touch( edict_t *ent, edict_t *other, plane_t *plane, int surfFlags ) {
	// For the first second the dropper cannot take the item back, though others can. After that
	// drop_make_touchable installs Touch_Item directly.
	if( other == ent->r.owner )
		return;
	Touch_Item( ent, other, plane, surfFlags );
}

static void drop_make_touchable( edict_t *ent ) {
	ent->touch = Touch_Item;
	const int timeout = G_Gametype_DroppedItemTimeout( ent->item );
	if( timeout ) {
		// The timeout is in seconds and multiplied as a 64-bit number. With a timeout of 0 no
		// think is set, and the item lies there until it is taken or removed.
		ent->nextThink = level.time + 1000 * (int64_t)timeout;
		ent->think = G_FreeEdict;
	}
}

// Serves as the entity's stop function and clears itself, so that the bots' goal is added once.
static void drop_stop( edict_t *ent ) {
	AI_AddGoalEntity( ent );
	ent->stop = nullptr;
}

// Fills a dropped ammo pack; false when it took nothing from a client.
static bool G_FillAmmoPack( edict_t *drop, edict_t *ent, const itemdef_t *item ) {
	const bool weak = item->tag == AMMO_PACK_WEAK || item->tag == AMMO_PACK;
	const bool strong = item->tag == AMMO_PACK_STRONG || item->tag == AMMO_PACK;
	bool took = false;
	// The loop starts behind the gunblade, whose ammo is therefore not put into a pack.
	for( int w = WEAP_GUNBLADE + 1; w < WEAP_TOTAL; w++ ) {
		const itemdef_t *weapon = GS_FindItemByTag( w );
		if( !weapon )
			continue;
		const int tags[2] = { weak ? weapon->weakAmmoTag : 0, strong ? weapon->ammoTag : 0 };
		for( int tag : tags ) {
			if( tag <= 0 || tag >= AMMO_TOTAL )
				continue;
			if( ent->r.client ) {
				int &held = ent->r.client->ps.inventory[tag];
				if( held > 0 ) {
					// A client's ammo is moved, not copied: 40 held becomes 40 in the pack and 0
					// in the inventory. For other droppers the pack gets the standard quantity of
					// each ammo.
					drop->packAmmo[tag] = held;
					held = 0;
					took = true;
				}
			} else {
				const itemdef_t *ammo = GS_FindItemByTag( tag );
				if( ammo )
					drop->packAmmo[tag] = ammo->quantity;
			}
		}
	}
	return took || !ent->r.client;
}

// Builds the item and throws it, returning null when the gametype forbids it or a client's pack
// would be empty. Ammo of a single kind and counted items are taken from the inventory by the
// callers, but packs and powerups with a quantity are already moved here.
edict_t *Drop_Item( edict_t *ent, const itemdef_t *item ) {
	if( !ent || !item || !G_Gametype_CanDropItem( item, false ) )
		return nullptr;
	edict_t *drop = G_Spawn();
	drop->classname = item->classname;
	drop->item = item;
	drop->spawnflags |= SPAWNFLAG_ITEM_DROPPED;
	VectorCopy( item_box_mins, drop->r.mins );
	VectorCopy( item_box_maxs, drop->r.maxs );
	drop->r.solid = SOLID_TRIGGER;
	drop->moveType = MOVETYPE_TOSS;
	drop->touch = drop_temp_touch;
	drop->stop = drop_stop;
	drop->r.owner = ent;
	drop->r.svflags &= ~SVF_NOCLIENT;
	drop->s.team = ent->s.team;
	drop->s.type = ET_ITEM;
	drop->s.skinNum = item->tag;
	drop->s.effects = 0;
	G_ItemSetModels( drop, item, nullptr );
	drop->attenuation = 1;

	const bool isPack = item->tag >= AMMO_PACK_WEAK && item->tag <= AMMO_PACK;
	vec3_t forward;
	if( ent->r.client ) {
		AngleVectors( ent->r.client->ps.viewangles, forward, nullptr, nullptr );
		vec3_t end;
		VectorMA( ent->s.origin, 24, forward, end );
		end[2] -= 16;
		trace_t tr;
		// The item's own box is traced from the player to a point 24 units ahead and 16 down, and
		// it starts where the trace ends, so it is not put behind a nearby wall.
		G_Trace( &tr, ent->s.origin, drop->r.mins, drop->r.maxs, end, ent, MASK_SOLID );
		VectorCopy( tr.endpos, drop->s.origin );
		drop->spawnflags |= SPAWNFLAG_ITEM_DROPPED_BY_PLAYER;
		if( isPack && !G_FillAmmoPack( drop, ent, item ) ) {
			G_FreeEdict( drop );
			return nullptr;
		}
		if( ( item->type & IT_POWERUP ) && item->quantity && item->tag < MAX_ITEMS ) {
			int &held = ent->r.client->ps.inventory[item->tag];
			// What is left of the powerup travels with it: with 12 held, count becomes 12 and the
			// dropper is left with 0.
			drop->count = held > 0 ? held : item->quantity;
			held = 0;
		}
	} else {
		AngleVectors( ent->s.angles, forward, nullptr, nullptr );
		VectorCopy( ent->s.origin, drop->s.origin );
		if( isPack )
			G_FillAmmoPack( drop, ent, item );
		if( ( item->type & IT_POWERUP ) && item->quantity )
			drop->count = item->quantity;
	}

	VectorScale( forward, 100, drop->velocity );
	// Set after the scaling, so the upward speed is 300 whether the dropper looks up or down.
	drop->velocity[2] = 300;
	drop->think = drop_make_touchable;
	drop->nextThink = level.time + 1000;

	if( ent->r.client ) {
		ent->r.client->lastDropItem = item;
		VectorCopy( drop->s.origin, ent->r.client->lastDropOrigin );
	}
	GClip_LinkEntity( drop );
	return drop;
}

static void Drop_Ammo( edict_t *ent, const itemdef_t *item ) {
	edict_t *drop = Drop_Item( ent, item );
	if( !drop || !ent->r.client || item->tag >= MAX_ITEMS )
		return;
	int &held = ent->r.client->ps.inventory[item->tag];
	// With 7 held and a quantity of 10, the drop carries 7 and nothing stays behind.
	drop->count = held < item->quantity ? held : item->quantity;
	held -= drop->count;
}

static void Drop_General( edict_t *ent, const itemdef_t *item ) {
	edict_t *drop = Drop_Item( ent, item );
	// The test for more than zero matters for powerups, whose inventory Drop_Item may already have
	// emptied; without it the count would go to -1.
	if( drop && ent->r.client && item->tag < MAX_ITEMS && ent->r.client->ps.inventory[item->tag] > 0 )
		ent->r.client->ps.inventory[item->tag]--;
}

void G_DropItem( edict_t *ent, const itemdef_t *item ) {
	if( !ent || !item || !( item->flags & ITFLAG_DROPABLE ) || !G_Gametype_CanDropItem( item, false ) )
		return;
	if( item->type & IT_WEAPON )
		Drop_Weapon( ent, item );
	else if( item->type & IT_AMMO )
		Drop_Ammo( ent, item );
	else
		Drop_General( ent, item );
}

void G_UseItem( edict_t *ent, const itemdef_t *item ) {
	if( item && ( item->flags & ITFLAG_USABLE ) && ( item->type & IT_WEAPON ) )
		Use_Weapon( ent, item );
}

//
// Flag bases, collected once per level
//
static edict_t *flagBases[GS_MAX_TEAMS];
// Tells a level without flag bases from one not searched yet, so the entities are walked once and
// not on each call.
static bool flagBasesCollected;

void G_Items_ClearLevelCaches( void ) {
	memset( flagBases, 0, sizeof( flagBases ) );
	flagBasesCollected = false;
}

edict_t *G_ClosestFlagBase( edict_t *ent ) {
	if( !flagBasesCollected ) {
		flagBasesCollected = true;
		for( int i = gs.maxclients + 1; i < game.numentities; i++ ) {
			edict_t *e = &game.edicts[i];
			if( e->r.inuse && e->s.type == ET_FLAG_BASE && e->s.team >= 0 && e->s.team < GS_MAX_TEAMS )
				flagBases[e->s.team] = e;
		}
	}
	// With one base missing the other is returned at any distance, and with none the answer is
	// null.
	edict_t *alpha = flagBases[TEAM_ALPHA], *beta = flagBases[TEAM_BETA];
	if( !alpha || !beta )
		return alpha ? alpha : beta;
	const float da = Distance( ent->s.origin, alpha->s.origin ), db = Distance( ent->s.origin, beta->s.origin );
	// Distances of 500 and 508 give null, while 500 to alpha and 520 to beta give alpha. Callers
	// must be ready for null, as Spawn_ItemTimer is.
	if( fabsf( da - db ) <= 10 )
		return nullptr;   // equidistant items belong to no side
	return da < db ? alpha : beta;
}
