// How the player's box travels and lands on the grid: steps, walls, corners, the timed motions
// that keep their velocity, and the way back when the grid has no room.
#include <gtest/gtest.h>

#include <cmath>

#include "support/fake_movement_host.h"

using namespace testsupport;
using namespace testsupport::movement_world;

namespace {

class PlayerSlideTest : public ::testing::Test {
protected:
	FakeMovementHost host;
	void SetUp() override { AddMovementWorld( host ); }

	player_state_t At( float x, float y, float z = kStandZ ) { return FakePlayerAt( x, y, z ); }
};

TEST_F( PlayerSlideTest, RunsUpA16UnitStepButNotAn18AndAHalf ) {
	struct Case {
		const char *what;
		float y;
		bool climbs;
	} const cases[] = {
		{ "16-unit step", kStep16Y, true },
		{ "18.5-unit step", kStep18Y, false },
	};
	for( const Case &c : cases ) {
		player_state_t ps = At( kStepX - 18, c.y );
		ps.pmove.velocity[0] = 320;
		const pmove_t pm = host.Move( &ps, FakeCommand( 16, 1 ) );
		if( c.climbs ) {
			// landed 1/32 above the step's top, and the grid puts it 1/16 above
			EXPECT_EQ( pm.step, 16 + 1.0f / 32 + 24 - kStandZ ) << c.what;
			EXPECT_EQ( ps.pmove.origin[2], 16 + kStandZ ) << c.what;
			EXPECT_GT( ps.pmove.origin[0], kStepX - 16 ) << c.what;
		} else {
			EXPECT_EQ( pm.step, 0 ) << c.what;
			EXPECT_EQ( ps.pmove.origin[2], kStandZ ) << c.what;
			// stopped at the face; the overbounce takes it back a hair
			EXPECT_LT( ps.pmove.origin[0], kStepX - 16 ) << c.what;
			EXPECT_GT( ps.pmove.origin[0], kStepX - 16 - 0.25f ) << c.what;
			EXPECT_LE( ps.pmove.velocity[0], 0 ) << c.what;
		}
	}
}

TEST_F( PlayerSlideTest, StepIsSetOnlyWhenAWallBlockedThePlainMove ) {
	// Falling onto the step's top from above: stepped further, but no wall was in the way.
	player_state_t ps = At( kStepX - 18, kStep16Y, 60 );
	ps.pmove.velocity[0] = 320;
	ps.pmove.velocity[2] = -100;
	const pmove_t pm = host.Move( &ps, FakeCommand( 16, 1 ) );
	EXPECT_EQ( pm.step, 0 );
}

TEST_F( PlayerSlideTest, WallsStopTheMoveIntoThemAndCornersKeepOnlyTheVerticalSpeed ) {
	// Running into the east wall stops at 1/16 from it.
	player_state_t ps = At( kEastWallX - 20, 0 );
	ps.pmove.velocity[0] = 400;
	host.Move( &ps, FakeCommand( 16, 1 ) );
	EXPECT_EQ( ps.pmove.origin[0], kEastWallX - 16 - 1.0f / 16 );
	EXPECT_GE( host.touchCalls.back().numTouchEnts, 1 );

	// Falling diagonally into the corner of the two walls slides down the crease.
	player_state_t corner = At( kEastWallX - 20, kNorthWallY - 20, 300 );
	VectorSet( corner.pmove.velocity, 400, 400, -100 );
	host.Move( &corner, FakeCommand( 16 ) );
	EXPECT_LT( std::fabs( corner.pmove.velocity[0] ), 5 );
	EXPECT_LT( std::fabs( corner.pmove.velocity[1] ), 5 );
	EXPECT_NEAR( corner.pmove.velocity[2], -100 - 850 * 0.016f, 0.5f );
	EXPECT_LT( corner.pmove.origin[2], 300 );

	// Into the corner and the floor at once: three planes, it stops; what is left is the
	// overbounce of 1% off each of them, pointing away.
	player_state_t floorCorner = At( kEastWallX - 20, kNorthWallY - 20, kStandZ + 1 );
	VectorSet( floorCorner.pmove.velocity, 400, 400, -400 );
	host.Move( &floorCorner, FakeCommand( 16 ) );
	EXPECT_EQ( floorCorner.pmove.velocity[0], -4 );
	EXPECT_EQ( floorCorner.pmove.velocity[1], -4 );
	EXPECT_GE( floorCorner.pmove.velocity[2], 0 );
	EXPECT_LT( floorCorner.pmove.velocity[2], 4.2f );
	EXPECT_EQ( floorCorner.pmove.origin[0], kEastWallX - 16 - 1.0f / 16 );
	EXPECT_EQ( floorCorner.pmove.origin[1], kNorthWallY - 16 - 1.0f / 16 );
}

TEST_F( PlayerSlideTest, TimedMotionKeepsItsVelocityThroughCollisions ) {
	player_state_t ps = At( kEastWallX - 17, 0, 100 );
	VectorSet( ps.pmove.velocity, 300, 0, 200 );
	ps.pmove.pm_flags |= PMF_TIME_WATERJUMP;
	ps.pmove.pm_time = 100;
	host.Move( &ps, FakeCommand( 16 ) );
	EXPECT_EQ( ps.pmove.velocity[0], 300 );
	EXPECT_LT( ps.pmove.origin[0], kEastWallX - 16 );
	EXPECT_GT( ps.pmove.origin[0], kEastWallX - 16 - 0.25f );
}

TEST_F( PlayerSlideTest, PositionsOnTheGridStayAndOthersAreCutTowardZero ) {
	struct Case {
		const char *what;
		float x, y;
		float expectX, expectY;
	} const cases[] = {
		{ "on the grid", 100.0625f, -50.5f, 100.0625f, -50.5f },
		{ "cut toward zero", 0.03f, -0.03f, 0, 0 },
		{ "a sixteenth and a bit", 0.07f, -0.07f, 0.0625f, -0.0625f },
	};
	for( const Case &c : cases ) {
		player_state_t ps = At( c.x, c.y );
		host.Move( &ps, FakeCommand( 16 ) );
		EXPECT_EQ( ps.pmove.origin[0], c.expectX ) << c.what;
		EXPECT_EQ( ps.pmove.origin[1], c.expectY ) << c.what;
		EXPECT_EQ( ps.pmove.origin[2], kStandZ ) << c.what;
	}
}

TEST_F( PlayerSlideTest, NudgesAwayFromZeroWhereTheCutPositionIsInside ) {
	// 0.03 below the west face of a wall at x 0: cutting toward zero would touch it.
	const vec3_t wallMins = { 16, 400, 0 }, wallMaxs = { 64, 500, 200 };
	host.AddBox( wallMins, wallMaxs );
	player_state_t ps = At( -0.03f, 450 );
	host.Move( &ps, FakeCommand( 16 ) );
	EXPECT_EQ( ps.pmove.origin[0], -0.0625f );
}

TEST_F( PlayerSlideTest, NoRoomOnTheGridPutsThePlayerBackWithoutVelocity ) {
	// A gib buried in the floor: no candidate fits.
	player_state_t ps = At( 0.03f, 0, -10 );
	ps.pmove.pm_type = PM_GIB;
	ps.pmove.velocity[0] = 100;
	host.Move( &ps, FakeCommand( 16 ) );
	EXPECT_EQ( ps.pmove.origin[0], 0.03f );
	EXPECT_EQ( ps.pmove.origin[2], -10 );
	EXPECT_EQ( ps.pmove.velocity[0], 0 );
}

TEST_F( PlayerSlideTest, InitialSnapFindsAFreeSixteenthNextToTheStart ) {
	// snapInitial runs before the box is set: it looks for room for a point. A point 0.01 into
	// the floor is lifted to the first sixteenth above it and the move goes on from there.
	player_state_t ps = At( 200.03f, 0, -0.01f );
	ps.pmove.pm_type = PM_GIB;
	host.Move( &ps, FakeCommand( 16 ), true );
	EXPECT_EQ( ps.pmove.origin[0], 200 );
	EXPECT_EQ( ps.pmove.origin[2], 0.0625f );
}

}  // namespace
