// The challengers queue: the waiting line through which spectators enter games such as duels.
// Queue time stamps order it by arrival; the winners of a match keep the smallest stamps.
#include <algorithm>

#include "game/g_traps.h"

// Decides in which order waiting spectators get into the game, using one number per client,
// queueTimeStamp, where 0 means not queued. G_Teams_JoinChallengersQueue hands out stamps,
// G_Teams_ChallengersQueue sorts their holders, and G_Teams_ExecuteChallengersQueue seats them
// through G_Teams_JoinAnyTeam once the wait after the spawn is over.
// G_Teams_AdvanceChallengersQueue restamps those who played, and has to run while they still sit
// on their teams, because it finds them through the members lists.
static bool G_QueueOn( void ) {
	return ( gs.gameState.stats[GAMESTATE_STAT_FLAGS] & MATCHFLAG_CHALLENGERS_QUEUE ) != 0;
}

static int G_MatchState( void ) {
	return gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE];
}

void G_Teams_JoinChallengersQueue( edict_t *ent ) {
	game_client_t *client = ent->r.client;
	if( !G_QueueOn() ) {
		client->connState.queueTimeStamp = 0;
		return;
	}
	// Asking again keeps the old stamp, so a waiting player does not lose the place already
	// earned.
	if( ent->s.team != TEAM_SPECTATOR || client->connState.queueTimeStamp )
		return;

	// The clock gives the stamp, and the loop lifts it above every other waiting one. At 5000,
	// with 5000 and 5001 already waiting, it becomes 5002 whichever is met first.
	client->connState.queueTimeStamp = game.realtime;
	int ahead = 0;
	for( int i = 0; i < gs.maxclients; i++ ) {
		const edict_t *e = PLAYERENT( i );
		if( !e->r.inuse || !e->r.client || trap_GetClientState( i ) < CS_SPAWNED )
			continue;
		const int64_t stamp = e->r.client->connState.queueTimeStamp;
		if( !stamp || e->s.team != TEAM_SPECTATOR || e == ent )
			continue;
		// stamps never repeat, so the queue has one order
		if( client->connState.queueTimeStamp <= stamp )
			client->connState.queueTimeStamp = stamp + 1;
	}
	for( int i = 0; i < gs.maxclients; i++ ) {
		const edict_t *e = PLAYERENT( i );
		if( !e->r.inuse || !e->r.client || trap_GetClientState( i ) < CS_SPAWNED || e == ent )
			continue;
		const int64_t stamp = e->r.client->connState.queueTimeStamp;
		if( stamp && e->s.team == TEAM_SPECTATOR && stamp < client->connState.queueTimeStamp )
			ahead++;
	}
	G_PrintMsg( ent, "%sYou entered the challengers queue in position %i\n", S_COLOR_CYAN, ahead + 1 );
	G_UpdatePlayerMatchMsg( ent );
}

void G_Teams_LeaveChallengersQueue( edict_t *ent ) {
	game_client_t *client = ent->r.client;
	if( !G_QueueOn() ) {
		client->connState.queueTimeStamp = 0;
		return;
	}
	if( ent->s.team == TEAM_SPECTATOR && client->connState.queueTimeStamp ) {
		client->connState.queueTimeStamp = 0;
		G_PrintMsg( ent, "%sYou left the challengers queue\n", S_COLOR_CYAN );
		G_UpdatePlayerMatchMsg( ent );
	}
}

// Returns null for an empty queue, otherwise a list ended by a null pointer. The list is static:
// the next call that finds someone waiting overwrites it.
edict_t **G_Teams_ChallengersQueue( void ) {
	static edict_t *challengers[MAX_CLIENTS + 1];
	struct Entry {
		edict_t *ent;
		int64_t stamp;
		int tieKey;   // drawn once per entry, so that equal stamps sort consistently
	} entries[MAX_CLIENTS];
	int count = 0;

	for( int i = 0; i < gs.maxclients && count < MAX_CLIENTS; i++ ) {
		edict_t *e = PLAYERENT( i );
		if( !e->r.inuse || !e->r.client || e->s.team != TEAM_SPECTATOR )
			continue;
		if( trap_GetClientState( i ) < CS_SPAWNED || e->r.client->connState.connecting )
			continue;
		if( !e->r.client->connState.queueTimeStamp )
			continue;
		entries[count++] = { e, e->r.client->connState.queueTimeStamp, rand() };
	}
	if( !count )
		return nullptr;

	std::sort( entries, entries + count, []( const Entry &a, const Entry &b ) {
		if( a.stamp != b.stamp )
			return a.stamp < b.stamp;
		return a.tieKey < b.tieKey;
	} );
	for( int i = 0; i < count; i++ )
		challengers[i] = entries[i].ent;
	challengers[count] = nullptr;
	return challengers;
}

void G_Teams_ExecuteChallengersQueue( void ) {
	static int lasttime;
	static int countedLevel;   // the level whose countdown has been shown
	if( G_MatchState() == MATCH_STATE_PLAYTIME || !G_QueueOn() )
		return;

	const int64_t elapsed = game.realtime - level.spawnedTimeStamp;
	if( elapsed < G_CHALLENGERS_WAIT ) {
		// Whole seconds, cut down: 2500 ms left shows 2. Within the last second this is 0, which
		// leads to the empty print.
		const int time = (int)( ( G_CHALLENGERS_WAIT - elapsed ) * 0.001 );
		// each number once, the empty print that clears it once
		if( time != lasttime || countedLevel != game.levelSpawnCount ) {
			lasttime = time;
			countedLevel = game.levelSpawnCount;
			if( time )
				G_CenterPrintMsg( nullptr, "Waiting... %i", time );
			else
				G_CenterPrintMsg( nullptr, "%s", "" );
		}
		return;
	}

	edict_t **challengers = G_Teams_ChallengersQueue();
	if( !challengers )
		return;
	bool joined = false;
	for( int i = 0; challengers[i]; i++ ) {
		// The first refusal ends the round, so nobody further back overtakes the player who was
		// refused.
		if( !G_Teams_JoinAnyTeam( challengers[i], true ) )
			break;
		joined = true;
	}
	// New players make the running countdown out of date, so its recording is cancelled and the
	// match returns to warmup.
	if( joined && G_MatchState() == MATCH_STATE_COUNTDOWN ) {
		G_Match_Autorecord_Cancel();
		G_Match_LaunchState( MATCH_STATE_WARMUP );
	}
}

static void G_QueuePlayingTeams( int &first, int &last ) {
	if( gs.gameState.stats[GAMESTATE_STAT_FLAGS] & MATCHFLAG_TEAM_BASED ) {
		first = TEAM_ALPHA;
		last = TEAM_BETA;
	} else {
		first = last = TEAM_PLAYERS;
	}
}

// Skips players who already hold a stamp. That lets the caller pass the last score again and get
// the next player with an equal score, provided it stamps each one before the next call.
edict_t *G_Teams_BestScoreBelow( int maxscore ) {
	int first, last;
	G_QueuePlayingTeams( first, last );
	edict_t *best = nullptr;
	int bestScore = -9999999;
	for( int team = first; team <= last; team++ ) {
		for( int i = 0; i < teamlist[team].numplayers; i++ ) {
			edict_t *e = game.edicts + teamlist[team].playerIndices[i];
			if( e->r.client->connState.queueTimeStamp )
				continue;
			const int score = G_ClientScore( e );
			if( score <= maxscore && ( !best || score > bestScore ) ) {
				best = e;
				bestScore = score;
			}
		}
	}
	return best;
}

void G_Teams_AdvanceChallengersQueue( void ) {
	if( !G_QueueOn() )
		return;
	G_Teams_UpdateMembersList();

	int first, last;
	G_QueuePlayingTeams( first, last );
	int playing = 0;
	for( int team = first; team <= last; team++ )
		playing += teamlist[team].numplayers;
	if( !playing )
		return;

	// An odd player counts as a winner: 5 playing give 2 losers and 3 winners, and a lone player
	// is a winner.
	const int losers = playing > 1 ? playing / 2 : 0;
	const int winners = playing - losers;

	// All stamps must be cleared before the winners are picked, since G_Teams_BestScoreBelow
	// passes over anyone who has one. The losers stay at 0 and so are out of the queue.
	for( int team = first; team <= last; team++ ) {
		for( int i = 0; i < teamlist[team].numplayers; i++ )
			game.edicts[teamlist[team].playerIndices[i]].r.client->connState.queueTimeStamp = 0;
	}

	int best = 999999;
	for( int i = 0; i < winners; i++ ) {
		edict_t *e = G_Teams_BestScoreBelow( best );
		if( !e )
			continue;
		best = G_ClientScore( e );
		// The values are distinct and never 0, which would mean not queued: two winners get 3 and
		// 2.
		e->r.client->connState.queueTimeStamp = winners - i + 1;
	}
}

// Covers every client slot, in use or not, so no stamp from before is left behind.
void G_InitChallengersQueue( void ) {
	for( int i = 0; i < gs.maxclients; i++ )
		game.clients[i].connState.queueTimeStamp = 0;
}
