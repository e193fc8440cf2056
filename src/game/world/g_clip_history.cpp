// The last 64 frames' collision data of the entities, so that a player's shots are judged
// against the world as that player saw it: look-ups place entities where they were.
#include "game/g_traps.h"

// Stores entity collision states frame by frame in a ring and rebuilds an entity as it was some
// milliseconds ago. GClip_BackUpCollisionFrame writes a frame; GClip_GetClipEdictForDeltaTime
// finds the stored frame at or before the wanted time and blends it with the next newer state. The
// radius search, splash and state look-ups below build on that one function. sv_collisionFrameNum
// counts the frames written since the last clear, and its low bits choose the slot, so
// CFRAME_UPDATE_BACKUP must be a power of two.
static collision_frame_t sv_collisionframes[CFRAME_UPDATE_BACKUP];
static int64_t sv_collisionFrameNum;

// Results stay valid for the next 7 look-ups.
static clip_edict_t clipEnts[8];
static int clipEntNum;
// Holds the present state while blending, apart from the ring, so that one look-up uses up only
// one of the eight results.
static clip_edict_t clipEntNewer;

// The world, unused entities and non-solid ones have no history. Triggers have none either, unless
// they are clients.
static bool GClip_EntityTakesPart( int num, const edict_t *ent ) {
	if( num == 0 || !ent->r.inuse || ent->r.solid == SOLID_NOT )
		return false;
	return ent->r.solid != SOLID_TRIGGER || ( num >= 1 && num <= gs.maxclients );
}

static int G_EntitiesInHistory( void ) {
	return game.numentities < MAX_EDICTS ? game.numentities : MAX_EDICTS;
}

// Forgetting the frames leaves their blocks for the next level: nothing is written until used.
void GClip_ClearCollisionHistory( void ) {
	for( collision_frame_t &frame : sv_collisionframes ) {
		// With filled at 0, older records can no longer be read, though the block and its
		// allocated size remain.
		frame.filled = 0;
		frame.numedicts = 0;
		frame.timestamp = 0;
		frame.framenum = 0;
	}
	sv_collisionFrameNum = 0;
}

void GClip_FreeCollisionHistory( void ) {
	for( collision_frame_t &frame : sv_collisionframes ) {
		if( frame.clipEdicts )
			G_Free( frame.clipEdicts );
		// Pointer and size are cleared together, or GClip_FillFrame would write into the freed
		// block.
		frame.clipEdicts = nullptr;
		frame.allocated = 0;
	}
	GClip_ClearCollisionHistory();
}

// Makes the frame hold records up to count: new ones start zero, as after a clear. Blocks grow
// in steps so that entities spawned one by one do not move them every frame.
static void GClip_FillFrame( collision_frame_t *frame, int count ) {
	constexpr int STEP = 64;
	if( count <= frame->filled )
		return;
	if( count > frame->allocated ) {
		// Rounds up to whole steps: 65 records give 128 / 64 * 64 = 128.
		int allocated = ( count + STEP - 1 ) / STEP * STEP;
		if( allocated > MAX_EDICTS )
			allocated = MAX_EDICTS;
		clip_edict_t *grown = static_cast<clip_edict_t *>( G_Malloc( (size_t)allocated * sizeof( clip_edict_t ) ) );
		if( frame->clipEdicts ) {
			// Only filled records move over. Those up to count are zeroed below, and what lies
			// beyond stays unread until then.
			memcpy( grown, frame->clipEdicts, (size_t)frame->filled * sizeof( clip_edict_t ) );
			G_Free( frame->clipEdicts );
		}
		frame->clipEdicts = grown;
		frame->allocated = allocated;
	}
	memset( frame->clipEdicts + frame->filled, 0, (size_t)( count - frame->filled ) * sizeof( clip_edict_t ) );
	frame->filled = count;
}

// The entity's record in a frame; one never backed up there reads as zero.
static const clip_edict_t *GClip_StoredEdict( const collision_frame_t *frame, int entNum ) {
	static const clip_edict_t none = {};
	return entNum < frame->filled ? &frame->clipEdicts[entNum] : &none;
}

void GClip_BackUpCollisionFrame( void ) {
	if( !g_antilag || !g_antilag->integer )
		return;

	// Frame 64 lands in slot 0 again and overwrites the oldest.
	collision_frame_t *cframe = &sv_collisionframes[sv_collisionFrameNum & ( CFRAME_UPDATE_BACKUP - 1 )];
	cframe->timestamp = (unsigned int)game.serverTime;
	cframe->framenum = sv_collisionFrameNum;
	sv_collisionFrameNum++;

	const int count = G_EntitiesInHistory();
	GClip_FillFrame( cframe, count );
	for( int i = 0; i < count; i++ ) {
		const edict_t *svedict = &game.edicts[i];
		clip_edict_t *clipent = &cframe->clipEdicts[i];
		// Stored even for entities that take no part, so a look-up can see that an entity changed
		// its state since that frame. Their other fields are left as they were.
		clipent->r.inuse = svedict->r.inuse;
		clipent->r.solid = svedict->r.solid;
		if( !GClip_EntityTakesPart( i, svedict ) )
			continue;
		clipent->r = svedict->r;
		clipent->s = svedict->s;
	}
	cframe->numedicts = count;
}

static clip_edict_t *GClip_CurrentCopy( clip_edict_t *out, int entNum ) {
	out->r = game.edicts[entNum].r;
	out->s = game.edicts[entNum].s;
	return out;
}

// Turns a negative delta into a delay in milliseconds and limits it: -300 with a limit of 200
// gives 200. A limit of 0 means none, and a negative setting is written back as positive.
static unsigned int GClip_LookBack( int deltaTime ) {
	unsigned int delay = (unsigned int)abs( deltaTime );
	if( g_antilag_maxtimedelta->integer ) {
		if( g_antilag_maxtimedelta->integer < 0 )
			trap_Cvar_SetValue( "g_antilag_maxtimedelta", (float)abs( g_antilag_maxtimedelta->integer ) );
		const unsigned int cap = (unsigned int)abs( g_antilag_maxtimedelta->integer );
		if( delay > cap )
			delay = cap;
	}
	return delay;
}

// Returns a copy, never the live entity, in a slot that later look-ups reuse. The present state is
// given for the world, for a delta of zero or more, with antilag off, and for entities without
// history.
clip_edict_t *GClip_GetClipEdictForDeltaTime( int entNum, int deltaTime ) {
	clip_edict_t *clipent = &clipEnts[clipEntNum];
	clipEntNum = ( clipEntNum + 1 ) & 7;

	// A number out of range gives a zeroed record that carries only the number, so callers get no
	// null.
	if( entNum < 0 || entNum >= MAX_EDICTS || entNum >= game.maxentities ) {
		memset( clipent, 0, sizeof( *clipent ) );
		clipent->s.number = entNum;
		return clipent;
	}

	const edict_t *ent = &game.edicts[entNum];
	if( !entNum || deltaTime >= 0 || !g_antilag->integer || !GClip_EntityTakesPart( entNum, ent ) )
		return GClip_CurrentCopy( clipent, entNum );

	const unsigned int delay = GClip_LookBack( deltaTime );
	const unsigned int now = (unsigned int)game.serverTime;

	const collision_frame_t *cframe = nullptr;
	int64_t i;
	// i counts frames back from the newest, which is 1. With fewer than two frames stored the loop
	// does not run and the present state is used.
	for( i = 1; i < CFRAME_UPDATE_BACKUP && i < sv_collisionFrameNum; i++ ) {
		cframe = &sv_collisionframes[( sv_collisionFrameNum - i ) & ( CFRAME_UPDATE_BACKUP - 1 )];
		const clip_edict_t *stored = GClip_StoredEdict( cframe, entNum );
		if( stored->r.solid != ent->r.solid || stored->r.inuse != ent->r.inuse ) {
			// the entity changed after this frame: use the next newer one
			i--;
			cframe = i ? &sv_collisionframes[( sv_collisionFrameNum - i ) & ( CFRAME_UPDATE_BACKUP - 1 )] : nullptr;
			break;
		}
		// Written as a sum because the times are unsigned: now - delay could wrap around early in
		// a level.
		if( now >= cframe->timestamp + delay )
			break;
	}
	if( i == CFRAME_UPDATE_BACKUP || i == sv_collisionFrameNum )
		i--;   // the bounds ended the search at the oldest frame examined

	if( !cframe )
		return GClip_CurrentCopy( clipent, entNum );

	*clipent = *GClip_StoredEdict( cframe, entNum );
	// The frame matches the wanted time exactly, or is newer because history ends or the entity
	// changed; either way it is used unblended.
	if( now <= cframe->timestamp + delay )
		return clipent;

	// between frame i and the next newer state
	const clip_edict_t *newer;
	unsigned int newerTime;
	// Frame 1 has no newer stored frame, so the live entity stands in, dated now.
	if( i == 1 ) {
		newer = GClip_CurrentCopy( &clipEntNewer, entNum );
		newerTime = now;
	} else {
		const collision_frame_t *nframe = &sv_collisionframes[( sv_collisionFrameNum - i + 1 ) & ( CFRAME_UPDATE_BACKUP - 1 )];
		newer = GClip_StoredEdict( nframe, entNum );
		newerTime = nframe->timestamp;
	}
	const unsigned int span = newerTime - cframe->timestamp;
	// Two states with the same time would make the division below one by zero.
	if( !span )
		return clipent;
	// With now 1000, delay 70 and frames at 900 and 950, the wanted time is 930 and frac is 30 /
	// 50 = 0.6.
	const float frac = (float)( now - delay - cframe->timestamp ) / (float)span;
	// Only origin, bounds and angles are blended; the absolute box and the rest stay as in the
	// older frame.
	for( int k = 0; k < 3; k++ ) {
		clipent->s.origin[k] += ( newer->s.origin[k] - clipent->s.origin[k] ) * frac;
		clipent->r.mins[k] += ( newer->r.mins[k] - clipent->r.mins[k] ) * frac;
		clipent->r.maxs[k] += ( newer->r.maxs[k] - clipent->r.maxs[k] ) * frac;
		clipent->s.angles[k] = LerpAngle( clipent->s.angles[k], newer->s.angles[k], frac );
	}
	return clipent;
}

// The pointer leads into a look-up result, so it shares that short lifetime and writing through it
// does not change the entity.
entity_state_t *G_GetEntityStateForDeltaTime( int entNum, int deltaTime ) {
	if( entNum == -1 )
		return nullptr;
	assert( entNum >= 0 && entNum < MAX_EDICTS );
	return &GClip_GetClipEdictForDeltaTime( entNum, deltaTime )->s;
}

// Pass null to start and the last result to go on; null comes back at the end. The box tested is
// the one at timeDelta, but the entity returned is the live one.
edict_t *GClip_FindBoxInRadius4D( edict_t *from, const vec3_t org, float rad, int timeDelta ) {
	for( int i = from ? ENTNUM( from ) + 1 : 1; i < game.numentities; i++ ) {
		if( !game.edicts[i].r.inuse )
			continue;
		const clip_edict_t *check = GClip_GetClipEdictForDeltaTime( i, timeDelta );
		if( !check->r.inuse || check->r.solid == SOLID_NOT )
			continue;
		vec3_t mins, maxs;
		VectorAdd( check->s.origin, check->r.mins, mins );
		VectorAdd( check->s.origin, check->r.maxs, maxs );
		if( BoundsAndSphereIntersect( mins, maxs, org, rad ) )
			return &game.edicts[i];
	}
	return nullptr;
}

void G_SplashFrac4D( int entNum, const vec3_t hitpoint, float maxradius, vec3_t pushdir, float *kickFrac,
	float *dmgFrac, int timeDelta ) {
	// Damage and push are worked out from where the entity stood at timeDelta, in line with 4D
	// traces given the same delta.
	const clip_edict_t *clipEnt = GClip_GetClipEdictForDeltaTime( entNum, timeDelta );
	G_SplashFrac( clipEnt->s.origin, clipEnt->r.mins, clipEnt->r.maxs, hitpoint, maxradius, pushdir, kickFrac, dmgFrac );
}
