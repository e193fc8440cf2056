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

// Commands the client has been sent but not acknowledged are written again at most this often
// in the per-frame path: a client that never acknowledges can not make every message carry the
// whole ring.
constexpr unsigned SV_RELIABLE_RESEND_MSEC = 200;

static bool SV_ReliableCommandsDue( const client_t *client ) {
	if( client->reliableSequence != client->reliableSent )
		return true;   // new commands: they go with every unacknowledged one before them
	return client->reliableAcknowledge != client->reliableSequence &&
		svs.realtime - client->reliableResendTime >= SV_RELIABLE_RESEND_MSEC;
}

static void SV_AddDueReliableCommands( client_t *client, msg_t *msg ) {
	if( !SV_ReliableCommandsDue( client ) )
		return;
	SV_AddReliableCommandsToMessage( client, msg );
	client->reliableResendTime = svs.realtime;
}

// Bytes the client's rate allows now: what a second of it earns at most.
static int64_t SV_RateRoom( client_t *client ) {
	const int64_t rate = client->rate > 0 ? client->rate : 1000;
	const int64_t elapsed = (int64_t)( svs.realtime - client->rateTime );
	client->rateTime = svs.realtime;
	client->rateCredit = std::min( rate, client->rateCredit + elapsed * rate / 1000 );
	return client->rateCredit;
}

static bool SV_HasPendingReplies( const client_t *client ) {
	return client->pending.serverdata || client->pending.baselines || client->download.chunkPending;
}

// The replies the client's commands asked for, while its rate has room; else they wait. Only
// these count against the rate: snapshot frames keep the server's own schedule.
static void SV_AddPendingReplies( client_t *client, msg_t *msg, bool beforeCommands ) {
	if( !SV_HasPendingReplies( client ) || SV_RateRoom( client ) <= 0 )
		return;
	const size_t before = msg->cursize;
	if( beforeCommands ) {
		if( client->pending.serverdata ) {
			client->pending.serverdata = false;
			if( client->state != CS_SPAWNED ) {
				SV_WriteServerData( client, msg );
				// The client numbers its string commands afresh from the server data on, so the
				// count starts again with the message that carries it, whatever ran while it
				// waited; a repeated "new" is answered again only a while after this.
				client->clientCommandExecuted = 0;
				client->pending.newTime = svs.realtime;
			}
		}
		SV_WriteBaselines( client, msg );
	} else {
		SV_WriteDownloadChunk( client, msg );
	}
	client->rateCredit -= (int64_t)( msg->cursize - before );
}

bool SV_SendClientDatagram( client_t *client ) {
	if( SV_IsFakeClient( client ) )
		return true;
	SV_InitClientMessage( client, &tmpMessage, NULL, 0 );
	SV_AddPendingReplies( client, &tmpMessage, true );
	SV_AddDueReliableCommands( client, &tmpMessage );
	SV_AddPendingReplies( client, &tmpMessage, false );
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
		} else if( ( SV_HasPendingReplies( cl ) && SV_RateRoom( cl ) > 0 ) || SV_ReliableCommandsDue( cl ) ||
			svs.realtime - cl->lastPacketSentTime > 1000 ) {
			// Clients still loading get their replies and commands, or a keep-alive once a second.
			SV_InitClientMessage( cl, &tmpMessage, NULL, 0 );
			SV_AddPendingReplies( cl, &tmpMessage, true );
			SV_AddDueReliableCommands( cl, &tmpMessage );
			SV_AddPendingReplies( cl, &tmpMessage, false );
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
