// Parsing of client messages: acknowledgements, string commands, and the user commands that
// fill each client's ring and that the game module runs through SV_ExecuteClientThinks.
#include "server/server.h"
#include "server/sv_ratelimit.h"

// A client's string commands run at most this many per message and at this rate; what is over
// is not run and stays unacknowledged, so a real client sends it again and loses nothing.
constexpr int SV_MAX_COMMANDS_PER_MESSAGE = 8;
constexpr sv_rate_t SV_COMMAND_RATE = { 40, 1000 };

// Counts one command of the message; false (with one developer print per message) when the
// client is over its budget.
static bool SV_CommandAllowed( client_t *client, int *commandsRun ) {
	if( *commandsRun < 0 )
		return false;   // already over: nothing more runs from this message
	if( *commandsRun >= SV_MAX_COMMANDS_PER_MESSAGE || !SV_TokenAllow( &client->commandBudget, SV_COMMAND_RATE, svs.realtime ) ) {
		Com_DPrintf( "%s: too many commands, the rest of the message is ignored\n", client->name );
		*commandsRun = -1;
		return false;
	}
	( *commandsRun )++;
	return true;
}

// True when reading ran past the end of the message.
static bool SV_ReadPastEnd( const msg_t *msg ) {
	return msg->readcount > msg->cursize;
}

static void SV_ParseMoveCommand( client_t *client, msg_t *msg ) {
	const int lastframe = MSG_ReadLong( msg );
	const unsigned ucmdHead = (unsigned)MSG_ReadLong( msg );
	const int ucmdCount = MSG_ReadByte( msg );
	if( SV_ReadPastEnd( msg ) )
		return;   // the caller reports the bad read

	if( ucmdCount >= CMD_BACKUP ) {
		SV_DropClient( client, DROP_TYPE_GENERAL, "%s", "Error: Ucmd overflow" );
		return;
	}

	const unsigned first = (unsigned)ucmdCount < ucmdHead ? ucmdHead - (unsigned)ucmdCount : 0;
	client->UcmdReceived = ucmdHead ? ucmdHead - 1 : 0;

	usercmd_t nullcmd;
	memset( &nullcmd, 0, sizeof( nullcmd ) );
	const usercmd_t *from = &nullcmd;
	for( unsigned i = first; i < ucmdHead; i++ ) {
		usercmd_t *to = &client->usercmds[i & CMD_MASK];
		MSG_ReadDeltaUsercmd( msg, from, to );
		if( SV_ReadPastEnd( msg ) )
			return;
		from = to;
	}

	if( client->state != CS_SPAWNED ) {
		client->lastframe = -1;
		return;
	}
	if( lastframe != client->lastframe ) {
		client->lastframe = lastframe;
		if( client->lastframe > 0 ) {
			const usercmd_t *last = &client->usercmds[client->UcmdReceived & CMD_MASK];
			client->frame_latency[client->lastframe & ( LATENCY_COUNTS - 1 )] =
				(int)( svs.gametime - ( last->serverTimeStamp + svc.snapFrameTime ) );
		}
	}
}

void SV_ParseClientMessage( client_t *client, msg_t *msg ) {
	assert( client && msg );
	SV_UpdateActivity();

	bool moved = false;
	int commandsRun = 0;
	while( 1 ) {
		if( SV_ReadPastEnd( msg ) ) {
			Com_Printf( "SV_ParseClientMessage: badread\n" );
			SV_DropClient( client, DROP_TYPE_GENERAL, "%s", "Error: Bad message" );
			return;
		}

		const int c = MSG_ReadByte( msg );
		if( c == -1 )
			return;

		switch( c ) {
		case clc_nop:
			break;

		case clc_move:
			// A second move in one message ends it.
			if( moved )
				return;
			moved = true;
			SV_ParseMoveCommand( client, msg );
			if( client->state == CS_ZOMBIE )
				return;
			break;

		case clc_svack: {
			const unsigned ack = (unsigned)MSG_ReadLong( msg );
			if( SV_ReadPastEnd( msg ) )
				break;
			if( ack < client->reliableAcknowledge || ack > client->reliableSent )
				return;
			client->reliableAcknowledge = ack;
			break;
		}

		case clc_clientcommand: {
			const unsigned cmdNum = (unsigned)MSG_ReadLong( msg );
			const char *s = MSG_ReadString( msg );
			if( SV_ReadPastEnd( msg ) )
				break;
			if( cmdNum <= client->clientCommandExecuted )
				break;   // a resent command
			if( !SV_CommandAllowed( client, &commandsRun ) )
				break;   // over budget: left unacknowledged, so a real client sends it again
			client->clientCommandExecuted = cmdNum;
			char text[MAX_MSG_STRING_CHARS];
			Q_strncpyz( text, s, sizeof( text ) );
			SV_ExecuteUserCommand( client, text );
			if( client->state == CS_ZOMBIE )
				return;
			break;
		}

		case clc_extension: {
			MSG_ReadByte( msg );
			MSG_ReadByte( msg );
			const int len = MSG_ReadShort( msg );
			if( SV_ReadPastEnd( msg ) )
				break;
			if( len < 0 || !MSG_SkipData( msg, (size_t)len ) )
				msg->readcount = msg->cursize + 1;   // reported as a bad read
			break;
		}

		default:
			Com_Printf( "SV_ParseClientMessage: unknown command char\n" );
			SV_DropClient( client, DROP_TYPE_GENERAL, "%s", "Error: Unknown command char" );
			return;
		}
	}
}

// The next command to run: the oldest stamp above the last run one and before the game time.
static usercmd_t *SV_NextUcmd( client_t *client ) {
	usercmd_t *best = NULL;
	for( unsigned i = client->UcmdExecuted + 1; i <= client->UcmdReceived && i != 0; i++ ) {
		usercmd_t *cmd = &client->usercmds[i & CMD_MASK];
		if( cmd->serverTimeStamp <= client->UcmdTime || cmd->serverTimeStamp >= svs.gametime )
			continue;
		if( !best || cmd->serverTimeStamp < best->serverTimeStamp )
			best = cmd;
	}
	return best;
}

void SV_ExecuteClientThinks( int clientNum ) {
	if( clientNum < 0 || clientNum >= sv_maxclients->integer || !svs.clients )
		return;
	client_t *client = &svs.clients[clientNum];
	if( client->state < CS_SPAWNED || SV_IsFakeClient( client ) )
		return;

	// Commands older than one second are never run.
	const unsigned minTime = svs.gametime >= 1000 ? svs.gametime - 999 : 0;
	if( client->UcmdTime < minTime )
		client->UcmdTime = minTime;

	// A move whose commands are all at or before the last one run brings nothing to run; the
	// unsigned difference below would wrap and replay the ring.
	if( client->UcmdReceived <= client->UcmdExecuted )
		return;
	// The ring holds CMD_BACKUP commands; older numbers were overwritten.
	if( client->UcmdReceived - client->UcmdExecuted > CMD_BACKUP )
		client->UcmdExecuted = client->UcmdReceived - CMD_BACKUP;

	usercmd_t *ucmd;
	while( ( ucmd = SV_NextUcmd( client ) ) != NULL ) {
		unsigned msec = ucmd->serverTimeStamp - client->UcmdTime;
		if( msec == 0 )
			msec = 1;
		else if( msec > MAX_UCMD_MSEC )
			msec = MAX_UCMD_MSEC;
		ucmd->msec = (uint8_t)msec;
		ucmd->forwardmove = (int16_t)( msec * ucmd->forwardfrac );
		ucmd->sidemove = (int16_t)( msec * ucmd->sidefrac );
		ucmd->upmove = (int16_t)( msec * ucmd->upfrac );

		const int timeDelta = client->lastframe > 0 ? (int)( ucmd->serverTimeStamp - svs.gametime ) : 0;
		ge->ClientThink( client->edict, ucmd, timeDelta );
		client->UcmdTime = ucmd->serverTimeStamp;
	}
	client->UcmdExecuted = client->UcmdReceived;
}
