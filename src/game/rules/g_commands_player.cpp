// The players' own commands besides chat and votes: timeouts, the coin toss, operator login,
// player lists and statistics, suicide and item use, cheats, and the position tools.
#include "game/g_traps.h"

// Carries out the commands a player sends about the match or himself. A command takes the caller's
// edict, reads its words through the trap_Cmd_ calls and tests match state, team, cheats or
// waiting times where these matter. The two timeout commands share level.timeout: one sets the
// pause flag and the end time, the other only sets a new end time. Login and position limits sit
// in the client's cmdState and count in game.realtime, while the suicide delay counts in
// level.time. The stats and whois commands find their player through G_CmdTarget, and loading or
// setting a position goes through G_Teleport.
static void G_AnnounceVariant( const char *format ) {
	G_AnnouncerSound( nullptr, trap_SoundIndex( va( format, G_Cmd_RandomVariant() ) ), GS_MAX_TEAMS, true, nullptr );
}

//
// Timeouts
//

static bool G_CmdTeamBased( void ) { return G_Cmd_MatchFlag( MATCHFLAG_TEAM_BASED ); }

// A team's number in a team-based game, else the player's number: whose allowance is used.
static int G_TimeoutCaller( const edict_t *ent ) {
	return G_CmdTeamBased() ? ent->s.team : PLAYERNUM( ent );
}

// Starts a pause, or renews one that is about to run out. Whoever renews a pause becomes its
// caller, so from then on that side is the one that can end it early with Cmd_Timein_f.
void Cmd_Timeout_f( edict_t *ent ) {
	if( ent->s.team == TEAM_SPECTATOR || G_Cmd_MatchState() != MATCH_STATE_PLAYTIME )
		return;
	timeout_t &timeout = level.timeout;
	const bool paused = G_Cmd_MatchFlag( MATCHFLAG_PAUSED );
	// What is left of the pause is endtime minus time. Below TIMEOUT_ABOUT_TO_END a new call is
	// let through, so a pause can be prolonged without play resuming in between.
	if( paused && timeout.endtime - timeout.time >= TIMEOUT_ABOUT_TO_END ) {
		G_PrintMsg( ent, "Timeout already in progress\n" );
		return;
	}
	const int caller = G_TimeoutCaller( ent );
	// caller indexes timeout.used, so a number outside 0 to MAX_CLIENTS - 1 must not go further.
	if( caller < 0 || caller >= MAX_CLIENTS )
		return;
	// -1 means no limit and 0 means no timeouts. With a limit of 2, calls made at used 0 and 1
	// pass and the third, at used 2, is refused.
	if( g_maxtimeouts->integer != -1 && timeout.used[caller] >= g_maxtimeouts->integer ) {
		if( !g_maxtimeouts->integer )
			G_PrintMsg( ent, "Timeouts are not allowed on this server\n" );
		else if( G_CmdTeamBased() )
			G_PrintMsg( ent, "Your team doesn't have any timeouts left\n" );
		else
			G_PrintMsg( ent, "You don't have any timeouts left\n" );
		return;
	}
	G_PrintMsg( nullptr, "%s%s called a timeout\n", ent->r.client->connState.name, S_COLOR_WHITE );
	if( !paused )
		G_AnnounceVariant( "sounds/announcer/timeout/timeout%02i" );
	timeout.used[caller]++;
	gs.gameState.stats[GAMESTATE_STAT_FLAGS] |= MATCHFLAG_PAUSED;
	timeout.caller = caller;
	// Counted from the present timeout.time and not added to the old end, so renewing a pause does
	// not stack the remainder on top of the new length.
	timeout.endtime = timeout.time + TIMEOUT_LENGTH;
}

// Changes only when the pause ends: the paused flag stays set here, and the allowance spent on the
// timeout is not given back.
void Cmd_Timein_f( edict_t *ent ) {
	if( ent->s.team == TEAM_SPECTATOR )
		return;
	timeout_t &timeout = level.timeout;
	if( !G_Cmd_MatchFlag( MATCHFLAG_PAUSED ) ) {
		G_PrintMsg( ent, "No timeout in progress.\n" );
		return;
	}
	// The limit itself is included, as in the test of Cmd_Timeout_f, so with exactly
	// TIMEOUT_ABOUT_TO_END left both commands are refused.
	if( timeout.endtime - timeout.time <= TIMEOUT_ABOUT_TO_END ) {
		G_PrintMsg( ent, "The timeout is about to end already.\n" );
		return;
	}
	// In a team-based game the numbers compared are team numbers, so a teammate of the caller may
	// end the pause too.
	if( G_TimeoutCaller( ent ) != timeout.caller ) {
		G_PrintMsg( ent, G_CmdTeamBased() ? "Your team didn't call this timeout.\n" : "You didn't call this timeout.\n" );
		return;
	}
	timeout.endtime = timeout.time + TIMEIN_LENGTH;
	G_AnnounceVariant( "sounds/announcer/timeout/timein%02i" );
	G_PrintMsg( nullptr, "%s%s called a timein\n", ent->r.client->connState.name, S_COLOR_WHITE );
}

void Cmd_CoinToss_f( edict_t *ent ) {
	if( G_Cmd_MatchState() > MATCH_STATE_WARMUP && !G_Cmd_MatchFlag( MATCHFLAG_PAUSED ) ) {
		G_PrintMsg( ent, "You can only toss coins during warmup or timeouts\n" );
		return;
	}
	if( CheckFlood( ent, false ) )
		return;
	const char *choice = trap_Cmd_Argv( 1 );
	const bool heads = !strcasecmp( choice, "heads" );
	// strcasecmp gives zero on a match, so this refuses whatever is neither of the two words.
	if( !heads && strcasecmp( choice, "tails" ) ) {
		G_PrintMsg( ent, "You have to choose heads or tails when tossing a coin\n" );
		return;
	}
	// Sixteen bytes are enough because choice is by now heads or tails in some mix of case.
	char upper[16];
	Q_strncpyz( upper, choice, sizeof( upper ) );
	Q_strupr( upper );
	// The low bit of rand() is the side that came up, 0 for heads and 1 for tails. A player who
	// chose tails wins on 1; on 0 the losing message names heads, the opposite of the choice.
	const bool won = ( rand() & 1 ) == ( heads ? 0 : 1 );
	if( won )
		G_PrintMsg( nullptr, "^3COINTOSS %s: ^7It was %s! %s ^7tossed a coin and ^2won!\n", upper, choice,
			ent->r.client->connState.name );
	else
		G_PrintMsg( nullptr, "^3COINTOSS %s: ^7It was %s! %s ^7tossed a coin and ^1lost!\n", upper,
			heads ? "tails" : "heads", ent->r.client->connState.name );
}

//
// Operator login
//

// Compares the whole of both texts padded to one length, so the time taken tells nothing of
// where they differ.
static bool G_SecretEquals( const char *secret, const char *given ) {
	constexpr size_t SPAN = MAX_INFO_STRING;
	const size_t secretLen = strlen( secret ), givenLen = strlen( given );
	// The loop does not see characters from SPAN onward, so a text that long counts as a
	// difference by itself, even if both are the same.
	unsigned int diff = ( secretLen >= SPAN ) | ( givenLen >= SPAN ) | (unsigned int)( secretLen != givenLen );
	for( size_t i = 0; i < SPAN; i++ ) {
		const unsigned char a = i < secretLen ? (unsigned char)secret[i] : 0;
		const unsigned char b = i < givenLen ? (unsigned char)given[i] : 0;
		diff |= a ^ b;
	}
	return diff == 0;
}

// Wrong passwords are counted in cmdState. Once the free attempts are used up, a failure also sets
// a waiting time, during which even the right password is not compared.
void Cmd_GameOperator_f( edict_t *ent ) {
	game_client_t *client = ent->r.client;
	if( !g_operator_password->string[0] ) {
		G_PrintMsg( ent, "Operator is disabled in this server\n" );
		return;
	}
	if( trap_Cmd_Argc() < 2 ) {
		G_PrintMsg( ent, "Usage: 'operator <password>' or 'op <password>'\n" );
		return;
	}
	client_cmdstate_t &state = client->cmdState;
	if( game.realtime < state.operatorRetryTime ) {
		// Adding 999 rounds up to whole seconds: 1 ms left is shown as 1 second and 1500 ms as 2,
		// so the message never says 0.
		G_PrintMsg( ent, "Too many wrong operator passwords: wait %d seconds.\n",
			(int)( ( state.operatorRetryTime - game.realtime + 999 ) / 1000 ) );
		return;
	}
	if( !G_SecretEquals( g_operator_password->string, trap_Cmd_Argv( 1 ) ) ) {
		state.operatorFailures++;
		if( state.operatorFailures >= OPERATOR_FREE_ATTEMPTS ) {
			// The failure that reaches OPERATOR_FREE_ATTEMPTS gives a shift of 0, the plain delay.
			// Later ones double it up to five times, 32 times OPERATOR_RETRY_DELAY, and the cap
			// keeps the shift small however many failures pile up.
			const int doublings = std::min( state.operatorFailures - OPERATOR_FREE_ATTEMPTS, 5 );
			state.operatorRetryTime = game.realtime + ( OPERATOR_RETRY_DELAY << doublings );
		}
		G_PrintMsg( ent, "Incorrect operator password.\n" );
		return;
	}
	state.operatorFailures = 0;
	state.operatorRetryTime = 0;
	// Announced only on the change, so a repeated login stays quiet.
	if( !client->connState.isOperator )
		G_PrintMsg( nullptr, "%s^7 is now a game operator\n", client->connState.name );
	client->connState.isOperator = true;
}

//
// Information
//

constexpr size_t PLAYERS_LIST_LIMIT = 924;

// Builds one message of the list, starting at the player number given as argument.
// PLAYERS_LIST_LIMIT leaves 100 of the 1024 bytes for what follows the rows: the dots, the closing
// rule and the count line, together about 40 characters.
static void Cmd_PlayersExt_f( edict_t *ent, bool onlySpecs ) {
	const char *cmdname = onlySpecs ? "spectators" : "players";
	int start = trap_Cmd_Argc() > 1 ? atoi( trap_Cmd_Argv( 1 ) ) : 0;
	// Clamps to an existing slot: with 16 clients, -3 becomes 0 and 40 becomes 15.
	start = std::max( 0, std::min( start, gs.maxclients - 1 ) );

	char msg[1024];
	msg[0] = 0;
	int count = 0, i;
	for( i = start; i < gs.maxclients; i++ ) {
		if( trap_GetClientState( i ) != CS_SPAWNED )
			continue;
		const edict_t *e = PLAYERENT( i );
		if( !e->r.client || ( onlySpecs && e->s.team != TEAM_SPECTATOR ) )
			continue;
		char line[64];
		Q_snprintfz( line, sizeof( line ), "%3i %s%s\n", i, e->r.client->connState.name,
			e->r.client->connState.isOperator ? " op" : "" );
		if( !count )
			Q_strncatz( msg, "num name\n--- ---------------\n", sizeof( msg ) );
		// Breaking here leaves i at the first player not shown and below maxclients, which brings
		// up the hint to repeat the command with that number. count holds the rows of this
		// message, not of the whole server.
		if( strlen( msg ) + strlen( line ) > PLAYERS_LIST_LIMIT ) {
			Q_strncatz( msg, "...\n", sizeof( msg ) );
			break;
		}
		Q_strncatz( msg, line, sizeof( msg ) );
		count++;
	}
	if( count )
		Q_strncatz( msg, "--- ---------------\n", sizeof( msg ) );
	Q_strncatz( msg, va( "%3i %s\n", count, cmdname ), sizeof( msg ) );
	G_PrintMsg( ent, "%s", msg );
	if( i < gs.maxclients )
		G_PrintMsg( ent, "Type '%s %i' for more %s\n", cmdname, i, cmdname );
}

void Cmd_Players_f( edict_t *ent ) { Cmd_PlayersExt_f( ent, false ); }
void Cmd_Spectators_f( edict_t *ent ) { Cmd_PlayersExt_f( ent, true ); }

// The one named by the first argument, else the player or whom the player chases.
static edict_t *G_CmdTarget( edict_t *ent, const char *usage ) {
	if( trap_Cmd_Argc() > 2 ) {
		// A null from this function follows a message to the player, so callers simply return.
		G_PrintMsg( ent, "%s", usage );
		return nullptr;
	}
	if( trap_Cmd_Argc() == 2 ) {
		edict_t *target = G_PlayerForText( trap_Cmd_Argv( 1 ) );
		if( !target )
			G_PrintMsg( ent, "No such player\n" );
		return target;
	}
	const client_respawnreset_t &spawn = ent->r.client->spawnState;
	// chaseTarget is an edict number. Edict 0 is the world, so players hold 1 to maxclients; with
	// a number outside that range the caller himself is taken.
	if( spawn.chaseActive && spawn.chaseTarget > 0 && spawn.chaseTarget <= gs.maxclients &&
		game.edicts[spawn.chaseTarget].r.client )
		return &game.edicts[spawn.chaseTarget];
	return ent;
}

// The counts start at AMMO_GUNBLADE, which is index 0. A tag outside the ammo range counts as 0
// instead of being read out of bounds.
static int G_AccuracyCount( const int *counts, int ammoTag ) {
	if( ammoTag < AMMO_GUNBLADE || ammoTag >= AMMO_TOTAL )
		return 0;
	return counts[ammoTag - AMMO_GUNBLADE];
}

// Writes the player's number, a group for each weapon item in tag order and four totals, parted by
// spaces. The text lies in a static buffer, so the next call overwrites it.
const char *G_StatsMessage( edict_t *ent ) {
	static char msg[1024];
	const auto &stats = ent->r.client->levelState.stats;
	Q_snprintfz( msg, sizeof( msg ), "%d", PLAYERNUM( ent ) );
	for( int tag = WEAP_GUNBLADE; tag < WEAP_TOTAL; tag++ ) {
		const itemdef_t *item = GS_FindItemByTag( tag );
		if( !item )
			continue;
		const int strongShots = G_AccuracyCount( stats.accuracyShots, item->ammoTag );
		const int strongHits = G_AccuracyCount( stats.accuracyHits, item->ammoTag );
		const int shots = strongShots + G_AccuracyCount( stats.accuracyShots, item->weakAmmoTag );
		const int hits = strongHits + G_AccuracyCount( stats.accuracyHits, item->weakAmmoTag );
		Q_strncatz( msg, va( " %d", shots ), sizeof( msg ) );
		// A weapon never fired is the single number 0, which keeps its place in the sequence.
		// Groups differ in length, so a reader must go by their values to find the next one.
		if( shots < 1 )
			continue;
		Q_strncatz( msg, va( " %d %d", hits, strongShots ), sizeof( msg ) );
		// Strong hits are added only if weak shots were fired too. 10 strong shots with 4 hits and
		// 5 weak with 2 give 15 6 10 4; the same strong shots alone give 10 4 10.
		if( strongShots != shots )
			Q_strncatz( msg, va( " %d", strongHits ), sizeof( msg ) );
	}
	Q_strncatz( msg, va( " %d %d %d %d", stats.totalDamageGiven, stats.totalDamageReceived, stats.healthTaken,
		stats.armorTaken ), sizeof( msg ) );
	return msg;
}

void Cmd_ShowStats_f( edict_t *ent ) {
	edict_t *target = G_CmdTarget( ent, "Usage: stats [player]\n" );
	if( !target )
		return;
	if( target->s.team == TEAM_SPECTATOR ) {
		G_PrintMsg( ent, "No stats for spectators\n" );
		return;
	}
	trap_GameCmd( ent, va( "plstats 1 \"%s\"", G_StatsMessage( target ) ) );
}

void Cmd_Whois_f( edict_t *ent ) {
	edict_t *target = G_CmdTarget( ent, "Usage: whois [player]\n" );
	if( !target )
		return;
	const game_client_t *client = target->r.client;
	if( client->connState.mmSession > 0 ) {
		const char *login = Info_ValueForKey( client->connState.userinfo, "cl_mm_login" );
		G_PrintMsg( ent, "%s is %s\n", client->connState.name, login ? login : "" );
	} else {
		G_PrintMsg( ent, "Unregistered player\n" );
	}
}

void Cmd_Awards_f( edict_t *ent ) {
	game_client_t *client = ent->r.client;
	linear_allocator_t *awards = client->levelState.stats.awardAllocator;
	if( !awards )
		return;
	char msg[1024];
	Q_snprintfz( msg, sizeof( msg ), "Awards for %s \n", client->connState.name );
	const size_t count = LA_Size( awards );
	for( size_t i = 0; i < count; i++ ) {
		const award_entry_t *entry = static_cast<const award_entry_t *>( LA_Pointer( awards, i ) );
		Q_strncatz( msg, va( "\t%dx %s\n", entry->count, entry->name ), sizeof( msg ) );
	}
	G_PrintMsg( ent, "%s", msg );
}

// With an argument the board is set: 0, or a word that is no number, hides it and another number
// shows it. Without one it is toggled through the reference into levelState.
void Cmd_Score_f( edict_t *ent ) {
	int &showscores = ent->r.client->levelState.showscores;
	if( trap_Cmd_Argc() > 1 )
		showscores = atoi( trap_Cmd_Argv( 1 ) ) != 0;
	else
		showscores = !showscores;
}

void Cmd_PutAway_f( edict_t *ent ) {
	ent->r.client->levelState.showscores = 0;
}

//
// Player actions
//

void Cmd_Kill_f( edict_t *ent ) {
	// A player who is not solid, such as a ghost, has no body to kill.
	if( ent->r.solid == SOLID_NOT )
		return;
	const int64_t wait = G_Cmd_MatchFlag( MATCHFLAG_RACE ) ? 1000 : 5000;
	// With the 5000 ms wait, a respawn at 20000 refuses the command until level.time reaches
	// 25000.
	if( ent->r.client->spawnState.respawnTimeStamp + wait > level.time ) {
		const int seconds = (int)( wait / 1000 );
		G_PrintMsg( ent, "You can't kill yourself in the first %i second%s after a respawn.\n", seconds,
			seconds == 1 ? "" : "s" );
		return;
	}
	// Health is zeroed and G_Killed called directly, with the player passed for all three
	// entities. The generic rules take an attacker equal to the victim as a point lost by his
	// team.
	ent->flags &= ~FL_GODMODE;
	ent->health = 0;
	meansOfDeath = MOD_SUICIDE;
	const vec3_t origin = { 0, 0, 0 };
	G_Killed( ent, ent, ent, 100000, origin, MOD_SUICIDE );
}

void Cmd_Use_f( edict_t *ent ) {
	// The whole argument text is passed, so an item name may have several words. If no item comes
	// back, nothing happens and nothing is printed.
	if( const itemdef_t *item = GS_Cmd_UseItem( &ent->r.client->ps, trap_Cmd_Args(), 0 ) )
		G_UseItem( ent, item );
}

//
// Cheats
//

static bool G_CheatsAllowed( edict_t *ent ) {
	if( sv_cheats->integer )
		return true;
	G_PrintMsg( ent, "Cheats are not enabled on this server.\n" );
	return false;
}

void Cmd_God_f( edict_t *ent ) {
	if( !G_CheatsAllowed( ent ) )
		return;
	ent->flags ^= FL_GODMODE;
	G_PrintMsg( ent, ( ent->flags & FL_GODMODE ) ? "godmode ON\n" : "godmode OFF\n" );
}

void Cmd_Noclip_f( edict_t *ent ) {
	if( !G_CheatsAllowed( ent ) )
		return;
	if( ent->moveType == MOVETYPE_NOCLIP ) {
		ent->moveType = MOVETYPE_PLAYER;
		G_PrintMsg( ent, "noclip OFF\n" );
	} else {
		ent->moveType = MOVETYPE_NOCLIP;
		G_PrintMsg( ent, "noclip ON\n" );
	}
}

// Accepts null, so the tag loops can pass the result of GS_FindItemByTag unchecked; their && then
// keeps the type from being read through a null pointer.
static bool G_Pickable( const itemdef_t *item ) {
	return item && ( item->flags & ITFLAG_PICKABLE );
}

void Cmd_Give_f( edict_t *ent ) {
	if( !G_CheatsAllowed( ent ) )
		return;
	// health or weapons given to a body would leave a player who neither fires nor respawns
	if( ent->deadflag || G_IsDeadPlayer( ent ) )
		return;
	game_client_t *client = ent->r.client;
	const char *name = trap_Cmd_Args();
	// With "all" the sections below run one after another, while a single name returns after its
	// own section. A name that matches no section is looked up as an item at the end.
	const bool all = !strcasecmp( name, "all" );

	// Health is tested by the first word because an amount may follow: in "give health 50" the
	// whole text is "health 50". Without exactly three words maxHealth is used.
	if( all || !strcasecmp( trap_Cmd_Argv( 1 ), "health" ) ) {
		ent->health = trap_Cmd_Argc() == 3 ? (float)atoi( trap_Cmd_Argv( 2 ) ) : (float)ent->maxHealth;
		if( !all )
			return;
	}
	if( all || !strcasecmp( name, "weapons" ) ) {
		for( int tag = 1; tag < GS_MAX_ITEM_TAGS; tag++ ) {
			const itemdef_t *it = GS_FindItemByTag( tag );
			if( G_Pickable( it ) && ( it->type & IT_WEAPON ) )
				client->ps.inventory[tag]++;
		}
		if( !all )
			return;
	}
	if( all || !strcasecmp( name, "ammo" ) ) {
		for( int tag = 1; tag < GS_MAX_ITEM_TAGS; tag++ ) {
			const itemdef_t *it = GS_FindItemByTag( tag );
			if( G_Pickable( it ) && ( it->type & IT_AMMO ) )
				Add_Ammo( client, it, 1000, true );
		}
		if( !all )
			return;
	}
	if( all || !strcasecmp( name, "armor" ) ) {
		client->spawnState.armor = (float)GS_Armor_MaxCountForTag( ARMOR_RA );
		if( !all )
			return;
	}
	if( all ) {
		for( int tag = 1; tag < GS_MAX_ITEM_TAGS; tag++ ) {
			const itemdef_t *it = GS_FindItemByTag( tag );
			// Weapons, ammo and armor are excluded because the sections above deal with them. The
			// count is set to 1 and not raised, so repeating the command does not pile items up.
			if( G_Pickable( it ) && !( it->type & ( IT_WEAPON | IT_AMMO | IT_ARMOR ) ) )
				client->ps.inventory[tag] = 1;
		}
		return;
	}

	// The whole text is tried first, for names of several words, then the first word alone, so an
	// ammo name followed by an amount is still found.
	const itemdef_t *it = GS_FindItemByName( name );
	if( !it )
		it = GS_FindItemByName( trap_Cmd_Argv( 1 ) );
	if( !it ) {
		G_PrintMsg( ent, "unknown item\n" );
		return;
	}
	if( !G_Pickable( it ) ) {
		G_PrintMsg( ent, "non-pickup (givable) item\n" );
		return;
	}
	if( it->type & IT_AMMO ) {
		if( trap_Cmd_Argc() == 3 )
			client->ps.inventory[it->tag] = atoi( trap_Cmd_Argv( 2 ) );
		else
			client->ps.inventory[it->tag] += it->quantity;
	} else if( it->tag > 0 && it->tag < GS_MAX_ITEM_TAGS && it->tag < MAX_ITEMS ) {
		client->ps.inventory[it->tag]++;
	} else {
		G_PrintMsg( ent, "non-pickup (givable) item\n" );
	}
}

//
// Position tools
//

static bool G_FreeFlying( const edict_t *ent ) {
	return ent->r.client->ps.pmove.pm_type == PM_SPECTATOR;
}

// Returns false and changes nothing when the edict is no active client or the spot is blocked. A
// free-flying spectator skips both the space test and the effects.
bool G_Teleport( edict_t *ent, const vec3_t origin, const vec3_t angles ) {
	if( !ent->r.inuse || !ent->r.client )
		return false;
	game_client_t *client = ent->r.client;
	const bool freeFly = G_FreeFlying( ent );
	if( !freeFly ) {
		trace_t tr;
		// A trace from the point to itself with the player's box tells whether he fits there. He
		// is passed as the entity to skip, or he would block a move to a spot overlapping his own.
		G_Trace( &tr, origin, ent->r.mins, ent->r.maxs, origin, ent, MASK_PLAYERSOLID );
		if( tr.startsolid || tr.allsolid || tr.fraction != 1.0f )
			return false;
		// Called while the entity still stands at the old place; the second call comes after the
		// copies, at the new one.
		G_TeleportEffect( ent, false );
	}
	// The entity, its old state and the movement state each hold a position, and one left behind
	// would still describe the old place.
	VectorCopy( origin, ent->s.origin );
	VectorCopy( origin, ent->s.origin2 );
	VectorCopy( origin, ent->oldState.origin );
	VectorCopy( origin, client->ps.pmove.origin );
	ent->s.teleported = true;
	VectorClear( ent->velocity );
	VectorClear( client->ps.pmove.velocity );
	client->ps.pmove.pm_time = 1;
	client->ps.pmove.pm_flags |= PMF_TIME_TELEPORT;
	if( !freeFly )
		G_TeleportEffect( ent, true );

	VectorCopy( angles, ent->s.angles );
	VectorCopy( angles, client->ps.viewangles );
	// The view is the client's command angle plus delta_angles, so the delta is the wanted angle
	// less the last one sent. 90 degrees is 16384 of 65536 steps; with 4096 last sent the delta is
	// 12288. The mask wraps negative angles: -90 becomes 49152, the same direction as 270.
	for( int i = 0; i < 3; i++ )
		client->ps.pmove.delta_angles[i] =
			(int16_t)( ( (int)( angles[i] * 65536.0f / 360.0f ) & 65535 ) - client->connState.ucmd.angles[i] );
	// Linking comes last because it files the entity under its current position.
	GClip_LinkEntity( ent );
	return true;
}

void Cmd_Position_f( edict_t *ent ) {
	if( !sv_cheats->integer && G_Cmd_MatchState() > MATCH_STATE_WARMUP && !G_FreeFlying( ent ) ) {
		G_PrintMsg( ent, "Position command is only available in warmup and in spectator mode.\n" );
		return;
	}
	client_cmdstate_t &state = ent->r.client->cmdState;
	// A zero stamp means not used yet, so the first use passes at whatever time. Later uses within
	// 500 ms are dropped silently, and a dropped one does not extend the wait.
	if( state.positionLastCmd && state.positionLastCmd + 500 > game.realtime )
		return;
	state.positionLastCmd = game.realtime;

	const char *action = trap_Cmd_Argv( 1 );
	if( !strcasecmp( action, "save" ) ) {
		state.positionSaved = true;
		VectorCopy( ent->s.origin, state.positionOrigin );
		VectorCopy( ent->s.angles, state.positionAngles );
		G_PrintMsg( ent, "Position saved.\n" );
	} else if( !strcasecmp( action, "load" ) ) {
		if( !state.positionSaved ) {
			G_PrintMsg( ent, "No position saved.\n" );
			return;
		}
		// Done before G_Teleport, which picks the tested or the free path by the movement type it
		// finds at that moment.
		if( ent->r.client->spawnState.chaseActive )
			G_SpectatorMode( ent );
		G_PrintMsg( ent, G_Teleport( ent, state.positionOrigin, state.positionAngles ) ? "Position loaded.\n"
			: "Position not available.\n" );
	} else if( !strcasecmp( action, "set" ) && trap_Cmd_Argc() == 7 ) {
		vec3_t origin, angles;
		// Seven words are the command, "set", three coordinates, pitch and yaw, so the coordinates
		// are arguments 2 to 4. Another number of words ends in the usage text.
		for( int i = 0; i < 3; i++ )
			origin[i] = (float)atof( trap_Cmd_Argv( 2 + i ) );
		angles[PITCH] = (float)atof( trap_Cmd_Argv( 5 ) );
		angles[YAW] = (float)atof( trap_Cmd_Argv( 6 ) );
		angles[ROLL] = 0;
		if( ent->r.client->spawnState.chaseActive )
			G_SpectatorMode( ent );
		G_PrintMsg( ent, G_Teleport( ent, origin, angles ) ? "Position set.\n" : "Position not available.\n" );
	} else {
		char msg[1024];
		// The current position is printed in the order that "position set" takes, so its five
		// numbers can be typed back.
		Q_snprintfz( msg, sizeof( msg ),
			"Usage:\nposition save - Save current position\nposition load - Teleport to saved position\n"
			"position set <x> <y> <z> <pitch> <yaw> - Teleport to specified position\n"
			"Current position: %.4f %.4f %.4f %.4f %.4f\n",
			ent->s.origin[0], ent->s.origin[1], ent->s.origin[2], ent->s.angles[PITCH], ent->s.angles[YAW] );
		G_PrintMsg( ent, "%s", msg );
	}
}
