// Writing one built frame into a client's message as svc_frame: header, unacknowledged game
// commands, area bits, game state, player states and entities, delta-coded against the newest
// acknowledged frame whose states are still at hand. A frame never overflows the message: a
// delta frame that does not fit goes out whole, and a whole frame is cut to what fits.
#include "server/sv_snap.h"

// Room kept for the end of a frame after each part, so the end markers always fit.
constexpr size_t SNAP_MAX_ENTITY_BYTES = 128;       // one entity delta, bits and number included
constexpr size_t SNAP_ENTITIES_TAIL = 1 + 2;        // svc_packetentities and the ending short
constexpr size_t SNAP_GAMECOMMAND_MARGIN = 512;
constexpr int SNAP_GAMECOMMAND_WINDOW = 256;        // frames a game command is repeated at most

static bool SNAP_Fits( const msg_t *msg, size_t length ) {
	return msg->cursize <= msg->maxsize && msg->maxsize - msg->cursize >= length;
}

static const edict_t *SNAP_Edict( const game_edicts_t *gi, int num ) {
	return (const edict_t *)( (const uint8_t *)gi->edicts + (size_t)num * (size_t)gi->edict_size );
}

static bool SNAP_TransmitOrigin2( const game_edicts_t *gi, int num ) {
	return num > 0 && num < gi->num_edicts && ( SNAP_Edict( gi, num )->r.svflags & SVF_TRANSMITORIGIN2 );
}

void SNAP_WriteDeltaGameStateToClient( const client_snapshot_t *oldframe, const client_snapshot_t *frame,
	msg_t *msg ) {
	SNAP_WriteDeltaGameState( msg, oldframe ? &oldframe->gameState : nullptr, &frame->gameState );
}

void SNAP_WritePlayerstateToClient( const player_state_t *ops, const player_state_t *ps, msg_t *msg ) {
	SNAP_WritePlayerstate( msg, ops, ps );
}

static void SNAP_WriteRemoveEntity( msg_t *msg, int number ) {
	if( number >= 256 ) {
		MSG_WriteByte( msg, (int)( ( U_REMOVE | U_MOREBITS1 ) & 0xFF ) );
		MSG_WriteByte( msg, (int)( U_NUMBER16 >> 8 ) );
		MSG_WriteShort( msg, number );
	} else {
		MSG_WriteByte( msg, (int)U_REMOVE );
		MSG_WriteByte( msg, number );
	}
}

bool SNAP_EmitPacketEntities( const game_edicts_t *gi, const client_snapshot_t *from, client_snapshot_t *to,
	msg_t *msg, const entity_state_t *baselines, const entity_state_t *client_entities, int num_client_entities ) {
	constexpr int EXHAUSTED = 9999;
	MSG_WriteByte( msg, svc_packetentities );

	const int fromCount = from ? from->num_entities : 0;
	int newindex = 0, oldindex = 0;
	bool complete = true;
	while( newindex < to->num_entities || oldindex < fromCount ) {
		if( !SNAP_Fits( msg, SNAP_MAX_ENTITY_BYTES + 2 ) ) {
			complete = false;
			break;
		}
		const entity_state_t *newent = nullptr, *oldent = nullptr;
		int newnum = EXHAUSTED, oldnum = EXHAUSTED;
		if( newindex < to->num_entities ) {
			newent = &client_entities[(unsigned)( to->first_entity + newindex ) % (unsigned)num_client_entities];
			newnum = newent->number;
		}
		if( oldindex < fromCount ) {
			oldent = &client_entities[(unsigned)( from->first_entity + oldindex ) % (unsigned)num_client_entities];
			oldnum = oldent->number;
		}

		if( newnum == oldnum ) {
			MSG_WriteDeltaEntity( oldent, newent, msg, false, SNAP_TransmitOrigin2( gi, newnum ) );
			oldindex++;
			newindex++;
		} else if( newnum < oldnum ) {
			MSG_WriteDeltaEntity( &baselines[newnum], newent, msg, true, SNAP_TransmitOrigin2( gi, newnum ) );
			newindex++;
		} else {
			SNAP_WriteRemoveEntity( msg, oldnum );
			oldindex++;
		}
	}
	MSG_WriteShort( msg, 0 );

	// A whole frame keeps what was written, so that later deltas start from what the client has.
	if( !complete && !from )
		to->num_entities = newindex;
	return complete;
}

static bool SNAP_GameCommandDue( const game_command_t *gc, unsigned frameNum, int lastframe ) {
	if( !gc->command[0] )
		return false;
	if( gc->framenum > frameNum || gc->framenum + SNAP_GAMECOMMAND_WINDOW < frameNum )
		return false;
	return lastframe < 0 || gc->framenum > (unsigned)lastframe;
}

static void SNAP_WriteGameCommand( msg_t *msg, unsigned frameNum, unsigned cmdFrame, const char *text ) {
	MSG_WriteShort( msg, (int)( frameNum - cmdFrame ) );
	MSG_WriteString( msg, text );
}

static void SNAP_WriteTargets( msg_t *msg, bool all, const uint8_t *targets, int highest ) {
	if( all ) {
		MSG_WriteByte( msg, 0 );
		return;
	}
	const int bytes = ( highest + 1 + 7 ) / 8;
	MSG_WriteByte( msg, bytes );
	MSG_WriteData( msg, targets, (size_t)bytes );
}

static void SNAP_WriteGameCommands( const client_t *client, msg_t *msg, unsigned frameNum ) {
	for( int i = client->gameCommandCount - ( MAX_GAMECOMMANDS - 1 ); i <= client->gameCommandCount; i++ ) {
		const game_command_t *gc = &client->gameCommands[i & ( MAX_GAMECOMMANDS - 1 )];
		if( !SNAP_GameCommandDue( gc, frameNum, client->lastframe ) )
			continue;
		if( !SNAP_Fits( msg, strlen( gc->command ) + SNAP_GAMECOMMAND_MARGIN ) )
			continue;
		SNAP_WriteGameCommand( msg, frameNum, gc->framenum, gc->command );
	}
}

// Moves a slot's position to its next due command (past its count when none is left).
static int SNAP_NextDueCommand( const client_t *cl, int pos, unsigned frameNum, int lastframe ) {
	while( pos <= cl->gameCommandCount &&
		!SNAP_GameCommandDue( &cl->gameCommands[pos & ( MAX_GAMECOMMANDS - 1 )], frameNum, lastframe ) )
		pos++;
	return pos;
}

void SNAP_WriteMultiPOVCommands( const game_edicts_t *gi, const client_t *client, msg_t *msg, unsigned frameNum ) {
	// Nothing acknowledged yet: the commands are not sent at all.
	if( client->lastframe < 0 )
		return;
	const client_t *clients = gi->clients;
	const int maxclients = gi->max_clients < MAX_CLIENTS ? gi->max_clients : MAX_CLIENTS;

	int slots[MAX_CLIENTS], positions[MAX_CLIENTS];
	int n = 0;
	for( int i = 0; i < maxclients; i++ ) {
		const client_t *cl = &clients[i];
		if( cl->state != CS_SPAWNED )
			continue;
		if( cl != client && ( !cl->edict || ( cl->edict->r.svflags & SVF_NOCLIENT ) ) )
			continue;
		slots[n] = i;
		positions[n] = SNAP_NextDueCommand( cl, cl->gameCommandCount - ( MAX_GAMECOMMANDS - 1 ), frameNum,
			client->lastframe );
		n++;
	}

	while( 1 ) {
		const game_command_t *candidate = nullptr;
		bool marked[MAX_CLIENTS] = {};
		uint8_t targets[SNAP_TARGET_BYTES] = {};
		int count = 0, highest = 0;
		for( int k = 0; k < n && count < n; k++ ) {
			const client_t *cl = &clients[slots[k]];
			if( positions[k] > cl->gameCommandCount )
				continue;
			const game_command_t *gc = &cl->gameCommands[positions[k] & ( MAX_GAMECOMMANDS - 1 )];
			if( candidate && gc->framenum == candidate->framenum && !strcmp( gc->command, candidate->command ) ) {
				count++;
			} else if( !candidate || gc->framenum < candidate->framenum ) {
				candidate = gc;
				memset( marked, 0, sizeof( marked ) );
				memset( targets, 0, sizeof( targets ) );
				count = 1;
			} else {
				continue;
			}
			marked[k] = true;
			targets[slots[k] >> 3] |= (uint8_t)( 1 << ( slots[k] & 7 ) );
			highest = slots[k];
		}
		if( !candidate )
			return;

		if( candidate->framenum <= frameNum && SNAP_Fits( msg, strlen( candidate->command ) + SNAP_GAMECOMMAND_MARGIN ) ) {
			SNAP_WriteGameCommand( msg, frameNum, candidate->framenum, candidate->command );
			SNAP_WriteTargets( msg, count == n, targets, highest );
		}
		for( int k = 0; k < n; k++ )
			if( marked[k] )
				positions[k] = SNAP_NextDueCommand( &clients[slots[k]], positions[k] + 1, frameNum, client->lastframe );
	}
}

void SNAP_RelayMultiPOVCommands( const game_edicts_t *gi, const client_t *client, msg_t *msg, int numcmds,
	const snap_gamecommand_t *commands, const char *commandsData ) {
	for( int i = numcmds > MAX_PARSE_GAMECOMMANDS ? numcmds - MAX_PARSE_GAMECOMMANDS : 0; i < numcmds; i++ ) {
		const snap_gamecommand_t *gcmd = &commands[i];
		const char *text = commandsData + gcmd->commandOffset;
		if( !SNAP_Fits( msg, strlen( text ) + SNAP_GAMECOMMAND_MARGIN ) )
			continue;
		MSG_WriteShort( msg, 0 );
		MSG_WriteString( msg, text );
		int highest = 0;
		for( int s = 0; s < SNAP_TARGET_BYTES * 8; s++ )
			if( gcmd->targets[s >> 3] & ( 1 << ( s & 7 ) ) )
				highest = s;
		SNAP_WriteTargets( msg, gcmd->all, gcmd->targets, highest );
	}
}

// True while every state of the frame is still in the shared ring.
static bool SNAP_FrameStatesKept( const client_snapshot_t *frame, const client_entities_t *ring ) {
	return ring->next_entities - (unsigned)frame->first_entity <= ring->num_entities;
}

static const client_snapshot_t *SNAP_ChooseDeltaFrame( const client_t *client, const client_snapshot_t *frame,
	unsigned frameNum, const client_entities_t *ring ) {
	if( client->lastframe <= 0 || client->nodelta )
		return nullptr;
	const unsigned lastframe = (unsigned)client->lastframe;
	if( lastframe > frameNum || frameNum >= lastframe + UPDATE_MASK )
		return nullptr;
	const client_snapshot_t *oldframe = &client->snapshots[lastframe & UPDATE_MASK];
	if( oldframe->multipov != frame->multipov )
		return nullptr;
	// Clients acknowledge frames late; a delta against states the ring has already overwritten
	// would desynchronise them, so such frames are sent whole.
	if( !SNAP_FrameStatesKept( oldframe, ring ) )
		return nullptr;
	return oldframe;
}

// The smallest frame: header, the game command end, area bits, game state, the ends of the
// player and entity lists.
static size_t SNAP_MinFrameBytes( const client_snapshot_t *frame ) {
	return 1 + 2 + 4 * 4 + 2 + 1 + 2 + 1 + (size_t)frame->areabytes + SNAP_MAX_GAMESTATE_BYTES + 1 +
		SNAP_ENTITIES_TAIL;
}

// Writes the frame against oldframe; false when a delta frame did not fit (the caller rewinds).
static bool SNAP_WriteFrame( const game_edicts_t *gi, client_t *client, msg_t *msg, unsigned frameNum,
	unsigned gameTime, const entity_state_t *baselines, const client_entities_t *ring, client_snapshot_t *frame,
	const client_snapshot_t *oldframe, int numcmds, const snap_gamecommand_t *commands, const char *commandsData ) {
	MSG_WriteByte( msg, svc_frame );
	const size_t lengthPos = msg->cursize;
	MSG_WriteShort( msg, 0 );
	MSG_WriteLong( msg, (int)gameTime );
	MSG_WriteLong( msg, (int)frameNum );
	MSG_WriteLong( msg, client->lastframe );
	MSG_WriteLong( msg, (int)frame->UcmdExecuted );
	int flags = 0;
	if( oldframe )
		flags |= FRAMESNAP_FLAG_DELTA;
	if( frame->allentities )
		flags |= FRAMESNAP_FLAG_ALLENTITIES;
	if( frame->multipov )
		flags |= FRAMESNAP_FLAG_MULTIPOV;
	MSG_WriteByte( msg, flags );
	MSG_WriteByte( msg, 0 );

	MSG_WriteByte( msg, svc_gamecommands );
	if( !frame->multipov )
		SNAP_WriteGameCommands( client, msg, frameNum );
	else if( frame->relay )
		SNAP_RelayMultiPOVCommands( gi, client, msg, numcmds, commands, commandsData );
	else
		SNAP_WriteMultiPOVCommands( gi, client, msg, frameNum );
	MSG_WriteShort( msg, -1 );

	// Maps with more area rows than the count can say are refused at load.
	const int areabytes = frame->areabytes <= SNAP_MAX_AREABYTES ? frame->areabytes : 0;
	MSG_WriteByte( msg, areabytes );
	MSG_WriteData( msg, frame->areabits, (size_t)areabytes );

	SNAP_WriteDeltaGameStateToClient( oldframe, frame, msg );

	for( int i = 0; i < frame->numplayers; i++ ) {
		if( !SNAP_Fits( msg, SNAP_MAX_PLAYERSTATE_BYTES + 1 + SNAP_ENTITIES_TAIL ) ) {
			if( oldframe )
				return false;
			frame->numplayers = i;
			break;
		}
		const player_state_t *ops = oldframe && oldframe->numplayers > i ? &oldframe->ps[i] : nullptr;
		SNAP_WritePlayerstateToClient( ops, &frame->ps[i], msg );
	}
	MSG_WriteByte( msg, 0 );

	if( !SNAP_EmitPacketEntities( gi, oldframe, frame, msg, baselines, ring->entities, (int)ring->num_entities ) &&
		oldframe )
		return false;

	const size_t length = msg->cursize - lengthPos - 2;
	msg->data[lengthPos] = (uint8_t)( length & 0xFF );
	msg->data[lengthPos + 1] = (uint8_t)( ( length >> 8 ) & 0xFF );
	return true;
}

void SNAP_WriteFrameSnapToClient( const game_edicts_t *gi, client_t *client, msg_t *msg, unsigned frameNum,
	unsigned gameTime, const entity_state_t *baselines, const client_entities_t *client_entities,
	int numcmds, const snap_gamecommand_t *commands, const char *commandsData ) {
	client_snapshot_t *frame = &client->snapshots[frameNum & UPDATE_MASK];

	// A client that asked for whole frames gets them until it acknowledges one.
	if( client->nodelta && !client->reliable ) {
		if( !client->nodelta_frame )
			client->nodelta_frame = (int)frameNum;
		else if( client->lastframe >= client->nodelta_frame )
			client->nodelta = false;
	}
	const client_snapshot_t *oldframe = SNAP_ChooseDeltaFrame( client, frame, frameNum, client_entities );
	if( client->reliable )
		client->nodelta = false;

	if( !SNAP_Fits( msg, SNAP_MinFrameBytes( frame ) ) ) {
		Com_DPrintf( "SNAP_WriteFrameSnapToClient: no room for frame %u to %s\n", frameNum, client->name );
		return;
	}

	const size_t start = msg->cursize;
	if( !SNAP_WriteFrame( gi, client, msg, frameNum, gameTime, baselines, client_entities, frame, oldframe, numcmds,
		commands, commandsData ) ) {
		msg->cursize = start;
		SNAP_WriteFrame( gi, client, msg, frameNum, gameTime, baselines, client_entities, frame, nullptr, numcmds,
			commands, commandsData );
	}
	client->lastSentFrameNum = frameNum;
}

void SV_CheckSnapAreas( cmodel_state_t *cms, const char *mapname ) {
	const int bytes = CM_NumAreas( cms ) * CM_AreaRowSize( cms );
	if( bytes > SNAP_MAX_AREABYTES )
		Com_Error( ERR_DROP, "Map %s has too many areas (%i, whose rows take %i bytes; at most %i)", mapname,
			CM_NumAreas( cms ), bytes, SNAP_MAX_AREABYTES );
}
