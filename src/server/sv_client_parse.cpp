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

constexpr const char *SV_BAD_MESSAGE = "Error: Bad message";

// Reads a move whole before it changes anything, and stores it only when run is set; the reason
// when it is illegible.
static const char *SV_ParseMoveCommand( client_t *client, msg_t *msg, bool run ) {
	const int lastframe = MSG_ReadLong( msg );
	const unsigned ucmdHead = (unsigned)MSG_ReadLong( msg );
	const int ucmdCount = MSG_ReadByte( msg );
	if( SV_ReadPastEnd( msg ) )
		return SV_BAD_MESSAGE;
	if( ucmdCount >= CMD_BACKUP )
		return "Error: Ucmd overflow";

	const unsigned first = (unsigned)ucmdCount < ucmdHead ? ucmdHead - (unsigned)ucmdCount : 0;
	usercmd_t cmds[CMD_BACKUP];
	usercmd_t nullcmd;
	memset( &nullcmd, 0, sizeof( nullcmd ) );
	const usercmd_t *from = &nullcmd;
	const unsigned count = ucmdHead - first;
	for( unsigned i = 0; i < count; i++ ) {
		MSG_ReadDeltaUsercmd( msg, from, &cmds[i] );
		if( SV_ReadPastEnd( msg ) )
			return SV_BAD_MESSAGE;
		from = &cmds[i];
	}
	if( !run )
		return nullptr;

	for( unsigned i = 0; i < count; i++ )
		client->usercmds[( first + i ) & CMD_MASK] = cmds[i];
	client->UcmdReceived = ucmdHead ? ucmdHead - 1 : 0;

	if( client->state != CS_SPAWNED ) {
		client->lastframe = -1;
		return nullptr;
	}
	if( lastframe != client->lastframe ) {
		client->lastframe = lastframe;
		if( client->lastframe > 0 ) {
			const usercmd_t *last = &client->usercmds[client->UcmdReceived & CMD_MASK];
			client->frame_latency[client->lastframe & ( LATENCY_COUNTS - 1 )] =
				(int)( svs.gametime - ( last->serverTimeStamp + svc.snapFrameTime ) );
		}
	}
	return nullptr;
}

// How a message was read: whether a command changed anything, whether it carried a move, and
// whether it carried what a client's message carries in one state or another: a move, or an
// acknowledgement in the range the server sent (a client over the network writes one first in
// every message).
struct sv_message_read_t {
	bool ran;
	bool moved;
	bool spoke;
};

// Runs the commands of a message in order, or with run clear only reads them; null when it was
// read to its end (or to a command that ends it), else why it is illegible, with read->ran
// telling whether a command before the fault changed anything.
static const char *SV_RunClientCommands( client_t *client, msg_t *msg, bool run, sv_message_read_t *read ) {
	int commandsRun = 0;
	while( 1 ) {
		if( SV_ReadPastEnd( msg ) )
			return SV_BAD_MESSAGE;

		const int c = MSG_ReadByte( msg );
		if( c == -1 )
			return nullptr;

		switch( c ) {
		case clc_nop:
			break;

		case clc_move: {
			// A second move in one message ends it.
			if( read->moved )
				return nullptr;
			const char *illegible = SV_ParseMoveCommand( client, msg, run );
			if( illegible )
				return illegible;
			read->moved = true;
			read->spoke = true;
			if( !run )
				break;
			read->ran = true;
			if( client->state == CS_ZOMBIE )
				return nullptr;
			break;
		}

		case clc_svack: {
			const unsigned ack = (unsigned)MSG_ReadLong( msg );
			if( SV_ReadPastEnd( msg ) )
				break;
			if( ack < client->reliableAcknowledge || ack > client->reliableSent )
				return nullptr;
			read->spoke = true;
			if( !run )
				break;
			client->reliableAcknowledge = ack;
			read->ran = true;
			break;
		}

		case clc_clientcommand: {
			const unsigned cmdNum = (unsigned)MSG_ReadLong( msg );
			const char *s = MSG_ReadString( msg );
			if( SV_ReadPastEnd( msg ) )
				break;
			if( !run || cmdNum <= client->clientCommandExecuted )
				break;   // only read, or a resent command
			if( !SV_CommandAllowed( client, &commandsRun ) )
				break;   // over budget: left unacknowledged, so a real client sends it again
			char text[MAX_MSG_STRING_CHARS];
			Q_strncpyz( text, s, sizeof( text ) );
			// A "new" repeated while its server data waits or travels is not counted: the
			// client numbers its commands afresh from that data on, and the first of them
			// would find its number taken.
			if( !SV_CommandRepeatsNew( client, text ) )
				client->clientCommandExecuted = cmdNum;
			read->ran = true;
			SV_ExecuteUserCommand( client, text );
			if( client->state == CS_ZOMBIE )
				return nullptr;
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
			return "Error: Unknown command char";
		}
	}
}

// Anyone can send a datagram with a client's address, qport and a plausible sequence, and
// nothing in it can prove the sender: an illegible one is counted, not obeyed, and only a
// client none of whose messages was legible for sv_timeout is dropped (by SV_CheckTimeouts,
// with the reason kept here). An empty one is no sign of the client at all and changes nothing.
bool SV_ParseClientMessage( client_t *client, msg_t *msg ) {
	assert( client && msg );
	if( msg->readcount >= msg->cursize )
		return false;
	SV_UpdateActivity();

	sv_message_read_t read = {};
	const char *illegible = SV_RunClientCommands( client, msg, true, &read );
	if( !illegible ) {
		client->lastPacketReceivedTime = svs.realtime;
		client->illegibleMessages = 0;
		return true;
	}
	client->illegibleMessages++;
	client->illegibleReason = illegible;
	static sv_printthrottle_t throttle;
	SV_ThrottledPrint( &throttle, false, "SV_ParseClientMessage: illegible message from %s%s (%s, %u since the last legible one)",
		client->name, S_COLOR_WHITE, illegible, client->illegibleMessages );
	return read.ran;
}

bool SV_ClientMessageSpeaks( client_t *client, msg_t *msg ) {
	sv_message_read_t read = {};
	return !SV_RunClientCommands( client, msg, false, &read ) && read.spoke;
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
