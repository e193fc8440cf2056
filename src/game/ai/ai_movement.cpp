// Deathmatch bot movement: the user command that follows the path link by link, wanders
// without one, dodges in combat, gets past walls, turns smoothly, and decides when a node is
// reached.
#include "game/ai/ai_local.h"

static constexpr float AI_REACH_RADIUS = 36;
// Wider than the normal radius, because a bot in flight or in a dash passes a node less exactly
// than one on foot.
static constexpr float AI_JUMPPAD_REACH_RADIUS = 92;

// Boxes that merely touch count as overlapping, since the comparisons are strict.
static bool AI_BoxesOverlap( const vec3_t mins1, const vec3_t maxs1, const vec3_t mins2, const vec3_t maxs2 ) {
	for( int i = 0; i < 3; i++ ) {
		if( mins1[i] > maxs2[i] || maxs1[i] < mins2[i] )
			return false;
	}
	return true;
}

static bool AI_OnGround( const edict_t *self ) {
	return self->groundEntity != nullptr;
}

// Leaves out pitch, so the vector keeps its full horizontal length when the bot looks up or down.
static void AI_FlatForward( const edict_t *self, vec3_t forward ) {
	const vec3_t angles = { 0, self->s.angles[YAW], 0 };
	AngleVectors( angles, forward, nullptr, nullptr );
}

// Looks for ground within 28.8 units below the bot's box, so it also holds just above the floor,
// where groundEntity may be unset. A normal of at least 0.7 limits this to slopes of about 45
// degrees. Starting inside something solid counts as ground.
bool AI_IsStep( edict_t *ent ) {
	vec3_t end;
	VectorCopy( ent->s.origin, end );
	end[2] -= 28.8f;
	trace_t tr;
	G_Trace( &tr, ent->s.origin, ent->r.mins, ent->r.maxs, end, ent, MASK_PLAYERSOLID );
	return tr.startsolid || ( tr.fraction < 1.0f && tr.plane.normal[2] >= 0.7f );
}

// Pushes the bot's box 1 unit along its yaw, so it has to face the ladder and practically touch
// it.
bool AI_IsLadder( const vec3_t origin, const vec3_t v_angle, const vec3_t mins, const vec3_t maxs, edict_t *passent ) {
	const vec3_t angles = { 0, v_angle[YAW], 0 };
	vec3_t forward, end;
	AngleVectors( angles, forward, nullptr, nullptr );
	VectorMA( origin, 1, forward, end );
	trace_t tr;
	G_Trace( &tr, origin, mins, maxs, end, passent, MASK_MONSTERSOLID );
	return tr.fraction < 1.0f && ( tr.surfFlags & SURF_LADDER );
}

// Drops a line at a point 36 units away in the chosen direction, from 24 above the origin to 100
// below it. No hit means a deep drop, and the move is refused. It examines the ground there and
// not the way to it.
bool AI_CanMove( edict_t *self, int direction ) {
	static const float yawOffset[4] = { 90, -90, 0, -180 };
	if( direction < 0 || direction > 3 )
		return false;
	const vec3_t angles = { 0, self->s.angles[YAW] + yawOffset[direction], 0 };
	vec3_t forward, start, end;
	AngleVectors( angles, forward, nullptr, nullptr );
	VectorMA( self->s.origin, 36, forward, start );
	start[2] += 24;
	VectorCopy( start, end );
	end[2] = self->s.origin[2] - 100;
	trace_t tr;
	G_Trace( &tr, start, vec3_origin, vec3_origin, end, self, MASK_MONSTERSOLID );
	return tr.fraction < 1.0f && !( tr.contents & ( CONTENTS_LAVA | CONTENTS_SLIME ) );
}

// Turns yaw and pitch toward move_vector with a speed that is kept between frames, so the view
// speeds up and slows down instead of snapping. The return value is the sign of the yaw speed, and
// -1 also when yaw needed no turn.
int AI_ChangeAngle( edict_t *ent ) {
	vec3_t dir, ideal;
	VectorCopy( ent->ai.move_vector, dir );
	VectorNormalize( dir );
	VecToAngles( dir, ideal );
	const float frame = game.frametime * 0.001f;
	int sign = -1;
	for( int axis = 0; axis < 2; axis++ ) {
		const int angleIndex = axis == 0 ? YAW : PITCH;
		float &speed = ent->ai.turnSpeed[axis];
		const float current = anglemod( ent->s.angles[angleIndex] );
		const float target = anglemod( ideal[angleIndex] );
		// Halving the speed close to the target damps the swing past it.
		if( fabsf( current - target ) < 10 )
			speed *= 0.5f;
		if( current == target )
			continue;
		// Brings the difference into -180 to 180 so the turn takes the short way: from 350 to 10
		// the raw -340 becomes +20.
		float move = target - current;
		while( move > 180 )
			move -= 360;
		while( move < -180 )
			move += 360;
		// Both rates are scaled by the frame's length in seconds. A yawSpeed of 400 in a 50 ms
		// frame caps the turn at 20 degrees before this frame's acceleration is added.
		const float maxStep = frame * ent->ai.yawSpeed, accel = frame * ent->ai.pers.turnAccel;
		if( move <= 0 ) {
			if( speed < -maxStep )
				speed = -maxStep;
			// Within 3 degrees of the target a quarter of the acceleration is used, which keeps
			// the aim from jittering.
			speed -= move <= -3 ? accel : accel / 4;
		} else {
			if( speed > maxStep )
				speed = maxStep;
			speed += move >= 3 ? accel : accel / 4;
		}
		ent->s.angles[angleIndex] = anglemod( current + speed );
		if( axis == 0 )
			sign = speed > 0 ? 1 : -1;
	}
	return sign;
}

// Casts two lines from 18 units left and right of the bot to one point ahead, so comparing their
// fractions tells which side is blocked. It returns false with nothing changed when both are
// clear.
bool AI_CheckEyes( edict_t *self, usercmd_t *ucmd ) {
	vec3_t forward, right;
	const vec3_t angles = { 0, self->s.angles[YAW], 0 };
	AngleVectors( angles, forward, right, nullptr );
	// The middle of the bounding box: with mins -24 and maxs 40 it is 32 - 24 = 8 above the
	// origin.
	const float height = ( self->r.maxs[2] - self->r.mins[2] ) * 0.5f + self->r.mins[2];
	vec3_t look, leftEye, rightEye;
	// Looks less far with a short-range goal, so that a wall behind a nearby item does not turn
	// the bot away from it.
	VectorMA( self->s.origin, self->ai.goal_ent ? 64 : 200, forward, look );
	look[2] += height;
	VectorMA( self->s.origin, -18, right, leftEye );
	VectorMA( self->s.origin, 18, right, rightEye );
	leftEye[2] += height;
	rightEye[2] += height;
	trace_t l, r;
	G_Trace( &l, leftEye, vec3_origin, vec3_origin, look, self, MASK_MONSTERSOLID );
	G_Trace( &r, rightEye, vec3_origin, vec3_origin, look, self, MASK_MONSTERSOLID );
	if( l.fraction == 1.0f && r.fraction == 1.0f )
		return false;
	// The turn grows with the blockage: a left line stopped at 0.4 turns the bot by 0.6 * 45 = 27
	// degrees. When both are equally blocked, the other branch turns it left.
	if( l.fraction < r.fraction )
		self->s.angles[YAW] -= ( 1 - l.fraction ) * 45;   // left more blocked: turn right
	else
		self->s.angles[YAW] += ( 1 - r.fraction ) * 45;
	ucmd->forwardmove = 1;
	return true;
}

// Tries the ways past an obstacle in order: duck under it, jump onto it, turn away from it. The
// first that fits wins.
bool AI_SpecialMove( edict_t *self, usercmd_t *ucmd ) {
	vec3_t forward, probe;
	AI_FlatForward( self, forward );
	VectorMA( self->s.origin, 8, forward, probe );
	trace_t tr;
	G_Trace( &tr, self->s.origin, self->r.mins, self->r.maxs, probe, self, MASK_MONSTERSOLID );
	// Nothing ahead, or a slope that can be walked, needs no special move.
	if( tr.fraction == 1.0f || tr.plane.normal[2] >= 0.7f )
		return false;
	if( ( self->ai.moveTypesMask & LINK_CROUCH ) || self->ai.is_swim ) {
		vec3_t maxs;
		VectorCopy( self->r.maxs, maxs );
		maxs[2] = 14;
		// Start and end are the same point, so the trace only asks whether a box with its top
		// lowered to 14 fits there.
		G_Trace( &tr, probe, self->r.mins, maxs, probe, self, MASK_MONSTERSOLID );
		if( !tr.startsolid ) {
			ucmd->forwardmove = 1;
			ucmd->upmove = -1;
			return true;
		}
	}
	// Needs ground contact, since a jump command in the air would not lift the bot.
	if( ( self->ai.moveTypesMask & LINK_JUMP ) && AI_OnGround( self ) ) {
		vec3_t mins, maxs;
		VectorCopy( self->r.mins, mins );
		VectorCopy( self->r.maxs, maxs );
		const float raise = 50 + 0;   // the box bottom 50 above the feet
		mins[2] += raise;
		maxs[2] += raise;
		if( mins[2] >= maxs[2] )
			maxs[2] = mins[2] + 1;
		G_Trace( &tr, probe, mins, maxs, probe, self, MASK_MONSTERSOLID );
		if( !tr.startsolid ) {
			ucmd->forwardmove = 1;
			ucmd->upmove = 1;
			return true;
		}
	}
	return AI_CheckEyes( self, ucmd );
}

// Aims move_vector at the short-range goal in place of the next node. It returns false after
// giving the goal up, and the caller then stays on its path.
bool AI_MoveToShortRangeGoalEntity( edict_t *self, usercmd_t *ucmd ) {
	edict_t *goal = self->ai.goal_ent;
	if( !goal || !self->r.client )
		return false;
	// The item is also the end of the path, and its node counts as reached by touching the entity.
	// Overlapping boxes stop the bot on the item.
	if( self->ai.goalEnt && self->ai.goalEnt->ent == goal && ( AI_GetNodeFlags( self->ai.goal_node ) & NODEFLAGS_ENTITYREACH ) ) {
		VectorSubtract( goal->s.origin, self->s.origin, self->ai.move_vector );
		// Slows to a walk for the last 72 units so the bot does not run past the item.
		if( Distance( goal->s.origin, self->s.origin ) < 72 )
			ucmd->buttons |= BUTTON_WALK;
		if( AI_BoxesOverlap( goal->r.absmin, goal->r.absmax, self->r.absmin, self->r.absmax ) ) {
			ucmd->forwardmove = ucmd->sidemove = ucmd->upmove = 0;
			self->ai.node_timeout = 0;
			return true;
		}
	}
	if( goal->r.solid != SOLID_NOT && Distance( goal->s.origin, self->s.origin ) < 272 ) {
		VectorSubtract( goal->s.origin, self->s.origin, self->ai.move_vector );
		return true;
	}
	self->ai.goal_ent = nullptr;
	// A timeout equal to the current time no longer blocks AI_PickShortRangeGoal, so it can choose
	// again at the next think.
	self->ai.shortRangeGoalTimeout = level.time;
	return false;
}

// A thin line against walls and player clips. It ignores the bot's width, so it proves a clear
// view to the node and not that the body fits.
bool AI_ReachabilityVisible( edict_t *self, const vec3_t point ) {
	trace_t tr;
	G_Trace( &tr, self->s.origin, vec3_origin, vec3_origin, point, self, CONTENTS_SOLID | CONTENTS_PLAYERCLIP );
	return tr.fraction == 1.0f && tr.ent == -1;
}

// Within r of the node horizontally and between 16 below and r above it.
static bool AI_NodeInReach( const edict_t *self, int node, float r ) {
	const float *o = nodes[node].origin;
	const float dx = o[0] - self->s.origin[0], dy = o[1] - self->s.origin[1];
	if( sqrtf( dx * dx + dy * dy ) > r )
		return false;
	return self->s.origin[2] >= o[2] - 16 && self->s.origin[2] <= o[2] + r;
}

static bool AI_NodeReached_Radius( edict_t *self, bool special ) {
	const int next = self->ai.next_node;
	if( next == -1 )
		return true;
	// Nodes of these kinds are finished by contact with their entity. Being near them is not
	// enough.
	if( nodes[next].flags & ( NODEFLAGS_REACHATTOUCH | NODEFLAGS_ENTITYREACH ) )
		return false;
	// The last node uses the plain distance in all three axes, as there is no later node that
	// could have been passed.
	if( self->ai.path.numNodes < 1 ) {
		return Distance( self->s.origin, nodes[next].origin ) < AI_REACH_RADIUS;
	}
	// The path is used up from the end of its list, so the last entry is the node that follows
	// next_node.
	const int after = self->ai.path.nodes[self->ai.path.numNodes - 1];
	float r = AI_REACH_RADIUS;
	if( special )
		r = AI_JUMPPAD_REACH_RADIUS;
	else if( !AI_OnGround( self ) && AI_CurrentLinkType( self ) == LINK_JUMPAD )
		r = AI_JUMPPAD_REACH_RADIUS;
	// A fast bot can skip next_node and be at the one after it. The call here checks off the
	// skipped node, and the true result makes BOT_DMclass_Move check off the second one in the
	// same frame. Special moves also need a clear line, because their wide radius could reach
	// through a wall.
	if( AI_NodeInReach( self, after, r ) && ( !special || AI_ReachabilityVisible( self, nodes[after].origin ) ) ) {
		AI_NodeReached( self );   // passed the next node already
		return true;
	}
	return AI_NodeInReach( self, next, r ) && ( !special || AI_ReachabilityVisible( self, nodes[next].origin ) );
}

bool AI_NodeReached_Generic( edict_t *self ) {
	return AI_NodeReached_Radius( self, false );
}

bool AI_NodeReached_Special( edict_t *self ) {
	if( self->ai.next_node == -1 )
		return true;
	// On the last node the wide radius would end the path too early.
	if( self->ai.path.numNodes < 1 )
		return AI_NodeReached_Generic( self );
	return AI_NodeReached_Radius( self, true );
}

static float AI_HorizontalDistanceTo( const edict_t *self, int node ) {
	const float dx = nodes[node].origin[0] - self->s.origin[0], dy = nodes[node].origin[1] - self->s.origin[1];
	return sqrtf( dx * dx + dy * dy );
}

// Returns null when no listed entity owns the node, which the caller has to check.
static edict_t *AI_PlatformOfNode( int node ) {
	for( int i = 0; i < nav.num_navigableEnts; i++ ) {
		if( nav.navigableEnts[i].node == node )
			return nav.navigableEnts[i].ent;
	}
	return nullptr;
}

// game.edicts is the world, which also serves as ground, so it is ruled out before the class name
// is compared.
static bool AI_OnPlatform( const edict_t *self ) {
	const edict_t *g = self->groundEntity;
	return g && g != game.edicts && g->use && g->classname && !strcasecmp( g->classname, "func_plat" );
}

bool AI_NodeReached_PlatformStart( edict_t *self ) {
	if( self->ai.next_node == -1 )
		return true;
	// Being above the node is not enough. The bot has to stand on the platform, or it would go on
	// to the ride while still beside it.
	return AI_OnPlatform( self ) && AI_HorizontalDistanceTo( self, self->ai.next_node ) < AI_REACH_RADIUS;
}

bool AI_NodeReached_PlatformEnd( edict_t *self ) {
	const int next = self->ai.next_node;
	if( next == -1 )
		return true;
	// Covers a bot that has already stepped off: it must be near the node and within 25 units of
	// its height, so passing below the upper stop does not count.
	if( !AI_OnPlatform( self ) )
		return AI_HorizontalDistanceTo( self, next ) < AI_REACH_RADIUS &&
			fabsf( self->s.origin[2] - nodes[next].origin[2] ) < 25;
	const edict_t *plat = self->groundEntity;
	if( plat->moveinfo.state == 0 )
		return true;
	const float *dest = plat->moveinfo.state == 1 || plat->moveinfo.state == 2 ? plat->moveinfo.end_origin
																			: plat->moveinfo.start_origin;
	// The ride ends when the platform stands exactly at the stop chosen for its state. Until then
	// the bot stays aboard.
	return VectorCompare( plat->s.origin, dest );
}

// Judges the link after the next node, so that a jump or dash suits what follows and does not
// carry the bot off a ledge or past a ladder. Setting specialMove makes BOT_DMclass_Move keep its
// normal steering while the bot is in the air.
void BOT_DMclass_SpecialMove( edict_t *self, vec3_t lookdir, vec3_t pathdir, usercmd_t *ucmd ) {
	self->ai.specialMove = 0;
	const int n = self->ai.next_node;
	if( self->ai.path.numNodes < 1 || n == -1 )
		return;
	const int m = self->ai.path.nodes[self->ai.path.numNodes - 1];
	const int link = AI_PlinkMoveType( n, m );
	const int noJump = LINK_FALL | LINK_PLATFORM | LINK_LADDER | LINK_CROUCH;
	// The following node has to lie within 60 degrees of the view, or the jump would carry the bot
	// off its path.
	const bool jumpOk = AI_infront2D( lookdir, self->s.origin, nodes[m].origin, 0.5f ) && !( link & noJump );
	const bool dashOk = !( link & ( noJump | LINK_JUMP | LINK_ROCKETJUMP ) );
	const float hspeed = sqrtf( self->velocity[0] * self->velocity[0] + self->velocity[1] * self->velocity[1] );
	// From 450 upward jumping carries the speed along. Below that a dash is used to gain it, and
	// only when the bot looks within about 26 degrees of the path and sees both nodes.
	if( hspeed >= 450 ) {
		if( jumpOk ) {
			if( AI_OnGround( self ) )
				ucmd->upmove = 1;
			self->ai.specialMove = 1;
		}
	} else if( dashOk && AI_OnGround( self ) && DotProduct( lookdir, pathdir ) > 0.9f &&
		AI_ReachabilityVisible( self, nodes[n].origin ) && AI_ReachabilityVisible( self, nodes[m].origin ) ) {
		ucmd->buttons |= BUTTON_SPECIAL;
		ucmd->sidemove = 0;
		ucmd->forwardmove = 1;
		self->ai.specialMove = 1;
	}
	// The node is more than 25 units higher and the bot is moving away from it. If the next 0.02
	// seconds of flight would hit something, the special button is pressed against that surface.
	if( self->ai.move_vector[2] > 25 && DotProduct( self->velocity, pathdir ) < -0.2f ) {
		vec3_t end;
		VectorMA( self->s.origin, 0.02f, self->velocity, end );
		trace_t tr;
		G_Trace( &tr, self->s.origin, self->r.mins, self->r.maxs, end, self, MASK_MONSTERSOLID );
		if( tr.fraction < 1.0f )
			ucmd->buttons |= BUTTON_SPECIAL;
	}
	// Facing more than about 109 degrees away from the path, running forward would lead the wrong
	// way, so the bot turns first.
	if( DotProduct( lookdir, pathdir ) < -0.33f )
		ucmd->forwardmove = 0;
}

// Moves a bot that has no path. A nearby goal comes first, then getting out of water or away from
// lava and slime, then roaming.
void BOT_DMclass_MoveWander( edict_t *self, usercmd_t *ucmd ) {
	if( self->deadflag || !self->r.client || self->r.client->ps.pmove.stats[PM_STAT_MAXSPEED] == 0 )
		return;
	const edict_t *g = self->groundEntity;
	if( AI_OnPlatform( self ) && ( g->moveinfo.state == 2 || g->moveinfo.state == 3 ) ) {
		VectorClear( self->velocity );
		return;
	}
	if( AI_MoveToShortRangeGoalEntity( self, ucmd ) )
		return;
	vec3_t above, below;
	VectorCopy( self->s.origin, above );
	above[2] += 24;
	VectorCopy( self->s.origin, below );
	below[2] -= 24;
	// Water 24 units above the origin means the head is under, so the bot swims up. A negative
	// pitch looks upward, which is used once drowning has begun.
	if( G_PointContents( above ) & MASK_WATER ) {
		ucmd->upmove = 1;
		ucmd->forwardmove = 1;
		if( self->r.client->spawnState.nextDrownTime && self->r.client->spawnState.drownDamage )
			self->s.angles[PITCH] = -45;
	}
	if( !( G_PointContents( below ) & ( CONTENTS_LAVA | CONTENTS_SLIME ) ) ) {
		if( VectorLength( self->velocity ) >= 37 ) {
			ucmd->buttons |= BUTTON_WALK;
			// Walks on while there is ground ahead and backs off at a drop.
			ucmd->forwardmove = AI_CanMove( self, 2 ) ? 1 : -1;
		} else {
			// One time in ten the obstacle code is skipped for a random turn, so the bot does not
			// repeat a move that leads nowhere.
			if( AI_Random( 1 ) < 0.9f && AI_SpecialMove( self, ucmd ) )
				return;
			self->s.angles[YAW] += AI_CRandom( 90 );
			if( self->ai.is_step && AI_CanMove( self, 2 ) ) {
				ucmd->forwardmove = 1;
				ucmd->buttons |= BUTTON_WALK;
			} else {
				ucmd->forwardmove = 0;
			}
		}
	} else {
		self->s.angles[YAW] += AI_CRandom( 180 );
		ucmd->forwardmove = 1;
		// Over lava or slime the bot picks a new heading and jumps whenever it has footing.
		ucmd->upmove = AI_OnGround( self ) ? 1 : 0;
	}
}

// Picks one steering branch for the current link or node, then turns toward move_vector and tests
// for arrival. The branches may change move_vector and the reach test, so both are used after
// them.
void BOT_DMclass_Move( edict_t *self, usercmd_t *ucmd ) {
	ai_botstate_t &ai = self->ai;
	if( ai.next_node == -1 || ai.goal_node == -1 ) {
		BOT_DMclass_MoveWander( self, ucmd );
		return;
	}
	const int link = AI_CurrentLinkType( self );
	const int nextFlags = nodes[ai.next_node].flags;
	// 0x2EC4 is FALL, JUMPAD, WATER, LADDER, JUMP, CROUCH and ROCKETJUMP. These links need exact
	// steering, so dashes and extra jumps are barred on them, as they are for bots below skill
	// 0.33.
	const bool specialAllowed = ai.path.numNodes >= 1 && !( nextFlags & ( NODEFLAGS_REACHATTOUCH | NODEFLAGS_ENTITYREACH ) ) &&
		!( link & 0x2EC4 ) && ai.skill >= 0.33f;
	// On the ground the flag has served its purpose. In the air it stays, so the flight is not
	// treated as a plain fall.
	if( !specialAllowed || AI_OnGround( self ) )
		ai.specialMove = 0;

	VectorSubtract( nodes[ai.next_node].origin, self->s.origin, ai.move_vector );
	vec3_t moveDir = { ai.move_vector[0], ai.move_vector[1], 0 }, forward;
	VectorNormalize( moveDir );
	AI_FlatForward( self, forward );
	// The cosine between the view and the horizontal direction to the node: 1 is straight ahead,
	// negative is behind.
	const float dot = DotProduct( moveDir, forward );

	bool ( *reached )( edict_t * ) = AI_NodeReached_Generic;
	// Comes before the link types, because a bot touching a ladder has to climb whatever its link
	// says.
	if( ai.is_ladder ) {
		ucmd->forwardmove = 0;
		ucmd->upmove = 1;
		ucmd->sidemove = 0;
	} else if( link == LINK_PLATFORM ) {
		// Walks toward the middle of the platform and stands still within 32 units of it.
		ucmd->forwardmove = ( AI_HorizontalDistanceTo( self, ai.next_node ) > 32 && dot > 0.5f ) ? 1 : 0;
		ucmd->buttons |= BUTTON_WALK;
		ucmd->upmove = ucmd->sidemove = 0;
		// Keeps the view level during the ride. The node may be far above, and AI_ChangeAngle
		// would turn the pitch toward it.
		ai.move_vector[2] = 0;
		reached = AI_NodeReached_PlatformEnd;
	} else if( nextFlags & NODEFLAGS_PLATFORM ) {
		ucmd->forwardmove = 1;
		ucmd->upmove = ucmd->sidemove = 0;
		if( dot <= 0.5f )
			ucmd->buttons |= BUTTON_WALK;
		const edict_t *plat = AI_PlatformOfNode( ai.next_node );
		// The platform's top is more than 50 units above the bot's feet, so the bot waits instead
		// of walking under it. Waiting looks like being stuck, hence the renewed deadline.
		if( plat && plat->r.absmax[2] > self->s.origin[2] + self->r.mins[2] + 50 && plat->moveinfo.state != 1 ) {
			ucmd->forwardmove = 0;
			ai.blocked_timeout = level.time + 10000;
		}
		reached = AI_NodeReached_PlatformStart;
	} else if( !AI_OnGround( self ) && !ai.is_step && !ai.is_swim && !ai.specialMove ) {
		ucmd->forwardmove = ucmd->sidemove = ucmd->upmove = 0;
		if( dot > 0.5f ) {
			ucmd->forwardmove = 1;
			// A plain fall gets no push, since added speed would carry the bot beyond the landing
			// spot.
			const bool plainFall = ( link & LINK_FALL ) && !( link & ( LINK_JUMP | LINK_ROCKETJUMP ) );
			if( !plainFall ) {
				const float hspeed = sqrtf( self->velocity[0] * self->velocity[0] + self->velocity[1] * self->velocity[1] );
				// Nudges the velocity along the view each frame: 1 unit while slower than 450, and
				// 6 between 450 and 600 on a jump link. Faster flights get no push.
				if( hspeed < 450 )
					VectorMA( self->velocity, 1, forward, self->velocity );
				else if( hspeed < 600 && link == LINK_JUMP )
					VectorMA( self->velocity, 6, forward, self->velocity );
			}
		} else if( dot < -0.5f ) {
			// The node is behind the bot, so it brakes in the air.
			ucmd->forwardmove = -1;
		}
	} else {
		ucmd->forwardmove = 1;
		ucmd->upmove = ucmd->sidemove = 0;
		if( link == LINK_JUMP ) {
			if( AI_OnGround( self ) ) {
				vec3_t dir, ahead, down;
				VectorCopy( ai.move_vector, dir );
				VectorNormalize( dir );
				// Probes 50 units down from foot height, 18 units ahead. While ground is found
				// there the bot keeps running, so the jump starts at the edge and not too early.
				VectorMA( self->s.origin, 18, dir, ahead );
				ahead[2] = self->s.origin[2] + 18 * dir[2] + self->r.mins[2];
				VectorCopy( ahead, down );
				down[2] -= 50;
				trace_t tr;
				G_Trace( &tr, ahead, vec3_origin, vec3_origin, down, self, MASK_MONSTERSOLID );
				if( tr.fraction == 1.0f ) {
					const vec3_t fmins = { -12, -12, -8 }, fmaxs = { 12, 12, 0 };
					vec3_t feet;
					VectorCopy( self->s.origin, feet );
					feet[2] += self->r.mins[2];
					trace_t edge;
					// Confirms that something solid is still under the feet, since the jump needs
					// it to push off.
					G_Trace( &edge, feet, fmins, fmaxs, feet, self, MASK_MONSTERSOLID );
					if( edge.startsolid )
						ucmd->upmove = 1;
				}
			}
		} else if( link == LINK_ROCKETJUMP ) {
			// rj_triggered allows one shot for each attempt. The jump and the shot go into the
			// same command, and without the rocket launcher in hand nothing happens.
			if( !ai.rj_triggered && AI_OnGround( self ) && self->r.client &&
				self->r.client->ps.stats[STAT_WEAPON] == WEAP_ROCKETLAUNCHER ) {
				ai.rj_triggered = 1;
				self->s.angles[PITCH] = 170;
				ucmd->upmove = 1;
				ucmd->buttons |= BUTTON_ATTACK;
			}
		} else if( !AI_MoveToShortRangeGoalEntity( self, ucmd ) && specialAllowed && !ai.is_swim ) {
			vec3_t lookdir, pathdir;
			AI_FlatForward( self, lookdir );
			VectorCopy( ai.move_vector, pathdir );
			VectorNormalize( pathdir );
			BOT_DMclass_SpecialMove( self, lookdir, pathdir, ucmd );
			reached = AI_NodeReached_Special;
		}
		// Slower than 37 means the bot is probably stuck. In nine of ten cases it tries to get
		// past the obstacle, and a successful try returns at once so the turn below does not undo
		// the new heading.
		if( VectorLength( self->velocity ) < 37 ) {
			if( AI_Random( 1 ) < 0.9f ) {
				if( AI_SpecialMove( self, ucmd ) )
					return;
			} else {
				self->s.angles[YAW] += AI_CRandom( 90 );
			}
		}
	}
	// A swimmer whose next node is out of the water has to rise to leave it.
	if( ai.is_swim && !( G_PointContents( nodes[ai.next_node].origin ) & MASK_WATER ) )
		ucmd->upmove = 1;
	AI_ChangeAngle( self );
	if( reached( self ) )
		AI_NodeReached( self );
}

// Chooses a dodge direction, holds it until combatmove_timer runs out, and mixes in path movement
// when the fight is far off or the bot is weak.
void BOT_DMclass_CombatMovement( edict_t *self, usercmd_t *ucmd ) {
	edict_t *enemy = self->enemy;
	if( !enemy ) {
		BOT_DMclass_Move( self, ucmd );
		return;
	}
	ai_botstate_t &ai = self->ai;
	vec3_t away;
	const bool dodge = ai.skill >= 0.25f && BOT_DMclass_FindRocket( self, away );
	const float d = Distance( self->s.origin, enemy->s.origin );
	// One random number serves all the choices of this frame, so they are linked: 0.2 with both
	// sides open picks left and, closer than 150 without the gunblade, also a step back.
	const float r = AI_Random( 1 );
	if( ai.combatmove_timer < level.time ) {
		// Every direction is checked for ground first, so a dodge does not lead over a deep drop.
		const bool canLeft = AI_CanMove( self, 0 ), canRight = AI_CanMove( self, 1 );
		const bool canFwd = AI_CanMove( self, 2 ), canBack = AI_CanMove( self, 3 );
		ai.combatmove_timer = level.time + (int64_t)ai.pers.combatTime;
		ai.combatmove_side = ai.combatmove_forward = ai.combatmove_up = 0;
		auto sideChoice = [&]() {
			if( canLeft && canRight )
				ai.combatmove_side = r >= 0.5f ? 1 : -1;
			else if( canRight )
				ai.combatmove_side = 1;
			else if( canLeft )
				ai.combatmove_side = -1;
		};
		if( !dodge ) {
			if( d < 150 ) {
				// The gunblade bot closes in and sidesteps only if the way forward has no ground.
				// With another weapon it sidesteps and sometimes backs off.
				if( self->s.weapon == WEAP_GUNBLADE ) {
					ucmd->buttons &= ~BUTTON_ATTACK;
					if( canFwd )
						ai.combatmove_forward = 1;
					else if( r <= 0.5f && canLeft )
						ai.combatmove_side = -1;
					else if( canRight )
						ai.combatmove_side = 1;
				} else {
					sideChoice();
					if( r < 0.3f && canBack )
						ai.combatmove_forward = -1;
				}
			} else if( d < 500 ) {
				sideChoice();
				if( r < 0.3f && canFwd )
					ai.combatmove_forward = 1;
			} else if( d < 900 ) {
				sideChoice();
			} else if( r < 0.75f ) {
				sideChoice();
			}
		} else {
			if( away[0] < 0 && canBack )
				ai.combatmove_forward = -1;
			else if( away[0] > 0 && canFwd )
				ai.combatmove_forward = 1;
			if( away[1] < 0 && canLeft )
				ai.combatmove_side = -1;
			else if( away[1] > 0 && canRight )
				ai.combatmove_side = 1;
			ucmd->buttons |= BUTTON_SPECIAL;
		}
	}
	// Below 25 health the path is followed each frame. Otherwise the chance is 20 percent from 500
	// units and 50 percent from 1000. An approaching rocket rules it out.
	if( !dodge && ( self->health < 25 || ( d >= 500 && r < 0.2f ) || ( d >= 1000 && r < 0.5f ) ) )
		BOT_DMclass_Move( self, ucmd );
	// The choice is kept in the bot's state and written out each frame, so one decision lasts for
	// the whole combatTime.
	ucmd->forwardmove = (int16_t)ai.combatmove_forward;
	ucmd->sidemove = (int16_t)ai.combatmove_side;
	ucmd->upmove = (int16_t)ai.combatmove_up;
}

// Last resort for a bot that has not moved for too long: it is killed as a suicide so that it can
// start again elsewhere. The new deadline keeps AI_Think from calling this again in the following
// frames.
void BOT_DMClass_BlockedTimeout( edict_t *self ) {
	self->health = 0;
	self->ai.blocked_timeout = level.time + 15000;
	G_Killed( self, self, self, 999, vec3_origin, MOD_SUICIDE );
	self->nextThink = level.time + 1;
}
