// The script API's classes: the entity, client, bot, trace, item, match, game type, team and
// statistics records as scripts see them.
#include <climits>

#include "game/scripting/g_as_api.h"
#include "game/world/g_mapents.h"
#include "game/g_traps.h"

// The calls below pass the object as the last argument, which is why the entity, client, trace or
// other record stands last in the C++ parameter lists although the script writes it before the
// dot. A new method must keep that order, or it reads its object from the wrong argument.
#define OBJLAST ANGEL_CALL_CDECL_OBJLAST
// Properties are bound by byte offset: the script reads and writes the member's memory itself,
// with no function in between. The type named in a table's text must therefore match the size and
// layout of the C++ member, and nothing here can validate or react to a write. A value that needs
// checking belongs in a get/set method pair instead.
#define FIELD( type, field ) ( (unsigned int)offsetof( type, field ) )

// Tells a world entity from a record the script made. The number must be non-negative and must
// index back to this very pointer in game.edicts; anything else, null included, comes out as null.
// Callers use the result both as a test and as the value to pass on, so an unknown attacker or
// activator simply turns into none.
edict_t *G_asCheckedEntity( edict_t *ent ) {
	return ent && ENTNUM( ent ) >= 0 && &game.edicts[ENTNUM( ent )] == ent ? ent : nullptr;
}

// The test works on the address alone and reads no member of the record, so a record outside
// game.clients is recognised without relying on what it contains. The result is the same pointer
// or null, also while game.clients is not yet allocated.
game_client_t *G_asCheckedClient( game_client_t *client ) {
	if( !client || !game.clients )
		return nullptr;
	// The addresses are compared as integers because ordering or subtracting pointers that do not
	// belong to the same array is not defined in C++.
	const uintptr_t at = reinterpret_cast<uintptr_t>( client ), start = reinterpret_cast<uintptr_t>( game.clients );
	if( at < start || at >= start + (size_t)gs.maxclients * sizeof( game_client_t ) )
		return nullptr;
	// An address inside the array must also sit on a record boundary. With records of 100 bytes
	// starting at 1000, address 1300 gives 300 % 100 = 0 and passes as slot 3, while 1250 leaves
	// 50 and is refused.
	return ( at - start ) % sizeof( game_client_t ) ? nullptr : client;
}

// A vec3_t is an array and can not be returned by value, so the getters wrap a copy in the
// script's vector struct. The script gets a snapshot: changing it does not touch the entity until
// the matching setter is called.
static asvec3_t G_asVec( const vec3_t v ) {
	asvec3_t out;
	VectorCopy( v, out.v );
	return out;
}

// Records with a count and a made-by-script flag: made by the script in level memory, freed
// when its last reference goes; the game's own records are never freed.
template <typename T>
static T *G_asRecord_Factory( void ) {
	T *record = static_cast<T *>( G_LevelMalloc( sizeof( T ) ) );
	// The count starts at one for the handle the script receives from the factory; starting at
	// zero would let the first release of a second handle free the record while the first is still
	// in use.
	record->asRefCount = 1;
	record->asFactored = true;
	return record;
}
template <typename T>
static void G_asRecord_AddRef( T *record ) {
	// Game records are counted too, although their count never decides their lifetime: only
	// asFactored records are freed in the release below.
	record->asRefCount++;
}
// The statistics of a client or team are a record of their own inside it: while the script
// still holds them, the record around them stays (level memory goes at the level's end anyway).
template <typename T>
static bool G_asRecord_HeldInside( const T * ) {
	// The general answer for record types without embedded statistics. For clients and teams the
	// two plain functions below win overload resolution over this template, so the release needs
	// no case distinction of its own.
	return false;
}
static bool G_asRecord_HeldInside( const game_client_t *client ) {
	// The stats property hands out a reference into the middle of this client record, and that
	// reference is counted in the embedded record, not in the client's own count. Freeing the
	// client on its own count alone would leave the script with statistics in freed memory.
	return client->levelState.stats.asRefCount > 0;
}
static bool G_asRecord_HeldInside( const teamlist_t *team ) {
	return team->stats.asRefCount > 0;
}
template <typename T>
static void G_asRecord_Release( T *record ) {
	// The count stops at zero because releases can outnumber references: G_asClient_GetBot, for
	// one, returns the game's bot state without adding a reference. A count driven below zero
	// would make a later reference bring it back to zero instead of to one.
	if( record->asRefCount > 0 )
		record->asRefCount--;
	// Three conditions must meet: no reference left, made by the script, and no statistics inside
	// still referenced. The game's own client, team and bot records fail the second one, so they
	// stay even when the count reaches zero.
	if( !record->asRefCount && record->asFactored && !G_asRecord_HeldInside( record ) )
		G_LevelFree( record );
}

//
// cEntity
//

static edict_t *G_asEntity_Factory( void ) {
	edict_t *ent = static_cast<edict_t *>( G_LevelMalloc( sizeof( edict_t ) ) );
	// The number -1 is no index into game.edicts. Leaving it at zero would give the record the
	// number of world entity 0, which code going by s.number could not tell apart.
	ent->s.number = -1;
	ent->asRefCount = 1;
	ent->asFactored = true;
	return ent;
}
static void G_asEntity_AddRef( edict_t *ent ) {
	ent->asRefCount++;
}
// Entities have their own release instead of the record template because a script-made one may
// hold script functions in its think, touch, use, pain, die and stop members, which need giving
// back as well.
static void G_asEntity_Release( edict_t *ent ) {
	// As with the other records, the count is held at zero: G_asEntity_FindTarget and its like
	// return world entities without adding a reference, so the script's releases may come without
	// a matching count.
	if( ent->asRefCount > 0 )
		ent->asRefCount--;
	if( !ent->asRefCount && ent->asFactored ) {
		// This needs the record still intact, so it must run before the memory is freed.
		G_asReleaseEntityBehavoirs( ent );
		G_LevelFree( ent );
	}
}

// The vector accessors from here to the size pair copy to or from one member and do nothing else.
// Setting an origin or size does not link the entity again; a script that moves or resizes an
// entity has to call linkEntity itself for the world to take note. They work on script-made
// records as well, since they touch no world array.
static asvec3_t G_asEntity_GetVelocity( const edict_t *ent ) { return G_asVec( ent->velocity ); }
static void G_asEntity_SetVelocity( const asvec3_t &v, edict_t *ent ) { VectorCopy( v.v, ent->velocity ); }
static asvec3_t G_asEntity_GetAVelocity( const edict_t *ent ) { return G_asVec( ent->avelocity ); }
static void G_asEntity_SetAVelocity( const asvec3_t &v, edict_t *ent ) { VectorCopy( v.v, ent->avelocity ); }
static asvec3_t G_asEntity_GetOrigin( const edict_t *ent ) { return G_asVec( ent->s.origin ); }
static void G_asEntity_SetOrigin( const asvec3_t &v, edict_t *ent ) { VectorCopy( v.v, ent->s.origin ); }
static asvec3_t G_asEntity_GetOrigin2( const edict_t *ent ) { return G_asVec( ent->s.origin2 ); }
static void G_asEntity_SetOrigin2( const asvec3_t &v, edict_t *ent ) { VectorCopy( v.v, ent->s.origin2 ); }
static asvec3_t G_asEntity_GetAngles( const edict_t *ent ) { return G_asVec( ent->s.angles ); }
static void G_asEntity_SetAngles( const asvec3_t &v, edict_t *ent ) { VectorCopy( v.v, ent->s.angles ); }
// The two vectors are outputs, in the order mins then maxs, both relative to the entity's origin
// and not world coordinates.
static void G_asEntity_GetSize( asvec3_t &mins, asvec3_t &maxs, const edict_t *ent ) {
	VectorCopy( ent->r.mins, mins.v );
	VectorCopy( ent->r.maxs, maxs.v );
}
static void G_asEntity_SetSize( const asvec3_t &mins, const asvec3_t &maxs, edict_t *ent ) {
	VectorCopy( mins.v, ent->r.mins );
	VectorCopy( maxs.v, ent->r.maxs );
}
static asvec3_t G_asEntity_GetMovedir( const edict_t *ent ) { return G_asVec( ent->moveinfo.movedir ); }
// The script's set_movedir takes no value: the direction is worked out from the entity's current
// angles. A script must therefore set the angles first; changing them later leaves movedir as it
// was until this is called again.
static void G_asEntity_SetMovedir( edict_t *ent ) { G_SetMovedir( ent->s.angles, ent->moveinfo.movedir ); }
// Index 0 means no model, and the map's inline models take the indexes below
// trap_CM_NumInlineModels. With 5 inline models, indexes 1 to 4 answer true, while 0 and 5 answer
// false.
static bool G_asEntity_IsBrushModel( const edict_t *ent ) {
	return ent->s.modelindex && ent->s.modelindex < trap_CM_NumInlineModels();
}
// Through the world's arrays: a record the script made itself is no entity of the world.
// Goal entities are the world's: a record the script made is never put into the bots' goal list.
static void G_asEntity_AddAIGoalCustom( bool customReach, edict_t *ent ) {
	if( !G_asCheckedEntity( ent ) )
		return;
	if( customReach )
		AI_AddGoalEntityCustom( ent );
	else
		AI_AddGoalEntity( ent );
}
// The script's addAIGoal without an argument. It shares the guarded path above and picks the goal
// with the default reach test, the customReach flag being false.
static void G_asEntity_AddAIGoal( edict_t *ent ) {
	G_asEntity_AddAIGoalCustom( false, ent );
}
static void G_asEntity_RemoveAIGoal( edict_t *ent ) {
	if( G_asCheckedEntity( ent ) )
		AI_RemoveGoalEntity( ent );
}
static void G_asEntity_ReachedAIGoal( edict_t *ent ) {
	if( G_asCheckedEntity( ent ) )
		AI_ReachedEntity( ent );
}
// Gives a world entity back to the game. A record the script made is left alone here, since its
// memory belongs to G_asEntity_Release, which frees it when the last handle goes.
static void G_asEntity_Free( edict_t *ent ) {
	if( G_asCheckedEntity( ent ) )
		G_FreeEdict( ent );
}
// Linking and unlinking enter an entity into the world's collision structures, so both ignore a
// record from outside game.edicts; otherwise the world would keep a pointer to memory that goes
// with the script's last handle.
static void G_asEntity_Link( edict_t *ent ) {
	if( G_asCheckedEntity( ent ) )
		GClip_LinkEntity( ent );
}
static void G_asEntity_Unlink( edict_t *ent ) {
	if( G_asCheckedEntity( ent ) )
		GClip_UnlinkEntity( ent );
}
static bool G_asEntity_IsGhosting( const edict_t *ent ) {
	// Player entity n belongs to client slot n - 1, so entity 1 asks for the state of slot 0. The
	// n > 0 test keeps the slot from becoming negative. A client that has not fully spawned counts
	// as ghosting whatever its model or solidity.
	if( ent->r.client && ENTNUM( ent ) > 0 && trap_GetClientState( ENTNUM( ent ) - 1 ) < CS_SPAWNED )
		return true;
	// For other entities ghosting means both invisible and untouchable: a model with SOLID_NOT, or
	// a solid entity without a model, is not a ghost.
	return !ent->s.modelindex && ent->r.solid == SOLID_NOT;
}
static int G_asEntity_EntNum( const edict_t *ent ) { return ENTNUM( ent ); }
// Player numbers are entity numbers less one: entity 1 is player 0. Entity 0 gives -1 by the
// subtraction and a negative number gives -1 by the test, so a negative result has the single
// value -1. For entities beyond the players the result is just the number less one, not proof of a
// player.
static int G_asEntity_PlayerNum( const edict_t *ent ) {
	const int num = ENTNUM( ent );
	return num < 0 ? -1 : num - 1;
}
// The text getters build a script string from the entity's C string. The script gets a string
// object of its own, so editing it does not rename or retarget the entity; that takes one of the
// setters below.
static asstring_t *G_asEntity_GetModel( const edict_t *ent ) { return G_asString( ent->model ); }
static asstring_t *G_asEntity_GetModel2( const edict_t *ent ) { return G_asString( ent->model2 ); }
static asstring_t *G_asEntity_GetSounds( const edict_t *ent ) { return G_asString( ent->sounds ); }
static asstring_t *G_asEntity_GetClassname( const edict_t *ent ) { return G_asString( ent->classname ); }
static asstring_t *G_asEntity_GetTargetname( const edict_t *ent ) { return G_asString( ent->targetname ); }
static asstring_t *G_asEntity_GetTarget( const edict_t *ent ) { return G_asString( ent->target ); }
static asstring_t *G_asEntity_GetMap( const edict_t *ent ) { return G_asString( ent->map ); }
// The text setters store the pointer that G_RegisterLevelString returns, not the script's buffer.
// The script's string can go away as soon as the call ends, while the entity keeps its pointer on.
static void G_asEntity_SetTarget( const asstring_t &s, edict_t *ent ) { ent->target = G_RegisterLevelString( G_asText( &s ) ); }
static void G_asEntity_SetTargetname( const asstring_t &s, edict_t *ent ) {
	ent->targetname = G_RegisterLevelString( G_asText( &s ) );
}
static void G_asEntity_SetClassname( const asstring_t &s, edict_t *ent ) {
	ent->classname = G_RegisterLevelString( G_asText( &s ) );
}
static void G_asEntity_SetMap( const asstring_t &s, edict_t *ent ) { ent->map = G_RegisterLevelString( G_asText( &s ) ); }
// Finds an entity whose targetname equals this entity's target. The argument from is the starting
// point given to G_Find, so a script can pass the previous result to go on to the next match; a
// record outside the world is passed as null. An entity without a target matches nothing, and the
// early return keeps a null text out of the comparison.
static edict_t *G_asEntity_FindTarget( const edict_t *from, const edict_t *ent ) {
	if( !ent->target )
		return nullptr;
	return G_Find( G_asCheckedEntity( const_cast<edict_t *>( from ) ), &edict_t::targetname, ent->target );
}
// The reverse of findTargetEntity: here the own targetname is looked for among the targets of
// other entities, which answers who would trigger this one.
static edict_t *G_asEntity_FindTargeting( const edict_t *from, const edict_t *ent ) {
	if( !ent->targetname )
		return nullptr;
	return G_Find( G_asCheckedEntity( const_cast<edict_t *>( from ) ), &edict_t::target, ent->targetname );
}
// The entity itself must be of the world or nothing happens, while an unsuitable activator is only
// replaced by null and the targets are still used.
static void G_asEntity_UseTargets( const edict_t *activator, edict_t *ent ) {
	if( G_asCheckedEntity( ent ) )
		G_UseTargets( ent, G_asCheckedEntity( const_cast<edict_t *>( activator ) ) );
}

// Picks one of three ways by the model's name: no text removes the model, a name under
// models/players/ sets up a player model with a skin, and anything else goes to
// GClip_SetBrushModel with the skin ignored. In the first and last case skinNum keeps its former
// value.
static void G_asEntity_SetupModelSkin( const asstring_t *model, const asstring_t *skin, edict_t *ent ) {
	if( !model || !model->buffer ) {
		ent->s.modelindex = 0;
		return;
	}
	const char *name = model->buffer;
	// Leading dollar signs are dropped first so that a name with and without one take the same
	// way; the player branch puts exactly one back on.
	while( *name == '$' )
		name++;
	static const char players[] = "models/players/";
	// strncmp gives non-zero on a difference, so this branch is for names that do not begin with
	// the prefix. The size less one leaves the terminating zero out of the comparison, which makes
	// it 15 characters.
	if( strncmp( name, players, sizeof( players ) - 1 ) ) {
		GClip_SetBrushModel( ent, name );
		return;
	}
	char modelPath[MAX_QPATH], skinPath[MAX_QPATH];
	// Traced for model "$models/players/abc" without a skin: name becomes "models/players/abc",
	// modelPath is "$models/players/abc", and skinPath is "models/players/abc/default". Both are
	// bounded by MAX_QPATH.
	Q_snprintfz( modelPath, sizeof( modelPath ), "$%s", name );
	// A missing skin, one without a buffer and an empty one all mean "default".
	const char *skinName = skin && skin->buffer && skin->buffer[0] ? skin->buffer : "default";
	Q_snprintfz( skinPath, sizeof( skinPath ), "models/players/%s/%s", name + sizeof( players ) - 1, skinName );
	ent->s.modelindex = trap_ModelIndex( modelPath );
	ent->s.skinNum = trap_SkinIndex( skinPath );
}
// The one-argument script overload; passing no skin makes a player model take its default skin.
static void G_asEntity_SetupModel( const asstring_t *model, edict_t *ent ) {
	G_asEntity_SetupModelSkin( model, nullptr, ent );
}
static void G_asEntity_SustainDamage( edict_t *inflicter, edict_t *attacker, const asvec3_t &dir, float damage,
	float knockback, float stun, int mod, edict_t *ent ) {
	if( !G_asCheckedEntity( ent ) )
		return;
	inflicter = G_asCheckedEntity( inflicter );
	// The point of damage is the inflicter's origin, or the victim's own when there is none. This
	// must follow the check above, which may have just turned the inflicter into null.
	const float *point = inflicter ? inflicter->s.origin : ent->s.origin;
	// The script gives one direction and it serves for both direction arguments. A negative mod is
	// passed as 0, so a script may use -1 for no particular means of death.
	G_Damage( ent, inflicter, G_asCheckedEntity( attacker ), dir.v, dir.v, point, damage, knockback, stun, 0,
		mod < 0 ? 0 : mod );
}
static void G_asEntity_SplashDamage( edict_t *attacker, int radius, float damage, float knockback, float stun, int mod,
	edict_t *ent ) {
	// The radius is tested before the entity is touched, so a refused call leaves the projectile
	// members as they were.
	if( radius < 1 || !G_asCheckedEntity( ent ) )
		return;
	// G_RadiusDamage gets no figures as arguments: they travel in the entity's projectile members.
	// These assignments must come before the call, and they overwrite what was there and stay
	// afterwards, so a script that uses the entity as a real projectile has to set its own values
	// again.
	ent->projectileSplashRadius = radius;
	ent->projectileMinDamage = 1;
	ent->projectileMaxDamage = damage;
	ent->projectileMinKnockback = 1;
	ent->projectileMaxKnockback = knockback;
	ent->projectileStun = (int)stun;
	G_RadiusDamage( ent, G_asCheckedEntity( attacker ), nullptr, ent, mod < 0 ? 0 : mod );
}
// The script sees these values with other types than the record keeps them in (the weapon code
// reads a float view height and float damage limits but an int splash radius); floats become ints
// by truncation, clamped into range, NaN as 0.
static int G_asFloatToInt( float value ) {
	// NaN is the one value not equal to itself, so this catches it before the range tests, which
	// would both be false for it and let it through to the cast.
	if( !( value == value ) )
		return 0;
	// 2147483520 is the largest float below 2 to the power of 31, as floats of that size lie 128
	// apart. Casting anything above it to int is undefined, so the limit is applied beforehand.
	// The limit value itself also becomes INT_MAX.
	if( value >= 2147483520.0f )
		return INT_MAX;
	if( value <= -2147483648.0f )
		return INT_MIN;
	// Truncation goes towards zero: 30.9 becomes 30 and -30.9 becomes -30.
	return (int)value;
}
// The fraction is lost on reading, so a script that reads one of these float members and writes
// the same value back changes it: a height of 30.5 reads as 30 and is then stored as 30.
static int G_asEntity_GetViewHeight( const edict_t *ent ) { return G_asFloatToInt( ent->viewHeight ); }
static void G_asEntity_SetViewHeight( int value, edict_t *ent ) { ent->viewHeight = (float)value; }
static int G_asEntity_GetProjMaxDamage( const edict_t *ent ) { return G_asFloatToInt( ent->projectileMaxDamage ); }
static void G_asEntity_SetProjMaxDamage( int value, edict_t *ent ) { ent->projectileMaxDamage = (float)value; }
static int G_asEntity_GetProjMinDamage( const edict_t *ent ) { return G_asFloatToInt( ent->projectileMinDamage ); }
static void G_asEntity_SetProjMinDamage( int value, edict_t *ent ) { ent->projectileMinDamage = (float)value; }
static int G_asEntity_GetProjMaxKnockback( const edict_t *ent ) { return G_asFloatToInt( ent->projectileMaxKnockback ); }
static void G_asEntity_SetProjMaxKnockback( int value, edict_t *ent ) { ent->projectileMaxKnockback = (float)value; }
static int G_asEntity_GetProjMinKnockback( const edict_t *ent ) { return G_asFloatToInt( ent->projectileMinKnockback ); }
static void G_asEntity_SetProjMinKnockback( int value, edict_t *ent ) { ent->projectileMinKnockback = (float)value; }
// The splash radius is the other way round: the script sees a float while the record holds an int,
// so the setter is the one that truncates. Setting 120.7 stores 120, and that is what the next
// read returns.
static float G_asEntity_GetProjSplashRadius( const edict_t *ent ) { return (float)ent->projectileSplashRadius; }
static void G_asEntity_SetProjSplashRadius( float value, edict_t *ent ) { ent->projectileSplashRadius = G_asFloatToInt( value ); }

// The game pairs player entity i + 1 with client record i and nothing else with a client: the
// player code takes any entity with a client for a player and indexes its arrays by the entity's
// number. So the script may set only that pairing (the player's own record, or none on any other
// entity); a record the script made, another player's record or none on a player is refused.
static game_client_t *G_asEntity_GetClient( const edict_t *ent ) {
	// The returned handle is counted here, because the script gives back one reference when it
	// drops the handle. Without a client there is nothing to count and the script gets null.
	if( ent->r.client )
		G_asRecord_AddRef( ent->r.client );
	return ent->r.client;
}
// Works out the one record this entity may have and accepts just that. With 8 clients, entity 3
// may get &game.clients[2], while entity 20 may get null alone. The script's handle comes with a
// reference that is released on the refused path as well. The release stands last since it can
// free a script-made record, which must not happen before the comparison and the warning are done
// with it.
static void G_asEntity_SetClient( game_client_t *client, edict_t *ent ) {
	const int num = ENTNUM( G_asCheckedEntity( ent ) );
	game_client_t *own = num >= 1 && num <= gs.maxclients ? &game.clients[num - 1] : nullptr;
	if( client == own )
		ent->r.client = client;
	else if( developer->integer )
		G_Printf( "* WARNING: the client of entity %i can not be set to %s\n", num,
			!client ? "null" : G_asCheckedClient( client ) ? "another player's record" : "a record made by the script" );
	if( client )  // the handle the script handed over
		G_asRecord_Release( client );
}

static void G_asEntity_ExplosionEffect( int radius, edict_t *ent ) {
	// Below 8 the division by 8 would give 0, so such small radiuses make no effect at all.
	if( radius < 8 || !G_asCheckedEntity( ent ) )
		return;
	int event, parm;
	// The radius is sent as a small number, in steps of 8 up to 2040 and in steps of 16 beyond,
	// with the event telling which step applies. 2040 / 8 = 255 just fits into a byte; 2041 goes
	// the other way and gives 2041 / 16 = 127. The effect is thus rounded down: 100 is sent as 12,
	// which stands for 96.
	if( radius <= 2040 ) {
		event = 55;
		parm = radius / 8;
	} else {
		event = 56;
		parm = radius / 16;
	}
	// Keeps the parameter within a byte. Radius 4095 still gives 255, while 4096 gives 256, wraps
	// to 0 and is raised to 1 by the next test.
	parm %= 256;
	if( parm < 1 )
		parm = 1;
	vec3_t center;
	// The effect is placed at the middle of the bounding box, not at the origin. With mins of -24
	// and maxs of 40 on the up axis it lies 8 units above the origin.
	for( int i = 0; i < 3; i++ )
		center[i] = ent->s.origin[i] + ( ent->r.mins[i] + ent->r.maxs[i] ) * 0.5f;
	G_SpawnEvent( event, parm, center );
}

static void G_asEntity_Ghost( edict_t *ent ) {
	// Besides being of the world the entity must have a client, since G_GhostClient acts on a
	// player.
	if( G_asCheckedEntity( ent ) && ent->r.client )
		G_GhostClient( ent );
}
static void G_asEntity_SpawnqueueAdd( edict_t *ent ) {
	if( G_asCheckedEntity( ent ) )
		G_SpawnQueue_AddClient( ent );
}
// The script's argument comes first and the object last, while the game function wants them the
// other way round; hence the swapped order in the call.
static void G_asEntity_TeleportEffect( bool in, edict_t *ent ) {
	if( G_asCheckedEntity( ent ) )
		G_TeleportEffect( ent, in );
}
static void G_asEntity_RespawnEffect( edict_t *ent ) {
	if( G_asCheckedEntity( ent ) )
		G_RespawnEffect( ent );
}
// Returns the dropped entity, or null when the tag names no item or the caller is no world entity.
// The const is cast away because the script method is declared const, while Drop_Item takes a
// changeable entity.
static edict_t *G_asEntity_DropItem( int tag, const edict_t *ent ) {
	const itemdef_t *item = GS_FindItemByTag( tag );
	edict_t *self = G_asCheckedEntity( const_cast<edict_t *>( ent ) );
	return item && self ? Drop_Item( self, item ) : nullptr;
}

// These signatures define the function types that the properties think, touch, use, pain, die and
// stop are declared with, so a name changed here must be changed in gedict_Properties too. The
// list ends at the null pointer, which must stay last.
static const char *const gedict_Funcdefs[] = {
	"void entThink(cEntity @ent)",
	"void entTouch(cEntity @ent, cEntity @other, const Vec3 planeNormal, int surfFlags)",
	"void entUse(cEntity @ent, cEntity @other, cEntity @activator)",
	"void entPain(cEntity @ent, cEntity @other, float kick, float damage)",
	"void entDie(cEntity @ent, cEntity @inflicter, cEntity @attacker)",
	"void entStop(cEntity @ent)",
	nullptr,
};

// A script handle to an entity lives by these three: the factory gives the first reference, the
// others count it up and down. The factory makes an object from nothing and so uses the plain
// call, without an object argument. The entry of zeros ends the table.
static const as_behavior_t gedict_ObjectBehaviors[] = {
	{ ANGEL_BEHAVE_FACTORY, "cEntity @ f()", ASFUNC( G_asEntity_Factory ), ANGEL_CALL_CDECL },
	{ ANGEL_BEHAVE_ADDREF, "void f()", ASFUNC( G_asEntity_AddRef ), OBJLAST },
	{ ANGEL_BEHAVE_RELEASE, "void f()", ASFUNC( G_asEntity_Release ), OBJLAST },
	{ 0, nullptr, nullptr, 0 },
};

// The declarations are text, so the C++ compiler can not check them against the functions beside
// them: parameter types, their order and the return type have to be kept in step by hand.
// Functions named get_ and set_ are what scripts use as properties such as ent.origin. The null
// entry marks the end; entries added after it would not be part of the table.
static const as_method_t gedict_Methods[] = {
	{ "Vec3 get_velocity() const", ASFUNC( G_asEntity_GetVelocity ), OBJLAST },
	{ "void set_velocity(const Vec3 &in)", ASFUNC( G_asEntity_SetVelocity ), OBJLAST },
	{ "Vec3 get_avelocity() const", ASFUNC( G_asEntity_GetAVelocity ), OBJLAST },
	{ "void set_avelocity(const Vec3 &in)", ASFUNC( G_asEntity_SetAVelocity ), OBJLAST },
	{ "Vec3 get_origin() const", ASFUNC( G_asEntity_GetOrigin ), OBJLAST },
	{ "void set_origin(const Vec3 &in)", ASFUNC( G_asEntity_SetOrigin ), OBJLAST },
	{ "Vec3 get_origin2() const", ASFUNC( G_asEntity_GetOrigin2 ), OBJLAST },
	{ "void set_origin2(const Vec3 &in)", ASFUNC( G_asEntity_SetOrigin2 ), OBJLAST },
	{ "Vec3 get_angles() const", ASFUNC( G_asEntity_GetAngles ), OBJLAST },
	{ "void set_angles(const Vec3 &in)", ASFUNC( G_asEntity_SetAngles ), OBJLAST },
	{ "void getSize(Vec3 &out, Vec3 &out)", ASFUNC( G_asEntity_GetSize ), OBJLAST },
	{ "void setSize(const Vec3 &in, const Vec3 &in)", ASFUNC( G_asEntity_SetSize ), OBJLAST },
	{ "Vec3 get_movedir() const", ASFUNC( G_asEntity_GetMovedir ), OBJLAST },
	{ "void set_movedir()", ASFUNC( G_asEntity_SetMovedir ), OBJLAST },
	{ "bool isBrushModel() const", ASFUNC( G_asEntity_IsBrushModel ), OBJLAST },
	{ "void freeEntity()", ASFUNC( G_asEntity_Free ), OBJLAST },
	{ "void addAIGoal( bool customReach )", ASFUNC( G_asEntity_AddAIGoalCustom ), OBJLAST },
	{ "void addAIGoal()", ASFUNC( G_asEntity_AddAIGoal ), OBJLAST },
	{ "void removeAIGoal()", ASFUNC( G_asEntity_RemoveAIGoal ), OBJLAST },
	{ "void reachedAIGoal()", ASFUNC( G_asEntity_ReachedAIGoal ), OBJLAST },
	{ "void linkEntity()", ASFUNC( G_asEntity_Link ), OBJLAST },
	{ "void unlinkEntity()", ASFUNC( G_asEntity_Unlink ), OBJLAST },
	{ "bool isGhosting() const", ASFUNC( G_asEntity_IsGhosting ), OBJLAST },
	{ "int get_entNum() const", ASFUNC( G_asEntity_EntNum ), OBJLAST },
	{ "int get_playerNum() const", ASFUNC( G_asEntity_PlayerNum ), OBJLAST },
	{ "String @ get_model() const", ASFUNC( G_asEntity_GetModel ), OBJLAST },
	{ "String @ get_model2() const", ASFUNC( G_asEntity_GetModel2 ), OBJLAST },
	{ "String @ get_sounds() const", ASFUNC( G_asEntity_GetSounds ), OBJLAST },
	{ "String @ get_classname() const", ASFUNC( G_asEntity_GetClassname ), OBJLAST },
	{ "String @ get_targetname() const", ASFUNC( G_asEntity_GetTargetname ), OBJLAST },
	{ "String @ get_target() const", ASFUNC( G_asEntity_GetTarget ), OBJLAST },
	{ "String @ get_map() const", ASFUNC( G_asEntity_GetMap ), OBJLAST },
	{ "void set_target( const String &in )", ASFUNC( G_asEntity_SetTarget ), OBJLAST },
	{ "void set_targetname( const String &in )", ASFUNC( G_asEntity_SetTargetname ), OBJLAST },
	{ "void set_classname( const String &in )", ASFUNC( G_asEntity_SetClassname ), OBJLAST },
	{ "void set_map( const String &in )", ASFUNC( G_asEntity_SetMap ), OBJLAST },
	{ "cEntity @ findTargetEntity( const cEntity @from ) const", ASFUNC( G_asEntity_FindTarget ), OBJLAST },
	{ "cEntity @ findTargetingEntity( const cEntity @from ) const", ASFUNC( G_asEntity_FindTargeting ), OBJLAST },
	{ "void useTargets( const cEntity @activator )", ASFUNC( G_asEntity_UseTargets ), OBJLAST },
	{ "cEntity @ dropItem( int tag ) const", ASFUNC( G_asEntity_DropItem ), OBJLAST },
	{ "void ghost()", ASFUNC( G_asEntity_Ghost ), OBJLAST },
	{ "void spawnqueueAdd()", ASFUNC( G_asEntity_SpawnqueueAdd ), OBJLAST },
	{ "void teleportEffect( bool )", ASFUNC( G_asEntity_TeleportEffect ), OBJLAST },
	{ "void respawnEffect()", ASFUNC( G_asEntity_RespawnEffect ), OBJLAST },
	{ "void setupModel( const String &in )", ASFUNC( G_asEntity_SetupModel ), OBJLAST },
	{ "void setupModel( const String &in, const String &in )", ASFUNC( G_asEntity_SetupModelSkin ), OBJLAST },
	{ "void sustainDamage( cEntity @inflicter, cEntity @attacker, const Vec3 &in dir, float damage, float knockback, float stun, int mod )",
		ASFUNC( G_asEntity_SustainDamage ), OBJLAST },
	{ "void splashDamage( cEntity @attacker, int radius, float damage, float knockback, float stun, int mod )",
		ASFUNC( G_asEntity_SplashDamage ), OBJLAST },
	{ "void explosionEffect( int radius )", ASFUNC( G_asEntity_ExplosionEffect ), OBJLAST },
	{ "int get_viewHeight() const", ASFUNC( G_asEntity_GetViewHeight ), OBJLAST },
	{ "void set_viewHeight( int )", ASFUNC( G_asEntity_SetViewHeight ), OBJLAST },
	{ "int get_projectileMaxDamage() const", ASFUNC( G_asEntity_GetProjMaxDamage ), OBJLAST },
	{ "void set_projectileMaxDamage( int )", ASFUNC( G_asEntity_SetProjMaxDamage ), OBJLAST },
	{ "int get_projectileMinDamage() const", ASFUNC( G_asEntity_GetProjMinDamage ), OBJLAST },
	{ "void set_projectileMinDamage( int )", ASFUNC( G_asEntity_SetProjMinDamage ), OBJLAST },
	{ "int get_projectileMaxKnockback() const", ASFUNC( G_asEntity_GetProjMaxKnockback ), OBJLAST },
	{ "void set_projectileMaxKnockback( int )", ASFUNC( G_asEntity_SetProjMaxKnockback ), OBJLAST },
	{ "int get_projectileMinKnockback() const", ASFUNC( G_asEntity_GetProjMinKnockback ), OBJLAST },
	{ "void set_projectileMinKnockback( int )", ASFUNC( G_asEntity_SetProjMinKnockback ), OBJLAST },
	{ "float get_projectileSplashRadius() const", ASFUNC( G_asEntity_GetProjSplashRadius ), OBJLAST },
	{ "void set_projectileSplashRadius( float )", ASFUNC( G_asEntity_SetProjSplashRadius ), OBJLAST },
	{ "cClient @ get_client() const", ASFUNC( G_asEntity_GetClient ), OBJLAST },
	{ "void set_client( cClient @ )", ASFUNC( G_asEntity_SetClient ), OBJLAST },
	{ nullptr, nullptr, 0 },
};

// 32-bit script views of 64-bit level times read and write the low word.
static const as_property_t gedict_Properties[] = {
	{ "cItem @ item", FIELD( edict_t, item ) },
	{ "cEntity @ groundEntity", FIELD( edict_t, groundEntity ) },
	{ "cEntity @ owner", FIELD( edict_t, r.owner ) },
	{ "cEntity @ enemy", FIELD( edict_t, enemy ) },
	{ "cEntity @ activator", FIELD( edict_t, activator ) },
	{ "int type", FIELD( edict_t, s.type ) },
	{ "int modelindex", FIELD( edict_t, s.modelindex ) },
	{ "int modelindex2", FIELD( edict_t, s.modelindex2 ) },
	{ "int frame", FIELD( edict_t, s.frame ) },
	{ "int ownerNum", FIELD( edict_t, s.ownerNum ) },
	{ "int counterNum", FIELD( edict_t, s.counterNum ) },
	{ "int skinNum", FIELD( edict_t, s.skinNum ) },
	{ "int colorRGBA", FIELD( edict_t, s.colorRGBA ) },
	{ "int weapon", FIELD( edict_t, s.weapon ) },
	{ "bool teleported", FIELD( edict_t, s.teleported ) },
	{ "uint effects", FIELD( edict_t, s.effects ) },
	{ "int sound", FIELD( edict_t, s.sound ) },
	{ "int team", FIELD( edict_t, s.team ) },
	{ "int light", FIELD( edict_t, s.light ) },
	{ "const bool inuse", FIELD( edict_t, r.inuse ) },
	{ "uint svflags", FIELD( edict_t, r.svflags ) },
	{ "int solid", FIELD( edict_t, r.solid ) },
	{ "int clipMask", FIELD( edict_t, r.clipMask ) },
	{ "int spawnFlags", FIELD( edict_t, spawnflags ) },
	{ "int style", FIELD( edict_t, style ) },
	{ "int moveType", FIELD( edict_t, moveType ) },
	{ "uint nextThink", FIELD( edict_t, nextThink ) },
	{ "float health", FIELD( edict_t, health ) },
	{ "int maxHealth", FIELD( edict_t, maxHealth ) },
	{ "int takeDamage", FIELD( edict_t, takeDamage ) },
	{ "int damage", FIELD( edict_t, dmg ) },
	{ "int count", FIELD( edict_t, count ) },
	{ "float wait", FIELD( edict_t, wait ) },
	{ "float delay", FIELD( edict_t, delay ) },
	{ "int waterLevel", FIELD( edict_t, waterLevel ) },
	{ "float attenuation", FIELD( edict_t, attenuation ) },
	{ "int mass", FIELD( edict_t, mass ) },
	{ "uint timeStamp", FIELD( edict_t, timeStamp ) },
	{ "entThink @ think", FIELD( edict_t, scriptThink ) },
	{ "entTouch @ touch", FIELD( edict_t, scriptTouch ) },
	{ "entUse @ use", FIELD( edict_t, scriptUse ) },
	{ "entPain @ pain", FIELD( edict_t, scriptPain ) },
	{ "entDie @ die", FIELD( edict_t, scriptDie ) },
	{ "entStop @ stop", FIELD( edict_t, scriptStop ) },
	{ "int particlesSpeed", FIELD( edict_t, particlesSpeed ) },
	{ "int particlesShaderIndex", FIELD( edict_t, particlesShaderIndex ) },
	{ "int particlesSpread", FIELD( edict_t, particlesSpread ) },
	{ "int particlesSize", FIELD( edict_t, particlesSize ) },
	{ "int particlesTime", FIELD( edict_t, particlesTime ) },
	{ "int particlesFrequency", FIELD( edict_t, particlesFrequency ) },
	{ "bool particlesSpherical", FIELD( edict_t, particlesSpherical ) },
	{ "bool particlesBounce", FIELD( edict_t, particlesBounce ) },
	{ "bool particlesGravity", FIELD( edict_t, particlesGravity ) },
	{ "bool particlesExpandEffect", FIELD( edict_t, particlesExpandEffect ) },
	{ "bool particlesShrinkEffect", FIELD( edict_t, particlesShrinkEffect ) },
	{ nullptr, 0 },
};

// The tables are bound by position in this initializer, so their order must follow the
// descriptor's members. Being a reference type, cEntity is used through counted handles and not
// copied as a value, which fits world entities that other code points to.
const as_class_descriptor_t asGameEntityClassDescriptor = {
	"cEntity", ANGEL_OBJ_REF, sizeof( edict_t ), gedict_Funcdefs, gedict_ObjectBehaviors, gedict_Methods,
	gedict_Properties, nullptr, nullptr,
};

//
// cClient: the game's client records, and records a script makes for itself. A record the script
// made is no player: everything that reaches the players through the client array treats it as
// absent, and it never becomes an entity's client.
//

static const char *const noFuncdefs[] = { nullptr };

// The subtraction gives an index just for a pointer into game.clients, so the check comes first. A
// record the script made has no number and yields -1, and the functions below that go through this
// one take that as no player.
static int G_asClient_PlayerNum( const game_client_t *client ) {
	const game_client_t *c = G_asCheckedClient( const_cast<game_client_t *>( client ) );
	return c ? (int)( c - game.clients ) : -1;
}
// Client i owns entity i + 1, entity 0 not being a player: client 0 gives game.edicts[1]. This is
// the gate for the client methods that need a player in the world; on null they do nothing.
static edict_t *G_asClient_GetEnt( const game_client_t *client ) {
	const int num = G_asClient_PlayerNum( client );
	return num < 0 ? nullptr : &game.edicts[num + 1];
}
// A script-made record reports CS_FREE, the state of an unused slot, so that script code comparing
// states does not take it for a connected player.
static int G_asClient_State( const game_client_t *client ) {
	const int num = G_asClient_PlayerNum( client );
	return num < 0 ? CS_FREE : trap_GetClientState( num );
}
static void G_asClient_ExecGameCommand( const asstring_t &cmd, game_client_t *client ) {
	if( edict_t *ent = G_asClient_GetEnt( client ) )
		trap_GameCmd( ent, G_asText( &cmd ) );
}

// The script's getEnt. The entity is returned without counting a reference, which the entity's
// release allows for by stopping at zero.
static edict_t *G_asClient_Entity( const game_client_t *client ) {
	return G_asClient_GetEnt( client );
}
static bool G_asClient_IsReady( const game_client_t *client ) {
	const int num = G_asClient_PlayerNum( client );
	if( num < 0 )
		return false;
	// Once the match is in play time each real client counts as ready, whether or not the ready
	// flag of its slot was set. The number is checked above because it indexes level.ready.
	return level.ready[num] || gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE] == MATCH_STATE_PLAYTIME;
}
// Both the fake-client flag and the AI type must agree: a fake client driven by something other
// than the bot AI is not reported as a bot.
static bool G_asClient_IsBot( const game_client_t *client ) {
	const edict_t *ent = G_asClient_GetEnt( client );
	return ent && ( ent->r.svflags & SVF_FAKECLIENT ) && ent->ai.type == AI_TYPE_BOT;
}
// Returns the bot state that lies inside the player's entity, not a copy, so weights set through
// the handle act on the running bot. Real players and script-made clients give null, which scripts
// have to test for.
static ai_botstate_t *G_asClient_GetBot( const game_client_t *client ) {
	return G_asClient_IsBot( client ) ? &G_asClient_GetEnt( client )->ai : nullptr;
}
// Passing ghost as true respawns the player as a ghost; the flag is handed on unchanged to
// G_ClientRespawn.
static void G_asClient_Respawn( bool ghost, game_client_t *client ) {
	if( edict_t *ent = G_asClient_GetEnt( client ) )
		G_ClientRespawn( ent, ghost );
}
// Works on the record itself and needs no entity, so it is not guarded by a lookup as the
// neighbouring methods are.
static void G_asClient_ClearPlayerStateEvents( game_client_t *client ) {
	G_ClearPlayerStateEvents( client );
}
// The white colour code is appended so that a colour left open inside the name does not run on
// into text the script adds after it. The result is therefore not the bare stored name and should
// not be compared with it.
static asstring_t *G_asClient_Name( const game_client_t *client ) {
	char name[64];
	Q_snprintfz( name, sizeof( name ), "%s%s", client->connState.name, S_COLOR_WHITE );
	return G_asString( name );
}
// Ends in white for the same reason as the name, with a smaller buffer of 12 bytes for the clan
// tag.
static asstring_t *G_asClient_ClanName( const game_client_t *client ) {
	char clan[12];
	Q_snprintfz( clan, sizeof( clan ), "%s%s", client->connState.clan, S_COLOR_WHITE );
	return G_asString( clan );
}
static int G_asClient_InventoryCount( int tag, const game_client_t *client ) {
	// An unknown tag reads as none owned instead of reaching outside the inventory array.
	return tag >= 0 && tag < MAX_ITEMS ? client->ps.inventory[tag] : 0;
}
static void G_asClient_AddAward( const asstring_t &text, game_client_t *client ) {
	if( edict_t *ent = G_asClient_GetEnt( client ) )
		G_PlayerAward( ent, G_asText( &text ) );
}
static void G_asClient_AddMetaAward( const asstring_t &text, game_client_t *client ) {
	if( edict_t *ent = G_asClient_GetEnt( client ) )
		G_PlayerMetaAward( ent, G_asText( &text ) );
}
// Stats from 32 up to PS_MAX_STATS - 1 are open to scripts; 1 to 31 are refused as the game's own,
// and 0, negative or too large numbers as invalid. So 31 gives a warning and 32 is written. Values
// are kept in 16 bits, so a script should stay within -32768 to 32767.
static void G_asClient_SetHUDStat( int stat, int value, game_client_t *client ) {
	if( stat >= 32 && stat < PS_MAX_STATS )
		client->ps.stats[stat] = (int16_t)value;
	else if( stat >= 1 && stat < 32 )
		G_Printf( "* WARNING: stat %i is write protected\n", stat );
	else
		G_Printf( "* WARNING: %i is not a valid stat\n", stat );
}
// Reading is wider than writing: the protected stats and stat 0 can be read. A number outside the
// array gives a warning and 0, which a script can not tell from a stat that really is 0.
static int G_asClient_GetHUDStat( int stat, const game_client_t *client ) {
	if( stat < 0 || stat >= PS_MAX_STATS ) {
		G_Printf( "* WARNING: stat %i is out of range\n", stat );
		return 0;
	}
	return client->ps.stats[stat];
}
// The low 16 bits are stored and the rest dropped. As the stat is signed, a mask with bit 15 set
// reads back as a negative number through pmoveFeatures: 0xffff is seen as -1, with the same bits.
static void G_asClient_SetPMoveFeatures( unsigned int bitmask, game_client_t *client ) {
	client->ps.pmove.stats[PM_STAT_FEATURES] = (int16_t)( bitmask & 0xffff );
}
static void G_asClient_SetPMoveSpeed( int stat, float speed, int fallback, game_client_t *client ) {
	client->ps.pmove.stats[stat] = (int16_t)( speed < 0 ? fallback : (int)speed );
}
// The three setters below differ in the stat they write and in the default for a negative speed:
// 320 for running, 280 for jumping and 475 for dashing.
static void G_asClient_SetPMoveMaxSpeed( float speed, game_client_t *client ) {
	G_asClient_SetPMoveSpeed( PM_STAT_MAXSPEED, speed, 320, client );
}
static void G_asClient_SetPMoveJumpSpeed( float speed, game_client_t *client ) {
	G_asClient_SetPMoveSpeed( PM_STAT_JUMPSPEED, speed, 280, client );
}
static void G_asClient_SetPMoveDashSpeed( float speed, game_client_t *client ) {
	G_asClient_SetPMoveSpeed( PM_STAT_DASHSPEED, speed, 475, client );
}
// The script always gets a string object, an empty one for an empty key or a key without a value,
// so it need not test the result for null.
static asstring_t *G_asClient_GetUserInfoKey( const asstring_t &key, const game_client_t *client ) {
	if( !key.buffer || !key.buffer[0] )
		return G_asString( "" );
	const char *value = Info_ValueForKey( client->connState.userinfo, key.buffer );
	return G_asString( value ? value : "" );
}
static void G_asClient_PrintMessage( const asstring_t &text, game_client_t *client ) {
	// The text goes through "%s" and not in the format's place, so a percent sign written by the
	// script is printed and not read as a conversion.
	if( edict_t *ent = G_asClient_GetEnt( client ) )
		G_PrintMsg( ent, "%s", G_asText( &text ) );
}
// A null or bufferless name is passed on as null, leaving G_ChasePlayer to choose without a name.
// An empty string is not the same: it still has a buffer and is passed as text.
static void G_asClient_ChaseCam( const asstring_t *name, bool teamOnly, game_client_t *client ) {
	if( edict_t *ent = G_asClient_GetEnt( client ) )
		G_ChasePlayer( ent, name && name->buffer ? name->buffer : nullptr, teamOnly, 0 );
}

// Writes the count straight into the inventory, without the item's maximum and without a pickup;
// inventoryGiveItem is the way that keeps those. It needs no player entity, so it also works on a
// record the script made. Unknown tags are ignored.
static void G_asClient_InventorySetCount( int tag, int count, game_client_t *client ) {
	const itemdef_t *item = tag >= 0 && tag < MAX_ITEMS ? GS_FindItemByTag( tag ) : nullptr;
	if( !item )
		return;
	int16_t *stats = client->ps.stats;
	// Taking a weapon away must not leave the weapon stats pointing at it. A pending change to it
	// is called off by making the weapon in hand the pending one; if it is the weapon in hand, the
	// hand, the pending weapon, the weapon time and the state are all cleared. Ammo and other
	// items, or a count other than zero, skip this.
	if( !count && ( item->type & IT_WEAPON ) ) {
		if( tag == stats[STAT_PENDING_WEAPON] ) {
			stats[STAT_PENDING_WEAPON] = stats[STAT_WEAPON];
		} else if( tag == stats[STAT_WEAPON] ) {
			stats[STAT_PENDING_WEAPON] = stats[STAT_WEAPON] = stats[STAT_WEAPON_TIME] = 0;
			client->ps.weaponState = 0;
		}
	}
	client->ps.inventory[tag] = count;
}
// Items handed over by the script go through the ordinary pickup, so inventory maximums and the
// game type's pickup score events hold as for an item lying in the world.
static void G_asClient_InventoryGiveItemCount( int tag, int count, game_client_t *client ) {
	const itemdef_t *item = tag >= 0 && tag < MAX_ITEMS ? GS_FindItemByTag( tag ) : nullptr;
	edict_t *player = G_asClient_GetEnt( client );
	// All checks stand before G_Spawn, so a refused call leaves no stray entity behind.
	if( !item || !( item->flags & ITFLAG_PICKABLE ) || !player )
		return;
	// A temporary item entity stands in for one lying in the map: trigger, item type, count and
	// item are filled in the way the pickup code reads them. It is not linked into the world, and
	// it is freed right after the pickup whether or not the player took it.
	edict_t *drop = G_Spawn();
	drop->r.solid = SOLID_TRIGGER;
	drop->s.type = ET_ITEM;
	// A negative count asks for the item's usual quantity: with a quantity of 10, a count of -1
	// gives 10 and a count of 3 gives 3. Zero is passed on as 0.
	drop->count = count < 0 ? item->quantity : count;
	drop->item = item;
	G_PickupItem( drop, player );
	G_FreeEdict( drop );
}
static void G_asClient_InventoryGiveItem( int tag, game_client_t *client ) {
	// The -1 selects the item's own quantity in the function above.
	G_asClient_InventoryGiveItemCount( tag, -1, client );
}
// The weapon stats go together with the inventory; otherwise the player would still hold a weapon
// that the emptied inventory no longer has.
static void G_asClient_InventoryClear( game_client_t *client ) {
	memset( client->ps.inventory, 0, sizeof( client->ps.inventory ) );
	client->ps.stats[STAT_WEAPON] = client->ps.stats[STAT_PENDING_WEAPON] = client->ps.stats[STAT_WEAPON_TIME] = 0;
	client->ps.weaponState = 0;
}
static bool G_asClient_CanSelectWeapon( int tag, const game_client_t *client ) {
	// The range is tested first because the tag is passed on to the ammo check. This is the same
	// test that selectWeapon applies, so a script can ask before it selects.
	return tag >= WEAP_NONE && tag < WEAP_TOTAL && GS_CheckAmmoInWeapon( &client->ps, tag );
}
// A tag outside the weapon range, such as -1, asks for the best weapon the player has. A valid one
// without ammo is ignored and the old choice stays. Only the pending weapon is set here, so the
// weapon property does not change at once.
static void G_asClient_SelectWeapon( int tag, game_client_t *client ) {
	if( tag < WEAP_NONE || tag >= WEAP_TOTAL )
		client->ps.stats[STAT_PENDING_WEAPON] = (int16_t)GS_SelectBestWeapon( &client->ps );
	else if( GS_CheckAmmoInWeapon( &client->ps, tag ) )
		client->ps.stats[STAT_PENDING_WEAPON] = (int16_t)tag;
}
static void G_asClient_NewRaceRun( int numSectors, game_client_t *client ) {
	if( edict_t *ent = G_asClient_GetEnt( client ) )
		G_NewRaceRun( ent, numSectors );
}
static void G_asClient_SetRaceTime( int sector, unsigned int time, game_client_t *client ) {
	// The script's unsigned time is handed over as an int, so times are meaningful up to INT_MAX
	// milliseconds.
	if( edict_t *ent = G_asClient_GetEnt( client ) )
		G_SetRaceTime( ent, sector, (int)time );
}

// The chase-active flag behind the read-only property, set as the game sets it.
static void G_asClient_SetChaseActive( bool active, game_client_t *client ) {
	// The script's chaseActive is read-only, so this method is its way to change the flag, and it
	// goes through the game's function instead of writing the member.
	if( edict_t *ent = G_asClient_GetEnt( client ) )
		G_Chase_SetChaseActive( ent, active );
}

static const char *const gameclient_Funcdefs[] = { nullptr };
// Each use of the shared record templates is instantiated for game_client_t here. The release
// thereby picks the overload that looks at the statistics inside the client.
static const as_behavior_t gameclient_ObjectBehaviors[] = {
	{ ANGEL_BEHAVE_FACTORY, "cClient @ f()", ASFUNC( G_asRecord_Factory<game_client_t> ), ANGEL_CALL_CDECL },
	{ ANGEL_BEHAVE_ADDREF, "void f()", ASFUNC( G_asRecord_AddRef<game_client_t> ), OBJLAST },
	{ ANGEL_BEHAVE_RELEASE, "void f()", ASFUNC( G_asRecord_Release<game_client_t> ), OBJLAST },
	{ 0, nullptr, nullptr, 0 },
};
// The two inventoryGiveItem entries are overloads told apart by their parameters, each with its
// own C++ function. Methods marked const may be called through a const handle, which does not mean
// that the C++ function leaves the game unchanged.
static const as_method_t gameclient_Methods[] = {
	{ "int get_playerNum() const", ASFUNC( G_asClient_PlayerNum ), OBJLAST },
	{ "bool isReady() const", ASFUNC( G_asClient_IsReady ), OBJLAST },
	{ "bool isBot() const", ASFUNC( G_asClient_IsBot ), OBJLAST },
	{ "cBot @ getBot() const", ASFUNC( G_asClient_GetBot ), OBJLAST },
	{ "int state() const", ASFUNC( G_asClient_State ), OBJLAST },
	{ "void respawn( bool ghost )", ASFUNC( G_asClient_Respawn ), OBJLAST },
	{ "void clearPlayerStateEvents()", ASFUNC( G_asClient_ClearPlayerStateEvents ), OBJLAST },
	{ "String @ get_name() const", ASFUNC( G_asClient_Name ), OBJLAST },
	{ "String @ get_clanName() const", ASFUNC( G_asClient_ClanName ), OBJLAST },
	{ "cEntity @ getEnt() const", ASFUNC( G_asClient_Entity ), OBJLAST },
	{ "int inventoryCount( int tag ) const", ASFUNC( G_asClient_InventoryCount ), OBJLAST },
	{ "void inventorySetCount( int tag, int count )", ASFUNC( G_asClient_InventorySetCount ), OBJLAST },
	{ "void inventoryClear()", ASFUNC( G_asClient_InventoryClear ), OBJLAST },
	{ "void inventoryGiveItem( int tag, int count )", ASFUNC( G_asClient_InventoryGiveItemCount ), OBJLAST },
	{ "void inventoryGiveItem( int tag )", ASFUNC( G_asClient_InventoryGiveItem ), OBJLAST },
	{ "bool canSelectWeapon( int tag ) const", ASFUNC( G_asClient_CanSelectWeapon ), OBJLAST },
	{ "void selectWeapon( int tag )", ASFUNC( G_asClient_SelectWeapon ), OBJLAST },
	{ "void addAward( const String &in )", ASFUNC( G_asClient_AddAward ), OBJLAST },
	{ "void addMetaAward( const String &in )", ASFUNC( G_asClient_AddMetaAward ), OBJLAST },
	{ "void execGameCommand( const String &in )", ASFUNC( G_asClient_ExecGameCommand ), OBJLAST },
	{ "void setHUDStat( int stat, int value )", ASFUNC( G_asClient_SetHUDStat ), OBJLAST },
	{ "int getHUDStat( int stat ) const", ASFUNC( G_asClient_GetHUDStat ), OBJLAST },
	{ "void setPMoveFeatures( uint bitmask )", ASFUNC( G_asClient_SetPMoveFeatures ), OBJLAST },
	{ "void setPMoveMaxSpeed( float speed )", ASFUNC( G_asClient_SetPMoveMaxSpeed ), OBJLAST },
	{ "void setPMoveJumpSpeed( float speed )", ASFUNC( G_asClient_SetPMoveJumpSpeed ), OBJLAST },
	{ "void setPMoveDashSpeed( float speed )", ASFUNC( G_asClient_SetPMoveDashSpeed ), OBJLAST },
	{ "String @ getUserInfoKey( const String &in ) const", ASFUNC( G_asClient_GetUserInfoKey ), OBJLAST },
	{ "void printMessage( const String &in )", ASFUNC( G_asClient_PrintMessage ), OBJLAST },
	{ "void chaseCam( String @, bool teamOnly )", ASFUNC( G_asClient_ChaseCam ), OBJLAST },
	{ "void setChaseActive( bool active )", ASFUNC( G_asClient_SetChaseActive ), OBJLAST },
	{ "void newRaceRun( int numSectors )", ASFUNC( G_asClient_NewRaceRun ), OBJLAST },
	{ "void setRaceTime( int sector, uint time )", ASFUNC( G_asClient_SetRaceTime ), OBJLAST },
	{ nullptr, nullptr, 0 },
};
// 32-bit script views of 64-bit times read and write the low word.
static const as_property_t gameclient_Properties[] = {
	{ "cStats stats", FIELD( game_client_t, levelState.stats ) },
	{ "const bool connecting", FIELD( game_client_t, connState.connecting ) },
	{ "const bool multiview", FIELD( game_client_t, connState.multiview ) },
	{ "const bool tv", FIELD( game_client_t, connState.tv ) },
	{ "int team", FIELD( game_client_t, connState.team ) },
	{ "const int hand", FIELD( game_client_t, connState.hand ) },
	{ "const int fov", FIELD( game_client_t, connState.fov ) },
	{ "const int zoomFov", FIELD( game_client_t, connState.zoomFov ) },
	{ "const bool isOperator", FIELD( game_client_t, connState.isOperator ) },
	{ "const uint queueTimeStamp", FIELD( game_client_t, connState.queueTimeStamp ) },
	{ "const int muted", FIELD( game_client_t, connState.muted ) },
	{ "float armor", FIELD( game_client_t, spawnState.armor ) },
	{ "uint gunbladeChargeTimeStamp", FIELD( game_client_t, spawnState.gunbladeChargeTimeStamp ) },
	{ "const bool chaseActive", FIELD( game_client_t, spawnState.chaseActive ) },
	{ "int chaseTarget", FIELD( game_client_t, spawnState.chaseTarget ) },
	{ "bool chaseTeamonly", FIELD( game_client_t, spawnState.chaseTeamonly ) },
	{ "int chaseFollowMode", FIELD( game_client_t, spawnState.chaseFollowMode ) },
	{ "const bool coach", FIELD( game_client_t, connState.coach ) },
	{ "const int ping", FIELD( game_client_t, ping ) },
	{ "const int16 weapon", FIELD( game_client_t, ps.stats[STAT_WEAPON] ) },
	{ "const int16 pendingWeapon", FIELD( game_client_t, ps.stats[STAT_PENDING_WEAPON] ) },
	{ "const int16 pmoveFeatures", FIELD( game_client_t, ps.pmove.stats[PM_STAT_FEATURES] ) },
	{ "bool takeStun", FIELD( game_client_t, spawnState.takeStun ) },
	{ "uint lastActivity", FIELD( game_client_t, levelState.lastActivity ) },
	{ nullptr, 0 },
};
// The size is that of the whole game record, so a cClient made by a script has room for everything
// the properties above point into, the embedded statistics included.
const as_class_descriptor_t asGameClientDescriptor = {
	"cClient", ANGEL_OBJ_REF, sizeof( game_client_t ), gameclient_Funcdefs, gameclient_ObjectBehaviors,
	gameclient_Methods, gameclient_Properties, nullptr, nullptr,
};

//
// cTrace
//

static void G_asTrace_Construct( trace_t *tr ) { memset( tr, 0, sizeof( *tr ) ); }
// The trace has no owned memory, so a plain member-wise assignment is enough to build a copy in
// the memory that the script engine supplies.
static void G_asTrace_CopyConstruct( const trace_t &other, trace_t *tr ) { *tr = other; }
// Fills this trace with the result and tells whether anything was hit. It is declared const for
// scripts, yet overwrites the previous result. Without a start or end it warns, returns false and
// leaves the record as it was, so the old values must not be taken for a fresh miss.
static bool G_asTrace_DoTrace( const asvec3_t *start, const asvec3_t *mins, const asvec3_t *maxs, const asvec3_t *end,
	int ignore, int contentMask, trace_t *tr ) {
	if( !start || !end ) {
		G_Printf( "* WARNING: gametype plug-in script attempted to call method 'trace.doTrace' with a null vector pointer\n* Tracing skept" );
		return false;
	}
	// The entity to ignore is given by number. Numbers from 1 to maxentities - 1 are looked up; 0,
	// negative and too large ones mean that nothing is ignored, so the world itself can not be
	// excluded.
	const edict_t *passent = ignore > 0 && ignore < game.maxentities ? &game.edicts[ignore] : nullptr;
	// A missing mins or maxs is replaced by the zero vector; with both missing the box shrinks to
	// a point and the trace is a plain line.
	G_Trace( tr, start->v, mins ? mins->v : vec3_origin, maxs ? maxs->v : vec3_origin, end->v, passent, contentMask );
	// Starting inside something solid counts as a hit even if no entity number was recorded. Only
	// a trace that began free and met no entity, leaving -1, returns false.
	return tr->startsolid || tr->allsolid || tr->ent != -1;
}
static asvec3_t G_asTrace_EndPos( const trace_t *tr ) { return G_asVec( tr->endpos ); }
static asvec3_t G_asTrace_PlaneNormal( const trace_t *tr ) { return G_asVec( tr->plane.normal ); }

static const char *const astrace_Funcdefs[] = { nullptr };
// A value type is constructed in place, so there is a constructor and a copy constructor here
// instead of a factory and reference counting.
static const as_behavior_t astrace_ObjectBehaviors[] = {
	{ ANGEL_BEHAVE_CONSTRUCT, "void f()", ASFUNC( G_asTrace_Construct ), OBJLAST },
	{ ANGEL_BEHAVE_CONSTRUCT, "void f(const cTrace &in)", ASFUNC( G_asTrace_CopyConstruct ), OBJLAST },
	{ 0, nullptr, nullptr, 0 },
};
static const as_method_t astrace_Methods[] = {
	{ "bool doTrace( const Vec3 &in, const Vec3 &in, const Vec3 &in, const Vec3 &in, int ignore, int contentMask ) const",
		ASFUNC( G_asTrace_DoTrace ), OBJLAST },
	{ "Vec3 get_endPos() const", ASFUNC( G_asTrace_EndPos ), OBJLAST },
	{ "Vec3 get_planeNormal() const", ASFUNC( G_asTrace_PlaneNormal ), OBJLAST },
	{ nullptr, nullptr, 0 },
};
// The results are read-only for scripts: they change through doTrace alone. The members that are
// vectors are missing here and come from the getters endPos and planeNormal, which convert them.
static const as_property_t astrace_Properties[] = {
	{ "const bool allSolid", FIELD( trace_t, allsolid ) },
	{ "const bool startSolid", FIELD( trace_t, startsolid ) },
	{ "const float fraction", FIELD( trace_t, fraction ) },
	{ "const int surfFlags", FIELD( trace_t, surfFlags ) },
	{ "const int contents", FIELD( trace_t, contents ) },
	{ "const int entNum", FIELD( trace_t, ent ) },
	{ "const float planeDist", FIELD( trace_t, plane.dist ) },
	{ "const int16 planeType", FIELD( trace_t, plane.type ) },
	{ "const int16 planeSignBits", FIELD( trace_t, plane.signbits ) },
	{ nullptr, 0 },
};
// Declared as a plain-data value type: the engine may copy it byte by byte and needs no
// destructor, which holds as long as trace_t owns nothing. The last flag says that the type has a
// constructor and a copy constructor, matching the two behaviours above.
const as_class_descriptor_t asTraceClassDescriptor = {
	"cTrace", ANGEL_OBJ_VALUE | ANGEL_OBJ_POD | ANGEL_OBJ_APP_CLASS_CK, sizeof( trace_t ), astrace_Funcdefs,
	astrace_ObjectBehaviors, astrace_Methods, astrace_Properties, nullptr, nullptr,
};

//
// cMatch and cGametypeDesc: the one match and the level's game type
//

// Colour-safe text for the match and team names.
static void G_asSetColorSafeConfigString( int index, const asstring_t *text ) {
	// The buffer bounds the text to 63 characters and the terminator, so longer names are
	// shortened before they reach the config string.
	char safe[64];
	COM_SanitizeColorString( G_asText( text ), safe, sizeof( safe ), -1, 7 );
	trap_ConfigString( index, safe );
}
// One word of the shared game state holds the flags for the match and also for the game type, such
// as instagib and self damage; both classes below test their bits through this function.
static int G_asMatchFlags( void ) {
	return gs.gameState.stats[GAMESTATE_STAT_FLAGS];
}

// The match object has no data of its own: the methods ignore the pointer or merely pass it on and
// work on the game's globals. States outside the known range are ignored without a warning, since
// G_Match_LaunchState is to be given a valid one.
static void G_asMatch_LaunchState( int state, const void * ) {
	if( state >= 0 && state <= MATCH_STATE_WAITEXIT )
		G_Match_LaunchState( state );
}
static void G_asMatch_StartAutorecord( const void * ) { G_Match_Autorecord_Start(); }
static void G_asMatch_StopAutorecord( const void * ) { G_Match_Autorecord_Stop(); }
static bool G_asMatch_ScoreLimitHit( const void * ) { return G_Match_ScorelimitHit(); }
static bool G_asMatch_TimeLimitHit( const void * ) { return G_Match_TimelimitHit(); }
static bool G_asMatch_IsTied( const void * ) { return G_Match_Tied(); }
// Unlike the plain questions around it, this one is named as a check that may extend the play
// time, so a script should not call it merely to look.
static bool G_asMatch_CheckExtendPlayTime( const void * ) { return G_Match_CheckExtendPlayTime(); }
static bool G_asMatch_SuddenDeathFinished( const void * ) { return G_Match_SuddenDeathFinished(); }
static bool G_asMatch_IsPaused( const void * ) { return ( G_asMatchFlags() & MATCHFLAG_PAUSED ) != 0; }
static bool G_asMatch_IsWaiting( const void * ) { return ( G_asMatchFlags() & MATCHFLAG_WAITING ) != 0; }
static bool G_asMatch_IsExtended( const void * ) { return ( G_asMatchFlags() & MATCHFLAG_EXTENDED ) != 0; }
// Durations and start times are handed out as unsigned 32-bit milliseconds, whatever the width of
// the stored value.
static unsigned int G_asMatch_Duration( const void * ) {
	return (unsigned int)gs.gameState.longstats[GAMESTATE_LONG_MATCHDURATION];
}
static unsigned int G_asMatch_StartTime( const void * ) {
	return (unsigned int)gs.gameState.longstats[GAMESTATE_LONG_MATCHSTART];
}
// A duration of zero means no set end, and the result is then 0 and not the start time. With a
// start at 10000 and a duration of 600000 the end is 610000.
static unsigned int G_asMatch_EndTime( const void *m ) {
	const unsigned int duration = G_asMatch_Duration( m );
	return duration ? G_asMatch_StartTime( m ) + duration : 0;
}
static int G_asMatch_GetState( const void * ) { return gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE]; }
static asstring_t *G_asMatch_GetName( const void * ) { return G_asString( trap_GetConfigString( CS_MATCHNAME ) ); }
static asstring_t *G_asMatch_GetScore( const void * ) { return G_asString( trap_GetConfigString( CS_MATCHSCORE ) ); }
// Names and scores set by a script pass through the colour clean-up, so reading one back may give
// a text that differs from the one that was set.
static void G_asMatch_SetName( const asstring_t &name, void * ) { G_asSetColorSafeConfigString( CS_MATCHNAME, &name ); }
static void G_asMatch_SetScore( const asstring_t &score, void * ) { G_asSetColorSafeConfigString( CS_MATCHSCORE, &score ); }
// The value is stored as a signed number. Milliseconds above 2147483647 turn negative in the cast:
// the largest unsigned value is stored as -1.
static void G_asMatch_SetClockOverride( unsigned int msec, void * ) {
	gs.gameState.longstats[GAMESTATE_LONG_CLOCKOVERRIDE] = (int32_t)msec;
}

static const char *const match_Funcdefs[] = { nullptr };
// No factory and no reference counting: scripts can neither make a match nor keep it alive. This
// goes together with the no-handle flag in the descriptor below.
static const as_behavior_t match_ObjectBehaviors[] = { { 0, nullptr, nullptr, 0 } };
static const as_method_t match_Methods[] = {
	{ "void launchState(int state) const", ASFUNC( G_asMatch_LaunchState ), OBJLAST },
	{ "void startAutorecord() const", ASFUNC( G_asMatch_StartAutorecord ), OBJLAST },
	{ "void stopAutorecord() const", ASFUNC( G_asMatch_StopAutorecord ), OBJLAST },
	{ "bool scoreLimitHit() const", ASFUNC( G_asMatch_ScoreLimitHit ), OBJLAST },
	{ "bool timeLimitHit() const", ASFUNC( G_asMatch_TimeLimitHit ), OBJLAST },
	{ "bool isTied() const", ASFUNC( G_asMatch_IsTied ), OBJLAST },
	{ "bool checkExtendPlayTime() const", ASFUNC( G_asMatch_CheckExtendPlayTime ), OBJLAST },
	{ "bool suddenDeathFinished() const", ASFUNC( G_asMatch_SuddenDeathFinished ), OBJLAST },
	{ "bool isPaused() const", ASFUNC( G_asMatch_IsPaused ), OBJLAST },
	{ "bool isWaiting() const", ASFUNC( G_asMatch_IsWaiting ), OBJLAST },
	{ "bool isExtended() const", ASFUNC( G_asMatch_IsExtended ), OBJLAST },
	{ "uint duration() const", ASFUNC( G_asMatch_Duration ), OBJLAST },
	{ "uint startTime() const", ASFUNC( G_asMatch_StartTime ), OBJLAST },
	{ "uint endTime() const", ASFUNC( G_asMatch_EndTime ), OBJLAST },
	{ "int getState() const", ASFUNC( G_asMatch_GetState ), OBJLAST },
	{ "String @ get_name() const", ASFUNC( G_asMatch_GetName ), OBJLAST },
	{ "String @ getScore() const", ASFUNC( G_asMatch_GetScore ), OBJLAST },
	{ "void set_name( String &in )", ASFUNC( G_asMatch_SetName ), OBJLAST },
	{ "void setScore( String &in )", ASFUNC( G_asMatch_SetScore ), OBJLAST },
	{ "void setClockOverride( uint milliseconds )", ASFUNC( G_asMatch_SetClockOverride ), OBJLAST },
	{ nullptr, nullptr, 0 },
};
static const as_property_t match_Properties[] = { { nullptr, 0 } };
// The flags make it a reference type to which scripts can not take handles, so they use the one
// object the game provides. The size of 4 is nominal, as there are no properties and no method
// looks into the object.
const as_class_descriptor_t asMatchClassDescriptor = {
	"cMatch", ANGEL_OBJ_REF | ANGEL_OBJ_NOHANDLE, 4, match_Funcdefs, match_ObjectBehaviors, match_Methods,
	match_Properties, nullptr, nullptr,
};

// The name comes from the game state, while title, version, author and manifest come from config
// strings. Name and manifest have no setter, so scripts can read but not change them.
static asstring_t *G_asGametype_GetName( const void * ) { return G_asString( gs.gametypeName ); }
static asstring_t *G_asGametype_GetTitle( const void * ) { return G_asString( trap_GetConfigString( CS_GAMETYPETITLE ) ); }
static asstring_t *G_asGametype_GetVersion( const void * ) { return G_asString( trap_GetConfigString( CS_GAMETYPEVERSION ) ); }
static asstring_t *G_asGametype_GetAuthor( const void * ) { return G_asString( trap_GetConfigString( CS_GAMETYPEAUTHOR ) ); }
static asstring_t *G_asGametype_GetManifest( const void * ) { return G_asString( trap_GetConfigString( CS_MODMANIFEST ) ); }
// A string without a buffer is skipped and the old text stays, while an empty string that has a
// buffer clears the entry. Unlike the match name, the text is stored as it is, with no colour
// clean-up.
static void G_asGametype_SetConfig( int index, const asstring_t &text ) {
	if( text.buffer )
		trap_ConfigString( index, text.buffer );
}
static void G_asGametype_SetTitle( const asstring_t &text, void * ) { G_asGametype_SetConfig( CS_GAMETYPETITLE, text ); }
static void G_asGametype_SetVersion( const asstring_t &text, void * ) { G_asGametype_SetConfig( CS_GAMETYPEVERSION, text ); }
static void G_asGametype_SetAuthor( const asstring_t &text, void * ) { G_asGametype_SetConfig( CS_GAMETYPEAUTHOR, text ); }
// Passes the settings straight on for the given team. The unused last parameter is the object,
// which must still be declared as the calling convention supplies it.
static void G_asGametype_SetTeamSpawnsystem( int team, int spawnsystem, int waveTime, int waveMaxcount, bool deadcam, void * ) {
	G_SpawnQueue_SetTeamSpawnsystem( team, spawnsystem, waveTime, waveMaxcount, deadcam );
}
static bool G_asGametype_IsInstagib( const void * ) { return ( G_asMatchFlags() & MATCHFLAG_INSTAGIB ) != 0; }
static bool G_asGametype_HasFallDamage( const void * ) { return ( G_asMatchFlags() & MATCHFLAG_FALL_DAMAGE ) != 0; }
static bool G_asGametype_HasSelfDamage( const void * ) { return ( G_asMatchFlags() & MATCHFLAG_SELF_DAMAGE ) != 0; }
// Reads the limit from the game state, not from the descriptor's maxPlayersPerTeam property. A
// script that has just written the property should not expect this answer to change by that alone.
static bool G_asGametype_IsIndividual( const void * ) { return gs.gameState.stats[GAMESTATE_STAT_MAXPLAYERSPERTEAM] == 1; }

static const char *const gametypedescr_Funcdefs[] = { nullptr };
static const as_behavior_t gametypedescr_ObjectBehaviors[] = { { 0, nullptr, nullptr, 0 } };
// These names are what scripts are written against, so the spelling of an entry must stay as it is
// even where it looks odd; a corrected name would stop existing scripts from compiling.
static const as_method_t gametypedescr_Methods[] = {
	{ "String @ get_name() const", ASFUNC( G_asGametype_GetName ), OBJLAST },
	{ "String @ get_title() const", ASFUNC( G_asGametype_GetTitle ), OBJLAST },
	{ "void set_title( String & )", ASFUNC( G_asGametype_SetTitle ), OBJLAST },
	{ "String @ get_version() const", ASFUNC( G_asGametype_GetVersion ), OBJLAST },
	{ "void set_version( String & )", ASFUNC( G_asGametype_SetVersion ), OBJLAST },
	{ "String @ get_author() const", ASFUNC( G_asGametype_GetAuthor ), OBJLAST },
	{ "void set_author( String & )", ASFUNC( G_asGametype_SetAuthor ), OBJLAST },
	{ "String @ get_manifest() const", ASFUNC( G_asGametype_GetManifest ), OBJLAST },
	{ "void setTeamSpawnsystem( int team, int spawnsystem, int wave_time, int wave_maxcount, bool deadcam )",
		ASFUNC( G_asGametype_SetTeamSpawnsystem ), OBJLAST },
	{ "bool get_isInstagib() const", ASFUNC( G_asGametype_IsInstagib ), OBJLAST },
	{ "bool get_hasFallDamage() const", ASFUNC( G_asGametype_HasFallDamage ), OBJLAST },
	{ "bool get_hasSelfDamage() const", ASFUNC( G_asGametype_HasSelfDamage ), OBJLAST },
	{ "bool get_isInvidualGameType() const", ASFUNC( G_asGametype_IsIndividual ), OBJLAST },
	{ nullptr, nullptr, 0 },
};
// These offsets are taken in gametype_descriptor_t, so the object given to the script must really
// be such a record. Writes go straight into it with no function called, which means that a script
// sets these values and the game finds them whenever it reads the record next.
static const as_property_t gametypedescr_Properties[] = {
	{ "uint spawnableItemsMask", FIELD( gametype_descriptor_t, spawnableItemsMask ) },
	{ "uint respawnableItemsMask", FIELD( gametype_descriptor_t, respawnableItemsMask ) },
	{ "uint dropableItemsMask", FIELD( gametype_descriptor_t, dropableItemsMask ) },
	{ "uint pickableItemsMask", FIELD( gametype_descriptor_t, pickableItemsMask ) },
	{ "bool isTeamBased", FIELD( gametype_descriptor_t, isTeamBased ) },
	{ "bool isRace", FIELD( gametype_descriptor_t, isRace ) },
	{ "bool hasChallengersQueue", FIELD( gametype_descriptor_t, hasChallengersQueue ) },
	{ "int maxPlayersPerTeam", FIELD( gametype_descriptor_t, maxPlayersPerTeam ) },
	{ "int ammoRespawn", FIELD( gametype_descriptor_t, ammoRespawn ) },
	{ "int armorRespawn", FIELD( gametype_descriptor_t, armorRespawn ) },
	{ "int weaponRespawn", FIELD( gametype_descriptor_t, weaponRespawn ) },
	{ "int healthRespawn", FIELD( gametype_descriptor_t, healthRespawn ) },
	{ "int powerupRespawn", FIELD( gametype_descriptor_t, powerupRespawn ) },
	{ "int megahealthRespawn", FIELD( gametype_descriptor_t, megahealthRespawn ) },
	{ "int ultrahealthRespawn", FIELD( gametype_descriptor_t, ultrahealthRespawn ) },
	{ "bool readyAnnouncementEnabled", FIELD( gametype_descriptor_t, readyAnnouncementEnabled ) },
	{ "bool scoreAnnouncementEnabled", FIELD( gametype_descriptor_t, scoreAnnouncementEnabled ) },
	{ "bool countdownEnabled", FIELD( gametype_descriptor_t, countdownEnabled ) },
	{ "bool mathAbortDisabled", FIELD( gametype_descriptor_t, mathAbortDisabled ) },
	{ "bool shootingDisabled", FIELD( gametype_descriptor_t, shootingDisabled ) },
	{ "bool infiniteAmmo", FIELD( gametype_descriptor_t, infiniteAmmo ) },
	{ "bool canForceModels", FIELD( gametype_descriptor_t, canForceModels ) },
	{ "bool canShowMinimap", FIELD( gametype_descriptor_t, canShowMinimap ) },
	{ "bool teamOnlyMinimap", FIELD( gametype_descriptor_t, teamOnlyMinimap ) },
	{ "int spawnpointRadius", FIELD( gametype_descriptor_t, spawnpointRadius ) },
	{ "bool customDeadBodyCam", FIELD( gametype_descriptor_t, customDeadBodyCam ) },
	{ "bool mmCompatible", FIELD( gametype_descriptor_t, mmCompatible ) },
	{ nullptr, 0 },
};
// As with the match, scripts use the one existing object without handles. Here the size is the
// real one, because the properties do point into the record.
const as_class_descriptor_t asGametypeClassDescriptor = {
	"cGametypeDesc", ANGEL_OBJ_REF | ANGEL_OBJ_NOHANDLE, sizeof( gametype_descriptor_t ), gametypedescr_Funcdefs,
	gametypedescr_ObjectBehaviors, gametypedescr_Methods, gametypedescr_Properties, nullptr, nullptr,
};

//
// cItem, cTeam, cStats, cBot: records of the item table, the teams, the statistics and the
// bots, or ones the script made for itself.
//

// An item record's last two words are the script's: the reference count, then made-by-script.
static itemdef_t *G_asItem_Factory( void ) {
	itemdef_t *item = static_cast<itemdef_t *>( G_LevelMalloc( sizeof( itemdef_t ) ) );
	// The first word is set to one for the script's own handle and the second marks the record as
	// the script's, doing the work that asRefCount and asFactored do in the other records.
	item->reserved2[0] = 1;
	item->reserved2[1] = 1;
	return item;
}
static void G_asItem_AddRef( itemdef_t *item ) {
	item->reserved2[0]++;
}
// Follows the same rules as the record template, written out since the counters have other names
// here. An item from the game's table does not carry the made-by-script mark, so it survives
// however often it is released.
static void G_asItem_Release( itemdef_t *item ) {
	if( item->reserved2[0] > 0 )
		item->reserved2[0]--;
	if( !item->reserved2[0] && item->reserved2[1] )
		G_LevelFree( item );
}
static asstring_t *G_asItem_Classname( const itemdef_t *item ) { return G_asString( item->classname ); }
static asstring_t *G_asItem_Name( const itemdef_t *item ) { return G_asString( item->name ); }
static asstring_t *G_asItem_ShortName( const itemdef_t *item ) { return G_asString( item->shortName ); }
static asstring_t *G_asItem_Model( const itemdef_t *item ) { return G_asString( item->model ); }
static asstring_t *G_asItem_Model2( const itemdef_t *item ) { return G_asString( item->model2 ); }
static asstring_t *G_asItem_Icon( const itemdef_t *item ) { return G_asString( item->icon ); }
static asstring_t *G_asItem_SimpleIcon( const itemdef_t *item ) { return G_asString( item->simpleIcon ); }
static asstring_t *G_asItem_PickupSound( const itemdef_t *item ) { return G_asString( item->pickupSound ); }
static asstring_t *G_asItem_ColorToken( const itemdef_t *item ) { return G_asString( item->colorToken ); }
// The three questions test separate bits of flags: a value of 5 is 4 + 1, so such an item is
// pickable and dropable but not usable.
static bool G_asItem_IsPickable( const itemdef_t *item ) { return ( item->flags & 1 ) != 0; }
static bool G_asItem_IsUsable( const itemdef_t *item ) { return ( item->flags & 2 ) != 0; }
static bool G_asItem_IsDropable( const itemdef_t *item ) { return ( item->flags & 4 ) != 0; }

static const as_behavior_t asitem_ObjectBehaviors[] = {
	{ ANGEL_BEHAVE_FACTORY, "cItem@ f()", ASFUNC( G_asItem_Factory ), ANGEL_CALL_CDECL },
	{ ANGEL_BEHAVE_ADDREF, "void f()", ASFUNC( G_asItem_AddRef ), OBJLAST },
	{ ANGEL_BEHAVE_RELEASE, "void f()", ASFUNC( G_asItem_Release ), OBJLAST },
	{ 0, nullptr, nullptr, 0 },
};
static const as_method_t asitem_Methods[] = {
	{ "String @ get_classname() const", ASFUNC( G_asItem_Classname ), OBJLAST },
	{ "String @ get_name() const", ASFUNC( G_asItem_Name ), OBJLAST },
	{ "String @ get_shortName() const", ASFUNC( G_asItem_ShortName ), OBJLAST },
	{ "String @ get_model() const", ASFUNC( G_asItem_Model ), OBJLAST },
	{ "String @ get_model2() const", ASFUNC( G_asItem_Model2 ), OBJLAST },
	{ "String @ get_icon() const", ASFUNC( G_asItem_Icon ), OBJLAST },
	{ "String @ get_simpleIcon() const", ASFUNC( G_asItem_SimpleIcon ), OBJLAST },
	{ "String @ get_pickupSound() const", ASFUNC( G_asItem_PickupSound ), OBJLAST },
	{ "String @ get_colorToken() const", ASFUNC( G_asItem_ColorToken ), OBJLAST },
	{ "bool isPickable() const", ASFUNC( G_asItem_IsPickable ), OBJLAST },
	{ "bool isUsable() const", ASFUNC( G_asItem_IsUsable ), OBJLAST },
	{ "bool isDropable() const", ASFUNC( G_asItem_IsDropable ), OBJLAST },
	{ nullptr, nullptr, 0 },
};
// Everything is const because the records are the game's shared item definitions: a write through
// one handle would change the item for the whole game.
static const as_property_t asitem_Properties[] = {
	{ "const int tag", FIELD( itemdef_t, tag ) },
	{ "const uint type", FIELD( itemdef_t, type ) },
	{ "const int flags", FIELD( itemdef_t, flags ) },
	{ "const int quantity", FIELD( itemdef_t, quantity ) },
	{ "const int inventoryMax", FIELD( itemdef_t, inventoryMax ) },
	{ "const int ammoTag", FIELD( itemdef_t, ammoTag ) },
	{ "const int weakAmmoTag", FIELD( itemdef_t, weakAmmoTag ) },
	{ nullptr, 0 },
};
// Has no function types of its own and so uses the shared empty list, as do the descriptors for
// teams, statistics and bots.
const as_class_descriptor_t asItemClassDescriptor = {
	"cItem", ANGEL_OBJ_REF, sizeof( itemdef_t ), noFuncdefs, asitem_ObjectBehaviors, asitem_Methods,
	asitem_Properties, nullptr, nullptr,
};

// The team number is found by address, as the record is compared with each entry of teamlist. A
// team the script made matches none and gives -1, which the methods below turn into an empty name
// or a false.
static int G_asTeam_Team( const teamlist_t *list ) {
	for( int team = 0; team < GS_MAX_TEAMS; team++ ) {
		if( list == &teamlist[team] )
			return team;
	}
	return -1;
}
static edict_t *G_asTeam_Ent( int index, const teamlist_t *list ) {
	if( index < 0 || index >= list->numplayers || index > MAX_CLIENTS )
		return nullptr;
	// The list holds entity numbers, not client numbers, so valid entries run from 1 to maxclients
	// and index game.edicts directly. An entry outside that range gives null.
	const int num = list->playerIndices[index];
	return num >= 1 && num <= gs.maxclients ? &game.edicts[num] : nullptr;
}
// The number is tested before the lookup, so that -1 from a script-made team does not reach
// GS_TeamName.
static asstring_t *G_asTeam_Name( const teamlist_t *list ) {
	const int team = G_asTeam_Team( list );
	return G_asString( team < 0 ? "" : GS_TeamName( team ) );
}
static asstring_t *G_asTeam_DefaultName( const teamlist_t *list ) {
	const int team = G_asTeam_Team( list );
	return G_asString( team < 0 ? "" : GS_DefaultTeamName( team ) );
}
// Just the alpha and beta teams have a name that can be set; for others the call does nothing. The
// config strings lie side by side, so alpha uses CS_TEAM_ALPHA_NAME itself and beta the entry as
// far on as TEAM_BETA is from TEAM_ALPHA.
static void G_asTeam_SetName( const asstring_t &name, teamlist_t *list ) {
	const int team = G_asTeam_Team( list );
	if( team == TEAM_ALPHA || team == TEAM_BETA )
		G_asSetColorSafeConfigString( CS_TEAM_ALPHA_NAME + team - TEAM_ALPHA, &name );
}
static bool G_asTeam_IsLocked( const teamlist_t *list ) {
	const int team = G_asTeam_Team( list );
	return team >= 0 && G_Teams_TeamIsLocked( team );
}
// The result of lock and unlock is the game's answer. For a script-made team the && stops before
// the call, so false can mean either refused or no team of the game.
static bool G_asTeam_Lock( const teamlist_t *list ) {
	const int team = G_asTeam_Team( list );
	return team >= 0 && G_Teams_LockTeam( team );
}
static bool G_asTeam_Unlock( const teamlist_t *list ) {
	const int team = G_asTeam_Team( list );
	return team >= 0 && G_Teams_UnLockTeam( team );
}
// Zeroes the first entry alone, which makes the list empty for code that stops at the first zero;
// later entries keep their old values.
static void G_asTeam_ClearInvites( teamlist_t *list ) {
	list->invited[0] = 0;
}

static const as_behavior_t teamlist_ObjectBehaviors[] = {
	{ ANGEL_BEHAVE_FACTORY, "cTeam @ f()", ASFUNC( G_asRecord_Factory<teamlist_t> ), ANGEL_CALL_CDECL },
	{ ANGEL_BEHAVE_ADDREF, "void f()", ASFUNC( G_asRecord_AddRef<teamlist_t> ), OBJLAST },
	{ ANGEL_BEHAVE_RELEASE, "void f()", ASFUNC( G_asRecord_Release<teamlist_t> ), OBJLAST },
	{ 0, nullptr, nullptr, 0 },
};
static const as_method_t teamlist_Methods[] = {
	{ "cEntity @ ent( int index )", ASFUNC( G_asTeam_Ent ), OBJLAST },
	{ "String @ get_name() const", ASFUNC( G_asTeam_Name ), OBJLAST },
	{ "String @ get_defaultName() const", ASFUNC( G_asTeam_DefaultName ), OBJLAST },
	{ "void set_name( String &in )", ASFUNC( G_asTeam_SetName ), OBJLAST },
	{ "bool isLocked() const", ASFUNC( G_asTeam_IsLocked ), OBJLAST },
	{ "bool lock() const", ASFUNC( G_asTeam_Lock ), OBJLAST },
	{ "bool unlock() const", ASFUNC( G_asTeam_Unlock ), OBJLAST },
	{ "void clearInvites()", ASFUNC( G_asTeam_ClearInvites ), OBJLAST },
	{ "int team() const", ASFUNC( G_asTeam_Team ), OBJLAST },
	{ nullptr, nullptr, 0 },
};
// The statistics are embedded by value, so the script works on the team's own figures and not on a
// copy. A reference to them is what keeps a script-made team from being freed in
// G_asRecord_Release.
static const as_property_t teamlist_Properties[] = {
	{ "cStats stats", FIELD( teamlist_t, stats ) },
	{ "const int numPlayers", FIELD( teamlist_t, numplayers ) },
	{ "const int ping", FIELD( teamlist_t, ping ) },
	{ "const bool hasCoach", FIELD( teamlist_t, has_coach ) },
	{ nullptr, 0 },
};
const as_class_descriptor_t asTeamListClassDescriptor = {
	"cTeam", ANGEL_OBJ_REF, sizeof( teamlist_t ), noFuncdefs, teamlist_ObjectBehaviors, teamlist_Methods,
	teamlist_Properties, nullptr, nullptr,
};

// Score and rounds are changed through these methods, because the score property is read-only for
// scripts. The values are added as given: a negative number passed to addScore lowers the score.
static void G_asStats_SetScore( int i, score_stats_t *stats ) { stats->score = i; }
static void G_asStats_AddScore( int i, score_stats_t *stats ) { stats->score += i; }
static void G_asStats_AddRound( score_stats_t *stats ) { stats->numrounds++; }
static void G_asStats_Clear( score_stats_t *stats ) {
	// the whole record, its reference words included: a script-made one then lives with the level
	memset( stats, 0, sizeof( *stats ) );
}
// The arrays begin with the gunblade's ammo, so the tag is shifted down by AMMO_GUNBLADE: that tag
// reads entry 0 and the last one below AMMO_TOTAL reads entry AMMO_TOTAL - AMMO_GUNBLADE - 1.
// Other tags give 0 instead of reading outside the array.
static int G_asStats_Accuracy( const int *figures, int ammo ) {
	return ammo >= AMMO_GUNBLADE && ammo < AMMO_TOTAL ? figures[ammo - AMMO_GUNBLADE] : 0;
}
// The five functions differ only in the array they hand over; range check and shift are shared
// above, so the arrays must all cover the same span of ammo tags.
static int G_asStats_Shots( int ammo, const score_stats_t *s ) { return G_asStats_Accuracy( s->accuracyShots, ammo ); }
static int G_asStats_Hits( int ammo, const score_stats_t *s ) { return G_asStats_Accuracy( s->accuracyHits, ammo ); }
static int G_asStats_HitsDirect( int ammo, const score_stats_t *s ) { return G_asStats_Accuracy( s->accuracyHitsDirect, ammo ); }
static int G_asStats_HitsAir( int ammo, const score_stats_t *s ) { return G_asStats_Accuracy( s->accuracyHitsAir, ammo ); }
static int G_asStats_Damage( int ammo, const score_stats_t *s ) { return G_asStats_Accuracy( s->accuracyDamage, ammo ); }

// Statistics made on their own by a script are freed with their last handle. Those embedded in a
// client or team share the same counting functions, but they are part of a larger block and must
// not carry the made-by-script flag themselves.
static const as_behavior_t scorestats_ObjectBehaviors[] = {
	{ ANGEL_BEHAVE_FACTORY, "cStats @ f()", ASFUNC( G_asRecord_Factory<score_stats_t> ), ANGEL_CALL_CDECL },
	{ ANGEL_BEHAVE_ADDREF, "void f()", ASFUNC( G_asRecord_AddRef<score_stats_t> ), OBJLAST },
	{ ANGEL_BEHAVE_RELEASE, "void f()", ASFUNC( G_asRecord_Release<score_stats_t> ), OBJLAST },
	{ 0, nullptr, nullptr, 0 },
};
static const as_method_t scorestats_Methods[] = {
	{ "void setScore( int i )", ASFUNC( G_asStats_SetScore ), OBJLAST },
	{ "void addScore( int i )", ASFUNC( G_asStats_AddScore ), OBJLAST },
	{ "void addRound()", ASFUNC( G_asStats_AddRound ), OBJLAST },
	{ "void clear()", ASFUNC( G_asStats_Clear ), OBJLAST },
	{ "int accuracyShots( int ammo ) const", ASFUNC( G_asStats_Shots ), OBJLAST },
	{ "int accuracyHits( int ammo ) const", ASFUNC( G_asStats_Hits ), OBJLAST },
	{ "int accuracyHitsDirect( int ammo ) const", ASFUNC( G_asStats_HitsDirect ), OBJLAST },
	{ "int accuracyHitsAir( int ammo ) const", ASFUNC( G_asStats_HitsAir ), OBJLAST },
	{ "int accuracyDamage( int ammo ) const", ASFUNC( G_asStats_Damage ), OBJLAST },
	{ nullptr, nullptr, 0 },
};
// Read-only, so that frags, deaths and damage are recorded by the game alone; a script can alter
// the score and rounds or clear the whole record through the methods.
static const as_property_t scorestats_Properties[] = {
	{ "const int score", FIELD( score_stats_t, score ) },
	{ "const int deaths", FIELD( score_stats_t, deaths ) },
	{ "const int frags", FIELD( score_stats_t, frags ) },
	{ "const int suicides", FIELD( score_stats_t, suicides ) },
	{ "const int teamFrags", FIELD( score_stats_t, teamFrags ) },
	{ "const int awards", FIELD( score_stats_t, awards ) },
	{ "const int totalDamageGiven", FIELD( score_stats_t, totalDamageGiven ) },
	{ "const int totalDamageReceived", FIELD( score_stats_t, totalDamageReceived ) },
	{ "const int totalTeamDamageGiven", FIELD( score_stats_t, totalTeamDamageGiven ) },
	{ "const int totalTeamDamageReceived", FIELD( score_stats_t, totalTeamDamageReceived ) },
	{ "const int healthTaken", FIELD( score_stats_t, healthTaken ) },
	{ "const int armorTaken", FIELD( score_stats_t, armorTaken ) },
	{ nullptr, 0 },
};
const as_class_descriptor_t asScoreStatsClassDescriptor = {
	"cStats", ANGEL_OBJ_REF, sizeof( score_stats_t ), noFuncdefs, scorestats_ObjectBehaviors, scorestats_Methods,
	scorestats_Properties, nullptr, nullptr,
};
//
// cBot: the bot state inside a bot's entity, or one the script made for itself (which belongs
// to no entity: its methods act on the record alone).
//

static void G_asBot_ClearGoalWeights( ai_botstate_t *ai ) {
	memset( ai->goalWeights, 0, sizeof( ai->goalWeights ) );
}
static void G_asBot_ResetGoalWeights( ai_botstate_t *ai ) {
	AI_ResetWeights( ai );
}
// A goal number outside the array is ignored without a warning. The weight is stored as given,
// with no limits applied.
static void G_asBot_SetGoalWeight( int i, float weight, ai_botstate_t *ai ) {
	if( i >= 0 && i < MAX_GOALENTS )
		ai->goalWeights[i] = weight;
}
// The bot is not used: goal entities are one list for the whole world and the number alone selects
// from it. A script would typically use the same number for setGoalWeight.
static edict_t *G_asBot_GetGoalEnt( int i, const ai_botstate_t * ) {
	return AI_GetGoalEnt( i );
}
// Status weights are indexed by item tag. No item, or a tag beyond the weights, gives 0, which is
// also what a real weight may be.
static float G_asBot_GetItemWeight( const itemdef_t *item, const ai_botstate_t *ai ) {
	if( !item || item->tag < 0 || item->tag >= AI_STATUS_WEIGHTS )
		return 0;
	return ai->statusWeights[item->tag];
}

static const as_method_t asbot_Methods[] = {
	{ "void clearGoalWeights()", ASFUNC( G_asBot_ClearGoalWeights ), OBJLAST },
	{ "void resetGoalWeights()", ASFUNC( G_asBot_ResetGoalWeights ), OBJLAST },
	{ "void setGoalWeight( int i, float weight )", ASFUNC( G_asBot_SetGoalWeight ), OBJLAST },
	{ "cEntity @ getGoalEnt( int i ) const", ASFUNC( G_asBot_GetGoalEnt ), OBJLAST },
	{ "float getItemWeight( cItem @item ) const", ASFUNC( G_asBot_GetItemWeight ), OBJLAST },
	{ nullptr, nullptr, 0 },
};

// Skill, nodes and the personality values are read-only; moveTypesMask is the one property a
// script may write, and the write takes effect in the record directly.
static const as_property_t asbot_Properties[] = {
	{ "const float skill", FIELD( ai_botstate_t, skill ) },
	{ "const int currentNode", FIELD( ai_botstate_t, currentNode ) },
	{ "const int nextNode", FIELD( ai_botstate_t, next_node ) },
	{ "uint moveTypesMask", FIELD( ai_botstate_t, moveTypesMask ) },
	{ "const float reactionTime", FIELD( ai_botstate_t, pers.reactionTime ) },
	{ "const float offensiveness", FIELD( ai_botstate_t, pers.offensiveness ) },
	{ "const float campiness", FIELD( ai_botstate_t, pers.campiness ) },
	{ "const float firerate", FIELD( ai_botstate_t, pers.firerate ) },
	{ nullptr, 0 },
};

// Handles from getBot point into an entity and have no made-by-script flag set by the factory
// here, so releasing the last one leaves the bot's state in place; a cBot the script created
// itself is freed.
static const as_behavior_t asbot_ObjectBehaviors[] = {
	{ ANGEL_BEHAVE_FACTORY, "cBot @ f()", ASFUNC( G_asRecord_Factory<ai_botstate_t> ), ANGEL_CALL_CDECL },
	{ ANGEL_BEHAVE_ADDREF, "void f()", ASFUNC( G_asRecord_AddRef<ai_botstate_t> ), OBJLAST },
	{ ANGEL_BEHAVE_RELEASE, "void f()", ASFUNC( G_asRecord_Release<ai_botstate_t> ), OBJLAST },
	{ 0, nullptr, nullptr, 0 },
};

// The size is that of the complete bot state, so a record the script makes has the goal and status
// weight arrays that the methods index.
const as_class_descriptor_t asBotClassDescriptor = {
	"cBot", ANGEL_OBJ_REF, sizeof( ai_botstate_t ), noFuncdefs, asbot_ObjectBehaviors, asbot_Methods, asbot_Properties,
	nullptr, nullptr,
};
