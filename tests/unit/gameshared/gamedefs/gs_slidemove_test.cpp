// The slide move of any box, velocity clipping and grid snapping, on a small box world.
#include <gtest/gtest.h>

#include "support/fake_movement_host.h"

using namespace testsupport;

namespace {

const vec3_t kMins = { -8, -8, -8 }, kMaxs = { 8, 8, 8 };

class SlideMoveTest : public ::testing::Test {
protected:
	FakeMovementHost host;
	void SetUp() override {
		const vec3_t floorMins = { -512, -512, -64 }, floorMaxs = { 512, 512, 0 };
		host.AddBox( floorMins, floorMaxs );
		const vec3_t wallMins = { 256, -512, 0 }, wallMaxs = { 320, 512, 256 };
		host.AddBox( wallMins, wallMaxs, CONTENTS_SOLID, 0, 9 );
	}
	slidemove_t Move( float x, float y, float z, float vx, float vy, float vz, float time = 0.1f ) {
		slidemove_t move = {};
		VectorSet( move.origin, x, y, z );
		VectorSet( move.velocity, vx, vy, vz );
		VectorCopy( kMins, move.mins );
		VectorCopy( kMaxs, move.maxs );
		move.remainingTime = time;
		move.slideBounce = 1.01f;
		move.passEnt = -1;
		move.contentMask = MASK_SOLID;
		return move;
	}
};

TEST( ClipVelocityTest, RemovesTheMotionIntoThePlaneWithOverbounce ) {
	struct Case {
		const char *what;
		vec3_t in, normal;
		float overbounce;
		vec3_t out;
	} const cases[] = {
		{ "into a floor", { 100, 0, -100 }, { 0, 0, 1 }, 1.01f, { 100, 0, 1 } },
		{ "leaving a floor is changed less", { 100, 0, 101 }, { 0, 0, 1 }, 1.01f, { 100, 0, 1 } },
		{ "along the plane stays", { 50, 20, 0 }, { 0, 0, 1 }, 1.01f, { 50, 20, 0 } },
	};
	for( const Case &c : cases ) {
		vec3_t v;
		VectorCopy( c.in, v );
		GS_ClipVelocity( v, c.normal, v, c.overbounce );
		EXPECT_NEAR( v[0], c.out[0], 1e-3 ) << c.what;
		EXPECT_NEAR( v[1], c.out[1], 1e-3 ) << c.what;
		EXPECT_NEAR( v[2], c.out[2], 1e-3 ) << c.what;
	}
	// Into another vector a longer result is cut back to the incoming length.
	const vec3_t in = { 0, 0, -10 }, up = { 0, 0, 1 };
	vec3_t out;
	GS_ClipVelocity( in, up, out, 3 );
	EXPECT_FLOAT_EQ( out[2], 10 );
}

TEST( SnapVelocityTest, CutsTowardZeroToSixteenthsAndDropsWhatIsNoNumber ) {
	vec3_t v = { 61.44f, -0.03f, NAN };
	GS_SnapVelocity( v );
	EXPECT_EQ( v[0], 61.4375f );
	EXPECT_EQ( v[1], 0 );
	EXPECT_EQ( v[2], 0 );
}

TEST_F( SlideMoveTest, SlowBoxesStopWithoutSnapping ) {
	slidemove_t move = Move( 0.03f, 0, 20, 0.05f, 0, 0 );
	EXPECT_EQ( GS_SlideMove( &move ), 0 );
	EXPECT_EQ( move.velocity[0], 0 );
	EXPECT_EQ( move.remainingTime, 0 );
	EXPECT_EQ( move.origin[0], 0.03f );
	EXPECT_EQ( host.traceCount, 0 );
}

TEST_F( SlideMoveTest, FreeMovesSnapToTheGrid ) {
	slidemove_t move = Move( 0, 0, 20, 100.3f, 0, 0 );
	EXPECT_EQ( GS_SlideMove( &move ), SLIDEMOVEFLAG_MOVED );
	EXPECT_EQ( move.origin[0], 10.0f );   // 10.03 cut to the grid
	EXPECT_EQ( move.velocity[0], 100.25f );
	EXPECT_EQ( move.remainingTime, 0 );
	EXPECT_EQ( move.numClipPlanes, 0 );
}

TEST_F( SlideMoveTest, SlidesAlongTheFloorAndStopsAtTheWall ) {
	// Moving down into the floor at an angle keeps moving along it.
	slidemove_t move = Move( 0, 0, 10, 500, 0, -500 );
	const int flags = GS_SlideMove( &move );
	EXPECT_TRUE( flags & SLIDEMOVEFLAG_MOVED );
	EXPECT_GT( move.origin[0], 40 );
	// the overbounce leaves 1% of the fall, rising off the floor
	EXPECT_GT( move.origin[2], 8 );
	EXPECT_LT( move.origin[2], 9 );
	EXPECT_EQ( move.velocity[2], 5 );
	EXPECT_NEAR( move.velocity[0], 500, 0.1f );
	EXPECT_EQ( move.numClipPlanes, 1 );
	EXPECT_EQ( move.numTouchEnts, 1 );
	EXPECT_EQ( move.touchEnts[0], 0 );

	// Into the wall of entity 9: the pass that hit it is blocked by a wall; the last pass,
	// whose flags come back, moves off it with the overbounce.
	slidemove_t wall = Move( 200, 0, 20, 1000, 0, 0 );
	slidemove_t firstPass = wall;
	EXPECT_EQ( GS_SlideMoveClipMove( &firstPass ),
		SLIDEMOVEFLAG_MOVED | SLIDEMOVEFLAG_BLOCKED | SLIDEMOVEFLAG_WALL_BLOCKED );
	EXPECT_EQ( GS_SlideMove( &wall ), SLIDEMOVEFLAG_MOVED );
	EXPECT_LT( wall.origin[0], 248 );
	EXPECT_GT( wall.origin[0], 247 );
	EXPECT_EQ( wall.velocity[0], -10 );
	EXPECT_EQ( wall.numTouchEnts, 1 );
	EXPECT_EQ( wall.touchEnts[0], 9 );
}

TEST_F( SlideMoveTest, TrappedBoxesGoBackToTheLastValidOrigin ) {
	slidemove_t move = Move( 280, 0, 100, 100, 0, 0 );   // inside the wall
	EXPECT_EQ( GS_SlideMove( &move ), SLIDEMOVEFLAG_TRAPPED );
	EXPECT_EQ( move.origin[0], 280 );
	EXPECT_EQ( move.remainingTime, 0 );
	EXPECT_EQ( move.numTouchEnts, 1 );
	EXPECT_EQ( move.touchEnts[0], 9 );
}

TEST_F( SlideMoveTest, ClippingPlanesSkipNearParallelOnesAndStopAtTheLimit ) {
	slidemove_t move = {};
	const vec3_t up = { 0, 0, 1 }, nearlyUp = { 0, 0.3f, 0.954f };
	GS_AddClippingPlane( &move, up );
	GS_AddClippingPlane( &move, nearlyUp );
	EXPECT_EQ( move.numClipPlanes, 1 );
	GS_ClearClippingPlanes( &move );
	for( int i = 0; i < MAX_SLIDEMOVE_CLIP_PLANES - 2; i++ ) {
		vec3_t n;
		VectorSet( n, std::cos( i * 0.4f ), std::sin( i * 0.4f ), 0 );
		GS_AddClippingPlane( &move, n );
	}
	EXPECT_EQ( move.numClipPlanes, MAX_SLIDEMOVE_CLIP_PLANES - 2 );
	const vec3_t last = { 0, 0, -1 }, more = { 0, 0, 1 };
	GS_AddClippingPlane( &move, last );
	EXPECT_EQ( move.numClipPlanes, MAX_SLIDEMOVE_CLIP_PLANES - 1 );
	EXPECT_THROW( GS_AddClippingPlane( &move, more ), FakeHostError );
}

TEST_F( SlideMoveTest, TouchListsHoldEachEntityOnceUpToTheLimit ) {
	slidemove_t move = {};
	for( int i = -1; i < 40; i++ ) {
		GS_AddTouchEnt( &move, i );
		GS_AddTouchEnt( &move, i );
	}
	ASSERT_EQ( move.numTouchEnts, MAX_SLIDEMOVE_TOUCH );
	EXPECT_EQ( move.touchEnts[0], 0 );
	EXPECT_EQ( move.touchEnts[31], 31 );
}

TEST_F( SlideMoveTest, SnapPositionTriesTheCutPositionFirstThenNudgesAwayFromZero ) {
	struct Case {
		const char *what;
		vec3_t origin;
		bool found;
		vec3_t expect;
	} const cases[] = {
		{ "free: cut toward zero", { 0.03f, -0.03f, 20 }, true, { 0, 0, 20 } },
		{ "on the grid", { 1.0625f, -2.5f, 20 }, true, { 1.0625f, -2.5f, 20 } },
		// 8.03 above the floor: the cut 8 touches it, the nudge up fits
		{ "nudged off the floor", { 0, 0, 8.03f }, true, { 0, 0, 8.0625f } },
		{ "inside the wall: nowhere, unchanged", { 280.01f, 0, 100 }, false, { 280.01f, 0, 100 } },
	};
	for( const Case &c : cases ) {
		vec3_t origin;
		VectorCopy( c.origin, origin );
		EXPECT_EQ( GS_SnapPosition( origin, kMins, kMaxs, -1, MASK_SOLID ), c.found ) << c.what;
		EXPECT_EQ( origin[0], c.expect[0] ) << c.what;
		EXPECT_EQ( origin[1], c.expect[1] ) << c.what;
		EXPECT_EQ( origin[2], c.expect[2] ) << c.what;
	}
	// Without CONTENTS_SOLID in the mask any position fits, and nothing is traced.
	host.traceCount = 0;
	vec3_t inside = { 280.01f, 0, 100 };
	EXPECT_TRUE( GS_SnapPosition( inside, kMins, kMaxs, -1, CONTENTS_WATER ) );
	EXPECT_EQ( inside[0], 280 );
	EXPECT_EQ( host.traceCount, 0 );
}

TEST_F( SlideMoveTest, InitialSnapSearchesTheTwentySevenNeighbours ) {
	// 8 above the floor touches it; z outermost: the first free candidate is one sixteenth up,
	// with x and y at their first offsets (0).
	vec3_t origin = { 5, 5, 8 };
	EXPECT_TRUE( GS_SnapInitialPosition( origin, kMins, kMaxs, -1, MASK_SOLID ) );
	EXPECT_EQ( origin[0], 5 );
	EXPECT_EQ( origin[1], 5 );
	EXPECT_EQ( origin[2], 8.0625f );
	// Against the wall's face from the west: x steps back one sixteenth first.
	vec3_t atWall = { 248, 0, 50 };
	EXPECT_TRUE( GS_SnapInitialPosition( atWall, kMins, kMaxs, -1, MASK_SOLID ) );
	EXPECT_EQ( atWall[0], 248 - 0.0625f );
	vec3_t deep = { 280, 0, 100 };
	EXPECT_FALSE( GS_SnapInitialPosition( deep, kMins, kMaxs, -1, MASK_SOLID ) );
	EXPECT_EQ( deep[0], 280 );
}

TEST_F( SlideMoveTest, GridValuesOfHugeOrNoNumbersStayIntegers ) {
	EXPECT_EQ( GS_GridValue( 1.0e30f ), 2147483520 );
	EXPECT_EQ( GS_GridValue( -1.0e30f ), -2147483520 );
	EXPECT_EQ( GS_GridValue( NAN ), 0 );
	EXPECT_EQ( GS_GridValue( -0.03f ), 0 );
	vec3_t nowhere = { NAN, 0, 0 };
	EXPECT_FALSE( GS_SnapPosition( nowhere, kMins, kMaxs, -1, MASK_SOLID ) );
}

}  // namespace
