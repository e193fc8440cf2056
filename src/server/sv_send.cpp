// The command queues of a client slot (reliable server commands and game commands) and the
// building and sending of the messages that carry them.
#include "server/server.h"

void SV_AddServerCommand( client_t *client, const char *cmd ) {
	if( !client || SV_IsFakeClient( client ) || !cmd || !cmd[0] )
		return;

	// Configstring changes not yet written into a message join into one command.
	if( !strncmp( cmd, "cs ", 3 ) ) {
		const size_t len = strlen( cmd );
		for( unsigned i = client->reliableSequence; i > client->reliableSent; i-- ) {
			char *queued = client->reliableCommands[i & ( MAX_RELIABLE_COMMANDS - 1 )];
			if( strncmp( queued, "cs ", 3 ) )
				continue;
			if( strlen( queued ) + len - 1 < MAX_STRING_CHARS ) {
				Q_strncatz( queued, cmd + 2, MAX_STRING_CHARS );
				return;
			}
		}
	}

	client->reliableSequence++;
	// Only the first command past the ring drops the client: the drop's own "disconnect"
	// then takes the oldest slot instead of recursing.
	if( client->reliableSequence - client->reliableAcknowledge == MAX_RELIABLE_COMMANDS + 1 ) {
		if( sv_developer->integer ) {
			for( unsigned i = client->reliableAcknowledge + 1; i < client->reliableSequence; i++ )
				Com_DPrintf( "cmd %5u: %s\n", i, client->reliableCommands[i & ( MAX_RELIABLE_COMMANDS - 1 )] );
			Com_DPrintf( "cmd %5u: %s\n", client->reliableSequence, cmd );
		}
		SV_DropClient( client, DROP_TYPE_GENERAL, "%s", "Error: Server command overflow" );
		return;
	}
	Q_strncpyz( client->reliableCommands[client->reliableSequence & ( MAX_RELIABLE_COMMANDS - 1 )], cmd, MAX_STRING_CHARS );
}

void SV_SendServerCommand( client_t *cl, const char *format, ... ) {
	static char message[MAX_MSGLEN];
	va_list argptr;
	va_start( argptr, format );
	vsnprintf( message, sizeof( message ), format, argptr );
	va_end( argptr );

	if( cl ) {
		if( cl->state >= CS_CONNECTING )
			SV_AddServerCommand( cl, message );
		return;
	}

	for( int i = 0; svs.clients && i < sv_maxclients->integer; i++ ) {
		if( svs.clients[i].state >= CS_CONNECTING )
			SV_AddServerCommand( &svs.clients[i], message );
	}
	if( svs.demo.file )
		SV_AddServerCommand( &svs.demo.client, message );
}

void SV_BroadcastCommand( const char *format, ... ) {
	if( sv.state == SERVERSTATE_OFF || !svs.clients )
		return;

	char string[MAX_STRING_CHARS];
	va_list argptr;
	va_start( argptr, format );
	vsnprintf( string, sizeof( string ), format, argptr );
	va_end( argptr );

	for( int i = 0; i < sv_maxclients->integer; i++ ) {
		if( svs.clients[i].state >= CS_CONNECTING )
			SV_AddServerCommand( &svs.clients[i], string );
	}
}

void SV_AddGameCommand( client_t *client, const char *cmd ) {
	if( !client )
		return;
	client->gameCommandCount++;
	game_command_t *entry = &client->gameCommands[client->gameCommandCount & ( MAX_GAMECOMMANDS - 1 )];
	Q_strncpyz( entry->command, cmd, sizeof( entry->command ) );
	entry->framenum = client->lastSentFrameNum ? client->lastSentFrameNum + 1 : sv.framenum;
}

void SV_InitClientMessage( client_t *client, msg_t *msg, uint8_t *data, size_t size ) {
	if( SV_IsFakeClient( client ) )
		return;
	if( data && size )
		MSG_Init( msg, data, size );
	MSG_Clear( msg );

	// The client learns which of its string commands and user commands arrived.
	if( !client->reliable ) {
		MSG_WriteByte( msg, svc_clcack );
		MSG_WriteLong( msg, (int)client->clientCommandExecuted );
		MSG_WriteLong( msg, (int)client->UcmdReceived );
	}
}

void SV_AddReliableCommandsToMessage( client_t *client, msg_t *msg ) {
	if( SV_IsFakeClient( client ) )
		return;

	if( sv_debug_serverCmd->integer )
		Com_Printf( "sv_cl->reliableAcknowledge: %u sv_cl->reliableSequence:%u\n",
			client->reliableAcknowledge, client->reliableSequence );

	// A full ring is 64 KB of text: commands that do not fit in half of the message, which
	// keeps room for a frame, wait for the next message instead of overflowing this one.
	const size_t budget = msg->maxsize / 2;
	unsigned last = client->reliableSequence;
	for( unsigned i = client->reliableAcknowledge + 1; i <= client->reliableSequence; i++ ) {
		const char *text = client->reliableCommands[i & ( MAX_RELIABLE_COMMANDS - 1 )];
		if( !text[0] )
			continue;
		if( msg->cursize + 1 + 4 + strlen( text ) + 1 > budget ) {
			last = i - 1;
			break;
		}
		MSG_WriteByte( msg, svc_servercmd );
		if( !client->reliable )
			MSG_WriteLong( msg, (int)i );
		MSG_WriteString( msg, text );
		if( sv_debug_serverCmd->integer )
			Com_Printf( "SV_AddServerCommandsToMessage(%u):%s\n", i, text );
	}
	if( last > client->reliableSent )
		client->reliableSent = last;
	if( client->reliable )
		client->reliableAcknowledge = client->reliableSent;
}

bool SV_Netchan_Transmit( netchan_t *netchan, msg_t *msg ) {
	if( !Netchan_PushAllFragments( netchan ) )
		return false;

	if( sv_compresspackets->integer ) {
		const int zerror = Netchan_CompressMessage( msg );
		if( zerror < 0 )
			Com_DPrintf( "SV_Netchan_Transmit (ignoring compression): Compression error %i\n", zerror );
	}
	return Netchan_Transmit( netchan, msg );
}

bool SV_SendMessageToClient( client_t *client, msg_t *msg ) {
	assert( client );
	if( SV_IsFakeClient( client ) )
		return true;
	client->lastPacketSentTime = svs.realtime;
	return SV_Netchan_Transmit( &client->netchan, msg );
}

bool SV_SendClientsFragments( void ) {
	bool sent = false;
	for( int i = 0; svs.clients && i < sv_maxclients->integer; i++ ) {
		client_t *cl = &svs.clients[i];
		if( cl->state < CS_CONNECTING || SV_IsFakeClient( cl ) || !cl->netchan.unsentFragments )
			continue;
		if( !Netchan_TransmitNextFragment( &cl->netchan ) )
			Com_Printf( "Error sending fragment to %s: %s\n", NET_AddressToString( &cl->netchan.remoteAddress ),
				NET_ErrorString() );
		sent = true;
	}
	return sent;
}

bool SV_SendClientDatagram( client_t *client ) {
	if( SV_IsFakeClient( client ) )
		return true;
	SV_InitClientMessage( client, &tmpMessage, NULL, 0 );
	SV_AddReliableCommandsToMessage( client, &tmpMessage );
	SV_BuildClientFrameSnap( client );
	SV_WriteFrameSnapToClient( client, &tmpMessage );
	return SV_SendMessageToClient( client, &tmpMessage );
}

void SV_SendClientMessages( void ) {
	for( int i = 0; i < sv_maxclients->integer; i++ ) {
		client_t *cl = &svs.clients[i];
		if( cl->state < CS_CONNECTING )
			continue;
		if( SV_IsFakeClient( cl ) ) {
			cl->lastSentFrameNum = sv.framenum;
			continue;
		}

		SV_UpdateActivity();
		bool ok = true;
		if( cl->state == CS_SPAWNED ) {
			ok = SV_SendClientDatagram( cl );
		} else if( cl->reliableAcknowledge < cl->reliableSequence || svs.realtime - cl->lastPacketSentTime > 1000 ) {
			// Clients still loading get their commands, or a keep-alive once a second.
			SV_InitClientMessage( cl, &tmpMessage, NULL, 0 );
			SV_AddReliableCommandsToMessage( cl, &tmpMessage );
			ok = SV_SendMessageToClient( cl, &tmpMessage );
		}
		if( !ok )
			Com_Printf( "Error sending message to %s: %s\n", cl->name, NET_ErrorString() );
	}
}

void SV_ResetClientFrameCounters( void ) {
	for( int i = 0; svs.clients && i < sv_maxclients->integer; i++ ) {
		client_t *cl = &svs.clients[i];
		if( cl->state != CS_FREE && !SV_IsFakeClient( cl ) )
			cl->lastSentFrameNum = 0;
	}
}
