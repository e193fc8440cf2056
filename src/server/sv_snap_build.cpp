// Building one client's snapshot frame: which entities it may see or hear (visibility, areas,
// portals, sound distance, server flags), and copies of their states, the viewed player states
// and the game state, filed in the client's ring of frames.
#include "server/sv_snap.h"

// Builds a client's frame in two stages: a list of entity numbers is chosen first, then the chosen
// states are copied into an entity ring that the frame refers to by a start index and a count.
// Choosing starts from the viewer's eye position, which gives its area and a row of visible
// clusters; the sky and portal views are merged into both before ordinary entities are tested
// against them. The cluster row, the area rows and the entity ring are written in place, so the
// order of these steps matters. Each frame owns its area and player buffers, which grow on demand
// and are released by the free functions at the end.
static edict_t *SNAP_Edict( const game_edicts_t *gi, int num ) {
	return (edict_t *)( (uint8_t *)gi->edicts + (size_t)num * (size_t)gi->edict_size );
}

// Capped because the entity list and its flags are arrays of MAX_EDICTS, indexed by entity number.
static int SNAP_NumEdicts( const game_edicts_t *gi ) {
	return gi->num_edicts < MAX_EDICTS ? gi->num_edicts : MAX_EDICTS;
}

// Relies on the game's client record beginning with its player_state_t. The pointer may be null,
// so callers that dereference the result need a client to be set.
static const player_state_t *SNAP_PlayerState( const edict_t *ent ) {
	return reinterpret_cast<const player_state_t *>( ent->r.client );
}

float SNAP_GainForAttenuation( float dist, float attenuation ) {
	return Q_GainForAttenuation( 3, 8000, 175, dist, attenuation );
}

// True when the sound would be too faint at the viewer. An attenuation of 0 means the sound
// carries everywhere, so it is not culled by distance.
static bool SNAP_SnapCullSoundEntity( const edict_t *ent, const vec3_t vieworg, float attenuation ) {
	if( !attenuation )
		return false;
	vec3_t delta;
	VectorSubtract( ent->s.origin, vieworg, delta );
	const float d2 = DotProduct( delta, delta );
	// The reciprocal root times the square gives the distance, and the first 256 units are free:
	// at 300 units, d2 is 90000, the product about 300 and dist about 44.
	float dist = Q_RSqrt( d2 ) * d2 - 256;
	// Written as a negation so that a NaN, as well as a negative distance, becomes 0.
	if( !( dist > 0 ) )
		dist = 0;
	return !( SNAP_GainForAttenuation( dist, attenuation ) > 0.03f );
}

// Reads the viewer's own row of the area matrix, so frame->clientarea must not be negative; the
// caller tests that first.
static bool SNAP_AreaBitSet( cmodel_state_t *cms, const client_snapshot_t *frame, int area ) {
	// Area numbers come from the game; one past the map's areas is never visible.
	if( area < 0 || area >= CM_NumAreas( cms ) || frame->clientarea >= CM_NumAreas( cms ) )
		return false;
	// One bit per area: area 10 is bit 2 of byte 1 in the row.
	const uint8_t *row = frame->areabits + (size_t)frame->clientarea * (size_t)CM_AreaRowSize( cms );
	return ( row[area >> 3] & ( 1 << ( area & 7 ) ) ) != 0;
}

// While one set of visible clusters holds, the last few head nodes' answers: entities too
// large for a cluster list mostly share a head node, and each answer walks its whole subtree.
struct snap_headnodememo_t {
	// A small ring: count is how many entries are valid, next is the one to overwrite, so the
	// oldest answer goes first once all 8 are filled.
	static constexpr int SIZE = 8;
	int headnode[SIZE];
	bool visible[SIZE];
	int count = 0, next = 0;
};

static bool SNAP_HeadnodeVisible( cmodel_state_t *cms, int headnode, const uint8_t *fatpvs,
	snap_headnodememo_t *memo ) {
	// Without a memo the tree is asked directly, which is what callers need while fatpvs is still
	// changing.
	if( !memo )
		return CM_HeadnodeVisible( cms, headnode, fatpvs );
	for( int i = 0; i < memo->count; i++ ) {
		if( memo->headnode[i] == headnode )
			return memo->visible[i];
	}
	const bool visible = CM_HeadnodeVisible( cms, headnode, fatpvs );
	memo->headnode[memo->next] = headnode;
	memo->visible[memo->next] = visible;
	memo->next = ( memo->next + 1 ) % snap_headnodememo_t::SIZE;
	if( memo->count < snap_headnodememo_t::SIZE )
		memo->count++;
	return visible;
}

static bool SNAP_BitsCullEntity( cmodel_state_t *cms, const edict_t *ent, const uint8_t *fatpvs,
	snap_headnodememo_t *memo ) {
	// A cluster count of -1 marks an entity that is tested by its head node instead of by a
	// cluster list.
	if( ent->r.num_clusters == -1 )
		return !SNAP_HeadnodeVisible( cms, ent->r.headnode, fatpvs, memo );
	// Bounds the cluster numbers by the row's length: a row of 4 bytes covers clusters 0 to 31,
	// and a number outside that counts as not visible.
	const int rowbits = CM_ClusterRowSize( cms ) * 8;
	const int count = ent->r.num_clusters < MAX_ENT_CLUSTERS ? ent->r.num_clusters : MAX_ENT_CLUSTERS;
	for( int i = 0; i < count; i++ ) {
		const int c = ent->r.clusternums[i];
		if( c >= 0 && c < rowbits && ( fatpvs[c >> 3] & ( 1 << ( c & 7 ) ) ) )
			return false;
	}
	return true;
}

// memo, when given, must belong to fatpvs as it stands (it is not told of changes).
static bool SNAP_CullEntity( cmodel_state_t *cms, const edict_t *ent, const edict_t *clent,
	const client_snapshot_t *frame, const vec3_t vieworg, const uint8_t *fatpvs, snap_headnodememo_t *memo ) {
	// The order of the tests is the rule. SVF_NOCLIENT hides an entity even from an allentities
	// frame, which then skips everything below. The team and owner limits come before
	// SVF_BROADCAST, so a broadcast entity limited to a team still stays hidden from the others.
	const uint32_t svflags = ent->r.svflags;
	if( svflags & SVF_NOCLIENT )
		return true;
	if( frame->allentities )
		return false;
	if( ( svflags & SVF_ONLYTEAM ) && clent && ent->s.team != clent->s.team )
		return true;
	if( ( svflags & SVF_ONLYOWNER ) && clent && ent->s.ownerNum != clent->s.number )
		return true;
	if( svflags & SVF_BROADCAST )
		return false;
	if( ent->r.areanum < 0 )
		return true;
	// Doors between areas can hide an entity whose cluster is visible. An entity touching two
	// areas passes if either is connected to the viewer's; a viewer without an area skips this
	// test.
	if( frame->clientarea >= 0 ) {
		const bool seen = SNAP_AreaBitSet( cms, frame, ent->r.areanum ) ||
			( ent->r.areanum2 >= 0 && SNAP_AreaBitSet( cms, frame, ent->r.areanum2 ) );
		if( !seen )
			return true;
	}
	// counterNum carries the attenuation in sixteenths here: 80 means 5.0.
	if( svflags & SVF_SOUNDCULL )
		return SNAP_SnapCullSoundEntity( ent, vieworg, (float)ent->s.counterNum / 16.0f );
	// An entity that has a sound but nothing to draw and no event is judged by hearing alone, with
	// a fixed attenuation of 5, so it can be sent from outside the visible clusters.
	if( !ent->s.modelindex && !ent->s.events[0] && !ent->s.light && !ent->s.effects && ent->s.sound )
		return SNAP_SnapCullSoundEntity( ent, vieworg, 5 );
	return SNAP_BitsCullEntity( cms, ent, fatpvs, memo );
}

bool SNAP_SnapCullEntity( cmodel_state_t *cms, const edict_t *ent, const edict_t *clent,
	const client_snapshot_t *frame, const vec3_t vieworg, const uint8_t *fatpvs ) {
	return SNAP_CullEntity( cms, ent, clent, frame, vieworg, fatpvs, nullptr );
}

// The flag keeps an entity from being listed twice, for instance once as an owner and once by
// itself. entNum must already be within 0 to MAX_EDICTS - 1.
static void SNAP_AddEntNumToSnapList( int entNum, snap_entity_list_t *list ) {
	if( list->count >= MAX_EDICTS )
		return;
	if( list->added[entNum] )
		return;
	list->list[list->count++] = entNum;
	list->added[entNum] = true;
}

// Rebuilds the list from the flags, which gives ascending order without comparing. Number 0 is
// left out.
static void SNAP_SortSnapList( snap_entity_list_t *list ) {
	list->count = 0;
	for( int i = 1; i < MAX_EDICTS; i++ )
		if( list->added[i] )
			list->list[list->count++] = i;
}

// The row is cleared first because the merge only adds to what is there.
static void SNAP_FatPVS( cmodel_state_t *cms, const vec3_t org, uint8_t *fatpvs ) {
	memset( fatpvs, 0, (size_t)CM_ClusterRowSize( cms ) );
	CM_MergePVS( cms, org, fatpvs );
}

// Merges what can be seen from one more point of view (sky or portal camera) into the frame.
static void SNAP_MergeView( cmodel_state_t *cms, const vec3_t org, uint8_t *fatpvs, client_snapshot_t *frame ) {
	// The extra view is added to the row of the viewer's own area, the one SNAP_AreaBitSet reads,
	// so both a valid clientarea and allocated areabits are required.
	uint8_t *row = frame->areabits + (size_t)frame->clientarea * (size_t)CM_AreaRowSize( cms );
	CM_MergeVisSets( cms, org, fatpvs, row );
}

// Fills list, which must arrive empty with its flags cleared. A null clent is meant for
// allentities frames, whose culling returns before it looks at fatpvs.
static void SNAP_BuildSnapEntitiesList( cmodel_state_t *cms, const game_edicts_t *gi, edict_t *clent,
	const vec3_t vieworg, const vec_t *skyorg, uint8_t *fatpvs, client_snapshot_t *frame, snap_entity_list_t *list ) {
	const int numEdicts = SNAP_NumEdicts( gi );
	int clientcluster = -1, clientarea = -1;
	if( !frame->allentities ) {
		const int leafnum = CM_PointLeafnum( cms, vieworg );
		clientcluster = CM_LeafCluster( cms, leafnum );
		clientarea = CM_LeafArea( cms, leafnum );
	}
	frame->clientarea = clientarea;
	frame->areabytes = frame->areabits ? CM_WriteAreaBits( cms, frame->areabits ) : 0;

	// Entities are edict_size bytes apart, which may differ from sizeof( edict_t ), so the number
	// comes from a byte distance.
	const int clentNum = clent ? (int)( ( (uint8_t *)clent - (uint8_t *)gi->edicts ) / gi->edict_size ) : -1;
	if( clent ) {
		SNAP_FatPVS( cms, vieworg, fatpvs );
		if( !frame->allentities && clientcluster == -1 ) {
			// Outside the map the viewer sees only itself.
			if( clent->s.number != clentNum ) {
				Com_Printf( "FIXING CLENT->S.NUMBER: %i %i!!!\n", clent->s.number, clentNum );
				clent->s.number = clentNum;
			}
			SNAP_AddEntNumToSnapList( clentNum, list );
			// A single entry is already in order, so the sort is not needed.
			return;
		}
	}

	// Extra views go in before the main pass, since they widen both the clusters and the areas it
	// tests against. This is a single pass in entity order: a portal is judged with the views
	// merged so far, and one already passed over is not tried again.
	if( !frame->allentities && frame->clientarea >= 0 && frame->areabits ) {
		if( skyorg )
			SNAP_MergeView( cms, skyorg, fatpvs, frame );
		for( int e = 1; e < numEdicts; e++ ) {
			const edict_t *ent = SNAP_Edict( gi, e );
			if( !( ent->r.svflags & SVF_PORTAL ) )
				continue;
			if( SNAP_SnapCullEntity( cms, ent, clent, frame, vieworg, fatpvs ) )
				continue;
			// Equal origins mean the portal has no separate camera position, so there is no
			// further view to merge.
			if( VectorCompare( ent->s.origin, ent->s.origin2 ) )
				continue;
			SNAP_MergeView( cms, ent->s.origin2, fatpvs, frame );
		}
	}

	snap_headnodememo_t memo;   // fatpvs stays as it is from here on
	for( int e = 1; e < numEdicts; e++ ) {
		edict_t *ent = SNAP_Edict( gi, e );
		if( ent->s.number != e ) {
			Com_Printf( "FIXING ENT->S.NUMBER: %i %i!!!\n", ent->s.number, e );
			ent->s.number = e;
		}
		if( ent != clent && SNAP_CullEntity( cms, ent, clent, frame, vieworg, fatpvs, &memo ) )
			continue;
		SNAP_AddEntNumToSnapList( e, list );
		// The owner is added without being culled itself. Entity 40 owned by 7 may append 7 after
		// 40, which is why the list is sorted at the end.
		if( ent->r.svflags & SVF_FORCEOWNER ) {
			if( ent->s.ownerNum >= 1 && ent->s.ownerNum < numEdicts ) {
				SNAP_AddEntNumToSnapList( ent->s.ownerNum, list );
			} else {
				Com_Printf( "FIXING ENT->S.OWNERNUM: %i %i!!!\n", ent->s.type, ent->s.ownerNum );
				ent->s.ownerNum = 0;
			}
		}
	}

	SNAP_SortSnapList( list );
}

// Grows the frame's area rows to the map's count; the rows are kept across frames.
static void SNAP_ReserveAreabits( cmodel_state_t *cms, client_snapshot_t *frame, mempool_t *mempool ) {
	const int numareas = CM_NumAreas( cms );
	if( numareas <= frame->numareas )
		return;
	if( frame->areabits )
		Mem_Free( frame->areabits );
	frame->numareas = numareas;
	frame->areabits = (uint8_t *)Mem_Alloc( mempool, (size_t)numareas * (size_t)CM_AreaRowSize( cms ) );
}

// Only grows, and the old contents are not carried over, because the caller writes the states
// anew.
static void SNAP_ReservePlayerStates( client_snapshot_t *frame, int count, mempool_t *mempool ) {
	if( count <= frame->ps_size )
		return;
	if( frame->ps )
		Mem_Free( frame->ps );
	frame->ps = (player_state_t *)Mem_Alloc( mempool, sizeof( player_state_t ) * (size_t)count );
	frame->ps_size = count;
}

// A multi-view frame holds every visible player in slot order; any other one the viewer's own.
static void SNAP_CopyPlayerStates( const game_edicts_t *gi, const edict_t *clent, client_snapshot_t *frame,
	mempool_t *mempool ) {
	// Entity 0 is not a player, so entity 1 is player 0.
	if( !frame->multipov ) {
		SNAP_ReservePlayerStates( frame, 1, mempool );
		frame->ps[0] = *SNAP_PlayerState( clent );
		frame->ps[0].playerNum = (uint32_t)( clent->s.number - 1 );
		frame->numplayers = 1;
		return;
	}

	int slots[MAX_CLIENTS];
	int count = 0;
	const int maxclients = gi->max_clients < MAX_CLIENTS ? gi->max_clients : MAX_CLIENTS;
	for( int i = 0; i < maxclients && i + 1 < SNAP_NumEdicts( gi ); i++ ) {
		const edict_t *ent = SNAP_Edict( gi, i + 1 );
		if( ( clent && ent == clent ) || ( ent->r.inuse && ent->r.client && !( ent->r.svflags & SVF_NOCLIENT ) ) )
			slots[count++] = i;
	}
	SNAP_ReservePlayerStates( frame, count, mempool );
	// States are packed while playerNum keeps the slot: slots 0, 3 and 5 fill ps[0] to ps[2] with
	// playerNum 0, 3 and 5.
	frame->numplayers = 0;
	for( int i = 0; i < count; i++ ) {
		const edict_t *ent = SNAP_Edict( gi, slots[i] + 1 );
		if( !ent->r.client )
			continue;   // the viewer's own entity before the game gave it a record
		player_state_t *ps = &frame->ps[frame->numplayers++];
		*ps = *SNAP_PlayerState( ent );
		ps->playerNum = (uint32_t)slots[i];
	}
}

static void SNAP_CheckSortedList( const snap_entity_list_t *list ) {
	for( int i = 1; i < list->count; i++ )
		if( list->list[i] <= list->list[i - 1] )
			Com_Printf( "WARNING 'SV_BuildClientFrameSnap': Unsorted entities list\n" );
}

void SNAP_BuildClientFrameSnap( cmodel_state_t *cms, game_edicts_t *gi, unsigned frameNum, unsigned timeStamp,
	fatvis_t *fatvis, client_t *client, const game_state_t *gameState, client_entities_t *client_entities,
	bool relay, mempool_t *mempool ) {
	assert( gameState );
	edict_t *clent = client->edict;
	vec3_t org = { 0, 0, 0 };
	if( clent ) {
		// Returns before the ring is touched, so the slot for frameNum still holds whatever older
		// frame was there.
		if( !clent->r.client )
			return;
		VectorCopy( clent->s.origin, org );
		org[2] += SNAP_PlayerState( clent )->viewheight;
	} else {
		assert( client->mv );
	}

	// The mask turns the growing frame number into a ring index, so a new frame replaces an older
	// one and reuses its buffers.
	client_snapshot_t *frame = &client->snapshots[frameNum & UPDATE_MASK];
	frame->sentTimeStamp = timeStamp;
	frame->UcmdExecuted = client->UcmdExecuted;
	frame->relay = relay;
	frame->allentities = client->mv;
	frame->multipov = client->mv;

	SNAP_ReserveAreabits( cms, frame, mempool );
	SNAP_CopyPlayerStates( gi, clent, frame, mempool );

	// Static, so it is shared by all calls: it must be reset each time, and two builds must not
	// run at once.
	static snap_entity_list_t list;
	list.count = 0;
	memset( list.added, 0, sizeof( list.added ) );
	SNAP_BuildSnapEntitiesList( cms, gi, clent, org, fatvis->skyorg, fatvis->pvs, frame, &list );

	if( sv_developer && sv_developer->integer )
		SNAP_CheckSortedList( &list );

	frame->gameState = *gameState;

	// first_entity is a running count, not an array index; readers must apply the same modulo.
	// With a ring of 1000 and a count of 2998, three entities land in 998, 999 and 0. Later builds
	// overwrite the oldest states, so a frame's entities last only until the count has moved on by
	// the ring's size.
	frame->first_entity = (int)client_entities->next_entities;
	frame->num_entities = 0;
	for( int i = 0; i < list.count; i++ ) {
		const edict_t *ent = SNAP_Edict( gi, list.list[i] );
		entity_state_t *state = &client_entities->entities[client_entities->next_entities % client_entities->num_entities];
		*state = ent->s;
		state->svflags = (int32_t)ent->r.svflags;
		// Changes only the sent copy; the game's own entity keeps its solid value.
		if( ent->r.svflags & SVF_PROJECTILE )
			state->solid = 0;
		frame->num_entities++;
		client_entities->next_entities++;
	}
}

// Pointers and sizes are reset together: the reserve functions compare sizes only, so a stale size
// would keep them from allocating again.
void SNAP_FreeClientFrame( client_snapshot_t *frame ) {
	if( frame->areabits ) {
		Mem_Free( frame->areabits );
		frame->areabits = nullptr;
	}
	frame->numareas = 0;
	if( frame->ps ) {
		Mem_Free( frame->ps );
		frame->ps = nullptr;
	}
	frame->ps_size = 0;
}

void SNAP_FreeClientFrames( client_t *client ) {
	for( int i = 0; i < UPDATE_BACKUP; i++ )
		SNAP_FreeClientFrame( &client->snapshots[i] );
}
