// Player and game state deltas, and the client-side frame reader: validity of delta frames,
// new and repeated game commands, entity lists against old frames and baselines, and the
// drop errors of malformed frames.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "qcommon/net/snap.h"
#include "support/modules/module_test_env.h"
#include "unit/qcommon/collision/cm_test_state.h"

using cmtest::DropErrorOf;

namespace {

// Builds player state, game state and whole-frame messages in memory, hands them to the SNAP_
// readers and compares what comes out. RoundTrip does this for one player state; WriteFrame turns
// a FrameSpec into a frame, and Client::Parse reads that frame against a ring of old frames and a
// set of baselines. The ring and baselines last from one Parse to the next, so the order of the
// frames in a test decides which references later deltas find. Malformed input is parsed inside
// DropErrorOf, and the text it returns is searched for the expected message. An Env has to be
// alive before a message is written or read.
struct Env {
	Env() { env.Start(); }
	testsupport::ModuleTestEnv env;
};

// msg writes into the data array beside it, so tests can compare or patch the bytes directly, and
// a Buffer must stay where it was built. Writing moves cursize and reading moves readcount, so a
// message can be read from its start right after it was written, with no rewind.
struct Buffer {
	uint8_t data[MAX_MSGLEN];
	msg_t msg;
	Buffer() { MSG_Init( &msg, data, sizeof( data ) ); }
};

// The origins are multiples of 1/16 (-100.5 is -1608/16, 24.25 is 388/16), so they come back
// exactly. POVnum is not 0, because the reader refuses that. inventory[63] and stats[40] lie in
// the second half of their 64-bit masks.
player_state_t SomePlayer() {
	player_state_t ps = {};
	ps.POVnum = 3;
	ps.playerNum = 2;
	ps.pmove.pm_type = 1;
	ps.pmove.origin[0] = -100.5f;
	ps.pmove.origin[2] = 24.25f;
	ps.pmove.velocity[1] = 320;
	ps.pmove.pm_flags = 0x4001;
	ps.pmove.pm_time = 7;
	ps.pmove.stats[3] = -5;
	ps.pmove.gravity = 850;
	ps.pmove.delta_angles[1] = -1234;
	ps.viewangles[1] = 90;
	ps.event[0] = 12;
	ps.eventparm[0] = 200;
	ps.event[1] = 5;
	ps.viewheight = -8;
	ps.fov = 110;
	ps.weaponState = 4;
	ps.inventory[0] = 1;
	ps.inventory[63] = 255;
	ps.stats[0] = 100;
	ps.stats[40] = -300;
	ps.plrkeys = 0x21;
	return ps;
}

// Writer and reader must be given the same reference: a field equal in from and ps is not sent,
// and the reader takes it from its own from. A null from stands for a state of zeros. bytes
// receives the size with the opcode included.
player_state_t RoundTrip( const player_state_t *from, const player_state_t &ps, size_t *bytes = nullptr ) {
	Buffer b;
	SNAP_WritePlayerstate( &b.msg, from, &ps );
	if( bytes )
		*bytes = b.msg.cursize;
	// SNAP_ParsePlayerstate starts after the opcode, so the caller has to take it off first.
	EXPECT_EQ( MSG_ReadByte( &b.msg ), svc_playerinfo );
	// out starts unset, so a field that compares equal later must have been filled in by the
	// reader.
	player_state_t out;
	SNAP_ParsePlayerstate( &b.msg, from, &out );
	EXPECT_EQ( b.msg.readcount, b.msg.cursize ) << "the reader takes exactly what the writer wrote";
	return out;
}

// A frame writer for the reader's tests: header, commands, area bits, states and entities.
struct FrameSpec {
	// The defaults describe the smallest good frame: not a delta, no commands, area bytes or
	// players, and an entity list that holds just its closing 0.
	int framenum = 10;
	int deltaFrame = 0;
	int flags = 0;
	// The offset counts back from framenum: 2 in frame 102 names a command of frame 100.
	std::vector<std::pair<int, std::string>> commands;   // offset, text
	// With -1 no count byte is written at all, which is what a frame without
	// FRAMESNAP_FLAG_MULTIPOV needs; 0 would still write a count of zero.
	int mvTargetBytes = -1;                              // multi-view: mask bytes after each command
	std::vector<uint8_t> areabits;
	game_state_t gameState = {};
	std::vector<player_state_t> players;
	// Must equal the state the reader will use as its reference, usually one in the client's ring,
	// and must still exist when WriteFrame runs.
	const player_state_t *playerFrom = nullptr;
	// Entity records are written by the test itself after the opcode.
	std::function<void( msg_t * )> entities = []( msg_t *msg ) { MSG_WriteShort( msg, 0 ); };
};

// The order of the blocks is the order the reader expects. The length in front is known only at
// the end, so two bytes are reserved for it and patched last.
void WriteFrame( msg_t *msg, const FrameSpec &f ) {
	const size_t lengthPos = msg->cursize;
	MSG_WriteShort( msg, 0 );
	MSG_WriteLong( msg, 1000 + f.framenum );
	MSG_WriteLong( msg, f.framenum );
	MSG_WriteLong( msg, f.deltaFrame );
	MSG_WriteLong( msg, 77 );
	MSG_WriteByte( msg, f.flags );
	MSG_WriteByte( msg, 9 );
	MSG_WriteByte( msg, svc_gamecommands );
	for( const auto &c : f.commands ) {
		MSG_WriteShort( msg, c.first );
		MSG_WriteString( msg, c.second.c_str() );
		if( f.mvTargetBytes >= 0 ) {
			// Each mask byte has a different single bit: a count of 2 gives 0x80, 0x40, so a test
			// can tell whether the reader kept the bytes in order.
			MSG_WriteByte( msg, f.mvTargetBytes );
			for( int i = 0; i < f.mvTargetBytes; i++ )
				MSG_WriteByte( msg, 0x80 >> i );
		}
	}
	// The command list carries no count; -1 where the next offset would stand ends it.
	MSG_WriteShort( msg, -1 );
	MSG_WriteByte( msg, (int)f.areabits.size() );
	MSG_WriteData( msg, f.areabits.data(), f.areabits.size() );
	// The game state is written as its difference from zero, even in a delta frame. An all-zero
	// gameState therefore sends no change, and the reader keeps what its old frame holds.
	SNAP_WriteDeltaGameState( msg, nullptr, &f.gameState );
	for( const auto &ps : f.players )
		SNAP_WritePlayerstate( msg, f.playerFrom, &ps );
	// Each player state begins with its own opcode, so a 0 in that place ends the list.
	MSG_WriteByte( msg, 0 );
	MSG_WriteByte( msg, svc_packetentities );
	f.entities( msg );
	// The length leaves out its own two bytes and is stored low byte first: 300 becomes 0x2C,
	// 0x01.
	const size_t length = msg->cursize - lengthPos - 2;
	msg->data[lengthPos] = (uint8_t)length;
	msg->data[lengthPos + 1] = (uint8_t)( length >> 8 );
}

// The other fields are zero, so two entities of one number differ in x alone.
entity_state_t Entity( int number, float x ) {
	entity_state_t e = {};
	e.number = number;
	e.origin[0] = x;
	e.modelindex = 1;
	return e;
}

// The client's side: a ring of frames with area buffers, and baselines.
struct Client {
	// The trailing () zeroes the frames, so an entry counts as invalid until a frame is parsed
	// into it. Frame n goes to entry n modulo the ring size: 40 and 72 share entry 8.
	std::unique_ptr<snapshot_t[]> ring{ new snapshot_t[SNAP_UPDATE_BACKUP]() };
	std::unique_ptr<entity_state_t[]> baselines{ new entity_state_t[MAX_EDICTS]() };
	uint8_t areas[SNAP_UPDATE_BACKUP][16] = {};
	Client() {
		for( int i = 0; i < SNAP_UPDATE_BACKUP; i++ ) {
			// A snapshot does not own its area buffer, so each entry is given one before the first
			// parse. The entries point into this object, which therefore must not move.
			ring[i].areabits = areas[i];
			ring[i].areabytes = sizeof( areas[i] );
		}
	}
	// The result points into the ring and is overwritten by the frame 32 later. last is the
	// previous frame, used to tell new game commands from repeated ones; with null the commands
	// sent count as new.
	snapshot_t *Parse( const FrameSpec &f, snapshot_t *last = nullptr ) {
		Buffer b;
		WriteFrame( &b.msg, f );
		snapshot_t *frame = SNAP_ParseFrame( &b.msg, last, nullptr, ring.get(), baselines.get(), 0 );
		EXPECT_EQ( b.msg.readcount, b.msg.cursize );
		return frame;
	}
};

}  // namespace

TEST( SnapStates, PlayerStatesSurviveTheirDelta ) {
	Env env;
	const player_state_t ps = SomePlayer();
	player_state_t out = RoundTrip( nullptr, ps );
	EXPECT_EQ( out.pmove.origin[0], -100.5f );
	EXPECT_EQ( out.pmove.origin[2], 24.25f );
	EXPECT_EQ( out.pmove.velocity[1], 320 );
	EXPECT_EQ( out.pmove.pm_flags, 0x4001 );
	EXPECT_EQ( out.pmove.stats[3], -5 );
	EXPECT_EQ( out.pmove.delta_angles[1], -1234 );
	EXPECT_FLOAT_EQ( out.viewangles[1], 90 );
	EXPECT_EQ( out.event[0], 12 );
	EXPECT_EQ( out.eventparm[0], 200 );
	EXPECT_EQ( out.event[1], 5 );
	EXPECT_EQ( out.eventparm[1], 0 );
	EXPECT_EQ( out.viewheight, -8 );
	EXPECT_EQ( out.fov, 110 );
	EXPECT_EQ( out.inventory[63], 255 );
	EXPECT_EQ( out.stats[40], -300 );
	EXPECT_EQ( out.plrkeys, 0x21 );
	EXPECT_EQ( out.POVnum, 3u );
	EXPECT_EQ( out.playerNum, 2u );

	// Against itself: events (which last one frame) still travel; the rest stays.
	player_state_t next = ps;
	// The reference still holds event 12 with parameter 200. A reader that treated a zero as
	// "unchanged" would bring the old event back and fire it twice.
	next.event[0] = next.event[1] = 0;
	next.eventparm[0] = 0;
	out = RoundTrip( &ps, next );
	EXPECT_EQ( out.event[0], 0 );
	EXPECT_EQ( out.eventparm[0], 0 );
	EXPECT_EQ( out.stats[40], -300 );

	// Positions truncate toward zero at 1/16 unit.
	next.pmove.origin[0] = -1.99f;
	// -1.99 x 16 is -31.84, cut to -31, and -31/16 is -1.9375. Rounding down would give -32 and so
	// -2.
	EXPECT_EQ( RoundTrip( &ps, next ).pmove.origin[0], -1.9375f );
}

// Pins the exact bytes, so that a change of field order or mask layout shows even when writer and
// reader change together and a round trip would still succeed.
TEST( SnapStates, WireSizesOfSmallChanges ) {
	Env env;
	player_state_t base = {};
	// A POVnum of 0 would be refused by the reader inside RoundTrip, even where it is unchanged.
	base.POVnum = 1;
	size_t bytes;
	RoundTrip( &base, base, &bytes );
	EXPECT_EQ( bytes, 1u + 1 + 8 ) << "opcode, one bit byte 0 and the stats mask";

	player_state_t inv = base;
	inv.inventory[40] = 3;
	Buffer b;
	SNAP_WritePlayerstate( &b.msg, &base, &inv );
	// Two bit bytes, then the inventory mask: item 40 is bit 8 of the second long, hence the 1 in
	// the mask's sixth byte. The item's count 3 follows as one byte, and the empty 8-byte stats
	// mask closes the record.
	const uint8_t expected[] = { svc_playerinfo, 0x80, 0x10, 0, 0, 0, 0, 0, 1, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0 };
	ASSERT_EQ( b.msg.cursize, sizeof( expected ) );
	EXPECT_EQ( memcmp( b.data, expected, sizeof( expected ) ), 0 );

	// The stats mask follows the inventory's order: entry 0 is bit 0 of the first long.
	player_state_t stat = base;
	stat.stats[0] = 1;
	Buffer s;
	SNAP_WritePlayerstate( &s.msg, &base, &stat );
	// One bit byte of 0, the 8-byte mask with its lowest bit set, then the value 1 as a 16-bit
	// number, low byte first.
	const uint8_t statBytes[] = { svc_playerinfo, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0 };
	ASSERT_EQ( s.msg.cursize, sizeof( statBytes ) );
	EXPECT_EQ( memcmp( s.data, statBytes, sizeof( statBytes ) ), 0 );

	// The bound the writer keeps room for holds for a state that changes everything.
	player_state_t all = SomePlayer();
	// Adding 1 keeps entry 0 from being zero, which would equal the null reference and not be
	// sent.
	for( int i = 0; i < PS_MAX_STATS; i++ )
		all.stats[i] = (int16_t)( i + 1 );
	for( int i = 0; i < MAX_ITEMS; i++ )
		all.inventory[i] = i + 1;
	for( int i = 0; i < PM_STAT_SIZE; i++ )
		all.pmove.stats[i] = (int16_t)( i + 1 );
	// These are the vector components that SomePlayer leaves at zero.
	all.pmove.velocity[0] = all.pmove.velocity[2] = all.pmove.origin[1] = 5;
	all.pmove.delta_angles[0] = all.pmove.delta_angles[2] = 1;
	all.viewangles[0] = all.viewangles[2] = 1;
	RoundTrip( nullptr, all, &bytes );
	EXPECT_LE( bytes, SNAP_MAX_PLAYERSTATE_BYTES );
}

TEST( SnapStates, GameStateDeltaCarriesOnlyChanges ) {
	Env env;
	game_state_t a = {}, b = {};
	b.longstats[7] = -9;
	b.stats[15] = 4321;
	b.stats[0] = -1;
	Buffer m;
	SNAP_WriteDeltaGameState( &m.msg, &a, &b );
	// Opcode, a byte and a short of change masks, one long for longstats[7] and two shorts for
	// stats[0] and stats[15]: 12 bytes.
	EXPECT_EQ( m.msg.cursize, 1u + 1 + 2 + 4 + 2 + 2 );
	EXPECT_EQ( MSG_ReadByte( &m.msg ), svc_match );
	game_state_t out;
	SNAP_ReadDeltaGameState( &m.msg, &a, &out );
	// The whole struct is compared, so the unchanged fields must have been copied from the
	// reference into the unset out.
	EXPECT_EQ( memcmp( &out, &b, sizeof( b ) ), 0 );
}

TEST( SnapStates, BadPlayerNumbersAreDropErrors ) {
	Env env;
	player_state_t zero = {};
	Buffer b;
	// With nothing changed the POVnum is not on the wire at all, so the reader has to check the
	// finished state and not just a number it has read.
	SNAP_WritePlayerstate( &b.msg, &zero, &zero );
	MSG_ReadByte( &b.msg );
	player_state_t out;
	EXPECT_NE( DropErrorOf( [&] { SNAP_ParsePlayerstate( &b.msg, &zero, &out ); } ).find( "Invalid POVnum 0" ),
		std::string::npos ) << "even when nothing changed from a zero reference";
}

TEST( SnapRead, WholeAndDeltaFramesAndTheirValidity ) {
	Env env;
	Client cl;
	// Entities of a whole frame are deltas from these baselines, so they must be in place before
	// the frame is parsed.
	cl.baselines[5] = Entity( 5, 50 );
	cl.baselines[7] = Entity( 7, 70 );

	FrameSpec whole;
	whole.framenum = 40;
	whole.areabits = { 0x03, 0x01 };
	whole.gameState.longstats[2] = 99;
	whole.players = { SomePlayer() };
	whole.entities = [&]( msg_t *msg ) {
		const entity_state_t e5 = Entity( 5, 51 ), e7 = cl.baselines[7];
		// The first flag forces a record even without a change. Entity 7 equals its baseline and
		// would otherwise be missing from the frame; its x of 70 below comes from the client's own
		// baseline.
		MSG_WriteDeltaEntity( &cl.baselines[5], &e5, msg, true, false );
		MSG_WriteDeltaEntity( &cl.baselines[7], &e7, msg, true, false );
		MSG_WriteShort( msg, 0 );
	};
	snapshot_t *f40 = cl.Parse( whole );
	EXPECT_TRUE( f40->valid );
	EXPECT_EQ( f40->serverFrame, 40u );
	EXPECT_EQ( f40->serverTime, 1040u );
	EXPECT_EQ( f40->ucmdExecuted, 77u );
	EXPECT_EQ( f40->areabits[1], 0x01 );
	EXPECT_EQ( f40->areabits[2], 0 );
	EXPECT_EQ( f40->gameState.longstats[2], 99 );
	ASSERT_EQ( f40->numplayers, 1 );
	EXPECT_EQ( f40->playerState.pmove.gravity, 850 );
	ASSERT_EQ( f40->numEntities, 2 );
	EXPECT_EQ( f40->parsedEntities[0].origin[0], 51 );
	EXPECT_EQ( f40->parsedEntities[1].origin[0], 70 );

	// Delta from 40: 5 changes, 7 is removed, 9 enters from its baseline.
	cl.baselines[9] = Entity( 9, 90 );
	FrameSpec delta;
	delta.framenum = 41;
	delta.deltaFrame = 40;
	delta.flags = FRAMESNAP_FLAG_DELTA;
	delta.players = { SomePlayer() };
	// The reader will look up frame 40 in its ring and use the player state there, so the writer
	// must start from that same parsed state.
	delta.playerFrom = &f40->playerStates[0];
	// Records go out in rising number order (5, 7, 9), since the reader walks them alongside the
	// old frame's list.
	delta.entities = [&]( msg_t *msg ) {
		const entity_state_t e5 = Entity( 5, 52 ), e9 = cl.baselines[9];
		MSG_WriteDeltaEntity( &f40->parsedEntities[0], &e5, msg, false, false );
		MSG_WriteByte( msg, U_REMOVE );
		MSG_WriteByte( msg, 7 );
		MSG_WriteDeltaEntity( &cl.baselines[9], &e9, msg, true, false );
		MSG_WriteShort( msg, 0 );
	};
	snapshot_t *f41 = cl.Parse( delta );
	EXPECT_TRUE( f41->valid );
	EXPECT_EQ( f41->gameState.longstats[2], 99 ) << "an unchanged game state carries over from the old frame";
	ASSERT_EQ( f41->numEntities, 2 );
	EXPECT_EQ( f41->parsedEntities[0].origin[0], 52 );
	EXPECT_EQ( f41->parsedEntities[1].number, 9 );

	// An entity list that ends at once keeps every old entity unchanged.
	FrameSpec same = delta;
	same.framenum = 42;
	same.deltaFrame = 41;
	same.playerFrom = &f41->playerStates[0];
	same.entities = []( msg_t *msg ) { MSG_WriteShort( msg, 0 ); };
	snapshot_t *f42 = cl.Parse( same );
	ASSERT_EQ( f42->numEntities, 2 );
	EXPECT_EQ( f42->parsedEntities[1].origin[0], 90 );

	// Ring entry 8 now holds 72: a delta from 40 is too old and kept invalid.
	FrameSpec f72 = whole;
	f72.framenum = 72;
	cl.Parse( f72 );
	FrameSpec old = same;
	old.framenum = 73;
	old.deltaFrame = 40;
	// The frames that follow have no usable old frame, so player deltas would have nothing to be
	// read against.
	old.players.clear();
	// These frames are reported on the console and marked invalid, not dropped. Parse still checks
	// that they are read to their end, so the message after them would not be lost.
	testing::internal::CaptureStdout();
	EXPECT_FALSE( cl.Parse( old )->valid );
	old.framenum = 74;
	// The delta flag is still set, so a reference of 0 contradicts it.
	old.deltaFrame = 0;
	EXPECT_FALSE( cl.Parse( old )->valid );
	old.framenum = 75;
	old.deltaFrame = 60;   // an entry never filled
	EXPECT_FALSE( cl.Parse( old )->valid );
	const std::string out = testing::internal::GetCapturedStdout();
	EXPECT_NE( out.find( "Delta frame too old." ), std::string::npos );
	EXPECT_NE( out.find( "Invalid delta frame (not supposed to happen!)." ), std::string::npos );
	EXPECT_NE( out.find( "Delta from invalid frame (not supposed to happen!)." ), std::string::npos );
}

// A command's frame is framenum minus its offset, and it is new when that is later than the
// previous frame's number.
TEST( SnapRead, OnlyGameCommandsAfterThePreviousFrameAreNew ) {
	Env env;
	Client cl;
	FrameSpec a;
	a.framenum = 100;
	a.commands = { { 0, "first" } };
	snapshot_t *f100 = cl.Parse( a );
	ASSERT_EQ( f100->numgamecommands, 1 );
	EXPECT_STREQ( f100->gamecommandsData + f100->gamecommands[0].commandOffset, "first" );

	// Frame 102 repeats "first" (offset 2, from frame 100) and adds two.
	FrameSpec b;
	b.framenum = 102;
	// These belong to frames 100, 101 and 102. The previous frame is 100, so the first is dropped
	// and the other two are kept in order.
	b.commands = { { 2, "first" }, { 1, "second" }, { 0, "third" } };
	snapshot_t *f102 = cl.Parse( b, f100 );
	ASSERT_EQ( f102->numgamecommands, 2 );
	EXPECT_STREQ( f102->gamecommandsData + f102->gamecommands[0].commandOffset, "second" );
	EXPECT_STREQ( f102->gamecommandsData + f102->gamecommands[1].commandOffset, "third" );
	EXPECT_TRUE( f102->gamecommands[1].all );

	// Multi-view: old commands' masks are skipped, new ones keep theirs.
	FrameSpec mv = b;
	mv.framenum = 103;
	mv.flags = FRAMESNAP_FLAG_MULTIPOV;
	// "first" is from frame 100, already seen by 102. Its two mask bytes must still be read past,
	// or they would be taken for the next command's offset.
	mv.commands = { { 3, "first" }, { 0, "fourth" } };
	mv.mvTargetBytes = 2;
	snapshot_t *f103 = cl.Parse( mv, f102 );
	ASSERT_EQ( f103->numgamecommands, 1 );
	EXPECT_FALSE( f103->gamecommands[0].all );
	EXPECT_EQ( f103->gamecommands[0].targets[0], 0x80 );
	EXPECT_EQ( f103->gamecommands[0].targets[1], 0x40 );

	// 32 frames on, the new frame takes the previous one's ring entry: still only the new count.
	FrameSpec wrap;
	wrap.framenum = 135;
	// Offset 33 leads to frame 102, which is not after 103. The previous frame's number must be
	// taken before the entry is refilled: compared with 135 itself, "fifth" would look old too.
	wrap.commands = { { 33, "first" }, { 0, "fifth" } };
	snapshot_t *f135 = cl.Parse( wrap, f103 );
	ASSERT_EQ( f135, f103 );
	ASSERT_EQ( f135->numgamecommands, 1 );
	EXPECT_STREQ( f135->gamecommandsData + f135->gamecommands[0].commandOffset, "fifth" );
}

TEST( SnapRead, MalformedFramesAreDropErrors ) {
	Env env;
	Client cl;
	struct Case {
		const char *what;
		std::function<void( FrameSpec & )> change;
		const char *error;
	};
	const Case cases[] = {
		{ "65 new game commands", []( FrameSpec &f ) {
			// Offset 0 and no previous frame make each of them new, so they count against the
			// limit.
			for( int i = 0; i < 65; i++ )
				f.commands.push_back( { 0, "c" } );
		}, "SNAP_ParseFrame: too many gamecommands" },
		{ "more command text than the block holds", []( FrameSpec &f ) {
			// Twenty commands are within the count limit; it is their text, 20 x 1001 bytes with
			// the terminators, that does not fit.
			for( int i = 0; i < 20; i++ )
				f.commands.push_back( { 0, std::string( 1000, 'x' ) } );
		}, "SNAP_ParseFrame: too much gamecommands" },
		{ "more area bytes than the buffer", []( FrameSpec &f ) { f.areabits.assign( 17, 1 ); },
			"Invalid areabits size: 17 > 16" },
		{ "an entity number past the array", []( FrameSpec &f ) {
			f.entities = []( msg_t *msg ) {
				MSG_WriteByte( msg, 0x80 );
				MSG_WriteByte( msg, 0x01 );   // U_NUMBER16
				MSG_WriteShort( msg, 1024 );
			};
		}, "CL_ParsePacketEntities: bad number:1024" },
		// the client game reads the list as it stands: it never holds more than the array, and
		// its numbers rise
		{ "one entity number 3000 times", []( FrameSpec &f ) {
			f.entities = []( msg_t *msg ) {
				const entity_state_t e = Entity( 5, 0 );
				// The check is on strict order, so the second record already fails, long before
				// the array could fill.
				for( int i = 0; i < 3000; i++ )
					MSG_WriteDeltaEntity( &e, &e, msg, true, false );
				MSG_WriteShort( msg, 0 );
			};
		}, "SNAP_ParsePacketEntities: entity 5 does not follow entity 5" },
		{ "numbers that fall", []( FrameSpec &f ) {
			// Both numbers are good by themselves; the order alone is wrong.
			f.entities = []( msg_t *msg ) {
				const entity_state_t seven = Entity( 7, 0 ), six = Entity( 6, 0 );
				MSG_WriteDeltaEntity( &seven, &seven, msg, true, false );
				MSG_WriteDeltaEntity( &six, &six, msg, true, false );
				MSG_WriteShort( msg, 0 );
			};
		}, "SNAP_ParsePacketEntities: entity 6 does not follow entity 7" },
		{ "an entity list cut short", []( FrameSpec &f ) {
			// No closing 0 is written, so the reader runs out of message while looking for it.
			f.entities = []( msg_t *msg ) { MSG_WriteByte( msg, 0x01 ); MSG_WriteByte( msg, 3 ); };
		}, "CL_ParsePacketEntities: end of message" },
		{ "257 player states", []( FrameSpec &f ) {
			player_state_t ps = {};
			// A valid POVnum, so that the count is what fails and not the check of a player state.
			ps.POVnum = 1;
			f.players.assign( 257, ps );
		}, "SNAP_ParseFrame: too many playerinfos" },
	};
	for( const Case &c : cases ) {
		SCOPED_TRACE( c.what );
		FrameSpec f;
		c.change( f );
		Buffer b;
		WriteFrame( &b.msg, f );
		// Parsed directly and not through Client::Parse, whose check that the message was read to
		// its end does not hold after a drop.
		EXPECT_NE( DropErrorOf( [&] { SNAP_ParseFrame( &b.msg, nullptr, nullptr, cl.ring.get(), cl.baselines.get(), 0 ); } )
			.find( c.error ), std::string::npos );
	}

	// A wrong opcode in place of each block.
	const struct {
		size_t offsetFromBody;   // 0: game commands opcode
		const char *error;
	} opcodes[] = { { 0, "not gamecommands" } };
	for( const auto &o : opcodes ) {
		Buffer b;
		WriteFrame( &b.msg, FrameSpec() );
		// Two length bytes and an 18-byte header (four longs, two single bytes) come first, so the
		// opcode is byte 20.
		b.data[2 + 18 + o.offsetFromBody] = svc_nop;
		EXPECT_NE( DropErrorOf( [&] { SNAP_ParseFrame( &b.msg, nullptr, nullptr, cl.ring.get(), cl.baselines.get(), 0 ); } )
			.find( o.error ), std::string::npos );
	}

	// A baseline number past the array.
	Buffer b;
	// The same two bit bytes as in the entity case above, announcing a 16-bit number.
	MSG_WriteByte( &b.msg, 0x80 );
	MSG_WriteByte( &b.msg, 0x01 );
	MSG_WriteShort( &b.msg, 5000 );
	EXPECT_NE( DropErrorOf( [&] { SNAP_ParseBaseline( &b.msg, cl.baselines.get() ); } ).find( "bad entity number 5000" ),
		std::string::npos );
}

TEST( SnapRead, TheFullestFrameOfRisingNumbersIsTaken ) {
	Env env;
	Client cl;
	FrameSpec f;
	f.entities = []( msg_t *msg ) {
		// Number 0 ends the list, so 1 to MAX_EDICTS - 1 is the longest list that can rise
		// strictly. Each entity is written against itself, which leaves little more than its
		// number on the wire.
		for( int n = 1; n < MAX_EDICTS; n++ ) {
			const entity_state_t e = Entity( n, (float)n );
			MSG_WriteDeltaEntity( &e, &e, msg, true, false );
		}
		MSG_WriteShort( msg, 0 );
	};
	const snapshot_t *frame = cl.Parse( f );
	ASSERT_NE( frame, nullptr );
	ASSERT_EQ( frame->numEntities, MAX_EDICTS - 1 );
	EXPECT_EQ( frame->parsedEntities[MAX_EDICTS - 2].number, MAX_EDICTS - 1 );
}

TEST( SnapRead, RemovingAnEntityNotInTheOldFrameChangesNothing ) {
	Env env;
	Client cl;
	FrameSpec f;
	// The frame is whole, so there is no old entity 12 to remove. The reader must print its
	// message and go on to the closing 0.
	f.entities = []( msg_t *msg ) {
		MSG_WriteByte( msg, U_REMOVE );
		MSG_WriteByte( msg, 12 );
		MSG_WriteShort( msg, 0 );
	};
	testing::internal::CaptureStdout();
	snapshot_t *frame = cl.Parse( f );
	EXPECT_NE( testing::internal::GetCapturedStdout().find( "U_REMOVE: oldnum > newnum (can't remove from baseline!)" ),
		std::string::npos );
	EXPECT_EQ( frame->numEntities, 0 );
}

TEST( SnapRead, SkippingAFrameEndsRightAfterIt ) {
	Env env;
	FrameSpec f;
	f.framenum = 55;
	f.commands = { { 0, "hello" } };
	f.players = { SomePlayer() };
	Buffer b;
	WriteFrame( &b.msg, f );
	const size_t end = b.msg.cursize;
	// A byte after the frame shows that the skip stops at the frame's end and not at the end of
	// the message.
	MSG_WriteByte( &b.msg, svc_nop );
	snapshot_t header;
	// The header is not zeroed, so its area buffer must be declared absent by hand before the
	// reader sees it.
	header.areabits = nullptr;
	header.areabytes = 0;
	EXPECT_EQ( SNAP_SkipFrame( &b.msg, &header ), &header );
	EXPECT_EQ( b.msg.readcount, end );
	EXPECT_EQ( header.serverFrame, 55u );
	EXPECT_TRUE( header.valid );
}
