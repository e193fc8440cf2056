// The game's client commands: the table published to the clients and its dispatch, chat and
// voice chat, and the flood protection that limits how often a player may talk.
#include "game/g_traps.h"

// Keeps named handlers packed from slot 0 and runs the one whose name matches a client's first
// argument; an entry without a handler is passed to the script. G_InitGameCommands must fill the
// table before ClientCommand can find anything, and later G_AddCommand calls replace or append
// entries. A slot's index also fixes its config string, CS_GAMECOMMANDS plus the index. Chat,
// voice chat and join pass through CheckFlood, which keeps its time stamps and lock in the
// client's cmdState.
static gamecommand_t g_Commands[MAX_GAMECOMMANDS];

// The two commands through which the script is asked about its votes.
static const char *const g_protectedCommands[] = { "callvotevalidate", "callvotepassed" };

// An unused slot inside the range still returns a pointer, to an entry with an empty name; null
// means the index is out of range.
const gamecommand_t *G_GameCommand( int index ) {
	return index >= 0 && index < MAX_GAMECOMMANDS ? &g_Commands[index] : nullptr;
}

void G_AddCommand( const char *name, void ( *handler )( edict_t *ent ) ) {
	// Cut to the stored size before comparing, so an overlong name matches the entry it was saved
	// as.
	char temp[sizeof( g_Commands[0].name )];
	Q_strncpyz( temp, name ? name : "", sizeof( temp ) );

	// ClientCommand forwards handlerless entries to the script under their own name, so
	// registering one of these would let a client call the vote functions directly.
	for( const char *protectedName : g_protectedCommands ) {
		if( !strcasecmp( temp, protectedName ) ) {
			G_Printf( "WARNING: G_AddCommand: command name '%s' is write protected\n", temp );
			return;
		}
	}

	int i;
	// Entries are never removed singly, so the first empty name ends the used part: the loop stops
	// at a match or at the first free slot.
	for( i = 0; i < MAX_GAMECOMMANDS && g_Commands[i].name[0]; i++ ) {
		if( !strcasecmp( g_Commands[i].name, temp ) ) {
			// The slot stays the same, so the index already published for this name remains valid.
			g_Commands[i].handler = handler;
			return;
		}
	}
	if( i == MAX_GAMECOMMANDS )
		G_Error( "G_AddCommand: Couldn't find a free g_Commands spot for the new command. (increase MAX_GAMECOMMANDS)\n" );

	Q_strncpyz( g_Commands[i].name, temp, sizeof( g_Commands[i].name ) );
	g_Commands[i].handler = handler;
	// Names added while this flag is off reach the config strings only through
	// G_PrecacheGameCommands.
	if( level.canSpawnEntities )
		trap_ConfigString( CS_GAMECOMMANDS + i, g_Commands[i].name );
}

void G_PrecacheGameCommands( void ) {
	// Unused slots are sent too, which empties any config string left from a longer table.
	for( int i = 0; i < MAX_GAMECOMMANDS; i++ )
		trap_ConfigString( CS_GAMECOMMANDS + i, g_Commands[i].name );
}

//
// Flood protection
//

static void G_ClampFloodCvar( cvar_t *var, bool bad, const char *value ) {
	if( bad )
		trap_Cvar_Set( var->name, value );
}

static void G_CheckFloodCvars( void ) {
	cvar_t *messages = g_floodprotection_messages, *team = g_floodprotection_team;
	cvar_t *seconds = g_floodprotection_seconds, *delay = g_floodprotection_penalty;
	for( cvar_t *count : { messages, team } ) {
		if( !count->modified )
			continue;
		G_ClampFloodCvar( count, count->integer < 0, "0" );
		// A count larger than the ring could leave the index in CheckFlood negative even after its
		// single wrap, so the literal must not exceed MAX_FLOOD_MESSAGES.
		G_ClampFloodCvar( count, count->integer > MAX_FLOOD_MESSAGES, "32" );
		// Cleared after the corrections, so a flag raised by the set itself is dropped as well.
		count->modified = false;
	}
	if( seconds->modified ) {
		G_ClampFloodCvar( seconds, seconds->value <= 0, "4" );
		seconds->modified = false;
	}
	if( delay->modified ) {
		// Zero is allowed here, unlike for the seconds, because CheckFlood takes a zero penalty as
		// limit off.
		G_ClampFloodCvar( delay, delay->value < 0, "10" );
		delay->modified = false;
	}
}

// Returns true when the message must be dropped. A false result has already recorded the message,
// so call it once per message.
bool CheckFlood( edict_t *ent, bool teamonly ) {
	game_client_t *client = ent->r.client;
	client_cmdstate_t &state = client->cmdState;
	G_CheckFloodCvars();

	// Both channels share one lock, but team messages ignore it while the team count is 0.
	if( !teamonly || g_floodprotection_team->integer ) {
		if( game.realtime < state.floodLockTill ) {
			// Truncating and adding one keeps the number above zero: 400 ms left prints 1, 1500 ms
			// prints 2.
			G_PrintMsg( ent, "You can't talk for %d more seconds\n",
				(int)( (float)( state.floodLockTill - game.realtime ) / 1000.0f ) + 1 );
			return true;
		}
	}

	int64_t *ring = teamonly ? state.floodTeamWhen : state.floodWhen;
	int &head = teamonly ? state.floodTeamWhenHead : state.floodWhenHead;
	const int count = teamonly ? g_floodprotection_team->integer : g_floodprotection_messages->integer;

	if( count > 0 && g_floodprotection_penalty->value > 0 ) {
		// The head is the newest stamp, so this is the count-th newest. With count 4 and head 1 in
		// a ring of 32, i is -2 and wraps to 30: slots 1, 0, 31, 30.
		int i = head - count + 1;
		if( i < 0 )
			i += MAX_FLOOD_MESSAGES;
		const int64_t when = ring[i];
		// Zero marks a slot never written, and a stamp ahead of the clock is ignored. With count 4
		// and 4 seconds, a fifth message less than 4000 ms after the first sets the lock.
		if( when && when <= game.realtime && game.realtime - when < (int64_t)( g_floodprotection_seconds->value * 1000 ) ) {
			state.floodLockTill = game.realtime + (int64_t)( g_floodprotection_penalty->value * 1000.0f );
			G_PrintMsg( ent, "Flood protection: You can't talk for %d seconds.\n", g_floodprotection_penalty->integer );
			return true;
		}
	}

	// Advancing before writing keeps the head on the newest stamp. This also runs with the limit
	// off, so the history exists once it is turned on.
	head = ( head + 1 ) % MAX_FLOOD_MESSAGES;
	ring[head] = game.realtime;
	return false;
}

//
// Chat
//

constexpr size_t MAX_CHAT_TEXT = 150;

// With arg0 the command word itself opens the message, so a single word is enough to say
// something.
void Cmd_Say_f( edict_t *ent, bool arg0, bool checkflood ) {
	if( checkflood && CheckFlood( ent, false ) )
		return;
	if( ent->r.client && ( ent->r.client->connState.muted & MUTE_CHAT ) )
		return;
	if( trap_Cmd_Argc() < 2 && !arg0 )
		return;

	char text[2048];
	text[0] = 0;
	if( arg0 ) {
		Q_strncatz( text, trap_Cmd_Argv( 0 ), sizeof( text ) );
		Q_strncatz( text, " ", sizeof( text ) );
	}
	const char *args = trap_Cmd_Args();
	// Strips one enclosing pair of quotes and leaves inner ones: "hello" in quotes becomes plain
	// hello.
	if( args[0] == '"' ) {
		Q_strncatz( text, args + 1, sizeof( text ) );
		const size_t len = strlen( text );
		// A lone quote leaves an empty text, and the length test then prevents reading before the
		// buffer.
		if( len && text[len - 1] == '"' )
			text[len - 1] = 0;
	} else {
		Q_strncatz( text, args, sizeof( text ) );
	}
	if( strlen( text ) > MAX_CHAT_TEXT )
		text[MAX_CHAT_TEXT] = 0;

	G_ChatMsg( nullptr, ent, false, "%s", text );
}

static void Cmd_SayCmd_f( edict_t *ent ) {
	Cmd_Say_f( ent, false, true );
}

static void Cmd_SayTeam_f( edict_t *ent ) {
	G_Say_Team( ent, trap_Cmd_Args(), true );
}

//
// Voice chat
//

struct vsay_t {
	const char *name;
	int id;
	const char *message;
};

// The entry with a null name ends the table; the loops over it have no other bound.
static const vsay_t g_vsays[] = {
	{ "needhealth", 1, "Need health!" }, { "needweapon", 2, "Need weapon!" }, { "needarmor", 3, "Need armor!" },
	{ "affirmative", 4, "Affirmative!" }, { "negative", 5, "Negative!" }, { "yes", 6, "Yes!" },
	{ "no", 7, "No!" }, { "ondefense", 8, "I'm on defense!" }, { "onoffense", 9, "I'm on offense!" },
	{ "oops", 10, "Oops!" }, { "sorry", 11, "Sorry!" }, { "thanks", 12, "Thanks!" },
	{ "noproblem", 13, "No problem!" }, { "yeehaa", 14, "Yeehaa!" }, { "goodgame", 15, "Good game!" },
	{ "defend", 16, "Defend!" }, { "attack", 17, "Attack!" }, { "needbackup", 18, "Need backup!" },
	{ "booo", 19, "Booo!" }, { "needdefense", 20, "Need defense!" }, { "needoffense", 21, "Need offense!" },
	{ "needhelp", 22, "Need help!" }, { "roger", 23, "Roger!" }, { "armorfree", 24, "Armor free!" },
	{ "areasecured", 25, "Area secured!" }, { "shutup", 26, "Shut up!" }, { "boomstick", 27, "Need a weapon!" },
	{ "gotopowerup", 28, "Go to main powerup!" }, { "gotoquad", 29, "Go to quad!" }, { "ok", 30, "Ok!" },
	{ nullptr, 0, nullptr },
};

static const vsay_t *G_FindVsay( const char *name ) {
	for( const vsay_t *v = g_vsays; v->name; v++ ) {
		if( !strcasecmp( name, v->name ) )
			return v;
	}
	return nullptr;
}

// The event every client plays, and the line that goes with it.
static void G_PlayVsay( edict_t *ent, const vsay_t *vsay, bool teamonly, bool withText ) {
	const vec3_t origin = { 0, 0, 0 };
	edict_t *event = G_SpawnEvent( EV_VSAY, vsay->id, origin );
	// The event has no real place in the world, hence the zero origin with the broadcast flag;
	// ownerNum tells who speaks.
	event->r.svflags |= SVF_BROADCAST;
	event->s.ownerNum = ent->s.number;
	if( teamonly ) {
		event->s.team = ent->s.team;
		event->r.svflags |= SVF_ONLYTEAM;
	}

	char text[256];
	Q_strncpyz( text, vsay->message, sizeof( text ) );
	// Words after the token replace the standard line: "vsay yes on my way" shows "(v) on my way".
	// Bots pass withText as false, since the current command arguments are not theirs.
	if( withText && trap_Cmd_Argc() > 2 ) {
		text[0] = 0;
		for( int i = 2; i < trap_Cmd_Argc(); i++ ) {
			Q_strncatz( text, trap_Cmd_Argv( i ), sizeof( text ) );
			Q_strncatz( text, " ", sizeof( text ) );
		}
	}
	if( teamonly )
		G_Say_Team( ent, va( "(v) %s", text ), false );
	else
		G_ChatMsg( nullptr, ent, false, "(v) %s", text );
}

static void G_vsay_f( edict_t *ent, bool teamonly ) {
	game_client_t *client = ent->r.client;
	if( client->connState.muted & MUTE_VSAY )
		return;
	// Without teams, or with one player per team, a team call goes to everybody; spectators keep
	// their own channel.
	if( ( !level.gametype.isTeamBased || level.gametype.maxPlayersPerTeam == 1 ) && ent->s.team != TEAM_SPECTATOR )
		teamonly = false;

	if( !( ent->r.svflags & SVF_FAKECLIENT ) ) {
		if( client->cmdState.lastVsay > game.realtime - 500 )
			return;
		// Stamped before the flood check, so a call refused there also starts the 500 ms wait.
		client->cmdState.lastVsay = game.realtime;
		// Team calls count in the general ring as well, and so do unknown tokens, which are looked
		// up only afterwards.
		if( CheckFlood( ent, false ) )
			return;
	}

	const char *token = trap_Cmd_Argv( 1 );
	if( const vsay_t *vsay = G_FindVsay( token ) ) {
		G_PlayVsay( ent, vsay, teamonly, true );
		return;
	}

	char list[1024];
	list[0] = 0;
	if( token[0] )
		Q_snprintfz( list, sizeof( list ), "%sUnknown vsay token%s \"%s\"\n", S_COLOR_YELLOW, S_COLOR_WHITE, token );
	Q_strncatz( list, va( "%svsays:%s\n", S_COLOR_YELLOW, S_COLOR_WHITE ), sizeof( list ) );
	for( const vsay_t *v = g_vsays; v->name; v++ ) {
		// The reserve of 6 bytes leaves room for the space after the name, the final newline and
		// the terminator.
		if( strlen( list ) + strlen( v->name ) >= sizeof( list ) - 6 )
			break;
		Q_strncatz( list, v->name, sizeof( list ) );
		Q_strncatz( list, " ", sizeof( list ) );
	}
	Q_strncatz( list, "\n", sizeof( list ) );
	G_PrintMsg( ent, "%s", list );
}

static void G_vsay_Cmd( edict_t *ent ) { G_vsay_f( ent, false ); }
static void G_Teams_vsay_Cmd( edict_t *ent ) { G_vsay_f( ent, true ); }

// For fake clients only; neither the 500 ms wait nor the flood limit applies, and an unknown token
// is ignored silently.
void G_BOTvsay_f( edict_t *ent, const char *msg, bool teamonly ) {
	if( !ent || !ent->r.client || !( ent->r.svflags & SVF_FAKECLIENT ) )
		return;
	if( ent->r.client->connState.muted & MUTE_VSAY )
		return;
	if( const vsay_t *vsay = G_FindVsay( msg ) )
		G_PlayVsay( ent, vsay, teamonly, false );
}

//
// Other commands of this table
//

static void Cmd_CvarInfo_f( edict_t *ent ) {
	if( trap_Cmd_Argc() < 2 ) {
		G_PrintMsg( ent, "Cmd_CvarInfo_f: invalid argument count\n" );
		return;
	}
	// The script is asked first; the value is printed to the console only if the script did not
	// handle it.
	if( G_asCallGameCommandScript( ent->r.client, "cvarinfo", trap_Cmd_Args(), trap_Cmd_Argc() - 1 ) )
		return;
	G_Printf( "%s%s's cvar '%s' is '%s%s'\n", ent->r.client->connState.name, S_COLOR_WHITE, trap_Cmd_Argv( 1 ),
		trap_Cmd_Argv( 2 ), S_COLOR_WHITE );
}

static void Cmd_Join_f( edict_t *ent ) {
	// Joining uses the same ring and lock as chat, so repeated joins can silence a player and a
	// silenced player cannot join.
	if( !CheckFlood( ent, false ) )
		G_Teams_Join_Cmd( ent );
}

static void G_Cmd_JoinChallengersQueue( edict_t *ent ) { G_Teams_JoinChallengersQueue( ent ); }
static void G_Cmd_LeaveChallengersQueue( edict_t *ent ) { G_Teams_LeaveChallengersQueue( ent ); }

struct g_builtin_command_t {
	const char *name;
	void ( *handler )( edict_t *ent );
};

// The order here decides the slots and thus the config string indices. Several names may share one
// handler, as "op" and "operator" do.
static const g_builtin_command_t g_builtinCommands[] = {
	{ "cvarinfo", Cmd_CvarInfo_f },
	{ "position", Cmd_Position_f },
	{ "players", Cmd_Players_f },
	{ "spectators", Cmd_Spectators_f },
	{ "stats", Cmd_ShowStats_f },
	{ "say", Cmd_SayCmd_f },
	{ "say_team", Cmd_SayTeam_f },
	{ "svscore", Cmd_Score_f },
	{ "god", Cmd_God_f },
	{ "noclip", Cmd_Noclip_f },
	{ "use", Cmd_Use_f },
	{ "give", Cmd_Give_f },
	{ "kill", Cmd_Kill_f },
	{ "putaway", Cmd_PutAway_f },
	{ "chase", Cmd_ChaseCam_f },
	{ "chasenext", Cmd_ChaseNext_f },
	{ "chaseprev", Cmd_ChasePrev_f },
	{ "spec", Cmd_Spec_f },
	{ "enterqueue", G_Cmd_JoinChallengersQueue },
	{ "leavequeue", G_Cmd_LeaveChallengersQueue },
	{ "camswitch", Cmd_SwitchChaseCamMode_f },
	{ "timeout", Cmd_Timeout_f },
	{ "timein", Cmd_Timein_f },
	{ "cointoss", Cmd_CoinToss_f },
	{ "whois", Cmd_Whois_f },
	{ "callvote", G_CallVote_Cmd },
	{ "vote", G_CallVotes_CmdVote },
	{ "opcall", G_OperatorVote_Cmd },
	{ "operator", Cmd_GameOperator_f },
	{ "op", Cmd_GameOperator_f },
	{ "ready", G_Match_Ready },
	{ "unready", G_Match_NotReady },
	{ "notready", G_Match_NotReady },
	{ "toggleready", G_Match_ToggleReady },
	{ "join", Cmd_Join_f },
	{ "coach", G_Teams_Coach },
	{ "lockteam", G_Teams_CoachLockTeam },
	{ "unlockteam", G_Teams_CoachUnLockTeam },
	{ "invite", G_Teams_Invite_f },
	{ "vsay", G_vsay_Cmd },
	{ "vsay_team", G_Teams_vsay_Cmd },
	{ "showclosestnode", Cmd_ShowPLinks_f },
	{ "deleteclosestnode", Cmd_deleteClosestNode_f },
	{ "botnotarget", AI_Cheat_NoTarget },
	{ "awards", Cmd_Awards_f },
};

void G_InitGameCommands( void ) {
	// Also drops commands added by scripts, which have to be registered again after this.
	memset( g_Commands, 0, sizeof( g_Commands ) );
	for( const g_builtin_command_t &cmd : g_builtinCommands )
		G_AddCommand( cmd.name, cmd.handler );
}

void ClientCommand( edict_t *ent ) {
	if( !ent || !ent->r.client || trap_GetClientState( PLAYERNUM( ent ) ) < CS_SPAWNED )
		return;

	const char *cmd = trap_Cmd_Argv( 0 );
	// A cvarinfo command reports a value and is no sign of a player at the keys, so it does not
	// count as activity.
	if( strcasecmp( cmd, "cvarinfo" ) )
		G_Client_UpdateActivity( ent->r.client );

	for( int i = 0; i < MAX_GAMECOMMANDS && g_Commands[i].name[0]; i++ ) {
		if( strcasecmp( cmd, g_Commands[i].name ) )
			continue;
		// A null handler marks a script command; the count passed on leaves out the command name.
		// The script's result is not examined, so the message below appears only for names absent
		// from the table.
		if( g_Commands[i].handler )
			g_Commands[i].handler( ent );
		else
			G_asCallGameCommandScript( ent->r.client, cmd, trap_Cmd_Args(), trap_Cmd_Argc() - 1 );
		return;
	}
	G_PrintMsg( ent, "Bad user command: %s\n", cmd );
}
