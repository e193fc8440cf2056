// Configstring indices and the game's configstring, print and client slots of the import table.
#include <gtest/gtest.h>

#include "support/print_capture.h"
#include "support/sv_unit_env.h"

using testsupport::SvUnitEnv;

namespace {

// Drives the configstring, print filter and client control code, both through direct calls and
// through the game_imports_t table that SV_FillGameImports fills. A test starts with a new
// SvUnitEnv and a client in slot 0, then reads results from the globals sv and svs or from that
// client's command queues. Errors are checked with Drops, which turns a thrown ComDropError into a
// bool. sv.state decides whether a new configstring is also sent to clients, so it has to be set
// before the calls whose queueing a test checks.
class SvConfigstrings : public ::testing::Test {
protected:
	SvUnitEnv env;
	game_imports_t gi;
	client_t *cl = nullptr;
	void SetUp() override {
		SV_FillGameImports( &gi );
		cl = env.Client( 0 );
	}
};

// Runs f and says whether it raised a drop error.
template <typename F> bool Drops( F f ) {
	// ComDropError alone counts as a drop; another exception type passes through, so it is not
	// mistaken for the expected error.
	try {
		f();
	} catch( const ComDropError & ) {
		return true;
	}
	return false;
}

}  // namespace

TEST_F( SvConfigstrings, IndicesAreFoundCreatedAndAnnouncedOnceRunning ) {
	// Index 0 means "no asset": empty and null names get it without using up a slot, and real
	// names start at 1.
	EXPECT_EQ( SV_ModelIndex( "" ), 0 );
	EXPECT_EQ( SV_ModelIndex( nullptr ), 0 );

	sv.state = SERVERSTATE_LOADING;
	EXPECT_EQ( SV_ModelIndex( "models/a.md3" ), 1 );
	EXPECT_EQ( cl->reliableSequence, 0u );   // stored silently while loading
	EXPECT_EQ( SV_ModelIndex( "models/a.md3" ), 1 );

	sv.state = SERVERSTATE_RUNNING;
	// Indices count within their own range, so the first sound gets 1 although a model already
	// holds 1.
	EXPECT_EQ( SV_SoundIndex( "sounds/b.wav" ), 1 );
	EXPECT_STREQ( sv.configstrings[CS_SOUNDS + 1], "sounds/b.wav" );
	// The command carries the absolute number, CS_SOUNDS + 1 = 289. It sits in slot 1 because the
	// sequence goes from 0 to 1 with the first command.
	EXPECT_STREQ( cl->reliableCommands[1], "cs 289 \"sounds/b.wav\"" );
	EXPECT_EQ( SV_ModelIndex( "models/c.md3" ), 2 );
}

TEST_F( SvConfigstrings, IndexErrors ) {
	// A name has to fit 64 bytes with its terminator: 63 characters pass, 64 raise a drop.
	EXPECT_TRUE( Drops( [] { SV_ImageIndex( std::string( 64, 'x' ).c_str() ); } ) );
	EXPECT_FALSE( Drops( [] { SV_ImageIndex( std::string( 63, 'x' ).c_str() ); } ) );
	// While loading, the skins below are stored without queueing a reliable command for each one.
	sv.state = SERVERSTATE_LOADING;
	// Slot 0 stays reserved, so MAX_SKINFILES - 1 names fill the range and the next new one drops.
	for( int i = 1; i < MAX_SKINFILES; i++ )
		SV_SkinIndex( va( "skins/%d.skin", i ) );
	EXPECT_TRUE( Drops( [] { SV_SkinIndex( "skins/one-too-many.skin" ); } ) );
	// A full range still answers lookups: this name was added second, so it is found at 2.
	EXPECT_EQ( SV_FindIndex( "skins/2.skin", CS_SKINFILES, MAX_SKINFILES, false ), 2 );
}

TEST_F( SvConfigstrings, TheGameSetsItsOwnConfigstrings ) {
	{
		PrintCapture capture;
		// A protected index is refused with a print and not a drop, and its slot stays empty.
		gi.ConfigString( 3, "mine" );
		EXPECT_NE( capture.Text().find( "configstring 3 is server protected" ), std::string::npos );
	}
	EXPECT_STREQ( sv.configstrings[3], "" );
	EXPECT_TRUE( Drops( [&] { gi.ConfigString( MAX_CONFIGSTRINGS, "x" ); } ) );
	EXPECT_TRUE( Drops( [&] { gi.ConfigString( -1, "x" ); } ) );

	gi.ConfigString( 5, "title" );
	gi.ConfigString( 5, "title" );
	EXPECT_EQ( cl->reliableSequence, 1u );   // the same text again sends nothing
	EXPECT_STREQ( cl->reliableCommands[1], "cs 5 \"title\"" );

	// A value that is too long is cut to 63 characters, where an overlong asset name would drop.
	gi.ConfigString( 6, std::string( 70, 'y' ).c_str() );
	EXPECT_EQ( strlen( sv.configstrings[6] ), 63u );

	// The value travels inside quotes in the "cs" command, so an unpaired quote would upset its
	// parsing; the string is refused and the slot stays empty.
	gi.ConfigString( 7, "unbalanced \"quote" );
	EXPECT_STREQ( sv.configstrings[7], "" );

	sv.state = SERVERSTATE_LOADING;
	gi.ConfigString( 9, "quiet" );
	EXPECT_STREQ( sv.configstrings[9], "quiet" );
	EXPECT_STREQ( gi.GetConfigString( 9 ), "quiet" );
	// Reading past the end gives null, unlike writing there, which drops.
	EXPECT_EQ( gi.GetConfigString( MAX_CONFIGSTRINGS ), nullptr );
	EXPECT_EQ( cl->reliableSequence, 1u );
}

TEST_F( SvConfigstrings, GamePrintsDropControlBytes ) {
	struct Case { const char *in; bool highchars; const char *out; };
	// Without highchars a byte from 0x80 up loses its top bit: 0xe9 becomes 0x69, 'i'. 0x80 would
	// become 0 and end the string, so it turns into '?'. Control bytes such as 0x01 and tab
	// vanish, while newline and 0x7f stay.
	const Case cases[] = {
		{ "plain\n", true, "plain\n" },
		{ "a\x01\tb", true, "ab" },
		{ "caf\xe9", true, "caf\xe9" },
		{ "caf\xe9", false, "cafi" },
		{ "\x80!", false, "?!" },
		{ "\x7f", false, "\x7f" },
	};
	for( const Case &c : cases ) {
		char out[64];
		SV_FilterGamePrint( c.in, out, sizeof( out ), c.highchars );
		EXPECT_STREQ( out, c.out ) << c.in;
	}
	char big[MAX_PRINTMSG + 10];
	// The return value is the length written: 5000 characters are cut to 3071 by the print limit,
	// though the buffer is larger than MAX_PRINTMSG.
	EXPECT_EQ( SV_FilterGamePrint( std::string( 5000, 'z' ).c_str(), big, sizeof( big ), true ), 3071u );
}

TEST_F( SvConfigstrings, GameCommandsAndClientControl ) {
	// Slot 1 is connected but not spawned. Entity n belongs to client n - 1, entity 0 being the
	// world, so edict 2 below is this client.
	env.Client( 1, CS_CONNECTED );
	gi.GameCmd( reinterpret_cast<edict_t *>( env.Edict( 0 ) ), "worldspawn gets nothing" );
	gi.GameCmd( reinterpret_cast<edict_t *>( env.Edict( 2 ) ), "not spawned" );
	EXPECT_EQ( svs.clients[1].gameCommandCount, 0 );
	// A null entity addresses the spawned clients, so slot 0 gets the command and slot 1 still has
	// none.
	gi.GameCmd( nullptr, "to all" );
	EXPECT_EQ( cl->gameCommandCount, 1 );
	EXPECT_EQ( svs.clients[1].gameCommandCount, 0 );

	EXPECT_EQ( gi.GetClientState( 0 ), CS_SPAWNED );
	EXPECT_EQ( gi.GetClientState( 1 ), CS_CONNECTED );
	EXPECT_EQ( gi.GetClientState( SvUnitEnv::kClients ), -1 );
	EXPECT_EQ( gi.GetClientState( -1 ), -1 );

	gi.DropClient( reinterpret_cast<edict_t *>( env.Edict( 0 ) ), 0, "no" );   // the world: ignored
	gi.DropClient( reinterpret_cast<edict_t *>( env.Edict( 1 ) ), 2, "Kicked" );
	EXPECT_EQ( cl->state, CS_ZOMBIE );
	// Reliable commands live in a ring of 64, so masking the sequence with 63 finds the newest
	// one.
	EXPECT_STREQ( cl->reliableCommands[cl->reliableSequence & 63], "disconnect 2 \"Kicked\"" );
}

TEST_F( SvConfigstrings, EntityArraysAreChecked ) {
	// These three calls break one rule each: a null array, an entity size that is too small, and
	// one entity more than MAX_EDICTS.
	EXPECT_TRUE( Drops( [&] { gi.LocateEntities( nullptr, 400, 1, 10 ); } ) );
	EXPECT_TRUE( Drops( [&] { gi.LocateEntities( reinterpret_cast<edict_t *>( env.Edict( 0 ) ), 179, 1, 10 ); } ) );
	EXPECT_TRUE( Drops( [&] { gi.LocateEntities( reinterpret_cast<edict_t *>( env.Edict( 0 ) ), 400, 1, MAX_EDICTS + 1 ); } ) );
	gi.LocateEntities( reinterpret_cast<edict_t *>( env.Edict( 0 ) ), (int)sizeof( testsupport::SvTestEdict ), 3,
		SvUnitEnv::kEdicts );
	EXPECT_EQ( sv.gi.max_clients, 3 );
	// The size given above is the stride between entities; with it, number to pointer and pointer
	// to number are exact inverses.
	EXPECT_EQ( SV_EDICT_NUM( 2 ), reinterpret_cast<edict_t *>( env.Edict( 2 ) ) );
	EXPECT_EQ( SV_NUM_FOR_EDICT( reinterpret_cast<edict_t *>( env.Edict( 3 ) ) ), 3 );
}

TEST_F( SvConfigstrings, BaselinesAreMadeFromACopy ) {
	// The door has a model but no SVF_TRANSMITORIGIN2, so its baseline takes origin2 from origin:
	// 32 and not the stale 99.
	testsupport::SvTestEdict *door = env.Edict( 6 );
	door->r.inuse = 1;
	door->s.modelindex = 3;
	door->s.origin[0] = 32;
	door->s.origin2[0] = 99;
	// The flag makes the beam keep its own origin2, and its effects alone are enough to earn a
	// baseline without a model.
	testsupport::SvTestEdict *beam = env.Edict( 7 );
	beam->r.inuse = 1;
	beam->r.svflags = SVF_TRANSMITORIGIN2;
	beam->s.effects = 1;
	beam->s.origin2[0] = 5;
	testsupport::SvTestEdict *bare = env.Edict( 8 );
	bare->r.inuse = 1;

	SV_CreateBaseline();
	EXPECT_EQ( sv.baselines[6].number, 6 );
	EXPECT_EQ( sv.baselines[6].origin2[0], 32 );
	EXPECT_EQ( door->s.origin2[0], 99 );   // the game's entity is left alone
	EXPECT_EQ( door->s.number, 0 );
	EXPECT_EQ( sv.baselines[7].origin2[0], 5 );
	EXPECT_EQ( sv.baselines[8].number, 0 );   // nothing to see: no baseline
}
