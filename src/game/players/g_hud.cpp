// The heads-up display values every snapshot carries, the player under the crosshair, and the
// scoreboard and accuracy statistics sent to the clients that look at them.
#include "game/g_traps.h"

// Fills each client's stats, finds the player that client is looking at, and builds and sends the
// scoreboard text. G_ScoreboardDue reads the layout flag that G_SetClientStats stores, so the
// stats decide who gets the regular scoreboard. This buffer is shared working space: the game
// type's text goes in, the spectators are appended, and G_BuildScoreboard rewrites it as the
// finished command. The command is built at most once per update and reused for each client that
// is due.
char scoreboardString[MAX_SCOREBOARD_STRING];

static int G_MatchState( void ) {
	return gs.gameState.stats[GAMESTATE_STAT_MATCHSTATE];
}
static bool G_MatchFlag( int flag ) {
	return ( gs.gameState.stats[GAMESTATE_STAT_FLAGS] & flag ) != 0;
}

// Works in place and keeps the length, so the text must be writable and end with a null byte.
void G_QuoteSafe( char *text ) {
	for( ; *text; text++ ) {
		if( *text == '"' )
			*text = '\'';
	}
}

static int G_LayoutFlags( const edict_t *ent ) {
	const game_client_t *client = ent->r.client;
	int flags = 0;
	// After playtime the scoreboard is shown whether or not the client asked for it.
	if( client->levelState.showscores || G_MatchState() > MATCH_STATE_PLAYTIME )
		flags |= STAT_LAYOUT_SCOREBOARD;
	// With one player per team there are no team mates to list.
	if( G_MatchFlag( MATCHFLAG_TEAM_BASED ) && gs.gameState.stats[GAMESTATE_STAT_MAXPLAYERSPERTEAM] != 1 )
		flags |= STAT_LAYOUT_TEAMTAB;
	if( G_MatchFlag( MATCHFLAG_CHALLENGERS_QUEUE ) && client->connState.queueTimeStamp )
		flags |= STAT_LAYOUT_CHALLENGER;
	const int playerNum = PLAYERNUM( ent );
	if( G_MatchState() < MATCH_STATE_COUNTDOWN && playerNum >= 0 && playerNum < MAX_CLIENTS && level.ready[playerNum] )
		flags |= STAT_LAYOUT_READY;
	return flags;
}

// A pointed team mate's health and armour in twelve bits.
static int G_PackPointedTeammate( const edict_t *mate ) {
	int health = std::max( G_RoundedHealth( mate->health ), 0 );
	int overHealth = 0;
	// Health over 100 is kept as the excess, at most 100, and the bit 0x20 tells the two ranges
	// apart: 150 becomes 50 with the bit set.
	if( health > 100 ) {
		health = std::min( health - 100, 100 );
		overHealth = 0x20;
	}
	int armor = 0;
	if( mate->r.client ) {
		const float count = mate->r.client->spawnState.armor;
		if( GS_Armor_TagForCount( count ) )
			armor = std::min( G_RoundedHealth( count ), 150 );
	}
	// Bits 0 to 4 hold health in steps of 3.2, bit 5 the mark for over 100, and bits 6 to 11
	// armour in steps of 5. Health 125 with armour 50 gives 7 + 32 + 640 = 679. The caps keep each
	// field within its bits: 100 / 3.2 gives 31 and 150 / 5 gives 30.
	return ( ( ( armor / 5 ) & 63 ) << 6 ) | ( (int)( health / 3.2f ) & 31 ) | overHealth;
}

// 0 stands for nobody, as it is the world's number and never a player's. A killer from the same
// team gives 0 too.
static int G_LastKillerStat( const edict_t *ent ) {
	const edict_t *killer = ent->r.client->connState.lastKiller;
	// a killer who has left since is no longer shown
	if( !killer || !killer->r.inuse || !killer->r.client || GS_IsTeamDamage( &ent->s, &killer->s ) )
		return 0;
	return ENTNUM( killer );
}

void G_SetClientStats( edict_t *ent ) {
	game_client_t *client = ent->r.client;
	// While chasing, the stats stay as they are and none of the values below is written.
	if( client->spawnState.chaseActive )
		return;
	int16_t *stats = client->ps.stats;
	const bool spectator = ent->s.team == TEAM_SPECTATOR;

	stats[STAT_LAYOUTFLAGS] = (int16_t)G_LayoutFlags( ent );
	stats[STAT_TEAM] = stats[STAT_REALTEAM] = (int16_t)ent->s.team;
	stats[STAT_HEALTH] = (int16_t)( spectator ? STAT_NOTSET : G_RoundedHealth( ent->health ) );
	client->score = stats[STAT_SCORE];

	if( G_MatchFlag( MATCHFLAG_INSTAGIB ) )
		stats[STAT_ARMOR] = (int16_t)( g_instashield->integer
			? G_RoundedHealth( client->spawnState.instashieldCharge / 100 * 100 ) : 0 );
	else
		stats[STAT_ARMOR] = (int16_t)G_RoundedHealth( client->spawnState.armor );

	if( client->spawnState.pickupMsgTime < level.time )
		stats[STAT_PICKUP_ITEM] = 0;
	stats[STAT_SCORE] = (int16_t)( spectator ? STAT_NOTSET : client->levelState.stats.score );

	if( G_MatchFlag( MATCHFLAG_TEAM_BASED ) ) {
		stats[STAT_TEAM_ALPHA_SCORE] = (int16_t)G_Teams_TeamScore( TEAM_ALPHA );
		stats[STAT_TEAM_BETA_SCORE] = (int16_t)G_Teams_TeamScore( TEAM_BETA );
	} else {
		stats[STAT_TEAM_ALPHA_SCORE] = stats[STAT_TEAM_BETA_SCORE] = STAT_NOTSET;
	}

	// Milliseconds become whole seconds rounded up: 1200 gives 2, so 0 appears only when no time
	// is left.
	stats[STAT_NEXT_RESPAWN] = (int16_t)ceilf( G_SpawnQueue_NextRespawnTime( client->connState.team ) * 0.001f );

	// Cleared first, so that an earlier team mate's value does not linger once nobody or an
	// opponent is pointed at.
	stats[STAT_POINTED_TEAMPLAYER] = 0;
	const int pointed = G_FindPointedPlayer( ent );
	stats[STAT_POINTED_PLAYER] = (int16_t)pointed;
	if( pointed && G_MatchFlag( MATCHFLAG_TEAM_BASED ) && game.edicts[pointed].s.team == ent->s.team )
		stats[STAT_POINTED_TEAMPLAYER] = (int16_t)G_PackPointedTeammate( &game.edicts[pointed] );

	stats[STAT_LAST_KILLER] = (int16_t)G_LastKillerStat( ent );
}

// A line from the eye reaches one of the eight corners of a small box around the player.
static bool G_PointedPlayerVisible( edict_t *self, const vec3_t eye, const edict_t *other ) {
	static const vec3_t boxMins = { -4, -4, -4 }, boxMaxs = { 4, 4, 4 };
	vec3_t corners[8];
	BuildBoxPoints( corners, other->s.origin, boxMins, boxMaxs );
	for( const auto &corner : corners ) {
		trace_t trace;
		// The mask includes bodies and corpses, so the trace has to strike the wanted player
		// first. Somebody in between blocks that corner, and reaching the corner without striking
		// the player does not count.
		G_Trace( &trace, eye, vec3_origin, vec3_origin, corner, self, MASK_OPAQUE | CONTENTS_BODY | CONTENTS_CORPSE );
		if( trace.ent && trace.ent == ENTNUM( other ) )
			return true;
	}
	return false;
}

// The visible player best aligned with the view, beyond 0.9 and within 1000 units; among equals
// the first in slot order. The candidates are tried best first, so that the traces stop at the
// first visible one.
int G_FindPointedPlayer( edict_t *self ) {
	// Player entities start at 1, so 0 is free to mean nobody.
	if( G_IsDeadPlayer( self ) )
		return 0;
	const player_state_t *ps = &self->r.client->ps;
	vec3_t eye, forward;
	VectorCopy( ps->pmove.origin, eye );
	eye[2] += ps->viewheight;
	AngleVectors( ps->viewangles, forward, nullptr, nullptr );

	struct candidate_t {
		float dot;
		edict_t *ent;
	};
	static candidate_t candidates[GS_MAX_CLIENTS];
	int count = 0;
	for( int i = 0; i < gs.maxclients; i++ ) {
		edict_t *other = PLAYERENT( i );
		if( !other->r.inuse || !other->r.client || other == self || !other->r.solid || ( other->r.svflags & SVF_NOCLIENT ) )
			continue;
		vec3_t dir;
		// Distance and direction run from origin to origin, while the visibility traces start at
		// the eye.
		VectorSubtract( other->s.origin, self->s.origin, dir );
		const float dist = VectorNormalize( dir );
		const float dot = DotProduct( dir, forward );
		// Both vectors have unit length, so the dot product is the cosine of the angle between
		// them; 0.9 is about 26 degrees off the view.
		if( dist <= 1000 && dot > 0.9f )
			candidates[count++] = { dot, other };
	}
	// std::sort promises nothing about the order of equal values, so the slot-order rule needs the
	// stable version.
	std::stable_sort( candidates, candidates + count,
		[]( const candidate_t &a, const candidate_t &b ) { return a.dot > b.dot; } );
	for( int i = 0; i < count; i++ ) {
		if( G_PointedPlayerVisible( self, eye, candidates[i].ent ) )
			return ENTNUM( candidates[i].ent );
	}
	return 0;
}

// Appends one piece while it is shorter than what is left of the 1016-byte budget.
static bool G_ScoreboardAppend( const char *piece ) {
	// A piece goes in whole or not at all, so no entry is cut in the middle of a number. With 1010
	// bytes used, 6 are left and a piece of up to 5 fits. The std::min keeps the unsigned
	// subtraction from wrapping once the text is longer than 1016.
	const size_t len = strlen( scoreboardString );
	if( strlen( piece ) >= 1016 - std::min<size_t>( len, 1016 ) )
		return false;
	Q_strncatz( scoreboardString, piece, sizeof( scoreboardString ) );
	return true;
}

static int G_ScoreboardPing( const game_client_t *client ) {
	return std::min( (int)client->ping, 999 );
}

// Appends the queue after "&w", then the spawned spectators after "&s", then those still
// connecting. The first piece that does not fit ends the whole listing, so the later groups are
// the first to be lost. An empty text stays empty.
void G_ScoreboardMessage_AddSpectators( void ) {
	if( !scoreboardString[0] )
		return;
	if( G_MatchFlag( MATCHFLAG_CHALLENGERS_QUEUE ) ) {
		if( edict_t **queue = G_Teams_ChallengersQueue() ) {
			if( !G_ScoreboardAppend( "&w " ) )
				return;
			for( ; *queue; queue++ ) {
				const edict_t *e = *queue;
				if( !e->r.client || e->r.client->connState.connecting || trap_GetClientState( PLAYERNUM( e ) ) != CS_SPAWNED )
					continue;
				if( !G_ScoreboardAppend( va( "%i %i ", PLAYERNUM( e ), G_ScoreboardPing( e->r.client ) ) ) )
					return;
			}
		}
	}
	if( !G_ScoreboardAppend( "&s " ) )
		return;
	const int *members = G_Teams_MemberList( TEAM_SPECTATOR );
	// The list ends at -1, whereas the challengers queue above ends at a null pointer.
	for( const int *m = members; *m != -1; m++ ) {
		const edict_t *e = &game.edicts[*m];
		const game_client_t *client = e->r.client;
		if( !client || client->connState.connecting || trap_GetClientState( PLAYERNUM( e ) ) != CS_SPAWNED ||
			client->connState.queueTimeStamp )
			continue;
		if( !G_ScoreboardAppend( va( "%i %i ", PLAYERNUM( e ), G_ScoreboardPing( client ) ) ) )
			return;
	}
	for( const int *m = members; *m != -1; m++ ) {
		const edict_t *e = &game.edicts[*m];
		if( !e->r.client )
			continue;
		// A second pass over the same list puts connecting clients last, with -1 in place of a
		// ping.
		if( e->r.client->connState.connecting || trap_GetClientState( PLAYERNUM( e ) ) == CS_CONNECTED ) {
			if( !G_ScoreboardAppend( va( "%i %i ", PLAYERNUM( e ), -1 ) ) )
				return;
		}
	}
}

// The ammunition tags the weapon's item names, 0 for none.
static void G_WeaponAmmoTags( int weapon, int *strong, int *weak ) {
	const itemdef_t *item = GS_FindItemByTag( weapon );
	*strong = item ? item->ammoTag : 0;
	*weak = item ? item->weakAmmoTag : 0;
}

// Returns a static buffer that the next call overwrites, so the text must be used before then. The
// numbers are those of the chased player if there is a valid one, otherwise the client's own.
const char *G_PlayerStatsMessage( edict_t *ent ) {
	static char entry[1024];
	const edict_t *target = ent;
	const game_client_t *client = ent->r.client;
	if( client->spawnState.chaseActive ) {
		const int t = client->spawnState.chaseTarget;
		if( t >= 1 && t <= gs.maxclients && game.edicts[t].r.client )
			target = &game.edicts[t];
	}
	const client_levelstats_t &stats = target->r.client->levelState.stats;

	Q_strncpyz( entry, "plstats 0 \"", sizeof( entry ) );
	Q_strncatz( entry, va( " %d", PLAYERNUM( target ) ), sizeof( entry ) );
	for( int weapon = WEAP_GUNBLADE; weapon <= WEAP_INSTAGUN; weapon++ ) {
		int strongTag, weakTag;
		G_WeaponAmmoTags( weapon, &strongTag, &weakTag );
		// A tag outside the ammunition range counts as 0, so a weapon that lacks one kind needs no
		// case of its own and the index stays within the array.
		auto count = [&]( const int *values, int tag ) {
			return tag >= AMMO_GUNBLADE && tag < AMMO_TOTAL ? values[tag - AMMO_GUNBLADE] : 0;
		};
		const int weakShots = count( stats.accuracyShots, weakTag ), strongShots = count( stats.accuracyShots, strongTag );
		const int shots = strongShots + weakShots;
		Q_strncatz( entry, va( " %d", shots ), sizeof( entry ) );
		// The number of fields varies, and a reader must follow the same rules: a weapon without
		// shots sends a single 0. A lasergun with 10 strong shots and 4 hits, and 5 weak shots and
		// 1 hit, sends 15 5 10 4. Without the weak shots it sends 10 4 10, as the strong hits then
		// equal the total.
		if( shots <= 0 )
			continue;
		Q_strncatz( entry, va( " %d", count( stats.accuracyHits, strongTag ) + count( stats.accuracyHits, weakTag ) ),
			sizeof( entry ) );
		if( weapon == WEAP_LASERGUN || weapon == WEAP_ELECTROBOLT ) {
			Q_strncatz( entry, va( " %d", strongShots ), sizeof( entry ) );
			if( weakShots )
				Q_strncatz( entry, va( " %d", count( stats.accuracyHits, strongTag ) ), sizeof( entry ) );
		}
	}
	Q_strncatz( entry, "\"", sizeof( entry ) );
	return entry;
}

// Whether the client is sent the scoreboard now (when forced, whether or not it shows it).
static bool G_ScoreboardDue( const edict_t *ent, unsigned int realtime, bool forced ) {
	if( !ent->r.inuse || !ent->r.client )
		return false;
	const game_client_t *client = ent->r.client;
	// The stored time already lies at the next multiple of the interval, and a further interval
	// must pass. A client served at 2.3 intervals is stored as 3 and is due again after 4. Forced
	// sends obey this too.
	if( realtime <= client->levelState.scoreboardTime + SCOREBOARD_INTERVAL )
		return false;
	return forced || ( client->ps.stats[STAT_LAYOUTFLAGS] & STAT_LAYOUT_SCOREBOARD );
}

// The scoreboard command text, from the game type and the spectators.
static void G_BuildScoreboard( void ) {
	const size_t maxlen = MAX_SCOREBOARD_STRING - strlen( "scb \"\"" );

	const char *text = level.gametype.asEngineHandle < 0 ? G_Gametype_GENERIC_ScoreboardMessage()
		: G_asCallScoreboardMessage( (unsigned int)maxlen );
	// The game type may hand back this very buffer, which must not be copied onto itself. A null
	// text becomes an empty one.
	if( text != scoreboardString )
		Q_strncpyz( scoreboardString, text ? text : "", sizeof( scoreboardString ) );
	G_ScoreboardMessage_AddSpectators();

	// The command adds 6 characters around the body. The body holds at most MAX_SCOREBOARD_STRING
	// - 7, so both together with the final null byte just fill the buffer.
	char body[MAX_SCOREBOARD_STRING - 6];
	static_assert( sizeof( body ) == MAX_SCOREBOARD_STRING - 6, "the text inside the command" );
	// Copied out first, because formatting the buffer into itself would overwrite the text while
	// it is being read.
	Q_strncpyz( body, scoreboardString, sizeof( body ) );
	// the text is one quoted argument: a quote inside would split it
	G_QuoteSafe( body );
	Q_snprintfz( scoreboardString, sizeof( scoreboardString ), "scb \"%s\"", body );
}

// The text is built once per update, and only when some client is due to receive it: a
// server with nobody to send it to runs no game-type script for it.
static void G_SendScoreboard( bool forced, bool *built ) {
	const unsigned int realtime = (unsigned int)game.realtime;
	for( int i = 0; i < gs.maxclients; i++ ) {
		edict_t *ent = PLAYERENT( i );
		if( !G_ScoreboardDue( ent, realtime, forced ) )
			continue;
		if( !*built ) {
			G_BuildScoreboard();
			*built = true;
		}
		game_client_t *client = ent->r.client;
		// Rounding up to a multiple of the interval brings clients first served at different
		// moments into step, so that one build can serve them together.
		client->levelState.scoreboardTime = realtime + SCOREBOARD_INTERVAL - realtime % SCOREBOARD_INTERVAL;
		trap_GameCmd( ent, scoreboardString );
		trap_GameCmd( ent, G_PlayerStatsMessage( ent ) );
	}
}

// Both passes share the built flag, so the forced one reuses a text already made. Clients served
// by the first pass are not sent it twice, since their stored time has moved on.
void G_UpdateScoreBoardMessages( void ) {
	static int64_t countdown;
	bool built = false;
	G_SendScoreboard( false, &built );
	// The countdown starts at 0, so the first update with time elapsed forces a send. Adding whole
	// periods afterwards keeps the overrun: -50 becomes 9950, not 10000.
	countdown -= game.snapFrameTime;
	if( countdown > 0 )
		return;
	while( countdown < 1 )
		countdown += 10000;
	G_SendScoreboard( true, &built );
}
