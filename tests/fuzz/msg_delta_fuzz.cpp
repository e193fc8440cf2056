// Reads entity and user-command deltas from arbitrary bytes, then checks that every decoded
// state the writer accepts survives its own write and read unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "qcommon/net/network.h"

static uint8_t scratch[MAX_MSGLEN];

static bool ShortWidthAmbiguous( uint32_t value ) {
	return value >= 0x8000 && value <= 0xFFFF;
}

static void CheckEntityRewrite( const entity_state_t *from, const entity_state_t *state ) {
	if( state->number <= 0 || state->number >= MAX_EDICTS )
		return;
	// an event 0 with a parameter cannot be written: the writer sends events only when set
	for( int i = 0; i < MAX_ENTITY_EVENTS; i++ )
		if( !state->events[i] && state->eventParms[i] )
			return;
	// 0x8000..0xFFFF arrive whole only as a long, which the writer does not choose for them
	if( ShortWidthAmbiguous( (uint32_t)state->counterNum ) || ShortWidthAmbiguous( state->effects ) )
		return;

	msg_t msg;
	MSG_Init( &msg, scratch, sizeof( scratch ) );
	MSG_WriteDeltaEntity( from, state, &msg, true, true );
	unsigned bits;
	int number = MSG_ReadEntityBits( &msg, &bits );
	entity_state_t again;
	MSG_ReadDeltaEntity( &msg, from, &again, number, bits );
	if( msg.readcount != msg.cursize || memcmp( &again, state, sizeof( again ) ) )
		abort();
}

static bool SameUsercmd( const usercmd_t *a, const usercmd_t *b ) {
	return a->msec == b->msec && a->buttons == b->buttons && !memcmp( a->angles, b->angles, sizeof( a->angles ) )
		&& a->forwardfrac == b->forwardfrac && a->sidefrac == b->sidefrac && a->upfrac == b->upfrac
		&& a->forwardmove == b->forwardmove && a->sidemove == b->sidemove && a->upmove == b->upmove
		&& a->serverTimeStamp == b->serverTimeStamp;
}

static void CheckUsercmdRewrite( const usercmd_t *from, const usercmd_t *cmd ) {
	msg_t msg;
	MSG_Init( &msg, scratch, sizeof( scratch ) );
	MSG_WriteDeltaUsercmd( &msg, from, cmd );
	usercmd_t again;
	MSG_ReadDeltaUsercmd( &msg, from, &again );
	if( msg.readcount != msg.cursize || !SameUsercmd( &again, cmd ) )
		abort();
}

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size ) {
	static uint8_t buffer[MAX_MSGLEN];
	if( size > sizeof( buffer ) )
		size = sizeof( buffer );
	memcpy( buffer, data, size );
	msg_t msg;
	MSG_Init( &msg, buffer, sizeof( buffer ) );
	msg.cursize = size;

	entity_state_t states[4];
	memset( states, 0, sizeof( states ) );
	usercmd_t cmds[2];
	memset( cmds, 0, sizeof( cmds ) );
	int current = 0;

	// Each record starts with a selector byte: entity delta against one of four references,
	// or a user command against the previous one.
	while( msg.readcount < msg.cursize ) {
		int selector = MSG_ReadByte( &msg );
		if( selector & 0x80 ) {
			usercmd_t cmd;
			MSG_ReadDeltaUsercmd( &msg, &cmds[current], &cmd );
			if( msg.readcount > msg.cursize )
				break;
			CheckUsercmdRewrite( &cmds[current], &cmd );
			current ^= 1;
			cmds[current] = cmd;
			continue;
		}
		const entity_state_t *from = &states[selector & 3];
		unsigned bits;
		int number = MSG_ReadEntityBits( &msg, &bits );
		entity_state_t to;
		MSG_ReadDeltaEntity( &msg, from, &to, number, bits );
		if( msg.readcount > msg.cursize )
			break;
		CheckEntityRewrite( from, &to );
		states[( selector >> 2 ) & 3] = to;
	}
	return 0;
}
