// Watching through another player's eyes: target choice by name, number, step or follow mode,
// the copy of the target's player state at each snapshot, and the spectator commands.
#include "game/g_traps.h"

// Lets a client watch another player by copying that player's state over its own at the end of a
// frame. The commands go through G_ChasePlayer, which picks a target and rewrites the chase fields
// in the client's spawnState. G_EndServerFrames_UpdateChaseCam then visits the team members; for
// an active chaser it lets the follow mode override the target, checks that the target is still
// valid and copies the view. The remembered carriers are shared by all chasers, while the target,
// mode and hold time belong to one client.
static constexpr int CHASE_HOLD_MS = 1500;       // realtime an invalid target stays shown
static constexpr int CHASE_ALTERNATE_MS = 8000;  // level time between two carriers

// Follow-mode memory, shared by every chaser.
static int g_rememberedFlagCarrier = -1, g_rememberedPowerupCarrier = -1;
// Level times after which the remembered carrier may change. Zero means no wait, so a second
// carrier can be switched to at once.
static int64_t g_flagCarrierSwitchTime, g_powerupCarrierSwitchTime;

static bool G_MatchFlag( int flag ) {
	return ( gs.gameState.stats[GAMESTATE_STAT_FLAGS] & flag ) != 0;
}

static bool G_OnPlayingTeam( const edict_t *ent ) {
	return ent->s.team >= TEAM_PLAYERS && ent->s.team <= TEAM_BETA;
}

// Decides whether ent may watch target, who must be a spawned client on a playing team and not ent
// itself. With teamonly the target must also share ent's team, and one with neither a model nor a
// solid body is refused unless ent is a coach. Null arguments are allowed and give false, so
// lookups can be passed in directly.
bool G_Chase_IsValidTarget( edict_t *ent, edict_t *target, bool teamonly ) {
	if( !ent || !target || target == ent )
		return false;
	const int num = ENTNUM( target );
	if( num < 1 || num > gs.maxclients || !target->r.inuse || !target->r.client )
		return false;
	if( trap_GetClientState( num - 1 ) != CS_SPAWNED || !G_OnPlayingTeam( target ) )
		return false;
	if( teamonly ) {
		if( target->s.team != ent->s.team )
			return false;
		const bool coach = ent->r.client && ent->r.client->connState.coach;
		if( !coach && !target->s.modelindex && !target->r.solid )
			return false;
	}
	return true;
}

// Yields nullptr for numbers outside 1 to maxclients, which makes a chaseTarget of 0 mean that
// there is no target.
static edict_t *G_ChaseTargetEntity( int num ) {
	return num >= 1 && num <= gs.maxclients ? &game.edicts[num] : nullptr;
}

void G_Chase_SetChaseActive( edict_t *ent, bool active ) {
	ent->r.client->spawnState.chaseActive = active;
	G_UpdatePlayerMatchMsg( ent );
}

// The next flag carrier after the remembered one, in team slot order, wrapping around.
static int G_NextFlagCarrier( const int *carriers, int slots, int remembered ) {
	// With carriers { -1, 4, 7 } and 4 remembered, the search returns 7; with 7 remembered it
	// wraps past the empty slot to 4. A remembered -1 matches the first empty slot, and the search
	// goes on from there.
	for( int i = 0; i < slots; i++ ) {
		if( carriers[i] != remembered )
			continue;
		for( int step = 1; step <= slots; step++ ) {
			const int next = carriers[( i + step ) % slots];
			if( next != -1 )
				return next;
		}
	}
	return -2;   // the remembered value is no slot's
}

static void G_ChooseFlagCarrier( const int *carriers, int slots ) {
	int count = 0, first = -1;
	for( int i = 0; i < slots; i++ ) {
		if( carriers[i] != -1 ) {
			count++;
			if( first == -1 )
				first = carriers[i];
		}
	}
	// With fewer than two carriers there is nothing to alternate. The single carrier, or -1 for
	// none, is taken at once and the timer is cleared.
	if( count < 2 ) {
		g_rememberedFlagCarrier = first;
		g_flagCarrierSwitchTime = 0;
		return;
	}
	int candidate = first;
	if( g_rememberedFlagCarrier != -1 )
		candidate = g_rememberedFlagCarrier;
	if( g_rememberedFlagCarrier == -1 || g_flagCarrierSwitchTime < level.time ) {
		const int next = G_NextFlagCarrier( carriers, slots, g_rememberedFlagCarrier );
		if( next != -2 )
			candidate = next;
	}
	// The deadline moves only when the carrier changes. A switch at level time 20000 holds through
	// 28000, so other chasers handled in the same frame find the timer running and do not advance
	// it again.
	if( candidate != g_rememberedFlagCarrier ) {
		g_rememberedFlagCarrier = candidate;
		g_flagCarrierSwitchTime = level.time + CHASE_ALTERNATE_MS;
	}
}

// Alternates between two different holders of quad and shell. In the other cases it prefers quad,
// then shell, and falls back to regen when neither is carried.
static void G_ChoosePowerupCarrier( int quad, int shell, int regen ) {
	if( quad == -1 || shell == -1 || quad == shell ) {
		g_rememberedPowerupCarrier = quad != -1 ? quad : ( shell != -1 ? shell : regen );
		g_powerupCarrierSwitchTime = 0;
		return;
	}
	int choice = g_rememberedPowerupCarrier;
	if( g_rememberedPowerupCarrier == -1 || g_powerupCarrierSwitchTime < level.time ) {
		// With quad on player 3 and shell on player 5, a remembered 3 turns into 5 and the other
		// way round. A remembered player who holds neither leads to a random pick.
		if( g_rememberedPowerupCarrier == quad )
			choice = shell;
		else if( g_rememberedPowerupCarrier == shell )
			choice = quad;
		else
			choice = ( rand() & 1 ) ? quad : shell;
	}
	if( choice != g_rememberedPowerupCarrier ) {
		g_rememberedPowerupCarrier = choice;
		g_powerupCarrierSwitchTime = level.time + CHASE_ALTERNATE_MS;
	}
}

// Finds the killer of the player being watched, or -1 to stay with the current target. The death
// has to be more than 400 ms old: for a death at 10000 the switch can come from 10401 on. Kills
// that count as team damage are not followed.
static int G_FindFragger( edict_t *ent ) {
	edict_t *target = G_ChaseTargetEntity( ent->r.client->spawnState.chaseTarget );
	if( !target || !target->r.client || !G_IsDeadPlayer( target ) || target->deathTimeStamp + 400 >= level.time )
		return -1;
	const edict_t *killer = target->r.client->connState.lastKiller;
	if( !killer || !killer->r.inuse || !killer->r.client || GS_IsTeamDamage( &target->s, &killer->s ) )
		return -1;
	return ENTNUM( killer );
}

// Returns the entity number that the follow mode wants to show, or -1 when the chaser's own target
// should stand. One pass over the clients gathers carriers and the score leader, and the mode bits
// then decide which of them counts.
int G_Chase_FindFollowPOV( edict_t *ent ) {
	if( !ent->r.client || !ent->r.client->spawnState.chaseActive || !ent->r.client->spawnState.chaseFollowMode )
		return -1;
	const game_client_t *client = ent->r.client;
	const int mode = client->spawnState.chaseFollowMode;
	// Fragger mode excludes the others: it returns before the scan, whatever other bits are set,
	// and leaves the shared carrier memory alone.
	if( mode & CHASECAM_FRAGGER )
		return G_FindFragger( ent );

	int quad = -1, shell = -1, regen = -1, leader = -1, highestTeam = 0;
	int carriers[GS_MAX_TEAMS] = { -1, -1, -1, -1 };
	int bestScore = -999999999;
	for( int num = 1; num <= gs.maxclients; num++ ) {
		const edict_t *e = &game.edicts[num];
		if( !e->r.inuse || trap_GetClientState( num - 1 ) < CS_SPAWNED ) {
			// A player who has left or is not yet spawned must be dropped from the shared memory,
			// or the choice below could keep returning that number.
			if( g_rememberedFlagCarrier == num )
				g_rememberedFlagCarrier = -1;
			if( g_rememberedPowerupCarrier == num )
				g_rememberedPowerupCarrier = -1;
			continue;
		}
		if( !G_OnPlayingTeam( e ) || ( client->spawnState.chaseTeamonly && e->s.team != ent->s.team ) )
			continue;
		if( e->s.effects & EF_QUAD )
			quad = num;
		if( e->s.effects & EF_SHELL )
			shell = num;
		if( e->s.effects & EF_REGEN )
			regen = num;
		if( e->s.effects & EF_CARRIER ) {
			// Team numbers start at 1 here, so team t uses slot t - 1, and highestTeam is also the
			// number of slots to search.
			carriers[e->s.team - 1] = num;
			highestTeam = std::max( highestTeam, e->s.team );
		}
		// The strict comparison gives ties to the lower entity number: scores of 10, 15 and 15
		// make the second player leader.
		if( e->r.client && e->r.client->ps.stats[STAT_SCORE] > bestScore ) {
			bestScore = e->r.client->ps.stats[STAT_SCORE];
			leader = num;
		}
	}
	G_ChooseFlagCarrier( carriers, highestTeam );
	G_ChoosePowerupCarrier( quad, shell, regen );

	// The order of these tests is the priority when a mode combines bits: flag carrier, then
	// powerup carrier, then score leader.
	if( g_rememberedFlagCarrier != -1 && ( mode & CHASECAM_OBJECTIVES ) )
		return g_rememberedFlagCarrier;
	if( g_rememberedPowerupCarrier != -1 && ( mode & CHASECAM_POWERUPS ) )
		return g_rememberedPowerupCarrier;
	if( leader != -1 && ( mode & CHASECAM_SCORE ) )
		return leader;
	return -1;
}

// Overwrites the chaser's whole player state with the target's, then restores what belongs to the
// chaser. Anything personal kept in ps has to be set again after the assignment, or the chaser
// sees the target's value.
static void G_ChaseCopyTargetView( edict_t *ent, edict_t *target ) {
	game_client_t *client = ent->r.client;
	G_ClearPlayerStateEvents( client );
	client->ps = target->r.client->ps;

	int16_t *stats = client->ps.stats;
	stats[STAT_REALTEAM] = (int16_t)ent->s.team;
	// The scoreboard, challenger, ready and team-chase bits describe the target at this point.
	// They are stripped and then rebuilt from the chaser's own state; the remaining layout bits
	// stay as the target has them.
	int layout = stats[STAT_LAYOUTFLAGS] &
		~( STAT_LAYOUT_SCOREBOARD | STAT_LAYOUT_CHALLENGER | STAT_LAYOUT_READY | STAT_LAYOUT_TEAMCHASE );
	if( client->spawnState.chaseTeamonly ) {
		layout |= STAT_LAYOUT_TEAMCHASE;
		if( !client->connState.coach )
			layout |= STAT_LAYOUT_TEAMCHASE_PLAYER;
	}
	const int matchState = gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE];
	if( client->levelState.showscores || matchState > MATCH_STATE_PLAYTIME )
		layout |= STAT_LAYOUT_SCOREBOARD;
	if( G_MatchFlag( MATCHFLAG_CHALLENGERS_QUEUE ) && client->connState.queueTimeStamp )
		layout |= STAT_LAYOUT_CHALLENGER;
	const int playerNum = PLAYERNUM( ent );
	if( matchState < MATCH_STATE_COUNTDOWN && playerNum < MAX_CLIENTS && level.ready[playerNum] )
		layout |= STAT_LAYOUT_READY;
	stats[STAT_LAYOUTFLAGS] = (int16_t)layout;

	client->ps.fov = (float)target->r.client->connState.zoomFov;
	client->ps.pmove.pm_type = PM_CHASECAM;
	// The view comes from another player's movement, so the chaser's client must not predict it
	// from its own input.
	client->ps.pmove.pm_flags |= PMF_NO_PREDICTION;
	VectorCopy( target->s.origin, ent->s.origin );
	VectorCopy( target->s.angles, ent->s.angles );
	// Linking comes last so that it uses the origin just copied.
	GClip_LinkEntity( ent );
}

// Refreshes one chaser for this frame. A follow result of -1 leaves chaseTarget as it was, so the
// player's own choice stays in force.
void G_EndFrame_UpdateChaseCam( edict_t *ent ) {
	game_client_t *client = ent->r.client;
	if( !client->spawnState.chaseActive )
		return;
	const int follow = G_Chase_FindFollowPOV( ent );
	if( follow != -1 )
		client->spawnState.chaseTarget = follow;

	edict_t *target = G_ChaseTargetEntity( client->spawnState.chaseTarget );
	if( !G_Chase_IsValidTarget( ent, target, client->spawnState.chaseTeamonly ) ) {
		// During the hold nothing is copied, so the last view stays. If the target was last valid
		// at realtime 60000, a replacement is sought from 61500 on.
		if( game.realtime < client->spawnState.chaseSwitchTime )
			return;
		client->spawnState.chaseSwitchTime = game.realtime + CHASE_HOLD_MS;
		G_ChasePlayer( ent, nullptr, client->spawnState.chaseTeamonly, client->spawnState.chaseFollowMode );
		target = G_ChaseTargetEntity( client->spawnState.chaseTarget );
		if( !G_Chase_IsValidTarget( ent, target, client->spawnState.chaseTeamonly ) )
			return;
	}
	// Renewed in every frame with a valid target, so the hold is measured from the last good
	// frame.
	client->spawnState.chaseSwitchTime = game.realtime + CHASE_HOLD_MS;
	if( target != ent )
		G_ChaseCopyTargetView( ent, target );
}

void G_EndServerFrames_UpdateChaseCam( void ) {
	auto update = [&]( int team ) {
		for( const int *m = G_Teams_MemberList( team ); *m != -1; m++ ) {
			edict_t *e = &game.edicts[*m];
			if( !e->r.client )
				continue;
			// The member lists hold entity numbers and end with -1, hence the subtraction for the
			// client number. A member who is not spawned loses the chase flag instead of getting a
			// view.
			if( trap_GetClientState( *m - 1 ) < CS_SPAWNED ) {
				G_Chase_SetChaseActive( e, false );
				continue;
			}
			G_EndFrame_UpdateChaseCam( e );
		}
	};
	update( TEAM_PLAYERS );
	update( TEAM_ALPHA );
	update( TEAM_BETA );
	update( TEAM_SPECTATOR );
}

static edict_t *G_ChaseFindByName( edict_t *ent, const char *name, bool teamonly ) {
	char wanted[MAX_NAME_BYTES];
	// The stripped name is kept in a local buffer because the loop calls the same function again
	// for the players' names. Colours and letter case do not affect the match.
	Q_strncpyz( wanted, COM_RemoveColorTokensExt( name, false ), sizeof( wanted ) );
	for( int num = 1; num <= gs.maxclients; num++ ) {
		edict_t *e = &game.edicts[num];
		if( G_Chase_IsValidTarget( ent, e, teamonly ) &&
			!strcasecmp( COM_RemoveColorTokensExt( e->r.client->connState.name, false ), wanted ) )
			return e;
	}
	const int playerNum = atoi( name );
	if( playerNum >= 0 && playerNum < gs.maxclients &&
		G_Chase_IsValidTarget( ent, PLAYERENT( playerNum ), teamonly ) )
		return PLAYERENT( playerNum );
	return nullptr;
}

// Starts a chase, or ends it when nobody can be watched. The target is the named player if valid,
// else the previous one, else the first valid client. Follow modes combined with teamonly are
// reserved for coaches; for others the mode is dropped and the chase goes on without it.
void G_ChasePlayer( edict_t *ent, const char *name, bool teamonly, int followmode ) {
	game_client_t *client = ent->r.client;
	if( followmode && teamonly && !client->connState.coach ) {
		G_PrintMsg( ent, "Chasecam follow mode unavailable\n" );
		followmode = 0;
	}
	if( client->spawnState.chaseFollowMode && !followmode )
		G_PrintMsg( ent, "Disabling chasecam follow mode\n" );

	// Has to be read before the reset below, which clears chaseTarget; the fallback to the
	// previous player depends on it.
	const int oldTarget = client->spawnState.chaseTarget;
	client->spawnState.chaseActive = 0;
	client->spawnState.chaseTarget = 0;
	client->spawnState.chaseReserved[0] = client->spawnState.chaseReserved[1] = 0;
	client->spawnState.chaseTeamonly = 0;
	client->spawnState.chaseSwitchTime = 0;
	client->spawnState.chaseFollowMode = 0;

	edict_t *target = nullptr;
	if( name && name[0] ) {
		target = G_ChaseFindByName( ent, name, teamonly );
		if( !target )
			G_PrintMsg( ent, "Requested chasecam target is not available\n" );
	}
	if( !target ) {
		edict_t *old = G_ChaseTargetEntity( oldTarget );
		if( G_Chase_IsValidTarget( ent, old, teamonly ) )
			target = old;
	}
	for( int num = 1; !target && num <= gs.maxclients; num++ ) {
		if( G_Chase_IsValidTarget( ent, &game.edicts[num], teamonly ) )
			target = &game.edicts[num];
	}

	G_GhostClient( ent );
	// The chase fields are already cleared here, so the follow mode is lost too. Without teamonly
	// the client is left in free flight.
	if( !target ) {
		if( !teamonly )
			ent->moveType = MOVETYPE_NOCLIP;
		client->levelState.showscores = 0;
		G_Chase_SetChaseActive( ent, false );
		G_CenterPrintMsg( ent, "No one to chase" );
		return;
	}
	client->spawnState.chaseTarget = ENTNUM( target );
	client->spawnState.chaseTeamonly = teamonly;
	client->spawnState.chaseFollowMode = followmode;
	G_Chase_SetChaseActive( ent, true );
}

// Moves to the next valid target in the direction of step. A step of 0 keeps the current target if
// it is still valid and otherwise searches forward. When nobody else qualifies, the chase is left
// unchanged.
void G_ChaseStep( edict_t *ent, int step ) {
	game_client_t *client = ent->r.client;
	if( !client->spawnState.chaseActive )
		return;
	const bool teamonly = client->spawnState.chaseTeamonly;
	const int start = client->spawnState.chaseTarget;
	edict_t *found = nullptr;
	if( !step ) {
		edict_t *current = G_ChaseTargetEntity( start );
		if( G_Chase_IsValidTarget( ent, current, teamonly ) )
			found = current;
		else
			step = 1;
	}
	if( !found ) {
		int num = start;
		for( int i = 0; i < gs.maxclients; i++ ) {
			num += step;
			// Wraps at both ends: with 8 clients, stepping forward from 8 gives 1 and stepping
			// back from 1 gives 8.
			if( num < 1 )
				num = gs.maxclients;
			else if( num > gs.maxclients )
				num = 1;
			if( num == start )
				break;
			if( G_Chase_IsValidTarget( ent, &game.edicts[num], teamonly ) ) {
				found = &game.edicts[num];
				break;
			}
		}
	}
	if( found )
		G_ChasePlayer( ent, va( "%i", PLAYERNUM( found ) ), teamonly, client->spawnState.chaseFollowMode );
}

void Cmd_ChaseNext_f( edict_t *ent ) {
	G_ChaseStep( ent, 1 );
}

void Cmd_ChasePrev_f( edict_t *ent ) {
	G_ChaseStep( ent, -1 );
}

// The join comes first because the message reads ent->s.team and should name the team after the
// move.
static void G_JoinSpectatorsAnnounced( edict_t *ent ) {
	G_Teams_JoinTeam( ent, TEAM_SPECTATOR );
	G_PrintMsg( nullptr, "%s%s joined the %s%s team.\n", ent->r.client->connState.name, S_COLOR_WHITE,
		GS_TeamName( ent->s.team ), S_COLOR_WHITE );
}

struct chase_keyword_t {
	const char *keyword;
	const char *message;
	int mode;
};
// Cmd_ChaseCam_f scans this table, so a new mode needs just a row here; the help text is written
// out separately and must be extended by hand.
static const chase_keyword_t chase_keywords[] = {
	{ "auto", "Chasecam mode is 'auto'. It will follow the score leader when no powerup nor flag is carried.\n",
		CHASECAM_AUTO },
	{ "carriers",
		"Chasecam mode is 'carriers'. It will switch to flag or powerup carriers when any of these items is picked up.\n",
		CHASECAM_CARRIERS },
	{ "powerups", "Chasecam mode is 'powerups'. It will switch to powerup carriers when any of these items is picked up.\n",
		CHASECAM_POWERUPS },
	{ "objectives",
		"Chasecam mode is 'objectives'. It will switch to objectives carriers when any of these items is picked up.\n",
		CHASECAM_OBJECTIVES },
	{ "score", "Chasecam mode is 'score'. It will always follow the highest fragger.\n", CHASECAM_SCORE },
	{ "fragger", "Chasecam mode is 'fragger'. The last fragging player will be followed.\n", CHASECAM_FRAGGER },
};

void Cmd_ChaseCam_f( edict_t *ent ) {
	game_client_t *client = ent->r.client;
	if( ent->s.team != TEAM_SPECTATOR && !client->connState.coach )
		G_JoinSpectatorsAnnounced( ent );
	// Only a coach in a team-based match is limited to the own team; everyone else may watch any
	// player.
	const bool teamonly = client->connState.coach && G_MatchFlag( MATCHFLAG_TEAM_BASED );

	if( trap_Cmd_Argc() < 2 ) {
		G_ChasePlayer( ent, nullptr, teamonly, 0 );
	} else {
		const char *arg = trap_Cmd_Argv( 1 );
		const chase_keyword_t *keyword = nullptr;
		for( const auto &k : chase_keywords ) {
			if( !strcasecmp( arg, k.keyword ) )
				keyword = &k;
		}
		if( keyword ) {
			G_PrintMsg( ent, "%s", keyword->message );
			G_ChasePlayer( ent, nullptr, teamonly, keyword->mode );
		} else if( !strcasecmp( arg, "help" ) ) {
			G_PrintMsg( ent, "Chasecam modes:\n" );
			G_PrintMsg( ent, "- 'auto': Chase the score leader unless there's an objective carrier or a powerup carrier.\n" );
			G_PrintMsg( ent, "- 'carriers': User has pov control unless there's an objective carrier or a powerup carrier.\n" );
			G_PrintMsg( ent, "- 'objectives': User has pov control unless there's an objective carrier.\n" );
			G_PrintMsg( ent, "- 'powerups': User has pov control unless there's a flag carrier.\n" );
			G_PrintMsg( ent, "- 'score': Always follow the score leader. User has no pov control.\n" );
			G_PrintMsg( ent, "- 'none': Disable chasecam.\n" );
			// Returns early so that asking for help does not cost a place in the challengers
			// queue.
			return;
		} else {
			G_ChasePlayer( ent, arg, teamonly, 0 );
		}
	}
	G_Teams_LeaveChallengersQueue( ent );
}

void G_SpectatorMode( edict_t *ent ) {
	game_client_t *client = ent->r.client;
	if( ent->s.team != TEAM_SPECTATOR )
		G_JoinSpectatorsAnnounced( ent );
	if( client->spawnState.chaseActive ) {
		client->levelState.showscores = 0;
		G_Chase_SetChaseActive( ent, false );
		// The movement values in ps were copied from the watched player, so they are set anew for
		// free flight.
		client->ps.pmove.stats[PM_STAT_MAXSPEED] = 320;
		client->ps.pmove.stats[PM_STAT_JUMPSPEED] = 280;
		client->ps.pmove.stats[PM_STAT_DASHSPEED] = 475;
	}
	ent->moveType = MOVETYPE_NOCLIP;
}

void Cmd_Spec_f( edict_t *ent ) {
	// A spectator waiting in the challengers queue is let through, since the command also serves
	// to leave the queue.
	if( ent->s.team == TEAM_SPECTATOR && !ent->r.client->connState.queueTimeStamp ) {
		G_PrintMsg( ent, "You are already a spectator.\n" );
		return;
	}
	G_SpectatorMode( ent );
	G_Teams_LeaveChallengersQueue( ent );
}

void Cmd_SwitchChaseCamMode_f( edict_t *ent ) {
	if( ent->s.team != TEAM_SPECTATOR )
		return;
	if( !ent->r.client->spawnState.chaseActive ) {
		// The flag must be set first, because G_ChaseStep returns at once for an inactive chaser.
		// G_SpectatorMode leaves chaseTarget alone, so step 0 can return to the player watched
		// before.
		G_Chase_SetChaseActive( ent, true );
		G_ChaseStep( ent, 0 );
	} else {
		G_SpectatorMode( ent );
	}
}
