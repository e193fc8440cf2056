// The announcer of the lead and of readiness, and the automatic server demo of each match with
// its state published to clients.
#include <cctype>
#include <ctime>

#include <string>

#include "game/g_traps.h"

// Works out who leads, tells clients when that changes, nags unready players, and starts, stops or
// cancels the automatic server demo. The score path rebuilds one leader list, compares it with the
// list kept from the previous call, announces the differences and then stores the new list as the
// old one. Both lists hold entity numbers, or team numbers in a team game, and end with 0, hence
// the extra element. The demo functions queue server commands as text and publish their state
// through a config string.
static int leaders[MAX_CLIENTS + 1];
static int last_leaders[MAX_CLIENTS + 1];
static bool score_announcement_init;

static bool G_TeamGame( void ) {
	return ( gs.gameState.stats[GAMESTATE_STAT_FLAGS] & MATCHFLAG_TEAM_BASED ) != 0;
}

// The format needs exactly one integer conversion: rand() & 1 plus 1 gives 1 or 2, so "%02i" picks
// the "01" or "02" variant of the sound.
static void G_AnnounceTo( edict_t *ent, const char *format ) {
	G_AnnouncerSound( ent, trap_SoundIndex( va( format, ( rand() & 1 ) + 1 ) ), GS_MAX_TEAMS, true, nullptr );
}

static void G_ComputeLeaders( void ) {
	int best = -999999999, count = 0;
	auto consider = [&]( int key, int value ) {
		// A better value restarts the list and an equal one joins it: scores 5, 9, 9 store the
		// first key, drop it for the second, then append the third, leaving two leaders.
		if( value > best ) {
			best = value;
			count = 0;
		}
		if( value == best && count < MAX_CLIENTS )
			leaders[count++] = key;
	};
	if( !G_TeamGame() ) {
		const teamlist_t &list = teamlist[TEAM_PLAYERS];
		for( int i = 0; i < list.numplayers && i < MAX_CLIENTS; i++ )
			consider( list.playerIndices[i], G_ClientScore( game.edicts + list.playerIndices[i] ) );
	} else {
		for( int team = TEAM_ALPHA; team <= TEAM_BETA; team++ ) {
			// A team without players is left out, so its score cannot make it a leader or tie it
			// with the other team.
			if( teamlist[team].numplayers )
				consider( team, teamlist[team].stats.score );
		}
	}
	leaders[count] = 0;
}

static int G_LeadersCount( const int *list ) {
	int n = 0;
	while( n < MAX_CLIENTS && list[n] )
		n++;
	return n;
}

static bool G_InLeaders( const int *list, const edict_t *ent ) {
	// The key must be of the same kind G_ComputeLeaders stored, otherwise a team number would be
	// compared with entity numbers.
	const int key = G_TeamGame() ? ent->s.team : ENTNUM( ent );
	for( int i = 0; i < MAX_CLIENTS && list[i]; i++ ) {
		if( list[i] == key )
			return true;
	}
	return false;
}

bool G_WasLeading( const edict_t *ent ) {
	return G_InLeaders( last_leaders, ent );
}

bool G_IsLeading( const edict_t *ent ) {
	return G_InLeaders( leaders, ent );
}

void G_Match_ScoreAnnouncement( void ) {
	if( !level.gametype.scoreAnnouncementEnabled )
		return;
	G_ComputeLeaders();
	// The first enabled call has no earlier list to compare with, so it just records the current
	// leaders; otherwise those already in front would be announced as new leaders.
	if( !score_announcement_init ) {
		memcpy( last_leaders, leaders, sizeof( leaders ) );
		score_announcement_init = true;
		return;
	}

	const bool teamGame = G_TeamGame();
	const bool duelLike = !teamGame || gs.gameState.stats[GAMESTATE_STAT_MAXPLAYERSPERTEAM] == 1;
	const int numLeaders = G_LeadersCount( leaders ), numLastLeaders = G_LeadersCount( last_leaders );

	for( int i = 0; i < gs.maxclients; i++ ) {
		edict_t *e = PLAYERENT( i );
		if( !e->r.inuse || !e->r.client || trap_GetClientState( i ) < CS_SPAWNED )
			continue;
		const edict_t *subject = e;
		const client_respawnreset_t &chase = e->r.client->spawnState;
		// A client following a player hears the news of that player. The target is an entity
		// number, valid from 1 to maxclients.
		if( chase.chaseActive && chase.chaseTarget > 0 && chase.chaseTarget <= gs.maxclients )
			subject = game.edicts + chase.chaseTarget;

		if( subject->s.team == TEAM_SPECTATOR ) {
			// With no player to follow, a spectator hears only of a new tie in a team game, when
			// the leaders go from at most one to several.
			if( teamGame && numLastLeaders <= 1 && numLeaders > 1 )
				G_AnnounceTo( e, "sounds/announcer/score/team_tied_lead%02i" );
			continue;
		}

		const bool was = G_WasLeading( subject ), is = G_IsLeading( subject );
		// If A leads alone and B draws level, both hear the tie. If B then scores, A hears the
		// lost lead and B the taken lead, because B led before but not alone. A third player
		// joining a tie of two hears it, while the two already tied hear nothing.
		if( was && !is ) {
			G_AnnounceTo( e, duelLike ? "sounds/announcer/score/lost_lead%02i"
				: "sounds/announcer/score/team_lost_lead%02i" );
		} else if( ( !was || numLastLeaders != 1 ) && is && numLeaders == 1 ) {
			G_AnnounceTo( e, "sounds/announcer/score/taken_lead%02i" );
		} else if( ( !was || numLastLeaders == 1 ) && is && numLeaders != 1 ) {
			G_AnnounceTo( e, duelLike ? "sounds/announcer/score/tied_lead%02i"
				: "sounds/announcer/score/team_tied_lead%02i" );
		}
	}
	// The copy has to come after the loop, since G_WasLeading reads the old list for every client.
	memcpy( last_leaders, leaders, sizeof( leaders ) );
}

static bool G_IsReadyEnt( const edict_t *e ) {
	const int slot = PLAYERNUM( e );
	return slot >= 0 && slot < MAX_CLIENTS && level.ready[slot];
}

void G_Match_ReadyAnnouncement( void ) {
	if( !level.gametype.readyAnnouncementEnabled )
		return;
	int first = TEAM_PLAYERS, last = TEAM_PLAYERS;
	if( G_TeamGame() ) {
		first = TEAM_ALPHA;
		last = TEAM_BETA;
	}

	bool someoneReady = false;
	for( int team = first; team <= last && !someoneReady; team++ ) {
		for( int i = 0; i < teamlist[team].numplayers; i++ ) {
			const edict_t *e = game.edicts + teamlist[team].playerIndices[i];
			// A ready bot does not count here, so bots alone cannot set off the reminders.
			if( !( e->r.svflags & SVF_FAKECLIENT ) && G_IsReadyEnt( e ) ) {
				someoneReady = true;
				break;
			}
		}
	}
	if( !someoneReady )
		return;

	for( int team = first; team <= last; team++ ) {
		for( int i = 0; i < teamlist[team].numplayers; i++ ) {
			edict_t *e = game.edicts + teamlist[team].playerIndices[i];
			if( G_IsReadyEnt( e ) || !e->r.client || trap_GetClientState( PLAYERNUM( e ) ) != CS_SPAWNED )
				continue;
			client_teamreset_t &state = e->r.client->teamState;
			// Each client has its own timer, so however often this is called, a reminder comes
			// only after game.realtime has passed the stored time, 20000 beyond the last one.
			if( state.readyUpWarningNext >= game.realtime )
				continue;
			state.readyUpWarningNext = game.realtime + 20000;
			state.readyUpWarningCount++;
			// Reminders one to three play the first sound; the fourth plays the other and resets
			// the count, so the cycle repeats every four.
			if( state.readyUpWarningCount < 4 ) {
				G_AnnouncerSound( e, trap_SoundIndex( "sounds/announcer/pleasereadyup" ), GS_MAX_TEAMS, true, nullptr );
			} else {
				G_AnnouncerSound( e, trap_SoundIndex( "sounds/announcer/readyupalready" ), GS_MAX_TEAMS, true, nullptr );
				state.readyUpWarningCount = 0;
			}
		}
	}
}

void G_Match_SetAutorecordState( const char *state ) {
	trap_ConfigString( CS_AUTORECORDSTATE, state );
}

static bool G_HumanInTeams( void ) {
	// The range takes in TEAM_PLAYERS as well as both team sides, so one loop serves games with
	// and without teams.
	for( int team = TEAM_PLAYERS; team <= TEAM_BETA; team++ ) {
		for( int i = 0; i < teamlist[team].numplayers; i++ ) {
			if( !( game.edicts[teamlist[team].playerIndices[i]].r.svflags & SVF_FAKECLIENT ) )
				return true;
		}
	}
	return false;
}

static const char *G_FirstPlayerName( int team ) {
	if( !teamlist[team].numplayers )
		return "";
	// Index 0 is the top scorer, as member lists are sorted by score; the name is the client's own
	// buffer, not a copy.
	return game.edicts[teamlist[team].playerIndices[0]].r.client->connState.name;
}

// Letters, digits and "_-()." only, never "..": what the date, the names and the cleaned
// players' text are made of.
static bool G_ValidDemoName( const char *name ) {
	if( !name[0] || strstr( name, ".." ) )
		return false;
	for( const char *p = name; *p; p++ ) {
		// The cast matters because isalnum is undefined for negative char values, which bytes
		// above 127 can be.
		if( !isalnum( (unsigned char)*p ) && !strchr( "_-().", *p ) )
			return false;
	}
	return true;
}

void G_Match_Autorecord_Start( void ) {
	// The state is published before the checks, so clients get "start" even when no demo is
	// recorded.
	G_Match_SetAutorecordState( "start" );
	if( !G_HumanInTeams() || !g_autorecord->integer )
		return;

	const time_t now = time( nullptr );
	struct tm local;
	localtime_r( &now, &local );
	char date[32];
	Q_snprintfz( date, sizeof( date ), "%04d-%02d-%02d_%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
		local.tm_mday, local.tm_hour, local.tm_min );

	char players[MAX_STRING_CHARS];
	const char *matchName = trap_GetConfigString( CS_MATCHNAME );
	Q_strncpyz( players, matchName ? matchName : "", sizeof( players ) );
	// Without a match name, a game with one player per side is named after its two players.
	if( !players[0] && gs.gameState.stats[GAMESTATE_STAT_MAXPLAYERSPERTEAM] == 1 ) {
		Q_strncatz( players, G_FirstPlayerName( TEAM_ALPHA ), sizeof( players ) );
		Q_strncatz( players, " vs ", sizeof( players ) );
		Q_strncatz( players, G_FirstPlayerName( TEAM_BETA ), sizeof( players ) );
	}
	if( players[0] ) {
		std::string text( players );
		const size_t vs = text.find( " vs " );
		// The separator's spaces would fail G_ValidDemoName, so "a vs b" becomes "a_vs_b".
		if( vs != std::string::npos )
			text.replace( vs, 4, "_vs_" );
		Q_strncpyz( players, COM_RemoveJunkChars( COM_RemoveColorTokensExt( text.c_str(), false ) ), sizeof( players ) );
	}

	// Scales 0..32767 to 1..9999, which fits the four digits of "%04i": 0 gives "0001" and 32767
	// gives "9999".
	const int number = (int)( (float)( rand() & 0x7fff ) / 32767.0f * 9998.0f + 1.0f );
	Q_snprintfz( level.autorecord_name, sizeof( level.autorecord_name ),
		"%s_%s_%s%s%s_auto%04i", date, gs.gametypeName, level.mapname, players[0] ? "_" : "", players, number );
	// the name goes into a command: it must stay one plain word of a file name
	if( !G_ValidDemoName( level.autorecord_name ) ) {
		G_Printf( "G_Match_Autorecord_Start: not recording under an unusable name\n" );
		// Clears the rejected name so that level.autorecord_name does not keep it.
		level.autorecord_name[0] = 0;
		return;
	}
	trap_Cmd_ExecuteText( EXEC_APPEND, va( "serverrecord %s\n", level.autorecord_name ) );
}

void G_Match_Autorecord_AltStart( void ) {
	G_Match_SetAutorecordState( "altstart" );
}

void G_Match_Autorecord_Stop( void ) {
	G_Match_SetAutorecordState( "stop" );
	if( !g_autorecord->integer )
		return;
	trap_Cmd_ExecuteText( EXEC_APPEND, "serverrecordstop 1\n" );
	// The purge is queued after the stop command, and a limit of zero or less queues none.
	if( g_autorecord_maxdemos->integer > 0 )
		trap_Cmd_ExecuteText( EXEC_APPEND, va( "serverrecordpurge %i\n", g_autorecord_maxdemos->integer ) );
}

void G_Match_Autorecord_Cancel( void ) {
	G_Match_SetAutorecordState( "cancel" );
	if( g_autorecord->integer )
		trap_Cmd_ExecuteText( EXEC_APPEND, "serverrecordcancel 1\n" );
}

void G_Match_Autorecord_Stats( void ) {
	for( int i = 0; i < gs.maxclients; i++ ) {
		edict_t *e = PLAYERENT( i );
		if( !e->r.inuse || !e->r.client || e->s.team == TEAM_SPECTATOR || ( e->r.svflags & SVF_FAKECLIENT ) )
			continue;
		// The quotes keep the stats message together as a single argument of the command.
		trap_GameCmd( e, va( "plstats 2 \"%s\"", G_StatsMessage( e ) ) );
	}
}
