// The built-in votes: maps and game types, match limits, team locks and readiness, acting on
// players, the number of bots, rule switches and timeouts.
#include "game/g_traps.h"

// Supplies the votes that the server knows by itself, each as a validator, an action and optional
// help, gathered in one table that G_CallVotes_RegisterBuiltins copies into the list of votes. A
// validator runs with first true when the vote is called, where it may explain a refusal to the
// caller, and with first false at each later tally, where returning false cancels the vote. The
// action runs once the vote has passed and reads the same arguments again. Number and on/off votes
// share their handlers and find their settings by the vote's name. Player votes turn the typed
// text into a player number once, keep it in the vote's data and work from that afterwards.
static int G_VoteCvarInt( const char *name ) {
	return atoi( trap_Cvar_String( name ) );
}

// The numbers 3 and 4 are the positions of the format and of its first argument, so they must
// change along with the parameter list.
static bool G_VoteFirstRefuse( callvotedata_t *vote, bool first, const char *format, ... ) Q_PRINTF_FMT( 3, 4 );
// Prints the refusal to the caller when the vote is being called, and refuses.
static bool G_VoteFirstRefuse( callvotedata_t *vote, bool first, const char *format, ... ) {
	// Quiet at later tallies, where G_CallVotes_CheckState tells everyone that the vote was
	// cancelled. The result is false either way, so validators can return this call directly.
	if( first && vote->caller ) {
		char msg[1024];
		va_list args;
		va_start( args, format );
		Q_vsnprintfz( msg, sizeof( msg ), format, args );
		va_end( args );
		// Passed through "%s" because the finished text may hold a percent sign from a player's
		// name or argument.
		G_PrintMsg( vote->caller, "%s", msg );
	}
	return false;
}

//
// Number votes
//

// A vote's number: an optional sign and at most nine digits (so that it fits an int), nothing
// else; "3;set x 1" or "abc" would otherwise count as a number and reach a setting raw.
static bool G_VoteIsNumber( const char *s ) {
	if( *s == '-' || *s == '+' )
		s++;
	// Nine digits reach at most 999999999, below the int limit of 2147483647; ten could pass it. A
	// lone sign has no digits and is refused, while "-5" gets through, so negative values are left
	// to the callers.
	const size_t digits = strspn( s, "0123456789" );
	return digits > 0 && digits <= 9 && !s[digits];
}

static bool G_VoteRefuseNonNumber( callvotedata_t *vote, bool first ) {
	return G_VoteFirstRefuse( vote, first, "%sThe value of %s must be a number\n", S_COLOR_RED, vote->callvote->name );
}

// One row lets G_VoteNumberValidate and G_VoteNumberPassed serve a vote that does nothing but
// write a number to a cvar.
struct number_vote_t {
	const char *vote, *cvar;
	// The smallest value accepted; there is no upper bound beyond the nine digits.
	int lowerBound;
	// belowMsg is given the colour alone, equalMsg the colour and then the value; the formats must
	// match, as the compiler can't check them here.
	const char *belowMsg, *equalMsg;
};

// The names must be the same as in builtinVotes, since they are what ties a vote to its row.
static const number_vote_t numberVotes[] = {
	{ "scorelimit", "g_scorelimit", 0, "%sCan't set negative scorelimit\n", "%sScorelimit is already set to %i\n" },
	{ "timelimit", "g_timelimit", 0, "%sCan't set negative timelimit\n", "%sTimelimit is already set to %i\n" },
	{ "warmup_timelimit", "g_warmup_timelimit", 0, "%sCan't set negative warmup timelimit\n",
		"%sWarmup timelimit is already set to %i\n" },
	{ "extended_time", "g_match_extendedtime", 0, "%sCan't set negative extended time\n",
		"%sExtended time is already set to %i\n" },
	{ "maxteamplayers", "g_teams_maxplayers", 1,
		"%sThe maximum number of players in team can't be less than 1\n",
		"%sMaximum number of players in team is already %i\n" },
};

// Returns null for a vote without a row, and the callers use the result unchecked: giving a vote
// the number handlers means adding a row above.
static const number_vote_t *G_NumberVote( const callvotedata_t *vote ) {
	for( const number_vote_t &n : numberVotes ) {
		if( !strcasecmp( n.vote, vote->callvote->name ) )
			return &n;
	}
	return nullptr;
}

static bool G_VoteNumberValidate( callvotedata_t *vote, bool first ) {
	// Has to come before atoi, which would read "abc" as 0 and so as a valid limit.
	if( !G_VoteIsNumber( vote->argv[0] ) )
		return G_VoteRefuseNonNumber( vote, first );
	const number_vote_t *n = G_NumberVote( vote );
	const int value = atoi( vote->argv[0] );
	if( value < n->lowerBound )
		return G_VoteFirstRefuse( vote, first, n->belowMsg, S_COLOR_RED );
	// Asking for what is already set is pointless. At later tallies the same test cancels the vote
	// if the setting has reached that value by other means.
	if( value == G_VoteCvarInt( n->cvar ) )
		return G_VoteFirstRefuse( vote, first, n->equalMsg, S_COLOR_RED, value );
	return true;
}

static void G_VoteNumberPassed( callvotedata_t *vote ) {
	// Written from the parsed number, so "+05" is stored as 5.
	trap_Cvar_Set( G_NumberVote( vote )->cvar, va( "%i", atoi( vote->argv[0] ) ) );
}

// The current callback takes no arguments, so each setting needs a function of its own. The text
// sits in va's shared buffer and has to be used before later calls overwrite it.
#define G_NUMBER_CURRENT( fn, cvar ) \
	static const char *fn( void ) { return va( "%i", G_VoteCvarInt( cvar ) ); }
G_NUMBER_CURRENT( G_VoteScorelimitCurrent, "g_scorelimit" )
G_NUMBER_CURRENT( G_VoteTimelimitCurrent, "g_timelimit" )
G_NUMBER_CURRENT( G_VoteWarmupCurrent, "g_warmup_timelimit" )
G_NUMBER_CURRENT( G_VoteExtendedCurrent, "g_match_extendedtime" )
G_NUMBER_CURRENT( G_VoteMaxTeamCurrent, "g_teams_maxplayers" )
G_NUMBER_CURRENT( G_VoteNumbotsCurrent, "g_numbots" )

static bool G_VoteNumbotsValidate( callvotedata_t *vote, bool first ) {
	// Has its own validator because the upper bound, the number of client slots, is known only at
	// run time and doesn't fit a row of numberVotes.
	if( !G_VoteIsNumber( vote->argv[0] ) )
		return G_VoteRefuseNonNumber( vote, first );
	const int value = atoi( vote->argv[0] );
	if( value == G_VoteCvarInt( "g_numbots" ) )
		return G_VoteFirstRefuse( vote, first, "%sNumber of bots is already %i\n", S_COLOR_RED, value );
	if( value < 0 )
		return G_VoteFirstRefuse( vote, first, "%sNegative number of bots is not allowed\n", S_COLOR_RED );
	if( value > gs.maxclients )
		return G_VoteFirstRefuse( vote, first,
			"%sNumber of bots can't be higher than the number of client spots (%i)\n", S_COLOR_RED, gs.maxclients );
	return true;
}

static void G_VoteNumbotsPassed( callvotedata_t *vote ) {
	// The argument goes in as typed; validation has limited it to an optional sign and digits.
	trap_Cvar_Set( "g_numbots", vote->argv[0] );
}

//
// On/off votes
//

struct switch_vote_t {
	// The cvar is what a passed vote writes, whichever way the present setting is read.
	const char *vote, *cvar;
	int matchFlag;              // the setting is on when the game state has it; 0: the cvar is non-zero
	// onMsg answers a request for 1 when the setting is on, offMsg a request for 0 when it is off.
	const char *onMsg, *offMsg;
};

// The fall and self damage rows carry a flag, so their present state comes from the game state and
// not from the cvar that the vote sets.
static const switch_vote_t switchVotes[] = {
	{ "allow_teamdamage", "g_allow_teamdamage", 0, "%sTeam damage is already allowed\n",
		"%sTeam damage is already disabled\n" },
	{ "instajump", "g_instajump", 0, "%sInstajump is already allowed\n", "%sInstajump is already disabled\n" },
	{ "instashield", "g_instashield", 0, "%sInstashield is already allowed\n", "%sInstashield is already disabled\n" },
	{ "allow_falldamage", "g_allow_falldamage", MATCHFLAG_FALL_DAMAGE, "%sFall damage is already allowed\n",
		"%sFall damage is already disabled\n" },
	{ "allow_selfdamage", "g_allow_selfdamage", MATCHFLAG_SELF_DAMAGE, "%sSelf damage is already allowed\n",
		"%sSelf damage is already disabled\n" },
	{ "challengers_queue", "g_challengers_queue", 0, "%sChallengers queue is already enabled\n",
		"%sChallengers queue is already disabled\n" },
	{ "allow_uneven", "g_teams_allow_uneven", 0, "%sUneven teams is already allowed.\n",
		"%sUneven teams is already disallowed\n" },
};

// As with the number votes, null means no row and the callers don't test for it, so each vote with
// the switch handlers must be listed above.
static const switch_vote_t *G_SwitchVote( const char *name ) {
	for( const switch_vote_t &s : switchVotes ) {
		if( !strcasecmp( s.vote, name ) )
			return &s;
	}
	return nullptr;
}

static bool G_SwitchIsOn( const switch_vote_t *s ) {
	return s->matchFlag ? G_Cmd_MatchFlag( s->matchFlag ) : G_VoteCvarInt( s->cvar ) != 0;
}

static bool G_VoteSwitchValidate( callvotedata_t *vote, bool first ) {
	const switch_vote_t *s = G_SwitchVote( vote->callvote->name );
	if( !G_VoteIsNumber( vote->argv[0] ) )
		return G_VoteRefuseNonNumber( vote, first );
	const int value = atoi( vote->argv[0] );
	// No message of its own: asking for 2 when the vote is called just brings up the usage text
	// that G_CallVote prints after a refusal.
	if( value != 0 && value != 1 )
		return false;
	// Only a change is worth a vote: with the setting on, 1 is refused and 0 goes ahead.
	const bool on = G_SwitchIsOn( s );
	if( value == 1 && on )
		return G_VoteFirstRefuse( vote, first, s->onMsg, S_COLOR_RED );
	if( value == 0 && !on )
		return G_VoteFirstRefuse( vote, first, s->offMsg, S_COLOR_RED );
	return true;
}

static void G_VoteSwitchPassed( callvotedata_t *vote ) {
	const switch_vote_t *s = G_SwitchVote( vote->callvote->name );
	trap_Cvar_Set( s->cvar, va( "%i", atoi( vote->argv[0] ) ) );
	// Turning instashield off also takes the shell from those who hold one, since clearing the
	// cvar alone doesn't touch their inventory.
	if( !strcmp( s->vote, "instashield" ) && !G_VoteCvarInt( s->cvar ) ) {
		for( int i = 0; i < gs.maxclients; i++ ) {
			if( trap_GetClientState( i ) == CS_SPAWNED && PLAYERENT( i )->r.client )
				PLAYERENT( i )->r.client->ps.inventory[POWERUP_SHELL] = 0;
		}
	}
}

// One function per vote again, as the callback has no arguments. The answer uses the same 1 and 0
// that the vote expects.
#define G_SWITCH_CURRENT( fn, vote ) \
	static const char *fn( void ) { return G_SwitchIsOn( G_SwitchVote( vote ) ) ? "1" : "0"; }
G_SWITCH_CURRENT( G_VoteTeamdamageCurrent, "allow_teamdamage" )
G_SWITCH_CURRENT( G_VoteInstajumpCurrent, "instajump" )
G_SWITCH_CURRENT( G_VoteInstashieldCurrent, "instashield" )
G_SWITCH_CURRENT( G_VoteFalldamageCurrent, "allow_falldamage" )
G_SWITCH_CURRENT( G_VoteSelfdamageCurrent, "allow_selfdamage" )
G_SWITCH_CURRENT( G_VoteQueueCurrent, "challengers_queue" )
G_SWITCH_CURRENT( G_VoteUnevenCurrent, "allow_uneven" )

//
// Player votes
//

static int G_VoteTarget( const callvotedata_t *vote ) {
	// data holds the target's number as an int once validation has stored it. Without it -1 is
	// returned, which G_VoteTargetInUse rejects.
	return vote->data ? *(const int *)vote->data : -1;
}

// The range is tested before PLAYERENT is used with the number, and a slot whose player has left
// fails the test.
static bool G_VoteTargetInUse( int num ) {
	return num >= 0 && num < gs.maxclients && PLAYERENT( num )->r.inuse && PLAYERENT( num )->r.client;
}

// The vote's string follows the target's present name.
static void G_VoteTrackName( callvotedata_t *vote, const edict_t *target ) {
	const char *name = target->r.client->connState.name;
	// Compared without case, so a rename that changes only capitals keeps the old text.
	if( vote->string && !strcasecmp( vote->string, name ) )
		return;
	if( vote->string )
		G_Free( vote->string );
	// A new name may be longer than the old one, so the buffer is replaced and not overwritten.
	// G_CallVotes_Reset frees the last one.
	const size_t size = strlen( name ) + 1;
	vote->string = (char *)G_Malloc( size );
	memcpy( vote->string, name, size );
}

// Picks the extra checks in G_VotePlayerValidate. Muting and unmuting have none, so the chat and
// voice votes can share their validators.
enum player_vote_kind_t { PV_REMOVE, PV_KICK, PV_KICKBAN, PV_MUTE, PV_UNMUTE };

static bool G_VotePlayerValidate( callvotedata_t *vote, bool first, player_vote_kind_t kind ) {
	// Tested at tallies as well, so switching the filter off during a kickban vote cancels it.
	if( kind == PV_KICKBAN && !( filterban && filterban->integer ) ) {
		if( vote->caller )
			G_PrintMsg( vote->caller, "%sFilterban is disabled on this server\n", S_COLOR_RED );
		return false;
	}

	edict_t *target;
	// The typed text is looked up only once. Later tallies go by the stored number, so a target
	// who changes name during the vote is still found.
	if( first ) {
		target = G_PlayerForText( vote->argv[0] );
		if( !target )
			return G_VoteFirstRefuse( vote, first, "%sNo such player\n", S_COLOR_RED );
		if( kind == PV_REMOVE && target->s.team == TEAM_SPECTATOR )
			return G_VoteFirstRefuse( vote, first, "Player %s%s%s is already spectator.\n", S_COLOR_WHITE,
				target->r.client->connState.name, S_COLOR_RED );
		// Operators can't be the target of a kick or kickban, though they can be removed to the
		// spectators or muted.
		if( ( kind == PV_KICK || kind == PV_KICKBAN ) && target->r.client->connState.isOperator )
			return G_VoteFirstRefuse( vote, first, "^1%s is a game operator.\n", target->r.client->connState.name );
		// Comes from G_Malloc because G_CallVotes_Reset releases data with G_Free.
		if( !vote->data )
			vote->data = G_Malloc( sizeof( int ) );
		*(int *)vote->data = PLAYERNUM( target );
	} else {
		// Here false cancels the vote: the target has left, or a player to be removed has already
		// become a spectator.
		const int num = G_VoteTarget( vote );
		if( !G_VoteTargetInUse( num ) )
			return false;
		target = PLAYERENT( num );
		if( kind == PV_REMOVE && target->s.team == TEAM_SPECTATOR )
			return false;
	}
	// Runs at each validation, so the announcements and the progress lines show the target's name
	// as it is now, not the id or part of a name that was typed.
	G_VoteTrackName( vote, target );
	return true;
}

// The validate callback has no room for a kind, so each kind gets a thin wrapper.
static bool G_VoteRemoveValidate( callvotedata_t *v, bool first ) { return G_VotePlayerValidate( v, first, PV_REMOVE ); }
static bool G_VoteKickValidate( callvotedata_t *v, bool first ) { return G_VotePlayerValidate( v, first, PV_KICK ); }
static bool G_VoteKickBanValidate( callvotedata_t *v, bool first ) { return G_VotePlayerValidate( v, first, PV_KICKBAN ); }
static bool G_VoteMuteValidate( callvotedata_t *v, bool first ) { return G_VotePlayerValidate( v, first, PV_MUTE ); }
static bool G_VoteUnmuteValidate( callvotedata_t *v, bool first ) { return G_VotePlayerValidate( v, first, PV_UNMUTE ); }

// Looks the slot up again when the vote passes and gives null if it is empty, so each action has
// to allow for a missing target.
static edict_t *G_VotePassedTarget( const callvotedata_t *vote ) {
	const int num = G_VoteTarget( vote );
	return G_VoteTargetInUse( num ) ? PLAYERENT( num ) : nullptr;
}

static void G_VoteRemovePassed( callvotedata_t *vote ) {
	edict_t *ent = G_VotePassedTarget( vote );
	if( !ent || ent->s.team == TEAM_SPECTATOR )
		return;
	// Printed before the move, because the message names the team being left.
	G_PrintMsg( nullptr, "Player %s%s removed from team %s%s.\n", ent->r.client->connState.name, S_COLOR_WHITE,
		GS_TeamName( ent->s.team ), S_COLOR_WHITE );
	G_Teams_SetTeam( ent, TEAM_SPECTATOR );
	// Set after the team change, so the zero stands whatever that call stored there.
	ent->r.client->connState.queueTimeStamp = 0;
}

static void G_VoteKickPassed( callvotedata_t *vote ) {
	if( edict_t *ent = G_VotePassedTarget( vote ) )
		trap_DropClient( ent, 2, "Kicked" );
}

// The ban uses the address the engine recorded at connection, and only when it is a plain
// address: anything else could add words to the console command.
static void G_VoteKickBanPassed( callvotedata_t *vote ) {
	edict_t *ent = G_VotePassedTarget( vote );
	if( !ent )
		return;
	char address[64];
	// The address is taken before the drop, while the client's data is still there. EXEC_APPEND
	// queues the command behind those already waiting; the 15 is the number of minutes the vote's
	// help promises.
	if( G_PlainAddress( ent->r.client->connState.ip, address, sizeof( address ) ) )
		trap_Cmd_ExecuteText( EXEC_APPEND, va( "addip %s %i\n", address, 15 ) );
	else
		G_Printf( "kickban: %s has no plain address to ban\n", ent->r.client->connState.name );
	// The player is dropped even when no ban could be made.
	trap_DropClient( ent, 2, "Kicked" );
}

// Chat and voice messages are separate bits of one field, so changing one leaves the other as it
// was.
static void G_VoteSetMute( callvotedata_t *vote, int bit, bool on ) {
	if( edict_t *ent = G_VotePassedTarget( vote ) ) {
		if( on )
			ent->r.client->connState.muted |= bit;
		else
			ent->r.client->connState.muted &= ~bit;
	}
}
static void G_VoteMutePassed( callvotedata_t *v ) { G_VoteSetMute( v, MUTE_CHAT, true ); }
static void G_VoteVMutePassed( callvotedata_t *v ) { G_VoteSetMute( v, MUTE_VSAY, true ); }
static void G_VoteUnmutePassed( callvotedata_t *v ) { G_VoteSetMute( v, MUTE_CHAT, false ); }
static void G_VoteVUnmutePassed( callvotedata_t *v ) { G_VoteSetMute( v, MUTE_VSAY, false ); }

static void G_VotePlayersList( edict_t *ent, bool teamsOfRemove ) {
	char msg[1024];
	// Appends to msg, which the branches below must have started with Q_strncpyz. A list longer
	// than the buffer is cut at its end.
	auto addClients = [&]( int team, bool anyTeam ) {
		for( int i = 0; i < gs.maxclients; i++ ) {
			const edict_t *e = PLAYERENT( i );
			if( e->r.inuse && e->r.client && ( anyTeam || e->s.team == team ) )
				Q_strncatz( msg, va( "%3i: %s\n", i, e->r.client->connState.name ), sizeof( msg ) );
		}
	};
	// Lists just those the remove vote can act on, leaving out spectators: both teams under their
	// names, or TEAM_PLAYERS in a game without teams.
	if( teamsOfRemove ) {
		Q_strncpyz( msg, "- List of players in game:\n", sizeof( msg ) );
		if( G_Cmd_MatchFlag( MATCHFLAG_TEAM_BASED ) ) {
			for( int team : { TEAM_ALPHA, TEAM_BETA } ) {
				Q_strncatz( msg, va( "%s:\n", GS_TeamName( team ) ), sizeof( msg ) );
				addClients( team, false );
			}
		} else {
			addClients( TEAM_PLAYERS, false );
		}
	} else {
		Q_strncpyz( msg, "- List of current players:\n", sizeof( msg ) );
		addClients( 0, true );
	}
	// Player names are in the text, so it must not serve as the format itself.
	G_PrintMsg( ent, "%s", msg );
}
static void G_VoteRemoveExtraHelp( edict_t *ent ) { G_VotePlayersList( ent, true ); }
static void G_VotePlayersExtraHelp( edict_t *ent ) { G_VotePlayersList( ent, false ); }

//
// Maps
//

static bool G_MapInPool( const char *map ) {
	// The pool is one string of names parted by blanks, commas or both; "dm1, dm2" gives dm1 and
	// dm2. Matching ignores case and needs the whole word.
	const char *pool = g_map_pool->string;
	char word[MAX_QPATH];
	while( *pool ) {
		while( *pool == ' ' || *pool == ',' )
			pool++;
		size_t len = 0;
		while( *pool && *pool != ' ' && *pool != ',' ) {
			// An overlong word is cut in the copy but still skipped in full, so its tail isn't
			// taken for another name.
			if( len < sizeof( word ) - 1 )
				word[len++] = *pool;
			pool++;
		}
		word[len] = 0;
		// Trailing separators leave an empty last word, which must not match.
		if( len && !strcasecmp( word, map ) )
			return true;
	}
	return false;
}

static bool G_IsAllDigits( const char *s ) {
	// Without this test an empty string would pass the loop and count as a number.
	if( !*s )
		return false;
	for( ; *s; s++ ) {
		if( *s < '0' || *s > '9' )
			return false;
	}
	return true;
}

static bool G_VoteMapValidate( callvotedata_t *vote, bool first ) {
	// The checks are made once, when the vote is called; later tallies don't look at the map list
	// or the pool again.
	if( !first )
		return true;
	const char *arg = vote->argv[0];
	// A number asks for a page of the map list. Refusing it makes G_CallVote print the help, and
	// G_VoteMapExtraHelp then reads the same number as its start.
	if( G_IsAllDigits( arg ) )
		return false;
	// Tested before the copy below, so the name is refused and not silently shortened.
	if( strlen( arg ) + 9 >= MAX_QPATH )
		return G_VoteFirstRefuse( vote, first, "%sToo long map name\n", S_COLOR_RED );
	char mapname[MAX_QPATH];
	Q_strncpyz( mapname, arg, sizeof( mapname ) );
	COM_SanitizeFilePath( mapname );
	if( !strcasecmp( mapname, level.mapname ) )
		return G_VoteFirstRefuse( vote, first, "%sYou are already on that map\n", S_COLOR_RED );
	// A map is given by its bare name: no directory and no extension.
	if( !COM_ValidateRelativeFilename( mapname ) || strchr( mapname, '/' ) || strchr( mapname, '.' ) )
		return G_VoteFirstRefuse( vote, first, "%sInvalid map name\n", S_COLOR_RED );
	if( !trap_ML_FilenameExists( mapname ) )
		return G_VoteFirstRefuse( vote, first, "%sNo such map available on this server\n", S_COLOR_RED );
	// A pool string shorter than two characters counts as no pool, and then any map on the server
	// may be voted.
	if( g_enforce_map_pool->integer && strlen( g_map_pool->string ) >= 2 && !G_MapInPool( mapname ) )
		return G_VoteFirstRefuse( vote, first, "%sMap is not in map pool.\n", S_COLOR_RED );
	return true;
}

static void G_VoteMapPassed( callvotedata_t *vote ) {
	static_assert( sizeof( level.forcemap ) >= MAX_QPATH, "a forced map name fits" );
	// The forced map is set before the match is ended, so that it is already in place when
	// G_EndMatch runs.
	Q_strncpyz( level.forcemap, vote->argv[0], MAX_QPATH );
	Q_strlwr( level.forcemap );
	G_EndMatch();
}

static const char *G_VoteMapCurrent( void ) { return level.mapname; }

// Pages of the map list: as many names as fit the page from the asked start on.
constexpr size_t MAP_HELP_PAGE = 768;
static void G_VoteMapExtraHelp( edict_t *ent ) {
	// Refreshed first, so that the count and the names below come from the current list.
	trap_ML_Update();
	if( g_enforce_map_pool->integer && strlen( g_map_pool->string ) > 2 ) {
		G_PrintMsg( ent, "Maps available [map pool enforced]:\n %s\n", g_map_pool->string );
		return;
	}
	int nummaps = 0;
	char name[MAX_QPATH];
	// The number of maps is found by asking for one index after another until there is none.
	while( trap_ML_GetMapByNum( nummaps, name, sizeof( name ) ) )
		nummaps++;

	int start = 0;
	// Players count from 1 and the list from 0, so "callvote map 20" starts at index 19. Text that
	// is no number gives 0 - 1 = -1, which the next test lifts to 0.
	if( trap_Cmd_Argc() > 2 )
		start = atoi( trap_Cmd_Argv( 2 ) ) - 1;
	if( start < 0 )
		start = 0;

	char msg[MAP_HELP_PAGE];
	Q_strncpyz( msg, "- Available maps:", sizeof( msg ) );
	int i = start;
	for( ; i < nummaps; i++ ) {
		if( !trap_ML_GetMapByNum( i, name, sizeof( name ) ) )
			break;
		// Leaves room for the blank and the terminator, so the page ends on a whole name and not
		// in the middle of one.
		if( strlen( msg ) + strlen( name ) + 3 >= sizeof( msg ) )
			break;
		Q_strncatz( msg, " ", sizeof( msg ) );
		Q_strncatz( msg, name, sizeof( msg ) );
	}
	// Nothing was added, as when the asked start lies beyond the last map.
	if( i == start )
		Q_strncatz( msg, "\nNone", sizeof( msg ) );
	G_PrintMsg( ent, "%s", msg );
	G_PrintMsg( ent, "\n" );
	// i is the index of the first map not shown, so i + 1 is its number for the player: stopping
	// at index 40 prints 41, and asking for 41 starts again at index 40.
	if( i < nummaps )
		G_PrintMsg( ent, "Type 'callvote map %i' for more maps\n", i + 1 );
}

static void G_VoteNextMapPassed( callvotedata_t *vote ) {
	// Cleared so that a map forced earlier doesn't stay set when the match ends.
	level.forcemap[0] = 0;
	G_EndMatch();
}

static void G_VoteRestartPassed( callvotedata_t *vote ) {
	G_RestartLevel();
}

//
// Game types
//

static const char *G_VotePendingGametype( void ) {
	const cvar_t *var = g_gametype;
	// A latched value is one that has been set but is not in force yet. It counts as pending only
	// if such a game type exists; otherwise the result is null.
	return var->latched_string && G_Gametype_Exists( var->latched_string ) ? var->latched_string : nullptr;
}

static bool G_VoteGametypeValidate( callvotedata_t *vote, bool first ) {
	const char *arg = vote->argv[0];
	if( !G_Gametype_Exists( arg ) )
		return G_VoteFirstRefuse( vote, first, "%sgametype %s is not available\n", S_COLOR_RED, arg );
	// After the match the pending game type is the one that can't be asked for again; before that,
	// or with none pending, it is the current one. With dm running and ca pending after the match,
	// ca is refused and dm accepted.
	const char *pending = G_VotePendingGametype();
	if( pending && G_Cmd_MatchState() > MATCH_STATE_PLAYTIME && !strcasecmp( arg, pending ) )
		return G_VoteFirstRefuse( vote, first, "%s%s is already the next gametype\n", S_COLOR_RED, arg );
	if( ( G_Cmd_MatchState() <= MATCH_STATE_PLAYTIME || !pending ) && !strcasecmp( arg, gs.gametypeName ) )
		return G_VoteFirstRefuse( vote, first, "%s%s is the current gametype\n", S_COLOR_RED, arg );
	if( !G_Gametype_IsVotable( arg ) )
		return G_VoteFirstRefuse( vote, first, "%sVoting gametype %s is not allowed on this server\n", S_COLOR_RED, arg );
	return true;
}

static void G_VoteGametypePassed( callvotedata_t *vote ) {
	// A copy, so that the message at the end doesn't depend on the vote's own argument outliving
	// the change of level.
	char name[MAX_QPATH];
	Q_strncpyz( name, vote->argv[0], sizeof( name ) );
	trap_Cvar_Set( "g_gametype", name );
	const int state = G_Cmd_MatchState();
	// The order matters: a level in countdown or play is never respawned but has its match ended.
	// Outside those states the respawn is tried, and ending the match is the fallback if it
	// returns false.
	if( state == MATCH_STATE_COUNTDOWN || state == MATCH_STATE_PLAYTIME || !G_RespawnLevel() ) {
		// Forcing the present map makes the game type change without a change of map.
		Q_strncpyz( level.forcemap, level.mapname, sizeof( level.forcemap ) );
		G_EndMatch();
	}
	G_PrintMsg( nullptr, "Gametype changed to %s\n", name );
}

static const char *G_VoteGametypeCurrent( void ) { return gs.gametypeName; }

static void G_VoteGametypeExtraHelp( edict_t *ent ) {
	char msg[2048];
	msg[0] = 0;
	if( const char *pending = G_VotePendingGametype() )
		Q_strncatz( msg, va( "- Will be changed to: %s\n", pending ), sizeof( msg ) );
	Q_strncatz( msg, "- Available gametypes:", sizeof( msg ) );
	const char *list = trap_Cvar_String( "g_gametypes_list" );
	// The list is parted by semicolons and has no stored length; a null name marks its end.
	for( int i = 0;; i++ ) {
		const char *name = G_ListNameForPosition( list, i, ';' );
		if( !name )
			break;
		// Game types that can't be voted for are left out, matching the check in the validator.
		if( G_Gametype_IsVotable( name ) ) {
			Q_strncatz( msg, " ", sizeof( msg ) );
			Q_strncatz( msg, name, sizeof( msg ) );
		}
	}
	G_PrintMsg( ent, "%s\n", msg );
}

//
// Team locks and readiness
//

static void G_VoteLockTeams( bool lock ) {
	// Locking and unlocking go over the same teams: both sides in a team game, otherwise the
	// single team of players.
	auto apply = [lock]( int team ) { lock ? G_Teams_LockTeam( team ) : G_Teams_UnLockTeam( team ); };
	if( G_Cmd_MatchFlag( MATCHFLAG_TEAM_BASED ) ) {
		apply( TEAM_ALPHA );
		apply( TEAM_BETA );
	} else {
		apply( TEAM_PLAYERS );
	}
}

static bool G_VoteLockValidate( callvotedata_t *vote, bool first ) {
	// The comparisons here rely on the match states rising in order from warmup through countdown
	// and play to what follows.
	if( G_Cmd_MatchState() > MATCH_STATE_PLAYTIME )
		return G_VoteFirstRefuse( vote, first, "%sCan't lock teams after the match\n", S_COLOR_RED );
	// level.teamlock is the wish to have teams locked. Before the countdown it is merely noted,
	// hence the two different refusals below.
	if( !level.teamlock )
		return true;
	if( G_Cmd_MatchState() < MATCH_STATE_COUNTDOWN )
		return G_VoteFirstRefuse( vote, first, "%sTeams are already set to be locked on match start\n", S_COLOR_RED );
	return G_VoteFirstRefuse( vote, first, "%sTeams are already locked\n", S_COLOR_RED );
}

static bool G_VoteUnlockValidate( callvotedata_t *vote, bool first ) {
	if( G_Cmd_MatchState() > MATCH_STATE_PLAYTIME )
		return G_VoteFirstRefuse( vote, first, "%sCan't unlock teams after the match\n", S_COLOR_RED );
	// The mirror of the lock vote: it goes ahead only when there is a lock, or one is planned, to
	// take back.
	if( level.teamlock )
		return true;
	if( G_Cmd_MatchState() < MATCH_STATE_COUNTDOWN )
		return G_VoteFirstRefuse( vote, first, "%sTeams are not set to be locked\n", S_COLOR_RED );
	return G_VoteFirstRefuse( vote, first, "%sTeams are not locked\n", S_COLOR_RED );
}

static bool G_MatchRunning( void ) {
	return G_Cmd_MatchState() == MATCH_STATE_COUNTDOWN || G_Cmd_MatchState() == MATCH_STATE_PLAYTIME;
}

static void G_VoteLockPassed( callvotedata_t *vote ) {
	// The flag is kept in both cases; the teams themselves are locked here only if the match has
	// already begun its countdown or play.
	level.teamlock = true;
	if( G_MatchRunning() ) {
		G_VoteLockTeams( true );
		G_PrintMsg( nullptr, "Teams locked\n" );
	} else {
		G_PrintMsg( nullptr, "Teams will be locked when the match starts\n" );
	}
}

static void G_VoteUnlockPassed( callvotedata_t *vote ) {
	// Before the match, clearing the flag is enough to call off the planned lock, as no team has
	// been locked by the vote yet.
	level.teamlock = false;
	if( G_MatchRunning() ) {
		G_VoteLockTeams( false );
		G_PrintMsg( nullptr, "Teams unlocked\n" );
	} else {
		G_PrintMsg( nullptr, "Teams will no longer be locked when the match starts\n" );
	}
}

static bool G_NotReadyPlayer( int i ) {
	// Spectators and clients still connecting don't hold up a start. The callers keep i below
	// MAX_CLIENTS for the ready array.
	return trap_GetClientState( i ) == CS_SPAWNED && PLAYERENT( i )->s.team != TEAM_SPECTATOR && !level.ready[i];
}

static bool G_VoteAllreadyValidate( callvotedata_t *vote, bool first ) {
	// Checked at tallies too, so the vote is cancelled if the countdown starts while it runs.
	if( G_Cmd_MatchState() >= MATCH_STATE_COUNTDOWN )
		return G_VoteFirstRefuse( vote, first, "%sThe game is not in warmup mode\n", S_COLOR_RED );
	// One player who isn't ready is reason enough for the vote; when the last of them readies up
	// by hand, the next tally cancels it.
	for( int i = 0; i < gs.maxclients && i < MAX_CLIENTS; i++ ) {
		if( G_NotReadyPlayer( i ) )
			return true;
	}
	return G_VoteFirstRefuse( vote, first, "%sEveryone is already ready\n", S_COLOR_RED );
}

static void G_VoteAllreadyPassed( callvotedata_t *vote ) {
	for( int i = 0; i < gs.maxclients && i < MAX_CLIENTS; i++ ) {
		if( !G_NotReadyPlayer( i ) )
			continue;
		// Marked before the two calls, so that they see the player as ready. The check follows
		// each player and not just the last.
		level.ready[i] = true;
		G_UpdatePlayerMatchMsg( PLAYERENT( i ) );
		G_Match_CheckReadys();
	}
}

//
// Timeouts
//

static int64_t G_TimeoutLeft( void ) {
	// Measured on the timeout's own clock, level.timeout.time, and not on game.realtime.
	return level.timeout.endtime - level.timeout.time;
}

static bool G_VoteTimeoutValidate( callvotedata_t *vote, bool first ) {
	// A pause that is about to end may be voted for again, which prolongs it; one with more time
	// left may not.
	if( !G_Cmd_MatchFlag( MATCHFLAG_PAUSED ) || G_TimeoutLeft() < TIMEOUT_ABOUT_TO_END )
		return true;
	return G_VoteFirstRefuse( vote, first, "%sTimeout already in progress\n", S_COLOR_RED );
}

static void G_VoteTimeoutPassed( callvotedata_t *vote ) {
	// Must be tested before the flag is set below: the sound marks a new pause, and prolonging one
	// stays silent.
	if( !G_Cmd_MatchFlag( MATCHFLAG_PAUSED ) )
		G_AnnouncerSound( nullptr,
			trap_SoundIndex( va( "sounds/announcer/timeout/timeout%02i", G_Cmd_RandomVariant() ) ), GS_MAX_TEAMS,
			true, nullptr );
	gs.gameState.stats[GAMESTATE_STAT_FLAGS] |= MATCHFLAG_PAUSED;
	level.timeout.caller = 0;
	// Starts a full length from now and doesn't add to the time left, so repeated votes can't pile
	// up a longer pause.
	level.timeout.endtime = level.timeout.time + TIMEOUT_LENGTH;
}

static bool G_VoteTimeinValidate( callvotedata_t *vote, bool first ) {
	if( !G_Cmd_MatchFlag( MATCHFLAG_PAUSED ) )
		return G_VoteFirstRefuse( vote, first, "%sNo timeout in progress\n", S_COLOR_RED );
	// With so little time left, a vote to resume would gain nothing.
	if( G_TimeoutLeft() <= TIMEOUT_ABOUT_TO_END )
		return G_VoteFirstRefuse( vote, first, "%sTimeout is about to end already\n", S_COLOR_RED );
	return true;
}

static void G_VoteTimeinPassed( callvotedata_t *vote ) {
	// The pause isn't lifted here. Its end is moved to TIMEIN_LENGTH from now and the paused flag
	// stays set until then.
	level.timeout.endtime = level.timeout.time + TIMEIN_LENGTH;
	G_AnnouncerSound( nullptr, trap_SoundIndex( va( "sounds/announcer/timeout/timein%02i", G_Cmd_RandomVariant() ) ),
		GS_MAX_TEAMS, true, nullptr );
}

//
// Registration
//

struct builtin_vote_t {
	const char *name;
	// The exact number of arguments; G_CallVote refuses any other, so handlers of one-argument
	// votes can read argv[0] without a test.
	int args;
	// Null means that the vote can always be called and is never cancelled at a tally.
	bool ( *validate )( callvotedata_t *, bool );
	void ( *passed )( callvotedata_t * );
	const char *( *current )( void );
	void ( *extraHelp )( edict_t * );
	const char *format, *help;
};

// Each registration goes to the head of the list, so on a fresh list players see these votes in
// reverse, the last row first. vmute and vunmute reuse the validators of the chat votes and differ
// only in the action.
static const builtin_vote_t builtinVotes[] = {
	{ "map", 1, G_VoteMapValidate, G_VoteMapPassed, G_VoteMapCurrent, G_VoteMapExtraHelp, "<name/[startnum]>",
		"- Changes map" },
	{ "restart", 0, nullptr, G_VoteRestartPassed, nullptr, nullptr, nullptr, "- Restarts current map" },
	{ "nextmap", 0, nullptr, G_VoteNextMapPassed, nullptr, nullptr, nullptr, "- Jumps to the next map" },
	{ "scorelimit", 1, G_VoteNumberValidate, G_VoteNumberPassed, G_VoteScorelimitCurrent, nullptr, "<number>",
		"- Sets the number of frags or caps needed to win the match\n- Use 0 to disable" },
	{ "timelimit", 1, G_VoteNumberValidate, G_VoteNumberPassed, G_VoteTimelimitCurrent, nullptr, "<minutes>",
		"- Sets number of minutes after which the match ends\n- Use 0 to disable" },
	{ "gametype", 1, G_VoteGametypeValidate, G_VoteGametypePassed, G_VoteGametypeCurrent, G_VoteGametypeExtraHelp,
		"<name>", "- Changes the gametype" },
	{ "warmup_timelimit", 1, G_VoteNumberValidate, G_VoteNumberPassed, G_VoteWarmupCurrent, nullptr, "<minutes>",
		"- Sets the number of minutes after which the warmup ends\n- Use 0 to disable" },
	{ "extended_time", 1, G_VoteNumberValidate, G_VoteNumberPassed, G_VoteExtendedCurrent, nullptr, "<minutes>",
		"- Sets the length of the overtime\n- Use 0 to enable suddendeath mode" },
	{ "maxteamplayers", 1, G_VoteNumberValidate, G_VoteNumberPassed, G_VoteMaxTeamCurrent, nullptr, "<number>",
		"- Sets the maximum number of players in one team" },
	{ "lock", 0, G_VoteLockValidate, G_VoteLockPassed, nullptr, nullptr, nullptr,
		"- Locks teams to disallow players joining in mid-game" },
	{ "unlock", 0, G_VoteUnlockValidate, G_VoteUnlockPassed, nullptr, nullptr, nullptr,
		"- Unlocks teams to allow players joining in mid-game" },
	{ "allready", 0, G_VoteAllreadyValidate, G_VoteAllreadyPassed, nullptr, nullptr, nullptr,
		"- Sets all players as ready so the match can start" },
	{ "remove", 1, G_VoteRemoveValidate, G_VoteRemovePassed, nullptr, G_VoteRemoveExtraHelp, "<id or name>",
		"- Forces player back to spectator mode" },
	{ "kick", 1, G_VoteKickValidate, G_VoteKickPassed, nullptr, G_VotePlayersExtraHelp, "<id or name>",
		"- Removes player from the server" },
	{ "kickban", 1, G_VoteKickBanValidate, G_VoteKickBanPassed, nullptr, G_VotePlayersExtraHelp, "<id or name>",
		"- Removes player from the server and bans his IP-address for 15 minutes" },
	{ "mute", 1, G_VoteMuteValidate, G_VoteMutePassed, nullptr, G_VotePlayersExtraHelp, "<id or name>",
		"- Disallows chat messages from the muted player" },
	{ "vmute", 1, G_VoteMuteValidate, G_VoteVMutePassed, nullptr, G_VotePlayersExtraHelp, "<id or name>",
		"- Disallows voice chat messages from the muted player" },
	{ "unmute", 1, G_VoteUnmuteValidate, G_VoteUnmutePassed, nullptr, G_VotePlayersExtraHelp, "<id or name>",
		"- Reallows chat messages from the unmuted player" },
	{ "vunmute", 1, G_VoteUnmuteValidate, G_VoteVUnmutePassed, nullptr, G_VotePlayersExtraHelp, "<id or name>",
		"- Reallows voice chat messages from the unmuted player" },
	{ "numbots", 1, G_VoteNumbotsValidate, G_VoteNumbotsPassed, G_VoteNumbotsCurrent, nullptr, "<count>",
		"- Sets the number of bots to play on the server" },
	{ "allow_teamdamage", 1, G_VoteSwitchValidate, G_VoteSwitchPassed, G_VoteTeamdamageCurrent, nullptr,
		"<1 or 0>", "- Toggles whether shooting teammates will do damage to them" },
	{ "instajump", 1, G_VoteSwitchValidate, G_VoteSwitchPassed, G_VoteInstajumpCurrent, nullptr, "<1 or 0>",
		"- Toggles whether instagun can be used for weapon jumping" },
	{ "instashield", 1, G_VoteSwitchValidate, G_VoteSwitchPassed, G_VoteInstashieldCurrent, nullptr, "<1 or 0>",
		"- Toggles the availability of instashield in instagib" },
	{ "allow_falldamage", 1, G_VoteSwitchValidate, G_VoteSwitchPassed, G_VoteFalldamageCurrent, nullptr,
		"<1 or 0>", "- Toggles whether falling long distances deals damage" },
	{ "allow_selfdamage", 1, G_VoteSwitchValidate, G_VoteSwitchPassed, G_VoteSelfdamageCurrent, nullptr,
		"<1 or 0>", "- Toggles whether weapon splashes can damage self" },
	{ "timeout", 0, G_VoteTimeoutValidate, G_VoteTimeoutPassed, nullptr, nullptr, nullptr, "- Pauses the game" },
	{ "timein", 0, G_VoteTimeinValidate, G_VoteTimeinPassed, nullptr, nullptr, nullptr,
		"- Resumes the game if in timeout" },
	{ "challengers_queue", 1, G_VoteSwitchValidate, G_VoteSwitchPassed, G_VoteQueueCurrent, nullptr, "<1 or 0>",
		"- Toggles the challenging spectators queue line" },
	{ "allow_uneven", 1, G_VoteSwitchValidate, G_VoteSwitchPassed, G_VoteUnevenCurrent, nullptr, "<1 or 0>",
		"- Toggles whether uneven teams is allowed" },
};

void G_CallVotes_RegisterBuiltins( void ) {
	for( const builtin_vote_t &b : builtinVotes ) {
		callvote_t *v = G_RegisterCallvote( b.name );
		v->expectedargs = b.args;
		v->validate = b.validate;
		v->execute = b.passed;
		v->current = b.current;
		v->extraHelp = b.extraHelp;
		// Copied because entries are freed with G_LevelFree, by G_FreeCallvotes or when a script
		// takes over the name, and a string literal must not be passed to it.
		v->argument_format = b.format ? G_LevelCopyString( b.format ) : nullptr;
		v->help = b.help ? G_LevelCopyString( b.help ) : nullptr;
	}
}
