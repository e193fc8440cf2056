// The deathmatch bot's frame: the dead or spectating bot, readying up, choosing an enemy and a
// weapon, aiming and firing, and the finished user command run like a human client's; and the
// bot's voice messages.
#include "game/ai/ai_local.h"

// Builds one user command per think for a bot and runs it through ClientThink.
// BOT_DMclass_RunFrame drives the rest: a dead bot goes to the ghosting frame; a live one picks
// its enemy, then a weapon for that enemy's distance, then aims and fires, and then moves. The
// steps pass results through self->enemy, self->s.angles and the timers in self->ai, so their
// order matters. Timers are compared with level.time, in milliseconds.
static bool AI_TeamBased( void ) {
	return ( gs.gameState.stats[GAMESTATE_STAT_FLAGS] & MATCHFLAG_TEAM_BASED ) != 0;
}

// Maps a full turn to 65536 steps: 90 degrees gives 16384, and -90 gives 49152, which is -16384 as
// a signed short. The mask makes 360 wrap to 0.
static int16_t AI_AngleToShort( float a ) {
	return (int16_t)( (int)( a * 65536 / 360 ) & 65535 );
}

static void BOT_FillCommandTime( usercmd_t *ucmd ) {
	// The field is one byte wide: without the cap a frame of 300 ms would be stored as 44.
	ucmd->msec = (uint8_t)std::min( game.frametime, 255u );
	ucmd->serverTime = (uint32_t)game.serverTime;
}

// Handles a bot that is not alive: a spectator tries to join a team, a dead player waits and then
// asks to respawn.
void BOT_DMclass_GhostingFrame( edict_t *self ) {
	AI_ClearGoal( self );
	// Pushed ahead at each think, so the blocked timer cannot run out while the bot is out of
	// play.
	self->ai.blocked_timeout = level.time + 15000;
	// Set before the early returns, so the bot thinks again whichever way this ends.
	self->nextThink = level.time + 100;
	game_client_t *client = self->r.client;
	if( !client || level.time < client->levelState.enterTime + 4000 || !level.canSpawnEntities )
		return;
	if( self->s.team == TEAM_SPECTATOR ) {
		// A queue time means the bot already waits for a place, so it does not ask again.
		if( !client->connState.queueTimeStamp )
			G_Teams_JoinAnyTeam( self, false );
		// The team is read again because the join may have changed it. After a failure the bot
		// waits two to six seconds; after a success it goes on at once.
		if( self->s.team == TEAM_SPECTATOR )
			self->nextThink = level.time + 2000 + (int64_t)AI_Random( 4000 );
		else
			self->nextThink = level.time + 1;
		return;
	}
	usercmd_t ucmd = {};
	BOT_FillCommandTime( &ucmd );
	client->ping = 0;
	if( level.time > self->deathTimeStamp + 3000 )
		ucmd.buttons |= BUTTON_ATTACK;   // asks for the respawn
	ClientThink( self, &ucmd, 0 );
}

// Adopts the enemy latched earlier once the reaction delay is over, then looks for the best one in
// view and reports it, or null if there is none, to AI_NewEnemyInView.
void BOT_DMclass_FindEnemy( edict_t *self ) {
	const int matchState = gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE];
	if( !AI_IsAlive( self ) || matchState == MATCH_STATE_COUNTDOWN ||
		( gs.gameState.stats[GAMESTATE_STAT_FLAGS] & MATCHFLAG_NO_SHOOTING ) ) {
		// The latched enemy is dropped too; otherwise it would become the enemy as soon as
		// shooting is allowed.
		self->enemy = nullptr;
		self->ai.latched_enemy = nullptr;
		self->ai.enemyReactionDelay = 0;
		return;
	}
	// The current enemy stays while the delay runs. With 50 ms frames a delay of 100 ms skips two
	// thinks and the third goes on.
	if( self->ai.enemyReactionDelay > 0 ) {
		self->ai.enemyReactionDelay -= (int)game.frametime;
		return;
	}
	self->enemy = self->ai.latched_enemy;
	edict_t *best = nullptr;
	float bestValue = 9999999;
	for( int i = 0; i < nav.num_goalEnts; i++ ) {
		edict_t *e = nav.goalEnts[i].ent;
		if( !e || e == self || !e->r.client || !e->r.inuse || !AI_IsAlive( e ) || e->ai.notarget )
			continue;
		// goalWeights runs parallel to nav.goalEnts, so the same index serves both. Refusing
		// weights of zero or less also keeps the division by w below defined.
		const float w = self->ai.goalWeights[i];
		if( w <= 0 || ( AI_TeamBased() && e->s.team == self->s.team ) )
			continue;
		const float d = Distance( self->s.origin, e->s.origin );
		// Weight buys range: at 0.05 an enemy counts up to 500 units, at 0.2 up to 0.2 * 15000 =
		// 3000.
		if( !( d <= 500 || w > 0.1f ) || !( d <= 700 || d <= w * 15000 ) )
			continue;
		// The visibility set is the cheaper test and spares a sight check for enemies in other
		// parts of the map.
		if( !trap_inPVS( self->s.origin, e->s.origin ) || !G_Visible( self, e ) )
			continue;
		// An enemy outside the bot's view is noticed only closer than 350 units.
		if( !( d < 350 || G_InFront( self, e ) ) )
			continue;
		// Distance is divided by weight, so the smallest value wins: 600 units at weight 1 beats
		// 300 units at weight 0.3, which counts as 1000.
		if( d / w < bestValue ) {
			bestValue = d / w;
			best = e;
		}
	}
	AI_NewEnemyInView( self, best );
}

// Gives the index into RangeWeight. A limit belongs to the farther class: exactly 150 is class 1.
static int AI_DistanceClass( float d ) {
	return d < 150 ? 0 : d < 500 ? 1 : d < 900 ? 2 : 3;
}

// Only requests the switch by setting the pending weapon. Returns false, with the timer untouched,
// if that weapon is already pending or has no ammo.
bool BOT_DMClass_ChangeWeapon( edict_t *ent, int weapon ) {
	game_client_t *client = ent->r.client;
	if( !client || weapon == client->ps.stats[STAT_PENDING_WEAPON] || !GS_CheckAmmoInWeapon( &client->ps, weapon ) )
		return false;
	client->ps.stats[STAT_PENDING_WEAPON] = (int16_t)weapon;
	// Holds the choice for a while so the bot does not flip between weapons: 2 seconds at skill 1,
	// 5.6 seconds at skill 0.1.
	ent->ai.changeweapon_timeout = level.time + 2000 + (int64_t)( ( 1 - ent->ai.skill ) * 4000 );
	return true;
}

// Returns how well the pending weapon suits the enemy's distance, which the caller uses to decide
// about firing, and may request a better weapon on the way.
float BOT_DMclass_ChooseWeapon( edict_t *self ) {
	game_client_t *client = self->r.client;
	if( !client )
		return 0;
	int pending = client->ps.stats[STAT_PENDING_WEAPON];
	// The value indexes AIWeapons below, so anything out of range becomes no weapon.
	if( pending < 0 || pending >= WEAP_TOTAL )
		pending = WEAP_NONE;
	const int cls = self->enemy ? AI_DistanceClass( Distance( self->s.origin, self->enemy->s.origin ) ) : 2;
	// With no enemy about, a bot with nothing better than the gunblade need not wait for the timer
	// before it looks for another weapon.
	if( !self->enemy && ( pending == WEAP_NONE || pending == WEAP_GUNBLADE ) )
		self->ai.changeweapon_timeout = level.time;
	if( self->ai.changeweapon_timeout > level.time )
		return AIWeapons[pending].RangeWeight[cls];

	int best = -1;
	float bestScore = 0;
	const float noise = 1 - self->ai.skill;
	for( int weapon = WEAP_GUNBLADE; weapon < WEAP_TOTAL; weapon++ ) {
		const itemdef_t *item = GS_FindItemByTag( weapon );
		if( !item || client->ps.inventory[weapon] <= 0 || !GS_CheckAmmoInWeapon( &client->ps, weapon ) )
			continue;
		// A range weight of 0.5 and an affinity of 1.6 give 0.8; having the weapon's strong ammo
		// raises that to 1.0. The noise shrinks as skill grows, so weaker bots choose less
		// consistently.
		float score = AIWeapons[weapon].RangeWeight[cls] * self->ai.pers.weaponAffinity[weapon];
		if( item->ammoTag && client->ps.inventory[item->ammoTag] > 0 )
			score *= 1.25f;
		score += AI_CRandom( noise );
		// Starting from 0, a score that noise pushed to zero or below never wins; if none wins,
		// the weapon stays.
		if( score > bestScore ) {
			bestScore = score;
			best = weapon;
		}
	}
	if( best != -1 )
		BOT_DMClass_ChangeWeapon( self, best );
	// Uses the weapon that was pending on entry; a switch requested just above counts from the
	// next call.
	return AIWeapons[pending].RangeWeight[cls];
}

// Decides whether a shot is worth taking: first by chance, where a firerate of 0.4 lets about 40%
// of calls through, then by what lies between the eyes and the point.
bool BOT_DMclass_CheckShot( edict_t *ent, const vec3_t point ) {
	if( AI_Random( 1 ) > ent->ai.pers.firerate )
		return false;
	vec3_t start;
	VectorCopy( ent->s.origin, start );
	start[2] += ent->viewHeight;
	trace_t tr;
	G_Trace( &tr, start, vec3_origin, vec3_origin, point, ent, MASK_MONSTERSOLID );
	// An obstacle in the last fifth of the way is accepted. One nearer must be damageable, not a
	// pusher and not a team mate.
	if( tr.fraction < 0.8f ) {
		if( tr.ent <= 0 || tr.ent >= game.numentities )
			return false;
		const edict_t *hit = &game.edicts[tr.ent];
		if( !hit->takeDamage || hit->moveType == MOVETYPE_PUSH )
			return false;
		if( AI_TeamBased() && hit->r.client && hit->s.team == ent->s.team )
			return false;
	}
	return true;
}

// Unlike the test in BOT_DMclass_CheckShot, the trace has to run its full length unless it ends on
// something damageable.
static bool AI_ClearOrDamageable( const trace_t &tr ) {
	if( tr.fraction == 1.0f )
		return true;
	return tr.ent > 0 && tr.ent < game.numentities && game.edicts[tr.ent].takeDamage;
}

// Moves target to where the enemy will be when the projectile arrives: at 500 units and speed 1000
// that is half a second, so an enemy running at 320 is led by 160 units. The target is left as it
// was when no usable point is found.
void BOT_DMclass_PredictProjectileShot( edict_t *self, const vec3_t fire_origin, float projectile_speed,
	vec3_t target, const vec3_t target_velocity ) {
	// A weapon without projectile speed needs no lead, and the division below must not see zero.
	if( projectile_speed <= 0 )
		return;
	const float t = Distance( fire_origin, target ) / projectile_speed;
	vec3_t p;
	VectorMA( target, t, target_velocity, p );
	auto inSolid = []( const vec3_t q ) {
		const int c = G_PointContents( q );
		return ( c & CONTENTS_SOLID ) && !( c & CONTENTS_PLAYERCLIP );
	};
	if( inSolid( p ) ) {
		// The full lead ended inside a wall, so half of it is tried before giving up.
		VectorMA( target, t * 0.5f, target_velocity, p );
		if( inSolid( p ) )
			return;
	}
	trace_t tr;
	G_Trace( &tr, fire_origin, vec3_origin, vec3_origin, p, self, MASK_SHOT );
	if( AI_ClearOrDamageable( tr ) )
		VectorCopy( p, target );
}

// Turns the bot towards the enemy and may press attack. True means that it aimed, not that it
// fired; the caller starts its combat movement on that.
bool BOT_DMclass_FireWeapon( edict_t *self, usercmd_t *ucmd ) {
	edict_t *enemy = self->enemy;
	game_client_t *client = self->r.client;
	if( !enemy || !client )
		return false;
	const firedef_t *firedef = GS_FiredefForPlayerState( &client->ps, client->ps.stats[STAT_WEAPON] );
	if( !firedef )
		return false;
	int weapon = client->ps.stats[STAT_WEAPON];
	if( weapon < 0 || weapon >= WEAP_TOTAL )
		weapon = 0;
	vec3_t target, from;
	// Aims at the middle of the bounding box, since the origin need not be its centre.
	for( int i = 0; i < 3; i++ )
		target[i] = enemy->s.origin[i] + 0.5f * ( enemy->r.mins[i] + enemy->r.maxs[i] );
	VectorCopy( self->s.origin, from );
	from[2] += self->viewHeight;
	// These weapons skip the check, whose random refusals would break up a steady stream of fire.
	const bool continuous = weapon == WEAP_LASERGUN || weapon == WEAP_PLASMAGUN;
	if( !continuous && !BOT_DMclass_CheckShot( self, target ) )
		return false;

	float s;
	// Below this skill the bot aims at where the enemy is, without any lead.
	const bool predict = self->ai.skill >= 0.33f;
	switch( AIWeapons[weapon].aimType ) {
	case AIM_LEAD_SPLASH:
		if( predict )
			BOT_DMclass_PredictProjectileShot( self, from, (float)firedef->speed, target, enemy->velocity );
		s = 390;
		// Seen from below, the enemy's feet are likely hidden by the floor, so the aim stays on
		// the body.
		if( from[2] <= target[2] + 0.8f * enemy->r.mins[2] ) {
			if( !AI_IsStep( enemy ) )
				s *= 2.5f;
		} else {
			vec3_t feet;
			VectorCopy( enemy->s.origin, feet );
			// Four units above the bottom of the box, to keep the point out of the floor. It is
			// used only if the trace reaches it.
			feet[2] += enemy->r.mins[2] + 4;
			trace_t tr;
			G_Trace( &tr, from, vec3_origin, vec3_origin, feet, self, MASK_SHOT );
			if( AI_ClearOrDamageable( tr ) )
				VectorCopy( feet, target );
		}
		break;
	case AIM_LEAD:
		s = weapon == WEAP_PLASMAGUN ? 150 : 300;
		if( predict )
			BOT_DMclass_PredictProjectileShot( self, from, (float)firedef->speed, target, enemy->velocity );
		break;
	case AIM_LEAD_ARC:
		s = 300;
		if( predict )
			BOT_DMclass_PredictProjectileShot( self, from, (float)firedef->speed, target, enemy->velocity );
		break;
	default:
		s = weapon == WEAP_LASERGUN ? 225 : 150;
		break;
	}
	// Turns the weapon's base spread into this bot's: 300 at skill 0.5 gives 175, and at full
	// skill 25 units remain.
	s = ( 1 - self->ai.skill ) * s + 25;
	// Taken before the spread is added, so it holds the direction to the intended point.
	VectorSubtract( target, from, self->ai.move_vector );

	const int state = client->ps.weaponState;
	if( state == WEAPON_STATE_READY || state == WEAPON_STATE_REFIRE || state == WEAPON_STATE_REFIRESTRONG ) {
		// Attack is pressed when the draw is below 1.25 - skill: about 75% of the time at skill
		// 0.5, 25% at skill 1. Continuous weapons fire whenever they are ready.
		const float fire = continuous ? 1 : ( 1 - self->ai.skill ) - ( AI_Random( 1 ) - 0.25f );
		if( fire > 0 ) {
			ucmd->buttons |= BUTTON_ATTACK;
			if( continuous ) {
				// The aim circles the target with radius s, one turn in about 628 ms, while the
				// other weapons get a random offset of up to half of s to either side.
				target[0] += s * sinf( level.time / 100.0f );
				target[1] += s * cosf( level.time / 100.0f );
			} else {
				target[0] += ( AI_Random( 1 ) - 0.5f ) * s;
				target[1] += ( AI_Random( 1 ) - 0.5f ) * s;
			}
		}
	}
	vec3_t dir, angles;
	VectorSubtract( target, from, dir );
	VecToAngles( dir, angles );
	// The caller builds the command's angles from s.angles, so the aim has to be stored there.
	VectorCopy( angles, self->s.angles );
	VectorCopy( angles, client->ps.viewangles );
	if( nav.debugMode && bot_showcombat && bot_showcombat->integer )
		G_PrintChasersf( self, "%s: attacking %s\n", self->ai.name,
			enemy->r.client ? enemy->r.client->connState.name : ( enemy->classname ? enemy->classname : "" ) );
	return true;
}

// Finds the projectile nearby that will hit something soonest. The result is true even when its
// impact is 200 units away or more; the direction is then left at zero.
bool BOT_DMclass_FindRocket( edict_t *self, vec3_t away_from_rocket ) {
	VectorClear( away_from_rocket );
	float bestFraction = 1;
	bool threat = false;
	vec3_t impact = {};
	edict_t *e = nullptr;
	while( ( e = findradius( e, nullptr, self->s.origin, 1000 ) ) != nullptr ) {
		if( !( e->r.svflags & SVF_PROJECTILE ) || e->s.type == ET_PLASMA || e->r.owner == self )
			continue;
		vec3_t end;
		// Two seconds of flight in a straight line, traced with the projectile's own box.
		VectorMA( e->s.origin, 2, e->velocity, end );
		trace_t tr;
		G_Trace( &tr, e->s.origin, e->r.mins, e->r.maxs, end, e, MASK_SOLID );
		// Starting at 1 with a strict test, a projectile that hits nothing within those two
		// seconds is no threat.
		if( tr.fraction < bestFraction ) {
			bestFraction = tr.fraction;
			VectorCopy( tr.endpos, impact );
			threat = true;
		}
	}
	if( !threat )
		return false;
	if( Distance( impact, self->s.origin ) < 200 ) {
		vec3_t offset, forward, right;
		VectorSubtract( impact, self->s.origin, offset );
		const vec3_t angles = { 0, self->s.angles[YAW], 0 };
		AngleVectors( angles, forward, right, nullptr );
		// Expressed along the bot's own forward and right axes, as movement commands are. An
		// impact 100 ahead and 20 to the right becomes 0.98 and 0.2; the small part is dropped,
		// leaving a plain step back.
		vec3_t local = { DotProduct( offset, forward ), DotProduct( offset, right ), 0 };
		VectorNormalize( local );
		for( int i = 0; i < 2; i++ ) {
			if( fabsf( local[i] ) < 0.3f )
				local[i] = 0;
			away_from_rocket[i] = -local[i];
		}
		away_from_rocket[2] = 0;
		if( nav.debugMode && bot_showcombat && bot_showcombat->value > 2 )
			G_PrintChasersf( self, "%s: ^1projectile dodge: ^2%f, %f d=%f^7\n", self->ai.name, away_from_rocket[0],
				away_from_rocket[1], Distance( impact, self->s.origin ) );
	}
	return true;
}

// Says at most one thing about team damage per call, and otherwise speaks when vsay_timeout
// allows.
void BOT_DMclass_VSAYmessages( edict_t *self ) {
	if( gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE] != MATCH_STATE_PLAYTIME || !self->r.client )
		return;
	game_client_t *client = self->r.client;
	// once for each 25 points of damage to team mates: every frame would flood the team's chat;
	// the count starts again when the player's stats are cleared (a new level, a team change)
	const int teamDamage = client->levelState.stats.totalTeamDamageGiven;
	if( teamDamage < self->ai.vsayTeamDamage )
		self->ai.vsayTeamDamage = 0;
	if( teamDamage - self->ai.vsayTeamDamage > 25 ) {
		self->ai.vsayTeamDamage = teamDamage;
		if( AI_Random( 1 ) < 0.5f )
			G_BOTvsay_f( self, AI_Random( 1 ) < 0.5f ? "sorry" : "oops", true );
		return;
	}
	if( self->ai.vsay_timeout > level.time )
		return;
	const int64_t duration = gs.gameState.longstats[GAMESTATE_LONG_MATCHDURATION];
	const int64_t matchEnd = gs.gameState.longstats[GAMESTATE_LONG_MATCHSTART] + duration;
	// A duration of zero means there is no match end to wait for.
	if( duration && matchEnd - (int64_t)game.serverTime < 4000 ) {
		// Set past the end of the match even if the bot stays silent, so the chance is drawn once
		// and not at each frame.
		self->ai.vsay_timeout = matchEnd + 1000;
		if( AI_Random( 1 ) < 0.5f )
			G_BOTvsay_f( self, "goodgame", false );
		return;
	}
	self->ai.vsay_timeout = level.time + (int64_t)( ( 8 + AI_Random( 12 ) ) * 1000 );
	// The more bots, the less each one talks: with four the chance is 0.25 + 0.1, with one it is
	// certain. The lower bound of 1 avoids a division by zero.
	if( AI_Random( 1 ) > 1.0f / std::max( game.numBots, 1 ) + 0.1f )
		return;
	// With one player per team there is nobody to ask for help.
	if( AI_TeamBased() && gs.gameState.stats[GAMESTATE_STAT_MAXPLAYERSPERTEAM] != 1 ) {
		const int weapon = client->ps.stats[STAT_WEAPON];
		if( self->health < 20 && AI_Random( 1 ) < 0.7f )
			G_BOTvsay_f( self, "needhealth", true );
		else if( ( weapon == WEAP_NONE || weapon == WEAP_GUNBLADE ) && AI_Random( 1 ) < 0.3f )
			G_BOTvsay_f( self, "needweapon", true );
		else if( client->spawnState.armor < 10 && AI_Random( 1 ) < 0.2f )
			G_BOTvsay_f( self, "needarmor", true );
	}
	if( AI_Random( 1 ) < 0.2f ) {
		static const char *const words[] = { "roger", "noproblem", "yeehaa", "yes", "no", "booo", "attack", "ok" };
		const int pick = (int)( AI_Random( 1 ) * 7 );
		G_BOTvsay_f( self, words[pick], false );
	}
}

// The think of a live bot. The command is run even when empty, so the player's physics go on as
// they do for a human.
void BOT_DMclass_RunFrame( edict_t *self ) {
	if( !AI_IsAlive( self ) ) {
		BOT_DMclass_GhostingFrame( self );
		return;
	}
	game_client_t *client = self->r.client;
	usercmd_t ucmd = {};
	const int num = PLAYERNUM( self );
	// The number is checked against the range before it indexes level.ready.
	if( gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE] < MATCH_STATE_COUNTDOWN && num >= 0 && num < MAX_CLIENTS &&
		!level.ready[num] && client && level.time > client->levelState.enterTime + 4000 )
		G_Match_Ready( self );

	// With bot_dummy set the bot neither fights nor moves, but its empty command is still run.
	if( !bot_dummy || !bot_dummy->integer ) {
		BOT_DMclass_FindEnemy( self );
		// Needs the enemy just chosen, as the weapon is rated for that distance.
		const float weight = BOT_DMclass_ChooseWeapon( self );
		const int link = AI_CurrentLinkType( self );
		// On these links the bot neither fires nor starts combat movement, which leaves the
		// steering to BOT_DMclass_Move. LINK_INVALID is tested apart so that its bits are not
		// mistaken for a link type.
		const bool special = ( link & 0x2440 ) && link != LINK_INVALID;
		// The call stands last because it changes the aim and the buttons, which must not happen
		// when an earlier test fails.
		if( self->enemy && weight >= 0.3f && !special && BOT_DMclass_FireWeapon( self, &ucmd ) )
			self->ai.combatMoveTimeout = level.time + (int64_t)self->ai.pers.combatTime;
		if( special )
			self->ai.combatMoveTimeout = 0;
		if( self->ai.combatMoveTimeout > level.time )
			BOT_DMclass_CombatMovement( self, &ucmd );
		else
			BOT_DMclass_Move( self, &ucmd );
		if( client ) {
			for( int i = 0; i < 3; i++ ) {
				ucmd.angles[i] = (int16_t)( AI_AngleToShort( self->s.angles[i] ) - client->ps.pmove.delta_angles[i] );
				client->ps.pmove.delta_angles[i] = 0;
			}
		}
	}
	BOT_FillCommandTime( &ucmd );
	// The movement code may leave larger amounts; 400 becomes 1. The integer fields are then set
	// from the clamped fractions so that both agree.
	ucmd.forwardfrac = std::clamp( (float)ucmd.forwardmove, -1.0f, 1.0f );
	ucmd.sidefrac = std::clamp( (float)ucmd.sidemove, -1.0f, 1.0f );
	ucmd.upfrac = std::clamp( (float)ucmd.upmove, -1.0f, 1.0f );
	ucmd.forwardmove = (int16_t)ucmd.forwardfrac;
	ucmd.sidemove = (int16_t)ucmd.sidefrac;
	ucmd.upmove = (int16_t)ucmd.upfrac;
	ClientThink( self, &ucmd, 0 );
	self->nextThink = level.time + 1;
	BOT_DMclass_VSAYmessages( self );
}
