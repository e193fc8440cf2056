// Message buffer primitives: exact little-endian bytes, reads past the end, strings.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "qcommon/net/network.h"
#include "support/print_capture.h"

namespace {

// msg writes into the bytes of the same object, so a Buffer has to outlive each use of its msg.
// The array is not cleared: only the first cursize bytes mean anything, and Written() returns just
// those.
struct Buffer {
	uint8_t bytes[MAX_MSGLEN];
	msg_t msg;
	// A smaller size lowers the capacity that msg knows of, not the array, so an overflow can be
	// provoked after a few bytes.
	Buffer( size_t size = MAX_MSGLEN ) { MSG_Init( &msg, bytes, size ); }
	std::vector<uint8_t> Written() const { return std::vector<uint8_t>( bytes, bytes + msg.cursize ); }
};

// The reader need not be the writer's counterpart: -2 goes out through MSG_WriteChar as 0xFE and
// comes back from MSG_ReadByte as 254.
struct PrimitiveCase {
	const char *what;
	std::function<void( msg_t * )> write;
	std::vector<uint8_t> bytes;
	std::function<int( msg_t * )> read;
	int readBack;
};

TEST( MsgBuffer, PrimitivesWriteExactBytesAndReadBack ) {
	const PrimitiveCase cases[] = {
		{ "short 0x1234 low byte first", []( msg_t *m ) { MSG_WriteShort( m, 0x1234 ); }, { 0x34, 0x12 }, MSG_ReadShort, 0x1234 },
		{ "short keeps the low 16 bits", []( msg_t *m ) { MSG_WriteShort( m, 0x12345 ); }, { 0x45, 0x23 }, MSG_ReadShort, 0x2345 },
		{ "short FF FF reads -1", []( msg_t *m ) { MSG_WriteShort( m, 0xFFFF ); }, { 0xFF, 0xFF }, MSG_ReadShort, -1 },
		{ "short negative", []( msg_t *m ) { MSG_WriteShort( m, -300 ); }, { 0xD4, 0xFE }, MSG_ReadShort, -300 },
		{ "int3 -1", []( msg_t *m ) { MSG_WriteInt3( m, -1 ); }, { 0xFF, 0xFF, 0xFF }, MSG_ReadInt3, -1 },
		{ "int3 bit 23 alone is negative", []( msg_t *m ) { MSG_WriteInt3( m, 8388608 ); }, { 0, 0, 0x80 }, MSG_ReadInt3, -8388608 },
		{ "int3 largest", []( msg_t *m ) { MSG_WriteInt3( m, 8388607 ); }, { 0xFF, 0xFF, 0x7F }, MSG_ReadInt3, 8388607 },
		{ "long", []( msg_t *m ) { MSG_WriteLong( m, 0x12345678 ); }, { 0x78, 0x56, 0x34, 0x12 }, MSG_ReadLong, 0x12345678 },
		{ "long -1", []( msg_t *m ) { MSG_WriteLong( m, -1 ); }, { 0xFF, 0xFF, 0xFF, 0xFF }, MSG_ReadLong, -1 },
		{ "char signed", []( msg_t *m ) { MSG_WriteChar( m, -2 ); }, { 0xFE }, MSG_ReadChar, -2 },
		{ "byte of a char is unsigned", []( msg_t *m ) { MSG_WriteChar( m, -2 ); }, { 0xFE }, MSG_ReadByte, 254 },
		{ "byte 0xFF reads 255, not -1", []( msg_t *m ) { MSG_WriteByte( m, 0xFF ); }, { 0xFF }, MSG_ReadByte, 255 },
		{ "byte keeps the low 8 bits", []( msg_t *m ) { MSG_WriteByte( m, 0x1FF ); }, { 0xFF }, MSG_ReadByte, 255 },
	};
	for( const auto &c : cases ) {
		SCOPED_TRACE( c.what );
		Buffer b;
		c.write( &b.msg );
		EXPECT_EQ( b.Written(), c.bytes );
		EXPECT_EQ( c.read( &b.msg ), c.readBack );
		// Equal counts show that the reader took exactly as many bytes as the writer put in.
		EXPECT_EQ( b.msg.readcount, b.msg.cursize );
	}
}

// 1.5f is 0x3FC00000, sent low byte first as 00 00 C0 3F, and -0.0f is 0x80000000. Since -0.0f ==
// 0.0f, only signbit can tell that the sign survived. The third read finds no bytes left and gives
// -1.
TEST( MsgBuffer, FloatTravelsAsItsBitPattern ) {
	Buffer b;
	MSG_WriteFloat( &b.msg, 1.5f );
	MSG_WriteFloat( &b.msg, -0.0f );
	EXPECT_EQ( b.Written(), ( std::vector<uint8_t>{ 0, 0, 0xC0, 0x3F, 0, 0, 0, 0x80 } ) );
	EXPECT_EQ( MSG_ReadFloat( &b.msg ), 1.5f );
	EXPECT_TRUE( std::signbit( MSG_ReadFloat( &b.msg ) ) );
	EXPECT_EQ( MSG_ReadFloat( &b.msg ), -1.0f );
}

TEST( MsgBuffer, ReadsPastTheEndReturnMinusOneAndStillAdvance ) {
	Buffer b;
	MSG_WriteData( &b.msg, "\x01\x02\x03", 3 );
	// One byte is left for a two-byte read, so the short fails as a whole instead of returning
	// half a value. The position still moves from 2 to 4, past cursize 3, and comparing the two
	// reveals the overrun.
	b.msg.readcount = 2;
	EXPECT_EQ( MSG_ReadShort( &b.msg ), -1 );
	EXPECT_EQ( b.msg.readcount, 4u );
	EXPECT_EQ( MSG_ReadByte( &b.msg ), -1 );
	EXPECT_EQ( b.msg.readcount, 5u );

	struct { const char *what; std::function<int( msg_t * )> read; size_t width; } readers[] = {
		{ "char", MSG_ReadChar, 1 }, { "byte", MSG_ReadByte, 1 }, { "short", MSG_ReadShort, 2 },
		{ "int3", MSG_ReadInt3, 3 }, { "long", MSG_ReadLong, 4 },
	};
	// Each message is one byte shorter than its reader needs. The 0x7F bytes cannot form a
	// negative number, so -1 can only come from the check for the end.
	for( const auto &r : readers ) {
		SCOPED_TRACE( r.what );
		Buffer e;
		MSG_WriteData( &e.msg, "\x7F\x7F\x7F", r.width - 1 );
		EXPECT_EQ( r.read( &e.msg ), -1 );
		EXPECT_EQ( e.msg.readcount, r.width );
	}
}

TEST( MsgBuffer, ReadDataFillsMissingBytesAndSkipDataRefusesToPassTheEnd ) {
	Buffer b;
	MSG_WriteData( &b.msg, "ab", 2 );
	uint8_t out[4];
	MSG_ReadData( &b.msg, out, sizeof( out ) );
	EXPECT_EQ( std::vector<uint8_t>( out, out + 4 ), ( std::vector<uint8_t>{ 'a', 'b', 0xFF, 0xFF } ) );
	EXPECT_EQ( b.msg.readcount, 4u );

	// The short read above left the position at 4, beyond the two bytes written, so it has to go
	// back to 0 first. Skipping exactly to the end is allowed, and a refused skip leaves the
	// position where it was, unlike a failed read.
	MSG_BeginReading( &b.msg );
	EXPECT_TRUE( MSG_SkipData( &b.msg, 2 ) );
	EXPECT_EQ( b.msg.readcount, 2u );
	EXPECT_FALSE( MSG_SkipData( &b.msg, 1 ) );
	EXPECT_EQ( b.msg.readcount, 2u );
}

// After the clear, readcount 2 lies beyond cursize 0. Whoever reuses the message for reading has
// to call MSG_BeginReading as well.
TEST( MsgBuffer, ClearKeepsTheReadPosition ) {
	Buffer b;
	MSG_WriteLong( &b.msg, 5 );
	MSG_ReadShort( &b.msg );
	b.msg.compressed = true;
	MSG_Clear( &b.msg );
	EXPECT_EQ( b.msg.cursize, 0u );
	EXPECT_FALSE( b.msg.compressed );
	EXPECT_EQ( b.msg.readcount, 2u );
}

// At most 2047 characters fit in a result. With 2048, the read stops before the last 'a', so that
// letter, the zero and the X stay unread: 3 bytes. The explicit lengths given to std::string keep
// the embedded zeros, at which a plain literal would end.
TEST( MsgBuffer, StringsStopAtTheirLimit ) {
	struct Case {
		const char *what;
		size_t length;
		bool line;
		std::string after;      // what follows the characters in the message
		size_t stored;
		size_t leftUnread;
	} cases[] = {
		{ "short string consumes its zero", 5, false, std::string( "\0X", 2 ), 5, 1 },
		{ "2047 characters are read whole, zero consumed", 2047, false, std::string( "\0X", 2 ), 2047, 1 },
		{ "2048 characters leave the last one and the zero", 2048, false, std::string( "\0X", 2 ), 2047, 3 },
		{ "line stops at a newline", 10, true, "\nX", 10, 1 },
		{ "2047-character line consumes its newline", 2047, true, "\nX", 2047, 1 },
		{ "plain string reads through a newline", 3, false, std::string( "\nY\0", 3 ), 5, 0 },
		{ "string cut by the end of the message", 7, false, "", 7, 0 },
	};
	for( const auto &c : cases ) {
		SCOPED_TRACE( c.what );
		Buffer b;
		std::string text( c.length, 'a' );
		MSG_WriteData( &b.msg, text.data(), text.size() );
		MSG_WriteData( &b.msg, c.after.data(), c.after.size() );
		char *s = c.line ? MSG_ReadStringLine( &b.msg ) : MSG_ReadString( &b.msg );
		EXPECT_EQ( strlen( s ), c.stored );
		// Looking for the terminator of a cut string can move readcount past cursize. The min
		// keeps the unsigned subtraction from wrapping round to a huge number.
		EXPECT_EQ( b.msg.cursize - std::min( b.msg.readcount, b.msg.cursize ), c.leftUnread );
	}
}

TEST( MsgBuffer, WriteStringRefusesOverlongAndNullTexts ) {
	Buffer b;
	MSG_WriteString( &b.msg, "hi" );
	EXPECT_EQ( b.Written(), ( std::vector<uint8_t>{ 'h', 'i', 0 } ) );

	Buffer n;
	MSG_WriteString( &n.msg, nullptr );
	EXPECT_EQ( n.Written(), ( std::vector<uint8_t>{ 0 } ) );

	Buffer o;
	std::string longest( 2047, 'x' ), overlong( 2048, 'x' );
	{
		PrintCapture capture;
		MSG_WriteString( &o.msg, longest.c_str() );
		EXPECT_EQ( capture.Text(), "" );
	}
	// 2047 characters and their zero make 2048 bytes. The overlong text adds only a zero at index
	// 2048, so the other side reads an empty string and the fields after it stay aligned.
	EXPECT_EQ( o.msg.cursize, 2048u );
	PrintCapture capture;
	MSG_WriteString( &o.msg, overlong.c_str() );
	EXPECT_EQ( o.msg.cursize, 2049u );
	EXPECT_EQ( o.bytes[2048], 0 );
	EXPECT_EQ( capture.Text(), "MSG_WriteString: MAX_MSG_STRING_CHARS overflow" );
}

// A null direction is sent as index 0. The first read only steps over that byte; the second brings
// back entry 37. Index 200 and a read past the end both yield the zero vector.
TEST( MsgBuffer, DirectionsTravelAsTableIndices ) {
	Buffer b;
	MSG_WriteDir( &b.msg, nullptr );
	MSG_WriteDir( &b.msg, bytedirs[37] );
	MSG_WriteByte( &b.msg, 200 );
	EXPECT_EQ( b.bytes[0], 0 );
	EXPECT_EQ( b.bytes[1], 37 );

	vec3_t dir;
	MSG_ReadDir( &b.msg, dir );
	MSG_ReadDir( &b.msg, dir );
	EXPECT_EQ( dir[0], bytedirs[37][0] );
	EXPECT_EQ( dir[2], bytedirs[37][2] );
	MSG_ReadDir( &b.msg, dir );
	EXPECT_EQ( dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2], 0.0f );
	MSG_ReadDir( &b.msg, dir );     // past the end
	EXPECT_EQ( dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2], 0.0f );
}

// The first short fills two of the three bytes and the second needs two more. The statement runs
// in a child process, which has to exit with code 1 and print the message to stderr.
TEST( MsgBufferDeathTest, WritingPastTheCapacityIsFatal ) {
	EXPECT_EXIT( {
		Buffer b( 3 );
		MSG_WriteShort( &b.msg, 1 );
		MSG_WriteShort( &b.msg, 2 );
	}, ::testing::ExitedWithCode( 1 ), "MSG_GetSpace: overflowed" );
}

} // namespace
