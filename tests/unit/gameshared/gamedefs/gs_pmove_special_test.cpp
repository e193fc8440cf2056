// Jumps, dashes, wall jumps and the crouching box, run through whole moves on the fixture world.
#include <gtest/gtest.h>

#include <cmath>

#include "support/fake_movement_host.h"

using namespace testsupport;
using namespace testsupport::movement_world;

namespace {

constexpr float kGravityStep = 850 * 0.016f;   // what one 16 ms command of gravity takes
// The default features hold continuous jumps; most cases here need a held jump to stay held.
constexpr int kFeatures = PMFEAT_DEFAULT & ~PMFEAT_CONTINOUSJUMP;

class SpecialMovesTest : public ::testing::Test {
protected:
	FakeMovementHost host;
	void SetUp() override { AddMovementWorld( host ); }

	player_state_t At( float x, float y, float z = kStandZ, int features = kFeatures ) {
		return FakePlayerAt( x, y, z, features );
	}
	int Count( int ev ) const { return host.CountEvents( ev ); }
	// A player in mid air just west of the east wall, facing it.
	player_state_t BesideEastWall() { return At( kEastWallX - 18, 0, 200 ); }
};

TEST_F( SpecialMovesTest, JumpsAndDoubleJumpsByRisingSpeed ) {
	struct Case {
		const char *what;
		float vz;
		int ev;
		float expectVz;
	} const cases[] = {
		{ "from rest", 0, EV_JUMP, 297.5f },
		{ "rising at 50 adds the jump speed", 50, EV_JUMP, 347.5f },
		{ "rising at 150 double-jumps", 150, EV_DOUBLEJUMP, 447.5f },
	};
	for( const Case &c : cases ) {
		host.events.clear();
		player_state_t ps = At( 0, 0 );
		ps.pmove.velocity[2] = c.vz;
		ps.pmove.pm_flags |= PMF_JUMPPAD_TIME | PMF_DASHING;
		ps.pmove.stats[PM_STAT_DASHTIME] = 100;
		const pmove_t pm = host.Move( &ps, FakeCommand( 16, 0, 0, 1 ) );
		ASSERT_EQ( host.events.size(), 1u ) << c.what;
		EXPECT_EQ( host.events[0].ev, c.ev ) << c.what;
		EXPECT_EQ( ps.pmove.velocity[2], FakeGridCut( c.expectVz - kGravityStep ) ) << c.what;
		EXPECT_EQ( pm.groundEntity, -1 ) << c.what;
		EXPECT_TRUE( ps.pmove.pm_flags & PMF_JUMP_HELD ) << c.what;
		EXPECT_FALSE( ps.pmove.pm_flags & ( PMF_JUMPPAD_TIME | PMF_DASHING ) ) << c.what;
		EXPECT_EQ( ps.pmove.stats[PM_STAT_DASHTIME], 0 ) << c.what;
	}
}

TEST_F( SpecialMovesTest, JumpSpeedStatIsScaledOrDefaulted ) {
	for( int stat : { 280, -1 } ) {
		player_state_t ps = At( 0, 0 );
		ps.pmove.stats[PM_STAT_JUMPSPEED] = (int16_t)stat;
		host.Move( &ps, FakeCommand( 16, 0, 0, 1 ) );
		EXPECT_EQ( ps.pmove.velocity[2], FakeGridCut( 297.5f - kGravityStep ) ) << stat;
	}
}

TEST_F( SpecialMovesTest, HeldJumpJumpsOnceUnlessJumpsAreContinuous ) {
	for( bool continuous : { false, true } ) {
		host.events.clear();
		const int features = continuous ? kFeatures | PMFEAT_CONTINOUSJUMP : kFeatures;
		player_state_t ps = At( 0, 0, kStandZ, features );
		for( int i = 0; i < 150; i++ )
			host.Move( &ps, FakeCommand( 16, 0, 0, 1 ) );
		if( continuous )
			EXPECT_GE( Count( EV_JUMP ), 2 );
		else
			EXPECT_EQ( Count( EV_JUMP ), 1 );
	}
	// releasing below 10/500 allows the next jump
	host.events.clear();
	player_state_t ps = At( 0, 0 );
	host.Move( &ps, FakeCommand( 16, 0, 0, 1 ) );
	for( int i = 0; i < 150 && !( ps.pmove.pm_flags & PMF_ON_GROUND ); i++ )
		host.Move( &ps, FakeCommand( 16, 0, 0, 1 ) );
	host.Move( &ps, FakeCommand( 16, 0, 0, 0.01f ) );
	EXPECT_FALSE( ps.pmove.pm_flags & PMF_JUMP_HELD );
	host.Move( &ps, FakeCommand( 16, 0, 0, 1 ) );
	EXPECT_EQ( Count( EV_JUMP ), 2 );
}

TEST_F( SpecialMovesTest, NoJumpInWaistDeepWaterOrWithoutTheFeature ) {
	player_state_t wet = At( kPoolX, kShallowPoolY );
	host.Move( &wet, FakeCommand( 16, 0, 0, 1 ) );
	player_state_t unable = At( 0, 0, kStandZ, kFeatures & ~PMFEAT_JUMP );
	host.Move( &unable, FakeCommand( 16, 0, 0, 1 ) );
	EXPECT_TRUE( host.events.empty() );
	EXPECT_EQ( unable.pmove.velocity[2], 0 );
}

TEST_F( SpecialMovesTest, DashesGoTheWayPressedAndSayWhichSide ) {
	// The direction is normalised with the fast inverse square root, so 475 comes out a little
	// short, by the same amount on both hosts.
	const float pushed = FakeGridCut( 475 * 500 * Q_RSqrt( 500 * 500 ) ), unpushed = FakeGridCut( 475 * Q_RSqrt( 1 ) );
	const float diagonal = FakeGridCut( 475 * 500 * Q_RSqrt( 2 * 500 * 500 ) );
	struct Case {
		const char *what;
		float forwardfrac, sidefrac;
		int side;
		float vx, vy;
	} const cases[] = {
		{ "nothing pressed: along the view", 0, 0, 0, unpushed, 0 },
		{ "forward", 1, 0, 0, pushed, 0 },
		{ "strafe left", 0, -1, 1, 0, pushed },
		{ "strafe right", 0, 1, 2, 0, -pushed },
		{ "back", -1, 0, 3, -pushed, 0 },
		// as much side as forward push: a side dash
		{ "forward and right tie", 1, 1, 2, diagonal, -diagonal },
		{ "back and left tie", -1, -1, 1, -diagonal, diagonal },
	};
	for( const Case &c : cases ) {
		host.events.clear();
		player_state_t ps = At( 0, 0 );
		// just landed from a wall jump: the dash ends what is left of it
		ps.pmove.stats[PM_STAT_WJTIME] = 1280;
		ps.pmove.pm_flags |= PMF_WALLJUMPCOUNT | PMF_JUMPPAD_TIME;
		host.Move( &ps, FakeCommand( 16, c.forwardfrac, c.sidefrac, 0, BUTTON_SPECIAL ) );
		ASSERT_EQ( host.events.size(), 1u ) << c.what;
		EXPECT_EQ( host.events[0].ev, EV_DASH ) << c.what;
		EXPECT_EQ( host.events[0].parm, c.side ) << c.what;
		EXPECT_EQ( ps.pmove.velocity[0], c.vx ) << c.what;
		EXPECT_EQ( ps.pmove.velocity[1], c.vy ) << c.what;
		EXPECT_EQ( ps.pmove.velocity[2], FakeGridCut( pm_dashupspeed - kGravityStep ) ) << c.what;
		EXPECT_EQ( ps.pmove.stats[PM_STAT_DASHTIME], 1000 ) << c.what;
		EXPECT_TRUE( ps.pmove.pm_flags & PMF_DASHING ) << c.what;
		EXPECT_TRUE( ps.pmove.pm_flags & PMF_SPECIAL_HELD ) << c.what;
		EXPECT_EQ( ps.pmove.stats[PM_STAT_WJTIME], 0 ) << c.what;
		EXPECT_FALSE( ps.pmove.pm_flags & ( PMF_WALLJUMPCOUNT | PMF_JUMPPAD_TIME ) ) << c.what;
	}
}

TEST_F( SpecialMovesTest, DashKeepsAFasterRunAndNeedsTheButtonReleased ) {
	player_state_t ps = At( 0, 0 );
	ps.pmove.velocity[0] = 600;
	host.Move( &ps, FakeCommand( 16, 1, 0, 0, BUTTON_SPECIAL ) );
	EXPECT_GT( ps.pmove.velocity[0], 540 );   // the run speed after friction, not 475

	player_state_t held = At( 0, 0 );
	held.pmove.pm_flags |= PMF_SPECIAL_HELD;
	host.Move( &held, FakeCommand( 16, 0, 0, 0, BUTTON_SPECIAL ) );
	player_state_t knocked = At( 0, 0 );
	knocked.pmove.stats[PM_STAT_KNOCKBACK] = 200;
	host.Move( &knocked, FakeCommand( 16, 0, 0, 0, BUTTON_SPECIAL ) );
	player_state_t cooling = At( 0, 0 );   // the last dash's timer still runs
	cooling.pmove.stats[PM_STAT_DASHTIME] = 200;
	host.Move( &cooling, FakeCommand( 16, 0, 0, 0, BUTTON_SPECIAL ) );
	EXPECT_EQ( Count( EV_DASH ), 1 );
}

TEST_F( SpecialMovesTest, WallJumpsBounceOffTheWallWeakerWhenStunned ) {
	struct Case {
		const char *what;
		int stun;
		float rise;   // the z velocity before the jump
		int ev, wjtime;
		float vx, vz;
	} const cases[] = {
		// hspeed at least (160 + 320) / 2, up at least 350.625
		{ "plain", 0, 0, EV_WALLJUMP, 1300, -240, FakeGridCut( pm_wjupspeed - kGravityStep ) },
		{ "plain, rising faster", 0, 400, EV_WALLJUMP, 1300, -240, FakeGridCut( 400 - kGravityStep ) },
		{ "stunned", 500, 0, EV_WALLJUMP_FAILED, 700, 0, FakeGridCut( pm_failedwjupspeed - kGravityStep ) },
		// a rising player keeps his rise and gets no push on top
		{ "stunned, rising", 500, 100, EV_WALLJUMP_FAILED, 700, 0, FakeGridCut( 100 - kGravityStep ) },
	};
	const vec3_t wallNormal = { -1, 0, 0 };
	for( const Case &c : cases ) {
		host.events.clear();
		player_state_t ps = BesideEastWall();
		ps.pmove.stats[PM_STAT_STUN] = (int16_t)c.stun;
		ps.pmove.velocity[2] = c.rise;
		host.Move( &ps, FakeCommand( 16, 0, 0, 0, BUTTON_SPECIAL ) );
		ASSERT_EQ( host.events.size(), 1u ) << c.what;
		EXPECT_EQ( host.events[0].ev, c.ev ) << c.what;
		EXPECT_EQ( host.events[0].parm, DirToByte( wallNormal ) ) << c.what;
		EXPECT_EQ( ps.pmove.stats[PM_STAT_WJTIME], c.wjtime ) << c.what;
		EXPECT_EQ( ps.pmove.velocity[0], c.vx ) << c.what;
		EXPECT_EQ( ps.pmove.velocity[2], c.vz ) << c.what;
		EXPECT_EQ( ps.pmove.pm_flags & ( PMF_WALLJUMPING | PMF_SPECIAL_HELD | PMF_WALLJUMPCOUNT ),
			PMF_WALLJUMPING | PMF_SPECIAL_HELD | PMF_WALLJUMPCOUNT )
			<< c.what;
	}
}

TEST_F( SpecialMovesTest, NoWallJumpOffPlayersMarkedWallsOrNearTheGround ) {
	// A wall of entity 3, a player, and a wall that refuses wall jumps, in the open.
	const vec3_t playerMins = { 0, 400, 0 }, playerMaxs = { 32, 432, 512 };
	host.AddBox( playerMins, playerMaxs, CONTENTS_BODY, 0, 3 );
	host.EntityState( 3 ).type = ET_PLAYER;
	const vec3_t markedMins = { 0, 600, 0 }, markedMaxs = { 32, 632, 512 };
	host.AddBox( markedMins, markedMaxs, CONTENTS_SOLID, SURF_NOWALLJUMP );

	player_state_t besidePlayer = At( -18, 416, 200 );
	host.Move( &besidePlayer, FakeCommand( 16, 0, 0, 0, BUTTON_SPECIAL ) );
	player_state_t besideMarked = At( -18, 616, 200 );
	host.Move( &besideMarked, FakeCommand( 16, 0, 0, 0, BUTTON_SPECIAL ) );
	// 10 units above the floor and falling slowly: not clear of the ground
	player_state_t low = At( kEastWallX - 18, 0, kStandZ + 10 );
	host.Move( &low, FakeCommand( 16, 0, 0, 0, BUTTON_SPECIAL ) );
	player_state_t noFeature = At( kEastWallX - 18, 0, 200, kFeatures & ~PMFEAT_WALLJUMP );
	host.Move( &noFeature, FakeCommand( 16, 0, 0, 0, BUTTON_SPECIAL ) );
	EXPECT_TRUE( host.events.empty() );
}

TEST_F( SpecialMovesTest, TheWallProbeReachesFartherFromTheWorldOrigin ) {
	// The probe's end point is scaled as a whole: about 16 units past the box, plus 0.2 % of the
	// distance from the world origin (2 units by the east wall, half a unit by the north wall).
	const vec3_t east = { -1, 0, 0 }, north = { 0, -1, 0 }, none = { 0, 0, 0 };
	struct Case {
		const char *what;
		float x, y;
		const float *normal;   // the wall jumped off, or none
	} const cases[] = {
		{ "15 units from the east wall", kEastWallX - 16 - 15, 0, east },
		{ "17 units from the east wall", kEastWallX - 16 - 17, 0, east },
		{ "19 units from the east wall", kEastWallX - 16 - 19, 0, none },
		{ "15 units from the north wall", 800, kNorthWallY - 16 - 15, north },
		{ "20 units from the north wall", 800, kNorthWallY - 16 - 20, none },
		// in the corner the nearest wall counts, though the last probes meet the other one
		{ "10 from the east wall, 2 from the north one", kEastWallX - 16 - 10, kNorthWallY - 16 - 2, north },
	};
	for( const Case &c : cases ) {
		host.events.clear();
		player_state_t ps = At( c.x, c.y, 200 );
		host.Move( &ps, FakeCommand( 16, 0, 0, 0, BUTTON_SPECIAL ) );
		if( VectorCompare( c.normal, none ) ) {
			EXPECT_TRUE( host.events.empty() ) << c.what;
			continue;
		}
		ASSERT_EQ( host.events.size(), 1u ) << c.what;
		EXPECT_EQ( host.events[0].ev, EV_WALLJUMP ) << c.what;
		EXPECT_EQ( host.events[0].parm, DirToByte( c.normal ) ) << c.what;
	}
}

TEST_F( SpecialMovesTest, TheUndersideOfAnOverhangIsNoWall ) {
	// High up the probe rises 1.8 units as it goes out: beside a block whose underside lies in
	// that rise it meets the underside, a face too flat to jump off, unless the block reaches down.
	struct Case {
		float y, bottom;
		bool jumps;
	} const cases[] = { { 600, 901.25f, false }, { 400, 880, true } };
	for( const Case &c : cases ) {
		host.events.clear();
		const vec3_t mins = { 220, c.y - 40, c.bottom }, maxs = { 260, c.y + 40, 960 };
		host.AddBox( mins, maxs );
		player_state_t ps = At( 200, c.y, 900 );
		host.Move( &ps, FakeCommand( 16, 0, 0, 0, BUTTON_SPECIAL ) );
		EXPECT_EQ( Count( EV_WALLJUMP ), c.jumps ? 1 : 0 ) << c.bottom;
	}
}

TEST_F( SpecialMovesTest, NearTheGroundOnlyAFastRiseClearsAWallJump ) {
	// 10 units above the floor beside the east wall: the floor is too near unless the player rises
	// faster than 8 and moves faster across than the raw dash speed stat (-1 by default).
	struct Case {
		const char *what;
		int dashSpeedStat;
		float vx, vy, vz;
		bool jumps;
	} const cases[] = {
		{ "rising at 9", -1, 0, 0, 9, true },
		{ "rising at 8", -1, 0, 0, 8, false },
		{ "rising, 424 across against a stat of 400", 400, 300, 300, 50, true },
		{ "rising, 300 across against a stat of 400", 400, 300, 0, 50, false },
	};
	for( const Case &c : cases ) {
		host.events.clear();
		player_state_t ps = At( kEastWallX - 18, 0, kStandZ + 10 );
		ps.pmove.stats[PM_STAT_DASHSPEED] = (int16_t)c.dashSpeedStat;
		VectorSet( ps.pmove.velocity, c.vx, c.vy, c.vz );
		host.Move( &ps, FakeCommand( 16, 0, 0, 0, BUTTON_SPECIAL ) );
		EXPECT_EQ( Count( EV_WALLJUMP ), c.jumps ? 1 : 0 ) << c.what;
	}
}

TEST_F( SpecialMovesTest, ASecondWallJumpInTheAirWaitsForTheTimer ) {
	struct Case {
		int wjtime;   // before the 16 ms command
		bool jumps;
	} const cases[] = { { 16, true }, { 17, false } };
	for( const Case &c : cases ) {
		host.events.clear();
		player_state_t ps = BesideEastWall();
		ps.pmove.stats[PM_STAT_WJTIME] = (int16_t)c.wjtime;
		ps.pmove.pm_flags |= PMF_WALLJUMPCOUNT;
		host.Move( &ps, FakeCommand( 16, 0, 0, 0, BUTTON_SPECIAL ) );
		EXPECT_EQ( Count( EV_WALLJUMP ), c.jumps ? 1 : 0 ) << c.wjtime;
	}
}

TEST_F( SpecialMovesTest, SpecialHeldThroughADashBlocksTheWallJump ) {
	// Dash toward the wall, keep the button held in the air beside it.
	player_state_t ps = At( kEastWallX - 60, 0 );
	host.Move( &ps, FakeCommand( 16, 1, 0, 0, BUTTON_SPECIAL ) );
	ASSERT_EQ( Count( EV_DASH ), 1 );
	for( int i = 0; i < 10; i++ )
		host.Move( &ps, FakeCommand( 16, 1, 0, 0, BUTTON_SPECIAL ) );
	EXPECT_EQ( Count( EV_WALLJUMP ), 0 );
	// released and pressed again once the dash is old enough
	host.Move( &ps, FakeCommand( 16, 1 ) );
	host.Move( &ps, FakeCommand( 16, 1, 0, 0, BUTTON_SPECIAL ) );
	EXPECT_EQ( Count( EV_WALLJUMP ), 1 );
}

TEST_F( SpecialMovesTest, AnEarlyLandingLeavesTheWallJumpTimerRunning ) {
	struct Case {
		const char *what;
		int wjtime;
		int expect;
	} const cases[] = {
		{ "landing while 1250 or more is left", 1280, 1280 - 16 },
		{ "a later landing clears it", 1200, 0 },
	};
	for( const Case &c : cases ) {
		player_state_t ps = At( 0, 0 );
		ps.pmove.stats[PM_STAT_WJTIME] = (int16_t)c.wjtime;
		ps.pmove.pm_flags |= PMF_WALLJUMPCOUNT;
		host.Move( &ps, FakeCommand( 16 ) );
		EXPECT_EQ( ps.pmove.stats[PM_STAT_WJTIME], c.expect ) << c.what;
	}
}

TEST_F( SpecialMovesTest, CrouchingShrinksTheBoxOverAHundredMs ) {
	player_state_t ps = At( 0, 0 );
	pmove_t pm = host.Move( &ps, FakeCommand( 25, 0, 0, -1 ) );
	EXPECT_EQ( ps.pmove.stats[PM_STAT_CROUCHTIME], 25 );
	EXPECT_EQ( pm.maxs[2], 34 );
	EXPECT_EQ( ps.viewheight, 25.5f );
	for( int i = 0; i < 4; i++ )
		pm = host.Move( &ps, FakeCommand( 25, 0, 0, -1 ) );
	EXPECT_EQ( ps.pmove.stats[PM_STAT_CROUCHTIME], 100 );
	EXPECT_EQ( pm.maxs[2], playerbox_crouch_maxs[2] );
	EXPECT_EQ( pm.mins[2], playerbox_crouch_mins[2] );
	EXPECT_EQ( ps.viewheight, playerbox_crouch_viewheight );

	// A ceiling 3 units above the head of a quarter crouch: standing up stops where it still fits.
	const vec3_t ceilMins = { -64, -64, kStandZ + 34 + 3 }, ceilMaxs = { 64, 64, 200 };
	host.AddBox( ceilMins, ceilMaxs );
	for( int i = 0; i < 4; i++ )
		pm = host.Move( &ps, FakeCommand( 25 ) );
	EXPECT_EQ( ps.pmove.stats[PM_STAT_CROUCHTIME], 25 );
	EXPECT_EQ( pm.maxs[2], 34 );

	// with 0 ms nothing changes
	pm = host.Move( &ps, FakeCommand( 0 ) );
	EXPECT_EQ( ps.pmove.stats[PM_STAT_CROUCHTIME], 25 );
	EXPECT_EQ( pm.maxs[2], 34 );
}

TEST_F( SpecialMovesTest, NoCrouchJustAfterAWallJumpOrDash ) {
	// The timers run first: a 16 ms command sees them 16 lower. Crouching waits for the wall jump
	// timer to drop below 900 and the dash timer below 600.
	struct Case {
		const char *what;
		int dashtime, wjtime;
		int crouchtime;
	} const cases[] = {
		{ "dashed 300 ms ago", 700, 0, 0 },
		{ "the dash timer at 600", 616, 0, 0 },
		{ "the dash timer at 599", 615, 0, 16 },
		{ "just wall-jumped", 0, 1300, 0 },
		{ "the wall jump timer at 900", 0, 916, 0 },
		{ "the wall jump timer at 899", 0, 915, 16 },
	};
	for( const Case &c : cases ) {
		player_state_t ps = At( 0, 0 );
		ps.pmove.stats[PM_STAT_DASHTIME] = (int16_t)c.dashtime;
		ps.pmove.stats[PM_STAT_WJTIME] = (int16_t)c.wjtime;
		host.Move( &ps, FakeCommand( 16, 0, 0, -1 ) );
		EXPECT_EQ( ps.pmove.stats[PM_STAT_CROUCHTIME], c.crouchtime ) << c.what;
	}
}

TEST_F( SpecialMovesTest, GibBoxWhateverTheCrouch ) {
	player_state_t ps = At( 0, 0 );
	ps.pmove.pm_type = PM_GIB;
	ps.pmove.stats[PM_STAT_CROUCHTIME] = 70;
	const pmove_t pm = host.Move( &ps, FakeCommand( 16, 0, 0, -1 ) );
	EXPECT_EQ( pm.mins[0], -16 );
	EXPECT_EQ( pm.mins[2], 0 );
	EXPECT_EQ( pm.maxs[2], 16 );
	EXPECT_EQ( ps.viewheight, playerbox_gib_viewheight );
}

}  // namespace
