// Delta coding of the player state and the game state that every snapshot frame carries;
// writer and reader sit together so that each field's wire form is stated once.
#include "qcommon/net/snap.h"
#include "qcommon/net/msg_local.h"

// Turns the difference between an old and a new state into message bytes, and rebuilds the new
// state from the matching old one. The writer sends bits that name the changed fields, then those
// fields in a fixed order. The reader copies the old state and overwrites what the bits name, so
// both sides must start from matching old states. Without an old state, both start from the
// all-zero ones here. Each writer puts a command byte in front that the matching reader does not
// take, so it must be consumed before the reader is called.
static const player_state_t nullPlayerState = {};
static const game_state_t nullGameState = {};

static const uint32_t originBits[3] = { PS_M_ORIGIN0, PS_M_ORIGIN1, PS_M_ORIGIN2 };
static const uint32_t velocityBits[3] = { PS_M_VELOCITY0, PS_M_VELOCITY1, PS_M_VELOCITY2 };
static const uint32_t deltaAngleBits[3] = { PS_M_DELTA_ANGLES0, PS_M_DELTA_ANGLES1, PS_M_DELTA_ANGLES2 };

// Player positions truncate toward zero at 1/16 unit (entity positions round).
static int SNAP_PositionToInt3( float v ) {
	return MSG_TruncateToInt( (double)v * 16.0 );
}

// A full turn becomes 65536 steps, and the mask wraps negative or larger angles into 0-65535. 90
// degrees gives 16384; -90 gives -16384, which the mask turns into 49152.
static int SNAP_AngleToShort( float angle ) {
	return MSG_TruncateToInt( angle * 65536.0f / 360.0f ) & 0xFFFF;
}

// A 64-entry change mask as two longs, entries 0-31 in the first.
static void SNAP_WriteMask64( msg_t *msg, uint64_t mask ) {
	MSG_WriteLong( msg, (int)(uint32_t)( mask & 0xFFFFFFFFu ) );
	MSG_WriteLong( msg, (int)(uint32_t)( mask >> 32 ) );
}

// Bit i set where entry i changed (at most 64 entries).
template<typename T>
static uint64_t SNAP_ChangeMask( const T *now, const T *old, int count ) {
	// The 1 below is widened to 64 bits before the shift, because shifting a plain int by 32 or
	// more is undefined.
	uint64_t mask = 0;
	for( int i = 0; i < count; i++ )
		if( now[i] != old[i] )
			mask |= (uint64_t)1 << i;
	return mask;
}

// Each long passes through uint32_t before it is widened. Otherwise a low long with bit 31 set
// would be negative, and its sign extension would mark entries 32-63 as changed too.
static uint64_t SNAP_ReadMask64( msg_t *msg ) {
	const uint64_t low = (uint32_t)MSG_ReadLong( msg );
	const uint64_t high = (uint32_t)MSG_ReadLong( msg );
	return low | ( high << 32 );
}

// Compares the states field by field and returns one bit for each value or group to send. Floats
// are compared exactly, before they are cut to wire precision, so an origin going from 10.00 to
// 10.03 sets its bit although both are sent as 160.
static uint32_t SNAP_PlayerstateBits( const player_state_t *ops, const player_state_t *ps ) {
	const pmove_state_t *opm = &ops->pmove, *pm = &ps->pmove;
	uint32_t bits = 0;
	if( pm->pm_type != opm->pm_type )
		bits |= PS_M_TYPE;
	for( int i = 0; i < 3; i++ ) {
		if( pm->origin[i] != opm->origin[i] )
			bits |= originBits[i];
		if( pm->velocity[i] != opm->velocity[i] )
			bits |= velocityBits[i];
		if( pm->delta_angles[i] != opm->delta_angles[i] )
			bits |= deltaAngleBits[i];
	}
	if( pm->pm_time != opm->pm_time )
		bits |= PS_M_TIME;
	if( pm->pm_flags != opm->pm_flags )
		bits |= PS_M_FLAGS;
	// Events are not compared with the old state: a non-zero event is sent each time, so the same
	// event in two successive frames arrives twice.
	if( ps->event[0] )
		bits |= PS_EVENT;
	if( ps->event[1] )
		bits |= PS_EVENT2;
	// The three view angles share one bit, so a change in one sends them all.
	if( ps->viewangles[0] != ops->viewangles[0] || ps->viewangles[1] != ops->viewangles[1] ||
		ps->viewangles[2] != ops->viewangles[2] )
		bits |= PS_VIEWANGLES;
	if( pm->gravity != opm->gravity )
		bits |= PS_M_GRAVITY;
	if( ps->weaponState != ops->weaponState )
		bits |= PS_WEAPONSTATE;
	if( ps->fov != ops->fov )
		bits |= PS_FOV;
	if( ps->POVnum != ops->POVnum )
		bits |= PS_POVNUM;
	if( ps->playerNum != ops->playerNum )
		bits |= PS_PLAYERNUM;
	if( ps->viewheight != ops->viewheight )
		bits |= PS_VIEWHEIGHT;
	// This bit only says that some entry differs; which ones is worked out again as a mask when
	// the block is written.
	if( memcmp( pm->stats, opm->stats, sizeof( pm->stats ) ) )
		bits |= PS_PMOVESTATS;
	if( memcmp( ps->inventory, ops->inventory, sizeof( ps->inventory ) ) )
		bits |= PS_INVENTORY;
	if( ps->plrkeys != ops->plrkeys )
		bits |= PS_PLRKEYS;
	return bits;
}

// The order of the blocks is the wire format. Nothing in the message tags a field or gives its
// length, so a field added, moved or resized here needs the same change in SNAP_ParsePlayerstate.
void SNAP_WritePlayerstate( msg_t *msg, const player_state_t *ops, const player_state_t *ps ) {
	if( !ops )
		ops = &nullPlayerState;
	const pmove_state_t *pm = &ps->pmove;
	const uint32_t bits = SNAP_PlayerstateBits( ops, ps );

	MSG_WriteByte( msg, svc_playerinfo );
	MSG_WriteContinuedBits( msg, bits );

	if( bits & PS_M_TYPE )
		MSG_WriteByte( msg, pm->pm_type );
	// All origin parts go before the first velocity part, although their bits were gathered in one
	// loop; the reader has the same separate loops.
	for( int i = 0; i < 3; i++ )
		if( bits & originBits[i] )
			MSG_WriteInt3( msg, SNAP_PositionToInt3( pm->origin[i] ) );
	for( int i = 0; i < 3; i++ )
		if( bits & velocityBits[i] )
			MSG_WriteInt3( msg, SNAP_PositionToInt3( pm->velocity[i] ) );
	if( bits & PS_M_TIME )
		MSG_WriteByte( msg, pm->pm_time );
	if( bits & PS_M_FLAGS )
		MSG_WriteShort( msg, pm->pm_flags );
	for( int i = 0; i < 3; i++ )
		if( bits & deltaAngleBits[i] )
			MSG_WriteShort( msg, pm->delta_angles[i] );
	if( bits & PS_EVENT )
		MSG_WriteEvent( msg, ps->event[0], ps->eventparm[0] );
	if( bits & PS_EVENT2 )
		MSG_WriteEvent( msg, ps->event[1], ps->eventparm[1] );
	if( bits & PS_VIEWANGLES )
		for( int i = 0; i < 3; i++ )
			MSG_WriteShort( msg, SNAP_AngleToShort( ps->viewangles[i] ) );
	if( bits & PS_M_GRAVITY )
		MSG_WriteShort( msg, pm->gravity );
	if( bits & PS_WEAPONSTATE )
		MSG_WriteByte( msg, ps->weaponState );
	// Only whole degrees travel: 90.7 is sent as 90, and the reader keeps values from 0 to 255.
	if( bits & PS_FOV )
		MSG_WriteByte( msg, MSG_TruncateToInt( ps->fov ) );
	if( bits & PS_POVNUM )
		MSG_WriteByte( msg, (int)ps->POVnum );
	if( bits & PS_PLAYERNUM )
		MSG_WriteByte( msg, (int)ps->playerNum );
	if( bits & PS_VIEWHEIGHT )
		MSG_WriteChar( msg, MSG_TruncateToInt( ps->viewheight ) );

	// The entry mask is sent as a short, so PM_STAT_SIZE must not exceed 16.
	if( bits & PS_PMOVESTATS ) {
		const int mask = (int)SNAP_ChangeMask( pm->stats, ops->pmove.stats, PM_STAT_SIZE );
		MSG_WriteShort( msg, mask );
		for( int i = 0; i < PM_STAT_SIZE; i++ )
			if( mask & ( 1 << i ) )
				MSG_WriteShort( msg, pm->stats[i] );
	}

	if( bits & PS_INVENTORY ) {
		const uint64_t mask = SNAP_ChangeMask( ps->inventory, ops->inventory, MAX_ITEMS );
		SNAP_WriteMask64( msg, mask );
		for( int i = 0; i < MAX_ITEMS; i++ )
			if( mask & ( (uint64_t)1 << i ) )
				MSG_WriteByte( msg, ps->inventory[i] );
	}

	if( bits & PS_PLRKEYS )
		MSG_WriteByte( msg, ps->plrkeys );

	// The display values have no change bit: their mask always travels.
	const uint64_t statsMask = SNAP_ChangeMask( ps->stats, ops->stats, PS_MAX_STATS );
	// These eight bytes go out even when nothing changed. The reader takes them unconditionally,
	// so skipping an empty mask would shift everything that follows in the message.
	SNAP_WriteMask64( msg, statsMask );
	for( int i = 0; i < PS_MAX_STATS; i++ )
		if( statsMask & ( (uint64_t)1 << i ) )
			MSG_WriteShort( msg, ps->stats[i] );
}

// Fields without a bit keep the value copied from ops, except the events. Passing another old
// state than the writer compared with leaves stale values without any error here.
void SNAP_ParsePlayerstate( msg_t *msg, const player_state_t *ops, player_state_t *state ) {
	*state = ops ? *ops : nullPlayerState;
	pmove_state_t *pm = &state->pmove;
	const uint32_t bits = MSG_ReadContinuedBits( msg );

	if( bits & PS_M_TYPE )
		pm->pm_type = MSG_ReadByte( msg );
	// 0.0625 undoes the writer's scale of 16, so 160 comes back as 10.0.
	for( int i = 0; i < 3; i++ )
		if( bits & originBits[i] )
			pm->origin[i] = (float)MSG_ReadInt3( msg ) * 0.0625f;
	for( int i = 0; i < 3; i++ )
		if( bits & velocityBits[i] )
			pm->velocity[i] = (float)MSG_ReadInt3( msg ) * 0.0625f;
	if( bits & PS_M_TIME )
		pm->pm_time = MSG_ReadByte( msg );
	if( bits & PS_M_FLAGS )
		pm->pm_flags = (int16_t)MSG_ReadShort( msg );
	for( int i = 0; i < 3; i++ )
		if( bits & deltaAngleBits[i] )
			pm->delta_angles[i] = (int16_t)MSG_ReadShort( msg );

	// Events last one frame: an absent bit means none.
	state->event[0] = state->eventparm[0] = 0;
	state->event[1] = state->eventparm[1] = 0;
	if( bits & PS_EVENT )
		MSG_ReadEvent( msg, &state->event[0], &state->eventparm[0] );
	if( bits & PS_EVENT2 )
		MSG_ReadEvent( msg, &state->event[1], &state->eventparm[1] );

	// The int16_t cast makes the upper half of the range negative, and the factor is 360 / 65536.
	// The 49152 sent for -90 degrees, and equally for 270, becomes -16384 and then -90.
	if( bits & PS_VIEWANGLES )
		for( int i = 0; i < 3; i++ )
			state->viewangles[i] = (float)(int16_t)MSG_ReadShort( msg ) * 0.0054931640625f;
	if( bits & PS_M_GRAVITY )
		pm->gravity = (int16_t)MSG_ReadShort( msg );
	if( bits & PS_WEAPONSTATE )
		state->weaponState = (uint8_t)MSG_ReadByte( msg );
	if( bits & PS_FOV )
		state->fov = (float)( MSG_ReadByte( msg ) & 0xFF );
	if( bits & PS_POVNUM )
		state->POVnum = (uint32_t)( MSG_ReadByte( msg ) & 0xFF );
	// Tests the resulting value whether or not it was sent, so a zero inherited from the old state
	// is refused as well. A first state without an old one must therefore carry a POVnum.
	if( !state->POVnum )
		Com_Error( ERR_DROP, "SNAP_ParsePlayerstate: Invalid POVnum %i", (int)state->POVnum );
	if( bits & PS_PLAYERNUM )
		state->playerNum = (uint32_t)( MSG_ReadByte( msg ) & 0xFF );
	// Like POVnum, this is checked after the merge with the old state, so an inherited number has
	// to be in range too.
	if( state->playerNum >= (uint32_t)MAX_SNAP_PLAYERSTATES )
		Com_Error( ERR_DROP, "SNAP_ParsePlayerstate: Invalid playerNum %i", (int)state->playerNum );
	if( bits & PS_VIEWHEIGHT )
		state->viewheight = (float)(int8_t)MSG_ReadChar( msg );

	if( bits & PS_PMOVESTATS ) {
		// The short may come back negative when bit 15 is set; testing single bits from 0 to 15 is
		// not affected by that.
		const int mask = MSG_ReadShort( msg );
		for( int i = 0; i < PM_STAT_SIZE; i++ )
			if( mask & ( 1 << i ) )
				pm->stats[i] = (int16_t)MSG_ReadShort( msg );
	}

	if( bits & PS_INVENTORY ) {
		const uint64_t mask = SNAP_ReadMask64( msg );
		for( int i = 0; i < MAX_ITEMS; i++ )
			if( mask & ( (uint64_t)1 << i ) )
				state->inventory[i] = MSG_ReadByte( msg ) & 0xFF;
	}

	if( bits & PS_PLRKEYS )
		state->plrkeys = (uint8_t)MSG_ReadByte( msg );

	const uint64_t statsMask = SNAP_ReadMask64( msg );
	for( int i = 0; i < PS_MAX_STATS; i++ )
		if( statsMask & ( (uint64_t)1 << i ) )
			state->stats[i] = (int16_t)MSG_ReadShort( msg );
}

// Sends both masks before any value, so the reader knows from the start which entries follow. An
// unchanged state still costs the command byte and the two masks.
void SNAP_WriteDeltaGameState( msg_t *msg, const game_state_t *from, const game_state_t *state ) {
	if( !from )
		from = &nullGameState;
	const int longMask = (int)SNAP_ChangeMask( state->longstats, from->longstats, MAX_GAME_LONGSTATS );
	const int shortMask = (int)SNAP_ChangeMask( state->stats, from->stats, MAX_GAME_STATS );

	MSG_WriteByte( msg, svc_match );
	// The masks travel as a byte and a short, which limits MAX_GAME_LONGSTATS to 8 and
	// MAX_GAME_STATS to 16.
	MSG_WriteByte( msg, longMask );
	MSG_WriteShort( msg, shortMask );
	for( int i = 0; i < MAX_GAME_LONGSTATS; i++ )
		if( longMask & ( 1 << i ) )
			MSG_WriteLong( msg, state->longstats[i] );
	for( int i = 0; i < MAX_GAME_STATS; i++ )
		if( shortMask & ( 1 << i ) )
			MSG_WriteShort( msg, state->stats[i] );
}

// Entries whose mask bit is clear keep the value copied from the old state. The long values come
// before the short ones, as they were written.
void SNAP_ReadDeltaGameState( msg_t *msg, const game_state_t *from, game_state_t *state ) {
	*state = from ? *from : nullGameState;
	const int longMask = MSG_ReadByte( msg );
	const int shortMask = MSG_ReadShort( msg );
	for( int i = 0; i < MAX_GAME_LONGSTATS; i++ )
		if( longMask & ( 1 << i ) )
			state->longstats[i] = MSG_ReadLong( msg );
	for( int i = 0; i < MAX_GAME_STATS; i++ )
		if( shortMask & ( 1 << i ) )
			state->stats[i] = (int16_t)MSG_ReadShort( msg );
}
