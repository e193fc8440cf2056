// The game's own spatial index of entities: a fixed tree of area nodes over the map's bounds,
// entity linking, area queries, traces and contents over the world and the entities, and
// trigger touching. Every query reads entities through the collision history.
#include "game/g_traps.h"

// Finds entities by place, with a tree that halves the map along x or y. GClip_LinkEntity works
// out an entity's world box, clusters and areas and hangs it on the deepest node whose region
// holds the box without crossing a split; GClip_AreaEdicts walks the nodes a query box reaches.
// Traces, contents and trigger touching take their candidates from that walk and then test shapes.
// GClip_ClearWorld has to build the tree before entities are linked, and an entity must be linked
// again after its origin, bounds or solidity change.
static area_node_t sv_areanodes[AREA_NODES];
static int sv_numareanodes;

// Makes a list head that points at itself. An empty list is one whose head's next is the head, so
// inserting and removing need no null checks.
static void ClearLink( area_link_t *l ) {
	l->prev = l->next = l;
	l->entNum = 0;
}

// The null prev left behind is the mark of an unlinked entity, which GClip_UnlinkEntity and
// GClip_LinkEntity test.
static void RemoveLink( area_link_t *l ) {
	l->next->prev = l->prev;
	l->prev->next = l->next;
	l->prev = l->next = nullptr;
	l->entNum = 0;
}

// Given a list head as "before", this appends at the tail, because the head's prev is the last
// link.
static void InsertLinkBefore( area_link_t *l, area_link_t *before, int entNum ) {
	l->next = before;
	l->prev = before->prev;
	l->prev->next = l;
	l->next->prev = l;
	l->entNum = entNum;
}

// Builds the subtree for a region depth first and takes nodes from the array in order, so the root
// is sv_areanodes[0]. AREA_NODES must have room for a full binary tree of AREA_DEPTH splits, since
// nothing here checks it.
static area_node_t *GClip_CreateAreaNode( int depth, const vec3_t mins, const vec3_t maxs ) {
	area_node_t *anode = &sv_areanodes[sv_numareanodes++];
	ClearLink( &anode->triggerList );
	ClearLink( &anode->solidList );

	if( depth == AREA_DEPTH ) {
		// An axis of -1 marks a leaf and ends the descent when linking and querying.
		anode->axis = -1;
		anode->children[0] = anode->children[1] = nullptr;
		return anode;
	}

	vec3_t size;
	VectorSubtract( maxs, mins, size );
	// Splits the longer horizontal side and never the height. A region from -1024 to 3072 on x and
	// 0 to 2048 on y is split on x at 1024.
	anode->axis = size[0] > size[1] ? 0 : 1;
	anode->dist = 0.5f * ( maxs[anode->axis] + mins[anode->axis] );

	vec3_t mins1, maxs1, mins2, maxs2;
	VectorCopy( mins, mins1 );
	VectorCopy( mins, mins2 );
	VectorCopy( maxs, maxs1 );
	VectorCopy( maxs, maxs2 );
	maxs1[anode->axis] = mins2[anode->axis] = anode->dist;
	// Child 0 is the side above the plane, child 1 the side below. Linking and querying rely on
	// this order.
	anode->children[0] = GClip_CreateAreaNode( depth + 1, mins2, maxs2 );
	anode->children[1] = GClip_CreateAreaNode( depth + 1, mins1, maxs1 );
	return anode;
}

void GClip_ClearWorld( void ) {
	// links into the old tree would corrupt the new one (players stay across a restart)
	// records never handed out were never linked (and are left untouched)
	const int written = game.edicts ? G_WrittenEntities() : 0;
	for( int i = 0; i < written; i++ ) {
		area_link_t &l = game.edicts[i].r.area;
		l.prev = l.next = nullptr;
		l.entNum = 0;
	}
	// The new tree starts empty: entities are found again only after each has been linked anew.
	memset( sv_areanodes, 0, sizeof( sv_areanodes ) );
	sv_numareanodes = 0;
	// Without a world model the bounds stay zero. The tree is still built, with its planes at 0.
	vec3_t world_mins = { 0, 0, 0 }, world_maxs = { 0, 0, 0 };
	cmodel_t *cmodel = trap_CM_InlineModel( 0 );
	if( cmodel )
		trap_CM_InlineModelBounds( cmodel, world_mins, world_maxs );
	GClip_CreateAreaNode( 0, world_mins, world_maxs );
}

void GClip_UnlinkEntity( edict_t *ent ) {
	if( !ent->r.area.prev )
		return;   // not linked anywhere
	RemoveLink( &ent->r.area );
}

// Index 0 does not count as a brush model; indices from 1 up to the inline model count do. This
// holds only while an inline model's index equals its number, which GClip_SetBrushModel asserts.
static bool GClip_HasInlineModel( const entity_state_t *s ) {
	return s->modelindex > 0 && s->modelindex < trap_CM_NumInlineModels();
}

// Packs the entity's solidity into one number: 0 for nothing to collide with, SOLID_BMODEL for a
// brush model, otherwise the box in steps of 8 units.
int GClip_PackedSolid( const edict_t *ent ) {
	if( ent->r.solid == SOLID_NOT || ( ent->r.svflags & SVF_PROJECTILE ) )
		return 0;
	if( GClip_HasInlineModel( &ent->s ) ) {
		// Brush triggers give 0, except push triggers, which are reported like solid brush models.
		if( ent->r.solid != SOLID_TRIGGER || ent->s.type == ET_PUSH_TRIGGER )
			return SOLID_BMODEL;
		return 0;
	}
	if( ent->r.solid == SOLID_TRIGGER )
		return 0;

	// Only maxs[0] describes the sides, so the box is taken as square and centred. With mins z -24
	// and maxs 16, 16, 40 this gives x = 2, zd = 3 and zu = 72 / 8 = 9, packed as 9216 + 96 + 2 =
	// 9314. The added 32 lets a top somewhat below the origin be expressed.
	int x = (int)( ent->r.maxs[0] / 8 );
	int zd = (int)( -ent->r.mins[2] / 8 );
	int zu = (int)( ( ent->r.maxs[2] + 32 ) / 8 );
	// The limits keep x and zd within 5 bits and zu within 6, so the fields cannot run into each
	// other. The lower limit of 1 keeps a packed box from reading as 0, not solid.
	x = x < 1 ? 1 : ( x > 31 ? 31 : x );
	zd = zd < 1 ? 1 : ( zd > 31 ? 31 : zd );
	zu = zu < 1 ? 1 : ( zu > 63 ? 63 : zu );
	return ( zu << 10 ) | ( zd << 5 ) | x;
}

static void GClip_AbsoluteBox( edict_t *ent ) {
	// A turned brush model can reach outside its unturned box, while the radius covers it at any
	// angle. Other entities keep their box whatever their angles.
	if( GClip_HasInlineModel( &ent->s ) && ( ent->s.angles[0] || ent->s.angles[1] || ent->s.angles[2] ) ) {
		// rotated brush models: a cube of the bounding radius
		const float radius = RadiusFromBounds( ent->r.mins, ent->r.maxs );
		for( int i = 0; i < 3; i++ ) {
			ent->r.absmin[i] = ent->s.origin[i] - radius;
			ent->r.absmax[i] = ent->s.origin[i] + radius;
		}
	} else {
		VectorAdd( ent->s.origin, ent->r.mins, ent->r.absmin );
		VectorAdd( ent->s.origin, ent->r.maxs, ent->r.absmax );
	}
	// touching boxes must meet in area queries
	for( int i = 0; i < 3; i++ ) {
		ent->r.absmin[i] -= 1;
		ent->r.absmax[i] += 1;
	}
}

// Records which clusters and areas the world box touches. It reads absmin and absmax, so
// GClip_AbsoluteBox must have run first.
static void GClip_LinkClustersAndAreas( edict_t *ent ) {
	int leafs[MAX_TOTAL_ENT_LEAFS], clusters[MAX_TOTAL_ENT_LEAFS];
	int topnode = 0;

	ent->r.num_clusters = 0;
	ent->r.areanum = ent->r.areanum2 = -1;
	const int num_leafs = trap_CM_BoxLeafnums( ent->r.absmin, ent->r.absmax, leafs, MAX_TOTAL_ENT_LEAFS, &topnode );

	for( int i = 0; i < num_leafs; i++ ) {
		clusters[i] = trap_CM_LeafCluster( leafs[i] );
		const int area = trap_CM_LeafArea( leafs[i] );
		if( area < 0 )
			continue;
		// Leafs in areas 2, 2, 5 give areanum 2 and areanum2 5. An entity between two areas, such
		// as a door, needs both for GClip_SetAreaPortalState. A third area replaces the second.
		if( ent->r.areanum != -1 && ent->r.areanum != area ) {
			if( ent->r.areanum2 != -1 && ent->r.areanum2 != area && developer->integer )
				G_Printf( "Object %s touching 3 areas at %f %f %f\n", ent->classname ? ent->classname : "",
					ent->r.absmin[0], ent->r.absmin[1], ent->r.absmin[2] );
			ent->r.areanum2 = area;
		} else {
			ent->r.areanum = area;
		}
	}

	// A full leaf list may be incomplete, so no cluster list is made from it: num_clusters becomes
	// -1 and the top node is kept instead.
	if( num_leafs >= MAX_TOTAL_ENT_LEAFS ) {
		ent->r.num_clusters = -1;
		ent->r.headnode = topnode;
		return;
	}
	for( int i = 0; i < num_leafs; i++ ) {
		if( clusters[i] == -1 )
			continue;
		int j;
		// Stores a cluster only at its first appearance: 4, 7, 4 is kept as 4, 7.
		for( j = 0; j < i; j++ ) {
			if( clusters[j] == clusters[i] )
				break;
		}
		if( j != i )
			continue;
		// More distinct clusters than the array holds: the same fallback to the top node as for
		// too many leafs.
		if( ent->r.num_clusters == MAX_ENT_CLUSTERS ) {
			ent->r.num_clusters = -1;
			ent->r.headnode = topnode;
			return;
		}
		ent->r.clusternums[ent->r.num_clusters++] = clusters[i];
	}
}

// Brings everything derived from origin, bounds and solidity up to date. The old link goes first,
// since a link can be in only one list. The world and entities not in use end up unlinked.
void GClip_LinkEntity( edict_t *ent ) {
	if( ent->r.area.prev )
		GClip_UnlinkEntity( ent );
	if( ent == game.edicts || !ent->r.inuse )
		return;

	VectorSubtract( ent->r.maxs, ent->r.mins, ent->r.size );
	ent->s.solid = GClip_PackedSolid( ent );
	GClip_AbsoluteBox( ent );
	GClip_LinkClustersAndAreas( ent );

	// first link of a fresh entity: nothing to interpolate from yet
	if( !ent->r.linkcount && !( ent->r.svflags & SVF_TRANSMITORIGIN2 ) ) {
		VectorCopy( ent->s.origin, ent->s.origin2 );
		ent->oldState = ent->s;
	}
	// Counts up on each link, so others can remember the value and notice a later relink, as
	// groundEntityLinkCount allows.
	ent->r.linkcount++;

	// Entities that are not solid still get their box, clusters and areas above, but no area query
	// will find them.
	if( ent->r.solid == SOLID_NOT || !sv_numareanodes )
		return;

	area_node_t *node = sv_areanodes;
	while( node->axis != -1 ) {
		// With a plane at 100, a box from 101 to 120 goes to child 0, one from 80 to 99 to child
		// 1, and one from 90 to 110 stays at this node.
		if( ent->r.absmin[node->axis] > node->dist )
			node = node->children[0];
		else if( node->dist > ent->r.absmax[node->axis] )
			node = node->children[1];
		else
			break;   // straddles the plane
	}

	// Triggers and solids hang in separate lists, so a query walks only the kind it asked for.
	area_link_t *list = ent->r.solid == SOLID_TRIGGER ? &node->triggerList : &node->solidList;
	InsertLinkBefore( &ent->r.area, list, ENTNUM( ent ) );
}

// Writes the numbers of entities whose box meets the given one and returns how many. Each
// candidate's box and solidity are read through the collision history at timeDelta.
int GClip_AreaEdicts( const vec3_t mins, const vec3_t maxs, int *list, int maxcount, int areatype, int timeDelta ) {
	constexpr int MAX_STACK = 64;
	area_node_t *stack[MAX_STACK];
	int stackdepth = 0, count = 0;
	if( !sv_numareanodes )
		return 0;

	area_node_t *node = sv_areanodes;
	while( node ) {
		area_link_t *start = areatype == AREA_SOLID ? &node->solidList : &node->triggerList;
		for( area_link_t *l = start->next; l != start; l = l->next ) {
			const clip_edict_t *check = GClip_GetClipEdictForDeltaTime( l->entNum, timeDelta );
			if( check->r.solid == SOLID_NOT )
				continue;
			if( !BoundsIntersect( check->r.absmin, check->r.absmax, mins, maxs ) )
				continue;
			// A full list ends the search with a message; the numbers found so far are still
			// returned.
			if( count == maxcount ) {
				G_Printf( "G_AreaEdicts: MAXCOUNT\n" );
				return count;
			}
			list[count++] = l->entNum;
		}

		area_node_t *next = nullptr;
		if( node->axis != -1 ) {
			// Strict comparisons are enough: child 0 holds only boxes that begin beyond the plane
			// and child 1 only boxes that end before it, so a query merely reaching the plane
			// cannot meet them.
			const bool above = maxs[node->axis] > node->dist;
			const bool below = node->dist > mins[node->axis];
			if( above && below ) {
				// When both sides are reached, the upper child waits on the stack while the lower
				// one is walked.
				if( stackdepth < MAX_STACK )
					stack[stackdepth++] = node->children[0];
				next = node->children[1];
			} else if( above ) {
				next = node->children[0];
			} else if( below ) {
				next = node->children[1];
			}
		}
		if( !next && stackdepth )
			next = stack[--stackdepth];
		node = next;
	}
	return count;
}

// Chooses the shape to test against: the map's own brushes for inline models, an octagon for
// players and corpses, a plain box for the rest.
cmodel_t *GClip_CollisionModelForEntity( const entity_state_t *s, const entity_shared_t *r ) {
	if( GClip_HasInlineModel( s ) ) {
		cmodel_t *model = trap_CM_InlineModel( s->modelindex );
		if( !model )
			G_Error( "MOVETYPE_PUSH with a non bsp model" );
		return model;
	}
	if( s->type == ET_PLAYER || s->type == ET_CORPSE )
		return trap_CM_OctagonModelForBBox( r->mins, r->maxs );
	return trap_CM_ModelForBBox( r->mins, r->maxs );
}

// Only brush models turn with their entity.
static const float *GClip_ModelAngles( const entity_state_t *s ) {
	static const vec3_t none = { 0, 0, 0 };
	return GClip_HasInlineModel( s ) ? s->angles : none;
}

int G_PointContents4D( const vec3_t p, int timeDelta ) {
	int touch[MAX_EDICTS];
	// Null model and placement ask about the world itself; what the entities contain is added by
	// OR below.
	int contents = trap_CM_TransformedPointContents( p, nullptr, nullptr, nullptr );
	const int num = GClip_AreaEdicts( p, p, touch, MAX_EDICTS, AREA_SOLID, timeDelta );
	for( int i = 0; i < num; i++ ) {
		// Looked up again rather than kept from the area query, because the history hands out only
		// a few records and reuses them in turn.
		const clip_edict_t *clipEnt = GClip_GetClipEdictForDeltaTime( touch[i], timeDelta );
		cmodel_t *cmodel = GClip_CollisionModelForEntity( &clipEnt->s, &clipEnt->r );
		contents |= trap_CM_TransformedPointContents( p, cmodel, clipEnt->s.origin, GClip_ModelAngles( &clipEnt->s ) );
	}
	return contents;
}

int G_PointContents( const vec3_t p ) {
	return G_PointContents4D( p, 0 );
}

// Gives the box that encloses the whole move, one unit wider on each side. From 0 to 100 with mins
// -16 and maxs 16 it runs from -17 to 117; for the reverse move the ends swap and the result is
// the same.
void GClip_TraceBounds( const vec3_t start, const vec3_t mins, const vec3_t maxs, const vec3_t end, vec3_t boxmins,
	vec3_t boxmaxs ) {
	for( int i = 0; i < 3; i++ ) {
		if( end[i] > start[i] ) {
			boxmins[i] = start[i] + mins[i] - 1;
			boxmaxs[i] = end[i] + maxs[i] + 1;
		} else {
			boxmins[i] = end[i] + mins[i] - 1;
			boxmaxs[i] = start[i] + maxs[i] + 1;
		}
	}
}

// One trace's input together with the caller's result, which is narrowed entity by entity. The
// vectors are pointers to the caller's data, so it must not outlive the call.
struct moveclip_t {
	vec3_t boxmins, boxmaxs;
	const float *mins, *maxs;
	const float *start, *end;
	trace_t *trace;
	int passent;   // -1 none
	int contentmask;
};

static void GClip_ClipMoveToEntities( moveclip_t *clip, int timeDelta ) {
	int touchlist[MAX_EDICTS];
	const int num = GClip_AreaEdicts( clip->boxmins, clip->boxmaxs, touchlist, MAX_EDICTS, AREA_SOLID, timeDelta );
	const edict_t *passedict = clip->passent >= 0 ? &game.edicts[clip->passent] : nullptr;

	for( int i = 0; i < num; i++ ) {
		const clip_edict_t *touch = GClip_GetClipEdictForDeltaTime( touchlist[i], timeDelta );
		if( passedict ) {
			// The passed entity is not hit by its own trace, nor are the things it owns or its own
			// owner. A shot can thus leave its shooter.
			if( touch->s.number == clip->passent )
				continue;
			if( touch->r.owner && ENTNUM( touch->r.owner ) == clip->passent )
				continue;
			if( passedict->r.owner && ENTNUM( passedict->r.owner ) == touch->s.number )
				continue;
			// projectiles never block traces of a moving entity
			if( touch->r.svflags & SVF_PROJECTILE )
				continue;
		}
		// Corpses block only traces whose mask asks for them.
		if( ( touch->r.svflags & SVF_CORPSE ) && !( clip->contentmask & CONTENTS_CORPSE ) )
			continue;

		cmodel_t *cmodel = GClip_CollisionModelForEntity( &touch->s, &touch->r );
		trace_t trace;
		trap_CM_TransformedBoxTrace( &trace, clip->start, clip->end, clip->mins, clip->maxs, cmodel,
			clip->contentmask, touch->s.origin, GClip_ModelAngles( &touch->s ) );

		// Keeps the nearest hit: with the world at 0.5, an entity at 0.3 replaces it and a later
		// one at 0.4 does not. A trace wholly inside an entity is taken regardless of its
		// fraction.
		if( trace.allsolid || trace.fraction < clip->trace->fraction ) {
			trace.ent = touch->s.number;
			*clip->trace = trace;
		} else if( trace.startsolid ) {
			// Overlap at the start is remembered even when this entity's hit is not the nearest.
			clip->trace->startsolid = 1;
		}
		// Once the move lies wholly inside something, further entities cannot change that, so the
		// rest are skipped.
		if( clip->trace->allsolid )
			return;
	}
}

// Traces against the world first and then lets entities shorten the result. On return tr->ent is
// -1 for no hit, 0 for the world, otherwise the entity's number. Null mins or maxs count as zero,
// which makes a line trace.
static void GClip_Trace( trace_t *tr, const vec3_t start, const vec3_t mins, const vec3_t maxs, const vec3_t end,
	const edict_t *passedict, int contentmask, int timeDelta ) {
	static const vec3_t zero = { 0, 0, 0 };
	if( !tr )
		return;
	if( !mins )
		mins = zero;
	if( !maxs )
		maxs = zero;

	if( passedict == game.edicts ) {
		// the world is ignored: only entities are tested
		memset( tr, 0, sizeof( *tr ) );
		// A zeroed trace would read as blocked at the start, so the fraction is set to a full move
		// for the entities to shorten.
		tr->fraction = 1;
		tr->ent = -1;
	} else {
		trap_CM_TransformedBoxTrace( tr, start, end, mins, maxs, nullptr, contentmask, nullptr, nullptr );
		tr->ent = tr->fraction < 1.0f ? 0 : -1;
		if( tr->fraction == 0 )
			return;   // blocked by the world at once
	}

	moveclip_t clip;
	clip.trace = tr;
	clip.contentmask = contentmask;
	clip.start = start;
	clip.end = end;
	clip.mins = mins;
	clip.maxs = maxs;
	clip.passent = passedict ? ENTNUM( passedict ) : -1;
	// The box covers the whole move even if the world cut it short; entities beyond that point
	// fall out in the fraction comparison.
	GClip_TraceBounds( start, mins, maxs, end, clip.boxmins, clip.boxmaxs );
	GClip_ClipMoveToEntities( &clip, timeDelta );
}

void G_Trace( trace_t *tr, const vec3_t start, const vec3_t mins, const vec3_t maxs, const vec3_t end,
	const edict_t *passedict, int contentmask ) {
	GClip_Trace( tr, start, mins, maxs, end, passedict, contentmask, 0 );
}

// A negative timeDelta looks back that many milliseconds, subject to the antilag settings. Zero or
// a positive value uses the present.
void G_Trace4D( trace_t *tr, const vec3_t start, const vec3_t mins, const vec3_t maxs, const vec3_t end,
	const edict_t *passedict, int contentmask, int timeDelta ) {
	GClip_Trace( tr, start, mins, maxs, end, passedict, contentmask, timeDelta );
}

// Takes mins and maxs as a box in world coordinates, not relative to an entity.
bool GClip_EntityContact( const vec3_t mins, const vec3_t maxs, const edict_t *ent ) {
	static const vec3_t zero = { 0, 0, 0 };
	if( !mins )
		mins = zero;
	if( !maxs )
		maxs = zero;
	if( GClip_HasInlineModel( &ent->s ) ) {
		cmodel_t *model = trap_CM_InlineModel( ent->s.modelindex );
		if( !model )
			G_Error( "MOVETYPE_PUSH with a non bsp model" );
		trace_t tr;
		// A trace of no length from the zero point with the world box as its size: any overlap
		// with the turned brushes shows up as starting in solid.
		trap_CM_TransformedBoxTrace( &tr, zero, zero, mins, maxs, model, MASK_ALL, ent->s.origin, ent->s.angles );
		return tr.startsolid || tr.allsolid;
	}
	return BoundsIntersect( mins, maxs, ent->r.absmin, ent->r.absmax );
}

// Touches every trigger of the list whose shape the box meets, while the mover lives.
static void GClip_TouchTriggersInBox( edict_t *ent, const vec3_t mins, const vec3_t maxs, const vec3_t qmins,
	const vec3_t qmaxs ) {
	// The list is gathered before the first touch, because touch functions can free or move
	// entities while it is worked through.
	int touch[MAX_EDICTS];
	const int num = GClip_AreaEdicts( qmins, qmaxs, touch, MAX_EDICTS, AREA_TRIGGERS, 0 );
	for( int i = 0; i < num; i++ ) {
		if( !ent->r.inuse )
			break;
		edict_t *hit = &game.edicts[touch[i]];
		// An earlier touch in this loop may have freed this trigger.
		if( !hit->r.inuse )
			continue;
		if( !hit->touch && !hit->scriptTouch )
			continue;
		// Items need no shape test: meeting the query box is enough. Other triggers must be met by
		// the exact box.
		if( !hit->item && !GClip_EntityContact( mins, maxs, hit ) )
			continue;
		G_CallTouch( hit, ent, nullptr, 0 );
	}
}

// The entity must be linked at its present place, since the query uses its stored absolute box,
// one unit wider than the exact box used for contact.
void GClip_TouchTriggers( edict_t *ent ) {
	if( G_IsDeadPlayer( ent ) )
		return;
	vec3_t mins, maxs;
	VectorAdd( ent->s.origin, ent->r.mins, mins );
	VectorAdd( ent->s.origin, ent->r.maxs, maxs );
	vec3_t qmins, qmaxs;
	VectorCopy( ent->r.absmin, qmins );
	VectorCopy( ent->r.absmax, qmaxs );
	GClip_TouchTriggersInBox( ent, mins, maxs, qmins, qmaxs );
}

// Carries a movement step's result over to the player's entity and then touches triggers there, so
// touch functions see the new place, speed and ground. Numbers outside 1 to maxclients are
// ignored.
void G_PMoveTouchTriggers( pmove_t *pm ) {
	const int num = (int)pm->playerState->POVnum;
	if( num < 1 || num > gs.maxclients )
		return;
	edict_t *ent = &game.edicts[num];
	if( !ent->r.client || G_IsDeadPlayer( ent ) )
		return;

	VectorCopy( pm->playerState->pmove.origin, ent->s.origin );
	VectorCopy( pm->playerState->pmove.velocity, ent->velocity );
	VectorCopy( pm->playerState->viewangles, ent->s.angles );
	ent->viewHeight = (int)pm->playerState->viewheight;
	VectorCopy( pm->mins, ent->r.mins );
	VectorCopy( pm->maxs, ent->r.maxs );
	ent->waterLevel = pm->waterLevel;
	ent->waterType = pm->waterType;
	if( pm->groundEntity == -1 || pm->groundEntity < 0 || pm->groundEntity >= game.numentities ) {
		ent->groundEntity = nullptr;
	} else {
		ent->groundEntity = &game.edicts[pm->groundEntity];
		// Remembered so that a later relink of the ground entity, such as a mover, can be noticed.
		ent->groundEntityLinkCount = ent->groundEntity->r.linkcount;
	}
	// Linked before touching, so the absolute box and the area tree match the position copied
	// above.
	GClip_LinkEntity( ent );

	vec3_t mins, maxs;
	VectorAdd( pm->playerState->pmove.origin, pm->mins, mins );
	VectorAdd( pm->playerState->pmove.origin, pm->maxs, maxs );
	// The query here uses the exact box, without the extra unit GClip_TouchTriggers has, so items
	// are touched only when this box meets theirs.
	GClip_TouchTriggersInBox( ent, mins, maxs, mins, maxs );
}

// The name decides the path: an empty one clears the model, one without "*" is an ordinary model
// and leaves the bounds alone, "*0" takes the world's bounds, and "*n" takes inline model n's
// bounds and links the entity.
void GClip_SetBrushModel( edict_t *ent, const char *name ) {
	if( !name )
		G_Error( "GClip_SetBrushModel: NULL model in '%s'", ent->classname ? ent->classname : "no classname" );
	if( !name[0] ) {
		ent->s.modelindex = 0;
		return;
	}
	if( name[0] != '*' ) {
		ent->s.modelindex = trap_ModelIndex( name );
		return;
	}
	if( !strcmp( name, "*0" ) ) {
		ent->s.modelindex = 0;
		cmodel_t *cmodel = trap_CM_InlineModel( 0 );
		if( cmodel )
			trap_CM_InlineModelBounds( cmodel, ent->r.mins, ent->r.maxs );
		return;
	}

	// Map data names the model: one the map lacks, or another spelling of a number ("*01"),
	// which would be registered as a model of its own, is refused, not asserted.
	const int wanted = atoi( name + 1 );
	char canonical[16];
	Q_snprintfz( canonical, sizeof( canonical ), "*%i", wanted );
	// Writing the number back out exposes odd spellings: "*7x" reads as 7, gives "*7" and differs
	// from the name.
	if( wanted < 1 || wanted >= trap_CM_NumInlineModels() || strcmp( name, canonical ) ) {
		if( developer->integer )
			G_Printf( "GClip_SetBrushModel: %s has no inline model %s\n",
				ent->classname ? ent->classname : "no classname", name );
		ent->s.modelindex = 0;
		return;
	}
	ent->s.modelindex = trap_ModelIndex( name );
	// The rest of the collision code uses modelindex as the inline model's number, so the two must
	// agree.
	assert( ent->s.modelindex == wanted );
	cmodel_t *cmodel = trap_CM_InlineModel( ent->s.modelindex );
	if( !cmodel )
		G_Error( "MOVETYPE_PUSH with a non bsp model" );
	trap_CM_InlineModelBounds( cmodel, ent->r.mins, ent->r.maxs );
	GClip_LinkEntity( ent );
}

// Needs the two areas found when the entity was linked. One that touches fewer than two has no
// portal to switch and is ignored.
void GClip_SetAreaPortalState( edict_t *ent, bool open ) {
	if( ent->r.areanum < 0 || ent->r.areanum2 < 0 )
		return;
	trap_CM_SetAreaPortalState( ent->r.areanum, ent->r.areanum2, open );
}
