// Entity records: handing them out and taking them back, searches by field and distance,
// firing targets, and the one place through which entity callbacks run.
#include <strings.h>

#include "game/g_traps.h"

// Manages a bounded array of entity records. G_Spawn claims a slot above the client range and
// G_InitEdict gives it its defaults, while G_FreeEdict detaches it, zeroes it and stamps the time
// that later delays its reuse. The searches walk the array by index and resume after the record
// passed in, so a caller loops by feeding the last result back. G_UseTargets builds on them to
// remove and fire entities by name, reaching its targets through G_CallUse, which bounds
// recursion. The callback wrappers prefer a native handler and fall back to a script one on
// script-spawned entities.
bool G_IsDeadPlayer( const edict_t *ent ) {
	return ent->r.client && ent->s.team != TEAM_SPECTATOR && G_RoundedHealth( ent->health ) <= 0;
}

// Fields not set here keep their values. A reused slot is already zero from G_FreeEdict's memset,
// apart from freetime, so a caller that initialises a live record must clear the rest itself.
void G_InitEdict( edict_t *e ) {
	e->r.inuse = 1;
	e->classname = nullptr;
	e->gravity = 1.0f;
	e->s.number = ENTNUM( e );
	e->timeDelta = 0;
	e->s.team = 0;
	e->deadflag = 0;
	e->s.teleported = 0;
	e->timeStamp = 0;
	e->s.linearProjectile = 0;
	e->scriptSpawned = false;
	G_asResetEntityBehavoirs( e );

	// a bot's entity stays a bot's
	if( e->r.svflags & SVF_FAKECLIENT )
		e->r.svflags = SVF_NOCLIENT | SVF_FAKECLIENT;
	else
		e->r.svflags = SVF_NOCLIENT;

	memset( &e->oldState, 0, sizeof( e->oldState ) );
	memset( &e->snap, 0, sizeof( e->snap ) );
	memset( e->packAmmo, 0, sizeof( e->packAmmo ) );
}

// A record freed a moment ago may still be in a client's view; the level's first seconds and
// records never stamped are exempt.
static bool G_FreeRecordReusable( const edict_t *e ) {
	// The first test passes a freetime of zero. A later stamp must be passed by more than 500 on
	// the realtime clock: freed at 10000, a slot is refused at 10500 and accepted at 10501.
	return e->freetime < level.spawnedTimeStamp + 2000 || (uint64_t)( e->freetime + 500 ) < (uint64_t)game.realtime;
}

// Prefers a slot that has rested, then growing the used range, and takes a recently freed slot
// only when the array is full.
edict_t *G_Spawn( void ) {
	if( !level.canSpawnEntities )
		G_Printf( "WARNING: Spawning entity before map entities have been spawned\n" );

	edict_t *freed = nullptr;
	int i;
	// Slot 0 is the world and the next gs.maxclients slots belong to clients, so with 8 clients
	// the search starts at 9. Slots held for the body queue are skipped even when unused.
	for( i = gs.maxclients + 1; i < game.numentities; i++ ) {
		edict_t *e = &game.edicts[i];
		if( e->r.inuse || G_BodyQueueReserved( i ) )
			continue;
		if( G_FreeRecordReusable( e ) ) {
			G_InitEdict( e );
			return e;
		}
		if( !freed )
			freed = e;
	}

	if( i >= game.maxentities ) {
		if( !freed )
			G_Error( "G_Spawn: no free edicts" );
		G_InitEdict( freed );
		return freed;
	}

	edict_t *e = &game.edicts[game.numentities];
	game.numentities++;
	G_LocateEntities();
	G_InitEdict( e );
	return e;
}

// The type and number are read before the memset wipes them, and the unlinking and the AI and
// script releases run while the record still holds its contents.
void G_FreeEdict( edict_t *ed ) {
	if( !ed )
		return;
	const bool evt = ed->s.type >= ET_EVENT;
	const int num = ENTNUM( ed );

	GClip_UnlinkEntity( ed );
	AI_RemoveGoalEntity( ed );
	G_FreeAI( ed );
	G_asReleaseEntityBehavoirs( ed );

	memset( ed, 0, sizeof( *ed ) );
	ed->r.inuse = 0;
	ed->s.number = num;
	ed->r.svflags = SVF_NOCLIENT;
	ed->scriptSpawned = false;

	// Events keep the zero freetime left by the memset, so G_FreeRecordReusable lets their slots
	// go out again at once.
	if( !evt && game.realtime != level.spawnedTimeStamp )
		ed->freetime = game.realtime;
}

// Pass null to start at slot 0 and the last result to go on. Only the position of from is used, so
// a search can continue from a record just freed, as the killtarget loop does.
edict_t *G_Find( edict_t *from, const char *edict_t::*field, const char *match ) {
	if( !match )
		return nullptr;
	int i = from ? ENTNUM( from ) + 1 : 0;
	for( ; i < game.numentities; i++ ) {
		edict_t *e = &game.edicts[i];
		if( !e->r.inuse )
			continue;
		const char *s = e->*field;
		if( s && !strcasecmp( s, match ) )
			return e;
	}
	return nullptr;
}

// Walks from the record after `from` up to `to` (or the last record) over solid entities.
template <typename Test>
static edict_t *G_FindSolidInRange( edict_t *from, edict_t *to, Test test ) {
	// The start is exclusive and the end inclusive: from slot 10 to slot 20 tests slots 11 to 20.
	const int first = from ? ENTNUM( from ) + 1 : 0;
	const int last = to ? ENTNUM( to ) : game.numentities - 1;
	for( int i = first; i <= last && i < game.numentities; i++ ) {
		edict_t *e = &game.edicts[i];
		if( !e->r.inuse || e->r.solid == SOLID_NOT )
			continue;
		if( test( e ) )
			return e;
	}
	return nullptr;
}

// Measures to the centre of the entity's box, so a large box whose edge lies inside rad can be
// passed over; G_FindBoxInRadius finds that one.
edict_t *findradius( edict_t *from, edict_t *to, const vec3_t org, float rad ) {
	return G_FindSolidInRange( from, to, [&]( const edict_t *e ) {
		vec3_t eorg;
		for( int j = 0; j < 3; j++ )
			eorg[j] = org[j] - ( e->s.origin[j] + ( e->r.mins[j] + e->r.maxs[j] ) * 0.5f );
		const float sq = VectorLengthSquared( eorg );
		// The length is sq times its reciprocal root, about 25 * 0.2 = 5. Zero skips the root,
		// which has no finite value there.
		const float len = sq > 0 ? sq * Q_RSqrt( sq ) : 0.0f;
		return len <= rad;
	} );
}

edict_t *G_FindBoxInRadius( edict_t *from, edict_t *to, const vec3_t org, float rad ) {
	return G_FindSolidInRange( from, to, [&]( const edict_t *e ) {
		vec3_t mins, maxs;
		VectorAdd( e->s.origin, e->r.mins, mins );
		VectorAdd( e->s.origin, e->r.maxs, maxs );
		return BoundsAndSphereIntersect( mins, maxs, org, rad );
	} );
}

// Chooses among the first eight matches in slot order; entities beyond those are not considered.
edict_t *G_PickTarget( const char *targetname ) {
	constexpr int MAXCHOICES = 8;
	if( !targetname ) {
		G_Printf( "G_PickTarget called with NULL targetname\n" );
		return nullptr;
	}
	edict_t *choice[MAXCHOICES];
	int num_choices = 0;
	edict_t *ent = nullptr;
	while( num_choices < MAXCHOICES && ( ent = G_Find( ent, &edict_t::targetname, targetname ) ) != nullptr )
		choice[num_choices++] = ent;
	if( !num_choices ) {
		G_Printf( "G_PickTarget: target %s not found\n", targetname );
		return nullptr;
	}
	return choice[rand() % num_choices];
}

// Runs on the temporary entity made by G_UseTargets. Its own delay is zero, so this second call
// fires at once.
void Think_Delay( edict_t *ent ) {
	G_UseTargets( ent, ent->activator );
	G_FreeEdict( ent );
}

void G_UseTargets( edict_t *ent, edict_t *activator ) {
	// A delay of 1.5 puts the think 1500 ms ahead. The targets then see the temporary entity as
	// other, not ent.
	if( ent->delay ) {
		edict_t *t = G_Spawn();
		t->classname = "delayed_use";
		t->nextThink = level.time + (int64_t)( 1000.0f * ent->delay );
		t->think = Think_Delay;
		t->activator = activator;
		if( !activator )
			G_Printf( "Think_Delay with no activator\n" );
		t->message = ent->message;
		t->target = ent->target;
		t->killtarget = ent->killtarget;
		return;
	}

	if( ent->message ) {
		G_CenterPrintMsg( activator, "%s", ent->message );
		const int sound = ent->noiseIndex ? ent->noiseIndex : trap_SoundIndex( "sounds/misc/talk" );
		G_Sound( activator, CHAN_AUTO, sound, ATTN_NORM );
	}

	if( ent->killtarget ) {
		edict_t *t = nullptr;
		while( ( t = G_Find( t, &edict_t::targetname, ent->killtarget ) ) != nullptr ) {
			// ent may carry the killtarget name itself, so it is checked after each removal before
			// its fields are read again.
			G_FreeEdict( t );
			if( !ent->r.inuse ) {
				G_Printf( "entity was removed while using killtargets\n" );
				return;
			}
		}
	}

	if( ent->target ) {
		edict_t *t = nullptr;
		while( ( t = G_Find( t, &edict_t::targetname, ent->target ) ) != nullptr ) {
			if( t == ent ) {
				G_Printf( "WARNING: Entity used itself.\n" );
				continue;
			}
			// A target's use handler may free ent, which the loop condition would read next.
			G_CallUse( t, ent, activator );
			if( !ent->r.inuse ) {
				G_Printf( "entity was removed while using targets\n" );
				return;
			}
		}
	}
}

void G_CallThink( edict_t *ent ) {
	if( ent->think ) {
		ent->think( ent );
	} else if( ent->scriptSpawned && ent->scriptThink ) {
		G_asCallMapEntityThink( ent );
	} else if( developer->integer ) {
		if( ent->classname )
			G_Printf( "NULL ent->think in %s\n", ent->classname );
		else
			G_Printf( "NULL ent->think in %s\n", va( "'no classname. Entity type is %i", ent->s.type ) );
	}
}

void G_CallTouch( edict_t *self, edict_t *other, plane_t *plane, int surfFlags ) {
	if( self->touch )
		self->touch( self, other, plane, surfFlags );
	else if( self->scriptSpawned && self->scriptTouch )
		G_asCallMapEntityTouch( self, other, plane, surfFlags );

	// Does not depend on the handlers above: an AI is told what it touched even when self has no
	// touch handler.
	if( other && other->ai.type != AI_TYPE_NONE )
		AI_TouchedEntity( other, self );
}

// Entities that use each other (two relays targeting each other, a counter feeding a
// spawner that feeds it back) would recurse until the stack ends; past this depth the whole
// chain of uses stops (so a cycle that fans out cannot run on at the bound either) and the
// map keeps running.
static constexpr int MAX_USE_NESTING = 64;
static int g_useNesting;
static bool g_useChainStopped;

// Up to 64 calls may be active; the next one sets g_useChainStopped. From then on further uses
// return at once, until the outermost call unwinds to depth zero and clears the flag.
void G_CallUse( edict_t *self, edict_t *other, edict_t *activator ) {
	if( g_useChainStopped )
		return;
	if( g_useNesting >= MAX_USE_NESTING ) {
		g_useChainStopped = true;
		if( developer->integer )
			G_Printf( "WARNING: uses nested deeper than %i at entity %i (%s, targetname %s): stopped\n",
				MAX_USE_NESTING, ENTNUM( self ), self->classname ? self->classname : "no classname",
				self->targetname ? self->targetname : "none" );
		return;
	}
	struct Nesting {
		Nesting() { g_useNesting++; }
		~Nesting() {
			if( --g_useNesting == 0 )
				g_useChainStopped = false;
		}
	} nesting;
	if( self->use )
		self->use( self, other, activator );
	else if( self->scriptSpawned && self->scriptUse )
		G_asCallMapEntityUse( self, other, activator );
}

void G_CallStop( edict_t *self ) {
	if( self->stop )
		self->stop( self );
	else if( self->scriptSpawned && self->scriptStop )
		G_asCallMapEntityStop( self );
}

void G_CallPain( edict_t *ent, edict_t *attacker, float kick, float damage ) {
	// The native handler gets damage cut to an int, so 12.7 arrives as 12, while the script
	// handler gets the float.
	if( ent->pain )
		ent->pain( ent, attacker, kick, (int)damage );
	else if( ent->scriptSpawned && ent->scriptPain )
		G_asCallMapEntityPain( ent, attacker, kick, damage );
}

void G_CallDie( edict_t *ent, edict_t *inflictor, edict_t *attacker, int damage, const vec3_t point ) {
	if( ent->die )
		ent->die( ent, inflictor, attacker, damage, point );
	else if( ent->scriptSpawned && ent->scriptDie )
		G_asCallMapEntityDie( ent, inflictor, attacker, damage, point );
}

// The input must not be null, because strlen reads it. The size includes the terminator.
char *_G_CopyString( const char *in, const char *filename, int fileline ) {
	const size_t size = strlen( in ) + 1;
	char *out = static_cast<char *>( trap_MemAlloc( size, filename, fileline ) );
	memcpy( out, in, size );
	return out;
}
