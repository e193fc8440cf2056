// The call-vote machinery: the list of votes, calling, casting and tallying the running vote,
// the operators' commands over it, and the bridges to votes that a game-type script registers.
#include "game/g_traps.h"

namespace gcvar {
// All three are created in G_CallVotes_Init with CVAR_ARCHIVE. The percentage is read at each
// tally, so changing it affects a vote already running; the election time is read once, when a
// vote is called.
cvar_t *g_vote_percent, *g_vote_electtime, *g_vote_allowed;
}  // namespace gcvar

static callvote_t *callvotesHeadNode;
// One vote runs at a time, and vote.callvote being non-null is the sign that it does. G_CallVote
// fills the state, G_CallVotes_Think and G_CallVotes_CmdVote lead to the tally in
// G_CallVotes_CheckState, and G_CallVotes_Reset frees what the vote owns and zeroes the rest.
static callvote_state_t callvoteState;
static int clientVoted[MAX_CLIENTS];   // 0 not voted, 1 yes, 2 no
static int64_t callvoteNextThink;      // game.realtime of the next tally; 0 while no vote runs
static int64_t callvoteNextProgress;   // no progress message before this; 0 while no vote runs

// VOTED_NOTHING has to stay 0, because the votes are cleared with memset.
enum { VOTED_NOTHING = 0, VOTED_YES = 1, VOTED_NO = 2 };

const callvote_state_t &G_CallVotes_State( void ) { return callvoteState; }
// A number out of range reads as not voted instead of indexing past the array.
int G_CallVotes_ClientVote( int playerNum ) {
	return playerNum >= 0 && playerNum < MAX_CLIENTS ? clientVoted[playerNum] : 0;
}

static void G_CallVotes_Announce( const char *sound ) {
	G_AnnouncerSound( nullptr, trap_SoundIndex( sound ), GS_MAX_TEAMS, true, nullptr );
}

//
// The list of votes
//

callvote_t *G_RegisterCallvote( const char *name ) {
	// Names are unique without regard to case. An entry found here comes back with its old fields
	// still set, so the caller has to overwrite what it wants changed.
	for( callvote_t *v = callvotesHeadNode; v; v = v->next ) {
		if( v->name && !strcasecmp( v->name, name ) )
			return v;
	}
	callvote_t *v = (callvote_t *)G_LevelMalloc( sizeof( callvote_t ) );
	// Zeroed callbacks and strings mean "none"; the code that uses them tests for null first.
	memset( v, 0, sizeof( *v ) );
	v->name = G_LevelCopyString( name );
	// New entries go to the head, so the list runs from the latest registration to the earliest.
	v->next = callvotesHeadNode;
	callvotesHeadNode = v;
	return v;
}

void G_FreeCallvotes( void ) {
	// Goes first because the running vote points into the list that is about to be freed.
	G_CallVotes_Reset();
	while( callvotesHeadNode ) {
		// The link is read before its node is freed.
		callvote_t *next = callvotesHeadNode->next;
		if( callvotesHeadNode->name )
			G_LevelFree( callvotesHeadNode->name );
		if( callvotesHeadNode->argument_format )
			G_LevelFree( callvotesHeadNode->argument_format );
		if( callvotesHeadNode->help )
			G_LevelFree( callvotesHeadNode->help );
		G_LevelFree( callvotesHeadNode );
		callvotesHeadNode = next;
	}
}

static int G_CallVotes_DisableValue( const char *prefix, const char *name ) {
	// atoi turns an empty or non-numeric setting into 0, which means not disabled.
	return atoi( trap_Cvar_String( va( "%s%s", prefix, name ) ) );
}

void G_CallVotes_Init( void ) {
	g_vote_percent = trap_Cvar_Get( "g_vote_percent", "55", CVAR_ARCHIVE );
	g_vote_electtime = trap_Cvar_Get( "g_vote_electtime", "40", CVAR_ARCHIVE );
	g_vote_allowed = trap_Cvar_Get( "g_vote_allowed", "1", CVAR_ARCHIVE );

	// The built-ins must be in the list before the loop below, which creates one disabling cvar
	// for each entry found there.
	G_CallVotes_RegisterBuiltins();
	for( callvote_t *v = callvotesHeadNode; v; v = v->next )
		trap_Cvar_Get( va( "g_disable_vote_%s", v->name ), "0", CVAR_ARCHIVE );

	G_CallVotes_Reset();
}

//
// The running vote
//

void G_CallVotes_Reset( void ) {
	callvotedata_t &vote = callvoteState.vote;
	// argc counts the arguments already copied, so a vote refused halfway through its setup is
	// freed correctly too.
	for( int i = 0; i < vote.argc && i < MAX_CALLVOTE_ARGS; i++ ) {
		if( vote.argv[i] )
			G_Free( vote.argv[i] );
	}
	if( vote.string )
		G_Free( vote.string );
	if( vote.data )
		G_Free( vote.data );
	// Zeroing argc and the pointers makes a second reset harmless: it finds nothing left to free.
	memset( &callvoteState, 0, sizeof( callvoteState ) );
	memset( clientVoted, 0, sizeof( clientVoted ) );
	callvoteNextThink = 0;
	callvoteNextProgress = 0;
}

const char *G_CallVotes_ArgsToString( const callvotedata_t *vote ) {
	// The buffer is static: the text holds until the next call, and arguments beyond 1023
	// characters are cut.
	static char argstring[1024];
	argstring[0] = 0;
	for( int i = 0; i < vote->argc; i++ ) {
		if( i )
			Q_strncatz( argstring, " ", sizeof( argstring ) );
		Q_strncatz( argstring, vote->argv[i], sizeof( argstring ) );
	}
	return argstring;
}

const char *G_CallVotes_String( const callvotedata_t *vote ) {
	// A validator may set string to show something better than the raw arguments; player votes put
	// the target's name there, so "kick 3" is announced with a name.
	return vote->string ? vote->string : G_CallVotes_ArgsToString( vote );
}

// Bots, TV connections and clients still connecting neither vote nor raise the number of votes
// needed. Team is not looked at, so spectators count.
static bool G_CallVotes_IsVoter( int playerNum ) {
	if( playerNum < 0 || playerNum >= gs.maxclients )
		return false;
	const edict_t *ent = PLAYERENT( playerNum );
	return ent->r.inuse && ent->r.client && trap_GetClientState( playerNum ) == CS_SPAWNED &&
		!( ent->r.svflags & SVF_FAKECLIENT ) && !ent->r.client->connState.tv;
}

// The three public lines of a finished vote share one shape.
static void G_CallVotes_PrintResult( const char *format ) {
	// The format must take exactly four strings: colour, vote name, vote text, colour. The vote is
	// read here, so the call has to come before G_CallVotes_Reset.
	const callvotedata_t &vote = callvoteState.vote;
	G_PrintMsg( nullptr, format, S_COLOR_YELLOW, vote.callvote->name, G_CallVotes_String( &vote ), S_COLOR_WHITE );
}

void G_CallVotes_CheckState( void ) {
	callvotedata_t &vote = callvoteState.vote;
	if( !vote.callvote ) {
		callvoteNextProgress = 0;
		return;
	}

	// The validator runs again at each tally with first false, so a vote whose ground has gone,
	// such as a kick whose target left, is cancelled before anyone's ballot is counted.
	if( vote.callvote->validate && !vote.callvote->validate( &vote, false ) ) {
		G_CallVotes_Announce( va( "sounds/announcer/callvote/vote_failed%02i", G_Cmd_RandomVariant() ) );
		G_CallVotes_PrintResult( "Vote is no longer valid\nVote %s%s %s%s canceled\n" );
		G_CallVotes_Reset();
		return;
	}

	int voters = 0, yes = 0, no = 0;
	// Voters are counted afresh each time, so a player who leaves drops out of both the total and
	// the yes or no count.
	for( int i = 0; i < gs.maxclients && i < MAX_CLIENTS; i++ ) {
		if( !G_CallVotes_IsVoter( i ) )
			continue;
		voters++;
		if( clientVoted[i] == VOTED_YES )
			yes++;
		else if( clientVoted[i] == VOTED_NO )
			no++;
	}
	// The fraction is cut off and the yes votes must exceed the result. With 4 voters at 55
	// percent, 2.2 becomes 2 and 3 yes votes are needed; with 10 voters, 5.5 becomes 5 and 6 are
	// needed.
	const int needed = (int)( (float)voters * g_vote_percent->value / 100.0f );

	// Tested before the timeout, so a majority reached by the last tally still passes. An
	// operator's call needs no votes at all.
	if( yes > needed || vote.operatorcall ) {
		G_CallVotes_Announce( va( "sounds/announcer/callvote/vote_passed%02i", G_Cmd_RandomVariant() ) );
		G_CallVotes_PrintResult( "Vote %s%s %s%s passed\n" );
		if( vote.callvote->execute )
			vote.callvote->execute( &vote );
		// Comes after execute, which still reads the arguments and data that the reset frees.
		G_CallVotes_Reset();
		return;
	}

	const unsigned int now = (unsigned int)game.realtime;
	// Fails early once the voters who have not said no can't exceed the threshold: with 4 voters
	// and 2 needed to be exceeded, the second no leaves 4 - 2 = 2 and ends it. With no voters
	// left, 0 <= 0 ends it as well.
	if( now > callvoteState.timeout || voters - no <= needed ) {
		G_CallVotes_Announce( va( "sounds/announcer/callvote/vote_failed%02i", G_Cmd_RandomVariant() ) );
		G_CallVotes_PrintResult( "Vote %s%s %s%s failed\n" );
		G_CallVotes_Reset();
		return;
	}

	// Each cast vote also comes through here; the limit keeps a burst of votes from printing a
	// line apiece.
	if( callvoteNextProgress >= game.realtime )
		return;
	const int64_t left = (int64_t)callvoteState.timeout - game.realtime;
	// Progress messages are more than 5000 ms apart and the window is 5000 ms wide, so the call to
	// hurry sounds at most once in a vote.
	if( left > 2500 && left <= 7500 )
		G_CallVotes_Announce( "sounds/announcer/callvote/vote_now" );
	// Shows needed + 1 because the yes votes must be greater than needed, not equal to it.
	G_PrintMsg( nullptr, "Vote in progress: %s%s %s%s, %i voted yes, %i voted no. %i required\n", S_COLOR_YELLOW,
		vote.callvote->name, G_CallVotes_String( &vote ), S_COLOR_WHITE, yes, no, needed + 1 );
	callvoteNextProgress = game.realtime + 5000;
}

void G_CallVotes_Think( void ) {
	if( !callvoteState.vote.callvote ) {
		callvoteNextThink = 0;
		return;
	}
	// Tallies by the clock are a second apart; a cast vote skips this wait by calling
	// G_CallVotes_CheckState itself.
	if( callvoteNextThink > game.realtime )
		return;
	G_CallVotes_CheckState();
	callvoteNextThink = game.realtime + 1000;
}

//
// Help
//

void G_CallVotes_PrintUsagesToPlayer( edict_t *ent ) {
	G_PrintMsg( ent, "Available votes:\n" );
	for( callvote_t *v = callvotesHeadNode; v; v = v->next ) {
		if( !v->name || G_CallVotes_DisableValue( "g_disable_vote_", v->name ) == 1 )
			continue;
		if( v->argument_format )
			G_PrintMsg( ent, " %s %s\n", v->name, v->argument_format );
		else
			G_PrintMsg( ent, " %s\n", v->name );
	}
}

void G_CallVotes_PrintHelpToPlayer( edict_t *ent, callvote_t *callvote ) {
	if( !callvote )
		return;
	G_PrintMsg( ent, "Usage: %s %s\n%s%s\n", callvote->name, callvote->argument_format ? callvote->argument_format : "",
		callvote->current ? va( "Current: %s\n", callvote->current() ) : "", callvote->help ? callvote->help : "" );
	// The extra help may read the command's own arguments, as the map vote does to pick its page.
	if( callvote->extraHelp )
		callvote->extraHelp( ent );
}

//
// Calling and casting
//

static bool G_CallVotes_IgnoredEntity( const edict_t *ent ) {
	// Filters senders who can't take part. The null tests come first, since the later ones read
	// the client.
	return !ent || !ent->r.client || ( ent->r.svflags & SVF_FAKECLIENT ) || ent->r.client->connState.tv;
}

// Spectators of a one-per-team game may not start votes while its match runs, unless a bot
// plays: a human duel is not interrupted by those waiting.
static bool G_CallVotes_SpectatorBlocked( const edict_t *ent ) {
	// Not blocked either when the match is paused. Operators never get here, because G_CallVote
	// asks this for ordinary calls alone.
	if( ent->s.team != TEAM_SPECTATOR || gs.gameState.stats[GAMESTATE_STAT_MAXPLAYERSPERTEAM] != 1 ||
		G_Cmd_MatchState() != MATCH_STATE_PLAYTIME || G_Cmd_MatchFlag( MATCHFLAG_PAUSED ) )
		return false;
	for( int i = 0; i < gs.maxclients; i++ ) {
		const edict_t *other = PLAYERENT( i );
		if( other->r.inuse && ( other->r.svflags & SVF_FAKECLIENT ) &&
			( other->s.team == TEAM_ALPHA || other->s.team == TEAM_BETA ) )
			return false;
	}
	return true;
}

static callvote_t *G_CallVotes_Find( const char *name ) {
	for( callvote_t *v = callvotesHeadNode; v; v = v->next ) {
		if( v->name && !strcasecmp( v->name, name ) )
			return v;
	}
	return nullptr;
}

void G_CallVote( edict_t *ent, bool isopcall ) {
	if( !isopcall && G_CallVotes_SpectatorBlocked( ent ) ) {
		G_PrintMsg( ent, "%sSpectators cannot start a vote while a match is in progress\n", S_COLOR_RED );
		return;
	}
	// Applies to operators' calls as well, unlike the spectator rule above.
	if( !g_vote_allowed->integer ) {
		G_PrintMsg( ent, "%sCallvoting is disabled on this server\n", S_COLOR_RED );
		return;
	}
	if( callvoteState.vote.callvote ) {
		G_PrintMsg( ent, "%sA vote is already in progress\n", S_COLOR_RED );
		return;
	}

	const char *votename = trap_Cmd_Argv( 1 );
	if( !votename[0] ) {
		G_CallVotes_PrintUsagesToPlayer( ent );
		return;
	}
	if( strlen( votename ) > MAX_CALLVOTE_NAME ) {
		G_PrintMsg( ent, "%sInvalid vote\n", S_COLOR_RED );
		G_CallVotes_PrintUsagesToPlayer( ent );
		return;
	}
	callvote_t *callvote = G_CallVotes_Find( votename );
	if( !callvote ) {
		G_PrintMsg( ent, "%sUnrecognized vote: %s\n", S_COLOR_RED, votename );
		G_CallVotes_PrintUsagesToPlayer( ent );
		return;
	}
	// Ordinary votes and operators' calls have separate switches, so a vote can be closed to
	// players and still be open to operators.
	if( !isopcall && G_CallVotes_DisableValue( "g_disable_vote_", callvote->name ) ) {
		G_PrintMsg( ent, "%sCallvote %s is disabled on this server\n", S_COLOR_RED, callvote->name );
		return;
	}
	if( isopcall && G_CallVotes_DisableValue( "g_disable_opcall_", callvote->name ) ) {
		G_PrintMsg( ent, "%sOpcall %s is disabled on this server\n", S_COLOR_RED, callvote->name );
		return;
	}

	// The command and the vote name are not arguments: "callvote kick 3" has three words and argc
	// 1. An expectedargs of -1 accepts any number up to MAX_CALLVOTE_ARGS.
	const int argc = trap_Cmd_Argc() - 2;
	if( ( callvote->expectedargs != -1 && argc != callvote->expectedargs ) || argc > MAX_CALLVOTE_ARGS ) {
		G_CallVotes_PrintHelpToPlayer( ent, callvote );
		return;
	}

	// Arguments are printed to every player: a newline in one would make a line of its own
	// (a forged "vote passed"), so no byte below a blank is taken.
	for( int i = 0; i < argc; i++ ) {
		for( const char *p = trap_Cmd_Argv( i + 2 ); *p; p++ ) {
			// The cast keeps bytes from 128 up from reading as negative where char is signed,
			// which would refuse them too. Nothing has been allocated yet, so returning here
			// leaves nothing to free.
			if( (unsigned char)*p < ' ' ) {
				G_PrintMsg( ent, "%sVote arguments can't hold control characters\n", S_COLOR_RED );
				return;
			}
		}
	}

	callvotedata_t &vote = callvoteState.vote;
	for( int i = 0; i < argc; i++ ) {
		const char *arg = trap_Cmd_Argv( i + 2 );
		const size_t size = strlen( arg ) + 1;
		// The vote keeps its own copies because it is tallied and executed long after this command
		// has ended.
		vote.argv[i] = (char *)G_Malloc( size );
		memcpy( vote.argv[i], arg, size );
		vote.argc = i + 1;
	}
	vote.caller = ent;
	vote.operatorcall = isopcall;
	// Set before validation, since validators read the vote's name from it. From here on a vote
	// counts as running, so a refusal has to reset.
	vote.callvote = callvote;
	if( callvote->validate && !callvote->validate( &vote, true ) ) {
		G_CallVotes_PrintHelpToPlayer( ent, callvote );
		G_CallVotes_Reset();
		return;
	}

	memset( clientVoted, 0, sizeof( clientVoted ) );
	// The setting is in seconds and the clock in milliseconds: 40 gives a deadline 40000 ms from
	// now.
	callvoteState.timeout = (unsigned int)( game.realtime + g_vote_electtime->integer * 1000 );
	// The caller's yes is cast here, so a lone voter's call can pass at its first tally.
	clientVoted[PLAYERNUM( ent )] = VOTED_YES;

	G_CallVotes_Announce( va( "sounds/announcer/callvote/vote_called%02i", G_Cmd_RandomVariant() ) );
	G_PrintMsg( nullptr, "%s%s requested to vote %s%s %s%s\n", ent->r.client->connState.name, S_COLOR_WHITE,
		S_COLOR_YELLOW, callvote->name, G_CallVotes_String( &vote ), S_COLOR_WHITE );
	G_PrintMsg( nullptr, "%sPress %sF1 (\\vote yes)%s or %sF2 (\\vote no)%s\n", S_COLOR_WHITE, S_COLOR_YELLOW,
		S_COLOR_WHITE, S_COLOR_YELLOW, S_COLOR_WHITE );

	// Tallies at once if no tally is being waited for, which lets an operator's call take effect
	// without waiting for the next frame.
	G_CallVotes_Think();
}

void G_CallVote_Cmd( edict_t *ent ) {
	if( !ent || ( ent->r.svflags & SVF_FAKECLIENT ) || ( ent->r.client && ent->r.client->connState.tv ) )
		return;
	G_CallVote( ent, false );
}

void G_CallVotes_CmdVote( edict_t *ent ) {
	if( G_CallVotes_IgnoredEntity( ent ) )
		return;
	if( !callvoteState.vote.callvote ) {
		G_PrintMsg( ent, "%sThere's no vote in progress\n", S_COLOR_RED );
		return;
	}
	const int num = PLAYERNUM( ent );
	// A vote once cast can't be changed by the player.
	if( clientVoted[num] != VOTED_NOTHING ) {
		G_PrintMsg( ent, "%sYou have already voted\n", S_COLOR_RED );
		return;
	}
	const char *answer = trap_Cmd_Argv( 1 );
	if( !strcasecmp( answer, "yes" ) )
		clientVoted[num] = VOTED_YES;
	else if( !strcasecmp( answer, "no" ) )
		clientVoted[num] = VOTED_NO;
	else {
		G_PrintMsg( ent, "%sInvalid vote: %s%s%s. Use yes or no\n", S_COLOR_RED, S_COLOR_YELLOW, answer, S_COLOR_RED );
		return;
	}
	// Tallied straight away, so the deciding vote ends the matter. The vote may be over and reset
	// when this returns.
	G_CallVotes_CheckState();
}

// Overwrites ballots already cast but decides nothing; the next tally finds all yes or all no and
// ends the vote the normal way.
static void G_CallVotes_SetAll( int value ) {
	for( int i = 0; i < gs.maxclients && i < MAX_CLIENTS; i++ ) {
		if( G_CallVotes_IsVoter( i ) )
			clientVoted[i] = value;
	}
}

static void G_OperatorVote_PutTeam( edict_t *ent ) {
	const char *who = trap_Cmd_Argv( 2 ), *teamname = trap_Cmd_Argv( 3 );
	if( !who[0] || !teamname[0] ) {
		G_PrintMsg( ent, "Usage 'putteam <player id > <team name>'.\n" );
		return;
	}
	// Both the team and the player are checked before anything changes, so a typing error moves
	// nobody.
	const int team = GS_Teams_TeamFromName( teamname );
	if( team < 0 || team >= GS_MAX_TEAMS ) {
		G_PrintMsg( ent, "The team '%s' doesn't exist.\n", teamname );
		return;
	}
	edict_t *player = G_PlayerForText( who );
	if( !player ) {
		G_PrintMsg( ent, "The player '%s' couldn't be found.\n", who );
		return;
	}
	G_Teams_SetTeam( player, team );
	G_PrintMsg( nullptr, "%s was moved to team %s by %s.\n", player->r.client->connState.name, GS_TeamName( team ),
		ent->r.client->connState.name );
}

void G_OperatorVote_Cmd( edict_t *ent ) {
	if( G_CallVotes_IgnoredEntity( ent ) )
		return;
	if( !ent->r.client->connState.isOperator ) {
		G_PrintMsg( ent, "You are not a game operator\n" );
		return;
	}
	const char *what = trap_Cmd_Argv( 1 );
	if( !strcasecmp( what, "help" ) ) {
		G_PrintMsg( ent, "Opcall can be used with all callvotes and the following commands:\n" );
		G_PrintMsg( ent, "-help\n - passvote\n- cancelvote\n" );
		return;
	}
	if( !strcasecmp( what, "cancelvote" ) || !strcasecmp( what, "passvote" ) ) {
		const bool pass = !strcasecmp( what, "passvote" );
		if( !callvoteState.vote.callvote ) {
			G_PrintMsg( ent, pass ? "There's no callvote to pass.\n" : "There's no callvote to cancel.\n" );
			return;
		}
		// With every voter set to no, voters - no is 0 and the next tally fails the vote, which is
		// how cancelling works.
		G_CallVotes_SetAll( pass ? VOTED_YES : VOTED_NO );
		G_PrintMsg( nullptr, pass ? "Callvote has been passed by %s\n" : "Callvote has been cancelled by %s\n",
			ent->r.client->connState.name );
		return;
	}
	if( !strcasecmp( what, "putteam" ) ) {
		G_OperatorVote_PutTeam( ent );
		return;
	}
	// Any other word is taken as a vote name and called with operatorcall set, so it passes
	// without a ballot if its validator accepts it.
	G_CallVote( ent, true );
}

//
// Votes of the game-type script
//

size_t G_CallVotes_ScriptArgs( const callvotedata_t *vote, char *out, size_t size ) {
	size_t len = 0;
	auto put = [&]( char c ) {
		// Keeps one byte for the terminator and silently drops what doesn't fit, so the returned
		// length is what was written, not what was wanted.
		if( len + 1 < size )
			out[len++] = c;
	};
	auto quoted = [&]( const char *text ) {
		put( '"' );
		for( const char *p = text; *p; p++ ) {
			// Quotes and backslashes are escaped so that an argument stays one token: a"b is
			// written as "a\"b".
			if( *p == '"' || *p == '\\' )
				put( '\\' );
			put( *p );
		}
		put( '"' );
	};
	quoted( vote->callvote->name );
	for( int i = 0; i < vote->argc; i++ ) {
		put( ' ' );
		quoted( vote->argv[i] );
	}
	out[len < size ? len : size - 1] = 0;
	return len;
}

static bool G_VoteFromScript( callvotedata_t *vote, const char *cmd ) {
	if( !vote || !vote->callvote || !vote->caller || !vote->caller->r.client )
		return false;
	char args[1024];
	G_CallVotes_ScriptArgs( vote, args, sizeof( args ) );
	// The count is argc + 1 because the vote's name goes along as the first token.
	return G_asCallGameCommandScript( vote->caller->r.client, cmd, args, vote->argc + 1 );
}

bool G_VoteFromScriptValidate( callvotedata_t *vote, bool first ) {
	// The script is asked the same question when the vote is called and at each tally; first is
	// not passed on.
	return G_VoteFromScript( vote, "callvotevalidate" );
}

void G_VoteFromScriptPassed( callvotedata_t *vote ) {
	G_VoteFromScript( vote, "callvotepassed" );
}

void G_RegisterGametypeScriptCallvote( const char *name, const char *argsFormat, const char *help ) {
	if( !name || !name[0] )
		return;
	// A name already in the list gives the existing entry, so a script can take over a built-in
	// vote. That is why the old strings are freed and each handler is replaced below.
	callvote_t *vote = G_RegisterCallvote( name );
	if( vote->argument_format )
		G_LevelFree( vote->argument_format );
	if( vote->help )
		G_LevelFree( vote->help );
	// A script's vote takes exactly one argument.
	vote->expectedargs = 1;
	vote->validate = G_VoteFromScriptValidate;
	vote->execute = G_VoteFromScriptPassed;
	vote->current = nullptr;
	vote->extraHelp = nullptr;
	vote->argument_format = argsFormat ? G_LevelCopyString( argsFormat ) : nullptr;
	vote->help = help ? G_LevelCopyString( va( "- %s", help ) ) : nullptr;
}
