// Delta coding of user commands: a flag byte, the changed angles, fractions and buttons,
// and always the server time stamp.
#include "qcommon/net/network.h"
#include "qcommon/net/msg_local.h"

// These values are the flag byte on the wire and must not be renumbered. A command with a new
// second angle and new buttons, for example, starts with 2 + 64 = 66.
enum : int {
	UC_ANGLE1 = 1 << 0,
	UC_ANGLE2 = 1 << 1,
	UC_ANGLE3 = 1 << 2,
	UC_FORWARD = 1 << 3,
	UC_SIDE = 1 << 4,
	UC_UP = 1 << 5,
	UC_BUTTONS = 1 << 6,
};

// Writer and reader both index these tables, so component i has the same flag on either side.
static const int angleBits[3] = { UC_ANGLE1, UC_ANGLE2, UC_ANGLE3 };
static const int fractionBits[3] = { UC_FORWARD, UC_SIDE, UC_UP };

// The three fractions in wire order, of a command or of a const one.
template <typename Cmd>
static auto MSG_Fraction( Cmd *cmd, int i ) -> decltype( &cmd->forwardfrac ) {
	// Gives a pointer instead of a value so that MSG_ReadDeltaUsercmd can store through it.
	return i == 0 ? &cmd->forwardfrac : i == 1 ? &cmd->sidefrac : &cmd->upfrac;
}

static int MSG_UsercmdBits( const usercmd_t *from, const usercmd_t *cmd ) {
	int bits = 0;
	for( int i = 0; i < 3; i++ ) {
		if( cmd->angles[i] != from->angles[i] )
			bits |= angleBits[i];
		// The full floats are compared, not their wire values, so even a change lost in the
		// conversion to a char sets the flag.
		if( *MSG_Fraction( cmd, i ) != *MSG_Fraction( from, i ) )
			bits |= fractionBits[i];
	}
	if( cmd->buttons != from->buttons )
		bits |= UC_BUTTONS;
	return bits;
}

static void MSG_WriteFraction( msg_t *msg, float frac ) {
	// Fractions from -1 to 1 map to -127 to 127, truncated: 0.5 gives 63.5, is sent as 63 and is
	// read back as about 0.496.
	MSG_WriteChar( msg, MSG_TruncateToInt( frac * 127.0f ) );
}

void MSG_WriteDeltaUsercmd( msg_t *msg, const usercmd_t *from, const usercmd_t *cmd ) {
	int bits = MSG_UsercmdBits( from, cmd );

	// Written even when it is zero, so an unchanged command still takes a flag byte and the time
	// stamp.
	MSG_WriteByte( msg, bits );
	for( int i = 0; i < 3; i++ )
		if( bits & angleBits[i] )
			MSG_WriteShort( msg, cmd->angles[i] );
	for( int i = 0; i < 3; i++ )
		if( bits & fractionBits[i] )
			MSG_WriteFraction( msg, *MSG_Fraction( cmd, i ) );
	if( bits & UC_BUTTONS )
		MSG_WriteByte( msg, cmd->buttons );
	MSG_WriteLong( msg, (int)cmd->serverTimeStamp );
}

static float MSG_ReadFraction( msg_t *msg ) {
	return (float)MSG_ReadChar( msg ) / 127.0f;
}

// from must match the reference used by the writer; it may be the same object as cmd, which is
// then updated in place.
void MSG_ReadDeltaUsercmd( msg_t *msg, const usercmd_t *from, usercmd_t *cmd ) {
	if( cmd != from )
		*cmd = *from;

	int bits = MSG_ReadByte( msg );
	// The cast to 16 bits restores the sign: 0xFFFF becomes -1.
	for( int i = 0; i < 3; i++ )
		if( bits & angleBits[i] )
			cmd->angles[i] = (int16_t)MSG_ReadShort( msg );
	for( int i = 0; i < 3; i++ )
		if( bits & fractionBits[i] )
			*MSG_Fraction( cmd, i ) = MSG_ReadFraction( msg );
	if( bits & UC_BUTTONS )
		cmd->buttons = (uint8_t)MSG_ReadByte( msg );
	cmd->serverTimeStamp = (uint32_t)MSG_ReadLong( msg );
}
