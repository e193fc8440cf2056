// The match state machine: warm-up, countdown, play time, post-match and the wait before the
// level exits, with readiness, limits, overtime and sudden death, and the per-frame jobs of the
// rules. Each state's clock is the server time; the game type decides what a state does.
#include "game/g_traps.h"

// Keeps a match's state, flags and clock in gs.gameState and moves it from one state to the next.
// G_RunGametype is the per-frame entry: it looks for missing players, lets the game type's rules
// run, then does the jobs due once a second or once a minute. State changes here go through
// G_Match_LaunchState, which asks the game type first and tells it afterwards. The limit, tie and
// overtime checks answer the rules' questions, while a player's ready or not-ready call can start
// or cancel the countdown at once.
static bool advance_queue;

static int G_GetMatchState( void ) {
	return gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE];
}

static int G_MatchFlags( void ) {
	return gs.gameState.stats[GAMESTATE_STAT_FLAGS];
}

// Changes one bit and leaves the others alone. The result is stored in 16 bits, so a flag must fit
// in them.
static void G_SetMatchFlag( int flag, bool on ) {
	int flags = G_MatchFlags();
	flags = on ? ( flags | flag ) : ( flags & ~flag );
	gs.gameState.stats[GAMESTATE_STAT_FLAGS] = (int16_t)flags;
}

static bool G_HasScript( void ) {
	// Handle 0 is a valid script; only a negative handle selects the generic C++ rules.
	return level.gametype.asEngineHandle >= 0;
}

// State, start and duration are written together, so G_Match_TimelimitHit never measures a new
// state against the old clock. A duration of 0 means the state has no time limit.
static void G_StartStateClock( int state, int64_t duration ) {
	gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE] = (int16_t)state;
	gs.gameState.longstats[GAMESTATE_LONG_MATCHSTART] = (int32_t)game.serverTime;
	gs.gameState.longstats[GAMESTATE_LONG_MATCHDURATION] = (int32_t)duration;
}

// |value| minutes or seconds in whole milliseconds; a missing cvar gives no limit.
static int64_t G_CvarDuration( const cvar_t *var, float unit ) {
	// The sign is dropped and the fraction is kept until after scaling: 0.5 with unit 60000 gives
	// 30000 ms, and -10 counts as 10.
	return var ? (int64_t)fabsf( var->value * unit ) : 0;
}

int G_ClientScore( const edict_t *ent ) {
	return ent && ent->r.client ? ent->r.client->levelState.stats.score : 0;
}

static void G_AnnounceAll( const char *sound, bool queued ) {
	G_AnnouncerSound( nullptr, trap_SoundIndex( sound ), GS_MAX_TEAMS, queued, nullptr );
}

void G_Match_LaunchState( int matchState ) {
	// The game type can refuse the change. Nothing has been touched yet at this point, so on a
	// refusal the old state simply goes on.
	const bool finished = G_HasScript() ? G_asCallMatchStateFinishedScript( matchState )
		: G_Gametype_GENERIC_MatchStateFinished( matchState );
	if( !finished )
		return;

	// Both flags belong to the state being left. A caller that wants the new state to wait for
	// players must set MATCHFLAG_WAITING after this method returns, as G_Match_CheckStateAbort
	// does.
	G_SetMatchFlag( MATCHFLAG_EXTENDED, false );
	G_SetMatchFlag( MATCHFLAG_WAITING, false );

	switch( matchState ) {
	case MATCH_STATE_COUNTDOWN:
		// Armed here and at play time, used up on entering MATCH_STATE_WAITEXIT and dropped by
		// warm-up. The challengers queue therefore advances at most once per match, and not for a
		// countdown that fell back to warm-up.
		advance_queue = true;
		G_StartStateClock( MATCH_STATE_COUNTDOWN, G_CvarDuration( g_countdown_time, 1000 ) );
		break;
	case MATCH_STATE_PLAYTIME:
		advance_queue = true;
		level.forceStart = false;
		G_StartStateClock( MATCH_STATE_PLAYTIME, G_CvarDuration( g_timelimit, 60000 ) );
		trap_ConfigString( CS_MATCHUUID, "" );
		trap_MM_GameState( true );
		break;
	case MATCH_STATE_POSTMATCH: {
		// Read before the next line overwrites it. Outside race game types, a report is sent only
		// when play time was really reached.
		const int previous = G_GetMatchState();
		gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE] = MATCH_STATE_POSTMATCH;
		// the report measures the finished play time, so it goes before the clock restarts
		if( previous == MATCH_STATE_PLAYTIME || ( G_MatchFlags() & MATCHFLAG_RACE ) ) {
			G_Match_SendReport();
			trap_MM_GameState( false );
		}
		G_StartStateClock( MATCH_STATE_POSTMATCH, G_CvarDuration( g_postmatch_timelimit, 1000 ) );
		G_Timeout_Reset();
		level.teamlock = false;
		// G_EndMatch raised this to get here; left set, it would make G_Match_CheckExtendPlayTime
		// refuse overtime in the next match.
		level.forceExit = false;
		G_Match_Autorecord_Stats();
		break;
	}
	case MATCH_STATE_WAITEXIT:
		if( advance_queue ) {
			G_Teams_AdvanceChallengersQueue();
			advance_queue = false;
		}
		G_StartStateClock( MATCH_STATE_WAITEXIT, WAITEXIT_DURATION );
		level.exitNow = false;
		break;
	// Warm-up is the fallback for each state value not named above.
	default:
		advance_queue = false;
		level.forceStart = false;
		G_StartStateClock( MATCH_STATE_WARMUP, G_CvarDuration( g_warmup_timelimit, 60000 ) );
		if( G_MatchFlags() & MATCHFLAG_RACE )
			trap_MM_GameState( true );
		break;
	}

	if( G_HasScript() )
		G_asCallMatchStateStartedScript();
	else
		G_Gametype_GENERIC_MatchStateStarted();

	// The help message depends on the state and the waiting flag, so it is worked out again once
	// both are settled.
	G_UpdatePlayersMatchMsgs();
}

void G_RunGametype( void ) {
	G_Teams_ExecuteChallengersQueue();
	G_Teams_ReturnPlayers();
	G_Teams_UpdateMembersList();
	// Runs before the rules, so they already see the state that follows from the players now
	// present.
	G_Match_CheckStateAbort();
	G_UpdateScoreBoardMessages();

	if( G_HasScript() )
		G_asCallThinkRulesScript();
	else
		G_Gametype_GENERIC_ThinkRules();

	// G_EachNewSecond reports each second only once. A second caller in the same frame would get
	// false, so all once-a-second jobs belong in this block.
	if( G_EachNewSecond() ) {
		G_CheckNumBots();
		G_TickOutPowerUps();
	}
	if( G_EachNewMinute() )
		G_CheckEvenTeam();

	G_Match_ScoreAnnouncement();
	G_Match_ReadyAnnouncement();

	if( G_MatchFlags() & MATCHFLAG_TEAM_BASED )
		G_Teams_UpdateTeamInfoMessages();

	G_asGarbageCollect( false );
}

// Compares the players present with what the state needs. Warm-up starts waiting, a countdown
// falls back to warm-up, and play time ends the match.
void G_Match_CheckStateAbort( void ) {
	const int state = G_GetMatchState();
	// The range test relies on warm-up, countdown and play time being in ascending order in the
	// enum.
	if( state < MATCH_STATE_WARMUP || state > MATCH_STATE_PLAYTIME || level.gametype.mathAbortDisabled ) {
		G_SetMatchFlag( MATCHFLAG_WAITING, false );
		return;
	}

	// enough means two players, or one in each of the two teams; any means somebody is left to
	// read the abort message. With 3 players in alpha and none in beta, any is true and enough is
	// false.
	bool enough, any;
	if( !( G_MatchFlags() & MATCHFLAG_TEAM_BASED ) ) {
		enough = teamlist[TEAM_PLAYERS].numplayers > 1;
		any = teamlist[TEAM_PLAYERS].numplayers > 0;
	} else {
		enough = teamlist[TEAM_ALPHA].numplayers > 0 && teamlist[TEAM_BETA].numplayers > 0;
		any = teamlist[TEAM_ALPHA].numplayers > 0 || teamlist[TEAM_BETA].numplayers > 0;
	}

	if( ( G_MatchFlags() & MATCHFLAG_WAITING ) && enough ) {
		G_SetMatchFlag( MATCHFLAG_WAITING, false );
		G_UpdatePlayersMatchMsgs();
	} else if( state == MATCH_STATE_WARMUP && !enough && gs.gameState.longstats[GAMESTATE_LONG_MATCHDURATION] ) {
		// the warm-up clock stands still until players come
		G_SetMatchFlag( MATCHFLAG_WAITING, true );
		// This branch is taken again in each frame of waiting, but a client is sent a message only
		// when its message number has changed.
		G_UpdatePlayersMatchMsgs();
	} else if( state == MATCH_STATE_COUNTDOWN && !enough ) {
		if( any ) {
			G_PrintMsg( nullptr, "Not enough players left. Countdown aborted.\n" );
			G_CenterPrintMsg( nullptr, "COUNTDOWN ABORTED\n" );
		}
		G_Match_Autorecord_Cancel();
		G_Match_LaunchState( MATCH_STATE_WARMUP );
		// Must follow the launch, which clears this flag.
		G_SetMatchFlag( MATCHFLAG_WAITING, true );
		G_UpdatePlayersMatchMsgs();
	} else if( state == MATCH_STATE_PLAYTIME && !enough ) {
		if( any ) {
			G_PrintMsg( nullptr, "Not enough players left. Match aborted.\n" );
			G_CenterPrintMsg( nullptr, "MATCH ABORTED\n" );
		}
		G_EndMatch();
	}
}

static bool G_IsReady( const edict_t *ent ) {
	const int slot = PLAYERNUM( ent );
	return slot >= 0 && slot < MAX_CLIENTS && level.ready[slot];
}

// An entity outside the client slots is ignored here and counts as not ready in G_IsReady, so
// neither method indexes level.ready out of range.
static void G_SetReady( const edict_t *ent, bool ready ) {
	const int slot = PLAYERNUM( ent );
	if( slot >= 0 && slot < MAX_CLIENTS )
		level.ready[slot] = ready;
}

// Starts the countdown when everyone is ready and cancels it when that stops being true. A
// countdown under level.forceStart is left alone, since it began because warm-up ran out and not
// because players were ready.
void G_Match_CheckReadys( void ) {
	const int state = G_GetMatchState();
	if( state != MATCH_STATE_WARMUP && ( state != MATCH_STATE_COUNTDOWN || level.forceStart ) )
		return;

	int readyTeams = 0;
	for( int team = TEAM_PLAYERS; team < GS_MAX_TEAMS; team++ ) {
		int ready = 0, notReady = 0;
		for( int i = 0; i < teamlist[team].numplayers; i++ ) {
			const edict_t *e = game.edicts + teamlist[team].playerIndices[i];
			if( !e->r.inuse || e->s.team == TEAM_SPECTATOR )
				continue;
			if( G_IsReady( e ) )
				ready++;
			else
				notReady++;
		}
		// A team counts when it has a ready player and no unready one, so an empty team does not
		// count. In team games both teams must pass: 2 of 2 in alpha and 1 of 2 in beta gives
		// readyTeams 1, and no start.
		if( !notReady && ready )
			readyTeams++;
	}

	bool allReady;
	if( G_MatchFlags() & MATCHFLAG_TEAM_BASED )
		allReady = readyTeams == 2;
	else
		allReady = readyTeams > 0 && teamlist[TEAM_PLAYERS].numplayers > 1;

	if( allReady && state != MATCH_STATE_COUNTDOWN ) {
		G_PrintMsg( nullptr, "All players are ready.  Match starting!\n" );
		G_Match_LaunchState( MATCH_STATE_COUNTDOWN );
	} else if( !allReady && state == MATCH_STATE_COUNTDOWN ) {
		G_PrintMsg( nullptr, "Countdown aborted.\n" );
		G_CenterPrintMsg( nullptr, "COUNTDOWN ABORTED\n" );
		G_Match_Autorecord_Cancel();
		G_Match_LaunchState( MATCH_STATE_WARMUP );
	}
}

static bool G_IsBot( const edict_t *ent ) {
	return ( ent->r.svflags & SVF_FAKECLIENT ) != 0;
}

void G_Match_Ready( edict_t *ent ) {
	// A bot that is already ready returns silently, so repeated calls for it print nothing.
	if( G_IsBot( ent ) && G_IsReady( ent ) )
		return;
	if( ent->s.team == TEAM_SPECTATOR ) {
		G_PrintMsg( ent, "Join the game first\n" );
		return;
	}
	// Getting ready works only in warm-up, while G_Match_NotReady also accepts the countdown,
	// which is how a player can stop it.
	if( G_GetMatchState() != MATCH_STATE_WARMUP ) {
		if( !G_IsBot( ent ) )
			G_PrintMsg( ent, "We're not in warmup.\n" );
		return;
	}
	if( G_IsReady( ent ) ) {
		G_PrintMsg( ent, "You are already ready.\n" );
		return;
	}
	G_SetReady( ent, true );
	G_PrintMsg( nullptr, "%s%s is ready!\n", ent->r.client->connState.name, S_COLOR_WHITE );
	G_UpdatePlayerMatchMsg( ent );
	// May launch the countdown before returning, so the state can differ after this call.
	G_Match_CheckReadys();
}

void G_Match_NotReady( edict_t *ent ) {
	if( ent->s.team == TEAM_SPECTATOR ) {
		G_PrintMsg( ent, "Join the game first\n" );
		return;
	}
	const int state = G_GetMatchState();
	if( state != MATCH_STATE_WARMUP && state != MATCH_STATE_COUNTDOWN ) {
		G_PrintMsg( ent, "A match is not being setup.\n" );
		return;
	}
	if( !G_IsReady( ent ) ) {
		G_PrintMsg( ent, "You weren't ready.\n" );
		return;
	}
	G_SetReady( ent, false );
	G_PrintMsg( nullptr, "%s%s is no longer ready.\n", ent->r.client->connState.name, S_COLOR_WHITE );
	G_UpdatePlayerMatchMsg( ent );
	G_Match_CheckReadys();
}

void G_Match_ToggleReady( edict_t *ent ) {
	if( G_IsReady( ent ) )
		G_Match_NotReady( ent );
	else
		G_Match_Ready( ent );
}

// A limit of 0 or a missing cvar turns the check off. Team games compare the two team scores,
// other games the score of each client in use.
bool G_Match_ScorelimitHit( void ) {
	if( G_GetMatchState() != MATCH_STATE_PLAYTIME || !g_scorelimit || !g_scorelimit->integer )
		return false;
	const int limit = g_scorelimit->integer;
	if( G_MatchFlags() & MATCHFLAG_TEAM_BASED )
		return teamlist[TEAM_ALPHA].stats.score >= limit || teamlist[TEAM_BETA].stats.score >= limit;
	for( int i = 0; i < gs.maxclients; i++ ) {
		const edict_t *e = PLAYERENT( i );
		if( e->r.inuse && G_ClientScore( e ) >= limit )
			return true;
	}
	return false;
}

// The state has run out once start plus duration is reached: start 10000 and duration 5000 hit at
// server time 15000. Unsigned 32-bit values match the width the clock is stored in.
bool G_Match_TimelimitHit( void ) {
	const uint32_t duration = (uint32_t)gs.gameState.longstats[GAMESTATE_LONG_MATCHDURATION];
	if( !duration )
		return false;
	const uint32_t start = (uint32_t)gs.gameState.longstats[GAMESTATE_LONG_MATCHSTART];
	if( start + duration > (uint32_t)game.serverTime )
		return false;
	const int state = G_GetMatchState();
	// Marks the coming countdown as forced, so that G_Match_CheckReadys does not cancel it over
	// unready players.
	if( state == MATCH_STATE_WARMUP )
		level.forceStart = true;
	// The last state has no successor to launch. It raises level.exitNow and answers false, so the
	// caller does not try to change state.
	if( state == MATCH_STATE_WAITEXIT ) {
		level.exitNow = true;
		return false;
	}
	return true;
}

// Only teams with players count, and with fewer than two of them there is no tie.
bool G_Match_Tied( void ) {
	int teams[2], count = 0, total = 0;
	for( int team = TEAM_ALPHA; team <= TEAM_BETA; team++ ) {
		if( teamlist[team].numplayers ) {
			teams[count++] = team;
			total += teamlist[team].stats.score;
		}
	}
	if( count < 2 )
		return false;
	// The division may round, yet unequal scores still fail: 3 and 4 give a mean of 3, which 4
	// does not match.
	const int mean = total / count;
	for( int i = 0; i < count; i++ ) {
		if( teamlist[teams[i]].stats.score != mean )
			return false;
	}
	return true;
}

// Turns a tied team match into overtime or sudden death and returns true, which tells the caller
// not to end it. The clock restarts from now, so the new duration counts overtime alone.
bool G_Match_CheckExtendPlayTime( void ) {
	if( G_GetMatchState() != MATCH_STATE_PLAYTIME || !( G_MatchFlags() & MATCHFLAG_TEAM_BASED ) )
		return false;
	if( level.forceExit || !G_Match_Tied() )
		return false;

	const bool wasExtended = ( G_MatchFlags() & MATCHFLAG_EXTENDED ) != 0;
	G_SetMatchFlag( MATCHFLAG_EXTENDED, true );
	gs.gameState.longstats[GAMESTATE_LONG_MATCHSTART] = (int32_t)game.serverTime;

	// the value, not its whole part: half a minute of overtime is overtime, not sudden death
	if( g_match_extendedtime && g_match_extendedtime->value != 0 ) {
		G_AnnounceAll( wasExtended ? "sounds/announcer/overtime/overtime"
			: "sounds/announcer/overtime/going_to_overtime", true );
		G_PrintMsg( nullptr, "Match tied. Timelimit extended by %g minutes!\n", g_match_extendedtime->value );
		G_CenterPrintMsg( nullptr, "%g MINUTE OVERTIME\n", g_match_extendedtime->value );
		gs.gameState.longstats[GAMESTATE_LONG_MATCHDURATION] =
			(int32_t)G_CvarDuration( g_match_extendedtime, 60000 );
	} else {
		G_AnnounceAll( va( "sounds/announcer/overtime/suddendeath%02i", ( rand() & 1 ) + 1 ), true );
		G_PrintMsg( nullptr, "Match tied. Sudden death!\n" );
		G_CenterPrintMsg( nullptr, "SUDDEN DEATH\n" );
		// Duration 0 stops G_Match_TimelimitHit from firing; together with MATCHFLAG_EXTENDED it
		// is what G_Match_SuddenDeathFinished recognises.
		gs.gameState.longstats[GAMESTATE_LONG_MATCHDURATION] = 0;
	}
	return true;
}

bool G_Match_SuddenDeathFinished( void ) {
	// The flag is needed because a match without a time limit also has duration 0.
	if( G_GetMatchState() != MATCH_STATE_PLAYTIME || !( G_MatchFlags() & MATCHFLAG_EXTENDED ) )
		return false;
	return gs.gameState.longstats[GAMESTATE_LONG_MATCHDURATION] == 0 && !G_Match_Tied();
}

void G_EndMatch( void ) {
	// Set before the launch, so a game type that asks for extra time on a tied score is refused.
	level.forceExit = true;
	G_Match_LaunchState( MATCH_STATE_POSTMATCH );
}

bool G_EachNewSecond( void ) {
	static int lastsecond;
	const int second = (int)( level.time * 0.001 );
	// Tests for a difference, not for a later second, so it still works when level time starts
	// over. A frame that spans several seconds reports only one.
	if( second == lastsecond )
		return false;
	lastsecond = second;
	return true;
}

bool G_EachNewMinute( void ) {
	static int lastminute;
	const int minute = (int)( level.time / 60000 );
	if( minute == lastminute )
		return false;
	lastminute = minute;
	return true;
}

void G_CheckNumBots( void ) {
	// Leaves the bot count alone for the first five seconds after the level spawned.
	if( game.realtime < level.spawnedTimeStamp + 5000 )
		return;
	if( g_numbots->integer < 0 )
		trap_Cvar_Set( "g_numbots", "0" );
	if( g_numbots->integer > gs.maxclients )
		trap_Cvar_Set( "g_numbots", va( "%i", gs.maxclients ) );

	if( game.numBots > g_numbots->integer ) {
		// Removes one bot per call, from the highest slot down, so a large surplus shrinks by one
		// each second. Filling up, below, can add several in one call.
		for( int i = gs.maxclients - 1; i >= 0; i-- ) {
			edict_t *e = PLAYERENT( i );
			if( e->r.inuse && G_IsBot( e ) && e->ai.type == AI_TYPE_BOT ) {
				trap_DropClient( e, 0, nullptr );
				break;
			}
		}
		return;
	}
	for( int i = 0; i < gs.maxclients && game.numBots < g_numbots->integer; i++ ) {
		const edict_t *e = PLAYERENT( i );
		if( !e->r.inuse && trap_GetClientState( i ) == CS_FREE ) {
			const int before = game.numBots;
			BOT_SpawnBot( nullptr );
			// a bot that could not be made must not be asked for again in this walk
			if( game.numBots == before )
				break;
		}
	}
}

// Relies on being called once a second: the inventory count of a timed powerup is its seconds
// left.
void G_TickOutPowerUps( void ) {
	static const int powerups[] = { POWERUP_QUAD, POWERUP_SHELL, POWERUP_REGEN };
	for( int i = 0; i < gs.maxclients; i++ ) {
		edict_t *e = PLAYERENT( i );
		if( !e->r.inuse || trap_GetClientState( i ) < CS_SPAWNED )
			continue;
		for( int tag : powerups ) {
			const itemdef_t *item = GS_FindItemByTag( tag );
			if( item && item->quantity && e->r.client->ps.inventory[tag] > 0 )
				e->r.client->ps.inventory[tag]--;
		}
	}
	// Starts after the world and the client entities. An item whose count was 1 drops to 0 and is
	// freed in this same pass.
	for( int i = gs.maxclients + 1; i < game.numentities; i++ ) {
		edict_t *e = &game.edicts[i];
		if( !e->r.inuse || !e->item || !( e->item->type & IT_POWERUP ) )
			continue;
		if( !( e->spawnflags & ( 0x10000 | 0x20000 ) ) )
			continue;
		e->count--;
		if( e->count < 1 )
			G_FreeEdict( e );
	}
}

void G_CheckEvenTeam( void ) {
	if( G_GetMatchState() >= MATCH_STATE_POSTMATCH || !( G_MatchFlags() & MATCHFLAG_TEAM_BASED ) )
		return;
	if( g_teams_allow_uneven->integer )
		return;

	int largest = TEAM_ALPHA, smallest = TEAM_BETA;
	if( teamlist[TEAM_BETA].numplayers > teamlist[TEAM_ALPHA].numplayers ) {
		largest = TEAM_BETA;
		smallest = TEAM_ALPHA;
	}
	// A difference of one is accepted, as an odd number of players cannot split evenly: 3 against
	// 2 passes, 4 against 2 warns the whole larger team.
	if( teamlist[largest].numplayers - teamlist[smallest].numplayers <= 1 )
		return;
	for( int i = 0; i < teamlist[largest].numplayers; i++ ) {
		edict_t *e = game.edicts + teamlist[largest].playerIndices[i];
		if( !e->r.inuse )
			continue;
		G_CenterPrintMsg( e, "Teams are uneven. Please switch into another team.\n" );
		G_PrintMsg( e, "%sTeams are uneven. Please switch into another team.\n", S_COLOR_CYAN );
	}
}

// Hands out the live state, not a copy; writes through the pointer change the running match.
game_state_t *G_GetGameState( void ) {
	return &gs.gameState;
}
