// One move of a player on the fixture world: speeds, timers, movement types, ground and water,
// landings, view angles and the accelerations of ground, air, water, ladder and spectator moves.
#include <gtest/gtest.h>

#include <cmath>

#include "support/fake_movement_host.h"

using namespace testsupport;
using namespace testsupport::movement_world;

namespace {

// Runs player commands one at a time through the movement code and compares the resulting player
// state with values worked out by hand. The usual path is that At builds a state, the test alters
// a few of its fields, host.Move runs one command against the boxes and triggers added to the
// host, and then the state, the returned pmove_t and the host's recorded events and touches are
// checked. Tables of cases build a fresh state per case but share one host, so match flags are set
// again and recorded events cleared where a case depends on them.
class PmoveTest : public ::testing::Test {
protected:
	FakeMovementHost host;
	void SetUp() override { AddMovementWorld( host ); }

	// The default height stands the player on the floor, and a greater z starts the move in the
	// air. The features argument lets a test take one ability away, as in PMFEAT_DEFAULT &
	// ~PMFEAT_ZOOM.
	player_state_t At( float x, float y, float z = kStandZ, int features = PMFEAT_DEFAULT ) {
		return FakePlayerAt( x, y, z, features );
	}
	int Count( int ev ) const { return host.CountEvents( ev ); }
};

// Pmove is called directly here because the zeroed pmove_t has to reach it with a null
// playerState. It must return before the first trace and before triggers are touched.
TEST_F( PmoveTest, NullPlayerStateDoesNothing ) {
	pmove_t pm = {};
	Pmove( &pm );
	EXPECT_EQ( host.traceCount, 0 );
	EXPECT_TRUE( host.touchCalls.empty() );
}

TEST_F( PmoveTest, FirstGroundCommandAcceleratesTowardTheSpeedCap ) {
	// From rest one 16 ms command adds 12 x 0.016 x cap, cut to the grid.
	struct Case {
		const char *what;
		int maxspeed, buttons;
		float upfrac;
		float vx;
	} const cases[] = {
		{ "default run speed 320", -1, 0, 0, FakeGridCut( 61.44f ) },
		{ "run speed 320 walks at 160", 320, BUTTON_WALK, 0, FakeGridCut( 0.192f * 160 ) },
		{ "run speed 200 walks at 132", 200, BUTTON_WALK, 0, FakeGridCut( 0.192f * 132 ) },
		{ "run speed 200 crouches at 100", 200, 0, -1, FakeGridCut( 0.192f * 100 ) },
		{ "run speed 0 cannot run", 0, 0, 0, 0 },
		{ "run speed 0 cannot walk", 0, BUTTON_WALK, 0, 0 },
	};
	// A maxspeed of -1 selects the default of 320, while 0 is a real cap that allows no movement.
	// The walking cap is not a fixed half of the run speed: it is 160 at 320 but 132 at 200. In
	// the first case 0.192 x 320 = 61.44 is added, and the origin then advances by the already cut
	// velocity times 0.016.
	for( const Case &c : cases ) {
		player_state_t ps = At( 0, 0 );
		ps.pmove.stats[PM_STAT_MAXSPEED] = (int16_t)c.maxspeed;
		host.Move( &ps, FakeCommand( 16, 1, 0, c.upfrac, c.buttons ) );
		EXPECT_EQ( ps.pmove.velocity[0], c.vx ) << c.what;
		EXPECT_EQ( ps.pmove.velocity[1], 0 ) << c.what;
		EXPECT_EQ( ps.pmove.origin[0], FakeGridCut( c.vx * 0.016f ) ) << c.what;
		EXPECT_EQ( ps.pmove.origin[2], kStandZ ) << c.what;
		EXPECT_TRUE( ps.pmove.pm_flags & PMF_ON_GROUND ) << c.what;
	}
}

TEST_F( PmoveTest, StandingStillStaysOnTheGridWithoutVelocity ) {
	player_state_t ps = At( 0, 0 );
	ps.pmove.velocity[0] = 0.5f;   // squared speed below 1: friction stops it
	const pmove_t pm = host.Move( &ps, FakeCommand( 16 ) );
	EXPECT_EQ( ps.pmove.velocity[0], 0 );
	EXPECT_EQ( ps.pmove.origin[0], 0 );
	EXPECT_EQ( ps.pmove.origin[2], kStandZ );
	// 0 is a valid entity number here, that of the floor; a player in the air gets -1.
	EXPECT_EQ( pm.groundEntity, 0 );
	EXPECT_EQ( pm.waterLevel, 0 );
	EXPECT_EQ( pm.contentMask, MASK_PLAYERSOLID );
	EXPECT_EQ( ps.viewheight, playerbox_stand_viewheight );
	EXPECT_EQ( pm.maxs[2], playerbox_stand_maxs[2] );
	// the ground was hit by both ground tests; the list keeps both
	ASSERT_EQ( pm.numTouchEnts, 2 );
	EXPECT_EQ( pm.touchEnts[0], 0 );
	// One move touches triggers once, even though the ground is listed twice above.
	ASSERT_EQ( host.touchCalls.size(), 1u );
	EXPECT_EQ( host.nonZeroTimeDeltas, 0 );
}

TEST_F( PmoveTest, GroundEntityIsTheEntityUnderTheFeet ) {
	const vec3_t platMins = { 300, 300, -16 }, platMaxs = { 400, 400, 0 };
	// The last argument gives the box entity number 7, which must come back through the ground
	// test into both groundEntity and the touch list.
	host.AddBox( platMins, platMaxs, CONTENTS_SOLID, 0, 7 );
	player_state_t ps = At( 350, 350 );
	const pmove_t pm = host.Move( &ps, FakeCommand( 16 ) );
	EXPECT_EQ( pm.groundEntity, 7 );
	ASSERT_GE( pm.numTouchEnts, 1 );
	EXPECT_EQ( pm.touchEnts[0], 7 );
	// the host saw the move's result when it touched triggers
	ASSERT_EQ( host.touchCalls.size(), 1u );
	EXPECT_EQ( host.touchCalls[0].groundEntity, 7 );

	// At z 100 the feet are well above the platform, and 16 ms of falling does not bring them down
	// to it.
	player_state_t air = At( 350, 350, 100 );
	EXPECT_EQ( host.Move( &air, FakeCommand( 16 ) ).groundEntity, -1 );
}

TEST_F( PmoveTest, GroundFrictionExceptOnSlickFloorsOrWhenKnockedBack ) {
	struct Case {
		const char *what;
		float x, y;
		int knockback;
		float vx;
	} const cases[] = {
		{ "plain floor: 300 - 300 x 8 x 0.016", 0, 0, 0, FakeGridCut( 300 - 300 * 8 * 0.016f ) },
		{ "slick floor keeps its speed", kSlickX, kSlickY, 0, 300 },
		{ "knocked back: no ground friction", 0, 0, 100, 300 },
	};
	// The command pushes in no direction, so a change in speed can come from friction alone. On
	// the plain floor it takes 300 x 8 x 0.016 = 38.4, which leaves 261.6 before the cut to the
	// grid.
	for( const Case &c : cases ) {
		player_state_t ps = At( c.x, c.y );
		ps.pmove.stats[PM_STAT_KNOCKBACK] = (int16_t)c.knockback;
		ps.pmove.velocity[0] = 300;
		host.Move( &ps, FakeCommand( 16 ) );
		EXPECT_EQ( ps.pmove.velocity[0], c.vx ) << c.what;
	}
}

TEST_F( PmoveTest, TimersCountDownByMsecUnlessPaused ) {
	struct Case {
		const char *what;
		int msec;
		bool paused;
		int pmTime, dash, stun, crouch;
	} const cases[] = {
		{ "16 ms", 16, false, 98, 84, 0, 0 },
		{ "0 ms still takes one pm_time unit", 0, false, 99, 100, 10, 0 },
		{ "paused: timers stand still", 16, true, 100, 100, 10, 0 },
	};
	// pm_time counts in units of 8 ms: 16 ms takes 16 / 8 = 2 from 100, and a command of 0 ms
	// still takes 1. The dash time counts in milliseconds, so 16 ms brings it from 100 to 84 and 0
	// ms leaves it alone. A pause stops both kinds.
	for( const Case &c : cases ) {
		host.SetMatchFlags( c.paused ? MATCHFLAG_PAUSED : 0 );
		player_state_t ps = At( 0, 0 );
		ps.pmove.pm_time = 100;
		ps.pmove.pm_flags |= PMF_TIME_TELEPORT;
		ps.pmove.stats[PM_STAT_DASHTIME] = 100;
		ps.pmove.stats[PM_STAT_STUN] = 10;
		ps.pmove.stats[PM_STAT_NOAUTOATTACK] = -5;
		host.Move( &ps, FakeCommand( c.msec ) );
		EXPECT_EQ( ps.pmove.pm_time, c.pmTime ) << c.what;
		EXPECT_EQ( ps.pmove.stats[PM_STAT_DASHTIME], c.dash ) << c.what;
		// The stun time may pass below zero, 10 - 16 = -6, and is not raised to 0. The negative
		// no-auto-attack time is raised: an unpaused move brings -5 to 0, even one of 0 ms.
		EXPECT_EQ( ps.pmove.stats[PM_STAT_STUN], c.paused || !c.msec ? 10 : -6 ) << c.what;
		EXPECT_EQ( ps.pmove.stats[PM_STAT_NOAUTOATTACK], c.paused ? -5 : 0 ) << c.what;
	}
}

TEST_F( PmoveTest, TimedFlagsLastPmTimeTimesEightMsAndTeleportTimeHoldsThePlayer ) {
	player_state_t ps = At( 0, 0 );
	ps.pmove.pm_time = 255;
	ps.pmove.pm_flags |= PMF_TIME_TELEPORT;
	int commands = 0;
	// Each 8 ms command takes one unit, so 255 units need 255 commands, or 2040 ms. The limit of
	// 1000 ends the loop if the flag does not clear.
	while( ( ps.pmove.pm_flags & PMF_TIME_TELEPORT ) && commands < 1000 ) {
		host.Move( &ps, FakeCommand( 8, 1 ) );
		commands++;
		// The flag is read after the move, so the command that clears it skips the position check.
		if( ps.pmove.pm_flags & PMF_TIME_TELEPORT ) {
			ASSERT_EQ( ps.pmove.origin[0], 0 ) << "moved during teleport time";
		}
	}
	EXPECT_EQ( commands * 8, 2040 );
	EXPECT_EQ( ps.pmove.pm_time, 0 );
	// The same forward push now moves the player, which shows that the teleport time was what held
	// the origin at 0.
	host.Move( &ps, FakeCommand( 8, 1 ) );
	EXPECT_GT( ps.pmove.origin[0], 0 );
}

TEST_F( PmoveTest, NoUserControlIgnoresPushesAndButtons ) {
	player_state_t ps = At( 0, 0 );
	ps.pmove.stats[PM_STAT_NOUSERCONTROL] = 100;
	// The command pushes forward and up and presses the special button, so a walk, a jump or a
	// special move that got through would show as velocity or as an event.
	host.Move( &ps, FakeCommand( 16, 1, 0, 1, BUTTON_SPECIAL ) );
	EXPECT_EQ( ps.pmove.velocity[0], 0 );
	EXPECT_EQ( ps.pmove.velocity[2], 0 );
	EXPECT_TRUE( host.events.empty() );
}

TEST_F( PmoveTest, MovementTypesChooseMaskPredictionAndBox ) {
	struct Case {
		const char *what;
		int type;
		int mask;
		bool noPrediction;
		float viewheight, minsZ, maxsZ;
	} const cases[] = {
		{ "spectator", PM_SPECTATOR, MASK_DEADSOLID, false, 30, -24, 40 },
		{ "gib", PM_GIB, MASK_DEADSOLID, true, 8, 0, 16 },
		{ "freeze", PM_FREEZE, 0, true, 0, 0, 0 },
		{ "chase camera", PM_CHASECAM, 0, true, 0, 0, 0 },
		{ "an unknown type 5 does not move", 5, MASK_PLAYERSOLID, false, 0, 0, 0 },
	};
	for( const Case &c : cases ) {
		player_state_t ps = At( 0, 0 );
		ps.pmove.pm_type = c.type;
		// The flag starts as the opposite of the expected value, so the move itself has to set or
		// clear it.
		ps.pmove.pm_flags = c.noPrediction ? 0 : PMF_NO_PREDICTION;
		// Both times are longer than the 16 ms command, so a mere countdown would leave 34 and
		// 484. Reading 0 afterwards means that the move reset them.
		ps.pmove.stats[PM_STAT_CROUCHTIME] = 50;
		ps.pmove.stats[PM_STAT_DASHTIME] = 500;
		ps.pmove.velocity[0] = 100;
		const pmove_t pm = host.Move( &ps, FakeCommand( 16, 1 ) );
		EXPECT_EQ( pm.contentMask, c.mask ) << c.what;
		EXPECT_EQ( ( ps.pmove.pm_flags & PMF_NO_PREDICTION ) != 0, c.noPrediction ) << c.what;
		EXPECT_EQ( ps.viewheight, c.viewheight ) << c.what;
		EXPECT_EQ( pm.mins[2], c.minsZ ) << c.what;
		EXPECT_EQ( pm.maxs[2], c.maxsZ ) << c.what;
		EXPECT_EQ( ps.pmove.stats[PM_STAT_CROUCHTIME], 0 ) << c.what;
		EXPECT_EQ( ps.pmove.stats[PM_STAT_DASHTIME], 0 ) << c.what;
		EXPECT_TRUE( host.touchCalls.empty() ) << c.what;
		// A spectator flies with the forward push. The other types must keep their place and also
		// the velocity of 100 they came with, so not moving does not mean being stopped.
		if( c.type != PM_SPECTATOR ) {
			EXPECT_EQ( ps.pmove.origin[0], 0 ) << c.what;
			EXPECT_EQ( ps.pmove.velocity[0], 100 ) << c.what;
		}
	}
}

TEST_F( PmoveTest, PausedMovesStillMoveNormalPlayersButLeaveOtherTypesUnboxed ) {
	host.SetMatchFlags( MATCHFLAG_PAUSED );
	player_state_t ps = At( 0, 0 );
	host.Move( &ps, FakeCommand( 16, 1 ) );
	EXPECT_GT( ps.pmove.velocity[0], 0 );

	player_state_t gib = At( 0, 0 );
	gib.pmove.pm_type = PM_GIB;
	const pmove_t pm = host.Move( &gib, FakeCommand( 16 ) );
	// Unpaused, a gib gets a box 16 units high; during a pause its box is left at zeros.
	EXPECT_EQ( pm.mins[2], 0 );
	EXPECT_EQ( pm.maxs[2], 0 );
	EXPECT_EQ( pm.maxs[0], 0 );
}

TEST_F( PmoveTest, OnlyTheGameModuleSetsPredictionAndRederivesDeltaAngles ) {
	// A trigger turns the player round, as a teleporter does; the game module's deltas follow.
	const vec3_t tmins = { -100, -100, 0 }, tmaxs = { 100, 100, 100 };
	host.AddTrigger( tmins, tmaxs, []( pmove_t *pm ) { pm->playerState->viewangles[YAW] = 90; } );
	struct Case {
		const char *what;
		int module;
		int16_t deltaYaw;
		bool noPrediction;
	} const cases[] = {
		{ "game module", GS_MODULE_GAME, 16384, true },
		{ "client game", GS_MODULE_CGAME, 0, false },
	};
	for( const Case &c : cases ) {
		gs.module = c.module;
		player_state_t ps = At( 0, 0 );
		// The command's yaw is 0, so once the trigger has set the view to 90 degrees the delta
		// must hold the whole turn: 90 x 65536 / 360 = 16384. This works because the deltas are
		// derived again after the triggers are touched.
		host.Move( &ps, FakeCommand( 16 ) );
		EXPECT_EQ( ps.pmove.delta_angles[YAW], c.deltaYaw ) << c.what;
		player_state_t gib = At( 0, 0 );
		gib.pmove.pm_type = PM_GIB;
		host.Move( &gib, FakeCommand( 16 ) );
		EXPECT_EQ( ( gib.pmove.pm_flags & PMF_NO_PREDICTION ) != 0, c.noPrediction ) << c.what;
	}
}

TEST_F( PmoveTest, LandingsSendFallEventsByDeltaWaterAndSurface ) {
	struct Case {
		const char *what;
		float x, y, fallSpeed;
		int matchFlags, extraFlags;
		int events, damage;
	} const cases[] = {
		{ "700 on dry ground: (700 - 675) / 10 cut to 2", 0, 0, 700, MATCHFLAG_FALL_DAMAGE, 0, 1, 2 },
		{ "1000: 32.5 kept at 15", 0, 0, 1000, MATCHFLAG_FALL_DAMAGE, 0, 1, 15 },
		{ "500: above 400, no damage", 0, 0, 500, MATCHFLAG_FALL_DAMAGE, 0, 1, 0 },
		{ "300: below 400, nothing", 0, 0, 300, MATCHFLAG_FALL_DAMAGE, 0, 0, 0 },
		{ "700 waist deep: 175, nothing", kPoolX, kShallowPoolY, 700, MATCHFLAG_FALL_DAMAGE, 0, 0, 0 },
		{ "1000 on a no-damage patch", kNoDamageX, kNoDamageY, 1000, MATCHFLAG_FALL_DAMAGE, 0, 1, 0 },
		{ "1000 without fall damage", 0, 0, 1000, 0, 0, 1, 0 },
		{ "1000 after a jump pad", 0, 0, 1000, MATCHFLAG_FALL_DAMAGE, PMF_JUMPPAD_TIME, 1, 0 },
	};
	// The fall is judged by the speed the move began with: adding this command's gravity, 850 x
	// 0.016 = 13.6, to 700 would give 38.6 / 10, cut to 3 instead of 2. Waist-deep water leaves a
	// quarter, 700 / 4 = 175, below the 400 an event needs.
	for( const Case &c : cases ) {
		host.events.clear();
		host.SetMatchFlags( c.matchFlags );
		// Four units above standing height is near enough for the slowest case to land within this
		// one move: 300 x 0.016 = 4.8.
		player_state_t ps = At( c.x, c.y, kStandZ + 4 );
		ps.pmove.velocity[2] = -c.fallSpeed;
		ps.pmove.pm_flags |= c.extraFlags;
		host.Move( &ps, FakeCommand( 16 ) );
		EXPECT_TRUE( ps.pmove.pm_flags & PMF_ON_GROUND ) << c.what;
		// Landing ends the jump pad's time, but the flag still counts when the damage is decided:
		// the last case sends 0 where the same fall otherwise sends 15.
		EXPECT_FALSE( ps.pmove.pm_flags & PMF_JUMPPAD_TIME ) << c.what;
		ASSERT_EQ( Count( EV_FALL ), c.events ) << c.what;
		if( c.events ) {
			EXPECT_EQ( host.events[0].parm, c.damage ) << c.what;
			EXPECT_EQ( host.events[0].entNum, 1 ) << c.what;
		}
	}
}

TEST_F( PmoveTest, ViewAnglesAddDeltasAndClampThePitch ) {
	// Looking straight up is clamped short of 90 degrees, and the walking vectors' third of
	// the pitch still walks forward at full speed.
	player_state_t ps = At( 0, 0 );
	const usercmd_t cmd = FakeCommand( 16, 1, 0, 0, 0, -90 );
	host.Move( &ps, cmd );
	// -90 degrees is -16384 in 16-bit angle units, and the clamp stops one unit short of that. The
	// pitch delta has to make up this one unit.
	EXPECT_NEAR( ps.viewangles[PITCH], -16383 * 360.0f / 65536, 1e-4 );
	EXPECT_EQ( ps.pmove.velocity[0], FakeGridCut( 61.44f ) );
	// the deltas bring the command's angles to the view angles
	EXPECT_EQ( (int16_t)( cmd.angles[PITCH] + ps.pmove.delta_angles[PITCH] ), -16383 );

	player_state_t turned = At( 0, 0 );
	turned.pmove.delta_angles[YAW] = 16384;   // 90 degrees to the left
	// With the view turned to yaw 90, forward is +y, so the 61.44 of a first command appears there
	// and x stays at 0.
	host.Move( &turned, FakeCommand( 16, 1 ) );
	EXPECT_NEAR( turned.viewangles[YAW], 90, 1e-4 );
	EXPECT_EQ( turned.pmove.velocity[0], 0 );
	EXPECT_EQ( turned.pmove.velocity[1], FakeGridCut( 61.44f ) );
}

TEST_F( PmoveTest, ZoomGrowsWithTheButtonUpToSixty ) {
	player_state_t ps = At( 0, 0 );
	// Five commands of 16 ms would add up to 80, but the time runs 16, 32, 48 and then stops at
	// 60. Releasing the button takes 16 off again, which gives the 44 below.
	for( int i = 0; i < 5; i++ )
		host.Move( &ps, FakeCommand( 16, 0, 0, 0, BUTTON_ZOOM ) );
	EXPECT_EQ( ps.pmove.stats[PM_STAT_ZOOMTIME], 60 );
	host.Move( &ps, FakeCommand( 16 ) );
	EXPECT_EQ( ps.pmove.stats[PM_STAT_ZOOMTIME], 44 );

	player_state_t unable = At( 0, 0, kStandZ, PMFEAT_DEFAULT & ~PMFEAT_ZOOM );
	host.Move( &unable, FakeCommand( 16, 0, 0, 0, BUTTON_ZOOM ) );
	EXPECT_EQ( unable.pmove.stats[PM_STAT_ZOOMTIME], 0 );
}

TEST_F( PmoveTest, HullRoundingLowersTheViewHeight ) {
	// The host may change the box a move asks for. Here the standing top of 40 becomes 32, and the
	// view height must drop by the same 8 to keep the eyes equally far below the top.
	host.roundUpToHullSize = []( vec3_t mins, vec3_t maxs ) { maxs[2] = 32; };
	player_state_t ps = At( 0, 0 );
	host.Move( &ps, FakeCommand( 16 ) );
	EXPECT_EQ( ps.viewheight, playerbox_stand_viewheight - 8 );
}

TEST_F( PmoveTest, AirMovesStrafeBunnyAndFall ) {
	struct Case {
		const char *what;
		int features;
		float vx;
		float forwardfrac, sidefrac;
		float expectVx, expectVy;
	} const cases[] = {
		{ "air control, strafe only: 70 toward at most 30", PMFEAT_DEFAULT & ~PMFEAT_FWDBUNNY, 0, 0, 1, 0, -30 },
		{ "forward bunny at 600 gains 0.42", PMFEAT_DEFAULT, 600, 1, 0,
			FakeGridCut( 600 + 0.1586f * ( 300.0f / 580 ) * 320 * 0.016f ), 0 },
		{ "forward bunny at 900 gains nothing", PMFEAT_DEFAULT, 900, 1, 0, 900, 0 },
		{ "no input keeps the speed", PMFEAT_DEFAULT, 400, 0, 0, 400, 0 },
	};
	// A sidefrac of 1 pushes right, which is -y at yaw 0, so the gain capped at 30 appears as -30.
	// The height of 400 keeps the move clear of the floor, and no friction acts in the air, so 400
	// without input stays 400.
	for( const Case &c : cases ) {
		player_state_t ps = At( 0, 0, 400, c.features );
		ps.pmove.velocity[0] = c.vx;
		const pmove_t pm = host.Move( &ps, FakeCommand( 16, c.forwardfrac, c.sidefrac ) );
		EXPECT_EQ( pm.groundEntity, -1 ) << c.what;
		EXPECT_FLOAT_EQ( ps.pmove.velocity[0], c.expectVx ) << c.what;
		EXPECT_FLOAT_EQ( ps.pmove.velocity[1], c.expectVy ) << c.what;
		EXPECT_EQ( ps.pmove.velocity[2], FakeGridCut( -850 * 0.016f ) ) << c.what;
		EXPECT_FALSE( ps.pmove.pm_flags & PMF_ON_GROUND ) << c.what;
	}
}

TEST_F( PmoveTest, WaterSinksWithoutInputAndJumpsOutAtALedge ) {
	player_state_t ps = At( kPoolX, kDeepPoolY, 128 );
	const pmove_t pm = host.Move( &ps, FakeCommand( 16 ) );
	EXPECT_EQ( pm.waterLevel, 3 );
	EXPECT_EQ( pm.waterType, CONTENTS_WATER );
	// wish z -60, halved, accelerated by 10 x 0.016 x 30
	EXPECT_EQ( ps.pmove.velocity[2], FakeGridCut( -4.8f ) );

	// Waist deep in front of a 32-unit ledge: out of the water with 50 forward and 350 up,
	// which the ledge does not take away while the water jump's time runs.
	player_state_t jumper = At( kLedgeX - 17, kShallowPoolY );
	const pmove_t jm = host.Move( &jumper, FakeCommand( 16, 1 ) );
	EXPECT_EQ( jm.waterLevel, 2 );
	EXPECT_TRUE( jumper.pmove.pm_flags & PMF_TIME_WATERJUMP );
	// A 16 ms countdown would take 2 units off, so a full 255 means that the jump sets the time
	// after this move's timers have run.
	EXPECT_EQ( jumper.pmove.pm_time, 255 );
	EXPECT_EQ( jumper.pmove.velocity[0], 50 );
	EXPECT_EQ( jumper.pmove.velocity[2], FakeGridCut( 350 - 850 * 0.016f ) );
	EXPECT_GT( jumper.pmove.origin[2], kStandZ );
}

TEST_F( PmoveTest, LaddersClimbWhenLookingUpAndHoldWithoutInput ) {
	// Facing the ladder face from 1/16 away.
	const float x = kLadderX + 16 + 1.0f / 16;
	player_state_t ps = At( x, 0, 100 );
	// Yaw 180 faces the ladder and pitch -20 looks up, so the forward push turns into climbing
	// while x stays put.
	host.Move( &ps, FakeCommand( 16, 1, 0, 0, 0, -20, 180 ) );
	EXPECT_GT( ps.pmove.velocity[2], 40 );
	EXPECT_GT( ps.pmove.origin[2], 100 );
	EXPECT_EQ( ps.pmove.origin[0], x );

	// Without input gravity only brings the vertical speed toward 0.
	player_state_t hold = At( x, 0, 100 );
	// One command of gravity is 850 x 0.016 = 13.6, so plain subtraction would end at -8.6; on the
	// ladder it stops at 0.
	hold.pmove.velocity[2] = 5;
	host.Move( &hold, FakeCommand( 16, 0, 0, 0, 0, 0, 180 ) );
	EXPECT_EQ( hold.pmove.velocity[2], 0 );
}

TEST_F( PmoveTest, SpectatorsFlyThroughWallsUpToTheirSpeedCap ) {
	player_state_t ps = At( kEastWallX - 100, 0, 100 );
	ps.pmove.pm_type = PM_SPECTATOR;
	float fastest = 0;
	for( int i = 0; i < 100; i++ ) {
		host.Move( &ps, FakeCommand( 16, 1, 0, 0, BUTTON_SPECIAL ) );
		// The highest speed of the whole flight is kept, because an overshoot in one command could
		// be gone from the final velocity.
		fastest = std::max( fastest, VectorLength( ps.pmove.velocity ) );
	}
	EXPECT_LE( fastest, 960 );
	EXPECT_GT( fastest, 900 );
	EXPECT_GT( ps.pmove.origin[0], kEastWallX + 64 );   // through the wall
	EXPECT_EQ( ps.viewheight, playerbox_stand_viewheight );
}

TEST_F( PmoveTest, TouchedJumpPadLaunchesAndDropsTheGround ) {
	const vec3_t padMins = { 64, -64, 0 }, padMaxs = { 128, 64, 16 };
	entity_state_t pad = {};
	// The trigger captures the pad by reference, so the pad must outlive both moves.
	VectorSet( pad.origin2, 0, 0, 800 );
	host.AddTrigger( padMins, padMaxs, [&pad]( pmove_t *pm ) { GS_TouchPushTrigger( pm->playerState, &pad ); } );
	// The front of the box starts half a unit short of the pad, and at a speed of 300 one 16 ms
	// command covers far more than that.
	player_state_t ps = At( 64 - 16 - 0.5f, 0 );
	ps.pmove.velocity[0] = 300;
	// The player is on the floor when the pad is reached, so the launch must take back both the
	// ground entity and the ground flag. The touch comes after the movement, which is why the
	// vertical speed is exactly 800 with no gravity taken off.
	const pmove_t pm = host.Move( &ps, FakeCommand( 16, 1 ) );
	EXPECT_EQ( pm.groundEntity, -1 );
	EXPECT_EQ( ps.pmove.velocity[2], 800 );
	EXPECT_TRUE( ps.pmove.pm_flags & PMF_JUMPPAD_TIME );
	EXPECT_FALSE( ps.pmove.pm_flags & PMF_ON_GROUND );
	EXPECT_EQ( Count( EV_JUMP_PAD ), 1 );
	EXPECT_EQ( Count( EV_FALL ), 0 );

	// the next move begins in the air and ends the jump pad's time
	host.Move( &ps, FakeCommand( 16 ) );
	EXPECT_FALSE( ps.pmove.pm_flags & PMF_JUMPPAD_TIME );
}

}  // namespace
