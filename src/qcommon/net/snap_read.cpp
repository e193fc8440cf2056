// Reading of snapshot frames and baselines on the client side (and by demo players): each
// frame is rebuilt against the frame it was delta-coded from and the baselines.
// Everything here comes from the network or a file, so every number is checked before use.
#include "qcommon/net/snap.h"

// Rebuilds a frame by decoding its parts against an older frame kept in the ring. SNAP_ParseFrame
// has SNAP_ParseFrameHeader choose and clear the ring entry, then reads game commands, area bits,
// match state, player states and entities in the order they lie in the message. An unusable
// reference leaves valid false while the body is still decoded, so callers must look at that flag.
// The code behind the error checks relies on Com_Error not returning. SNAP_SkipFrame reads the
// header alone and jumps over the rest by the frame's length.
const char *const svc_strings[SVC_NUM_OPCODES + 1] = {
	"svc_bad", "svc_nop", "svc_servercmd", "svc_serverdata", "svc_spawnbaseline", "svc_download",
	"svc_playerinfo", "svc_packetentities", "svc_gamecommands", "svc_match", "svc_clcack", "svc_servercs",
	"svc_frame", "svc_demoinfo", "svc_extension", nullptr,
};

static const entity_state_t nullEntityState = {};

void _SHOWNET( msg_t *msg, const char *s, int shownet ) {
	if( shownet > 1 )
		Com_Printf( "%3i:%s\n", (int)msg->readcount - 1, s );
}

// Traces the name of the opcode just read; unknown values print nothing.
static void SNAP_ShowOpcode( msg_t *msg, int cmd, int shownet ) {
	if( cmd >= 0 && cmd < SVC_NUM_OPCODES )
		_SHOWNET( msg, svc_strings[cmd], shownet );
}

int SNAP_ParseEntityBits( msg_t *msg, unsigned *bits ) {
	return MSG_ReadEntityBits( msg, bits );
}

void SNAP_ParseBaseline( msg_t *msg, entity_state_t *baselines ) {
	unsigned bits;
	const int newnum = SNAP_ParseEntityBits( msg, &bits );
	if( newnum < 0 || newnum >= MAX_EDICTS )
		Com_Error( ERR_DROP, "SNAP_ParseBaseline: bad entity number %i", newnum );
	// The delta is decoded even when there is no place to keep it, since that moves the read
	// position past it.
	entity_state_t discard;
	entity_state_t *to = baselines ? &baselines[newnum] : &discard;
	MSG_ReadDeltaEntity( msg, &nullEntityState, to, newnum, bits );
}

// The list is read by the client game as it stands: it never holds more states than its array,
// and its numbers rise (our server writes them so), or the frame is refused.
void SNAP_DeltaEntity( msg_t *msg, snapshot_t *frame, int newnum, const entity_state_t *old, unsigned bits ) {
	if( frame->numEntities < 0 || frame->numEntities >= MAX_PARSE_ENTITIES )
		Com_Error( ERR_DROP, "SNAP_ParsePacketEntities: more than %i entities in a frame", MAX_PARSE_ENTITIES );
	// The merge in SNAP_ParsePacketEntities needs rising numbers when this frame later serves as
	// the reference. After entity 7, entity 9 is accepted while 7 or 5 is refused.
	if( frame->numEntities > 0 && newnum <= frame->parsedEntities[frame->numEntities - 1].number )
		Com_Error( ERR_DROP, "SNAP_ParsePacketEntities: entity %i does not follow entity %i", newnum,
			frame->parsedEntities[frame->numEntities - 1].number );
	entity_state_t *state = &frame->parsedEntities[frame->numEntities++];
	MSG_ReadDeltaEntity( msg, old, state, newnum, bits );
}

// The old frame's list, read only within its array whatever its count says.
static int SNAP_OldEntityCount( const snapshot_t *oldframe ) {
	if( !oldframe || oldframe->numEntities < 0 )
		return 0;
	return oldframe->numEntities < MAX_PARSE_ENTITIES ? oldframe->numEntities : MAX_PARSE_ENTITIES;
}

// Merges two lists sorted by number. With old entities 3, 5, 9 and a message of 5, 7, 0, entity 3
// is copied, 5 is decoded from its old state, 7 from its baseline, and 9 is copied after the
// closing zero.
void SNAP_ParsePacketEntities( msg_t *msg, snapshot_t *oldframe, snapshot_t *newframe, entity_state_t *baselines,
	int shownet ) {
	// Stands for the old number once that list has run out. It must stay above the entity numbers
	// the loop accepts, or copyOld would run with a null old state.
	constexpr int EXHAUSTED = 99999;
	newframe->numEntities = 0;
	const int oldcount = SNAP_OldEntityCount( oldframe );
	int oldindex = 0;
	const entity_state_t *oldstate = nullptr;
	int oldnum = EXHAUSTED;
	auto nextOld = [&]() {
		if( oldindex < oldcount ) {
			oldstate = &oldframe->parsedEntities[oldindex++];
			oldnum = oldstate->number;
		} else {
			oldstate = nullptr;
			oldnum = EXHAUSTED;
		}
	};
	auto copyOld = [&]() {
		if( shownet == 3 )
			Com_Printf( "   unchanged: %i\n", oldnum );
		SNAP_DeltaEntity( msg, newframe, oldnum, oldstate, 0 );
		nextOld();
	};
	nextOld();

	while( 1 ) {
		unsigned bits;
		const int newnum = SNAP_ParseEntityBits( msg, &bits );
		// Past the end every read gives -1, so the end is told first.
		if( msg->readcount > msg->cursize )
			Com_Error( ERR_DROP, "CL_ParsePacketEntities: end of message" );
		if( newnum < 0 || newnum >= MAX_EDICTS )
			Com_Error( ERR_DROP, "CL_ParsePacketEntities: bad number:%i", newnum );
		if( !newnum )
			break;

		while( oldnum < newnum )
			copyOld();

		if( newnum < oldnum ) {
			// The old list does not hold this entity, so there is nothing to drop and the entry is
			// ignored.
			if( bits & U_REMOVE ) {
				Com_Printf( "U_REMOVE: oldnum > newnum (can't remove from baseline!)\n" );
				continue;
			}
			if( shownet == 3 )
				Com_Printf( "   baseline: %i\n", newnum );
			const entity_state_t *base = baselines ? &baselines[newnum] : &nullEntityState;
			SNAP_DeltaEntity( msg, newframe, newnum, base, bits );
			continue;
		}

		// Same number in both lists.
		if( bits & U_REMOVE ) {
			if( shownet == 3 )
				Com_Printf( "   remove: %i\n", newnum );
		} else {
			if( shownet == 3 )
				Com_Printf( "   delta: %i\n", newnum );
			SNAP_DeltaEntity( msg, newframe, newnum, oldstate, bits );
		}
		// The old entity is used up whether it was updated or removed. Without this step it would
		// be copied again as unchanged, and a removed one would come back.
		nextOld();
	}

	while( oldnum != EXHAUSTED )
		copyOld();
}

void SNAP_ParseDeltaGameState( msg_t *msg, snapshot_t *oldframe, snapshot_t *newframe ) {
	SNAP_ReadDeltaGameState( msg, oldframe ? &oldframe->gameState : nullptr, &newframe->gameState );
}

// Ring entry by frame number; frame numbers come from the stream, so only their low bits count.
static snapshot_t *SNAP_RingEntry( snapshot_t *backup, int framenum ) {
	// Frames 32 apart share an entry: 8 and 40 both land in entry 8.
	return &backup[(unsigned)framenum & SNAP_UPDATE_MASK];
}

snapshot_t *SNAP_ParseFrameHeader( msg_t *msg, snapshot_t *newframe, int *suppressCount, snapshot_t *backup,
	bool skipBody ) {
	// The mask turns the signed short into 0 to 65535. The length counts from behind its own
	// field.
	const int length = MSG_ReadShort( msg ) & 0xFFFF;
	const size_t start = msg->readcount;
	const unsigned serverTime = (unsigned)MSG_ReadLong( msg );
	// The number is read before anything is stored, because it picks the entry to be cleared.
	const int framenum = MSG_ReadLong( msg );

	if( backup )
		newframe = SNAP_RingEntry( backup, framenum );
	// The area bits buffer belongs to the caller and outlives the frame.
	const size_t areabytes = newframe->areabytes;
	uint8_t *const areabits = newframe->areabits;
	// Clearing also makes valid false, which the failing cases below leave standing, and zeroes
	// the game command count and text position that the body parser adds to.
	memset( newframe, 0, sizeof( *newframe ) );
	newframe->areabytes = areabytes;
	newframe->areabits = areabits;
	newframe->serverTime = serverTime;
	newframe->serverFrame = (unsigned)framenum;

	newframe->deltaFrameNum = MSG_ReadLong( msg );
	newframe->ucmdExecuted = (unsigned)MSG_ReadLong( msg );
	const int flags = MSG_ReadByte( msg );
	newframe->delta = ( flags & FRAMESNAP_FLAG_DELTA ) != 0;
	newframe->allentities = ( flags & FRAMESNAP_FLAG_ALLENTITIES ) != 0;
	newframe->multipov = ( flags & FRAMESNAP_FLAG_MULTIPOV ) != 0;
	const int reserved = MSG_ReadByte( msg );
	if( suppressCount )
		*suppressCount = reserved;

	if( !newframe->delta ) {
		newframe->valid = true;
	} else if( newframe->deltaFrameNum <= 0 ) {
		Com_Printf( "Invalid delta frame (not supposed to happen!).\n" );
	} else if( backup ) {
		// The entry may hold a later frame by now, so its number is compared too. A delta from
		// frame 8 looks in entry 8; if frame 40 has replaced it there, the new frame stays
		// invalid.
		const snapshot_t *deltaframe = SNAP_RingEntry( backup, newframe->deltaFrameNum );
		if( !deltaframe->valid )
			Com_Printf( "Delta from invalid frame (not supposed to happen!).\n" );
		else if( deltaframe->serverFrame == (unsigned)newframe->deltaFrameNum )
			newframe->valid = true;
		else
			Com_Printf( "Delta frame too old.\n" );
	} else {
		// Without a ring the reference cannot be looked up, so a positive number is taken as it
		// is.
		newframe->valid = true;
	}

	if( skipBody ) {
		// The header fields behind the length take four longs and two bytes, 18 in all, so a
		// smaller length would end before the read position and is refused.
		const size_t end = start + (size_t)length;
		if( end < msg->readcount || !MSG_SkipData( msg, end - msg->readcount ) )
			Com_Error( ERR_DROP, "SNAP_SkipFrame: bad frame length %i", length );
	}
	return newframe;
}

snapshot_t *SNAP_SkipFrame( msg_t *msg, snapshot_t *header ) {
	// Shared by the calls that pass no header, so the next such call overwrites the result.
	static snapshot_t scratch;
	return SNAP_ParseFrameHeader( msg, header ? header : &scratch, nullptr, nullptr, true );
}

// Game commands: only those after the previous processed frame are new.
static void SNAP_ParseGameCommands( msg_t *msg, bool lastValid, unsigned lastServerFrame, snapshot_t *newframe ) {
	if( MSG_ReadByte( msg ) != svc_gamecommands )
		Com_Error( ERR_DROP, "SNAP_ParseFrame: not gamecommands" );

	while( 1 ) {
		const int offset = MSG_ReadShort( msg );
		if( offset == -1 )
			break;
		const char *text = MSG_ReadString( msg );

		// The offset says how many frames back the command belongs. With frame 97 processed last
		// and frame 100 now read, offset 3 means frame 97 and is old, while offset 2 means frame
		// 98 and is new. An invalid frame keeps no commands.
		const bool old = !newframe->valid ||
			( lastValid && (unsigned)offset + lastServerFrame >= newframe->serverFrame );
		if( old ) {
			// The target mask of a dropped command must still be stepped over, or the next offset
			// would be read from inside it.
			if( newframe->multipov ) {
				const int numtargets = MSG_ReadByte( msg );
				if( numtargets > 0 )
					MSG_SkipData( msg, (size_t)numtargets );
			}
			continue;
		}

		if( newframe->numgamecommands >= MAX_PARSE_GAMECOMMANDS )
			Com_Error( ERR_DROP, "SNAP_ParseFrame: too many gamecommands" );
		const size_t len = strlen( text );
		// Reaching the limit is refused because the terminator needs a byte as well. At position
		// 16380 a text of 3 characters fills the block exactly, and one of 4 is too long.
		if( newframe->gamecommandsDataHead + len >= MAX_GAMECOMMANDS_DATA )
			Com_Error( ERR_DROP, "SNAP_ParseFrame: too much gamecommands" );

		snap_gamecommand_t *gcmd = &newframe->gamecommands[newframe->numgamecommands++];
		gcmd->all = true;
		gcmd->commandOffset = (int)newframe->gamecommandsDataHead;
		memcpy( newframe->gamecommandsData + newframe->gamecommandsDataHead, text, len + 1 );
		newframe->gamecommandsDataHead += len + 1;

		if( newframe->multipov ) {
			const int numtargets = MSG_ReadByte( msg );
			if( numtargets > SNAP_TARGET_BYTES )
				Com_Error( ERR_DROP, "SNAP_ParseFrame: too many gamecommand targets (%i)", numtargets );
			// A mask shorter than 32 bytes leaves the remaining slots at zero, since the header
			// cleared the record. A count of zero keeps the command addressed to all.
			if( numtargets > 0 ) {
				gcmd->all = false;
				MSG_ReadData( msg, gcmd->targets, (size_t)numtargets );
			}
		}
	}
}

static void SNAP_ParseAreabits( msg_t *msg, snapshot_t *newframe ) {
	const int count = MSG_ReadByte( msg ) & 0xFF;
	if( (size_t)count > newframe->areabytes )
		Com_Error( ERR_DROP, "Invalid areabits size: %u > %u", (unsigned)count, (unsigned)newframe->areabytes );
	if( newframe->areabits ) {
		// The message may carry fewer bytes than the buffer holds, and the rest would otherwise
		// keep bits of an earlier frame.
		memset( newframe->areabits, 0, newframe->areabytes );
		MSG_ReadData( msg, newframe->areabits, (size_t)count );
	}
}

static void SNAP_ParsePlayerStates( msg_t *msg, snapshot_t *oldframe, snapshot_t *newframe ) {
	int numplayers = 0;
	while( 1 ) {
		const int cmd = MSG_ReadByte( msg );
		if( !cmd )
			break;
		if( cmd != svc_playerinfo )
			Com_Error( ERR_DROP, "SNAP_ParseFrame: not playerinfo" );
		if( numplayers >= MAX_SNAP_PLAYERSTATES )
			Com_Error( ERR_DROP, "SNAP_ParseFrame: too many playerinfos" );
		// States are paired by their place in the list, not by player number. If the old frame had
		// one player and this one has two, the second is decoded against a zero state.
		const player_state_t *from = oldframe && oldframe->numplayers > numplayers ?
			&oldframe->playerStates[numplayers] : nullptr;
		SNAP_ParsePlayerstate( msg, from, &newframe->playerStates[numplayers] );
		numplayers++;
	}
	newframe->numplayers = numplayers;
	// With no player states in the message this copies the zeros left by the header.
	newframe->playerState = newframe->playerStates[0];
}

snapshot_t *SNAP_ParseFrame( msg_t *msg, snapshot_t *lastFrame, int *suppressCount, snapshot_t *backup,
	entity_state_t *baselines, int showNet ) {
	// The header parser is given no frame of its own here, so the ring has to supply one.
	assert( backup );
	// The previous frame may share the ring entry that the header is about to clear.
	const bool lastValid = lastFrame && lastFrame->valid;
	const unsigned lastServerFrame = lastFrame ? lastFrame->serverFrame : 0;
	snapshot_t *newframe = SNAP_ParseFrameHeader( msg, nullptr, suppressCount, backup, false );
	if( showNet == 3 )
		Com_Printf( "   frame:%i  old:%i%s\n", (int)newframe->serverFrame, newframe->deltaFrameNum,
			newframe->delta ? "" : " no delta" );

	snapshot_t *oldframe = nullptr;
	// Set even when the header found the reference unfit, because the body must still be decoded
	// to step through the message. Frame 40 coded against frame 8 would get its own entry here,
	// which the next check refuses.
	if( newframe->delta && newframe->deltaFrameNum > 0 )
		oldframe = SNAP_RingEntry( backup, newframe->deltaFrameNum );
	// A frame is never its own reference.
	if( oldframe == newframe )
		Com_Error( ERR_DROP, "SNAP_ParseFrame: frame %i is delta-coded against itself", (int)newframe->serverFrame );

	SNAP_ParseGameCommands( msg, lastValid, lastServerFrame, newframe );
	SNAP_ParseAreabits( msg, newframe );

	int cmd = MSG_ReadByte( msg );
	SNAP_ShowOpcode( msg, cmd, showNet );
	if( cmd != svc_match )
		Com_Error( ERR_DROP, "SNAP_ParseFrame: not match info" );
	SNAP_ParseDeltaGameState( msg, oldframe, newframe );

	SNAP_ParsePlayerStates( msg, oldframe, newframe );

	cmd = MSG_ReadByte( msg );
	SNAP_ShowOpcode( msg, cmd, showNet );
	if( cmd != svc_packetentities )
		Com_Error( ERR_DROP, "SNAP_ParseFrame: not packetentities" );
	SNAP_ParsePacketEntities( msg, oldframe, newframe, baselines, showNet );
	return newframe;
}
