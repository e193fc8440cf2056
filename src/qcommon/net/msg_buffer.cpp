// Message buffers: the little-endian primitives every packet, frame and demo record is made of.
// Readers never touch bytes past cursize; a short read returns -1 and still advances readcount.
#include "qcommon/net/network.h"

// Packs numbers, strings and raw bytes into memory the caller supplies and unpacks them again.
// MSG_Init comes first, as it sets the memory and its size; the msg_t only points at that memory.
// Writers append at cursize through MSG_GetSpace, which raises a fatal error when the space runs
// out, while readers move readcount separately. No types or field lengths are stored, so reads
// must follow the order and widths of the writes.
void MSG_Init( msg_t *msg, uint8_t *data, size_t length ) {
	memset( msg, 0, sizeof( *msg ) );
	msg->data = data;
	msg->maxsize = length;
}

// Leaves readcount alone: a buffer that is refilled and read again also needs MSG_BeginReading.
void MSG_Clear( msg_t *msg ) {
	msg->cursize = 0;
	msg->compressed = false;
}

void MSG_BeginReading( msg_t *msg ) {
	msg->readcount = 0;
}

//
// Writing
//

void *MSG_GetSpace( msg_t *msg, size_t length ) {
	// The first test keeps maxsize - length from wrapping below zero; comparing against that
	// difference avoids a sum cursize + length that could overflow.
	if( length > msg->maxsize || msg->cursize > msg->maxsize - length )
		Com_Error( ERR_FATAL, "MSG_GetSpace: overflowed" );
	void *space = msg->data + msg->cursize;
	msg->cursize += length;
	return space;
}

void MSG_WriteData( msg_t *msg, const void *data, size_t length ) {
	if( !length )
		return;
	memcpy( MSG_GetSpace( msg, length ), data, length );
}

void MSG_CopyData( msg_t *msg, const void *data, size_t length ) {
	MSG_WriteData( msg, data, length );
}

// Appends the low `width` bytes of value, least significant first.
static void MSG_WriteLittle( msg_t *msg, uint32_t value, size_t width ) {
	uint8_t *out = (uint8_t *)MSG_GetSpace( msg, width );
	for( size_t i = 0; i < width; i++ )
		out[i] = (uint8_t)( value >> ( 8 * i ) );
}

// Sends the same byte as MSG_WriteByte: -1 and 255 both become 0xFF, and the reader chosen decides
// the sign.
void MSG_WriteChar( msg_t *msg, int c ) {
	MSG_WriteLittle( msg, (uint32_t)c, 1 );
}

void MSG_WriteByte( msg_t *msg, int c ) {
	MSG_WriteLittle( msg, (uint32_t)c, 1 );
}

void MSG_WriteShort( msg_t *msg, int c ) {
	MSG_WriteLittle( msg, (uint32_t)c, 2 );
}

// Keeps the low 24 bits, so values from -8388608 to 8388607 survive the trip through MSG_ReadInt3.
void MSG_WriteInt3( msg_t *msg, int c ) {
	MSG_WriteLittle( msg, (uint32_t)c, 3 );
}

void MSG_WriteLong( msg_t *msg, int c ) {
	MSG_WriteLittle( msg, (uint32_t)c, 4 );
}

void MSG_WriteFloat( msg_t *msg, float f ) {
	uint32_t bits;
	memcpy( &bits, &f, sizeof( bits ) );
	MSG_WriteLittle( msg, bits, 4 );
}

// Null and strings too long for the buffer of MSG_ReadString2 are sent as an empty string, so the
// reader still finds a terminator and the fields after it stay aligned.
void MSG_WriteString( msg_t *msg, const char *s ) {
	if( !s ) {
		MSG_WriteByte( msg, 0 );
		return;
	}
	size_t length = strlen( s );
	if( length >= MAX_MSG_STRING_CHARS ) {
		Com_Printf( "MSG_WriteString: MAX_MSG_STRING_CHARS overflow" );
		MSG_WriteByte( msg, 0 );
		return;
	}
	MSG_WriteData( msg, s, length + 1 );
}

void MSG_WriteDir( msg_t *msg, const vec3_t dir ) {
	MSG_WriteByte( msg, dir ? DirToByte( dir ) : 0 );
}

//
// Reading
//

// Whether `width` bytes remain at the read position; advances the position either way.
void MSG_WriteContinuedBits( msg_t *msg, uint32_t bits ) {
	// Bits 7, 15 and 23 say that another byte follows, so they cannot carry data of their own. A
	// higher byte in use sets the flags of all bytes below it: 0x00010001 becomes 0x00018081 and
	// is sent as 81 80 01.
	constexpr uint32_t more1 = 1u << 7, more2 = 1u << 15, more3 = 1u << 23;
	if( bits & 0xFF000000u )
		bits |= more3 | more2 | more1;
	else if( bits & 0x00FF0000u )
		bits |= more2 | more1;
	else if( bits & 0x0000FF00u )
		bits |= more1;
	MSG_WriteByte( msg, (int)( bits & 0xFF ) );
	if( bits & more1 )
		MSG_WriteByte( msg, (int)( ( bits >> 8 ) & 0xFF ) );
	if( bits & more2 )
		MSG_WriteByte( msg, (int)( ( bits >> 16 ) & 0xFF ) );
	if( bits & more3 )
		MSG_WriteByte( msg, (int)( ( bits >> 24 ) & 0xFF ) );
}

// The top bit of the event byte says that a parm byte follows, which leaves seven bits for the
// event. A parm of 0 costs no byte.
void MSG_WriteEvent( msg_t *msg, int event, int parm ) {
	if( parm ) {
		MSG_WriteByte( msg, event | 0x80 );
		MSG_WriteByte( msg, parm );
	} else {
		MSG_WriteByte( msg, event & 0x7F );
	}
}

static bool MSG_TakeBytes( msg_t *msg, size_t width, const uint8_t **bytes ) {
	// readcount may already be past cursize after an earlier short read; testing that first keeps
	// the unsigned subtraction from wrapping. With cursize 5 and readcount 4, a width of 2 fails
	// and leaves readcount at 6, so later reads fail too.
	bool fits = msg->readcount <= msg->cursize && msg->cursize - msg->readcount >= width;
	*bytes = fits ? msg->data + msg->readcount : nullptr;
	msg->readcount += width;
	return fits;
}

static bool MSG_ReadLittle( msg_t *msg, size_t width, uint32_t *value ) {
	const uint8_t *bytes;
	if( !MSG_TakeBytes( msg, width, &bytes ) )
		return false;
	uint32_t v = 0;
	for( size_t i = 0; i < width; i++ )
		v |= (uint32_t)bytes[i] << ( 8 * i );
	*value = v;
	return true;
}

// A stored 0xFF also reads as -1, so the result alone does not show the end of the message;
// readcount greater than cursize does.
int MSG_ReadChar( msg_t *msg ) {
	uint32_t v;
	return MSG_ReadLittle( msg, 1, &v ) ? (int)(int8_t)v : -1;
}

// Stored bytes come back as 0 to 255, so here -1 means only that the message has ended.
int MSG_ReadByte( msg_t *msg ) {
	uint32_t v;
	return MSG_ReadLittle( msg, 1, &v ) ? (int)v : -1;
}

int MSG_ReadShort( msg_t *msg ) {
	uint32_t v;
	return MSG_ReadLittle( msg, 2, &v ) ? (int)(int16_t)v : -1;
}

// Flipping bit 23 and subtracting it restores the sign: 0xFFFFFF becomes 0x7FFFFF, less 0x800000
// is -1.
int MSG_ReadInt3( msg_t *msg ) {
	uint32_t v;
	if( !MSG_ReadLittle( msg, 3, &v ) )
		return -1;
	// sign-extend from bit 23
	return (int)( v ^ 0x800000u ) - 0x800000;
}

int MSG_ReadLong( msg_t *msg ) {
	uint32_t v;
	return MSG_ReadLittle( msg, 4, &v ) ? (int)v : -1;
}

float MSG_ReadFloat( msg_t *msg ) {
	uint32_t v;
	if( !MSG_ReadLittle( msg, 4, &v ) )
		return -1.0f;
	float f;
	memcpy( &f, &v, sizeof( f ) );
	return f;
}

// A missing byte or an index outside the table of normals gives the zero vector, so ByteToDir sees
// only valid indexes.
void MSG_ReadDir( msg_t *msg, vec3_t dir ) {
	int b = MSG_ReadByte( msg );
	if( b < 0 || b >= NUMVERTEXNORMALS ) {
		dir[0] = dir[1] = dir[2] = 0;
		return;
	}
	ByteToDir( b, dir );
}

// The flag bits stay set in the result, so callers must not take them for data. Past the end each
// byte reads as 0xFF, whose top bit asks for the next, and the result is 0xFFFFFFFF.
uint32_t MSG_ReadContinuedBits( msg_t *msg ) {
	uint32_t bits = (uint32_t)MSG_ReadByte( msg ) & 0xFF;
	if( bits & ( 1u << 7 ) )
		bits |= ( (uint32_t)MSG_ReadByte( msg ) & 0xFF ) << 8;
	if( bits & ( 1u << 15 ) )
		bits |= ( (uint32_t)MSG_ReadByte( msg ) & 0xFF ) << 16;
	if( bits & ( 1u << 23 ) )
		bits |= ( (uint32_t)MSG_ReadByte( msg ) & 0xFF ) << 24;
	return bits;
}

// At the end of the message this yields event 0x7F and parm -1, since the -1 has its flag bit set.
void MSG_ReadEvent( msg_t *msg, int32_t *event, int32_t *parm ) {
	const int byte = MSG_ReadByte( msg );
	*event = byte & 0x7F;
	*parm = ( byte & 0x80 ) ? MSG_ReadByte( msg ) : 0;
}

void MSG_ReadData( msg_t *msg, void *buffer, size_t length ) {
	uint8_t *out = (uint8_t *)buffer;
	size_t available = msg->readcount < msg->cursize ? msg->cursize - msg->readcount : 0;
	size_t copied = length < available ? length : available;
	if( copied )
		memcpy( out, msg->data + msg->readcount, copied );
	// bytes past the end read as the -1 of MSG_ReadByte
	if( length > copied )
		memset( out + copied, 0xFF, length - copied );
	msg->readcount += length;
}

// Unlike the reads, a skip that does not fit leaves readcount where it was.
bool MSG_SkipData( msg_t *msg, size_t length ) {
	if( msg->readcount > msg->cursize || msg->cursize - msg->readcount < length )
		return false;
	msg->readcount += length;
	return true;
}

char *MSG_ReadString2( msg_t *msg, bool linebreak ) {
	// One buffer serves all string reads: the next call overwrites the result, so a caller that
	// needs two strings copies the first.
	static char string[MAX_MSG_STRING_CHARS];
	size_t l = 0;

	while( l < MAX_MSG_STRING_CHARS - 1 ) {
		int c = MSG_ReadByte( msg );
		// A stored 0xFF arrives as 255 and stays in the string. Running out of data ends the
		// string as well, with readcount one past cursize.
		if( c == -1 || c == 0 || ( linebreak && c == '\n' ) )
			break;
		string[l++] = (char)c;
	}
	// A full-length string whose terminator follows at once is read whole; a longer one
	// leaves its rest in the message.
	if( l == MAX_MSG_STRING_CHARS - 1 && msg->readcount < msg->cursize ) {
		uint8_t next = msg->data[msg->readcount];
		if( next == 0 || ( linebreak && next == '\n' ) )
			msg->readcount++;
	}
	string[l] = 0;
	return string;
}

char *MSG_ReadString( msg_t *msg ) {
	return MSG_ReadString2( msg, false );
}

char *MSG_ReadStringLine( msg_t *msg ) {
	return MSG_ReadString2( msg, true );
}
