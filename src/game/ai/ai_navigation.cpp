// A bot's progress along its path: the start node, stepping from node to node, re-planning a
// node that takes too long, and the ways a goal ends.
#include "game/ai/ai_local.h"

// Moves a bot along a path that is stored back to front: path.nodes[numNodes] is the start, and
// numNodes counts down as nodes are reached. AI_SetGoal plans the path, AI_NodeReached steps
// forward, and AI_NodeHasTimedOut plans again to the same goal when progress stalls. Touched or
// collected entities can also advance the bot or end its goal. A goal_node, currentNode or
// next_node of -1 means there is none.
static bool AI_ShowPathDebug( void ) {
	return AI_ShowLRGoal( 1 );
}

void AI_ClearGoal( edict_t *self ) {
	self->ai.goal_node = -1;
	self->ai.currentNode = -1;
	self->ai.next_node = -1;
	self->ai.goalEnt = nullptr;
	VectorClear( self->ai.move_vector );
	self->ai.vsay_goalent = 0;
}

void AI_SetGoal( edict_t *self, int goal_node ) {
	self->ai.goal_node = goal_node;
	const int start = AI_FindClosestReachableNode( self->s.origin, self, 384, -1 );
	// The start node must lie within 384 units; without one, or without a path, the bot is left
	// with no goal.
	if( start == -1 || !AStar_GetPath( start, goal_node, (int)self->ai.moveTypesMask, &self->ai.path ) ) {
		AI_ClearGoal( self );
		return;
	}
	self->ai.currentNode = self->ai.path.nodes[self->ai.path.numNodes];
	if( AI_ShowPathDebug() )
		G_PrintChasersf( self, "%s: GOAL: new START NODE selected %d goal %d\n", self->ai.name ? self->ai.name : "",
			start, goal_node );
	// Both nodes begin equal because the bot must first walk to the start node; until it gets
	// there AI_CurrentLinkType gives LINK_INVALID.
	self->ai.next_node = self->ai.currentNode;
	self->ai.node_timeout = 0;
	self->ai.longRangeGoalTimeout = 0;
	self->ai.tries = 0;
}

bool AI_NewNextNode( edict_t *self ) {
	self->ai.node_timeout = 0;
	if( self->ai.next_node == self->ai.goal_node ) {
		if( AI_ShowPathDebug() )
			G_PrintChasersf( self, "%s: GOAL REACHED!\n", self->ai.name ? self->ai.name : "" );
		AI_ClearGoal( self );
		return false;
	}
	self->ai.currentNode = self->ai.next_node;
	// From numNodes 3 the next node is path.nodes[2]; at 0 the index stays put instead of running
	// below the array.
	if( self->ai.path.numNodes )
		self->ai.path.numNodes--;
	self->ai.next_node = self->ai.path.nodes[self->ai.path.numNodes];
	return true;
}

void AI_NodeReached( edict_t *self ) {
	if( !AI_NewNextNode( self ) )
		AI_ClearGoal( self );
}

bool AI_NodeHasTimedOut( edict_t *self ) {
	if( self->ai.goal_node == -1 )
		return true;
	// Paused time is not counted, or bots would re-plan during a pause.
	if( !( gs.gameState.stats[GAMESTATE_STAT_FLAGS] & MATCHFLAG_PAUSED ) )
		self->ai.node_timeout += game.frametime;
	if( self->ai.node_timeout > 1500 || self->ai.next_node == -1 ) {
		self->ai.tries++;
		AI_SetGoal( self, self->ai.goal_node );
	}
	return self->ai.currentNode == -1 || self->ai.next_node == -1;
}

int AI_ReachedEntity( edict_t *ent ) {
	ai_goalentity_t *goal = AI_GetGoalentForEnt( ent );
	if( !goal )
		return 0;
	// Edict 0 is the world, so clients start at 1. Each bot bound for this node drops its goal,
	// whichever of them got there.
	for( int i = 1; i <= gs.maxclients; i++ ) {
		edict_t *bot = &game.edicts[i];
		if( bot->ai.type == AI_TYPE_NONE || bot->ai.goal_node != goal->node )
			continue;
		AI_ClearGoal( bot );
	}
	return 1;
}

void AI_TouchedEntity( edict_t *self, edict_t *ent ) {
	if( !ent || ent->r.solid != SOLID_TRIGGER )
		return;
	const int next = self->ai.next_node;
	if( next < 0 || next >= nav.num_nodes || !( nodes[next].flags & NODEFLAGS_REACHATTOUCH ) )
		return;
	bool reached = false;
	for( int i = 0; i < nav.num_navigableEnts && !reached; i++ )
		reached = nav.navigableEnts[i].node == next && nav.navigableEnts[i].ent == ent;
	for( int i = 0; i < nav.num_goalEnts && !reached; i++ )
		reached = nav.goalEnts[i].node == next && nav.goalEnts[i].ent == ent;
	if( !reached )
		return;
	if( AI_ShowPathDebug() )
		G_PrintChasersf( self, "REACHED touch node %i with entity %s\n", next, ent->classname ? ent->classname : "no classname" );
	AI_NodeReached( self );
}

int AI_CurrentLinkType( edict_t *self ) {
	if( self->ai.currentNode == -1 || self->ai.next_node == -1 )
		return LINK_INVALID;
	return AI_PlinkMoveType( self->ai.currentNode, self->ai.next_node );
}
