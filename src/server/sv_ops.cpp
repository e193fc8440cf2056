// The server's operator commands: maps, the client table, server info, user info,
// heartbeats, cvar checks, and the registration of the demo and update commands.
#include "server/server.h"

#include <strings.h>

// Carries out the operator's console commands and registers them. The rows of sv_operator_cmds
// drive both registration and removal, and one handler serves map, devmap and gamemap, telling
// them apart by the name typed. That handler finds and checks the map before it touches sv.state,
// and a refusal there leaves its reason in sv_mapfailure for SV_MapFailure to return. Commands
// that name one player look it up with SV_FindPlayer and stop when it returns null.
client_t *SV_FindPlayer( const char *s ) {
	if( !s || !svs.clients )
		return NULL;

	client_t *found = NULL;
	// A leading digit makes the text a slot number, and atoi stops at the first other character:
	// "7up" means slot 7, not a player of that name. Such a player can be reached by slot only.
	if( s[0] >= '0' && s[0] <= '9' ) {
		const int idnum = atoi( s );
		if( idnum < 0 || idnum >= sv_maxclients->integer ) {
			Com_Printf( "Bad client slot: %i\n", idnum );
			return NULL;
		}
		found = &svs.clients[idnum];
	} else {
		for( int i = 0; i < sv_maxclients->integer; i++ ) {
			client_t *cl = &svs.clients[i];
			if( cl->state != CS_FREE && !strcasecmp( cl->name, s ) ) {
				found = cl;
				break;
			}
		}
		if( !found ) {
			Com_Printf( "Userid %s is not on the server\n", s );
			return NULL;
		}
	}

	// A slot number can point at a free slot, and a used slot may have no edict yet. Both are
	// refused, so a caller may count on the edict of the client it gets.
	if( found->state == CS_FREE || !found->edict ) {
		Com_Printf( "Client %s is not active\n", s );
		return NULL;
	}
	return found;
}

// Why the last map command started no map; the dedicated server's start-up says it when no map
// could be started at all.
static char sv_mapfailure[MAX_PRINTMSG];

// Returns the static buffer itself, so the text changes with the next refusal or clearing; it is
// empty when no refusal is kept.
const char *SV_MapFailure( void ) {
	return sv_mapfailure;
}

void SV_ClearMapFailure( void ) {
	sv_mapfailure[0] = '\0';
}

// Prints why a map command starts no map and keeps the reason.
static void SV_RefuseMap( const char *format, const char *what ) {
	// The format must hold exactly one %s. The map's name goes in as an argument, so a percent
	// sign in it is not read as a format.
	Q_snprintfz( sv_mapfailure, sizeof( sv_mapfailure ), format, what );
	Com_Printf( "%s\n", sv_mapfailure );
}

static void SV_Map_f( void ) {
	// The map list's look-ups below may tokenize lines of their own.
	char command[MAX_QPATH];
	Q_strncpyz( command, Cmd_Argv( 0 ), sizeof( command ) );
	if( Cmd_Argc() < 2 ) {
		Com_Printf( "Usage: %s <map>\n", command );
		return;
	}

	char arg[MAX_STRING_CHARS];
	// With more than one argument the rest of the line is taken whole, so a full map name with
	// blanks needs no quotes.
	Q_strncpyz( arg, Cmd_Argc() == 2 ? Cmd_Argv( 1 ) : Cmd_Args(), sizeof( arg ) );
	Com_DPrintf( "SV_GameMap(%s)\n", arg );
	if( strlen( arg ) >= MAX_CONFIGSTRING_CHARS ) {
		Com_Printf( "Map name too long.\n" );
		return;
	}

	// A leading "*" is not part of the map's name.
	char mapname[MAX_CONFIGSTRING_CHARS];
	Q_strncpyz( mapname, arg[0] == '*' ? arg + 1 : arg, sizeof( mapname ) );

	bool found = false;
	// The argument is tried as a file name first. On a miss the map list is updated and asked once
	// more, so a map the list lacked can still be found.
	if( ML_ValidateFilename( mapname ) ) {
		COM_StripExtension( mapname );
		found = ML_FilenameExists( mapname );
		if( !found ) {
			ML_Update();
			found = ML_FilenameExists( mapname );
		}
	}
	// Only when no file matched is the argument tried as a full name, as typed and with any
	// leading "*". mapname then becomes the file behind that name.
	if( !found && ML_ValidateFullname( arg ) ) {
		const char *filename = ML_GetFilename( arg );
		if( filename && filename[0] ) {
			Q_strncpyz( mapname, filename, sizeof( mapname ) );
			found = true;
		}
	}
	if( !found ) {
		SV_RefuseMap( "Couldn't find map: %s", arg );
		return;
	}
	// A file that can not be a whole map is refused before the running game is taken down.
	char reason[MAX_PRINTMSG];
	if( !CM_CheckMapFile( va( "maps/%s.bsp", mapname ), reason, sizeof( reason ) ) ) {
		SV_RefuseMap( "%s", reason );
		return;
	}
	SV_ClearMapFailure();

	// Only gamemap leaves sv.state as it was, and only while no new paks are waiting. With new
	// paks the notification is taken off and the state is switched off whichever command was
	// typed.
	const bool gamemap = !strcasecmp( command, "gamemap" );
	if( FS_GetNotifications() & FS_NOTIFY_NEWPAKS ) {
		FS_RemoveNotifications( FS_NOTIFY_NEWPAKS );
		sv.state = SERVERSTATE_OFF;
	} else if( !gamemap ) {
		sv.state = SERVERSTATE_OFF;
	}

	SV_Map( mapname, !strcasecmp( command, "devmap" ) );
	// Keeps the resolved file name, even when the operator typed a full name.
	Q_strncpyz( svs.mapcmd, mapname, sizeof( svs.mapcmd ) );
}

static char **SV_MapComplete_f( const char *partial ) {
	return ML_CompleteBuildList( partial );
}

static void SV_KillServer_f( void ) {
	if( svs.initialized ) {
		SV_ShutdownGame( "Server was killed", false );
		svc.gamedropped = false;   // stopped on purpose: no error's default map follows
	}
}

static void SV_Heartbeat_f( void ) {
	// Sends nothing itself; it only moves the due time to zero.
	svc.nextHeartbeat = 0;
}

static void SV_Serverinfo_f( void ) {
	Com_Printf( "Server info settings:\n" );
	Info_Print( Cvar_Serverinfo() );
}

static void SV_DumpUser_f( void ) {
	if( Cmd_Argc() != 2 ) {
		Com_Printf( "Usage: info <userid>\n" );
		return;
	}
	client_t *client = SV_FindPlayer( Cmd_Argv( 1 ) );
	if( !client )
		return;
	Com_Printf( "userinfo\n" );
	Com_Printf( "--------\n" );
	Info_Print( client->userinfo );
}

// Appends text and pads it with blanks to width (nothing when it is already as long).
static void SV_AppendPadded( char *line, size_t size, const char *text, size_t width ) {
	// The line must already hold a terminated string. Longer text is not cut and pushes the later
	// columns right: at width 16 a name of 5 letters gets 11 blanks, one of 20 gets none.
	Q_strncatz( line, text, size );
	for( size_t len = strlen( text ); len < width; len++ )
		Q_strncatz( line, " ", size );
}

static void SV_Status_f( void ) {
	if( !svs.clients ) {
		Com_Printf( "No server running.\n" );
		return;
	}

	Com_Printf( "map              : %s\n", sv.mapname );
	Com_Printf( "num score ping name            lastmsg address               port   rate  \n" );
	Com_Printf( "--- ----- ---- --------------- ------- --------------------- ------ ------\n" );

	for( int i = 0; i < sv_maxclients->integer; i++ ) {
		const client_t *cl = &svs.clients[i];
		if( cl->state == CS_FREE )
			continue;

		char line[MAX_STRING_CHARS];
		int score = 0;
		// The score is read through a prefix type laid over the game's own client structure, so
		// that structure must begin with the same fields. Without an edict or a game client the
		// score shows as 0.
		if( cl->edict && cl->edict->r.client )
			score = reinterpret_cast<const game_client_prefix_t *>( cl->edict->r.client )->score;
		Q_snprintfz( line, sizeof( line ), "%3i %5i ", i, score );

		// Clients still joining or leaving show a word in the ping column. The others show their
		// ping, capped at 9999 to fit its four places.
		if( cl->state == CS_CONNECTED )
			Q_strncatz( line, "CNCT ", sizeof( line ) );
		else if( cl->state == CS_ZOMBIE )
			Q_strncatz( line, "ZMBI ", sizeof( line ) );
		else if( cl->state == CS_CONNECTING )
			Q_strncatz( line, "AWAI ", sizeof( line ) );
		else
			Q_strncatz( line, va( "%4i ", cl->ping < 9999 ? cl->ping : 9999 ), sizeof( line ) );

		char name[MAX_CONFIGSTRING_CHARS];
		// Color tokens would count as letters in the padding, so they are removed before the name
		// is measured.
		Q_strncpyz( name, COM_RemoveColorTokensExt( cl->name, false ), sizeof( name ) );
		SV_AppendPadded( line, sizeof( line ), name, 16 );

		Q_strncatz( line, va( "%7i ", (int)( svs.realtime - cl->lastPacketReceivedTime ) ), sizeof( line ) );
		SV_AppendPadded( line, sizeof( line ), NET_AddressToString( &cl->netchan.remoteAddress ), 22 );
		Q_strncatz( line, va( "%5i", cl->netchan.qport ), sizeof( line ) );
		Q_strncatz( line, "  ", sizeof( line ) );

		// The bot test comes first, so a bot shows BOT whatever its rate; a rate of 99999 shows as
		// LAN.
		if( SV_IsFakeClient( cl ) )
			Q_strncatz( line, "BOT", sizeof( line ) );
		else if( cl->rate == 99999 )
			Q_strncatz( line, "LAN", sizeof( line ) );
		else
			Q_strncatz( line, va( "%5i", cl->rate ), sizeof( line ) );

		Q_strncatz( line, " ", sizeof( line ) );
		if( cl->mv )
			Q_strncatz( line, "MV", sizeof( line ) );
		Q_strncatz( line, "\n", sizeof( line ) );
		Com_Printf( "%s", line );
	}
	Com_Printf( "\n" );
}

static void SV_CvarCheck_f( void ) {
	if( !svs.initialized )
		return;
	if( Cmd_Argc() != 3 ) {
		Com_Printf( "Usage: cvarcheck <userid> <cvar name>\n" );
		return;
	}

	// Tested before the player look-up, so a player named "all" can be reached by slot only. This
	// form passes over TV clients, while a single id may name one.
	if( !strcasecmp( Cmd_Argv( 1 ), "all" ) ) {
		for( int i = 0; i < sv_maxclients->integer; i++ ) {
			client_t *cl = &svs.clients[i];
			if( cl->state != CS_FREE && !cl->tv )
				SV_SendServerCommand( cl, "cvarinfo \"%s\"", Cmd_Argv( 2 ) );
		}
		return;
	}

	client_t *client = SV_FindPlayer( Cmd_Argv( 1 ) );
	if( !client ) {
		Com_Printf( "%s is not valid client id\n", Cmd_Argv( 1 ) );
		return;
	}
	SV_SendServerCommand( client, "cvarinfo \"%s\"", Cmd_Argv( 2 ) );
}

// One console command: dedicatedOnly keeps it from being registered unless sv_dedicated is set,
// and mapCompletion gives it completion of map names.
struct sv_operator_cmd_t {
	const char *name;
	xcommand_t func;
	bool dedicatedOnly;
	bool mapCompletion;
};

static const sv_operator_cmd_t sv_operator_cmds[] = {
	{ "heartbeat", SV_Heartbeat_f, false, false },
	{ "status", SV_Status_f, false, false },
	{ "serverinfo", SV_Serverinfo_f, false, false },
	{ "dumpuser", SV_DumpUser_f, false, false },
	{ "map", SV_Map_f, false, true },
	{ "devmap", SV_Map_f, false, true },
	{ "gamemap", SV_Map_f, false, true },
	{ "killserver", SV_KillServer_f, false, false },
	{ "serverrecord", SV_Demo_Start_f, false, false },
	{ "serverrecordstop", SV_Demo_Stop_f, false, false },
	{ "serverrecordcancel", SV_Demo_Cancel_f, false, false },
	{ "serverrecordpurge", SV_Demo_Purge_f, false, false },
	{ "purelist", SV_PureList_f, false, false },
	{ "download", SV_Download_f, true, false },
	{ "autoupdate", SV_AutoUpdate_f, true, false },
	{ "autoupdatecheck", SV_AutoUpdateCheck_f, true, false },
	{ "cvarcheck", SV_CvarCheck_f, false, false },
};

void SV_InitOperatorCommands( void ) {
	for( const sv_operator_cmd_t &c : sv_operator_cmds ) {
		if( c.dedicatedOnly && !sv_dedicated->integer )
			continue;
		Cmd_AddCommand( c.name, c.func );
		if( c.mapCompletion )
			Cmd_SetCompletionFunc( c.name, SV_MapComplete_f );
	}
}

void SV_ShutdownOperatorCommands( void ) {
	for( const sv_operator_cmd_t &c : sv_operator_cmds ) {
		// Must be the same test as at registration, so that the commands removed are those that
		// were added; it relies on sv_dedicated not changing in between.
		if( c.dedicatedOnly && !sv_dedicated->integer )
			continue;
		Cmd_RemoveCommand( c.name );
	}
}
