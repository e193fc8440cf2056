// Game commands that talk to players: console and centre prints, chat, obituaries and the
// match help message, and the dedicated server's console echo.
#include "game/g_traps.h"

// Builds the text commands that reach players' consoles and screens. Each print formats into a
// local buffer, turns double quotes into single ones and wraps the text in a quoted command; a
// null receiver means everyone. Chat adds the sender's number and a team filter, and a dedicated
// server echoes broadcasts of console prints and chat. The match help message is a number worked
// out from the match state and sent only when it changes.
constexpr size_t G_MSG_SIZE = 1024;

// The text travels inside double quotes: a quote of its own would end it early.
static void G_FormatMessage( char *msg, const char *format, va_list argptr ) {
	Q_vsnprintfz( msg, G_MSG_SIZE, format, argptr );
	for( char *p = msg; *p; p++ ) {
		if( *p == '"' )
			*p = '\'';
	}
}

// Formats the caller's arguments into the local buffer `msg`.
#define G_FORMAT_ARGS( msg, format ) \
	char msg[G_MSG_SIZE]; \
	do { \
		va_list argptr; \
		va_start( argptr, format ); \
		G_FormatMessage( msg, format, argptr ); \
		va_end( argptr ); \
	} while( 0 )

// Only a broadcast is echoed on a dedicated server; a print to one player is not. An entity that
// is no client in use is skipped.
static void G_SendPrint( edict_t *ent, const char *msg ) {
	if( !ent ) {
		if( dedicated && dedicated->integer )
			G_Printf( "%s", msg );
		trap_GameCmd( nullptr, va( "pr \"%s\"", msg ) );
		return;
	}
	if( ent->r.inuse && ent->r.client )
		trap_GameCmd( ent, va( "pr \"%s\"", msg ) );
}

void G_PrintMsg( edict_t *ent, const char *format, ... ) {
	G_FORMAT_ARGS( msg, format );
	G_SendPrint( ent, msg );
}

void G_CenterPrintMsg( edict_t *ent, const char *format, ... ) {
	G_FORMAT_ARGS( msg, format );
	trap_GameCmd( ent, va( "cp \"%s\"", msg ) );
}

void G_PrintChasersf( edict_t *self, const char *format, ... ) {
	if( !self )
		return;
	G_FORMAT_ARGS( msg, format );

	for( int i = 1; i <= gs.maxclients; i++ ) {
		edict_t *ent = &game.edicts[i];
		const game_client_t *client = ent->r.client;
		// Chasers are found by the target's entity number, and only while their chase is active.
		if( client && client->spawnState.chaseActive && client->spawnState.chaseTarget == self->s.number )
			G_SendPrint( ent, msg );
	}
}

static bool G_ChatReceives( const edict_t *ent ) {
	return ent->r.inuse && ent->r.client && trap_GetClientState( PLAYERNUM( ent ) ) >= CS_CONNECTED;
}

void G_ChatMsg( edict_t *ent, edict_t *who, bool teamonly, const char *format, ... ) {
	G_FORMAT_ARGS( msg, format );

	// Team chat needs a sender whose team can be compared; without one, teamonly is ignored and
	// the message is public.
	const bool team = who && teamonly;
	const char *cmd = va( "%s %i \"%s\"", team ? "tch" : "ch", who ? ENTNUM( who ) : 0, msg );

	// With a receiver given, the message goes to that client or nowhere. A team message from alpha
	// addressed to a beta player is dropped.
	if( ent ) {
		if( G_ChatReceives( ent ) && ( !team || ent->s.team == who->s.team ) )
			trap_GameCmd( ent, cmd );
		return;
	}

	if( dedicated && dedicated->integer ) {
		if( !who )
			G_Printf( "^2console: %s\n", msg );
		else if( who->r.client && team )
			G_Printf( "^3[%s]^7%s:^3 %s\n", who->r.client->ps.stats[STAT_TEAM] ? "TEAM" : "SPEC",
				who->r.client->connState.name, msg );
		else if( who->r.client )
			G_Printf( "%s^2: %s\n", who->r.client->connState.name, msg );
	}

	if( team ) {
		for( int i = 0; i < gs.maxclients; i++ ) {
			edict_t *other = PLAYERENT( i );
			if( G_ChatReceives( other ) && other->s.team == who->s.team )
				trap_GameCmd( other, cmd );
		}
		return;
	}
	trap_GameCmd( nullptr, cmd );
}

void G_Obituary( edict_t *victim, edict_t *attacker, int mod ) {
	// The command carries both entity numbers, so a death without an attacker entity sends nothing
	// here.
	if( victim && attacker )
		trap_GameCmd( nullptr, va( "obry %i %i %i", ENTNUM( victim ), ENTNUM( attacker ), mod ) );
}

// The first matching rule wins, so waiting for players hides everything else. A spectator in a
// challengers queue game gets 1 with a queue time and 2 without; in other games, 3 unless chasing.
static int G_MatchMessageFor( const edict_t *ent ) {
	const int flags = gs.gameState.stats[GAMESTATE_STAT_FLAGS];
	const int state = gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE];
	const game_client_t *client = ent->r.client;
	if( flags & MATCHFLAG_WAITING )
		return 5;
	if( state > MATCH_STATE_PLAYTIME )
		return 0;
	if( ent->s.team == TEAM_SPECTATOR ) {
		if( flags & MATCHFLAG_CHALLENGERS_QUEUE )
			return client->connState.queueTimeStamp ? 1 : 2;
		return client->spawnState.chaseActive ? 0 : 3;
	}
	if( state == MATCH_STATE_WARMUP ) {
		const int num = PLAYERNUM( ent );
		return num >= 0 && num < MAX_CLIENTS && level.ready[num] ? 0 : 4;
	}
	return 0;
}

void G_UpdatePlayerMatchMsg( edict_t *ent ) {
	if( !ent || !ent->r.client )
		return;
	const int msg = G_MatchMessageFor( ent );
	game_client_t *client = ent->r.client;
	// The last number sent is remembered per client, which makes it cheap to call this after every
	// small change.
	if( msg != client->levelState.matchMessage ) {
		client->levelState.matchMessage = msg;
		trap_GameCmd( ent, va( "mm %i", msg ) );
	}
}

void G_UpdatePlayersMatchMsgs( void ) {
	for( int i = 1; i <= gs.maxclients; i++ ) {
		if( game.edicts[i].r.inuse )
			G_UpdatePlayerMatchMsg( &game.edicts[i] );
	}
}

int G_PlayerGender( edict_t *player ) {
	(void)player;
	return 2;
}
