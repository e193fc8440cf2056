// Teams: the members lists sorted by score, locks and invitations, moving players between
// teams under the game type's rules, coaches, and the team-mates' positions sent to each team.
#include "game/g_traps.h"

// Keeps one record per team and decides who may sit where and what follows from a move. Join
// requests pass through G_Teams_JoinTeam or G_Teams_JoinAnyTeam, which ask
// G_GameTypes_DenyJoinTeam and, when it agrees, end in G_Teams_SetTeam, where the move is made.
// Member counts and order are a snapshot of the entities' s.team, so G_Teams_UpdateMembersList has
// to run before code that relies on them. Locks and invitations sit in the same records but
// survive that rebuild.
teamlist_t teamlist[GS_MAX_TEAMS];

static bool G_TeamBased( void ) {
	return ( gs.gameState.stats[GAMESTATE_STAT_FLAGS] & MATCHFLAG_TEAM_BASED ) != 0;
}

static int G_MatchState( void ) {
	return gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE];
}

static bool G_ValidClientEnt( const edict_t *ent ) {
	return ent && ent->r.inuse && ent->r.client;
}

static const char *G_ClientName( const edict_t *ent ) {
	return ent->r.client->connState.name;
}

void G_Teams_Init( void ) {
	for( int team = TEAM_SPECTATOR; team < GS_MAX_TEAMS; team++ )
		trap_ConfigString( CS_TEAM_NAMES_BASE + team, GS_DefaultTeamName( team ) );
	g_teams_maxplayers = trap_Cvar_Get( "g_teams_maxplayers", "0", CVAR_ARCHIVE );
	g_teams_allow_uneven = trap_Cvar_Get( "g_teams_allow_uneven", "1", CVAR_ARCHIVE );

	memset( teamlist, 0, sizeof( teamlist ) );
	// An empty list needs -1 in its first place; the zero left by memset would read as entity 0.
	for( teamlist_t &list : teamlist )
		list.playerIndices[0] = -1;

	for( int i = 0; i < gs.maxclients; i++ ) {
		edict_t *ent = PLAYERENT( i );
		if( !ent->r.inuse || !ent->r.client )
			continue;
		game_client_t *client = ent->r.client;
		// Must run before connState.team is overwritten below: it saves the old team, which
		// G_Teams_ReturnPlayers later uses to seat the player again.
		G_Teams_NoteReturnTeam( client );
		memset( &client->spawnState, 0, sizeof( client->spawnState ) );
		memset( &client->teamState, 0, sizeof( client->teamState ) );
		client->connState.team = TEAM_SPECTATOR;
		ent->s.team = TEAM_SPECTATOR;
		G_GhostClient( ent );
		ent->moveType = MOVETYPE_NOCLIP;
		client->teamState.timeStamp = level.time;
	}
}

int G_Teams_TeamScore( int team ) {
	return team >= 0 && team < GS_MAX_TEAMS ? teamlist[team].stats.score : 0;
}

// Rebuilds members, order, average ping and coach flag for each team. Scores are read at this
// moment, so a later change of score moves nobody in the list until the next call.
void G_Teams_UpdateMembersList( void ) {
	// One pass over the slots finds every team's members, in slot order
	int members[GS_MAX_TEAMS][MAX_CLIENTS];
	int numMembers[GS_MAX_TEAMS] = {};
	for( int i = 0; i < gs.maxclients && i < MAX_CLIENTS; i++ ) {
		const edict_t *e = PLAYERENT( i );
		const int team = e->s.team;
		// Clients count from CS_CONNECTED on, so a player who has not spawned yet already takes a
		// place in the team's numbers.
		if( !e->r.client || team < TEAM_SPECTATOR || team >= GS_MAX_TEAMS || trap_GetClientState( i ) < CS_CONNECTED )
			continue;
		members[team][numMembers[team]++] = ENTNUM( e );
	}

	for( int team = TEAM_SPECTATOR; team < GS_MAX_TEAMS; team++ ) {
		teamlist_t &list = teamlist[team];
		const int *collected = members[team];
		const int count = numMembers[team];
		bool placed[MAX_CLIENTS];
		int pingSum = 0;
		list.numplayers = 0;
		list.ping = 0;
		list.has_coach = false;
		for( int i = 0; i < count; i++ ) {
			placed[i] = false;
			if( game.edicts[collected[i]].r.client->connState.coach )
				list.has_coach = true;
		}

		// repeated selection: among equal scores the later slot wins, so it is listed first;
		// any score counts, however low, so that no member is ever left out of the list
		for( ;; ) {
			// bestScore means nothing until best is set. With scores 5, 8 and 5 in slots 0, 1 and
			// 2, the rounds pick slot 1, then 2, then 0.
			int best = -1, bestScore = 0;
			for( int i = 0; i < count; i++ ) {
				if( placed[i] )
					continue;
				const int score = G_ClientScore( game.edicts + collected[i] );
				if( best < 0 || score >= bestScore ) {
					best = i;
					bestScore = score;
				}
			}
			if( best < 0 )
				break;
			placed[best] = true;
			list.playerIndices[list.numplayers++] = collected[best];
			pingSum += game.edicts[collected[best]].r.client->ping;
		}
		list.playerIndices[list.numplayers] = -1;
		// An empty team keeps ping 0 and is never divided by. The mean is cut to a whole number:
		// 30 and 45 give 37.
		if( list.numplayers )
			list.ping = pingSum / list.numplayers;
	}
}

// Never returns null: a team out of range gets a static list holding only -1, so callers can walk
// to the -1 without a check. The pointer leads into live storage, which the next rebuild changes.
const int *G_Teams_MemberList( int team ) {
	static const int none[1] = { -1 };
	return team >= TEAM_SPECTATOR && team < GS_MAX_TEAMS ? teamlist[team].playerIndices : none;
}

//
// Locks and invitations
//
bool G_Teams_TeamIsLocked( int team ) {
	return team > TEAM_SPECTATOR && team < GS_MAX_TEAMS && teamlist[team].locked;
}

// True only when this call closed the lock. Spectators, a team already locked and a level without
// teamlock give false.
bool G_Teams_LockTeam( int team ) {
	if( team <= TEAM_SPECTATOR || team >= GS_MAX_TEAMS || !level.teamlock || teamlist[team].locked )
		return false;
	teamlist[team].locked = true;
	return true;
}

bool G_Teams_UnLockTeam( int team ) {
	if( team <= TEAM_SPECTATOR || team >= GS_MAX_TEAMS || !teamlist[team].locked )
		return false;
	teamlist[team].locked = false;
	return true;
}

static bool G_InviteArgs( int team, const edict_t *ent ) {
	return team > TEAM_SPECTATOR && team < GS_MAX_TEAMS && G_ValidClientEnt( ent );
}

bool G_Teams_PlayerIsInvited( int team, const edict_t *ent ) {
	if( !G_InviteArgs( team, ent ) )
		return false;
	const int num = ENTNUM( ent );
	// Entity numbers fill the array from the front and 0 ends them, which works because client
	// entities are numbered from 1.
	for( int i = 0; i < MAX_CLIENTS && teamlist[team].invited[i]; i++ ) {
		if( teamlist[team].invited[i] == num )
			return true;
	}
	return false;
}

// A repeated invitation is ignored, so a player has at most one entry per team and
// G_Teams_UnInvitePlayer can stop at the first match.
void G_Teams_InvitePlayer( int team, edict_t *ent ) {
	if( !G_InviteArgs( team, ent ) || G_Teams_PlayerIsInvited( team, ent ) )
		return;
	int *invited = teamlist[team].invited;
	for( int i = 0; i < MAX_CLIENTS; i++ ) {
		if( !invited[i] ) {
			invited[i] = ENTNUM( ent );
			return;
		}
	}
}

void G_Teams_UnInvitePlayer( int team, edict_t *ent ) {
	if( !G_InviteArgs( team, ent ) )
		return;
	int *invited = teamlist[team].invited;
	const int num = ENTNUM( ent );
	for( int i = 0; i < MAX_CLIENTS && invited[i]; i++ ) {
		if( invited[i] != num )
			continue;
		// Later entries move down to close the gap, since a zero in the middle would hide those
		// behind it from the search. Taking 7 out of 3, 7, 9 leaves 3, 9, 0.
		for( int j = i; j < MAX_CLIENTS - 1; j++ )
			invited[j] = invited[j + 1];
		invited[MAX_CLIENTS - 1] = 0;
		return;
	}
}

void G_Teams_RemoveInvites( void ) {
	for( int team = TEAM_PLAYERS; team < GS_MAX_TEAMS; team++ )
		memset( teamlist[team].invited, 0, sizeof( teamlist[team].invited ) );
}

void G_Teams_Invite_f( edict_t *ent ) {
	if( !G_ValidClientEnt( ent ) )
		return;
	const char *text = trap_Cmd_Argv( 1 );
	if( !text[0] ) {
		char msg[1024];
		Q_strncpyz( msg, "Usage: invite <player>\n- List of current players:\n", sizeof( msg ) );
		for( int i = 0; i < gs.maxclients; i++ ) {
			const edict_t *e = PLAYERENT( i );
			if( e->r.inuse && e->r.client )
				Q_strncatz( msg, va( "%3i: %s\n", i, G_ClientName( e ) ), sizeof( msg ) );
		}
		G_PrintMsg( ent, "%s", msg );
		return;
	}
	const int team = ent->s.team;
	// Spectators stop here too, because their team never counts as locked; below this point team
	// is a playing team.
	if( !G_Teams_TeamIsLocked( team ) ) {
		G_PrintMsg( ent, "Your team is not locked.\n" );
		return;
	}
	edict_t *toInvite = G_PlayerForText( text );
	if( !toInvite ) {
		G_PrintMsg( ent, "No such player.\n" );
		return;
	}
	if( G_Teams_PlayerIsInvited( team, toInvite ) ) {
		G_PrintMsg( ent, "%s%s is already invited to your team.\n", G_ClientName( toInvite ), S_COLOR_WHITE );
		return;
	}
	G_Teams_InvitePlayer( team, toInvite );
	G_PrintMsg( nullptr, "%s%s invited %s%s to team %s%s.\n", G_ClientName( ent ), S_COLOR_WHITE,
		G_ClientName( toInvite ), S_COLOR_WHITE, GS_TeamName( team ), S_COLOR_WHITE );
}

//
// Joining
//
void G_Teams_SetTeam( edict_t *ent, int team ) {
	// No permission is checked here: that is the caller's part. The asserts state what the caller
	// must guarantee, and vanish in builds that define NDEBUG.
	assert( ent && ent->r.inuse && ent->r.client );
	assert( team >= TEAM_SPECTATOR && team < GS_MAX_TEAMS );
	game_client_t *client = ent->r.client;

	const int oldTeam = client->connState.team;
	// The report has to go out before the stats are cleared below. Setting the same team again, as
	// a coach does when stepping down, sends none.
	if( oldTeam != TEAM_SPECTATOR && team != oldTeam && G_MatchState() == MATCH_STATE_PLAYTIME ) {
		G_Printf( "Sending teamchange to MM, team %d to team %d\n", oldTeam, team );
		G_AddPlayerReport( ent, false );
	}

	memset( &client->levelState.stats, 0, sizeof( client->levelState.stats ) );
	memset( &client->teamState, 0, sizeof( client->teamState ) );
	client->connState.coach = false;

	client->connState.team = team;
	ent->s.team = team;
	client->teamState.timeStamp = level.time;
	// the ready check below and the respawn read the members list: it must hold the new team now
	G_Teams_UpdateMembersList();

	// Joining uses up the invitation, so a player who later leaves a locked team needs a new one
	// to return.
	G_Teams_UnInvitePlayer( team, ent );

	G_ClientRespawn( ent, true );
	G_SpawnQueue_AddClient( ent );

	// A move withdraws the player's ready mark before G_Match_CheckReadys looks at the new
	// line-up.
	const int slot = PLAYERNUM( ent );
	if( slot >= 0 && slot < MAX_CLIENTS )
		level.ready[slot] = false;
	G_Match_CheckReadys();
	G_UpdatePlayerMatchMsg( ent );
}

// Refuses only the larger team. With 3 in alpha and 2 in beta, beta passes and alpha does not; at
// 2 and 2 both pass, though the join then makes it 3 to 2.
bool G_Teams_CanKeepEvenTeam( int team ) {
	const int alpha = teamlist[TEAM_ALPHA].numplayers, beta = teamlist[TEAM_BETA].numplayers;
	if( alpha == beta )
		return true;
	const int largest = alpha > beta ? TEAM_ALPHA : TEAM_BETA;
	return team != largest;
}

// Returns the first reason against the join and moves nobody, so G_Teams_JoinAnyTeam can use it to
// probe each team. The order of the tests picks the reason given: a team both locked and full is
// reported as locked. The members lists must be fresh.
int G_GameTypes_DenyJoinTeam( edict_t *ent, int team ) {
	if( team < 0 || team >= GS_MAX_TEAMS ) {
		G_Printf( "WARNING: 'G_GameTypes_CanJoinTeam' parsing a unrecognized team value\n" );
		return ER_TEAM_INVALID;
	}
	if( team == TEAM_SPECTATOR )
		return ER_TEAM_OK;
	if( G_MatchState() >= MATCH_STATE_POSTMATCH )
		return ER_TEAM_MATCHSTATE;

	// With a queue, everyone is refused until the wait has passed, and after it those without a
	// queue stamp still are. G_Teams_JoinTeam answers this refusal by queueing the player, which
	// supplies the stamp for a later try.
	if( gs.gameState.stats[GAMESTATE_STAT_FLAGS] & MATCHFLAG_CHALLENGERS_QUEUE ) {
		if( game.realtime < level.spawnedTimeStamp + game.snapFrameTime + G_CHALLENGERS_WAIT )
			return ER_TEAM_CHALLENGERS;
		if( !ent->r.client->connState.queueTimeStamp )
			return ER_TEAM_CHALLENGERS;
	}

	if( G_Teams_TeamIsLocked( team ) && !G_Teams_PlayerIsInvited( team, ent ) )
		return ER_TEAM_LOCKED;

	if( !G_TeamBased() )
		return team == TEAM_PLAYERS ? ER_TEAM_OK : ER_TEAM_INVALID;
	if( team != TEAM_ALPHA && team != TEAM_BETA )
		return ER_TEAM_INVALID;

	// The newcomer is counted in: with a limit of 4, a team of 3 gives 4 and passes, a team of 4
	// gives 5 and is full. A limit of 0 means none, and if both are set the lower one decides.
	const int count = teamlist[team].numplayers + 1;
	if( level.gametype.maxPlayersPerTeam > 0 && count > level.gametype.maxPlayersPerTeam )
		return ER_TEAM_FULL;
	if( g_teams_maxplayers->integer > 0 && count > g_teams_maxplayers->integer )
		return ER_TEAM_FULL;
	if( !g_teams_allow_uneven->integer && !G_Teams_CanKeepEvenTeam( team ) )
		return ER_TEAM_UNEVEN;
	return ER_TEAM_OK;
}

// True means G_Teams_SetTeam has run; announcing the join is left to the caller. The refusals for
// a full, locked or uneven team also try to queue the player, which has no effect beyond clearing
// the stamp when the game type has no queue.
bool G_Teams_JoinTeam( edict_t *ent, int team ) {
	G_Teams_UpdateMembersList();
	if( !ent->r.client )
		return false;

	const int error = G_GameTypes_DenyJoinTeam( ent, team );
	switch( error ) {
	case ER_TEAM_OK:
		G_Teams_SetTeam( ent, team );
		return true;
	case ER_TEAM_INVALID:
		G_PrintMsg( ent, "Can't join %s in %s\n", GS_TeamName( team ) ? GS_TeamName( team ) : "", gs.gametypeName );
		return false;
	case ER_TEAM_FULL:
		G_PrintMsg( ent, "Team %s is FULL\n", GS_TeamName( team ) );
		G_Teams_JoinChallengersQueue( ent );
		return false;
	case ER_TEAM_LOCKED:
		G_PrintMsg( ent, "Team %s is LOCKED\n", GS_TeamName( team ) );
		G_Teams_JoinChallengersQueue( ent );
		return false;
	case ER_TEAM_MATCHSTATE:
		G_PrintMsg( ent, "Can't join %s at this moment\n", GS_TeamName( team ) );
		return false;
	case ER_TEAM_CHALLENGERS:
		G_Teams_JoinChallengersQueue( ent );
		return false;
	case ER_TEAM_UNEVEN:
		G_PrintMsg( ent, "Can't join %s because of uneven teams\n", GS_TeamName( team ) );
		G_Teams_JoinChallengersQueue( ent );
		return false;
	default:
		return false;
	}
}

bool G_Teams_JoinAnyTeam( edict_t *ent, bool silent ) {
	// Read before any attempt, because a refused G_Teams_JoinTeam may queue the player, and the
	// closing message depends on whether that happened during this call.
	const bool wasQueued = ent->r.client->connState.queueTimeStamp != 0;
	G_Teams_UpdateMembersList();

	if( !G_TeamBased() ) {
		if( ent->s.team == TEAM_PLAYERS ) {
			if( !silent )
				G_PrintMsg( ent, "You are already in %s team\n", GS_TeamName( TEAM_PLAYERS ) );
			return false;
		}
		if( G_Teams_JoinTeam( ent, TEAM_PLAYERS ) ) {
			if( !silent )
				G_PrintMsg( nullptr, "%s%s joined the %s team.\n", G_ClientName( ent ), S_COLOR_WHITE,
					GS_TeamName( ent->s.team ) );
			return true;
		}
	} else {
		// Starts above any possible team size, so the first permitted team is taken. The strict
		// comparison below then leaves a tie with the team tried first, alpha.
		int best = -1, bestCount = gs.maxclients + 1;
		for( int team = TEAM_ALPHA; team <= TEAM_BETA; team++ ) {
			if( G_GameTypes_DenyJoinTeam( ent, team ) != ER_TEAM_OK )
				continue;
			if( teamlist[team].numplayers < bestCount ) {
				best = team;
				bestCount = teamlist[team].numplayers;
			}
		}
		if( best >= 0 && best == ent->s.team ) {
			if( !silent )
				G_PrintMsg( ent, "%sCouldn't find an emptier team than team %s.\n", S_COLOR_WHITE, GS_TeamName( best ) );
			return false;
		}
		if( best >= 0 && G_Teams_JoinTeam( ent, best ) ) {
			if( !silent )
				G_PrintMsg( nullptr, "%s%s joined the %s team.\n", G_ClientName( ent ), S_COLOR_WHITE,
					GS_TeamName( ent->s.team ) );
			return true;
		}
	}

	if( !silent && G_MatchState() < MATCH_STATE_POSTMATCH )
		G_Teams_JoinChallengersQueue( ent );
	const bool queueOn = ( gs.gameState.stats[GAMESTATE_STAT_FLAGS] & MATCHFLAG_CHALLENGERS_QUEUE ) != 0;
	// A player who has just been given a place in the queue was told so already; the refusal
	// message is kept for those who gained nothing from this call.
	const bool justQueued = queueOn && !wasQueued && ent->r.client->connState.queueTimeStamp != 0;
	if( !silent && !justQueued )
		G_PrintMsg( ent, "You can't join the game now\n" );
	return false;
}

// A spectator leaves returnTeam as it is, so a team noted earlier is not lost.
void G_Teams_NoteReturnTeam( game_client_t *client ) {
	if( client->connState.team != TEAM_SPECTATOR )
		client->connState.returnTeam = client->connState.team;
}

// Runs in the frames, not at the level start: only the first frame sets the flags that say
// whether the game type has teams. A game type with a challengers queue lets the queue decide.
void G_Teams_ReturnPlayers( void ) {
	const bool queueOn = ( gs.gameState.stats[GAMESTATE_STAT_FLAGS] & MATCHFLAG_CHALLENGERS_QUEUE ) != 0;
	for( int i = 0; i < gs.maxclients; i++ ) {
		edict_t *ent = PLAYERENT( i );
		if( !G_ValidClientEnt( ent ) || !ent->r.client->connState.returnTeam )
			continue;
		game_client_t *client = ent->r.client;
		// returnTeam is still set at this point, so a client who is not yet in the game is tried
		// again in a later frame.
		if( trap_GetClientState( i ) < CS_SPAWNED || client->connState.connecting )
			continue;
		const int team = client->connState.returnTeam;
		// Cleared before the outcome is known: each player gets one try, even if the queue is on
		// or a team was already chosen by hand.
		client->connState.returnTeam = 0;
		if( queueOn || ent->s.team != TEAM_SPECTATOR )
			continue;

		// Rebuilt for each player, since every seat taken changes the counts that the next
		// decision rests on.
		G_Teams_UpdateMembersList();
		bool joined = false;
		if( G_GameTypes_DenyJoinTeam( ent, team ) == ER_TEAM_OK ) {
			G_Teams_SetTeam( ent, team );
			joined = true;
		} else {
			// The old team may be full, or may not exist in this game type, as alpha in a game
			// without teams; any open team then serves.
			joined = G_Teams_JoinAnyTeam( ent, true );
		}
		if( joined )
			G_PrintMsg( nullptr, "%s%s joined the %s team.\n", G_ClientName( ent ), S_COLOR_WHITE,
				GS_TeamName( ent->s.team ) );
	}
}

void G_Teams_Join_Cmd( edict_t *ent ) {
	// Joining needs a spawned client, whereas the members lists already count a connected one.
	if( !G_ValidClientEnt( ent ) || trap_GetClientState( PLAYERNUM( ent ) ) < CS_SPAWNED )
		return;
	const char *arg = trap_Cmd_Argv( 1 );
	if( !arg[0] ) {
		G_Teams_JoinAnyTeam( ent, false );
		return;
	}
	const int team = GS_Teams_TeamFromName( arg );
	if( team < 0 ) {
		G_PrintMsg( ent, "No such team.\n" );
		return;
	}
	if( team == TEAM_SPECTATOR ) {
		Cmd_Spec_f( ent );
		return;
	}
	if( team == ent->s.team ) {
		G_PrintMsg( ent, "You are already in %s team\n", GS_TeamName( team ) );
		return;
	}
	if( G_Teams_JoinTeam( ent, team ) )
		G_PrintMsg( nullptr, "%s%s joined the %s%s team.\n", G_ClientName( ent ), S_COLOR_WHITE, GS_TeamName( team ),
			S_COLOR_WHITE );
}

//
// Coaches
//
void G_Teams_Coach( edict_t *ent ) {
	if( !G_ValidClientEnt( ent ) )
		return;
	if( ent->s.team == TEAM_SPECTATOR || !G_TeamBased() ||
		gs.gameState.stats[GAMESTATE_STAT_MAXPLAYERSPERTEAM] == 1 ) {
		G_PrintMsg( ent, "Coaching only valid while on a team in Team based Gametypes.\n" );
		return;
	}
	game_client_t *client = ent->r.client;
	teamlist_t &list = teamlist[ent->s.team];
	if( !list.has_coach ) {
		const bool paused = ( gs.gameState.stats[GAMESTATE_STAT_FLAGS] & MATCHFLAG_PAUSED ) != 0;
		// Past warmup, a coach can be named only during a pause. Stepping down, in the branch
		// below, has no such condition.
		if( G_MatchState() > MATCH_STATE_WARMUP && !paused ) {
			G_PrintMsg( ent, "Can't set coach mode with the match in progress\n" );
			return;
		}
		client->connState.coach = true;
		G_GhostClient( ent );
		ent->health = (float)ent->maxHealth;
		ent->deadflag = 0;
		G_ChasePlayer( ent, nullptr, true, 0 );
		G_Match_Ready( ent );
		G_ClientClearStats( ent );
		// Set by hand so that the post is taken at once, without waiting for the next rebuild of
		// the members lists.
		list.has_coach = true;
		G_PrintMsg( nullptr, "%s%s is now team %s coach \n", G_ClientName( ent ), S_COLOR_WHITE,
			GS_TeamName( ent->s.team ) );
	} else if( client->connState.coach ) {
		client->connState.coach = false;
		G_PrintMsg( nullptr, "%s%s is no longer team %s coach \n", G_ClientName( ent ), S_COLOR_WHITE,
			GS_TeamName( ent->s.team ) );
		// Setting the same team is the way back into play: it clears the stats and respawns the
		// player. connState.coach is already false, so the rebuild inside no longer counts this
		// player as coach.
		G_Teams_SetTeam( ent, ent->s.team );
	} else {
		G_PrintMsg( ent, "Your team already has a coach.\n" );
	}
}

// The coach's lock is announced only when it took effect: without the level's team lock
// (the lock vote) the team stays open, and saying otherwise would mislead the players.
void G_Teams_CoachLockTeam( edict_t *ent ) {
	if( !G_ValidClientEnt( ent ) || !ent->r.client->connState.coach || G_Teams_TeamIsLocked( ent->s.team ) )
		return;
	if( G_Teams_LockTeam( ent->s.team ) )
		G_PrintMsg( nullptr, "%s%s locked the %s team.\n", G_ClientName( ent ), S_COLOR_WHITE,
			GS_TeamName( ent->s.team ) );
}

void G_Teams_CoachUnLockTeam( edict_t *ent ) {
	// The lock is tested here, so the unlock that follows succeeds and the announcement is true
	// without reading its result.
	if( !G_ValidClientEnt( ent ) || !ent->r.client->connState.coach || !G_Teams_TeamIsLocked( ent->s.team ) )
		return;
	G_Teams_UnLockTeam( ent->s.team );
	G_PrintMsg( nullptr, "%s%s unlocked the %s team.\n", G_ClientName( ent ), S_COLOR_WHITE,
		GS_TeamName( ent->s.team ) );
}

//
// Team information messages
//
void G_Teams_UpdateTeamInfoMessages( void ) {
	static int64_t nexttime;
	static char teammessage[1024];

	nexttime -= game.snapFrameTime;
	if( nexttime > 0 )
		return;
	// Adding the interval instead of assigning it keeps the rhythm: with 10 left, a frame of 50
	// gives -40 and then 1960. The loop covers a frame longer than the interval.
	while( nexttime <= 0 )
		nexttime += 2000;

	for( int team = TEAM_ALPHA; team <= TEAM_BETA; team++ ) {
		Q_strncpyz( teammessage, "ti \"", sizeof( teammessage ) );
		const teamlist_t &list = teamlist[team];
		for( int i = 0; i < list.numplayers; i++ ) {
			const edict_t *e = game.edicts + list.playerIndices[i];
			if( !e->r.client || e->r.client->connState.coach )
				continue;
			const int health = G_RoundedHealth( e->health );
			if( health <= 0 )
				continue;
			const int location = G_MapLocationTAGForOrigin( e->s.origin );
			if( location == -1 )
				continue;
			const char *piece = va( "%i %i %i %i ", PLAYERNUM( e ), location, health,
				G_RoundedHealth( e->r.client->spawnState.armor ) );
			// A piece goes in whole or not at all, and one byte is kept for the closing quote.
			// With 1000 bytes used, a piece of 22 fits: 1022, the quote and the final zero make
			// 1024.
			if( strlen( piece ) < sizeof( teammessage ) - strlen( teammessage ) - 1 )
				Q_strncatz( teammessage, piece, sizeof( teammessage ) );
		}
		Q_strncatz( teammessage, "\"", sizeof( teammessage ) );

		for( int i = 0; i < gs.maxclients; i++ ) {
			edict_t *e = PLAYERENT( i );
			if( !e->r.inuse || !e->r.client )
				continue;
			const bool member = e->s.team == team;
			bool chasingMember = false;
			// Spectators following a member get that team's message too. chaseTarget is an entity
			// number, so 1 to gs.maxclients are the clients.
			if( !member && e->s.team == TEAM_SPECTATOR && e->r.client->spawnState.chaseActive ) {
				const int target = e->r.client->spawnState.chaseTarget;
				chasingMember = target > 0 && target <= gs.maxclients && game.edicts[target].s.team == team;
			}
			if( member || chasingMember )
				trap_GameCmd( e, teammessage );
		}
	}
}
