// The game commands of the received snapshots, queued until a snapshot takes them to the client
// game: each command comes new in one snapshot only, and the client game is handed only some.
#include "client/cl_local.h"

void CL_QueueGameCommands( const snapshot_t *frame ) {
	cl_gamecommand_queue_t *queue = &cl.gamecommands;
	for( int i = 0; i < frame->numgamecommands; i++ ) {
		const snap_gamecommand_t *command = &frame->gamecommands[i];
		const char *text = frame->gamecommandsData + command->commandOffset;
		const size_t size = strlen( text ) + 1;
		if( queue->count >= CL_QUEUED_GAMECOMMANDS || queue->dataHead + size > sizeof( queue->data ) ) {
			Com_Printf( "CL_QueueGameCommands: too many game commands waiting, dropped: %s\n", text );
			continue;
		}
		queue->frames[queue->count] = frame->serverFrame;
		queue->commands[queue->count] = *command;
		queue->commands[queue->count].commandOffset = (int)queue->dataHead;
		memcpy( queue->data + queue->dataHead, text, size );
		queue->dataHead += size;
		queue->count++;
	}
}

int CL_GiveQueuedGameCommands( snapshot_t *snap ) {
	const cl_gamecommand_queue_t *queue = &cl.gamecommands;
	snap->numgamecommands = 0;
	snap->gamecommandsDataHead = 0;
	int given = 0;
	for( ; given < queue->count && queue->frames[given] <= snap->serverFrame; given++ ) {
		const char *text = queue->data + queue->commands[given].commandOffset;
		const size_t size = strlen( text ) + 1;
		// the rest go with the next snapshot
		if( snap->numgamecommands >= MAX_PARSE_GAMECOMMANDS || snap->gamecommandsDataHead + size > MAX_GAMECOMMANDS_DATA )
			break;
		snap_gamecommand_t *to = &snap->gamecommands[snap->numgamecommands++];
		*to = queue->commands[given];
		to->commandOffset = (int)snap->gamecommandsDataHead;
		memcpy( snap->gamecommandsData + snap->gamecommandsDataHead, text, size );
		snap->gamecommandsDataHead += size;
	}
	return given;
}

void CL_ForgetQueuedGameCommands( int count ) {
	cl_gamecommand_queue_t *queue = &cl.gamecommands;
	if( count <= 0 )
		return;
	if( count >= queue->count ) {
		queue->count = 0;
		queue->dataHead = 0;
		return;
	}
	// the texts were queued in order: the rest start where the first one kept does
	const size_t start = (size_t)queue->commands[count].commandOffset;
	const int rest = queue->count - count;
	memmove( queue->frames, queue->frames + count, (size_t)rest * sizeof( queue->frames[0] ) );
	memmove( queue->commands, queue->commands + count, (size_t)rest * sizeof( queue->commands[0] ) );
	for( int i = 0; i < rest; i++ )
		queue->commands[i].commandOffset -= (int)start;
	memmove( queue->data, queue->data + start, queue->dataHead - start );
	queue->dataHead -= start;
	queue->count = rest;
}
