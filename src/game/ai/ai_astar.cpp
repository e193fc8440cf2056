// A* search over the navigation links, restricted to a set of link types. The open list is the
// list of touched nodes scanned in order, which is enough for the graph's size.
#include <climits>

#include "game/ai/ai_local.h"

struct astar_node_t {
	int16_t parent;
	int G;
	int H;
	int16_t list;               // 0 untouched, 1 open, 2 closed
};

static astar_node_t astarnodes[MAX_NODES];
static int16_t alist[MAX_NODES];
static int alist_numNodes;
static int ValidLinksMask;
static int originNode, goalNode, currentNode;
static astar_path_t *Apath;

enum { NOLIST = 0, OPENLIST = 1, CLOSEDLIST = 2 };

static int Astar_HDist_ManhatanGuess( int node ) {
	vec3_t pos;
	VectorCopy( nodes[node].origin, pos );
	if( nodes[node].flags & NODEFLAGS_TELEPORTER_IN ) {
		// the exit always follows its entry; a graph without it is broken beyond repair
		if( node + 1 >= nav.num_nodes || !( nodes[node + 1].flags & NODEFLAGS_TELEPORTER_OUT ) )
			G_Error( "NO TELEPORTER OUT\n" );
		VectorCopy( nodes[node + 1].origin, pos );
	}
	const float *goal = nodes[goalNode].origin;
	return (int)( fabsf( pos[0] - goal[0] ) + fabsf( pos[1] - goal[1] ) + fabsf( pos[2] - goal[2] ) );
}

static void AStar_Touch( int node ) {
	if( astarnodes[node].list == NOLIST )
		alist[alist_numNodes++] = (int16_t)node;
}

static void AStar_ExpandNode( int node ) {
	const ai_plink_t &set = pLinks[node];
	for( int i = 0; i < set.numLinks; i++ ) {
		if( !( set.moveType[i] & ValidLinksMask ) )
			continue;
		const int target = set.nodes[i];
		if( target == node || target < 0 || target >= nav.num_nodes || astarnodes[target].list == CLOSEDLIST )
			continue;
		// the cost of the first link to that target
		int cost = set.dist[i];
		for( int j = 0; j < i; j++ ) {
			if( set.nodes[j] == target ) {
				cost = set.dist[j];
				break;
			}
		}
		astar_node_t &t = astarnodes[target];
		// a path of thousands of the dearest links still costs no more than the largest int
		const int64_t sum = (int64_t)astarnodes[node].G + cost;
		const int g = sum < INT_MAX ? (int)sum : INT_MAX;
		if( t.list == OPENLIST ) {
			if( g < t.G ) {
				t.parent = (int16_t)node;
				t.G = g;
			}
		} else {
			AStar_Touch( target );
			t.parent = (int16_t)node;
			t.G = g;
			t.H = Astar_HDist_ManhatanGuess( target );
			t.list = OPENLIST;
		}
	}
}

static int AStar_BestOpen( void ) {
	int best = -1;
	int64_t bestF = 0;
	for( int i = 0; i < alist_numNodes; i++ ) {
		const int n = alist[i];
		if( astarnodes[n].list != OPENLIST )
			continue;
		const int64_t f = (int64_t)astarnodes[n].G + astarnodes[n].H;
		if( best == -1 || f < bestF ) {
			best = n;
			bestF = f;
		}
	}
	return best;
}

// Only the nodes the last search touched are not in their starting state: clearing those
// alone spares every search the whole table (a goal choice runs one search per candidate).
static void AStar_ClearTouched( void ) {
	for( int i = 0; i < alist_numNodes; i++ )
		astarnodes[alist[i]] = astar_node_t{};
	alist_numNodes = 0;
}

static bool AStar_ResolvePath( int origin, int goal, int movetypes ) {
	ValidLinksMask = movetypes ? movetypes : LINK_DEFAULT_MASK;
	AStar_ClearTouched();
	Apath->numNodes = 0;
	originNode = origin;
	goalNode = goal;
	currentNode = origin;

	while( astarnodes[goal].list != OPENLIST ) {
		AStar_Touch( currentNode );
		astarnodes[currentNode].list = CLOSEDLIST;
		if( currentNode == goal )
			return false;   // the goal was closed before it could be opened
		AStar_ExpandNode( currentNode );
		if( astarnodes[goal].list == OPENLIST )
			break;
		currentNode = AStar_BestOpen();
		if( currentNode == -1 )
			return false;
	}

	int count = 0;
	for( int n = goal; n != origin; n = astarnodes[n].parent )
		Apath->nodes[count++] = (int16_t)n;
	Apath->numNodes = count - 1;
	Apath->originNode = origin;
	Apath->goalNode = goal;
	Apath->totalDistance = astarnodes[goal].G;
	return true;
}

bool AStar_GetPath( int origin, int goal, int movetypes, astar_path_t *path ) {
	if( goal < 0 || goal >= nav.num_nodes || origin < 0 || origin >= nav.num_nodes )
		return false;
	astar_path_t result;
	Apath = &result;
	const bool found = AStar_ResolvePath( origin, goal, movetypes );
	Apath = nullptr;
	if( !found )
		return false;
	*path = result;
	return true;
}

int AI_FindCost( int from, int to, int movetypes ) {
	static astar_path_t path;
	if( !AStar_GetPath( from, to, movetypes, &path ) )
		return -1;
	return path.totalDistance;
}
