// The game's commands on the server console: console chat, kicking a player, restarting or
// advancing the match, the IP filter and the tools of the rules, scripts and bots.
#include "game/g_traps.h"

// Connects console commands to the game: a table pairs each name with a handler, and
// G_AddServerCommands and G_RemoveCommands walk it to register and unregister them. Handlers take
// no parameters and read their arguments through the trap_Cmd calls.
static void Cmd_ConsoleSay_f( void ) {
	G_ChatMsg( nullptr, nullptr, false, "%s", trap_Cmd_Args() );
}

static void Cmd_ConsoleKick_f( void ) {
	if( trap_Cmd_Argc() != 2 ) {
		G_Printf( "Usage: kick <id or name>\n" );
		return;
	}
	edict_t *ent = G_PlayerForText( trap_Cmd_Argv( 1 ) );
	if( !ent ) {
		G_Printf( "No such player\n" );
		return;
	}
	trap_DropClient( ent, 2, "Kicked" );
}

// For restart and advance the level fields must be set before G_EndMatch is called. Restart names
// the current map as the forced one, without forcing a load; advance asks for the load. An unknown
// option does nothing.
static void Cmd_Match_f( void ) {
	if( trap_Cmd_Argc() != 2 ) {
		G_Printf( "Usage: match <option: restart|advance|status>\n" );
		return;
	}
	const char *option = trap_Cmd_Argv( 1 );
	if( !strcasecmp( option, "restart" ) ) {
		level.exitNow = false;
		level.forceMapLoad = false;
		Q_strncpyz( level.forcemap, level.mapname, sizeof( level.forcemap ) );
		G_EndMatch();
	} else if( !strcasecmp( option, "advance" ) ) {
		level.exitNow = false;
		level.forceMapLoad = true;
		G_EndMatch();
	} else if( !strcasecmp( option, "status" ) ) {
		// Queued behind the commands already waiting, so it runs after this one returns.
		trap_Cmd_ExecuteText( EXEC_APPEND, "status\n" );
	}
}

static void Cmd_WriteIP_f( void ) {
	SV_WriteIPList();
}

struct g_svcmd_t {
	const char *name;
	void ( *handler )( void );
};

// "say" comes first and exists only on a dedicated server.
static const g_svcmd_t g_svcmds[] = {
	{ "say", Cmd_ConsoleSay_f },
	{ "kick", Cmd_ConsoleKick_f },
	{ "match", Cmd_Match_f },
	{ "addip", Cmd_AddIP_f },
	{ "removeip", Cmd_RemoveIP_f },
	{ "listip", Cmd_ListIP_f },
	{ "writeip", Cmd_WriteIP_f },
	{ "botdebug", AIDebug_ToogleBotDebug },
	{ "editnodes", AITools_InitEditnodes },
	{ "makenodes", AITools_InitMakenodes },
	{ "savenodes", Cmd_SaveNodes_f },
	{ "addnode", AITools_AddNode_Cmd },
	{ "dropnode", AITools_AddNode_Cmd },
	{ "addbotroam", AITools_AddBotRoamNode_Cmd },
	{ "checksumGametypes", G_ChecksumGametypes_f },
	{ "dumpASapi", G_asDumpAPI_f },
	{ "listratings", G_ListRatings_f },
	{ "listraces", G_ListRaces_f },
};

// Adding and removing share this test so that both cover the same commands. strcmp gives nonzero
// for names other than "say", which pass at once; "say" also needs the dedicated cvar to exist and
// be set.
static bool G_ServerCommandExists( const g_svcmd_t &cmd ) {
	return strcmp( cmd.name, "say" ) || ( dedicated && dedicated->integer );
}

void G_AddServerCommands( void ) {
	for( const g_svcmd_t &cmd : g_svcmds ) {
		if( G_ServerCommandExists( cmd ) )
			trap_Cmd_AddCommand( cmd.name, cmd.handler );
	}
}

void G_RemoveCommands( void ) {
	for( const g_svcmd_t &cmd : g_svcmds ) {
		if( G_ServerCommandExists( cmd ) )
			trap_Cmd_RemoveCommand( cmd.name );
	}
}
