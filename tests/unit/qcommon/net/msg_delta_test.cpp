// Entity-state and user-command deltas: golden bytes of protocol 15, one-field changes,
// and random states through a write and a read.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "qcommon/net/network.h"

namespace {

struct Buffer {
	uint8_t bytes[MAX_MSGLEN];
	msg_t msg;
	Buffer() { MSG_Init( &msg, bytes, sizeof( bytes ) ); }
	std::vector<uint8_t> Written() const { return std::vector<uint8_t>( bytes, bytes + msg.cursize ); }
};

// The memset also clears any padding, which SameEntity depends on because it compares whole
// structs with memcmp.
entity_state_t Entity( int number ) {
	entity_state_t s;
	memset( &s, 0, sizeof( s ) );
	s.number = number;
	return s;
}

// With force and origin2 left at false, this is the plain case: equal states with a small number
// give an empty vector.
std::vector<uint8_t> EntityDelta( const entity_state_t &from, const entity_state_t &to, bool force = false,
	bool origin2 = false ) {
	Buffer b;
	MSG_WriteDeltaEntity( &from, &to, &b.msg, force, origin2 );
	return b.Written();
}

::testing::AssertionResult SameEntity( const entity_state_t &a, const entity_state_t &b ) {
	// This compares bits, not values: 0.0f and -0.0f count as different.
	if( !memcmp( &a, &b, sizeof( a ) ) )
		return ::testing::AssertionSuccess();
	auto r = ::testing::AssertionFailure();
	// Only after a mismatch is the struct walked as 32-bit words, so the message gives the offset
	// of each difference. Float fields appear there as the integer value of their bits.
	const int32_t *wa = (const int32_t *)&a, *wb = (const int32_t *)&b;
	for( size_t i = 0; i < sizeof( a ) / 4; i++ ) {
		if( wa[i] != wb[i] )
			r << "word " << i << " (byte offset " << i * 4 << "): " << wa[i] << " vs " << wb[i] << "; ";
	}
	return r;
}

// Writes the delta, reads it back against the same reference and returns the result.
entity_state_t EntityRoundTrip( const entity_state_t &from, const entity_state_t &to, bool origin2 = true ) {
	Buffer b;
	// Forcing the header matters here: two equal states would otherwise write nothing and
	// MSG_ReadEntityBits would have nothing to read.
	MSG_WriteDeltaEntity( &from, &to, &b.msg, true, origin2 );
	unsigned bits;
	// The header has to be read first, since its number and field bits tell MSG_ReadDeltaEntity
	// what follows. out starts uninitialised, so every field has to come from the message or the
	// reference.
	int number = MSG_ReadEntityBits( &b.msg, &bits );
	entity_state_t out;
	MSG_ReadDeltaEntity( &b.msg, &from, &out, number, bits );
	EXPECT_EQ( b.msg.readcount, b.msg.cursize );
	return out;
}

// A delta is one to four flag bytes, then the number, then the changed fields. The top bit of each
// of the first three flag bytes says that another follows: for entity 300, 0x80 leads to 0x01,
// which announces a two-byte number, 2C 01.
TEST( MsgDeltaEntity, GoldenBytes ) {
	entity_state_t e5 = Entity( 5 ), e300 = Entity( 300 );
	struct Case {
		const char *what;
		entity_state_t from, to;
		bool force;
		std::vector<uint8_t> bytes;
	};
	std::vector<Case> cases = {
		{ "equal states write nothing", e5, e5, false, {} },
		{ "forced header of equal states", e5, e5, true, { 0x00, 0x05 } },
		{ "number 256 and above always has a header", e300, e300, false, { 0x80, 0x01, 0x2C, 0x01 } },
	};
	// Builds a case from entity 5. base changes both sides and change only the new one, so the
	// expected bytes hold nothing but what change did.
	auto add = [&]( const char *what, void ( *change )( entity_state_t & ), std::vector<uint8_t> bytes,
		void ( *base )( entity_state_t & ) = nullptr ) {
		entity_state_t from = e5;
		if( base )
			base( from );
		entity_state_t to = from;
		change( to );
		cases.push_back( { what, from, to, false, bytes } );
	};
	// The top bit of the event byte announces a parameter: event 3 with parameter 9 becomes 0x83
	// 0x09. That leaves seven bits for the event itself, 127 at most.
	add( "event without parameter", []( entity_state_t &s ) { s.events[0] = 3; }, { 0x20, 0x05, 0x03 } );
	add( "event with parameter", []( entity_state_t &s ) { s.events[0] = 3; s.eventParms[0] = 9; }, { 0x20, 0x05, 0x83, 0x09 } );
	add( "an event only in the reference sends nothing", []( entity_state_t &s ) { s.events[0] = 0; }, {},
		[]( entity_state_t &s ) { s.events[0] = 4; } );
	add( "counter as a short", []( entity_state_t &s ) { s.counterNum = 300; }, { 0x80, 0x80, 0x80, 0x01, 0x05, 0x2C, 0x01 },
		[]( entity_state_t &s ) { s.counterNum = 5; } );
	// 70000 is 0x00011170, hence 70 11 01 00. The width is picked by two flag bits, 0x40 in the
	// second byte and 0x01 in the fourth: the short sets the latter alone, the long sets both.
	add( "counter as a long", []( entity_state_t &s ) { s.counterNum = 70000; },
		{ 0x80, 0xC0, 0x80, 0x01, 0x05, 0x70, 0x11, 0x01, 0x00 }, []( entity_state_t &s ) { s.counterNum = 5; } );
	// Only 0x1170 of 0x11170 is sent, so a frame of 70000 arrives as 4464.
	add( "frame keeps its low 16 bits", []( entity_state_t &s ) { s.frame = 70000; }, { 0x80, 0x80, 0x80, 0x20, 0x05, 0x70, 0x11 } );
	// A brush model's angle has 65536 steps to the turn, so 90 degrees is 16384, or 00 40. The
	// other entities below get 256 steps, where 90 degrees is 64, or 0x40.
	add( "brush model yaw as a short", []( entity_state_t &s ) { s.angles[1] = 90; }, { 0x10, 0x05, 0x00, 0x40 },
		[]( entity_state_t &s ) { s.solid = SOLID_BMODEL; } );
	add( "yaw as a byte", []( entity_state_t &s ) { s.angles[1] = 90; }, { 0x10, 0x05, 0x40 } );
	add( "negative yaw as a byte", []( entity_state_t &s ) { s.angles[1] = -90; }, { 0x10, 0x05, 0xC0 } );
	// Positions are sent as 24-bit sixteenths. 1.03125 * 16 is 16.5, which becomes 17 (0x11); the
	// negative one becomes -17, or EF FF FF.
	add( "position rounds half away from zero", []( entity_state_t &s ) { s.origin[0] = 1.03125f; }, { 0x01, 0x05, 0x11, 0x00, 0x00 } );
	add( "negative position rounds away from zero", []( entity_state_t &s ) { s.origin[0] = -1.03125f; }, { 0x01, 0x05, 0xEF, 0xFF, 0xFF } );
	add( "origin2 is not sent without permission", []( entity_state_t &s ) { s.origin2[2] = 8; }, {} );
	// A linear mover sends its velocity in place of its origin, under the same flag bits: 0x02
	// stands for y here, and 32 * 16 is 512, or 00 02 00. The changed origin x is dropped. The
	// 0x80 before it is the type byte, type 0 with linearMove in the top bit.
	add( "linear mover sends its velocity", []( entity_state_t &s ) {
		s.linearMove = 1;
		s.linearMoveVelocity[1] = 32;
		s.origin[0] = 100;
	}, { 0x82, 0x10, 0x05, 0x80, 0x00, 0x02, 0x00 } );
	// After four flag bytes come number, type, solid, model, x, z, sound, weapon and team. The
	// number is that of the new state, 7, not the reference's 5. teleported shares the weapon byte
	// as its top bit, so weapon 2 becomes 0x82.
	add( "fields in wire order", []( entity_state_t &s ) {
		s.number = 7;
		s.type = 3;
		s.solid = 0x1234;
		s.modelindex = 9;
		s.origin[0] = 1;
		s.origin[2] = -2;
		s.sound = 4;
		s.weapon = 2;
		s.teleported = 1;
		s.team = 2;
	}, { 0x85, 0x98, 0xA6, 0x40, 0x07, 0x03, 0x34, 0x12, 0x09, 0x10, 0x00, 0x00, 0xE0, 0xFF, 0xFF, 0x04, 0x82, 0x02 } );

	for( const auto &c : cases ) {
		SCOPED_TRACE( c.what );
		EXPECT_EQ( EntityDelta( c.from, c.to, c.force ), c.bytes );
	}

	// With permission, one changed axis sends all three: two zero coordinates, then 8 * 16 = 128
	// as 80 00 00.
	entity_state_t moved = e5;
	moved.origin2[2] = 8;
	EXPECT_EQ( EntityDelta( e5, moved, false, true ),
		( std::vector<uint8_t>{ 0x80, 0x20, 0x05, 0, 0, 0, 0, 0, 0, 0x80, 0, 0 } ) );
}

// The byte 0xC0 is read unsigned: 192 * 1.40625 gives 270. For a brush model, 270 becomes the
// short 0xC000, which is -16384 and reads back as -90. The reference is not a brush model in
// either case, so the reader has to take solid from the delta before it decodes the angles.
TEST( MsgDeltaEntity, ReaderDecodesAnglesByTheNewSolid ) {
	entity_state_t from = Entity( 5 ), to = Entity( 5 );
	to.angles[1] = -90;
	EXPECT_EQ( EntityRoundTrip( from, to ).angles[1], 270.0f );

	to.solid = SOLID_BMODEL;
	to.angles[1] = 270;   // a short reads back signed
	EXPECT_EQ( EntityRoundTrip( from, to ).angles[1], -90.0f );
}

// Other fields missing from a delta keep the reference's value. Events must not, or an old one
// would show up again with every later delta; both events and their parameters come back as 0.
TEST( MsgDeltaEntity, EventsNeverCarryOverFromTheReference ) {
	entity_state_t from = Entity( 9 ), to = Entity( 9 );
	from.events[0] = 5;
	from.eventParms[0] = 7;
	from.events[1] = 6;
	from.eventParms[1] = 8;
	to.modelindex = 1;
	entity_state_t out = EntityRoundTrip( from, to );
	EXPECT_EQ( out.events[0], 0 );
	EXPECT_EQ( out.eventParms[0], 0 );
	EXPECT_EQ( out.events[1], 0 );
	EXPECT_EQ( out.eventParms[1], 0 );
}

// Many values sit at the edge of what the wire can hold: 524287.9375 is 8388607 sixteenths, the
// largest signed 24-bit number, and 358.59375 is 255 byte steps of 1.40625. A value off these
// grids would come back rounded and fail the bitwise comparison.
TEST( MsgDeltaEntity, EachFieldChangedAloneRoundTrips ) {
	struct Case {
		const char *what;
		void ( *change )( entity_state_t & );
	} cases[] = {
		{ "svflags", []( entity_state_t &s ) { s.svflags = -2; } },
		{ "type", []( entity_state_t &s ) { s.type = 127; } },
		{ "linearMove", []( entity_state_t &s ) { s.linearMove = 1; } },
		{ "linear velocity", []( entity_state_t &s ) { s.linearMove = 1; s.linearMoveVelocity[2] = -400.25f; } },
		{ "origin x", []( entity_state_t &s ) { s.origin[0] = 524287.9375f; } },
		{ "origin y", []( entity_state_t &s ) { s.origin[1] = -524288.0f; } },
		{ "origin z", []( entity_state_t &s ) { s.origin[2] = 0.0625f; } },
		{ "pitch", []( entity_state_t &s ) { s.angles[0] = 358.59375f; } },
		{ "yaw", []( entity_state_t &s ) { s.angles[1] = 1.40625f; } },
		{ "roll", []( entity_state_t &s ) { s.angles[2] = 180; } },
		{ "brush roll", []( entity_state_t &s ) { s.solid = SOLID_BMODEL; s.angles[2] = -0.0054931640625f; } },
		{ "origin2", []( entity_state_t &s ) { s.origin2[0] = 3; s.origin2[1] = -4; s.origin2[2] = 5.5f; } },
		{ "modelindex", []( entity_state_t &s ) { s.modelindex = 255; } },
		{ "modelindex2", []( entity_state_t &s ) { s.modelindex2 = 200; } },
		{ "frame byte", []( entity_state_t &s ) { s.frame = 255; } },
		{ "frame short", []( entity_state_t &s ) { s.frame = -3; } },
		{ "counter byte", []( entity_state_t &s ) { s.counterNum = 17; } },
		{ "counter short", []( entity_state_t &s ) { s.counterNum = 32767; } },
		{ "counter long", []( entity_state_t &s ) { s.counterNum = (int32_t)0xFF00FF00u; } },
		{ "effects byte", []( entity_state_t &s ) { s.effects = 0x81; } },
		{ "effects short", []( entity_state_t &s ) { s.effects = 0x1200; } },
		{ "effects long", []( entity_state_t &s ) { s.effects = 0x80000001u; } },
		{ "weapon", []( entity_state_t &s ) { s.weapon = 127; } },
		{ "teleported", []( entity_state_t &s ) { s.teleported = 1; } },
		{ "solid", []( entity_state_t &s ) { s.solid = -32768; } },
		{ "sound", []( entity_state_t &s ) { s.sound = 255; } },
		{ "first event", []( entity_state_t &s ) { s.events[0] = 127; s.eventParms[0] = 255; } },
		{ "second event", []( entity_state_t &s ) { s.events[1] = 1; } },
		{ "light", []( entity_state_t &s ) { s.light = INT32_MIN; } },
		{ "team", []( entity_state_t &s ) { s.team = 255; } },
		{ "large number", []( entity_state_t &s ) { s.number = 1023; } },
	};
	for( const auto &c : cases ) {
		SCOPED_TRACE( c.what );
		entity_state_t from = Entity( 12 ), to = from;
		c.change( to );
		EXPECT_TRUE( SameEntity( EntityRoundTrip( from, to ), to ) );
		// and back to the plain state; a velocity no longer sent stays as it was
		entity_state_t back = from;
		// Only the velocity needs this. The plain state has linearMove 0, so its origin is sent
		// and the reader copies the velocity from its reference, which is to.
		memcpy( back.linearMoveVelocity, to.linearMoveVelocity, sizeof( vec3_t ) );
		EXPECT_TRUE( SameEntity( EntityRoundTrip( to, from ), back ) );
	}

	// origin2 changed on one axis alone, to the value another axis holds
	entity_state_t from = Entity( 12 );
	// The three values differ, so moving one axis onto a neighbour's value, such as x from 1 to 2,
	// exposes a check that compares one axis with another.
	VectorSet( from.origin2, 1, 2, 3 );
	const vec3_t alone[] = { { 2, 2, 3 }, { 1, 3, 3 }, { 1, 2, 1 } };
	for( const auto &v : alone ) {
		entity_state_t to = from;
		VectorCopy( v, to.origin2 );
		EXPECT_TRUE( SameEntity( EntityRoundTrip( from, to ), to ) ) << v[0] << " " << v[1] << " " << v[2];
	}
}

// A state whose every field takes a value the wire carries exactly.
entity_state_t RandomEntity( std::mt19937 &rng ) {
	// Both limits are inclusive, as uniform_int_distribution defines them.
	auto any = [&]( int lo, int hi ) { return std::uniform_int_distribution<int>( lo, hi )( rng ); };
	auto word = [&]() {
		// bytes, positive shorts and full words travel whole; 0x8000..0xFFFF come back negative
		switch( any( 0, 2 ) ) {
			case 0: return any( 0, 255 );
			case 1: return any( 256, 32767 );
			// The upper half is at least 1, so the number is 65536 or more as unsigned and needs
			// all four bytes.
			default: return (int)( (uint32_t)any( 1, 0xFFFF ) << 16 | (uint32_t)any( 0, 0xFFFF ) );
		}
	};
	// Zero and MAX_EDICTS are both fatal to the writer, so the range runs between them.
	entity_state_t s = Entity( any( 1, MAX_EDICTS - 1 ) );
	s.svflags = any( -32768, 32767 );
	s.type = any( 0, 127 );
	s.linearMove = any( 0, 1 );
	// About one entity in four is made a brush model. This has to be settled before the loop
	// below, where the angle step depends on it.
	s.solid = any( 0, 3 ) ? any( -32768, 32767 ) : SOLID_BMODEL;
	for( int i = 0; i < 3; i++ ) {
		// A whole number of sixteenths within 24 bits survives the trip without rounding.
		s.linearMoveVelocity[i] = any( -8388608, 8388607 ) * 0.0625f;
		s.origin[i] = any( -8388608, 8388607 ) * 0.0625f;
		s.origin2[i] = any( -8388608, 8388607 ) * 0.0625f;
		// The two factors are 360 / 65536 and 360 / 256. Brush angles may be negative because the
		// short is signed; the others start at 0 because the byte is read unsigned.
		s.angles[i] = s.solid == SOLID_BMODEL ? any( -32768, 32767 ) * 0.0054931640625f : any( 0, 255 ) * 1.40625f;
	}
	// the reader fills either the velocity or the origin, so the other stays the reference's
	s.modelindex = any( 0, 255 );
	s.modelindex2 = any( 0, 255 );
	// Frames come back as an unsigned byte or a signed short, so the range stops at 32767 and
	// includes negative numbers.
	s.frame = any( 0, 1 ) ? any( 0, 255 ) : any( -32768, 32767 );
	s.counterNum = word();
	s.effects = (uint32_t)word();
	s.weapon = any( 0, 127 );
	s.teleported = any( 0, 1 );
	s.sound = any( 0, 255 );
	for( int i = 0; i < 2; i++ ) {
		s.events[i] = any( 0, 127 );
		// A parameter travels only behind an event. Without one it would read back as 0, so it is
		// kept 0 here.
		s.eventParms[i] = s.events[i] ? any( 0, 255 ) : 0;
	}
	s.light = (int)rng();
	s.team = any( 0, 255 );
	return s;
}

TEST( MsgDeltaEntity, RandomStatesRoundTrip ) {
	// The fixed seed makes a failure repeat on the same standard library, and the trace of i names
	// the step.
	std::mt19937 rng( 1234 );
	entity_state_t from = RandomEntity( rng );
	for( int i = 0; i < 2000; i++ ) {
		SCOPED_TRACE( i );
		entity_state_t to = RandomEntity( rng );
		// the unsent one of origin and velocity keeps the reference's value
		if( to.linearMove )
			memcpy( to.origin, from.origin, sizeof( vec3_t ) );
		else
			memcpy( to.linearMoveVelocity, from.linearMoveVelocity, sizeof( vec3_t ) );
		ASSERT_TRUE( SameEntity( EntityRoundTrip( from, to ), to ) );
		// Each state becomes the next reference, so changes are also tested from a reference full
		// of values, including switches into and out of linear movement.
		from = to;
	}
}

// The delta is forced so that the writer cannot skip the entity. Each bad number has its own
// message, and a negative one is reported apart from one that is too large.
TEST( MsgDeltaEntityDeathTest, InvalidNumbersAreFatal ) {
	struct { int number; const char *message; } cases[] = {
		{ 0, "Unset entity number" },
		{ MAX_EDICTS, "Entity number >= MAX_EDICTS" },
		{ -1, "Invalid Entity number" },
	};
	for( const auto &c : cases ) {
		entity_state_t from = Entity( 1 ), to = Entity( c.number );
		EXPECT_EXIT( EntityDelta( from, to, true ), ::testing::ExitedWithCode( 1 ), c.message );
	}
}

//
// User commands
//

::testing::AssertionResult SameUsercmd( const usercmd_t &a, const usercmd_t &b ) {
	// Fields are compared one by one, so padding in usercmd_t plays no part, and 0.0f equals -0.0f
	// here.
	if( a.msec == b.msec && a.buttons == b.buttons && !memcmp( a.angles, b.angles, sizeof( a.angles ) )
		&& a.forwardfrac == b.forwardfrac && a.sidefrac == b.sidefrac && a.upfrac == b.upfrac
		&& a.forwardmove == b.forwardmove && a.sidemove == b.sidemove && a.upmove == b.upmove
		&& a.serverTimeStamp == b.serverTimeStamp )
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure() << "user commands differ";
}

usercmd_t Command() {
	usercmd_t c;
	memset( &c, 0, sizeof( c ) );
	return c;
}

std::vector<uint8_t> UsercmdDelta( const usercmd_t &from, const usercmd_t &to ) {
	Buffer b;
	MSG_WriteDeltaUsercmd( &b.msg, &from, &to );
	return b.Written();
}

// As with entities, the reader gets the same reference as the writer, and it has to use up the
// whole message.
usercmd_t UsercmdRoundTrip( const usercmd_t &from, const usercmd_t &to, msg_t *used = nullptr ) {
	Buffer b;
	MSG_WriteDeltaUsercmd( &b.msg, &from, &to );
	usercmd_t out;
	MSG_ReadDeltaUsercmd( &b.msg, &from, &out );
	EXPECT_EQ( b.msg.readcount, b.msg.cursize );
	if( used )
		*used = b.msg;
	return out;
}

// The time stamp is always sent in full after the flag byte and has no flag of its own: a command
// that differs in nothing else has flags 0x00 and is five bytes long.
TEST( MsgDeltaUsercmd, GoldenBytes ) {
	usercmd_t from = Command(), stamp = Command();
	stamp.serverTimeStamp = 0x01020304;
	EXPECT_EQ( UsercmdDelta( from, stamp ), ( std::vector<uint8_t>{ 0x00, 0x04, 0x03, 0x02, 0x01 } ) );

	// Flags 0x7D lack only bit 1, the unchanged angles[1]. Fractions are sent as signed 127ths: 1
	// is 0x7F, -1 is 0x81, and 0.5 gives 63.5, cut to 63 (0x3F). msec and forwardmove are set but
	// add no bytes.
	usercmd_t all = stamp;
	all.angles[0] = 0x1234;
	all.angles[2] = -1;
	all.forwardfrac = 1.0f;
	all.sidefrac = -1.0f;
	all.upfrac = 0.5f;
	all.buttons = 0x81;
	all.msec = 16;
	all.forwardmove = 400;
	EXPECT_EQ( UsercmdDelta( from, all ), ( std::vector<uint8_t>{ 0x7D, 0x34, 0x12, 0xFF, 0xFF, 0x7F, 0x81, 0x3F, 0x81,
		0x04, 0x03, 0x02, 0x01 } ) );
}

TEST( MsgDeltaUsercmd, FieldsRoundTripAndUnsentFieldsKeepTheReference ) {
	// The nonzero values make it visible that the reader copied them from the reference; zeros
	// could also come from clearing the struct.
	usercmd_t from = Command();
	from.msec = 33;
	from.forwardmove = 100;
	from.sidemove = -50;
	from.upmove = 7;
	from.angles[1] = 9;

	usercmd_t to = from;
	// msec and the three moves differ from the reference on purpose. They are not sent, so the
	// result has to show 33, 100, -50 and 7 and not these values.
	to.msec = 1;
	to.forwardmove = to.sidemove = to.upmove = 0;
	to.angles[0] = -32768;
	to.angles[2] = 32767;
	to.forwardfrac = 1.0f;
	to.sidefrac = -1.0f;
	to.upfrac = 0;
	to.buttons = 255;
	// This stamp would be negative as a signed 32-bit number, so it checks that all four bytes
	// come back unsigned.
	to.serverTimeStamp = 0xFFFFFFF0u;

	usercmd_t out = UsercmdRoundTrip( from, to );
	EXPECT_EQ( out.msec, from.msec );
	EXPECT_EQ( out.forwardmove, from.forwardmove );
	EXPECT_EQ( out.sidemove, from.sidemove );
	EXPECT_EQ( out.upmove, from.upmove );
	EXPECT_EQ( out.angles[0], -32768 );
	EXPECT_EQ( out.angles[1], 9 );
	EXPECT_EQ( out.angles[2], 32767 );
	EXPECT_EQ( out.forwardfrac, 1.0f );
	EXPECT_EQ( out.sidefrac, -1.0f );
	EXPECT_EQ( out.upfrac, 0.0f );
	EXPECT_EQ( out.buttons, 255 );
	EXPECT_EQ( out.serverTimeStamp, 0xFFFFFFF0u );
}

TEST( MsgDeltaUsercmd, RandomCommandsRoundTrip ) {
	std::mt19937 rng( 99 );
	auto any = [&]( int lo, int hi ) { return std::uniform_int_distribution<int>( lo, hi )( rng ); };
	usercmd_t from = Command();
	for( int i = 0; i < 2000; i++ ) {
		// Starting from the reference leaves each angle and fraction unchanged about half the
		// time, which mixes the flag bits. msec and the moves stay 0 throughout, since a change to
		// them would not arrive and SameUsercmd would fail.
		usercmd_t to = from;
		for( int k = 0; k < 3; k++ )
			if( any( 0, 1 ) )
				to.angles[k] = (int16_t)any( -32768, 32767 );
		// fractions that are whole 127ths travel exactly
		if( any( 0, 1 ) )
			to.forwardfrac = any( -127, 127 ) / 127.0f;
		if( any( 0, 1 ) )
			to.sidefrac = any( -127, 127 ) / 127.0f;
		if( any( 0, 1 ) )
			to.upfrac = any( -127, 127 ) / 127.0f;
		to.buttons = (uint8_t)any( 0, 255 );
		to.serverTimeStamp = (uint32_t)rng();
		usercmd_t out = UsercmdRoundTrip( from, to );
		ASSERT_TRUE( SameUsercmd( out, to ) ) << i;
		// The next command is written against this one, so errors from any earlier value would
		// show within the chain.
		from = to;
	}
}

} // namespace
