// The client string commands the server handles itself: the connection handshake
// ("new", "configstrings", "baselines", "begin"), userinfo, multiview and the rest of ucmds.
#include "server/server.h"

// Configstrings and baselines go out in batches that leave room in the reliable ring and
// in one message.
constexpr unsigned MAX_UNACKED_FOR_CONFIGSTRINGS = 56;
constexpr size_t MAX_BASELINES_MESSAGE_BYTES = 3912;

static void SV_New_f( client_t *client ) {
	Com_DPrintf( "New() from %s\n", client->name );

	if( client->state == CS_SPAWNED ) {
		Com_Printf( "New not valid -- already spawned\n" );
		return;
	}

	const int playernum = (int)( client - svs.clients );
	SV_InitClientMessage( client, &tmpMessage, NULL, 0 );

	MSG_WriteByte( &tmpMessage, svc_serverdata );
	MSG_WriteLong( &tmpMessage, SERVER_PROTOCOL );
	MSG_WriteLong( &tmpMessage, svs.spawncount );
	MSG_WriteShort( &tmpMessage, (int)svc.snapFrameTime );
	MSG_WriteString( &tmpMessage, FS_BaseGameDirectory() );
	MSG_WriteString( &tmpMessage, FS_GameDirectory() );
	MSG_WriteShort( &tmpMessage, playernum );
	MSG_WriteString( &tmpMessage, sv.mapname );

	// The client always reads the flags byte, whatever the server state.
	if( sv.state == SERVERSTATE_RUNNING && client->edict )
		client->edict->s.number = playernum + 1;
	int flags = 0;
	if( sv_pure->integer )
		flags |= SV_BITFLAGS_PURE;
	if( client->reliable )
		flags |= SV_BITFLAGS_RELIABLE;
	MSG_WriteByte( &tmpMessage, flags );

	const unsigned numpure = Com_CountPureListFiles( svs.purelist );
	if( numpure > 32767 )
		Com_Error( ERR_DROP, "Error: Too many pure files." );
	MSG_WriteShort( &tmpMessage, (int)numpure );
	for( const purelist_t *p = svs.purelist; p; p = p->next ) {
		MSG_WriteString( &tmpMessage, p->filename );
		MSG_WriteLong( &tmpMessage, (int)p->checksum );
	}

	SV_ClientResetCommandBuffers( client );
	SV_SendMessageToClient( client, &tmpMessage );
	Netchan_PushAllFragments( &client->netchan );
	client->state = CS_CONNECTING;
}

static void SV_Configstrings_f( client_t *client ) {
	if( client->state == CS_CONNECTING ) {
		Com_DPrintf( "Start Configstrings() from %s\n", client->name );
		client->state = CS_CONNECTED;
	} else {
		Com_DPrintf( "Configstrings() from %s\n", client->name );
	}

	if( client->state != CS_CONNECTED ) {
		Com_Printf( "configstrings not valid -- already spawned\n" );
		return;
	}

	if( atoi( Cmd_Argv( 1 ) ) != svs.spawncount ) {
		Com_Printf( "SV_Configstrings_f from different level\n" );
		SV_SendServerCommand( client, "reconnect" );
		return;
	}

	int start = atoi( Cmd_Argv( 2 ) );
	if( start < 0 )
		start = 0;
	while( start < MAX_CONFIGSTRINGS &&
		client->reliableSequence - client->reliableAcknowledge < MAX_UNACKED_FOR_CONFIGSTRINGS ) {
		if( sv.configstrings[start][0] )
			SV_SendServerCommand( client, "cs %i \"%s\"", start, sv.configstrings[start] );
		start++;
	}

	if( start == MAX_CONFIGSTRINGS )
		SV_SendServerCommand( client, "cmd baselines %i 0", svs.spawncount );
	else
		SV_SendServerCommand( client, "cmd configstrings %i %i", svs.spawncount, start );
}

static void SV_Baselines_f( client_t *client ) {
	Com_DPrintf( "Baselines() from %s\n", client->name );

	if( client->state != CS_CONNECTED ) {
		Com_Printf( "baselines not valid -- already spawned\n" );
		return;
	}

	if( atoi( Cmd_Argv( 1 ) ) != svs.spawncount ) {
		Com_Printf( "SV_Baselines_f from different level\n" );
		SV_New_f( client );
		return;
	}

	int start = atoi( Cmd_Argv( 2 ) );
	if( start < 0 )
		start = 0;

	entity_state_t nullstate;
	memset( &nullstate, 0, sizeof( nullstate ) );

	SV_InitClientMessage( client, &tmpMessage, NULL, 0 );
	while( tmpMessage.cursize < MAX_BASELINES_MESSAGE_BYTES && start < MAX_EDICTS ) {
		const entity_state_t *base = &sv.baselines[start];
		if( base->modelindex || base->sound || base->effects ) {
			MSG_WriteByte( &tmpMessage, svc_spawnbaseline );
			MSG_WriteDeltaEntity( &nullstate, base, &tmpMessage, true, true );
		}
		start++;
	}

	if( start == MAX_EDICTS )
		SV_SendServerCommand( client, "precache %i", svs.spawncount );
	else
		SV_SendServerCommand( client, "cmd baselines %i %i", svs.spawncount, start );

	SV_AddReliableCommandsToMessage( client, &tmpMessage );
	SV_SendMessageToClient( client, &tmpMessage );
}

static void SV_Begin_f( client_t *client ) {
	Com_DPrintf( "Begin() from %s\n", client->name );

	if( client->state != CS_CONNECTED ) {
		if( sv_dedicated->integer )
			Com_Printf( "SV_Begin_f: 'Begin' from already spawned client: %s.\n", client->name );
		SV_DropClient( client, DROP_TYPE_GENERAL, "%s", "Error: Begin while connected" );
		return;
	}

	if( atoi( Cmd_Argv( 1 ) ) != svs.spawncount ) {
		Com_Printf( "SV_Begin_f from different level\n" );
		SV_SendServerCommand( client, "changing" );
		SV_SendServerCommand( client, "reconnect" );
		return;
	}

	client->state = CS_SPAWNED;
	ge->ClientBegin( client->edict );
}

static void SV_Disconnect_f( client_t *client ) {
	SV_DropClient( client, DROP_TYPE_GENERAL, "%s", "User disconnected" );
}

static void SV_UserinfoCommand_f( client_t *client ) {
	const char *info = Cmd_Argv( 1 );
	if( !Info_Validate( info ) ) {
		SV_DropClient( client, DROP_TYPE_GENERAL, "%s", "Error: Invalid userinfo" );
		return;
	}
	Q_strncpyz( client->userinfo, info, sizeof( client->userinfo ) );
	SV_UserinfoChanged( client );
}

static void SV_NoDelta_f( client_t *client ) {
	client->nodelta = true;
	client->nodelta_frame = 0;
	client->lastframe = -1;
}

static void SV_Multiview_f( client_t *client ) {
	const bool mv = atoi( Cmd_Argv( 1 ) ) != 0;
	if( client->mv == mv || !client->tv )
		return;
	if( !ge->ClientMultiviewChanged( client->edict, mv ) )
		return;

	if( mv ) {
		if( sv.num_mv_clients >= sv_maxmvclients->integer ) {
			SV_AddGameCommand( client, "pr \"Can't multiview: maximum number of allowed multiview clients reached.\"" );
			return;
		}
		client->mv = true;
		sv.num_mv_clients++;
	} else {
		assert( sv.num_mv_clients > 0 );
		client->mv = false;
		sv.num_mv_clients--;
	}
}

static void SV_ShowServerinfo_f( client_t *client ) {
	Info_Print( Cvar_Serverinfo() );
}

struct ucmd_t {
	const char *name;
	void ( *func )( client_t *client );
};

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

void SV_ExecuteUserCommand( client_t *client, const char *s ) {
	Cmd_TokenizeString( s );

	for( const ucmd_t *u = ucmds; u->name; u++ ) {
		if( !strcmp( Cmd_Argv( 0 ), u->name ) ) {
			u->func( client );
			return;
		}
	}

	if( client->state == CS_SPAWNED && sv.state == SERVERSTATE_RUNNING )
		ge->ClientCommand( client->edict );
}
