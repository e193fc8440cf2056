// Link building: a player-sized box walked, stepped, dropped and swum from node to node decides
// whether and how a player gets across; the nodes and links that movers, teleporters, jump pads
// and doors add at every level start.
#include "game/ai/ai_local.h"

// Decides how a player gets from one node to another by simulating the trip, and stores the result
// as typed one-way links. A gravity step returns LINK_ bits, the walk loops collect them over many
// steps, and the classifiers reduce them to one type for AI_AddLink. Everything works on the
// shared nodes, pLinks and nav tables. Walking links must exist before the jump pass, which weighs
// a jump against walking routes, and fall links before the rocket-jump pass, which reverses them.
// At level start the entity nodes are added first, then linked, and setting nav.loaded stops
// further entities from being added.
static const vec3_t kStandMins = { -16, -16, -24 };
static const vec3_t kStandMaxs = { 16, 16, 40 };

static bool AI_InLiquid( const vec3_t p ) {
	return ( G_PointContents( p ) & MASK_WATER ) != 0;
}

static float HorizontalDistance( const vec3_t a, const vec3_t b ) {
	const float dx = a[0] - b[0], dy = a[1] - b[1];
	return sqrtf( dx * dx + dy * dy );
}

// Adds FALL or STAIRS for the height lost between the start and the end of a step.
static int AI_DropBits( const vec3_t origin, const vec3_t end ) {
	// A climb gives a negative drop and so no bits. A loss of 18 still counts as level, 19 to 50
	// is STAIRS, and 51 is FALL.
	const float drop = origin[2] - end[2];
	if( drop > 50 )
		return LINK_FALL;
	if( drop > 18 )
		return LINK_STAIRS;
	return 0;
}

// Moves the box one step towards goal and lets it drop to the ground, writing the resting place to
// neworigin. The return value describes the step in LINK_ bits; LINK_INVALID in it means the walk
// can't go on from origin. In liquid the box swims in a straight line instead. The callers repeat
// this, feeding neworigin back in as the next origin.
int AI_GravityBoxStep( const vec3_t origin, float step, const vec3_t goal, vec3_t neworigin, const vec3_t mins,
	const vec3_t maxs ) {
	trace_t tr;
	G_Trace( &tr, origin, mins, maxs, origin, LINKS_PASSENT, MASK_NAVSOLID );
	if( tr.startsolid )
		return LINK_INVALID;

	vec3_t dir;
	VectorSubtract( goal, origin, dir );
	const float dist = VectorNormalize( dir );
	if( step < 1 )
		step = 1;
	// Shortening the step to the remaining distance keeps the box from overshooting the goal.
	if( dist < step )
		step = dist;
	// Walking covers horizontal distance only, so it has its own limit. With a goal 3 units away
	// sideways and 100 up, step stays 8 but moveStep becomes 3.
	float moveStep = step;
	const float hdist = HorizontalDistance( goal, origin );
	if( hdist < moveStep )
		moveStep = hdist;

	// Swimming follows the full 3D direction and accepts no partial move: any contact cancels the
	// step.
	if( AI_InLiquid( origin ) ) {
		VectorMA( origin, step, dir, neworigin );
		G_Trace( &tr, origin, mins, maxs, neworigin, LINKS_PASSENT, MASK_NAVSOLID );
		if( tr.startsolid || tr.fraction < 1.0f )
			VectorCopy( origin, neworigin );
		if( VectorCompare( origin, neworigin ) )
			return LINK_INVALID;
		// Surfacing ends the swim, but the extra WATERJUMP bit tells AI_RunGravityBox that
		// climbing out may still work.
		if( !AI_InLiquid( neworigin ) )
			return LINK_INVALID | LINK_WATERJUMP;
		return LINK_WATER;
	}

	vec3_t angles, forward;
	VecToAngles( dir, angles );
	// Dropping pitch keeps the move level; height changes come from the step-up loop and the fall
	// phase.
	angles[PITCH] = angles[ROLL] = 0;
	AngleVectors( angles, forward, nullptr, nullptr );
	VectorMA( origin, moveStep, forward, neworigin );
	G_Trace( &tr, origin, mins, maxs, neworigin, LINKS_PASSENT, MASK_NAVSOLID );

	int result = 0;
	if( tr.fraction == 1.0f && !tr.startsolid ) {
		result = LINK_MOVE;
	} else {
		bool stepped = false;
		vec3_t start, end;
		VectorCopy( origin, start );
		VectorMA( origin, moveStep, forward, end );
		// Retries the same move from higher and higher starts until one is clear. With a step of 8
		// the lifts are 8, 16, 24 and so on up to 56, because 48 still passes the loop test. A
		// lift of 16 gives STAIRS, one of 24 gives JUMP.
		while( start[2] < origin[2] + 50 ) {
			start[2] += step;
			end[2] += step;
			trace_t up;
			G_Trace( &up, start, mins, maxs, end, LINKS_PASSENT, MASK_NAVSOLID );
			if( !up.startsolid && up.fraction == 1.0f ) {
				VectorCopy( end, neworigin );
				result = ( end[2] - origin[2] >= 18 ) ? LINK_JUMP : LINK_STAIRS;
				stepped = true;
				break;
			}
		}
		// No lift helped, so try to slip off the obstacle: go to the point of contact, then push
		// away from the surface horizontally.
		if( !stepped ) {
			vec3_t target;
			VectorMA( origin, moveStep, forward, target );
			G_Trace( &tr, origin, mins, maxs, target, LINKS_PASSENT, MASK_NAVSOLID );
			bool slid = false;
			// Restricts sliding to steep surfaces; floors and slopes with a normal of 0.5 or more
			// upward, and ceilings below -0.4, don't qualify.
			if( tr.fraction < 1.0f && tr.plane.normal[2] < 0.5f && tr.plane.normal[2] >= -0.4f ) {
				vec3_t push = { tr.plane.normal[0], tr.plane.normal[1], 0 };
				if( VectorNormalize( push ) > 0 ) {
					VectorMA( tr.endpos, moveStep, push, neworigin );
					// The push must bring the box nearer to the goal, otherwise it would merely be
					// bounced back. A successful slide leaves result at 0, which
					// AI_GravityBoxToLink later reads as plain movement.
					if( Distance( neworigin, goal ) < Distance( origin, goal ) ) {
						trace_t slide;
						G_Trace( &slide, tr.endpos, mins, maxs, neworigin, LINKS_PASSENT, MASK_NAVSOLID );
						slid = !slide.startsolid && slide.fraction == 1.0f;
					}
				}
			}
			if( !slid ) {
				VectorCopy( origin, neworigin );
				return LINK_INVALID;
			}
		}
	}

	// fall phase
	for( int i = 0; i < 1000; i++ ) {
		if( AI_InLiquid( neworigin ) )
			return result | AI_DropBits( origin, neworigin );
		vec3_t down;
		VectorCopy( neworigin, down );
		down[2] -= 18;
		trace_t fall;
		G_Trace( &fall, neworigin, mins, maxs, down, LINKS_PASSENT, MASK_NAVSOLID );
		if( fall.startsolid )
			return LINK_INVALID;
		VectorCopy( fall.endpos, neworigin );
		if( fall.fraction < 1.0f ) {
			result |= AI_DropBits( origin, neworigin );
			// A box that settles where it began has made no progress; reporting that as invalid
			// ends the caller's loop early, for example when the goal is straight overhead.
			if( VectorCompare( origin, neworigin ) )
				return LINK_INVALID;
			return result;
		}
	}
	return LINK_INVALID;
}

static bool AI_BoxInSolid( const vec3_t p, const vec3_t mins, const vec3_t maxs ) {
	trace_t tr;
	G_Trace( &tr, p, mins, maxs, p, LINKS_PASSENT, MASK_NAVSOLID );
	return tr.startsolid || tr.allsolid;
}

// Walks the box from n1 to n2 and returns the bits of all steps joined together. On a blocked step
// the bits gathered so far come back along with LINK_INVALID, and AI_IsJumpLink relies on them to
// see that the walk fell before it got stuck. Test for LINK_INVALID before trusting any other bit.
int AI_RunGravityBox( int n1, int n2 ) {
	if( n1 == n2 )
		return LINK_INVALID;
	const float *from = nodes[n1].origin, *to = nodes[n2].origin;
	const bool fromWet = AI_InLiquid( from ), toWet = AI_InLiquid( to );
	// Two nodes in liquid that see each other need no simulation.
	if( fromWet && toWet && AI_VisibleOrigins( from, to ) )
		return LINK_WATER;
	if( fromWet && !toWet && Distance( from, to ) < 128 && AI_IsWaterJumpLink( n1, n2 ) == LINK_WATERJUMP )
		return LINK_WATERJUMP;

	vec3_t mins, maxs, pos;
	VectorCopy( kStandMins, mins );
	VectorCopy( kStandMaxs, maxs );
	VectorCopy( from, pos );
	int bits = 0;
	// If a standing player doesn't fit at the start, the whole walk is done with the lower box.
	if( AI_BoxInSolid( pos, mins, maxs ) ) {
		maxs[2] = playerbox_crouch_maxs[2];
		if( AI_BoxInSolid( pos, mins, maxs ) )
			return LINK_INVALID;
		bits |= LINK_CROUCH;
	}

	for( int i = 0; i < 1000; i++ ) {
		vec3_t next;
		int step = AI_GravityBoxStep( pos, 8, to, next, mins, maxs );
		// A failed step is tried once more with a lower box. The box isn't raised again
		// afterwards, so one low passage marks the entire link as CROUCH.
		if( ( step & LINK_INVALID ) && !( bits & LINK_CROUCH ) ) {
			maxs[2] = 14;
			bits |= LINK_CROUCH;
			step = AI_GravityBoxStep( pos, 8, to, next, mins, maxs );
		}
		if( step & LINK_INVALID ) {
			if( ( step & LINK_WATERJUMP ) && AI_IsWaterJumpLink( n1, n2 ) == LINK_WATERJUMP )
				return LINK_WATERJUMP;
			return bits | step;
		}
		bits |= step;
		VectorCopy( next, pos );
		// Being within 24 units is not enough, since the node could be behind a thin wall or
		// floor; the line of sight rules that out.
		if( Distance( pos, to ) < 24 && AI_VisibleOrigins( pos, to ) )
			return bits;
	}
	return LINK_INVALID;
}

// Reduces the joined bits of a walk to the single type a link stores. The order of the tests is
// the priority: MOVE, STAIRS and FALL together become FALL, while CROUCH with JUMP becomes CROUCH.
int AI_GravityBoxToLink( int n1, int n2 ) {
	if( ( nodes[n1].flags & NODEFLAGS_DONOTENTER ) || ( nodes[n2].flags & NODEFLAGS_DONOTENTER ) )
		return LINK_INVALID;
	const int r = AI_RunGravityBox( n1, n2 );
	// A jump pad's entry node can't be the end of a fall link.
	if( ( nodes[n2].flags & NODEFLAGS_JUMPPAD ) && ( r & LINK_FALL ) )
		return LINK_INVALID;
	if( r & ( LINK_INVALID | LINK_CLIMB ) )
		return LINK_INVALID;
	if( r & LINK_WATERJUMP )
		return LINK_WATERJUMP;
	// Compares for equality, so this holds for a trip made by swimming alone; WATER mixed with
	// walking bits goes on to the tests below.
	if( r == LINK_WATER || r == ( LINK_WATER | LINK_CROUCH ) )
		return LINK_WATER;
	if( r & LINK_CROUCH )
		return LINK_CROUCH;
	if( r & LINK_JUMP )
		return LINK_JUMP;
	if( r & LINK_FALL )
		return LINK_FALL;
	if( r & LINK_STAIRS )
		return LINK_STAIRS;
	return LINK_MOVE;
}

// Tests climbing out of liquid at n1 onto a ledge at n2. The ledge needs ground within 50 units
// below n2, and that ground must lie within 24 units of n1's height: with n1 at 100, from 76 to
// 124. Then a flat box must rise from n1 to n2's height and cross over to n2 unobstructed.
int AI_IsWaterJumpLink( int n1, int n2 ) {
	const vec3_t mins = { -15, -15, 0 }, maxs = { 15, 15, 0 };
	const float *from = nodes[n1].origin, *to = nodes[n2].origin;
	vec3_t end;
	VectorCopy( to, end );
	end[2] -= 50;
	trace_t tr;
	G_Trace( &tr, to, mins, maxs, end, nullptr, MASK_NAVSOLID );
	if( tr.startsolid || tr.fraction == 1.0f )
		return LINK_INVALID;
	if( !AI_InLiquid( from ) || fabsf( tr.endpos[2] - from[2] ) > 24 )
		return LINK_INVALID;
	const vec3_t p = { from[0], from[1], to[2] };
	G_Trace( &tr, from, mins, maxs, p, nullptr, MASK_NAVSOLID );
	if( tr.startsolid || tr.fraction < 1.0f )
		return LINK_INVALID;
	G_Trace( &tr, p, mins, maxs, to, nullptr, MASK_NAVSOLID );
	if( tr.startsolid || tr.fraction < 1.0f )
		return LINK_INVALID;
	return LINK_WATERJUMP;
}

// Repeats the walk from n1 towards n2 with a standing box and returns the last position before the
// first step that falls, which is the ledge to jump from. fallorigin is written only when
// LINK_FALL is returned; reaching n2 without a fall counts as LINK_INVALID.
int AI_FindFallOrigin( int n1, int n2, vec3_t fallorigin ) {
	if( n1 == n2 )
		return LINK_INVALID;
	vec3_t pos;
	VectorCopy( nodes[n1].origin, pos );
	if( AI_BoxInSolid( pos, kStandMins, kStandMaxs ) )
		return LINK_INVALID;
	for( int i = 0; i < 20000; i++ ) {
		vec3_t next;
		const int step = AI_GravityBoxStep( pos, 8, nodes[n2].origin, next, kStandMins, kStandMaxs );
		if( step & LINK_INVALID )
			return LINK_INVALID;
		if( step & LINK_FALL ) {
			VectorCopy( pos, fallorigin );
			return LINK_FALL;
		}
		VectorCopy( next, pos );
		if( Distance( pos, nodes[n2].origin ) < 24 && AI_VisibleOrigins( pos, nodes[n2].origin ) )
			return LINK_INVALID;
	}
	return LINK_INVALID;
}

// The nearest ladder node above (up) or below the given one on the same ladder.
static int AI_LadderLink_FindNode( int node, bool up ) {
	int best = -1;
	float bestDiff = 0;
	for( int i = 0; i < nav.num_nodes; i++ ) {
		if( i == node || !( nodes[i].flags & NODEFLAGS_LADDER ) )
			continue;
		// Nodes belong to the same ladder when they are at most 8 units apart horizontally.
		if( HorizontalDistance( nodes[i].origin, nodes[node].origin ) > 8 )
			continue;
		const float diff = up ? nodes[i].origin[2] - nodes[node].origin[2] : nodes[node].origin[2] - nodes[i].origin[2];
		if( diff < 0 )
			continue;
		// The strict comparison keeps the first node found when two are equally near.
		if( best == -1 || diff < bestDiff ) {
			best = i;
			bestDiff = diff;
		}
	}
	return best;
}

int AI_LadderLink_FindUpperNode( int node ) {
	return AI_LadderLink_FindNode( node, true );
}

int AI_LadderLink_FindLowerNode( int node ) {
	return AI_LadderLink_FindNode( node, false );
}

// Classifies a pair with at least one ladder node. Climbing links lead upwards, a ladder is
// entered from dry ground at its lowest node, and it is left at its highest one.
int AI_IsLadderLink( int n1, int n2 ) {
	const bool ladder1 = ( nodes[n1].flags & NODEFLAGS_LADDER ) != 0, ladder2 = ( nodes[n2].flags & NODEFLAGS_LADDER ) != 0;
	// Linking only to the nearest node above gives a chain of short climbs with no link skipping a
	// rung node.
	if( ladder1 && ladder2 )
		return AI_LadderLink_FindUpperNode( n1 ) == n2 ? LINK_LADDER : LINK_INVALID;
	if( ladder2 ) {
		if( nodes[n1].flags & NODEFLAGS_WATER ) {
			if( !AI_VisibleOrigins( nodes[n1].origin, nodes[n2].origin ) )
				return LINK_INVALID;
			return ( nodes[n2].flags & NODEFLAGS_WATER ) ? LINK_WATER : LINK_LADDER;
		}
		// A lower node exists on this ladder, so a walker has to get on there instead.
		if( AI_LadderLink_FindLowerNode( n2 ) != -1 )
			return LINK_INVALID;
		if( nodes[n2].flags & NODEFLAGS_WATER )
			return ( AI_RunGravityBox( n1, n2 ) & LINK_INVALID ) ? LINK_INVALID : LINK_WATER;
		return AI_GravityBoxToLink( n1, n2 );
	}
	if( ladder1 ) {
		if( AI_LadderLink_FindUpperNode( n1 ) != -1 )
			return LINK_INVALID;
		if( Distance( nodes[n1].origin, nodes[n2].origin ) > 102.4f )
			return LINK_INVALID;
		// The walk is tested backwards, because gravity would pull a box started on the ladder
		// down to the ground. If n1 can be reached from n2 without a fall, stepping off is taken
		// as possible.
		const int back = AI_RunGravityBox( n2, n1 );
		return ( back & ( LINK_INVALID | LINK_FALL ) ) ? LINK_INVALID : LINK_LADDER;
	}
	return LINK_INVALID;
}

// Finds gaps to jump: walking fails in both directions' terms because each side has a ledge.
// Expects the walking links to be built already, since it reads the reverse link if there is one.
int AI_IsJumpLink( int n1, int n2 ) {
	if( n1 == n2 || n1 < 0 || n2 < 0 || n1 >= nav.num_nodes || n2 >= nav.num_nodes )
		return LINK_INVALID;
	const int bad = NODEFLAGS_SERVERLINK | NODEFLAGS_DONOTENTER | NODEFLAGS_LADDER;
	if( ( nodes[n1].flags & bad ) || ( nodes[n2].flags & bad ) || ( nodes[n1].flags & NODEFLAGS_WATER ) )
		return LINK_INVALID;
	int r = AI_RunGravityBox( n1, n2 );
	// If the walk succeeds, a jump is not needed.
	if( !( r & LINK_INVALID ) )
		return LINK_INVALID;
	int back = AI_PlinkExists( n2, n1 ) ? -1 : 0;
	if( back == -1 ) {
		back = LINK_INVALID;
		for( int i = 0; i < pLinks[n2].numLinks; i++ ) {
			if( pLinks[n2].nodes[i] == n1 ) {
				back = pLinks[n2].moveType[i];
				break;
			}
		}
	} else {
		back = AI_RunGravityBox( n2, n1 );
	}
	// Falling on the way back means the way forward would have to climb there, so CLIMB replaces
	// the reverse FALL. The FALL needed below can therefore come only from the forward walk, and
	// having both bits means a ledge on either side.
	if( back & LINK_FALL ) {
		r &= ~LINK_INVALID;
		r |= ( back & ~LINK_FALL ) | LINK_CLIMB;
	}
	if( !( ( r & LINK_CLIMB ) && ( r & LINK_FALL ) ) )
		return LINK_INVALID;

	// a is the ledge on n1's side and b the one on n2's side; the jump is measured between them,
	// not between the nodes.
	vec3_t a, b;
	if( AI_FindFallOrigin( n1, n2, a ) != LINK_FALL || AI_FindFallOrigin( n2, n1, b ) != LINK_FALL )
		return LINK_INVALID;
	if( !AI_VisibleOrigins( a, b ) )
		return LINK_INVALID;
	if( b[2] - a[2] > 50 )
		return LINK_INVALID;
	// Height gained shortens the reach, height lost doesn't extend it. A ledge 40 higher and 300
	// away makes 340 and passes; at 330 away it makes 370 and is refused.
	const float up = b[2] - a[2] > 0 ? b[2] - a[2] : 0;
	const float d = HorizontalDistance( a, b );
	return ( d + up < 360 && d > 24 ) ? LINK_JUMP : LINK_INVALID;
}

// Picks the test for two ordinary nodes. Pairs with a SERVERLINK node are refused here, as
// AI_FindServerLinkType handles those.
int AI_FindLinkType( int n1, int n2 ) {
	if( n1 == n2 || n1 == -1 || n2 == -1 || AI_PlinkExists( n1, n2 ) )
		return LINK_INVALID;
	if( ( nodes[n1].flags & NODEFLAGS_SERVERLINK ) || ( nodes[n2].flags & NODEFLAGS_SERVERLINK ) )
		return LINK_INVALID;
	if( ( nodes[n1].flags & NODEFLAGS_LADDER ) || ( nodes[n2].flags & NODEFLAGS_LADDER ) )
		return AI_IsLadderLink( n1, n2 );
	return AI_GravityBoxToLink( n1, n2 );
}

int AI_LinkCloseNodes( void ) {
	int count = 0;
	for( int i = 0; i < nav.num_nodes; i++ ) {
		int j = 0;
		// j is both the result and the cursor for the next search. Only i to j is tested; the
		// opposite direction is tested when the outer loop reaches j.
		while( ( j = AI_findNodeInRadius( j, nodes[i].origin, 192, true ) ) != -1 ) {
			if( AI_AddLink( i, j, AI_FindLinkType( i, j ) ) )
				count++;
		}
	}
	return count;
}

int AI_LinkCloseNodes_JumpPass( int start ) {
	if( !nav.num_nodes )
		return 0;
	int count = 0;
	const int walkMask = LINK_MOVE | LINK_STAIRS | LINK_FALL | LINK_WATER | LINK_WATERJUMP | LINK_CROUCH;
	for( int a = start; a < nav.num_nodes; a++ ) {
		int b = 0;
		// The radius equals the reach limit in AI_IsJumpLink, so a wider search would cost time
		// for few gains.
		while( ( b = AI_findNodeInRadius( b, nodes[a].origin, 360, true ) ) != -1 ) {
			// These cheap checks come first because AI_IsJumpLink may run several full walks.
			if( b == a || AI_PlinkExists( a, b ) || pLinks[a].numLinks >= NODES_MAX_PLINKS )
				continue;
			if( AI_IsJumpLink( a, b ) != LINK_JUMP )
				continue;
			// A jump is added if there is no walking route or its cost is above 4. walkMask leaves
			// out LINK_JUMP, so jumps added earlier in this pass don't count as a route.
			const int cost = AI_FindCost( a, b, walkMask );
			if( cost == -1 || cost > 4 ) {
				if( AI_AddLink( a, b, LINK_JUMP ) )
					count++;
			}
		}
	}
	return count;
}

// Turns fall links around: where a player can drop 128 to 512 units from a to b, a rocket jump
// from b back to a is added unless b already links to a.
int AI_LinkCloseNodes_RocketJumpPass( int start ) {
	int count = 0;
	for( int a = start; a < nav.num_nodes; a++ ) {
		for( int i = 0; i < pLinks[a].numLinks; i++ ) {
			if( pLinks[a].moveType[i] != LINK_FALL )
				continue;
			const int b = pLinks[a].nodes[i];
			const float drop = nodes[a].origin[2] - nodes[b].origin[2];
			if( drop < 128 || drop > 512 || AI_PlinkExists( b, a ) )
				continue;
			if( AI_AddLink( b, a, LINK_ROCKETJUMP ) )
				count++;
		}
	}
	return count;
}

// Builds the links between the stored nodes, without the entity nodes, which are made anew at
// level start.
void AI_LinkNavigationFile( bool silent ) {
	if( !nav.num_nodes )
		return;
	// Cuts off the nodes from nav.serverLink on and clears the server flags of the rest, so that
	// earlier entity nodes don't take part.
	if( nav.serverLink && nav.serverLink < nav.num_nodes )
		nav.num_nodes = nav.serverLink;
	for( int i = 0; i < nav.num_nodes; i++ )
		nodes[i].flags &= ~NODE_MASK_SERVERFLAGS;

	const int basic = AI_LinkCloseNodes();
	if( !silent )
		G_Printf( "       : Generated %i basic links\n", basic );
	const int jumps = AI_LinkCloseNodes_JumpPass( 0 );
	if( !silent )
		G_Printf( "       : Generated %i jump links\n", jumps );
	const int rockets = AI_LinkCloseNodes_RocketJumpPass( 0 );
	if( !silent )
		G_Printf( "       : Generated %i rocket-jump links\n", rockets );
}

//
// entity nodes
//

// Makes a node with the given flags plus those of its position; the caller checked the room.
static int AI_NewEntityNode( const vec3_t origin, int flags ) {
	const int n = nav.num_nodes++;
	VectorCopy( origin, nodes[n].origin );
	nodes[n].flags = flags | AI_FlagsForNode( origin, nullptr );
	nodes[n].reserved = 0;
	// The slot may hold links from an earlier use, and those would point to unrelated nodes.
	memset( &pLinks[n], 0, sizeof( pLinks[n] ) );
	return n;
}

// Records which entity a node belongs to; the platform tests look up both the entity and the
// partner node through this table. When it is full, the node stays without an entry.
static void AI_AddNavigablePair( edict_t *ent, int node ) {
	if( nav.num_navigableEnts >= MAX_NAVENTS )
		return;
	nav.navigableEnts[nav.num_navigableEnts].ent = ent;
	nav.navigableEnts[nav.num_navigableEnts].node = node;
	nav.num_navigableEnts++;
}

// Looks for an existing node beside the lowered platform, whose height the new nodes can take
// over. Returns -1 if none of the nearest candidates has a clear line to the platform's centre.
static int AI_AddNode_Platform_FindLowerLinkableCandidate( edict_t *ent, float rest ) {
	const vec3_t p = { ( ent->r.absmin[0] + ent->r.absmax[0] ) * 0.5f, ( ent->r.absmin[1] + ent->r.absmax[1] ) * 0.5f,
		ent->r.absmin[2] + rest };
	float minDist = 0;
	for( int tries = 0; tries < 11; tries++ ) {
		const int n = AI_FindClosestNode( p, minDist, 256, -1 );
		if( n == -1 )
			break;
		// Raising the minimum distance moves the next search outwards, past the candidate just
		// rejected.
		minDist = Distance( p, nodes[n].origin );
		if( fabsf( nodes[n].origin[2] - p[2] ) < fabsf( rest ) + 50 ) {
			// Tracing at the node's own height makes the line level, and passing ent keeps the
			// platform from blocking it.
			const vec3_t from = { p[0], p[1], nodes[n].origin[2] };
			trace_t tr;
			G_Trace( &tr, from, vec3_origin, vec3_origin, nodes[n].origin, ent, MASK_NAVSOLID );
			if( tr.fraction == 1.0f && !tr.startsolid )
				return n;
		}
	}
	return -1;
}

// Adds an upper and a lower node at the platform's centre with a one-way ride upwards. Links to
// the surroundings come later from AI_LinkServerNodes.
int AI_AddNode_Platform( edict_t *ent ) {
	if( ent->flags & FL_TEAMSLAVE )
		return -1;
	if( nav.num_nodes + 2 > MAX_NODES )
		return -1;
	const float travel = ent->moveinfo.end_origin[2] - ent->moveinfo.start_origin[2];
	// absmin plus rest equals absmax minus the travel, the top surface lowered by the full ride.
	// Bounds from 128 to 144 with a travel of 128 give a rest of -112 and a height of 16.
	const float rest = ( ent->r.absmax[2] - ent->r.absmin[2] ) - fabsf( travel );
	const float cx = ( ent->r.absmin[0] + ent->r.absmax[0] ) * 0.5f, cy = ( ent->r.absmin[1] + ent->r.absmax[1] ) * 0.5f;
	const int lower = AI_AddNode_Platform_FindLowerLinkableCandidate( ent, rest );
	const float z0 = lower != -1 ? nodes[lower].origin[2] : ent->r.absmin[2] + rest + 16;
	const int flags = NODEFLAGS_PLATFORM | NODEFLAGS_FLOAT | NODEFLAGS_SERVERLINK;
	const vec3_t upperOrigin = { cx, cy, z0 + fabsf( travel ) }, lowerOrigin = { cx, cy, z0 + 16 };
	const int up = AI_NewEntityNode( upperOrigin, flags );
	AI_AddNavigablePair( ent, up );
	const int down = AI_NewEntityNode( lowerOrigin, flags );
	AI_AddNavigablePair( ent, down );
	AI_AddLink( down, up, LINK_PLATFORM );
	return down;
}

// Adds an entry and an exit node joined by a one-way link. Nothing is created unless the target
// entity exists and there is room for both nodes.
int AI_AddNode_Teleporter( edict_t *ent ) {
	if( !ent->target )
		return -1;
	edict_t *dest = G_Find( nullptr, &edict_t::targetname, ent->target );
	if( !dest )
		return -1;
	if( nav.num_nodes + 2 > MAX_NODES )
		return -1;
	vec3_t in;
	if( !strcasecmp( ent->classname, "misc_teleporter" ) ) {
		VectorCopy( ent->s.origin, in );
		in[2] += 16;
	} else {
		in[0] = ( ent->r.absmin[0] + ent->r.absmax[0] ) * 0.5f;
		in[1] = ( ent->r.absmin[1] + ent->r.absmax[1] ) * 0.5f;
		in[2] = ent->r.absmin[2] + 32;
	}
	vec3_t out;
	VectorCopy( dest->s.origin, out );
	int outFlags = NODEFLAGS_TELEPORTER_OUT | NODEFLAGS_SERVERLINK;
	// With this spawn flag the exit stays at the destination's height as a floating node;
	// otherwise it is lowered to the floor.
	if( ent->spawnflags & 1 )
		outFlags |= NODEFLAGS_FLOAT;
	else
		AI_DropNodeOriginToFloor( out, nullptr );
	const int entry = AI_NewEntityNode( in, NODEFLAGS_TELEPORTER_IN | NODEFLAGS_REACHATTOUCH | NODEFLAGS_SERVERLINK );
	AI_AddNavigablePair( ent, entry );
	const int exit = AI_NewEntityNode( out, outFlags );
	AI_AddNavigablePair( ent, exit );
	AI_AddLink( entry, exit, LINK_TELEPORT );
	return exit;
}

// Estimates where a pad throws the player, treating its target as the region of the arc's peak.
// out is cleared first and holds a landing point only when true is returned.
bool AI_PredictJumpadDestity( edict_t *ent, vec3_t out ) {
	VectorClear( out );
	if( !ent->target )
		return false;
	edict_t *target = G_Find( nullptr, &edict_t::targetname, ent->target );
	if( !target )
		return false;
	const vec3_t p = { ( ent->r.absmin[0] + ent->r.absmax[0] ) * 0.5f, ( ent->r.absmin[1] + ent->r.absmax[1] ) * 0.5f,
		ent->r.absmax[2] };
	const float *t = target->s.origin;
	const float height = t[2] - p[2];
	if( height <= 0 )
		return false;   // a target at or below the pad's top has no rising arc to predict
	// a grows with the horizontal distance and b with the height; capping a at b keeps d from
	// going negative. A target 100 away and 256 up gives a = 40, b = 64 and d = 24.
	float a = 4 * sqrtf( HorizontalDistance( p, t ) );
	const float b = 4 * sqrtf( height );
	if( a > b )
		a = b;
	const float d = b - a;
	vec3_t n = { t[0] - p[0], t[1] - p[1], 0 };
	VectorNormalize( n );
	vec3_t s, e;
	VectorMA( t, d, n, s );
	// Mirrors the rise beyond the target to get the point at pad height. With the pad at 0 and the
	// numbers above, s lies at 124 across and 256 up, e at 100 + 100 + 48 = 248 across.
	e[0] = t[0] + ( t[0] - p[0] ) + 2 * d * n[0];
	e[1] = t[1] + ( t[1] - p[1] ) + 2 * d * n[1];
	e[2] = p[2];
	const vec3_t mins = { -15, -15, -8 }, maxs = { 15, 15, 8 };
	trace_t tr;
	G_Trace( &tr, s, mins, maxs, e, nullptr, MASK_NAVSOLID );
	// Starting in solid is tolerated as long as the trace gets out and then hits something.
	if( tr.startsolid && ( tr.allsolid || tr.fraction == 1.0f ) ) {
		G_Printf( "JUMPAD LAND: ERROR: trace was in solid.\n" );
		return false;
	}
	// No ground before pad height, so the same line is followed once more for its full length;
	// that finds landings below the pad.
	if( tr.fraction == 1.0f ) {
		vec3_t e2;
		for( int i = 0; i < 3; i++ )
			e2[i] = e[i] + ( e[i] - s[i] );
		G_Trace( &tr, e, mins, maxs, e2, nullptr, MASK_NAVSOLID );
		if( tr.fraction == 1.0f )
			return false;
	}
	VectorCopy( tr.endpos, out );
	return true;
}

// Adds the pad's entry and its predicted landing with a one-way link. Both are created together or
// not at all.
int AI_AddNode_JumpPad( edict_t *ent ) {
	vec3_t land;
	if( !AI_PredictJumpadDestity( ent, land ) )
		return -1;
	if( nav.num_nodes + 2 > MAX_NODES )
		return -1;
	const vec3_t in = { ( ent->r.absmin[0] + ent->r.absmax[0] ) * 0.5f, ( ent->r.absmin[1] + ent->r.absmax[1] ) * 0.5f,
		ent->r.absmax[2] + 16 };
	AI_DropNodeOriginToFloor( land, nullptr );
	const int entry = AI_NewEntityNode( in, NODEFLAGS_REACHATTOUCH | NODEFLAGS_JUMPPAD | NODEFLAGS_SERVERLINK );
	AI_AddNavigablePair( ent, entry );
	const int landing = AI_NewEntityNode( land, NODEFLAGS_JUMPPAD_LAND | NODEFLAGS_SERVERLINK );
	AI_AddNavigablePair( ent, landing );
	AI_AddLink( entry, landing, LINK_JUMPAD );
	return landing;
}

// Adds nodes on the sides of a door and links them to each other both ways. A team gets one set,
// made by its master from the joint bounds, which is why slaves are refused. Returns the last node
// made, or -1 if no side has a floor.
int AI_AddNode_Door( edict_t *ent ) {
	if( ent->flags & FL_TEAMSLAVE )
		return -1;
	if( nav.num_nodes + 4 > MAX_NODES )
		return -1;
	vec3_t mins, maxs;
	VectorCopy( ent->r.absmin, mins );
	VectorCopy( ent->r.absmax, maxs );
	for( edict_t *other = ent->teamchain; other && other != ent; other = other->teamchain ) {
		AddPointToBounds( other->r.absmin, mins, maxs );
		AddPointToBounds( other->r.absmax, mins, maxs );
	}
	vec3_t centre;
	for( int i = 0; i < 3; i++ )
		centre[i] = ( mins[i] + maxs[i] ) * 0.5f;
	vec3_t dir, angles, forward, right, up;
	VectorSubtract( ent->moveinfo.end_origin, ent->moveinfo.start_origin, dir );
	VectorNormalize( dir );
	VecToAngles( dir, angles );
	AngleVectors( angles, forward, right, up );
	// the side axis is the left one: the opposite of right
	vec3_t cands[4];
	int numCands = 0;
	VectorMA( centre, -96, right, cands[numCands++] );
	VectorMA( centre, 96, right, cands[numCands++] );
	// A door that moves vertically doesn't show which way people pass, so both horizontal axes are
	// tried. When forward points straight up, the up vector lies flat and serves as the second
	// one.
	if( fabsf( forward[2] ) > 0.8f ) {
		VectorMA( centre, 96, up, cands[numCands++] );
		VectorMA( centre, -96, up, cands[numCands++] );
	}
	int made[4], numMade = 0, last = -1;
	for( int i = 0; i < numCands; i++ ) {
		if( !AI_DropNodeOriginToFloor( cands[i], nullptr ) )
			continue;
		// Without the SERVERLINK flag, door nodes are linked to their surroundings by the ordinary
		// walking tests.
		last = AI_NewEntityNode( cands[i], 0 );
		AI_AddNavigablePair( ent, last );
		made[numMade++] = last;
	}
	for( int i = 0; i < numMade; i++ ) {
		for( int j = 0; j < numMade; j++ ) {
			if( i != j )
				AI_AddLink( made[i], made[j], LINK_DOOR | LINK_MOVE );
		}
	}
	return last;
}

bool AI_AddNavigableEntity( edict_t *ent ) {
	if( !ent || !ent->r.inuse || !ent->classname || ent->r.client || nav.loaded )
		return false;
	int node = -1;
	if( !strcasecmp( ent->classname, "func_plat" ) )
		node = AI_AddNode_Platform( ent );
	else if( !strcasecmp( ent->classname, "trigger_teleport" ) || !strcasecmp( ent->classname, "misc_teleporter" ) )
		node = AI_AddNode_Teleporter( ent );
	else if( !strcasecmp( ent->classname, "trigger_push" ) )
		node = AI_AddNode_JumpPad( ent );
	else if( !strcasecmp( ent->classname, "func_door" ) )
		node = AI_AddNode_Door( ent );
	else
		return false;
	return node != -1;
}

// The edge of a platform's pair that the bot must be at: the upper of its two nodes (up) or
// the lower.
static bool AI_PlatformNodeIs( int node, bool upper ) {
	edict_t *plat = nullptr;
	for( int i = 0; i < nav.num_navigableEnts; i++ ) {
		if( nav.navigableEnts[i].node == node ) {
			plat = nav.navigableEnts[i].ent;
			break;
		}
	}
	if( !plat )
		return false;
	// Finds the other node registered for the same platform and compares heights. Without a
	// partner the answer is false for both upper and lower.
	for( int i = 0; i < nav.num_navigableEnts; i++ ) {
		const int other = nav.navigableEnts[i].node;
		if( nav.navigableEnts[i].ent != plat || other == node )
			continue;
		return upper ? nodes[node].origin[2] > nodes[other].origin[2] : nodes[node].origin[2] < nodes[other].origin[2];
	}
	return false;
}

static edict_t *AI_NavigableEntForNode( int node ) {
	for( int i = 0; i < nav.num_navigableEnts; i++ ) {
		if( nav.navigableEnts[i].node == node )
			return nav.navigableEnts[i].ent;
	}
	return nullptr;
}

// Links a platform node with its surroundings: boarding goes to the lower node and leaving starts
// from the upper one. Two platform nodes are refused, as AI_AddNode_Platform joins its own pair.
int AI_IsPlatformLink( int n1, int n2 ) {
	const bool p1 = ( nodes[n1].flags & NODEFLAGS_PLATFORM ) != 0, p2 = ( nodes[n2].flags & NODEFLAGS_PLATFORM ) != 0;
	if( ( p1 && p2 ) || ( nodes[n1].flags & NODEFLAGS_DONOTENTER ) || ( nodes[n2].flags & NODEFLAGS_DONOTENTER ) )
		return LINK_INVALID;
	const int platNode = p1 ? n1 : n2;
	// p1 is also the wanted end: true when leaving, which asks for the upper node.
	if( !( p1 || p2 ) || !AI_PlatformNodeIs( platNode, p1 ) )
		return LINK_INVALID;
	trace_t tr;
	// The platform itself is ignored, since where it stands at this moment says nothing about the
	// route.
	G_Trace( &tr, nodes[n1].origin, vec3_origin, vec3_origin, nodes[n2].origin, AI_NavigableEntForNode( platNode ),
		MASK_NAVSOLID );
	if( tr.fraction < 1.0f || tr.startsolid || fabsf( nodes[n1].origin[2] - nodes[n2].origin[2] ) >= 50 )
		return LINK_INVALID;
	return LINK_MOVE;
}

// An entry can't be left on foot and an exit can't be entered on foot; those nodes use the link
// made by AI_AddNode_Teleporter. Walking to an entry or away from an exit is tested normally.
int AI_IsTeleporterLink( int n1, int n2 ) {
	if( ( nodes[n1].flags & NODEFLAGS_TELEPORTER_IN ) || ( nodes[n2].flags & NODEFLAGS_TELEPORTER_OUT ) )
		return LINK_INVALID;
	return AI_GravityBoxToLink( n1, n2 );
}

// Same rule as for teleporters: walking leads to the pad and away from the landing, while the
// flight between them is already linked.
int AI_IsJumpPadLink( int n1, int n2 ) {
	if( ( nodes[n1].flags & NODEFLAGS_JUMPPAD ) || ( nodes[n2].flags & NODEFLAGS_JUMPPAD_LAND ) )
		return LINK_INVALID;
	return AI_GravityBoxToLink( n1, n2 );
}

// The order matters for mixed pairs: a platform next to a teleporter is judged by the platform
// rule.
int AI_FindServerLinkType( int n1, int n2 ) {
	if( AI_PlinkExists( n1, n2 ) )
		return LINK_INVALID;
	if( ( nodes[n1].flags & NODEFLAGS_PLATFORM ) || ( nodes[n2].flags & NODEFLAGS_PLATFORM ) )
		return AI_IsPlatformLink( n1, n2 );
	if( ( nodes[n2].flags & NODEFLAGS_TELEPORTER_IN ) || ( nodes[n1].flags & NODEFLAGS_TELEPORTER_OUT ) )
		return AI_IsTeleporterLink( n1, n2 );
	if( ( nodes[n2].flags & NODEFLAGS_JUMPPAD ) || ( nodes[n1].flags & NODEFLAGS_JUMPPAD_LAND ) )
		return AI_IsJumpPadLink( n1, n2 );
	return LINK_INVALID;
}

// Links the nodes from start on with everything near them. Both directions are tried here because
// older nodes below start don't get a turn as a. Pairs met twice do no harm, since an existing
// link makes the type LINK_INVALID.
int AI_LinkServerNodes( int start ) {
	int count = 0;
	for( int a = start; a < nav.num_nodes; a++ ) {
		int b = 0;
		while( ( b = AI_findNodeInRadius( b, nodes[a].origin, 192, true ) ) != -1 ) {
			if( ( nodes[a].flags & NODEFLAGS_SERVERLINK ) || ( nodes[b].flags & NODEFLAGS_SERVERLINK ) ) {
				if( AI_AddLink( a, b, AI_FindServerLinkType( a, b ) ) )
					count++;
				if( AI_AddLink( b, a, AI_FindServerLinkType( b, a ) ) )
					count++;
			} else {
				if( AI_AddLink( a, b, AI_FindLinkType( a, b ) ) )
					count++;
				if( AI_AddLink( b, a, AI_FindLinkType( b, a ) ) )
					count++;
			}
		}
	}
	return count;
}

// Runs at level start, after the stored nodes are in place. Entity nodes must all exist before
// linking, and walking links must precede the jump pass.
void AI_InitEntitiesData( void ) {
	if( !nav.num_nodes ) {
		if( g_numbots && g_numbots->integer )
			trap_Cvar_Set( "g_numbots", "0" );
		return;
	}
	// Indexes up to gs.maxclients are left out here because clients are registered as goals below,
	// not as nodes.
	for( int i = gs.maxclients + 1; i < game.numentities; i++ )
		AI_AddNavigableEntity( &game.edicts[i] );
	for( int i = 1; i <= gs.maxclients; i++ )
		AI_AddGoalEntity( &game.edicts[i] );

	const int links = AI_LinkServerNodes( nav.serverLink );
	// AI_IsJumpLink refuses SERVERLINK nodes, so among the added nodes it is those of doors that
	// can gain jumps.
	const int jumps = AI_LinkCloseNodes_JumpPass( nav.serverLink );
	if( developer && developer->integer ) {
		G_Printf( "       : added nodes:%i.\n", nav.num_nodes - nav.serverLink );
		G_Printf( "       : total nodes:%i.\n", nav.num_nodes );
		G_Printf( "       : added links:%i.\n", links );
		G_Printf( "       : added jump links:%i.\n", jumps );
	}
	G_Printf( "       : AI Navigation Initialized.\n" );
	// Must come last, as AI_AddNavigableEntity refuses every entity once this is set.
	nav.loaded = 1;
}
