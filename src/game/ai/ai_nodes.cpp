// The navigation graph: nodes, directed links, node queries, the goal-entity table and the
// map's navigation file.
#include "game/ai/ai_local.h"

// Keeps the graph in fixed arrays: nodes and pLinks share one index, and nav.num_nodes bounds
// both. AI_InitNavigationData has to run first, as it wipes the state and then loads the map's
// file, which is kept only if its contents pass validation. Goal entities are added after that and
// attach to a nearby node; while nav.loaded is still false, an item without one gets a new node
// appended to the graph. The node searches are linear scans that return -1 when nothing fits, so
// callers must test the result before indexing with it.
ai_navdata_t nav;
ai_node_t nodes[MAX_NODES];
ai_plink_t pLinks[MAX_NODES];
edict_t *LINKS_PASSENT = nullptr;

cvar_t *bot_showpath, *bot_showcombat, *bot_showsrgoal, *bot_showlrgoal, *bot_dummy, *sv_botpersonality;

bool AI_ShowLRGoal( float above ) {
	return nav.debugMode && bot_showlrgoal && bot_showlrgoal->value > above;
}

static bool AI_ValidNode( int node ) {
	return node >= 0 && node < nav.num_nodes;
}

// Gives a cost rather than a length: harder moves are scaled up so that a path search adding up
// costs favours plain ones. Neither index is checked here, so callers must do it, as AI_AddLink
// does.
float AI_FindLinkDistance( int n1, int n2, int moveType ) {
	// A teleporter costs a flat 128 however far apart its two ends are.
	if( ( nodes[n1].flags & NODEFLAGS_TELEPORTER_IN ) && ( nodes[n2].flags & NODEFLAGS_TELEPORTER_OUT ) )
		return 128;
	float dist = Distance( nodes[n1].origin, nodes[n2].origin );
	if( moveType == LINK_ROCKETJUMP )
		dist *= 8;
	else if( moveType == LINK_FALL )
		dist *= 3;
	else if( moveType == LINK_CROUCH )
		dist *= 3;
	// Jumping is tested as a bit, so it can multiply on top of a factor above. A plain LINK_JUMP
	// over 100 units costs 250.
	if( moveType & LINK_JUMP )
		dist *= 2.5f;
	return dist;
}

bool AI_PlinkExists( int n1, int n2 ) {
	if( n1 == n2 || n1 == -1 || n2 == -1 || !AI_ValidNode( n1 ) )
		return false;
	for( int i = 0; i < pLinks[n1].numLinks; i++ ) {
		if( pLinks[n1].nodes[i] == n2 )
			return true;
	}
	return false;
}

int AI_PlinkMoveType( int n1, int n2 ) {
	if( !nav.loaded || n1 == n2 || !AI_ValidNode( n1 ) )
		return LINK_INVALID;
	for( int i = 0; i < pLinks[n1].numLinks; i++ ) {
		if( pLinks[n1].nodes[i] == n2 )
			return pLinks[n1].moveType[i];
	}
	return LINK_INVALID;
}

int AI_AddLink( int n1, int n2, int linkType ) {
	if( n1 == n2 || !AI_ValidNode( n1 ) || !AI_ValidNode( n2 ) )
		return 0;
	if( ( nodes[n1].flags & NODEFLAGS_DONOTENTER ) || ( nodes[n2].flags & NODEFLAGS_DONOTENTER ) )
		return LINK_INVALID;
	if( linkType == LINK_INVALID || AI_PlinkExists( n1, n2 ) )
		return 0;
	ai_plink_t &set = pLinks[n1];
	if( set.numLinks >= NODES_MAX_PLINKS )
		return 0;
	// The three arrays share one slot index. The cost is cut to a whole number: a plain LINK_JUMP
	// over 33 units comes to 82.5 and is stored as 82.
	set.nodes[set.numLinks] = n2;
	set.moveType[set.numLinks] = linkType;
	set.dist[set.numLinks] = (int)AI_FindLinkDistance( n1, n2, linkType );
	set.numLinks++;
	return 1;
}

const char *AI_LinkString( int linktype ) {
	static const struct { int value; const char *text; } names[] = {
		{ LINK_MOVE, "LINK_MOVE" }, { LINK_STAIRS, "LINK_STAIRS" }, { LINK_FALL, "LINK_FALL" },
		{ LINK_CLIMB, "LINK_CLIMB" }, { LINK_TELEPORT, "LINK_TELEPORT" }, { LINK_PLATFORM, "LINK_PLATFORM" },
		{ LINK_JUMPAD, "LINK_JUMPAD" }, { LINK_WATER, "LINK_WATER" }, { LINK_WATERJUMP, "LINK_WATERJUMP" },
		{ LINK_LADDER, "LINK_LADDER" }, { LINK_JUMP, "LINK_JUMP" }, { LINK_INVALID, "LINK_INVALID" },
		{ LINK_ROCKETJUMP, "LINK_ROCKETJUMP" },
	};
	if( !linktype )
		return "ZERO";
	for( const auto &n : names ) {
		if( n.value == linktype )
			return n.text;
	}
	return "UNKNOWN";
}

// The search starts after from, which is not tested itself, so passing each hit back in walks
// through the matches in index order until -1.
int AI_findNodeInRadius( int from, const vec3_t org, float rad, bool ignoreHeight ) {
	if( from < 0 || from > nav.num_nodes || !nav.num_nodes )
		return -1;
	for( int i = from + 1; i < nav.num_nodes; i++ ) {
		vec3_t eorg;
		for( int j = 0; j < 3; j++ )
			eorg[j] = org[j] - nodes[i].origin[j];
		if( ignoreHeight )
			eorg[2] = 0;
		if( VectorLength( eorg ) <= rad )
			return i;
	}
	return -1;
}

void AI_GetNodeOrigin( int node, vec3_t out ) {
	if( !AI_ValidNode( node ) ) {
		VectorClear( out );
		return;
	}
	VectorCopy( nodes[node].origin, out );
}

int AI_GetNodeFlags( int node ) {
	return AI_ValidNode( node ) ? nodes[node].flags : 0;
}

bool AI_VisibleOrigins( const vec3_t spot1, const vec3_t spot2 ) {
	trace_t tr;
	G_Trace( &tr, spot1, vec3_origin, vec3_origin, spot2, LINKS_PASSENT, MASK_NAVSOLID );
	return !tr.startsolid && tr.fraction == 1.0f;
}

int AI_FlagsForNode( const vec3_t origin, edict_t *passent ) {
	int flags = 0;
	const int contents = G_PointContents( origin );
	if( contents & MASK_WATER )
		flags |= NODEFLAGS_WATER;
	if( contents & CONTENTS_DONOTENTER )
		flags |= NODEFLAGS_DONOTENTER;

	const vec3_t mins = { -15, -15, 0 }, maxs = { 15, 15, 0 };
	vec3_t end;
	VectorCopy( origin, end );
	end[2] -= 50;
	trace_t tr;
	// A flat 30 by 30 box is swept 50 units down; if nothing stops it, there is no floor close
	// below and the node counts as floating.
	G_Trace( &tr, origin, mins, maxs, end, passent, MASK_NAVSOLID );
	if( tr.fraction >= 1.0f )
		flags |= NODEFLAGS_FLOAT;
	return flags;
}

bool AI_DropNodeOriginToFloor( vec3_t origin, edict_t *passent ) {
	const vec3_t mins = { item_box_mins[0], item_box_mins[1], 0 }, maxs = { item_box_maxs[0], item_box_maxs[1], 0 };
	vec3_t end;
	VectorCopy( origin, end );
	end[2] = game.edicts ? game.edicts[0].r.mins[2] : -MAX_WORLD_COORD;
	if( end[2] >= origin[2] )
		end[2] = origin[2] - MAX_WORLD_COORD;   // a world without bounds still gets a floor search
	trace_t tr;
	G_Trace( &tr, origin, mins, maxs, end, passent, MASK_NAVSOLID );
	if( tr.startsolid )
		return false;
	VectorCopy( tr.endpos, origin );
	// The trace ends at floor level, while a node sits where a standing player's origin would be,
	// plus 2 units. If the stand box reached 24 below the origin, a floor at z 100 would give a
	// node at z 126.
	origin[2] += 2 + fabsf( playerbox_stand_mins[2] );
	return true;
}

int AI_FindClosestNode( const vec3_t origin, float minDist, float maxDist, int flagsmask ) {
	if( minDist > maxDist )
		return -1;
	int best = -1;
	float bestDist = maxDist;
	for( int i = 0; i < nav.num_nodes; i++ ) {
		if( flagsmask != -1 && !( nodes[i].flags & flagsmask ) )
			continue;
		const float d = Distance( origin, nodes[i].origin );
		// Both bounds are exclusive, and on equal distances the lower index wins.
		if( d > minDist && d < bestDist ) {
			bestDist = d;
			best = i;
		}
	}
	return best;
}

int AI_FindClosestReachableNode( const vec3_t origin, edict_t *passent, int range, int flagsmask ) {
	vec3_t mins = { -8, -8, -8 }, maxs = { 8, 8, 8 };
	// A mask with the ladder bit, which includes -1 because it has all bits set, traces a bare
	// line instead of a 16 unit box.
	if( flagsmask & NODEFLAGS_LADDER ) {
		VectorClear( mins );
		VectorClear( maxs );
	}
	int node = -1;
	float closest = (float)range;
	for( int i = 0; i < nav.num_nodes; i++ ) {
		if( flagsmask != -1 && !( nodes[i].flags & flagsmask ) )
			continue;
		const float d = Distance( nodes[i].origin, origin );
		// The cheap distance test comes first, so that only nodes nearer than the best so far cost
		// a trace.
		if( d >= closest )
			continue;
		trace_t tr;
		G_Trace( &tr, origin, mins, maxs, nodes[i].origin, passent, MASK_NAVSOLID );
		if( tr.fraction == 1.0f ) {
			node = i;
			closest = d;
		}
	}
	return node;
}

//
// goal entities
//

ai_goalentity_t *AI_GetGoalentForEnt( edict_t *ent ) {
	for( int i = 0; i < nav.num_goalEnts; i++ ) {
		if( nav.goalEnts[i].ent == ent )
			return &nav.goalEnts[i];
	}
	return nullptr;
}

ai_goalentity_t *AI_GetGoalentAtNode( int node ) {
	for( int i = 0; i < nav.num_goalEnts; i++ ) {
		if( nav.goalEnts[i].node == node )
			return &nav.goalEnts[i];
	}
	return nullptr;
}

edict_t *AI_GetGoalEnt( int index ) {
	if( !nav.loaded || index < 0 || index >= nav.num_goalEnts )
		return nullptr;
	return nav.goalEnts[index].ent;
}

int AI_GetGoalEntNode( int index ) {
	if( !nav.loaded || index < 0 || index >= nav.num_goalEnts )
		return -1;
	return nav.goalEnts[index].node;
}

// A node of its own for an item that no drawn node serves, made while the level spawns.
static int AI_AddNode_GoalEntityNode( edict_t *ent ) {
	if( nav.num_nodes >= MAX_NODES )
		return -1;
	ai_node_t &n = nodes[nav.num_nodes];
	VectorCopy( ent->s.origin, n.origin );
	n.flags = 0;
	// Spawnflag 1 leaves the node hanging at the item's origin. Otherwise it is dropped to the
	// floor, and an item that starts in solid gets no node.
	if( ent->spawnflags & 1 )
		n.flags |= NODEFLAGS_FLOAT;
	else if( !AI_DropNodeOriginToFloor( n.origin, ent ) )
		return -1;
	n.flags |= AI_FlagsForNode( n.origin, nullptr );
	memset( &pLinks[nav.num_nodes], 0, sizeof( pLinks[0] ) );
	// The count grows only here, once the node is complete, so a failed attempt leaves its slot
	// free for the next item.
	return nav.num_nodes++;
}

static void AI_AddGoalEntityNode( edict_t *ent, bool customReach ) {
	if( !ent || !ent->r.inuse || !ent->classname || AI_GetGoalentForEnt( ent ) )
		return;
	if( nav.num_goalEnts >= MAX_GOALENTS )
		return;

	// Clients move about, so no fixed node is stored for them; users of the table must test for -1
	// before indexing nodes.
	if( ent->r.client ) {
		nav.goalEnts[nav.num_goalEnts].ent = ent;
		nav.goalEnts[nav.num_goalEnts].node = -1;
		nav.num_goalEnts++;
		return;
	}

	// Only the closest reachable node is considered; if it is refused below, no second choice is
	// tried. An item at z 100 can take a node at z 126 but not one at z 127.
	int node = AI_FindClosestReachableNode( ent->s.origin, ent, nav.loaded ? 200 : 96, -1 );
	if( node != -1 ) {
		if( ( nodes[node].flags & NODE_MASK_NOREUSE ) || fabsf( ent->s.origin[2] - nodes[node].origin[2] ) > 26 )
			node = -1;
	}
	// Once nav.loaded is set the graph is not extended from here: an item without a fitting node
	// is left out of the table. Before that it gets a node of its own.
	if( nav.loaded ) {
		if( node == -1 )
			return;
		if( AI_ShowLRGoal( 2 ) )
			G_Printf( "New Goal Entity added: %s\n", ent->classname );
	} else if( node == -1 ) {
		node = AI_AddNode_GoalEntityNode( ent );
		if( node == -1 )
			return;
	}

	nav.goalEnts[nav.num_goalEnts].ent = ent;
	nav.goalEnts[nav.num_goalEnts].node = node;
	nav.num_goalEnts++;
	if( customReach )
		nodes[node].flags |= NODEFLAGS_ENTITYREACH;
}

void AI_AddGoalEntity( edict_t *ent ) {
	AI_AddGoalEntityNode( ent, false );
}

void AI_AddGoalEntityCustom( edict_t *ent ) {
	AI_AddGoalEntityNode( ent, true );
}

void AI_RemoveGoalEntity( edict_t *ent ) {
	for( int i = 0; i < nav.num_goalEnts; i++ ) {
		if( nav.goalEnts[i].ent != ent )
			continue;
		if( nav.debugMode && bot_showlrgoal && bot_showlrgoal->value > 2 )
			G_Printf( "Goal Entity removed: %s\n", ent->classname ? ent->classname : "" );
		// Later entries move down one slot to keep the table dense and in order, so an index or
		// ai_goalentity_t pointer taken before a removal may mean another entity afterwards.
		for( int j = i; j < nav.num_goalEnts - 1; j++ )
			nav.goalEnts[j] = nav.goalEnts[j + 1];
		nav.num_goalEnts--;
		nav.goalEnts[nav.num_goalEnts].ent = nullptr;
		nav.goalEnts[nav.num_goalEnts].node = -1;
		return;
	}
}

void AI_EnemyAdded( edict_t *ent ) {
	AI_AddGoalEntity( ent );
}

void AI_EnemyRemoved( edict_t *ent ) {
	AI_RemoveGoalEntity( ent );
}

//
// the navigation file
//

static void AI_NavFilePath( const char *mapname, char *out, size_t size ) {
	Q_snprintfz( out, size, "%s/%s.%s", NAV_FILE_FOLDER, mapname, NAV_FILE_EXTENSION );
}

// Clears the graph so that a refused file leaves nothing behind.
static void AI_ClearGraph( void ) {
	nav.num_nodes = 0;
	memset( nodes, 0, sizeof( nodes ) );
	memset( pLinks, 0, sizeof( pLinks ) );
}

// A link's cost is a distance in world units or a little more; the path search adds them up.
constexpr int32_t MAX_LINK_COST = 1 << 24;

// Every number of the file is checked before it is used: a link count out of range, a link to
// a node outside the file or to itself, or a teleporter entry without its exit refuses it.
static bool AI_ValidateLoadedGraph( const char *filename ) {
	for( int i = 0; i < nav.num_nodes; i++ ) {
		const ai_plink_t &set = pLinks[i];
		// The count has to be checked before the loop below uses it to index the link arrays.
		if( set.numLinks < 0 || set.numLinks > NODES_MAX_PLINKS ) {
			G_Printf( "AI_LoadPLKFile: %s: node %i has a bad link count %i\n", filename, i, set.numLinks );
			return false;
		}
		for( int j = 0; j < set.numLinks; j++ ) {
			if( set.nodes[j] < 0 || set.nodes[j] >= nav.num_nodes || set.nodes[j] == i ) {
				G_Printf( "AI_LoadPLKFile: %s: node %i links to a bad node %i\n", filename, i, set.nodes[j] );
				return false;
			}
			if( set.dist[j] < 0 ) {
				G_Printf( "AI_LoadPLKFile: %s: node %i has a negative link cost\n", filename, i );
				return false;
			}
			if( set.dist[j] > MAX_LINK_COST ) {
				G_Printf( "AI_LoadPLKFile: %s: node %i has a link cost %i above %i\n", filename, i, set.dist[j],
					MAX_LINK_COST );
				return false;
			}
		}
		for( int k = 0; k < 3; k++ ) {
			// A NaN compares false with everything, so the range test alone would let it through;
			// isfinite catches it.
			if( !std::isfinite( nodes[i].origin[k] ) || fabsf( nodes[i].origin[k] ) > MAX_WORLD_COORD ) {
				G_Printf( "AI_LoadPLKFile: %s: node %i lies outside the world\n", filename, i );
				return false;
			}
		}
		// A teleporter's exit must be the very next index, so the last node cannot be an entry: in
		// a file of 10 nodes, node 9 would be refused.
		if( ( nodes[i].flags & NODEFLAGS_TELEPORTER_IN ) &&
			( i + 1 >= nav.num_nodes || !( nodes[i + 1].flags & NODEFLAGS_TELEPORTER_OUT ) ) ) {
			G_Printf( "AI_LoadPLKFile: %s: teleporter node %i has no exit\n", filename, i );
			return false;
		}
	}
	return true;
}

// The file holds two 32-bit numbers, version and node count, then all nodes, then all link sets,
// as raw structs. A change to the layout of ai_node_t or ai_plink_t therefore needs a new
// NAV_FILE_VERSION to keep old files out.
bool AI_LoadPLKFile( const char *mapname ) {
	char filename[64];
	AI_NavFilePath( mapname, filename, sizeof( filename ) );
	int file;
	const int length = trap_FS_FOpenFile( filename, &file, FS_READ );
	if( !file || length < 0 )
		return false;

	int32_t version = 0, count = 0;
	if( trap_FS_Read( &version, sizeof( version ), file ) != (int)sizeof( version ) || version != NAV_FILE_VERSION ) {
		trap_FS_FCloseFile( file );
		G_Printf( "AI_LoadPLKFile: Invalid version %i\n", version );
		return false;
	}
	// The count limits how far the loops below write into the fixed arrays, so it must be checked
	// before they run.
	if( trap_FS_Read( &count, sizeof( count ), file ) != (int)sizeof( count ) || count > MAX_NODES || count < 0 ) {
		trap_FS_FCloseFile( file );
		G_Printf( "AI_LoadPLKFile: Too many nodes\n" );
		AI_ClearGraph();
		return false;
	}
	const size_t want = (size_t)count * ( sizeof( ai_node_t ) + sizeof( ai_plink_t ) );
	if( length >= 0 && (size_t)length != 8 + want ) {
		trap_FS_FCloseFile( file );
		G_Printf( "AI_LoadPLKFile: %s: %i bytes where %i nodes need %i\n", filename, length, count, (int)( 8 + want ) );
		return false;
	}
	nav.num_nodes = count;
	bool ok = true;
	for( int i = 0; i < count && ok; i++ )
		ok = trap_FS_Read( &nodes[i], sizeof( ai_node_t ), file ) == (int)sizeof( ai_node_t );
	for( int i = 0; i < count && ok; i++ )
		ok = trap_FS_Read( &pLinks[i], sizeof( ai_plink_t ), file ) == (int)sizeof( ai_plink_t );
	trap_FS_FCloseFile( file );
	if( !ok ) {
		G_Printf( "AI_LoadPLKFile: %s is cut short\n", filename );
		AI_ClearGraph();
		return false;
	}
	if( !AI_ValidateLoadedGraph( filename ) ) {
		AI_ClearGraph();
		return false;
	}
	for( int i = 0; i < count; i++ )
		nodes[i].reserved = 0;
	return true;
}

bool AI_SavePLKFile( const char *mapname ) {
	char filename[64];
	AI_NavFilePath( mapname, filename, sizeof( filename ) );
	int file;
	if( trap_FS_FOpenFile( filename, &file, FS_WRITE ) == -1 || !file )
		return false;
	const int32_t version = NAV_FILE_VERSION;
	// After a load, serverLink holds the number of nodes that came from the file, so nodes
	// appended later for items are left out: with 120 loaded and 135 now, 120 are saved. At 0 the
	// whole graph is written.
	const int32_t count = ( nav.serverLink && nav.serverLink < nav.num_nodes ) ? nav.serverLink : nav.num_nodes;
	trap_FS_Write( &version, sizeof( version ), file );
	trap_FS_Write( &count, sizeof( count ), file );
	for( int i = 0; i < count; i++ )
		trap_FS_Write( &nodes[i], sizeof( ai_node_t ), file );
	for( int i = 0; i < count; i++ )
		trap_FS_Write( &pLinks[i], sizeof( ai_plink_t ), file );
	trap_FS_FCloseFile( file );
	return true;
}

void AI_InitNavigationData( bool silent ) {
	// This also empties the goal entity table and clears nav.loaded, so entities must be added
	// after this call, not before.
	memset( &nav, 0, sizeof( nav ) );
	// 0 is a valid node index, so wiped entries need -1 to mean no node.
	for( auto &g : nav.goalEnts )
		g.node = -1;
	for( auto &g : nav.navigableEnts )
		g.node = -1;
	AI_ClearGraph();

	const bool dev = developer && developer->integer;
	if( dev && !silent ) {
		G_Printf( "-------------------------------------\n" );
		G_Printf( "       : AI version: %s\n", AI_VERSION_STRING );
	}
	// A failed load is not fatal: the graph stays empty with serverLink at 0, and items added
	// afterwards build nodes from index 0.
	if( AI_LoadPLKFile( level.mapname ) ) {
		nav.serverLink = nav.num_nodes;
		if( dev && !silent ) {
			int links = 0;
			for( int i = 0; i < nav.num_nodes; i++ )
				links += pLinks[i].numLinks;
			G_Printf( "       : \n" );
			G_Printf( "       : loaded nodes:%i.\n", nav.num_nodes );
			G_Printf( "       : loaded links:%i.\n", links );
		}
	} else if( !silent ) {
		G_Printf( "       : AI FAILED to load navigation file.\n" );
	}
}
