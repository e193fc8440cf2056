// The bot brain: level start of the bots, the AI state's life, the per-frame think, what a bot
// wants (goal weights), and the choice of long- and short-range goals.
#include "game/ai/ai_local.h"

// All zero until AI_InitLevel copies its table in.
ai_weaponinfo_t AIWeapons[WEAP_TOTAL];

// Health and deadflag play no part. A body that still shows a model counts as alive here, while an
// entity with neither model nor solidity does not.
bool AI_IsAlive( const edict_t *ent ) {
	return ent->s.modelindex || ent->r.solid != SOLID_NOT;
}

// A client whose maximum speed stat is 0 is held in place, and a path search for it would be
// wasted. Entities without a client have no such stat and pass.
static bool AI_CanMoveAtAll( const edict_t *ent ) {
	return !ent->r.client || ent->r.client->ps.pmove.stats[PM_STAT_MAXSPEED] != 0;
}

// The cvars come first because the debug helpers read them, then the graph, then the bot count.
void AI_InitLevel( void ) {
	bot_showpath = trap_Cvar_Get( "bot_showpath", "0", 0 );
	bot_showcombat = trap_Cvar_Get( "bot_showcombat", "0", 0 );
	bot_showsrgoal = trap_Cvar_Get( "bot_showsrgoal", "0", 0 );
	bot_showlrgoal = trap_Cvar_Get( "bot_showlrgoal", "0", 0 );
	bot_dummy = trap_Cvar_Get( "bot_dummy", "0", 0 );
	sv_botpersonality = trap_Cvar_Get( "sv_botpersonality", "0", CVAR_ARCHIVE );

	nav.debugMode = 0;
	AI_InitNavigationData( false );

	// Counted afresh from the client slots, so a second level start cannot count the same bot
	// twice. Edict 0 is the world, so clients run from 1 to maxclients inclusive.
	game.numBots = 0;
	for( int i = 1; i <= gs.maxclients; i++ ) {
		const edict_t *e = &game.edicts[i];
		if( e->r.inuse && e->ai.type == AI_TYPE_BOT && ( e->r.svflags & SVF_FAKECLIENT ) )
			game.numBots++;
	}

	// Rows are matched to weapons by position alone, so they must follow the order of the WEAP_
	// values. A weapon added at the end without a row would get AIM_STRAIGHT and zero weights.
	static const ai_weaponinfo_t table[WEAP_TOTAL] = {
		{ AIM_STRAIGHT, { 0, 0, 0, 0 } },               // none
		{ AIM_STRAIGHT, { 0.4f, 0.3f, 0.2f, 0.1f } },   // gunblade
		{ AIM_STRAIGHT, { 0.1f, 0.4f, 0.7f, 0.8f } },   // machinegun
		{ AIM_STRAIGHT, { 0.5f, 0.8f, 0.5f, 0.1f } },   // riotgun
		{ AIM_LEAD_ARC, { 0.3f, 0.4f, 0.1f, 0 } },      // grenade launcher
		{ AIM_LEAD_SPLASH, { 0.6f, 0.9f, 0.5f, 0.2f } },// rocket launcher
		{ AIM_LEAD, { 0.4f, 0.7f, 0.5f, 0.1f } },       // plasmagun
		{ AIM_STRAIGHT, { 0.6f, 0.7f, 0, 0 } },         // lasergun
		{ AIM_STRAIGHT, { 0.3f, 0.4f, 0.7f, 0.9f } },   // electrobolt
		{ AIM_STRAIGHT, { 0.9f, 0.9f, 0.9f, 0.9f } },   // instagun
	};
	memcpy( AIWeapons, table, sizeof( AIWeapons ) );
}

// The memset also wipes the callbacks, personality and timers, so those have to be set after this
// call. SVF_FAKECLIENT has to be set before it, since it decides between a bot and any other AI.
void G_SpawnAI( edict_t *ent ) {
	memset( &ent->ai, 0, sizeof( ent->ai ) );
	ent->ai.type = ( ent->r.svflags & SVF_FAKECLIENT ) ? AI_TYPE_BOT : AI_TYPE_OTHER;
	// Zero is a valid node number, so the cleared fields need -1 to mean no node.
	ent->ai.currentNode = ent->ai.goal_node = ent->ai.next_node = -1;
}

// Setting the type to AI_TYPE_NONE makes a second call harmless: the early return keeps one bot
// from being subtracted twice.
void G_FreeAI( edict_t *ent ) {
	if( ent->ai.type == AI_TYPE_NONE )
		return;
	if( ent->ai.type == AI_TYPE_BOT && game.numBots > 0 )
		game.numBots--;
	ent->ai.type = AI_TYPE_NONE;
}

// Clears the whole array and not just the slots in use, so a goal entity added later does not
// inherit the weight of an earlier one. Items then get the bot's base weight for their tag, and
// everything else stays at 0 until the status update.
void AI_ResetWeights( ai_botstate_t *ai ) {
	for( int i = 0; i < MAX_GOALENTS; i++ )
		ai->goalWeights[i] = 0;
	for( int i = 0; i < nav.num_goalEnts; i++ ) {
		const edict_t *e = nav.goalEnts[i].ent;
		// The tag indexes statusWeights, so this range check also guards the array. An item
		// outside it keeps weight 0 and is not sought.
		if( e && e->item && e->item->tag > 0 && e->item->tag < AI_STATUS_WEIGHTS )
			ai->goalWeights[i] = ai->statusWeights[e->item->tag];
	}
}

// Rebuilds the weights in layers: base values first, then the gametype script, and the class
// callback only if the script did not handle the bot. Runs again after 150 ms.
void AI_UpdateStatus( edict_t *self ) {
	if( !AI_IsAlive( self ) )
		return;
	AI_ResetWeights( &self->ai );
	self->ai.moveTypesMask = (uint32_t)self->ai.classMoveTypes;
	if( !G_asCallBotStatusScript( self ) && self->ai.UpdateStatus )
		self->ai.UpdateStatus( self );
	self->ai.statusUpdateTimeout = level.time + 150;
	// The mask started out as the full class set. This second step lets the script or callback
	// remove move types but not add one the class lacks.
	self->ai.moveTypesMask &= (uint32_t)self->ai.classMoveTypes;
}

static bool AI_HasQuadOrShell( const edict_t *ent ) {
	return ent->r.client &&
		( ent->r.client->ps.inventory[POWERUP_QUAD] > 0 || ent->r.client->ps.inventory[POWERUP_SHELL] > 0 );
}

static bool AI_IsTeamMate( const edict_t *a, const edict_t *b ) {
	return ( gs.gameState.stats[GAMESTATE_STAT_FLAGS] & MATCHFLAG_TEAM_BASED ) && a->s.team == b->s.team;
}

// The result is scaled by the bot's offensiveness before it competes with item weights. An
// ordinary enemy gives 0.3, so with an offensiveness of 0.5 it weighs 0.15. A zero from here
// removes the player as a goal.
float BOT_DMclass_PlayerWeight( edict_t *self, edict_t *enemy ) {
	if( !enemy || enemy == self || !AI_IsAlive( enemy ) || enemy->ai.notarget )
		return 0;
	if( AI_HasQuadOrShell( enemy ) )
		return 0.05f;
	if( AI_IsTeamMate( self, enemy ) )
		return 0;
	if( enemy->s.effects & EF_CARRIER )
		return 2.0f;
	return AI_HasQuadOrShell( self ) ? 4.0f : 0.3f;
}

// Refines the base weights with what the bot holds now. It relies on AI_ResetWeights having run
// first, because some branches leave a slot as they find it.
void BOT_DMclass_UpdateStatus( edict_t *self ) {
	game_client_t *client = self->r.client;
	if( !client )
		return;
	bool holdsMapWeapon = false;
	float *w = self->ai.goalWeights;
	for( int i = 0; i < nav.num_goalEnts; i++ ) {
		edict_t *e = nav.goalEnts[i].ent;
		if( !e )
			continue;
		// An item that is not solid cannot be touched at the moment, so walking to it would gain
		// nothing.
		if( e->r.solid == SOLID_NOT ) {
			w[i] = 0;
			continue;
		}
		if( e->r.client ) {
			w[i] = BOT_DMclass_PlayerWeight( self, e ) * self->ai.pers.offensiveness;
			continue;
		}
		const itemdef_t *item = e->item;
		if( !item || item->tag <= 0 || item->tag >= AI_STATUS_WEIGHTS )
			continue;
		const int tag = item->tag;
		w[i] = self->ai.statusWeights[tag];
		if( item->type & IT_WEAPON ) {
			if( client->ps.inventory[tag] > 0 ) {
				w[i] *= 0.5f;
				holdsMapWeapon = true;
			}
		} else if( item->type & IT_AMMO ) {
			// inventoryMax 0 means no limit, so such ammo is not ruled out by the amount held.
			if( item->inventoryMax && client->ps.inventory[tag] >= item->inventoryMax ) {
				w[i] = 0;
			} else {
				// Each weapon that fires this ammo and is missing halves the weight: 0.8 becomes
				// 0.4 with one missing and 0.2 with two.
				for( int weapon = WEAP_GUNBLADE; weapon < WEAP_TOTAL; weapon++ ) {
					const itemdef_t *wi = GS_FindItemByTag( weapon );
					if( wi && wi->ammoTag == tag && client->ps.inventory[weapon] <= 0 )
						w[i] *= 0.5f;
				}
			}
		} else if( item->type & IT_ARMOR ) {
			const float armor = client->spawnState.armor;
			// With a limit of 100, armor 60 keeps the full weight, 80 halves it because 0.8 is
			// above 0.75, and 100 drops it to 0.
			if( !item->inventoryMax || armor < item->inventoryMax ) {
				if( item->inventoryMax && armor / item->inventoryMax > 0.75f )
					w[i] *= 0.5f;
			} else {
				w[i] = 0;
			}
		} else if( item->type & IT_HEALTH ) {
			// Mega and ultra health keep their base weight however healthy the bot is.
			if( tag != HEALTH_MEGA && tag != HEALTH_ULTRA ) {
				if( (int)self->health != self->maxHealth && self->maxHealth > 0 ) {
					const float f = self->health / (float)self->maxHealth;
					// The square makes the need rise quickly as health falls: 90 of 100 adds 1.1 -
					// 0.81 = 0.29, while 50 of 100 adds 1.1 - 0.25 = 0.85. Above the maximum the
					// term can turn the sum negative, and both goal pickers skip weights of 0 or
					// less.
					w[i] = ( 1.1f - f * f ) + self->ai.statusWeights[tag];
				} else {
					w[i] = 0;
				}
			}
		}
	}
	// Needs its own pass, because whether a listed weapon is already held is known only after the
	// whole list has been seen. Weights set to 0 stay 0.
	if( !holdsMapWeapon ) {
		for( int i = 0; i < nav.num_goalEnts; i++ ) {
			const edict_t *e = nav.goalEnts[i].ent;
			if( e && e->item && ( e->item->type & IT_WEAPON ) )
				w[i] *= 2;
		}
	}
}

// Drops the old goal even when it then returns early. Otherwise it finds a start node, scores each
// goal by weight against path cost, and hands the best one to AI_SetGoal.
void AI_PickLongRangeGoal( edict_t *self ) {
	AI_ClearGoal( self );
	if( !AI_IsAlive( self ) || self->ai.longRangeGoalTimeout > level.time || !AI_CanMoveAtAll( self ) )
		return;
	// Set before the search, so a failed attempt also waits 1 to 2 seconds. The random part keeps
	// bots from all searching in the same frame.
	self->ai.longRangeGoalTimeout = level.time + 1000 + (int64_t)AI_Random( 1000 );

	// The radius grows with each failure, 128, then 256, then 384, and falls back to 128 once a
	// node is found.
	const int start = AI_FindClosestReachableNode( self->s.origin, self, ( self->ai.closestNodeTries + 1 ) * 128, -1 );
	self->ai.currentNode = start;
	if( start == -1 ) {
		self->ai.closestNodeTries++;
		if( AI_ShowLRGoal( 0 ) )
			G_PrintChasersf( self, "%s: LRGOAL: Closest node not found. Tries:%i\n", self->ai.name, self->ai.closestNodeTries );
		return;
	}
	self->ai.closestNodeTries = 0;

	int best = -1;
	float bestScore = 0;
	for( int i = 0; i < nav.num_goalEnts; i++ ) {
		ai_goalentity_t &g = nav.goalEnts[i];
		edict_t *e = g.ent;
		if( !e )
			continue;
		if( !e->r.inuse ) {
			g.node = -1;
			continue;
		}
		// Players move, so their node is looked up again at each search. The result goes into the
		// shared list, where -1 hides the player from this choice.
		if( e->r.client ) {
			g.node = ( !AI_IsAlive( e ) || e->ai.notarget ) ? -1 : AI_FindClosestReachableNode( e->s.origin, e, 128, -1 );
		}
		if( e->item && !G_Gametype_CanPickUpItem( e->item ) )
			continue;
		const float w = self->ai.goalWeights[i];
		// The weight also limits how far a goal may be: 0.3 reaches 6000 units, 0.05 only 1000.
		// This cheap test spares the path search below for distant minor goals.
		if( g.node == -1 || w <= 0 || Distance( e->s.origin, self->s.origin ) > w * 20000 )
			continue;
		const int cost = AI_FindCost( start, g.node, (int)self->ai.moveTypesMask );
		if( cost == -1 )
			continue;
		// The random discount varies the choice between similar goals. With w 0.5, cost 3000 and a
		// discount of 1000, c is 2000 and the score 500 / 1000 = 0.5. The floor of 1 keeps the
		// division from meeting zero or a negative cost.
		float c = cost - AI_Random( 2000 );
		if( c < 1 )
			c = 1;
		const float score = ( w * 1000 ) / ( c * 0.5f );
		if( score > bestScore ) {
			bestScore = score;
			best = i;
		}
	}
	if( best == -1 ) {
		if( AI_ShowLRGoal( 0 ) )
			G_PrintChasersf( self, "%s: did not find a LR goal.\n", self->ai.name );
		return;
	}
	self->ai.goalEnt = &nav.goalEnts[best];
	AI_SetGoal( self, nav.goalEnts[best].node );
	// Decided again after the call, so that goalEnt does not point at a target when AI_SetGoal
	// left the bot without a goal node.
	self->ai.goalEnt = self->ai.goal_node == -1 ? nullptr : &nav.goalEnts[best];
	if( AI_ShowLRGoal( 0 ) )
		G_PrintChasersf( self, "%s: selected a %s at node %d for LR goal. (weight %f)\n", self->ai.name,
			nav.goalEnts[best].ent->classname ? nav.goalEnts[best].ent->classname : "", nav.goalEnts[best].node, bestScore );
}

// Sweeps the bot's own box to the goal, with its bottom raised by 18 so that low steps do not
// count as walls. A bottom at -24 becomes -6.
bool AI_ShortRangeReachable( edict_t *self, const vec3_t goal ) {
	vec3_t mins;
	VectorCopy( self->r.mins, mins );
	mins[2] += 18;
	trace_t tr;
	G_Trace( &tr, self->s.origin, mins, self->r.maxs, goal, self, MASK_NAVSOLID );
	return tr.fraction == 1.0f;
}

void AI_PickShortRangeGoal( edict_t *self ) {
	if( !AI_IsAlive( self ) || !self->r.client )
		return;
	// While a combat move runs, the present goal is kept and the next search is put off until that
	// move ends.
	if( self->ai.combatMoveTimeout > level.time ) {
		self->ai.shortRangeGoalTimeout = self->ai.combatMoveTimeout;
		return;
	}
	if( self->ai.shortRangeGoalTimeout > level.time )
		return;
	self->ai.shortRangeGoalTimeout = level.time + 75;
	self->ai.goal_ent = nullptr;

	const bool pickFeature = ( self->r.client->ps.pmove.stats[PM_STAT_FEATURES] & PMFEAT_ITEMPICK ) != 0;
	edict_t *best = nullptr;
	float bestWeight = 0;
	for( int i = 0; i < nav.num_goalEnts; i++ ) {
		edict_t *e = nav.goalEnts[i].ent;
		// Players are left out here. They are sought through long-range goals and the combat code.
		if( !e || !e->r.inuse || e->r.solid == SOLID_NOT || e->r.client )
			continue;
		const float w = self->ai.goalWeights[i];
		if( w <= 0 || Distance( e->s.origin, self->s.origin ) > AI_GOAL_SR_RADIUS )
			continue;
		// Comes after the weight and distance tests because the trace is the costly part.
		if( !AI_ShortRangeReachable( self, e->s.origin ) || !G_InFront( self, e ) )
			continue;
		if( pickFeature && e->item && ( !G_Gametype_CanPickUpItem( e->item ) || !( e->item->flags & ITFLAG_PICKABLE ) ) )
			continue;
		// The long-range goal wins as soon as it is close enough, whatever the weights say, so the
		// bot finishes its trip instead of being drawn aside.
		if( self->ai.goalEnt && self->ai.goalEnt->ent == e ) {
			best = e;
			break;
		}
		if( w > bestWeight ) {
			bestWeight = w;
			best = e;
		}
	}
	if( !best )
		return;
	self->ai.goal_ent = best;
	if( nav.debugMode && bot_showsrgoal && bot_showsrgoal->integer )
		G_PrintChasersf( self, "%s: selected a %s for SR goal.\n", self->ai.name, best->classname ? best->classname : "" );
}

// The old swim and step states have to be saved before the new ones are written. waterLevel is
// read after G_CategorizePosition has run.
void AI_CategorizePosition( edict_t *ent ) {
	const bool step = AI_IsStep( ent );
	ai_botstate_t &ai = ent->ai;
	ai.was_swim = ai.is_swim;
	ai.was_step = ai.is_step;
	ai.is_ladder = AI_IsLadder( ent->s.origin, ent->s.angles, ent->r.mins, ent->r.maxs, ent );
	G_CategorizePosition( ent );
	// Fully under water is swimming. At levels 1 and 2 it depends on the ground: with a floor
	// below the bot it walks, without one it swims. The two states are therefore not set together.
	if( ent->waterLevel < 3 && ( !ent->waterLevel || step ) ) {
		ai.is_swim = 0;
		ai.is_step = step;
	} else {
		ai.is_swim = 1;
		ai.is_step = 0;
	}
}

// Forgets enemy, goals and special moves. A long-range timeout of 0 allows a new search at the
// next think, and the blocked deadline starts with 15 seconds rather than the usual 10.
void AI_ResetNavigation( edict_t *self ) {
	self->ai.latched_enemy = nullptr;
	self->enemy = nullptr;
	self->ai.combatMoveTimeout = 0;
	self->ai.specialMove = 0;
	self->ai.closestNodeTries = 0;
	self->ai.longRangeGoalTimeout = 0;
	self->ai.blocked_timeout = level.time + 15000;
	self->ai.shortRangeGoalTimeout = level.time + 75;
	self->ai.goal_ent = nullptr;
	AI_ClearGoal( self );
}

// Tests a line from eye to eye with a sight mask, not a movement mask. A visible target is not
// necessarily one the bot can walk to.
bool AI_visible( edict_t *self, edict_t *other ) {
	vec3_t a, b;
	VectorCopy( self->s.origin, a );
	a[2] += self->viewHeight;
	VectorCopy( other->s.origin, b );
	b[2] += other->viewHeight;
	trace_t tr;
	G_Trace( &tr, a, vec3_origin, vec3_origin, b, self, MASK_OPAQUE );
	return tr.fraction == 1.0f;
}

bool AI_infront( edict_t *self, edict_t *other ) {
	return G_InFront( self, other );
}

bool AI_infront2D( const vec3_t lookDir, const vec3_t origin, const vec3_t point, float accuracy ) {
	vec3_t look = { lookDir[0], lookDir[1], 0 }, to = { point[0] - origin[0], point[1] - origin[1], 0 };
	VectorNormalize( look );
	VectorNormalize( to );
	accuracy = std::clamp( accuracy, -1.0f, 1.0f );
	return DotProduct( look, to ) > accuracy;
}

void AI_NewEnemyInView( edict_t *self, edict_t *enemy ) {
	if( enemy == self )
		return;
	self->ai.latched_enemy = enemy;
	// Skill shortens the delay: with a reactionTime of 400, skill 0.5 gives 0.5 * 400 + 50 = 250,
	// and skill 1 leaves the floor of 50.
	self->ai.enemyReactionDelay = (int)( ( 1 - self->ai.skill ) * self->ai.pers.reactionTime + 50 );
}

static bool AI_IsChasedBy( const edict_t *bot, const edict_t *viewer ) {
	return viewer->r.client && viewer->r.client->spawnState.chaseActive &&
		viewer->r.client->spawnState.chaseTarget == ENTNUM( bot );
}

static void AI_DebugDrawPath( edict_t *self ) {
	if( !nav.debugMode || !bot_showpath || !bot_showpath->integer || self->ai.goal_node == -1 )
		return;
	bool chased = false;
	for( int i = 1; i <= gs.maxclients && !chased; i++ ) {
		const edict_t *e = &game.edicts[i];
		chased = e->r.inuse && AI_IsChasedBy( self, e );
	}
	// With several bots, a path is drawn only for one that somebody is chasing. A lone bot needs
	// no viewer.
	if( chased || game.numBots == 1 )
		AITools_DrawPath( self, self->ai.goal_node );
}

// The order matters: position first, then weights, then goals that use those weights, and last
// RunFrame, which moves by the goals just chosen.
void AI_Think( edict_t *self ) {
	if( self->ai.type == AI_TYPE_NONE )
		return;
	// During the first 5 seconds of a level, or while entities may not spawn, the bot just asks to
	// be called again next frame.
	if( game.realtime < level.spawnedTimeStamp + 5000 || !level.canSpawnEntities ) {
		self->nextThink = level.time + game.snapFrameTime;
		return;
	}
	AI_CategorizePosition( self );
	if( AI_IsAlive( self ) ) {
		// Moving faster than 37 counts as progress and renews the 10-second deadline. Once it has
		// passed, the callback takes over and the rest of the frame is skipped, since it may have
		// killed the bot.
		if( VectorLength( self->velocity ) > 37 )
			self->ai.blocked_timeout = level.time + 10000;
		if( self->ai.blocked_timeout < level.time ) {
			if( self->ai.BlockedTimeout )
				self->ai.BlockedTimeout( self );
			return;
		}
	}
	if( self->ai.statusUpdateTimeout <= level.time )
		AI_UpdateStatus( self );
	// A goal dropped here is replaced in the same frame, because the next test sees goal_node at
	// -1.
	if( AI_NodeHasTimedOut( self ) )
		AI_ClearGoal( self );
	if( self->ai.goal_node == -1 )
		AI_PickLongRangeGoal( self );
	AI_PickShortRangeGoal( self );
	if( self->ai.RunFrame )
		self->ai.RunFrame( self );
	AI_DebugDrawPath( self );
}
