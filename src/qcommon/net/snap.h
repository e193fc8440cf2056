// Snapshot frames of protocol 15 as the client side reads them (server opcodes, the parsed
// frame record, baselines) and the coding of player and game states that both sides share.
#pragma once

#include "qcommon/net/network.h"

//
// Server opcodes
//

enum svc_opcode_t {
	svc_bad = 0,
	svc_nop = 1,
	svc_servercmd = 2,
	svc_serverdata = 3,
	svc_spawnbaseline = 4,
	svc_download = 5,
	svc_playerinfo = 6,
	svc_packetentities = 7,
	svc_gamecommands = 8,
	svc_match = 9,
	svc_clcack = 10,
	svc_servercs = 11,
	svc_frame = 12,
	svc_demoinfo = 13,
	svc_extension = 14,
};

constexpr int SVC_NUM_OPCODES = 15;
// The opcode names for traces, followed by a null entry.
extern const char *const svc_strings[SVC_NUM_OPCODES + 1];

// Client-to-server opcodes.
enum clc_opcode_t {
	clc_nop = 1,
	clc_move = 2,
	clc_svack = 3,
	clc_clientcommand = 4,
	clc_extension = 5,
};

// Flags byte of svc_serverdata.
constexpr int SV_BITFLAGS_PURE = 1;
constexpr int SV_BITFLAGS_RELIABLE = 2;
constexpr int SV_BITFLAGS_TVSERVER = 4;

// Drop types and flags carried by "disconnect" and "reject".
enum { DROP_TYPE_GENERAL = 0, DROP_TYPE_PASSWORD = 1, DROP_TYPE_NORECONNECT = 2, DROP_TYPE_TOTAL = 3 };
constexpr int DROP_FLAG_AUTORECONNECT = 1;

//
// Limits of one frame
//

constexpr int SNAP_UPDATE_BACKUP = 32;              // parsed frames kept, by frame number
constexpr int SNAP_UPDATE_MASK = SNAP_UPDATE_BACKUP - 1;
constexpr int MAX_PARSE_ENTITIES = 1024;            // entity states of one frame
constexpr int MAX_SNAP_PLAYERSTATES = 256;          // player states of one frame
constexpr int MAX_PARSE_GAMECOMMANDS = 64;
constexpr int MAX_GAMECOMMANDS_DATA = 16384;        // texts of the new game commands of one frame
constexpr int SNAP_TARGET_BYTES = 32;               // one bit per client slot
constexpr int SNAP_MAX_AREABYTES = 255;             // the area bits travel behind a one-byte count

// Flags byte of the frame header.
constexpr int FRAMESNAP_FLAG_DELTA = 1;
constexpr int FRAMESNAP_FLAG_ALLENTITIES = 2;
constexpr int FRAMESNAP_FLAG_MULTIPOV = 4;

// Player state change bits; 0x80, 0x8000 and 0x800000 say another bit byte follows.
enum : uint32_t {
	PS_M_TYPE = 1u << 0,
	PS_M_ORIGIN0 = 1u << 1,
	PS_M_ORIGIN1 = 1u << 2,
	PS_M_ORIGIN2 = 1u << 3,
	PS_M_VELOCITY0 = 1u << 4,
	PS_M_VELOCITY1 = 1u << 5,
	PS_M_VELOCITY2 = 1u << 6,
	PS_MOREBITS1 = 1u << 7,
	PS_M_TIME = 1u << 8,
	PS_EVENT = 1u << 9,
	PS_EVENT2 = 1u << 10,
	PS_WEAPONSTATE = 1u << 11,
	PS_INVENTORY = 1u << 12,
	PS_FOV = 1u << 13,
	PS_VIEWANGLES = 1u << 14,
	PS_MOREBITS2 = 1u << 15,
	PS_POVNUM = 1u << 16,
	PS_VIEWHEIGHT = 1u << 17,
	PS_PMOVESTATS = 1u << 18,
	PS_M_FLAGS = 1u << 19,
	PS_PLRKEYS = 1u << 20,
	PS_MOREBITS3 = 1u << 23,
	PS_M_GRAVITY = 1u << 24,
	PS_M_DELTA_ANGLES0 = 1u << 25,
	PS_M_DELTA_ANGLES1 = 1u << 26,
	PS_M_DELTA_ANGLES2 = 1u << 27,
	PS_PLAYERNUM = 1u << 28,
};

// The most bytes one player state delta or one game state delta takes on the wire.
constexpr size_t SNAP_MAX_PLAYERSTATE_BYTES = 1 + 4 + 1 + 9 + 9 + 1 + 2 + 6 + 4 + 6 + 2 + 6 +
	( 2 + 2 * PM_STAT_SIZE ) + ( 8 + MAX_ITEMS ) + 1 + ( 8 + 2 * PS_MAX_STATS );
constexpr size_t SNAP_MAX_GAMESTATE_BYTES = 1 + 1 + 2 + 4 * MAX_GAME_LONGSTATS + 2 * MAX_GAME_STATS;

//
// Parsed frames
//

// A game command of a parsed frame (or one to relay): to all players or to those in the mask.
struct snap_gamecommand_t {
	bool all;
	uint8_t targets[SNAP_TARGET_BYTES];
	int commandOffset;              // of its text in the frame's text block
};

struct snapshot_t {
	bool valid;                     // complete, and delta-coded against the right frame
	unsigned int serverFrame;
	unsigned int serverTime;
	unsigned int ucmdExecuted;
	bool delta;
	bool allentities;
	bool multipov;
	int deltaFrameNum;
	size_t areabytes;               // capacity of areabits; both belong to the caller
	uint8_t *areabits;
	int numplayers;
	player_state_t playerState;     // a copy of the first player state
	player_state_t playerStates[MAX_SNAP_PLAYERSTATES];
	int numEntities;
	entity_state_t parsedEntities[MAX_PARSE_ENTITIES];
	game_state_t gameState;
	int numgamecommands;
	snap_gamecommand_t gamecommands[MAX_PARSE_GAMECOMMANDS];
	char gamecommandsData[MAX_GAMECOMMANDS_DATA];
	size_t gamecommandsDataHead;
};

//
// Coding of player and game states (both directions)
//

// The delta of state against from (null: a zero state), opcode svc_playerinfo first.
void SNAP_WritePlayerstate( msg_t *msg, const player_state_t *from, const player_state_t *state );
// Reads one delta (after its opcode) against from (null: a zero state); bad values are drop errors.
void SNAP_ParsePlayerstate( msg_t *msg, const player_state_t *from, player_state_t *state );
// The delta of the game state against from (null: zeros), opcode svc_match first.
void SNAP_WriteDeltaGameState( msg_t *msg, const game_state_t *from, const game_state_t *state );
void SNAP_ReadDeltaGameState( msg_t *msg, const game_state_t *from, game_state_t *state );

//
// Reading frames and baselines
//

// Reads one svc_spawnbaseline body into baselines[number]; null baselines reads and discards.
void SNAP_ParseBaseline( msg_t *msg, entity_state_t *baselines );
// Reads one svc_frame body (opcode consumed) into ring entry (frame number mod 32) of backup
// against the baselines, and returns that entry. lastFrame is the frame the caller processed
// before (null for none); the reserved header byte goes to *suppressCount when given.
snapshot_t *SNAP_ParseFrame( msg_t *msg, snapshot_t *lastFrame, int *suppressCount, snapshot_t *backup,
	entity_state_t *baselines, int showNet );
// Reads only the header into header (null: a static record) and steps past the frame.
snapshot_t *SNAP_SkipFrame( msg_t *msg, snapshot_t *header );
snapshot_t *SNAP_ParseFrameHeader( msg_t *msg, snapshot_t *newframe, int *suppressCount, snapshot_t *backup,
	bool skipBody );
void SNAP_ParseDeltaGameState( msg_t *msg, snapshot_t *oldframe, snapshot_t *newframe );
void SNAP_ParsePacketEntities( msg_t *msg, snapshot_t *oldframe, snapshot_t *newframe, entity_state_t *baselines,
	int shownet );
int SNAP_ParseEntityBits( msg_t *msg, unsigned *bits );
void SNAP_DeltaEntity( msg_t *msg, snapshot_t *frame, int newnum, const entity_state_t *old, unsigned bits );
// With a trace level above 1 prints the read position of the byte just read and the text.
void _SHOWNET( msg_t *msg, const char *s, int shownet );
