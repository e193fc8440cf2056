// Delta coding of entity states: change bits, then only the fields that differ from the
// reference state. Part of protocol 15 and of demo files, so every bit is fixed.
#include "qcommon/net/network.h"
#include "qcommon/net/msg_local.h"

// 1/16 unit resolution, rounded half away from zero.
static int MSG_PositionToInt3( float v ) {
	// Multiplying a float by 16 is exact in double, so the only rounding is the half added before
	// truncation: 10.04 gives 160.64, then 161.14, and 161 is sent. Negative values subtract the
	// half because truncation goes towards zero.
	double scaled = (double)v * 16.0;
	return MSG_TruncateToInt( scaled < 0 ? scaled - 0.5 : scaled + 0.5 );
}

// Inverse of MSG_PositionToInt3 up to the rounding: the 161 sent for 10.04 comes back as 10.0625,
// at most 1/32 unit away from the original.
static float MSG_Int3ToPosition( int v ) {
	return (float)v * 0.0625f;
}

// The change bit of each component of a position and of the angles.
static const uint32_t originBits[3] = { U_ORIGIN1, U_ORIGIN2, U_ORIGIN3 };
static const uint32_t angleBits[3] = { U_ANGLE1, U_ANGLE2, U_ANGLE3 };

// Compares the unrounded floats, so a change too small to alter the rounded wire value still
// counts as a difference.
static bool MSG_VectorDiffers( const vec3_t a, const vec3_t b ) {
	return a[0] != b[0] || a[1] != b[1] || a[2] != b[2];
}

// The three widths of a counter or effect word: byte, short, or both bits for a long.
static uint32_t MSG_WidthBits( uint32_t value, uint32_t bit8, uint32_t bit16 ) {
	// The widest case has to be tested first: 0x12345 takes both bits, 0x1234 the short bit and
	// 200 the byte bit. Zero also yields bit8, so a change back to zero is still sent. A negative
	// counter arrives here as a large unsigned value and goes out as a long, which keeps its sign.
	if( value & 0xFFFF0000u )
		return bit8 | bit16;
	if( value & 0xFF00u )
		return bit16;
	return bit8;
}

// Builds the mask that drives both the writer and the reader. Fields are compared with the
// reference state, except for the number and the events, which depend on the new state alone.
static uint32_t MSG_EntityBits( const entity_state_t *from, const entity_state_t *to, bool transmitOrigin2 ) {
	uint32_t bits = 0;

	if( to->number >= 256 )
		bits |= U_NUMBER16;

	// A linearly moving entity sends its velocity through the origin bits, and its origin is then
	// not sent at all. The comparison therefore has to use the velocity of the reference too,
	// never its origin.
	const float *newPos = to->linearMove ? to->linearMoveVelocity : to->origin;
	const float *oldPos = to->linearMove ? from->linearMoveVelocity : from->origin;
	for( int i = 0; i < 3; i++ ) {
		if( newPos[i] != oldPos[i] )
			bits |= originBits[i];
		if( to->angles[i] != from->angles[i] )
			bits |= angleBits[i];
	}

	// Events are sent whenever they are set, even if the reference holds the same one, because the
	// reader clears both slots before it looks at these bits.
	if( to->events[0] )
		bits |= U_EVENT;
	if( to->events[1] )
		bits |= U_EVENT2;

	// The width follows the new frame, not the size of the change: 255 fits U_FRAME8, 300 (0x12C)
	// needs U_FRAME16. The two bits are never set together.
	if( to->frame != from->frame )
		bits |= ( to->frame & 0xFF00 ) ? U_FRAME16 : U_FRAME8;
	if( to->svflags != from->svflags )
		bits |= U_SVFLAGS;
	if( to->modelindex != from->modelindex )
		bits |= U_MODEL;
	// Type and linearMove share one byte on the wire, so a change in either sends both. The reader
	// thus knows the new linearMove before it decides where the position goes.
	if( to->type != from->type || to->linearMove != from->linearMove )
		bits |= U_TYPE;
	// With transmitOrigin2 false a changed origin2 is left out silently, and the reader keeps the
	// value of its reference.
	if( transmitOrigin2 && MSG_VectorDiffers( to->origin2, from->origin2 ) )
		bits |= U_OTHERORIGIN;
	if( to->counterNum != from->counterNum )
		bits |= MSG_WidthBits( (uint32_t)to->counterNum, U_SKIN8, U_SKIN16 );
	if( to->effects != from->effects )
		bits |= MSG_WidthBits( to->effects, U_EFFECTS8, U_EFFECTS16 );
	if( to->weapon != from->weapon || to->teleported != from->teleported )
		bits |= U_WEAPON;
	if( to->sound != from->sound )
		bits |= U_SOUND;
	if( to->modelindex2 != from->modelindex2 )
		bits |= U_MODEL2;
	if( to->light != from->light )
		bits |= U_LIGHT;
	if( to->solid != from->solid )
		bits |= U_SOLID;
	if( to->team != from->team )
		bits |= U_TEAM;

	return bits;
}

// Both bits together mean a long, so that test comes before the single ones; otherwise a long
// would go out as a byte. With neither bit nothing is written.
static void MSG_WriteWidthValue( msg_t *msg, uint32_t bits, uint32_t bit8, uint32_t bit16, int value ) {
	if( ( bits & bit8 ) && ( bits & bit16 ) )
		MSG_WriteLong( msg, value );
	else if( bits & bit8 )
		MSG_WriteByte( msg, value );
	else if( bits & bit16 )
		MSG_WriteShort( msg, value );
}

// Brush models turn precisely: their angles travel as shorts, everything else as bytes.
// The products are taken in single precision, as the format was made.
static void MSG_WriteEntityAngle( msg_t *msg, float angle, bool brushModel ) {
	// A quarter turn shows the two scales: 90 degrees becomes 16384 as a short and 64 as a byte.
	// The fraction is cut off, not rounded, so 100 degrees as a byte is 71.11 and is sent as 71.
	if( brushModel )
		MSG_WriteShort( msg, MSG_TruncateToInt( angle * 65536.0f / 360.0f ) );
	else
		MSG_WriteByte( msg, MSG_TruncateToInt( angle * 256.0f / 360.0f ) );
}

// The factors are 360/65536 and 360/256. A byte of 71 gives 99.84375 degrees, so an angle sent as
// 100 comes back slightly smaller.
static float MSG_ReadEntityAngle( msg_t *msg, bool brushModel ) {
	if( brushModel )
		return (float)MSG_ReadShort( msg ) * 0.0054931640625f;
	return (float)MSG_ReadByte( msg ) * 1.40625f;
}

// The order of the fields is the wire format and must stay in step with MSG_ReadDeltaEntity, as
// nothing in the stream names a field. Type has to precede the position and solid the angles,
// because the reader needs them to interpret what follows.
static void MSG_WriteEntityFields( msg_t *msg, const entity_state_t *to, uint32_t bits ) {
	// The low seven bits hold the type and the top bit linearMove: type 5 on a linear mover is
	// sent as 0x85. A type therefore has to stay below 128 to survive.
	if( bits & U_TYPE )
		MSG_WriteByte( msg, ( to->type & 0x7F ) | ( to->linearMove ? 0x80 : 0 ) );
	if( bits & U_SOLID )
		MSG_WriteShort( msg, to->solid );
	if( bits & U_MODEL )
		MSG_WriteByte( msg, to->modelindex );
	if( bits & U_MODEL2 )
		MSG_WriteByte( msg, to->modelindex2 );
	if( bits & U_FRAME8 )
		MSG_WriteByte( msg, to->frame );
	if( bits & U_FRAME16 )
		MSG_WriteShort( msg, to->frame );
	MSG_WriteWidthValue( msg, bits, U_SKIN8, U_SKIN16, to->counterNum );
	MSG_WriteWidthValue( msg, bits, U_EFFECTS8, U_EFFECTS16, (int)to->effects );

	const float *pos = to->linearMove ? to->linearMoveVelocity : to->origin;
	for( int i = 0; i < 3; i++ )
		if( bits & originBits[i] )
			MSG_WriteInt3( msg, MSG_PositionToInt3( pos[i] ) );

	// Taken from the new state whether or not U_SOLID is set: if solid did not change, the reader
	// has the same value from its reference.
	bool brushModel = to->solid == SOLID_BMODEL;
	for( int i = 0; i < 3; i++ )
		if( bits & angleBits[i] )
			MSG_WriteEntityAngle( msg, to->angles[i], brushModel );

	if( bits & U_OTHERORIGIN )
		for( int i = 0; i < 3; i++ )
			MSG_WriteInt3( msg, MSG_PositionToInt3( to->origin2[i] ) );
	if( bits & U_SOUND )
		MSG_WriteByte( msg, to->sound );
	if( bits & U_EVENT )
		MSG_WriteEvent( msg, to->events[0], to->eventParms[0] );
	if( bits & U_EVENT2 )
		MSG_WriteEvent( msg, to->events[1], to->eventParms[1] );
	if( bits & U_WEAPON )
		MSG_WriteByte( msg, ( to->weapon & 0x7F ) | ( to->teleported ? 0x80 : 0 ) );
	if( bits & U_SVFLAGS )
		MSG_WriteShort( msg, to->svflags );
	if( bits & U_LIGHT )
		MSG_WriteLong( msg, to->light );
	if( bits & U_TEAM )
		MSG_WriteByte( msg, to->team );
}

// The reader must later be given the same reference state as from, since unchanged fields are not
// in the message. Entity numbers run from 1 to MAX_EDICTS - 1; zero, negative and larger ones are
// fatal errors.
void MSG_WriteDeltaEntity( const entity_state_t *from, const entity_state_t *to, msg_t *msg,
	bool force, bool transmitOrigin2 ) {
	if( !to->number )
		Com_Error( ERR_FATAL, "MSG_WriteDeltaEntity: Unset entity number" );
	if( to->number >= MAX_EDICTS )
		Com_Error( ERR_FATAL, "MSG_WriteDeltaEntity: Entity number >= MAX_EDICTS" );
	if( to->number < 0 )
		Com_Error( ERR_FATAL, "MSG_WriteDeltaEntity: Invalid Entity number" );

	uint32_t bits = MSG_EntityBits( from, to, transmitOrigin2 );
	// The mask also carries U_NUMBER16, so it can be empty only for numbers below 256. With force
	// an empty mask is still written, followed by the number and no fields.
	if( !bits && !force )
		return;

	// The mask goes before the number because its U_NUMBER16 bit tells the reader how wide the
	// number is.
	MSG_WriteContinuedBits( msg, bits );

	if( bits & U_NUMBER16 )
		MSG_WriteShort( msg, to->number );
	else
		MSG_WriteByte( msg, to->number );

	MSG_WriteEntityFields( msg, to, bits );
}

// Reads only the mask and the number, so the caller can pick the reference state for that number
// before passing both on to MSG_ReadDeltaEntity.
int MSG_ReadEntityBits( msg_t *msg, unsigned *bits ) {
	const unsigned total = MSG_ReadContinuedBits( msg );
	*bits = total;
	return ( total & U_NUMBER16 ) ? MSG_ReadShort( msg ) : MSG_ReadByte( msg );
}

// Counterpart of MSG_WriteWidthValue. When neither bit is set it consumes nothing and hands back
// the value passed in, so the caller can assign the result unconditionally.
static int MSG_ReadWidthValue( msg_t *msg, unsigned bits, unsigned bit8, unsigned bit16, int value ) {
	if( ( bits & bit8 ) && ( bits & bit16 ) )
		return MSG_ReadLong( msg );
	if( bits & bit8 )
		return MSG_ReadByte( msg );
	if( bits & bit16 )
		return MSG_ReadShort( msg );
	return value;
}

void MSG_ReadDeltaEntity( msg_t *msg, const entity_state_t *from, entity_state_t *to, int number,
	unsigned bits ) {
	// Start from the whole reference and overwrite only what the mask names. from and to may be
	// the same state, which is then updated in place.
	if( to != from )
		*to = *from;
	// Has to follow the copy, which would otherwise put the number of the reference back.
	to->number = number;

	if( bits & U_TYPE ) {
		int b = MSG_ReadByte( msg );
		to->type = b & 0x7F;
		to->linearMove = ( b & 0x80 ) ? 1 : 0;
	}
	if( bits & U_SOLID )
		to->solid = MSG_ReadShort( msg );
	if( bits & U_MODEL )
		to->modelindex = MSG_ReadByte( msg );
	if( bits & U_MODEL2 )
		to->modelindex2 = MSG_ReadByte( msg );
	if( bits & U_FRAME8 )
		to->frame = MSG_ReadByte( msg );
	if( bits & U_FRAME16 )
		to->frame = MSG_ReadShort( msg );
	to->counterNum = MSG_ReadWidthValue( msg, bits, U_SKIN8, U_SKIN16, to->counterNum );
	to->effects = (uint32_t)MSG_ReadWidthValue( msg, bits, U_EFFECTS8, U_EFFECTS16, (int)to->effects );

	// linearMove is final by now, either just read or inherited, so this picks the same vector as
	// the writer did. For a linear mover the origin keeps its reference value.
	float *pos = to->linearMove ? to->linearMoveVelocity : to->origin;
	for( int i = 0; i < 3; i++ )
		if( bits & originBits[i] )
			pos[i] = MSG_Int3ToPosition( MSG_ReadInt3( msg ) );

	// the angles' width follows the solid just read
	bool brushModel = to->solid == SOLID_BMODEL;
	for( int i = 0; i < 3; i++ )
		if( bits & angleBits[i] )
			to->angles[i] = MSG_ReadEntityAngle( msg, brushModel );

	if( bits & U_OTHERORIGIN )
		for( int i = 0; i < 3; i++ )
			to->origin2[i] = MSG_Int3ToPosition( MSG_ReadInt3( msg ) );
	if( bits & U_SOUND )
		to->sound = MSG_ReadByte( msg );
	// Events last one frame: an absent bit means none.
	to->events[0] = to->eventParms[0] = 0;
	to->events[1] = to->eventParms[1] = 0;
	if( bits & U_EVENT )
		MSG_ReadEvent( msg, &to->events[0], &to->eventParms[0] );
	if( bits & U_EVENT2 )
		MSG_ReadEvent( msg, &to->events[1], &to->eventParms[1] );
	// Same packing as the type byte: seven bits of weapon with teleported on top, so 0x83 means
	// weapon 3, teleported.
	if( bits & U_WEAPON ) {
		int b = MSG_ReadByte( msg );
		to->weapon = b & 0x7F;
		to->teleported = ( b & 0x80 ) ? 1 : 0;
	}
	if( bits & U_SVFLAGS )
		to->svflags = MSG_ReadShort( msg );
	if( bits & U_LIGHT )
		to->light = MSG_ReadLong( msg );
	if( bits & U_TEAM )
		to->team = MSG_ReadByte( msg );
}
