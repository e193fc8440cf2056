// The client string commands the server handles itself: the connection handshake
// ("new", "configstrings", "baselines", "begin"), userinfo, multiview and the rest of ucmds.
#include "server/server.h"
#include "server/sv_ratelimit.h"

// Configstrings and baselines go out in batches that leave room in the reliable ring and
// in one message.
constexpr unsigned MAX_UNACKED_FOR_CONFIGSTRINGS = 56;
constexpr size_t MAX_BASELINES_MESSAGE_BYTES = 3912;

// A repeated "new" of the same level is answered again only after this long, in case the
// first answer was lost; a burst of them draws one answer.
constexpr unsigned SV_NEW_REPEAT_MSEC = 1000;

// Prints a client can cause one for one are said at most once a second.
static sv_printthrottle_t sv_handshakeThrottle, sv_levelThrottle;

// Restarts the handshake: the server data goes out with the client's next message.
static void SV_QueueServerData( client_t *client ) {
	// SV_WriteServerData sends this count as a signed short, which ends at 32767.
	if( Com_CountPureListFiles( svs.purelist ) > 32767 )
		Com_Error( ERR_DROP, "Error: Too many pure files." );
	// The parser stores the number of a "new" before running it, so this reset, coming after,
	// leaves 0 and the client can number its commands from 1.
	SV_ClientResetCommandBuffers( client );
	client->pending.serverdata = true;
	// A batch asked for before the restart must not follow the new server data.
	client->pending.baselines = false;
	client->pending.newAnswered = true;
	client->pending.newSpawnCount = svs.spawncount;
	client->pending.newTime = svs.realtime;
	client->state = CS_CONNECTING;
}

// The server data of this level waits to go out, or went out a moment ago.
static bool SV_NewAnswered( const client_t *client ) {
	// Waiting data counts as an answer whatever its age. Once sent, an answer given at realtime
	// 5000 still covers a repeat at 5999 but not one at 6000, and a changed spawncount ends it at
	// once.
	return client->pending.serverdata || ( client->pending.newAnswered &&
		client->pending.newSpawnCount == svs.spawncount && svs.realtime - client->pending.newTime < SV_NEW_REPEAT_MSEC );
}

// The parser asks this before it records a command's number; true leaves clientCommandExecuted as
// it is.
bool SV_CommandRepeatsNew( const client_t *client, const char *text ) {
	if( client->state == CS_SPAWNED || !SV_NewAnswered( client ) )
		return false;
	// Overwrites the shared Cmd_Argv tokens, which does no harm here because SV_ExecuteUserCommand
	// tokenizes the same text again.
	Cmd_TokenizeString( text );
	return !strcmp( Cmd_Argv( 0 ), "new" );
}

// Writes nothing itself: it only marks the server data as pending, and SV_WriteServerData produces
// it later.
static void SV_New_f( client_t *client ) {
	Com_DPrintf( "New() from %s\n", client->name );

	if( client->state == CS_SPAWNED ) {
		SV_ThrottledPrint( &sv_handshakeThrottle, false, "New not valid -- already spawned" );
		return;
	}
	if( SV_NewAnswered( client ) ) {
		Com_DPrintf( "New() from %s already answered\n", client->name );
		return;
	}
	SV_QueueServerData( client );
}

void SV_WriteServerData( client_t *client, msg_t *msg ) {
	const int playernum = (int)( client - svs.clients );
	MSG_WriteByte( msg, svc_serverdata );
	MSG_WriteLong( msg, SERVER_PROTOCOL );
	// The handshake commands carry this number back as their first argument, which is how the
	// handlers notice a client that is still on an earlier level.
	MSG_WriteLong( msg, svs.spawncount );
	MSG_WriteShort( msg, (int)svc.snapFrameTime );
	MSG_WriteString( msg, FS_BaseGameDirectory() );
	MSG_WriteString( msg, FS_GameDirectory() );
	MSG_WriteShort( msg, playernum );
	MSG_WriteString( msg, sv.mapname );

	// The client always reads the flags byte, whatever the server state.
	if( sv.state == SERVERSTATE_RUNNING && client->edict )
		client->edict->s.number = playernum + 1;
	int flags = 0;
	if( sv_pure->integer )
		flags |= SV_BITFLAGS_PURE;
	if( client->reliable )
		flags |= SV_BITFLAGS_RELIABLE;
	MSG_WriteByte( msg, flags );

	// The reader needs the count to know where the list ends, so it must match the pairs written
	// by the loop.
	MSG_WriteShort( msg, (int)Com_CountPureListFiles( svs.purelist ) );
	for( const purelist_t *p = svs.purelist; p; p = p->next ) {
		MSG_WriteString( msg, p->filename );
		MSG_WriteLong( msg, (int)p->checksum );
	}
}

// Sends one batch per request. The first request moves the client from CS_CONNECTING to
// CS_CONNECTED, and the following ones find it there already.
static void SV_Configstrings_f( client_t *client ) {
	if( client->state == CS_CONNECTING ) {
		Com_DPrintf( "Start Configstrings() from %s\n", client->name );
		client->state = CS_CONNECTED;
	} else {
		Com_DPrintf( "Configstrings() from %s\n", client->name );
	}

	if( client->state != CS_CONNECTED ) {
		SV_ThrottledPrint( &sv_handshakeThrottle, false, "configstrings not valid -- already spawned" );
		return;
	}

	if( atoi( Cmd_Argv( 1 ) ) != svs.spawncount ) {
		SV_ThrottledPrint( &sv_levelThrottle, false, "SV_Configstrings_f from different level" );
		SV_SendServerCommand( client, "reconnect" );
		return;
	}

	int start = atoi( Cmd_Argv( 2 ) );
	if( start < 0 )
		start = 0;
	// The window is measured in unacknowledged commands, so a slow client gets smaller batches.
	// With 56 outstanding no string goes out, and the follow-up below names the same index again.
	while( start < MAX_CONFIGSTRINGS &&
		client->reliableSequence - client->reliableAcknowledge < MAX_UNACKED_FOR_CONFIGSTRINGS ) {
		// Empty strings are skipped without using up the window, but still advance the index.
		if( sv.configstrings[start][0] )
			SV_SendServerCommand( client, "cs %i \"%s\"", start, sv.configstrings[start] );
		start++;
	}

	// The follow-up carries the arguments these handlers read, spawncount and next index, so the
	// client's reply resumes where this batch stopped. After the last string it moves on to
	// baselines from 0.
	if( start == MAX_CONFIGSTRINGS )
		SV_SendServerCommand( client, "cmd baselines %i 0", svs.spawncount );
	else
		SV_SendServerCommand( client, "cmd configstrings %i %i", svs.spawncount, start );
}

static void SV_Baselines_f( client_t *client ) {
	Com_DPrintf( "Baselines() from %s\n", client->name );

	if( client->state != CS_CONNECTED ) {
		SV_ThrottledPrint( &sv_handshakeThrottle, false, "baselines not valid -- already spawned" );
		return;
	}

	// Unlike configstrings, a request from another level restarts the handshake directly instead
	// of telling the client to reconnect.
	if( atoi( Cmd_Argv( 1 ) ) != svs.spawncount ) {
		SV_ThrottledPrint( &sv_levelThrottle, false, "SV_Baselines_f from different level" );
		SV_QueueServerData( client );
		return;
	}

	// The batch goes with the client's next message; a later request replaces this one.
	const int start = atoi( Cmd_Argv( 2 ) );
	client->pending.baselines = true;
	client->pending.baselinesStart = start < 0 ? 0 : start;
}

// Writes the batch noted by SV_Baselines_f into a message being built. The request is cleared
// first, so it yields one batch at most, and it is dropped if the client has left CS_CONNECTED
// meanwhile.
void SV_WriteBaselines( client_t *client, msg_t *msg ) {
	if( !client->pending.baselines )
		return;
	client->pending.baselines = false;
	if( client->state != CS_CONNECTED )
		return;

	// Baselines are encoded as differences from an all-zero entity, since the client has no
	// earlier state to build on.
	entity_state_t nullstate;
	memset( &nullstate, 0, sizeof( nullstate ) );
	int start = client->pending.baselinesStart;
	// The limit counts from what the message already holds and is tested before each entity, so
	// the last baseline may run past it: starting at 100 bytes, end is 4012, and at 4011 one more
	// is still written.
	const size_t end = msg->cursize + MAX_BASELINES_MESSAGE_BYTES;
	while( msg->cursize < end && start < MAX_EDICTS ) {
		const entity_state_t *base = &sv.baselines[start];
		// An entity with no model, sound or effects gets no baseline, but the index still passes
		// it.
		if( base->modelindex || base->sound || base->effects ) {
			MSG_WriteByte( msg, svc_spawnbaseline );
			MSG_WriteDeltaEntity( &nullstate, base, msg, true, true );
		}
		start++;
	}

	if( start == MAX_EDICTS )
		SV_SendServerCommand( client, "precache %i", svs.spawncount );
	else
		SV_SendServerCommand( client, "cmd baselines %i %i", svs.spawncount, start );
}

// Last step of the handshake. It is accepted only in CS_CONNECTED, so a client that begins before
// asking for configstrings is dropped just like one already spawned.
static void SV_Begin_f( client_t *client ) {
	Com_DPrintf( "Begin() from %s\n", client->name );

	if( client->state != CS_CONNECTED ) {
		if( sv_dedicated->integer )
			Com_Printf( "SV_Begin_f: 'Begin' from already spawned client: %s.\n", client->name );
		SV_DropClient( client, DROP_TYPE_GENERAL, "%s", "Error: Begin while connected" );
		return;
	}

	if( atoi( Cmd_Argv( 1 ) ) != svs.spawncount ) {
		SV_ThrottledPrint( &sv_levelThrottle, false, "SV_Begin_f from different level" );
		SV_SendServerCommand( client, "changing" );
		SV_SendServerCommand( client, "reconnect" );
		return;
	}

	// From here on moves update lastframe, and commands missing from the table below reach the
	// game.
	client->state = CS_SPAWNED;
	ge->ClientBegin( client->edict );
}

// The client is a zombie when this returns, and the parser then leaves the rest of the message
// unread.
static void SV_Disconnect_f( client_t *client ) {
	SV_DropClient( client, DROP_TYPE_GENERAL, "%s", "User disconnected" );
}

static void SV_UserinfoCommand_f( client_t *client ) {
	const char *info = Cmd_Argv( 1 );
	// Checked before the copy, so an invalid string never replaces the stored userinfo.
	if( !SV_UserinfoValid( info ) ) {
		SV_DropClient( client, DROP_TYPE_GENERAL, "%s", "Error: Invalid userinfo" );
		return;
	}
	Q_strncpyz( client->userinfo, info, sizeof( client->userinfo ) );
	SV_UserinfoChanged( client );
}

// Forgets the acknowledged frame; the next move of a spawned client sets lastframe again.
static void SV_NoDelta_f( client_t *client ) {
	client->nodelta = true;
	client->nodelta_frame = 0;
	client->lastframe = -1;
}

static void SV_Multiview_f( client_t *client ) {
	const bool mv = atoi( Cmd_Argv( 1 ) ) != 0;
	// Only tv clients may switch, and asking for the current mode does nothing, which keeps
	// num_mv_clients from counting a client twice.
	if( client->mv == mv || !client->tv )
		return;
	if( !ge->ClientMultiviewChanged( client->edict, mv ) )
		return;

	if( mv ) {
		if( sv.num_mv_clients >= sv_maxmvclients->integer ) {
			SV_AddGameCommand( client, "pr \"Can't multiview: maximum number of allowed multiview clients reached.\"" );
			return;
		}
		// The flag and the counter change together, because SV_ClientConnect and SV_DropClient
		// count down by this flag.
		client->mv = true;
		sv.num_mv_clients++;
	} else {
		assert( sv.num_mv_clients > 0 );
		client->mv = false;
		sv.num_mv_clients--;
	}
}

// Any client can ask for it, so the dump is printed at most once a second.
static void SV_ShowServerinfo_f( client_t *client ) {
	// Static, so all clients share one limit.
	static sv_printthrottle_t throttle;
	unsigned count;
	if( !SV_ThrottleDue( &throttle, 1000, Sys_Milliseconds(), &count ) )
		return;
	if( count > 1 )
		Com_Printf( "Serverinfo asked for %u times since the last dump\n", count );
	Info_Print( Cvar_Serverinfo() );
}

// Handlers take only the client; they read their arguments from the shared Cmd_Argv tokens.
struct ucmd_t {
	const char *name;
	void ( *func )( client_t *client );
};

// The search stops at the NULL name, so new entries go above it. Names are matched with case.
static const ucmd_t ucmds[] = {
	{ "new", SV_New_f },
	{ "configstrings", SV_Configstrings_f },
	{ "baselines", SV_Baselines_f },
	{ "begin", SV_Begin_f },
	{ "disconnect", SV_Disconnect_f },
	{ "usri", SV_UserinfoCommand_f },
	{ "nodelta", SV_NoDelta_f },
	{ "multiview", SV_Multiview_f },
	{ "info", SV_ShowServerinfo_f },
	{ "download", SV_BeginDownload_f },
	{ "nextdl", SV_NextDownload_f },
	{ "demolist", SV_DemoList_f },
	{ "demoget", SV_DemoGet_f },
	{ "svmotd", SV_MOTD_Get_f },
	{ NULL, NULL },
};

// A name found in the table is handled here and does not go on to the game. Other commands go to
// the game only for a spawned client on a running server, and are otherwise ignored without a
// reply.
void SV_ExecuteUserCommand( client_t *client, const char *s ) {
	Cmd_TokenizeString( s );

	for( const ucmd_t *u = ucmds; u->name; u++ ) {
		if( !strcmp( Cmd_Argv( 0 ), u->name ) ) {
			// The handler may drop the client, so callers must check its state afterwards.
			u->func( client );
			return;
		}
	}

	if( client->state == CS_SPAWNED && sv.state == SERVERSTATE_RUNNING )
		ge->ClientCommand( client->edict );
}
