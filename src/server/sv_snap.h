// Building each client's snapshot frame from what it can see and hear, and writing it
// delta-coded into the client's message.
#pragma once

#include "server/server.h"

// The frame list of one build: entity numbers in ascending order, one added flag per number.
struct snap_entity_list_t {
	int count;
	int list[MAX_EDICTS];
	bool added[MAX_EDICTS];
};

// Builds the client's frame of frameNum in its ring. fatvis may carry an extra point of view.
void SNAP_BuildClientFrameSnap( cmodel_state_t *cms, game_edicts_t *gi, unsigned frameNum, unsigned timeStamp,
	fatvis_t *fatvis, client_t *client, const game_state_t *gameState, client_entities_t *client_entities,
	bool relay, mempool_t *mempool );
void SNAP_FreeClientFrame( client_snapshot_t *frame );

// Culling of one entity for one viewer; true means it is not sent.
bool SNAP_SnapCullEntity( cmodel_state_t *cms, const edict_t *ent, const edict_t *clent,
	const client_snapshot_t *frame, const vec3_t vieworg, const uint8_t *fatpvs );
float SNAP_GainForAttenuation( float dist, float attenuation );

// Writes the client's frame of frameNum as svc_frame and records it as the last one sent.
void SNAP_WriteFrameSnapToClient( const game_edicts_t *gi, client_t *client, msg_t *msg, unsigned frameNum,
	unsigned gameTime, const entity_state_t *baselines, const client_entities_t *client_entities,
	int numcmds, const snap_gamecommand_t *commands, const char *commandsData );
void SNAP_WriteDeltaGameStateToClient( const client_snapshot_t *oldframe, const client_snapshot_t *frame,
	msg_t *msg );
void SNAP_WritePlayerstateToClient( const player_state_t *ops, const player_state_t *ps, msg_t *msg );
// False when the entities had to be cut to fit the message (the frame is cut to match).
bool SNAP_EmitPacketEntities( const game_edicts_t *gi, const client_snapshot_t *from, client_snapshot_t *to,
	msg_t *msg, const entity_state_t *baselines, const entity_state_t *client_entities, int num_client_entities );
void SNAP_WriteMultiPOVCommands( const game_edicts_t *gi, const client_t *client, msg_t *msg, unsigned frameNum );
void SNAP_RelayMultiPOVCommands( const game_edicts_t *gi, const client_t *client, msg_t *msg, int numcmds,
	const snap_gamecommand_t *commands, const char *commandsData );

// Refuses (drop error) a map whose area rows do not fit the frame's one-byte count.
void SV_CheckSnapAreas( cmodel_state_t *cms, const char *mapname );
