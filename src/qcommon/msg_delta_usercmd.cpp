// Delta coding of user commands: a flag byte, the changed angles, fractions and buttons,
// and always the server time stamp.
#include "qcommon/network.h"
#include "qcommon/msg_local.h"

// Sends a user command as its difference from an earlier one and rebuilds it on the other side.
// MSG_UsercmdBits sets a flag for each field that differs, and the writer sends the flags first,
// then the flagged fields. Reader and writer must test the flags in the same order and start from
// the same base command, since nothing else in the message names a field. With only forwardfrac
// and buttons changed, the flags are 8 + 64 = 72, followed by a char, a byte and the time stamp.
enum : int {
	UC_ANGLE1 = 1 << 0,
	UC_ANGLE2 = 1 << 1,
	UC_ANGLE3 = 1 << 2,
	UC_FORWARD = 1 << 3,
	UC_SIDE = 1 << 4,
	UC_UP = 1 << 5,
	UC_BUTTONS = 1 << 6,
};

static int MSG_UsercmdBits( const usercmd_t *from, const usercmd_t *cmd ) {
	int bits = 0;
	if( cmd->angles[0] != from->angles[0] )
		bits |= UC_ANGLE1;
	if( cmd->angles[1] != from->angles[1] )
		bits |= UC_ANGLE2;
	if( cmd->angles[2] != from->angles[2] )
		bits |= UC_ANGLE3;
	if( cmd->forwardfrac != from->forwardfrac )
		bits |= UC_FORWARD;
	if( cmd->sidefrac != from->sidefrac )
		bits |= UC_SIDE;
	if( cmd->upfrac != from->upfrac )
		bits |= UC_UP;
	if( cmd->buttons != from->buttons )
		bits |= UC_BUTTONS;
	return bits;
}

// The fraction has to lie within -1 to 1 to fit a signed char: 1.0 travels as 127 and
// MSG_ReadFraction gives 127 / 127 = 1.0 again. Values in between come back as multiples of 1/127.
static void MSG_WriteFraction( msg_t *msg, float frac ) {
	MSG_WriteChar( msg, MSG_TruncateToInt( frac * 127.0f ) );
}

void MSG_WriteDeltaUsercmd( msg_t *msg, const usercmd_t *from, const usercmd_t *cmd ) {
	int bits = MSG_UsercmdBits( from, cmd );

	MSG_WriteByte( msg, bits );
	if( bits & UC_ANGLE1 )
		MSG_WriteShort( msg, cmd->angles[0] );
	if( bits & UC_ANGLE2 )
		MSG_WriteShort( msg, cmd->angles[1] );
	if( bits & UC_ANGLE3 )
		MSG_WriteShort( msg, cmd->angles[2] );
	if( bits & UC_FORWARD )
		MSG_WriteFraction( msg, cmd->forwardfrac );
	if( bits & UC_SIDE )
		MSG_WriteFraction( msg, cmd->sidefrac );
	if( bits & UC_UP )
		MSG_WriteFraction( msg, cmd->upfrac );
	if( bits & UC_BUTTONS )
		MSG_WriteByte( msg, cmd->buttons );
	MSG_WriteLong( msg, (int)cmd->serverTimeStamp );
}

static float MSG_ReadFraction( msg_t *msg ) {
	return (float)MSG_ReadChar( msg ) / 127.0f;
}

void MSG_ReadDeltaUsercmd( msg_t *msg, const usercmd_t *from, usercmd_t *cmd ) {
	// The base supplies each field whose flag is clear. A caller may decode in place by passing
	// the same command twice, and then no copy is needed.
	if( cmd != from )
		*cmd = *from;

	int bits = MSG_ReadByte( msg );
	if( bits & UC_ANGLE1 )
		cmd->angles[0] = (int16_t)MSG_ReadShort( msg );
	if( bits & UC_ANGLE2 )
		cmd->angles[1] = (int16_t)MSG_ReadShort( msg );
	if( bits & UC_ANGLE3 )
		cmd->angles[2] = (int16_t)MSG_ReadShort( msg );
	if( bits & UC_FORWARD )
		cmd->forwardfrac = MSG_ReadFraction( msg );
	if( bits & UC_SIDE )
		cmd->sidefrac = MSG_ReadFraction( msg );
	if( bits & UC_UP )
		cmd->upfrac = MSG_ReadFraction( msg );
	if( bits & UC_BUTTONS )
		cmd->buttons = (uint8_t)MSG_ReadByte( msg );
	cmd->serverTimeStamp = (uint32_t)MSG_ReadLong( msg );
}
