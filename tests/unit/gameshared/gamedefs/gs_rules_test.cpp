// The small rules both hosts apply alike: jump pads, water levels and boxes of entity states,
// animation frames, the game type's name, obituaries and match help texts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/fake_movement_host.h"

using namespace testsupport;

namespace {

// Calls the shared rule functions directly, without running a player move, and compares their
// results with tables of worked cases. A FakeMovementHost is created where a rule needs a world to
// probe, a place to send events or errors, or the global gs state; the purely arithmetic and text
// rules run without one. Output buffers and states are often filled with recognisable old values
// first, so that a function which fails to write, or writes when it should not, is noticed.
TEST( SharedRulesTest, JumpPadsLaunchOnlyNormalPlayersAndNeverWithWhatIsNoNumber ) {
	FakeMovementHost host;
	entity_state_t pad = {};
	VectorSet( pad.origin2, 100, NAN, 700 );   // a pad whose launch could not be computed sideways
	struct Case {
		const char *what;
		int type;
		bool launched;
	} const cases[] = {
		{ "normal", PM_NORMAL, true },
		{ "spectator", PM_SPECTATOR, false },
		{ "gib", PM_GIB, false },
	};
	for( const Case &c : cases ) {
		host.events.clear();
		const vec3_t origin = { 0, 0, 24 };
		player_state_t ps = FakeStandingPlayer( origin );
		// The number 4 must come back as the event's entity, which shows that the event is sent
		// for this player and not for a fixed one.
		ps.POVnum = 4;
		ps.pmove.pm_type = c.type;
		ps.pmove.pm_flags = PMF_ON_GROUND | PMF_WALLJUMPCOUNT;
		// A launch replaces the velocity instead of adding to it: this 33 must become 0, because
		// the pad's sideways part is NaN and counts as 0. Types that are not launched keep the 33.
		ps.pmove.velocity[1] = 33;
		GS_TouchPushTrigger( &ps, &pad );
		if( c.launched ) {
			EXPECT_EQ( ps.pmove.velocity[0], 100 ) << c.what;
			EXPECT_EQ( ps.pmove.velocity[1], 0 ) << c.what;
			EXPECT_EQ( ps.pmove.velocity[2], 700 ) << c.what;
			// Equality, not a bit test, because the launch must also clear the ground and wall
			// jump flags set above.
			EXPECT_EQ( ps.pmove.pm_flags, PMF_JUMPPAD_TIME ) << c.what;
			ASSERT_EQ( host.events.size(), 1u ) << c.what;
			EXPECT_EQ( host.events[0].entNum, 4 ) << c.what;
			EXPECT_EQ( host.events[0].ev, EV_JUMP_PAD ) << c.what;
			EXPECT_EQ( host.events[0].parm, 0 ) << c.what;
		} else {
			EXPECT_EQ( ps.pmove.velocity[1], 33 ) << c.what;
			EXPECT_EQ( ps.pmove.pm_flags, PMF_ON_GROUND | PMF_WALLJUMPCOUNT ) << c.what;
			EXPECT_TRUE( host.events.empty() ) << c.what;
		}
	}
}

TEST( SharedRulesTest, WaterLevelRisesInStepsOf26And22AboveTheFeet ) {
	FakeMovementHost host;
	const vec3_t waterMins = { -100, -100, 0 }, waterMaxs = { 100, 100, 40 };
	host.AddBox( waterMins, waterMaxs, CONTENTS_WATER );
	const vec3_t slimeMins = { 200, -100, 0 }, slimeMaxs = { 300, 100, 500 };
	host.AddBox( slimeMins, slimeMaxs, CONTENTS_SLIME );
	const vec3_t mins = { -16, -16, -24 }, maxs = { 16, 16, 40 };
	struct Case {
		const char *what;
		float x, z;
		int level;
	} const cases[] = {
		{ "dry", 500, 24, 0 },
		{ "feet: the point at z 27 is wet, 53 is not", 0, 50, 1 },
		{ "waist: 1 and 27 under 40, 49 above", 0, 24, 2 },
		{ "head under slime", 250, 100, 3 },
	};
	// The points tested lie 1, 27 and 49 units above the feet, where the feet are at z + mins[2].
	// For z 50 that gives 27, 53 and 75, so one point is under the water's top of 40; for z 24 it
	// gives 1, 27 and 49, so two are.
	for( const Case &c : cases ) {
		entity_state_t state = {};
		VectorSet( state.origin, c.x, 0, c.z );
		EXPECT_EQ( GS_WaterLevel( &state, mins, maxs ), c.level ) << c.what;
	}
}

TEST( SharedRulesTest, BoxesUnpackFromTheSolidValue ) {
	FakeMovementHost host;
	struct Case {
		const char *what;
		int solid;
		vec3_t mins, maxs;
	} const cases[] = {
		{ "standing player: x 2, zd 3, zu 9", 2 | 3 << 5 | 9 << 10, { -16, -16, -24 }, { 16, 16, 40 } },
		{ "not solid", 0, { 0, 0, 0 }, { 0, 0, -32 } },
		{ "largest", 30 | 31 << 5 | 63 << 10, { -240, -240, -248 }, { 240, 240, 472 } },
	};
	// The value packs x in the low 5 bits, zd in the next 5 and zu from bit 10 up, in steps of 8
	// units, with 32 taken off zu so that a top can lie below the origin. The standing player
	// gives 2 x 8 = 16, 3 x 8 = 24 and 9 x 8 - 32 = 40. A value of 0 therefore yields a top of
	// -32, not an empty box at 0.
	for( const Case &c : cases ) {
		entity_state_t state = {};
		state.solid = c.solid;
		vec3_t mins, maxs;
		GS_BBoxForEntityState( &state, mins, maxs );
		for( int i = 0; i < 3; i++ ) {
			EXPECT_EQ( mins[i], c.mins[i] ) << c.what << " " << i;
			EXPECT_EQ( maxs[i], c.maxs[i] ) << c.what << " " << i;
		}
	}
	entity_state_t brush = {};
	brush.solid = SOLID_BMODEL;
	vec3_t mins, maxs;
	// The host's error call arrives here as an exception, so reaching FAIL means that the function
	// returned with a box for something that has none.
	try {
		GS_BBoxForEntityState( &brush, mins, maxs );
		FAIL() << "a brush model has no packed box";
	} catch( const FakeHostError &e ) {
		EXPECT_EQ( std::string( e.what() ), "GS_BBoxForEntityState: called for a brush model\n" );
	}
}

TEST( SharedRulesTest, HealthAndArmourRoundUpBelowOneElseToTheNearestHalvesUp ) {
	struct Case { float value; int rounded; };
	// Below 1 the value is rounded up, so a remainder of 0.2 shows as 1 and not as 0, and -1.5
	// becomes -1. From 1 on, halves go up: 1.49 gives 1 and 1.5 gives 2.
	static const Case cases[] = {
		{ 0.2f, 1 }, { 0.0f, 0 }, { -0.5f, 0 }, { -1.5f, -1 }, { 1.0f, 1 },
		{ 1.49f, 1 }, { 1.5f, 2 }, { 99.5f, 100 }, { 100.4f, 100 },
	};
	for( const Case &c : cases )
		EXPECT_EQ( GS_RoundedHealth( c.value ), c.rounded ) << c.value;
}

TEST( SharedRulesTest, FramesForTimeRunLoopAndEnd ) {
	struct Case {
		const char *what;
		unsigned int cur, start;
		float frametime;
		int first, last, looping;
		bool force;
		int frame;
		float fraction;
	} const cases[] = {
		{ "not started", 1000, 1000, 100, 10, 19, 10, false, 10, 0 },
		{ "one frame animation", 5000, 1000, 100, 7, 7, 0, false, 7, 1 },
		{ "halfway into frame 12", 1250, 1000, 100, 10, 19, 0, false, 12, 0.5f },
		{ "2500 ms looping 10", 3500, 1000, 100, 10, 19, 10, false, 15, 0 },
		{ "2500 ms not looping: ended", 3500, 1000, 100, 10, 19, 0, false, -1, 0 },
		{ "the last frame of a full loop", 2900, 1000, 100, 10, 19, 10, false, 19, 0 },
		{ "the first frame of the second loop", 3000, 1000, 100, 10, 19, 10, false, 10, 0 },
		{ "2500 ms forced loop over the last 9", 3500, 1000, 100, 10, 19, 0, true, 17, 0 },
		{ "looping one frame holds the last at fraction 1", 3550, 1000, 100, 10, 19, 1, false, 19, 1 },
		{ "start in the future by wrap", 10, 4294967000u, 100, 0, 5, 0, false, 0, 0 },
		{ "a frame time of 0 has run past every frame", 1100, 1000, 0, 10, 19, 0, false, -1, 0 },
	};
	// A loop replays the last frames of the range once the first pass is over. Forced over the
	// last 9, the loop starts at 19 - 9 + 1 = 11; 2500 ms are 25 frames, 15 of them past the first
	// 10, and 15 mod 9 = 6 gives frame 17. In the wrap case the times are compared as they stand:
	// an unsigned difference would be 306 ms and give frame 3, not 0.
	for( const Case &c : cases ) {
		// -1 is a real result, for an animation that has ended, so the start value has to be a
		// different one.
		int frame = -99;
		const float fraction =
			GS_FrameForTime( &frame, c.cur, c.start, c.frametime, c.first, c.last, c.looping, c.force );
		EXPECT_EQ( frame, c.frame ) << c.what;
		EXPECT_NEAR( fraction, c.fraction, 1e-5 ) << c.what;
	}
}

TEST( SharedRulesTest, GametypeNameKeepsSixtyThreeCharacters ) {
	FakeMovementHost host;
	GS_SetGametypeName( "ctf" );
	EXPECT_STREQ( gs.gametypeName, "ctf" );
	GS_SetGametypeName( std::string( 100, 'x' ).c_str() );
	// Building a string from the name stops at its terminator, so this also shows that the
	// shortened name is terminated.
	EXPECT_EQ( std::string( gs.gametypeName ), std::string( 63, 'x' ) );
}

TEST( SharedRulesTest, ObituariesByMeansOfDeathAndWhoDidIt ) {
	// Both hold 0, so the attacker can be told from the victim by address alone. A null attacker
	// stands for nobody.
	const int victim = 0, other = 0;
	struct Case {
		const char *what;
		const void *attacker;
		int mod;
		const char *first, *second;
	} const cases[] = {
		{ "lava alone", nullptr, MOD_LAVA, "sacrificed to the lava god", "" },
		{ "own rocket", &victim, MOD_ROCKET_W, "died", "" },
		{ "own barrel", &victim, MOD_BARREL, "blew up", "" },
		{ "hurt trigger", nullptr, MOD_TRIGGER_HURT, "was in the wrong place", "" },
		{ "another's rocket splash", &other, MOD_ROCKET_SPLASH_S, "almost dodged", "'s rocket" },
		{ "strong gunblade", &other, MOD_GUNBLADE_S, "could not hide from", "'s almighty gunblade" },
		{ "telefrag", &other, MOD_TELEFRAG, "tried to invade", "'s personal space" },
		{ "lava with the world as attacker", &other, MOD_LAVA, "was killed by", "" },
	};
	for( const Case &c : cases ) {
		// Both buffers start with text, so a case without a second part must actively empty
		// message2 and not just leave it alone.
		char message[GS_OBITUARY_MESSAGE_SIZE] = "old", message2[GS_OBITUARY_MESSAGE_SIZE] = "old";
		GS_Obituary( &victim, 0, c.attacker, c.mod, message, message2 );
		EXPECT_STREQ( message, c.first ) << c.what;
		EXPECT_STREQ( message2, c.second ) << c.what;
	}
}

TEST( SharedRulesTest, MatchMessagesByNumber ) {
	EXPECT_STREQ( GS_MatchMessageString( 5 ), "Waiting for players.\n'ESC' for in-game menu." );
	// rfind with position 0 can match at the very start only, which makes this a prefix test.
	EXPECT_EQ( std::string( GS_MatchMessageString( 4 ) ).rfind( "Set yourself READY", 0 ), 0u );
	// 0 and 6 lie just outside the known numbers, and out-of-range values must give an empty
	// string, not a null pointer.
	for( int n : { 0, -1, 6, 1000 } )
		EXPECT_STREQ( GS_MatchMessageString( n ), "" ) << n;
}

}  // namespace
